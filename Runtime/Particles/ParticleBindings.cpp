/*
 * Forwards the script emit property to the native emitter, turning its bool into 1 or 0 and taking
 * nonzero as true.
 */
#include "Runtime/Particles/ParticleBindings.h"

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Particles/ParticleEmitter.h"

int32_t ParticleEmitter_Get_Custom_PropEmit(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<ParticleEmitter>(self)->IsEmitting() ? 1 : 0;
}

void ParticleEmitter_Set_Custom_PropEmit(ScriptingObjectPtr self, int32_t value)
{
    ResolveScriptingWrapper<ParticleEmitter>(self)->SetEmit(value != 0);
}
