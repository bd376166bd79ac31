/*
 * Converts floats to 16-bit halves by table: the exponent picks a base and a shift, and the
 * shifted mantissa is added to that base.
 */
#include "Runtime/Math/HalfFloat.h"

#include <cstring>

void BuildFloatToHalfTables(FloatToHalfTables& tables)
{
    for (int e = 0; e < 256; ++e)
    {
        int exponent = e - 127;
        if (exponent < -24)
        {
            // A shift of 24 clears all 23 mantissa bits, leaving a signed zero.
            tables.base[e] = 0;
            tables.shift[e] = 24;
        }
        else if (exponent < -14)
        {
            // Subnormal halves: 2^-15 gets base 0x0200 and shift 14.
            tables.base[e] = uint16_t(0x0400 >> (-exponent - 14));
            tables.shift[e] = uint8_t(-exponent - 1);
        }
        else if (exponent <= 15)
        {
            tables.base[e] = uint16_t((exponent + 15) << 10);
            tables.shift[e] = 13;
        }
        else
        {
            // Infinity; the all-ones exponent keeps its mantissa so NaN payloads survive.
            tables.base[e] = 0x7C00;
            tables.shift[e] = e == 255 ? 13 : 24;
        }
    }
    tables.isBuilt = 1;
}

uint16_t FloatToHalf(const FloatToHalfTables& tables, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x007FFFFFu;
    // For 1.5f the base is 0x3C00 and 0x400000 >> 13 is 0x200, giving 0x3E00.
    return uint16_t(sign | (tables.base[exponent] + (mantissa >> tables.shift[exponent])));
}
