#pragma once
// The one registry of every renderer that takes part in culling. Nodes, bounds and
// visibility are parallel dense arrays so that culling jobs stream through them; removals
// while callbacks walk the slots are deferred by the removal lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"

class BaseRenderer;
struct RendererCullData;

/// The scene's occlusion data and its object list (instance IDs) as the scene settings hold them.
struct StaticLayoutSource
{
    IOcclusionCulling* service = nullptr;
    const void* occlusionData = nullptr;
    const int32_t* objectInstanceIDs = nullptr;
    size_t objectCount = 0;
    /// The scene handle of the renderer component with that instance ID, -1 for anything else.
    SceneHandle (*sceneHandleOf)(int32_t instanceID) = nullptr;
};


class RendererScene
{
public:
    enum VisibilityBits : uint8_t
    {
        kVisibleThisFrame = 1,
        kVisibleLastFrame = 2,
        kNotifiedThisFrame = 4,
    };

    RendererScene() = default;
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    SceneHandle AddRendererWithBounds(BaseRenderer& renderer);
    SceneHandle AddRenderer(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void SetRemovalLock(bool lock) { m_RemovalLock += lock ? 1 : -1; }
    bool IsRemovalLocked() const { return m_RemovalLock > 0; }

    void ApplyPendingRemovals();
    void ApplyPendingBoundsUpdates();

    /// List 0 indexes the static partition, list 1 the slots from the first dynamic one.
    void NotifyVisibleRenderers(const IndexList& staticVisible, const IndexList& dynamicVisible);
    void UpdateVisibilityHistory();
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    void RebuildStaticLayoutIfDirty();
    void RebuildStaticLayout(const StaticLayoutSource& source);
    void ResetStaticLayout();
    void SetStaticLayoutDirty() { m_StaticLayoutDirty = true; }

    // Renderer-side updates; a handle of -1 changes nothing.
    void SetBoundsDirty(SceneHandle handle);
    void SetLayer(SceneHandle handle, uint32_t layer);
    void SetLODData(SceneHandle handle, uint16_t lodGroupIndex, uint32_t lodMask);
    void SetMessageMask(SceneHandle handle, uint32_t messageMask);
    void RefreshNode(SceneHandle handle, uint32_t layer, uint32_t messageMask, uint16_t lodGroupIndex,
                     uint32_t lodMask);

    dynamic_array<SceneNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    const dynamic_array<uint8_t>& GetVisibility() const { return m_Visibility; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    size_t GetStaticRendererCount() const { return m_StaticCount; }
    size_t GetDynamicRendererCount() const { return m_Nodes.size() - m_StaticCount; }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + m_StaticCount; }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticCount; }
    const void* GetOcclusionData() const { return m_OcclusionData; }
    void* GetStaticVisibilityBuffer() const { return m_StaticVisibilityBuffer; }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }
    size_t GetPendingBoundsUpdateCount() const { return m_PendingBoundsUpdates.size(); }

private:
    void SwapSlots(SceneHandle a, SceneHandle b);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneHandle> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<SceneHandle> m_PendingBoundsUpdates;
    void* m_StaticVisibilityBuffer = nullptr;
    const void* m_OcclusionData = nullptr;
    int32_t m_RemovalLock = 0;
    bool m_StaticLayoutDirty = false;
    size_t m_StaticCount = 0;
};

/// The process's registry; null before the start-up callbacks create it.
RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
void CreateRendererScene();
void DestroyRendererScene();

/// Brings renderers' scene registrations up to date: culling runs it without the deferred
/// renderers, the render-job flush with them. The renderer module installs its function;
/// until then nothing is queued and the call does nothing.
typedef void (*PendingRendererUpdateFunction)(bool includeDeferred);
void SetPendingRendererUpdateFunction(PendingRendererUpdateFunction function);
void RunPendingRendererUpdates(bool includeDeferred);
