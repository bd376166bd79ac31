/*
 * Exposes the emitter's emit flag to scripts by forwarding the getter and setter to engine
 * internal calls named by their full signature, and registers both on a class derived from
 * Component.
 */
#include "Managed/OrvexEngine/ParticleEmitter.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
bool ParticleEmitter_get_emit(ParticleEmitter* self)
{
    // The native side keeps the flag as a 32-bit word.
    static InternalCallSlot<int32_t (*)(ParticleEmitter*)> s_Call;
    // Any nonzero word reads as true, so 2 counts the same as 1.
    return s_Call.Get("OrvexEngine.ParticleEmitter::get_emit()")(self) != 0;
}

void ParticleEmitter_set_emit(ParticleEmitter* self, bool value)
{
    static InternalCallSlot<void (*)(ParticleEmitter*, int32_t)> s_Call;
    // The native parameter is a 32-bit word and receives exactly 1 or 0.
    s_Call.Get("OrvexEngine.ParticleEmitter::set_emit(System.Boolean)")(self, value ? 1 : 0);
}

void DeclareParticleEmitter(QuarnImage* image)
{
    QuarnDeclareClass<ParticleEmitter>(image, "OrvexEngine", "ParticleEmitter")
        .Parent(QuarnClassOf<Component>)
        .Method("get_emit", &ParticleEmitter_get_emit)
        .Method("set_emit", &ParticleEmitter_set_emit);
}
} // namespace OrvexEngine
