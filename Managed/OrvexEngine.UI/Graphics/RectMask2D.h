#pragma once
// OrvexEngine.UI.RectMask2D: clips the graphics below it to the overlap of its rectangle with
// those of the rect masks above it (up to the nearest canvas), once per canvas update, and
// culls those that lie wholly outside. RectClipCalculator turns a rect transform into a
// rectangle in a canvas's space.
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
struct RectClipCalculator : QuarnObject
{
    QuarnArray* m_WorldCorners;  ///< 4 Vector3
    QuarnArray* m_CanvasCorners; ///< 4 Vector3
};
RectClipCalculator* NewRectClipCalculator();
/// From corner 0, sized to corner 2, of the transform's world corners in the canvas's space.
Rect RectClipCalculator_GetCanvasRect(RectClipCalculator* self, RectTransform* t, Canvas* canvas);

struct RectMask2D : UIComponent
{
    RectClipCalculator* m_VertexClipper;
    RectTransform* m_RectTransform;
    QuarnList* m_ClipTargets; ///< of IClipTarget
    bool m_ShouldRecalculateClipRects;
    QuarnList* m_Clippers; ///< of RectMask2D, this one and the active ones above it
    Rect m_LastClipRectCanvasSpace;
    bool m_LastClipRectValid;
};

void RectMask2D_ctor(RectMask2D* self);
/// Under no active canvas: the zero rectangle.
Rect RectMask2D_get_canvasRect(RectMask2D* self);
RectTransform* RectMask2D_get_rectTransform(RectMask2D* self);
bool RectMask2D_AcceptsRaycastAt(RectMask2D* self, Vector2 screenPoint, Camera* eventCamera);
void RectMask2D_ApplyClipping(RectMask2D* self);
/// The target gets the current rectangle and cull state at once.
void RectMask2D_RegisterClipTarget(RectMask2D* self, QuarnObject* clipTarget);
/// The target's clipping is switched off.
void RectMask2D_UnregisterClipTarget(RectMask2D* self, QuarnObject* clipTarget);

void DeclareRectClipCalculator(QuarnImage* image);
void DeclareRectMask2D(QuarnImage* image);
} // namespace OrvexEngine::UI
