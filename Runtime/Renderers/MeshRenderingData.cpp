/*
 * Serves render nodes from the shared data they hold references on: drawing one sub-mesh, batching
 * several nodes and giving the references back. Both the draw and the batch path get their buffers
 * through GetMeshBuffers and their ranges through GetSubMeshRange. For batching, each node is
 * wrapped in an adapter that refers to the node's data without copying it, so that data must stay
 * in place until the batch call returns. Release ends a node's use: afterwards its buffer query
 * fails and its sub-mesh count is 0.
 */
#include "Runtime/Renderers/MeshRenderingData.h"

#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

bool MeshRenderingData::GetMeshBuffers(uint32_t requestedChannels, MeshBuffers& out, int flags) const
{
    if (!sharedMeshData || !sharedRenderingData)
    {
        out = MeshBuffers();
        return false;
    }
    // Any non-zero flag means extending the record, and kNoDefaultStreams also leaves out the
    // defaults. So flags 0 passes neither shared flag, while flags 1 passes both.
    int sharedFlags = 0;
    if (flags != 0)
        sharedFlags |= kMeshBuffersExtend;
    if (flags & kNoDefaultStreams)
        sharedFlags |= kMeshBuffersNoDefaults;
    return GetSharedMeshBuffers(out, requestedChannels, *sharedMeshData, *sharedRenderingData,
                                additionalRenderingData, &replacementFirstStream, sharedFlags, nullptr);
}

int MeshRenderingData::GetSubMeshCount() const
{
    return sharedMeshData ? int(sharedMeshData->subMeshes.size()) : 0;
}

DrawBuffersRange MeshRenderingData::GetSubMeshRange(int subMeshIndex, bool tessellation) const
{
    const int last = GetSubMeshCount() - 1;
    if (last < 0)
        return DrawBuffersRange();
    // With three sub-meshes, index 5 becomes 2 and index -1 becomes 0. The early return above
    // matters because an empty list would otherwise be indexed at -1.
    const int index = subMeshIndex < 0 ? 0 : subMeshIndex > last ? last : subMeshIndex;
    return GetSubMeshDrawRange(sharedMeshData->subMeshes[size_t(index)], tessellation);
}

void MeshRenderingData::Release()
{
    // The loops run over the addresses of the fields so that each one is nulled after its release.
    // A second call then finds only nulls and gives no reference back twice.
    for (SharedMeshData** data : {&sharedMeshData, &additionalSharedMeshData})
    {
        if (*data)
            (*data)->Release(kMemVertexData);
        *data = nullptr;
    }
    for (SharedMeshRenderingData** data : {&sharedRenderingData, &additionalRenderingData})
    {
        if (*data)
            (*data)->Release(kMemVertexData);
        *data = nullptr;
    }
}

void DrawMeshRenderingNode(RenderNodeQueue& queue, int nodeIndex, const ShaderChannelBindings& bindings,
                           int subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderingData& data = queue.GetNodeData<MeshRenderingData>(nodeIndex);
    MeshBuffers buffers;
    if (!data.GetMeshBuffers(bindings.sourceMask, buffers, 0) || buffers.streamCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Either stage alone counts as tessellation, and the choice has to be made before the range is
    // asked for, since it decides the range's form.
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const DrawBuffersRange range = data.GetSubMeshRange(subMeshIndex, tessellation);
    if (range.vertexCount == 0)
        return;
    // Matrix and properties are set only after the early returns, so a node that draws nothing
    // leaves both as they were on the device.
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.properties)
        device.SetShaderPropertiesShared(*node.properties);
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, int(buffers.streamCount), &range, 1,
                       buffers.vertexDeclaration, &bindings);
}

namespace
{
/// A node's mesh as batching reads it: everything comes from the node's references, never
/// from the Mesh, which may be gone by now.
class MeshRenderingBatchMesh : public BatchableMesh
{
public:
    explicit MeshRenderingBatchMesh(const MeshRenderingData& data) : m_Data(data) {}

    // The node's own additional streams are already part of its buffers.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh*, bool append) override
    {
        // Appending maps to kNoDefaultStreams, which GetMeshBuffers turns into both extending the
        // record and omitting the defaults.
        return m_Data.GetMeshBuffers(channelMask, out, append ? MeshRenderingData::kNoDefaultStreams : 0);
    }
    DrawBuffersRange GetSubMeshForDrawing(int subMesh, bool tessellation) const override
    {
        return m_Data.GetSubMeshRange(subMesh, tessellation);
    }
    int GetSubMeshCount() const override { return m_Data.GetSubMeshCount(); }
    uint32_t GetBatchVertexCount() const override
    {
        return m_Data.sharedMeshData ? m_Data.sharedMeshData->vertexData.GetVertexCount() : 0;
    }
    bool GetBatchVertexSource(BatchVertexSource& out) const override
    {
        // Extra or replaced streams are drawn from buffers the CPU copy knows nothing of.
        const SharedMeshData* shared = m_Data.sharedMeshData;
        if (!shared || m_Data.additionalRenderingData || m_Data.replacementFirstStream.buffer)
            return false;
        const VertexData& vertices = shared->vertexData;
        if (!vertices.GetDataPtr())
            return false;
        // The data pointer starts at stream 0, not at the start of the vertex block. From here on
        // the output is being filled, so after a false return from the loop below it is only
        // partly written and must not be used.
        out.data = vertices.GetDataPtr() + vertices.GetStream(0).offset;
        out.stride = vertices.GetStream(0).stride;
        out.layout = VertexChannelsLayout();
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const ChannelInfo& channel = vertices.GetChannel(c);
            if (!channel.IsValid())
                continue;
            // Batching reads stream 0 alone.
            if (channel.stream != 0)
                return false;
            out.layout.channels[c] = channel;
        }
        return true;
    }
    bool GetBatchSubMesh(int index, BatchSubMesh& out) const override
    {
        const SharedMeshData* shared = m_Data.sharedMeshData;
        if (!shared || index < 0 || size_t(index) >= shared->subMeshes.size())
            return false;
        const SubMesh& sub = shared->subMeshes[size_t(index)];
        // Refuses a sub-mesh whose 16-bit indices run past the buffer. With firstByte 12 and 6
        // indices the end is 12 + 6 * 2 = 24, so a 24-byte buffer passes and a 23-byte one fails.
        // The sum is done in 64 bits so that large values cannot wrap round and pass.
        if (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * sizeof(uint16_t) > shared->indexBuffer.size())
            return false;
        out.topology = GfxPrimitiveType(sub.topology);
        // Points into the shared index buffer, so it is valid only while a reference on the shared
        // data is held.
        out.indices = reinterpret_cast<const uint16_t*>(shared->indexBuffer.data() + sub.firstByte);
        out.indexCount = sub.indexCount;
        out.firstVertex = sub.firstVertex;
        out.vertexCount = sub.vertexCount;
        return true;
    }
    ThreadSharedObject* AcquireSharedMeshData() override
    {
        // The extra reference belongs to the caller, who must release it. It keeps the data alive
        // even after the node has given back its own. Without mesh data the result is null and
        // nothing is retained.
        if (m_Data.sharedMeshData)
            m_Data.sharedMeshData->Retain();
        return m_Data.sharedMeshData;
    }

private:
    const MeshRenderingData& m_Data;
};
} // namespace

void DynamicBatchMeshRenderingNodes(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                    const ShaderChannelBindings& bindings)
{
    if (count <= 0)
        return;
    std::vector<MeshRenderingBatchMesh, stl_allocator<MeshRenderingBatchMesh, kMemTempAlloc>> meshes;
    // Reserving the full count is required: the infos store pointers to elements of this vector,
    // and a reallocation during emplace_back would leave the earlier ones dangling.
    meshes.reserve(size_t(count));
    dynamic_array<BatchMeshInfo> infos(kMemTempAlloc);
    infos.resize_initialized(size_t(count), BatchMeshInfo());
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[i]);
        meshes.emplace_back(queue.GetNodeData<MeshRenderingData>(nodeIndices[i]));
        infos[i].mesh = &meshes.back();
        infos[i].staticBatchIndex = uint32_t(node.reserved[1]);
    }
    DynamicBatchMeshRenderNodes(queue, nodeIndices, count, bindings, infos.data());
}

void ReleaseMeshRenderingNode(RenderNodeQueue& queue, int nodeIndex)
{
    queue.GetNodeData<MeshRenderingData>(nodeIndex).Release();
}
