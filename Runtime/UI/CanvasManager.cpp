#include "Runtime/UI/CanvasManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
CanvasManager* g_CanvasManager = nullptr;
FastPropertyName s_GUIZTestMode;

void MarkDirtyRecursive(Canvas& canvas)
{
    canvas.GetRenderData().SetDirty(kCanvasElementListDirty);
    for (Canvas* child : canvas.GetChildCanvases())
        MarkDirtyRecursive(*child);
}

bool ComesBefore(Canvas* a, Canvas* b)
{
    const int mode = a->GetRenderMode();
    if (mode != b->GetRenderMode())
        return false;
    if (mode == kCanvasCamera)
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (mode == kCanvasOverlay)
        return a->GetSortingOrder() < b->GetSortingOrder();
    return false;
}

void UpdateCanvasRectTransformsHook()
{
    if (g_CanvasManager)
        g_CanvasManager->UpdateCanvasRectTransforms();
}
void PlaceCameraCanvasesHook()
{
    if (g_CanvasManager)
        g_CanvasManager->PlaceCameraCanvases();
}
void WillRenderCanvasesHook()
{
    if (g_CanvasManager)
        g_CanvasManager->WillRenderCanvases();
}
void RenderWorldCanvasesHook()
{
    if (g_CanvasManager)
        g_CanvasManager->EmitWorldCanvases();
}
void RenderCameraCanvasesHook()
{
    if (g_CanvasManager)
        g_CanvasManager->EmitCameraCanvases();
}
void RenderOverlayCanvasesHook(int display)
{
    if (g_CanvasManager)
        g_CanvasManager->RenderOverlays(display);
}
void EmitCanvasesForCameraHook(Camera& camera)
{
    if (g_CanvasManager)
        g_CanvasManager->EmitCanvasesForCamera(camera);
}
} // namespace

void LookUpCanvasScriptingMethods()
{
    if (g_CanvasManager)
        g_CanvasManager->m_SendWillRenderCanvases =
            RequireScriptingMethod("OrvexEngine.dll", "OrvexEngine", "Canvas", "SendWillRenderCanvases");
}

void ForgetCanvasScriptingMethods()
{
    if (g_CanvasManager)
        g_CanvasManager->m_SendWillRenderCanvases = ScriptingMethodPtr();
}

void SetGUIZTestMode(float mode)
{
    GetSharedPassContext().properties.SetFloat(s_GUIZTestMode.index, 0, mode);
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (!canvas)
        return;
    if (canvas->GetRenderMode() != kCanvasOverlay)
    {
        m_Roots.push_back(canvas);
        return;
    }
    const int order = canvas->GetSortingOrder();
    auto it = std::find_if(m_Roots.begin(), m_Roots.end(), [&](Canvas* c) { return c->GetSortingOrder() > order; });
    const size_t at = size_t(it - m_Roots.begin());
    m_Roots.push_back(canvas);
    std::rotate(m_Roots.begin() + at, m_Roots.end() - 1, m_Roots.end());
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto it = std::find(m_Roots.begin(), m_Roots.end(), canvas);
    if (it != m_Roots.end())
        m_Roots.erase(it, it + 1);
    auto pending = m_Pending.find(canvas);
    if (pending == m_Pending.end())
        return;
    for (CanvasRenderer* renderer : pending->second)
    {
        renderer->m_PendingCanvas = nullptr;
        renderer->m_PendingIndex = -1;
    }
    if (m_LastPendingCanvas == canvas)
    {
        m_LastPendingCanvas = nullptr;
        m_LastPendingList = nullptr;
    }
    m_Pending.erase(pending);
}

void CanvasManager::SortCanvases()
{
    // A merge sort: it never leaves the list whatever the comparison answers.
    std::stable_sort(m_Roots.begin(), m_Roots.end(), ComesBefore);
}

int CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    auto it = std::find(m_Roots.begin(), m_Roots.end(), canvas);
    return int(it - m_Roots.begin());
}

void CanvasManager::MarkAllCanvasesDirty()
{
    for (Canvas* root : m_Roots)
        MarkDirtyRecursive(*root);
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (!canvas || renderer->m_PendingCanvas == canvas)
        return;
    RemoveDirtyRenderer(renderer->m_PendingCanvas, renderer);
    if (canvas != m_LastPendingCanvas)
    {
        m_LastPendingList = &m_Pending[canvas];
        m_LastPendingCanvas = canvas;
    }
    dynamic_array<CanvasRenderer*>& list = *m_LastPendingList;
    renderer->m_PendingCanvas = canvas;
    renderer->m_PendingIndex = int32_t(list.size());
    list.push_back(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (!canvas || renderer->m_PendingCanvas != canvas)
        return;
    auto it = m_Pending.find(canvas);
    if (it != m_Pending.end())
    {
        // The list's order carries nothing: each renderer writes only its own elements.
        dynamic_array<CanvasRenderer*>& list = it->second;
        const size_t index = size_t(renderer->m_PendingIndex);
        if (index < list.size() && list[index] == renderer)
        {
            list[index] = list.back();
            list[index]->m_PendingIndex = int32_t(index);
            list.pop_back();
        }
    }
    renderer->m_PendingCanvas = nullptr;
    renderer->m_PendingIndex = -1;
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (!canvas)
        return;
    auto it = m_Pending.find(canvas);
    if (it == m_Pending.end() || it->second.empty())
        return;
    std::swap(m_Syncing, it->second);
    const size_t count = m_Syncing.size();
    // Every reference an element takes is on data its renderer holds too, so the runs may
    // wait until every renderer has synced.
    MeshReferenceRuns references;
    for (size_t i = 0; i < count; ++i)
    {
        // The renderers and their elements lie apart in memory: ask for the next ones early.
        if (i + 8 < count)
            m_Syncing[i + 8]->PrefetchSelf();
        if (i + 4 < count)
            m_Syncing[i + 4]->PrefetchElement();
        CanvasRenderer* renderer = m_Syncing[i];
        renderer->m_PendingCanvas = nullptr;
        renderer->m_PendingIndex = -1;
        renderer->SyncDirtyState(references);
    }
    references.Flush();
    m_Syncing.clear();
    // Give the emptied list its memory back for the next frame.
    it = m_Pending.find(canvas);
    if (it != m_Pending.end() && it->second.empty())
        std::swap(m_Syncing, it->second);
}

bool CanvasManager::IsPending(Canvas* canvas, CanvasRenderer* renderer) const
{
    return canvas && renderer->m_PendingCanvas == canvas;
}

// ---- the frame ----

void CanvasManager::UpdateCanvasRectTransforms()
{
    for (size_t i = 0; i < m_Roots.size(); ++i)
        m_Roots[i]->UpdateCanvasRectTransform(false);
}

void CanvasManager::PlaceCameraCanvases()
{
    for (size_t i = 0; i < m_Roots.size(); ++i)
    {
        Canvas& canvas = *m_Roots[i];
        if (canvas.GetRenderMode() != kCanvasCamera)
            continue;
        const uint32_t changed = canvas.PlaceInFrontOfCamera();
        if (changed && canvas.IsAttached())
            canvas.GetGameObject().GetTransform().SendTransformChanged(changed);
    }
}

void CanvasManager::WillRenderCanvases()
{
    if (!m_SendWillRenderCanvases.IsNull())
    {
        ScriptingInvocation invocation(m_SendWillRenderCanvases);
        invocation.Invoke(nullptr);
    }
    // A will-render handler may add or remove canvases: index the list afresh each time.
    for (size_t i = 0; i < m_Roots.size(); ++i)
        m_Roots[i]->UpdateCanvas(false);
}

void CanvasManager::RenderOverlays(int display)
{
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen ? float(screen->GetWidth()) : 0.0f;
    const float height = screen ? float(screen->GetHeight()) : 0.0f;
    const RectInt viewport = RectfToRectInt(Rectf(0, 0, width, height));
    GfxDevice& device = GetGfxDevice();
    device.NoteViewport(viewport);
    device.SetViewport(viewport);
    const float w = float(viewport.width), h = float(viewport.height);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecScreenParams,
                                                  Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    SetGUIZTestMode(8);
    for (size_t i = 0; i < m_Roots.size(); ++i)
    {
        Canvas& canvas = *m_Roots[i];
        if (canvas.GetTargetDisplay() == display && canvas.GetRenderMode() == kCanvasOverlay)
            canvas.DrawOverlay();
    }
}

void CanvasManager::EmitWorldCanvases()
{
    SetGUIZTestMode(4);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Roots.size(); ++i)
        if (m_Roots[i]->GetRenderMode() == kCanvasWorld)
            m_Roots[i]->EmitBatches(nullptr, counter, false);
}

void CanvasManager::EmitCameraCanvases()
{
    SetGUIZTestMode(4);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Roots.size(); ++i)
        if (m_Roots[i]->GetRenderMode() == kCanvasCamera)
            m_Roots[i]->EmitBatches(m_Roots[i]->GetCamera(), counter, false);
}

void CanvasManager::EmitCanvasesForCamera(Camera& camera)
{
    SetGUIZTestMode(4);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Roots.size(); ++i)
    {
        Canvas& canvas = *m_Roots[i];
        const int mode = canvas.GetRenderMode();
        const Camera* own = canvas.GetCamera();
        if (mode == kCanvasWorld || (mode == kCanvasCamera && own && own->GetInstanceID() == camera.GetInstanceID()))
            canvas.EmitBatches(&camera, counter, true);
    }
}

CanvasManager* GetCanvasManagerPtr() { return g_CanvasManager; }
CanvasManager& GetCanvasManager() { return *g_CanvasManager; }

void InitializeCanvasManager()
{
    if (g_CanvasManager)
        return;
    g_CanvasManager = ORVEX_NEW(CanvasManager, kMemRenderer)();
    s_GUIZTestMode.Init("orvex_GUIZTestMode");
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.canvasUpdate = &UpdateCanvasRectTransformsHook;
    hooks.canvasUpdateBatches = &PlaceCameraCanvasesHook;
    hooks.canvasWillRender = &WillRenderCanvasesHook;
    hooks.canvasUpdateWorldSpace = &RenderWorldCanvasesHook;
    hooks.canvasUpdateCameraSpace = &RenderCameraCanvasesHook;
    hooks.canvasRenderOverlay = &RenderOverlayCanvasesHook;
    GetRuntimeHooks().cameraStandaloneRender.Register(&EmitCanvasesForCameraHook);
    static const bool s_Callbacks = []
    {
        RegisterScriptingClassCallbacks(&LookUpCanvasScriptingMethods, &ForgetCanvasScriptingMethods);
        return true;
    }();
    (void)s_Callbacks;
    // Assemblies loaded before the canvas class started: look the method up now.
    if (!GetScriptingAssemblyImages().empty())
        LookUpCanvasScriptingMethods();
}

void CleanupCanvasManager()
{
    GetRuntimeHooks().cameraStandaloneRender.Unregister(&EmitCanvasesForCameraHook);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.canvasUpdate = nullptr;
    hooks.canvasUpdateBatches = nullptr;
    hooks.canvasWillRender = nullptr;
    hooks.canvasUpdateWorldSpace = nullptr;
    hooks.canvasUpdateCameraSpace = nullptr;
    hooks.canvasRenderOverlay = nullptr;
    ORVEX_DELETE(g_CanvasManager, kMemRenderer);
    g_CanvasManager = nullptr;
}
