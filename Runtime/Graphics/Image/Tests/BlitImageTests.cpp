/*
 * Checks image blitting, row converters, half-float conversion and the format descriptor table.
 * Most blit tests wrap local byte buffers in ImageViews, run BlitImage or BlitImageRegion and
 * compare the destination bytes with values worked out by hand; others compare two routes that
 * must agree, such as a fast converter against the generic chain. Buffers are usually prefilled
 * with a marker, so a stray or missing write shows up. The tests share just a constant list of
 * formats and a few helpers, and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/HalfConversion.h"
#include "Runtime/Graphics/Image/ImageConverters.h"
#include "Runtime/Graphics/Image/TextureFormatDescriptor.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The pair test and the overread test both walk this list. A format added here needs a pixel of at
// most 4 bytes, because the pair test's buffers hold 64 * 4.
const TextureFormat kIntegerFormats[] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24,
                                         kTexFormatRGBA32, kTexFormatARGB32,   kTexFormatRGB565,
                                         kTexFormatBGR24,  kTexFormatRGBA4444, kTexFormatBGRA32};

// Makes a view with tightly packed rows over bytes, plus 16 spare bytes at the end. The view
// points into the vector's storage, so the vector must outlive it and must not be resized
// afterwards.
ImageView View(std::vector<uint8_t>& bytes, int width, int height, TextureFormat format)
{
    const int rowBytes = width * GetBytesPerPixel(format);
    bytes.resize(size_t(rowBytes) * height + 16);
    return ImageView(width, height, rowBytes, format, bytes.data());
}

// One pixel of src converted into dst's format.
std::vector<uint8_t> ConvertPixel(TextureFormat srcFormat, const void* src, TextureFormat dstFormat)
{
    // Sixteen bytes hold the widest pixel used here, four floats. The 0xEE fill exposes any byte
    // of the result that the blit left unwritten.
    std::vector<uint8_t> out(16, 0xEE);
    const ImageView from(1, 1, 16, srcFormat, const_cast<void*>(src));
    BlitImage(ImageView(1, 1, 16, dstFormat, out.data()), from, kBlitCopy);
    out.resize(GetBytesPerPixel(dstFormat));
    return out;
}

// Copies rather than casts, which avoids alignment and aliasing trouble. T must be trivially
// copyable and bytes must hold at least sizeof(T).
template <typename T>
T As(const std::vector<uint8_t>& bytes)
{
    T v;
    std::memcpy(&v, bytes.data(), sizeof(T));
    return v;
}

// The source is 4x4 and the destination 2x8, so the overlap is 2x4 pixels: 8 bytes in each of the
// first four rows.
TEST(BlitImage, CopyWritesOnlyTheTopLeftOverlap)
{
    std::vector<uint8_t> a, b;
    const ImageView src = View(a, 4, 4, kTexFormatRGBA32);
    const ImageView dst = View(b, 2, 8, kTexFormatRGBA32);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(i);
    std::fill(b.begin(), b.end(), 0x5A);
    BlitImage(dst, src, kBlitCopy);
    // Source rows are 16 bytes apart, so row 3, byte 7 must be 3 * 16 + 7 = 55. Rows 4 to 7 lie
    // below the source and keep 0x5A.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst.GetRowPtr(y)[x], y < 4 ? uint8_t(y * 16 + x) : 0x5A) << y << "," << x;

    // Scaling modes between equal sizes copy the same way, and converting modes too.
    for (int mode : {kBlitPointScale, kBlitBilinearScale})
    {
        std::vector<uint8_t> c;
        const ImageView same = View(c, 4, 4, kTexFormatRGBA32);
        BlitImage(same, src, mode);
        // Compares the 64 pixel bytes and leaves out View's spare ones, which were numbered in a
        // but are zero in c.
        EXPECT_EQ(std::memcmp(c.data(), a.data(), 64), 0) << mode;
    }
}

// Each blit here must be a no-op, so a single check at the end covers them all: one written byte
// would break the run of sevens.
TEST(BlitImage, EmptyViewsUnknownModesAndFormat21DoNothing)
{
    std::vector<uint8_t> a(64, 1), b(64, 7);
    const ImageView src(2, 2, 8, kTexFormatRGBA32, a.data());
    for (int mode : {-1, 4})
        BlitImage(ImageView(2, 2, 8, kTexFormatARGB32, b.data()), src, mode);
    BlitImage(ImageView(2, 2, 4, kTexFormatTwoBytes21, b.data()), src, kBlitFilteredResample);
    // A view with null pixels counts as empty even though its width and height are not zero.
    BlitImage(ImageView(2, 2, 8, kTexFormatARGB32, b.data()), ImageView(2, 2, 8, kTexFormatRGBA32, nullptr), 0);
    // Format 21 is refused even when both sides have it and a plain byte copy would do.
    BlitImage(ImageView(2, 2, 4, kTexFormatTwoBytes21, b.data()), ImageView(2, 2, 4, kTexFormatTwoBytes21, a.data()), 0);
    BlitImage(ImageView(2, 2, 8, kTexFormatRGBA32, b.data()), ImageView(2, 2, 4, kTexFormatTwoBytes21, a.data()), 0);
    EXPECT_EQ(b, std::vector<uint8_t>(64, 7));
}

TEST(BlitImage, IntegerConversions)
{
    const uint16_t white565 = 0xFFFF;
    EXPECT_EQ(ConvertPixel(kTexFormatRGB565, &white565, kTexFormatRGB24), (std::vector<uint8_t>{255, 255, 255}));
    const uint8_t rgb[3] = {255, 128, 7};
    // Packing drops low bits: 255 >> 3 = 31, 128 >> 2 = 32 and 7 >> 3 = 0.
    const uint16_t packed = As<uint16_t>(ConvertPixel(kTexFormatRGB24, rgb, kTexFormatRGB565));
    EXPECT_EQ(packed >> 11, 31);
    EXPECT_EQ((packed >> 5) & 63, 32);
    EXPECT_EQ(packed & 31, 0);
    EXPECT_EQ(ConvertPixel(kTexFormatRGB24, rgb, kTexFormatRGBA32), (std::vector<uint8_t>{255, 128, 7, 255}));
    // A 4-bit channel widens by repeating itself, so 0xA becomes 0xAA.
    const uint16_t nibbles = 0xAAAA;
    EXPECT_EQ(ConvertPixel(kTexFormatARGB4444, &nibbles, kTexFormatARGB32),
              (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA}));
    const uint8_t alpha = 0x80;
    // Alpha8 carries no colour, and its missing channels become 0 here, not 255.
    EXPECT_EQ(ConvertPixel(kTexFormatAlpha8, &alpha, kTexFormatRGBA32), (std::vector<uint8_t>{0, 0, 0, 0x80}));
    const uint8_t argb[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(ConvertPixel(kTexFormatARGB32, argb, kTexFormatBGRA32), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    // Red, green, blue and alpha keep their top nibbles 2, 3, 4 and 1, with red in the highest
    // bits of the word.
    EXPECT_EQ(As<uint16_t>(ConvertPixel(kTexFormatARGB32, argb, kTexFormatRGBA4444)), 0x2341);
    // 565 to 4444 keeps the top bits of each channel, alpha full.
    const uint16_t mixed = uint16_t((21 << 11) | (45 << 5) | 9);
    // Works out to 0xFAB4: 21 >> 1 = 10, 45 >> 2 = 11 and 9 >> 1 = 4.
    EXPECT_EQ(As<uint16_t>(ConvertPixel(kTexFormatRGB565, &mixed, kTexFormatARGB4444)),
              uint16_t(0xF000 | ((21 >> 1) << 8) | ((45 >> 2) << 4) | (9 >> 1)));
}

// Every named fast converter gives the bytes of the descriptor-driven chain.
TEST(BlitImage, FastConvertersMatchTheGenericChain)
{
    // The fixed seed gives the same source bytes on each run, so a failing pair can be reproduced.
    std::mt19937 random(7);
    std::vector<uint8_t> src(64 * 4);
    for (uint8_t& b : src)
        b = uint8_t(random());
    int pairs = 0;
    for (TextureFormat from : kIntegerFormats)
        for (TextureFormat to : kIntegerFormats)
        {
            // A null result means the pair has no fast converter, and there is nothing to compare.
            RowConverter fast = FindFastRowConverter(from, to);
            if (!fast)
                continue;
            ++pairs;
            // All outputs are zeroed and as wide as 4-byte pixels. For narrower formats the tail
            // must stay zero, so a fast converter that writes too far is caught as well.
            std::vector<uint8_t> viaFast(64 * 4, 0), argb(64 * 4, 0), viaGeneric(64 * 4, 0);
            fast(viaFast.data(), src.data(), 64);
            const uint8_t* middle = src.data();
            // ARGB32 is the chain's middle format, so the step into it or out of it falls away
            // when that side already is ARGB32.
            if (from != kTexFormatARGB32)
            {
                GetGenericToARGB32(from)(argb.data(), src.data(), 64);
                middle = argb.data();
            }
            if (to != kTexFormatARGB32)
                GetGenericFromARGB32(to)(viaGeneric.data(), middle, 64);
            else
                std::memcpy(viaGeneric.data(), middle, 64 * 4);
            EXPECT_EQ(viaFast, viaGeneric) << from << " -> " << to;
        }
    // Keeps the test from passing emptily: if the lookup returned null for each pair, no
    // comparison above would have run.
    EXPECT_GE(pairs, 15);
}

TEST(BlitImage, FloatAndHalfConversions)
{
    const float half = 0.5f, negative = -3.0f;
    // 0.5 * 255 = 127.5 rounds up to 128, and the channels RFloat lacks come out full.
    EXPECT_EQ(ConvertPixel(kTexFormatRFloat, &half, kTexFormatRGBA32), (std::vector<uint8_t>{128, 255, 255, 255}));
    EXPECT_EQ(ConvertPixel(kTexFormatRFloat, &negative, kTexFormatRGBA32)[0], 0);
    const float rgba[4] = {0.0f, 0.25f, 1.0f, 1.5f};
    // Values above 1 clamp, so alpha 1.5 gives 255 and moves to the front; green 0.25 * 255 =
    // 63.75 rounds to 64.
    EXPECT_EQ(ConvertPixel(kTexFormatRGBAFloat, rgba, kTexFormatARGB32), (std::vector<uint8_t>{255, 0, 64, 255}));
    const float nan[4] = {NAN, 0, 0, 1};
    // NaN fails ordinary range comparisons, so its result of 0 is pinned down separately.
    EXPECT_EQ(ConvertPixel(kTexFormatRGBAFloat, nan, kTexFormatRGBA32)[0], 0);

    const uint8_t red[3] = {255, 0, 0}, mid[3] = {128, 0, 0};
    EXPECT_EQ(As<float>(ConvertPixel(kTexFormatRGB24, red, kTexFormatRFloat)), 1.0f);
    // RFloat takes red alone, scaled by 1/255: 128 / 255 = 0.50196081.
    EXPECT_EQ(As<float>(ConvertPixel(kTexFormatRGB24, mid, kTexFormatRFloat)), 0.50196081f);

    // Channels carry over by name; a missing one is 1.0.
    const float rg[2] = {0.25f, -2.0f};
    const std::vector<uint8_t> argbFloat = ConvertPixel(kTexFormatRGFloat, rg, kTexFormatARGBFloat);
    float out[4];
    std::memcpy(out, argbFloat.data(), 16);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[2], -2.0f);
    EXPECT_EQ(out[3], 1.0f);
    const std::vector<uint8_t> halves = ConvertPixel(kTexFormatRGFloat, rg, kTexFormatRGBAHalf);
    uint16_t h[4];
    std::memcpy(h, halves.data(), 8);
    // 0.25 is 2^-2, stored with exponent 15 - 2 = 13, and 13 << 10 = 0x3400. The sign bit and
    // exponent 16 make -2 into 0xC000.
    EXPECT_EQ(h[0], 0x3400);
    EXPECT_EQ(h[1], 0xC000);
    EXPECT_EQ(h[2], 0x3C00);
    EXPECT_EQ(h[3], 0x3C00);
    EXPECT_EQ(As<float>(ConvertPixel(kTexFormatRGBAHalf, h, kTexFormatRFloat)), 0.25f);
}

// Covers the edges of the half range. 65504 is the largest finite half; 65520 lies midway to 65536
// and becomes infinity. Negative zero loses its sign. The tie 1 + 2^-11 goes up to 0x3C01, where
// rounding to even would give 0x3C00.
TEST(HalfConversion, RoundsSaturatesAndKeepsSpecials)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},     {65504.0f, 0x7BFF},  {65520.0f, 0x7C00},  {-65520.0f, 0xFC00},
        {1e10f, 0x7C00},    {INFINITY, 0x7C00},  {-INFINITY, 0xFC00}, {0.0f, 0},
        {-0.0f, 0},         {6.103515625e-05f, 0x0400}, // smallest normal
        {5.9604645e-08f, 0x0001},                       // smallest denormal
        {1e-9f, 0},         {1.0009766f, 0x3C01},       // the next half after 1
        {1.00048828125f, 0x3C01},                       // a tie rounds up in the mantissa
        {-2.5f, 0xC100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalfRounded(c.value), c.half) << c.value;
    const uint16_t nan = FloatToHalfRounded(NAN);
    // A NaN has all exponent bits set and a nonzero mantissa; with a zero mantissa the same
    // exponent would mean infinity.
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
    uint32_t lowPayload = 0x7F800001u; // a NaN whose payload sits below the half's bits
    float lowNan;
    std::memcpy(&lowNan, &lowPayload, 4);
    // Shifting the mantissa down to 10 bits drops this payload, so the converter has to set a bit
    // to keep the value a NaN.
    EXPECT_NE(FloatToHalfRounded(lowNan) & 0x3FF, 0);
    // The range stops before 0x7C00, which is infinity. Steps of 7 pass through the denormals
    // below 0x0400 and the normals above, with the sign bit clear.
    for (uint32_t h = 0; h < 0x7C00; h += 7) // every finite half survives the round trip
        ASSERT_EQ(FloatToHalfRounded(HalfToFloat(uint16_t(h))), h ? h : 0) << h;
    EXPECT_EQ(HalfToFloat(0x0001), 5.9604645e-08f);
    EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
}

// Pins the order of rounding: each horizontal pair is halved and truncated, then the two results
// are. For channel 0 of the first block, 0 and 3 give 1, 40 and 44 give 42, and 1 and 42 give 21.
TEST(BlitImage, BilinearHalvingAveragesEachBlockTruncatingTwice)
{
    std::vector<uint8_t> a, b;
    const ImageView src = View(a, 4, 4, kTexFormatRGBA32);
    const ImageView dst = View(b, 2, 2, kTexFormatRGBA32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                src.GetRowPtr(y)[x * 4 + c] = uint8_t((x * 3 + y * 40 + c * 17 + (x & y)) & 255);
    BlitImage(dst, src, kBlitBilinearScale);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                auto at = [&](int sx, int sy) { return src.GetRowPtr(sy)[sx * 4 + c]; };
                const int top = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y)) >> 1;
                const int bottom = (at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 1;
                EXPECT_EQ(dst.GetRowPtr(y)[x * 4 + c], (top + bottom) >> 1) << x << "," << y << "," << c;
            }
}

TEST(BlitImage, BilinearEnlargingSamplesFromTheFirstToTheLastPixel)
{
    // 2 → 4 samples at 0, 21845, 43690 and 65535: 8-bit weights 0, 85, 170 and 255.
    const uint8_t row[2] = {0, 255};
    uint8_t out[4];
    BlitImage(ImageView(4, 1, 4, kTexFormatAlpha8, out), ImageView(2, 1, 2, kTexFormatAlpha8, const_cast<uint8_t*>(row)),
              kBlitBilinearScale);
    // Each value is 255 * weight >> 8: 255 * 85 gives 84, 255 * 170 gives 169 and 255 * 255 gives
    // 254. The last sample thus stays one short of the source's 255.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 84, 169, 254}));

    // The same through a conversion: RGB24 in, RGBA32 out scales in RGBA32.
    const uint8_t rgb[6] = {0, 0, 0, 255, 255, 255};
    uint8_t rgba[16];
    BlitImage(ImageView(4, 1, 16, kTexFormatRGBA32, rgba), ImageView(2, 1, 6, kTexFormatRGB24, const_cast<uint8_t*>(rgb)),
              kBlitBilinearScale);
    EXPECT_EQ(rgba[4], 84);
    EXPECT_EQ(rgba[8 + 1], 169);
    EXPECT_EQ(rgba[12 + 2], 254);
    // Alpha is 255 in both converted pixels, so there is no difference to weight and it stays
    // exactly 255.
    EXPECT_EQ(rgba[12 + 3], 255);
}

// Shrinking reads the last pixel's right neighbour only inside the row: a source that
// ends exactly at its last pixel must not be overread (ASan checks it).
TEST(BlitImage, ScalersStayInsideTheSource)
{
    for (TextureFormat format : kIntegerFormats)
        for (int mode : {kBlitPointScale, kBlitBilinearScale})
        {
            const int bpp = GetBytesPerPixel(format);
            // Sized to the last byte and built without View, whose 16 spare bytes would hide an
            // overread.
            std::vector<uint8_t> exact(size_t(5 * bpp) * 3, 0x40);
            // Nothing is compared: the blits just have to finish without a memory error. This one
            // shrinks 5x3 to 4x2, the next enlarges it to 9x7.
            std::vector<uint8_t> out(size_t(4 * 4) * 2, 0);
            BlitImage(ImageView(4, 2, 16, kTexFormatRGBA32, out.data()), ImageView(5, 3, 5 * bpp, format, exact.data()),
                      mode);
            std::vector<uint8_t> wide(size_t(9 * 4) * 7, 0);
            BlitImage(ImageView(9, 7, 36, kTexFormatRGBA32, wide.data()), ImageView(5, 3, 5 * bpp, format, exact.data()),
                      mode);
        }
}

// Scaling with a conversion on either side equals converting and scaling in two blits:
// the cached source rows and the converted destination row hold the right pixels.
TEST(BlitImage, ScalingThroughAWorkingFormatMatchesTwoSteps)
{
    struct Case
    {
        TextureFormat src, dst;
        int mode, srcWidth, srcHeight, dstWidth, dstHeight;
        bool convertFirst; ///< the working format is dst's (else src's)
    };
    // The working format is dst's where its pixel is wider than src's, 3 to 4 or 1 to 4 bytes, and
    // src's in the other rows. The flag matters because truncation falls in a different place when
    // the order of scaling and converting changes.
    const Case cases[] = {
        {kTexFormatRGB24, kTexFormatRGBA32, kBlitBilinearScale, 7, 9, 3, 5, true},
        {kTexFormatRGB24, kTexFormatRGBA32, kBlitBilinearScale, 3, 4, 8, 11, true}, // rows repeat: the cache swaps
        {kTexFormatRGBA32, kTexFormatRGB24, kBlitBilinearScale, 7, 9, 4, 3, false},
        {kTexFormatRGB565, kTexFormatRGBA4444, kBlitBilinearScale, 6, 6, 13, 4, false},
        {kTexFormatARGB32, kTexFormatRGB24, kBlitPointScale, 9, 5, 4, 8, false},
        {kTexFormatAlpha8, kTexFormatBGRA32, kBlitPointScale, 3, 3, 7, 5, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> a, b, m, e;
        const ImageView src = View(a, c.srcWidth, c.srcHeight, c.src);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = uint8_t(i * 37 + (i >> 3));
        const ImageView dst = View(b, c.dstWidth, c.dstHeight, c.dst);
        BlitImage(dst, src, c.mode);

        const ImageView expected = View(e, c.dstWidth, c.dstHeight, c.dst);
        if (c.convertFirst)
        {
            // Converting first needs an intermediate of the source's size in dst's format; the
            // other branch needs the destination's size in src's format.
            const ImageView middle = View(m, c.srcWidth, c.srcHeight, c.dst);
            BlitImage(middle, src, kBlitCopy);
            BlitImage(expected, middle, c.mode);
        }
        else
        {
            const ImageView middle = View(m, c.dstWidth, c.dstHeight, c.src);
            BlitImage(middle, src, c.mode);
            BlitImage(expected, middle, kBlitCopy);
        }
        // The vectors include View's spare zero bytes, so a write past the end of b also fails
        // unless the two-step route made the same one.
        EXPECT_EQ(b, e) << c.src << " -> " << c.dst << " mode " << c.mode;
    }
}

TEST(BlitImage, PointScalingPicksTheNearestSourcePixel)
{
    uint8_t src[4] = {10, 20, 30, 40};
    uint8_t out[8];
    BlitImage(ImageView(8, 1, 8, kTexFormatAlpha8, out), ImageView(4, 1, 4, kTexFormatAlpha8, src), kBlitPointScale);
    // Doubling the width repeats each source pixel twice, without blending.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 40, 40}));
    uint8_t rgb[3 * 4];
    // Converting while shrinking: point sampling in the source's format, then converted.
    uint8_t argb[4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    BlitImage(ImageView(2, 1, 6, kTexFormatRGB24, rgb), ImageView(4, 1, 16, kTexFormatARGB32, argb), kBlitPointScale);
    // Pixels 1 and 3 are picked, as the output centres fall at 0.5 * 2 = 1 and 1.5 * 2 = 3. Taking
    // each pair's left pixel would give 2, 3, 4 and 10, 11, 12. The alpha bytes 5 and 13 are
    // dropped.
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{6, 7, 8, 14, 15, 16}));
}

TEST(BlitImage, FloatScalingIsBilinearBetweenRGBAFloatImages)
{
    const float src[2 * 4] = {0, 0, 0, 0, 1, 2, 3, 4};
    float out[3 * 4];
    // Point mode is passed on purpose: between float images the result is still blended. The
    // middle of three outputs lies halfway between the two sources, so red is 0.5 and alpha 2.
    BlitImage(ImageView(3, 1, 48, kTexFormatRGBAFloat, out), ImageView(2, 1, 32, kTexFormatRGBAFloat, const_cast<float*>(src)),
              kBlitPointScale);
    EXPECT_FLOAT_EQ(out[4], 0.5f);
    EXPECT_FLOAT_EQ(out[7], 2.0f);
    EXPECT_FLOAT_EQ(out[11], 4.0f);

    // An integer source is converted first; an integer destination after.
    const uint8_t grey[2] = {0, 255};
    BlitImage(ImageView(3, 1, 48, kTexFormatRGBAFloat, out), ImageView(2, 1, 2, kTexFormatAlpha8, const_cast<uint8_t*>(grey)),
              kBlitBilinearScale);
    // Alpha8 supplies alpha alone, so the middle pixel has alpha 0.5 while its red stays 0.
    EXPECT_FLOAT_EQ(out[7], 0.5f);
    EXPECT_FLOAT_EQ(out[4], 0.0f);
    uint8_t bytes[3 * 4];
    BlitImage(ImageView(3, 1, 12, kTexFormatRGBA32, bytes), ImageView(2, 1, 32, kTexFormatRGBAFloat, const_cast<float*>(src)),
              kBlitBilinearScale);
    // The middle red 0.5 rounds to 128, and the last pixel's alpha of 4 clamps to 255.
    EXPECT_EQ(bytes[4], 128);
    EXPECT_EQ(bytes[8 + 3], 255);
}

TEST(BlitImage, FloatScalingFailuresLogAndLeaveTheDestination)
{
    struct Case
    {
        TextureFormat src, dst;
        const char* message;
    };
    // Two different float formats give the "different pixel formats" message. Equal formats other
    // than RGBA float, or an integer format paired with such a float one, give the other.
    const Case cases[] = {
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kTexFormatRFloat, kTexFormatRGBA32, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kTexFormatRGB24, kTexFormatRGFloat, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kTexFormatRGBAFloat, kTexFormatARGBFloat, "Bilinear floating-point blitter is not supported for different pixel formats"},
        {kTexFormatRHalf, kTexFormatRFloat, "Bilinear floating-point blitter is not supported for different pixel formats"},
    };
    for (const Case& c : cases)
    {
        // Sized for 16-byte pixels, so the same buffers and row strides serve each format in the
        // table.
        std::vector<uint8_t> src(4 * 4 * 16, 0x11), dst(2 * 2 * 16, 0x77);
        // Created inside the loop so that each case counts its own single message.
        LogCapture log;
        BlitImage(ImageView(2, 2, 32, c.dst, dst.data()), ImageView(4, 4, 64, c.src, src.data()), kBlitBilinearScale);
        EXPECT_EQ(log.Count(), 1u) << c.src << " -> " << c.dst;
        EXPECT_TRUE(log.Contains(c.message)) << c.src << " -> " << c.dst;
        EXPECT_EQ(dst, std::vector<uint8_t>(2 * 2 * 16, 0x77));
    }
}

TEST(BlitImageRegion, ClipsToTheDestination)
{
    const uint8_t src[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dst[4 * 3];
    std::memset(dst, 0, sizeof(dst));
    // Placed at x = -2, y = 1, the source loses its first two columns: 3, 4 and 7, 8 land in
    // columns 0 and 1 of rows 1 and 2.
    BlitImageRegion(ImageView(4, 3, 4, kTexFormatAlpha8, dst), -2, 1, ImageView(4, 2, 4, kTexFormatAlpha8, const_cast<uint8_t*>(src)));
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 12), (std::vector<uint8_t>{0, 0, 0, 0, 3, 4, 0, 0, 7, 8, 0, 0}));

    // With a conversion, and clipped on the far side.
    uint8_t rgba[4 * 4 * 2] = {};
    // At x = 3, y = -1 one pixel remains: the first of source row 1, value 5, lands in the last
    // column of row 0 as alpha.
    BlitImageRegion(ImageView(4, 2, 16, kTexFormatRGBA32, rgba), 3, -1, ImageView(4, 2, 4, kTexFormatAlpha8, const_cast<uint8_t*>(src)));
    EXPECT_EQ(rgba[12 + 3], 5);
    EXPECT_EQ(rgba[8 + 3], 0);
    EXPECT_EQ(rgba[16 + 12 + 3], 0);

    // Offsets of 4 and -4 put the source just outside either side, leaving no overlap. Source
    // bytes are all nonzero, so a stray write to dst[0] would show.
    BlitImageRegion(ImageView(4, 3, 4, kTexFormatAlpha8, dst), 4, 0, ImageView(4, 2, 4, kTexFormatAlpha8, const_cast<uint8_t*>(src)));
    BlitImageRegion(ImageView(4, 3, 4, kTexFormatAlpha8, dst), -4, 0, ImageView(4, 2, 4, kTexFormatAlpha8, const_cast<uint8_t*>(src)));
    EXPECT_EQ(dst[0], 0);
}

TEST(TextureFormatDescriptor, DescribesEveryCPUImageFormatButFormat21)
{
    for (int f = 0; f < kTexFormatCount; ++f)
    {
        const TextureFormatDescriptor& d = GetTextureFormatDescriptor(f);
        const bool described = IsCPUImageFormat(f) && f != kTexFormatTwoBytes21;
        // Checks both directions: a CPU image format must have a descriptor, and any other format
        // must not.
        EXPECT_EQ(d.kind != kFormatDataNone, described) << f;
        if (described)
        {
            EXPECT_EQ(int(d.bytesPerPixel), GetBytesPerPixel(f)) << f;
        }
    }
    const TextureFormatDescriptor& rgba4444 = GetTextureFormatDescriptor(kTexFormatRGBA4444);
    // Alpha sits in the lowest nibble and red in the highest, the same layout that gives 0x2341 in
    // the integer conversion test.
    EXPECT_EQ(rgba4444.alpha.mask, 0x000Fu);
    EXPECT_EQ(rgba4444.red.mask, 0xF000u);
    EXPECT_EQ(GetTextureFormatDescriptor(kTexFormatRGBAHalf).alpha.mask, 8u);
}
} // namespace
