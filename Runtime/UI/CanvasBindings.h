#pragma once
// The internal calls of OrvexEngine.Canvas, OrvexEngine.CanvasGroup, OrvexEngine.CanvasRenderer
// and OrvexEngine.RectTransformUtility (the vertex streams are in UIVertexStreams.h). An
// instance call on a null or destroyed wrapper raises NullReferenceException; object arguments
// that are null stay null. Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace OrvexEngine
{
struct Matrix4x4;
struct Rect;
} // namespace OrvexEngine

// ---- OrvexEngine.Canvas ----
int32_t Canvas_Get_Custom_PropRenderMode(ScriptingObjectPtr self);
bool Canvas_Get_Custom_PropIsRootCanvas(ScriptingObjectPtr self);
ScriptingObjectPtr Canvas_Get_Custom_PropWorldCamera(ScriptingObjectPtr self);
float Canvas_Get_Custom_PropScaleFactor(ScriptingObjectPtr self);
void Canvas_Set_Custom_PropScaleFactor(ScriptingObjectPtr self, float value);
float Canvas_Get_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self);
void Canvas_Set_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self, float value);
bool Canvas_Get_Custom_PropPixelPerfect(ScriptingObjectPtr self);
int32_t Canvas_Get_Custom_PropRenderOrder(ScriptingObjectPtr self);
bool Canvas_Get_Custom_PropOverrideSorting(ScriptingObjectPtr self);
void Canvas_Set_Custom_PropOverrideSorting(ScriptingObjectPtr self, bool value);
int32_t Canvas_Get_Custom_PropSortingOrder(ScriptingObjectPtr self);
/// Stored as a 16-bit value: 70000 becomes 4464.
void Canvas_Set_Custom_PropSortingOrder(ScriptingObjectPtr self, int32_t value);
int32_t Canvas_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self);
void Canvas_Set_Custom_PropSortingLayerID(ScriptingObjectPtr self, int32_t value);
ScriptingObjectPtr Canvas_CUSTOM_GetDefaultCanvasMaterial();

// ---- OrvexEngine.CanvasGroup ----
float CanvasGroup_Get_Custom_PropAlpha(ScriptingObjectPtr self);
void CanvasGroup_Set_Custom_PropAlpha(ScriptingObjectPtr self, float value);
bool CanvasGroup_Get_Custom_PropInteractable(ScriptingObjectPtr self);
bool CanvasGroup_Get_Custom_PropBlocksRaycasts(ScriptingObjectPtr self);
bool CanvasGroup_Get_Custom_PropIgnoreParentGroups(ScriptingObjectPtr self);

// ---- OrvexEngine.CanvasRenderer ----
void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color);
void CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, ColorRGBAf* color);
void CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping(ScriptingObjectPtr self, const Rectf* rect);
void CanvasRenderer_CUSTOM_DisableRectClipping(ScriptingObjectPtr self);
void CanvasRenderer_Set_Custom_PropHasPopInstruction(ScriptingObjectPtr self, bool value);
int32_t CanvasRenderer_Get_Custom_PropMaterialCount(ScriptingObjectPtr self);
void CanvasRenderer_Set_Custom_PropMaterialCount(ScriptingObjectPtr self, int32_t value);
void CanvasRenderer_CUSTOM_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index);
void CanvasRenderer_Set_Custom_PropPopMaterialCount(ScriptingObjectPtr self, int32_t value);
void CanvasRenderer_CUSTOM_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index);
void CanvasRenderer_CUSTOM_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void CanvasRenderer_CUSTOM_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
void CanvasRenderer_CUSTOM_Clear(ScriptingObjectPtr self);
bool CanvasRenderer_Get_Custom_PropCull(ScriptingObjectPtr self);
void CanvasRenderer_Set_Custom_PropCull(ScriptingObjectPtr self, bool value);
int32_t CanvasRenderer_Get_Custom_PropAbsoluteDepth(ScriptingObjectPtr self);
bool CanvasRenderer_Get_Custom_PropHasMoved(ScriptingObjectPtr self);

// ---- OrvexEngine.UI.MaskAwareGraphic ----
/// What a clip target's cull did to its renderer.
enum ClipTargetCullChange : int32_t
{
    kClipTargetCullKept = 0,
    kClipTargetCullHidden = 1,
    kClipTargetCullShown = 2,
};
/// The built-in clip target's cull in one call, after its SetClipRect when setClipRect is true
/// (rectangle clipping enabled with clipRect or, when not valid, disabled): nothing while the
/// renderer has not moved; else culled when the clip rectangle is invalid or misses the rect
/// transform's rectangle in the canvas's space (its local-to-world matrix after worldToCanvas,
/// when given), with the script-level arithmetic, and the cull set when it differs.
int32_t MaskAwareGraphic_CUSTOM_INTERNAL_CALL_CullToClipRect(ScriptingObjectPtr renderer,
                                                             ScriptingObjectPtr rectTransform,
                                                             const OrvexEngine::Matrix4x4* worldToCanvas,
                                                             const OrvexEngine::Rect* clipRect,
                                                             bool validRect, bool setClipRect);
/// The same for a run of built-in clip targets, each with its clip rectangle set first: pairs
/// holds each one's renderer and rect transform side by side. Stops after the first cull that
/// changed, whose change goes to change (else kept): the count of targets done.
int32_t MaskAwareGraphic_CUSTOM_INTERNAL_CALL_SetClipRectsAndCull(ScriptingArrayPtr pairs, int32_t count,
                                                                  const OrvexEngine::Matrix4x4* worldToCanvas,
                                                                  const OrvexEngine::Rect* clipRect,
                                                                  bool validRect, int32_t* change);

// ---- OrvexEngine.UI.Graphic ----
/// A graphic's record of its rect's world quad for its raycasts, kept in the graphic (as 72
/// bytes it never reads) and filled here: the quad as worked out under the rect transform's
/// instance ID (0: nothing recorded) and change version.
struct GraphicQuadRecord
{
    int32_t transformID;
    uint32_t version;
    RectTransformUtility::WorldQuad quad;
};
static_assert(sizeof(GraphicQuadRecord) == 72, "the size the managed Graphic keeps for it");
/// RectangleContainsScreenPoint over the recorded quad while the transform's change version
/// stands and no deferred write waits on its chain; else over the quad worked out again and
/// recorded.
bool Graphic_CUSTOM_INTERNAL_CALL_QuadContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f* screenPoint,
                                                          ScriptingObjectPtr camera, GraphicQuadRecord* record);

// ---- OrvexEngine.RectTransformUtility ----
bool RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect,
                                                                            const Vector2f* screenPoint,
                                                                            ScriptingObjectPtr camera);
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr transform,
                                                                ScriptingObjectPtr canvas, Vector2f* result);
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas,
                                                               Rectf* result);
