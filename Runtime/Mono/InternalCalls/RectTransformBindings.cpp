#include "Runtime/Mono/InternalCalls/RectTransformBindings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"

namespace
{
RectTransform& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<RectTransform>(self);
}
} // namespace

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out)
{
    *out = Resolve(self).GetRect();
}
void Selectable_CUSTOM_INTERNAL_CALL_WorldRectCentre(ScriptingObjectPtr component, Vector3f* out)
{
    GameObject* gameObject = ResolveScriptingWrapper<Component>(component)->GetGameObjectPtr();
    if (!gameObject)
        RaiseOrvexException("The component is not attached to any game object!");
    Transform* transform = gameObject->GetTransformPtr();
    if (!transform)
        RaiseNullReferenceExceptionForWrapper(nullptr);
    Vector3f centre(0, 0, 0);
    if (transform->GetCachedClassID() == ClassID(RectTransform))
    {
        const Rectf& r = static_cast<RectTransform*>(transform)->GetRect();
        centre = Vector3f(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f);
    }
    *out = transform->TransformPoint(centre);
}

namespace
{
/// What a bounds pass records: both transforms' IDs and change versions, all zero while a
/// write is still pending above either (it has moved no version yet).
[[gnu::always_inline]] inline void BoundsInputsNow(const Transform* c, const Transform* v,
                                                   ScrollBoundsInputs& now)
{
    now = ScrollBoundsInputs{0, 0, 0, 0};
    if (c && v && !c->HasPendingChangesInChain() && !v->HasPendingChangesInChain())
        now = ScrollBoundsInputs{c->GetInstanceID(), v->GetInstanceID(), c->GetChangeVersion(),
                                 v->GetChangeVersion()};
}
} // namespace

bool ScrollRect_CUSTOM_INTERNAL_CALL_SameBoundsInputs(ScriptingObjectPtr content, ScriptingObjectPtr view,
                                                      ScrollBoundsInputs* recorded)
{
    ScrollBoundsInputs now;
    BoundsInputsNow(static_cast<const Transform*>(GetCachedPtrFromScriptingObject(content)),
                    static_cast<const Transform*>(GetCachedPtrFromScriptingObject(view)), now);
    const bool same = now.contentID != 0 && now.contentID == recorded->contentID && now.viewID == recorded->viewID &&
                      now.contentVersion == recorded->contentVersion && now.viewVersion == recorded->viewVersion;
    // Recorded anew only when it differs: a frame whose inputs stand writes nothing.
    if (!same)
        *recorded = now;
    return same;
}

namespace
{
/// A rect's corners through the levels that only move, each value once: the left and the right,
/// the bottom and the top, and the one z of all four; each sum TransformPoints' own (the level's
/// position first).
struct CornerValues
{
    float left, right, bottom, top, z;
};
/// The first level that does more than move is returned, null when none is left.
const Transform* CornersThroughPlainLevels(RectTransform& transform, CornerValues& k)
{
    const Rectf r = transform.GetRect();
    k = CornerValues{r.x, r.x + r.width, r.y, r.y + r.height, 0.0f};
    const Transform* level = &transform;
    for (; level && level->IsPlain(); level = level->GetParent())
    {
        const Vector3f& p = level->GetLocalPosition();
        k.left = p.x + k.left;
        k.right = p.x + k.right;
        k.bottom = p.y + k.bottom;
        k.top = p.y + k.top;
        k.z = p.z + k.z;
    }
    return level;
}
/// Bottom left, top left, top right, bottom right.
void StoreCorners(const CornerValues& k, Vector3f* corners)
{
    corners[0] = Vector3f(k.left, k.bottom, k.z);
    corners[1] = Vector3f(k.left, k.top, k.z);
    corners[2] = Vector3f(k.right, k.top, k.z);
    corners[3] = Vector3f(k.right, k.bottom, k.z);
}
} // namespace

void RectTransform_CUSTOM_GetWorldCornersInternal(ScriptingObjectPtr self, Vector3f* corners)
{
    // The rest of the chain as it takes it.
    CornerValues k;
    const Transform* level = CornersThroughPlainLevels(Resolve(self), k);
    StoreCorners(k, corners);
    if (level)
        level->TransformPoints(corners, 4);
}

#if defined(__SSE2__)
namespace
{
/// One corner through the matrix into the box from its products with the first three columns
/// (x, y and z of the point side by side): each lane with the scalar sums' steps in their order;
/// min_ps(least, p) is std::min(p, least) and max_ps(greatest, p) std::max(p, greatest), NaN
/// and the sign of a zero kept as they keep them.
[[gnu::always_inline]] inline void GrowByCorner(__m128 byX, __m128 byY, __m128 byZ, __m128 translation,
                                                __m128& least, __m128& greatest)
{
    const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(byX, byY), byZ), translation);
    least = _mm_min_ps(least, p);
    greatest = _mm_max_ps(greatest, p);
}
} // namespace
#endif

bool ScrollRect_CUSTOM_INTERNAL_CALL_ContentBoxInView(ScriptingObjectPtr content, ScriptingObjectPtr view,
                                                      ScrollViewSpace* space, Rectf* viewRect, AABB* box,
                                                      ScrollBoundsInputs* recorded)
{
    if (viewRect)
    {
        // The view is read before the content, as the bounds pass reads them. A rect still to
        // be computed is left to the caller's own read: computing it sends messages.
        const Rectf& r = ResolveScriptingWrapper<RectTransform>(view)->GetCachedRect();
        if (r.x == 0.0f && r.y == 0.0f && r.width == 0.0f && r.height == 0.0f)
            return false;
        *viewRect = r;
    }
    RectTransform& c = Resolve(content);
    CornerValues k;
    const Transform* rest = CornersThroughPlainLevels(c, k);
    const Transform& v = *ResolveScriptingWrapper<Transform>(view);
    // A gliding content moves every frame under a view that stays: its matrix is kept.
    const bool trusted = !v.HasPendingChangesInChain();
    if (!trusted || space->viewID == 0 || space->viewID != v.GetInstanceID() ||
        space->viewVersion != v.GetChangeVersion())
    {
        const Matrix4x4f worldToLocal = v.GetWorldToLocalMatrix();
        std::memcpy(space->worldToLocal, worldToLocal.m_Data, sizeof(space->worldToLocal));
        space->viewID = trusted ? v.GetInstanceID() : 0;
        space->viewVersion = trusted ? v.GetChangeVersion() : 0;
    }
    // The point through the matrix and the box grown by it, term for term as the managed
    // matrix and the bounds pass compute them.
    const float* m = space->worldToLocal;
    const float big = std::numeric_limits<float>::max();
#if defined(__SSE2__)
    const __m128 column[4] = {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8),
                              _mm_loadu_ps(m + 12)};
    __m128 least = _mm_set1_ps(big), greatest = _mm_set1_ps(-big);
    if (!rest)
    {
        // Over plain levels the four corners are made of two x, two y and one z: each product
        // with a column is made once, for the corners that share it.
        const __m128 left = _mm_mul_ps(column[0], _mm_set1_ps(k.left));
        const __m128 right = _mm_mul_ps(column[0], _mm_set1_ps(k.right));
        const __m128 bottom = _mm_mul_ps(column[1], _mm_set1_ps(k.bottom));
        const __m128 top = _mm_mul_ps(column[1], _mm_set1_ps(k.top));
        const __m128 depth = _mm_mul_ps(column[2], _mm_set1_ps(k.z));
        GrowByCorner(left, bottom, depth, column[3], least, greatest);
        GrowByCorner(left, top, depth, column[3], least, greatest);
        GrowByCorner(right, top, depth, column[3], least, greatest);
        GrowByCorner(right, bottom, depth, column[3], least, greatest);
    }
    else
    {
        Vector3f corners[4];
        StoreCorners(k, corners);
        rest->TransformPoints(corners, 4);
        for (const Vector3f& p : corners)
            GrowByCorner(_mm_mul_ps(column[0], _mm_set1_ps(p.x)), _mm_mul_ps(column[1], _mm_set1_ps(p.y)),
                         _mm_mul_ps(column[2], _mm_set1_ps(p.z)), column[3], least, greatest);
    }
    // Bounds(least, 0) grown to greatest, lane by lane as the managed box takes it: min_ps and
    // max_ps are Mathf.Min and Mathf.Max with their operands in that order.
    const __m128 none = _mm_set1_ps(0.0f * 0.5f), half = _mm_set1_ps(0.5f);
    const __m128 min = _mm_min_ps(_mm_sub_ps(least, none), greatest);
    const __m128 max = _mm_max_ps(_mm_add_ps(least, none), greatest);
    const __m128 extents = _mm_mul_ps(_mm_sub_ps(max, min), half);
    float centre[4], extent[4];
    _mm_storeu_ps(centre, _mm_add_ps(min, extents));
    _mm_storeu_ps(extent, extents);
    *box = AABB(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extent[0], extent[1], extent[2]));
#else
    Vector3f corners[4];
    StoreCorners(k, corners);
    if (rest)
        rest->TransformPoints(corners, 4);
    Vector3f least(big, big, big), greatest(-big, -big, -big);
    for (const Vector3f& p : corners)
    {
        const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        least = Vector3f(std::min(x, least.x), std::min(y, least.y), std::min(z, least.z));
        greatest = Vector3f(std::max(x, greatest.x), std::max(y, greatest.y), std::max(z, greatest.z));
    }
    const float none = 0.0f * 0.5f;
    float centre[3], extent[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float min = least[axis] - none < greatest[axis] ? least[axis] - none : greatest[axis];
        const float max = least[axis] + none > greatest[axis] ? least[axis] + none : greatest[axis];
        extent[axis] = (max - min) * 0.5f;
        centre[axis] = min + extent[axis];
    }
    *box = AABB(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extent[0], extent[1], extent[2]));
#endif
    if (recorded)
    {
        ScrollBoundsInputs now;
        BoundsInputsNow(&c, &v, now);
        *recorded = now;
    }
    return true;
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetAnchorMin();
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetAnchorMin(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetAnchorMax();
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetAnchorMax(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetAnchoredPosition();
}
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetAnchoredPosition(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetSizeDelta();
}
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetSizeDelta(*value);
}
void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Resolve(self).GetPivot();
}
void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value)
{
    Resolve(self).SetPivot(*value);
}
