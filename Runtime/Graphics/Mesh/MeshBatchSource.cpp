/*
 * Presents a mesh to dynamic batching by forwarding to the mesh it points at, keeping no geometry
 * itself. For merging it offers one vertex stream plus 16-bit CPU indices, and the two getters
 * behind that return false when the vertex data or the requested sub-mesh cannot be supplied.
 */
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"

#include "Runtime/Graphics/Mesh/Mesh.h"

bool MeshBatchSource::GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh* additionalStreams,
                                     bool append)
{
    return m_Mesh->GetMeshBuffers(out, channelMask, additionalStreams, append);
}

DrawBuffersRange MeshBatchSource::GetSubMeshForDrawing(int subMesh, bool tessellation) const
{
    return m_Mesh->GetSubMeshForDrawing(subMesh, tessellation);
}

int MeshBatchSource::GetSubMeshCount() const { return m_Mesh->GetSubMeshCount(); }

uint32_t MeshBatchSource::GetBatchVertexCount() const { return m_Mesh->GetVertexCount(); }

bool MeshBatchSource::GetBatchVertexSource(BatchVertexSource& out) const
{
    const VertexData& data = m_Mesh->GetVertexData();
    if (!data.GetDataPtr())
        return false;
    // Points into the mesh's own storage, so it is valid until the vertex data is resized or
    // replaced.
    out.data = data.GetDataPtr() + data.GetStream(0).offset;
    out.stride = data.GetStream(0).stride;
    // Reset first; a channel in another stream keeps the default entry.
    out.layout = VertexChannelsLayout();
    // Batching reads stream 0 alone.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (data.GetChannel(c).IsValid() && data.GetChannel(c).stream == 0)
            out.layout.channels[c] = data.GetChannel(c);
    return true;
}

bool MeshBatchSource::GetBatchSubMesh(int index, BatchSubMesh& out) const
{
    if (index < 0 || index >= m_Mesh->GetSubMeshCount())
        return false;
    // With firstByte 12 and 6 indices the buffer must hold 24 bytes; the 64-bit sum cannot wrap.
    const SubMesh& sub = m_Mesh->GetSubMesh(index);
    // Merging reads the indices on the CPU: a record past the end of the data is not batched.
    if (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * sizeof(uint16_t) >
        m_Mesh->GetSharedMeshData().indexBuffer.size())
        return false;
    out.topology = GfxPrimitiveType(sub.topology);
    out.indices = m_Mesh->GetSubMeshIndexData(index);
    out.indexCount = sub.indexCount;
    out.firstVertex = sub.firstVertex;
    out.vertexCount = sub.vertexCount;
    return out.indices != nullptr;
}

ThreadSharedObject* MeshBatchSource::AcquireSharedMeshData() { return m_Mesh->AcquireSharedMeshData(); }
