/*
 * Declares free functions that take the managed object first and act on the native agent behind
 * it; vectors come by pointer and must not be null, the speed by value.
 */
#pragma once
// The internal calls of the managed NavMeshAgent class.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination(ScriptingObjectPtr self, const Vector3f* target);
void NavMeshAgent_CUSTOM_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value);
bool NavMeshAgent_Get_Custom_PropHasPath(ScriptingObjectPtr self);
void NavMeshAgent_CUSTOM_StopInternal(ScriptingObjectPtr self);
void NavMeshAgent_CUSTOM_Resume(ScriptingObjectPtr self);
void NavMeshAgent_CUSTOM_ResetPath(ScriptingObjectPtr self);
void NavMeshAgent_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value);
