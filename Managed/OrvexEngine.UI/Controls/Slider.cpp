/*
 * Keeps a number between a minimum and a maximum, draws it as a fill and a handle inside their
 * parent rects, and turns presses, drags and move events back into that number. Input and property
 * setters go through Slider_Set, which clamps, stores, redraws and then raises the event; the
 * animation hook alone writes the value without it. Drawing sets anchors from the normalized value
 * and needs the container rects cached by Slider_RefreshChildReferences, so that runs on enable
 * and after a rect is replaced. Selection, pointer state and neighbour search stay with
 * Selectable, whose base bodies the handlers here call.
 */
#include "Managed/OrvexEngine.UI/Controls/Slider.h"

#include <cmath>

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
// A named array, since a string literal cannot itself be the template argument of ComponentMenuAt.
constexpr char kSliderMenuPath[] = "UI/Slider";
using BaseSliderEvent = Events::SerializableEvent<float>;

// Runs the constructor of the float event base on an object that is already allocated. The method
// is looked up on the first call and kept in a static for later ones.
void SliderEvent_ctor(SliderEvent* self)
{
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<BaseSliderEvent>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

// Returns a reference, not a copy, so that callers can write the chosen component: 0 picks x, any
// other axis picks y.
float& OnAxis(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

// True when the value is to be shown by the image's own fill fraction rather than by the anchors
// of its rect. Slider_RefreshVisuals and the animation hook must agree on this choice, because one
// reads back what the other wrote.
bool FillIsFilledImage(Slider* self)
{
    return !IsNullObject(self->m_FillImage) && Image_get_imageType(self->m_FillImage) == ImageType::Filled;
}

// The common gate for presses and drags. It is asked again on each drag event, so a slider that is
// disabled halfway through a drag stops following the pointer.
bool SliderMayDrag(Slider* self, PointerEventRecord* data)
{
    return UIComponent_IsActive(self) && Selectable_IsInteractable(self) && data->button == PointerButton::Left;
}

// The four finders pass axis 0 for left and right and 1 for up and down. A null result leaves the
// selection without a neighbour on that side, where moves may change the value instead; otherwise
// the Selectable search decides.
Selectable* SliderFindLeft(Slider* self)
{
    return ValueControl_AutomaticOn(self, Slider_get_axis(self), 0) ? nullptr : Selectable_BaseFindNeighbourLeft(self);
}
Selectable* SliderFindRight(Slider* self)
{
    return ValueControl_AutomaticOn(self, Slider_get_axis(self), 0) ? nullptr : Selectable_BaseFindNeighbourRight(self);
}
Selectable* SliderFindUp(Slider* self)
{
    return ValueControl_AutomaticOn(self, Slider_get_axis(self), 1) ? nullptr : Selectable_BaseFindNeighbourUp(self);
}
Selectable* SliderFindDown(Slider* self)
{
    return ValueControl_AutomaticOn(self, Slider_get_axis(self), 1) ? nullptr : Selectable_BaseFindNeighbourDown(self);
}

// A non-zero sense steps the value; zero hands the event to Selectable, which may move the
// selection. An inactive or non-interactable slider gets zero and so never changes its value here.
// With a range of 0 to 50 the step is 5, so a sense of -1 takes 20 to 15. At a limit the clamped
// value stays the same: no event is raised, and the base handler is not called either.
void SliderHandleMove(Slider* self, MoveEventRecord* data)
{
    const int32_t sense = UIComponent_IsActive(self) && Selectable_IsInteractable(self)
                              ? ValueControl_MoveSense(self, data, Slider_get_axis(self), Slider_get_reverseValue(self))
                              : 0;
    if (sense != 0)
        Slider_Set(self, Slider_get_value(self) + float(sense) * Slider_get_stepSize(self), true);
    else
        Selectable_BaseHandleMove(self, data);
}

// A press on the handle only records where it was grabbed and leaves the value alone; a press
// elsewhere moves the value at once.
void SliderPointerDown(Slider* self, PointerEventRecord* data)
{
    if (!SliderMayDrag(self, data))
        return;
    Selectable_BaseHandlePointerDown(self, data);
    // Cleared before the hit test, since Slider_ApplyDrag subtracts it: an offset left from an
    // earlier grab would shift a jump to the pointer.
    self->m_Offset = Vector2{0, 0};
    if (!IsNullObject(self->m_HandleContainerRect) &&
        RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, data->position,
                                                          PointerEventRecord_get_hoverCamera(data)))
    {
        Vector2 local{0, 0};
        // The grab point in the handle's own space. Subtracting it while dragging keeps the handle
        // under the pointer where it was taken, instead of snapping to it. If the conversion fails
        // the offset stays zero.
        if (RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, data->position,
                                                                    PointerEventRecord_get_pressCamera(data), &local))
            self->m_Offset = local;
        return;
    }
    // No handle, or the press is beside it: the value jumps to the pointer.
    Slider_ApplyDrag(self, data, PointerEventRecord_get_pressCamera(data));
}

// The anchors are written again after a resize, but only while active; Slider_OnEnable redraws a
// slider that was inactive at the time.
void SliderDimensionsChanged(Slider* self)
{
    if (UIComponent_IsActive(self))
        Slider_RefreshVisuals(self);
}
// The rebuild callbacks have nothing to do because Slider_RefreshVisuals writes the anchors
// directly when something changes.
void SliderNothingToRebuild(Slider*, CanvasUpdatePhase) {}
void SliderNothing(Slider*) {}
Transform* SliderTransform(Slider* self)
{
    return Component_get_transform(self);
}
bool SliderIsDestroyed(Slider* self)
{
    return UIComponent_IsDestroyed(self);
}
void SliderSetOnValueChanged(Slider* self, SliderEvent* value)
{
    self->m_OnValueChanged = value;
}
// Backs the one-argument Set overload, which notifies; the other overload lets the caller choose.
void SliderSetNotifying(Slider* self, float input)
{
    Slider_Set(self, input, true);
}
} // namespace

void Slider_ctor(Slider* self)
{
    self->m_Direction = SliderDirection::LeftToRight;
    self->m_MaxValue = 1;
    self->m_OnValueChanged = static_cast<SliderEvent*>(quarn_object_new(QuarnClassOf<SliderEvent>));
    SliderEvent_ctor(self->m_OnValueChanged);
    Selectable_ctor(self);
}

RectTransform* Slider_get_fillRect(Slider* self)
{
    return self->m_FillRect;
}
// The cached parent and image belong to the old rect, so they are looked up again before the
// redraw uses them.
void Slider_set_fillRect(Slider* self, RectTransform* value)
{
    if (PropertySetter_SetReferenceIfChanged(&self->m_FillRect, value))
    {
        Slider_RefreshChildReferences(self);
        Slider_RefreshVisuals(self);
    }
}
RectTransform* Slider_get_handleRect(Slider* self)
{
    return self->m_HandleRect;
}
void Slider_set_handleRect(Slider* self, RectTransform* value)
{
    if (PropertySetter_SetReferenceIfChanged(&self->m_HandleRect, value))
    {
        Slider_RefreshChildReferences(self);
        Slider_RefreshVisuals(self);
    }
}
SliderDirection Slider_get_direction(Slider* self)
{
    return self->m_Direction;
}
// Only the drawing changes: the value stays as it is and no event is raised. Slider_SetDirection
// can turn the layouts as well.
void Slider_set_direction(Slider* self, SliderDirection value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_Direction, value))
        Slider_RefreshVisuals(self);
}
float Slider_get_minValue(Slider* self)
{
    return self->m_MinValue;
}
void Slider_set_minValue(Slider* self, float value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_MinValue, value))
    {
        // Brings the value into the new range and notifies if that changes it.
        Slider_Set(self, self->m_Value, true);
        // Needed even when the value survives, because Slider_Set then returns before drawing.
        // With value 5 in 0 to 10, raising the minimum to 4 keeps 5 but moves its normalized
        // position from 0.5 to about 0.17.
        Slider_RefreshVisuals(self);
    }
}
float Slider_get_maxValue(Slider* self)
{
    return self->m_MaxValue;
}
void Slider_set_maxValue(Slider* self, float value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_MaxValue, value))
    {
        Slider_Set(self, self->m_Value, true);
        Slider_RefreshVisuals(self);
    }
}
bool Slider_get_wholeNumbers(Slider* self)
{
    return self->m_WholeNumbers;
}
void Slider_set_wholeNumbers(Slider* self, bool value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_WholeNumbers, value))
    {
        // Switching on rounds the stored value, so 2.6 becomes 3 and listeners are told. Switching
        // off does not bring the lost fraction back.
        Slider_Set(self, self->m_Value, true);
        Slider_RefreshVisuals(self);
    }
}
// Rounds on reading too, since serialization or an animation can fill the field without passing
// Slider_Set.
float Slider_get_value(Slider* self)
{
    // Halves go to the even neighbour under the default rounding mode.
    return self->m_WholeNumbers ? std::nearbyint(self->m_Value) : self->m_Value;
}
void Slider_set_value(Slider* self, float value)
{
    Slider_Set(self, value, true);
}
float Slider_get_normalizedValue(Slider* self)
{
    // A range of practically no width has no meaningful position; this answers 0 instead of
    // dividing by the width.
    if (Mathf_Approximately(self->m_MinValue, self->m_MaxValue))
        return 0;
    return Mathf_InverseLerp(self->m_MinValue, self->m_MaxValue, Slider_get_value(self));
}
// Clamps the input to 0 to 1, then maps it onto the range: 0.25 in 10 to 20 gives 12.5. With whole
// numbers on, that is stored as 12, so reading back gives 0.2.
void Slider_set_normalizedValue(Slider* self, float value)
{
    Slider_set_value(self, self->m_MinValue + (self->m_MaxValue - self->m_MinValue) * Mathf_Clamp01(value));
}
SliderEvent* Slider_get_onValueChanged(Slider* self)
{
    return self->m_OnValueChanged;
}
// One unit for whole numbers, else a tenth of the range, so ten steps cross it.
float Slider_get_stepSize(Slider* self)
{
    return self->m_WholeNumbers ? 1.0f : (self->m_MaxValue - self->m_MinValue) * 0.1f;
}
int32_t Slider_get_axis(Slider* self)
{
    return self->m_Direction == SliderDirection::LeftToRight || self->m_Direction == SliderDirection::RightToLeft ? 0 : 1;
}
bool Slider_get_reverseValue(Slider* self)
{
    return self->m_Direction == SliderDirection::RightToLeft || self->m_Direction == SliderDirection::TopToBottom;
}

float Slider_ClampValue(Slider* self, float input)
{
    const float clamped = Mathf_Clamp(input, self->m_MinValue, self->m_MaxValue);
    return self->m_WholeNumbers ? std::nearbyint(clamped) : clamped;
}

void Slider_Set(Slider* self, float input, bool sendCallback)
{
    const float next = Slider_ClampValue(self, input);
    // Compared exactly, after clamping. Returning here also skips the redraw, so callers that
    // change the range or the rects must draw for themselves.
    if (self->m_Value == next)
        return;
    // Stored and drawn before the event, so a listener that reads the slider, or sets it again,
    // finds the new state.
    self->m_Value = next;
    Slider_RefreshVisuals(self);
    if (sendCallback)
        Events::SerializableEvent_Invoke<float>(self->m_OnValueChanged, next);
}

// Caches what drawing and dragging need. The containers and the image are cleared first, so a rect
// that is gone or has no parent leaves null there, and the code that uses them skips that part.
void Slider_RefreshChildReferences(Slider* self)
{
    self->m_FillContainerRect = nullptr;
    self->m_FillImage = nullptr;
    self->m_HandleContainerRect = nullptr;
    if (!IsNullObject(self->m_FillRect))
    {
        self->m_FillTransform = self->m_FillRect;
        self->m_FillImage = Component_GetComponent<Image>(self->m_FillRect);
        Transform* parent = Transform_get_parent(self->m_FillRect);
        if (!IsNullObject(parent))
            self->m_FillContainerRect = AsExistingRectTransform(parent);
    }
    if (!IsNullObject(self->m_HandleRect))
    {
        self->m_HandleTransform = self->m_HandleRect;
        Transform* parent = Transform_get_parent(self->m_HandleRect);
        if (!IsNullObject(parent))
            self->m_HandleContainerRect = AsExistingRectTransform(parent);
    }
}

// With n at 0.25 on a horizontal slider, the fill spans anchors 0 to 0.25, or 0.75 to 1 when
// reversed. Across the axis the anchors stay at 0 and 1, so both parts stretch over the
// container's full breadth.
void Slider_RefreshVisuals(Slider* self)
{
    const float n = Slider_get_normalizedValue(self);
    const int32_t axis = Slider_get_axis(self);
    const bool reversed = Slider_get_reverseValue(self);
    if (!IsNullObject(self->m_FillContainerRect) && !IsNullObject(self->m_FillRect))
    {
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        // A filled image shows the value by its fraction, so its rect keeps the full 0 to 1
        // anchors; shrinking them too would apply the value twice.
        if (FillIsFilledImage(self))
            Image_set_fillFraction(self->m_FillImage, n);
        else if (reversed)
            OnAxis(anchorMin, axis) = 1 - n;
        else
            OnAxis(anchorMax, axis) = n;
        RectTransform_set_anchorMin(self->m_FillRect, anchorMin);
        RectTransform_set_anchorMax(self->m_FillRect, anchorMax);
    }
    if (!IsNullObject(self->m_HandleContainerRect) && !IsNullObject(self->m_HandleRect))
    {
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        // Both anchors get the same position along the axis, which pins the handle to a point
        // instead of stretching it.
        OnAxis(anchorMin, axis) = OnAxis(anchorMax, axis) = reversed ? 1 - n : n;
        RectTransform_set_anchorMin(self->m_HandleRect, anchorMin);
        RectTransform_set_anchorMax(self->m_HandleRect, anchorMax);
    }
}

void Slider_ApplyDrag(Slider* self, PointerEventRecord* data, Camera* camera)
{
    // The handle's container is the track when there is one; a slider with only a fill is measured
    // against the fill's container.
    RectTransform* clickRect =
        !IsNullObject(self->m_HandleContainerRect) ? self->m_HandleContainerRect : self->m_FillContainerRect;
    if (IsNullObject(clickRect))
        return;
    const int32_t axis = Slider_get_axis(self);
    Rect area = RectTransform_get_rect(clickRect);
    Vector2 size = Rect_get_size(&area);
    // Stops a collapsed track from being used as a divisor below.
    if (!(OnAxis(size, axis) > 0))
        return;
    Vector2 local{0, 0};
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(clickRect, data->position, camera, &local))
        return;
    // Distance from the rect's position, less the grab offset. For a track at -100 with width 200,
    // a local x of -50 gives 50 and so 0.25; grabbed 10 off, it gives 40 and so 0.2. Reversed,
    // 0.25 becomes 0.75.
    Vector2 along = Vector2_op_Subtraction(Vector2_op_Subtraction(local, Rect_get_position(&area)), self->m_Offset);
    const float v = Mathf_Clamp01(OnAxis(along, axis) / OnAxis(size, axis));
    Slider_set_normalizedValue(self, Slider_get_reverseValue(self) ? 1 - v : v);
}

void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts)
{
    // Read before the setter overwrites the direction, since the layout flip needs both the old
    // and the new orientation.
    const int32_t oldAxis = Slider_get_axis(self);
    const bool oldReverse = Slider_get_reverseValue(self);
    Slider_set_direction(self, direction);
    if (includeRectLayouts)
        ValueControl_FlipLayouts(self, oldAxis, oldReverse, Slider_get_axis(self), Slider_get_reverseValue(self));
}

// Clears the flag whatever the button or the slider's state; whether the drag counts is settled
// later in Slider_OnDragged.
void Slider_OnPotentialDrag(Slider*, PointerEventRecord* data)
{
    data->dragThresholdApplies = false;
}
void Slider_OnDragged(Slider* self, PointerEventRecord* data)
{
    if (SliderMayDrag(self, data))
        Slider_ApplyDrag(self, data, PointerEventRecord_get_pressCamera(data));
}

void Slider_OnEnable(Slider* self)
{
    Selectable_OnEnable(self);
    // Must come before the value is set, because drawing reads the cached containers.
    Slider_RefreshChildReferences(self);
    // Corrects a value outside the range or not whole, without telling listeners: enabling does
    // not count as a change. The redraw after it covers a value that was already valid.
    Slider_Set(self, self->m_Value, false);
    Slider_RefreshVisuals(self);
}
void Slider_OnDisable(Slider* self)
{
    Selectable_OnDisable(self);
}

// The animation may have overwritten the value already, so the old one is recovered from what is
// still on screen. A fill anchor at 0.25 against a new normalized value of 0.5 raises the event.
// The anchors must therefore be read before the redraw replaces them.
void Slider_OnDidApplyAnimationProperties(Slider* self)
{
    self->m_Value = Slider_ClampValue(self, self->m_Value);
    const int32_t axis = Slider_get_axis(self);
    const bool reversed = Slider_get_reverseValue(self);
    // With neither fill nor handle to read, old equals the current position and no event is
    // raised.
    float old = Slider_get_normalizedValue(self);
    if (!IsNullObject(self->m_FillContainerRect) && !IsNullObject(self->m_FillRect))
    {
        if (FillIsFilledImage(self))
            old = Image_get_fillFraction(self->m_FillImage);
        else if (reversed)
        {
            Vector2 lo = RectTransform_get_anchorMin(self->m_FillRect);
            old = 1 - OnAxis(lo, axis);
        }
        else
        {
            Vector2 hi = RectTransform_get_anchorMax(self->m_FillRect);
            old = OnAxis(hi, axis);
        }
    }
    else if (!IsNullObject(self->m_HandleContainerRect) && !IsNullObject(self->m_HandleRect))
    {
        // Either anchor would do, as the two coincide along the axis.
        Vector2 lo = RectTransform_get_anchorMin(self->m_HandleRect);
        old = reversed ? 1 - OnAxis(lo, axis) : OnAxis(lo, axis);
    }
    Slider_RefreshVisuals(self);
    if (old != Slider_get_normalizedValue(self))
        Events::SerializableEvent_Invoke<float>(self->m_OnValueChanged, self->m_Value);
}

void DeclareSlider(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    // Final, so derived controls cannot override the interface methods, while the handlers and
    // hooks stay open to them.
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    const uint32_t handler = kQuarnMethodPublic;
    using S = Slider;
    QuarnDeclareEnum<SliderDirection>(image, "OrvexEngine.UI", "Slider/SliderDirection");
    // Declared before the event type, which is nested in it and needs its builder as the declaring
    // class.
    QuarnClassBuilder slider = QuarnDeclareClass<Slider>(image, "OrvexEngine.UI", "Slider");
    QuarnDeclareClass<SliderEvent>(image, "OrvexEngine.UI", "Slider/SliderEvent")
        .DeclaringClass(slider)
        .Parent(QuarnClassOf<BaseSliderEvent>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &SliderEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    // The fields with SerializeField hold the saved setup. The remaining ones are working state:
    // the references are looked up again on enable and the offset is reset by each accepted press.
    slider.Parent(QuarnClassOf<Selectable>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kSliderMenuPath>)
        .Interface(QuarnClassOf<IDragReceiver>)
        .Interface(QuarnClassOf<IPotentialDragReceiver>)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Field("m_FillRect", &S::m_FillRect, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_HandleRect", &S::m_HandleRect, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Direction", &S::m_Direction, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MinValue", &S::m_MinValue, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MaxValue", &S::m_MaxValue, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_WholeNumbers", &S::m_WholeNumbers, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Value", &S::m_Value, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_OnValueChanged", &S::m_OnValueChanged, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FillImage", &S::m_FillImage, hidden)
        .Field("m_FillTransform", &S::m_FillTransform, hidden)
        .Field("m_FillContainerRect", &S::m_FillContainerRect, hidden)
        .Field("m_HandleTransform", &S::m_HandleTransform, hidden)
        .Field("m_HandleContainerRect", &S::m_HandleContainerRect, hidden)
        .Field("m_Offset", &S::m_Offset, hidden)
        .Method(".ctor", &Slider_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_fillRect", &Slider_get_fillRect)
        .Method("set_fillRect", &Slider_set_fillRect)
        .Method("get_handleRect", &Slider_get_handleRect)
        .Method("set_handleRect", &Slider_set_handleRect)
        .Method("get_direction", &Slider_get_direction)
        .Method("set_direction", &Slider_set_direction)
        .Method("get_minValue", &Slider_get_minValue)
        .Method("set_minValue", &Slider_set_minValue)
        .Method("get_maxValue", &Slider_get_maxValue)
        .Method("set_maxValue", &Slider_set_maxValue)
        .Method("get_wholeNumbers", &Slider_get_wholeNumbers)
        .Method("set_wholeNumbers", &Slider_set_wholeNumbers)
        .Method("get_value", &Slider_get_value)
        .Method("set_value", &Slider_set_value)
        .Method("get_normalizedValue", &Slider_get_normalizedValue)
        .Method("set_normalizedValue", &Slider_set_normalizedValue)
        .Method("get_onValueChanged", &Slider_get_onValueChanged)
        .Method("set_onValueChanged", &SliderSetOnValueChanged)
        .Method("get_stepSize", &Slider_get_stepSize, kQuarnMethodPrivate)
        .Method("get_axis", &Slider_get_axis, kQuarnMethodPrivate)
        .Method("get_reverseValue", &Slider_get_reverseValue, kQuarnMethodPrivate)
        .Method("ClampValue", &Slider_ClampValue, kQuarnMethodPrivate)
        .Method("Set", &SliderSetNotifying, kQuarnMethodPrivate)
        .Method("Set", &Slider_Set, kQuarnMethodFamily)
        .Method("RefreshChildReferences", &Slider_RefreshChildReferences, kQuarnMethodPrivate)
        .Method("RefreshVisuals", &Slider_RefreshVisuals, kQuarnMethodPrivate)
        .Method("ApplyDrag", &Slider_ApplyDrag, kQuarnMethodPrivate)
        .Method("SetDirection", &Slider_SetDirection)
        .Virtual("OnEnable", &Slider_OnEnable, hook)
        .Virtual("OnDisable", &Slider_OnDisable, hook)
        .Virtual("OnRectTransformDimensionsChange", &SliderDimensionsChanged, hook)
        .Virtual("OnDidApplyAnimationProperties", &Slider_OnDidApplyAnimationProperties, hook)
        .Virtual("FindNeighbourLeft", &SliderFindLeft, handler)
        .Virtual("FindNeighbourRight", &SliderFindRight, handler)
        .Virtual("FindNeighbourUp", &SliderFindUp, handler)
        .Virtual("FindNeighbourDown", &SliderFindDown, handler)
        .Virtual("HandleMove", &SliderHandleMove, handler)
        .Virtual("HandlePointerDown", &SliderPointerDown, handler)
        .Virtual("OnPotentialDrag", &Slider_OnPotentialDrag, receiver)
        .Virtual("OnDragged", &Slider_OnDragged, receiver)
        .Virtual("Rebuild", &SliderNothingToRebuild, receiver)
        .Virtual("get_transform", &SliderTransform, receiver)
        .Virtual("OnLayoutDone", &SliderNothing, receiver)
        .Virtual("OnGraphicUpdateDone", &SliderNothing, receiver)
        .Virtual("IsDestroyed", &SliderIsDestroyed, receiver);
}
} // namespace OrvexEngine::UI
