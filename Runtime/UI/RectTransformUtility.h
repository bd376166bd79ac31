#pragma once
// Hit tests and pixel snapping of rect transforms, for the UI toolkit's raycasters and
// pixel-perfect graphics.
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Canvas;
namespace Orvex
{
class RectTransform;
class Transform;
}

namespace RectTransformUtility
{
/// With a camera the screen ray against the rect's two triangles; without one (overlay) the
/// point against the rect's corners in x and y, edges inside.
bool RectangleContainsScreenPoint(Orvex::RectTransform* rect, const Vector2f& screenPoint, Camera* camera);
/// 0 inside the quad (even-odd); else the distance to its nearest edge.
float DistanceToQuad(const Vector3f (&corners)[4], const Vector2f& point);
/// The point snapped to the canvas's pixel grid, in the transform's space; unchanged on a
/// world canvas, at scale 0 or without a canvas rect.
Vector2f PixelAdjustPoint(const Vector2f& point, Orvex::Transform* transform, Canvas* canvas);
/// The rect with its edges snapped as PixelAdjustPoint snaps their midpoints.
Rectf PixelAdjustRect(Orvex::RectTransform* rect, Canvas* canvas);
} // namespace RectTransformUtility
