/*
 * Polls the input manager and turns it into navigation events for the selected object and pointer
 * events for whatever lies under the touches or the mouse. Process first sends the selected
 * update, then a move, then submit and cancel, going on to the next navigation step only if the
 * earlier ones were not used. Pointers follow: touches first, and the mouse only when there are no
 * touches. UpdateModule maintains the two mouse positions that ShouldActivate compares, so it must
 * run before that check for movement to be noticed. Press and release handling is shared with
 * other modules through PointerPress and PointerRelease.
 */
#include "Managed/OrvexEngine.UI/Events/StandaloneInputModule.h"

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
// The input manager's default navigation axes and buttons.
QuarnStringLiteral s_Horizontal("Horizontal");
QuarnStringLiteral s_Vertical("Vertical");
QuarnStringLiteral s_Submit("Submit");
QuarnStringLiteral s_Cancel("Cancel");

constexpr int32_t kLeftMouseButton = 0;

Vector2 MousePosition()
{
    const Vector3 p = Input_get_mousePosition();
    return Vector2{p.x, p.y};
}

float SquaredLength(Vector2 v)
{
    return v.x * v.x + v.y * v.y;
}

// Raises null-reference when no event system is set, so the callers can use the result unchecked.
EventSystem* SystemOf(StandaloneInputModule* self)
{
    if (!self->eventSystem)
        quarn_throw_null_reference();
    return self->eventSystem;
}

void UpdateModule(StandaloneInputModule* self)
{
    // The old position is saved before the new one is read. In the other order both would be equal
    // and ShouldActivate would never see the mouse move.
    self->lastMousePosition = self->mousePosition;
    self->mousePosition = MousePosition();
}

bool IsSupported(StandaloneInputModule* self)
{
    return self->forceModuleActive || Input_get_mousePresent() || PlatformSupportsTouch();
}

// The base check can veto everything, even forceModuleActive. After it, one sign of use is enough:
// submit or cancel, a pushed axis, mouse movement, the left button or a touch that is down.
bool ShouldActivate(StandaloneInputModule* self)
{
    if (!InputModule_BaseShouldActivate(self))
        return false;
    if (self->forceModuleActive || Input_GetButtonDown(self->submitButtonName) ||
        Input_GetButtonDown(self->cancelButtonName))
        return true;
    if (!Mathf_Approximately(Input_GetAxisRaw(self->horizontalAxisName), 0.0f) ||
        !Mathf_Approximately(Input_GetAxisRaw(self->verticalAxisName), 0.0f))
        return true;
    // There is no movement threshold: the smallest change counts. A move of (3, -4) gives 25, and
    // anything above 0 activates.
    const Vector2 moved{self->mousePosition.x - self->lastMousePosition.x,
                        self->mousePosition.y - self->lastMousePosition.y};
    return SquaredLength(moved) > 0.0f || Input_GetMouseButtonDown(kLeftMouseButton) || AnyTouchDown();
}

void Activate(StandaloneInputModule* self)
{
    // Both positions start equal, so the distance covered while the module was inactive is not
    // taken for movement.
    self->mousePosition = self->lastMousePosition = MousePosition();
    EventSystem* system = SystemOf(self);
    GameObject* selected = EventSystem_get_currentSelection(system);
    // An existing selection is kept; the event system's first selected object is just the
    // fallback. The select call below is made in both cases.
    if (IsNullObject(selected))
        selected = EventSystem_get_firstSelected(system);
    EventSystem_SelectObject(system, selected, InputModule_GetSystemRecord(self));
}

// The reset clears the selection along with the pointer records, so unless something else is
// selected meanwhile, the next Activate starts from the first selected object.
void Deactivate(StandaloneInputModule* self)
{
    PointerModule_ResetPointers(self);
}

void Process(StandaloneInputModule* self)
{
    // Sent even when navigation events are disabled, since that setting covers just the move and
    // the submit and cancel. A selected object that uses this update, such as one taking typed
    // input, suppresses both for the frame.
    bool used = StandaloneInputModule_SendSelectedUpdate(self);
    if (EventSystem_get_navigationEventsEnabled(SystemOf(self)))
    {
        if (!used)
            used = StandaloneInputModule_SendMove(self);
        if (!used)
            StandaloneInputModule_SendSubmitCancel(self);
    }
    // Touches take precedence over the mouse.
    if (!StandaloneInputModule_ProcessTouches(self))
        StandaloneInputModule_ProcessMouse(self, 0);
}

// The parameterless ProcessMouse overload, which processes mouse id 0.
void ProcessFirstMouse(StandaloneInputModule* self)
{
    StandaloneInputModule_ProcessMouse(self, 0);
}
void ProcessTouchPressReleaseOf(StandaloneInputModule* self, PointerEventRecord* record, bool pressed,
                                bool released)
{
    ProcessTouchPressRelease(self, record, pressed, released);
}
int32_t ObsoleteInputMode(StandaloneInputModule*)
{
    return 0;
}

// Rounds an axis to a full step in the frame its button goes down, so a raw value still building
// up is not lost to the dead zone: 0.2 becomes 1 and -0.05 becomes -1. When the button did not go
// down this frame, 0.2 stays 0.2. Zero has no sign to follow and stays zero.
float PushedToStep(float value, bool wentDown)
{
    if (!wentDown || value == 0.0f)
        return value;
    return value < 0.0f ? -1.0f : 1.0f;
}
} // namespace

void StandaloneInputModule_ctor(StandaloneInputModule* self)
{
    // The base constructor creates the record map and mouse state that the pointer passes use.
    PointerModule_ctor(self);
    self->horizontalAxisName = s_Horizontal.Get();
    self->verticalAxisName = s_Vertical.Get();
    self->submitButtonName = s_Submit.Get();
    self->cancelButtonName = s_Cancel.Get();
    // Ten actions per second puts 0.1 seconds between repeats, and the first repeat waits 0.5
    // seconds.
    self->actionsPerSecond = 10.0f;
    self->repeatDelaySeconds = 0.5f;
    self->touchHistory = NewTouchPressHistory();
}

// This property is another name for forceModuleActive, so setting it forces the module on every
// platform, not just on mobile devices.
bool StandaloneInputModule_get_allowActivationOnMobileDevice(StandaloneInputModule* self)
{
    return self->forceModuleActive;
}
void StandaloneInputModule_set_allowActivationOnMobileDevice(StandaloneInputModule* self, bool value)
{
    self->forceModuleActive = value;
}

// Returns whether the handler used the event. Without a selection it returns false, so Process
// goes on to the move.
bool StandaloneInputModule_SendSelectedUpdate(StandaloneInputModule* self)
{
    GameObject* selected = EventSystem_get_currentSelection(SystemOf(self));
    if (IsNullObject(selected))
        return false;
    SystemEventRecord* record = InputModule_GetSystemRecord(self);
    DispatchEvent<ISelectedUpdateReceiver>(selected, record, EventDispatch_get_selectedUpdateFunctor());
    return record->m_Used;
}

Vector2 StandaloneInputModule_ReadMoveVector(StandaloneInputModule* self)
{
    return Vector2{
        PushedToStep(Input_GetAxisRaw(self->horizontalAxisName),
                     Input_GetButtonDown(self->horizontalAxisName)),
        PushedToStep(Input_GetAxisRaw(self->verticalAxisName), Input_GetButtonDown(self->verticalAxisName))};
}

// Sends one move per push and repeats it while the axis is held. With the default rates, holding
// right from 1.0 seconds sends a move at 1.0, the next once 1.5 has passed, and later ones more
// than 0.1 seconds apart. Unscaled time keeps this running at any time scale.
bool StandaloneInputModule_SendMove(StandaloneInputModule* self)
{
    const float t = Time_get_unscaledTime();
    const Vector2 v = StandaloneInputModule_ReadMoveVector(self);
    if (Mathf_Approximately(v.x, 0.0f) && Mathf_Approximately(v.y, 0.0f))
    {
        // Letting go ends the series, so the next push starts counting afresh.
        self->repeatCount = 0;
        return false;
    }
    // A fresh button press skips the timing checks, so quick taps are not limited by the repeat
    // rate.
    bool allow = Input_GetButtonDown(self->horizontalAxisName) || Input_GetButtonDown(self->verticalAxisName);
    // The dot product is positive when the new direction is within 90 degrees of the last one
    // sent. Right (1, 0) followed by up (0, 1) gives 0, which is a turn.
    const bool similar = v.x * self->lastMoveVector.x + v.y * self->lastMoveVector.y > 0.0f;
    if (!allow)
    {
        // A turn of 90 degrees or more restarts at the fast rate, without the delay.
        if (similar && self->repeatCount == 1)
            allow = t > self->lastActionTime + self->repeatDelaySeconds;
        else
            allow = t > self->lastActionTime + 1.0f / self->actionsPerSecond;
    }
    if (!allow)
        return false;
    MoveEventRecord* record = InputModule_GetMoveRecord(self, v.x, v.y, kMoveDeadZone);
    // A vector that yields no direction sends nothing and resets the count, but leaves the last
    // time and vector alone.
    if (record->direction != MoveDirection::None)
    {
        DispatchEvent<IMoveReceiver>(EventSystem_get_currentSelection(SystemOf(self)), record,
                                     EventDispatch_get_moveFunctor());
        // After a turn the count becomes 1 again, so the first repeat in the new direction waits
        // for the long delay.
        if (!similar)
            self->repeatCount = 0;
        ++self->repeatCount;
        self->lastActionTime = t;
        self->lastMoveVector = v;
    }
    else
        self->repeatCount = 0;
    return record->m_Used;
}

// The last navigation step. Process ignores its result, since no later step depends on it.
bool StandaloneInputModule_SendSubmitCancel(StandaloneInputModule* self)
{
    EventSystem* system = SystemOf(self);
    GameObject* selected = EventSystem_get_currentSelection(system);
    if (IsNullObject(selected))
        return false;
    SystemEventRecord* record = InputModule_GetSystemRecord(self);
    if (Input_GetButtonDown(self->submitButtonName))
        DispatchEvent<ISubmitReceiver>(selected, record, EventDispatch_get_submitFunctor());
    // The submit may have moved the selection: the cancel goes to the new one.
    if (Input_GetButtonDown(self->cancelButtonName))
        DispatchEvent<ICancelReceiver>(EventSystem_get_currentSelection(system), record,
                                       EventDispatch_get_cancelFunctor());
    return record->m_Used;
}

// The history belongs to the module, not to a record, so click counting survives the removal of a
// lifted finger's record.
bool StandaloneInputModule_ProcessTouches(StandaloneInputModule* self)
{
    return ProcessTouches(self, self->touchHistory);
}

void StandaloneInputModule_ProcessMouse(StandaloneInputModule* self, int32_t id)
{
    MouseFrameState* state = PointerModule_GetMouseState(self, id);
    MouseButtonFrame* left = MouseFrameState_GetSlot(state, PointerButton::Left)->frame;
    // The button change is handled before move and drag, so in the frame of a release the drag has
    // already ended and no further drag event follows it.
    StandaloneInputModule_ProcessMouseButton(self, left);
    PointerModule_ProcessPointerMove(self, left->record);
    PointerModule_ProcessPointerDrag(self, left->record);
    // Right and middle get no move of their own. Their records copy the entered object from the
    // left one, which alone drives the hover.
    for (PointerButton button : {PointerButton::Right, PointerButton::Middle})
    {
        MouseButtonFrame* frame = MouseFrameState_GetSlot(state, button)->frame;
        StandaloneInputModule_ProcessMouseButton(self, frame);
        PointerModule_ProcessPointerDrag(self, frame->record);
    }
    // The scroll amount is read from the left record, so the wheel is handled once per frame and
    // not once per button.
    PointerEventRecord* record = left->record;
    if (Mathf_Approximately(SquaredLength(record->scrollAmount), 0.0f))
        return;
    GameObject* scrolled = FindEventHandler<IScrollReceiver>(record->pointerCurrentRaycast.m_GameObject);
    DispatchUpHierarchy<IScrollReceiver>(scrolled, record, EventDispatch_get_scrollFunctor());
}

void StandaloneInputModule_ProcessMouseButton(StandaloneInputModule* self, MouseButtonFrame* frame)
{
    PointerEventRecord* record = frame->record;
    // Passes false for the hover refresh because ProcessMouse updates the hover right after the
    // left button. Press and release are tested separately, so a click within one frame runs both,
    // in that order.
    if (MouseButtonFrame_PressedNow(frame))
        PointerPress(self, record, false);
    if (!MouseButtonFrame_ReleasedNow(frame))
        return;
    PointerRelease(self, record);
    // The press skipped the hover: an object passed over meanwhile gets its enter now.
    GameObject* under = record->pointerCurrentRaycast.m_GameObject;
    if (!Object_op_Equality(under, record->enteredObject))
    {
        // The null target first leaves everything the pointer had entered, then the second call
        // enters the object now under it.
        InputModule_UpdateHover(self, record, nullptr);
        InputModule_UpdateHover(self, record, under);
    }
}

bool PlatformSupportsTouch()
{
    return Input_get_touchSupported();
}

// Phases 0, 1 and 2 count as down. The phases that PointerModule_GetTouchRecord reports as
// released do not, so a lifting finger alone does not activate the module.
bool AnyTouchDown()
{
    const int32_t count = Input_get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t phase = Input_GetTouch(i).m_Phase;
        if (phase == 0 || phase == 1 || phase == 2)
            return true;
    }
    return false;
}

void DeclareStandaloneInputModule(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_Horizontal, &s_Vertical, &s_Submit, &s_Cancel})
        literal->Declare();
    // The fields followed by SerializeField are settings stored with the object; the others are
    // run-time state that the module rebuilds as it runs.
    QuarnDeclareClass<StandaloneInputModule>(image, "OrvexEngine.UI", "StandaloneInputModule")
        .Parent(QuarnClassOf<PointerModule>)
        .Field("lastActionTime", &StandaloneInputModule::lastActionTime, kQuarnFieldPrivate)
        .Field("lastMoveVector", &StandaloneInputModule::lastMoveVector, kQuarnFieldPrivate)
        .Field("repeatCount", &StandaloneInputModule::repeatCount, kQuarnFieldPrivate)
        .Field("lastMousePosition", &StandaloneInputModule::lastMousePosition, kQuarnFieldPrivate)
        .Field("mousePosition", &StandaloneInputModule::mousePosition, kQuarnFieldPrivate)
        .Field("horizontalAxisName", &StandaloneInputModule::horizontalAxisName, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("verticalAxisName", &StandaloneInputModule::verticalAxisName, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("submitButtonName", &StandaloneInputModule::submitButtonName, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("cancelButtonName", &StandaloneInputModule::cancelButtonName, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("actionsPerSecond", &StandaloneInputModule::actionsPerSecond, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("repeatDelaySeconds", &StandaloneInputModule::repeatDelaySeconds, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("forceModuleActive", &StandaloneInputModule::forceModuleActive, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a)
                         {
                             // Lets data saved under the field's former name load into
                             // forceModuleActive. Changing this string would drop that saved
                             // setting.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_AllowActivationOnMobileDevice");
                         })
        .Field("touchHistory", &StandaloneInputModule::touchHistory, kQuarnFieldPrivate)
        .Method(".ctor", &StandaloneInputModule_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .Method("get_allowActivationOnMobileDevice", &StandaloneInputModule_get_allowActivationOnMobileDevice)
        .Method("set_allowActivationOnMobileDevice", &StandaloneInputModule_set_allowActivationOnMobileDevice)
        .Method("get_inputMode", &ObsoleteInputMode)
        .Virtual("UpdateModule", &UpdateModule)
        .Virtual("IsSupported", &IsSupported)
        .Virtual("ShouldActivate", &ShouldActivate)
        .Virtual("Activate", &Activate)
        .Virtual("Deactivate", &Deactivate)
        .Virtual("Process", &Process)
        .Method("SendSelectedUpdate", &StandaloneInputModule_SendSelectedUpdate, kQuarnMethodFamily)
        .Method("ReadMoveVector", &StandaloneInputModule_ReadMoveVector, kQuarnMethodPrivate)
        .Method("SendMove", &StandaloneInputModule_SendMove, kQuarnMethodFamily)
        .Method("SendSubmitCancel", &StandaloneInputModule_SendSubmitCancel, kQuarnMethodFamily)
        .Method("ProcessTouches", &StandaloneInputModule_ProcessTouches, kQuarnMethodFamily)
        .Method("ProcessTouchPressRelease", &ProcessTouchPressReleaseOf, kQuarnMethodFamily)
        .Method("ProcessMouse", &ProcessFirstMouse, kQuarnMethodFamily)
        .Method("ProcessMouse", &StandaloneInputModule_ProcessMouse, kQuarnMethodFamily)
        .Method("ProcessMouseButton", &StandaloneInputModule_ProcessMouseButton, kQuarnMethodFamily);
}
} // namespace OrvexEngine::UI
