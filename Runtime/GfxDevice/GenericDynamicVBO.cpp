#include "Runtime/GfxDevice/GenericDynamicVBO.h"

#include <atomic>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
std::atomic<int32_t> g_ChunkIDCounter{0};
}

void FillQuadTriangleIndices(uint16_t* out, uint32_t quadCount)
{
    for (uint32_t q = 0; q < quadCount; ++q, out += 6)
    {
        const uint16_t b = uint16_t(q * 4);
        out[0] = uint16_t(b + 1), out[1] = uint16_t(b + 2), out[2] = b;
        out[3] = uint16_t(b + 2), out[4] = uint16_t(b + 3), out[5] = b;
    }
}

DynamicVBO::DynamicVBO() : m_ScratchIndices(kMemTempAlloc), m_CreatedOffMainThread(!CurrentThreadIsMainThread()) {}

DynamicVBOChunkHandle DynamicVBO::NewChunkHandle() const
{
    DynamicVBOChunkHandle handle;
    handle.chunkID = g_ChunkIDCounter.fetch_add(1, std::memory_order_relaxed) & 0x7FFFFFFF;
    handle.frameStamp = m_FrameStamp;
    return handle;
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int mode, uint32_t vertexRingSize, uint32_t indexRingSize)
    : m_Device(device), m_Mode(mode), m_VertexRingSize(vertexRingSize), m_IndexRingSize(indexRingSize),
      m_Chunks(kMemGfxDevice)
{
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    if (m_VertexBuffer)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer)
        m_Device.DeleteBuffer(m_IndexBuffer);
}

bool GenericDynamicVBO::Reserve(GfxBuffer*& buffer, bool vertices, uint32_t ringSize, uint32_t& position,
                                uint32_t bytes, uint32_t alignment, void*& outPointer)
{
    outPointer = nullptr;
    if (bytes == 0)
        return true;
    if (bytes > ringSize)
        return false;
    if (!buffer)
    {
        buffer = vertices ? m_Device.CreateVertexBuffer() : m_Device.CreateIndexBuffer();
        if (!buffer)
            return false;
        m_Device.UpdateBuffer(buffer, kGfxBufferModeDynamic, 0, ringSize, nullptr);
    }
    // Vertices start on a whole vertex so that the draw can name them by number.
    uint32_t start = (position + alignment - 1) / alignment * alignment;
    if (start + bytes > ringSize)
        start = 0;
    outPointer = m_Device.BeginBufferWrite(buffer, start, bytes);
    if (!outPointer)
        return false;
    position = start;
    return true;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                                 DynamicVBOChunkHandle& handle)
{
    handle = DynamicVBOChunkHandle();
    if (stride == 0 || vertexCount == 0)
        return false;
    // Quads are drawn as triangles through indices made at draw time: leave them room.
    const uint32_t drawIndices = topology == kPrimitiveQuads && indexCount == 0 ? vertexCount / 4 * 6 : indexCount;
    if (uint64_t(stride) * vertexCount > m_VertexRingSize || uint64_t(drawIndices) * 2 > m_IndexRingSize)
        return false;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!Reserve(m_VertexBuffer, true, m_VertexRingSize, m_VertexPosition, stride * vertexCount, stride, vertices))
        return false;
    if (indexCount && !Reserve(m_IndexBuffer, false, m_IndexRingSize, m_IndexPosition, indexCount * 2, 2, indices))
    {
        m_Device.EndBufferWrite(m_VertexBuffer, 0);
        return false;
    }
    handle = NewChunkHandle();
    handle.vertexPointer = vertices;
    handle.indexPointer = indices;
    ChunkRecord record = {handle.chunkID, topology, stride, m_VertexPosition, m_IndexPosition, vertexCount, indexCount};
    // Only recent chunks are drawn; a frame that never ends must not grow the list for ever.
    if (m_Chunks.size() >= 1024)
    {
        for (size_t i = 0; i < 512; ++i)
            m_Chunks[i] = m_Chunks[i + 512];
        m_Chunks.resize_uninitialized(512);
    }
    m_Chunks.push_back(record);
    return true;
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t usedVertices, uint32_t usedIndices)
{
    if (handle.chunkID == -1 || m_Chunks.empty() || m_Chunks.back().chunkID != handle.chunkID)
        return;
    ChunkRecord& record = m_Chunks.back();
    usedVertices = usedVertices < record.vertexCount ? usedVertices : record.vertexCount;
    usedIndices = usedIndices < record.indexCount ? usedIndices : record.indexCount;
    m_Device.EndBufferWrite(m_VertexBuffer, usedVertices * record.stride);
    if (handle.indexPointer)
        m_Device.EndBufferWrite(m_IndexBuffer, usedIndices * 2);
    record.vertexCount = usedVertices;
    record.indexCount = usedIndices;
    m_VertexPosition = record.vertexOffset + usedVertices * record.stride;
    m_IndexPosition = record.indexOffset + usedIndices * 2;
    handle.vertexPointer = handle.indexPointer = nullptr;
}

const void* GenericDynamicVBO::GetChunkRecord(int32_t chunkID) const
{
    for (size_t i = m_Chunks.size(); i-- > 0;)
        if (m_Chunks[i].chunkID == chunkID)
            return &m_Chunks[i];
    return nullptr;
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                                  uint32_t channelMask, VertexDeclaration* declaration,
                                  const DrawBuffersRange* params)
{
    const ChunkRecord* record = static_cast<const ChunkRecord*>(GetChunkRecord(handle.chunkID));
    if (!record || record->vertexCount == 0)
        return;
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(record->topology);
    range.firstIndexByte = record->indexOffset;
    range.indexCount = record->indexCount;
    range.firstVertex = record->vertexOffset / record->stride;
    range.vertexCount = record->vertexCount;
    GfxBuffer* indexBuffer = record->indexCount ? m_IndexBuffer : nullptr;
    if (params)
    {
        range = *params;
        range.firstIndexByte += record->indexOffset;
        range.firstVertex += record->vertexOffset / record->stride;
    }
    else if (range.topology == kPrimitiveQuads && record->indexCount == 0)
    {
        const uint32_t quads = record->vertexCount / 4;
        if (quads == 0)
            return;
        void* memory = nullptr;
        if (!Reserve(m_IndexBuffer, false, m_IndexRingSize, m_IndexPosition, quads * 12, 2, memory))
            return;
        FillQuadTriangleIndices(static_cast<uint16_t*>(memory), quads);
        m_Device.EndBufferWrite(m_IndexBuffer, quads * 12);
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = m_IndexPosition;
        range.indexCount = quads * 6;
        range.baseVertex = range.firstVertex;
        range.firstVertex = 0;
        m_IndexPosition += quads * 12;
        indexBuffer = m_IndexBuffer;
    }
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = record->stride;
    m_Device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, &bindings);
}

void GenericDynamicVBO::NewFrame(uint16_t frame)
{
    // The frame before has been handed to the GPU: the rings start over.
    m_FrameStamp = frame;
    m_Chunks.resize_uninitialized(0);
    m_VertexPosition = m_IndexPosition = 0;
}
