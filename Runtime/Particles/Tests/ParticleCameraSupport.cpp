/*
 * Lets the particle tests draw through a real Camera without its own render loop. The class must
 * be registered before AddTestCamera produces one, and the render manager must exist before that
 * call activates the GameObject. RenderTestCameras then hands each on-screen camera to the
 * function kept by StartTestRenderManager.
 */
#include "Runtime/Particles/Tests/ParticleCameraSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/GameObject.h"

namespace particletest
{
void RegisterTestCameraClass()
{
    if (Object::GetClassRTTI(ClassID(Camera)))
        return;
    RegisterClass_Camera();
    // The table has to be rebuilt to take in the class just registered.
    Object::BuildDerivationTable();
}

Camera& AddTestCamera(GameObject& gameObject, RenderSurfaceBase& surface)
{
    auto& camera = *static_cast<Camera*>(Object::Produce(ClassID(Camera), 0, kMemBaseObject, kCreateObjectDefault));
    camera.Reset();
    gameObject.AddComponentInternal(&camera);
    RenderSurfaceBase* color = &surface;
    camera.SetTargetSurfaces(nullptr, 1, &color, nullptr, nullptr);
    gameObject.Activate();
    return camera;
}

CameraView ViewOf(const Camera& camera)
{
    CameraView view;
    view.worldToCamera = camera.GetWorldToCameraMatrix();
    view.projection = camera.GetProjectionMatrix();
    view.farPlaneWorldWidth = camera.GetFarPlaneWorldWidth();
    view.farPlane = camera.GetFar();
    return view;
}

namespace
{
void (*s_Render)(Camera& camera) = nullptr;
}

void StartTestRenderManager(void (*render)(Camera& camera))
{
    CreateRenderManager();
    s_Render = render;
}

void RenderTestCameras()
{
    // The test's own draw in place of the camera's render loop, with the camera current as
    // the render manager makes it while it renders.
    RenderManager& manager = GetRenderManager();
    // A camera activated since the last call is only pending until this runs and would be skipped.
    manager.ApplyPendingCameraChanges();
    for (const PPtr<Camera>& entry : manager.GetOnscreenCameras())
        if (Camera* camera = entry)
        {
            manager.SetCurrentCamera(camera);
            s_Render(*camera);
        }
    manager.SetCurrentCamera(nullptr);
}

void StopTestRenderManager()
{
    s_Render = nullptr;
    DestroyRenderManager();
}
} // namespace particletest
