/*
 * Converts between half and single-precision floats through tables filled once during static
 * initialisation. Reading a half is a single lookup. Writing takes a short path when the result is
 * surely a normal half, and otherwise goes to FloatToHalfExact for denormals, overflow, infinities
 * and NaNs. Global constructors in other source files may run before the tables exist, so they
 * must not call these functions.
 */
#include "Runtime/Graphics/Image/HalfConversion.h"

#include <cstring>

#include "Runtime/Math/HalfFloat.h"

namespace
{
float BitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

float DecodeHalf(uint32_t h)
{
    const uint32_t sign = (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    // Infinity and NaN keep the all-ones exponent, and a NaN keeps its payload in the top mantissa
    // bits.
    if (exponent == 0x1F)
        return BitsToFloat(sign | 0x7F800000u | (mantissa << 13));
    // 112 is the difference of the exponent biases, 127 - 15.
    if (exponent != 0)
        return BitsToFloat(sign | ((exponent + 112) << 23) | (mantissa << 13));
    if (mantissa == 0)
        return BitsToFloat(sign);
    // A denormal: normalise it into the wider exponent range.
    int e = 113;
    // Each shift doubles the mantissa and lowers the exponent to match. The smallest half, 1,
    // shifts ten times to e = 103, which is 2^-24.
    while ((mantissa & 0x400u) == 0)
    {
        mantissa <<= 1;
        --e;
    }
    return BitsToFloat(sign | (uint32_t(e) << 23) | ((mantissa & 0x3FFu) << 13));
}

// Built before main, so that blits on any thread only read them.
struct HalfTables
{
    // One entry for each 16-bit pattern, so a lookup needs no range check.
    float toFloat[65536];
    FloatToHalfTables toHalf;
    HalfTables()
    {
        for (uint32_t h = 0; h < 65536; ++h)
            toFloat[h] = DecodeHalf(h);
        BuildFloatToHalfTables(toHalf);
    }
};
const HalfTables s_Tables;

uint16_t FloatToHalfExact(uint32_t sign, uint32_t exponent, uint32_t mantissa)
{
    if (exponent == 255)
    {
        if (mantissa == 0)
            return uint16_t(sign | 0x7C00u);
        const uint32_t payload = mantissa >> 13;
        // A payload lost in the shift is replaced by 0x200, since a zero mantissa would mean
        // infinity.
        return uint16_t(sign | 0x7C00u | (payload ? payload : 0x200u));
    }
    if (exponent > 142)
        return uint16_t(sign | 0x7C00u);
    // Values below 2^-25 round to zero; 2^-25 itself has exponent 102 and rounds up to 1 below.
    if (exponent < 102)
        return 0;
    if (exponent < 113)
    {
        // Below the smallest half normal: a denormal, rounded to nearest; a carry makes it
        // the smallest normal.
        const uint32_t full = mantissa | 0x800000u;
        const uint32_t shift = 126 - exponent;
        return uint16_t(sign | ((full + (1u << (shift - 1))) >> shift));
    }
    const uint32_t h = s_Tables.toHalf.base[exponent] + ((mantissa + 4096) >> 13);
    // Rounding can carry out of the mantissa into the exponent, so the result is capped at
    // infinity.
    return uint16_t(sign | (h >= 0x7C00u ? 0x7C00u : h));
}
} // namespace

float HalfToFloat(uint16_t h) { return s_Tables.toFloat[h]; }

uint16_t FloatToHalfRounded(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Exponent 142 is left to the exact path, because there a rounding carry can reach infinity.
    if (exponent >= 113 && exponent <= 141)
        return uint16_t(sign | (s_Tables.toHalf.base[exponent] + ((mantissa + 4096) >> 13)));
    if (exponent == 0 && mantissa == 0)
        return 0;
    return FloatToHalfExact(sign, exponent, mantissa);
}
