/*
 * Checks SHA-1 against known digests, both through the one-call hex function and through the
 * Update and Final steps. The input lengths are chosen around the 64-byte block, where padding
 * changes shape.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Hash/SHA1.h"

TEST(ComputeSHA1Hex, Fips180Vectors)
{
    EXPECT_EQ(ComputeSHA1Hex("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // A null pointer is accepted when the length is zero.
    EXPECT_EQ(ComputeSHA1Hex(nullptr, 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(ComputeSHA1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(ComputeSHA1Hex(m448.data(), m448.size()), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1000000 / 64 = 15625 whole blocks, so the padding fills a block of its own.
    const std::string million(1000000, 'a');
    EXPECT_EQ(ComputeSHA1Hex(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(ComputeSHA1Hex, PaddingBoundaries)
{
    // 55 bytes fit the length in the last block; 56 and 64 need one more block.
    std::vector<uint8_t> bytes(64);
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(ComputeSHA1Hex(bytes.data(), 55), "8ae2d46729cfe68ff927af5eec9c7d1b66d65ac2");
    // 56 data bytes, one marker byte and the 8-byte length make 65, one too many for a block.
    EXPECT_EQ(ComputeSHA1Hex(bytes.data(), 56), "636e2ec698dac903498e648bd2f3af641d3c88cb");
    EXPECT_EQ(ComputeSHA1Hex(bytes.data(), 64), "c6138d514ffa2135bfce0ed0b8fac65669917ec7");
}

TEST(SHA1, PiecewiseUpdatesMatchOneUpdate)
{
    const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    SHA1 sha;
    for (char c : m448)
        sha.Update(&c, 1);
    uint8_t digest[SHA1::kDigestSize];
    sha.Final(digest);
    // Only the first and last bytes are compared with the 84983e...70f1 digest of the same text
    // above.
    EXPECT_EQ(digest[0], 0x84);
    EXPECT_EQ(digest[19], 0xf1);
}
