#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Graphics/BaseCall.h"
#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterialCache.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ObsoleteNote.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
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

/// The clipping pass under way, if any: it keeps the canvas's world-to-local matrix.
ClipPassScope* s_ClipPass = nullptr;

/// The canvas's world-to-local matrix: the clipping pass's when it has it for this canvas,
/// else worked out into scratch (and kept by the pass).
const Matrix4x4* WorldToCanvas(Canvas* canvas, Matrix4x4& scratch)
{
    ClipPassScope* pass = s_ClipPass;
    if (pass && pass->canvas == canvas)
        return &pass->worldToCanvas;
    Matrix4x4& m = pass ? pass->worldToCanvas : scratch;
    m = Transform_get_worldToLocalMatrix(Component_get_transform(canvas));
    if (pass)
        pass->canvas = canvas;
    return &m;
}

/// Code other than the built-in culls may run next: it could move the canvas.
void ForgetPassCanvas()
{
    if (s_ClipPass)
        s_ClipPass->canvas = nullptr;
}

/// The has-moved test, the graphic's rectangle in its canvas's space (one product of the two
/// cached matrices), the overlap and the cull set, in one engine call, with the clip rectangle
/// set first when asked: each piece asked of the engine on its own cost most of a clipping pass.
using CullToClipRectFunction = int32_t (*)(CanvasRenderer*, RectTransform*, const Matrix4x4*, const Rect*,
                                           bool, bool);
ORVEX_INTERNAL_CALL_ACCESSOR(
    CullToClipRectCall,
    "OrvexEngine.UI.MaskAwareGraphic::INTERNAL_CALL_CullToClipRect(OrvexEngine.CanvasRenderer,"
    "OrvexEngine.RectTransform,OrvexEngine.Matrix4x4&,OrvexEngine.Rect&,System.Boolean,"
    "System.Boolean)",
    CullToClipRectFunction)
/// The same for a run of targets whose renderers and rect transforms lie side by side in
/// pairs, each with its clip rectangle set first, up to the first cull that changed: the count
/// done, that change in change.
using SetClipRectsAndCullFunction = int32_t (*)(QuarnArray*, int32_t, const Matrix4x4*, const Rect*, bool,
                                                int32_t*);
ORVEX_INTERNAL_CALL_ACCESSOR(
    SetClipRectsAndCullCall,
    "OrvexEngine.UI.MaskAwareGraphic::INTERNAL_CALL_SetClipRectsAndCull(OrvexEngine.Object[],System.Int32,"
    "OrvexEngine.Matrix4x4&,OrvexEngine.Rect&,System.Boolean,System.Int32&)",
    SetClipRectsAndCullFunction)
constexpr int32_t kCullKept = 0;
constexpr int32_t kCullHidden = 1;

/// Whether the target's implementation of the interface slot is fn; known is the last class
/// seen to have it, so a list of one class looks it up once.
bool ImplementsWith(QuarnObject* target, int32_t slot, QuarnMethodPointer fn, QuarnClass*& known)
{
    QuarnClass* k = target ? target->klass : nullptr;
    if (!k)
        return false;
    if (k == known)
        return true;
    if (quarn_find_interface_method(slot, QuarnClassOf<IClipTarget>, target).methodPointer != fn)
        return false;
    known = k;
    return true;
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

namespace
{
/// The built-in Cull up to its events: the change it made to the renderer's cull.
int32_t CullChange(MaskAwareGraphic* self, Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    Canvas* canvas = self->m_Canvas;
    if (IsNullObject(canvas))
    {
        // Looking the canvas up is dear: only for a renderer that moved, whose rectangle needs it.
        if (!CanvasRenderer_get_hasMoved(renderer))
            return kCullKept;
        canvas = Graphic_get_canvas(self);
    }
    Matrix4x4 scratch;
    const Matrix4x4* toCanvas = IsNullObject(canvas) ? nullptr : WorldToCanvas(canvas, scratch);
    return CullToClipRectCall()(renderer, Graphic_get_rectTransform(self), toCanvas, &clipRect, validRect,
                                false);
}

/// The built-in Cull's events for a change it made.
void AfterCullChange(MaskAwareGraphic* self, int32_t change)
{
    // Setting the state it has already does nothing.
    if (change == kCullKept)
        return;
    const bool cull = change == kCullHidden;
    ForgetPassCanvas();
    // The event may have been set to none by a script.
    if (self->m_OnCullingChanged)
        Events::SerializableEvent_Invoke<bool>(self->m_OnCullingChanged, cull);
    Graphic_MarkVerticesDirty(self);
}
} // namespace

void MaskAwareGraphic_Cull(MaskAwareGraphic* self, Rect clipRect, bool validRect)
{
    AfterCullChange(self, CullChange(self, clipRect, validRect));
}

ClipPassScope::ClipPassScope() : m_Outer(s_ClipPass)
{
    s_ClipPass = this;
}

ClipPassScope::~ClipPassScope()
{
    s_ClipPass = m_Outer;
}

namespace
{
/// The slot's built-in body called straight for a class known to have it, else the interface
/// call with the pass's canvas matrix dropped around it.
template <int32_t Slot, void (*BuiltIn)(MaskAwareGraphic*, Rect, bool)>
void CallClipSlot(ClipPassScope& pass, QuarnClass*& known, QuarnObject* target, Rect clipRect, bool validRect)
{
    if (ImplementsWith(target, Slot, reinterpret_cast<QuarnMethodPointer>(BuiltIn), known))
    {
        BuiltIn(static_cast<MaskAwareGraphic*>(target), clipRect, validRect);
        return;
    }
    pass.canvas = nullptr;
    quarn_call_interface<void>(Slot, QuarnClassOf<IClipTarget>, target, clipRect, validRect);
    pass.canvas = nullptr;
}
} // namespace

void ClipPassScope::Cull(QuarnObject* target, Rect clipRect, bool validRect)
{
    CallClipSlot<kCull, &MaskAwareGraphic_Cull>(*this, m_CullClass, target, clipRect, validRect);
}

void ClipPassScope::SetClipRect(QuarnObject* target, Rect clipRect, bool validRect)
{
    CallClipSlot<kSetClipRect, &MaskAwareGraphic_SetClipRect>(*this, m_SetClipRectClass, target, clipRect,
                                                              validRect);
}

namespace
{
/// The pairs of renderers and rect transforms a run hands to the engine, kept for the next
/// pass: grown to fit, emptied after each run so it holds no object alive.
QuarnArray* ClipPairs(int32_t pairs)
{
    static QuarnArray* s_Pairs = nullptr;
    static uint32_t s_Handle = 0;
    if (quarn_array_length(s_Pairs) < 2 * pairs)
    {
        if (s_Pairs)
            quarn_gc_handle_free(s_Handle);
        s_Pairs = quarn_array_new(QuarnClassOf<Object>, 2 * std::max(pairs, 16));
        s_Handle = quarn_gc_handle_new(s_Pairs, false);
    }
    return s_Pairs;
}
} // namespace

int32_t ClipPassScope::SetClipRectsAndCull(QuarnList* targets, Rect clipRect, bool validRect, int32_t& change)
{
    const auto cullBody = reinterpret_cast<QuarnMethodPointer>(&MaskAwareGraphic_Cull);
    const auto setBody = reinterpret_cast<QuarnMethodPointer>(&MaskAwareGraphic_SetClipRect);
    int32_t done = 0;
    change = kCullKept;
    while (done < targets->size && change == kCullKept)
    {
        // The run: built-in targets with their canvas found, all of one canvas.
        QuarnArray* pairs = ClipPairs(targets->size - done);
        Object** slots = pairs->Data<Object*>();
        Canvas* canvas = nullptr;
        int32_t count = 0;
        for (int32_t i = done; i < targets->size; ++i)
        {
            QuarnObject* target = QuarnListGet<QuarnObject*>(targets, i);
            if (!ImplementsWith(target, kCull, cullBody, m_CullClass) ||
                !ImplementsWith(target, kSetClipRect, setBody, m_SetClipRectClass))
                break;
            auto* graphic = static_cast<MaskAwareGraphic*>(target);
            if (IsNullObject(graphic->m_Canvas) || (canvas && graphic->m_Canvas != canvas))
                break;
            canvas = graphic->m_Canvas;
            slots[2 * count] = Graphic_get_canvasRenderer(graphic);
            slots[2 * count + 1] = Graphic_get_rectTransform(graphic);
            ++count;
        }
        if (count == 0)
            break;
        Matrix4x4 scratch;
        const Matrix4x4* toCanvas = WorldToCanvas(canvas, scratch);
        int32_t runChange = kCullKept;
        done += SetClipRectsAndCullCall()(pairs, count, toCanvas, &clipRect, validRect, &runChange);
        change = runChange;
        std::fill(slots, slots + 2 * count, nullptr);
    }
    return done;
}

void ClipPassScope::FinishCull(QuarnObject* target, int32_t change)
{
    AfterCullChange(static_cast<MaskAwareGraphic*>(target), change);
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
