/*
 * Converts screen points into rays, world points and local points for a rectangle, snaps points
 * and rects to pixels, and mirrors or transposes layouts. Hit testing and pixel adjustment go
 * straight to native calls, while the conversions build on one another: local point from world
 * point, world point from ray. The flips edit a RectTransform through its own getters and setters
 * and can walk down the child tree, handling children before the rectangle they belong to.
 */
#include "Managed/OrvexEngine/RectTransformUtility.h"

#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Plane.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RECT_TRANSFORM_UTILITY_INTERNAL_CALLS(X)                                                       \
    X(InternalCallRectangleContainsScreenPoint,                                                              \
      "OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(OrvexEngine.RectTransform," \
      "OrvexEngine.Vector2&,OrvexEngine.Camera)",                                                            \
      bool (*)(RectTransform*, Vector2*, Camera*))                                                           \
    X(InternalCallPixelAdjustPoint,                                                                          \
      "OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(OrvexEngine.Vector2&,"               \
      "OrvexEngine.Transform,OrvexEngine.Canvas,OrvexEngine.Vector2&)",                                      \
      void (*)(Vector2*, Transform*, Canvas*, Vector2*))                                                     \
    X(InternalCallPixelAdjustRect,                                                                           \
      "OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect(OrvexEngine.RectTransform,"           \
      "OrvexEngine.Canvas,OrvexEngine.Rect&)",                                                               \
      void (*)(RectTransform*, Canvas*, Rect*))

namespace
{
// Makes the three slot accessors used by the INTERNAL_CALL_ wrappers, which in turn are both
// called by the public methods and registered as private static ones.
ORVEX_RECT_TRANSFORM_UTILITY_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform* rect, Vector2* screenPoint, Camera* cam)
{
    return InternalCallRectangleContainsScreenPoint()(rect, screenPoint, cam);
}
void INTERNAL_CALL_PixelAdjustPoint(Vector2* point, Transform* element, Canvas* canvas, Vector2* value)
{
    InternalCallPixelAdjustPoint()(point, element, canvas, value);
}
void INTERNAL_CALL_PixelAdjustRect(RectTransform* rect, Canvas* canvas, Rect* value)
{
    InternalCallPixelAdjustRect()(rect, canvas, value);
}

Vector2 GetTransposed(Vector2 v)
{
    return Vector2{v.y, v.x};
}

// Applies flip to the direct children alone; depth comes from the callbacks, which call back into
// the recursive flips. A child that is not exactly a RectTransform is passed over, and so is
// everything below it.
void FlipChildren(RectTransform* rect, void (*flip)(RectTransform*))
{
    for (int32_t i = 0; i < Transform_get_childCount(rect); ++i)
        if (RectTransform* child = AsExistingRectTransform(Transform_GetChild(rect, i)))
            flip(child);
}

// Plain function pointers cannot carry an axis, hence one function for each. Children get
// keepPositioning false whatever the top-level caller passed: inside a flipped parent their
// positions and anchors are flipped too.
void FlipChildOnHorizontal(RectTransform* child) { RectTransformUtility_FlipLayoutOnAxis(child, 0, false, true); }
void FlipChildOnVertical(RectTransform* child) { RectTransformUtility_FlipLayoutOnAxis(child, 1, false, true); }
void FlipChildAxes(RectTransform* child) { RectTransformUtility_FlipLayoutAxes(child, false, true); }

void RectTransformUtility_cctor()
{
    // Four elements is also the least that the corner methods of RectTransform accept.
    QuarnStatics<RectTransformUtilityStatics>(QuarnClassOf<RectTransformUtility>)->s_Corners =
        quarn_array_new(QuarnClassOf<Vector3>, 4);
}
} // namespace

bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    return INTERNAL_CALL_RectangleContainsScreenPoint(rect, &screenPoint, cam);
}

Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* element, Canvas* canvas)
{
    // Zeroed before its address is handed over, so the result is defined even where the call
    // leaves it unwritten.
    Vector2 value{};
    INTERNAL_CALL_PixelAdjustPoint(&point, element, canvas, &value);
    return value;
}

Rect RectTransformUtility_PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    Rect value{};
    INTERNAL_CALL_PixelAdjustRect(rect, canvas, &value);
    return value;
}

// Uses the camera when there is an existing one, and otherwise treats the screen point as a world
// position. Without a camera, (200, 150) becomes a ray from (200, 150, -100) along positive z.
Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    if (cam && Object_op_Implicit(cam))
        return Camera_ScreenPointToRay(cam, Vector3{screenPos.x, screenPos.y, 0});
    Ray ray;
    // Starting at z -100 puts the origin in front of a rectangle that lies near z 0, so the ray
    // travels towards it.
    Ray_ctor(&ray, Vector3{screenPos.x, screenPos.y, -100}, Vector3{0, 0, 1});
    return ray;
}

// Intersects the screen ray with the plane the rectangle lies in. The rectangle's size is never
// read, so true means the plane was hit, not that the point is inside the edges. Without a camera,
// an unrotated rectangle at z 0 and screen point (200, 150) give enter 100 and world point (200,
// 150, 0).
bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                             Vector3* worldPoint)
{
    *worldPoint = Vector3{0, 0, 0};
    Ray ray = RectTransformUtility_ScreenPointToRay(cam, screenPoint);
    // The null test follows the ray, so a camera's call is made before a missing rectangle raises.
    if (!rect)
        quarn_throw_null_reference();
    // The rectangle's local negative z axis turned into world space, which together with its
    // position fixes the plane.
    const Vector3 normal = Quaternion_op_Multiply(Transform_get_rotation(rect), Vector3{0, 0, -1});
    Plane plane;
    Plane_ctor(&plane, normal, Transform_get_position(rect));
    float enter = 0;
    // On a miss worldPoint keeps the zero it was given at the start.
    if (!Plane_Raycast(&plane, ray, &enter))
        return false;
    *worldPoint = Ray_GetPoint(&ray, enter);
    return true;
}

bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                             Vector2* localPoint)
{
    *localPoint = Vector2{0, 0};
    Vector3 world{};
    // A null rectangle raises inside this call, so the transform below is reached only with a real
    // one.
    if (!RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, &world))
        return false;
    // The hit lies in the rectangle's own plane, so its local z is zero apart from rounding and
    // can be dropped.
    const Vector3 local = Transform_InverseTransformPoint(rect, world);
    *localPoint = Vector2{local.x, local.y};
    return true;
}

// Mirrors the pivot on one axis and, unless keepPositioning is set, the position and anchors as
// well; sizeDelta is not touched. On that axis pivot 0.25 becomes 0.75, position 30 becomes -30,
// and anchors 0.1 and 0.4 become 0.6 and 0.9.
void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    // A null, no longer existing or differently typed argument is ignored silently, even when the
    // axis is bad, since this test comes first.
    if (!AsExistingRectTransform(rect))
        return;
    // A bad axis raises before any child of the tree is flipped.
    if (axis != 0 && axis != 1)
        RaiseIndexOutOfRange();
    if (recursive)
        FlipChildren(rect, axis == 0 ? &FlipChildOnHorizontal : &FlipChildOnVertical);
    Vector2 pivot = RectTransform_get_pivot(rect);
    Vector2_set_Item(&pivot, axis, 1 - Vector2_get_Item(&pivot, axis));
    RectTransform_set_pivot(rect, pivot);
    if (keepPositioning)
        return;
    Vector2 anchored = RectTransform_get_anchoredPosition(rect);
    Vector2_set_Item(&anchored, axis, -Vector2_get_Item(&anchored, axis));
    RectTransform_set_anchoredPosition(rect, anchored);
    Vector2 anchorMin = RectTransform_get_anchorMin(rect);
    Vector2 anchorMax = RectTransform_get_anchorMax(rect);
    // Saved because the next line overwrites the minimum that the new maximum is computed from.
    const float oldMin = Vector2_get_Item(&anchorMin, axis);
    // Mirroring reverses the order of the anchors, so each new one comes from the opposite old
    // one; without the swap, 0.1 and 0.4 would end up as 0.9 and 0.6.
    Vector2_set_Item(&anchorMin, axis, 1 - Vector2_get_Item(&anchorMax, axis));
    Vector2_set_Item(&anchorMax, axis, 1 - oldMin);
    RectTransform_set_anchorMin(rect, anchorMin);
    RectTransform_set_anchorMax(rect, anchorMax);
}

// Exchanges x and y in the layout, so a size of (200, 50) becomes (50, 200). Unlike the mirror, it
// changes sizeDelta even when keepPositioning is set.
void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (!AsExistingRectTransform(rect))
        return;
    if (recursive)
        FlipChildren(rect, &FlipChildAxes);
    RectTransform_set_pivot(rect, GetTransposed(RectTransform_get_pivot(rect)));
    RectTransform_set_sizeDelta(rect, GetTransposed(RectTransform_get_sizeDelta(rect)));
    if (keepPositioning)
        return;
    RectTransform_set_anchoredPosition(rect, GetTransposed(RectTransform_get_anchoredPosition(rect)));
    // Each anchor is transposed on its own. Minimum stays minimum, because both ends of an axis
    // move to the other axis together.
    RectTransform_set_anchorMin(rect, GetTransposed(RectTransform_get_anchorMin(rect)));
    RectTransform_set_anchorMax(rect, GetTransposed(RectTransform_get_anchorMax(rect)));
}

void DeclareRectTransformUtility(QuarnImage* image)
{
    // Sealed and abstract together are how the runtime marks a static class: it can be neither
    // instantiated nor derived from.
    QuarnDeclareClass<RectTransformUtility>(image, "OrvexEngine", "RectTransformUtility")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeAbstract)
        .StaticField("s_Corners", &RectTransformUtilityStatics::s_Corners, kQuarnFieldPrivate)
        .StaticConstructor(&RectTransformUtility_cctor)
        .StaticMethod("RectangleContainsScreenPoint", &RectTransformUtility_RectangleContainsScreenPoint)
        .StaticMethod("INTERNAL_CALL_RectangleContainsScreenPoint", &INTERNAL_CALL_RectangleContainsScreenPoint,
                      kQuarnMethodPrivate)
        .StaticMethod("PixelAdjustPoint", &RectTransformUtility_PixelAdjustPoint)
        .StaticMethod("INTERNAL_CALL_PixelAdjustPoint", &INTERNAL_CALL_PixelAdjustPoint, kQuarnMethodPrivate)
        .StaticMethod("PixelAdjustRect", &RectTransformUtility_PixelAdjustRect)
        .StaticMethod("INTERNAL_CALL_PixelAdjustRect", &INTERNAL_CALL_PixelAdjustRect, kQuarnMethodPrivate)
        .StaticMethod("ScreenPointToRay", &RectTransformUtility_ScreenPointToRay)
        .StaticMethod("ScreenPointToWorldPointInRectangle", &RectTransformUtility_ScreenPointToWorldPointInRectangle)
        .StaticMethod("ScreenPointToLocalPointInRectangle", &RectTransformUtility_ScreenPointToLocalPointInRectangle)
        .StaticMethod("FlipLayoutOnAxis", &RectTransformUtility_FlipLayoutOnAxis)
        .StaticMethod("FlipLayoutAxes", &RectTransformUtility_FlipLayoutAxes)
        .StaticMethod("GetTransposed", &GetTransposed, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
