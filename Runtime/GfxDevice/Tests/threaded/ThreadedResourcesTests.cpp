/*
 * Checks the threaded resource layer on its two paths: serialized, where a call becomes a command
 * in a ring, and direct, where it reaches the real device at once. Nothing replays the ring in the
 * fixture tests, so the serialized ones judge a call by how far the write position moved and by
 * the bytes at known offsets. The direct test looks at what the recording device received. The
 * last test stands apart from the fixture and gives hand-built wrappers to a device that keeps
 * buffer contents in memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"
#include "Runtime/Shaders/ComputeShaderResources.h"

namespace
{
/// The wrappers over a null device that keeps buffers in memory; serialized into a ring the
/// test reads itself.
class ThreadedResourcesTest : public ::testing::Test
{
protected:
    // A test that skips this call runs on the direct path, and its ring stays empty.
    void Serialize() { resources.SetPaths(&writer, true, true); }
    uint32_t Written() const { return ring.GetWritePosition(); }
    uint32_t WordAt(uint32_t offset) const
    {
        // Copied out byte by byte, so the offset needs no particular alignment.
        uint32_t w;
        std::memcpy(&w, ring.GetBuffer() + offset, 4);
        return w;
    }

    // Declaration order matters: the resources are built from both devices and the writer from the
    // ring, so each must come after what it uses and is destroyed before it.
    GfxDeviceNull owner;
    DrawRecordingDevice real;
    ThreadedResources resources{owner, real};
    CrossThreadStreamBuffer ring{CrossThreadStreamBuffer::kModeThreaded, 64 * 1024};
    GfxCommandWriter writer{ring};
};

TEST_F(ThreadedResourcesTest, AWholeBufferIsStagedAndAnEmptyWriteFreesTheBlockWithoutACommand)
{
    Serialize();
    GfxBuffer* buffer = resources.CreateVertexBuffer();
    // Null data gives the buffer its 48 bytes without contents; the whole-buffer write below takes
    // its size from here.
    resources.UpdateBuffer(buffer, kGfxBufferModeDynamic, 0, 48, nullptr, false);
    ThreadedBuffer* wrapper = static_cast<ThreadedBuffer*>(buffer);
    // A size of 0 asks for the whole buffer, so the staging block is 48 bytes and not empty.
    ASSERT_NE(nullptr, resources.BeginBufferWrite(buffer, 0, 0));
    EXPECT_EQ(48u, wrapper->stagingSize);
    EXPECT_EQ(0u, wrapper->stagingOffset);
    const uint32_t before = Written();
    resources.EndBufferWrite(buffer, 0);
    EXPECT_EQ(before, Written());
    EXPECT_EQ(nullptr, wrapper->staging);
    EXPECT_EQ(0u, wrapper->stagingSize);

    // A part of it: staged at its offset, and the command carries the offset and the bytes.
    uint8_t* staging = static_cast<uint8_t*>(resources.BeginBufferWrite(buffer, 8, 4));
    std::memset(staging, 0x42, 4);
    resources.EndBufferWrite(buffer, 4);
    // The empty write left the position at `before`, so this command starts exactly there and its
    // first word is the command's number.
    EXPECT_EQ(uint32_t(kGfxCmdEndBufferWrite), WordAt(before));
    resources.DeleteBuffer(buffer);
}

TEST_F(ThreadedResourcesTest, ALayoutSeenBeforeGivesTheSameDeclarationWithoutACommand)
{
    Serialize();
    // The empty braces zero the channels that are not set, so the two layouts compared below
    // differ only in the normal channel.
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* first = resources.GetVertexDeclaration(layout);
    EXPECT_EQ(uint32_t(kGfxCmdGetVertexDeclaration), WordAt(0));
    const uint32_t after = Written();
    // The same pointer and an unmoved write position together show that the second request was
    // answered on the client side.
    EXPECT_EQ(first, resources.GetVertexDeclaration(layout));
    EXPECT_EQ(after, Written());
    layout.channels[kShaderChannelNormal] = {0, 12, 0, 3};
    EXPECT_NE(first, resources.GetVertexDeclaration(layout));
}

TEST_F(ThreadedResourcesTest, TheNullCasesAndAnEmptyConstantBufferUpdateWriteNothing)
{
    Serialize();
    void* program = nullptr;
    ComputeShaderResources computeResources;
    // One check at the end covers all these calls: a single command word from one of them would
    // move the position off 0.
    resources.DiscardContents(nullptr);
    resources.DestroyComputeProgram(program);
    resources.DispatchComputeProgram(nullptr, 1, 1, 1);
    resources.ResolveComputeProgramResources(nullptr, computeResources, false);
    resources.ReservedComputeHook(nullptr);
    resources.UpdateComputeConstantBuffers(0, nullptr, 1, nullptr, nullptr, nullptr, nullptr);
    resources.DeleteBuffer(nullptr);
    EXPECT_EQ(0u, Written());
}

TEST_F(ThreadedResourcesTest, TheDirectPathHandsTheRealDeviceTheRealObjects)
{
    // Serialize is not called here, so the wrapper has its real buffer as soon as it is created.
    GfxBuffer* buffer = resources.CreateVertexBuffer();
    ThreadedBuffer* wrapper = static_cast<ThreadedBuffer*>(buffer);
    ASSERT_NE(nullptr, wrapper->real);
    EXPECT_EQ(1, owner.GetBufferCount(kGfxBufferTargetVertex)); // the wrapper joins the client's list
    const float vertices[3] = {7, 8, 9};
    resources.UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, sizeof(vertices), vertices, false);
    EXPECT_EQ(sizeof(vertices), wrapper->real->GetBufferSize());
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 1};
    VertexDeclaration* declaration = resources.GetVertexDeclaration(layout);
    // One float per vertex with a stride of 4, so vertex 1 is read at byte 4, which holds 8.
    VertexStreamSource stream{buffer, 4};
    DrawBuffersRange range;
    range.vertexCount = 3;
    resources.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, nullptr);
    ASSERT_EQ(1u, real.draws.size());
    EXPECT_EQ(static_cast<ThreadedVertexDeclaration*>(declaration)->real, real.draws[0].declaration);
    EXPECT_EQ(8.0f, real.draws[0].X(1)); // read through the real buffer
    EXPECT_EQ(0u, Written());

    // The streams are all valid, so only their number can cause the refusal; the draw count
    // staying at 1 shows that nothing reached the device.
    VertexStreamSource five[5] = {stream, stream, stream, stream, stream};
    resources.DrawBuffers(nullptr, five, 5, &range, 1, declaration, nullptr); // refused: at most 4
    EXPECT_EQ(1u, real.draws.size());
    // Deleting the wrapper has to take the real buffer with it: both devices' vertex buffer counts
    // return to 0.
    resources.DeleteBuffer(buffer);
    EXPECT_EQ(0, owner.GetBufferCount(kGfxBufferTargetVertex));
    EXPECT_EQ(0, real.GetBufferCount(kGfxBufferTargetVertex));
}

TEST_F(ThreadedResourcesTest, AnUpdateWhoseSourceStaysValidTravelsAsAPointer)
{
    Serialize();
    GfxBuffer* buffer = resources.CreateVertexBuffer();
    const uint32_t start = Written();
    // Static storage keeps the bytes alive after the call, which the `true` argument below
    // promises.
    static const uint8_t data[64] = {1};
    resources.UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, sizeof(data), data, true);
    // The 32-byte block at start + 8, then the pointer instead of the 64 bytes.
    EXPECT_EQ(start + 8 + 32 + 8, Written());
    uint64_t pointer;
    // The pointer follows the 8 bytes before the block and the 32-byte block itself: 8 + 32 = 40.
    std::memcpy(&pointer, ring.GetBuffer() + start + 40, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data), pointer);
    // Without that promise the 64 bytes are copied into the ring. The first update ended at start
    // + 48, and this one adds 8 + 32 + 64 = 104, which ends at start + 152.
    resources.UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, sizeof(data), data, false);
    EXPECT_EQ(start + 48 + 8 + 32 + 64, Written());
}

TEST(GeometryJobWrappers, AReplayedScheduleMapsTheRealBuffersInsideTheWrappers)
{
    bool ownsJobs = false;
    // Scheduling needs a job queue. One that already exists is used and left running; only one
    // made here is destroyed at the end.
    if (!GetJobQueue())
    {
        CreateJobSystem(1);
        ownsJobs = true;
    }
    {
        // The inner scope destroys the device and the buffers before the job system goes away.
        CpuMemoryDevice device;
        GfxBuffer realVertices(kGfxBufferTargetVertex), realIndices(kGfxBufferTargetIndex);
        ThreadedBuffer vertices(kGfxBufferTargetVertex), indices(kGfxBufferTargetIndex);
        vertices.real = &realVertices;
        indices.real = &realIndices;
        GeometryJobOutput output;
        GeometryJobInstruction job;
        job.fence = device.CreateGeometryJobFence();
        job.output = &output;
        job.vertexBuffer = &vertices;
        job.vertexSize = 16;
        job.indexBuffer = &indices;
        job.indexSize = 6;
        // The flag tells the device that the job's buffers are wrappers to be looked through. It
        // is needed only while scheduling and is cleared straight after.
        device.SetGeometryJobBuffersAreWrappers(true);
        device.ScheduleGeometryJobs([](void*) {}, &job, 1);
        device.SetGeometryJobBuffersAreWrappers(false);
        EXPECT_EQ(device.memory[&realVertices].data(), output.vertexData);
        EXPECT_EQ(device.memory[&realIndices].data(), output.indexData);
        // The memory is keyed by buffer address, so an entry under the wrapper would mean that the
        // wrapper itself had been mapped.
        EXPECT_EQ(0u, device.memory.count(&vertices));
        device.CompleteGeometryJob(job.fence);
        // Completing the fence ends both writes, the vertex buffer first, again on the real
        // buffers.
        ASSERT_EQ(2u, device.endWrites.size());
        EXPECT_EQ(&realVertices, device.endWrites[0].first);
    }
    if (ownsJobs)
        DestroyJobSystem();
}
} // namespace
