/*
 * Holds renderers in parallel arrays of nodes, bounds and visibility bytes, where a SceneHandle is
 * the slot number shared by all three. The first m_StaticCount slots follow the static indices of
 * the occlusion data and stay in place; later slots are kept dense by moving the last one into a
 * gap. Culling reports visible slots to NotifyVisibleRenderers, and UpdateVisibilityHistory turns
 * this frame's flags into last frame's; the two send the visible and invisible callbacks. Removals
 * made under the removal lock wait for ApplyPendingRemovals, and changed bounds wait for
 * ApplyPendingBoundsUpdates.
 */
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerServices.h"

namespace
{
RendererScene* s_RendererScene = nullptr;

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// Whether any of the eight bytes in word equals value; lets the walks skip eight slots at once.
inline bool HasByteEqualTo(uint64_t word, uint8_t value)
{
    // A matching byte becomes 0 in v, and subtracting 1 from it sets its top bit: for value 1,
    // byte 0x01 gives 0x00, then 0xFF, whose 0x80 bit survives the mask. The borrow can also mark
    // a higher byte wrongly, but only after a lower one matched, so the yes or no is exact.
    const uint64_t v = word ^ (kEveryByte * value);
    return ((v - kEveryByte) & ~v & (kEveryByte << 7)) != 0;
}

inline uint64_t LoadWord(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

void NotifyVisibleRenderersHook(CullingOutput* visibleLists, RendererCullData* /*rendererLists*/)
{
    if (s_RendererScene && visibleLists)
        s_RendererScene->NotifyVisibleRenderers(visibleLists->visible[0], visibleLists->visible[1]);
}
void UpdateVisibilityHistoryService()
{
    if (s_RendererScene)
        s_RendererScene->UpdateVisibilityHistory();
}

void ClearIntermediateRenderersService()
{
    if (s_RendererScene)
        s_RendererScene->ClearIntermediateRenderers();
}

void CreateRendererSceneCallback(void*)
{
    CreateRendererScene();
}

void DestroyRendererSceneCallback(void*)
{
    DestroyRendererScene();
}

InitCleanupRegistrar s_RendererSceneRegistrar(&CreateRendererSceneCallback, &DestroyRendererSceneCallback, 0);
} // namespace

RendererScene& GetRendererScene()
{
    return *s_RendererScene;
}

RendererScene* GetRendererScenePtr()
{
    return s_RendererScene;
}

void CreateRendererScene()
{
    if (s_RendererScene)
        return;
    s_RendererScene = ORVEX_NEW(RendererScene, kMemRenderer)();
    GetRuntimeHooks().rendererSceneCulled.Register(&NotifyVisibleRenderersHook);
    GetPlayerServices().updateVisibilityHistory = &UpdateVisibilityHistoryService;
    GetPlayerServices().clearSceneIntermediateRenderers = &ClearIntermediateRenderersService;
}

void DestroyRendererScene()
{
    if (!s_RendererScene)
        return;
    // The callers are disconnected first, so that no hook or service call arrives while the scene
    // is being deleted.
    GetRuntimeHooks().rendererSceneCulled.Unregister(&NotifyVisibleRenderersHook);
    GetPlayerServices().updateVisibilityHistory = nullptr;
    GetPlayerServices().clearSceneIntermediateRenderers = nullptr;
    ORVEX_DELETE(s_RendererScene, kMemRenderer);
    s_RendererScene = nullptr;
}

RendererScene::~RendererScene()
{
    m_IntermediateRenderers.Clear(0);
    ResetStaticLayout();
}

SceneHandle RendererScene::AddRendererWithBounds(BaseRenderer& renderer)
{
    // Refused under the lock, because appending could reallocate the arrays a notification walk is
    // reading. Callers must expect the invalid handle.
    if (m_RemovalLock > 0)
        return kInvalidSceneHandle;
    const AABB bounds = renderer.GetWorldAABB();
    return AddRenderer(&renderer, renderer.RendererLayer(), bounds);
}

SceneHandle RendererScene::AddRenderer(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    const SceneHandle handle = static_cast<SceneHandle>(m_Nodes.size());
    SceneNode& node = m_Nodes.push_back();
    node = SceneNode();
    node.renderer = renderer;
    node.layer = layer;
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return handle;
}

// Ends in one of three ways: queued while the lock is held, blanked in a static slot, or dropped
// from the dynamic part. Each returns the slot's renderer, whose own handle is not reset here. An
// out-of-range handle logs an error and returns null.
BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[handle];
    BaseRenderer* removed = node.renderer;
    if (m_RemovalLock > 0)
    {
        m_PendingRemovals.push_back(handle);
        node.pendingRemoval = 1;
        return removed;
    }
    if (static_cast<size_t>(handle) < m_StaticCount)
    {
        // Static slots stay put so that static indices keep matching their slots.
        m_Visibility[handle] = 0;
        node.renderer = nullptr;
        node.pendingBoundsUpdate = 0;
        return removed;
    }
    const SceneHandle last = static_cast<SceneHandle>(m_Nodes.size() - 1);
    // The last slot fills the gap and its renderer is told the new handle. With 10 slots, removing
    // 4 moves slot 9 to 4 and leaves 9 slots.
    if (handle != last && m_Nodes[last].renderer)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last] ? 1 : 0;
        // The queue still names the old slot, so a node waiting for new bounds is queued again
        // under its new one. ApplyPendingBoundsUpdates copes with the stale entry through its
        // range and flag tests.
        if (m_Nodes[handle].pendingBoundsUpdate)
            m_PendingBoundsUpdates.push_back(handle);
        m_Nodes[handle].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return removed;
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    // Highest first: moving the last slots down never invalidates a lower pending handle.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // Taken into a local because RemoveRenderer appends to the member list while the lock is held.
    // With 6 slots and 2 and 5 pending, 5 is dropped first and slot 4 then fills 2; in the other
    // order slot 5 would move into 2 and handle 5 would name nothing.
    dynamic_array<SceneHandle> pending(std::move(m_PendingRemovals));
    m_PendingRemovals = dynamic_array<SceneHandle>();
    for (size_t i = pending.size(); i-- > 0;)
        RemoveRenderer(pending[i]);
}

void RendererScene::ApplyPendingBoundsUpdates()
{
    for (const SceneHandle handle : m_PendingBoundsUpdates)
    {
        if (handle < 0 || static_cast<size_t>(handle) >= m_Nodes.size())
            continue;
        SceneNode& node = m_Nodes[handle];
        if (!node.pendingBoundsUpdate)
            continue;
        if (node.renderer)
            m_Bounds[handle] = node.renderer->GetWorldAABB();
        node.pendingBoundsUpdate = 0;
    }
    m_PendingBoundsUpdates.clear();
}

void RendererScene::NotifyVisibleRenderers(const IndexList& staticVisible, const IndexList& dynamicVisible)
{
    // Static indices are slot numbers, while dynamic ones count from m_StaticCount: with 100
    // static slots, dynamic index 3 marks slot 103.
    uint8_t* visibility = m_Visibility.data();
    for (int32_t i = 0; i < staticVisible.size; ++i)
        visibility[staticVisible.indices[i]] |= kVisibleThisFrame;
    uint8_t* dynamicVisibility = visibility + m_StaticCount;
    for (int32_t i = 0; i < dynamicVisible.size; ++i)
        dynamicVisibility[dynamicVisible.indices[i]] |= kVisibleThisFrame;

    SetRemovalLock(true);
    // Under the lock no slot is added, moved or dropped, so the arrays stay where they are.
    const SceneNode* nodes = m_Nodes.data();
    const size_t count = m_Nodes.size();
    for (size_t i = 0; i < count; ++i)
    {
        // A byte of exactly kVisibleThisFrame means visible now, not visible last frame and not
        // yet notified. Groups of eight without such a byte are skipped whole, by 7 here and 1 in
        // the loop header; a tail shorter than eight is checked slot by slot.
        if ((i & 7) == 0 && i + 8 <= count && !HasByteEqualTo(LoadWord(visibility + i), kVisibleThisFrame))
        {
            i += 7;
            continue;
        }
        if (visibility[i] != kVisibleThisFrame || nodes[i].pendingRemoval)
            continue;
        if (BaseRenderer* renderer = nodes[i].renderer)
            renderer->OnBecameVisible();
        // The byte no longer equals kVisibleThisFrame, so a second cull in the same frame does not
        // notify again.
        visibility[i] |= kNotifiedThisFrame;
    }
    SetRemovalLock(false);
}

// Closes a frame: a slot visible last frame but not in this one gets OnBecameInvisible, then each
// byte keeps only its this-frame flag, moved to the last-frame position. The notified flag drops
// out too. Run it once per frame after culling; a second run straight away would report visible
// renderers as gone.
void RendererScene::UpdateVisibilityHistory()
{
    SetRemovalLock(true);
    uint8_t* visibility = m_Visibility.data();
    const SceneNode* nodes = m_Nodes.data();
    const size_t count = m_Nodes.size();
    for (size_t i = 0; i < count; ++i)
    {
        if ((i & 7) == 0 && i + 8 <= count && !HasByteEqualTo(LoadWord(visibility + i), kVisibleLastFrame))
        {
            // Bit 0 of each byte moves to bit 1; nothing crosses into the next byte.
            const uint64_t shifted = (LoadWord(visibility + i) & kEveryByte) << 1;
            std::memcpy(visibility + i, &shifted, sizeof(shifted));
            i += 7;
            continue;
        }
        const uint8_t state = visibility[i];
        if (state == kVisibleLastFrame && !nodes[i].pendingRemoval)
            if (BaseRenderer* renderer = nodes[i].renderer)
                renderer->OnBecameInvisible();
        visibility[i] = static_cast<uint8_t>((state & kVisibleThisFrame) << 1);
    }
    SetRemovalLock(false);
}

void RendererScene::RebuildStaticLayoutIfDirty()
{
    if (!m_StaticLayoutDirty)
        return;
    m_StaticLayoutDirty = false;
    // No scene settings manager exists in this player, so there is no occlusion data to lay out.
    StaticLayoutSource source;
    source.service = GetIOcclusionCulling();
    // Without occlusion data this stops after its first two steps, so the effect is to apply
    // pending bounds and return to a layout with no static slots.
    RebuildStaticLayout(source);
}

void RendererScene::ResetStaticLayout()
{
    m_OcclusionData = nullptr;
    if (m_StaticVisibilityBuffer)
        ORVEX_FREE(kMemCulling, m_StaticVisibilityBuffer);
    m_StaticVisibilityBuffer = nullptr;
    // Must be zero before the loop below: RemoveRenderer only blanks slots under m_StaticCount, so
    // the loop would never get past an empty one. The removal lock must be free for the same
    // reason, as a queued removal leaves the slot in place.
    m_StaticCount = 0;
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    for (size_t i = 0; i < m_Nodes.size();)
    {
        if (m_Nodes[i].renderer)
            ++i;
        else
            RemoveRenderer(static_cast<SceneHandle>(i)); // another node moved here: look again
    }
}

// Exchanges whole slots and tells both renderers their new handles. The bounds queue is not
// adjusted, which is why RebuildStaticLayout empties it first.
void RendererScene::SwapSlots(SceneHandle a, SceneHandle b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    if (m_Nodes[a].renderer)
        m_Nodes[a].renderer->SetSceneHandle(a);
    if (m_Nodes[b].renderer)
        m_Nodes[b].renderer->SetSceneHandle(b);
}

void RendererScene::RebuildStaticLayout(const StaticLayoutSource& source)
{
    ApplyPendingBoundsUpdates();
    ResetStaticLayout();
    if (!source.occlusionData || !source.service)
        return;
    m_OcclusionData = source.occlusionData;

    const int staticCount = std::max(0, source.service->GetStaticRendererCount(source.occlusionData));
    for (int i = 0; i < staticCount; ++i)
    {
        const int objectIndex = source.service->GetStaticRendererObjectIndex(source.occlusionData, i);
        SceneHandle handle = kInvalidSceneHandle;
        if (objectIndex >= 0 && static_cast<size_t>(objectIndex) < source.objectCount && source.sceneHandleOf)
            handle = source.sceneHandleOf(source.objectInstanceIDs[objectIndex]);
        // Every static index gets a slot of its own, so the partition is exactly the first
        // staticCount slots even for entries that name nothing or name a renderer twice.
        if (handle < 0 || static_cast<size_t>(handle) >= m_Nodes.size() || m_Nodes[handle].staticIndex != -1)
            handle = AddRenderer(nullptr, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        m_Nodes[handle].staticIndex = i;
    }
    // Swaps until slot i holds the node that belongs there. Static indices 2, 0, 1 become 1, 0, 2
    // and then 0, 1, 2. Each swap settles one node in its target slot, so the inner loop ends.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        for (;;)
        {
            const int32_t target = m_Nodes[i].staticIndex;
            if (target == -1 || target == static_cast<int32_t>(i))
                break;
            SwapSlots(static_cast<SceneHandle>(i), target);
        }
    }
    m_StaticCount = static_cast<size_t>(staticCount);
    m_StaticVisibilityBuffer = source.service->CreateStaticVisibilityBuffer(source.occlusionData);
}

void RendererScene::SetBoundsDirty(SceneHandle handle)
{
    if (handle < 0)
        return;
    SceneNode& node = m_Nodes[handle];
    // Further changes before the bounds are refreshed add no new queue entry.
    if (node.pendingBoundsUpdate)
        return;
    m_PendingBoundsUpdates.push_back(handle);
    node.pendingBoundsUpdate = 1;
}

void RendererScene::SetLayer(SceneHandle handle, uint32_t layer)
{
    if (handle >= 0)
        m_Nodes[handle].layer = layer;
}

void RendererScene::SetLODData(SceneHandle handle, uint16_t lodGroupIndex, uint32_t lodMask)
{
    if (handle < 0)
        return;
    SceneNode& node = m_Nodes[handle];
    node.lodDataSet = 0;
    node.lodGroupIndex = lodGroupIndex;
    node.lodMask = lodMask;
}

void RendererScene::SetMessageMask(SceneHandle handle, uint32_t messageMask)
{
    // Keeps only bit 4 of the mask, as 0 or 1: 0x30 gives 1 and 0x20 gives 0.
    if (handle >= 0)
        m_Nodes[handle].sendWillRenderObject = (messageMask >> 4) & 1;
}

void RendererScene::RefreshNode(SceneHandle handle, uint32_t layer, uint32_t messageMask, uint16_t lodGroupIndex,
                                uint32_t lodMask)
{
    if (handle < 0)
        return;
    SceneNode& node = m_Nodes[handle];
    if (node.renderer)
        m_Bounds[handle] = node.renderer->GetWorldAABB();
    // An entry for this slot may still be queued; with the flag down, ApplyPendingBoundsUpdates
    // passes over it.
    node.pendingBoundsUpdate = 0;
    SetMessageMask(handle, messageMask);
    SetLayer(handle, layer);
    SetLODData(handle, lodGroupIndex, lodMask);
}

namespace
{
PendingRendererUpdateFunction s_PendingRendererUpdates = nullptr;
}

void SetPendingRendererUpdateFunction(PendingRendererUpdateFunction function)
{
    s_PendingRendererUpdates = function;
}

// Does nothing while no function is set; includeDeferred is handed through unchanged.
void RunPendingRendererUpdates(bool includeDeferred)
{
    if (s_PendingRendererUpdates)
        s_PendingRendererUpdates(includeDeferred);
}
