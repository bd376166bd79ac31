#pragma once
// OrvexEngine.NavMeshAgent: the navigation agent component, steered by destination and speed.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NavMeshAgent : Behaviour
{
};

/// The target is copied before its address is passed.
bool NavMeshAgent_SetDestination(NavMeshAgent* self, Vector3 target);
void NavMeshAgent_set_velocity(NavMeshAgent* self, Vector3 value);
bool NavMeshAgent_get_hasPath(NavMeshAgent* self);
void NavMeshAgent_Stop(NavMeshAgent* self);
void NavMeshAgent_Resume(NavMeshAgent* self);
void NavMeshAgent_ResetPath(NavMeshAgent* self);
void NavMeshAgent_set_speed(NavMeshAgent* self, float value);

void DeclareNavMeshAgent(QuarnImage* image);
} // namespace OrvexEngine
