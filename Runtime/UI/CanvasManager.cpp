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
    m_Pending.erase(canvas);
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
    if (canvas)
        m_Pending[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (!canvas)
        return;
    auto it = m_Pending.find(canvas);
    if (it != m_Pending.end())
        it->second.erase(renderer);
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (!canvas)
        return;
    auto it = m_Pending.find(canvas);
    if (it == m_Pending.end())
        return;
    // A sync may queue renderers again (a pop-slot attach); take the set out first.
    std::set<CanvasRenderer*> pending;
    pending.swap(it->second);
    for (CanvasRenderer* renderer : pending)
        renderer->SyncDirtyState();
}

bool CanvasManager::IsPending(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto it = m_Pending.find(canvas);
    return it != m_Pending.end() && it->second.count(renderer) != 0;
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
