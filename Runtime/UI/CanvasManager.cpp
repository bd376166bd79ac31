#include "Runtime/UI/CanvasManager.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
CanvasManager* g_CanvasManager = nullptr;

void MarkDirtyRecursive(Canvas& canvas)
{
    canvas.GetRenderData().SetDirty(kCanvasElementListDirty);
    for (Canvas* child : canvas.GetChildCanvases())
        MarkDirtyRecursive(*child);
}
} // namespace

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas)
        m_Roots.push_back(canvas);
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
    m_Pending.erase(pending);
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
    dynamic_array<CanvasRenderer*>& list = m_Pending[canvas];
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
    for (size_t i = 0; i < count; ++i)
    {
        // The renderers and their elements lie apart in memory: ask for the next ones early.
        if (i + 8 < count)
            __builtin_prefetch(m_Syncing[i + 8]);
        if (i + 4 < count)
            m_Syncing[i + 4]->PrefetchElement();
        CanvasRenderer* renderer = m_Syncing[i];
        renderer->m_PendingCanvas = nullptr;
        renderer->m_PendingIndex = -1;
        renderer->SyncDirtyState();
    }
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

void CanvasManager::UpdateCanvases()
{
    // A root's update never adds or removes roots, but index it anyway: the list is ours.
    for (size_t i = 0; i < m_Roots.size(); ++i)
        m_Roots[i]->UpdateCanvas(false);
}

CanvasManager* GetCanvasManagerPtr() { return g_CanvasManager; }
CanvasManager& GetCanvasManager() { return *g_CanvasManager; }

void InitializeCanvasManager()
{
    if (!g_CanvasManager)
        g_CanvasManager = ORVEX_NEW(CanvasManager, kMemRenderer)();
}

void CleanupCanvasManager()
{
    ORVEX_DELETE(g_CanvasManager, kMemRenderer);
    g_CanvasManager = nullptr;
}
