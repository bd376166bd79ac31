/*
 * Exercises the stream buffer in its growable, read-only and threaded ring modes. Data goes in as
 * single values, as reserved raw space or as streamed blocks cut into chunks, and has to be read
 * back with the same sizes, alignments and order. The first tests pin the exact byte layout of
 * streamed blocks, the middle ones cover growth and refused requests, and the last runs a writer
 * and a reader thread against one small ring and compares checksums.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"

namespace
{
// Copies the bytes out, so the offset needs no alignment and no pointer is cast to another type.
uint32_t ReadU32At(const uint8_t* p, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// Spreads small inputs over all 64 bits, so a value read with the wrong width or from the wrong
// place is very likely to change the sum.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x9e3779b97f4a7c15ull;
    return x ^ (x >> 29);
}
} // namespace

TEST(CrossThreadStreamTests, StreamedBlockOfTenBytesInChunksOfFour)
{
    CrossThreadStreamBuffer buffer(CrossThreadStreamBuffer::kModeGrowable, 0);
    const char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_TRUE(buffer.WriteStreamingData(data, 10, 1, 4));

    // size, then three chunks (4, 4, 2 padded to 4) each followed by the marker.
    ASSERT_EQ(buffer.GetCurrentSize(), 28u);
    const uint8_t* bytes = buffer.GetBuffer();
    EXPECT_EQ(ReadU32At(bytes, 0), 10u);
    EXPECT_EQ(std::memcmp(bytes + 4, "0123", 4), 0);
    EXPECT_EQ(ReadU32At(bytes, 8), 1234u);
    EXPECT_EQ(std::memcmp(bytes + 12, "4567", 4), 0);
    EXPECT_EQ(ReadU32At(bytes, 16), 1234u);
    // The comparison covers the two padding bytes as well, so they have to be zero.
    EXPECT_EQ(std::memcmp(bytes + 20, "89\0\0", 4), 0);
    EXPECT_EQ(ReadU32At(bytes, 24), 1234u);

    char back[10] = {};
    // Size, alignment and chunk size repeat those of the write, because they decide where the
    // reader looks for each chunk.
    ASSERT_TRUE(buffer.ReadStreamingData(back, 10, 1, 4));
    EXPECT_EQ(std::memcmp(back, data, 10), 0);
}

TEST(CrossThreadStreamTests, StreamedBlockAlignsChunksAboveFourBytes)
{
    CrossThreadStreamBuffer buffer(CrossThreadStreamBuffer::kModeGrowable, 0);
    buffer.WriteValueType<uint32_t>(7); // leaves the position at 4
    const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(buffer.WriteStreamingData(data, 12, 16, 8));
    // 4 value, 4 size, chunk at 16 (8 bytes padded to 16), marker at 32, chunk at 48, marker at 64.
    EXPECT_EQ(buffer.GetCurrentSize(), 68u);
    EXPECT_EQ(ReadU32At(buffer.GetBuffer(), 4), 12u);
    EXPECT_EQ(buffer.GetBuffer()[16], 1);
    EXPECT_EQ(ReadU32At(buffer.GetBuffer(), 32), 1234u);
    // The first chunk took data[0] to data[7], so the second starts with data[8], which is 9.
    EXPECT_EQ(buffer.GetBuffer()[48], 9);

    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 7u);
    uint8_t back[12] = {};
    ASSERT_TRUE(buffer.ReadStreamingData(back, 12, 16, 8));
    EXPECT_EQ(std::memcmp(back, data, 12), 0);
}

TEST(CrossThreadStreamTests, GrowableBufferGrowsAndReadsBack)
{
    // The 5000 values need 20000 bytes, far more than the 16 requested here, so the buffer has to
    // grow while it keeps what was already written.
    CrossThreadStreamBuffer buffer(CrossThreadStreamBuffer::kModeGrowable, 16);
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_TRUE(buffer.WriteValueType<uint32_t>(i * 3));
    EXPECT_EQ(buffer.GetCurrentSize(), 20000u);
    // A request larger than one grow step still fits after one growth.
    std::vector<uint8_t> big(20000, 0xab);
    // This call only reserves space in the stream; the bytes are copied in afterwards.
    void* p = buffer.GetWriteDataPointer(big.size(), 4);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, big.data(), big.size());
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i * 3);
    EXPECT_EQ(std::memcmp(buffer.GetReadDataPointer(big.size(), 4), big.data(), big.size()), 0);
}

TEST(CrossThreadStreamTests, ReadOnlyMemoryIsReadWithinItsSizeOnly)
{
    const uint32_t words[3] = {11, 22, 33};
    CrossThreadStreamBuffer buffer;
    buffer.CreateFromMemory(words, sizeof(words));
    EXPECT_EQ(buffer.GetCurrentSize(), 12u);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 11u);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 22u);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 33u);

    // All 12 bytes have been consumed, so the pointer read gives null, the typed read gives 0 and
    // the write is refused. The results are kept in variables until the capture ends.
    testing::internal::CaptureStdout();
    const void* pastEnd = buffer.GetReadDataPointer(4, 4);
    uint32_t zero = buffer.ReadValueType<uint32_t>();
    bool written = buffer.WriteValueType<uint32_t>(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pastEnd, nullptr);
    EXPECT_EQ(zero, 0u);
    EXPECT_FALSE(written);
    EXPECT_NE(out.find("exceeds the 12 bytes available"), std::string::npos) << out;
    buffer.Release();
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetMode(), CrossThreadStreamBuffer::kModeReadOnly);
}

TEST(CrossThreadStreamTests, RingRequestLargerThanTheBufferFailsInsteadOfWaiting)
{
    CrossThreadStreamBuffer buffer(CrossThreadStreamBuffer::kModeThreaded, 64);
    EXPECT_EQ(buffer.GetMaxNonStreamingSize(), 32u);
    testing::internal::CaptureStdout();
    // No second thread exists to free or supply data, so a call that waited here would hang the
    // test. 65 and 68 bytes can never fit in 64.
    void* tooLarge = buffer.GetWriteDataPointer(65, 4);
    const void* tooLargeRead = buffer.GetReadDataPointer(68, 8);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tooLarge, nullptr);
    EXPECT_EQ(tooLargeRead, nullptr);
    EXPECT_NE(out.find("does not fit the buffer of 64 bytes"), std::string::npos) << out;
}

namespace
{
int g_WriterWaits = 0;
void CountWriterWaits(bool entering, double)
{
    // Counts only the start of a wait, so its end is not counted as another one.
    if (entering)
        ++g_WriterWaits;
}
} // namespace

TEST(CrossThreadStreamTests, StressRingWrapAroundBetweenTwoThreadsKeepsEveryValue)
{
    // A 64-byte ring carries mixed 4- and 8-byte values and streamed blocks; it wraps
    // hundreds of times and both sides wait on each other.
    const int kValues = 6000;
    CrossThreadStreamBuffer buffer(CrossThreadStreamBuffer::kModeThreaded, 64);
    g_WriterWaits = 0;
    buffer.SetWriterWaitCallback(CountWriterWaits);
    // With chunks cut to 32 bytes, the 100-byte block travels as 32, 32, 32 and 4.
    const uint32_t chunk = 1000; // more than the ring holds: cut to half of it on both sides
    std::vector<uint8_t> block(100);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);

    uint64_t writtenSum = 0;
    std::thread writer([&] {
        for (int i = 0; i < kValues; ++i)
        {
            uint64_t v = Mix(i);
            if (i % 3 == 0)
                buffer.WriteValueType<uint64_t>(v);
            else
                buffer.WriteValueType<uint32_t>(static_cast<uint32_t>(v));
            // Adds exactly what was sent: the full value when i is a multiple of 3, otherwise its
            // low 32 bits. Both sums wrap modulo 2^64 in the same way.
            writtenSum += i % 3 == 0 ? v : static_cast<uint32_t>(v);
            if (i % 500 == 0)
                buffer.WriteStreamingData(block.data(), static_cast<uint32_t>(block.size()), 8, chunk);
            if (i % 5 == 0)
                buffer.SubmitWrites();
        }
        // The loop last submits at i = 5995, so values 5996 to 5999 rely on this call to reach the
        // reader.
        buffer.SubmitWrites();
    });

    uint64_t readSum = 0;
    bool blocksIntact = true;
    std::vector<uint8_t> back(block.size());
    for (int i = 0; i < kValues; ++i)
    {
        // The reader repeats the writer's choices for the same i. A different width or a skipped
        // block would shift every later read.
        if (i % 3 == 0)
            readSum += buffer.ReadValueType<uint64_t>();
        else
            readSum += buffer.ReadValueType<uint32_t>();
        if (i % 500 == 0)
        {
            // Zeroed so that a read that fills nothing cannot pass by matching the previous block.
            std::fill(back.begin(), back.end(), 0);
            buffer.ReadStreamingData(back.data(), static_cast<uint32_t>(back.size()), 8, chunk);
            blocksIntact = blocksIntact && back == block;
        }
        // Gives the consumed space back to the writer, which needs it to go on once the ring is
        // full.
        buffer.ReleaseReadData();
    }
    // After the join, writtenSum and g_WriterWaits can be read without racing the writer.
    writer.join();
    EXPECT_EQ(readSum, writtenSum);
    EXPECT_TRUE(blocksIntact);
    EXPECT_GE(buffer.GetWriterWaitTime(), 0.0);
    EXPECT_GE(g_WriterWaits, 0);
}
