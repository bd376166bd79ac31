/*
 * Keeps two camera lists sorted by depth, one for cameras with a target texture and one for the
 * rest, and renders each in a pass. A pass raises m_InsideRendering, culls and draws camera by
 * camera through RenderOneCamera, then lowers the flag and applies the additions and removals
 * queued meanwhile. Other layers reach the single manager through function pointers and callback
 * lists, which CreateRenderManager fills and DestroyRenderManager clears. List entries are PPtr
 * references that may resolve to null, so the loops test each one before use.
 */
#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Camera/Lighting/HaloManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
RenderManager* s_RenderManager = nullptr;

// The camera being rendered, as the device-side draw functions see it.
class CameraBeingRendered final : public RenderCamera
{
public:
    // Registers itself for the length of a scope. The destructor sets null instead of restoring an
    // earlier camera, so two of these must not be nested.
    explicit CameraBeingRendered(const Camera& camera) : m_Camera(camera) { SetCurrentRenderCamera(this); }
    ~CameraBeingRendered() override { SetCurrentRenderCamera(nullptr); }
    Matrix4x4f GetWorldToCameraMatrix() const override { return m_Camera.GetWorldToCameraMatrix(); }
    RectInt GetScreenViewportRectInt() const override { return m_Camera.GetScreenViewportRectInt(); }
    bool IsRenderingToBackBuffer() const override
    {
        return !m_Camera.GetActiveTarget() && !m_Camera.GetTargetTexture();
    }

private:
    const Camera& m_Camera;
};

// The display this platform draws cameras to.
bool IsDisplayRenderable(int displayIndex)
{
    return displayIndex == 0;
}

void RemoveAll(RenderManager::CameraList& list, int instanceID)
{
    list.remove_if([instanceID](const PPtr<Camera>& entry) { return entry.GetInstanceID() == instanceID; });
}

void ClearEveryCamerasIntermediateRenderers(const RenderManager& manager)
{
    for (const RenderManager::CameraList* list : {&manager.GetOffscreenCameras(), &manager.GetOnscreenCameras()})
        for (const PPtr<Camera>& entry : *list)
            if (Camera* camera = entry)
                camera->ClearIntermediateRenderers();
}

// Registered in the device layer's third list.
void ClearIntermediateRenderersHook()
{
    // Goes further than RenderManager::ClearIntermediateRenderers, which leaves the scene's own
    // intermediate renderers alone and applies its pending bounds instead.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearIntermediateRenderers();
    if (s_RenderManager)
        ClearEveryCamerasIntermediateRenderers(*s_RenderManager);
}

void AddToRenderObjectList(ListNode<MonoBehaviour>& node)
{
    if (s_RenderManager)
        s_RenderManager->AddOnRenderObject(node);
}

void RenderOffscreenCamerasService()
{
    if (s_RenderManager)
        s_RenderManager->RenderOffscreenCameras();
}

void RenderCamerasService(int displayIndex)
{
    if (s_RenderManager)
        s_RenderManager->RenderCameras(displayIndex);
}

void UpdateAllCameraAspectsService()
{
    if (s_RenderManager)
        s_RenderManager->UpdateAllCameraAspects();
}

void ClearIntermediateRenderersService()
{
    if (s_RenderManager)
        s_RenderManager->ClearIntermediateRenderers();
}

void SetPlayerServices(bool set)
{
    PlayerServices& services = GetPlayerServices();
    services.renderOffscreenCameras = set ? &RenderOffscreenCamerasService : nullptr;
    services.renderCameras = set ? &RenderCamerasService : nullptr;
    services.updateAllCameraAspects = set ? &UpdateAllCameraAspectsService : nullptr;
    services.clearRenderManagerIntermediateRenderers = set ? &ClearIntermediateRenderersService : nullptr;
    services.flushRenderJobs = set ? &FlushRenderJobs : nullptr;
}
} // namespace

// Valid only between CreateRenderManager and DestroyRenderManager; code that may run outside that
// span needs the pointer form.
RenderManager& GetRenderManager()
{
    return *s_RenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    return s_RenderManager;
}

void CreateRenderManager()
{
    if (s_RenderManager)
        return;
    s_RenderManager = ORVEX_NEW(RenderManager, kMemDefault)();
    GetGfxDeviceCallbackLists().lists[2].Register(&ClearIntermediateRenderersHook);
    GetMonoBehaviourModuleHooks().addToRenderObjectList = &AddToRenderObjectList;
    SetPlayerServices(true);
    CreateHaloManager();
}

// Undoes CreateRenderManager in reverse order, cutting off the callers before the manager is
// deleted. The MonoBehaviour hook is cleared only while it still points here, so a replacement set
// by other code stays.
void DestroyRenderManager()
{
    if (!s_RenderManager)
        return;
    DestroyHaloManager();
    SetPlayerServices(false);
    if (GetMonoBehaviourModuleHooks().addToRenderObjectList == &AddToRenderObjectList)
        GetMonoBehaviourModuleHooks().addToRenderObjectList = nullptr;
    GetGfxDeviceCallbackLists().lists[2].Unregister(&ClearIntermediateRenderersHook);
    ORVEX_DELETE(s_RenderManager, kMemDefault);
    s_RenderManager = nullptr;
}

void FlushRenderJobs()
{
    RunPendingRendererUpdates(true);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return m_CurrentCamera;
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = PPtr<Camera>(camera);
}

RenderManager::~RenderManager()
{
    m_OnRenderObjectBehaviours.clear();
}

// Inside a pass the lists are being walked, so the request is only queued, and a queued removal of
// the same camera is dropped because the later request wins. Outside a pass the camera first
// leaves every list, which makes a repeated add a move instead of a duplicate.
void RenderManager::AddCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    if (m_InsideRendering)
    {
        RemoveAll(m_PendingRemovals, id);
        m_PendingAdditions.push_back(PPtr<Camera>(&camera));
        return;
    }
    RemoveAll(m_PendingAdditions, id);
    RemoveAll(m_PendingRemovals, id);
    RemoveAll(m_OnscreenCameras, id);
    RemoveAll(m_OffscreenCameras, id);

    CameraList& list = camera.GetTargetTexture() ? m_OffscreenCameras : m_OnscreenCameras;
    const float depth = camera.GetDepth();
    // Stops at the first camera of greater depth, so equal depths keep the order of adding: into
    // 0, 1, 1, 2 a new 1 goes just before the 2. The place is fixed here; a changed depth alters
    // it only when the camera is added again.
    auto position = list.begin();
    for (; position != list.end(); ++position)
    {
        const Camera* other = *position;
        if (other && other->GetDepth() > depth)
            break;
    }
    list.insert(position, PPtr<Camera>(&camera));
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    RemoveAll(m_PendingAdditions, id);
    RemoveAll(m_PendingRemovals, id);
    if (m_InsideRendering)
        m_PendingRemovals.push_back(PPtr<Camera>(&camera));
    else
    {
        RemoveAll(m_OnscreenCameras, id);
        RemoveAll(m_OffscreenCameras, id);
    }
    // The current camera becomes the front of the on-screen list, or null when that list is empty.
    if (m_CurrentCamera.GetInstanceID() == id && m_CurrentCamera)
        m_CurrentCamera = m_OnscreenCameras.empty() ? PPtr<Camera>() : m_OnscreenCameras.front();
}

// Needs m_InsideRendering to be false, or the requests would only be queued again. Each queue is
// swapped into a local first, because RemoveCamera and AddCamera edit the member queues during the
// walk.
void RenderManager::ApplyPendingCameraChanges()
{
    CameraList removals;
    removals.swap(m_PendingRemovals);
    for (const PPtr<Camera>& entry : removals)
        if (Camera* camera = entry)
            RemoveCamera(*camera);
    CameraList additions;
    additions.swap(m_PendingAdditions);
    for (const PPtr<Camera>& entry : additions)
        if (Camera* camera = entry)
            AddCamera(*camera);
}

void RenderManager::RenderOneCamera(Camera& camera)
{
    // Both steps read the enabled flag anew: a callback of the cull may disable the camera.
    CullResults results;
    const CameraBeingRendered current(camera);
    if (camera.GetEnabled())
        camera.CullForRenderManager(results);
    if (camera.GetEnabled())
        camera.RenderWithFlags(results, GetSharedPassContext(), kRenderFlagSetTarget);
    // Runs even when drawing was skipped: results is local, so culling must be finished with it
    // before it is destroyed.
    results.WaitForCulling();
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRendering = true;
    for (const PPtr<Camera>& entry : m_OffscreenCameras)
    {
        Camera* camera = entry;
        if (!camera)
        {
            m_CurrentCamera = PPtr<Camera>();
            continue;
        }
        m_CurrentCamera = entry;
        RenderOneCamera(*camera);
    }
    // The flag is still up here, so cameras added or removed by the probe update are queued as
    // well.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->Update();
    m_InsideRendering = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int displayIndex)
{
    m_InsideRendering = true;
    for (const PPtr<Camera>& entry : m_OnscreenCameras)
    {
        Camera* camera = entry;
        // IsDisplayRenderable accepts only display 0, so for another index the pass draws nothing
        // but still applies the queued changes.
        if (!camera || camera->GetTargetDisplay() != displayIndex || !IsDisplayRenderable(displayIndex))
            continue;
        RendererScene* scene = GetRendererScenePtr();
        if (scene)
            scene->RebuildStaticLayoutIfDirty();
        m_CurrentCamera = entry;
        RenderOneCamera(*camera);
        // Renderer removals queued while this camera rendered are carried out before the next
        // camera culls.
        if (scene)
            scene->ApplyPendingRemovals();
    }
    m_InsideRendering = false;
    ApplyPendingCameraChanges();
}

void RenderManager::AddRenderable(int queuePosition, Renderable& renderable)
{
    m_Renderables.emplace(queuePosition, &renderable);
}

// One renderable may be registered at several positions, and all its entries go. erase returns the
// following iterator, which keeps the walk valid.
void RenderManager::RemoveRenderable(Renderable& renderable)
{
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == &renderable ? m_Renderables.erase(it) : std::next(it);
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    SafeListIterator<MonoBehaviour> iterator(m_OnRenderObjectBehaviours);
    while (iterator.Next())
        iterator.GetCurrent()->GetData()->CallOnRenderObject();
}

void RenderManager::ClearIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ApplyPendingBoundsUpdates();
    ClearEveryCamerasIntermediateRenderers(*this);
}

void RenderManager::UpdateAllCameraAspects()
{
    for (const PPtr<Camera>& entry : m_OnscreenCameras)
        if (Camera* camera = entry)
            camera->ResetAspectIfDerived();
}

void RenderManager::OnRenderTextureReleased(RenderSurfaceBase* surface, RenderTexture* texture)
{
    // Only the off-screen list is told, since AddCamera puts the cameras with a target texture
    // there.
    for (const PPtr<Camera>& entry : m_OffscreenCameras)
        if (Camera* camera = entry)
            camera->OnRenderTextureReleased(surface, texture);
}
