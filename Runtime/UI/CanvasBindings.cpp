/*
 * Forwards script-side property reads, writes and calls for canvases, canvas groups, canvas
 * renderers and rect utilities to the native objects behind the script wrappers. Instance calls
 * resolve self to a reference, object arguments become a typed pointer or null, and structs travel
 * by pointer, checked before use where the entry point requires them. Two larger paths do real
 * work here. Clipping maps a target's rectangle into canvas space with SSE, compares it with a
 * clip rectangle and changes the target's cull flag only when the answer differs. The screen-point
 * test keeps a world-space quad in a caller-owned record and reuses it while the transform's ID
 * and change version still match.
 */
#include "Runtime/UI/CanvasBindings.h"

#include <xmmintrin.h>

#include <optional>

#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace
{
// This and the two lookups below serve self. They return a reference, so an entry point built on
// them has no null path of its own, unlike one that takes its object through Argument.
Canvas& CanvasOf(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Canvas>(self);
}
CanvasGroup& GroupOf(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<CanvasGroup>(self);
}
CanvasRenderer& RendererOf(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<CanvasRenderer>(self);
}
/// An object argument: null for a null or destroyed wrapper, or one of another class.
template <class T> T* Argument(ScriptingObjectPtr wrapper)
{
    Object* object = GetCachedPtrFromScriptingObject(wrapper);
    // The null test has to come first because IsDerivedFrom is called on the object, and the class
    // test has to precede static_cast, which checks nothing at run time.
    return object && object->IsDerivedFrom<T>() ? static_cast<T*>(object) : nullptr;
}
} // namespace

// ---- OrvexEngine.Canvas ----

int32_t Canvas_Get_Custom_PropRenderMode(ScriptingObjectPtr self) { return CanvasOf(self).GetRenderMode(); }
bool Canvas_Get_Custom_PropIsRootCanvas(ScriptingObjectPtr self) { return CanvasOf(self).GetParentCanvas() == nullptr; }
ScriptingObjectPtr Canvas_Get_Custom_PropWorldCamera(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(CanvasOf(self).GetCamera());
}
float Canvas_Get_Custom_PropScaleFactor(ScriptingObjectPtr self) { return CanvasOf(self).GetScaleFactor(); }
void Canvas_Set_Custom_PropScaleFactor(ScriptingObjectPtr self, float value) { CanvasOf(self).SetScaleFactor(value); }
float Canvas_Get_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self)
{
    return CanvasOf(self).GetReferencePixelsPerUnit();
}
void Canvas_Set_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self, float value)
{
    CanvasOf(self).SetReferencePixelsPerUnit(value);
}
bool Canvas_Get_Custom_PropPixelPerfect(ScriptingObjectPtr self) { return CanvasOf(self).GetPixelPerfect(); }
int32_t Canvas_Get_Custom_PropRenderOrder(ScriptingObjectPtr self)
{
    Canvas& canvas = CanvasOf(self);
    CanvasManager* manager = GetCanvasManagerPtr();
    // Without a canvas manager the order reads as 0; self has been resolved by then either way.
    return manager ? manager->GetRenderOrder(&canvas) : 0;
}
bool Canvas_Get_Custom_PropOverrideSorting(ScriptingObjectPtr self) { return CanvasOf(self).GetOverrideSorting(); }
void Canvas_Set_Custom_PropOverrideSorting(ScriptingObjectPtr self, bool value)
{
    CanvasOf(self).SetOverrideSorting(value);
}
int32_t Canvas_Get_Custom_PropSortingOrder(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingOrder(); }
void Canvas_Set_Custom_PropSortingOrder(ScriptingObjectPtr self, int32_t value)
{
    // Only the low 16 bits of the script's int reach the canvas, so a value outside -32768 to
    // 32767 wraps: 40000 arrives as -25536.
    CanvasOf(self).SetSortingOrder(int16_t(value));
}
int32_t Canvas_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingLayerID(); }
void Canvas_Set_Custom_PropSortingLayerID(ScriptingObjectPtr self, int32_t value)
{
    CanvasOf(self).SetSortingLayerID(value);
}
ScriptingObjectPtr Canvas_CUSTOM_GetDefaultCanvasMaterial()
{
    return GetOrCreateScriptingWrapper(Canvas::GetDefaultCanvasMaterial());
}

// ---- OrvexEngine.CanvasGroup ----

float CanvasGroup_Get_Custom_PropAlpha(ScriptingObjectPtr self) { return GroupOf(self).GetAlpha(); }
void CanvasGroup_Set_Custom_PropAlpha(ScriptingObjectPtr self, float value) { GroupOf(self).SetAlpha(value); }
bool CanvasGroup_Get_Custom_PropInteractable(ScriptingObjectPtr self) { return GroupOf(self).GetInteractable(); }
bool CanvasGroup_Get_Custom_PropBlocksRaycasts(ScriptingObjectPtr self) { return GroupOf(self).GetBlocksRaycasts(); }
bool CanvasGroup_Get_Custom_PropIgnoreParentGroups(ScriptingObjectPtr self)
{
    return GroupOf(self).GetIgnoreParentGroups();
}

// ---- OrvexEngine.CanvasRenderer ----

void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CanvasRenderer& renderer = RendererOf(self);
    // Must stay ahead of the dereference below; self is resolved first, so a bad self is dealt
    // with before a missing colour.
    RequireScriptingArgument(color);
    renderer.SetColor(*color);
}
void CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, ColorRGBAf* color)
{
    CanvasRenderer& renderer = RendererOf(self);
    RequireScriptingArgument(color);
    *color = renderer.GetColor();
}
void CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping(ScriptingObjectPtr self, const Rectf* rect)
{
    CanvasRenderer& renderer = RendererOf(self);
    RequireScriptingArgument(rect);
    renderer.EnableRectClipping(*rect);
}
void CanvasRenderer_CUSTOM_DisableRectClipping(ScriptingObjectPtr self) { RendererOf(self).DisableRectClipping(); }
void CanvasRenderer_Set_Custom_PropHasPopInstruction(ScriptingObjectPtr self, bool value)
{
    RendererOf(self).SetHasPopInstruction(value);
}
int32_t CanvasRenderer_Get_Custom_PropMaterialCount(ScriptingObjectPtr self)
{
    return RendererOf(self).GetMaterialCount();
}
void CanvasRenderer_Set_Custom_PropMaterialCount(ScriptingObjectPtr self, int32_t value)
{
    RendererOf(self).SetMaterialCount(value);
}
void CanvasRenderer_CUSTOM_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    // A wrapper of another class reaches SetMaterial as null, not as a wrongly typed pointer. The
    // pop material, texture and mesh setters below pass their objects the same way.
    RendererOf(self).SetMaterial(Argument<Material>(material), index);
}
void CanvasRenderer_Set_Custom_PropPopMaterialCount(ScriptingObjectPtr self, int32_t value)
{
    RendererOf(self).SetPopMaterialCount(value);
}
void CanvasRenderer_CUSTOM_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererOf(self).SetPopMaterial(Argument<Material>(material), index);
}
void CanvasRenderer_CUSTOM_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    RendererOf(self).SetTexture(Argument<Texture>(texture));
}
void CanvasRenderer_CUSTOM_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    RendererOf(self).SetMesh(Argument<Mesh>(mesh));
}
void CanvasRenderer_CUSTOM_Clear(ScriptingObjectPtr self) { RendererOf(self).Clear(); }
bool CanvasRenderer_Get_Custom_PropCull(ScriptingObjectPtr self) { return RendererOf(self).GetCull(); }
void CanvasRenderer_Set_Custom_PropCull(ScriptingObjectPtr self, bool value) { RendererOf(self).SetCull(value); }
int32_t CanvasRenderer_Get_Custom_PropAbsoluteDepth(ScriptingObjectPtr self)
{
    return RendererOf(self).GetAbsoluteDepth();
}
bool CanvasRenderer_Get_Custom_PropHasMoved(ScriptingObjectPtr self) { return RendererOf(self).HasMoved(); }

// ---- OrvexEngine.UI.MaskAwareGraphic ----

namespace
{
/// Rows 0 and 1 of the world-to-canvas matrix as the product's left factors: term k is
/// (a[4k], a[4k+1]) twice, so one multiply serves two columns of the product. Formed once for
/// a run of targets.
struct CanvasRowPairs
{
    // Indexed by matrix column, since element (row, column) sits at a[4 * column + row]. term[3],
    // for example, holds (a[12], a[13], a[12], a[13]), the translation in x and y.
    __m128 term[4];
    explicit CanvasRowPairs(const OrvexEngine::Matrix4x4& worldToCanvas)
    {
        const float* a = worldToCanvas.Elements();
        for (int k = 0; k < 4; ++k)
            term[k] = _mm_setr_ps(a[4 * k], a[4 * k + 1], a[4 * k], a[4 * k + 1]);
    }
};

// An empty result stands for "no matrix": both callers turn it into a null pointer, and
// CullToClipRect then uses the local-to-world columns as they are.
std::optional<CanvasRowPairs> RowPairsOf(const OrvexEngine::Matrix4x4* worldToCanvas)
{
    if (!worldToCanvas)
        return std::nullopt;
    return CanvasRowPairs(*worldToCanvas);
}

/// Rows 0 and 1 of two columns of the product, lanes (first row 0, first row 1, second row 0,
/// second row 1): each lane the scalar sum a[row] b[4c] + a[row+4] b[4c+1] + a[row+8] b[4c+2]
/// + a[row+12] b[4c+3] in that order.
__m128 ProductColumnPair(const CanvasRowPairs& rows, __m128 first, __m128 second)
{
    // Interleaves the columns: low is (first0, second0, first1, second1) and high is (first2,
    // second2, first3, second3).
    const __m128 low = _mm_unpacklo_ps(first, second), high = _mm_unpackhi_ps(first, second);
    // Each t holds one row's element of both columns, doubled to face rows 0 and 1 of a term: t0
    // is (first0, first0, second0, second0), and t1 to t3 do the same for elements 1 to 3.
    const __m128 t0 = _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 t1 = _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 2, 2));
    const __m128 t2 = _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 t3 = _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 2, 2));
    // The nesting fixes the order of the additions. Regrouping them, say as two sums of two, could
    // round differently and change the resulting bits.
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(rows.term[0], t0), _mm_mul_ps(rows.term[1], t1)),
                                 _mm_mul_ps(rows.term[2], t2)),
                      _mm_mul_ps(rows.term[3], t3));
}

/// Inline in the run's loop: as a call it saved six registers and reloaded the row pairs for
/// every target.
__attribute__((always_inline)) inline int32_t
CullToClipRect(CanvasRenderer& target, ScriptingObjectPtr rectTransform, const CanvasRowPairs* worldToCanvas,
               const OrvexEngine::Rect* clipRect, bool validRect, bool setClipRect)
{
    namespace M = OrvexEngine;
    // Done before the HasMoved test, so a target that has not moved still receives the new clip
    // rectangle, or has its clipping turned off when the rectangle is not valid.
    if (setClipRect)
    {
        if (validRect)
            target.EnableRectClipping(M::ToNative(*clipRect));
        else
            target.DisableRectClipping();
    }
    // An unmoved target keeps its cull flag and skips the matrix work; its rect transform is not
    // even resolved.
    if (!target.HasMoved())
        return kClipTargetCullKept;
    // Stays true when the clip rectangle is not valid, so a moved target is then hidden without
    // any overlap test.
    bool cull = true;
    if (validRect)
    {
        // The script-level sums term by term (Matrix4x4's product, then its affine point map
        // at z 0), so the rectangle has the bits they gave it; only the two rows x and y come
        // from are formed, each lane of a register one element's scalar sum.
        auto& rect = *ResolveScriptingWrapper<Orvex::RectTransform>(rectTransform);
        const Rectf r = rect.GetRect();
        const float* b = rect.GetCachedLocalToWorldMatrix().GetPtr();
        const __m128 c0 = _mm_loadu_ps(b), c1 = _mm_loadu_ps(b + 4), c2 = _mm_loadu_ps(b + 8),
                     c3 = _mm_loadu_ps(b + 12);
        // Columns 0 and 1, then 2 and 3, each as (row 0, row 1).
        const __m128 m01 = worldToCanvas ? ProductColumnPair(*worldToCanvas, c0, c1) : _mm_movelh_ps(c0, c1);
        // With no matrix, movelh keeps the lower two lanes of each column, which are already rows
        // 0 and 1, in the layout ProductColumnPair returns.
        const __m128 m23 = worldToCanvas ? ProductColumnPair(*worldToCanvas, c2, c3) : _mm_movelh_ps(c2, c3);
        // Both corners at once, lanes (x0, y0, x1, y1): m0 x + m1 y + m2 0 + m3 in that order.
        const __m128 minCorner = _mm_loadu_ps(&r.x); // x, y, width, height
        // movehl brings width and height down to lanes 0 and 1. A rect of (10, 20, 100, 50) gives
        // (110, 70, 200, 100); the upper two lanes are by-products that nothing below reads.
        const __m128 maxCorner = _mm_add_ps(minCorner, _mm_movehl_ps(minCorner, minCorner));
        // Lanes are (x0, x0, x1, x1), and y below is (y0, y0, y1, y1). For the rect (10, 20, 100,
        // 50) that is (10, 10, 110, 110) and (20, 20, 70, 70).
        const __m128 x = _mm_shuffle_ps(minCorner, maxCorner, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(minCorner, maxCorner, _MM_SHUFFLE(1, 1, 1, 1));
        // The product with zero is not idle: adding it can turn -0 into +0, and an infinity in
        // column 2 becomes NaN. Dropping it would break the bit-for-bit match.
        const __m128 mapped = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_movelh_ps(m01, m01), x),
                                                               _mm_mul_ps(_mm_movehl_ps(m01, m01), y)),
                                                    _mm_mul_ps(_mm_movelh_ps(m23, m23), _mm_setzero_ps())),
                                         _mm_movehl_ps(m23, m23));
        // Far corner minus near corner, valid in lanes 0 and 1. A half turn maps corners (10, 20)
        // and (110, 70) to (-10, -20) and (-110, -70), so the size is (-100, -50). Such negative
        // sizes are why the overlap call below passes true.
        const __m128 size = _mm_sub_ps(_mm_movehl_ps(mapped, mapped), mapped);
        const M::Rect canvasRect{_mm_cvtss_f32(mapped), _mm_cvtss_f32(_mm_shuffle_ps(mapped, mapped, 1)),
                                 _mm_cvtss_f32(size), _mm_cvtss_f32(_mm_shuffle_ps(size, size, 1))};
        // A local copy, so the overlap call gets no pointer to the caller's rectangle, which a
        // whole run of targets shares.
        M::Rect clip = *clipRect;
        cull = !M::Rect_Overlaps(&clip, canvasRect, true);
    }
    // SetCull is reached only on a real change, and the return value reports that change, so
    // callers can rely on anything but kClipTargetCullKept meaning the flag was flipped.
    if (target.GetCull() == cull)
        return kClipTargetCullKept;
    target.SetCull(cull);
    return cull ? kClipTargetCullHidden : kClipTargetCullShown;
}

/// The lines the cull of the pair at pairs[at] reads, fetched ahead: each wrapper's native
/// object is read from the wrapper, itself fetched further ahead.
void PrefetchClipPair(ScriptingObjectPtr const* pairs, int32_t at)
{
    // Pairs lie flat in the array: the renderer at 2 * at, its rect transform at 2 * at + 1. A
    // wrapper with no native object is skipped here; the prefetch only warms the cache and decides
    // nothing.
    if (Object* renderer = GetCachedPtrFromScriptingObject(pairs[2 * at]))
        static_cast<CanvasRenderer*>(renderer)->PrefetchForClipping();
    if (Object* rect = GetCachedPtrFromScriptingObject(pairs[2 * at + 1]))
        static_cast<Orvex::RectTransform*>(rect)->PrefetchForCanvasRect();
}
} // namespace

// The form for a single target, where the caller chooses whether the clip rectangle is applied as
// well as tested. clipRect is read only when validRect is true.
int32_t MaskAwareGraphic_CUSTOM_INTERNAL_CALL_CullToClipRect(ScriptingObjectPtr renderer,
                                                             ScriptingObjectPtr rectTransform,
                                                             const OrvexEngine::Matrix4x4* worldToCanvas,
                                                             const OrvexEngine::Rect* clipRect,
                                                             bool validRect, bool setClipRect)
{
    // Held in a local because CullToClipRect takes a pointer into it, which must stay valid
    // through the call.
    const std::optional<CanvasRowPairs> rows = RowPairsOf(worldToCanvas);
    return CullToClipRect(RendererOf(renderer), rectTransform, rows ? &*rows : nullptr, clipRect, validRect,
                          setClipRect);
}

// Handles pairs in order and stops after the first target whose cull flag changes, returning how
// many were handled and the kind of change. With count 5 and a change at index 2 it returns 3,
// leaving pairs 3 and 4 untouched. A return equal to count can still carry a change at the last
// pair, so *change must be read too.
int32_t MaskAwareGraphic_CUSTOM_INTERNAL_CALL_SetClipRectsAndCull(ScriptingArrayPtr pairs, int32_t count,
                                                                  const OrvexEngine::Matrix4x4* worldToCanvas,
                                                                  const OrvexEngine::Rect* clipRect,
                                                                  bool validRect, int32_t* change)
{
    RequireScriptingArgument(pairs);
    RequireScriptingArgument(clipRect);
    RequireScriptingArgument(change);
    // Widened to 64 bits because count * 2 overflows a 32-bit int from 1073741824 on. An array of
    // 10 entries admits a count of up to 5.
    if (count < 0 || int64_t(count) * 2 > int64_t(quarn_array_length(pairs)))
        RaiseArgumentOutOfRangeException("count");
    ScriptingObjectPtr const* items = pairs->Data<ScriptingObjectPtr>();
    constexpr int32_t kAhead = 8;
    // Warms the first eight pairs, which the loop's own look-ahead, starting at i + 8, would never
    // reach.
    for (int32_t i = 0; i < count && i < kAhead; ++i)
        PrefetchClipPair(items, i);
    const std::optional<CanvasRowPairs> rows = RowPairsOf(worldToCanvas);
    *change = kClipTargetCullKept;
    for (int32_t i = 0; i < count; ++i)
    {
        // Two distances, because a native pointer can only be read once its wrapper is loaded.
        // Pair 16 has its wrappers fetched at i = 0 and its native objects at i = 8. The bound
        // also keeps the items[] reads inside the checked count.
        if (i + 2 * kAhead < count)
        {
            __builtin_prefetch(items[2 * (i + 2 * kAhead)]);
            __builtin_prefetch(items[2 * (i + 2 * kAhead) + 1]);
        }
        if (i + kAhead < count)
            PrefetchClipPair(items, i + kAhead);
        *change = CullToClipRect(RendererOf(items[2 * i]), items[2 * i + 1], rows ? &*rows : nullptr,
                                 clipRect, validRect, true);
        // Returns at once, so *change describes this target alone and is not overwritten by the
        // next one.
        if (*change != kClipTargetCullKept)
            return i + 1;
    }
    return count;
}

// ---- OrvexEngine.UI.Graphic ----

bool Graphic_CUSTOM_INTERNAL_CALL_QuadContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f* screenPoint,
                                                          ScriptingObjectPtr camera, GraphicQuadRecord* record)
{
    RequireScriptingArgument(screenPoint);
    RequireScriptingArgument(record);
    auto* transform = Argument<Orvex::RectTransform>(rect);
    // A null, destroyed or wrongly typed rect contains no point, and the record is left as it was.
    if (!transform)
        return false;
    // A write still pending on the chain has moved no version yet.
    const bool pending = transform->HasPendingChangesInChain();
    // The stored quad is reused only when nothing is pending, the record belongs to this transform
    // and its version has not moved.
    if (pending || record->transformID != transform->GetInstanceID() ||
        record->version != transform->GetChangeVersion())
    {
        // Marks the record as empty before its quad is overwritten. If a change is pending it
        // stays that way, so the next call computes the quad again instead of trusting a version
        // that does not yet reflect the write.
        record->transformID = 0;
        RectTransformUtility::GetWorldQuad(*transform, record->quad);
        // Recorded after the quad, whose rect may have been brought up to date.
        if (!pending)
        {
            record->transformID = transform->GetInstanceID();
            record->version = transform->GetChangeVersion();
        }
    }
    // The quad is in world space, so neither the point nor the camera is part of the record's key;
    // both may differ from call to call while the quad is reused.
    return RectTransformUtility::QuadContainsScreenPoint(record->quad, *screenPoint, Argument<Camera>(camera));
}

// ---- OrvexEngine.RectTransformUtility ----

bool RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect,
                                                                            const Vector2f* screenPoint,
                                                                            ScriptingObjectPtr camera)
{
    // Only the point is required. rect and camera may both go on as null, and the native function
    // decides what that means.
    RequireScriptingArgument(screenPoint);
    return RectTransformUtility::RectangleContainsScreenPoint(Argument<Orvex::RectTransform>(rect), *screenPoint,
                                                              Argument<Camera>(camera));
}
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr transform,
                                                                ScriptingObjectPtr canvas, Vector2f* result)
{
    RequireScriptingArgument(point);
    // Both pointers are checked before the adjustment runs, since the result is written straight
    // through this one; transform and canvas may be null.
    RequireScriptingArgument(result);
    *result = RectTransformUtility::PixelAdjustPoint(*point, Argument<Orvex::Transform>(transform),
                                                     Argument<Canvas>(canvas));
}
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas,
                                                               Rectf* result)
{
    RequireScriptingArgument(result);
    *result = RectTransformUtility::PixelAdjustRect(Argument<Orvex::RectTransform>(rect), Argument<Canvas>(canvas));
}
