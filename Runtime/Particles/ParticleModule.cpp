/*
 * Ties particle stepping into the engine in two stages: registration merely stores callbacks, and
 * Initialize, run from moduleInitialize, installs the frame and scene-load hooks, which both end
 * in StepAll.
 */
#include "Runtime/Particles/ParticleModule.h"

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Player/PlayerLoop.h"

void RegisterModule_Particles()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&ParticleModule::Initialize);
    callbacks.moduleInitializeGraphics.Register(&ParticleModule::NoOp);
    callbacks.moduleCleanup.Register(&ParticleModule::NoOp);
}

namespace ParticleModule
{
void Initialize()
{
    GetPlayerLoopHooks().particlesUpdate = &StepHook;
    PlainCallbackArray& loaded = GetRuntimeHooks().sceneLoadIntegrated;
    // Keeps a repeated Initialize from adding the step twice; the assignment above can be repeated
    // as it stands.
    if (!loaded.IsRegistered(&SceneLoadedStep)) // the hook stays for the process
        loaded.Register(&SceneLoadedStep);
}

void NoOp() {}

void StepHook()
{
    ParticleEmitter::StepAll();
}

void SceneLoadedStep()
{
    ParticleEmitter::StepAll();
}
} // namespace ParticleModule
