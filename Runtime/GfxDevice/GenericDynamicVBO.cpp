/*
 * Hands out per-frame memory in device buffers and later draws from it. GetChunk makes a record
 * for the handle's id, Allocate picks a buffer and begins a write, the caller fills it,
 * ReleaseChunk trims the counts and turns quads into triangles where needed, FinishChunkWrites
 * notes the offsets and moves the write positions on, and DrawChunk works from the record. Records
 * sit in process-wide tables. The space a chunk uses is claimed only at release, so a VBO's chunk
 * must be released before its next one is requested. EndFrame rewinds the buffers and empties
 * tables.
 */
#include "Runtime/GfxDevice/GenericDynamicVBO.h"

#include <atomic>
#include <mutex>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"

namespace
{
std::atomic<uint32_t> g_FrameChunkCounter{0};
std::atomic<uint32_t> g_FrameStamp{0};

// Chunk records of the whole process: two tables for main-thread chunks (by the parity of the
// frame stamp) and one for chunks of VBOs made off the main thread. Jobs take chunks while
// others are written, so records live in fixed blocks that never move: a block is made under
// the lock and published once; readers go without it.
class ChunkRecordTable
{
public:
    // 64 records in each of 4096 blocks allow 262144 ids per table; an id past that gets no
    // record, which makes GetChunk fail.
    enum
    {
        kBlockSize = 64,
        kMaxBlocks = 4096,
    };
    ~ChunkRecordTable()
    {
        for (auto& block : m_Blocks)
            ORVEX_DELETE(block.load(std::memory_order_relaxed), kMemRenderer);
    }
    // Id 130 is record 2 of block 2. A lookup without create gives null for ids at or past m_Size,
    // so old ids find nothing after Clear although their blocks remain.
    DynamicVBOChunkRecord* Get(uint32_t id, bool create)
    {
        const uint32_t blockIndex = id / kBlockSize;
        if (blockIndex >= kMaxBlocks)
            return nullptr;
        if (!create && id >= m_Size.load(std::memory_order_acquire))
            return nullptr;
        Block* block = m_Blocks[blockIndex].load(std::memory_order_acquire);
        if (!block)
        {
            // A missing block below m_Size is possible: one thread may create id 200 and raise the
            // size while another has not yet made the block for id 100.
            if (!create)
                return nullptr;
            block = MakeBlock(blockIndex);
        }
        DynamicVBOChunkRecord* record = &block->records[id % kBlockSize];
        if (create)
        {
            // Each id belongs to one caller, so only its own record is made fresh.
            *record = DynamicVBOChunkRecord();
            uint32_t size = m_Size.load(std::memory_order_relaxed);
            // Raises m_Size to at least id + 1 and never lowers it. Threads may finish out of
            // order; a failed exchange reloads size, so the loop ends once another thread has gone
            // further.
            while (size < id + 1 && !m_Size.compare_exchange_weak(size, id + 1, std::memory_order_acq_rel))
            {
            }
        }
        return record;
    }
    void Reserve() { MakeBlock(0); }
    void Clear() { m_Size.store(0, std::memory_order_release); }

private:
    struct Block
    {
        DynamicVBOChunkRecord records[kBlockSize];
    };
    Block* MakeBlock(uint32_t blockIndex)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Looked up again under the lock, since two threads may both have found the slot empty; a
        // second block would replace the first and cut off records already handed out.
        Block* block = m_Blocks[blockIndex].load(std::memory_order_relaxed);
        if (!block)
        {
            block = ORVEX_NEW(Block, kMemRenderer)();
            // Release order pairs with the acquire load in Get, so a reader that sees the pointer
            // also sees the constructed records.
            m_Blocks[blockIndex].store(block, std::memory_order_release);
        }
        return block;
    }

    std::atomic<Block*> m_Blocks[kMaxBlocks] = {};
    std::atomic<uint32_t> m_Size{0};
    std::mutex m_Mutex;
};

ChunkRecordTable g_RecordTables[3];

ChunkRecordTable& TableOf(const DynamicVBOChunkHandle& handle)
{
    if (handle.frameStamp & DynamicVBOChunkHandle::kOffMainThreadStamp)
        return g_RecordTables[2];
    // Two parity tables keep one frame's chunks apart from those of the frame before, whose ids
    // started from 0 as well.
    return g_RecordTables[handle.frameStamp & 1];
}

bool DeviceDrawsQuads()
{
    return GetGraphicsCaps().hasNativeQuads;
}

uint64_t NextPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

void FillQuadTriangleIndices(uint16_t* out, uint32_t quadCount)
{
    for (uint32_t q = 0; q < quadCount; ++q, out += 6)
    {
        const uint16_t b = uint16_t(q * 4);
        out[0] = uint16_t(b + 1), out[1] = uint16_t(b + 2), out[2] = b;
        out[3] = uint16_t(b + 2), out[4] = uint16_t(b + 3), out[5] = b;
    }
}

void AdvanceDynamicVBOFrame()
{
    // Ids restart at 0 and the stamp tells the frames apart. The two steps are not atomic
    // together, so no main-thread VBO may be making handles meanwhile: one made in between would
    // pair a restarted id with the old stamp.
    g_FrameChunkCounter.store(0, std::memory_order_relaxed);
    g_FrameStamp.fetch_add(1, std::memory_order_relaxed);
}

uint32_t GetDynamicVBOFrameStamp()
{
    return g_FrameStamp.load(std::memory_order_relaxed);
}

// ---- DynamicVBO ----

DynamicVBO::DynamicVBO() : m_QuadIndexScratch(kMemTempAlloc), m_OffMainThread(!CurrentThreadIsMainThread()) {}

DynamicVBOChunkHandle DynamicVBO::NewChunkHandle()
{
    DynamicVBOChunkHandle handle;
    if (m_OffMainThread)
    {
        handle.chunkID = m_OffMainThreadChunkCounter++;
        handle.frameStamp = DynamicVBOChunkHandle::kOffMainThreadStamp;
    }
    else
    {
        handle.chunkID = g_FrameChunkCounter.fetch_add(1, std::memory_order_relaxed);
        // The top bit is kept clear so that a large stamp cannot pass for the off-thread mark;
        // IsHandleValid masks it the same way.
        handle.frameStamp = GetDynamicVBOFrameStamp() & ~uint32_t(DynamicVBOChunkHandle::kOffMainThreadStamp);
    }
    return handle;
}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkID == DynamicVBOChunkHandle::kInvalidChunkID)
        return false;
    if (m_OffMainThread || (handle.frameStamp & DynamicVBOChunkHandle::kOffMainThreadStamp))
        return true;
    return handle.frameStamp ==
           (GetDynamicVBOFrameStamp() & ~uint32_t(DynamicVBOChunkHandle::kOffMainThreadStamp));
}

DynamicVBOChunkRecord* DynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    // Without a record GetChunk fails, so a derived class has to override this to hand out memory.
    return nullptr;
}

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                          DynamicVBOChunkHandle& handle)
{
    // A handle that is still valid keeps its id and its record is overwritten, so what it held
    // before can no longer be drawn through it.
    if (!IsHandleValid(handle))
        handle = NewChunkHandle();
    handle.vertexPointer = handle.indexPointer = nullptr;
    // The record must exist before the allocation calls below, because Allocate looks it up
    // without creating it.
    DynamicVBOChunkRecord* record = GetChunkRecord(handle, true);
    // The products are formed in 64 bits, so sizes past 32 bits are refused instead of wrapping to
    // a small allocation.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexCount) * 2;
    bool succeeded = record && vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    if (record)
    {
        *record = DynamicVBOChunkRecord();
        record->stride = stride;
        record->vertexCount = vertexCount;
        record->indexCount = indexCount;
        record->topology = topology;
        record->hasIndices = indexCount != 0;
    }
    uint64_t deviceIndexBytes = indexBytes;
    if (succeeded && topology == kPrimitiveQuads && !DeviceDrawsQuads())
    {
        // The caller's quad indices stay on the CPU; release turns them into triangles.
        m_QuadIndexScratch.resize_uninitialized(indexCount);
        handle.indexPointer = indexCount ? m_QuadIndexScratch.data() : nullptr;
        deviceIndexBytes = 0;
    }
    if (succeeded && vertexBytes)
    {
        handle.vertexPointer = AllocateVertices(uint32_t(vertexBytes), handle);
        succeeded = handle.vertexPointer != nullptr;
    }
    if (succeeded && deviceIndexBytes)
    {
        handle.indexPointer = AllocateIndices(uint32_t(deviceIndexBytes), handle);
        succeeded = handle.indexPointer != nullptr;
    }
    if (!succeeded)
    {
        // If the index allocation failed after the vertex write had begun, that write still has to
        // be ended; zero counts end it without moving the write positions.
        if (record)
            FinishChunkWrites(handle, 0, 0);
        handle.vertexPointer = handle.indexPointer = nullptr;
    }
    m_LastChunkSucceeded = succeeded;
    return succeeded;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (!record)
        return;
    // Never more than the chunk has room for.
    record->vertexCount = vertices < record->vertexCount ? vertices : record->vertexCount;
    record->indexCount = indices < record->indexCount ? indices : record->indexCount;
    if (record->topology == kPrimitiveQuads && !DeviceDrawsQuads())
    {
        // A quad chunk without indices is converted by its vertex count, with 4q to 4q + 3
        // standing in for the indices: quad 1 gives 4, 5, 6 and 4, 6, 7.
        const uint32_t n = record->hasIndices ? record->indexCount : record->vertexCount;
        uint32_t triangleIndices = 0;
        if (n >= 4)
        {
            const uint32_t quads = n / 4;
            uint16_t* out = static_cast<uint16_t*>(AllocateIndices(quads * 12, handle));
            if (out)
            {
                const uint16_t* in = m_QuadIndexScratch.data();
                for (uint32_t q = 0; q < quads; ++q, out += 6)
                {
                    uint16_t v[4];
                    for (uint32_t k = 0; k < 4; ++k)
                        v[k] = record->hasIndices ? in[4 * q + k] : uint16_t(4 * q + k);
                    out[0] = v[0], out[1] = v[1], out[2] = v[2];
                    out[3] = v[0], out[4] = v[2], out[5] = v[3];
                }
                triangleIndices = quads * 6;
            }
        }
        // If the allocation failed or there was no whole quad, the count is 0; together with
        // hasIndices = 1 that makes DrawChunk skip the chunk.
        record->indexCount = triangleIndices;
        record->topology = kPrimitiveTriangles;
        record->hasIndices = 1;
        m_QuadIndexScratch.clear();
    }
    // Runs after the quad conversion, whose index allocation may change the write position that is
    // recorded here.
    FinishChunkWrites(handle, record->vertexCount, record->indexCount);
    handle.vertexPointer = handle.indexPointer = nullptr;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                           uint32_t channelMask, VertexDeclaration* declaration, const DynamicVBODrawRange* range)
{
    // A stale handle's record may hold another chunk by now.
    if (!IsHandleValid(handle))
        return;
    const DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (!record || (record->hasIndices && record->indexCount == 0) || record->vertexCount == 0)
        return;
    DynamicVBODrawRange whole;
    if (!range)
    {
        whole.stride = record->stride;
        whole.vertexCount = record->vertexCount;
        whole.indexCount = record->indexCount;
        range = &whole;
    }
    DrawBuffersRange params;
    params.topology = GfxPrimitiveType(record->topology);
    if (record->hasIndices)
    {
        params.firstIndexByte = range->firstIndexByte;
        params.indexCount = range->indexCount;
        // This is still a byte offset, despite the field's name; DrawChunkRanges turns it into a
        // vertex number.
        params.baseVertex = range->firstVertex;
    }
    else
        params.firstVertex = range->firstVertex;
    params.vertexCount = range->vertexCount;
    DrawChunkRanges(handle, bindings, channelMask, declaration, params, range->stride);
}

void DynamicVBO::EndFrame(uint32_t frameParity)
{
    m_OffMainThreadChunkCounter = 0;
}

// ---- GenericDynamicVBO ----

GenericDynamicVBO::Side::Side(uint64_t size) : buffers(kMemGfxDevice), minimumSize(size)
{
    buffers.reserve(8);
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, uint32_t mode, uint64_t vertexBufferSize,
                                     uint64_t indexBufferSize)
    : m_Device(device), m_Mode(mode), m_VertexSide(vertexBufferSize), m_IndexSide(indexBufferSize)
{
    for (ChunkRecordTable& table : g_RecordTables)
        table.Reserve();
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    // The buffers belong to this object but are deleted through m_Device, so the device must
    // outlive it.
    for (Side* side : {&m_VertexSide, &m_IndexSide})
        for (GfxBuffer* buffer : side->buffers)
            m_Device.DeleteBuffer(buffer);
    m_QuadIndexScratch.clear();
}

DynamicVBOChunkRecord* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkID == DynamicVBOChunkHandle::kInvalidChunkID)
        return nullptr;
    return TableOf(handle).Get(handle.chunkID, create);
}

void* GenericDynamicVBO::Allocate(Side& side, bool vertices, uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (!record)
        return nullptr;
    // In this mode an allocation moves on to the next buffer and starts at its beginning, so
    // chunks of one frame do not share a buffer.
    if (m_Mode == kModeBufferPerChunk)
    {
        side.current += 1;
        side.writePosition = 0;
    }
    else if (side.current < 0)
    {
        side.current = 0;
        side.writePosition = 0;
    }
    else
    {
        // Vertices start on a whole vertex so the draw can name them by number; indices stay
        // on their 2-byte elements.
        const uint32_t alignment = vertices ? record->stride : 2;
        // With a stride of 24, position 100 moves up to 120, the start of vertex 5.
        if (alignment)
            side.writePosition = uint32_t((uint64_t(side.writePosition) + alignment - 1) / alignment * alignment);
        const GfxBuffer* current = side.buffers[side.current];
        if (uint64_t(side.writePosition) + bytes >= current->GetBufferSize())
        {
            side.current += 1;
            side.writePosition = 0;
        }
    }
    if (size_t(side.current) >= side.buffers.size())
    {
        GfxBuffer* created = vertices ? m_Device.CreateVertexBuffer() : m_Device.CreateIndexBuffer();
        if (!created)
        {
            // Undoes the step, so that current does not stay past the end of the list, where a
            // later call would index it.
            side.current -= 1;
            return nullptr;
        }
        side.buffers.push_back(created);
    }
    GfxBuffer* buffer = side.buffers[side.current];
    const uint64_t needed = bytes > side.minimumSize ? bytes : side.minimumSize;
    const uint64_t size = buffer->GetBufferSize();
    // Shared buffers grow to a power of two: 70000 bytes with a smaller minimum ask for 131072. A
    // per-chunk buffer is resized whenever its size differs from what is needed.
    const uint64_t wanted = m_Mode == kModeBufferPerChunk ? needed : NextPowerOfTwo(needed);
    if ((m_Mode == kModeBufferPerChunk ? size != needed : size < needed) && wanted <= UINT32_MAX)
        m_Device.UpdateBuffer(buffer, GfxBufferMode(m_Mode), 1, uint32_t(wanted), nullptr);
    // Catches a resize that failed and one that was skipped because the rounded size passes 32
    // bits, as 3000000000 does when it becomes 2^32.
    if (buffer->GetBufferSize() < needed)
        return nullptr;
    // A write that could not begin leaves the record's buffer null, so FinishChunkWrites does not
    // try to end it.
    void* memory = m_Device.BeginBufferWrite(buffer, side.writePosition, bytes);
    (vertices ? record->vertexBuffer : record->indexBuffer) = memory ? buffer : nullptr;
    return memory;
}

void* GenericDynamicVBO::AllocateVertices(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(m_VertexSide, true, bytes, handle);
}

void* GenericDynamicVBO::AllocateIndices(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(m_IndexSide, false, bytes, handle);
}

void GenericDynamicVBO::FinishChunkWrites(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (!record)
        return;
    // Uses the released counts, which may be below what was allocated, so the next chunk can start
    // behind the real data.
    const uint32_t vertexBytes = record->stride * vertices;
    record->vertexByteOffset = m_VertexSide.writePosition;
    m_VertexSide.writePosition += vertexBytes;
    record->indexByteOffset = m_IndexSide.writePosition;
    m_IndexSide.writePosition += 2 * indices;
    if (record->vertexBuffer)
        m_Device.EndBufferWrite(record->vertexBuffer, vertexBytes);
    if (record->indexBuffer)
        m_Device.EndBufferWrite(record->indexBuffer, 2 * indices);
}

void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                                        uint32_t channelMask, VertexDeclaration* declaration,
                                        const DrawBuffersRange& params, uint32_t stride)
{
    const DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (!record || !record->vertexBuffer || stride == 0)
        return;
    MeshBuffers buffers;
    buffers.streams[0].buffer = record->vertexBuffer;
    buffers.streams[0].stride = stride;
    buffers.streamCount = 1;
    DrawBuffersRange range = params;
    // The first vertex of a range is a byte offset into the chunk: round up to a whole vertex.
    const uint32_t firstVertex = uint32_t(
        (uint64_t(record->vertexByteOffset) + stride + (record->hasIndices ? range.baseVertex : range.firstVertex) - 1) /
        stride);
    // The buffer is bound from its start, so the chunk's place goes into the vertex number: chunk
    // offset 120, stride 24 and range offset 48 give 191 / 24 = 7, which is byte 168.
    if (record->hasIndices)
    {
        range.firstIndexByte += record->indexByteOffset;
        range.baseVertex = firstVertex;
    }
    else
        range.firstVertex = firstVertex;
    AddDefaultStreams(m_Device, buffers, record->vertexCount, bindings.sourceMask, channelMask);
    m_Device.DrawBuffers(record->hasIndices ? record->indexBuffer : nullptr, buffers.streams,
                         int(buffers.streamCount), &range, 1, declaration, &bindings);
}

void GenericDynamicVBO::EndFrame(uint32_t frameParity)
{
    DynamicVBO::EndFrame(frameParity);
    // Of the two main-thread tables only the one of the given parity is emptied, so the other
    // frame's records stay readable.
    g_RecordTables[frameParity & 1].Clear();
    g_RecordTables[2].Clear();
    for (Side* side : {&m_VertexSide, &m_IndexSide})
    {
        // -1 marks a side that has no buffer yet and must stay: with 0, Allocate could index an
        // empty list. Existing buffers are kept for reuse, not freed.
        if (side->current != -1)
            side->current = 0;
        side->writePosition = 0;
    }
}
