/*
 * Holds the list of root canvases and takes them through the player loop's stages: updating rect
 * transforms, placing camera canvases, calling the will-render script method and updating each
 * canvas, then emitting or drawing by render mode. InitializeCanvasManager creates the one
 * instance and connects the stages through small hook functions; CleanupCanvasManager disconnects
 * them before deleting it. Changed renderers are queued by slot index in their canvas's render
 * data, and SyncDirtyRenderers drains that queue into the canvas's elements. The order of m_Roots
 * is the order of emission and drawing.
 */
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
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
// Null before InitializeCanvasManager and after CleanupCanvasManager; the hooks test it and then
// do nothing.
CanvasManager* g_CanvasManager = nullptr;
FastPropertyName s_GUIZTestMode;

// Each nested canvas has render data of its own, so the flag has to be set at every level.
void MarkDirtyRecursive(Canvas& canvas)
{
    canvas.GetRenderData().SetDirty(kCanvasElementListDirty);
    for (Canvas* child : canvas.GetChildCanvases())
        MarkDirtyRecursive(*child);
}

// Camera canvases go far to near: a plane distance of 100 comes before 10. Overlays go by rising
// sorting order. Two canvases of different modes, or two of another mode, give false both ways.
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

// With the method cleared, WillRenderCanvases skips the script call until the next lookup.
void ForgetCanvasScriptingMethods()
{
    if (g_CanvasManager)
        g_CanvasManager->m_SendWillRenderCanvases = ScriptingMethodPtr();
}

// The value goes into the shared pass properties and stays there until the next call, so each
// render stage sets its own before drawing.
void SetGUIZTestMode(float mode)
{
    GetSharedPassContext().properties.SetFloat(s_GUIZTestMode.index, 0, mode);
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (!canvas)
        return;
    // No search for an existing entry is made, and RemoveCanvas erases just one, so adds and
    // removes must pair up.
    if (canvas->GetRenderMode() != kCanvasOverlay)
    {
        m_Roots.push_back(canvas);
        return;
    }
    const int order = canvas->GetSortingOrder();
    auto it = std::find_if(m_Roots.begin(), m_Roots.end(), [&](Canvas* c) { return c->GetSortingOrder() > order; });
    // Kept as an index because push_back may reallocate and invalidate the iterator. Adding order
    // 5 to 0, 5, 10 finds index 2; the append gives 0, 5, 10, 5 and the rotation 0, 5, 5, 10, so a
    // newcomer lands after its equals.
    const size_t at = size_t(it - m_Roots.begin());
    m_Roots.push_back(canvas);
    std::rotate(m_Roots.begin() + at, m_Roots.end() - 1, m_Roots.end());
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto it = std::find(m_Roots.begin(), m_Roots.end(), canvas);
    if (it != m_Roots.end())
        m_Roots.erase(it, it + 1);
    if (!canvas)
        return;
    CanvasRenderData& data = canvas->GetRenderData();
    // Marks and list are cleared together: a slot still marked but no longer listed would count as
    // pending in IsPending with no sync coming for it. The bound test covers indices beyond the
    // present states array.
    for (int32_t index : data.pendingSlots)
        if (size_t(index) < data.states.size())
            data.states[size_t(index)].pending = 0;
    data.pendingSlots.clear();
}

void CanvasManager::SortCanvases()
{
    // A merge sort: it never leaves the list whatever the comparison answers.
    std::stable_sort(m_Roots.begin(), m_Roots.end(), ComesBefore);
}

// A canvas that is not listed gets the list's size: 3 when there are three roots.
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
    // The renderer is queued in the list of the canvas whose array holds its state.
    const CanvasRendererSlot& slot = renderer->m_Slot;
    // A renderer whose slot belongs to another canvas's data, or to none, is left unqueued.
    if (canvas && slot.IsAttached() && slot.renderData == &canvas->GetRenderData())
        QueueSlot(*slot.renderData, slot.slotIndex);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    // The list keeps the index; the sync skips a slot no longer marked.
    const CanvasRendererSlot& slot = renderer->m_Slot;
    // Unlike in AddDirtyRenderer, a null canvas is accepted here and clears the mark whichever
    // canvas holds the slot.
    if (!slot.IsAttached() || (canvas && slot.renderData != &canvas->GetRenderData()))
        return;
    slot.renderData->states[size_t(slot.slotIndex)].pending = 0;
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    // The renderers' references become real before their elements take theirs.
    m_RendererReferences.Flush();
    if (!canvas)
        return;
    CanvasRenderData& data = canvas->GetRenderData();
    if (data.pendingSlots.empty())
        return;
    // The walk runs over m_Syncing, so a slot queued during the loop goes into the canvas's own
    // list and cannot disturb the iteration. This relies on m_Syncing being empty beforehand,
    // which the clear below ensures.
    std::swap(m_Syncing, data.pendingSlots);
    const size_t count = m_Syncing.size();
    // Every reference an element takes is on data its renderer holds too (taken for real
    // above), so the runs may wait until every renderer has synced.
    MeshReferenceRuns references;
    for (size_t i = 0; i < count; ++i)
    {
        // The states and elements lie in slot order, but an element's lines are too far apart
        // for the hardware to follow, and the game objects lie anywhere: ask for them early.
        if (i + 6 < count && size_t(m_Syncing[i + 6]) < data.states.size())
        {
            const CanvasRendererState& ahead = data.states[size_t(m_Syncing[i + 6])];
            if (ahead.gameObject)
                ahead.gameObject->PrefetchActivity();
            if (size_t(ahead.elementIndex) < data.elements.size())
                data.elements[size_t(ahead.elementIndex)].PrefetchSynced();
        }
        const size_t index = size_t(m_Syncing[i]);
        // The cast turns a negative index into a huge one, so this single test rejects both ends.
        if (index >= data.states.size())
            continue;
        CanvasRendererState& state = data.states[index];
        // An index may be listed twice: the first visit clears the mark, so the second stops here.
        // Slots unmarked by RemoveDirtyRenderer or without a renderer stop here too.
        if (!state.pending || !state.renderer)
            continue;
        // Cleared before the sync, so that a mark set while it runs is not wiped afterwards.
        state.pending = 0;
        CanvasRenderer::SyncDirtyState(data, state, references);
    }
    references.Flush();
    // Slots queued during the loop are now in data.pendingSlots; they wait there for the next
    // sync, and the swap back is then skipped.
    m_Syncing.clear();
    // Give the emptied list its memory back for the next frame.
    if (data.pendingSlots.empty())
        std::swap(m_Syncing, data.pendingSlots);
}

bool CanvasManager::IsPending(Canvas* canvas, CanvasRenderer* renderer) const
{
    const CanvasRendererSlot& slot = renderer->m_Slot;
    return canvas && slot.IsAttached() && slot.renderData == &canvas->GetRenderData() &&
           slot.renderData->states[size_t(slot.slotIndex)].pending != 0;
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
        // The mask tells what changed in the placement; zero sends nothing, so an unmoved canvas
        // does not stir its hierarchy.
        if (changed && canvas.IsAttached())
            canvas.GetGameObject().GetTransform().SendTransformChanged(changed);
    }
}

void CanvasManager::WillRenderCanvases()
{
    // Releases wait for no later than the frame, even with no canvas left to sync.
    m_RendererReferences.Flush();
    // The script call comes before the updates so that changes made by its handlers are picked up
    // by UpdateCanvas in the same frame.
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
    // Read back from the integer viewport so the shader parameters match what was set on the
    // device. A 1920 by 1080 screen gives roughly (1920, 1080, 1.00052, 1.00093).
    const float w = float(viewport.width), h = float(viewport.height);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecScreenParams,
                                                  Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    SetGUIZTestMode(8);
    // Later canvases draw over earlier ones, so the list's rising sorting order puts the highest
    // overlay on top.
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
    // One counter is passed through all the world canvases in list order; the camera stage starts
    // its own at 0.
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
        // World canvases are emitted for whichever camera is rendering, a camera canvas only for
        // its own, matched by instance ID. Overlays are left to RenderOverlays.
        if (mode == kCanvasWorld || (mode == kCanvasCamera && own && own->GetInstanceID() == camera.GetInstanceID()))
            canvas.EmitBatches(&camera, counter, true);
    }
}

CanvasManager* GetCanvasManagerPtr() { return g_CanvasManager; }
CanvasManager& GetCanvasManager() { return *g_CanvasManager; }

void InitializeCanvasManager()
{
    // A repeated call must stop here, or it would replace the live manager and register the camera
    // hook again.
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
    // The static makes this registration happen once per process, even when the manager is cleaned
    // up and initialized again. Cleanup does not undo it, so both callbacks test g_CanvasManager
    // themselves.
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
    // All hooks are disconnected before the delete, so that no stage is entered through them with
    // the manager gone.
    GetRuntimeHooks().cameraStandaloneRender.Unregister(&EmitCanvasesForCameraHook);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.canvasUpdate = nullptr;
    hooks.canvasUpdateBatches = nullptr;
    hooks.canvasWillRender = nullptr;
    hooks.canvasUpdateWorldSpace = nullptr;
    hooks.canvasUpdateCameraSpace = nullptr;
    hooks.canvasRenderOverlay = nullptr;
    ORVEX_DELETE(g_CanvasManager, kMemRenderer);
    // The scripting callbacks stay registered, and this null is what makes them do nothing from
    // here on.
    g_CanvasManager = nullptr;
}
