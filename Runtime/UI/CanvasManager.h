#pragma once
// CanvasManager: the one registry of root canvases, in drawing order, and of the renderers
// with pending changes, per canvas. A renderer is pending for one canvas at a time and knows
// its place in that list, so queueing it again, or dropping it, costs no search.
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"

class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    void AddCanvas(Canvas* canvas);
    /// Drops the canvas from the root list and its pending renderers.
    void RemoveCanvas(Canvas* canvas);
    /// Index in the root list; the list size when absent.
    int GetRenderOrder(const Canvas* canvas) const;
    /// The element-list bit on every root and, recursively, on their child canvases.
    void MarkAllCanvasesDirty();

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    /// Every pending renderer of the canvas writes its changes; the set empties.
    void SyncDirtyRenderers(Canvas* canvas);
    bool IsPending(Canvas* canvas, CanvasRenderer* renderer) const;

    /// UpdateCanvas on every root, in list order.
    void UpdateCanvases();

    const dynamic_array<Canvas*>& GetRootCanvases() const { return m_Roots; }

private:
    dynamic_array<Canvas*> m_Roots;
    std::map<Canvas*, dynamic_array<CanvasRenderer*>> m_Pending;
    dynamic_array<CanvasRenderer*> m_Syncing; ///< the list being synced; kept for its memory
};

CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
void InitializeCanvasManager();
void CleanupCanvasManager();
