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
    GetCameraRenderSteps().render = [](Camera& camera, int) { s_Render(camera); };
}

void RenderTestCameras()
{
    GetRenderManager().RenderCameras(0);
}

void StopTestRenderManager()
{
    GetCameraRenderSteps() = CameraRenderSteps();
    s_Render = nullptr;
    DestroyRenderManager();
}
} // namespace particletest
