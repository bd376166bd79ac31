#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"

TEST(GenericDynamicVBO, ChunksComeFromTheRingsAndStartOverEachFrame)
{
    DrawRecordingDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kModeRingBuffers, 1000, 64);
    DynamicVBOChunkHandle handle;
    EXPECT_FALSE(vbo.GetChunk(10, 101, 0, kPrimitiveTriangles, handle)); // more than the ring
    EXPECT_EQ(handle.chunkID, -1);
    EXPECT_FALSE(vbo.GetChunk(10, 4, 33, kPrimitiveTriangles, handle)); // more indices than the ring

    ASSERT_TRUE(vbo.GetChunk(12, 50, 6, kPrimitiveTriangles, handle));
    ASSERT_NE(handle.vertexPointer, nullptr);
    ASSERT_NE(handle.indexPointer, nullptr);
    const uint8_t* ringStart = static_cast<uint8_t*>(handle.vertexPointer);
    static_cast<float*>(handle.vertexPointer)[3] = 7.0f; // vertex 1's x
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 0};
    std::memcpy(handle.indexPointer, indices, sizeof(indices));
    vbo.ReleaseChunk(handle, 3, 6);
    ShaderChannelBindings bindings;
    vbo.DrawChunk(handle, bindings, 1, nullptr, nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.vertexCount, 3u);
    EXPECT_EQ(device.draws[0].X(1), 7.0f);
    EXPECT_EQ(device.draws[0].indices, std::vector<uint16_t>(indices, indices + 6));

    // The next chunk starts on a whole vertex after the used part; one that does not fit
    // before the end goes back to the start.
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(16, 10, 0, kPrimitiveTriangles, second));
    EXPECT_EQ(static_cast<uint8_t*>(second.vertexPointer) - ringStart, 48);
    EXPECT_NE(second.chunkID, handle.chunkID);
    vbo.ReleaseChunk(second, 10, 0);
    DynamicVBOChunkHandle third;
    ASSERT_TRUE(vbo.GetChunk(100, 9, 0, kPrimitiveTriangles, third));
    EXPECT_EQ(third.vertexPointer, ringStart);
    vbo.ReleaseChunk(third, 1, 0);

    vbo.NewFrame(5);
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(12, 1, 0, kPrimitivePoints, next));
    EXPECT_EQ(next.vertexPointer, ringStart);
    EXPECT_EQ(next.frameStamp, 5u);
    EXPECT_EQ(vbo.GetChunkRecord(handle.chunkID), nullptr); // last frame's chunks are gone
    vbo.ReleaseChunk(next, 1, 0);
}
