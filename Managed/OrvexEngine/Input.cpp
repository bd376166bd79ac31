#include "Managed/OrvexEngine/Input.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
bool Input_GetKey(int32_t key)
{
    static InternalCallSlot<bool (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetKeyInt")(key);
}

bool Input_GetKeyDown(int32_t key)
{
    static InternalCallSlot<bool (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetKeyDownInt")(key);
}

bool Input_GetKeyDown(QuarnString* name)
{
    static InternalCallSlot<bool (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetKeyDownString")(name);
}

bool Input_GetKeyUp(QuarnString* name)
{
    static InternalCallSlot<bool (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetKeyUpString")(name);
}

bool Input_GetMouseButton(int32_t button)
{
    static InternalCallSlot<bool (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetMouseButton")(button);
}

bool Input_GetMouseButtonDown(int32_t button)
{
    static InternalCallSlot<bool (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetMouseButtonDown")(button);
}

bool Input_GetMouseButtonUp(int32_t button)
{
    static InternalCallSlot<bool (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetMouseButtonUp")(button);
}

float Input_GetAxis(QuarnString* axisName)
{
    static InternalCallSlot<float (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetAxis")(axisName);
}

float Input_GetAxisRaw(QuarnString* axisName)
{
    static InternalCallSlot<float (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetAxisRaw")(axisName);
}

bool Input_GetButton(QuarnString* buttonName)
{
    static InternalCallSlot<bool (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetButton")(buttonName);
}

bool Input_GetButtonDown(QuarnString* buttonName)
{
    static InternalCallSlot<bool (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetButtonDown")(buttonName);
}

void Input_ResetInputAxes()
{
    static InternalCallSlot<void (*)()> s_Call;
    s_Call.Get("OrvexEngine.Input::ResetInputAxes")();
}

bool Input_get_mousePresent()
{
    static InternalCallSlot<bool (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Input::get_mousePresent")();
}

int32_t Input_get_touchCount()
{
    static InternalCallSlot<int32_t (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Input::get_touchCount")();
}

Touch Input_GetTouch(int32_t index)
{
    static InternalCallSlot<Touch (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Input::GetTouch")(index);
}

void Input_set_imeCompositionMode(int32_t mode)
{
    static InternalCallSlot<void (*)(int32_t)> s_Call;
    s_Call.Get("OrvexEngine.Input::set_imeCompositionMode")(mode);
}

QuarnString* Input_get_compositionString()
{
    static InternalCallSlot<QuarnString* (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Input::get_compositionString")();
}

Vector3 Input_get_mousePosition()
{
    static InternalCallSlot<void (*)(Vector3*)> s_Call;
    Vector3 value{};
    s_Call.Get("OrvexEngine.Input::INTERNAL_get_mousePosition")(&value);
    return value;
}

Vector2 Input_get_mouseScrollDelta()
{
    static InternalCallSlot<void (*)(Vector2*)> s_Call;
    Vector2 value{};
    s_Call.Get("OrvexEngine.Input::INTERNAL_get_mouseScrollDelta")(&value);
    return value;
}

void Input_set_compositionCursorPos(Vector2 value)
{
    static InternalCallSlot<void (*)(Vector2*)> s_Call;
    s_Call.Get("OrvexEngine.Input::INTERNAL_set_compositionCursorPos")(&value);
}

namespace
{
// Overloads as the runtime sees them: one function per parameter list.
bool GetKeyDownByCode(int32_t key)
{
    return Input_GetKeyDown(key);
}
bool GetKeyDownByName(QuarnString* name)
{
    return Input_GetKeyDown(name);
}
} // namespace

void DeclareInput(QuarnImage* image)
{
    QuarnDeclareClass<Input>(image, "OrvexEngine", "Input")
        .StaticMethod("GetKey", &Input_GetKey)
        .StaticMethod("GetKeyDown", &GetKeyDownByCode)
        .StaticMethod("GetKeyDown", &GetKeyDownByName)
        .StaticMethod("GetKeyUp", &Input_GetKeyUp)
        .StaticMethod("GetMouseButton", &Input_GetMouseButton)
        .StaticMethod("GetMouseButtonDown", &Input_GetMouseButtonDown)
        .StaticMethod("GetMouseButtonUp", &Input_GetMouseButtonUp)
        .StaticMethod("GetAxis", &Input_GetAxis)
        .StaticMethod("GetAxisRaw", &Input_GetAxisRaw)
        .StaticMethod("GetButton", &Input_GetButton)
        .StaticMethod("GetButtonDown", &Input_GetButtonDown)
        .StaticMethod("ResetInputAxes", &Input_ResetInputAxes)
        .StaticMethod("get_mousePosition", &Input_get_mousePosition)
        .StaticMethod("get_mouseScrollDelta", &Input_get_mouseScrollDelta)
        .StaticMethod("get_mousePresent", &Input_get_mousePresent)
        .StaticMethod("get_touchCount", &Input_get_touchCount)
        .StaticMethod("GetTouch", &Input_GetTouch)
        .StaticMethod("set_imeCompositionMode", &Input_set_imeCompositionMode)
        .StaticMethod("get_compositionString", &Input_get_compositionString)
        .StaticMethod("set_compositionCursorPos", &Input_set_compositionCursorPos);
}
} // namespace OrvexEngine
