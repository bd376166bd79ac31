/*
 * Feeds pointer events from touches or, where the platform has none, from the left mouse button
 * acting as a single finger. Process chooses between the two paths anew on each call, and both
 * work on the pointer records kept by the PointerModule base. UpdateModule records the mouse
 * position that ShouldActivate compares with the one before it, so the movement test only means
 * something when UpdateModule has run first. DeclareTouchInputModule publishes the class, and its
 * virtual entries are how the static functions here are reached.
 */
#include "Managed/OrvexEngine.UI/Events/TouchInputModule.h"

#include "Managed/OrvexEngine.UI/Events/StandaloneInputModule.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_EmulatedText("Input: the left mouse button as one finger");
QuarnStringLiteral s_TouchText("Input: touch screen");

constexpr int32_t kLeftMouseButton = 0;

void UpdateModule(TouchInputModule* self)
{
    // The old position is saved before the new one is read; the other way round both would be
    // equal and ShouldActivate would never see the mouse move.
    self->lastMousePosition = self->mousePosition;
    const Vector3 p = Input_get_mousePosition();
    self->mousePosition = Vector2{p.x, p.y};
}

bool IsSupported(TouchInputModule* self)
{
    // Forcing wins over the platform check, so a forced module counts as supported even without
    // touch.
    return self->forceModuleActive || PlatformSupportsTouch();
}

// The tests run from strongest to weakest: the base class can veto, then forcing accepts at once,
// and only then does actual input decide.
bool ShouldActivate(TouchInputModule* self)
{
    if (!InputModule_BaseShouldActivate(self))
        return false;
    if (self->forceModuleActive)
        return true;
    if (!TouchInputModule_EmulatesTouch(self))
        return AnyTouchDown();
    // The squared distance is enough, since only zero or not zero matters. A move by 3 and 4 gives
    // 25 and activates; a mouse at rest gives 0 and needs a button press instead.
    const float dx = self->mousePosition.x - self->lastMousePosition.x;
    const float dy = self->mousePosition.y - self->lastMousePosition.y;
    return Input_GetMouseButtonDown(kLeftMouseButton) || dx * dx + dy * dy > 0.0f;
}

void Process(TouchInputModule* self)
{
    if (TouchInputModule_EmulatesTouch(self))
        TouchInputModule_ProcessEmulatedTouch(self);
    else
        TouchInputModule_ProcessTouches(self);
}

void Deactivate(TouchInputModule* self)
{
    PointerModule_ResetPointers(self);
}

// Gives the shared press and release routine a first parameter of this class, so that it can be
// declared as one of its methods.
void ProcessTouchPressReleaseOf(TouchInputModule* self, PointerEventRecord* record, bool pressed,
                                bool released)
{
    ProcessTouchPressRelease(self, record, pressed, released);
}
} // namespace

void TouchInputModule_ctor(TouchInputModule* self)
{
    // The base is constructed first, then the history that ProcessTouches passes along on each
    // call.
    PointerModule_ctor(self);
    self->touchHistory = NewTouchPressHistory();
}

bool TouchInputModule_get_allowActivationOnStandalone(TouchInputModule* self)
{
    return self->forceModuleActive;
}
void TouchInputModule_set_allowActivationOnStandalone(TouchInputModule* self, bool value)
{
    self->forceModuleActive = value;
}

bool TouchInputModule_EmulatesTouch(TouchInputModule*)
{
    return !PlatformSupportsTouch();
}

// Reads the left button's frame state for pointer 0 and replays it as a finger: press or release
// first, then move and drag while the button is down.
void TouchInputModule_ProcessEmulatedTouch(TouchInputModule* self)
{
    MouseFrameState* state = PointerModule_GetMouseState(self, 0);
    MouseButtonFrame* left = MouseFrameState_GetSlot(state, PointerButton::Left)->frame;
    const bool pressed = MouseButtonFrame_PressedNow(left);
    // A finger that has just landed has not moved yet, so the distance the mouse travelled before
    // the press must not count as movement.
    if (pressed)
        left->record->delta = Vector2{0.0f, 0.0f};
    ProcessTouchPressRelease(self, left->record, pressed, MouseButtonFrame_ReleasedNow(left));
    // This check comes after the press and release step because on a release the button is already
    // up; returning earlier would lose the release. A mouse that merely hovers stops here, as a
    // finger in the air would.
    if (!Input_GetMouseButton(kLeftMouseButton))
        return;
    PointerModule_ProcessPointerMove(self, left->record);
    PointerModule_ProcessPointerDrag(self, left->record);
}

// The result of the shared routine is passed on, though Process has no use for it.
bool TouchInputModule_ProcessTouches(TouchInputModule* self)
{
    return ProcessTouches(self, self->touchHistory);
}

QuarnString* TouchInputModule_ToString(TouchInputModule* self)
{
    QuarnStringBuilder* sb = quarn_string_builder_new(256);
    const bool emulated = TouchInputModule_EmulatesTouch(self);
    quarn_string_builder_append(sb, (emulated ? s_EmulatedText : s_TouchText).Get());
    quarn_string_builder_append_utf8(sb, "\n");
    // With real touches the base appends its pointers. When emulated, only the record under the
    // left button's key is printed, and without one the text ends after its first line.
    if (!emulated)
        PointerModule_AppendPointers(self, sb);
    else if (PointerEventRecord* left = PointerModule_GetLastPointerRecord(self, kMouseLeftKey))
        quarn_string_builder_append(sb, PointerEventRecord_ToString(left));
    return quarn_string_builder_to_string(sb);
}

void DeclareTouchInputModule(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_EmulatedText, &s_TouchText})
        literal->Declare();
    QuarnDeclareClass<TouchInputModule>(image, "OrvexEngine.UI", "TouchInputModule")
        .Parent(QuarnClassOf<PointerModule>)
        .Field("lastMousePosition", &TouchInputModule::lastMousePosition, kQuarnFieldPrivate)
        .Field("mousePosition", &TouchInputModule::mousePosition, kQuarnFieldPrivate)
        .Field("forceModuleActive", &TouchInputModule::forceModuleActive, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a)
                         {
                             // The attribute belongs to forceModuleActive, the field declared just
                             // before it, so the two must stay together in this chain.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_AllowActivationOnStandalone");
                         })
        .Field("touchHistory", &TouchInputModule::touchHistory, kQuarnFieldPrivate)
        .Method(".ctor", &TouchInputModule_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .Method("get_allowActivationOnStandalone", &TouchInputModule_get_allowActivationOnStandalone)
        .Method("set_allowActivationOnStandalone", &TouchInputModule_set_allowActivationOnStandalone)
        .Method("EmulatesTouch", &TouchInputModule_EmulatesTouch, kQuarnMethodPrivate)
        .Virtual("UpdateModule", &UpdateModule)
        .Virtual("IsSupported", &IsSupported)
        .Virtual("ShouldActivate", &ShouldActivate)
        .Virtual("Deactivate", &Deactivate)
        .Virtual("Process", &Process)
        .Method("ProcessEmulatedTouch", &TouchInputModule_ProcessEmulatedTouch, kQuarnMethodPrivate)
        .Method("ProcessTouches", &TouchInputModule_ProcessTouches, kQuarnMethodPrivate)
        .Method("ProcessTouchPressRelease", &ProcessTouchPressReleaseOf, kQuarnMethodPrivate)
        .Virtual("ToString", &TouchInputModule_ToString);
}
} // namespace OrvexEngine::UI
