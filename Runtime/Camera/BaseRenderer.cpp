/*
 * Keeps a renderer's world transform and bounds cached and copies what drawing needs into a render
 * node. The dirty marks only record a change; RefreshIfDirty has the subclass recompute when the
 * bounds or a node are next asked for. A node reaches its materials and subsets by offsets into
 * the queue's data, and the material references come through a hook table that the material code
 * fills.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

BaseRenderer::BaseRenderer(uint8_t rendererType)
    : m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f), m_RealtimeLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_RendererType(rendererType)
{
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::RefreshIfDirty()
{
    if (!m_CachedTransformDirty && !m_BoundsDirty)
        return;
    RefreshCachedTransform();
    // Cleared after the refresh, so a mark set while RefreshCachedTransform runs is cleared with
    // the rest.
    m_CachedTransformDirty = false;
    m_BoundsDirty = false;
}

const AABB& BaseRenderer::GetWorldAABB()
{
    RefreshIfDirty();
    return m_CachedTransform.worldAABB;
}

RenderNodeMaterialHooks& GetRenderNodeMaterialHooks()
{
    static RenderNodeMaterialHooks s_Hooks;
    return s_Hooks;
}

int BaseRenderer::AddRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex, int shaderTagID)
{
    const int index = queue.AppendNode();
    // Must come before the cached matrix and bounds are copied below, or the node would keep the
    // old ones.
    RefreshIfDirty();
    const int32_t count = MaterialSlotCount();

    RenderNode& node = queue.GetNode(index);
    node.rendererType = rendererTypeValue;
    node.sceneIndex = sceneIndex;
    node.worldMatrix = m_CachedTransform.worldMatrix;
    node.transformType = static_cast<TransformType>(m_CachedTransform.transformType);
    node.materialCount = count;
    node.customPropertyHash = m_CustomProperties ? static_cast<uint32_t>(m_CustomProperties->ComputeHash()) : 0;
    node.lightmapScaleOffset = m_LightmapScaleOffset;
    node.realtimeLightmapScaleOffset = m_RealtimeLightmapScaleOffset;
    // The lightmap index takes the low 16 bits and the realtime index the high 16: 2 and 3 give
    // 0x00030002, and both unset give 0xFFFFFFFF.
    node.lightmapIndices = uint32_t(m_LightmapIndex) | (uint32_t(m_RealtimeLightmapIndex) << 16);
    node.reflectionProbeUsage = m_ReflectionProbeUsage;
    node.worldBounds = m_CachedTransform.worldAABB;
    // The anchor's probe (its packed index and importance); without one the anchor moves the
    // node's bounds to where probes are looked up.
    const ReflectionProbe* anchored = GetRendererProbeAnchorInfo(*this, node.worldBounds);
    node.reflectionProbeData = anchored ? anchored->index : -1;
    node.reflectionProbeIndex = anchored ? anchored->importance : -1;
    node.flags = static_cast<uint8_t>((CanBatch() ? RenderNode::kCanBatch : 0) |
                                      (m_CastShadows == 2 ? RenderNode::kTwoSidedShadows : 0) |
                                      (m_ReceiveShadows ? RenderNode::kReceiveShadows : 0));
    // The queue packs its blocks: a node after one whose subset list has an odd length would
    // find its material records misaligned.
    constexpr uint32_t kAlign = alignof(RenderNodeMaterial);
    // With an alignment of 8, a size of 20 gets 4 bytes of padding; at 24 the outer remainder
    // turns 8 into 0.
    if (const uint32_t padding = (kAlign - uint32_t(queue.GetData().size()) % kAlign) % kAlign)
        queue.AllocateCustomData(padding);
    const uint32_t materialsOffset = queue.AllocateCustomData(sizeof(RenderNodeMaterial) * count);
    const uint32_t subsetsOffset = queue.AllocateCustomData(sizeof(int32_t) * count);

    const RenderNodeMaterialHooks& hooks = GetRenderNodeMaterialHooks();
    // Both blocks are allocated before a pointer is taken, so no pointer is held across an
    // allocation.
    RenderNodeMaterial* materials = queue.GetCustomData<RenderNodeMaterial>(materialsOffset);
    int32_t* subsets = queue.GetCustomData<int32_t>(subsetsOffset);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderNodeMaterial entry;
        if (hooks.acquireMaterial)
            entry.sharedMaterialData = hooks.acquireMaterial(MaterialInSlot(i), shaderTagID, entry.tagValue);
        // An empty slot falls back to the default material with tag value -1, and stays null when
        // that hook is unset.
        if (!entry.sharedMaterialData)
        {
            entry.tagValue = -1;
            entry.sharedMaterialData = hooks.acquireDefaultMaterial ? hooks.acquireDefaultMaterial() : nullptr;
        }
        materials[i] = entry;
        subsets[i] = GetMeshSubset(i);
    }

    RenderNode& filled = node;
    filled.materialsOffset = materialsOffset;
    filled.subsetIndicesOffset = subsetsOffset;
    filled.dataOffset = -1;
    filled.batchDraw = nullptr;
    filled.singleDraw = nullptr;
    filled.cleanup = nullptr;
    filled.rendererKind = m_RendererType;
    filled.renderer = this;
    // The node stores a plain pointer, so it takes its own reference on the properties.
    if (m_CustomProperties)
        m_CustomProperties->Retain();
    filled.properties = m_CustomProperties;
    return index;
}
