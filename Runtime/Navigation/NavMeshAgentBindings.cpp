/*
 * Connects the script side of the agent to the native component: resolve the managed object, check
 * pointer arguments, forward the call. Nothing is stored here.
 */
#include "Runtime/Navigation/NavMeshAgentBindings.h"

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Navigation/NavMeshAgent.h"

namespace
{
// The result is dereferenced at once, so ResolveScriptingWrapper must not return null here.
NavMeshAgent& Self(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<NavMeshAgent>(self);
}
} // namespace

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination(ScriptingObjectPtr self, const Vector3f* target)
{
    NavMeshAgent& agent = Self(self);
    // Has to come before the dereference below, since the vector arrives as a pointer.
    RequireScriptingArgument(target);
    return agent.SetDestination(*target);
}

void NavMeshAgent_CUSTOM_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value)
{
    NavMeshAgent& agent = Self(self);
    RequireScriptingArgument(value);
    agent.SetVelocity(*value);
}

bool NavMeshAgent_Get_Custom_PropHasPath(ScriptingObjectPtr self)
{
    return Self(self).HasPath();
}

void NavMeshAgent_CUSTOM_StopInternal(ScriptingObjectPtr self)
{
    Self(self).Stop();
}

void NavMeshAgent_CUSTOM_Resume(ScriptingObjectPtr self)
{
    Self(self).Resume();
}

void NavMeshAgent_CUSTOM_ResetPath(ScriptingObjectPtr self)
{
    Self(self).ResetPath();
}

void NavMeshAgent_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value)
{
    Self(self).SetSpeed(value);
}
