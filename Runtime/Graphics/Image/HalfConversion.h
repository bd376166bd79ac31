#pragma once
// Half floats for the image paths: read exactly through a table of every half value,
// written with rounding on the shared float-to-half exponent tables.
#include <cstdint>

/// The single-precision value of half bits h (exact).
float HalfToFloat(uint16_t h);
/// Half bits of v, rounded (ties away from zero in the mantissa), saturating to infinity;
/// zero loses its sign and a NaN stays a NaN.
uint16_t FloatToHalfRounded(float v);
