// The decision, the warnings and the decoders' contract, with hand-made blocks of every
// ETC, ETC2 and EAC mode whose texels are worked out from the formats' definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Channels are int so that gtest prints them as numbers; uint8_t values would appear as
// characters.
struct RGBA
{
    int r, g, b, a;
};

// Pitch counts pixels, not bytes, and red sits in the low byte.
RGBA At(const std::vector<uint32_t>& pixels, int pitch, int x, int y)
{
    const uint32_t p = pixels[size_t(y) * pitch + x];
    return {int(p & 255), int((p >> 8) & 255), int((p >> 16) & 255), int(p >> 24)};
}

void ExpectTexel(const std::vector<uint32_t>& pixels, int pitch, int x, int y, RGBA want)
{
    const RGBA got = At(pixels, pitch, x, y);
    EXPECT_EQ(got.r, want.r) << x << "," << y;
    EXPECT_EQ(got.g, want.g) << x << "," << y;
    EXPECT_EQ(got.b, want.b) << x << "," << y;
    EXPECT_EQ(got.a, want.a) << x << "," << y;
}

// An ETC word from (value, lowest bit) fields, stored big-endian.
uint64_t Word(std::initializer_list<std::pair<uint64_t, int>> fields)
{
    // Fields are merged with OR and not masked, so they must not overlap, and a value too wide for
    // its field would spill into the one above. Bit 63 is the top bit of the block's first byte.
    uint64_t w = 0;
    for (const auto& f : fields)
        w |= f.first << f.second;
    return w;
}
void PutBigEndian(uint8_t* out, uint64_t w)
{
    // The first byte takes bits 63 … 56, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(w >> (56 - 8 * i));
}
// The index bits of pixel (x, y) set to index.
uint64_t Index(int x, int y, int index)
{
    // Pixels are numbered down the columns, and the two bits of an index lie 16 apart. Pixel (3,
    // 0) is number 12, so index 3 sets bits 12 and 28. Pixels that a test doesn't name keep index
    // 0.
    const int bit = x * 4 + y;
    return uint64_t(index >> 1) << (16 + bit) | uint64_t(index & 1) << bit;
}

std::vector<uint32_t> DecodeBlock(TextureFormat format, const uint8_t* block, size_t bytes)
{
    // The fill value makes a texel that the decoder left unwritten stand out in the comparisons.
    std::vector<uint32_t> out(16, 0xDEADBEEF);
    EXPECT_TRUE(DecompressTextureImage(format, 4, 4, block, bytes, 4, 4, out.data()));
    return out;
}
std::vector<uint32_t> DecodeWord(TextureFormat format, uint64_t w)
{
    uint8_t block[8];
    PutBigEndian(block, w);
    return DecodeBlock(format, block, 8);
}

TEST(TextureFormatNeedsDecompression, FollowsTheCapsForCompressedFormatsOnly)
{
    InitializeGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    // With every format marked unsupported, the answers below depend on whether a format counts as
    // compressed.
    for (int f = 0; f < kTexFormatCount; ++f)
        caps.supportsTextureFormat[f] = false;
    EXPECT_TRUE(TextureFormatNeedsDecompression(kTexFormatETC2_RGBA8));
    EXPECT_TRUE(TextureFormatNeedsDecompression(kTexFormatDXT5));
    EXPECT_TRUE(TextureFormatNeedsDecompression(kTexFormatASTC_RGBA_12x12));
    // Unsupported according to the caps, yet false: there is nothing to decompress.
    EXPECT_FALSE(TextureFormatNeedsDecompression(kTexFormatRGBA32));
    EXPECT_FALSE(TextureFormatNeedsDecompression(kTexFormatOpaque60));
    caps.supportsTextureFormat[kTexFormatETC2_RGBA8] = true;
    EXPECT_FALSE(TextureFormatNeedsDecompression(kTexFormatETC2_RGBA8));
    // The caps are shared through a reference, so they are initialised again before other tests
    // use them.
    InitializeGraphicsCaps();
}

TEST(ReportTextureDecompression, PrintsTheFamilyLine)
{
    // The texts are compared whole, newline included. EAC and ETC2 have lines of their own apart
    // from ETC, and a format outside the families falls back to its enum number.
    const struct
    {
        TextureFormat format;
        const char* text;
    } kCases[] = {
        {kTexFormatDXT1, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {kTexFormatPVRTC_RGBA2, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC_RGB4, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {kTexFormatATC_RGBA8, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {kTexFormatEAC_RG, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC2_RGBA8, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {kTexFormatASTC_RGB_5x5, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {kTexFormatCrunch29, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {kTexFormatRGBA32, "WARNING: Compressed texture format (4) is not supported, decompressing texture\n"},
    };
    for (const auto& c : kCases)
    {
        // A fresh capture for each case keeps the previous warning out of the comparison.
        ConsoleCapture console;
        ReportTextureDecompression(c.format);
        EXPECT_EQ(console.GetText(), c.text);
    }
}

TEST(DecompressTextureImage, FormatsWithoutADecoderAnswerFalseAndLeaveTheDestination)
{
    const uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The list mixes compressed formats with RGBA32, so being uncompressed is no special case: the
    // call fails for it too.
    for (TextureFormat f : {kTexFormatDXT5, kTexFormatDXT1, kTexFormatCrunch28, kTexFormatATC_RGB4, kTexFormatEAC_R,
                            kTexFormatEAC_RG_SIGNED, kTexFormatRGBA32})
    {
        // Zeros before and after show that a refused format writes nothing.
        std::vector<uint32_t> out(16, 0);
        EXPECT_FALSE(DecompressTextureImage(f, 4, 4, block, sizeof(block), 4, 4, out.data())) << f;
        EXPECT_EQ(out, std::vector<uint32_t>(16, 0)) << f;
    }
}

TEST(DecompressETC, IndividualModeUsesFourBitBasesAndTheSubBlockTables)
{
    // Side by side sub-blocks: (0xA, 0x5, 0x0) with table 0, (0x0, 0xF, 0x8) with table 7.
    const uint64_t w = Word({{0xA, 60}, {0x0, 56}, {0x5, 52}, {0xF, 48}, {0x0, 44}, {0x8, 40}, {0, 37}, {7, 34}}) |
                       Index(3, 0, 3) | Index(1, 1, 1) | Index(2, 3, 2);
    // The differential bit is 0, and ETC2 reads such a block just as ETC1 does, so both formats
    // must agree.
    for (TextureFormat f : {kTexFormatETC_RGB4, kTexFormatETC2_RGB})
    {
        const std::vector<uint32_t> out = DecodeWord(f, w);
        // Four-bit bases widen by repeating the digit: 0xA becomes 0xAA = 170, and 0x5 becomes 85.
        // Index 0 of table 0 adds 2, which gives (172, 87, 2).
        ExpectTexel(out, 4, 0, 0, {172, 87, 2, 255});
        ExpectTexel(out, 4, 1, 1, {178, 93, 8, 255});
        // The right half starts from (0, 255, 136). Index 3 of table 7 subtracts 183, so red and
        // blue clamp at 0 and green ends at 72.
        ExpectTexel(out, 4, 3, 0, {0, 72, 0, 255});
        ExpectTexel(out, 4, 2, 3, {0, 208, 89, 255});
    }
}

TEST(DecompressETC, DifferentialModeAddsSignedDeltasAndFlipStacksTheSubBlocks)
{
    // Base (20, 10, 31), deltas (−2, +3, 0), tables 2 and 5, sub-blocks on top of each other.
    const uint64_t w = Word({{20, 59}, {6, 56}, {10, 51}, {3, 48}, {31, 43}, {0, 40}, {2, 37}, {5, 34}, {1, 33},
                             {1, 32}}) |
                       Index(0, 3, 3) | Index(3, 1, 1);
    const std::vector<uint32_t> out = DecodeWord(kTexFormatETC2_RGB, w);
    // Five bits widen by repeating the top three: 20 becomes 165, 10 becomes 82 and 31 becomes
    // 255. Index 0 of table 2 adds 9, and blue clamps at 255.
    ExpectTexel(out, 4, 0, 0, {174, 91, 255, 255});
    ExpectTexel(out, 4, 3, 1, {194, 111, 255, 255});
    // The flip bit puts row 3 in the second sub-block. Its base (18, 13, 31) widens to (148, 107,
    // 255), and index 3 of table 5 subtracts 80.
    ExpectTexel(out, 4, 0, 3, {68, 27, 175, 255});
}

// T mode: red overflows. C1 (0xB, 0x4, 0x2), C2 (8, 8, 8), distance index 5 (32).
uint64_t TModeWord(bool diffBit)
{
    // The top five bits read as red 30 with delta +3, and 33 is out of range, which selects T
    // mode. C1's red is split around a gap: 2 and 3 join to 1011 = 0xB. The distance index is
    // split as well, 2 above bit 33 and 1 below it, giving 101 = 5. Bit 33 is a parameter because
    // the punch-through format reads it as its opaque flag.
    return Word({{7, 61}, {2, 59}, {3, 56}, {4, 52}, {2, 48}, {8, 44}, {8, 40}, {8, 36}, {2, 34}, {diffBit, 33},
                 {1, 32}}) |
           Index(1, 0, 1) | Index(2, 0, 2) | Index(3, 0, 3);
}

TEST(DecompressETC2, TModePaintsC1AndC2WithTheDistance)
{
    const std::vector<uint32_t> out = DecodeWord(kTexFormatETC2_RGB, TModeWord(true));
    // Index 0 paints C1 itself, with 0xB widened to 187. Indices 1, 2 and 3 paint C2 (136) plus
    // the distance, unchanged and minus the distance.
    ExpectTexel(out, 4, 0, 0, {187, 68, 34, 255});
    ExpectTexel(out, 4, 1, 0, {168, 168, 168, 255});
    ExpectTexel(out, 4, 2, 0, {136, 136, 136, 255});
    ExpectTexel(out, 4, 3, 0, {104, 104, 104, 255});
}

TEST(DecompressETC2, HModeOrdersTheColoursForTheDistanceBit)
{
    // Green overflows. C1 (6, 5, 0xB) ≥ C2 (4, 4, 4) sets the low distance bit: index 5 (32).
    const uint64_t w = Word({{6, 59}, {2, 56}, {7, 53}, {1, 52}, {1, 51}, {3, 47}, {4, 43}, {4, 39}, {4, 35}, {1, 34},
                             {1, 33}}) |
                       Index(1, 0, 1) | Index(2, 0, 2) | Index(3, 0, 3);
    // Green reads as 31 + 1 = 32 while red stays in range at 6 + 2, and this selects H mode. The
    // stored distance bits are 1 and 0. The third bit is not stored but comes from the order of
    // the two colours, so swapping C1 and C2 would change the distance too.
    const std::vector<uint32_t> out = DecodeWord(kTexFormatETC2_RGB, w);
    // C1 widens to (102, 85, 187) and C2 to (68, 68, 68). Indices 0 and 1 paint C1 plus and minus
    // 32, and indices 2 and 3 do the same with C2.
    ExpectTexel(out, 4, 0, 0, {134, 117, 219, 255});
    ExpectTexel(out, 4, 1, 0, {70, 53, 155, 255});
    ExpectTexel(out, 4, 2, 0, {100, 100, 100, 255});
    ExpectTexel(out, 4, 3, 0, {36, 36, 36, 255});
}

TEST(DecompressETC2, PlanarModeInterpolatesOverTheBlock)
{
    // Blue overflows. O (32, 32, 26), H (63, 127, 0), V (0, 0, 63).
    const uint64_t w = Word({{32, 57}, {0, 56}, {32, 49}, {0, 48}, {7, 45}, {3, 43}, {2, 39}, {31, 34}, {1, 33},
                             {1, 32}, {127, 25}, {0, 19}, {0, 13}, {0, 6}, {63, 0}});
    // The 7 at bit 45 belongs to no colour: it fills unused bits so that blue reads as 31 + 1 and
    // overflows, while red and green stay in range.
    const std::vector<uint32_t> out = DecodeWord(kTexFormatETC2_RGB, w);
    ExpectTexel(out, 4, 0, 0, {130, 64, 105, 255});
    // H is the colour at x = 4, one column past the block, so column 3 gets three quarters of the
    // way there. Red goes from 130 towards 255: (3 × 125 + 4 × 130 + 2) >> 2 = 224.
    ExpectTexel(out, 4, 3, 0, {224, 207, 26, 255});
    ExpectTexel(out, 4, 0, 3, {33, 16, 218, 255});
    // Both slopes add up here. For red, (3 × 125 − 3 × 130 + 4 × 130 + 2) >> 2 = 126.
    ExpectTexel(out, 4, 3, 3, {126, 159, 139, 255});
}

TEST(DecompressETC2, PunchThroughBlocksMakeIndexTwoTransparent)
{
    // Differential, not opaque: index 0 keeps the base colour, index 2 is transparent black.
    const uint64_t w = Word({{20, 59}, {0, 56}, {10, 51}, {0, 48}, {31, 43}, {0, 40}, {2, 37}, {2, 34}}) |
                       Index(1, 0, 1) | Index(2, 0, 2) | Index(3, 0, 3);
    // Bit 33 is the opaque flag in this format and is left at 0, yet the block still decodes as
    // differential. Both halves use table 2 with zero deltas, so all four pixels of row 0 share
    // the base (165, 82, 255).
    std::vector<uint32_t> out = DecodeWord(kTexFormatETC2_RGBA1, w);
    ExpectTexel(out, 4, 0, 0, {165, 82, 255, 255});
    ExpectTexel(out, 4, 1, 0, {194, 111, 255, 255});
    ExpectTexel(out, 4, 2, 0, {0, 0, 0, 0});
    // Index 3 still subtracts the table's 29, so just indices 0 and 2 differ from an opaque block.
    ExpectTexel(out, 4, 3, 0, {136, 53, 226, 255});
    // The opaque flag set: an ordinary differential block.
    out = DecodeWord(kTexFormatETC2_RGBA1, w | Word({{1, 33}}));
    // With the flag set, index 0 adds 9 again and index 2 subtracts 9 instead of clearing the
    // texel.
    ExpectTexel(out, 4, 0, 0, {174, 91, 255, 255});
    ExpectTexel(out, 4, 2, 0, {156, 73, 246, 255});
    // T mode follows the same rule for its index 2.
    out = DecodeWord(kTexFormatETC2_RGBA1, TModeWord(false));
    ExpectTexel(out, 4, 1, 0, {168, 168, 168, 255});
    // In an opaque block this texel would be C2, (136, 136, 136).
    ExpectTexel(out, 4, 2, 0, {0, 0, 0, 0});
}

TEST(DecompressETC2, EACAlphaScalesTheTableByTheMultiplier)
{
    // Base 100, multiplier 3, table 0 {−3, −6, −9, −15, 2, 5, 8, 14}.
    uint64_t alpha = Word({{100, 56}, {3, 52}, {0, 48}});
    // Alpha indices take three bits each and run down the columns from bit 45, so pixel (x, y)
    // sits at 45 − 3 × (4x + y).
    alpha |= uint64_t(7) << 45;                 // pixel (0, 0): +14 × 3
    alpha |= uint64_t(3) << (45 - 3 * 15);      // pixel (3, 3): −15 × 3
    alpha |= uint64_t(4) << (45 - 3 * (1 * 4)); // pixel (1, 0): +2 × 3
    uint8_t block[16];
    PutBigEndian(block, alpha);
    // The alpha word comes first and the colour word second; swapped, each would be decoded as the
    // other.
    PutBigEndian(block + 8, TModeWord(true));
    std::vector<uint32_t> out = DecodeBlock(kTexFormatETC2_RGBA8, block, 16);
    ExpectTexel(out, 4, 0, 0, {187, 68, 34, 142});
    ExpectTexel(out, 4, 3, 3, {187, 68, 34, 55});
    ExpectTexel(out, 4, 1, 0, {168, 168, 168, 106});
    // Pixel (0, 1) was given no index, and index 0 is not neutral: 100 − 3 × 3 = 91.
    ExpectTexel(out, 4, 0, 1, {187, 68, 34, 91});
    // Sums beyond 255 clamp.
    PutBigEndian(block, Word({{250, 56}, {15, 52}, {0, 48}}) | uint64_t(7) << 45);
    out = DecodeBlock(kTexFormatETC2_RGBA8, block, 16);
    EXPECT_EQ(At(out, 4, 0, 0).a, 255);
}

TEST(DecompressETC, ASixBySixImageFillsExactlySixBySix)
{
    // Four blocks of 8 bytes: both 8 × 8 and 6 × 6 need a 2 × 2 grid, so the same data serves both
    // decodes.
    std::vector<uint8_t> blocks(32);
    std::mt19937 random(7);
    for (uint8_t& b : blocks)
        b = uint8_t(random());
    // The six extra entries are a guard row. Writing whole 4 × 4 blocks at pitch 6 would run into
    // it.
    std::vector<uint32_t> full(64), cropped(6 * 6 + 6, 0x12345678);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 8, 8, blocks.data(), 32, 8, 8, full.data()));
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 6, 6, blocks.data(), 32, 6, 6, cropped.data()));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(cropped[y * 6 + x], full[y * 8 + x]) << x << "," << y;
    for (size_t i = 36; i < cropped.size(); ++i)
        EXPECT_EQ(cropped[i], 0x12345678u);
}

TEST(DecompressETC, BlocksBeyondTheSourceBytesDecodeAsZeros)
{
    // 18 bytes, as CalculateImageSize counts a 6×6 level: blocks 2 and 3 lie outside them.
    std::vector<uint8_t> blocks(32, 0);
    // Block 2 starts at byte 16, so two of its bytes exist, and this pattern makes them nonzero
    // (19 and 164).
    for (int i = 0; i < 18; ++i)
        blocks[i] = uint8_t(0x91 * i + 3);
    std::vector<uint32_t> fromShort(36), fromZeros(36);
    const std::vector<uint8_t> cut(blocks.begin(), blocks.begin() + 18);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 6, 6, cut.data(), cut.size(), 6, 6, fromShort.data()));
    // The fill has to come after the cut copy, which keeps bytes 16 and 17. The reference zeroes
    // them, so equality shows that a block with some bytes missing counts as entirely zero.
    std::fill(blocks.begin() + 16, blocks.end(), 0);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 6, 6, blocks.data(), 32, 6, 6, fromZeros.data()));
    EXPECT_EQ(fromShort, fromZeros);
}

// PVRTC block words: modulation then colour, little-endian each.
void PutPVRTC(uint8_t* out, uint32_t modulation, uint32_t colour)
{
    // Shifting byte by byte fixes the little-endian order on any machine: modulation in bytes 0 …
    // 3, colour in 4 … 7.
    for (int i = 0; i < 4; ++i)
    {
        out[i] = uint8_t(modulation >> (8 * i));
        out[4 + i] = uint8_t(colour >> (8 * i));
    }
}
// Opaque colours: A from 5-5-4 bits, B from 5-5-5 bits.
uint32_t OpaqueColours(int ar, int ag, int ab4, int br, int bg, int bb, bool modeBit)
{
    // Bits 31 and 15 mark B and A as opaque. A's blue has one bit less than B's because bit 0 of
    // the word holds the modulation mode. Arguments are not masked and must fit their fields.
    return 0x80000000u | uint32_t(br) << 26 | uint32_t(bg) << 21 | uint32_t(bb) << 16 | 0x8000u |
           uint32_t(ar) << 10 | uint32_t(ag) << 5 | uint32_t(ab4) << 1 | uint32_t(modeBit);
}

TEST(DecompressPVRTC, AUniformImageStaysUniform)
{
    // A = B: whatever the modulation, every texel is that colour (5 bits widened to 8).
    for (TextureFormat f : {kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA2})
    {
        const int width = 16, height = 16;
        // 128 bytes at 4 bits per texel and 64 at 2, so the loop below writes 16 or 8 blocks.
        const size_t bytes = size_t(CalculateImageSize(width, height, f));
        std::vector<uint8_t> data(bytes);
        std::mt19937 random(3);
        // A's blue of 8 and B's of 17 are the same colour: 1000 widens to 10001 = 17, and then to
        // 140 in eight bits.
        for (size_t b = 0; b < bytes; b += 8)
            PutPVRTC(&data[b], uint32_t(random()) & ~1u, OpaqueColours(20, 10, 8, 20, 10, 17, false));
        std::vector<uint32_t> out(width * height);
        ASSERT_TRUE(DecompressTextureImage(f, width, height, data.data(), bytes, width, height, out.data()));
        for (int i = 0; i < width * height; ++i)
            ExpectTexel(out, width, i % width, i / width, {165, 82, 140, 255});
    }
}

TEST(DecompressPVRTC, ModulationZeroGivesColourA)
{
    const int width = 8, height = 8;
    std::vector<uint8_t> data(size_t(CalculateImageSize(width, height, kTexFormatPVRTC_RGBA4)));
    // The blocks are identical, so blending colours between neighbours changes nothing and the
    // modulation alone decides the result.
    for (size_t b = 0; b < data.size(); b += 8)
        PutPVRTC(&data[b], 0, OpaqueColours(31, 0, 0, 0, 31, 31, false));
    std::vector<uint32_t> out(width * height);
    ASSERT_TRUE(
        DecompressTextureImage(kTexFormatPVRTC_RGBA4, width, height, data.data(), data.size(), width, height, out.data()));
    for (int i = 0; i < width * height; ++i)
        ExpectTexel(out, width, i % width, i / width, {255, 0, 0, 255});
    // All ones: colour B; punch-through mode with value 2 everywhere: transparent alpha.
    for (size_t b = 0; b < data.size(); b += 8)
        PutPVRTC(&data[b], 0xFFFFFFFFu, OpaqueColours(31, 0, 0, 0, 31, 31, false));
    DecompressTextureImage(kTexFormatPVRTC_RGBA4, width, height, data.data(), data.size(), width, height, out.data());
    ExpectTexel(out, width, 5, 3, {0, 255, 255, 255});
    // 0xAAAAAAAA repeats the bits 10, which gives each texel value 2, and the last argument sets
    // the mode bit that turns this value into transparency.
    for (size_t b = 0; b < data.size(); b += 8)
        PutPVRTC(&data[b], 0xAAAAAAAAu, OpaqueColours(31, 0, 0, 0, 31, 31, true));
    DecompressTextureImage(kTexFormatPVRTC_RGBA4, width, height, data.data(), data.size(), width, height, out.data());
    EXPECT_EQ(At(out, width, 2, 6).a, 0);
}

TEST(DecompressPVRTC, ATwoByTwoImageDecodesFromTheMinimumGrid)
{
    // 2 × 2 texels would fit in one block, but PVRTC at 4 bits per pixel stores at least 2 × 2
    // blocks, hence 32 bytes.
    uint8_t data[32];
    for (int b = 0; b < 4; ++b)
        PutPVRTC(data + 8 * b, 0, OpaqueColours(0, 31, 0, 0, 0, 0, false));
    // Four texels of output and four of guard. Decoding covers 8 × 8 texels of blocks, so the
    // guard shows that the rest is cropped before it reaches the destination.
    std::vector<uint32_t> out(2 * 2 + 4, 0x55555555u);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatPVRTC_RGB4, 2, 2, data, sizeof(data), 2, 2, out.data()));
    for (int i = 0; i < 4; ++i)
        ExpectTexel(out, 2, i % 2, i / 2, {0, 255, 0, 255});
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(out[i], 0x55555555u);
}

TEST(DecompressPVRTC, GridsThatAreNotPowersOfTwoAndShortSourcesStayInBounds)
{
    // 12 × 20 at 4 bpp is a 3 × 5 grid; neighbours wrap by modulo, and the Morton indices
    // that land past the 15 blocks, or past a cut source, read as zeros.
    std::vector<uint8_t> data(15 * 8, 0xA5);
    std::vector<uint32_t> out(12 * 20);
    // Full data, five blocks and none at all. Block (0, 4) has a Morton index of at least 16, so
    // even the full 15 blocks don't cover the grid. The test checks the return value and leaves
    // the texels uncompared.
    for (size_t bytes : {data.size(), size_t(40), size_t(0)})
        for (TextureFormat f : {kTexFormatPVRTC_RGBA4, kTexFormatPVRTC_RGBA2})
            EXPECT_TRUE(DecompressTextureImage(f, 12, 20, data.data(), bytes, 12, 20, out.data()));
}

// An ASTC void-extent block of one colour, 16-bit channels.
void PutConstantASTC(uint8_t* out, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const uint8_t head[8] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(out, head, 8);
    const uint16_t c[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
    {
        // Bytes 8 … 15 hold the colour, low byte first. Full-range 16-bit values make the 8-bit
        // results exact: 0xFFFF decodes to 255.
        out[8 + 2 * i] = uint8_t(c[i]);
        out[9 + 2 * i] = uint8_t(c[i] >> 8);
    }
}

TEST(DecompressASTC, AFiveByFiveImageDecodesFourBlocksIntoFiveRows)
{
    uint8_t blocks[64];
    PutConstantASTC(blocks, 0xFFFF, 0, 0, 0xFFFF);
    PutConstantASTC(blocks + 16, 0, 0xFFFF, 0, 0xFFFF);
    // Alpha 0 with blue at full shows that colour is kept, not premultiplied or cleared.
    PutConstantASTC(blocks + 32, 0, 0, 0xFFFF, 0);
    PutConstantASTC(blocks + 48, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    // A wider pitch and one spare row show what the copy touches.
    std::vector<uint32_t> out(7 * 6, 0x77777777u);
    // The image is 5 × 5 and the destination 7 × 6. Blocks run two to a row, so column 4 comes
    // from block 1, row 4 from block 2 and texel (4, 4) from block 3.
    ASSERT_TRUE(DecompressTextureImage(kTexFormatASTC_RGBA_4x4, 5, 5, blocks, sizeof(blocks), 7, 6, out.data()));
    ExpectTexel(out, 7, 0, 0, {255, 0, 0, 255});
    ExpectTexel(out, 7, 3, 3, {255, 0, 0, 255});
    ExpectTexel(out, 7, 4, 0, {0, 255, 0, 255});
    ExpectTexel(out, 7, 0, 4, {0, 0, 255, 0});
    ExpectTexel(out, 7, 4, 4, {255, 255, 255, 255});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_TRUE((x < 5 && y < 5) || out[y * 7 + x] == 0x77777777u) << x << "," << y;
    // The same blocks cut short: the missing ones decode from zeros without reading past.
    std::vector<uint8_t> cut(blocks, blocks + 20);
    // 20 bytes hold block 0 and a quarter of block 1. The pitch is now 5, so the larger vector
    // from above is reused, and only texels of block 0 have a known colour.
    EXPECT_TRUE(DecompressTextureImage(kTexFormatASTC_RGBA_4x4, 5, 5, cut.data(), cut.size(), 5, 5, out.data()));
    ExpectTexel(out, 5, 0, 0, {255, 0, 0, 255});
}

TEST(DecompressASTC, EveryFootprintDecodesItsBlockGrid)
{
    // Stepping through the enum relies on the ASTC formats being contiguous, from the RGB ones to
    // the RGBA ones.
    for (int f = kTexFormatASTC_RGB_4x4; f <= kTexFormatASTC_RGBA_12x12; ++f)
    {
        const int n = GetASTCFootprint(f);
        // The third block contributes a single column and row, so each footprint is also tested
        // for cropping: side 9 for 4×4 and 25 for 12×12.
        const int side = 2 * n + 1; // three blocks on each axis
        std::vector<uint8_t> blocks(size_t(CalculateImageSize(side, side, f)));
        ASSERT_EQ(blocks.size(), 9u * 16) << f;
        // Red grows with the block's offset, so a block put in the wrong place is visible. The
        // last one, at offset 128, gets 51,200, which still fits 16 bits.
        for (size_t b = 0; b < blocks.size(); b += 16)
            PutConstantASTC(&blocks[b], uint16_t(b * 400), 0x8080, 0, 0xFFFF);
        std::vector<uint32_t> out(size_t(side) * side);
        ASSERT_TRUE(DecompressTextureImage(TextureFormat(f), side, side, blocks.data(), blocks.size(), side, side,
                                           out.data()));
        EXPECT_EQ(At(out, side, side - 1, side - 1).r, At(out, side, 2 * n, 2 * n).r);
        EXPECT_NE(At(out, side, side - 1, side - 1).r, At(out, side, 0, 0).r) << f;
        // Texel (n, 0) is the first of the second block, so a wrong footprint width would read
        // another block's area. 0x8080 is 128 × 257 and comes out as exactly 128.
        EXPECT_EQ(At(out, side, n, 0).g, 128) << f;
    }
}
TEST(DecompressASTC, ConcurrentDecodesOfOneFootprintAgree)
{
    // The 10×10 context is first made here, by whichever thread comes first.
    std::vector<uint8_t> blocks(4 * 16);
    for (int b = 0; b < 4; ++b)
        PutConstantASTC(&blocks[16 * b], uint16_t(0x4000 * b), 0xFFFF, 0, 0xFFFF);
    // Each thread writes to its own vector, and the blocks are only read, so whatever the threads
    // share lies inside the decoder.
    std::vector<std::vector<uint32_t>> results(4, std::vector<uint32_t>(20 * 20));
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it while the threads run; by
    // reference, threads could pick the wrong vector.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Repeated decoding makes it likely that the threads overlap, both while the context
            // is being made and while it is in use.
            for (int i = 0; i < 20; ++i)
                DecompressTextureImage(kTexFormatASTC_RGBA_10x10, 20, 20, blocks.data(), blocks.size(), 20, 20,
                                       results[t].data());
        });
    // The vectors must not be read before every thread has finished writing.
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(results[t], results[0]);
    // The vectors start as zeros, so four failed decodes would agree as well. Green 255 in block 3
    // shows that decoding took place.
    EXPECT_EQ(At(results[0], 20, 15, 15).g, 255);
}
} // namespace
