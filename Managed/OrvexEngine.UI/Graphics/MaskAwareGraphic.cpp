#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Graphics/BaseCall.h"
#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterialCache.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ObsoleteNote.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_NotUsedAnymore("Not used anymore.");

using BaseCullEvent = Events::SerializableEvent<bool>;

void CullStateChangedEvent_ctor(CullStateChangedEvent* self)
{
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<BaseCullEvent>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

enum ClipTargetSlot
{
    kRefreshClipParent,
    kRectTransform,
    kCull,
    kSetClipRect,
};

Transform* TransformOf(MaskAwareGraphic* self)
{
    return Component_get_transform(self);
}

/// The graphic's rectangle in its canvas's space, for the overlap with the clip rectangle: one
/// product of the two cached matrices, where a walk up the hierarchy per corner each way cost
/// most of a clipping pass.
ClipPassScope* s_ClipPass = nullptr;

/// The canvas's world-to-local matrix: the clipping pass's when it has it for this canvas.
Matrix4x4 WorldToCanvas(Canvas* canvas)
{
    ClipPassScope* pass = s_ClipPass;
    if (pass && pass->canvas == canvas)
        return pass->worldToCanvas;
    const Matrix4x4 m = Transform_get_worldToLocalMatrix(Component_get_transform(canvas));
    if (pass)
    {
        pass->canvas = canvas;
        pass->worldToCanvas = m;
    }
    return m;
}

/// Code other than the built-in culls may run next: it could move the canvas.
void ForgetPassCanvas()
{
    if (s_ClipPass)
        s_ClipPass->canvas = nullptr;
}

Rect RootCanvasRect(MaskAwareGraphic* self)
{
    RectTransform* rectTransform = Graphic_get_rectTransform(self);
    const Rect r = RectTransform_get_rect(rectTransform);
    Matrix4x4 toCanvas = Transform_get_localToWorldMatrix(rectTransform);
    Canvas* canvas = Graphic_get_canvas(self);
    if (!IsNullObject(canvas))
        toCanvas = Matrix4x4_op_Multiply(WorldToCanvas(canvas), toCanvas);
    const Vector3 min = Matrix4x4_MultiplyPointAffine(&toCanvas, Vector3{r.m_XMin, r.m_YMin, 0});
    const Vector3 max =
        Matrix4x4_MultiplyPointAffine(&toCanvas, Vector3{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0});
    return Rect{min.x, min.y, max.x - min.x, max.y - min.y};
}

/// Enable and the hierarchy hooks: the base's work, then the stencil depth and clip parent
/// looked at again.
template <const char* Hook> void RefreshAfterBase(MaskAwareGraphic* self)
{
    CallBaseHook(QuarnClassOf<Graphic>, Hook, self);
    self->m_ShouldRecalculateStencil = true;
    MaskAwareGraphic_RefreshClipParent(self);
    Graphic_MarkMaterialDirty(self);
}
constexpr char kOnEnable[] = "OnEnable";
constexpr char kOnTransformParentChanged[] = "OnTransformParentChanged";
constexpr char kOnCanvasHierarchyChanged[] = "OnCanvasHierarchyChanged";

void MaskedOnDisable(MaskAwareGraphic* self)
{
    CallBaseHook(QuarnClassOf<Graphic>, "OnDisable", self);
    self->m_ShouldRecalculateStencil = true;
    Graphic_MarkMaterialDirty(self);
    MaskAwareGraphic_RefreshClipParent(self);
    StencilMaterialCache_Remove(self->m_MaskMaterial);
    self->m_MaskMaterial = nullptr;
}
void ParentMaskChanged(MaskAwareGraphic*) {}
} // namespace

void IClipTarget_RefreshClipParent(QuarnObject* target)
{
    quarn_call_interface<void>(kRefreshClipParent, QuarnClassOf<IClipTarget>, target);
}
RectTransform* IClipTarget_get_rectTransform(QuarnObject* target)
{
    return quarn_call_interface<RectTransform*>(kRectTransform, QuarnClassOf<IClipTarget>, target);
}
void IClipTarget_Cull(QuarnObject* target, Rect clipRect, bool validRect)
{
    quarn_call_interface<void>(kCull, QuarnClassOf<IClipTarget>, target, clipRect, validRect);
}
void IClipTarget_SetClipRect(QuarnObject* target, Rect clipRect, bool validRect)
{
    quarn_call_interface<void>(kSetClipRect, QuarnClassOf<IClipTarget>, target, clipRect, validRect);
}
void IMaskTarget_RefreshStencil(QuarnObject* target)
{
    quarn_call_interface<void>(0, QuarnClassOf<IMaskTarget>, target);
}

CullStateChangedEvent* NewCullStateChangedEvent()
{
    auto* event = static_cast<CullStateChangedEvent*>(quarn_object_new(QuarnClassOf<CullStateChangedEvent>));
    CullStateChangedEvent_ctor(event);
    return event;
}

void MaskAwareGraphic_ctor(MaskAwareGraphic* self)
{
    Graphic_ctor(self);
    self->m_ShouldRecalculateStencil = true;
    self->m_Maskable = true;
    self->m_OnCullingChanged = NewCullStateChangedEvent();
}

bool MaskAwareGraphic_get_maskable(MaskAwareGraphic* self)
{
    return self->m_Maskable;
}
void MaskAwareGraphic_set_maskable(MaskAwareGraphic* self, bool value)
{
    if (value == self->m_Maskable)
        return;
    self->m_Maskable = value;
    self->m_ShouldRecalculateStencil = true;
    Graphic_MarkMaterialDirty(self);
}
CullStateChangedEvent* MaskAwareGraphic_get_onCullingChanged(MaskAwareGraphic* self)
{
    return self->m_OnCullingChanged;
}
void MaskAwareGraphic_set_onCullingChanged(MaskAwareGraphic* self, CullStateChangedEvent* value)
{
    self->m_OnCullingChanged = value;
}

Material* MaskAwareGraphic_AdjustMaterial(MaskAwareGraphic* self, Material* baseMaterial)
{
    if (self->m_ShouldRecalculateStencil)
    {
        Transform* t = TransformOf(self);
        self->m_StencilValue =
            self->m_Maskable ? MaskSearch_StencilDepthOf(t, MaskSearch_FindSortingRootCanvas(t)) : 0;
        self->m_ShouldRecalculateStencil = false;
    }
    if (self->m_StencilValue > 0 && IsNullObject(Component_GetComponent<Mask>(self)))
    {
        // Past 30 masks the bits no longer fit; the stencil buffer has 8 anyway.
        const int32_t bits = (1 << std::min<int32_t>(self->m_StencilValue, 30)) - 1;
        Material* next = StencilMaterialCache_Add(baseMaterial, bits, StencilOp::Keep, StencilCompare::Equal,
                                                  kColorMaskAll, bits, 0);
        StencilMaterialCache_Remove(self->m_MaskMaterial);
        self->m_MaskMaterial = next;
        return next;
    }
    // Nothing above tests the stencil any more: the copy is no longer needed.
    StencilMaterialCache_Remove(self->m_MaskMaterial);
    self->m_MaskMaterial = nullptr;
    return baseMaterial;
}

void MaskAwareGraphic_Cull(MaskAwareGraphic* self, Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    if (!CanvasRenderer_get_hasMoved(renderer))
        return;
    const bool cull = !validRect || !Rect_Overlaps(&clipRect, RootCanvasRect(self), true);
    // Setting the state it has already does nothing.
    if (CanvasRenderer_get_cull(renderer) == cull)
        return;
    CanvasRenderer_set_cull(renderer, cull);
    ForgetPassCanvas();
    // The event may have been set to none by a script.
    if (self->m_OnCullingChanged)
        Events::SerializableEvent_Invoke<bool>(self->m_OnCullingChanged, cull);
    Graphic_MarkVerticesDirty(self);
}

ClipPassScope::ClipPassScope() : m_Outer(s_ClipPass)
{
    s_ClipPass = this;
}

ClipPassScope::~ClipPassScope()
{
    s_ClipPass = m_Outer;
}

void ClipPassScope::Cull(QuarnObject* target, Rect clipRect, bool validRect)
{
    QuarnClass* k = target ? target->klass : nullptr;
    if (!k || k != m_BuiltInClass)
    {
        const QuarnVirtualInvokeData cull = quarn_find_interface_method(kCull, QuarnClassOf<IClipTarget>, target);
        if (cull.methodPointer == reinterpret_cast<QuarnMethodPointer>(&MaskAwareGraphic_Cull))
            m_BuiltInClass = k;
    }
    if (k && k == m_BuiltInClass)
    {
        IClipTarget_Cull(target, clipRect, validRect);
        return;
    }
    canvas = nullptr;
    IClipTarget_Cull(target, clipRect, validRect);
    canvas = nullptr;
}

void MaskAwareGraphic_SetClipRect(MaskAwareGraphic* self, Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    if (validRect)
        CanvasRenderer_EnableRectClipping(renderer, clipRect);
    else
        CanvasRenderer_DisableRectClipping(renderer);
}

void MaskAwareGraphic_RefreshClipParent(MaskAwareGraphic* self)
{
    RectMask2D* next =
        self->m_Maskable && UIComponent_IsActive(self) ? MaskSearch_FindClipMaskFor(self) : nullptr;
    if (next != self->m_ParentMask && !IsNullObject(self->m_ParentMask))
        RectMask2D_UnregisterClipTarget(self->m_ParentMask, self);
    if (next)
        RectMask2D_RegisterClipTarget(next, self);
    self->m_ParentMask = next;
}

void MaskAwareGraphic_RefreshStencil(MaskAwareGraphic* self)
{
    self->m_ShouldRecalculateStencil = true;
    Graphic_MarkMaterialDirty(self);
}

void DeclareClipTargetInterfaces(QuarnImage* image)
{
    QuarnDeclareInterface<IClipTarget>(image, "OrvexEngine.UI", "IClipTarget")
        .Abstract("RefreshClipParent", QuarnTypeRefOf<void>(), {})
        .Abstract("get_rectTransform", QuarnTypeRefOf<RectTransform*>(), {})
        .Abstract("Cull", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<Rect>(), QuarnTypeRefOf<bool>()})
        .Abstract("SetClipRect", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<Rect>(), QuarnTypeRefOf<bool>()});
    QuarnDeclareInterface<IMaskTarget>(image, "OrvexEngine.UI", "IMaskTarget")
        .Abstract("RefreshStencil", QuarnTypeRefOf<void>(), {});
}

void DeclareMaskAwareGraphic(QuarnImage* image)
{
    s_NotUsedAnymore.Declare();
    QuarnClass* graphic = QuarnDeclareClass<MaskAwareGraphic>(image, "OrvexEngine.UI", "MaskAwareGraphic")
                              .Parent(QuarnClassOf<Graphic>)
                              .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
                              .Interface(QuarnClassOf<IClipTarget>)
                              .Interface(QuarnClassOf<IMaskTarget>)
                              .Interface(QuarnClassOf<IRenderMaterialModifier>);
    QuarnDeclareClass<CullStateChangedEvent>(image, "OrvexEngine.UI",
                                             "MaskAwareGraphic/CullStateChangedEvent")
        .DeclaringClass(graphic)
        .Parent(QuarnClassOf<BaseCullEvent>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &CullStateChangedEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    const uint32_t hidden = kQuarnFieldPrivate;
    QuarnClassBuilder(graphic)
        .Field("m_ShouldRecalculateStencil", &MaskAwareGraphic::m_ShouldRecalculateStencil, hidden)
        .Field("m_MaskMaterial", &MaskAwareGraphic::m_MaskMaterial, hidden)
        .Field("m_ParentMask", &MaskAwareGraphic::m_ParentMask, hidden)
        .Field("m_Maskable", &MaskAwareGraphic::m_Maskable, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_OnCullingChanged", &MaskAwareGraphic::m_OnCullingChanged, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_StencilValue", &MaskAwareGraphic::m_StencilValue, hidden)
        .Method(".ctor", &MaskAwareGraphic_ctor,
                kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_maskable", &MaskAwareGraphic_get_maskable)
        .Method("set_maskable", &MaskAwareGraphic_set_maskable)
        .Method("get_onCullingChanged", &MaskAwareGraphic_get_onCullingChanged)
        .Method("set_onCullingChanged", &MaskAwareGraphic_set_onCullingChanged)
        .Virtual("ModifyRenderMaterial", &MaskAwareGraphic_AdjustMaterial,
                 kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("Cull", &MaskAwareGraphic_Cull, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("SetClipRect", &MaskAwareGraphic_SetClipRect, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("RefreshClipParent", &MaskAwareGraphic_RefreshClipParent,
                 kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("RefreshStencil", &MaskAwareGraphic_RefreshStencil, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("OnEnable", &RefreshAfterBase<kOnEnable>, kQuarnMethodFamily)
        .Virtual("OnDisable", &MaskedOnDisable, kQuarnMethodFamily)
        .Virtual("OnTransformParentChanged", &RefreshAfterBase<kOnTransformParentChanged>, kQuarnMethodFamily)
        .Virtual("OnCanvasHierarchyChanged", &RefreshAfterBase<kOnCanvasHierarchyChanged>, kQuarnMethodFamily)
        .Method("OnParentMaskChanged", &ParentMaskChanged)
        .MemberAttribute(quarn_corlib().obsoleteAttributeClass, &ObsoleteNote<s_NotUsedAnymore>);
}
} // namespace OrvexEngine::UI
