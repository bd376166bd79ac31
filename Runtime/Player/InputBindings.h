#pragma once
// The internal calls of OrvexEngine.Input and OrvexEngine.Time: keys, mouse buttons, axes,
// touches and the text-composition state from the input manager and the touch slots, and
// the clocks of the time manager. All static; main thread only.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Platform/iOS/TouchInput.h"

// ---- OrvexEngine.Input -------------------------------------------------------------------------
bool Input_CUSTOM_GetKeyInt(int32_t key);
bool Input_CUSTOM_GetKeyDownInt(int32_t key);
bool Input_CUSTOM_GetKeyDownString(ScriptingStringArg name);
bool Input_CUSTOM_GetKeyUpString(ScriptingStringArg name);
bool Input_CUSTOM_GetMouseButton(int32_t button);
bool Input_CUSTOM_GetMouseButtonDown(int32_t button);
bool Input_CUSTOM_GetMouseButtonUp(int32_t button);
float Input_CUSTOM_GetAxis(ScriptingStringArg axisName);
float Input_CUSTOM_GetAxisRaw(ScriptingStringArg axisName);
bool Input_CUSTOM_GetButton(ScriptingStringArg buttonName);
bool Input_CUSTOM_GetButtonDown(ScriptingStringArg buttonName);
void Input_CUSTOM_ResetInputAxes();
void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* out);
void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2f* out);
bool Input_Get_Custom_PropMousePresent();
int32_t Input_Get_Custom_PropTouchCount();
TouchRecord Input_CUSTOM_GetTouch(int32_t index);
void Input_Set_Custom_PropImeCompositionMode(int32_t mode);
ScriptingStringPtr Input_Get_Custom_PropCompositionString();
void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value);

// ---- OrvexEngine.Time --------------------------------------------------------------------------
float Time_Get_Custom_PropTime();
float Time_Get_Custom_PropTimeSinceLevelLoad();
float Time_Get_Custom_PropDeltaTime();
float Time_Get_Custom_PropUnscaledTime();
float Time_Get_Custom_PropUnscaledDeltaTime();
float Time_Get_Custom_PropTimeScale();
float Time_Get_Custom_PropRealtimeSinceStartup();
