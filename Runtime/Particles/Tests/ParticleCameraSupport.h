#pragma once
// A camera and the render manager for the particle draw tests, kept in a unit of their own:
// the camera's headers and the renderer fixture's do not meet in one unit.
#include "Runtime/Math/Matrix4x4.h"

class Camera;
struct RenderSurfaceBase;
namespace Orvex
{
class GameObject;
}

namespace particletest
{
/// What the tests read of a camera.
struct CameraView
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    float farPlaneWorldWidth = 0;
    float farPlane = 0;
};

/// The Camera class in the registry (once).
void RegisterTestCameraClass();
/// An enabled camera with its defaults on the inactive GameObject, drawing to the surface;
/// the GameObject is activated, which enters the camera into the render manager.
Camera& AddTestCamera(Orvex::GameObject& gameObject, RenderSurfaceBase& surface);
CameraView ViewOf(const Camera& camera);
/// A render manager; RenderTestCameras calls the function for each on-screen camera in place
/// of its render, the current camera set for each.
void StartTestRenderManager(void (*render)(Camera& camera));
void RenderTestCameras();
void StopTestRenderManager();
} // namespace particletest
