/*
 * Clips the UI elements below a rectangle and culls those outside it. Enabling the mask registers
 * it as a clipping provider and has the clip targets below look for their mask again; targets then
 * join through RegisterClipTarget. ApplyClipping gathers the enclosing masks when they may have
 * changed, works out one clip rectangle in canvas space and passes it to the targets before
 * culling them. The last rectangle and its validity are stored, so a target that joins between
 * passes gets them at once.
 */
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"

#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"
#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kRectMaskMenuPath[] = "UI/2D Rect Mask";

QuarnArray* NewCorners()
{
    return quarn_array_new(QuarnClassOf<Vector3>, 4);
}

// Both corner arrays are made once and overwritten by every GetCanvasRect call, which saves an
// allocation for each query.
void RectClipCalculator_ctor(RectClipCalculator* self)
{
    self->m_WorldCorners = NewCorners();
    self->m_CanvasCorners = NewCorners();
}

void RectMaskOnEnable(RectMask2D* self)
{
    // The mask list may be out of date after a time disabled, and disabling empties it, so the
    // next ApplyClipping must search again.
    self->m_ShouldRecalculateClipRects = true;
    ClippingProviderRegistry_RegisterClippingProvider(self);
    MaskSearch_OnRectMaskChanged(self);
}
void RectMaskOnDisable(RectMask2D* self)
{
    // Both lists are emptied before the targets below are told to search again. A target that
    // unregisters during that search is then no longer found, which UnregisterClipTarget allows
    // for.
    quarn_list_clear(self->m_ClipTargets);
    quarn_list_clear(self->m_Clippers);
    ClippingProviderRegistry_UnregisterClippingProvider(self);
    MaskSearch_OnRectMaskChanged(self);
}
void RectMaskOnHierarchyChanged(RectMask2D* self)
{
    // Only raises the flag: several hierarchy changes before the next ApplyClipping cost one
    // search together.
    self->m_ShouldRecalculateClipRects = true;
}

// A linear search by reference; -1 means that the target is not registered.
int32_t ClipTargetIndex(QuarnList* list, QuarnObject* item)
{
    for (int32_t i = 0; i < list->size; ++i)
        if (QuarnListGet<QuarnObject*>(list, i) == item)
            return i;
    return -1;
}

// Exact equality is wanted, as any change, however small, has to reach the targets.
bool SameClipRect(const Rect& a, const Rect& b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}
} // namespace

RectClipCalculator* NewRectClipCalculator()
{
    auto* calculator = static_cast<RectClipCalculator*>(quarn_object_new(QuarnClassOf<RectClipCalculator>));
    RectClipCalculator_ctor(calculator);
    return calculator;
}

Rect RectClipCalculator_GetCanvasRect(RectClipCalculator* self, RectTransform* t, Canvas* canvas)
{
    RectTransform_GetWorldCorners(t, self->m_WorldCorners);
    Transform* space = Component_get_transform(canvas);
    const Vector3* world = self->m_WorldCorners->Data<Vector3>();
    Vector3* local = self->m_CanvasCorners->Data<Vector3>();
    for (int i = 0; i < 4; ++i)
        local[i] = Transform_InverseTransformPoint(space, world[i]);
    // Corners 0 and 2 are opposite ones, so they give both origin and size: (-50, -20) and (50,
    // 20) become a rectangle at (-50, -20), 100 wide and 40 high.
    return Rect{local[0].x, local[0].y, local[2].x - local[0].x, local[2].y - local[0].y};
}

void RectMask2D_ctor(RectMask2D* self)
{
    self->m_VertexClipper = NewRectClipCalculator();
    // The lists are created with their exact element classes, matching the field types declared in
    // DeclareRectMask2D.
    self->m_ClipTargets = quarn_list_new(quarn_list_class(QuarnClassOf<IClipTarget>), 0);
    self->m_Clippers = quarn_list_new(quarn_list_class(QuarnClassOf<RectMask2D>), 0);
    self->m_LastClipRectCanvasSpace = Rect{0, 0, 0, 0};
}

Rect RectMask2D_get_canvasRect(RectMask2D* self)
{
    QuarnList* canvases = ListRecycler<Canvas>::Get();
    GameObject_GetComponentsInParent<Canvas>(Component_RequireGameObject(self), false, canvases);
    // The canvas is copied out before the list goes back to the pool, after which its contents may
    // no longer be read.
    Canvas* canvas = canvases->size > 0 ? QuarnListGet<Canvas*>(canvases, 0) : nullptr;
    ListRecycler<Canvas>::Release(canvases);
    // Without a canvas there is no space to measure in, so the result is an empty rectangle.
    if (IsNullObject(canvas))
        return Rect{0, 0, 0, 0};
    return RectClipCalculator_GetCanvasRect(self->m_VertexClipper, RectMask2D_get_rectTransform(self),
                                            canvas);
}

RectTransform* RectMask2D_get_rectTransform(RectMask2D* self)
{
    // Looked up on first use and kept; a reference that has become null is looked up again.
    if (IsNullObject(self->m_RectTransform))
        self->m_RectTransform = Component_GetComponent<RectTransform>(self);
    return self->m_RectTransform;
}

bool RectMask2D_AcceptsRaycastAt(RectMask2D* self, Vector2 screenPoint, Camera* eventCamera)
{
    // An inactive mask clips nothing, so it must not block raycasts either.
    if (!UIComponent_IsActive(self))
        return true;
    return RectTransformUtility_RectangleContainsScreenPoint(RectMask2D_get_rectTransform(self), screenPoint,
                                                             eventCamera);
}

void RectMask2D_ApplyClipping(RectMask2D* self)
{
    // The climb through the parents is done only after a change. The rectangle below is still
    // worked out on every pass, because masks can move without any hierarchy change.
    if (self->m_ShouldRecalculateClipRects)
    {
        MaskSearch_CollectClipMasks(self, self->m_Clippers);
        self->m_ShouldRecalculateClipRects = false;
    }
    bool valid = false;
    const Rect clipRect = ClipRectUtility_FindCullAndClipRect(self->m_Clippers, &valid);
    QuarnList* targets = self->m_ClipTargets;
    // Spans both the rectangle and the cull loops, so that targets on the same canvas can share
    // its matrix across them.
    ClipPassScope pass;
    int32_t culled = 0; // the targets before it have had their cull
    // With an unchanged rectangle this block is skipped and culled stays 0, so every target still
    // gets its cull below; it may have moved by itself.
    if (!SameClipRect(clipRect, self->m_LastClipRectCanvasSpace))
    {
        // Built-in targets take their rectangle and their cull together, up to the first that
        // may run code of its own (another class, a changed cull's events): from there every
        // target takes its rectangle first and the culls follow, as each target gets them.
        int32_t change = 0;
        // Say there are ten targets and the fourth changes its cull state: culled becomes 4,
        // targets 4 to 9 get their rectangle in the loop, FinishCull handles target 3, and the
        // last loop culls 4 to 9.
        culled = pass.SetClipRectsAndCull(targets, clipRect, valid, change);
        for (int32_t i = culled; i < targets->size; ++i)
            pass.SetClipRect(QuarnListGet<QuarnObject*>(targets, i), clipRect, valid);
        // Stored before FinishCull raises any event: a listener that registers a target makes
        // RegisterClipTarget read these two fields, which must already hold the new values.
        self->m_LastClipRectCanvasSpace = clipRect;
        self->m_LastClipRectValid = valid;
        // A change is always that of the last target done, so culled is at least 1 here and the
        // index is valid.
        if (change != 0)
            pass.FinishCull(QuarnListGet<QuarnObject*>(targets, culled - 1), change);
    }
    // The size is read again on each turn, because a cull can run other code that adds or removes
    // targets.
    for (int32_t i = culled; i < targets->size; ++i)
        pass.Cull(QuarnListGet<QuarnObject*>(targets, i), self->m_LastClipRectCanvasSpace,
                  self->m_LastClipRectValid);
}

void RectMask2D_RegisterClipTarget(RectMask2D* self, QuarnObject* clipTarget)
{
    // Registering twice keeps one entry, but the rectangle and the cull are applied again each
    // time.
    if (ClipTargetIndex(self->m_ClipTargets, clipTarget) < 0)
        QuarnListAdd(self->m_ClipTargets, clipTarget);
    // Applied at once with the result of the last pass, since ApplyClipping hands out rectangles
    // only when they change and a newcomer would otherwise wait for that.
    IClipTarget_SetClipRect(clipTarget, self->m_LastClipRectCanvasSpace, self->m_LastClipRectValid);
    IClipTarget_Cull(clipTarget, self->m_LastClipRectCanvasSpace, self->m_LastClipRectValid);
}

void RectMask2D_UnregisterClipTarget(RectMask2D* self, QuarnObject* clipTarget)
{
    // Passing false for validity withdraws the clip rectangle. This happens even for a target no
    // longer in the list, as after OnDisable has emptied it.
    IClipTarget_SetClipRect(clipTarget, Rect{0, 0, 0, 0}, false);
    const int32_t at = ClipTargetIndex(self->m_ClipTargets, clipTarget);
    if (at >= 0)
        quarn_list_remove_at(self->m_ClipTargets, at);
}

void DeclareRectClipCalculator(QuarnImage* image)
{
    // The corner fields are declared by offset with an explicit array class, because a plain
    // QuarnArray pointer does not name its element type.
    QuarnDeclareClass<RectClipCalculator>(image, "OrvexEngine.UI", "RectClipCalculator")
        .Field("m_WorldCorners", QUARN_OFFSETOF(RectClipCalculator, m_WorldCorners),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<Vector3>, 1)), kQuarnFieldPrivate)
        .Field("m_CanvasCorners", QUARN_OFFSETOF(RectClipCalculator, m_CanvasCorners),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<Vector3>, 1)), kQuarnFieldPrivate)
        .Method(".ctor", &RectClipCalculator_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("GetCanvasRect", &RectClipCalculator_GetCanvasRect);
}

void DeclareRectMask2D(QuarnImage* image)
{
    QuarnClass* targets = quarn_list_class(QuarnClassOf<IClipTarget>);
    // The list of masks closes over the class itself, which must exist first.
    QuarnClassBuilder mask = QuarnDeclareClass<RectMask2D>(image, "OrvexEngine.UI", "RectMask2D");
    QuarnClass* masks = quarn_list_class(QuarnClassOf<RectMask2D>);
    // The remaining declarations go through the saved builder. OnTransformParentChanged and
    // OnCanvasHierarchyChanged share one handler, as either can change which masks enclose this
    // one.
    mask.Parent(QuarnClassOf<UIComponent>)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kRectMaskMenuPath>)
        .Interface(QuarnClassOf<IClippingProvider>)
        .Interface(QuarnClassOf<IClipRectSource>)
        .Interface(QuarnClassOf<IRaycastLocationFilter>)
        .Field("m_VertexClipper", &RectMask2D::m_VertexClipper, kQuarnFieldPrivate)
        .Field("m_RectTransform", &RectMask2D::m_RectTransform, kQuarnFieldPrivate)
        .Field("m_ClipTargets", QUARN_OFFSETOF(RectMask2D, m_ClipTargets), QuarnTypeRefOfClass(targets),
               kQuarnFieldPrivate)
        .Field("m_ShouldRecalculateClipRects", &RectMask2D::m_ShouldRecalculateClipRects, kQuarnFieldPrivate)
        .Field("m_Clippers", QUARN_OFFSETOF(RectMask2D, m_Clippers), QuarnTypeRefOfClass(masks),
               kQuarnFieldPrivate)
        .Field("m_LastClipRectCanvasSpace", &RectMask2D::m_LastClipRectCanvasSpace, kQuarnFieldPrivate)
        .Field("m_LastClipRectValid", &RectMask2D::m_LastClipRectValid, kQuarnFieldPrivate)
        .Method(".ctor", &RectMask2D_ctor,
                kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("get_canvasRect", &RectMask2D_get_canvasRect, kQuarnMethodPublic | kQuarnMethodFinal)
        .Method("get_rectTransform", &RectMask2D_get_rectTransform)
        .Virtual("AcceptsRaycastAt", &RectMask2D_AcceptsRaycastAt, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("ApplyClipping", &RectMask2D_ApplyClipping, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("OnEnable", &RectMaskOnEnable, kQuarnMethodFamily)
        .Virtual("OnDisable", &RectMaskOnDisable, kQuarnMethodFamily)
        .Virtual("OnTransformParentChanged", &RectMaskOnHierarchyChanged, kQuarnMethodFamily)
        .Virtual("OnCanvasHierarchyChanged", &RectMaskOnHierarchyChanged, kQuarnMethodFamily)
        .Method("RegisterClipTarget", &RectMask2D_RegisterClipTarget)
        .Method("UnregisterClipTarget", &RectMask2D_UnregisterClipTarget);
}
} // namespace OrvexEngine::UI
