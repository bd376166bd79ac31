/*
 * Checks how geometry jobs get their output memory, run, and are finished through fences. A test
 * creates fences, fills in instructions and schedules them; scheduling maps the memory and sets
 * each output before returning, the job writes through that output, and completing the fence waits
 * for the job and then ends the write or releases the chunk. RunFillJob is the job used throughout
 * and fills its output with one known byte value, so the tests can tell exactly which bytes each
 * job reached. Instructions, outputs and states are shared with the jobs and must stay alive until
 * the fences are completed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"

namespace
{
// The caller's side of a job, reached through the instruction's data pointer.
struct FillState
{
    uint8_t value = 0;
    // Set last by the job, so a thread that sees true can also read thread without a race. Being
    // atomic, it makes the struct impossible to copy or move.
    std::atomic<bool> ran{false};
    std::thread::id thread;
};

/// Instructions with their states, wired together.
struct FillJobs
{
    explicit FillJobs(size_t count) : instructions(count), outputs(count), states(count)
    {
        // The instructions point into the other two vectors, so none of these may be resized once
        // wired. The states are built in place by the vector's count constructor.
        for (size_t i = 0; i < count; ++i)
        {
            instructions[i].output = &outputs[i];
            instructions[i].jobData = &states[i];
        }
    }
    GeometryJobInstruction& operator[](size_t i) { return instructions[i]; }
    std::vector<GeometryJobInstruction> instructions;
    std::vector<GeometryJobOutput> outputs;
    std::vector<FillState> states;
};

void RunFillJob(void* data)
{
    auto* job = static_cast<GeometryJobInstruction*>(data);
    auto* state = static_cast<FillState*>(job->jobData);
    const GeometryJobOutput& out = *job->output;
    // A non-zero vertexStride means a dynamic VBO job, whose sizes are counts: 3 vertices of
    // stride 12 fill 36 bytes. With stride 0 the sizes are bytes already, so 24 fills 24. A failed
    // or unrequested map leaves the pointer null and is skipped.
    if (out.vertexData)
        std::memset(out.vertexData, state->value, job->vertexStride ? size_t(out.vertexSize) * job->vertexStride
                                                                     : out.vertexSize);
    if (out.indexData)
        for (uint32_t i = 0; i < (job->vertexStride ? out.indexSize : out.indexSize / 2); ++i)
            static_cast<uint16_t*>(out.indexData)[i] = uint16_t(state->value);
    state->thread = std::this_thread::get_id();
    state->ran = true;
}

class GeometryJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An existing job system is used as it is and left running; only one created here is
        // destroyed in TearDown.
        if (!GetJobQueue())
        {
            CreateJobSystem(2);
            m_OwnsJobs = true;
        }
    }
    void TearDown() override
    {
        // Jobs have to be finished before the job system goes away. The test body's locals are
        // already destroyed by now, so each test completes the jobs it scheduled itself.
        device.CompleteAllGeometryJobs();
        if (m_OwnsJobs)
            DestroyJobSystem();
    }
    CpuMemoryDevice device;
    bool m_OwnsJobs = false;
};

TEST(DynamicVBOJobLayout, RoundsEachBlockToItsOwnStrideUnderTheCommonStride)
{
    GeometryJobInstruction in[2];
    in[0].vertexStride = 12, in[0].vertexCount = 3, in[0].indexCount = 6;
    in[1].vertexStride = 16, in[1].vertexCount = 2, in[1].indexCount = 3;
    uint32_t vertexOffsets[2], indexOffsets[2];
    const DynamicVBOJobLayout layout = ComputeDynamicVBOJobLayout(in, 2, vertexOffsets, indexOffsets);
    // 48 is the least common multiple of 12 and 16, so a chunk aligned to it suits both blocks.
    EXPECT_EQ(48u, layout.commonStride);
    EXPECT_EQ(0u, vertexOffsets[0]);  // bytes 0 to 35
    EXPECT_EQ(48u, vertexOffsets[1]); // 36 rounded up to 16; ends at 80
    // Rounded up, since one vertex of 48 bytes would not hold 80. Vertex offsets are in bytes,
    // while index offsets and counts are in indices.
    EXPECT_EQ(2u, layout.vertexCount); // 80 bytes in 48-byte vertices
    EXPECT_EQ(0u, indexOffsets[0]);
    EXPECT_EQ(6u, indexOffsets[1]);
    EXPECT_EQ(9u, layout.indexCount);
    EXPECT_TRUE(layout.valid);
}

TEST(DynamicVBOJobLayout, HugeCountsAreInvalidNotWrapped)
{
    GeometryJobInstruction in[2];
    // 0x7FFFFFFF times 64 is 2^37 - 64, which cut to 32 bits would be 0xFFFFFFC0 and look like a
    // usable size.
    in[0].vertexStride = 64, in[0].vertexCount = 0x7FFFFFFF;
    in[1].vertexStride = 4, in[1].vertexCount = 1;
    EXPECT_FALSE(ComputeDynamicVBOJobLayout(in, 2, nullptr, nullptr).valid);
}

TEST_F(GeometryJobsTest, BufferJobsRunOnWorkersAndCompletingUnmapsWhatTheyWrote)
{
    GfxBuffer vb(kGfxBufferTargetVertex), ib(kGfxBufferTargetIndex);
    FillJobs jobs(3);
    for (int i = 0; i < 3; ++i)
    {
        jobs[i].fence = device.CreateGeometryJobFence();
        jobs.states[i].value = uint8_t(0x10 + i);
    }
    jobs[0].vertexBuffer = &vb, jobs[0].vertexOffset = 8, jobs[0].vertexSize = 24;
    jobs[1].indexBuffer = &ib, jobs[1].indexSize = 12;
    // jobs[2] maps nothing and still runs.
    device.ScheduleGeometryJobs(&RunFillJob, jobs.instructions.data(), 3);
    // Checked before any waiting: the pointers are set by the scheduling call itself, not by the
    // job.
    EXPECT_EQ(device.memory[&vb].data() + 8, jobs.outputs[0].vertexData);
    EXPECT_EQ(24u, jobs.outputs[0].vertexSize);
    EXPECT_EQ(nullptr, jobs.outputs[0].indexData);
    EXPECT_EQ(nullptr, jobs.outputs[2].vertexData);

    // Completing lets this thread help with queued jobs: wait for the workers to take them first.
    for (FillState& state : jobs.states)
        while (!state.ran)
            std::this_thread::yield();
    // The order of this loop, not the order in which the jobs ran, decides the order in endWrites.
    // The third job mapped nothing and so adds no entry.
    for (GeometryJobInstruction& job : jobs.instructions)
        device.CompleteGeometryJob(job.fence);
    for (FillState& state : jobs.states)
        EXPECT_NE(std::this_thread::get_id(), state.thread);
    ASSERT_EQ(2u, device.endWrites.size());
    EXPECT_EQ(std::make_pair(&vb, 24u), device.endWrites[0]);
    EXPECT_EQ(std::make_pair(&ib, 12u), device.endWrites[1]);
    EXPECT_EQ(0x10, device.memory[&vb][8]);
    // Offset 8 plus 24 bytes makes 31 the last byte written.
    EXPECT_EQ(0x10, device.memory[&vb][31]);
    EXPECT_EQ(0x11, device.memory[&ib][0]);

    // Completed fences are done with: a second completion changes nothing.
    device.CompleteGeometryJob(jobs[0].fence);
    EXPECT_EQ(2u, device.endWrites.size());
}

// Three fences that match no job are completed while a real one is pending. None may end its
// write, and the real fence must still work afterwards.
TEST_F(GeometryJobsTest, AFenceNeverAllocatedChangesNothing)
{
    GfxBuffer vb(kGfxBufferTargetVertex);
    FillJobs jobs(1);
    jobs[0].fence = device.CreateGeometryJobFence();
    jobs[0].vertexBuffer = &vb, jobs[0].vertexSize = 4;
    device.ScheduleGeometryJobs(&RunFillJob, jobs.instructions.data(), 1);
    device.CompleteGeometryJob(jobs[0].fence + 1);
    device.CompleteGeometryJob(0);
    device.CompleteGeometryJob(0xFF000000u | HandleAllocator::GetIndex(jobs[0].fence)); // right index, wrong version
    EXPECT_TRUE(device.endWrites.empty());
    device.CompleteGeometryJob(jobs[0].fence);
    EXPECT_EQ(1u, device.endWrites.size());
}

TEST_F(GeometryJobsTest, AFailedMapGivesTheJobNullAndTheEntryNoBuffer)
{
    // Set before scheduling, because that is when the buffer is mapped.
    device.failWrites = true;
    GfxBuffer vb(kGfxBufferTargetVertex);
    FillJobs jobs(1);
    jobs[0].fence = device.CreateGeometryJobFence();
    jobs[0].vertexBuffer = &vb, jobs[0].vertexSize = 16;
    device.ScheduleGeometryJobs(&RunFillJob, jobs.instructions.data(), 1);
    EXPECT_EQ(nullptr, jobs.outputs[0].vertexData);
    EXPECT_EQ(0u, jobs.outputs[0].vertexSize);
    device.CompleteGeometryJob(jobs[0].fence);
    // There is no wait loop here: completing the fence returns only after the job has run, even a
    // job with nothing to write.
    EXPECT_TRUE(jobs.states[0].ran);
    EXPECT_TRUE(device.endWrites.empty());
}

TEST_F(GeometryJobsTest, ManyMoreJobsThanOneBatchAllRunAndAllFencesComeBack)
{
    constexpr int kCount = 150;
    FillJobs jobs(kCount);
    std::vector<std::unique_ptr<GfxBuffer>> buffers;
    for (int i = 0; i < kCount; ++i)
    {
        // Held by pointer so that each buffer keeps its address while the vector grows; the
        // instructions and device.memory both refer to buffers by address.
        buffers.push_back(std::make_unique<GfxBuffer>(kGfxBufferTargetVertex));
        jobs[i].fence = device.CreateGeometryJobFence();
        jobs[i].vertexBuffer = buffers.back().get(), jobs[i].vertexSize = 4;
        jobs.states[i].value = uint8_t(i);
    }
    device.ScheduleGeometryJobs(&RunFillJob, jobs.instructions.data(), kCount);
    device.CompleteAllGeometryJobs();
    EXPECT_EQ(size_t(kCount), device.endWrites.size());
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_TRUE(jobs.states[i].ran);
        EXPECT_EQ(uint8_t(i), device.memory[buffers[i].get()][3]);
    }
    // Every fence went back: the next one reuses a freed index.
    EXPECT_LE(HandleAllocator::GetIndex(device.CreateGeometryJobFence()), uint32_t(kCount));
    // Index 0 is not handed out, so 150 fences take up 1 to 150. If they were still held, the
    // fence created above would get 151 and break its limit.
    EXPECT_FALSE(HandleAllocator::GetIndex(jobs[0].fence) == 0);
}

TEST_F(GeometryJobsTest, DynamicVBOJobsShareOneChunkReleasedWithBothCounts)
{
    FillJobs jobs(2);
    jobs[0].fence = device.CreateGeometryJobFence();
    // Both jobs write into one chunk, so they share a fence, and completing it once finishes both
    // before the chunk is released.
    jobs[1].fence = jobs[0].fence;
    jobs[0].vertexStride = 12, jobs[0].vertexCount = 3, jobs[0].indexCount = 3;
    jobs[1].vertexStride = 16, jobs[1].vertexCount = 2; // no indices
    jobs.states[0].value = 0xA0, jobs.states[1].value = 0xA1;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&RunFillJob, jobs.instructions.data(), 2, kPrimitiveTriangles, &chunk);
    ASSERT_NE(nullptr, device.vbo);
    ASSERT_EQ(1u, device.vbo->chunks.size());
    // The reference stays good because the test schedules no further chunk.
    CpuDynamicVBO::Chunk& c = device.vbo->chunks[0];
    EXPECT_EQ(48u, c.stride);
    EXPECT_EQ(2u, c.vertexCount);
    EXPECT_EQ(3u, c.indexCount);
    EXPECT_EQ(c.vertices.data(), jobs.outputs[0].vertexData);
    // The first block ends at byte 36, and 48 is the next multiple of the second block's stride of
    // 16.
    EXPECT_EQ(c.vertices.data() + 48, jobs.outputs[1].vertexData);
    EXPECT_EQ(c.indices.data(), jobs.outputs[0].indexData);
    EXPECT_EQ(nullptr, jobs.outputs[1].indexData);
    // These are vertex counts, unlike the byte sizes given to plain buffer jobs.
    EXPECT_EQ(3u, jobs.outputs[0].vertexSize);
    EXPECT_EQ(2u, jobs.outputs[1].vertexSize);
    EXPECT_EQ(chunk.vertexPointer, c.vertices.data());

    device.CompleteGeometryJob(jobs[0].fence);
    EXPECT_TRUE(c.released);
    // Released with the 2 vertices of the common stride 48, not with the 5 that the two jobs asked
    // for.
    EXPECT_EQ(2u, c.releasedVertices);
    EXPECT_EQ(3u, c.releasedIndices);
    EXPECT_EQ(0xA0, c.vertices[35]);
    EXPECT_EQ(0xCD, c.vertices[36]); // the gap before the second block stays untouched
    EXPECT_EQ(0xA1, c.vertices[48]);
    EXPECT_EQ(0xA1, c.vertices[79]);
    EXPECT_EQ(0xA0, c.indices[2]);
}

TEST_F(GeometryJobsTest, DynamicVBOJobsWithoutAChunkGetNullAndReleaseNothing)
{
    // Called first so that device.vbo exists and can be told to fail before the jobs are
    // scheduled.
    device.GetDynamicVBO();
    device.vbo->fail = true;
    FillJobs jobs(1);
    jobs[0].fence = device.CreateGeometryJobFence();
    jobs[0].vertexStride = 16, jobs[0].vertexCount = 4;
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&RunFillJob, jobs.instructions.data(), 1, kPrimitiveTriangles, &chunk);
    EXPECT_EQ(nullptr, jobs.outputs[0].vertexData);
    // The job still runs with null output, and completing its fence must not try to release a
    // chunk that was never obtained.
    device.CompleteGeometryJob(jobs[0].fence);
    EXPECT_TRUE(jobs.states[0].ran);
    EXPECT_TRUE(device.vbo->chunks.empty());
}
} // namespace
