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
/// A rect's four corners in world space (bottom left, top left, top right, bottom right) and
/// their bounds in x and y: what the screen-point test reads of the rect.
struct WorldQuad
{
    float minX, minY, maxX, maxY; ///< first: most tests read nothing else
    Vector3f corners[4];
};
/// The rect's quad, each corner mapped through its cached local-to-world matrix.
void GetWorldQuad(Orvex::RectTransform& rect, WorldQuad& quad);
/// QuadContainsScreenPoint past the bounds test.
bool QuadHoldsScreenPoint(const WorldQuad& quad, const Vector2f& screenPoint, Camera* camera);
/// RectangleContainsScreenPoint of the rect whose quad it is. Inline: most points of a raycast
/// over many graphics lie off their bounds.
inline bool QuadContainsScreenPoint(const WorldQuad& quad, const Vector2f& p, Camera* camera)
{
    // Off the bounds a point is neither inside nor on the outline.
    if (!camera && (p.x < quad.minX || p.x > quad.maxX || p.y < quad.minY || p.y > quad.maxY))
        return false;
    return QuadHoldsScreenPoint(quad, p, camera);
}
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
