#pragma once
// OrvexEngine.ParticleEmitter: the legacy emitter's emit switch.
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ParticleEmitter : Component
{
};

bool ParticleEmitter_get_emit(ParticleEmitter* self);
void ParticleEmitter_set_emit(ParticleEmitter* self, bool value);

void DeclareParticleEmitter(QuarnImage* image);
} // namespace OrvexEngine
