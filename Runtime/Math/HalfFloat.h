#pragma once
// Float-to-half conversion through per-exponent lookup tables.
#include <cstdint>

struct FloatToHalfTables
{
    uint16_t base[256];  ///< half bits for each biased float exponent
    uint8_t shift[256];  ///< right shift of the 23-bit mantissa
    uint8_t isBuilt;     ///< 1 once BuildFloatToHalfTables has run
};

void BuildFloatToHalfTables(FloatToHalfTables& tables);

/// Half bits of v (mantissa truncated); the tables must be built.
uint16_t FloatToHalf(const FloatToHalfTables& tables, float v);
