#pragma once
// The legacy particle module's registration with the engine: its start-up hooks, the player
// loop's particle step and the extra step of a completed scene load.

/// Called once from the module list: the start-up, second and clean-up entries.
void RegisterModule_Particles();

namespace ParticleModule
{
/// Engine start-up without graphics: the player loop's particle hook and the scene-load step.
void Initialize();
/// The module's second and clean-up entries.
void NoOp();
/// Both hooks: ParticleEmitter::StepAll with the TimeManager's delta time.
void StepHook();
void SceneLoadedStep();
} // namespace ParticleModule
