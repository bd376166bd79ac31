#pragma once
// The scene's side of the joints: what its step and results call. Private to the kit's sources.
#include "Platform/PhysicsKit/PhysicsKit.h"

namespace pkit
{
JointRegistry* CreateJointRegistry(Scene& scene);
/// The scene goes: its joints lose their constraints and their scene.
void DestroyJointRegistry(JointRegistry* registry);
/// Inside the step, before solving: drives that only accelerate.
void JointsBeforeStep(JointRegistry& registry);
/// Inside the step, after it: forces, breaking and projection.
void JointsAfterStep(JointRegistry& registry, float dt);
/// Outside the step, a body may have gone to sleep or restarted its sleep timer.
void JointsActivityChanged(JointRegistry& registry);
/// In fetchResults: the breaks of the step.
void JointsDeliver(JointRegistry& registry, SimulationEventCallback* callback);
/// Before the actor's body leaves the world: joints on it lose their constraints and their
/// scene until their actors are set again; a deleted actor's slot reads null.
void JointsActorRemoved(JointRegistry& registry, RigidActor& actor, bool deleted);
} // namespace pkit
