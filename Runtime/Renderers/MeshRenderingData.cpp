#include "Runtime/Renderers/MeshRenderingData.h"

#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

bool MeshRenderingData::GetMeshBuffers(uint32_t requestedChannels, MeshBuffers& out, int flags) const
{
    if (!sharedMeshData || !sharedRenderingData)
    {
        out = MeshBuffers();
        return false;
    }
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
    const int index = subMeshIndex < 0 ? 0 : subMeshIndex > last ? last : subMeshIndex;
    return GetSubMeshDrawRange(sharedMeshData->subMeshes[size_t(index)], tessellation);
}

void MeshRenderingData::Release()
{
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
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const DrawBuffersRange range = data.GetSubMeshRange(subMeshIndex, tessellation);
    if (range.vertexCount == 0)
        return;
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.properties)
        device.SetShaderPropertiesShared(*node.properties);
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, int(buffers.streamCount), &range, 1,
                       buffers.vertexDeclaration, &bindings);
}

void DynamicBatchMeshRenderNodes(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                 const ShaderChannelBindings& bindings)
{
    // Every node drawn alone: the device has no vertex-transforming batcher yet, and a run
    // drawn node by node shows the same picture.
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[i]);
        const int32_t* subsets = queue.GetCustomData<int32_t>(node.subsetIndicesOffset);
        const int subset = node.materialCount > 0 ? subsets[0] : 0;
        DrawMeshRenderingNode(queue, nodeIndices[i], bindings, subset);
    }
}

void ReleaseMeshRenderingNode(RenderNodeQueue& queue, int nodeIndex)
{
    queue.GetNodeData<MeshRenderingData>(nodeIndex).Release();
}
