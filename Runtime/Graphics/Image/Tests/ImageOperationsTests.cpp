// Resampling through stb_image_resize, flips, clears, mip chains and padding.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/HalfConversion.h"
#include "Runtime/Graphics/Image/ImageOperations.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Graphics/Image/StbImageResizeImplementation.h"

namespace
{
// std::mt19937 gives the same sequence for the same seed on every platform, so a failure can be
// repeated. Filling goes row by row through GetRowPtr and covers all GetRowBytes bytes, whatever
// the pixel format.
void FillRandom(ImageBuffer& image, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetRowBytes(); ++x)
            image.GetRowPtr(y)[x] = uint8_t(random());
}

// Joins the rows into one vector, top of memory first, so that two images can be compared in one
// check.
std::vector<uint8_t> Bytes(const ImageView& image)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.GetHeight(); ++y)
        out.insert(out.end(), image.GetRowPtr(y), image.GetRowPtr(y) + image.GetRowBytes());
    return out;
}

// stbir_resize with the given filters and the settings the resampler fixes.
std::vector<uint8_t> Reference(const ImageView& src, int width, int height, int channels, int alpha,
                               stbir_filter horizontal, stbir_filter vertical)
{
    // The output is tightly packed, so it matches Bytes(dst) only for images whose rows have no
    // padding. alpha is the index of the alpha channel, 0 for ARGB32, or STBIR_ALPHA_CHANNEL_NONE
    // for RGB data. With flags at 0, stb treats the colours as not premultiplied and weights them
    // by alpha.
    std::vector<uint8_t> out(size_t(width) * height * channels);
    stbir_resize(src.GetImageData(), src.GetWidth(), src.GetHeight(), src.GetRowBytes(), out.data(), width, height,
                 width * channels, STBIR_TYPE_UINT8, channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal,
                 vertical, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

TEST(BlitImageResample, ShrinkingAxesUseMitchellAndEnlargingOnesCubicBSpline)
{
    ImageBuffer src(512, 512, kTexFormatRGB24);
    FillRandom(src, 1);
    // The filter is chosen for each axis by itself, so the second case mixes both. The third keeps
    // the width at 512, which shows that an unchanged size counts as enlarging.
    const struct
    {
        int width, height;
        stbir_filter horizontal, vertical;
    } kCases[] = {
        {256, 128, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL},
        {1024, 256, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_MITCHELL},
        {512, 600, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_CUBICBSPLINE},
    };
    for (const auto& c : kCases)
    {
        ImageBuffer dst(c.width, c.height, kTexFormatRGB24);
        BlitImage(dst, src, kBlitFilteredResample);
        const std::vector<uint8_t> got = Bytes(dst);
        EXPECT_EQ(got, Reference(src, c.width, c.height, 3, STBIR_ALPHA_CHANNEL_NONE, c.horizontal, c.vertical))
            << c.width << "x" << c.height;
        // The other filter on the first axis gives another picture, so the match is telling.
        const stbir_filter other = c.horizontal == STBIR_FILTER_MITCHELL ? STBIR_FILTER_CUBICBSPLINE : STBIR_FILTER_MITCHELL;
        EXPECT_NE(got, Reference(src, c.width, c.height, 3, STBIR_ALPHA_CHANNEL_NONE, other, c.vertical));
    }
}

TEST(BlitImageResample, ConvertsThroughTheWorkingFormat)
{
    // RGBA4444 into ARGB32: ARGB32 is listed, so the source is converted and resampled straight in.
    ImageBuffer src(32, 32, kTexFormatRGBA4444);
    FillRandom(src, 2);
    ImageBuffer converted(32, 32, kTexFormatARGB32), expected(16, 16, kTexFormatARGB32), dst(16, 16, kTexFormatARGB32);
    BlitImage(converted, src, kBlitCopy);
    // ARGB32 holds alpha in byte 0, hence the alpha index 0. Both axes go from 32 to 16, so both
    // use Mitchell.
    std::vector<uint8_t> ref = Reference(converted, 16, 16, 4, 0, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL);
    BlitImage(dst, src, kBlitFilteredResample);
    EXPECT_EQ(Bytes(dst), ref);

    // RGB565 on both sides: through RGB24 temporaries.
    ImageBuffer src565(20, 20, kTexFormatRGB565), rgb(20, 20, kTexFormatRGB24), dst565(40, 10, kTexFormatRGB565);
    FillRandom(src565, 3);
    BlitImage(rgb, src565, kBlitCopy);
    // 20 to 40 enlarges the width and 20 to 10 shrinks the height, so the axes need different
    // filters.
    ref = Reference(rgb, 40, 10, 3, STBIR_ALPHA_CHANNEL_NONE, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_MITCHELL);
    ImageBuffer refRgb(40, 10, kTexFormatRGB24), ref565(40, 10, kTexFormatRGB565);
    // One copy is enough because both sides use rows of 40 × 3 = 120 bytes.
    std::memcpy(refRgb.GetImageData(), ref.data(), ref.size());
    // The expected image repeats the whole path by hand, RGB565 to RGB24, resample, and back to
    // RGB565, so the loss from both conversions is in it as well.
    BlitImage(ref565, refRgb, kBlitCopy);
    BlitImage(dst565, src565, kBlitFilteredResample);
    EXPECT_EQ(Bytes(dst565), Bytes(ref565));

    // No working format for half images: nothing is written.
    ImageBuffer half(8, 8, kTexFormatRGBAHalf), halfDst(4, 4, kTexFormatRGBAHalf);
    FillRandom(half, 4);
    // Fills the four destination rows with a known byte, so that a stray write would show.
    std::memset(halfDst.GetImageData(), 0x3C, size_t(halfDst.GetRowBytes()) * 4);
    BlitImage(halfDst, half, kBlitFilteredResample);
    EXPECT_EQ(Bytes(halfDst), std::vector<uint8_t>(size_t(halfDst.GetRowBytes()) * 4, 0x3C));
}

TEST(ImageView, FlipImageYReversesTheRows)
{
    for (TextureFormat f : {kTexFormatRGB24, kTexFormatRGBAFloat, kTexFormatRHalf, kTexFormatAlpha8})
    {
        // One row has nothing to swap, four rows swap in pairs, and five leave a middle row in
        // place. With five, row 1 must hold what row 3 held.
        for (int height : {1, 4, 5})
        {
            ImageBuffer image(3, height, f);
            FillRandom(image, 5);
            const std::vector<uint8_t> before = Bytes(image);
            image.FlipImageY();
            const size_t row = size_t(image.GetRowBytes());
            // Compares raw bytes, because random bits in the float formats can form NaN, which is
            // not equal to itself.
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(std::memcmp(image.GetRowPtr(y), &before[row * (height - 1 - y)], row), 0) << f << " " << y;
        }
    }
}

TEST(ImageView, ClearImageWritesTheMaskedChannels)
{
    // Mask bit 1 selects colour and bit 2 alpha. Pixels are written as little-endian integers, so
    // 0x44332211 is red 0x11 up to alpha 0x44. For ARGB4444 the clear colour 255, 0, 255, 128
    // keeps the top four bits of each channel: alpha 8, red F, green 0, blue F, which is 0x8F0F.
    const struct
    {
        TextureFormat format;
        int mask;
        uint32_t before, after;
    } kCases[] = {
        {kTexFormatRGB565, 3, 0x1234, 0xF81F},
        {kTexFormatRGBA32, 2, 0x44332211, 0x80332211},     // alpha only
        {kTexFormatRGBA32, 1, 0x44332211, 0x44FF00FF},     // colour only
        {kTexFormatRGBA32, 0, 0x44332211, 0x44332211},     // nothing
        {kTexFormatRGB24, 2, 0x332211, 0x332211},          // no alpha to write
        {kTexFormatARGB4444, 3, 0x1234, 0x8F0F},           // top four bits of each byte
        {kTexFormatAlpha8, 3, 0x11, 0x80},
    };
    const ColorRGBA32 colour(255, 0, 255, 128);
    for (const auto& c : kCases)
    {
        ImageBuffer image(3, 2, c.format);
        const int bpp = GetBytesPerPixel(c.format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(image.GetRowPtr(y) + x * bpp, &c.before, bpp);
        // RGB565 is cleared with alpha 0 to show that alpha has no influence on a format without
        // it.
        image.ClearImage(c.format == kTexFormatRGB565 ? ColorRGBA32(255, 0, 255, 0) : colour, c.mask);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Starting at zero keeps the bytes above bpp clear, so the comparison with after
                // works for formats of one, two or three bytes.
                uint32_t pixel = 0;
                std::memcpy(&pixel, image.GetRowPtr(y) + x * bpp, bpp);
                EXPECT_EQ(pixel, c.after) << c.format << " mask " << c.mask;
            }
    }
}

TEST(ImageView, ClearImageRefusesHalfAndFloatImages)
{
    for (TextureFormat f : {kTexFormatRGBAHalf, kTexFormatRFloat})
    {
        ImageBuffer image(2, 2, f);
        std::memset(image.GetImageData(), 7, size_t(image.GetRowBytes()) * 2);
        // Capturing starts after the image is filled, so the message found below comes from
        // ClearImage. The pixels must keep their 7s.
        LogCapture log;
        image.ClearImage(ColorRGBA32(1, 2, 3, 4), 3);
        EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
        EXPECT_EQ(Bytes(image), std::vector<uint8_t>(size_t(image.GetRowBytes()) * 2, 7));
    }
}

// A volume chain with every slice of level 0 one value; bytes past the chain are a canary.
std::vector<uint8_t> VolumeChain(int side, const std::vector<uint8_t>& sliceValues)
{
    const int depth = int(sliceValues.size());
    // Twice the size of level 0 leaves room behind the chain: for 4 × 4 × 4 the levels take 256 +
    // 32 + 4 = 292 of 512 bytes. Slices lie one after another, and the levels follow each other
    // without gaps.
    std::vector<uint8_t> chain(size_t(side) * side * 4 * depth * 2, 0xCD);
    for (int s = 0; s < depth; ++s)
        std::memset(&chain[size_t(side) * side * 4 * s], sliceValues[s], size_t(side) * side * 4);
    CreateMipMap(chain.data(), side, side, depth, kTexFormatRGBA32);
    return chain;
}

TEST(CreateMipMap, VolumesAverageHalvedSlicePairs)
{
    // 4×4×4: 2×2×2 of (0 + 100) / 2 and (200 + 40) / 2, then 1×1×1 of their average.
    std::vector<uint8_t> chain = VolumeChain(4, {0, 100, 200, 40});
    // Level 1 begins at byte 256. Its two slices take 2 × 2 × 4 = 16 bytes each, and the single
    // pixel of level 2 follows at 288.
    size_t at = 4 * 4 * 4 * 4;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(chain[at + i], 50);
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(chain[at + i], 120);
    at += 32;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chain[at + i], 85);
    // The byte right behind the last level must still hold the canary.
    EXPECT_EQ(chain[at + 4], 0xCD);

    // 4×4×3: the last odd slice is not used for the 2×2×1 level.
    chain = VolumeChain(4, {0, 100, 250});
    // Three slices halve to one, so 16 bytes of level 1 and 4 of level 2 follow byte 192, all 50.
    // If the slice of 250 were mixed in, the values would be higher.
    at = 4 * 4 * 4 * 3;
    for (int i = 0; i < 16 + 4; ++i)
        EXPECT_EQ(chain[at + i], 50) << i;
    EXPECT_EQ(chain[at + 20], 0xCD);
}

TEST(CreateMipMap, TwoDimensionalLevelsAreBilinearHalves)
{
    // The levels take 128, 32, 8 and 4 bytes, which gives the offsets 128, 160 and 168 used below;
    // the last 4 bytes are the canary.
    std::vector<uint8_t> chain(8 * 4 * 4 + 4 * 2 * 4 + 2 * 4 + 4 + 4, 0xCD);
    ImageBuffer level0(8, 4, kTexFormatRGBA32);
    FillRandom(level0, 6);
    std::memcpy(chain.data(), level0.GetImageData(), 8 * 4 * 4);
    CreateMipMap(chain.data(), 8, 4, 1, kTexFormatRGBA32);
    // Each level is scaled from the one before it, not from level 0, because rounding at every
    // step affects the result. The height stops at 1 while the width still goes from 2 to 1.
    ImageBuffer level1(4, 2, kTexFormatRGBA32), level2(2, 1, kTexFormatRGBA32), level3(1, 1, kTexFormatRGBA32);
    BlitImage(level1, level0, kBlitBilinearScale);
    BlitImage(level2, level1, kBlitBilinearScale);
    BlitImage(level3, level2, kBlitBilinearScale);
    EXPECT_EQ(std::memcmp(&chain[128], level1.GetImageData(), 32), 0);
    EXPECT_EQ(std::memcmp(&chain[160], level2.GetImageData(), 8), 0);
    EXPECT_EQ(std::memcmp(&chain[168], level3.GetImageData(), 4), 0);
    EXPECT_EQ(chain[172], 0xCD);
}

TEST(PadImageEdges, RepeatsTheLastValidColumnAndRow)
{
    ImageBuffer image(4, 3, kTexFormatAlpha8);
    const uint8_t start[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        std::memcpy(image.GetRowPtr(y), start[y], 4);
    // The valid part is 2 × 2. Columns 2 and 3 repeat column 1, and row 2 repeats row 1 together
    // with its padding, so the corner gets 4.
    PadImageEdges(image, 2, 2);
    const std::vector<uint8_t> expected = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(Bytes(image), expected);
}

TEST(CopyCompressedImagePadded, PlacesBlockRowsInTheWiderGrid)
{
    // Two 8-byte ETC blocks side by side into a grid of 4 × 2 blocks.
    std::vector<uint8_t> src(16);
    for (int i = 0; i < 16; ++i)
        src[i] = uint8_t(i + 1);
    std::vector<uint8_t> dst(64, 0xEE);
    // An 8 × 4 image is one row of two blocks, 16 bytes, while a row of the 16 × 8 target holds
    // 32. With the last argument false, the target outside the copied blocks is left alone.
    CopyCompressedImagePadded(kTexFormatETC_RGB4, src.data(), 8, 4, dst.data(), 16, 8, false);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 16), src);
    EXPECT_EQ(dst[16], 0xEE);
    // With true, the remaining 48 bytes, still 0xEE from the fill, are cleared to zero.
    CopyCompressedImagePadded(kTexFormatETC_RGB4, src.data(), 8, 4, dst.data(), 16, 8, true);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 16), src);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 16, dst.end()), std::vector<uint8_t>(48, 0));
    // 16-byte blocks for the others.
    std::vector<uint8_t> wide(16 * 4, 0xEE);
    // A 4 × 4 image is a single 16-byte block here, placed at the start of a 2 × 2 block grid of
    // 64 bytes.
    CopyCompressedImagePadded(kTexFormatETC2_RGBA8, src.data(), 4, 4, wide.data(), 8, 8, true);
    EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 16), src);
    EXPECT_EQ(std::vector<uint8_t>(wide.begin() + 16, wide.end()), std::vector<uint8_t>(48, 0));
}
} // namespace
