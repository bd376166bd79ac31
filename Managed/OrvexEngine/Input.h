#pragma once
// OrvexEngine.Input: keys, mouse buttons, virtual axes and buttons, the mouse, touches and
// the text-composition state; every member static.
#include <cstdint>

#include "Managed/OrvexEngine/Touch.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine
{
struct Input : QuarnObject
{
};

// Members whose bodies are internal calls, bound by name on first use.
bool Input_GetKey(int32_t key);
bool Input_GetKeyDown(int32_t key);
bool Input_GetKeyDown(QuarnString* name);
bool Input_GetKeyUp(QuarnString* name);
bool Input_GetMouseButton(int32_t button);
bool Input_GetMouseButtonDown(int32_t button);
bool Input_GetMouseButtonUp(int32_t button);
float Input_GetAxis(QuarnString* axisName);
float Input_GetAxisRaw(QuarnString* axisName);
bool Input_GetButton(QuarnString* buttonName);
bool Input_GetButtonDown(QuarnString* buttonName);
void Input_ResetInputAxes();
Vector3 Input_get_mousePosition();
Vector2 Input_get_mouseScrollDelta();
bool Input_get_mousePresent();
int32_t Input_get_touchCount();
/// An index outside [0, touchCount) raises "Index out of bounds." natively.
Touch Input_GetTouch(int32_t index);
/// A new array of touchCount touches (empty, never null, without touches).
QuarnArray* Input_get_touches();
/// Always true.
bool Input_get_touchSupported();
/// The device has a touch screen: always true on this platform.
bool Input_get_supportsTouch();
void Input_set_imeCompositionMode(int32_t mode);
QuarnString* Input_get_compositionString();
void Input_set_compositionCursorPos(Vector2 value);

void DeclareInput(QuarnImage* image);
} // namespace OrvexEngine
