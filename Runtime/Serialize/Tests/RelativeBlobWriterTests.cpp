/*
 * Writes small blobs with RelativeBlobWriter and checks the raw bytes in its buffer at fixed
 * positions, reading them back with At. BlobRoot::Transfer drives the writer through a whole
 * structure, while other tests push a block by hand and call single steps, so that the cursor and
 * the offsets can be inspected in between. A block pushed by hand stays open until PopBlock.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/RelativeBlobWriter.h"

namespace
{
/// A blob structure: an offset pointer to count 16-bit values, then two scalars.
struct BlobRoot
{
    int16_t* values = nullptr;
    uint32_t count = 0;
    float scale = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferRelativeArray(values, count);
        transfer.Transfer(count, "count");
        transfer.Transfer(scale, "scale");
    }
};

// Copies with memcpy, so position need not be aligned for T. Nothing checks the range: position +
// sizeof(T) must lie within the buffer.
template <class T>
T At(const RelativeBlobWriter::Buffer& buffer, size_t position)
{
    T value;
    std::memcpy(&value, buffer.data() + position, sizeof(T));
    return value;
}
} // namespace

TEST(RelativeBlobWriter, OffsetsPointFromThePointerToTheAlignedTarget)
{
    int16_t values[3] = {-1, 2, 300};
    struct Case
    {
        int platform;
        size_t width, countAt, valuesAt;
    };
    // With 8-byte offsets count lies at 8 and scale at 12, which ends the root at 16. With 4-byte
    // offsets they lie at 4 and 8, yet the array still begins at 16. Its three 2-byte values bring
    // both buffers to 22 bytes.
    for (const Case& c : {Case{-2, 8, 8, 16}, Case{9, 4, 4, 16}})
    {
        RelativeBlobWriter::Buffer buffer;
        RelativeBlobWriter writer(0, buffer, c.platform);
        EXPECT_EQ(writer.GetOffsetSize(), c.width);
        BlobRoot root{values, 3, 2.5f};
        writer.Transfer(root, "root");
        EXPECT_EQ(writer.GetBlockDepth(), 0u);
        ASSERT_EQ(buffer.size(), 16u + 6u);
        // The pointer sits at position 0, so its relative offset equals the absolute position of
        // the array.
        const int64_t offset = c.width == 8 ? At<int64_t>(buffer, 0) : At<int32_t>(buffer, 0);
        EXPECT_EQ(offset, int64_t(c.valuesAt));
        EXPECT_EQ(At<uint32_t>(buffer, c.countAt), 3u);
        EXPECT_EQ(At<float>(buffer, c.countAt + 4), 2.5f);
        EXPECT_EQ(At<int16_t>(buffer, 16), -1);
        EXPECT_EQ(At<int16_t>(buffer, 18), 2);
        EXPECT_EQ(At<int16_t>(buffer, 20), 300);
    }
}

TEST(RelativeBlobWriter, NullPointerStoresZeroAndAppendsNothing)
{
    RelativeBlobWriter::Buffer buffer;
    RelativeBlobWriter writer(0, buffer, -2);
    BlobRoot root{nullptr, 0, 1.0f};
    writer.PushBlock(sizeof(BlobRoot), &root, alignof(BlobRoot));
    RelativePointerRecord record;
    writer.TransferRelativePointer(false, record, 8);
    EXPECT_FALSE(writer.GetAllocateNext());
    EXPECT_EQ(record.position, 0xFFFFFu);
    EXPECT_EQ(record.target, 0xFFFFFu);
    EXPECT_EQ(record.length, 0xFFFFFu);
    EXPECT_EQ(At<int64_t>(buffer, 0), 0);
    EXPECT_EQ(writer.GetTopBlock().cursor, 8u);
    writer.PopBlock();
    EXPECT_EQ(buffer.size(), sizeof(BlobRoot));

    RelativeBlobWriter::Buffer viaRoutine;
    RelativeBlobWriter second(0, viaRoutine, -2);
    second.Transfer(root, "root");
    EXPECT_EQ(viaRoutine.size(), sizeof(BlobRoot));
}

TEST(RelativeBlobWriter, SwappedOffsetsAndValues)
{
    RelativeBlobWriter::Buffer buffer;
    RelativeBlobWriter writer(kSwapEndianess, buffer, 9);
    writer.PushBlock(16, nullptr, 4);
    // Writing an offset leaves the cursor where it was: the Transfer below still lands at 0 and
    // overwrites these bytes.
    writer.WriteRelativeOffset(0, 0x10);
    uint32_t value = 0x01020304;
    writer.Transfer(value, "value"); // at cursor 0: 4-byte aligned
    const uint8_t expected[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(buffer.data(), expected, 4));
    writer.WriteRelativeOffset(8, 0x10);
    const uint8_t offset[4] = {0, 0, 0, 0x10};
    EXPECT_EQ(0, std::memcmp(buffer.data() + 8, offset, 4));
}

TEST(RelativeBlobWriter, PushedBlockStartsAtTheAlignedEndWithZerosBetween)
{
    RelativeBlobWriter::Buffer buffer;
    buffer.resize_initialized(20, 0xAB);
    RelativeBlobWriter writer(0, buffer, -2);
    // The end at 20 rounds up to 32, the next multiple of 16, and the 8 bytes of the block give a
    // size of 40.
    writer.PushBlock(8, nullptr, 16);
    EXPECT_EQ(writer.GetTopBlock().start, 32u);
    ASSERT_EQ(buffer.size(), 40u);
    for (size_t i = 20; i < 40; i++)
        EXPECT_EQ(buffer[i], 0) << i;
    // Scalars align to their own size inside the block.
    uint8_t b = 7;
    uint32_t w = 9;
    writer.Transfer(b, "b");
    writer.Transfer(w, "w");
    EXPECT_EQ(buffer[32], 7);
    EXPECT_EQ(At<uint32_t>(buffer, 36), 9u);
    writer.PopBlock();
}
