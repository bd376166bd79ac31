/*
 * Produces one destination row at a time from one or two source rows, by point sampling or
 * bilinear blending. A caller asks one of the two getters for a function fitting its pixel size or
 * format, tests it for null, and calls it for each row; the four-channel float scaler is called
 * directly. Horizontal positions advance in 16.16 fixed point, the upper bits naming the pixel and
 * the lower 16 the blend weight. The bilinear scalers blend across both rows first and then
 * between them, and the integer ones truncate at each stage.
 */
#include "Runtime/Graphics/Image/ImageScalers.h"

#include <cstring>

#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// Ignores the second row, the fraction and the source width, so the caller must keep x >> 16
// inside the row. Starting at 0x8000 with step 0x20000 picks pixels 0, 2, 4 and so on.
template <int Bytes>
void PointScale(void* dst, const void* row0, const void*, int count, int64_t x, int64_t step, uint32_t, int)
{
    const uint8_t* s = static_cast<const uint8_t*>(row0);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int j = 0; j < count; ++j, x += step, o += Bytes)
        std::memcpy(o, s + (x >> 16) * Bytes, Bytes);
}

struct Neighbours
{
    int64_t h0, h1;
};
// At the last pixel both neighbours are the same, so the blend returns it unchanged and nothing
// past the row is read. Only h1 is limited: x itself must stay within the row.
inline Neighbours At(int64_t x, int srcWidth)
{
    const int64_t h = x >> 16;
    return {h, h + 1 < srcWidth ? h + 1 : h};
}

// One channel blended with Bits-bit weights: (a × (2^Bits − w) + b × w) >> Bits.
template <int Bits>
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w)
{
    // The weights add up to 2^Bits, so equal inputs come back unchanged. With 8 bits, a = 100, b =
    // 200 and w = 64 give (19200 + 12800) >> 8 = 125.
    return (a * ((1u << Bits) - w) + b * w) >> Bits;
}

// Bytes-per-pixel channels of 8 bits each (Alpha8, RGB24, BGR24).
template <int Bytes>
void BilinearBytes(void* dst, const void* row0, const void* row1, int count, int64_t x, int64_t step,
                   uint32_t fraction, int srcWidth)
{
    const uint8_t* r0 = static_cast<const uint8_t*>(row0);
    const uint8_t* r1 = static_cast<const uint8_t*>(row1);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Keeps the top 8 of the fraction's 16 bits, so 0x8000 becomes 128, one half. The fraction
    // must be below 65536, or 256 − w would wrap around.
    const uint32_t wy = fraction >> 8;
    for (int j = 0; j < count; ++j, x += step, o += Bytes)
    {
        const Neighbours n = At(x, srcWidth);
        const uint32_t wx = uint32_t(x >> 8) & 255;
        for (int c = 0; c < Bytes; ++c)
        {
            const uint32_t top = Blend<8>(r0[n.h0 * Bytes + c], r0[n.h1 * Bytes + c], wx);
            const uint32_t bottom = Blend<8>(r1[n.h0 * Bytes + c], r1[n.h1 * Bytes + c], wx);
            o[c] = uint8_t(Blend<8>(top, bottom, wy));
        }
    }
}

inline uint32_t Load32(const uint8_t* p)
{
    // memcpy allows any alignment, and since the result is stored the same way, byte order doesn't
    // affect which channel lands where.
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Two 8-bit channels at a time in the 0x00FF00FF lanes.
inline uint32_t BlendLanes(uint32_t a, uint32_t b, uint32_t w)
{
    // Each channel has 8 free bits above it, and its weighted sum is at most 255 × 256 = 65280, so
    // nothing carries into the next lane. The mask after the shift removes the fraction bits that
    // slide down from the upper lane.
    const uint32_t lo = ((((a & 0x00FF00FFu) * (256 - w)) + ((b & 0x00FF00FFu) * w)) >> 8) & 0x00FF00FFu;
    const uint32_t hi = (((((a >> 8) & 0x00FF00FFu) * (256 - w)) + (((b >> 8) & 0x00FF00FFu) * w)) >> 8) & 0x00FF00FFu;
    return lo | (hi << 8);
}

// All four channels are treated alike, so one function serves every order of 8-bit channels.
void Bilinear32(void* dst, const void* row0, const void* row1, int count, int64_t x, int64_t step,
                uint32_t fraction, int srcWidth)
{
    const uint8_t* r0 = static_cast<const uint8_t*>(row0);
    const uint8_t* r1 = static_cast<const uint8_t*>(row1);
    uint8_t* o = static_cast<uint8_t*>(dst);
    const uint32_t wy = fraction >> 8;
    for (int j = 0; j < count; ++j, x += step, o += 4)
    {
        const Neighbours n = At(x, srcWidth);
        const uint32_t wx = uint32_t(x >> 8) & 255;
        const uint32_t top = BlendLanes(Load32(r0 + n.h0 * 4), Load32(r0 + n.h1 * 4), wx);
        const uint32_t bottom = BlendLanes(Load32(r1 + n.h0 * 4), Load32(r1 + n.h1 * 4), wx);
        const uint32_t v = BlendLanes(top, bottom, wy);
        std::memcpy(o, &v, 4);
    }
}

// 16-bit pixels: each channel blended in place under its mask; the shift by the weight
// precision and the mask together truncate.
template <int Bits, uint32_t M0, uint32_t M1, uint32_t M2, uint32_t M3>
inline uint32_t BlendPacked(uint32_t a, uint32_t b, uint32_t w)
{
    // The highest product, 0xF800 × 32 or 0xF000 × 16, fits easily in 32 bits. For the low channel
    // of 565, a = 10, b = 20 and w = 16 give (160 + 320) >> 5 = 15.
    const uint32_t iw = (1u << Bits) - w;
    uint32_t v = ((((a & M0) * iw) + ((b & M0) * w)) >> Bits) & M0;
    v |= ((((a & M1) * iw) + ((b & M1) * w)) >> Bits) & M1;
    v |= ((((a & M2) * iw) + ((b & M2) * w)) >> Bits) & M2;
    // RGB565 has no fourth channel and passes a zero mask.
    if constexpr (M3 != 0)
        v |= ((((a & M3) * iw) + ((b & M3) * w)) >> Bits) & M3;
    return v;
}

template <int Bits, uint32_t M0, uint32_t M1, uint32_t M2, uint32_t M3>
void Bilinear16(void* dst, const void* row0, const void* row1, int count, int64_t x, int64_t step,
                uint32_t fraction, int srcWidth)
{
    const uint16_t* r0 = static_cast<const uint16_t*>(row0);
    const uint16_t* r1 = static_cast<const uint16_t*>(row1);
    uint16_t* o = static_cast<uint16_t*>(dst);
    // The weight has Bits bits of precision: 5 for RGB565 gives 0 to 31, 4 for the 4444 formats
    // gives 0 to 15.
    const uint32_t wy = fraction >> (16 - Bits);
    for (int j = 0; j < count; ++j, x += step)
    {
        const Neighbours n = At(x, srcWidth);
        // With 5 bits, x = 0x18000 is pixel 1 and (x >> 11) & 31 = 16, halfway to pixel 2.
        const uint32_t wx = uint32_t(x >> (16 - Bits)) & ((1u << Bits) - 1);
        const uint32_t top = BlendPacked<Bits, M0, M1, M2, M3>(r0[n.h0], r0[n.h1], wx);
        const uint32_t bottom = BlendPacked<Bits, M0, M1, M2, M3>(r1[n.h0], r1[n.h1], wx);
        o[j] = uint16_t(BlendPacked<Bits, M0, M1, M2, M3>(top, bottom, wy));
    }
}
} // namespace

RowScaler GetPointRowScaler(int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    case 1: return PointScale<1>;
    case 2: return PointScale<2>;
    case 3: return PointScale<3>;
    case 4: return PointScale<4>;
    default: return nullptr;
    }
}

RowScaler GetBilinearRowScaler(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return BilinearBytes<1>;
    case kTexFormatRGB24:
    case kTexFormatBGR24: return BilinearBytes<3>;
    case kTexFormatRGB565: return Bilinear16<5, 0xF800, 0x07E0, 0x001F, 0>;
    case kTexFormatARGB4444:
    // Both 4444 orders share the masks, as each nibble is blended the same way.
    case kTexFormatRGBA4444: return Bilinear16<4, 0xF000, 0x0F00, 0x00F0, 0x000F>;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32: return Bilinear32;
    default: return nullptr;
    }
}

// Uses the full 16 bits of both fractions as weights, and the results are neither clamped nor
// rounded to integers.
void BilinearScaleFloat4Row(void* dst, const void* row0, const void* row1, int count, int64_t x, int64_t step,
                            uint32_t fraction, int srcWidth)
{
    const float* r0 = static_cast<const float*>(row0);
    const float* r1 = static_cast<const float*>(row1);
    float* o = static_cast<float*>(dst);
    const float fy = float(fraction) / 65536.0f;
    for (int j = 0; j < count; ++j, x += step, o += 4)
    {
        const Neighbours n = At(x, srcWidth);
        const float fx = float(uint32_t(x) & 65535) / 65536.0f;
        for (int c = 0; c < 4; ++c)
        {
            const float top = r0[n.h0 * 4 + c] * (1.0f - fx) + r0[n.h1 * 4 + c] * fx;
            const float bottom = r1[n.h0 * 4 + c] * (1.0f - fx) + r1[n.h1 * 4 + c] * fx;
            o[c] = top * (1.0f - fy) + bottom * fy;
        }
    }
}
