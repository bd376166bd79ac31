/*
 * Sends known bytes through CachedWriter into the memory sinks and reads some of them back through
 * CachedReader. The writer hands its data to the attached sink in blocks, and Finish settles the
 * final length, so sizes and block counts are checked only after it. The totals are picked around
 * the 256-byte block size, where an error of one byte or one block would show.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace sertest;

TEST(CachedWriter, WritingThroughAMemoryStreamGivesExactlyTheBytesWritten)
{
    const std::vector<uint8_t> bytes = Sequence(1000);
    for (size_t total : {0u, 3u, 255u, 256u, 600u, 1000u})
    {
        dynamic_array<uint8_t> out;
        MemoryCacheWriter sink(out);
        CachedWriter writer;
        writer.Attach(&sink);
        // Uneven pieces so that writes straddle blocks and one is larger than a block.
        size_t written = 0;
        const size_t pieces[] = {1, 300, 7, 256, 3};
        for (size_t i = 0; written < total; i = (i + 1) % 5)
        {
            const size_t n = std::min(pieces[i], total - written);
            writer.Write(bytes.data() + written, n);
            written += n;
        }
        EXPECT_EQ(writer.GetPosition(), total);
        EXPECT_TRUE(writer.Finish());
        ASSERT_EQ(out.size(), total);
        // The capacity is checked as well as the size: no spare room from the last, partly filled
        // block may remain.
        EXPECT_EQ(out.capacity(), total);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin())) << total;
    }
}

TEST(CachedWriter, AlignPadsWithZeros)
{
    PatternSink sink;
    CachedWriter writer;
    writer.Attach(&sink);
    const uint8_t one = 0x11;
    writer.Write(one);
    writer.Align();
    writer.Align(); // already aligned: nothing
    const uint32_t word = 0x44332211;
    writer.Write(word);
    writer.Finish();
    // One byte is followed by three zeros up to the next multiple of four. The word then appears
    // lowest byte first, as a little-endian machine stores it.
    const std::vector<uint8_t> expected = {0x11, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(sink.bytes, expected);
}

TEST(BlockMemoryCacheWriter, RoundTripThroughSeparateBlocksAndTheKeptBlockCount)
{
    const std::vector<uint8_t> bytes = Sequence(2000);
    for (size_t total : {0u, 100u, 512u, 1999u})
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        CachedWriter writer;
        writer.Attach(&sink);
        writer.Write(bytes.data(), total);
        EXPECT_TRUE(writer.Finish());
        EXPECT_EQ(sink.GetLength(), total);
        // A total that is an exact multiple of 256 still keeps one block more: 512 gives 3, while
        // 100 gives 1 and 1999 gives 8.
        EXPECT_EQ(sink.GetBlockCount(), total / 256 + 1) << total;

        MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetLength(), sink.GetBlockSize());
        EXPECT_STREQ(source.GetSourceName(), "none");
        CachedReader reader;
        reader.Attach(&source, 0, total);
        // The spare byte keeps the buffer from being empty when total is 0.
        std::vector<uint8_t> back(total + 1, 0xEE);
        reader.Read(back.data(), total);
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + total, bytes.begin())) << total;
        EXPECT_EQ(reader.Detach(), total);
        EXPECT_FALSE(reader.HasFailed());
    }
}

TEST(BlockMemoryCacheWriter, CompletedWith512BytesKeepsThreeBlocks)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    uint8_t* begin;
    uint8_t* end;
    // Asking for block 4 straight away also creates blocks 0 to 3, hence the count of 5.
    sink.AcquireBlock(4, &begin, &end);
    sink.ReleaseBlock(4);
    EXPECT_EQ(sink.GetBlockCount(), 5u);
    // Finishing drops the blocks beyond the final length: 512 / 256 + 1 = 3 remain.
    sink.FinishWriting(512);
    EXPECT_EQ(sink.GetBlockCount(), 3u);
}

TEST(MemorySources, NamesAddressesAndTheUnsupportedAddressQuery)
{
    dynamic_array<uint8_t> data(10, uint8_t(1));
    MemoryCacheReader reader(data);
    EXPECT_STREQ(reader.GetSourceName(), "MemoryStream");
    EXPECT_EQ(reader.GetAddressOfMemory(), data.data());
    // The block size is fixed and does not shrink to the 10 bytes held.
    EXPECT_EQ(reader.GetBlockSize(), 256u);

    ConsoleCapture console;
    dynamic_array<uint8_t> out;
    MemoryCacheWriter writer(out);
    EXPECT_STREQ(writer.GetSourceName(), "MemoryStream");
    // A growing array may move its memory, so the writer offers no address: the query returns null
    // and logs a message.
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(console.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1u);
    BlockMemoryCacheWriter blocks(kMemSerialization);
    EXPECT_EQ(blocks.GetAddressOfMemory(), nullptr);
    // The capture adds up over the whole test, so the second sink's message brings the count to 2.
    EXPECT_EQ(console.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"), 2u);
}
