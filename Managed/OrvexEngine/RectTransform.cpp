/*
 * Reads and changes a rectangle's anchors, pivot, size and position through native calls, and
 * builds the higher-level layout operations from those primitives. The layout methods keep no
 * state of their own: they read the current values, compute, and write back through the setters.
 * Vectors cross to the native side by address, so thin INTERNAL_ functions sit between the
 * by-value methods and the call slots. The one piece of shared state is a static callback, which
 * handlers join or leave and which is fired with the driven transform. The declaration at the end
 * makes all this visible to managed code.
 */
#include "Managed/OrvexEngine/RectTransform.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/ByAddress.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RECT_TRANSFORM_INTERNAL_CALLS(X)                                                               \
    X(InternalGetRect, "OrvexEngine.RectTransform::INTERNAL_get_rect(OrvexEngine.Rect&)",                    \
      void (*)(RectTransform*, Rect*))                                                                       \
    X(InternalGetWorldCorners, "OrvexEngine.RectTransform::GetWorldCornersInternal(OrvexEngine.Vector3&)",  \
      void (*)(RectTransform*, Vector3*))                                                                    \
    X(InternalGetAnchorMin, "OrvexEngine.RectTransform::INTERNAL_get_anchorMin(OrvexEngine.Vector2&)",       \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalSetAnchorMin, "OrvexEngine.RectTransform::INTERNAL_set_anchorMin(OrvexEngine.Vector2&)",       \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalGetAnchorMax, "OrvexEngine.RectTransform::INTERNAL_get_anchorMax(OrvexEngine.Vector2&)",       \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalSetAnchorMax, "OrvexEngine.RectTransform::INTERNAL_set_anchorMax(OrvexEngine.Vector2&)",       \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalGetSizeDelta, "OrvexEngine.RectTransform::INTERNAL_get_sizeDelta(OrvexEngine.Vector2&)",       \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalSetSizeDelta, "OrvexEngine.RectTransform::INTERNAL_set_sizeDelta(OrvexEngine.Vector2&)",       \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalGetPivot, "OrvexEngine.RectTransform::INTERNAL_get_pivot(OrvexEngine.Vector2&)",               \
      void (*)(RectTransform*, Vector2*))                                                                    \
    X(InternalSetPivot, "OrvexEngine.RectTransform::INTERNAL_set_pivot(OrvexEngine.Vector2&)",               \
      void (*)(RectTransform*, Vector2*))

namespace
{
// One accessor per row of the list. The two anchored-position calls are absent because the header
// defines them as inline accessors in RectTransformCalls.
ORVEX_RECT_TRANSFORM_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_get_rect(RectTransform* self, Rect* value) { InternalGetRect()(self, value); }
// These wrappers give each call an ordinary function address, which ReadByAddress takes as an
// argument and the declaration below registers as a static method.
void INTERNAL_get_anchorMin(RectTransform* self, Vector2* value) { InternalGetAnchorMin()(self, value); }
void INTERNAL_set_anchorMin(RectTransform* self, Vector2* value) { InternalSetAnchorMin()(self, value); }
void INTERNAL_get_anchorMax(RectTransform* self, Vector2* value) { InternalGetAnchorMax()(self, value); }
void INTERNAL_set_anchorMax(RectTransform* self, Vector2* value) { InternalSetAnchorMax()(self, value); }
// Goes through the header's inline accessor, so the registered method and the inline getter share
// one slot.
void INTERNAL_get_anchoredPosition(RectTransform* self, Vector2* value)
{
    RectTransformCalls::GetAnchoredPosition()(self, value);
}
void INTERNAL_set_anchoredPosition(RectTransform* self, Vector2* value)
{
    RectTransformCalls::SetAnchoredPosition()(self, value);
}
void INTERNAL_get_sizeDelta(RectTransform* self, Vector2* value) { InternalGetSizeDelta()(self, value); }
void INTERNAL_set_sizeDelta(RectTransform* self, Vector2* value) { InternalSetSizeDelta()(self, value); }
void INTERNAL_get_pivot(RectTransform* self, Vector2* value) { InternalGetPivot()(self, value); }
void INTERNAL_set_pivot(RectTransform* self, Vector2* value) { InternalSetPivot()(self, value); }

// Both literals are declared in DeclareRectTransform, ahead of the class whose methods use them.
QuarnStringLiteral s_LocalCornersError("Calling GetLocalCorners with an array that is null or has less than 4 elements.");
QuarnStringLiteral s_WorldCornersError("Calling GetWorldCorners with an array that is null or has less than 4 elements.");

// Logs and returns false instead of raising, so a bad array leaves the caller running and its
// contents untouched. The null test must precede the length test. A length of 3 is refused, 4 is
// accepted, and in a longer array the local-corner code leaves the elements after the fourth
// alone.
bool CornersUsable(QuarnArray* corners, const QuarnStringLiteral& message)
{
    if (corners && corners->length >= 4)
        return true;
    Debug_LogError(message.Get());
    return false;
}

// One component of a Vector2 read through its accessor and written back through its setter.
template <Vector2 (*Get)(RectTransform*), void (*Set)(RectTransform*, Vector2)>
void SetComponent(RectTransform* self, int32_t axis, float value)
{
    // The whole vector is read first because the setter takes both components; the one not named
    // by axis goes back with the value it had.
    Vector2 v = Get(self);
    Vector2_set_Item(&v, axis, value);
    Set(self, v);
}
} // namespace

// Shared body of add and remove; the flag picks which of the two CombineEventHandler does.
static void UpdateReapplyDrivenProperties(ReapplyDrivenProperties* value, bool remove)
{
    RectTransformStatics* statics = RectTransform_Statics();
    // The field is assigned only once the combination has returned, so an exception raised inside
    // it leaves the earlier callback in place.
    statics->reapplyDrivenProperties = static_cast<ReapplyDrivenProperties*>(CombineEventHandler(
        QuarnClassOf<ReapplyDrivenProperties>, statics->reapplyDrivenProperties, value, remove));
}

RectTransformStatics* RectTransform_Statics()
{
    return ReadyStatics<RectTransformStatics, RectTransform>();
}

void RectTransform_add_reapplyDrivenProperties(ReapplyDrivenProperties* value) { UpdateReapplyDrivenProperties(value, false); }
void RectTransform_remove_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    UpdateReapplyDrivenProperties(value, true);
}

// Passes the driven transform to whatever handlers are combined in the static field at this
// moment.
void RectTransform_SendReapplyDrivenProperties(RectTransform* driven)
{
    FireEngineCallback(RectTransform_Statics()->reapplyDrivenProperties, driven);
}

// The parameter is unnamed because the callback is never looked at: the outcome is the same for
// any argument.
void ReapplyDrivenProperties_MarshalToNative(ReapplyDrivenProperties*)
{
    RaiseCannotMarshal("OrvexEngine.RectTransform");
}

// ReadByAddress turns a call that fills a pointer into one that returns a value, so the getters
// below need no local of their own.
Rect RectTransform_get_rect(RectTransform* self) { return ReadByAddress(&INTERNAL_get_rect, self); }
Vector2 RectTransform_get_anchorMin(RectTransform* self) { return ReadByAddress(&INTERNAL_get_anchorMin, self); }
// The parameter is already this function's own copy, so its address can be handed to the native
// call without exposing the caller's variable.
void RectTransform_set_anchorMin(RectTransform* self, Vector2 value) { INTERNAL_set_anchorMin(self, &value); }
Vector2 RectTransform_get_anchorMax(RectTransform* self) { return ReadByAddress(&INTERNAL_get_anchorMax, self); }
void RectTransform_set_anchorMax(RectTransform* self, Vector2 value) { INTERNAL_set_anchorMax(self, &value); }
Vector2 RectTransform_get_sizeDelta(RectTransform* self) { return ReadByAddress(&INTERNAL_get_sizeDelta, self); }
void RectTransform_set_sizeDelta(RectTransform* self, Vector2 value) { INTERNAL_set_sizeDelta(self, &value); }
Vector2 RectTransform_get_pivot(RectTransform* self) { return ReadByAddress(&INTERNAL_get_pivot, self); }
void RectTransform_set_pivot(RectTransform* self, Vector2 value) { INTERNAL_set_pivot(self, &value); }

// Moves the lower-left corner, measured from the anchors, to value and leaves the upper-right one
// where it was. On one axis with position 10, size 100 and pivot 0.5, the corner is at 10 - 50 =
// -40. A value of -30 gives offset 10, size 90 and position 10 + 10 * 0.5 = 15. The lower edge is
// then 15 - 45 = -30 and the upper edge is still 60.
void RectTransform_set_offsetMin(RectTransform* self, Vector2 value)
{
    const Vector2 anchored = RectTransform_get_anchoredPosition(self);
    const Vector2 size = RectTransform_get_sizeDelta(self);
    const Vector2 pivot = RectTransform_get_pivot(self);
    // The inner subtraction is the present corner, so offset is the distance it has to travel,
    // positive when the rectangle shrinks.
    const Vector2 offset = Vector2_op_Subtraction(value, Vector2_op_Subtraction(anchored, Vector2_Scale(size, pivot)));
    RectTransform_set_sizeDelta(self, Vector2_op_Subtraction(RectTransform_get_sizeDelta(self), offset));
    // The position is read before the pivot: callers that drive both see the calls in this order.
    const Vector2 position = RectTransform_get_anchoredPosition(self);
    // The position follows the moved corner by 1 - pivot of the distance: with pivot 1 it sits on
    // the fixed edge and does not move, with pivot 0 it moves the full way.
    const Vector2 rest = Vector2_op_Subtraction(Vector2_get_one(), RectTransform_get_pivot(self));
    RectTransform_set_anchoredPosition(self, Vector2_op_Addition(position, Vector2_Scale(offset, rest)));
}

// The mirror of set_offsetMin: the upper-right corner moves and the lower-left one stays. On one
// axis with position 10, size 100 and pivot 0.25, the corner is at 10 + 75 = 85. A value of 105
// gives offset 20, size 120 and position 10 + 20 * 0.25 = 15. The upper edge is then 15 + 90 = 105
// and the lower edge is still -15.
void RectTransform_set_offsetMax(RectTransform* self, Vector2 value)
{
    const Vector2 anchored = RectTransform_get_anchoredPosition(self);
    const Vector2 size = RectTransform_get_sizeDelta(self);
    const Vector2 rest = Vector2_op_Subtraction(Vector2_get_one(), RectTransform_get_pivot(self));
    const Vector2 offset = Vector2_op_Subtraction(value, Vector2_op_Addition(anchored, Vector2_Scale(size, rest)));
    // The offset is added here, not subtracted, because moving the upper corner outwards makes the
    // rectangle larger.
    RectTransform_set_sizeDelta(self, Vector2_op_Addition(RectTransform_get_sizeDelta(self), offset));
    const Vector2 position = RectTransform_get_anchoredPosition(self);
    const Vector2 pivot = RectTransform_get_pivot(self);
    // The weight is the pivot itself, the complement of the one in set_offsetMin, since the fixed
    // edge is now the lower one.
    RectTransform_set_anchoredPosition(self, Vector2_op_Addition(position, Vector2_Scale(offset, pivot)));
}

// Fills the first four elements from the transform's own rect, going round from minimum x and y,
// up, across and down. A rect at (-50, -20) of 100 by 40 gives (-50, -20), (-50, 20), (50, 20) and
// (50, -20), with z 0 throughout.
void RectTransform_GetLocalCorners(RectTransform* self, QuarnArray* corners)
{
    if (!CornersUsable(corners, s_LocalCornersError))
        return;
    const Rect r = RectTransform_get_rect(self);
    Vector3* c = corners->Data<Vector3>();
    c[0] = Vector3{r.m_XMin, r.m_YMin, 0};
    c[1] = Vector3{r.m_XMin, r.m_YMin + r.m_Height, 0};
    c[2] = Vector3{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0};
    c[3] = Vector3{r.m_XMin + r.m_Width, r.m_YMin, 0};
}

void RectTransform_GetWorldCorners(RectTransform* self, QuarnArray* corners)
{
    // The test has to come before the native call, which receives a bare element pointer and no
    // length.
    if (!CornersUsable(corners, s_WorldCornersError))
        return;
    // The scroll views, masks and raycasts ask for corners every frame: one engine call
    // converts the four.
    InternalGetWorldCorners()(self, corners->Data<Vector3>());
}

// Pins the rectangle to one parent edge at a distance of inset and gives it a fixed size along
// that axis; the other axis keeps its values. With size 100, inset 10 and pivot 0.25, the left
// edge gives position 10 + 25 = 35 and the right edge gives -10 - 75 = -85.
void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, int32_t edge, float inset, float size)
{
    // Top and bottom work on y, index 1. An edge value outside the enum falls through both tests
    // and is handled like the left edge.
    const int32_t axis = (edge == kEdgeTop || edge == kEdgeBottom) ? 1 : 0;
    const bool end = edge == kEdgeRight || edge == kEdgeTop;
    const float anchor = end ? 1.0f : 0.0f;
    // Both anchors go to the same coordinate, so the parent's size no longer contributes on this
    // axis and sizeDelta can simply be the wanted size.
    SetComponent<RectTransform_get_anchorMin, RectTransform_set_anchorMin>(self, axis, anchor);
    SetComponent<RectTransform_get_anchorMax, RectTransform_set_anchorMax>(self, axis, anchor);
    SetComponent<RectTransform_get_sizeDelta, RectTransform_set_sizeDelta>(self, axis, size);
    Vector2 anchored = RectTransform_get_anchoredPosition(self);
    Vector2 pivot = RectTransform_get_pivot(self);
    const float p = Vector2_get_Item(&pivot, axis);
    // The position is that of the pivot, not of the edge. From the far side the inset counts
    // backwards and the part of the rectangle beyond the pivot, 1 - p, is taken off too.
    Vector2_set_Item(&anchored, axis, end ? -inset - (1 - p) * size : inset + size * p);
    RectTransform_set_anchoredPosition(self, anchored);
}

// Sets the size along one axis without touching the anchors, by storing only what the stretched
// anchors do not already supply.
void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, int32_t axis, float size)
{
    Vector2 parent = RectTransform_GetParentSize(self);
    Vector2 sizeDelta = RectTransform_get_sizeDelta(self);
    Vector2 anchorMax = RectTransform_get_anchorMax(self);
    Vector2 anchorMin = RectTransform_get_anchorMin(self);
    // With a parent 400 wide and anchors at 0.25 and 0.75, the anchors span 200, so a size of 300
    // stores 100. Equal anchors, or a parent size of zero, store the size unchanged.
    Vector2_set_Item(&sizeDelta, axis,
                     size - Vector2_get_Item(&parent, axis) *
                                (Vector2_get_Item(&anchorMax, axis) - Vector2_get_Item(&anchorMin, axis)));
    RectTransform_set_sizeDelta(self, sizeDelta);
}

RectTransform* AsExistingRectTransform(Transform* transform)
{
    // Null is ruled out before the class is read from the object. The class comparison is exact,
    // so a derived class is refused as well, and it makes the cast below valid. Object_op_Implicit
    // comes last, as the engine's own test of whether the object still exists.
    if (!transform || quarn_object_class(transform) != QuarnClassOf<RectTransform> ||
        !Object_op_Implicit(transform))
        return nullptr;
    return static_cast<RectTransform*>(transform);
}

// Without a parent that passes AsExistingRectTransform the answer is zero, not an error, so
// SetSizeWithCurrentAnchors then writes the requested size straight into sizeDelta.
Vector2 RectTransform_GetParentSize(RectTransform* self)
{
    RectTransform* parent = AsExistingRectTransform(Transform_get_parent(self));
    if (!parent)
        return Vector2_get_zero();
    const Rect r = RectTransform_get_rect(parent);
    return Vector2{r.m_Width, r.m_Height};
}

void DeclareRectTransform(QuarnImage* image)
{
    s_LocalCornersError.Declare();
    s_WorldCornersError.Declare();
    // The builder is held in a variable because the callback type and both enums are declared as
    // nested in this class and need it before the members are added.
    QuarnClassBuilder rectTransform = QuarnDeclareClass<RectTransform>(image, "OrvexEngine", "RectTransform");
    rectTransform.Parent(QuarnClassOf<Transform>);
    DeclareEngineCallback<ReapplyDrivenPropertiesTag, RectTransform*>(image, rectTransform, "OrvexEngine",
                                                                      "ReapplyDrivenProperties");
    QuarnDeclareEnum<RectTransformEdge>(image, "OrvexEngine", "Edge").DeclaringClass(rectTransform);
    QuarnDeclareEnum<RectTransformAxis>(image, "OrvexEngine", "Axis").DeclaringClass(rectTransform);
    // Names and signatures here are what managed callers bind to. The INTERNAL_ entries are static
    // methods that take the transform as an explicit first argument.
    rectTransform.StaticField("reapplyDrivenProperties", &RectTransformStatics::reapplyDrivenProperties,
                              kQuarnFieldPrivate)
        .StaticMethod("add_reapplyDrivenProperties", &RectTransform_add_reapplyDrivenProperties)
        .StaticMethod("remove_reapplyDrivenProperties", &RectTransform_remove_reapplyDrivenProperties)
        .StaticMethod("SendReapplyDrivenProperties", &RectTransform_SendReapplyDrivenProperties, kQuarnMethodAssembly)
        .Method("get_rect", &RectTransform_get_rect)
        .Method("get_anchorMin", &RectTransform_get_anchorMin)
        .Method("set_anchorMin", &RectTransform_set_anchorMin)
        .Method("get_anchorMax", &RectTransform_get_anchorMax)
        .Method("set_anchorMax", &RectTransform_set_anchorMax)
        .Method("get_anchoredPosition", &RectTransform_get_anchoredPosition)
        .Method("set_anchoredPosition", &RectTransform_set_anchoredPosition)
        .Method("get_sizeDelta", &RectTransform_get_sizeDelta)
        .Method("set_sizeDelta", &RectTransform_set_sizeDelta)
        .Method("get_pivot", &RectTransform_get_pivot)
        .Method("set_pivot", &RectTransform_set_pivot)
        .StaticMethod("INTERNAL_get_rect", &INTERNAL_get_rect, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_anchorMin", &INTERNAL_get_anchorMin, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_anchorMin", &INTERNAL_set_anchorMin, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_anchorMax", &INTERNAL_get_anchorMax, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_anchorMax", &INTERNAL_set_anchorMax, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_anchoredPosition", &INTERNAL_get_anchoredPosition, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_anchoredPosition", &INTERNAL_set_anchoredPosition, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_sizeDelta", &INTERNAL_get_sizeDelta, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_sizeDelta", &INTERNAL_set_sizeDelta, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_pivot", &INTERNAL_get_pivot, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_pivot", &INTERNAL_set_pivot, kQuarnMethodPrivate)
        .Method("set_offsetMin", &RectTransform_set_offsetMin)
        .Method("set_offsetMax", &RectTransform_set_offsetMax)
        .Method("GetLocalCorners", &RectTransform_GetLocalCorners)
        .Method("GetWorldCorners", &RectTransform_GetWorldCorners)
        .Method("SetInsetAndSizeFromParentEdge", &RectTransform_SetInsetAndSizeFromParentEdge)
        .Method("SetSizeWithCurrentAnchors", &RectTransform_SetSizeWithCurrentAnchors)
        .Method("GetParentSize", &RectTransform_GetParentSize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
