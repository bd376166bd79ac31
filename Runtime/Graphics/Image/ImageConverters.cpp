// Contents: descriptor lookup; generic integer converters through ARGB32; float and half
// converters through RGBAFloat and ARGB32; the named fast converters; RowConversion.
#include "Runtime/Graphics/Image/ImageConverters.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/HalfConversion.h"
#include "Runtime/Graphics/Image/TextureFormatDescriptor.h"

namespace
{
using namespace TextureFormatDescriptorDetail;

// The descriptor as a compile-time constant, so the templates below can choose their code per
// format with if constexpr.
template <int F>
constexpr TextureFormatDescriptor kDesc = Describe(F);

template <size_t... I>
constexpr auto MakeDescriptorTable(std::index_sequence<I...>)
{
    struct Table
    {
        TextureFormatDescriptor rows[sizeof...(I)];
    };
    // Row n describes format n, which lets GetTextureFormatDescriptor index by the format number.
    return Table{{Describe(int(I))...}};
}
constexpr auto kDescriptors = MakeDescriptorTable(std::make_index_sequence<kTexFormatCount>());

// ---- integer formats <-> ARGB32 (bytes a, r, g, b) -------------------------------------

template <uint32_t Bytes>
inline uint32_t LoadWord(const uint8_t* p)
{
    // Bytes are assembled one by one with the first lowest, whatever the machine's byte order or
    // the pointer's alignment. Bytes 0x12, 0x34 give 0x3412, and a 3-byte pixel never touches a
    // fourth byte.
    uint32_t w = 0;
    for (uint32_t i = 0; i < Bytes; ++i)
        w |= uint32_t(p[i]) << (8 * i);
    return w;
}

template <uint32_t Bytes>
inline void StoreWord(uint8_t* p, uint32_t w)
{
    // Mirrors LoadWord: the lowest byte goes first and exactly Bytes bytes are written.
    for (uint32_t i = 0; i < Bytes; ++i)
        p[i] = uint8_t(w >> (8 * i));
}

// Widening replicates the top bits into the low ones.
template <uint32_t Bits>
inline uint32_t Widen(uint32_t v)
{
    // For 5 bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132, so full range maps to
    // full range. The second shift needs at least 4 bits, or its count would wrap below zero.
    if constexpr (Bits >= 8)
        return v;
    else
        return (v << (8 - Bits)) | (v >> (2 * Bits - 8));
}

// Channels are passed as (bits, position): the mask follows from them.
template <uint32_t Bits, uint32_t Shift>
inline uint32_t ReadChannel8(uint32_t word, uint32_t absent)
{
    // A channel of zero bits does not exist in the format, so the caller's default stands in for
    // it.
    if constexpr (Bits == 0)
        return absent;
    else
        return Widen<Bits>((word >> Shift) & ((1u << Bits) - 1u));
}

template <uint32_t Bits, uint32_t Shift>
inline uint32_t WriteChannel8(uint32_t v)
{
    // Low bits are cut off, not rounded. This undoes Widen: 132 in 5 bits gives 16 again. An
    // absent channel contributes no bits.
    if constexpr (Bits == 0)
        return 0;
    else
        return (v >> (8 - Bits)) << Shift;
}

template <int F>
void GenericToARGB32(void* dst, const void* src, int count)
{
    constexpr const TextureFormatDescriptor& d = kDesc<F>;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += d.bytesPerPixel, o += 4)
    {
        const uint32_t w = LoadWord<d.bytesPerPixel>(s);
        // Missing alpha reads as opaque and missing colours as 0, so an alpha-only format becomes
        // black with its alpha kept.
        o[0] = uint8_t(ReadChannel8<kDesc<F>.alpha.bits, kDesc<F>.alpha.shift>(w, 255));
        o[1] = uint8_t(ReadChannel8<kDesc<F>.red.bits, kDesc<F>.red.shift>(w, 0));
        o[2] = uint8_t(ReadChannel8<kDesc<F>.green.bits, kDesc<F>.green.shift>(w, 0));
        o[3] = uint8_t(ReadChannel8<kDesc<F>.blue.bits, kDesc<F>.blue.shift>(w, 0));
    }
}

template <int F>
void GenericFromARGB32(void* dst, const void* src, int count)
{
    constexpr const TextureFormatDescriptor& d = kDesc<F>;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 4, o += d.bytesPerPixel)
    {
        // The source bytes are a, r, g, b, and each channel lands on its own bits, so the parts
        // can simply be joined with OR.
        const uint32_t w = WriteChannel8<kDesc<F>.alpha.bits, kDesc<F>.alpha.shift>(s[0]) | WriteChannel8<kDesc<F>.red.bits, kDesc<F>.red.shift>(s[1]) |
                           WriteChannel8<kDesc<F>.green.bits, kDesc<F>.green.shift>(s[2]) | WriteChannel8<kDesc<F>.blue.bits, kDesc<F>.blue.shift>(s[3]);
        StoreWord<d.bytesPerPixel>(o, w);
    }
}

// ---- float and half formats --------------------------------------------------------------

template <int F>
inline float ReadComponent(const uint8_t* p, uint32_t index)
{
    // For float and half formats the descriptor's shift is used as a component index, not a bit
    // position. The copies through memcpy allow pixels at any alignment.
    if constexpr (kDesc<F>.kind == kFormatDataHalf)
    {
        uint16_t h;
        std::memcpy(&h, p + 2 * index, 2);
        return HalfToFloat(h);
    }
    else
    {
        float f;
        std::memcpy(&f, p + 4 * index, 4);
        return f;
    }
}

template <int F>
inline void WriteComponent(uint8_t* p, uint32_t index, float v)
{
    if constexpr (kDesc<F>.kind == kFormatDataHalf)
    {
        // Halves are rounded on writing, while full floats below are stored bit for bit.
        const uint16_t h = FloatToHalfRounded(v);
        std::memcpy(p + 2 * index, &h, 2);
    }
    else
        std::memcpy(p + 4 * index, &v, 4);
}

template <int F, uint32_t Present, uint32_t Index>
inline float ReadFloatChannel(const uint8_t* p)
{
    // Any missing channel reads as 1.0, colours included, unlike the integer readers, where a
    // missing colour is 0.
    if constexpr (Present == 0)
        return 1.0f;
    else
        return ReadComponent<F>(p, Index);
}

template <int F, uint32_t Present, uint32_t Index>
inline void WriteFloatChannel(uint8_t* p, float v)
{
    // A channel the format lacks is dropped without touching memory.
    if constexpr (Present != 0)
        WriteComponent<F>(p, Index, v);
}

// RGBAFloat: floats r, g, b, a.
template <int F>
void ToRGBAFloat(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    float* o = static_cast<float*>(dst);
    for (int i = 0; i < count; ++i, s += kDesc<F>.bytesPerPixel, o += 4)
    {
        // The bits field serves just as a presence flag here, and the shift tells which component
        // to read.
        o[0] = ReadFloatChannel<F, kDesc<F>.red.bits, kDesc<F>.red.shift>(s);
        o[1] = ReadFloatChannel<F, kDesc<F>.green.bits, kDesc<F>.green.shift>(s);
        o[2] = ReadFloatChannel<F, kDesc<F>.blue.bits, kDesc<F>.blue.shift>(s);
        o[3] = ReadFloatChannel<F, kDesc<F>.alpha.bits, kDesc<F>.alpha.shift>(s);
    }
}

template <int F>
void FromRGBAFloat(void* dst, const void* src, int count)
{
    const float* s = static_cast<const float*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 4, o += kDesc<F>.bytesPerPixel)
    {
        // Values are not clamped, so floats outside 0 to 1 survive into the destination.
        WriteFloatChannel<F, kDesc<F>.red.bits, kDesc<F>.red.shift>(o, s[0]);
        WriteFloatChannel<F, kDesc<F>.green.bits, kDesc<F>.green.shift>(o, s[1]);
        WriteFloatChannel<F, kDesc<F>.blue.bits, kDesc<F>.blue.shift>(o, s[2]);
        WriteFloatChannel<F, kDesc<F>.alpha.bits, kDesc<F>.alpha.shift>(o, s[3]);
    }
}

template <int F>
void ARGB32ToFloat(void* dst, const void* src, int count)
{
    // Maps bytes 0 to 255 onto 0.0 to 1.0; byte 51 becomes about 0.2.
    const float kScale = 1.0f / 255.0f;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 4, o += kDesc<F>.bytesPerPixel)
    {
        WriteFloatChannel<F, kDesc<F>.alpha.bits, kDesc<F>.alpha.shift>(o, float(s[0]) * kScale);
        WriteFloatChannel<F, kDesc<F>.red.bits, kDesc<F>.red.shift>(o, float(s[1]) * kScale);
        WriteFloatChannel<F, kDesc<F>.green.bits, kDesc<F>.green.shift>(o, float(s[2]) * kScale);
        WriteFloatChannel<F, kDesc<F>.blue.bits, kDesc<F>.blue.shift>(o, float(s[3]) * kScale);
    }
}

// A NaN becomes 0 with the negatives.
inline uint8_t FloatToByte(float c)
{
    // The comparison is negated because every comparison with a NaN is false; written as c < 0 it
    // would let a NaN through to the integer cast.
    if (!(c >= 0.0f))
        return 0;
    if (c > 1.0f)
        return 255;
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. At 1.0 the sum is 255.5,
    // which still truncates to 255.
    return uint8_t(int(c * 255.0f + 0.5f));
}

template <int F>
void FloatToARGB32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += kDesc<F>.bytesPerPixel, o += 4)
    {
        // Absent channels read as 1.0 and so become 255.
        o[0] = FloatToByte(ReadFloatChannel<F, kDesc<F>.alpha.bits, kDesc<F>.alpha.shift>(s));
        o[1] = FloatToByte(ReadFloatChannel<F, kDesc<F>.red.bits, kDesc<F>.red.shift>(s));
        o[2] = FloatToByte(ReadFloatChannel<F, kDesc<F>.green.bits, kDesc<F>.green.shift>(s));
        o[3] = FloatToByte(ReadFloatChannel<F, kDesc<F>.blue.bits, kDesc<F>.blue.shift>(s));
    }
}

// ---- the named fast converters -------------------------------------------------------

inline uint32_t Load32(const uint8_t* p)
{
    // Loads in the machine's own byte order. The shifts and masks of the converters below expect
    // the first byte in the low bits, so they rely on a little-endian machine.
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline void Store32(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}
inline void Store16(uint8_t* p, uint16_t w) { std::memcpy(p, &w, 2); }

// Op is a template argument, so the compiler can inline it into the loop. Each word is read before
// the same offset is written, so a row can also be converted in place.
template <uint32_t (*Op)(uint32_t)>
void Map32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i)
        Store32(o + 4 * i, Op(Load32(s + 4 * i)));
}

// ARGB32 has alpha in the lowest byte; moving it to the top leaves r, g, b, a in memory order.
uint32_t RotateRight8(uint32_t w) { return (w >> 8) | (w << 24); }
// The inverse: alpha returns from the top byte to the bottom.
uint32_t RotateLeft8(uint32_t w) { return (w << 8) | (w >> 24); }
// Reversing a, r, g, b gives b, g, r, a, and a second reversal restores it, so one function serves
// both directions.
uint32_t ByteSwap(uint32_t w) { return __builtin_bswap32(w); }
// Exchanges red and blue and keeps green and alpha: 0x44332211 becomes 0x44112233. It is its own
// inverse.
uint32_t SwapBytes02(uint32_t w) { return (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16); }

// RGB24 r, g, b to 32-bit words: alpha 255 last (RGBA32) or first (ARGB32).
template <bool AlphaFirst>
void RGB24To32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 3, o += 4)
    {
        // Three single-byte reads, since a 32-bit load would run past the end of the row at the
        // last pixel.
        const uint32_t rgb = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
        // With alpha first, the colours move up one byte to free the lowest for 255.
        Store32(o, AlphaFirst ? (rgb << 8) | 0xFFu : rgb | 0xFF000000u);
    }
}

template <bool AlphaFirst>
void From32ToRGB24(void* dst, const void* src, int count)
{
    // With alpha first, starting one byte in makes s[0] red in both layouts; alpha is then skipped
    // by the step of 4.
    const uint8_t* s = static_cast<const uint8_t*>(src) + (AlphaFirst ? 1 : 0);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 4, o += 3)
    {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
    }
}

void RGB565ToRGB24(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 2, o += 3)
    {
        const uint32_t w = Load16(s);
        // The word has just 16 bits, so the top field needs no mask. 0xF800 gives red 255 with
        // green and blue 0.
        o[0] = uint8_t(Widen<5>(w >> 11));
        o[1] = uint8_t(Widen<6>((w >> 5) & 63));
        o[2] = uint8_t(Widen<5>(w & 31));
    }
}

void RGB24ToRGB565(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Each channel is truncated to 5, 6 or 5 bits, as in WriteChannel8, so colours that came from
    // RGB565 return to the same word.
    for (int i = 0; i < count; ++i, s += 3, o += 2)
        Store16(o, uint16_t(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3)));
}

void RGB565ToARGB32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 2, o += 4)
    {
        const uint32_t w = Load16(s);
        // The lowest byte is alpha, set to 255 because RGB565 has none.
        Store32(o, 0xFFu | (Widen<5>(w >> 11) << 8) | (Widen<6>((w >> 5) & 63) << 16) | (Widen<5>(w & 31) << 24));
    }
}

void ARGB32ToRGB565(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Reading starts at s[1], which leaves alpha out.
    for (int i = 0; i < count; ++i, s += 4, o += 2)
        Store16(o, uint16_t(((s[1] >> 3) << 11) | ((s[2] >> 2) << 5) | (s[3] >> 3)));
}

void ARGB4444ToARGB32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    for (int i = 0; i < count; ++i, s += 2, o += 4)
    {
        const uint32_t w = Load16(s);
        // Nibbles a, r, g, b spread one to a byte, then each times 17.
        const uint32_t spread = ((w >> 12) & 15) | (((w >> 8) & 15) << 8) | (((w >> 4) & 15) << 16) | ((w & 15) << 24);
        // Times 17 turns a nibble n into n * 16 + n, the same as Widen<4>. The largest product is
        // 15 * 17 = 255, so no byte carries into the next and one multiplication serves all four.
        Store32(o, spread * 17);
    }
}

void ARGB32ToARGB4444(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Green's high nibble already sits at bits 4 to 7, so it is masked and not shifted. Bytes FF,
    // 80, 40, 20 pack to 0xF842.
    for (int i = 0; i < count; ++i, s += 4, o += 2)
        Store16(o, uint16_t(((s[0] >> 4) << 12) | ((s[1] >> 4) << 8) | (s[2] & 0xF0) | (s[3] >> 4)));
}

void Alpha8ToARGB32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // The byte lands in the low, alpha position and the three colours become 0.
    for (int i = 0; i < count; ++i)
        Store32(o + 4 * i, s[i]);
}

void Alpha8ToRGBA32(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Here alpha is the last byte, so it is shifted to the top of the word.
    for (int i = 0; i < count; ++i)
        Store32(o + 4 * i, uint32_t(s[i]) << 24);
}

void ARGB32ToAlpha8(void* dst, const void* src, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Alpha is the first byte of each 4-byte pixel; the colours are discarded.
    for (int i = 0; i < count; ++i)
        o[i] = s[4 * i];
}

// An entry covers one direction only, so a reverse conversion needs its own row.
struct FastConverter
{
    int src, dst;
    RowConverter fn;
};
// A pair listed here bypasses the generic code. RGB24 to RGBA32, for example, runs in one pass
// instead of going through ARGB32 and a scratch row.
const FastConverter kFastConverters[] = {
    {kTexFormatARGB32, kTexFormatRGBA32, Map32<RotateRight8>},
    {kTexFormatRGBA32, kTexFormatARGB32, Map32<RotateLeft8>},
    {kTexFormatARGB32, kTexFormatBGRA32, Map32<ByteSwap>},
    {kTexFormatBGRA32, kTexFormatARGB32, Map32<ByteSwap>},
    {kTexFormatRGBA32, kTexFormatBGRA32, Map32<SwapBytes02>},
    {kTexFormatBGRA32, kTexFormatRGBA32, Map32<SwapBytes02>},
    {kTexFormatRGB24, kTexFormatRGBA32, RGB24To32<false>},
    {kTexFormatRGB24, kTexFormatARGB32, RGB24To32<true>},
    {kTexFormatRGBA32, kTexFormatRGB24, From32ToRGB24<false>},
    {kTexFormatARGB32, kTexFormatRGB24, From32ToRGB24<true>},
    {kTexFormatRGB565, kTexFormatRGB24, RGB565ToRGB24},
    {kTexFormatRGB24, kTexFormatRGB565, RGB24ToRGB565},
    {kTexFormatRGB565, kTexFormatARGB32, RGB565ToARGB32},
    {kTexFormatARGB32, kTexFormatRGB565, ARGB32ToRGB565},
    {kTexFormatARGB4444, kTexFormatARGB32, ARGB4444ToARGB32},
    {kTexFormatARGB32, kTexFormatARGB4444, ARGB32ToARGB4444},
    {kTexFormatAlpha8, kTexFormatARGB32, Alpha8ToARGB32},
    {kTexFormatAlpha8, kTexFormatRGBA32, Alpha8ToRGBA32},
    {kTexFormatARGB32, kTexFormatAlpha8, ARGB32ToAlpha8},
};

// ---- per-format tables ------------------------------------------------------------------

template <template <int> class Pick, size_t... I>
constexpr auto MakeConverterTable(std::index_sequence<I...>)
{
    struct Table
    {
        RowConverter fn[sizeof...(I)];
    };
    // Asks Pick for each format number in turn, so fn[n] is the converter for format n, or null
    // where Pick offers none.
    return Table{{Pick<int(I)>::value...}};
}

template <int F>
struct PickToARGB32
{
    static constexpr RowConverter Get()
    {
        // The branch not taken is discarded at compile time, so the integer template is never
        // instantiated for a float, half or undescribed format.
        if constexpr (kDesc<F>.kind == kFormatDataInteger)
            return GenericToARGB32<F>;
        else
            return nullptr;
    }
    static constexpr RowConverter value = Get();
};
template <int F>
struct PickFromARGB32
{
    static constexpr RowConverter Get()
    {
        // The same test as in PickToARGB32, so a format has either both directions or neither.
        if constexpr (kDesc<F>.kind == kFormatDataInteger)
            return GenericFromARGB32<F>;
        else
            return nullptr;
    }
    static constexpr RowConverter value = Get();
};
template <int F>
constexpr bool kIsHalfOrFloat = kDesc<F>.kind == kFormatDataFloat || kDesc<F>.kind == kFormatDataHalf;
template <int F>
struct PickToRGBAFloat
{
    static constexpr RowConverter Get()
    {
        // Half formats share this path with float ones; ReadComponent tells them apart by kind.
        if constexpr (kIsHalfOrFloat<F>)
            return ToRGBAFloat<F>;
        else
            return nullptr;
    }
    static constexpr RowConverter value = Get();
};
template <int F>
struct PickFromRGBAFloat
{
    static constexpr RowConverter Get()
    {
        if constexpr (kIsHalfOrFloat<F>)
            return FromRGBAFloat<F>;
        else
            return nullptr;
    }
    static constexpr RowConverter value = Get();
};
template <int F>
struct PickARGB32ToFloat
{
    static constexpr RowConverter Get()
    {
        if constexpr (kIsHalfOrFloat<F>)
            return ARGB32ToFloat<F>;
        else
            return nullptr;
    }
    static constexpr RowConverter value = Get();
};
template <int F>
struct PickFloatToARGB32
{
    static constexpr RowConverter Get()
    {
        if constexpr (kIsHalfOrFloat<F>)
            return FloatToARGB32<F>;
        else
            return nullptr;
    }
    static constexpr RowConverter value = Get();
};

constexpr auto kIndices = std::make_index_sequence<kTexFormatCount>();
// These tables are indexed without a check, so the format number must be proved in range before a
// lookup.
constexpr auto kToARGB32 = MakeConverterTable<PickToARGB32>(kIndices);
constexpr auto kFromARGB32 = MakeConverterTable<PickFromARGB32>(kIndices);
constexpr auto kToRGBAFloat = MakeConverterTable<PickToRGBAFloat>(kIndices);
constexpr auto kFromRGBAFloat = MakeConverterTable<PickFromRGBAFloat>(kIndices);
// The two tables between ARGB32 and float formats let a mixed conversion meet at ARGB32 without a
// detour through RGBAFloat.
constexpr auto kARGB32ToFloat = MakeConverterTable<PickARGB32ToFloat>(kIndices);
constexpr auto kFloatToARGB32 = MakeConverterTable<PickFloatToARGB32>(kIndices);

template <uint32_t Bytes>
void CopyPixels(void* dst, const void* src, int count)
{
    // Plain memcpy, so source and destination rows must not overlap.
    std::memcpy(dst, src, size_t(count) * Bytes);
}

RowConverter CopyConverter(int bytesPerPixel)
{
    // A pixel size not listed gives null, which RowConversion::Init reports as failure.
    switch (bytesPerPixel)
    {
    case 1: return CopyPixels<1>;
    case 2: return CopyPixels<2>;
    case 3: return CopyPixels<3>;
    case 4: return CopyPixels<4>;
    case 8: return CopyPixels<8>;
    case 12: return CopyPixels<12>;
    case 16: return CopyPixels<16>;
    default: return nullptr;
    }
}

// The unsigned cast turns negative numbers into huge ones, so one comparison covers both ends.
bool InRange(int format) { return uint32_t(format) < uint32_t(kTexFormatCount); }

// An integer format into ARGB32, fast where a named converter exists.
RowConverter IntegerToARGB32(int format)
{
    // The named converters are tried first; the table covers the remaining integer formats and is
    // null for the others.
    if (RowConverter fast = FindFastRowConverter(format, kTexFormatARGB32))
        return fast;
    return kToARGB32.fn[format];
}

RowConverter ARGB32ToInteger(int format)
{
    if (RowConverter fast = FindFastRowConverter(kTexFormatARGB32, format))
        return fast;
    return kFromARGB32.fn[format];
}
} // namespace

const TextureFormatDescriptor& GetTextureFormatDescriptor(int format)
{
    // A number out of range reads entry 0 instead of running off the table.
    return kDescriptors.rows[InRange(format) ? format : 0];
}

RowConverter FindFastRowConverter(int srcFormat, int dstFormat)
{
    // A linear search, which RowConversion runs once in Init and not for each row.
    for (const FastConverter& c : kFastConverters)
        if (c.src == srcFormat && c.dst == dstFormat)
            return c.fn;
    return nullptr;
}

// Unlike the internal tables, this lookup accepts any number and answers null when it is out of
// range.
RowConverter GetGenericToARGB32(int format) { return InRange(format) ? kToARGB32.fn[format] : nullptr; }
RowConverter GetGenericFromARGB32(int format) { return InRange(format) ? kFromARGB32.fn[format] : nullptr; }

RowConversion::~RowConversion()
{
    if (m_Temp)
        ORVEX_FREE(kMemNewDelete, m_Temp);
}

// Picks one or two steps for the pair. False means there is no way between the formats, and
// Convert then does nothing.
bool RowConversion::Init(TextureFormat srcFormat, TextureFormat dstFormat)
{
    // Cleared first, so a failed Init does not leave the steps of an earlier pair in place.
    m_First = m_Second = nullptr;
    m_IntermediateBytes = 0;
    const uint32_t srcKind = GetTextureFormatDescriptor(srcFormat).kind;
    const uint32_t dstKind = GetTextureFormatDescriptor(dstFormat).kind;
    if (srcKind == kFormatDataNone || dstKind == kFormatDataNone)
        return false;
    // Equal formats need just a byte copy chosen by pixel size.
    if (srcFormat == dstFormat)
    {
        m_First = CopyConverter(GetBytesPerPixel(srcFormat));
        return m_First != nullptr;
    }
    if (RowConverter fast = FindFastRowConverter(srcFormat, dstFormat))
    {
        m_First = fast;
        return true;
    }
    const bool srcInteger = srcKind == kFormatDataInteger;
    const bool dstInteger = dstKind == kFormatDataInteger;
    RowConverter first, second;
    int intermediate;
    if (srcInteger && dstInteger)
    {
        // A null step means that end already is the intermediate format. RGB565 to BGRA32 uses
        // both steps: RGB565ToARGB32, then the byte swap.
        first = srcFormat == kTexFormatARGB32 ? nullptr : IntegerToARGB32(srcFormat);
        second = dstFormat == kTexFormatARGB32 ? nullptr : ARGB32ToInteger(dstFormat);
        intermediate = kTexFormatARGB32;
    }
    else if (srcInteger)
    {
        first = srcFormat == kTexFormatARGB32 ? nullptr : IntegerToARGB32(srcFormat);
        // The integer side is widened to 8 bits per channel first, so the floats written lie
        // between 0 and 1.
        second = kARGB32ToFloat.fn[dstFormat];
        intermediate = kTexFormatARGB32;
    }
    else if (dstInteger)
    {
        // Values are clamped to 0 to 1 and rounded to bytes here, before the integer format cuts
        // them to its own width.
        first = kFloatToARGB32.fn[srcFormat];
        second = dstFormat == kTexFormatARGB32 ? nullptr : ARGB32ToInteger(dstFormat);
        intermediate = kTexFormatARGB32;
    }
    else
    {
        // Meeting at RGBAFloat keeps range and precision that ARGB32 would lose.
        first = srcFormat == kTexFormatRGBAFloat ? nullptr : kToRGBAFloat.fn[srcFormat];
        second = dstFormat == kTexFormatRGBAFloat ? nullptr : kFromRGBAFloat.fn[dstFormat];
        intermediate = kTexFormatRGBAFloat;
    }
    // The scratch row is needed just when both steps exist; a lone step, whichever it is, becomes
    // m_First and writes straight to the destination.
    if (first && second)
    {
        m_First = first;
        m_Second = second;
        m_IntermediateBytes = GetBytesPerPixel(intermediate);
    }
    else
        m_First = first ? first : second;
    return m_First != nullptr;
}

// Two-step conversions share the object's scratch row, so one object must not be used from two
// threads at once.
void RowConversion::Convert(void* dst, const void* src, int count)
{
    if (!m_First || count <= 0)
        return;
    if (!m_Second)
    {
        m_First(dst, src, count);
        return;
    }
    // The old scratch content is not needed, so growing frees the row and allocates anew without
    // copying.
    if (count > m_TempPixels)
    {
        // Grows to the widest span seen plus one pixel and lives as long as the blit.
        if (m_Temp)
            ORVEX_FREE(kMemNewDelete, m_Temp);
        // The size is recorded in pixels. A span of 100 allocates 101, and later spans up to 101
        // reuse the row.
        m_TempPixels = count + 1;
        m_Temp = static_cast<uint8_t*>(ORVEX_MALLOC(kMemNewDelete, size_t(m_TempPixels) * m_IntermediateBytes));
    }
    // The first step finishes the whole span before the second starts, so the source has been read
    // completely when dst is first written.
    m_First(m_Temp, src, count);
    m_Second(dst, m_Temp, count);
}
