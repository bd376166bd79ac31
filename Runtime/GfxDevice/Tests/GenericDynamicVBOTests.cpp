/*
 * Drives a GenericDynamicVBO against a recording device and checks where chunks land, what gets
 * drawn and how long handles last. A chunk goes through GetChunk, writes through the handle's
 * pointers, ReleaseChunk with the counts really written, then DrawChunk; the resulting draws
 * collect in device.draws and are compared with numbers worked out by hand. The handle carries an
 * id and a frame stamp, and GetChunkRecord leads from it to the buffer and offset. A frame ends
 * with AdvanceDynamicVBOFrame and then EndFrame with the new stamp, after which main-thread
 * handles are stale and the buffers are filled again from the first.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"

namespace
{
// Members are built in declaration order and destroyed in reverse, so caps is in place before
// device is built and outlasts it. Each test makes its vbo as a local, which is gone before device
// is.
class DynamicVBOTest : public ::testing::Test
{
protected:
    // Chunk offsets within a buffer, from the pointer the chunk was given.
    static ptrdiff_t Offset(const DynamicVBOChunkHandle& handle, const DynamicVBOChunkRecord& record,
                            DrawRecordingDevice& device)
    {
        // Subtracting pointers is defined only within one array, so record has to be the one that
        // belongs to handle.
        return static_cast<const uint8_t*>(handle.vertexPointer) - device.GetBufferData(record.vertexBuffer);
    }
    // Releases with every vertex written, its x (float 0) the vertex number.
    static void Fill(DynamicVBO& vbo, DynamicVBOChunkHandle& handle, uint32_t stride, uint32_t vertices)
    {
        for (uint32_t v = 0; v < vertices; ++v)
        {
            const float x = float(v);
            // memcpy works at whatever alignment the stride gives. Four bytes are written per
            // vertex, so stride must be at least 4.
            std::memcpy(static_cast<uint8_t*>(handle.vertexPointer) + v * stride, &x, 4);
        }
        // Reports zero indices even if the chunk was asked for with some;
        // QuadsBecomeTrianglesAtRelease uses this to get a record with indexCount 0.
        vbo.ReleaseChunk(handle, vertices, 0);
    }

    ScopedTestCaps caps;
    DrawRecordingDevice device;
    ShaderChannelBindings bindings;
};
} // namespace

// Asking for nothing counts as success: the handle gets a real id, so it can be released and drawn
// like any other, and no vertex buffer is created for it.
TEST_F(DynamicVBOTest, EmptyChunkSucceedsWithNullPointersAndDrawsNothing)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 0, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vertexPointer, nullptr);
    EXPECT_EQ(handle.indexPointer, nullptr);
    EXPECT_NE(handle.chunkID, DynamicVBOChunkHandle::kInvalidChunkID);
    vbo.ReleaseChunk(handle, 0, 0);
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(vbo.GetVertexBufferCount(), 0u);

    // Indices asked for but none written: nothing drawn either.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, handle));
    vbo.ReleaseChunk(handle, 3, 0);
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(DynamicVBOTest, SharedBuffersAlignToTheStrideAndMoveOnAtTheBufferEnd)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    DynamicVBOChunkHandle a, b, c, d;
    ASSERT_TRUE(vbo.GetChunk(10, 2, 0, kPrimitiveTriangles, a)); // 20 bytes at 0
    // Copied by value, because first.vertexBuffer is compared again after the frame has ended and
    // handle a is stale.
    const DynamicVBOChunkRecord first = *vbo.GetChunkRecord(a, false);
    EXPECT_EQ(Offset(a, first, device), 0);
    EXPECT_EQ(first.vertexBuffer->GetBufferSize(), 1024u);
    vbo.ReleaseChunk(a, 2, 0);

    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, b)); // 20 rounds up to 24
    const DynamicVBOChunkRecord second = *vbo.GetChunkRecord(b, false);
    EXPECT_EQ(Offset(b, second, device), 24);
    vbo.ReleaseChunk(b, 3, 0);
    EXPECT_EQ(vbo.GetChunkRecord(b, false)->vertexByteOffset, 24u);

    // 60 + 964 ends exactly at 1024: the next buffer.
    ASSERT_TRUE(vbo.GetChunk(1, 964, 0, kPrimitiveTriangles, c));
    const DynamicVBOChunkRecord third = *vbo.GetChunkRecord(c, false);
    EXPECT_NE(third.vertexBuffer, first.vertexBuffer);
    EXPECT_EQ(Offset(c, third, device), 0);
    vbo.ReleaseChunk(c, 964, 0);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);

    // A chunk larger than the minimum gets a buffer of the next power of two.
    ASSERT_TRUE(vbo.GetChunk(1, 3000, 0, kPrimitivePoints, d));
    // 3000 bytes do not fit the 1024 minimum, and 2048 is still too small, so the size becomes
    // 4096. This is the third buffer, and the count of 3 after the frame change shows that it is
    // kept.
    EXPECT_EQ(vbo.GetChunkRecord(d, false)->vertexBuffer->GetBufferSize(), 4096u);
    vbo.ReleaseChunk(d, 3000, 0);

    // A new frame starts at the first buffer again and keeps the buffers.
    AdvanceDynamicVBOFrame();
    // The stamp is read after the advance, so EndFrame receives the stamp of the frame that
    // begins.
    vbo.EndFrame(GetDynamicVBOFrameStamp());
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(12, 1, 0, kPrimitivePoints, next));
    EXPECT_EQ(vbo.GetChunkRecord(next, false)->vertexBuffer, first.vertexBuffer);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 3u);
    vbo.ReleaseChunk(next, 1, 0);
}

TEST_F(DynamicVBOTest, OneBufferPerChunkSizedExactly)
{
    // With minimum sizes of 0 nothing pads the buffers: 10 vertices of 12 bytes give 120, and 6
    // indices of 2 bytes give 12.
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeBufferPerChunk, 0, 0);
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(vbo.GetChunk(12, 10, 6, kPrimitiveTriangles, a));
    const DynamicVBOChunkRecord ra = *vbo.GetChunkRecord(a, false);
    EXPECT_EQ(ra.vertexBuffer->GetBufferSize(), 120u);
    EXPECT_EQ(ra.indexBuffer->GetBufferSize(), 12u);
    vbo.ReleaseChunk(a, 10, 6);
    ASSERT_TRUE(vbo.GetChunk(12, 5, 0, kPrimitiveTriangles, b));
    const DynamicVBOChunkRecord rb = *vbo.GetChunkRecord(b, false);
    EXPECT_NE(rb.vertexBuffer, ra.vertexBuffer);
    EXPECT_EQ(rb.vertexBuffer->GetBufferSize(), 60u);
    EXPECT_EQ(Offset(b, rb, device), 0);
    vbo.ReleaseChunk(b, 5, 0);
    EXPECT_EQ(rb.vertexBuffer->GetMode(), GfxBufferMode(1));
}

// A quad a, b, c, d is drawn as the triangles a, b, c and a, c, d. Vertices or indices that do not
// fill a group of four are dropped, so 6 vertices give one quad and 6 indices.
TEST_F(DynamicVBOTest, QuadsBecomeTrianglesAtRelease)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 6, 0, kPrimitiveQuads, handle));
    Fill(vbo, handle, 12, 6); // one quad and two vertices left over
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.topology, kPrimitiveTriangles);
    EXPECT_EQ(device.draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // With indices the caller's quads are read from the scratch array.
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 9, kPrimitiveQuads, indexed));
    // Nine indices make two quads, and the trailing 9 is dropped. Starting with 4 to 7 shows that
    // the caller's order is kept rather than replaced by a generated 0, 1, 2, 3.
    const uint16_t quads[9] = {4, 5, 6, 7, 0, 1, 2, 3, 9};
    std::memcpy(indexed.indexPointer, quads, sizeof(quads));
    Fill(vbo, indexed, 12, 8);
    DynamicVBOChunkRecord record = *vbo.GetChunkRecord(indexed, false);
    EXPECT_EQ(record.indexCount, 0u); // released with 0 indices written
    ASSERT_TRUE(vbo.GetChunk(12, 8, 9, kPrimitiveQuads, indexed));
    // The indices must be in place before ReleaseChunk, since that is where they are turned into
    // triangles. The vertices are left unwritten this time because only the indices are compared.
    std::memcpy(indexed.indexPointer, quads, sizeof(quads));
    vbo.ReleaseChunk(indexed, 8, 9);
    vbo.DrawChunk(indexed, bindings, 1, nullptr, nullptr);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[1].indices, (std::vector<uint16_t>{4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}));
}

TEST_F(DynamicVBOTest, DrawRangesNameTheirFirstVertexInBytes)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    DynamicVBOChunkHandle pad, strip, indexed;
    ASSERT_TRUE(vbo.GetChunk(8, 3, 0, kPrimitivePoints, pad)); // 24 bytes first
    Fill(vbo, pad, 8, 3);
    ASSERT_TRUE(vbo.GetChunk(12, 6, 0, kPrimitiveTriangleStrip, strip));
    Fill(vbo, strip, 12, 6); // at byte 24: vertex 2 of stride 12
    DynamicVBODrawRange range;
    range.stride = 12;
    range.firstVertex = 24; // bytes: the strip's vertex 2
    range.vertexCount = 3;
    vbo.DrawChunk(strip, bindings, 1, nullptr, &range);
    ASSERT_EQ(device.draws.size(), 1u);
    // The chunk starts at byte 24 and the range adds 24 more, so the draw starts at byte 48, which
    // is vertex 4 of the buffer. That is the strip's own vertex 2, so its x is 2.
    EXPECT_EQ(device.draws[0].range.firstVertex, 4u); // ceil((24 + 24) / 12)
    EXPECT_EQ(device.draws[0].X(0), 2.0f);

    ASSERT_TRUE(vbo.GetChunk(12, 4, 3, kPrimitiveTriangles, indexed));
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(indexed.indexPointer, indices, sizeof(indices));
    for (uint32_t v = 0; v < 4; ++v)
    {
        // The earlier chunks hold x values from 0 to 5, so reading 10 proves that the draw reached
        // this chunk and not one of them.
        const float x = float(10 + v);
        std::memcpy(static_cast<uint8_t*>(indexed.vertexPointer) + v * 12, &x, 4);
    }
    vbo.ReleaseChunk(indexed, 4, 3);
    vbo.DrawChunk(indexed, bindings, 1, nullptr, nullptr);
    ASSERT_EQ(device.draws.size(), 2u);
    // The strip's 72 bytes follow the 24 of the padding, so this chunk starts at 96, and 96 / 12
    // is 8. The indices stay relative to the chunk and the base vertex moves them.
    EXPECT_EQ(device.draws[1].range.baseVertex, 8u); // bytes 24 + 72 = vertex 8
    EXPECT_EQ(device.draws[1].X(0), 10.0f);
    EXPECT_EQ(device.draws[1].indices, std::vector<uint16_t>(indices, indices + 3));
}

TEST_F(DynamicVBOTest, HandlesOfAnEarlierFrameTurnInvalidAndGetNewIDs)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, handle));
    Fill(vbo, handle, 12, 3);
    // GetChunk rewrites the handle passed to it, so a copy is needed to ask about the old one
    // later.
    const DynamicVBOChunkHandle kept = handle;
    EXPECT_TRUE(vbo.IsHandleValid(kept));
    // Still valid: the same id is taken again and its record overwritten.
    ASSERT_TRUE(vbo.GetChunk(12, 2, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.chunkID, kept.chunkID);
    Fill(vbo, handle, 12, 2);

    AdvanceDynamicVBOFrame();
    vbo.EndFrame(GetDynamicVBOFrameStamp());
    EXPECT_FALSE(vbo.IsHandleValid(kept));
    // A stale handle is ignored, not treated as an error, so nothing may be drawn from memory that
    // the new frame is free to overwrite.
    vbo.DrawChunk(kept, bindings, 1, nullptr, nullptr);
    EXPECT_TRUE(device.draws.empty());
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.chunkID, 0u); // the per-frame counter started over
    // The mask clears the top bit, which is the one set in the off-thread stamp 0x80000000. A
    // main-thread stamp can therefore never equal it.
    EXPECT_EQ(handle.frameStamp, GetDynamicVBOFrameStamp() & 0x7FFFFFFFu);
    Fill(vbo, handle, 12, 3);
    EXPECT_FALSE(vbo.IsHandleValid(DynamicVBOChunkHandle()));

    // Made off the main thread: its own counter and the off-thread stamp, valid across frames.
    std::vector<DynamicVBOChunkHandle> taken;
    // Only the worker touches taken until join, so it needs no lock. The vbo dies with the worker,
    // so afterwards just the ids and stamps of the handles are read, not their pointers.
    std::thread worker([&] {
        GenericDynamicVBO own(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
        EXPECT_TRUE(own.IsOffMainThread());
        for (int i = 0; i < 2; ++i)
        {
            // Declared inside the loop so that each pass starts with an invalid handle and draws a
            // new id. One handle kept across both passes would still be valid and get id 0 twice.
            DynamicVBOChunkHandle chunk;
            EXPECT_TRUE(own.GetChunk(12, 1, 0, kPrimitivePoints, chunk));
            own.ReleaseChunk(chunk, 1, 0);
            taken.push_back(chunk);
        }
        AdvanceDynamicVBOFrame();
        EXPECT_TRUE(own.IsHandleValid(taken[0]));
        own.EndFrame(0);
        taken.push_back(own.NewChunkHandle());
    });
    worker.join();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].chunkID, 0u);
    EXPECT_EQ(taken[1].chunkID, 1u);
    EXPECT_EQ(taken[2].chunkID, 0u); // the frame's reset restarts the own counter
    EXPECT_EQ(taken[0].frameStamp, 0x80000000u);
}

// The 8 jobs take 4000 records between them from one table. Each writes its own j and i through
// the returned pointer while others may be making the table grow, so a record shared by two
// handles or lost in growth shows up as a wrong value afterwards.
TEST_F(DynamicVBOTest, ConcurrentJobsTakeChunkRecordsWhileTheTableGrows)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    AdvanceDynamicVBOFrame();
    vbo.EndFrame(GetDynamicVBOFrameStamp());
    constexpr int kJobs = 8, kPerJob = 500;
    // Sized before the threads start, so each job appends to its own inner vector and no lock is
    // needed.
    std::vector<std::vector<DynamicVBOChunkHandle>> handles(kJobs);
    std::vector<std::thread> jobs;
    for (int j = 0; j < kJobs; ++j)
        jobs.emplace_back([&, j] {
            for (int i = 0; i < kPerJob; ++i)
            {
                DynamicVBOChunkHandle handle = vbo.NewChunkHandle();
                DynamicVBOChunkRecord* record = vbo.GetChunkRecord(handle, true);
                // In a thread's lambda ASSERT leaves just that lambda; the test itself goes on to
                // the joins.
                ASSERT_NE(record, nullptr);
                record->stride = uint32_t(j);
                record->vertexCount = uint32_t(i);
                handles[j].push_back(handle);
            }
        });
    for (std::thread& job : jobs)
        job.join();
    for (int j = 0; j < kJobs; ++j)
        for (int i = 0; i < kPerJob; ++i)
        {
            // Read after every join, with false because the records must already exist.
            const DynamicVBOChunkRecord* record = vbo.GetChunkRecord(handles[j][i], false);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->stride, uint32_t(j));
            EXPECT_EQ(record->vertexCount, uint32_t(i));
        }
}

// 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits and would then pass for an empty
// chunk, which succeeds. The failed handle can still be passed to DrawChunk, which draws nothing.
TEST_F(DynamicVBOTest, FailedAllocationGivesNullPointersAndFalse)
{
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeSharedBuffers, 1024, 256);
    DynamicVBOChunkHandle handle;
    EXPECT_FALSE(vbo.GetChunk(0x10000, 0x10000, 0, kPrimitiveTriangles, handle)); // 4 GiB
    EXPECT_EQ(handle.vertexPointer, nullptr);
    EXPECT_FALSE(vbo.GetLastChunkSucceeded());
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    EXPECT_TRUE(device.draws.empty());
}
