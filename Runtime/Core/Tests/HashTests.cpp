/*
 * Compares four hash functions with fixed expected values, so that a change in the result for the
 * same bytes is noticed. Inputs are chosen around the places where such code tends to branch:
 * empty input, leftover bytes after whole blocks, unaligned addresses, and data fed in several
 * pieces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/FNV1aHash.h"
#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Hash/SpookyHash.h"

// Expected values were computed from the published algorithm definitions with a separate
// script (and, for CRC-32, the zlib checksum).

TEST(MurmurHash2, KnownValues)
{
    struct Case
    {
        const char* text;
        uint32_t seed;
        uint32_t hash;
    };
    // The lengths cover the four-byte steps of the algorithm: none, a tail of one or three bytes,
    // one whole step, and 11 bytes as two steps and a tail of three. "hello world" appears twice
    // to show that the seed changes the result.
    const Case cases[] = {
        {"", 0, 0},
        {"a", 0, 0x0803888b},
        {"abc", 0, 0x11589f67},
        {"abcd", 0, 0x5c193c47},
        {"hello world", 0, 0x9dfc8997},
        {"hello world", 0x9747b28c, 0xd9dcf393},
        {"The quick brown fox jumps over the lazy dog", 0, 0x53e1b5e5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash2(c.text, std::strlen(c.text), c.seed), c.hash) << c.text;
}

TEST(MurmurHash2, UnalignedInputGivesSameHash)
{
    char buffer[64];
    const char* text = "The quick brown fox jumps over the lazy dog";
    // The text starts one byte into the buffer, so four-byte reads are off their natural alignment
    // whenever the buffer itself is aligned. The expected hash is that of the table's last row.
    std::memcpy(buffer + 1, text, std::strlen(text));
    EXPECT_EQ(MurmurHash2(buffer + 1, std::strlen(text), 0), 0x53e1b5e5u);
}

TEST(ComputeFNV1aHash, KnownValues)
{
    EXPECT_EQ(ComputeFNV1aHash(""), 0x5902879eu);
    EXPECT_EQ(ComputeFNV1aHash("a"), 0xd94aa0cfu);
    EXPECT_EQ(ComputeFNV1aHash("foobar"), 0x950a6281u);
    EXPECT_EQ(ComputeFNV1aHash("Horizontal"), 0xf9ffccc3u);
    // Bytes above 0x7F are hashed unsigned.
    EXPECT_NE(ComputeFNV1aHash("\xC3\xA9"), ComputeFNV1aHash("\x43\x29"));
}

TEST(CRC32, StandardCheckValueAndIncrementalUpdate)
{
    const char* check = "123456789";
    EXPECT_EQ(CRC32End(UpdateCRC32(CRC32Begin(), check, 9)), 0xCBF43926u);
    // A zero length must not read through the null pointer, and the begin and end steps cancel out
    // to 0.
    EXPECT_EQ(CRC32End(UpdateCRC32(CRC32Begin(), nullptr, 0)), 0u);

    std::vector<uint8_t> data;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i)
            data.push_back(static_cast<uint8_t>(i));
    uint32_t crc = CRC32Begin();
    crc = UpdateCRC32(crc, data.data(), 100);
    // The running value is carried over between calls: 100 bytes and then the other 924 must give
    // the checksum of the whole 1024-byte run.
    crc = UpdateCRC32(crc, data.data() + 100, data.size() - 100);
    EXPECT_EQ(CRC32End(crc), 0xb70b4c26u);
}

TEST(SpookyHash, ShortFormVectors)
{
    // Hash32 of bytes i + 128, seed 0: the published self-test sequence.
    const uint32_t expected[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf,
                                 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233};
    uint8_t buffer[8];
    for (int n = 0; n < 8; ++n)
    {
        // The byte at n is stored before hashing n bytes, so it first counts in the next round: n
        // = 0 hashes nothing, and n = 1 hashes just the byte 128.
        buffer[n] = static_cast<uint8_t>(n + 128);
        EXPECT_EQ(SpookyHash::Hash32(buffer, n, 0), expected[n]) << n;
    }
}

TEST(SpookyHash, Hash128AcrossShortAndLongForms)
{
    struct Case
    {
        size_t length;
        uint64_t h1;
        uint64_t h2;
    };
    // Lengths around each internal boundary: 16- and 32-byte steps of the short form, the
    // switch to the long form at 192 bytes and its 96-byte blocks.
    const Case cases[] = {
        {0, 0xeec07ed910bce07aULL, 0xfce8383cffab081dULL},   {1, 0xdac0cd68f3e4881bULL, 0xbff5568c000257b4ULL},
        {3, 0x111c4492fa8083e9ULL, 0x9fe79c0ec7954fbcULL},   {15, 0x9c691efe4be0d4aeULL, 0x8b4e12dab95d33b8ULL},
        {16, 0xad70f5ca5dd7c0b2ULL, 0x678b45c7eb0424abULL},  {31, 0x34b54096130ca3ccULL, 0x340fce40c01b1367ULL},
        {32, 0xb9cb211b903aed7fULL, 0xeadc40f348a2be73ULL},  {47, 0xf25fc0c5196e311dULL, 0x74a04101446b5e74ULL},
        {191, 0x3a4edaea67b74cb6ULL, 0x57461930eb9c5a1bULL}, {192, 0x8e881626389a6e08ULL, 0xe09878f0be849fd1ULL},
        {200, 0x07c46f2adf330008ULL, 0x03c6c5d72b4e0212ULL}, {300, 0x3ffdb4b99ba5f926ULL, 0xce95ae443ec9ea9dULL},
        {512, 0x068222a5b5af56c3ULL, 0x15c934b4bc8a2dcfULL},
    };
    // One byte of offset so the reads are unaligned.
    std::vector<uint8_t> storage(513);
    // The vector has 513 bytes so that 512 remain after this offset, enough for the longest case.
    uint8_t* data = storage.data() + 1;
    for (size_t i = 0; i < 512; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const Case& c : cases)
    {
        // These are inputs as well as outputs: they pass the two seeds in and receive the two
        // halves of the hash, so they must be set again for each case.
        uint64_t h1 = 1, h2 = 2;
        SpookyHash::Hash128(data, c.length, &h1, &h2);
        EXPECT_EQ(h1, c.h1) << c.length;
        EXPECT_EQ(h2, c.h2) << c.length;
    }
}
