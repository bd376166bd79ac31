/*
 * Gives managed code its static Input members by forwarding them to engine functions that are
 * looked up by name. A macro list pairs each native name with a C++ signature and is expanded into
 * accessor functions, each with one binding slot. A typical wrapper calls Ready to initialise the
 * class, asks its accessor for the bound function and calls it with the arguments unchanged.
 * DeclareInput then registers the wrappers under their managed names. Vectors travel through
 * pointers, not as return values or by-value arguments.
 */
#include "Managed/OrvexEngine/Input.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// Each entry is X(slot, native name, function pointer type). The type isn't checked against the
// function registered under that name, since the slot simply casts to it, so the two must be kept
// in step by hand. Enum parameters such as IMECompositionMode are passed as int32_t.
#define ORVEX_INPUT_INTERNAL_CALLS(X)                                                                        \
    X(GetKeyInt, "OrvexEngine.Input::GetKeyInt(System.Int32)", bool (*)(int32_t))                            \
    X(GetKeyDownInt, "OrvexEngine.Input::GetKeyDownInt(System.Int32)", bool (*)(int32_t))                    \
    X(GetKeyDownString, "OrvexEngine.Input::GetKeyDownString(System.String)", bool (*)(QuarnString*))        \
    X(GetKeyUpString, "OrvexEngine.Input::GetKeyUpString(System.String)", bool (*)(QuarnString*))            \
    X(GetAxisCall, "OrvexEngine.Input::GetAxis(System.String)", float (*)(QuarnString*))                     \
    X(GetAxisRawCall, "OrvexEngine.Input::GetAxisRaw(System.String)", float (*)(QuarnString*))               \
    X(GetButtonCall, "OrvexEngine.Input::GetButton(System.String)", bool (*)(QuarnString*))                  \
    X(GetButtonDownCall, "OrvexEngine.Input::GetButtonDown(System.String)", bool (*)(QuarnString*))          \
    X(GetMouseButtonCall, "OrvexEngine.Input::GetMouseButton(System.Int32)", bool (*)(int32_t))              \
    X(GetMouseButtonDownCall, "OrvexEngine.Input::GetMouseButtonDown(System.Int32)", bool (*)(int32_t))      \
    X(GetMouseButtonUpCall, "OrvexEngine.Input::GetMouseButtonUp(System.Int32)", bool (*)(int32_t))          \
    X(ResetInputAxesCall, "OrvexEngine.Input::ResetInputAxes()", void (*)())                                 \
    X(GetMousePosition, "OrvexEngine.Input::INTERNAL_get_mousePosition(OrvexEngine.Vector3&)",               \
      void (*)(Vector3*))                                                                                    \
    X(GetMouseScrollDelta, "OrvexEngine.Input::INTERNAL_get_mouseScrollDelta(OrvexEngine.Vector2&)",         \
      void (*)(Vector2*))                                                                                    \
    X(GetMousePresent, "OrvexEngine.Input::get_mousePresent()", bool (*)())                                  \
    X(GetTouchCount, "OrvexEngine.Input::get_touchCount()", int32_t (*)())                                   \
    X(GetTouchCall, "OrvexEngine.Input::GetTouch(System.Int32)", Touch (*)(int32_t))                         \
    X(SetImeCompositionMode,                                                                                 \
      "OrvexEngine.Input::set_imeCompositionMode(OrvexEngine.IMECompositionMode)", void (*)(int32_t))        \
    X(GetCompositionString, "OrvexEngine.Input::get_compositionString()", QuarnString* (*)())                \
    X(SetCompositionCursorPos,                                                                               \
      "OrvexEngine.Input::INTERNAL_set_compositionCursorPos(OrvexEngine.Vector2&)", void (*)(Vector2*))

namespace
{
// Expands to one function per entry. The name is resolved on the first call and cached; if it
// isn't registered, MissingMethodException is raised and nothing is cached, so the next call looks
// it up again.
ORVEX_INPUT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

/// Every member first makes sure the class is ready.
void Ready()
{
    quarn_class_init(QuarnClassOf<Input>);
}
} // namespace

bool Input_GetKey(int32_t key)
{
    Ready();
    // The first pair of parentheses fetches the bound function, the second calls it; the other
    // wrappers have the same form.
    return GetKeyInt()(key);
}

bool Input_GetKeyDown(int32_t key)
{
    Ready();
    return GetKeyDownInt()(key);
}

bool Input_GetKeyDown(QuarnString* name)
{
    Ready();
    // The overload taking a name has its own native function and slot, apart from the one taking a
    // key code.
    return GetKeyDownString()(name);
}

bool Input_GetKeyUp(QuarnString* name)
{
    Ready();
    return GetKeyUpString()(name);
}

bool Input_GetMouseButton(int32_t button)
{
    Ready();
    return GetMouseButtonCall()(button);
}

bool Input_GetMouseButtonDown(int32_t button)
{
    Ready();
    return GetMouseButtonDownCall()(button);
}

bool Input_GetMouseButtonUp(int32_t button)
{
    Ready();
    return GetMouseButtonUpCall()(button);
}

float Input_GetAxis(QuarnString* axisName)
{
    Ready();
    return GetAxisCall()(axisName);
}

float Input_GetAxisRaw(QuarnString* axisName)
{
    Ready();
    return GetAxisRawCall()(axisName);
}

bool Input_GetButton(QuarnString* buttonName)
{
    Ready();
    return GetButtonCall()(buttonName);
}

bool Input_GetButtonDown(QuarnString* buttonName)
{
    Ready();
    return GetButtonDownCall()(buttonName);
}

void Input_ResetInputAxes()
{
    Ready();
    ResetInputAxesCall()();
}

bool Input_get_mousePresent()
{
    Ready();
    return GetMousePresent()();
}

int32_t Input_get_touchCount()
{
    Ready();
    return GetTouchCount()();
}

Touch Input_GetTouch(int32_t index)
{
    Ready();
    return GetTouchCall()(index);
}

// Needs no Ready call of its own, because Input_get_touchCount makes one before anything else
// happens.
QuarnArray* Input_get_touches()
{
    // The count is read once, so the array and its elements agree.
    const int32_t count = Input_get_touchCount();
    // With a count of 0 this is an empty array and the loop doesn't run; with 3, the loop fills
    // elements 0 to 2 from touches 0 to 2.
    QuarnArray* touches = quarn_array_new(QuarnClassOf<Touch>, count);
    for (int32_t i = 0; i < count; ++i)
        touches->Data<Touch>()[i] = Input_GetTouch(i);
    return touches;
}

bool Input_get_touchSupported()
{
    // The answer is constant, but the call still initialises the class.
    Ready();
    return true;
}

bool Input_get_supportsTouch()
{
    // Returns a constant without calling Ready, so asking this doesn't initialise the class.
    return true;
}

void Input_set_imeCompositionMode(int32_t mode)
{
    Ready();
    SetImeCompositionMode()(mode);
}

QuarnString* Input_get_compositionString()
{
    Ready();
    return GetCompositionString()();
}

Vector3 Input_get_mousePosition()
{
    Ready();
    // The native function writes its result through the pointer; zeroing the value first means it
    // is defined even if nothing is written.
    Vector3 value{};
    GetMousePosition()(&value);
    return value;
}

Vector2 Input_get_mouseScrollDelta()
{
    Ready();
    Vector2 value{};
    GetMouseScrollDelta()(&value);
    return value;
}

void Input_set_compositionCursorPos(Vector2 value)
{
    Ready();
    // Passes the address of this function's own copy, which is valid only until the call returns.
    SetCompositionCursorPos()(&value);
}

namespace
{
// Overloads as the runtime sees them: one function per parameter list.
bool GetKeyDownByCode(int32_t key)
{
    return Input_GetKeyDown(key);
}
// The address of the overloaded Input_GetKeyDown doesn't pick a version by itself, so this
// function and the one above each stand for one parameter list.
bool GetKeyDownByName(QuarnString* name)
{
    return Input_GetKeyDown(name);
}
} // namespace

void DeclareInput(QuarnImage* image)
{
    // GetKeyDown is registered twice under the same name, and the two entries differ only in their
    // parameter: an int32_t code or a string.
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
        .StaticMethod("get_touches", &Input_get_touches)
        .StaticMethod("get_touchSupported", &Input_get_touchSupported)
        .StaticMethod("get_supportsTouch", &Input_get_supportsTouch)
        .StaticMethod("set_imeCompositionMode", &Input_set_imeCompositionMode)
        .StaticMethod("get_compositionString", &Input_get_compositionString)
        .StaticMethod("set_compositionCursorPos", &Input_set_compositionCursorPos);
}
} // namespace OrvexEngine
