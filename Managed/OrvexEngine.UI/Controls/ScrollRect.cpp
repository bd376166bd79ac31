/*
 * Scrolls a content rect inside a view rect from drags, wheel steps, scrollbars and its own glide.
 * Input handlers and fraction setters work on two boxes, content and view, both in the view's
 * space, which the bounds pass recomputes when its recorded inputs change. LateUpdate applies
 * spring-back or decay, estimates velocity during a drag, and reports a changed position to the
 * bars and the event. In a layout pass, Rebuild first caches the bars' rects, the two layout calls
 * then size view and bars, and Rebuild after layout refreshes the boxes and marks the layout as
 * built.
 */
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnDelegate.h"

namespace OrvexEngine::UI
{
namespace
{
// A named array with static storage, because it is passed as a template argument to
// ComponentMenuAt, where a string literal is not allowed.
constexpr char kScrollRectMenuPath[] = "UI/Scroll Rect";
using BaseScrollEvent = Events::SerializableEvent<Vector2>;

void ScrollRectEvent_ctor(ScrollRectEvent* self)
{
    // The base constructor is found by name and argument count once, then invoked on each new
    // event; it takes no arguments, so the array holds a single null entry.
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<BaseScrollEvent>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}
ScrollRectEvent* NewScrollRectEvent()
{
    auto* event = static_cast<ScrollRectEvent*>(quarn_object_new(QuarnClassOf<ScrollRectEvent>));
    ScrollRectEvent_ctor(event);
    return event;
}

// Returns a reference, so callers can write one axis in place: 0 picks x and any other value y.
// The Vector3 overload returns a copy and drops z.
float& AxisOf(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
float AxisOf(Vector3 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
bool IsLeftButton(PointerEventRecord* data)
{
    return data->button == PointerButton::Left;
}

// Looks the component's own rect up on first use and keeps it, since the layout requests and the
// view fallback ask for it repeatedly.
RectTransform* ScrollOwnRect(ScrollRect* self)
{
    if (IsNullObject(self->m_Rect))
        self->m_Rect = AsExistingRectTransform(Component_get_transform(self));
    return self->m_Rect;
}
Vector2 ContentPosition(ScrollRect* self)
{
    return RectTransform_get_anchoredPosition(self->m_Content);
}
/// A rect's own rectangle as a flat box, written in place.
void StoreRectBox(Bounds& box, Rect r)
{
    const Vector2 c = Rect_get_center(&r);
    const Vector2 s = Rect_get_size(&r);
    box.m_Center = Vector3{c.x, c.y, 0};
    // Bounds holds half sizes: a rect of 200 by 100 gives extents of 100 by 50. The depth stays 0.
    box.m_Extents = Vector3_op_Multiply(Vector3{s.x, s.y, 0}, 0.5f);
}
void StoreRectBox(Bounds& box, RectTransform* rect)
{
    StoreRectBox(box, RectTransform_get_rect(rect));
}
Bounds LocalRectBounds(RectTransform* rect)
{
    Bounds b{};
    StoreRectBox(b, rect);
    return b;
}
using SameBoundsInputsFunction = bool (*)(RectTransform*, RectTransform*, ScrollBoundsInputs*);
// Used in two ways: UpdateBounds acts on the answer, while BoundsPass ignores it and calls for the
// sake of the record it leaves.
ORVEX_INTERNAL_CALL_ACCESSOR(SameBoundsInputsCall,
                             "OrvexEngine.UI.ScrollRect::INTERNAL_CALL_SameBoundsInputs(OrvexEngine.RectTransform,"
                             "OrvexEngine.RectTransform,OrvexEngine.UI.ScrollBoundsInputs&)",
                             SameBoundsInputsFunction)
using ContentBoxFunction = bool (*)(RectTransform*, RectTransform*, ScrollViewSpace*, Rect*, Bounds*,
                                    ScrollBoundsInputs*);
// Outputs the caller does not want are passed as null: StoreContentBox takes only the content's
// box, ComputeBounds also the view's rect and the record of inputs.
ORVEX_INTERNAL_CALL_ACCESSOR(
    ContentBoxCall,
    "OrvexEngine.UI.ScrollRect::INTERNAL_CALL_ContentBoxInView(OrvexEngine.RectTransform,"
    "OrvexEngine.RectTransform,OrvexEngine.UI.ScrollViewSpace&,OrvexEngine.Rect&,"
    "OrvexEngine.Bounds&,OrvexEngine.UI.ScrollBoundsInputs&)",
    ContentBoxFunction)

void RecomputeBoxes(ScrollRect* self)
{
    // The boxes no longer hold what the bounds pass leaves.
    self->m_BoundsInputs = ScrollBoundsInputs{};
    self->m_ViewBounds = LocalRectBounds(ScrollRect_get_viewRect(self));
    // The raw content box, without the growth to the view's size that ComputeBounds adds. The
    // layout steps call this right after resizing, when the stored boxes still describe the
    // earlier sizes.
    self->m_ContentBounds = ScrollRect_GetBounds(self);
}

/// The normalized position on the axis from the boxes as they stand.
float FractionOfCurrentBounds(ScrollRect* self, int32_t axis)
{
    // Measured between minimum edges: with the view from 0 to 100 and the content from -150 to
    // 250, the hidden length is 300 and the fraction 150 / 300 = 0.5. 0 lines up the left or
    // bottom edges, 1 the right or top ones; content out of bounds gives values outside that
    // range.
    const float contentMin = AxisOf(Bounds_get_min(&self->m_ContentBounds), axis);
    const float viewMin = AxisOf(Bounds_get_min(&self->m_ViewBounds), axis);
    const float content = AxisOf(Bounds_get_size(&self->m_ContentBounds), axis);
    const float view = AxisOf(Bounds_get_size(&self->m_ViewBounds), axis);
    // With nothing hidden the division would be by zero or by a negative length, so the answer
    // snaps to 1 or 0.
    if (content <= view)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (content - view);
}

/// pow(rate, dt) as std::pow gives it, kept for the last rate and frame time asked: every
/// scroll rect of a frame shares the frame time and most share the default rate, and the power
/// is the dearest step of a glide. Compared by bits, so a signed zero or a NaN keeps its own.
float DecayOver(float rate, float dt)
{
    struct Kept
    {
        uint32_t rate = 0x3f800000u; // 1 to the power +0 is exactly 1
        uint32_t dt = 0;
        float decay = 1.0f;
    };
    // One entry per thread: scroll rects with different rates replace each other's entry and
    // recompute, so the result stays right and only the saving is lost.
    static thread_local Kept s_Kept;
    const uint32_t rateBits = std::bit_cast<uint32_t>(rate), dtBits = std::bit_cast<uint32_t>(dt);
    // The rate is the share of speed left after one second, whatever the frame length: 0.135 over
    // 0.02 s gives about 0.961, and fifty such frames multiply back to 0.135.
    if (rateBits != s_Kept.rate || dtBits != s_Kept.dt)
        s_Kept = Kept{rateBits, dtBits, std::pow(rate, dt)};
    return s_Kept.decay;
}

int32_t MoveContentToSlot()
{
    // Looked up on the first call and kept; the name and argument count must match the Virtual
    // entry in DeclareScrollRect.
    static const int32_t s_Slot = quarn_virtual_slot(QuarnClassOf<ScrollRect>, "MoveContentTo", 1);
    return s_Slot;
}
void BoundsPass(ScrollRect* self, RectTransform* view);

// The default body of the virtual MoveContentTo. An axis that may not scroll keeps its present
// coordinate, so callers can pass a full position without checking the direction flags. When no
// change is left, neither the transform nor the boxes are touched.
void MoveContentToBody(ScrollRect* self, Vector2 position)
{
    const Vector2 current = ContentPosition(self);
    if (!self->m_Horizontal)
        position.x = current.x;
    if (!self->m_Vertical)
        position.y = current.y;
    if (Vector2_op_Inequality(position, current))
    {
        RectTransform_set_anchoredPosition(self->m_Content, position);
        // The bounds pass without asking whether its inputs stand: a real move has changed
        // them, and boxes worked out again from unchanged ones are the same boxes.
        BoundsPass(self, ScrollRect_get_viewRect(self));
    }
}

// The scrollbars' listeners: a delegate over the named one-float method of this component;
// removal matches target and method, so a fresh delegate removes the one added earlier.
Events::EventAction<float>* FractionListener(ScrollRect* self, int32_t axis)
{
    // Indexed by axis, 0 horizontal and 1 vertical. Both are found by name, so they depend on the
    // two private methods in DeclareScrollRect keeping these names and their single argument.
    static const QuarnMethod* s_Methods[2] = {
        quarn_class_method_from_name(QuarnClassOf<ScrollRect>, "SetHorizontalScrollFraction", 1),
        quarn_class_method_from_name(QuarnClassOf<ScrollRect>, "SetVerticalScrollFraction", 1)};
    return static_cast<Events::EventAction<float>*>(
        quarn_delegate_new(Events::EventActionClass<float>(), self, s_Methods[axis]));
}
void ListenToBar(ScrollRect* self, Scrollbar* bar, int32_t axis, bool add)
{
    if (IsNullObject(bar))
        return;
    if (add)
        Events::SerializableEvent_AddListener<float>(bar->m_OnValueChanged, FractionListener(self, axis));
    else
        Events::SerializableEvent_RemoveListener<float>(bar->m_OnValueChanged, FractionListener(self, axis));
}
void ReplaceScrollbar(ScrollRect* self, Scrollbar** slot, Scrollbar* value, int32_t axis)
{
    // The old bar is let go before the slot is overwritten; otherwise it would go on driving this
    // component. The relayout at the end is needed because the cached bar rect and thickness still
    // belong to the old bar.
    ListenToBar(self, *slot, axis, false);
    *slot = value;
    ListenToBar(self, value, axis, true);
    ScrollRect_MarkLayoutDirtyOnly(self);
}

/// A bar's game object shown or hidden by whether its axis can scroll.
void RefreshOneVisibility(ScrollRect* self, Scrollbar* bar, ScrollbarVisibility visibility, int32_t axis)
{
    // Permanent bars are left as they were set. For the other modes the active flag is compared
    // first, so SetActive runs on a real switch and not every frame.
    if (IsNullObject(bar) || visibility == ScrollbarVisibility::Permanent)
        return;
    const bool needed = axis == 0 ? ScrollRect_get_hScrollingNeeded(self) : ScrollRect_get_vScrollingNeeded(self);
    GameObject* go = Component_get_gameObject(bar);
    if (GameObject_get_activeSelf(go) != needed)
        GameObject_SetActive(go, needed);
}

void RefreshOneScrollbar(ScrollRect* self, Scrollbar* bar, int32_t axis, float offset)
{
    if (IsNullObject(bar))
        return;
    const float content = AxisOf(Bounds_get_size(&self->m_ContentBounds), axis);
    const float view = AxisOf(Bounds_get_size(&self->m_ViewBounds), axis);
    // The handle is the visible share of the content, shortened by how far the content is pulled
    // out of bounds: view 100, content 400 and offset 20 give (100 - 20) / 400 = 0.2. Content
    // without length gives a full handle instead of a division by zero.
    Scrollbar_set_size(bar, content > 0 ? Mathf_Clamp01((view - std::fabs(offset)) / content) : 1.0f);
    // A bar that raises its event here calls back into SetScrollFraction, whose 0.01 threshold
    // ignores a value the content already stands at.
    Scrollbar_set_value(bar, axis == 0 ? ScrollRect_get_horizontalScrollFraction(self)
                                       : ScrollRect_get_verticalScrollFraction(self));
}

bool ScrollingNeeded(ScrollRect* self, int32_t axis)
{
    // Outside play both axes count as scrollable, so hiding bars stay shown and their room is
    // reserved. In play the 0.01 margin keeps rounding between equal boxes from switching a bar
    // on.
    if (!Application_get_isPlaying())
        return true;
    return AxisOf(Bounds_get_size(&self->m_ContentBounds), axis) > AxisOf(Bounds_get_size(&self->m_ViewBounds), axis) + 0.01f;
}

// Canvas element and layout element bodies that have nothing to do.
void ScrollNothing(ScrollRect*) {}
float ScrollNoSize(ScrollRect*)
{
    // The same -1 answers all six size queries registered in DeclareScrollRect, so what a layout
    // reads here does not depend on the content.
    return -1.0f;
}
int32_t ScrollNoPriority(ScrollRect*)
{
    return -1;
}
Transform* ScrollTransform(ScrollRect* self)
{
    return Component_get_transform(self);
}
bool ScrollIsDestroyed(ScrollRect* self)
{
    return UIComponent_IsDestroyed(self);
}
void ScrollDimensionsChanged(ScrollRect* self)
{
    ScrollRect_SetDirty(self);
}

// Plain accessors.
#define ORVEX_SCROLLRECT_PLAIN(Type, member, stem)                                                           \
    Type ScrollRect_get_##stem(ScrollRect* self) { return self->member; }                                    \
    void ScrollRect_set_##stem(ScrollRect* self, Type value) { self->member = value; }
// These setters store the value and do nothing else: no relayout and no bounds pass. The value
// counts when the next drag, wheel step or LateUpdate reads it; a velocity set from outside thus
// starts a glide when inertia is on.
ORVEX_SCROLLRECT_PLAIN(bool, m_Horizontal, horizontal)
ORVEX_SCROLLRECT_PLAIN(bool, m_Vertical, vertical)
ORVEX_SCROLLRECT_PLAIN(MovementType, m_MovementType, movementType)
ORVEX_SCROLLRECT_PLAIN(float, m_Elasticity, elasticity)
ORVEX_SCROLLRECT_PLAIN(bool, m_Inertia, inertia)
ORVEX_SCROLLRECT_PLAIN(float, m_DecelerationRate, decelerationRate)
ORVEX_SCROLLRECT_PLAIN(float, m_ScrollSensitivity, scrollSensitivity)
ORVEX_SCROLLRECT_PLAIN(Vector2, m_Velocity, velocity)
#undef ORVEX_SCROLLRECT_PLAIN
RectTransform* GetViewport(ScrollRect* self)
{
    // The viewport as assigned, possibly none; ScrollRect_get_viewRect is the one that falls back
    // to the component's own rect.
    return self->m_Viewport;
}
Scrollbar* GetHorizontalScrollbar(ScrollRect* self)
{
    return self->m_HorizontalScrollbar;
}
Scrollbar* GetVerticalScrollbar(ScrollRect* self)
{
    return self->m_VerticalScrollbar;
}
ScrollbarVisibility GetHorizontalVisibility(ScrollRect* self)
{
    return self->m_HorizontalScrollbarVisibility;
}
ScrollbarVisibility GetVerticalVisibility(ScrollRect* self)
{
    return self->m_VerticalScrollbarVisibility;
}
float GetHorizontalSpacing(ScrollRect* self)
{
    return self->m_HorizontalScrollbarSpacing;
}
float GetVerticalSpacing(ScrollRect* self)
{
    return self->m_VerticalScrollbarSpacing;
}
void ScrollSetOnValueChanged(ScrollRect* self, ScrollRectEvent* value)
{
    // Replaces the whole event object, so listeners added to the previous one are no longer called
    // by this component.
    self->m_OnValueChanged = value;
}
void SetHorizontalFractionProperty(ScrollRect* self, float value)
{
    ScrollRect_SetScrollFraction(self, value, 0);
}
void SetVerticalFractionProperty(ScrollRect* self, float value)
{
    ScrollRect_SetScrollFraction(self, value, 1);
}
} // namespace

void ScrollRect_ctor(ScrollRect* self)
{
    self->m_Horizontal = true;
    self->m_Vertical = true;
    self->m_MovementType = MovementType::Elastic;
    // Handed to Mathf_SmoothDamp as its smoothing time, so a smaller value pulls stray content
    // back faster.
    self->m_Elasticity = 0.1f;
    self->m_Inertia = true;
    // About an eighth of the speed remains after one second of gliding; see DecayOver.
    self->m_DecelerationRate = 0.135f;
    self->m_ScrollSensitivity = 1.0f;
    self->m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    self->m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
    self->m_OnValueChanged = NewScrollRectEvent();
}

RectTransform* ScrollRect_get_content(ScrollRect* self)
{
    return self->m_Content;
}
void ScrollRect_set_content(ScrollRect* self, RectTransform* value)
{
    // The boxes are not refreshed here; the next UpdateBounds hands the new content to its input
    // check.
    self->m_Content = value;
}
void ScrollRect_set_viewport(ScrollRect* self, RectTransform* value)
{
    self->m_Viewport = value;
    // The cache would otherwise keep the old view for good.
    self->m_ViewRect = nullptr;
    ScrollRect_MarkLayoutDirtyOnly(self);
}
RectTransform* ScrollRect_get_viewRect(ScrollRect* self)
{
    // Two fallbacks in order: the assigned viewport, then the component's own rect. The result is
    // cached, so code that changes m_Viewport must clear m_ViewRect, as set_viewport does.
    if (IsNullObject(self->m_ViewRect))
        self->m_ViewRect = self->m_Viewport;
    if (IsNullObject(self->m_ViewRect))
        self->m_ViewRect = ScrollOwnRect(self);
    return self->m_ViewRect;
}
void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value)
{
    ReplaceScrollbar(self, &self->m_HorizontalScrollbar, value, 0);
}
void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value)
{
    ReplaceScrollbar(self, &self->m_VerticalScrollbar, value, 1);
}
void ScrollRect_set_horizontalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value)
{
    // RefreshScrollbarCache derives the expand flags from this value, so the component's own
    // Rebuild must be queued along with the layout.
    self->m_HorizontalScrollbarVisibility = value;
    ScrollRect_MarkLayoutDirtyOnly(self);
}
void ScrollRect_set_verticalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value)
{
    self->m_VerticalScrollbarVisibility = value;
    ScrollRect_MarkLayoutDirtyOnly(self);
}
void ScrollRect_set_horizontalScrollbarSpacing(ScrollRect* self, float value)
{
    // Spacing is read directly by the layout methods and feeds nothing cached, so a layout request
    // is enough, unlike for the visibility setters.
    self->m_HorizontalScrollbarSpacing = value;
    ScrollRect_SetDirty(self);
}
void ScrollRect_set_verticalScrollbarSpacing(ScrollRect* self, float value)
{
    self->m_VerticalScrollbarSpacing = value;
    ScrollRect_SetDirty(self);
}
ScrollRectEvent* ScrollRect_get_onValueChanged(ScrollRect* self)
{
    return self->m_OnValueChanged;
}

bool ScrollRect_IsActive(ScrollRect* self)
{
    // Content is part of being active: the drag and wheel handlers test this and can then use
    // m_Content without a check of their own.
    return Behaviour_get_isActiveAndEnabled(self) && !IsNullObject(self->m_Content);
}
void ScrollRect_StopMovement(ScrollRect* self)
{
    // Ends the glide only. Elastic content that is out of bounds is still pulled back, since
    // LateUpdate also acts on the offset.
    self->m_Velocity = Vector2{0, 0};
}

namespace
{
/// The content's box in the view's space into box; false (box untouched) without content.
[[gnu::always_inline]] inline bool StoreContentBox(ScrollRect* self, Bounds& box)
{
    if (IsNullObject(self->m_Content))
        return false;
    // The four world corners through the view's world-to-local matrix, which the engine keeps
    // on the scroll rect while the view does not move, and the box of the least and the
    // greatest as Bounds(least, 0) grown to the greatest builds it.
    ContentBoxCall()(self->m_Content, ScrollRect_get_viewRect(self), &self->m_ViewSpace, nullptr, &box,
                     nullptr);
    return true;
}

/// The boxes; true when the inputs came with them, recorded into inputs.
bool ComputeBounds(ScrollRect* self, RectTransform* view, ScrollBoundsInputs& inputs)
{
    // The view's rect and the content's box from one engine call, which also records what they
    // were worked out from, unless the view's rect is still to be computed: then each is read
    // on its own, the view first. Nothing looks at the boxes in between, so the content's may
    // be written first.
    Rect viewRect;
    // A false result covers two cases, no content and a view rect still to be computed; the branch
    // below tells them apart.
    const bool recorded =
        !IsNullObject(self->m_Content) && ContentBoxCall()(self->m_Content, view, &self->m_ViewSpace,
                                                           &viewRect, &self->m_ContentBounds, &inputs);
    if (recorded)
        StoreRectBox(self->m_ViewBounds, viewRect);
    else
    {
        StoreRectBox(self->m_ViewBounds, view);
        if (!StoreContentBox(self, self->m_ContentBounds))
        {
            // An empty box replaces the old one, so content that was taken away leaves no scroll
            // range behind. The view's box is already fresh at this point.
            self->m_ContentBounds = Bounds{};
            return false;
        }
    }
    Vector3 size = Bounds_get_size(&self->m_ContentBounds);
    Vector3 centre = Bounds_get_center(&self->m_ContentBounds);
    const Vector3 viewSize = Bounds_get_size(&self->m_ViewBounds);
    // Content smaller than the view grows to it away from its pivot, so it can never scroll.
    const float excessX = viewSize.x - size.x;
    const float excessY = viewSize.y - size.y;
    // Written as "not greater" and not as "less or equal", so a NaN size also leaves the box as
    // measured.
    if (!(excessX > 0) && !(excessY > 0))
        return recorded;
    const Vector2 pivot = RectTransform_get_pivot(self->m_Content);
    if (excessX > 0)
    {
        // The pivot decides which side takes the extra room. With a view 200 wide, content from 0
        // to 100 and pivot x 0, the excess of 100 moves the centre from 50 to 100, and at width
        // 200 the box runs from 0 to 200: the left edge stays. Pivot 0.5 grows both sides alike.
        centre.x -= excessX * (pivot.x - 0.5f);
        size.x = viewSize.x;
    }
    if (excessY > 0)
    {
        centre.y -= excessY * (pivot.y - 0.5f);
        size.y = viewSize.y;
    }
    // Only the stored box grows; the content's transform keeps its size.
    Bounds_set_size(&self->m_ContentBounds, size);
    Bounds_set_center(&self->m_ContentBounds, centre);
    return recorded;
}

void BoundsPass(ScrollRect* self, RectTransform* view)
{
    // Nothing stands recorded while the pass runs: one that raises leaves no boxes to trust.
    self->m_BoundsInputs = ScrollBoundsInputs{};
    // Recorded after the pass, which may have brought a rect up to date; the engine call that
    // brings the boxes records last, and nothing after it in the pass moves a transform.
    ScrollBoundsInputs inputs{};
    // The combined call delivered its record together with the boxes. On the separate path, or
    // without content, the record is made here by a second call.
    if (ComputeBounds(self, view, inputs))
        self->m_BoundsInputs = inputs;
    else
        SameBoundsInputsCall()(self->m_Content, view, &self->m_BoundsInputs);
}
} // namespace

namespace
{
/// Inlined into the late update, which runs it every frame of every scroll rect.
[[gnu::always_inline]] inline void UpdateBoundsInline(ScrollRect* self)
{
    // The view is resolved before the check, because the fallbacks may pick another rect than last
    // time and the check has to see that one.
    RectTransform* view = ScrollRect_get_viewRect(self);
    // Nothing the boxes are worked out from has changed since the last pass: they stand.
    if (SameBoundsInputsCall()(self->m_Content, view, &self->m_BoundsInputs))
        return;
    BoundsPass(self, view);
}
} // namespace

void ScrollRect_UpdateBounds(ScrollRect* self)
{
    UpdateBoundsInline(self);
}

Bounds ScrollRect_GetBounds(ScrollRect* self)
{
    // Starts as an empty box, which is also the answer without content. Unlike ComputeBounds, this
    // neither grows the box nor changes the stored ones.
    Bounds box{};
    StoreContentBox(self, box);
    return box;
}

// The correction that would bring the content back over the view once it had moved by delta; zero
// on an axis that is locked or in range. It moves nothing itself, and it reads the stored boxes,
// so a bounds pass must come first.
Vector2 ScrollRect_ComputeOutOfBoundsOffset(ScrollRect* self, Vector2 delta)
{
    Vector2 offset{0, 0};
    if (self->m_MovementType == MovementType::Unrestricted)
        return offset;
    Vector3 min = Bounds_get_min(&self->m_ContentBounds);
    Vector3 max = Bounds_get_max(&self->m_ContentBounds);
    const Vector3 viewMin = Bounds_get_min(&self->m_ViewBounds);
    const Vector3 viewMax = Bounds_get_max(&self->m_ViewBounds);
    if (self->m_Horizontal)
    {
        min.x += delta.x;
        max.x += delta.x;
        // With the view from 0 to 100, content from 20 to 320 gives -20 and content from -220 to
        // 80 gives +20. Both edges can be inside the view only for a box narrower than it, which
        // the bounds pass does not leave.
        if (min.x > viewMin.x)
            offset.x = viewMin.x - min.x;
        else if (max.x < viewMax.x)
            offset.x = viewMax.x - max.x;
    }
    if (self->m_Vertical)
    {
        min.y += delta.y;
        max.y += delta.y;
        // The top edge is tested first, as the left one is above, so a box shorter than the view
        // would line up at the top.
        if (max.y < viewMax.y)
            offset.y = viewMax.y - max.y;
        else if (min.y > viewMin.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

float ScrollRect_ElasticOffset(float overStretching, float viewSize)
{
    // A rubber-band curve: the result grows ever more slowly and stays below viewSize. 100 past
    // the edge in a view of 200 gives 100 * 0.55 / 200 = 0.275, then (1 - 1 / 1.275) * 200, about
    // 43. The curve works on the distance, so the sign is put back at the end.
    const float sign = overStretching >= 0 ? 1.0f : -1.0f;
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}

float ScrollRect_get_horizontalScrollFraction(ScrollRect* self)
{
    // The pass comes first so that a caller gets the position as it is now, not as the last frame
    // left it.
    ScrollRect_UpdateBounds(self);
    return FractionOfCurrentBounds(self, 0);
}
float ScrollRect_get_verticalScrollFraction(ScrollRect* self)
{
    ScrollRect_UpdateBounds(self);
    return FractionOfCurrentBounds(self, 1);
}
Vector2 ScrollRect_get_scrollFraction(ScrollRect* self)
{
    const float x = ScrollRect_get_horizontalScrollFraction(self);
    return Vector2{x, ScrollRect_get_verticalScrollFraction(self)};
}
void ScrollRect_set_scrollFraction(ScrollRect* self, Vector2 value)
{
    // One axis after the other, each leaving current boxes, so y is worked out from the content as
    // x left it.
    ScrollRect_SetScrollFraction(self, value.x, 0);
    ScrollRect_SetScrollFraction(self, value.y, 1);
}
void ScrollRect_SetHorizontalScrollFraction(ScrollRect* self, float value)
{
    ScrollRect_SetScrollFraction(self, value, 0);
}
void ScrollRect_SetVerticalScrollFraction(ScrollRect* self, float value)
{
    ScrollRect_SetScrollFraction(self, value, 1);
}

// Places the content by its minimum edge. The position goes straight to the transform, so neither
// the direction flags nor an override of MoveContentTo applies, and value is not limited to the
// range 0 to 1.
void ScrollRect_SetScrollFraction(ScrollRect* self, float value, int32_t axis)
{
    if (IsNullObject(self->m_Content))
        return;
    // A layout still due could change the sizes the fraction is measured against, so it runs
    // before the boxes are read.
    ScrollRect_RebuildLayoutIfPending(self);
    ScrollRect_UpdateBounds(self);
    const float hidden = AxisOf(Bounds_get_size(&self->m_ContentBounds), axis) - AxisOf(Bounds_get_size(&self->m_ViewBounds), axis);
    // View from 0 to 100, content 400 long, value 0.5: hidden is 300, so the content's minimum
    // edge belongs at 0 - 150 = -150. If that edge is at 0 now, the local position drops by 150.
    const float targetMin = AxisOf(Bounds_get_min(&self->m_ViewBounds), axis) - value * hidden;
    Vector3 local = Transform_get_localPosition(self->m_Content);
    const float current = axis == 0 ? local.x : local.y;
    const float next = current + targetMin - AxisOf(Bounds_get_min(&self->m_ContentBounds), axis);
    // A difference of up to 0.01 counts as arrived: nothing is written, and a running glide keeps
    // its velocity.
    if (std::fabs(current - next) > 0.01f)
    {
        (axis == 0 ? local.x : local.y) = next;
        Transform_set_localPosition(self->m_Content, local);
        // Otherwise the old glide would carry the content away from the set position in the next
        // LateUpdate. The other axis keeps its speed.
        AxisOf(self->m_Velocity, axis) = 0;
        ScrollRect_UpdateBounds(self);
    }
}

void ScrollRect_MoveContentTo(ScrollRect* self, Vector2 position)
{
    // Dispatched through the virtual slot, so an override in a derived class receives the moves
    // from drags, the wheel and LateUpdate.
    quarn_call_virtual<void>(MoveContentToSlot(), self, position);
}

void ScrollRect_RebuildLayoutIfPending(ScrollRect* self)
{
    // Rebuild sets the flag after layout and OnDisable clears it, so the update is forced only
    // until an enabled component has had its first layout. During a layout rebuild it is skipped,
    // since forcing one there would re-enter the rebuild in progress.
    if (!self->m_HasRebuiltLayout && !CanvasRebuildRegistry_InLayoutRebuild())
        Canvas_ForceUpdateCanvases();
}

void ScrollRect_RememberPreviousState(ScrollRect* self)
{
    // The snapshot LateUpdate compares with, both to notice a change and to measure how far a drag
    // moved. Without content there is no transform to read and the position counts as zero.
    self->m_PrevPosition = IsNullObject(self->m_Content) ? Vector2{0, 0} : ContentPosition(self);
    self->m_PrevViewBounds = self->m_ViewBounds;
    self->m_PrevContentBounds = self->m_ContentBounds;
}

namespace
{
/// Whether a bar slot holds anything: with both empty the bar refreshes have nothing to do,
/// and a frame of a scroll rect without bars skips their calls.
bool HoldsScrollbars(const ScrollRect* self)
{
    // A plain pointer test; the refresh helpers still check each bar with IsNullObject.
    return self->m_HorizontalScrollbar || self->m_VerticalScrollbar;
}
} // namespace

void ScrollRect_LateUpdate(ScrollRect* self)
{
    if (IsNullObject(self->m_Content))
        return;
    ScrollRect_RebuildLayoutIfPending(self);
    // Visibility is decided from the boxes of the previous pass; the pass that follows picks up
    // any change to the view.
    if (HoldsScrollbars(self))
        ScrollRect_RefreshScrollbarVisibility(self);
    UpdateBoundsInline(self);
    // Unscaled time, so glide and spring-back go on while the game's time scale is zero.
    const float dt = Time_get_unscaledDeltaTime();
    const Vector2 zero{0, 0};
    // Unrestricted content is never out of bounds: the call would only answer zero.
    Vector2 offset = self->m_MovementType == MovementType::Unrestricted
                         ? zero
                         : ScrollRect_ComputeOutOfBoundsOffset(self, Vector2{0, 0});
    // A drag owns the position, so glide and spring-back wait until it ends. With neither offset
    // nor speed there is nothing to move.
    if (!self->m_Dragging && (Vector2_op_Inequality(offset, zero) || Vector2_op_Inequality(self->m_Velocity, zero)))
    {
        const Vector2 anchored = ContentPosition(self);
        Vector2 position = anchored;
        // One rate and one frame time for both axes: the decay is worked out once.
        const float decay = self->m_Inertia ? DecayOver(self->m_DecelerationRate, dt) : 1.0f;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float& speed = AxisOf(self->m_Velocity, axis);
            const float at = axis == 0 ? anchored.x : anchored.y;
            // Spring-back goes before inertia. SmoothDamp eases towards the in-bounds position and
            // rewrites speed through the pointer, so the axis goes on with that speed once the
            // content is back in range.
            if (self->m_MovementType == MovementType::Elastic && AxisOf(offset, axis) != 0)
                AxisOf(position, axis) = Mathf_SmoothDamp(at, at + AxisOf(offset, axis), &speed, self->m_Elasticity,
                                                      std::numeric_limits<float>::infinity(), dt);
            else if (self->m_Inertia)
            {
                // At 0.02 s and rate 0.135 a speed of 500 becomes about 480 and moves the content
                // about 9.6 units. Below 1 unit per second it is cut to zero, as decay alone would
                // keep the content creeping for a long time.
                speed *= decay;
                if (std::fabs(speed) < 1)
                    speed = 0;
                AxisOf(position, axis) += speed * dt;
            }
            else
                speed = 0;
        }
        // Tested again because the loop may have brought both speeds to zero.
        if (Vector2_op_Inequality(self->m_Velocity, zero))
        {
            // Clamped content is corrected before it moves, by the offset it would have at the new
            // position, so it stops at the edge and is not shown beyond it for a frame.
            if (self->m_MovementType == MovementType::Clamped)
            {
                offset = ScrollRect_ComputeOutOfBoundsOffset(self, Vector2_op_Subtraction(position, anchored));
                position = Vector2_op_Addition(position, offset);
            }
            ScrollRect_MoveContentTo(self, position);
        }
    }
    // A frame with no time passing gives no velocity estimate: the last one stands.
    if (self->m_Dragging && self->m_Inertia && dt > 0)
    {
        // Gathers the velocity that becomes the glide after release. The blend softens jumps: at
        // dt 0.02, t is 0.2, so a step of 10 units, an estimate of 500, lifts a speed of 0 to 100,
        // and a pointer held still takes a fifth off the speed each frame.
        const Vector2 moved = Vector2_op_Subtraction(ContentPosition(self), self->m_PrevPosition);
        const Vector2 estimate = Vector2_op_Division(moved, dt);
        const float t = Mathf_Min(dt * 10.0f, 1.0f);
        self->m_Velocity = Vector2{self->m_Velocity.x + (estimate.x - self->m_Velocity.x) * t,
                                   self->m_Velocity.y + (estimate.y - self->m_Velocity.y) * t};
    }
    // The content's box first: it is the one that moves in a glide, and the tests have no effects.
    if (Bounds_op_Inequality(self->m_ContentBounds, self->m_PrevContentBounds) ||
        Bounds_op_Inequality(self->m_ViewBounds, self->m_PrevViewBounds) ||
        Vector2_op_Inequality(ContentPosition(self), self->m_PrevPosition))
    {
        // The bars go first, so listeners of the event find them already matching the new
        // position.
        if (HoldsScrollbars(self))
            ScrollRect_RefreshScrollbars(self, offset);
        // Every move above brought the boxes up to date, so the getters' own pass is not needed.
        Events::SerializableEvent_Invoke<Vector2>(
            self->m_OnValueChanged, Vector2{FractionOfCurrentBounds(self, 0), FractionOfCurrentBounds(self, 1)});
        // Taken after the listeners have run: a position one of them set through SetScrollFraction
        // is part of the snapshot and raises no second event in the next frame.
        ScrollRect_RememberPreviousState(self);
    }
}

void ScrollRect_OnPotentialDrag(ScrollRect* self, PointerEventRecord* data)
{
    // The glide stops as soon as a press that may become a drag arrives, so the content holds
    // still under the pointer. Other buttons leave it running.
    if (IsLeftButton(data))
        self->m_Velocity = Vector2{0, 0};
}

void ScrollRect_OnDragBegun(ScrollRect* self, PointerEventRecord* data)
{
    if (!IsLeftButton(data) || !ScrollRect_IsActive(self))
        return;
    ScrollRect_UpdateBounds(self);
    Vector2 local{0, 0};
    // Mapped with the same view rect and press camera as in OnDragged; the two points must share
    // one space for their difference to be a distance.
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(ScrollRect_get_viewRect(self), data->position,
                                                                 PointerEventRecord_get_pressCamera(data), &local))
        local = Vector2{0, 0};
    // The two anchors of the drag. OnDragged derives each position from them and not from the
    // previous one, so rounding and edge corrections do not add up over the drag.
    self->m_PointerStartLocalCursor = local;
    self->m_ContentStartPosition = ContentPosition(self);
    self->m_Dragging = true;
}

void ScrollRect_OnDragged(ScrollRect* self, PointerEventRecord* data)
{
    if (!IsLeftButton(data) || !ScrollRect_IsActive(self))
        return;
    Vector2 local{0, 0};
    // A point that cannot be mapped drops this move and leaves the content where it is; going on
    // with zero would make it jump.
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(ScrollRect_get_viewRect(self), data->position,
                                                                 PointerEventRecord_get_pressCamera(data), &local))
        return;
    ScrollRect_UpdateBounds(self);
    // Pressed at local 30 with the content at 10, and the pointer now at 50: the target is 10 +
    // (50 - 30) = 30.
    Vector2 position = Vector2_op_Addition(self->m_ContentStartPosition,
                                           Vector2_op_Subtraction(local, self->m_PointerStartLocalCursor));
    // The delta is taken from the content's present position, because that is what the boxes
    // describe. Adding the offset puts an overshooting target exactly at the edge, which is the
    // final answer for Clamped; for Unrestricted the offset is zero.
    const Vector2 offset =
        ScrollRect_ComputeOutOfBoundsOffset(self, Vector2_op_Subtraction(position, ContentPosition(self)));
    position = Vector2_op_Addition(position, offset);
    if (self->m_MovementType == MovementType::Elastic)
    {
        const Vector3 view = Bounds_get_size(&self->m_ViewBounds);
        // Gives part of the overshoot back. A target 100 past the edge in a view 200 wide has
        // offset -100, for which ElasticOffset answers about -43; subtracting that leaves the
        // content 43 past the edge.
        if (offset.x != 0)
            position.x -= ScrollRect_ElasticOffset(offset.x, view.x);
        if (offset.y != 0)
            position.y -= ScrollRect_ElasticOffset(offset.y, view.y);
    }
    ScrollRect_MoveContentTo(self, position);
}

void ScrollRect_OnDragEnded(ScrollRect* self, PointerEventRecord* data)
{
    // The velocity gathered during the drag is kept, and LateUpdate turns it into the glide once
    // this flag is clear.
    if (IsLeftButton(data))
        self->m_Dragging = false;
}

void ScrollRect_OnScrolled(ScrollRect* self, PointerEventRecord* data)
{
    if (!ScrollRect_IsActive(self))
        return;
    ScrollRect_RebuildLayoutIfPending(self);
    ScrollRect_UpdateBounds(self);
    // y is negated, so a positive wheel y lowers the content's anchored y; x is used as it comes.
    Vector2 delta{data->scrollAmount.x, -data->scrollAmount.y};
    if (self->m_Vertical && !self->m_Horizontal)
    {
        // With one scroll direction the stronger amount drives it and keeps its sign: a scroll of
        // x 3 and y 1 becomes (3, -1), and a vertical rect moves by y = 3. The horizontal case
        // below mirrors this.
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0;
    }
    if (self->m_Horizontal && !self->m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0;
    }
    const Vector2 anchored = ContentPosition(self);
    Vector2 position = Vector2_op_Addition(anchored, Vector2_op_Multiply(delta, self->m_ScrollSensitivity));
    // Only Clamped is limited on the spot; elastic content may pass the edge and is drawn back by
    // LateUpdate.
    if (self->m_MovementType == MovementType::Clamped)
        position = Vector2_op_Addition(
            position, ScrollRect_ComputeOutOfBoundsOffset(self, Vector2_op_Subtraction(position, anchored)));
    ScrollRect_MoveContentTo(self, position);
    // An override of MoveContentTo need not run the bounds pass, so it is asked for here; if the
    // boxes already stand, the input check returns early.
    ScrollRect_UpdateBounds(self);
}

bool ScrollRect_get_hScrollingNeeded(ScrollRect* self)
{
    return ScrollingNeeded(self, 0);
}
bool ScrollRect_get_vScrollingNeeded(ScrollRect* self)
{
    return ScrollingNeeded(self, 1);
}

void ScrollRect_SetDirty(ScrollRect* self)
{
    // Requests only a layout of this rect. The component's own Rebuild is not queued, so the
    // cached bar rects and expand flags stay as they are.
    if (UIComponent_IsActive(self))
        RequestLayoutRebuild(ScrollOwnRect(self));
}
void ScrollRect_MarkLayoutDirtyOnly(ScrollRect* self)
{
    if (!UIComponent_IsActive(self))
        return;
    // Despite the name this does more than SetDirty: it also queues the component itself, so that
    // Rebuild refreshes the bar cache before the layout methods read it. It is the call for a
    // changed bar, viewport or visibility mode.
    CanvasRebuildRegistry_RegisterForLayoutRebuild(self);
    RequestLayoutRebuild(ScrollOwnRect(self));
}

void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdatePhase phase)
{
    // The cache must be ready before layout, because both layout methods take the expand flags and
    // bar thicknesses from it. Phases other than the two handled here are ignored.
    if (phase == CanvasUpdatePhase::BeforeLayout)
        ScrollRect_RefreshScrollbarCache(self);
    else if (phase == CanvasUpdatePhase::AfterLayout)
    {
        // Once layout is done the sizes are settled. The bars are set without an overshoot, and
        // the snapshot is renewed so that LateUpdate does not report shifts made by the layout as
        // scrolling.
        ScrollRect_UpdateBounds(self);
        ScrollRect_RefreshScrollbars(self, Vector2{0, 0});
        ScrollRect_RememberPreviousState(self);
        // From here on RebuildLayoutIfPending does nothing until the component is disabled.
        self->m_HasRebuiltLayout = true;
    }
}

void ScrollRect_RefreshScrollbarCache(ScrollRect* self)
{
    auto rectOf = [](Scrollbar* bar) -> RectTransform* {
        return IsNullObject(bar) ? nullptr : AsExistingRectTransform(Component_get_transform(bar));
    };
    self->m_HorizontalScrollbarRect = rectOf(self->m_HorizontalScrollbar);
    self->m_VerticalScrollbarRect = rectOf(self->m_VerticalScrollbar);
    Transform* own = Component_get_transform(self);
    // A missing bar counts as fitting, so a scroll rect with a single bar can still expand its
    // view.
    auto childOfOwn = [own](RectTransform* rect) {
        return IsNullObject(rect) || Transform_get_parent(rect) == own;
    };
    // Expansion sizes the view and the bars relative to this rect, so they must be its direct
    // children. Without a viewport the view is this rect itself, which is not its own parent, so
    // expansion is off and the component does not resize itself.
    const bool viewIsChild = Transform_get_parent(ScrollRect_get_viewRect(self)) == own;
    const bool allAreChildren =
        viewIsChild && childOfOwn(self->m_HorizontalScrollbarRect) && childOfOwn(self->m_VerticalScrollbarRect);
    self->m_HSliderExpand = allAreChildren && !IsNullObject(self->m_HorizontalScrollbarRect) &&
                            self->m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    self->m_VSliderExpand = allAreChildren && !IsNullObject(self->m_VerticalScrollbarRect) &&
                            self->m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    // Reset first, so that no room stays reserved for a bar that was taken away.
    self->m_HSliderHeight = 0;
    if (!IsNullObject(self->m_HorizontalScrollbarRect))
    {
        Rect r = RectTransform_get_rect(self->m_HorizontalScrollbarRect);
        self->m_HSliderHeight = Rect_get_height(&r);
    }
    self->m_VSliderWidth = 0;
    if (!IsNullObject(self->m_VerticalScrollbarRect))
    {
        Rect r = RectTransform_get_rect(self->m_VerticalScrollbarRect);
        self->m_VSliderWidth = Rect_get_width(&r);
    }
}

void ScrollRect_RefreshScrollbars(ScrollRect* self, Vector2 offset)
{
    RefreshOneScrollbar(self, self->m_HorizontalScrollbar, 0, offset.x);
    RefreshOneScrollbar(self, self->m_VerticalScrollbar, 1, offset.y);
}

void ScrollRect_RefreshScrollbarVisibility(ScrollRect* self)
{
    RefreshOneVisibility(self, self->m_VerticalScrollbar, self->m_VerticalScrollbarVisibility, 1);
    RefreshOneVisibility(self, self->m_HorizontalScrollbar, self->m_HorizontalScrollbarVisibility, 0);
}

void ScrollRect_ApplyHorizontalLayout(ScrollRect* self)
{
    RectTransform* view = ScrollRect_get_viewRect(self);
    // The vertical bar's room as a sizeDelta. With anchors stretched to the full parent it is
    // measured against the parent's size: width 20 and spacing -3 give -17, a view 17 narrower
    // than this rect.
    const float vRoom = -(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing);
    if (self->m_HSliderExpand || self->m_VSliderExpand)
    {
        // Start from a view that fills this rect, because the need for a bar must first be judged
        // with no room taken off. The content is laid out again since its size may depend on the
        // view's.
        RectTransform_set_anchorMin(view, Vector2{0, 0});
        RectTransform_set_anchorMax(view, Vector2{1, 1});
        RectTransform_set_sizeDelta(view, Vector2{0, 0});
        RectTransform_set_anchoredPosition(view, Vector2{0, 0});
        if (!IsNullObject(self->m_Content))
            LayoutRebuildJob_RebuildNow(self->m_Content);
        RecomputeBoxes(self);
    }
    // A narrower view can change the content's height, for instance by wrapping, so the content is
    // laid out and measured again before the horizontal test.
    if (self->m_VSliderExpand && ScrollRect_get_vScrollingNeeded(self))
    {
        RectTransform_set_sizeDelta(view, Vector2{vRoom, RectTransform_get_sizeDelta(view).y});
        if (!IsNullObject(self->m_Content))
            LayoutRebuildJob_RebuildNow(self->m_Content);
        RecomputeBoxes(self);
    }
    // Tested against the view as already narrowed, so the vertical bar's room can itself make the
    // horizontal bar necessary. The content is only measured here, not laid out again.
    if (self->m_HSliderExpand && ScrollRect_get_hScrollingNeeded(self))
    {
        RectTransform_set_sizeDelta(view, Vector2{RectTransform_get_sizeDelta(view).x,
                                                  -(self->m_HSliderHeight + self->m_HorizontalScrollbarSpacing)});
        RecomputeBoxes(self);
    }
    // The horizontal bar may have appeared only now, after the vertical test passed over it.
    const Vector2 delta = RectTransform_get_sizeDelta(view);
    // delta.x == 0 says the first vertical test took no room, delta.y < 0 that the horizontal bar
    // did. For example, content 95 high fits a view of 100, but not the 83 left after a room of
    // 17, so the vertical bar gets its width now.
    if (self->m_VSliderExpand && ScrollRect_get_vScrollingNeeded(self) && delta.x == 0 && delta.y < 0)
        RectTransform_set_sizeDelta(view, Vector2{vRoom, delta.y});
}

void ScrollRect_ApplyVerticalLayout(ScrollRect* self)
{
    // The bars are placed by the boxes ApplyHorizontalLayout left. Measuring follows because the
    // last step of that method can narrow the view without renewing the boxes.
    ScrollRect_LayOutScrollbars(self);
    RecomputeBoxes(self);
}

void ScrollRect_LayOutScrollbars(ScrollRect* self)
{
    // The vertical bar's flag shapes the horizontal bar, and below the other way round: each bar
    // is stretched along its own direction and shortened by the room the other one takes.
    if (self->m_VSliderExpand && !IsNullObject(self->m_HorizontalScrollbarRect))
    {
        RectTransform* bar = self->m_HorizontalScrollbarRect;
        // Only x is driven; the y values are read and written back unchanged, so the bar keeps its
        // edge and thickness.
        RectTransform_set_anchorMin(bar, Vector2{0, RectTransform_get_anchorMin(bar).y});
        RectTransform_set_anchorMax(bar, Vector2{1, RectTransform_get_anchorMax(bar).y});
        RectTransform_set_anchoredPosition(bar, Vector2{0, RectTransform_get_anchoredPosition(bar).y});
        const float x =
            ScrollRect_get_vScrollingNeeded(self) ? -(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing) : 0.0f;
        RectTransform_set_sizeDelta(bar, Vector2{x, RectTransform_get_sizeDelta(bar).y});
    }
    if (self->m_HSliderExpand && !IsNullObject(self->m_VerticalScrollbarRect))
    {
        RectTransform* bar = self->m_VerticalScrollbarRect;
        RectTransform_set_anchorMin(bar, Vector2{RectTransform_get_anchorMin(bar).x, 0});
        RectTransform_set_anchorMax(bar, Vector2{RectTransform_get_anchorMax(bar).x, 1});
        RectTransform_set_anchoredPosition(bar, Vector2{RectTransform_get_anchoredPosition(bar).x, 0});
        // The vertical bar has the full height until the horizontal one is needed; then a height
        // of 20 with spacing -3 shortens it by 17.
        const float y = ScrollRect_get_hScrollingNeeded(self)
                            ? -(self->m_HSliderHeight + self->m_HorizontalScrollbarSpacing)
                            : 0.0f;
        RectTransform_set_sizeDelta(bar, Vector2{RectTransform_get_sizeDelta(bar).x, y});
    }
}

void ScrollRect_OnEnable(ScrollRect* self)
{
    // Paired with the removals in OnDisable. The registration below brings the component's Rebuild
    // into the next layout rebuild, which fills the bar cache and sets m_HasRebuiltLayout.
    ListenToBar(self, self->m_HorizontalScrollbar, 0, true);
    ListenToBar(self, self->m_VerticalScrollbar, 1, true);
    CanvasRebuildRegistry_RegisterForLayoutRebuild(self);
}

void ScrollRect_OnDisable(ScrollRect* self)
{
    CanvasRebuildRegistry_UnregisterForRebuild(self);
    ListenToBar(self, self->m_HorizontalScrollbar, 0, false);
    ListenToBar(self, self->m_VerticalScrollbar, 1, false);
    // When enabled again, the component must go through layout before its boxes count, and it must
    // not resume an old glide.
    self->m_HasRebuiltLayout = false;
    self->m_Velocity = Vector2{0, 0};
    // Requested directly, without the active test in SetDirty, which could refuse it while the
    // component is being disabled.
    RequestLayoutRebuild(ScrollOwnRect(self));
}

// Registers the classes with the runtime. The strings matter: MoveContentToSlot and
// FractionListener find their methods by name and argument count, so a rename has to be made in
// both places. Fields followed by a SerializeField attribute are the settings; the others are
// run-time state.
void DeclareScrollRect(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    const uint32_t iface = kQuarnMethodPublic | kQuarnMethodFinal;
    QuarnDeclareEnum<MovementType>(image, "OrvexEngine.UI", "ScrollRect/MovementType");
    QuarnDeclareEnum<ScrollbarVisibility>(image, "OrvexEngine.UI", "ScrollRect/ScrollbarVisibility");
    // The builder exists before the event class is declared, because that class is nested in it
    // and names it as its declaring class.
    QuarnClassBuilder scrollRect = QuarnDeclareClass<ScrollRect>(image, "OrvexEngine.UI", "ScrollRect");
    QuarnDeclareClass<ScrollRectEvent>(image, "OrvexEngine.UI", "ScrollRect/ScrollRectEvent")
        .DeclaringClass(scrollRect)
        .Parent(QuarnClassOf<BaseScrollEvent>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &ScrollRectEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    using S = ScrollRect;
    // MoveContentTo gets a new slot that derived classes can override, while the receiver and
    // interface methods are final. m_BoundsInputs and m_ViewSpace are not declared as fields here.
    scrollRect.Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kScrollRectMenuPath>)
        .Interface(QuarnClassOf<IPotentialDragReceiver>)
        .Interface(QuarnClassOf<IDragBeginReceiver>)
        .Interface(QuarnClassOf<IDragReceiver>)
        .Interface(QuarnClassOf<IDragEndReceiver>)
        .Interface(QuarnClassOf<IScrollReceiver>)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Interface(QuarnClassOf<ILayoutSizeSource>)
        .Interface(QuarnClassOf<ILayoutGroupDriver>)
        .Field("m_Content", &S::m_Content, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Horizontal", &S::m_Horizontal, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Vertical", &S::m_Vertical, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MovementType", &S::m_MovementType, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Elasticity", &S::m_Elasticity, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Inertia", &S::m_Inertia, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_DecelerationRate", &S::m_DecelerationRate, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ScrollSensitivity", &S::m_ScrollSensitivity, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Viewport", &S::m_Viewport, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_HorizontalScrollbar", &S::m_HorizontalScrollbar, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_VerticalScrollbar", &S::m_VerticalScrollbar, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_HorizontalScrollbarVisibility", &S::m_HorizontalScrollbarVisibility, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_VerticalScrollbarVisibility", &S::m_VerticalScrollbarVisibility, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_HorizontalScrollbarSpacing", &S::m_HorizontalScrollbarSpacing, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_VerticalScrollbarSpacing", &S::m_VerticalScrollbarSpacing, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_OnValueChanged", &S::m_OnValueChanged, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_PointerStartLocalCursor", &S::m_PointerStartLocalCursor, hidden)
        .Field("m_ContentStartPosition", &S::m_ContentStartPosition, hidden)
        .Field("m_ViewRect", &S::m_ViewRect, hidden)
        .Field("m_ContentBounds", &S::m_ContentBounds, hidden)
        .Field("m_ViewBounds", &S::m_ViewBounds, hidden)
        .Field("m_Velocity", &S::m_Velocity, hidden)
        .Field("m_Dragging", &S::m_Dragging, hidden)
        .Field("m_PrevPosition", &S::m_PrevPosition, hidden)
        .Field("m_PrevContentBounds", &S::m_PrevContentBounds, hidden)
        .Field("m_PrevViewBounds", &S::m_PrevViewBounds, hidden)
        .Field("m_HasRebuiltLayout", &S::m_HasRebuiltLayout, hidden)
        .Field("m_HSliderExpand", &S::m_HSliderExpand, hidden)
        .Field("m_VSliderExpand", &S::m_VSliderExpand, hidden)
        .Field("m_HSliderHeight", &S::m_HSliderHeight, hidden)
        .Field("m_VSliderWidth", &S::m_VSliderWidth, hidden)
        .Field("m_Rect", &S::m_Rect, hidden)
        .Field("m_HorizontalScrollbarRect", &S::m_HorizontalScrollbarRect, hidden)
        .Field("m_VerticalScrollbarRect", &S::m_VerticalScrollbarRect, hidden)
        .Method(".ctor", &ScrollRect_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_content", &ScrollRect_get_content)
        .Method("set_content", &ScrollRect_set_content)
        .Method("get_horizontal", &ScrollRect_get_horizontal)
        .Method("set_horizontal", &ScrollRect_set_horizontal)
        .Method("get_vertical", &ScrollRect_get_vertical)
        .Method("set_vertical", &ScrollRect_set_vertical)
        .Method("get_movementType", &ScrollRect_get_movementType)
        .Method("set_movementType", &ScrollRect_set_movementType)
        .Method("get_elasticity", &ScrollRect_get_elasticity)
        .Method("set_elasticity", &ScrollRect_set_elasticity)
        .Method("get_inertia", &ScrollRect_get_inertia)
        .Method("set_inertia", &ScrollRect_set_inertia)
        .Method("get_decelerationRate", &ScrollRect_get_decelerationRate)
        .Method("set_decelerationRate", &ScrollRect_set_decelerationRate)
        .Method("get_scrollSensitivity", &ScrollRect_get_scrollSensitivity)
        .Method("set_scrollSensitivity", &ScrollRect_set_scrollSensitivity)
        .Method("get_velocity", &ScrollRect_get_velocity)
        .Method("set_velocity", &ScrollRect_set_velocity)
        .Method("get_viewport", &GetViewport)
        .Method("set_viewport", &ScrollRect_set_viewport)
        .Method("get_viewRect", &ScrollRect_get_viewRect, kQuarnMethodFamily)
        .Method("get_horizontalScrollbar", &GetHorizontalScrollbar)
        .Method("set_horizontalScrollbar", &ScrollRect_set_horizontalScrollbar)
        .Method("get_verticalScrollbar", &GetVerticalScrollbar)
        .Method("set_verticalScrollbar", &ScrollRect_set_verticalScrollbar)
        .Method("get_horizontalScrollbarVisibility", &GetHorizontalVisibility)
        .Method("set_horizontalScrollbarVisibility", &ScrollRect_set_horizontalScrollbarVisibility)
        .Method("get_verticalScrollbarVisibility", &GetVerticalVisibility)
        .Method("set_verticalScrollbarVisibility", &ScrollRect_set_verticalScrollbarVisibility)
        .Method("get_horizontalScrollbarSpacing", &GetHorizontalSpacing)
        .Method("set_horizontalScrollbarSpacing", &ScrollRect_set_horizontalScrollbarSpacing)
        .Method("get_verticalScrollbarSpacing", &GetVerticalSpacing)
        .Method("set_verticalScrollbarSpacing", &ScrollRect_set_verticalScrollbarSpacing)
        .Method("get_onValueChanged", &ScrollRect_get_onValueChanged)
        .Method("set_onValueChanged", &ScrollSetOnValueChanged)
        .Method("get_scrollFraction", &ScrollRect_get_scrollFraction)
        .Method("set_scrollFraction", &ScrollRect_set_scrollFraction)
        .Method("get_horizontalScrollFraction", &ScrollRect_get_horizontalScrollFraction)
        .Method("set_horizontalScrollFraction", &SetHorizontalFractionProperty)
        .Method("get_verticalScrollFraction", &ScrollRect_get_verticalScrollFraction)
        .Method("set_verticalScrollFraction", &SetVerticalFractionProperty)
        .Method("SetHorizontalScrollFraction", &ScrollRect_SetHorizontalScrollFraction, kQuarnMethodPrivate)
        .Method("SetVerticalScrollFraction", &ScrollRect_SetVerticalScrollFraction, kQuarnMethodPrivate)
        .Method("SetScrollFraction", &ScrollRect_SetScrollFraction, kQuarnMethodFamily)
        .Method("get_hScrollingNeeded", &ScrollRect_get_hScrollingNeeded, kQuarnMethodPrivate)
        .Method("get_vScrollingNeeded", &ScrollRect_get_vScrollingNeeded, kQuarnMethodPrivate)
        .Method("StopMovement", &ScrollRect_StopMovement)
        .Method("UpdateBounds", &ScrollRect_UpdateBounds, kQuarnMethodFamily)
        .Method("GetBounds", &ScrollRect_GetBounds, kQuarnMethodPrivate)
        .Method("ComputeOutOfBoundsOffset", &ScrollRect_ComputeOutOfBoundsOffset, kQuarnMethodPrivate)
        .StaticMethod("ElasticOffset", &ScrollRect_ElasticOffset, kQuarnMethodPrivate)
        .Method("RebuildLayoutIfPending", &ScrollRect_RebuildLayoutIfPending, kQuarnMethodPrivate)
        .Method("RememberPreviousState", &ScrollRect_RememberPreviousState, kQuarnMethodFamily)
        .Method("SetDirty", &ScrollRect_SetDirty, kQuarnMethodFamily)
        .Method("MarkLayoutDirtyOnly", &ScrollRect_MarkLayoutDirtyOnly, kQuarnMethodFamily)
        .Method("RefreshScrollbarCache", &ScrollRect_RefreshScrollbarCache, kQuarnMethodPrivate)
        .Method("RefreshScrollbars", &ScrollRect_RefreshScrollbars, kQuarnMethodPrivate)
        .Method("RefreshScrollbarVisibility", &ScrollRect_RefreshScrollbarVisibility, kQuarnMethodPrivate)
        .Method("LayOutScrollbars", &ScrollRect_LayOutScrollbars, kQuarnMethodPrivate)
        .Virtual("MoveContentTo", &MoveContentToBody, kQuarnMethodFamily | kQuarnMethodNewSlot)
        .Virtual("IsActive", &ScrollRect_IsActive, kQuarnMethodPublic)
        .Virtual("OnEnable", &ScrollRect_OnEnable, hook)
        .Virtual("OnDisable", &ScrollRect_OnDisable, hook)
        .Virtual("OnRectTransformDimensionsChange", &ScrollDimensionsChanged, hook)
        .Method("LateUpdate", &ScrollRect_LateUpdate, kQuarnMethodFamily)
        .Virtual("OnPotentialDrag", &ScrollRect_OnPotentialDrag, receiver)
        .Virtual("OnDragBegun", &ScrollRect_OnDragBegun, receiver)
        .Virtual("OnDragged", &ScrollRect_OnDragged, receiver)
        .Virtual("OnDragEnded", &ScrollRect_OnDragEnded, receiver)
        .Virtual("OnScrolled", &ScrollRect_OnScrolled, receiver)
        .Virtual("Rebuild", &ScrollRect_Rebuild, iface)
        .Virtual("get_transform", &ScrollTransform, iface)
        .Virtual("OnLayoutDone", &ScrollNothing, iface)
        .Virtual("OnGraphicUpdateDone", &ScrollNothing, iface)
        .Virtual("IsDestroyed", &ScrollIsDestroyed, iface)
        .Virtual("CalculateHorizontalInput", &ScrollNothing, iface)
        .Virtual("CalculateVerticalInput", &ScrollNothing, iface)
        .Virtual("get_minWidth", &ScrollNoSize, iface)
        .Virtual("get_preferredWidth", &ScrollNoSize, iface)
        .Virtual("get_flexibleWidth", &ScrollNoSize, iface)
        .Virtual("get_minHeight", &ScrollNoSize, iface)
        .Virtual("get_preferredHeight", &ScrollNoSize, iface)
        .Virtual("get_flexibleHeight", &ScrollNoSize, iface)
        .Virtual("get_layoutPriority", &ScrollNoPriority, iface)
        .Virtual("ApplyHorizontalLayout", &ScrollRect_ApplyHorizontalLayout, iface)
        .Virtual("ApplyVerticalLayout", &ScrollRect_ApplyVerticalLayout, iface);
}
} // namespace OrvexEngine::UI
