/*
 * Answers the script side's Input calls. Key and mouse button arguments are first turned into a
 * key code, raising a script exception for a bad one, and the input manager is then asked about
 * that code. Touches come from separate functions and need no manager. Setters do nothing while
 * there is no manager.
 */
#include "Runtime/Player/InputBindings.h"

#include <string>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"

namespace
{
constexpr int kMouseButtonCount = 7;

// Code 0 is no key; the unsigned test of code - 1 sends every negative code to the error.
int CheckedKeyCode(int32_t key)
{
    // Accepts 1 to kKeyCodeCount - 1. The code equal to kKeyCodeCount becomes kKeyCodeCount - 1
    // after the subtraction and is the first one refused.
    if (uint32_t(key - 1) >= uint32_t(kKeyCodeCount - 1))
        RaiseArgumentException("Invalid KeyCode enum.");
    return key;
}

int NamedKeyCode(ScriptingStringArg name)
{
    const std::string text = name.ToUTF8();
    const int code = StringToKeyCode(text);
    // StringToKeyCode answers 0 for a name it does not know, so 0 cannot pass as a key here.
    if (code == 0)
        RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return code;
}

int MouseButtonKeyCode(int32_t button)
{
    if (button < 0 || button >= kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    // Mouse buttons are consecutive key codes, so buttons 0 to 6 share the key queries: button 2
    // is kKeyMouse0 + 2.
    return kKeyMouse0 + button;
}

// Without an input manager (no managers loaded yet) every key is up and every axis at rest.
const InputManager* Input()
{
    return GetInputManagerPtr();
}
} // namespace

bool Input_CUSTOM_GetKeyInt(int32_t key)
{
    // Tested ahead of CheckedKeyCode, which would raise an exception for 0.
    if (key == 0)
        return false;
    const int code = CheckedKeyCode(key);
    return Input() && Input()->GetKey(code);
}

bool Input_CUSTOM_GetKeyDownInt(int32_t key)
{
    if (key == 0)
        return false;
    const int code = CheckedKeyCode(key);
    return Input() && Input()->GetKeyDown(code);
}

bool Input_CUSTOM_GetKeyDownString(ScriptingStringArg name)
{
    // Resolved before the manager is looked up, so an unknown name raises an exception even when
    // no manager exists.
    const int code = NamedKeyCode(name);
    return Input() && Input()->GetKeyDown(code);
}

bool Input_CUSTOM_GetKeyUpString(ScriptingStringArg name)
{
    const int code = NamedKeyCode(name);
    return Input() && Input()->GetKeyUp(code);
}

bool Input_CUSTOM_GetMouseButton(int32_t button)
{
    const int code = MouseButtonKeyCode(button);
    return Input() && Input()->GetKey(code);
}

bool Input_CUSTOM_GetMouseButtonDown(int32_t button)
{
    const int code = MouseButtonKeyCode(button);
    return Input() && Input()->GetKeyDown(code);
}

bool Input_CUSTOM_GetMouseButtonUp(int32_t button)
{
    const int code = MouseButtonKeyCode(button);
    return Input() && Input()->GetKeyUp(code);
}

float Input_CUSTOM_GetAxis(ScriptingStringArg axisName)
{
    // Without a manager the name is not looked at, so even an unknown axis gives 0.
    return Input() ? Input()->GetAxis(axisName.ToUTF8()) : 0.0f;
}

float Input_CUSTOM_GetAxisRaw(ScriptingStringArg axisName)
{
    return Input() ? Input()->GetAxisRaw(axisName.ToUTF8()) : 0.0f;
}

bool Input_CUSTOM_GetButton(ScriptingStringArg buttonName)
{
    return Input() && Input()->GetButton(buttonName.ToUTF8());
}

bool Input_CUSTOM_GetButtonDown(ScriptingStringArg buttonName)
{
    return Input() && Input()->GetButtonDown(buttonName.ToUTF8());
}

void Input_CUSTOM_ResetInputAxes()
{
    // The platform's reset hook is empty here: no state changes.
}

void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* out)
{
    // Scripts receive a three-part vector whose z is 0.
    const Vector2f position = Input() ? Input()->GetMousePosition() : Vector2f(0, 0);
    *out = Vector3f(position.x, position.y, 0.0f);
}

void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2f* out)
{
    *out = Input() ? Input()->GetMouseScrollDelta() : Vector2f(0, 0);
}

bool Input_Get_Custom_PropMousePresent()
{
    return false;
}

int32_t Input_Get_Custom_PropTouchCount()
{
    return int32_t(GetTouchCount());
}

TouchRecord Input_CUSTOM_GetTouch(int32_t index)
{
    // The negative test comes first, so the unsigned comparison sees real positions: with two
    // touches, 0 and 1 pass and 2 is refused.
    if (index < 0 || uint32_t(index) >= GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    TouchRecord record;
    // The index was in range, so a failure here is not the caller's argument and raises a
    // different exception.
    if (!GetTouch(uint32_t(index), record))
        RaiseOrvexException("Internal error.");
    return record;
}

void Input_Set_Custom_PropImeCompositionMode(int32_t mode)
{
    // Input() gives a const manager for queries, so the setters fetch the pointer themselves.
    if (InputManager* input = GetInputManagerPtr())
        input->SetIMECompositionMode(mode);
}

ScriptingStringPtr Input_Get_Custom_PropCompositionString()
{
    // The local copy keeps the characters alive until the script string has been made from them.
    const std::string text = Input() ? Input()->GetCompositionString() : std::string();
    return NewScriptingStringFromUTF8Length(text.data(), int32_t(text.size()));
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetCompositionCursorPos(*value);
}
