#pragma once
// The native side of OrvexEngine.ParticleEmitter's internal calls.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

/// "OrvexEngine.ParticleEmitter::get_emit"; NullReferenceException without a native emitter.
int32_t ParticleEmitter_Get_Custom_PropEmit(ScriptingObjectPtr self);
/// "OrvexEngine.ParticleEmitter::set_emit"; NullReferenceException without a native emitter.
void ParticleEmitter_Set_Custom_PropEmit(ScriptingObjectPtr self, int32_t value);
