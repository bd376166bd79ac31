#pragma once
// Geometry jobs: renderers that make vertices on the CPU every frame write them from worker
// jobs straight into memory the device mapped. A fence ID names each job; completing it waits
// for the job and un-maps the memory, and must come before the memory is drawn.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxBuffer;

/// Where a job writes: filled by the device before the job runs. Null pointers when the
/// memory could not be had; the job must then write nothing.
struct GeometryJobOutput
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexSize = 0; ///< bytes (buffer jobs) or vertices (dynamic-VBO jobs)
    uint32_t indexSize = 0;  ///< bytes (buffer jobs) or indices (dynamic-VBO jobs)
};

/// One job. The job function is called with the instruction's address and finds its own data
/// through `jobData`; the instructions must live until their fence completes.
struct GeometryJobInstruction
{
    uint32_t fence = 0;
    GeometryJobOutput* output = nullptr;
    void* jobData = nullptr;
    uint32_t vertexStride = 0; ///< dynamic-VBO jobs
    uint32_t vertexCount = 0;  ///< dynamic-VBO jobs
    uint32_t indexCount = 0;   ///< dynamic-VBO jobs, 16-bit indices
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
};

/// Called with the `GeometryJobInstruction*` of its job.
typedef JobFunc GeometryJobFunc;

/// The device's bookkeeping of scheduled geometry jobs, by fence index.
class GeometryJobTable
{
public:
    struct Entry
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        JobGroupHandle job;
        uint32_t dynamicVertexCount = 0;
        uint32_t dynamicIndexCount = 0;
    };

    explicit GeometryJobTable(MemLabelIdentifier label);

    /// The entry of a fence index, growing the table with empty entries.
    Entry& GetOrCreate(uint32_t index);
    Entry* Find(uint32_t index) { return index < m_Entries.size() ? &m_Entries[index] : nullptr; }
    uint32_t GetEntryCount() const { return uint32_t(m_Entries.size()); }

    DynamicVBOChunkHandle& GetChunk() { return m_Chunk; }

private:
    dynamic_array<Entry> m_Entries;
    DynamicVBOChunkHandle m_Chunk;
};

/// The byte layout of a dynamic-VBO job group: each instruction's vertex block starts at the
/// running offset rounded up to its own stride; indices follow one another.
struct DynamicVBOJobLayout
{
    uint32_t commonStride = 0; ///< least common multiple of the strides
    uint32_t vertexCount = 0;  ///< chunk vertices of commonStride bytes, rounded up
    uint32_t indexCount = 0;
    bool valid = true; ///< false when the sizes do not fit in 32 bits
};
/// Fills `vertexOffsets` and `indexOffsets` (one per instruction) when given.
DynamicVBOJobLayout ComputeDynamicVBOJobLayout(const GeometryJobInstruction* instructions, int count,
                                               uint32_t* vertexOffsets, uint32_t* indexOffsets);
