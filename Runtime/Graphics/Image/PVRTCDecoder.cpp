// PVRTC 2 and 4 bits per pixel. Colours A and B of the four blocks around a pixel are
// blended bilinearly, then mixed by the pixel's modulation weight. The four blocks' colours
// are cached and recomputed only when the neighbourhood changes along a row.
#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/TextureDecoders.h"

namespace
{
// A colour with 5-bit red, green, blue and 4-bit alpha.
struct Colour5554
{
    int r, g, b, a;
};

struct PVRTCImage
{
    const uint8_t* source;
    size_t sourceBytes;
    int blockWidth; // 8 for 2 bpp, 4 for 4 bpp
    int xBlocks, yBlocks;
    int mortonBits; // bits of the smaller axis that interleave

    uint32_t MortonIndex(uint32_t x, uint32_t y) const
    {
        uint32_t index = 0;
        for (int i = 0; i < mortonBits; ++i)
            index |= ((y >> i) & 1u) << (2 * i) | ((x >> i) & 1u) << (2 * i + 1);
        const uint32_t high = (xBlocks > yBlocks ? x : y) >> mortonBits;
        return index | high << (2 * mortonBits);
    }
    // Modulation word and colour word of block (x, y), wrapped into the grid; zeros for a
    // block beyond the source bytes.
    void Read(int x, int y, uint32_t& modulation, uint32_t& colour) const
    {
        x = ((x % xBlocks) + xBlocks) % xBlocks;
        y = ((y % yBlocks) + yBlocks) % yBlocks;
        const size_t offset = size_t(MortonIndex(uint32_t(x), uint32_t(y))) * 8;
        if (offset + 8 > sourceBytes)
        {
            modulation = colour = 0;
            return;
        }
        const uint8_t* p = source + offset;
        modulation = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        colour = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    }
};

inline int Widen4To5(int v) { return (v << 1) | (v >> 3); }
inline int Widen3To5(int v) { return (v << 2) | (v >> 1); }

Colour5554 ColourA(uint32_t w)
{
    if (w & 0x8000u)
        return {int(w >> 10) & 31, int(w >> 5) & 31, Widen4To5(int(w >> 1) & 15), 15};
    return {Widen4To5(int(w >> 8) & 15), Widen4To5(int(w >> 4) & 15), Widen3To5(int(w >> 1) & 7),
            (int(w >> 12) & 7) << 1};
}

Colour5554 ColourB(uint32_t w)
{
    if (w & 0x80000000u)
        return {int(w >> 26) & 31, int(w >> 21) & 31, int(w >> 16) & 31, 15};
    return {Widen4To5(int(w >> 24) & 15), Widen4To5(int(w >> 20) & 15), Widen4To5(int(w >> 16) & 15),
            (int(w >> 28) & 7) << 1};
}

// The weight (0 … 8) of a pixel whose value is stored in its block; punch marks value 2
// of a 4 bpp punch-through block.
int StoredWeight(const PVRTCImage& image, int px, int py, bool* punch)
{
    static const int kStandard[4] = {0, 3, 5, 8};
    static const int kPunchThrough[4] = {0, 4, 4, 8};
    uint32_t modulation, colour;
    const int bx = px / image.blockWidth, by = py / 4;
    image.Read(bx, by, modulation, colour);
    const int x = px - bx * image.blockWidth, y = py - by * 4;
    const bool modeBit = (colour & 1u) != 0;
    if (image.blockWidth == 4)
    {
        const int v = int(modulation >> (2 * (y * 4 + x))) & 3;
        if (punch)
            *punch = modeBit && v == 2;
        return modeBit ? kPunchThrough[v] : kStandard[v];
    }
    if (!modeBit)
        return (modulation >> (y * 8 + x)) & 1u ? 8 : 0;
    // Stored values sit on the checkerboard's even squares, two bits each in row order.
    const int slot = (y * 8 + x) / 2;
    return kStandard[(modulation >> (2 * slot)) & 3u];
}

// 2 bpp interpolated blocks: the odd squares take the average of stored neighbours.
int PixelWeight(const PVRTCImage& image, int width, int height, int px, int py, bool* punch)
{
    *punch = false;
    if (image.blockWidth == 4)
        return StoredWeight(image, px, py, punch);
    uint32_t modulation, colour;
    const int bx = px / 8, by = py / 4;
    image.Read(bx, by, modulation, colour);
    const int x = px - bx * 8, y = py - by * 4;
    if (!(colour & 1u) || ((x + y) & 1) == 0)
        return StoredWeight(image, px, py, nullptr);
    // Neighbours wrap around the image as the blocks do.
    auto at = [&](int dx, int dy) {
        return StoredWeight(image, (px + dx + width) % width, (py + dy + height) % height, nullptr);
    };
    const int horizontal = at(-1, 0) + at(1, 0), vertical = at(0, -1) + at(0, 1);
    if (!(modulation & 1u))
        return (horizontal + vertical + 2) / 4;
    if (modulation & (1u << 20))
        return (vertical + 1) / 2;
    return (horizontal + 1) / 2;
}

// Colours A and B of the four blocks whose centres surround a pixel.
struct Neighbourhood
{
    int x = -1 << 30, y = -1 << 30;
    Colour5554 a[4], b[4];

    void Load(const PVRTCImage& image, int bx, int by)
    {
        x = bx;
        y = by;
        for (int i = 0; i < 4; ++i)
        {
            uint32_t modulation, colour;
            image.Read(bx + (i & 1), by + (i >> 1), modulation, colour);
            a[i] = ColourA(colour);
            b[i] = ColourB(colour);
        }
    }
};

// Bilinear blend of the four colours, as 8-bit channels.
void Blend(const Colour5554 c[4], int fx, int fy, int bw, int out[4])
{
    const int w[4] = {(bw - fx) * (4 - fy), fx * (4 - fy), (bw - fx) * fy, fx * fy};
    // The weights sum to 16 (4 bpp) or 32 (2 bpp); shift = 4 or 5.
    const int shift = bw == 4 ? 4 : 5;
    int sums[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        sums[0] += c[i].r * w[i];
        sums[1] += c[i].g * w[i];
        sums[2] += c[i].b * w[i];
        sums[3] += c[i].a * w[i];
    }
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = (sums[ch] >> (shift - 3)) + (sums[ch] >> (shift + 2)); // 5 bits to 8: v << 3 | v >> 2
    out[3] = (sums[3] >> (shift - 4)) + (sums[3] >> shift);              // 4 bits to 8: v << 4 | v
}
} // namespace

void DecodePVRTCImage(bool twoBitsPerPixel, int width, int height, const uint8_t* source, size_t sourceBytes,
                      int destWidth, int destHeight, uint32_t* dest)
{
    PVRTCImage image;
    image.source = source;
    image.sourceBytes = sourceBytes;
    image.blockWidth = twoBitsPerPixel ? 8 : 4;
    image.xBlocks = std::max(2, width / image.blockWidth);
    image.yBlocks = std::max(2, height / 4);
    image.mortonBits = 0;
    while ((2 << image.mortonBits) <= std::min(image.xBlocks, image.yBlocks))
        ++image.mortonBits;

    const int bw = image.blockWidth, rows = std::min(height, destHeight);
    Neighbourhood n;
    for (int py = 0; py < rows; ++py)
    {
        // Block centres lie at (bw / 2, 2) inside each block.
        const int cy = py - 2;
        const int by = cy >= 0 ? cy / 4 : -1;
        const int fy = cy - by * 4;
        uint8_t* row = reinterpret_cast<uint8_t*>(dest + size_t(py) * destWidth);
        for (int px = 0; px < width; ++px)
        {
            const int cx = px - bw / 2;
            const int bx = cx >= 0 ? cx / bw : -1;
            const int fx = cx - bx * bw;
            if (bx != n.x || by != n.y)
                n.Load(image, bx, by);
            int a[4], b[4];
            Blend(n.a, fx, fy, bw, a);
            Blend(n.b, fx, fy, bw, b);
            bool punch;
            const int weight = PixelWeight(image, width, height, px, py, &punch);
            uint8_t* p = row + size_t(px) * 4;
            for (int ch = 0; ch < 4; ++ch)
                p[ch] = uint8_t((a[ch] * (8 - weight) + b[ch] * weight) >> 3);
            if (punch)
                p[3] = 0;
        }
    }
}
