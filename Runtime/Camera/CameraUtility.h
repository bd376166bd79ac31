#pragma once
// Small view helpers shared by the camera, the render loops, image filters, shadows and GUI
// drawing: whole-pixel viewports, orthographic projections for pixel-exact and full-target
// drawing, scopes that save and restore the device's matrices, frustum planes and the
// built-in world-space clip planes. They keep no state; everything lives on the device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"

/// floor(v + 0.5) for the corner; the far edges truncate as unsigned (negative gives 0).
RectInt RectfToRectInt(const Rectf& rect);
/// rect = rect ∩ other; an empty intersection keeps the overlap's corner with zero size.
void IntersectRects(Rectf& rect, const Rectf& other);
/// Rounds the rectangle and makes it the device viewport.
void SetViewportFromRect(const Rectf& rect, GfxDevice& device);
/// Orthographic projection over the rectangle, near -1, far 100.
void SetOrthoMatrixForRect(const Rectf& rect, Matrix4x4f& out);
/// Half a texel of shift, only on devices that need it.
void ApplyHalfTexelOffset(bool flip, Matrix4x4f& matrix, bool targetIsBackBuffer);
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flip);
/// Flags bit 0: no half-texel offset.
void LoadFullScreenOrthoMatrix(uint32_t flags, GfxDevice& device, float zNear, float zFar);
/// Left, right, bottom, top, near, far, each normalized by its normal's length.
void ExtractFrustumPlanes(const Matrix4x4f& clip, Plane planes[6]);
/// "orvex_CameraWorldClipPlanes0".."5" from the device's projection and view.
void UpdateCameraWorldClipPlanes(GfxDevice& device);

/// Saves world, view and projection; restores projection, view, world, then the clip planes.
class DeviceMatrixState
{
public:
    explicit DeviceMatrixState(GfxDevice& device);
    ~DeviceMatrixState();
    DeviceMatrixState(const DeviceMatrixState&) = delete;
    DeviceMatrixState& operator=(const DeviceMatrixState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

/// Saves view and projection; restores projection, view, then the clip planes.
class DeviceViewProjectionState
{
public:
    explicit DeviceViewProjectionState(GfxDevice& device);
    ~DeviceViewProjectionState();
    DeviceViewProjectionState(const DeviceViewProjectionState&) = delete;
    DeviceViewProjectionState& operator=(const DeviceViewProjectionState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class Camera;
namespace Orvex { class Component; }
/// The Camera on the component's GameObject, or null.
Camera* FindCameraOfGameObject(const Orvex::Component& component);
