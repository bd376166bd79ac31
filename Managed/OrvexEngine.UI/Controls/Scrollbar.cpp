/*
 * Slides a handle along its parent by rewriting the handle's anchors from a stored value, and
 * registers the types involved with the Quarn runtime. Drags, held presses, stepping moves and the
 * value setter end in Scrollbar_Set, which clamps and stores the raw value, redraws through
 * Scrollbar_RefreshVisuals and raises the change event. Reads go through BarStepped, so the stored
 * and the reported value may differ. The flag isPointerDownAndNotDragging ties the pointer
 * handlers to the paging coroutine, which polls it and ends itself once it is false.
 * Scrollbar_RefreshChildReferences must find the container before the handle can be placed or
 * dragged.
 */
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"

#include <cmath>

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/WaitForEndOfFrame.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
// A named array because it is passed as a template argument to ComponentMenuAt, which a string
// literal cannot be.
constexpr char kScrollbarMenuPath[] = "UI/Scrollbar";
using BaseValueEvent = Events::SerializableEvent<float>;

void ScrollbarEvent_ctor(ScrollbarEvent* self)
{
    // Looked up once, on the first call, and reused for each later event.
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<BaseValueEvent>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}
ScrollbarEvent* NewScrollbarEvent()
{
    // Allocation and construction are separate steps, so the constructor has to be called by hand
    // before the event is used.
    auto* event = static_cast<ScrollbarEvent*>(quarn_object_new(QuarnClassOf<ScrollbarEvent>));
    ScrollbarEvent_ctor(event);
    return event;
}

/// The click-repeat coroutine: pages by the size once per frame while the press lasts.
struct ClickRepeatRoutine : QuarnObject
{
    // The object yielded by the last step; get_Current hands it out.
    QuarnObject* current;
    Scrollbar* owner;
    // The record of the press, kept by pointer, so each step reads its position again instead of
    // using a copy from the start.
    PointerEventRecord* data;
    int32_t state; ///< 0 running, -1 ended
};

// One step of the paging. It either ends the routine, or moves the bar by at most one page and
// yields until the end of the frame. The pointer is tested against the handle at every step, so
// paging pauses as soon as the handle has come under the pointer, while the routine itself lives
// on until the flag is cleared.
bool ClickRepeat_MoveNext(ClickRepeatRoutine* self)
{
    // An ended routine stays ended: nothing sets the state back to 0.
    if (self->state != 0)
        return false;
    Scrollbar* bar = self->owner;
    if (!bar->isPointerDownAndNotDragging)
    {
        if (bar->m_PointerDownRepeat)
            MonoBehaviour_StopCoroutine(bar, bar->m_PointerDownRepeat);
        self->state = -1;
        return false;
    }
    PointerEventRecord* data = self->data;
    Vector2 local{0, 0};
    // Both tests must pass: the pointer lies outside the handle, and its position can be converted
    // to the handle's local space. The first uses the hover camera, the second the press camera.
    if (!RectTransformUtility_RectangleContainsScreenPoint(bar->m_HandleRect, data->position,
                                                           PointerEventRecord_get_hoverCamera(data)) &&
        RectTransformUtility_ScreenPointToLocalPointInRectangle(bar->m_HandleRect, data->position,
                                                                PointerEventRecord_get_pressCamera(data), &local))
    {
        // Local coordinates count from the handle's pivot, so the sign tells on which side of the
        // pivot the press lies.
        const float along = Scrollbar_get_axis(bar) == 0 ? local.x : local.y;
        const float value = Scrollbar_get_value(bar);
        // Pages from the stepped value, not the raw one. With value 0.5 and size 0.2 the result is
        // 0.3 or 0.7; a page past an end, such as 0.9 to 1.1, is clamped by Scrollbar_Set.
        Scrollbar_Set(bar, along < 0 ? value - bar->m_Size : value + bar->m_Size, true);
    }
    self->current = quarn_object_new(QuarnClassOf<WaitForEndOfFrame>);
    return true;
}
QuarnObject* ClickRepeat_get_Current(ClickRepeatRoutine* self)
{
    return self->current;
}
void ClickRepeat_Dispose(ClickRepeatRoutine* self)
{
    self->state = -1;
}
// A routine cannot be restarted; BarPointerDown creates a new one for each accepted press.
void ClickRepeat_Reset(ClickRepeatRoutine*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}

// The common gate for presses and drags: the bar is active and interactable, and the event comes
// from the left button.
bool BarMayDrag(Scrollbar* self, PointerEventRecord* data)
{
    return UIComponent_IsActive(self) && Selectable_IsInteractable(self) && data->button == PointerButton::Left;
}

// Rounds the raw value to the nearest of the evenly spaced steps, both ends included. With 5
// steps, 0.3 becomes round(1.2) / 4 = 0.25. A count of 1 or less means no stepping, which also
// keeps the divisor from being zero.
float BarStepped(const Scrollbar* self)
{
    if (self->m_NumberOfSteps > 1)
    {
        const float last = float(self->m_NumberOfSteps - 1);
        // Halves go to the even neighbour under the default rounding mode.
        return std::nearbyint(self->m_Value * last) / last;
    }
    return self->m_Value;
}

// Automatic mode has no neighbour along the bar's own axis: those moves change the value.
Selectable* BarFindLeft(Scrollbar* self)
{
    // The null matters to more than navigation: ValueControl_MoveSense gives a step only where the
    // neighbour lookup yields null.
    return ValueControl_AutomaticOn(self, Scrollbar_get_axis(self), 0) ? nullptr : Selectable_BaseFindNeighbourLeft(self);
}
Selectable* BarFindRight(Scrollbar* self)
{
    return ValueControl_AutomaticOn(self, Scrollbar_get_axis(self), 0) ? nullptr : Selectable_BaseFindNeighbourRight(self);
}
Selectable* BarFindUp(Scrollbar* self)
{
    return ValueControl_AutomaticOn(self, Scrollbar_get_axis(self), 1) ? nullptr : Selectable_BaseFindNeighbourUp(self);
}
Selectable* BarFindDown(Scrollbar* self)
{
    return ValueControl_AutomaticOn(self, Scrollbar_get_axis(self), 1) ? nullptr : Selectable_BaseFindNeighbourDown(self);
}

// Either steps the value or leaves the move to the base class, not both. An inactive or
// non-interactable bar gets sense 0 and so takes the base path.
void BarHandleMove(Scrollbar* self, MoveEventRecord* data)
{
    const int32_t sense = UIComponent_IsActive(self) && Selectable_IsInteractable(self)
                              ? ValueControl_MoveSense(self, data, Scrollbar_get_axis(self),
                                                       Scrollbar_get_reverseValue(self))
                              : 0;
    if (sense != 0)
        Scrollbar_Set(self, Scrollbar_get_value(self) + float(sense) * Scrollbar_get_stepSize(self), true);
    else
        Selectable_BaseHandleMove(self, data);
}

// Starts paging for an accepted press. A refused press does not reach the base handler either.
void BarPointerDown(Scrollbar* self, PointerEventRecord* data)
{
    if (!BarMayDrag(self, data))
        return;
    Selectable_BaseHandlePointerDown(self, data);
    // Must be set before the coroutine starts, since a step that finds it false ends the routine
    // at once.
    self->isPointerDownAndNotDragging = true;
    // The state is not assigned here; the routine relies on a new object having zeroed fields, as
    // MoveNext runs only in state 0.
    auto* routine = static_cast<ClickRepeatRoutine*>(quarn_object_new(QuarnClassOf<ClickRepeatRoutine>));
    routine->owner = self;
    routine->data = data;
    self->m_PointerDownRepeat = MonoBehaviour_StartCoroutine(self, routine);
}
void BarPointerUp(Scrollbar* self, PointerEventRecord* data)
{
    Selectable_BaseHandlePointerUp(self, data);
    // Cleared for whatever button was released. The coroutine is not stopped here but notices the
    // flag at its next step.
    self->isPointerDownAndNotDragging = false;
}

void BarDimensionsChanged(Scrollbar* self)
{
    if (UIComponent_IsActive(self))
        Scrollbar_RefreshVisuals(self);
}
// The rebuild callbacks are empty because the handle is placed immediately by
// Scrollbar_RefreshVisuals, with nothing put off to a canvas rebuild.
void BarNothingToRebuild(Scrollbar*, CanvasUpdatePhase) {}
void BarNothing(Scrollbar*) {}
Transform* BarTransform(Scrollbar* self)
{
    return Component_get_transform(self);
}
bool BarIsDestroyed(Scrollbar* self)
{
    return UIComponent_IsDestroyed(self);
}
void BarSetOnValueChanged(Scrollbar* self, ScrollbarEvent* value)
{
    self->m_OnValueChanged = value;
}
void BarSetNotifying(Scrollbar* self, float input)
{
    Scrollbar_Set(self, input, true);
}
} // namespace

bool ValueControl_AutomaticOn(Selectable* self, int32_t ownAxis, int32_t axis)
{
    return self->m_Navigation.m_Mode == NavigationMode::Automatic && ownAxis == axis;
}

// Right and up raise the value, left and down lower it, and a reversed control swaps the signs: a
// move left gives +1 on a right-to-left bar. The axis is compared first, so no neighbour is looked
// up for a move across the control.
int32_t ValueControl_MoveSense(Selectable* self, MoveEventRecord* data, int32_t axis, bool reversed)
{
    switch (data->direction)
    {
    case MoveDirection::Left:
        return axis == 0 && IsNullObject(Selectable_FindNeighbourLeft(self)) ? (reversed ? 1 : -1) : 0;
    case MoveDirection::Right:
        return axis == 0 && IsNullObject(Selectable_FindNeighbourRight(self)) ? (reversed ? -1 : 1) : 0;
    case MoveDirection::Up:
        return axis == 1 && IsNullObject(Selectable_FindNeighbourUp(self)) ? (reversed ? -1 : 1) : 0;
    case MoveDirection::Down:
        return axis == 1 && IsNullObject(Selectable_FindNeighbourDown(self)) ? (reversed ? 1 : -1) : 0;
    default:
        return 0;
    }
}

// The two changes are independent. Left-to-right to right-to-left only mirrors, left-to-right to
// bottom-to-top only swaps the axes, and left-to-right to top-to-bottom does both.
void ValueControl_FlipLayouts(Selectable* self, int32_t oldAxis, bool oldReverse, int32_t axis, bool reverse)
{
    RectTransform* rect = AsExistingRectTransform(Component_get_transform(self));
    if (axis != oldAxis)
        RectTransformUtility_FlipLayoutAxes(rect, true, true);
    // Runs after the axis swap because it mirrors along the new axis.
    if (reverse != oldReverse)
        RectTransformUtility_FlipLayoutOnAxis(rect, axis, true, true);
}

void Scrollbar_ctor(Scrollbar* self)
{
    Selectable_ctor(self);
    self->m_Direction = ScrollbarDirection::LeftToRight;
    self->m_Size = 0.2f;
    // Created here so that Scrollbar_Set has an event to invoke.
    self->m_OnValueChanged = NewScrollbarEvent();
}

RectTransform* Scrollbar_get_handleRect(Scrollbar* self)
{
    return self->m_HandleRect;
}
void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value)
{
    // The container is derived from the handle's parent, so it has to be found again before the
    // handle is placed.
    if (PropertySetter_SetReferenceIfChanged(&self->m_HandleRect, value))
    {
        Scrollbar_RefreshChildReferences(self);
        Scrollbar_RefreshVisuals(self);
    }
}
ScrollbarDirection Scrollbar_get_direction(Scrollbar* self)
{
    return self->m_Direction;
}
// Moves the handle's anchors only; Scrollbar_SetDirection can flip the rect layout as well.
void Scrollbar_set_direction(Scrollbar* self, ScrollbarDirection value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_Direction, value))
        Scrollbar_RefreshVisuals(self);
}
float Scrollbar_get_value(Scrollbar* self)
{
    return BarStepped(self);
}
void Scrollbar_set_value(Scrollbar* self, float value)
{
    Scrollbar_Set(self, value, true);
}
float Scrollbar_get_size(Scrollbar* self)
{
    return self->m_Size;
}
void Scrollbar_set_size(Scrollbar* self, float value)
{
    // Clamped before the comparison, so setting 1.5 on a bar of size 1 changes nothing. The value
    // stays as it is, though the handle's place depends on both.
    if (PropertySetter_SetValueIfChanged(&self->m_Size, Mathf_Clamp01(value)))
        Scrollbar_RefreshVisuals(self);
}
int32_t Scrollbar_get_numberOfSteps(Scrollbar* self)
{
    return self->m_NumberOfSteps;
}
void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_NumberOfSteps, value))
    {
        // Feeds the raw value back in so that it is judged under the new step count and listeners
        // can be told.
        Scrollbar_Set(self, self->m_Value, true);
        // Needed because Scrollbar_Set may return early. A raw 0.25 is drawn at 0 with 3 steps;
        // with 5 steps it is exactly 0.25, equal to the old raw value, so only this call moves the
        // handle.
        Scrollbar_RefreshVisuals(self);
    }
}
ScrollbarEvent* Scrollbar_get_onValueChanged(Scrollbar* self)
{
    return self->m_OnValueChanged;
}
// The distance one move event covers: 5 steps have 4 gaps, giving 0.25. An unstepped bar moves by
// a tenth of its range.
float Scrollbar_get_stepSize(Scrollbar* self)
{
    return self->m_NumberOfSteps > 1 ? 1.0f / float(self->m_NumberOfSteps - 1) : 0.1f;
}
int32_t Scrollbar_get_axis(Scrollbar* self)
{
    return self->m_Direction == ScrollbarDirection::LeftToRight || self->m_Direction == ScrollbarDirection::RightToLeft
               ? 0
               : 1;
}
// True where the value grows towards the left or the bottom, against the direction of the local
// axes.
bool Scrollbar_get_reverseValue(Scrollbar* self)
{
    return self->m_Direction == ScrollbarDirection::RightToLeft || self->m_Direction == ScrollbarDirection::TopToBottom;
}

// The single place where input changes the value.
void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback)
{
    const float previous = self->m_Value;
    // Stored even when the method then returns early. With 5 steps, going from 0.5 to 0.6 keeps
    // 0.6 as the raw value, but it still steps to 0.5, so there is no redraw and no event.
    self->m_Value = Mathf_Clamp01(input);
    const float stepped = BarStepped(self);
    if (previous == stepped)
        return;
    Scrollbar_RefreshVisuals(self);
    // Listeners get the stepped value, the same one Scrollbar_get_value returns, and the handle
    // has already been moved by then.
    if (sendCallback)
        Events::SerializableEvent_Invoke<float>(self->m_OnValueChanged, stepped);
}

// Caches the handle's parent as the container. The cache is not tied to the hierarchy: a handle
// moved to another parent needs this call again.
void Scrollbar_RefreshChildReferences(Scrollbar* self)
{
    // Reset first, so a missing handle or parent leaves null, which the drawing and drag methods
    // take as nothing to do.
    self->m_ContainerRect = nullptr;
    if (IsNullObject(self->m_HandleRect))
        return;
    Transform* parent = Transform_get_parent(self->m_HandleRect);
    if (!IsNullObject(parent))
        self->m_ContainerRect = AsExistingRectTransform(parent);
}

// Places the handle purely by anchors, as fractions of the container, so no pixel sizes are needed
// here.
void Scrollbar_RefreshVisuals(Scrollbar* self)
{
    if (IsNullObject(self->m_ContainerRect) || IsNullObject(self->m_HandleRect))
        return;
    // The handle covers the size, so its near edge can travel only the remaining share. Value 0.5
    // and size 0.2 give 0.4, hence anchors 0.4 to 0.6.
    const float movement = BarStepped(self) * (1 - self->m_Size);
    Vector2 anchorMin{0, 0};
    Vector2 anchorMax{1, 1};
    // References into the two vectors: only the bar's own axis is changed, and the other keeps 0
    // to 1 so the handle fills the track's width.
    float& lo = Scrollbar_get_axis(self) == 0 ? anchorMin.x : anchorMin.y;
    float& hi = Scrollbar_get_axis(self) == 0 ? anchorMax.x : anchorMax.y;
    if (Scrollbar_get_reverseValue(self))
    {
        // Measured from the far end. Value 0.25 and size 0.2 give a movement of 0.2, hence anchors
        // 0.6 to 0.8.
        lo = 1 - movement - self->m_Size;
        hi = 1 - movement;
    }
    else
    {
        lo = movement;
        hi = movement + self->m_Size;
    }
    RectTransform_set_anchorMin(self->m_HandleRect, anchorMin);
    RectTransform_set_anchorMax(self->m_HandleRect, anchorMax);
}

void Scrollbar_OnPotentialDrag(Scrollbar*, PointerEventRecord* data)
{
    // Lifts the drag threshold for this pointer, whatever its button or the bar's state.
    data->dragThresholdApplies = false;
}

void Scrollbar_OnDragBegun(Scrollbar* self, PointerEventRecord* data)
{
    // Comes before the checks, so paging ends even when the drag itself is refused.
    self->isPointerDownAndNotDragging = false;
    if (!BarMayDrag(self, data) || IsNullObject(self->m_ContainerRect))
        return;
    // Stays zero when the drag starts beside the handle, which then centres on the pointer.
    self->m_Offset = Vector2{0, 0};
    Vector2 local{0, 0};
    if (RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, data->position,
                                                          PointerEventRecord_get_hoverCamera(data)) &&
        RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, data->position,
                                                                PointerEventRecord_get_pressCamera(data), &local))
    {
        Rect r = RectTransform_get_rect(self->m_HandleRect);
        // The grabbed point relative to the handle's centre. Scrollbar_ApplyDrag subtracts it, so
        // the handle keeps its place under the pointer instead of jumping.
        self->m_Offset = Vector2_op_Subtraction(local, Rect_get_center(&r));
    }
}

void Scrollbar_OnDragged(Scrollbar* self, PointerEventRecord* data)
{
    if (BarMayDrag(self, data) && !IsNullObject(self->m_ContainerRect))
        Scrollbar_ApplyDrag(self, data);
}

// Turns the pointer position into a value: it finds where the handle's near corner would lie in
// the container and divides that by the distance the corner can travel. It checks button and rects
// itself, but leaves the active and interactable test to Scrollbar_OnDragged.
void Scrollbar_ApplyDrag(Scrollbar* self, PointerEventRecord* data)
{
    if (data->button != PointerButton::Left || IsNullObject(self->m_ContainerRect) || IsNullObject(self->m_HandleRect))
        return;
    Vector2 local{0, 0};
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_ContainerRect, data->position,
                                                                 PointerEventRecord_get_pressCamera(data), &local))
        return;
    Rect container = RectTransform_get_rect(self->m_ContainerRect);
    Rect handle = RectTransform_get_rect(self->m_HandleRect);
    // Half the size the anchors alone give the handle; subtracting sizeDelta drops any extra size.
    // A handle 24 wide with a sizeDelta of 4 gives 10.
    const Vector2 slack =
        Vector2_op_Multiply(Vector2_op_Subtraction(Rect_get_size(&handle), RectTransform_get_sizeDelta(self->m_HandleRect)), 0.5f);
    // From the pointer to the handle's centre, then relative to the container's minimum corner,
    // then back by half the handle. In a container from -50 to 50 with a slack of 10, a pointer at
    // 0 and no offset give 40.
    const Vector2 corner = Vector2_op_Subtraction(
        Vector2_op_Subtraction(Vector2_op_Subtraction(local, self->m_Offset), Rect_get_position(&container)), slack);
    const int32_t axis = Scrollbar_get_axis(self);
    const float track = (axis == 0 ? Rect_get_width(&container) : Rect_get_height(&container)) * (1 - self->m_Size);
    // A handle of size 1 or a container without extent leaves no room to travel, and the divisions
    // below would have no usable divisor.
    if (track <= 0)
        return;
    float value = 0;
    // With a container 100 long and size 0.2 the track is 80, so a corner at 40 gives 0.5. The
    // reversed directions count from the other end: a corner at 60 gives 1 - 0.75 = 0.25. Results
    // beyond 0 to 1 are clamped by Scrollbar_Set.
    switch (self->m_Direction)
    {
    case ScrollbarDirection::LeftToRight:
        value = corner.x / track;
        break;
    case ScrollbarDirection::RightToLeft:
        value = 1 - corner.x / track;
        break;
    case ScrollbarDirection::BottomToTop:
        value = corner.y / track;
        break;
    case ScrollbarDirection::TopToBottom:
        value = 1 - corner.y / track;
        break;
    }
    Scrollbar_Set(self, value, true);
}

void Scrollbar_SetDirection(Scrollbar* self, ScrollbarDirection direction, bool includeRectLayouts)
{
    // Both are computed from m_Direction, so they must be read before it is overwritten.
    const int32_t oldAxis = Scrollbar_get_axis(self);
    const bool oldReverse = Scrollbar_get_reverseValue(self);
    Scrollbar_set_direction(self, direction);
    if (includeRectLayouts)
        ValueControl_FlipLayouts(self, oldAxis, oldReverse, Scrollbar_get_axis(self), Scrollbar_get_reverseValue(self));
}

void Scrollbar_OnEnable(Scrollbar* self)
{
    Selectable_OnEnable(self);
    // Precedes the value update, which may draw and needs the container.
    Scrollbar_RefreshChildReferences(self);
    // Brings a stored value into 0 to 1 without telling listeners, as enabling is not a user
    // change.
    Scrollbar_Set(self, self->m_Value, false);
    // Draws even when the value did not change and Scrollbar_Set returned early.
    Scrollbar_RefreshVisuals(self);
}
void Scrollbar_OnDisable(Scrollbar* self)
{
    Selectable_OnDisable(self);
}

void DeclareScrollbar(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t hidden = kQuarnFieldPrivate;
    // Hooks are visible to subclasses only. Receivers, which serve the interfaces, are final,
    // while the public handlers stay open to overriding.
    const uint32_t hook = kQuarnMethodFamily;
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    const uint32_t handler = kQuarnMethodPublic;
    using B = Scrollbar;
    QuarnDeclareEnum<ScrollbarDirection>(image, "OrvexEngine.UI", "Scrollbar/ScrollbarDirection");
    // Declared before the event and the coroutine, which name it as their declaring class.
    QuarnClassBuilder bar = QuarnDeclareClass<Scrollbar>(image, "OrvexEngine.UI", "Scrollbar");
    QuarnDeclareClass<ScrollbarEvent>(image, "OrvexEngine.UI", "Scrollbar/ScrollbarEvent")
        .DeclaringClass(bar)
        .Parent(QuarnClassOf<BaseValueEvent>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &ScrollbarEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    QuarnDeclareClass<ClickRepeatRoutine>(image, "OrvexEngine.UI", "<ClickRepeat>c__Iterator0")
        .DeclaringClass(bar)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &ClickRepeatRoutine::current, kQuarnFieldPrivate)
        .Field("<>f__this", &ClickRepeatRoutine::owner, kQuarnFieldPrivate)
        .Field("eventData", &ClickRepeatRoutine::data, kQuarnFieldPrivate)
        .Field("$PC", &ClickRepeatRoutine::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &ClickRepeat_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &ClickRepeat_get_Current,
                 kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot)
        .Virtual("Dispose", &ClickRepeat_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &ClickRepeat_Reset, kQuarnMethodPublic | kQuarnMethodFinal);
    // MemberAttribute applies to the field just before it, so keep each pair together. The fields
    // from m_ContainerRect on carry no SerializeField: they are working state, found again on
    // enable or set during a press or drag. The two entries named Set differ in their parameters,
    // the short one always notifying.
    bar.Parent(QuarnClassOf<Selectable>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kScrollbarMenuPath>)
        .Interface(QuarnClassOf<IDragBeginReceiver>)
        .Interface(QuarnClassOf<IDragReceiver>)
        .Interface(QuarnClassOf<IPotentialDragReceiver>)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Field("m_HandleRect", &B::m_HandleRect, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Direction", &B::m_Direction, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Value", &B::m_Value, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Size", &B::m_Size, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_NumberOfSteps", &B::m_NumberOfSteps, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_OnValueChanged", &B::m_OnValueChanged, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ContainerRect", &B::m_ContainerRect, hidden)
        .Field("m_Offset", &B::m_Offset, hidden)
        .Field("m_PointerDownRepeat", &B::m_PointerDownRepeat, hidden)
        .Field("isPointerDownAndNotDragging", &B::isPointerDownAndNotDragging, hidden)
        .Method(".ctor", &Scrollbar_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_handleRect", &Scrollbar_get_handleRect)
        .Method("set_handleRect", &Scrollbar_set_handleRect)
        .Method("get_direction", &Scrollbar_get_direction)
        .Method("set_direction", &Scrollbar_set_direction)
        .Method("get_value", &Scrollbar_get_value)
        .Method("set_value", &Scrollbar_set_value)
        .Method("get_size", &Scrollbar_get_size)
        .Method("set_size", &Scrollbar_set_size)
        .Method("get_numberOfSteps", &Scrollbar_get_numberOfSteps)
        .Method("set_numberOfSteps", &Scrollbar_set_numberOfSteps)
        .Method("get_onValueChanged", &Scrollbar_get_onValueChanged)
        .Method("set_onValueChanged", &BarSetOnValueChanged)
        .Method("get_stepSize", &Scrollbar_get_stepSize, kQuarnMethodPrivate)
        .Method("get_axis", &Scrollbar_get_axis, kQuarnMethodPrivate)
        .Method("get_reverseValue", &Scrollbar_get_reverseValue, kQuarnMethodPrivate)
        .Method("Set", &BarSetNotifying, kQuarnMethodPrivate)
        .Method("Set", &Scrollbar_Set, kQuarnMethodPrivate)
        .Method("RefreshChildReferences", &Scrollbar_RefreshChildReferences, kQuarnMethodPrivate)
        .Method("RefreshVisuals", &Scrollbar_RefreshVisuals, kQuarnMethodPrivate)
        .Method("ApplyDrag", &Scrollbar_ApplyDrag, kQuarnMethodPrivate)
        .Method("SetDirection", &Scrollbar_SetDirection)
        .Virtual("OnEnable", &Scrollbar_OnEnable, hook)
        .Virtual("OnDisable", &Scrollbar_OnDisable, hook)
        .Virtual("OnRectTransformDimensionsChange", &BarDimensionsChanged, hook)
        .Virtual("FindNeighbourLeft", &BarFindLeft, handler)
        .Virtual("FindNeighbourRight", &BarFindRight, handler)
        .Virtual("FindNeighbourUp", &BarFindUp, handler)
        .Virtual("FindNeighbourDown", &BarFindDown, handler)
        .Virtual("HandleMove", &BarHandleMove, handler)
        .Virtual("HandlePointerDown", &BarPointerDown, handler)
        .Virtual("HandlePointerUp", &BarPointerUp, handler)
        .Virtual("OnPotentialDrag", &Scrollbar_OnPotentialDrag, receiver)
        .Virtual("OnDragBegun", &Scrollbar_OnDragBegun, receiver)
        .Virtual("OnDragged", &Scrollbar_OnDragged, receiver)
        .Virtual("Rebuild", &BarNothingToRebuild, receiver)
        .Virtual("get_transform", &BarTransform, receiver)
        .Virtual("OnLayoutDone", &BarNothing, receiver)
        .Virtual("OnGraphicUpdateDone", &BarNothing, receiver)
        .Virtual("IsDestroyed", &BarIsDestroyed, receiver);
}
} // namespace OrvexEngine::UI
