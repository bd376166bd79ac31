#pragma once
// OrvexEngine.UI.MaskSearch: the hierarchy searches of stencil masks and rect masks.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine::UI
{
/// Every mask target below the mask (active objects, not on the mask's own object) refreshes
/// its stencil.
void MaskSearch_OnStencilMaskChanged(Component* mask);
/// Every clip target below the mask refreshes its clip parent.
void MaskSearch_OnRectMaskChanged(Component* mask);
/// The nearest canvas transform that overrides sorting, else the topmost canvas transform.
Transform* MaskSearch_FindSortingRootCanvas(Transform* start);
/// The active masks with an active graphic strictly above the transform, up to and
/// including stopAfter.
int32_t MaskSearch_StencilDepthOf(Transform* transform, Transform* stopAfter);
/// The nearest active rect mask above the clip target, within its canvas.
RectMask2D* MaskSearch_FindClipMaskFor(QuarnObject* clipTarget);
/// The clipper and every active rect mask above it, within its canvas, nearest first.
void MaskSearch_CollectClipMasks(RectMask2D* clipper, QuarnList* masks);

void DeclareMaskSearch(QuarnImage* image);
} // namespace OrvexEngine::UI
