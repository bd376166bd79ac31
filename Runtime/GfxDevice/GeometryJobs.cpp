/*
 * Schedules worker jobs that write vertices and indices into memory of the device, and closes that
 * memory once they have finished. One path maps buffers named by each instruction; the other lays
 * a whole group out in a single dynamic-VBO chunk. Both record what they opened in a table entry
 * found by fence index, and completion reads that entry, waits for its job group, ends the writes
 * and clears the record. The table holds just one chunk handle, so a dynamic-VBO group has to be
 * completed before the next one is scheduled.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include <numeric>

#include "Runtime/Core/Jobs/JobBatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

namespace
{
constexpr int kMaxGeometryJobsPerBatch = 64;
constexpr uint32_t kInitialGeometryJobEntries = 128;

// Adds in 64 bits, so that value + multiple - 1 cannot wrap at 32. With value 100 and multiple 24
// it gives 123 / 24 = 5, times 24 = 120. A multiple of 0 returns the value as it is instead of
// dividing by zero.
uint32_t RoundUp(uint64_t value, uint32_t multiple)
{
    return multiple ? uint32_t((value + multiple - 1) / multiple * multiple) : uint32_t(value);
}
} // namespace

GeometryJobTable::GeometryJobTable(MemLabelIdentifier label) : m_Entries(label)
{
    m_Entries.reserve(kInitialGeometryJobEntries);
}

GeometryJobTable::Entry& GeometryJobTable::GetOrCreate(uint32_t index)
{
    // Index 5 in an empty table makes six entries. The unused ones below it keep their default
    // values, which completion takes as having no memory to close.
    if (index >= m_Entries.size())
        m_Entries.resize_initialized(index + 1, Entry());
    return m_Entries[index];
}

// The first loop finds the common stride, the second places the blocks. Strides 12 and 16 with 5
// and 3 vertices give a common stride of 48: block 0 covers bytes 0 to 60, block 1 starts at 64
// and ends at 112, and the chunk needs 3 vertices of 48 bytes. If the chunk starts at a multiple
// of 48, both blocks stay aligned to their own strides.
DynamicVBOJobLayout ComputeDynamicVBOJobLayout(const GeometryJobInstruction* instructions, int count,
                                               uint32_t* vertexOffsets, uint32_t* indexOffsets)
{
    DynamicVBOJobLayout layout;
    // Starting at 1 keeps the division at the end defined when no instruction has a stride.
    uint64_t lcm = 1;
    for (int i = 0; i < count; ++i)
        if (instructions[i].vertexStride)
        {
            lcm = std::lcm(lcm, uint64_t(instructions[i].vertexStride));
            // Once cleared, `valid` stays false, and falling back to 1 keeps later std::lcm
            // results within 64 bits.
            layout.valid &= lcm <= UINT32_MAX;
            if (!layout.valid)
                lcm = 1;
        }
    layout.commonStride = uint32_t(lcm);
    uint64_t bytes = 0;
    uint64_t indices = 0;
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& in = instructions[i];
        // An instruction with stride 0 adds no vertex bytes and needs no alignment.
        const uint64_t start = in.vertexStride ? RoundUp(bytes, in.vertexStride) : bytes;
        if (vertexOffsets)
            vertexOffsets[i] = uint32_t(start);
        // Counted in indices, not in bytes like the vertex offsets.
        if (indexOffsets)
            indexOffsets[i] = uint32_t(indices);
        bytes = start + uint64_t(in.vertexCount) * in.vertexStride;
        indices += in.indexCount;
        // The offsets are stored in 32 bits, so callers must check `valid` before they use them.
        layout.valid &= bytes <= UINT32_MAX && indices <= UINT32_MAX;
    }
    layout.vertexCount = uint32_t((bytes + lcm - 1) / lcm);
    layout.indexCount = uint32_t(indices);
    return layout;
}

// ---------------------------------------------------------------------------------------
// The device's operations

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions, int count)
{
    WorkerJobQueue* queue = GetJobQueue();
    JobBatcher batcher(kJobQueued, kMaxGeometryJobsPerBatch, queue);
    for (int i = 0; i < count; ++i)
    {
        GeometryJobInstruction& in = instructions[i];
        GeometryJobTable::Entry& entry = m_GeometryJobs.GetOrCreate(HandleAllocator::GetIndex(in.fence));
        GeometryJobOutput& out = *in.output;
        // The output may hold values of an earlier use; the job must see null pointers unless a
        // mapping below succeeds.
        out = GeometryJobOutput();
        // Writes go to the real buffer behind a wrapper. The entry records that same real buffer,
        // so completion ends the write on the object it was begun on.
        GfxBuffer* vertexBuffer = m_GeometryJobBuffersAreWrappers ? ThreadedBuffer::RealOf(in.vertexBuffer) : in.vertexBuffer;
        GfxBuffer* indexBuffer = m_GeometryJobBuffersAreWrappers ? ThreadedBuffer::RealOf(in.indexBuffer) : in.indexBuffer;
        if (vertexBuffer)
        {
            out.vertexData = BeginBufferWrite(vertexBuffer, in.vertexOffset, in.vertexSize);
            // Recorded only when memory was mapped, so completion never ends a write that was not
            // begun.
            if (out.vertexData)
            {
                entry.vertexBuffer = vertexBuffer;
                entry.vertexBytes = in.vertexSize;
                out.vertexSize = in.vertexSize;
            }
        }
        if (indexBuffer)
        {
            out.indexData = BeginBufferWrite(indexBuffer, in.indexOffset, in.indexSize);
            if (out.indexData)
            {
                entry.indexBuffer = indexBuffer;
                entry.indexBytes = in.indexSize;
                out.indexSize = in.indexSize;
            }
        }
        // The output is complete by now, as the job may start at once and reads it through `in`.
        if (queue)
            batcher.ScheduleJobAfter(entry.job, jobFunction, &in);
        else
            jobFunction(&in);
    }
    batcher.Kick();
}

void GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions,
                                               int count, GfxPrimitiveType topology, DynamicVBOChunkHandle* chunkOut)
{
    // Returns before instructions[0] is read below; `chunkOut` is left unwritten.
    if (count <= 0)
        return;
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    // The first `count` elements are vertex offsets in bytes, the second `count` are index
    // offsets.
    offsets.resize_uninitialized(size_t(count) * 2);
    const DynamicVBOJobLayout layout =
        ComputeDynamicVBOJobLayout(instructions, count, offsets.data(), offsets.data() + count);

    DynamicVBOChunkHandle& chunk = m_GeometryJobs.GetChunk();
    // Cleared first, so that an invalid or empty layout leaves null pointers, which the code below
    // takes as no memory.
    chunk = DynamicVBOChunkHandle();
    if (layout.valid && (layout.vertexCount > 0 || layout.indexCount > 0))
        GetDynamicVBO().GetChunk(layout.commonStride, layout.vertexCount, layout.indexCount, topology, chunk);
    if (chunkOut)
        *chunkOut = chunk;

    // The whole group is booked under the first instruction's fence; completing that one waits for
    // the group and releases the chunk.
    GeometryJobTable::Entry& entry = m_GeometryJobs.GetOrCreate(HandleAllocator::GetIndex(instructions[0].fence));
    const bool hasMemory = chunk.vertexPointer || chunk.indexPointer;
    if (hasMemory)
    {
        entry.dynamicVertexCount = layout.vertexCount;
        entry.dynamicIndexCount = layout.indexCount;
    }

    dynamic_array<JobListEntry> jobs(kMemTempAlloc);
    jobs.resize_uninitialized(count);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& in = instructions[i];
        GeometryJobOutput& out = *in.output;
        out = GeometryJobOutput();
        if (in.vertexCount && chunk.vertexPointer)
            out.vertexData = static_cast<uint8_t*>(chunk.vertexPointer) + offsets[i];
        if (in.indexCount && chunk.indexPointer)
            out.indexData = static_cast<uint16_t*>(chunk.indexPointer) + offsets[count + i];
        out.vertexSize = out.vertexData ? in.vertexCount : 0;
        out.indexSize = out.indexData ? in.indexCount : 0;
        jobs[i] = JobListEntry{jobFunction, &instructions[i]};
    }
    if (GetJobQueue())
        ScheduleJobList(entry.job, jobs.data(), count);
    else
        for (const JobListEntry& job : jobs)
            job.jobFunction(job.userData);
}

void GfxDevice::CompleteGeometryJobEntry(GeometryJobTable::Entry& entry)
{
    if (entry.vertexBuffer || entry.indexBuffer)
    {
        // The jobs may still be writing into the mapping, so the wait comes before the write is
        // ended.
        WaitForJobGroup(entry.job);
        if (entry.vertexBuffer)
            EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
        if (entry.indexBuffer)
            EndBufferWrite(entry.indexBuffer, entry.indexBytes);
        // Cleared so that completing the entry again only waits and does not end the write twice.
        entry.vertexBuffer = entry.indexBuffer = nullptr;
        entry.vertexBytes = entry.indexBytes = 0;
    }
    else if (entry.dynamicVertexCount || entry.dynamicIndexCount)
    {
        WaitForJobGroup(entry.job);
        DynamicVBOChunkHandle& chunk = m_GeometryJobs.GetChunk();
        DynamicVBO& vbo = GetDynamicVBO();
        if (vbo.IsHandleValid(chunk))
            vbo.ReleaseChunk(chunk, entry.dynamicVertexCount, entry.dynamicIndexCount);
        chunk = DynamicVBOChunkHandle();
        entry.dynamicVertexCount = entry.dynamicIndexCount = 0;
    }
    else
    {
        // A job without memory still ran; its caller may read what it computed.
        WaitForJobGroup(entry.job);
    }
}

void GfxDevice::CompleteGeometryJob(uint32_t fence)
{
    if (!m_FenceIDs.IsValid(fence))
        return;
    // Freeing first is fine, as the index is computed from the fence value itself.
    m_FenceIDs.Free(fence);
    if (GeometryJobTable::Entry* entry = m_GeometryJobs.Find(HandleAllocator::GetIndex(fence)))
        CompleteGeometryJobEntry(*entry);
}

void GfxDevice::CompleteGeometryJobIndex(uint32_t index)
{
    // Leaves m_FenceIDs alone; freeing the fence is up to the caller.
    if (GeometryJobTable::Entry* entry = m_GeometryJobs.Find(index))
        CompleteGeometryJobEntry(*entry);
}

void GfxDevice::CompleteAllGeometryJobs()
{
    // Goes by entries, not by fences, so an entry whose fence is already freed is completed too.
    for (uint32_t i = 0; i < m_GeometryJobs.GetEntryCount(); ++i)
        CompleteGeometryJobEntry(*m_GeometryJobs.Find(i));
    m_FenceIDs.FreeAll();
}
