/*
 * Declares the free functions that take a screen point to a ray, a world point or a rectangle's
 * local point, along with pixel adjustment and layout flipping. The two point-in-rectangle
 * functions answer in two parts: the bool carries the outcome and the last pointer receives the
 * point. DeclareRectTransformUtility is the entry point that takes the Quarn image.
 */
#pragma once
// OrvexEngine.RectTransformUtility: screen points onto rectangles, layout flips, and the
// pixel-snapping internal calls.
#include <cstdint>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// A forward declaration is enough here because the functions below take Canvas by pointer only.
struct Canvas;

struct RectTransformUtility : QuarnObject
{
};

struct RectTransformUtilityStatics
{
    QuarnArray* s_Corners; ///< four Vector3, kept for callers that share one scratch array
};

bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* element, Canvas* canvas);
Rect RectTransformUtility_PixelAdjustRect(RectTransform* rect, Canvas* canvas);
Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos);
bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                             Vector3* worldPoint);
// Differs from the world-point version in its output: a two-component Vector2 instead of a
// Vector3.
bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                             Vector2* localPoint);
void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);

void DeclareRectTransformUtility(QuarnImage* image);
} // namespace OrvexEngine
