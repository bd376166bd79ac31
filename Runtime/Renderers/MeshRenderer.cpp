/*
 * Draws one mesh and keeps the cached mesh pointer, the bounds and the mesh's user list in step
 * with the mesh reference. SetMeshReference and awaking both end in UpdateCachedMesh; the modify
 * and delete messages lead to MeshChanged and MeshDeleted. Drawing takes one of three paths:
 * Render draws at once, AddAsRenderNode records what a later draw needs into the queue, and
 * RenderBatch turns batch instances into entries for the dynamic batcher. They work from the
 * cached pointer, not the reference, so a changed reference has no effect until UpdateCachedMesh
 * runs.
 */
#include "Runtime/Renderers/MeshRenderer.h"

#include <algorithm>
#include <vector>

#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(MeshRenderer, Renderer)
ORVEX_IMPLEMENT_SERIALIZE_WITH(MeshRenderer)

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode)
{
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::CleanupBeforeDestroy()
{
    // The node links this renderer into its mesh's user list; left there, the list would point
    // into a destroyed object.
    m_MeshUserNode.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Loading can fill the reference without going through SetMeshReference, so the cache is
    // brought up to date here.
    UpdateCachedMesh();
}

// ---- the mesh ----

void MeshRenderer::SetMeshReference(PPtr<Mesh> mesh)
{
    m_MeshReference = mesh;
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return m_AdditionalVertexStreams;
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_MeshReference;
    // Assigning the same mesh again keeps the subset indices and the bounds.
    if (mesh == m_CachedMesh)
        return;
    // The indices name submeshes of the old mesh and mean nothing for another. With no mesh cached
    // yet they are kept, so indices already present survive the first assignment.
    if (m_CachedMesh)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    m_CachedTransformDirty = true;
    BoundsChanged();
    // The renderer leaves the old mesh's list before joining the new one's; with a null mesh it
    // stays in none.
    m_MeshUserNode.RemoveFromList();
    if (mesh)
        mesh->AddObjectUser(m_MeshUserNode);
}

// Serves both the bounds and the mesh message. The mesh is still the same one, so the subset
// indices and the user node stay as they are.
void MeshRenderer::MeshChanged()
{
    m_CachedTransformDirty = true;
    BoundsChanged();
}

void MeshRenderer::MeshDeleted()
{
    // With the pointer gone, Render, AddAsRenderNode and the batch resolver skip this renderer
    // until another mesh is cached.
    m_CachedMesh = nullptr;
}

// ---- drawing ----

void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = m_CachedTransform.localAABB;
    if (!m_CachedMesh)
    {
        local = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    // Without subset indices the renderer draws the mesh as a whole, so the mesh's own bounds
    // serve.
    if (m_SubsetIndices.empty())
    {
        local = m_CachedMesh->GetLocalAABB();
        return;
    }
    const int subMeshCount = m_CachedMesh->GetSubMeshCount();
    // Maps a material slot to its submesh through the subset indices. An index outside the mesh
    // gives a zero box, so GetSubMesh is not called with it.
    const auto subMeshBounds = [&](int slot) {
        const int index = GetSubsetIndex(slot);
        return index >= 0 && index < subMeshCount ? m_CachedMesh->GetSubMesh(index).localAABB
                                                  : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    };
    const int slots = GetMaterialCount();
    if (slots == 1)
    {
        local = subMeshBounds(0);
        return;
    }
    // The union of the slots' boxes: spans of 0 to 2 and 5 to 6 on x give 0 to 6.
    MinMaxAABB united;
    for (int i = 0; i < slots; ++i)
    {
        const AABB box = subMeshBounds(i);
        united.Encapsulate(box.GetMin());
        united.Encapsulate(box.GetMax());
    }
    local = AABB(united);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (!m_CachedMesh)
        return;
    // Must precede the draw, which uses the properties set on the device.
    if (m_CustomProperties)
        GetGfxDevice().SetShaderPropertiesShared(*m_CustomProperties);
    DrawMeshWithBindings(channels, *m_CachedMesh, subsetIndex, GetAdditionalVertexStreams());
}

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex, int shaderTagID)
{
    Mesh* mesh = m_CachedMesh;
    // No node is added in this case; -1 tells the caller so.
    if (!mesh)
        return -1;
    // Pending changes are uploaded before the shared data is acquired below, so the node records
    // the current mesh.
    if (mesh->GetStateBits() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty))
        mesh->UploadMeshData();
    const int index = AddRenderNode(queue, rendererTypeValue, sceneIndex, shaderTagID);
    // The queue packs its blocks; the record's pointers want their own alignment.
    constexpr uint32_t kAlign = alignof(MeshRenderingData);
    // The bytes needed to reach the next aligned position. With an alignment of 8, a queue of 20
    // bytes gives (8 - 4) % 8 = 4; one of 24 gives 8 % 8 = 0, where the outer remainder avoids 8
    // wasted bytes.
    const uint32_t padding = (kAlign - uint32_t(queue.GetData().size()) % kAlign) % kAlign;
    // Points at the record itself, past the padding. The node stores this value, so a reader finds
    // the record without redoing the alignment.
    const uint32_t offset = queue.AllocateCustomData(padding + uint32_t(sizeof(MeshRenderingData))) + padding;
    // The queue hands out raw bytes, so the record is constructed in place before its fields are
    // assigned.
    MeshRenderingData& data = *new (queue.GetCustomData<MeshRenderingData>(offset)) MeshRenderingData();
    data.sharedMeshData = mesh->AcquireSharedMeshData();
    data.sharedRenderingData = mesh->AcquireSharedMeshRenderingData();
    if (Mesh* extra = GetAdditionalVertexStreams())
    {
        data.additionalSharedMeshData = extra->AcquireSharedMeshData();
        data.additionalRenderingData = extra->AcquireSharedMeshRenderingData();
    }
    data.rendererInstanceID = GetInstanceID();

    RenderNode& node = queue.GetNode(index);
    node.rendererKind = kRendererMesh;
    node.reserved[0] = int32_t(mesh->GetMeshHandle());
    node.reserved[1] = GetStaticBatchMeshID();
    node.dataOffset = int32_t(offset);
    // The queue draws and cleans up through these functions, which work from the recorded data and
    // not from this renderer.
    node.singleDraw = &DrawMeshRenderingNode;
    node.batchDraw = &DynamicBatchMeshRenderingNodes;
    node.cleanup = &ReleaseMeshRenderingNode;
    return index;
}

namespace
{
/// The run being batched: its entries and one batching source per distinct mesh, in arrays
/// kept from batch to batch so that a steady scene does not allocate. Batches are drawn on
/// the main thread only.
struct MeshRendererBatch
{
    dynamic_array<BatchRendererEntry> entries{kMemRenderer};
    std::vector<MeshBatchSource, stl_allocator<MeshBatchSource, kMemRenderer>> sources;
};

MeshRendererBatch& CurrentBatch()
{
    // One batch shared by all calls, so a RenderBatch must finish before another begins.
    static MeshRendererBatch s_Batch;
    return s_Batch;
}

// Called back by the batcher to describe one entry's renderer; false means it has no mesh.
bool ResolveBatchedMeshRenderer(BaseRenderer* renderer, BatchMeshInfo& out)
{
    auto& meshRenderer = static_cast<MeshRenderer&>(*renderer);
    Mesh* mesh = meshRenderer.GetCachedMesh();
    if (!mesh)
        return false;
    // Reserved for the whole batch: the sources handed out stay where they are.
    auto& sources = CurrentBatch().sources;
    // Only the last source is compared, so entries sorted by mesh share best: meshes A, A, B, A
    // make three sources, not two.
    if (sources.empty() || &sources.back().GetMesh() != mesh)
        sources.emplace_back(*mesh);
    out.mesh = &sources.back();
    out.additionalStreams = meshRenderer.GetAdditionalVertexStreams();
    out.staticBatchIndex = uint32_t(meshRenderer.GetStaticBatchMeshID());
    out.properties = meshRenderer.GetCustomProperties();
    return true;
}
} // namespace

void MeshRenderer::RenderBatch(const void* batch, int count, const void* channels)
{
    const auto& description = *static_cast<const BatchDescription*>(batch);
    const auto& bindings = *static_cast<const ChannelAssigns*>(channels);
    // The caller's count is capped by the number of instances the description holds.
    const int n = std::min(count, description.count);
    if (n <= 0)
        return;
    MeshRendererBatch& current = CurrentBatch();
    current.entries.resize_uninitialized(size_t(n));
    current.sources.clear();
    // A resolver call adds at most one source, so room for n keeps the vector from reallocating
    // while the batcher holds pointers into it.
    current.sources.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        const BatchInstance& instance = description.instances[i];
        BatchRendererEntry& entry = current.entries[size_t(i)];
        entry.worldMatrix = instance.worldMatrix;
        entry.renderer = instance.renderer;
        entry.subMeshIndex = instance.subsetIndex;
        entry.flags = BatchRendererEntryFlagsFor(instance.transformType);
    }
    DynamicBatchMeshRenderers(current.entries.data(), n, description.dynamicBatching, bindings, true,
                              &ResolveBatchedMeshRenderer);
    // The sources refer to meshes that may be gone by the next batch; clearing drops them but
    // keeps the memory.
    current.sources.clear();
}

void MeshRenderer::RenderMultiple(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                  const ChannelAssigns& channels)
{
    // The same function is stored as the node's batchDraw, so both routes batch alike.
    DynamicBatchMeshRenderingNodes(queue, nodeIndices, count, channels);
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    // Nonzero only when subset indices are present. It is the mesh's instance ID, whereas
    // GetMeshID returns the mesh handle; the two are not interchangeable.
    return m_CachedMesh && !m_SubsetIndices.empty() ? m_CachedMesh->GetInstanceID() : 0;
}

int32_t MeshRenderer::GetMeshID() const
{
    return m_CachedMesh ? int32_t(m_CachedMesh->GetMeshHandle()) : 0;
}

namespace
{
void MeshRendererMeshChanged(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->MeshChanged();
}
void MeshRendererMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->MeshDeleted();
}
} // namespace

void InitializeClass_MeshRenderer()
{
    RegisterMessageHandler(ClassID(MeshRenderer), kDidModifyBounds, MeshRendererMeshChanged, kMessageParamNone);
    RegisterMessageHandler(ClassID(MeshRenderer), kDidModifyMesh, MeshRendererMeshChanged, kMessageParamNone);
    // Deletion has its own handler because MeshChanged would keep the cached pointer.
    RegisterMessageHandler(ClassID(MeshRenderer), kDidDeleteMesh, MeshRendererMeshDeleted, ClassID(Mesh));
}

void CleanupClass_MeshRenderer() {}
