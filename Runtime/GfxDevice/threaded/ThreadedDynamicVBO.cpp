/*
 * Stages vertices and indices in plain arrays and records them as commands for the render thread.
 * A chunk passes through three calls in order: GetChunk sizes the arrays and hands out pointers,
 * ReleaseChunk sends the used part and drops the arrays, and DrawChunk records a draw that names
 * the same handle. Stride, topology and used counts stay in members between the calls, so one
 * chunk is staged at a time. When the client does not serialize, all three calls go straight to
 * the real device's DynamicVBO.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include <cstring>

#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client) : m_Client(&client) {}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                                  DynamicVBOChunkHandle& handle)
{
    if (!m_Client->IsSerializing())
        return m_Client->GetRealDevice()->GetDynamicVBO().GetChunk(stride, vertexCount, indexCount, topology, handle);
    m_Stride = stride;
    m_Topology = uint32_t(topology);
    handle = NewChunkHandle();
    bool ok = true;
    if (vertexCount > 0)
    {
        // The product is taken in 64 bits: a stride of 65536 with 65536 vertices would wrap to 0
        // in 32 bits and pass the limit below.
        const uint64_t bytes = uint64_t(stride) * vertexCount;
        if (bytes > 0x7fffffffu)
            return false;
        m_Vertices.resize_uninitialized(size_t(bytes));
        handle.vertexPointer = m_Vertices.data();
        ok = handle.vertexPointer != nullptr;
    }
    if (indexCount > 0)
    {
        m_Indices.resize_uninitialized(indexCount);
        handle.indexPointer = m_Indices.data();
        ok = ok && handle.indexPointer != nullptr;
    }
    return ok;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    if (!m_Client->IsSerializing())
        return m_Client->GetRealDevice()->GetDynamicVBO().ReleaseChunk(handle, vertices, indices);
    // Counts above what was staged would read past the staging memory.
    if (uint64_t(vertices) * m_Stride > m_Vertices.size())
        vertices = m_Stride ? uint32_t(m_Vertices.size() / m_Stride) : 0;
    if (indices > m_Indices.size())
        indices = uint32_t(m_Indices.size());
    // Kept for a DrawChunk without a range. With stride 32 and 320 bytes staged, a reported 12
    // vertices has become 10 by now.
    m_UsedVertices = vertices;
    m_UsedIndices = indices;
    // An indexed chunk of which no index was used is not sent; a chunk staged without indices
    // needs vertices alone.
    if (vertices > 0 && (indices > 0 || m_Indices.empty()))
    {
        GfxDynamicVBOReleaseBlock block = {m_Stride, vertices, indices, m_Topology, handle};
        GfxCmdDynamicVBOReleaseChunk record;
        record.block = &block;
        GfxCommandWriter& writer = m_Client->GetWriter();
        // The reader has to take the parts in this order: id, block, vertex bytes, then index
        // bytes at two per index.
        writer.WriteId(record.kId);
        record.Transfer(writer);
        CrossThreadStreamBuffer& stream = writer.GetStream();
        stream.WriteStreamingData(m_Vertices.data(), m_Stride * vertices, 4, kGfxStreamedPieceSize);
        if (indices > 0)
            stream.WriteStreamingData(m_Indices.data(), 2 * indices, 4, kGfxStreamedPieceSize);
        writer.Publish();
    }
    else
        m_UsedVertices = 0; // nothing was sent: nothing is drawn
    // Fresh arrays give up the staging, so the pointers from GetChunk must not be used after this.
    m_Vertices = dynamic_array<uint8_t>(kMemTempAlloc);
    m_Indices = dynamic_array<uint16_t>(kMemTempAlloc);
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                                   uint32_t channelMask, VertexDeclaration* declaration,
                                   const DynamicVBODrawRange* range)
{
    ThreadedVertexDeclaration* client = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (!m_Client->IsSerializing())
        return m_Client->GetRealDevice()->GetDynamicVBO().DrawChunk(handle, bindings, channelMask,
                                                                    client ? client->real : nullptr, range);
    m_Client->BeforeDrawCall();
    GfxDynamicVBODrawBlock block = {};
    if (range != nullptr)
        std::memcpy(block.draw, range, sizeof(block.draw));
    else
    {
        block.draw[0] = int32_t(m_Stride);
        block.draw[2] = int32_t(m_UsedVertices);
        block.draw[4] = int32_t(m_UsedIndices);
    }
    // Without a range, a release that sent nothing leaves 0 in this slot, and no draw is recorded.
    if (block.draw[2] == 0)
        return;
    static_assert(sizeof(ShaderChannelBindings) == sizeof(block.bindings));
    std::memcpy(block.bindings, static_cast<const void*>(&bindings), sizeof(block.bindings));
    block.channelMask = channelMask;
    block.declaration = client;
    block.handle = handle;
    block.hasDrawParams = range != nullptr;
    GfxCmdDynamicVBODrawChunk record;
    record.block = &block;
    m_Client->GetWriter().Write(record);
}
