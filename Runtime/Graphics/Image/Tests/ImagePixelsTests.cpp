// The pixel readers: single pixels, wrapping and clamping, bilinear samples, rectangles
// with their messages, and compressed data decoded on the fly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/HalfConversion.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The exact text that the readers log for a format they can't read; the tests below search the
// captured log for it.
const char kUnsupported[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                            "RGBAFloat, RGBAHalf or one of supported compressed formats.";

// EXPECT_FLOAT_EQ allows a few units in the last place, enough for the division by 255 but not for
// a wrong channel value.
void ExpectColor(const ColorRGBAf& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST(ReadPixelColor, ReadsEachFormatsChannels)
{
    const uint8_t alpha8[] = {0x40};
    // Alpha8 has no colour of its own and reads as white; 0x40 is 64 / 255.
    ExpectColor(ReadPixelColor(alpha8, kTexFormatAlpha8), 1, 1, 1, 0.25098039f);
    // The same four bytes are read in several channel orders. BGR24 ignores the fourth byte and
    // gives alpha 255.
    const uint8_t argb[] = {10, 20, 30, 40};
    EXPECT_EQ(ReadPixelColor32(argb, kTexFormatARGB32), ColorRGBA32(20, 30, 40, 10));
    EXPECT_EQ(ReadPixelColor32(argb, kTexFormatBGRA32), ColorRGBA32(30, 20, 10, 40));
    EXPECT_EQ(ReadPixelColor32(argb, kTexFormatBGR24), ColorRGBA32(30, 20, 10, 255));
    // Four-bit channels are widened by 17, so 0x1F84 gives alpha 1 × 17 = 17, red 255, green 8 ×
    // 17 = 136 and blue 4 × 17 = 68. 0xF841 holds the same colour with alpha in the lowest bits.
    const uint16_t rgb565 = 0xF81F, argb4444 = 0x1F84, rgba4444 = 0xF841;
    EXPECT_EQ(ReadPixelColor32(&rgb565, kTexFormatRGB565), ColorRGBA32(255, 0, 255, 255));
    ExpectColor(ReadPixelColor(&rgb565, kTexFormatRGB565), 1, 0, 1, 1);
    EXPECT_EQ(ReadPixelColor32(&argb4444, kTexFormatARGB4444), ColorRGBA32(255, 136, 68, 17));
    EXPECT_EQ(ReadPixelColor32(&rgba4444, kTexFormatRGBA4444), ColorRGBA32(255, 136, 68, 17));
    // The float reader keeps values outside 0 to 1 as they are. The 32-bit reader clamps and
    // rounds: 2.0 becomes 255, -1.0 becomes 0, and 0.25 × 255 = 63.75 becomes 64.
    const float argbFloat[] = {0.5f, 0.25f, 2.0f, -1.0f};
    ExpectColor(ReadPixelColor(argbFloat, kTexFormatARGBFloat), 0.25f, 2.0f, -1.0f, 0.5f);
    EXPECT_EQ(ReadPixelColor32(argbFloat, kTexFormatARGBFloat), ColorRGBA32(64, 255, 0, 128));
    const uint16_t halves[] = {FloatToHalfRounded(0.5f), FloatToHalfRounded(0.25f)};
    // Channels that the format lacks read as 1, colour channels included.
    ExpectColor(ReadPixelColor(halves, kTexFormatRGHalf), 0.5f, 0.25f, 1, 1);
    ExpectColor(ReadPixelColor(argbFloat, kTexFormatRFloat), 0.5f, 1, 1, 1);
}

TEST(ReadPixelColor, UnsupportedFormatsLogAndGiveTransparentBlack)
{
    const uint8_t pixel[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (TextureFormat f : {kTexFormatDXT1, kTexFormatR16, kTexFormatETC_RGB4})
    {
        LogCapture log;
        EXPECT_EQ(ReadPixelColor32(pixel, f), ColorRGBA32(0, 0, 0, 0));
        ExpectColor(ReadPixelColor(pixel, f), 0, 0, 0, 0);
        // One message from each of the two calls, so neither reader fails silently or logs twice.
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Contains(kUnsupported));
    }
}

// A 4 × 2 RGBA32 image: column x of row y has red 10 × x + 100 × y.
struct Strip
{
    uint8_t pixels[4 * 2 * 4];
    Strip()
    {
        // i counts pixels in row order: i = 6 is column 2 of row 1, with red 20 + 100 = 120. The
        // largest value is 130, so a byte holds them all, and all eight differ.
        for (int i = 0; i < 8; ++i)
        {
            const uint8_t px[4] = {uint8_t(10 * (i % 4) + 100 * (i / 4)), 0, 0, 255};
            std::memcpy(pixels + 4 * i, px, 4);
        }
    }
    // The red value a reader should return for this pixel, on the 0 to 1 scale.
    float Red(int x, int y) const { return (10 * x + 100 * y) / 255.0f; }
};

TEST(GetImagePixelWrapped, RepeatsOrClampsOutsideCoordinates)
{
    const Strip s;
    // Wrapping needs a remainder that is not negative: -1 becomes column 3 and -4 column 0, where
    // a plain % would give -1 for the first. INT_MIN is a multiple of 4 and lands on column 0;
    // INT_MAX is odd and lands on row 1.
    const struct
    {
        int x, y;
        bool clamp;
        int column, row;
    } kCases[] = {
        {-1, 0, false, 3, 0}, {-1, 0, true, 0, 0}, {9, 0, false, 1, 0}, {9, 0, true, 3, 0},
        {-4, -1, false, 0, 1}, {2, 5, true, 2, 1}, {INT_MIN, INT_MAX, false, 0, 1},
    };
    for (const auto& c : kCases)
        EXPECT_FLOAT_EQ(GetImagePixelWrapped(s.pixels, 4, 2, kTexFormatRGBA32, c.clamp, c.x, c.y).r,
                        s.Red(c.column, c.row))
            << c.x << "," << c.y << " clamp " << c.clamp;
}

TEST(GetImagePixelBilinear, SamplesCornerAligned)
{
    const Strip s;
    // Coordinates are multiplied by the size with no half-pixel shift, so 0 falls exactly on the
    // first pixel. A coordinate of 1 is column 4, which wraps to 0 or clamps to 3.
    ExpectColor(GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, false, 0, 0), s.Red(0, 0), 0, 0, 1);
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, false, 1, 0).r, s.Red(0, 0));
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, true, 1, 0).r, s.Red(3, 0));
    // fx = width − 0.5 without clamp: half the last column, half the first.
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, false, 3.5f / 4, 0).r,
                    0.5f * s.Red(3, 0) + 0.5f * s.Red(0, 0));
    // 0.25 × 4 is exactly column 1, and 0.25 × 2 = 0.5 lies halfway between the two rows.
    EXPECT_NEAR(GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, true, 0.25f, 0.25f).r,
                0.5f * s.Red(1, 0) + 0.5f * s.Red(1, 1), 1e-6f);
    // Far-off and non-finite coordinates still land inside the image.
    GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, false, 1e30f, -1e30f);
    // The result is dropped because it has no useful expected value; the point is that the call
    // returns without reading outside the pixels.
    GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatRGBA32, false, NAN, INFINITY);
    LogCapture log;
    // The sampler answers white for a format it can't read, whereas ReadPixelColor gives
    // transparent black.
    ExpectColor(GetImagePixelBilinear(s.pixels, 4, 2, kTexFormatDXT5, false, 0, 0), 1, 1, 1, 1);
    EXPECT_TRUE(log.Contains(kUnsupported));
}

TEST(GetImagePixels, RefusesBadRectanglesWithTheLastFailingTest)
{
    const Strip s;
    std::vector<ColorRGBAf> out(64);
    // In the first case x and y are both out of range, yet only y is reported, as the later test
    // replaces the earlier message. The case with INT_MAX - 1 would overflow if x and the width
    // were added as plain ints, and it must still be refused.
    const struct
    {
        int width, x, y, bw, bh;
        const char* message;
    } kCases[] = {
        {4, -1, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
        {16, 10, 0, 8, 1, "Texture rectangle is out of bounds (10 + 8 > 16)"},
        {4, INT_MAX - 1, 0, 8, 1, "Texture rectangle is out of bounds (2147483646 + 8 > 4)"},
        {4, 0, 1, 1, 2, "Texture rectangle is out of bounds (1 + 2 > 2)"},
        {4, 0, 0, 0, 1, "Width and height must be positive"},
    };
    for (const auto& c : kCases)
    {
        LogCapture log;
        EXPECT_FALSE(GetImagePixels(s.pixels, c.width, 2, kTexFormatRGBA32, c.x, c.y, c.bw, c.bh, out.data()));
        // One message for each refused call, even when several tests fail.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Get()[0].find(c.message), std::string::npos) << log.Get()[0];
    }
}

TEST(GetImagePixels, ReadsUncompressedRectangles)
{
    const Strip s;
    std::vector<ColorRGBAf> out(4);
    ASSERT_TRUE(GetImagePixels(s.pixels, 4, 2, kTexFormatRGBA32, 2, 0, 2, 2, out.data()));
    // The output is packed to the rectangle, not the image: with a width of 2, out[3] is the
    // second pixel of the second row, image pixel (3, 1).
    EXPECT_FLOAT_EQ(out[0].r, s.Red(2, 0));
    EXPECT_FLOAT_EQ(out[3].r, s.Red(3, 1));
    std::vector<ColorRGBA32> out32(2);
    // Pixel 0 is 1, 0, 0.5, 2.0, which becomes 255, 0, 128 and a clamped 255; pixel 1 is 0, 1, 0,
    // 0.
    const uint16_t halves[8] = {FloatToHalfRounded(1.0f), 0, FloatToHalfRounded(0.5f), FloatToHalfRounded(2.0f),
                                0, FloatToHalfRounded(1.0f), 0, 0};
    ASSERT_TRUE(GetImagePixels32(halves, 2, 1, kTexFormatRGBAHalf, 0, 0, 2, 1, out32.data()));
    EXPECT_EQ(out32[0], ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(out32[1], ColorRGBA32(0, 255, 0, 0));
    LogCapture log;
    // ReadPixelColor32 accepts BGR24, but the rectangle reader refuses it.
    EXPECT_FALSE(GetImagePixels32(s.pixels, 4, 2, kTexFormatBGR24, 0, 0, 1, 1, out32.data()));
    EXPECT_TRUE(log.Contains(kUnsupported));
}

// The bytes need not form a sensible picture, because the expected texels come from decoding the
// same data. The fixed seed makes failures repeatable.
std::vector<uint8_t> RandomData(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    std::mt19937 random(seed);
    for (uint8_t& b : data)
        b = uint8_t(random());
    return data;
}

// pitch counts pixels, not bytes. The returned bytes are red, green, blue and alpha in that order.
uint8_t* Texel(std::vector<uint32_t>& image, int pitch, int x, int y)
{
    return reinterpret_cast<uint8_t*>(&image[size_t(y) * pitch + x]);
}

TEST(GetImagePixels, CompressedRectanglesEqualTheWholeImageDecode)
{
    // ETC2_RGBA8 with 4 × 2 blocks and ASTC 6×6 with 3 × 2 footprints: rectangles that start
    // and end inside blocks read the same texels as the whole image.
    for (TextureFormat f : {kTexFormatETC2_RGBA8, kTexFormatETC2_RGB, kTexFormatASTC_RGBA_6x6})
    {
        const int width = f == kTexFormatASTC_RGBA_6x6 ? 18 : 16, height = f == kTexFormatASTC_RGBA_6x6 ? 12 : 8;
        const std::vector<uint8_t> data = RandomData(size_t(CalculateImageSize(width, height, f)), 9);
        std::vector<uint32_t> whole(size_t(width) * height);
        ASSERT_TRUE(DecompressTextureImage(f, width, height, data.data(), data.size(), width, height, whole.data()));
        // The second rectangle covers columns 5 to 11 and rows 3 to 6, so it crosses block edges
        // in both directions for 4 × 4 and for 6 × 6 blocks. The third crosses the edge at column
        // 8 of the 4 × 4 grid, and the last is the final pixel alone.
        const int rects[][4] = {{0, 0, width, height}, {5, 3, 7, 4}, {7, 1, 2, 2}, {width - 1, height - 1, 1, 1}};
        for (const auto& r : rects)
        {
            std::vector<ColorRGBA32> out(size_t(r[2]) * r[3]);
            ASSERT_TRUE(GetImagePixels32(data.data(), width, height, f, r[0], r[1], r[2], r[3], out.data()));
            for (int j = 0; j < r[3]; ++j)
                for (int i = 0; i < r[2]; ++i)
                {
                    const uint8_t* t = Texel(whole, width, r[0] + i, r[1] + j);
                    ASSERT_EQ(out[size_t(j) * r[2] + i], ColorRGBA32(t[0], t[1], t[2], t[3]))
                        << f << " at " << r[0] + i << "," << r[1] + j;
                }
        }
        const uint8_t* t = Texel(whole, width, 7, 6);
        // 7 + width and 6 - height wrap back to texel (7, 6), so wrapping is applied before the
        // block is looked up.
        ExpectColor(GetImagePixelWrapped(data.data(), width, height, f, false, 7 + width, 6 - height), t[0] / 255.0f,
                    t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f);
    }
}

TEST(GetImagePixelWrapped, ReadsAnETCTextureThroughTheBlock)
{
    const std::vector<uint8_t> block = RandomData(8, 11);
    std::vector<uint32_t> decoded(16);
    DecompressTextureImage(kTexFormatETC_RGB4, 4, 4, block.data(), 8, 4, 4, decoded.data());
    const uint8_t* t = Texel(decoded, 4, 1, 1);
    // (5, 5) wraps to (1, 1) in the single 4 × 4 block. The format has no alpha, so alpha reads as
    // 1.
    ExpectColor(GetImagePixelWrapped(block.data(), 4, 4, kTexFormatETC_RGB4, false, 5, 5), t[0] / 255.0f,
                t[1] / 255.0f, t[2] / 255.0f, 1);
    // Bilinear on the block: inside it reads the 2×2 rectangle, at the edge wrapped texels.
    const ColorRGBAf inside = GetImagePixelBilinear(block.data(), 4, 4, kTexFormatETC_RGB4, false, 0.25f, 0.25f);
    // 0.25 × 4 = 1 falls exactly on texel (1, 1), so its neighbours have no weight. 1.25 × 4 = 5
    // wraps to the same texel, and both samples must agree with it.
    EXPECT_FLOAT_EQ(inside.g, t[1] / 255.0f);
    const ColorRGBAf edge = GetImagePixelBilinear(block.data(), 4, 4, kTexFormatETC_RGB4, false, 1.25f, 1.25f);
    EXPECT_FLOAT_EQ(edge.g, t[1] / 255.0f);
    LogCapture log;
    ExpectColor(GetImagePixelWrapped(block.data(), 4, 4, kTexFormatDXT1, false, 0, 0), 1, 1, 1, 1);
    EXPECT_TRUE(log.Contains(kUnsupported));
}

// A PVRTC texel also depends on neighbouring blocks, so a part of the image can't be decoded from
// its own blocks alone.
TEST(GetImagePixels, PVRTCReadsOnlyAsAWholeImage)
{
    const int side = 16;
    const std::vector<uint8_t> data = RandomData(size_t(CalculateImageSize(side, side, kTexFormatPVRTC_RGBA4)), 12);
    std::vector<uint32_t> whole(side * side);
    DecompressTextureImage(kTexFormatPVRTC_RGBA4, side, side, data.data(), data.size(), side, side, whole.data());
    std::vector<ColorRGBAf> out(side * side);
    ASSERT_TRUE(GetImagePixels(data.data(), side, side, kTexFormatPVRTC_RGBA4, 0, 0, side, side, out.data()));
    const uint8_t* t = Texel(whole, side, 9, 13);
    // Texel (9, 13) sits at index 13 × 16 + 9 = 217 in both the decoded image and the output.
    ExpectColor(out[13 * side + 9], t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f);
    LogCapture log;
    // Even a 4 × 4 rectangle that starts at the origin is refused, with the message for
    // unsupported formats.
    EXPECT_FALSE(GetImagePixels(data.data(), side, side, kTexFormatPVRTC_RGBA4, 0, 0, 4, 4, out.data()));
    EXPECT_TRUE(log.Contains(kUnsupported));
}
} // namespace
