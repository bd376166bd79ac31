#pragma once
// OrvexEngine.UI.MaskAwareGraphic: the base of the graphics that masks affect. It draws with a
// stencil-testing copy of its material matching the number of masks above it, takes the clip
// rectangle of the nearest rect mask and is culled when it lies wholly outside that rectangle.
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/Matrix4x4.h"

namespace OrvexEngine::UI
{
/// Slots: RefreshClipParent(), get_rectTransform, Cull(rect, valid), SetClipRect(rect, valid).
struct IClipTarget;
/// One slot: RefreshStencil().
struct IMaskTarget;

void IClipTarget_RefreshClipParent(QuarnObject* target);
RectTransform* IClipTarget_get_rectTransform(QuarnObject* target);
void IClipTarget_Cull(QuarnObject* target, Rect clipRect, bool validRect);
void IClipTarget_SetClipRect(QuarnObject* target, Rect clipRect, bool validRect);
void IMaskTarget_RefreshStencil(QuarnObject* target);

/// Fired with the new cull state.
struct CullStateChangedEvent : Events::SerializableEvent<bool>
{
};
CullStateChangedEvent* NewCullStateChangedEvent();

struct MaskAwareGraphic : Graphic
{
    bool m_ShouldRecalculateStencil;
    Material* m_MaskMaterial; ///< held through StencilMaterialCache
    RectMask2D* m_ParentMask;
    bool m_Maskable;
    CullStateChangedEvent* m_OnCullingChanged;
    int32_t m_StencilValue; ///< enclosing masks; valid while m_ShouldRecalculateStencil is false
};

/// One mask's clipping loops: while it lasts, the built-in Cull works out a canvas's
/// world-to-local matrix once and keeps it for the next target of the same canvas. Whatever may
/// run code of its own in between (another class's Cull or SetClipRect, an event, a listener)
/// drops it first. The built-in implementations are called straight, as the interface would.
class ClipPassScope
{
public:
    ClipPassScope();
    ~ClipPassScope();
    ClipPassScope(const ClipPassScope&) = delete;
    ClipPassScope& operator=(const ClipPassScope&) = delete;

    /// Culls target: the built-in Cull with the pass's canvas matrix, any other with it dropped
    /// before and after.
    void Cull(QuarnObject* target, Rect clipRect, bool validRect);
    /// Gives target its clip rectangle, any other class than the built-in with the matrix dropped.
    void SetClipRect(QuarnObject* target, Rect clipRect, bool validRect);
    void FinishCull(QuarnObject* target, int32_t change);
    /// From the first target on, while each has the built-in SetClipRect and Cull and its canvas
    /// found: its clip rectangle and its cull, in one engine call for each run of them on one
    /// canvas, up to the first whose cull changed. The count done; the last one's change (0
    /// none) in change, whose events wait for FinishCull.
    int32_t SetClipRectsAndCull(QuarnList* targets, Rect clipRect, bool validRect, int32_t& change);

    Canvas* canvas = nullptr;
    Matrix4x4 worldToCanvas{};

private:
    ClipPassScope* m_Outer;
    QuarnClass* m_CullClass = nullptr;        ///< the last class seen to cull with the built-in Cull
    QuarnClass* m_SetClipRectClass = nullptr; ///< and the last one seen with the built-in SetClipRect
};

/// The base constructor derived graphics run.
void MaskAwareGraphic_ctor(MaskAwareGraphic* self);
bool MaskAwareGraphic_get_maskable(MaskAwareGraphic* self);
void MaskAwareGraphic_set_maskable(MaskAwareGraphic* self, bool value);
CullStateChangedEvent* MaskAwareGraphic_get_onCullingChanged(MaskAwareGraphic* self);
void MaskAwareGraphic_set_onCullingChanged(MaskAwareGraphic* self, CullStateChangedEvent* value);
/// The stencil-testing copy under masks, else base; a graphic with its own Mask gets base.
Material* MaskAwareGraphic_AdjustMaterial(MaskAwareGraphic* self, Material* baseMaterial);
/// Only when the renderer has moved: culled when the rectangle is invalid or misses the graphic.
void MaskAwareGraphic_Cull(MaskAwareGraphic* self, Rect clipRect, bool validRect);
void MaskAwareGraphic_SetClipRect(MaskAwareGraphic* self, Rect clipRect, bool validRect);
/// Moves the graphic to the rect mask that now clips it (none when inactive or not maskable).
void MaskAwareGraphic_RefreshClipParent(MaskAwareGraphic* self);
void MaskAwareGraphic_RefreshStencil(MaskAwareGraphic* self);

void DeclareClipTargetInterfaces(QuarnImage* image);
void DeclareMaskAwareGraphic(QuarnImage* image);
} // namespace OrvexEngine::UI
