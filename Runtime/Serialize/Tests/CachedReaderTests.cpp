/*
 * Exercises the block-wise cursor over two kinds of source: a byte array in memory and a recording
 * source that notes which blocks are acquired, which ranges are read directly and how many locks
 * are held. Each test attaches a reader to a range, moves and reads, then detaches, which returns
 * the final position and releases the block. The cases centre on block boundaries and on reads
 * beyond the range or the source, which give zeros and a lasting failed state.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace sertest;

TEST(CachedReader, ReadStraddlingTwoMemoryBlocksReturnsTheRightBytes)
{
    dynamic_array<uint8_t> data;
    // The values wrap at 256, so offsets 254 to 257 hold 254, 255, 0 and 1, and the little-endian
    // result is 0x0100FFFE.
    for (size_t i = 0; i < 600; i++)
        data.push_back(uint8_t(i));
    MemoryCacheReader source(data);
    CachedReader reader;
    reader.Attach(&source, 0, data.size());
    reader.SetPosition(254);
    uint32_t value = 0;
    reader.Read(value);
    EXPECT_EQ(value, uint32_t(254) | uint32_t(255) << 8 | uint32_t(0) << 16 | uint32_t(1) << 24);
    EXPECT_EQ(reader.GetPosition(), 258u);
    EXPECT_EQ(reader.Detach(), 258u);
    EXPECT_FALSE(reader.HasFailed());
}

TEST(CachedReader, LargeReadsFinishThePartialBlockThenReadWholeBlocksDirectly)
{
    const std::vector<uint8_t> bytes = Sequence(30000);
    struct Case
    {
        size_t position, count;
        std::vector<size_t> blocks;           // acquired after Attach, in order
        std::vector<RecordingSource::Direct> direct;
    };
    // With blocks of 7168 bytes, the second case takes 2 * 7168 = 14336 bytes directly and leaves
    // 5664 for block 2. The third ends at 14337, one byte into block 2.
    const Case cases[] = {
        {100, 10000, {1}, {}},             // 7068 from block 0, 2932 from block 1
        {0, 20000, {2}, {{0, 14336}}},     // two whole blocks directly, the rest from block 2
        {7168, 7169, {2}, {{7168, 7168}}}, // from a block start: one whole block, one byte of block 2
    };
    for (const Case& c : cases)
    {
        RecordingSource source(bytes, 7168);
        CachedReader reader;
        reader.Attach(&source, 0, bytes.size());
        reader.SetPosition(c.position);
        // Cleared after SetPosition too, so a block acquired by moving to the start isn't counted
        // as part of the read.
        source.acquired.clear();
        std::vector<uint8_t> out(c.count);
        reader.Read(out.data(), out.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + c.position)) << c.position;
        EXPECT_EQ(source.acquired, c.blocks) << c.position;
        ASSERT_EQ(source.uncached.size(), c.direct.size()) << c.position;
        for (size_t i = 0; i < c.direct.size(); i++)
        {
            EXPECT_EQ(source.uncached[i].position, c.direct[i].position);
            EXPECT_EQ(source.uncached[i].size, c.direct[i].size);
        }
        EXPECT_EQ(reader.GetPosition(), c.position + c.count);
        reader.Detach();
        EXPECT_EQ(source.locks, 0);
    }
}

TEST(CachedReader, OutOfRangeReadsLogOncePerFailedTestAndYieldZerosFromThenOn)
{
    const std::vector<uint8_t> bytes = Sequence(300);
    {
        ConsoleCapture console;
        RecordingSource source(bytes, 256);
        CachedReader reader;
        // The range stops at 10 although the source holds 300 bytes, so only the reader's maximum
        // is tested here.
        reader.Attach(&source, 0, 10);
        uint8_t out[10];
        reader.Read(out, 10); // ends exactly at the maximum
        EXPECT_EQ(0, std::memcmp(out, bytes.data(), 10));
        EXPECT_FALSE(reader.HasFailed());
        EXPECT_EQ(console.Count("corrupted"), 0u);
        reader.Detach();
    }
    {
        ConsoleCapture console;
        RecordingSource source(bytes, 256);
        CachedReader reader;
        reader.Attach(&source, 0, 10);
        uint8_t out[11];
        // Filled with a non-zero pattern to prove that the failed read writes the zeros itself.
        // One byte too many voids the whole read, including the ten bytes that were in range.
        std::memset(out, 0xEE, sizeof(out));
        reader.Read(out, 11);
        for (uint8_t b : out)
            EXPECT_EQ(b, 0);
        EXPECT_TRUE(reader.HasFailed());
        EXPECT_EQ(console.Count(CorruptedMessage("recorded")), 1u);
        // Later reads are zeros too, and nothing more is logged.
        reader.SetPosition(1);
        uint16_t later = 0xFFFF;
        // Offset 300 is out of range again, yet the message count stays at one: moving back to a
        // valid position doesn't clear the failure.
        reader.ReadAt(&later, 300);
        EXPECT_EQ(later, 0);
        reader.Detach();
        EXPECT_EQ(console.Count("corrupted"), 1u);
    }
    {
        // Past both the maximum and the source's end: two failed tests, two messages.
        ConsoleCapture console;
        RecordingSource source(bytes, 256);
        CachedReader reader;
        // The range covers 290 to 300, where the source ends as well; reading 20 bytes would reach
        // 310 and pass both limits.
        reader.Attach(&source, 290, 10);
        uint8_t out[20];
        reader.Read(out, 20);
        EXPECT_EQ(console.Count("corrupted"), 2u);
        reader.Detach();
    }
}

TEST(CachedReader, SkipAlignAndReadAtMoveAcrossBlocks)
{
    const std::vector<uint8_t> bytes = Sequence(1024);
    RecordingSource source(bytes, 256);
    CachedReader reader;
    reader.Attach(&source, 0, bytes.size());
    // Position 253 aligns up to 256, which is also the start of block 1. One byte read and 600
    // skipped then lead to 857.
    reader.Skip(253);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 256u);
    uint8_t b = 0;
    reader.Read(b);
    EXPECT_EQ(b, bytes[256]);
    reader.Skip(600);
    reader.Read(b);
    EXPECT_EQ(b, bytes[857]);
    uint32_t word = 0;
    reader.ReadAt(&word, 510); // straddles blocks 1 and 2
    uint32_t expected;
    std::memcpy(&expected, &bytes[510], 4);
    EXPECT_EQ(word, expected);
    // ReadAt moves the cursor instead of restoring it: from 858 back to 510, plus the 4 bytes
    // read.
    EXPECT_EQ(reader.GetPosition(), 514u);
    EXPECT_EQ(reader.Detach(), 514u);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(source.locks, 0);
}

TEST(CachedReader, EmptyAndOffsetRanges)
{
    ConsoleCapture console;
    dynamic_array<uint8_t> empty;
    MemoryCacheReader source(empty);
    CachedReader reader;
    reader.Attach(&source, 0, 0);
    uint32_t v = 7;
    reader.Read(v);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(reader.HasFailed());
    reader.Detach();

    // A range that starts past the source's end reads zeros without touching memory.
    const std::vector<uint8_t> bytes = Sequence(64);
    RecordingSource small(bytes, 256);
    CachedReader offset;
    // The 8 bytes fit the range 100 to 108, so it is the source's end at 64 that makes this read
    // fail.
    offset.Attach(&small, 100, 8);
    uint64_t w = 5;
    offset.Read(w);
    EXPECT_EQ(w, 0u);
    EXPECT_TRUE(offset.HasFailed());
    offset.Detach();
    // At least one message from each of the two readers; the exact number isn't fixed here.
    EXPECT_GE(console.Count("corrupted"), 2u);
}
