// Contents: the decision and the warnings; the dispatch; the ETC block loop with the ETC2
// colour, punch-through and EAC alpha kernels.
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"

// The compressed check has to come first: it keeps arbitrary format numbers from indexing the caps
// table. An uncompressed format gives false even if the device cannot sample it.
bool TextureFormatNeedsDecompression(TextureFormat format)
{
    if (!IsCompressedTextureFormat(format))
        return false;
    return !GetGraphicsCaps().supportsTextureFormat[format];
}

void ReportTextureDecompression(TextureFormat format)
{
    const char* family = nullptr;
    if (IsDXTTextureFormat(format))
        family = "DXT";
    else if (IsPVRTCTextureFormat(format))
        family = "PVRTC";
    else if (IsETCTextureFormat(format))
        family = "ETC";
    else if (IsATCTextureFormat(format))
        family = "ATC";
    else if (IsEACTextureFormat(format))
        family = "EAC";
    else if (IsETC2TextureFormat(format))
        family = "ETC2";
    else if (IsASTCTextureFormat(format))
        family = "ASTC";
    else if (IsCrunchTextureFormat(format))
        family = "Crunch";
    // A format that matches none of the families is reported by its number instead.
    if (family)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", int(format));
}

int GetASTCFootprint(int format)
{
    // The RGB and RGBA formats list the same six footprints in the same order, so the remainder
    // folds both runs onto one table. The first format of either run has remainder 0 and gives 4.
    static const int kFootprints[6] = {4, 5, 6, 8, 10, 12};
    return IsASTCTextureFormat(format) ? kFootprints[(format - kTexFormatASTC_RGB_4x4) % 6] : 0;
}

bool DecompressTextureImage(TextureFormat format, int width, int height, const void* source, size_t sourceBytes,
                            int destWidth, int destHeight, uint32_t* dest)
{
    const bool decodes = IsPVRTCTextureFormat(format) || format == kTexFormatETC_RGB4 || IsETC2TextureFormat(format) ||
                         IsASTCTextureFormat(format);
    if (!decodes)
        return false;
    // Unusable dimensions or a null dest still return true with nothing written: the result says
    // that the format has a decoder, not that pixels were produced. The destWidth test also
    // guarantees the ETC loop at least one pixel to copy per block row.
    if (width <= 0 || height <= 0 || destWidth < width || destHeight <= 0 || !dest)
        return true;
    // With a count of 0 the ETC path never dereferences the null pointer, because ReadWord then
    // yields 0 for each block.
    if (!source)
        sourceBytes = 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    if (IsPVRTCTextureFormat(format))
        DecodePVRTCImage(format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2, width, height, src,
                         sourceBytes, destWidth, destHeight, dest);
    else if (IsASTCTextureFormat(format))
        DecodeASTCImage(GetASTCFootprint(format), width, height, src, sourceBytes, destWidth, destHeight, dest);
    else
        DecodeETCImage(format, width, height, src, sourceBytes, destWidth, destHeight, dest);
    return true;
}

bool DecompressTextureImage(TextureFormat format, int width, int height, const void* source, size_t sourceBytes,
                            int destWidth, int destHeight, uint32_t* dest, int)
{
    return DecompressTextureImage(format, width, height, source, sourceBytes, destWidth, destHeight, dest);
}

namespace
{
// The row is the sub-block's 3-bit table number, the column the 2-bit pixel index. The index's
// high bit selects the negative half and its low bit the larger step: in row 0, index 3 is -8.
const int kETCModifiers[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},   {13, 42, -13, -42},
                                 {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
const int kETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The row is the block's 4-bit table number, the column the 3-bit pixel index; columns 0 to 3
// lower the alpha, and 4 to 7 raise it or, in one entry, leave it unchanged.
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// One decoded block: 16 RGBA pixels, pixel (x, y) at y × 4 + x.
struct Block
{
    uint8_t rgba[16][4];
};

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Takes count bits of w starting at bit lo, with bit 0 the lowest; count must stay below 32 for
// the mask shift to be defined.
inline uint32_t Bits(uint64_t w, int lo, int count) { return uint32_t(w >> lo) & ((1u << count) - 1u); }
inline int Extend4(int v) { return v * 17; }
// The extenders copy the top bits into the vacated low ones, so zero stays 0 and the largest code
// reaches 255: 31 gives 248 | 7.
inline int Extend5(int v) { return (v << 3) | (v >> 2); }
inline int Extend6(int v) { return (v << 2) | (v >> 4); }
inline int Extend7(int v) { return (v << 1) | (v >> 6); }
// Reads three bits as two's complement: 0 to 3 stay as they are, 4 to 7 become -4 to -1.
inline int SignExtend3(int v) { return (v & 4) ? v - 8 : v; }

// The first byte ends up in bits 56 to 63 whatever the host's byte order, which the bit positions
// in the kernels below depend on.
uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i)
        w = (w << 8) | p[i];
    return w;
}

// The 2-bit index of pixel (x, y): high bit from the upper index half, low bit from the lower.
inline int PixelIndex(uint64_t w, int x, int y)
{
    // Indices run down the columns, while Block is stored along the rows. Pixel (1, 2) has bit 6
    // here, so its index bits are 22 and 6, yet it is stored at entry 9.
    const int bit = x * 4 + y;
    return int(((w >> (16 + bit)) & 1) << 1 | ((w >> bit) & 1));
}

// Colours may arrive out of range and are clamped here; alpha is stored unclamped, so callers must
// pass 0 to 255.
inline void Store(Block& b, int x, int y, int r, int g, int bl, int a)
{
    uint8_t* p = b.rgba[y * 4 + x];
    p[0] = uint8_t(Clamp255(r));
    p[1] = uint8_t(Clamp255(g));
    p[2] = uint8_t(Clamp255(bl));
    p[3] = uint8_t(a);
}

// T and H modes: four paint colours chosen per pixel by index; index 2 is transparent
// in a non-opaque punch-through block.
void DecodePaintColours(uint64_t w, const int paint[4][3], bool punchThrough, Block& out)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int i = PixelIndex(w, x, y);
            if (punchThrough && i == 2)
                Store(out, x, y, 0, 0, 0, 0);
            else
                Store(out, x, y, paint[i][0], paint[i][1], paint[i][2], 255);
        }
}

void DecodeTMode(uint64_t w, bool punchThrough, Block& out)
{
    // Red is split in two around bit 58, because that bit and the three above the field serve to
    // push the differential red sum out of range, which is what selects this mode.
    const int c1[3] = {Extend4(int(Bits(w, 59, 2) << 2 | Bits(w, 56, 2))), Extend4(int(Bits(w, 52, 4))),
                       Extend4(int(Bits(w, 48, 4)))};
    const int c2[3] = {Extend4(int(Bits(w, 44, 4))), Extend4(int(Bits(w, 40, 4))), Extend4(int(Bits(w, 36, 4)))};
    // Bit 33 is skipped because it holds the differential or opaque flag. Bits 34 and 35 equal to
    // 2 with bit 32 set give index 5, a distance of 32.
    const int d = kETCDistances[Bits(w, 34, 2) << 1 | Bits(w, 32, 1)];
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        paint[0][c] = c1[c];
        paint[1][c] = Clamp255(c2[c] + d);
        paint[2][c] = c2[c];
        paint[3][c] = Clamp255(c2[c] - d);
    }
    DecodePaintColours(w, paint, punchThrough, out);
}

void DecodeHMode(uint64_t w, bool punchThrough, Block& out)
{
    const int r1 = int(Bits(w, 59, 4)), g1 = int(Bits(w, 56, 3) << 1 | Bits(w, 52, 1));
    const int b1 = int(Bits(w, 51, 1) << 3 | Bits(w, 47, 3));
    const int r2 = int(Bits(w, 43, 4)), g2 = int(Bits(w, 39, 4)), b2 = int(Bits(w, 35, 4));
    // The lowest bit of the distance index is not stored but follows from the order of the two
    // packed colours. With bit 34 set and bit 32 clear, a first colour at or above the second
    // gives index 5 (32), otherwise index 4 (23). Swapping the colours therefore changes the
    // result.
    const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    const int d = kETCDistances[Bits(w, 34, 1) << 2 | Bits(w, 32, 1) << 1 | uint32_t(order)];
    const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        paint[0][c] = Clamp255(c1[c] + d);
        paint[1][c] = Clamp255(c1[c] - d);
        paint[2][c] = Clamp255(c2[c] + d);
        paint[3][c] = Clamp255(c2[c] - d);
    }
    DecodePaintColours(w, paint, punchThrough, out);
}

// Interpolates from three colours: the origin at (0, 0), one at x = 4 and one at y = 4, both just
// outside the block. With red 0 at the origin and 255 horizontally, pixel (3, 0) gets (3 × 255 +
// 2) >> 2 = 191. Far corners can leave the 0 to 255 range and rely on the clamp in Store. Alpha is
// 255 even in a punch-through block.
void DecodePlanar(uint64_t w, Block& out)
{
    const int ro = Extend6(int(Bits(w, 57, 6)));
    const int go = Extend7(int(Bits(w, 56, 1) << 6 | Bits(w, 49, 6)));
    const int bo = Extend6(int(Bits(w, 48, 1) << 5 | Bits(w, 43, 2) << 3 | Bits(w, 39, 3)));
    const int rh = Extend6(int(Bits(w, 34, 5) << 1 | Bits(w, 32, 1)));
    const int gh = Extend7(int(Bits(w, 25, 7)));
    const int bh = Extend6(int(Bits(w, 19, 6)));
    const int rv = Extend6(int(Bits(w, 13, 6)));
    const int gv = Extend7(int(Bits(w, 6, 7)));
    const int bv = Extend6(int(Bits(w, 0, 6)));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Store(out, x, y, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                  (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2, (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2,
                  255);
}

// Individual and differential modes: two sub-blocks with their base colour and table.
void DecodeSubBlocks(uint64_t w, const int base[2][3], bool punchThrough, Block& out)
{
    const bool flip = Bits(w, 32, 1) != 0;
    const int table[2] = {int(Bits(w, 37, 3)), int(Bits(w, 34, 3))};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Without flip the sub-blocks are the left and right halves, with it the top and
            // bottom ones.
            const int s = flip ? (y >= 2) : (x >= 2);
            const int i = PixelIndex(w, x, y);
            if (punchThrough && i == 2)
            {
                Store(out, x, y, 0, 0, 0, 0);
                continue;
            }
            // In a punch-through block index 0 is the unmodified base colour. With base 99 and
            // table 0, indices 0, 1 and 3 give 99, 107 and 91.
            const int m = punchThrough && i == 0 ? 0 : kETCModifiers[table[s]][i];
            Store(out, x, y, base[s][0] + m, base[s][1] + m, base[s][2] + m, 255);
        }
}

// The ETC2 colour kernel; with alphaFlag the differential bit is the punch-through opaque flag.
void DecodeColourBlock(uint64_t w, bool alphaFlag, Block& out)
{
    const bool diffBit = Bits(w, 33, 1) != 0;
    int base[2][3];
    // Individual mode exists only without alphaFlag; a punch-through format always reads its bases
    // as a 5-bit value plus a 3-bit difference.
    if (!alphaFlag && !diffBit)
    {
        for (int c = 0; c < 3; ++c)
        {
            base[0][c] = Extend4(int(Bits(w, 60 - 8 * c, 4)));
            base[1][c] = Extend4(int(Bits(w, 56 - 8 * c, 4)));
        }
        DecodeSubBlocks(w, base, false, out);
        return;
    }
    const bool punchThrough = alphaFlag && !diffBit;
    int sum[3];
    for (int c = 0; c < 3; ++c)
    {
        const int b = int(Bits(w, 59 - 8 * c, 5));
        // The sum ranges from -4 to 34, and a value outside 0 to 31 signals one of the extra
        // modes: 30 + 3 = 33 in red selects T mode.
        sum[c] = b + SignExtend3(int(Bits(w, 56 - 8 * c, 3)));
        base[0][c] = Extend5(b);
        // The mask matters only when the sum is out of range, and this base is not used then.
        base[1][c] = Extend5(sum[c] & 31);
    }
    // The order of the tests is part of the format: once red overflows, the green and blue fields
    // hold T-mode data and their sums mean nothing.
    if (sum[0] < 0 || sum[0] > 31)
        DecodeTMode(w, punchThrough, out);
    else if (sum[1] < 0 || sum[1] > 31)
        DecodeHMode(w, punchThrough, out);
    else if (sum[2] < 0 || sum[2] > 31)
        DecodePlanar(w, out);
    else
        DecodeSubBlocks(w, base, punchThrough, out);
}

// Replaces only the alpha bytes, so it must run after DecodeColourBlock, which sets them itself.
// Indices start at bit 45 for pixel (0, 0) and go down the columns to bit 0 for (3, 3). Base 100,
// multiplier 2 and modifier -15 give 70.
void DecodeEACAlpha(uint64_t w, Block& out)
{
    const int base = int(Bits(w, 56, 8)), multiplier = int(Bits(w, 52, 4));
    const int* modifiers = kEACModifiers[Bits(w, 48, 4)];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out.rgba[y * 4 + x][3] = uint8_t(Clamp255(base + modifiers[Bits(w, 45 - 3 * (x * 4 + y), 3)] * multiplier));
}

// The block's 8-byte word at offset, or 0 when the source does not hold all of it.
uint64_t ReadWord(const uint8_t* source, size_t sourceBytes, size_t offset)
{
    // A zero word still decodes to a colour: opaque (2, 2, 2) in plain ETC, opaque black with
    // punch-through, and alpha 0 with an EAC block.
    return offset + 8 <= sourceBytes ? ReadBigEndian64(source + offset) : 0;
}
} // namespace

void DecodeETCImage(int format, int width, int height, const uint8_t* source, size_t sourceBytes, int destWidth,
                    int destHeight, uint32_t* dest)
{
    const bool alpha8 = format == kTexFormatETC2_RGBA8;
    const bool alpha1 = format == kTexFormatETC2_RGBA1;
    const size_t blockBytes = alpha8 ? 16 : 8;
    // Partial blocks at the right and bottom edges count as whole ones: width 5 has two block
    // columns.
    const int bx = (width + 3) / 4, by = (height + 3) / 4;
    // One block is reused throughout, since the colour kernel overwrites its 16 pixels on each
    // pass.
    Block block;
    for (int row = 0; row < by; ++row)
    {
        const int rows = std::min(4, destHeight - 4 * row);
        if (rows <= 0)
            break;
        for (int col = 0; col < bx; ++col)
        {
            const size_t offset = (size_t(row) * bx + col) * blockBytes;
            // In ETC2_RGBA8 the alpha word comes first and the colour word follows at byte 8.
            DecodeColourBlock(ReadWord(source, sourceBytes, offset + (alpha8 ? 8 : 0)), alpha1, block);
            if (alpha8)
                DecodeEACAlpha(ReadWord(source, sourceBytes, offset), block);
            // Clips to the destination, not to width: at width 5 the second block writes 3 padding
            // pixels if destWidth is 8, and none if it is 5. The result is at least 1, because 4 ×
            // col < width ≤ destWidth.
            const int cols = std::min(4, destWidth - 4 * col);
            for (int y = 0; y < rows; ++y)
                std::memcpy(dest + size_t(4 * row + y) * destWidth + 4 * col, block.rgba[y * 4], size_t(cols) * 4);
        }
    }
}
