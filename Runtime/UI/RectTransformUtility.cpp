#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/UI/Canvas.h"

namespace RectTransformUtility
{
namespace
{
/// The point through the matrix as a projective point: divided by w, or 0 when w is ~0.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return Vector3f(x / w, y / w, z / w);
}

/// The snapping frame of a transform on a canvas: false where nothing is snapped.
struct Snapper
{
    Matrix4x4f toCanvas, fromCanvas;
    Rectf canvasRect;
    float scale = 0;
    Vector3f offset;

    bool Init(Orvex::Transform* transform, Canvas* canvas)
    {
        if (!transform || !canvas || canvas->GetRenderMode() == kCanvasWorld || !canvas->IsAttached())
            return false;
        scale = canvas->GetScaleFactor();
        Orvex::Transform* canvasTransform = canvas->GetGameObject().GetTransformPtr();
        if (scale == 0 || !canvasTransform || !canvasTransform->IsDerivedFrom<Orvex::RectTransform>())
            return false;
        auto* canvasRectTransform = static_cast<Orvex::RectTransform*>(canvasTransform);
        toCanvas = canvasRectTransform->GetWorldToLocalMatrix();
        toCanvas *= transform->GetLocalToWorldMatrix();
        InvertGeneralMatrix4x4(toCanvas, fromCanvas);
        canvasRect = canvasRectTransform->GetRect();
        // The parents' positions, each off the pixel grid by what rounding would move them
        // (0.4999: a half is not rounded up).
        float ox = 0, oy = 0;
        for (Orvex::Transform* p = transform->GetParent(); p && p != canvasTransform; p = p->GetParent())
        {
            const Vector3f& local = p->GetLocalPosition();
            ox += std::floor(local.x * scale + 0.4999f) - local.x * scale;
            oy += std::floor(local.y * scale + 0.4999f) - local.y * scale;
        }
        offset = Vector3f(ox / scale, oy / scale, 0);
        return true;
    }

    Vector2f Snap(const Vector3f& p) const
    {
        const Vector3f q = Project(toCanvas, p + offset);
        const Vector3f snapped((canvasRect.x + std::floor(scale * q.x - canvasRect.x + 0.5f)) / scale,
                               (canvasRect.y + std::floor(scale * q.y - canvasRect.y + 0.5f)) / scale, q.z);
        const Vector3f back = Project(fromCanvas, snapped);
        return Vector2f(back.x, back.y);
    }
};

/// The crossing test: inside, not on the outline.
bool QuadEncloses(const Vector3f (&q)[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& a = q[(i + 1) % 4];
        const Vector3f& b = q[i];
        if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

} // namespace

float DistanceToQuad(const Vector3f (&q)[4], const Vector2f& p)
{
    if (QuadEncloses(q, p))
        return 0;
    float best = std::numeric_limits<float>::infinity();
    const Vector3f point(p.x, p.y, 0);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& a = q[i];
        const Vector3f& b = q[(i + 1) % 4];
        const Vector3f ab = b - a;
        const float length = SqrMagnitude(ab);
        const float t = length == 0 ? -1 : Dot(point - a, ab) / length;
        const Vector3f nearest = t < 0 ? a : t > 1 ? b : a + ab * t;
        best = std::min(best, Magnitude(point - nearest));
    }
    return best;
}

void GetWorldQuad(Orvex::RectTransform& rect, WorldQuad& quad)
{
    const Rectf& r = rect.GetRect();
    // One cached matrix for the four corners: a walk up the parents per corner cost most of a
    // raycast over many graphics. Each corner is mapped from its two numbers as they are: the
    // corners first stored and then read back as vectors waited on every store.
    const Matrix4x4f& toWorld = rect.GetCachedLocalToWorldMatrix();
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    Vector3f* q = quad.corners;
    q[0] = toWorld.MultiplyPoint3(Vector3f(x0, y0, 0));
    q[1] = toWorld.MultiplyPoint3(Vector3f(x0, y1, 0));
    q[2] = toWorld.MultiplyPoint3(Vector3f(x1, y1, 0));
    q[3] = toWorld.MultiplyPoint3(Vector3f(x1, y0, 0));
    quad.minX = quad.maxX = q[0].x;
    quad.minY = quad.maxY = q[0].y;
    for (int i = 1; i < 4; ++i)
    {
        quad.minX = std::min(quad.minX, q[i].x);
        quad.maxX = std::max(quad.maxX, q[i].x);
        quad.minY = std::min(quad.minY, q[i].y);
        quad.maxY = std::max(quad.maxY, q[i].y);
    }
}

bool QuadHoldsScreenPoint(const WorldQuad& quad, const Vector2f& screenPoint, Camera* camera)
{
    const Vector3f(&q)[4] = quad.corners;
    if (camera)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangle(ray, q[0], q[1], q[2]) || IntersectRayTriangle(ray, q[0], q[2], q[3]);
    }
    // Inside or on the outline, as a distance of 0 says; within the bounds, which the caller
    // has tested.
    return QuadEncloses(q, screenPoint) || DistanceToQuad(q, screenPoint) == 0;
}

bool RectangleContainsScreenPoint(Orvex::RectTransform* rect, const Vector2f& screenPoint, Camera* camera)
{
    if (!rect)
        return false;
    WorldQuad quad;
    GetWorldQuad(*rect, quad);
    return QuadContainsScreenPoint(quad, screenPoint, camera);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Orvex::Transform* transform, Canvas* canvas)
{
    Snapper snapper;
    if (!snapper.Init(transform, canvas))
        return point;
    return snapper.Snap(Vector3f(point.x, point.y, 0));
}

Rectf PixelAdjustRect(Orvex::RectTransform* rect, Canvas* canvas)
{
    if (!rect)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rect->GetRect();
    Snapper snapper;
    if (!snapper.Init(rect, canvas))
        return r;
    const Vector2f left = snapper.Snap(Vector3f(r.x, r.y + r.height / 2, 0));
    const Vector2f bottom = snapper.Snap(Vector3f(r.x + r.width / 2, r.y, 0));
    const Vector2f right = snapper.Snap(Vector3f(r.x + r.width, r.y + r.height / 2, 0));
    const Vector2f top = snapper.Snap(Vector3f(r.x + r.width / 2, r.y + r.height, 0));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace RectTransformUtility
