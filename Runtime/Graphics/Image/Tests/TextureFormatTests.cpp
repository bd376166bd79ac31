/*
 * Pins down the size, mip-chain, predicate and decode-value functions with fixed inputs and
 * expected results. Many cases sit on an edge: images smaller than a block, sizes just under or
 * over INT32_MAX, format numbers outside the valid ranges. The tests share no state and can run in
 * any order. Expected values are written out here instead of being derived from the code's own
 * tables, so a change to a size or range rule has to be repeated in this file.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
struct SizeCase
{
    int width, height, format, bytes;
};

TEST(TextureFormat, CalculateImageSizeFollowsEachFamilysRule)
{
    // PVRTC at 2 bpp is raised to 16×8 pixels, so 1×1 costs 16 × 8 × 2 / 8 = 32 bytes. ASTC 12×12
    // rounds 13×13 up to 2×2 blocks of 16 bytes, 64 in total. Crunch, the opaque formats and the
    // unnamed value 24 have no size rule and expect 0.
    const SizeCase cases[] = {
        {1, 1, kTexFormatPVRTC_RGB2, 32},   {1, 1, kTexFormatPVRTC_RGB4, 32},
        {1, 1, kTexFormatETC_RGB4, 8},      {1, 1, kTexFormatETC2_RGBA8, 16},
        {5, 5, kTexFormatASTC_RGB_4x4, 64}, {6, 6, kTexFormatETC_RGB4, 18}, // bits, not whole blocks
        {5, 5, kTexFormatDXT1, 32},         {5, 5, kTexFormatDXT5, 64},
        {13, 13, kTexFormatASTC_RGBA_12x12, 64}, {11, 6, kTexFormatASTC_RGB_10x10, 32},
        {3, 2, kTexFormatTwoBytes21, 12},   {3, 2, kTexFormatRGBFloat, 72},
        {7, 3, kTexFormatRGB24, 63},
        {4, 4, kTexFormatCrunch28, 0},      {4, 4, kTexFormatCrunch29, 0},
        {4, 4, kTexFormatOpaque22, 0},      {4, 4, kTexFormatOpaque60, 0},
        {4, 4, kTexFormatOpaque61, 0},      {4, 4, 24, 0},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormat, SizesBeyondThirtyTwoBitsAreZeroInsteadOfWrapping)
{
    EXPECT_EQ(CalculateImageSize(16384, 16384, kTexFormatRGBAFloat), 0); // 4 GiB
    EXPECT_EQ(CalculateImageSize(16384, 8192, kTexFormatRGBA32), 512 * 1024 * 1024);
    EXPECT_EQ(CalculateImageSize(INT32_MAX, INT32_MAX, kTexFormatPVRTC_RGB2), 0);
    // 23170² × 4 is 88047 below INT32_MAX, so the top level fits; level 1 adds 11585² × 4 =
    // 536848900 and pushes the chain over.
    EXPECT_EQ(CalculateImageSize(23170, 23170, kTexFormatRGBA32), 2147395600);
    EXPECT_EQ(CalculateImageFullMipMapSize(23170, 23170, kTexFormatRGBA32), 0); // the chain passes 2 GiB
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(INT32_MAX, kTexFormatRGBA32), 0);
}

TEST(TextureFormat, MipCountsAndChainSizes)
{
    EXPECT_EQ(CalculateMipMapCount3D(256, 1, 1), 9);
    // Halving drops the remainder, so 257 goes to 128 and needs no more levels than 256.
    EXPECT_EQ(CalculateMipMapCount3D(257, 3, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);
    EXPECT_EQ(CalculateMipMapCount3D(2, 3, 64), 7);
    // 8×2, 4×1, 2×1 and 1×1: 23 pixels.
    EXPECT_EQ(CalculateImageMipMapSize(8, 2, kTexFormatRGBA32, 4), 92);
    EXPECT_EQ(CalculateImageMipMapSize(8, 0, kTexFormatRGBA32, 4), 0);
    EXPECT_EQ(CalculateImageMipMapSize(8, 2, kTexFormatRGBA32, 0), 0);
    // 4×4 blocks keep the smallest levels one block each.
    EXPECT_EQ(CalculateImageFullMipMapSize(8, 8, kTexFormatDXT1), 32 + 8 + 8 + 8);
}

TEST(TextureFormat, SubsetsAndPredicatesMatchTheirRanges)
{
    // Starting at -1 and running past 61 also covers numbers below and above the valid ranges.
    for (int f = -1; f < 70; ++f)
    {
        const bool valid = (f >= 1 && f <= 22) || (f >= 30 && f <= 36) || (f >= 41 && f <= 61);
        // Format 23 is a CPU image format and a float format although it is not in the valid
        // ranges.
        const bool cpu = (f >= 1 && f <= 8) || (f >= 13 && f <= 21) || f == 23;
        const bool compressed = (f >= 10 && f <= 12) || (f >= 28 && f <= 36) || (f >= 41 && f <= 59);
        EXPECT_EQ(IsValidTextureFormat(f), valid) << f;
        EXPECT_EQ(IsCPUImageFormat(f), cpu) << f;
        EXPECT_EQ(IsCompressedTextureFormat(f), compressed) << f;
        EXPECT_EQ(IsHalfTextureFormat(f), f >= 15 && f <= 17) << f;
        EXPECT_EQ(IsFloatTextureFormat(f), f == 6 || (f >= 18 && f <= 20) || f == 23) << f;
    }
    const int withAlpha[] = {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59};
    int count = 0;
    for (int f = 0; f < 64; ++f)
        count += HasAlphaTextureFormat(f);
    // The list has no duplicates, so an equal count together with the loop below proves that no
    // other format from 0 to 63 reports alpha.
    EXPECT_EQ(count, int(sizeof(withAlpha) / sizeof(withAlpha[0])));
    for (int f : withAlpha)
        EXPECT_TRUE(HasAlphaTextureFormat(f)) << f;
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatTwoBytes21));
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatCrunch29));
}

TEST(TextureFormat, MinimumDimensionAndBlockSize)
{
    struct Case
    {
        int format, minDimension, blockSize;
    };
    // PVRTC has a minimum side but a block size of 1, so the two functions differ there. ASTC
    // reports 1 for both, whatever its footprint.
    const Case cases[] = {{kTexFormatPVRTC_RGB2, 16, 1}, {kTexFormatPVRTC_RGBA2, 16, 1}, {kTexFormatPVRTC_RGB4, 8, 1},
                          {kTexFormatDXT3, 4, 4},        {kTexFormatATC_RGBA8, 4, 4},   {kTexFormatETC2_RGBA8, 4, 4},
                          {kTexFormatASTC_RGB_8x8, 1, 1}, {kTexFormatRGBA32, 1, 1},     {kTexFormatCrunch28, 1, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetTextureFormatMinDimension(c.format), c.minDimension) << c.format;
        EXPECT_EQ(GetTextureFormatBlockSize(c.format), c.blockSize) << c.format;
    }
    EXPECT_EQ(GetBytesPerPixel(kTexFormatDXT1), 0);
    EXPECT_EQ(GetBytesPerPixel(kTexFormatRGBFloat), 12);
    EXPECT_EQ(GetBytesPerPixel(200), 0);
}

TEST(TextureFormat, DecodeValues)
{
    struct Case
    {
        int mode;
        bool linear;
        float x, y, z;
    };
    const Case cases[] = {{2, true, 34.493244f, 2.2f, 0}, {3, false, 1.0f, 0.01f, 0}, {5, false, 5.0f, 1.0f, 0},
                          {7, true, 4.5947938f, 0.01f, 0}, {4, true, 2.0f, 0.01f, -1.0f}};
    for (const Case& c : cases)
    {
        const TextureDecodeValues v = GetTextureDecodeValues(c.mode, c.linear);
        EXPECT_FLOAT_EQ(v.x, c.x) << c.mode;
        EXPECT_FLOAT_EQ(v.y, c.y) << c.mode;
        EXPECT_FLOAT_EQ(v.z, c.z) << c.mode;
        EXPECT_EQ(v.w, 0.0f);
    }
    // Intensity 1 converts to exactly 1 and must reproduce the plain decode value.
    EXPECT_FLOAT_EQ(GetTextureDecodeValuesWithIntensity(2, true, 1.0f).x, 34.493244f);
    EXPECT_FLOAT_EQ(GetTextureDecodeValuesWithIntensity(0, true, 0.5f).x, 0.21404114f);
    EXPECT_FLOAT_EQ(GetTextureDecodeValuesWithIntensity(1, false, 0.5f).x, 1.0f);
}
} // namespace
