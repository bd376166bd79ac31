#pragma once
// The internal calls of OrvexEngine.Animator: its controller, the name hash and the bool and
// trigger setters by parameter name. A null or destroyed Animator raises the empty
// NullReferenceException before anything else.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(ScriptingObjectPtr self);
int32_t Animator_CUSTOM_StringToHash(ScriptingStringPtr name);
void Animator_CUSTOM_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value);
void Animator_CUSTOM_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name);
void Animator_CUSTOM_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name);
