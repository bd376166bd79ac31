#pragma once
// Colour value types: four floats, and four bytes in memory order r, g, b, a.
#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    /// Serialized as "ColorRGBA" with fields "r", "g", "b", "a"; instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    /// Per channel: <= 0 gives 0, > 1 gives 255, else the integer part of v * 255 + 0.5 (NaN gives 0).
    explicit ColorRGBA32(const ColorRGBAf& c);

    /// The four bytes as a little-endian word: r is the low byte.
    uint32_t GetUInt32() const
    {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
    static ColorRGBA32 FromUInt32(uint32_t v)
    {
        return ColorRGBA32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24));
    }

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

    /// Serialized as "ColorRGBA" with one "unsigned int" field "rgba"; instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes r, g, b, a");

inline ColorRGBAf ColorRGBA32ToFloat(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
