/*
 * Replaces GPU memory with vectors, so that tests can read back what the batching and geometry
 * code wrote. The VBO keeps every chunk it hands out, with its contents, release counts and draws.
 * The device creates that VBO on request and maps each buffer to its own byte vector. Both have a
 * switch that makes them fail, for testing the callers' error paths.
 */
#pragma once
// A dynamic VBO over CPU memory that keeps what each chunk call was given, and a recording
// device that owns one and maps its buffers to CPU memory, for the geometry-job and
// batching tests.
#include <map>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

class CpuDynamicVBO : public DynamicVBO
{
public:
    // What one GetChunk call asked for and what happened to the chunk later; it is kept after its
    // release.
    struct Chunk
    {
        uint32_t stride = 0, vertexCount = 0, indexCount = 0;
        int topology = -1;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint32_t releasedVertices = 0, releasedIndices = 0;
        bool released = false;
        int draws = 0;
        uint32_t drawnMask = 0;
    };
    std::vector<Chunk> chunks;
    bool fail = false;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override
    {
        // Reset before the failure test, so that a failed call leaves no earlier chunk in the
        // handle.
        handle = NewChunkHandle();
        if (fail)
            return false;
        Chunk chunk;
        chunk.stride = stride, chunk.vertexCount = vertexCount, chunk.indexCount = indexCount;
        chunk.topology = topology;
        // A pattern instead of zeros makes bytes the caller forgot to write stand out.
        chunk.vertices.assign(size_t(stride) * vertexCount, 0xCD);
        chunk.indices.assign(indexCount, 0xCDCD);
        chunks.push_back(std::move(chunk));
        // The ID is the index into chunks, which holds as long as nothing is erased from the
        // vector.
        handle.chunkID = uint32_t(chunks.size() - 1);
        // Taken from the stored chunk, after the move. Later growth of chunks moves the inner
        // vectors but not their heap storage, so the pointers stay valid.
        handle.vertexPointer = vertexCount ? chunks.back().vertices.data() : nullptr;
        handle.indexPointer = indexCount ? chunks.back().indices.data() : nullptr;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override
    {
        Chunk& chunk = chunks.at(handle.chunkID);
        chunk.released = true;
        chunk.releasedVertices = vertices;
        chunk.releasedIndices = indices;
    }
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings&, uint32_t channelMask,
                   VertexDeclaration*, const DynamicVBODrawRange*) override
    {
        chunks.at(handle.chunkID).draws++;
        chunks.at(handle.chunkID).drawnMask = channelMask;
    }
    void* AllocateVertices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, const ShaderChannelBindings&, uint32_t, VertexDeclaration*,
                         const DrawBuffersRange&, uint32_t) override
    {
    }
    void FinishChunkWrites(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};

class CpuMemoryDevice : public RecordingGfxDevice
{
public:
    std::map<GfxBuffer*, std::vector<uint8_t>> memory;
    std::vector<std::pair<GfxBuffer*, uint32_t>> endWrites;
    bool failWrites = false;
    // The VBO made last, null until the device is first asked for one.
    CpuDynamicVBO* vbo = nullptr;

    // Done in the destructor body, while the memory and endWrites members still exist for jobs
    // that finish here.
    ~CpuMemoryDevice() override { CompleteAllGeometryJobs(); }

    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override
    {
        if (failWrites)
            return nullptr;
        std::vector<uint8_t>& bytes = memory[buffer];
        // Grows to cover the range: offset 16 and size 8 need 24 bytes. Growing can move the
        // storage, so an earlier pointer into the same buffer holds only until a write that
        // reaches further.
        if (bytes.size() < size_t(offset) + size)
            bytes.resize(size_t(offset) + size);
        return bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytes) override { endWrites.emplace_back(buffer, bytes); }
    DynamicVBO* CreateDynamicVBO() override
    {
        vbo = ORVEX_NEW(CpuDynamicVBO, kMemGfxDevice)();
        return vbo;
    }
};
