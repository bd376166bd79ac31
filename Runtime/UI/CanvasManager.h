#pragma once
// CanvasManager: the one registry of root canvases, in drawing order, and the keeper of the
// renderers with pending changes, per canvas. Those lists are slot lists in each canvas's
// render data beside the renderers' states, with a pending mark in the state, so queueing a
// renderer again, or dropping it, costs no search and the sync reads no renderer. It also
// drives the canvases from the player loop's canvas hooks and draws them.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/UI/CanvasRenderData.h"

class Camera;
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    /// Overlay roots go before the first root whose sorting order is greater; others last.
    void AddCanvas(Canvas* canvas);
    /// Drops the canvas from the root list and its pending renderers.
    void RemoveCanvas(Canvas* canvas);
    /// Camera roots farthest first, overlay roots by sorting order; a stable sort, as the
    /// order is not total across modes.
    void SortCanvases();
    /// Index in the root list; the list size when absent.
    int GetRenderOrder(const Canvas* canvas) const;
    /// The element-list bit on every root and, recursively, on their child canvases.
    void MarkAllCanvasesDirty();

    /// Queues a renderer whose normal slot is in the canvas's list; nothing otherwise.
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    /// Drops the renderer's pending mark in the canvas's list, or in whichever list holds its
    /// slot when the canvas is null.
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    /// Every pending renderer of the canvas writes its changes; the list empties.
    void SyncDirtyRenderers(Canvas* canvas);
    bool IsPending(Canvas* canvas, CanvasRenderer* renderer) const;
    /// Queues the state at the slot index unless it is queued already. Inline: every setter of
    /// a frame's renderers comes here.
    void QueueSlot(CanvasRenderData& data, int32_t slotIndex);
    /// The reference steps of renderers with an attached slot on their own mesh data, applied
    /// at every sync and frame: a frame of setters then costs a few atomic steps, not two a
    /// renderer. A renderer lets go of its reference here, or after Flush when detached.
    MeshReferenceRuns& GetRendererReferences() { return m_RendererReferences; }

    // ---- the frame ----
    void UpdateCanvasRectTransforms();
    void PlaceCameraCanvases();
    /// The managed will-render event, then UpdateCanvas on every root in list order.
    void WillRenderCanvases();
    /// The overlay roots of the display, straight into the device.
    void RenderOverlays(int display);
    void EmitWorldCanvases();
    void EmitCameraCanvases();
    /// A camera rendered on its own: world roots and this camera's roots, even when disabled.
    void EmitCanvasesForCamera(Camera& camera);

    const dynamic_array<Canvas*>& GetRootCanvases() const { return m_Roots; }

private:
    friend void LookUpCanvasScriptingMethods();
    friend void ForgetCanvasScriptingMethods();

    dynamic_array<Canvas*> m_Roots;
    dynamic_array<int32_t> m_Syncing; ///< the slot list being synced; kept for its memory
    MeshReferenceRuns m_RendererReferences; ///< flushed when the manager goes too
    ScriptingMethodPtr m_SendWillRenderCanvases;
};

inline void CanvasManager::QueueSlot(CanvasRenderData& data, int32_t slotIndex)
{
    CanvasRendererState& state = data.states[size_t(slotIndex)];
    if (state.pending)
        return;
    state.pending = 1;
    data.pendingSlots.push_back(slotIndex);
    // A frame's setters mostly come in hierarchy order, which is slot order, and each starts
    // with its renderer's slot, on a line of its own: ask now for the renderer eight slots on,
    // found through the slot list, which the hardware streams, so that the hint waits on no
    // state line; and for the state four slots on.
    const size_t next = size_t(slotIndex) + 4;
    if (next < data.states.size())
        __builtin_prefetch(&data.states[next]);
    if (next + 4 < data.slots.size())
        if (const CanvasRendererSlot* ahead = data.slots[next + 4])
            __builtin_prefetch(ahead);
}

CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
/// Creates the manager, fills the player loop's six canvas hooks and adds the per-camera hook.
void InitializeCanvasManager();
void CleanupCanvasManager();

/// Sets the UI shaders' global depth test ("orvex_GUIZTestMode").
void SetGUIZTestMode(float mode);
