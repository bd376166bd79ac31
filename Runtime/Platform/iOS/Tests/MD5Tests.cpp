/*
 * Checks the digest code in two ways: known strings go through ComputeMD5Hex and are compared with
 * published digests, and the incremental Update/Final path is compared with the one-shot
 * ComputeMD5. The second test needs no known digests, because it relies on the first for the
 * algorithm itself and only asks that both paths agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Platform/iOS/MD5.h"

namespace
{
// The test suite of RFC 1321, appendix A.5.
TEST(MD5, ReferenceVectors)
{
    const struct
    {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ComputeMD5Hex(c.input, std::strlen(c.input)), c.digest);
    }
}

// Feeding in pieces that straddle the 64-byte block and the 56-byte padding boundary must
// give the one-shot digest.
TEST(MD5, PiecewiseUpdatesMatchOneShot)
{
    std::string data;
    for (int i = 0; i < 300; ++i)
        data.push_back(char(i * 7 + 3));
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 still fits one block, while 56
    // needs a second. 119 and 120 are the same pair one block later.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u})
    {
        for (size_t piece : {1u, 5u, 63u, 64u})
        {
            MD5 md5;
            // The last piece is cut to what remains: length 56 in pieces of 5 ends with one byte
            // at 55.
            for (size_t at = 0; at < length; at += piece)
                md5.Update(data.data() + at, std::min(piece, length - at));
            uint8_t digest[MD5::kDigestSize];
            md5.Final(digest);
            uint8_t once[MD5::kDigestSize];
            ASSERT_TRUE(ComputeMD5(data.data(), length, once));
            EXPECT_EQ(0, std::memcmp(digest, once, sizeof(digest))) << length << " in pieces of " << piece;
        }
    }
}
} // namespace
