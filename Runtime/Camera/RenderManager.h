#pragma once
// The order in which cameras render each frame: off-screen cameras first, then the on-screen
// cameras of each display, each list by ascending depth. Cameras added or removed while a
// pass runs are queued and applied when it ends.
#include <cstdint>
#include <list>
#include <map>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class RenderTexture;
struct RenderSurfaceBase;

/// A custom item drawn at a fixed render-queue position by the forward loop.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual int AddAsRenderNode(void* queue, int sceneIndex) = 0;
    virtual void Render(int nodeIndex) = 0;
};

class RenderManager
{
public:
    typedef std::list<PPtr<Camera>> CameraList;
    typedef std::multimap<int, Renderable*> Renderables;

    RenderManager() = default;
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ApplyPendingCameraChanges();
    void RenderOffscreenCameras();
    void RenderCameras(int displayIndex);

    void AddRenderable(int queuePosition, Renderable& renderable);
    void RemoveRenderable(Renderable& renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    void AddOnRenderObject(ListNode<MonoBehaviour>& node) { m_OnRenderObjectBehaviours.push_back(node); }
    void InvokeOnRenderObjectCallbacks();
    void ClearIntermediateRenderers();
    void UpdateAllCameraAspects();
    void OnRenderTextureReleased(RenderSurfaceBase* surface, RenderTexture* texture);

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);
    int GetCurrentCameraInstanceID() const { return m_CurrentCamera.GetInstanceID(); }
    bool IsInsideRendering() const { return m_InsideRendering; }
    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }

private:
    void RenderOneCamera(Camera& camera);

    PPtr<Camera> m_CurrentCamera;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_PendingAdditions;
    CameraList m_PendingRemovals;
    bool m_InsideRendering = false;
    Renderables m_Renderables;
    List<MonoBehaviour> m_OnRenderObjectBehaviours;
};

/// The manager; null outside the GraphicsSettings class's initialised life.
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
void CreateRenderManager();
void DestroyRenderManager();

/// Runs the renderer layer's deferred updates (none are queued in this build).
void FlushRenderJobs();
