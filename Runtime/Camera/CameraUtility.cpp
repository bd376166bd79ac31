/*
 * Turns float rectangles into whole-pixel viewports, loads orthographic projections and derives
 * world-space frustum planes from the device's matrices. The projection loaders look at the active
 * color surface, and the full-target one also at the current viewport, so both must be set before
 * they run. The two state scopes capture matrices when constructed and put them back when
 * destroyed, then recompute the clip planes from what they restored.
 */
#include "Runtime/Camera/CameraUtility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
const int kCameraWorldClipPlane0 = 88; // "orvex_CameraWorldClipPlanes0"

// Values beyond what an int holds (and NaN, from damaged scene data) are clamped rather
// than converted, which would be undefined.
int RoundCorner(float value)
{
    float v = value + 0.5f;
    // The cast truncates toward zero, so a negative v is first lowered by almost one: -1.2 gives v
    // = -0.7, then about -1.7, and the result is -1.
    if (v < 0.0f)
        v -= 0.99999994f;
    // The negated comparison also catches NaN, which then fails v < 0 and gives 0.
    if (!(v > -2147483520.0f))
        return v < 0.0f ? INT32_MIN + 128 : 0;
    if (v >= 2147483520.0f)
        return INT32_MAX - 127;
    return int(v);
}

uint32_t TruncateUnsigned(float value)
{
    if (!(value > 0.0f))
        return 0u;
    return value >= 4294967040.0f ? 4294967040u : uint32_t(value);
}

bool ActiveTargetIsBackBuffer(const GfxDevice& device)
{
    const RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
    return color && color->backBuffer;
}
} // namespace

RectInt RectfToRectInt(const Rectf& rect)
{
    RectInt r;
    r.x = RoundCorner(rect.x);
    r.y = RoundCorner(rect.y);
    // The far edge is rounded rather than the size, so rectangles that share an edge stay
    // adjacent: x = 10.4 with width 5.3 gives corner 10, far edge 16 and width 6. The subtraction
    // wraps, so corner -3 with far edge 7 still gives 10.
    r.width = int32_t(TruncateUnsigned(rect.x + rect.width + 0.5f) - uint32_t(r.x));
    r.height = int32_t(TruncateUnsigned(rect.y + rect.height + 0.5f) - uint32_t(r.y));
    return r;
}

void SetViewportFromRect(const Rectf& rect, GfxDevice& device)
{
    const RectInt r = RectfToRectInt(rect);
    device.NoteViewport(r);
    device.SetViewport(r);
}

void SetOrthoMatrixForRect(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void ApplyHalfTexelOffset(bool flip, Matrix4x4f& m, bool targetIsBackBuffer)
{
    if (!GetGraphicsCaps().needsHalfTexelOffset)
        return;
    const float s = flip == targetIsBackBuffer ? 0.5f : -0.5f;
    // Folds a shift of the input coordinates into the translation column. This is enough only
    // while x and y do not mix, as in a matrix from SetOrtho.
    m.Get(0, 3) -= 0.5f * m.Get(0, 0);
    m.Get(1, 3) -= s * m.Get(1, 1);
}

void IntersectRects(Rectf& rect, const Rectf& other)
{
    // All edges are in locals before rect is written, so other may be the same rectangle.
    const float x = std::max(rect.x, other.x), y = std::max(rect.y, other.y);
    const float xMax = std::min(rect.GetXMax(), other.GetXMax()), yMax = std::min(rect.GetYMax(), other.GetYMax());
    rect = Rectf(x, y, std::max(xMax - x, 0.0f), std::max(yMax - y, 0.0f));
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flip)
{
    Matrix4x4f m;
    SetOrthoMatrixForRect(rect, m);
    ApplyHalfTexelOffset(flip, m, ActiveTargetIsBackBuffer(device));
    device.SetProjectionMatrix(m);
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f());
}

void LoadFullScreenOrthoMatrix(uint32_t flags, GfxDevice& device, float zNear, float zFar)
{
    float ox = 0.0f, oy = 0.0f;
    if (GetGraphicsCaps().needsHalfTexelOffset && (flags & 1u) == 0)
    {
        const RectInt viewport = device.GetViewport();
        // Half a pixel in a 0..1 range: a viewport 800 wide gives 0.000625. An empty viewport gets
        // no offset instead of a division by zero.
        ox = viewport.width ? 0.5f / float(viewport.width) : 0.0f;
        oy = viewport.height ? 0.5f / float(viewport.height) : 0.0f;
        if (ActiveTargetIsBackBuffer(device))
            oy = -oy;
    }
    Matrix4x4f m;
    m.SetOrtho(ox, ox + 1.0f, oy, oy + 1.0f, zNear, zFar);
    device.SetProjectionMatrix(m);
    device.SetViewMatrix(Matrix4x4f());
}

void ExtractFrustumPlanes(const Matrix4x4f& clip, Plane planes[6])
{
    const Vector4f r0 = clip.GetRow(0), r1 = clip.GetRow(1), r2 = clip.GetRow(2), r3 = clip.GetRow(3);
    // A point is inside when -w <= x <= w, and likewise for y and z, so each row sum is a plane
    // with its positive side inward.
    const Vector4f rows[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; i++)
    {
        const Vector4f& p = rows[i];
        const float inverseLength = 1.0f / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        planes[i] = Plane(p.x * inverseLength, p.y * inverseLength, p.z * inverseLength, p.w * inverseLength);
    }
}

void UpdateCameraWorldClipPlanes(GfxDevice& device)
{
    Matrix4x4f projection, view;
    device.GetDeviceProjectionMatrix(projection);
    device.GetViewMatrix(view);
    Plane planes[6];
    // Projection times view maps world to clip space, which is what puts the planes in world
    // space.
    ExtractFrustumPlanes(projection * view, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; i++)
        values.SetVectorParam(kCameraWorldClipPlane0 + i,
                              Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}

DeviceMatrixState::DeviceMatrixState(GfxDevice& device) : m_Device(device)
{
    device.GetViewMatrix(m_View);
    device.GetWorldMatrix(m_World);
    device.GetProjectionMatrix(m_Projection);
}

DeviceMatrixState::~DeviceMatrixState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Must come last, since it reads the projection and view back from the device.
    UpdateCameraWorldClipPlanes(m_Device);
}

DeviceViewProjectionState::DeviceViewProjectionState(GfxDevice& device) : m_Device(device)
{
    device.GetViewMatrix(m_View);
    device.GetProjectionMatrix(m_Projection);
}

DeviceViewProjectionState::~DeviceViewProjectionState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateCameraWorldClipPlanes(m_Device);
}

Camera* FindCameraOfGameObject(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? static_cast<Camera*>(gameObject->FindComponentOfExactClass(ClassID(Camera))) : nullptr;
}
