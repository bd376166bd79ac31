#pragma once
// Index-buffer helpers for triangle strips.
#include <cstdint>

/// Positions k in 0..count-3 whose three indices are pairwise different.
int CountTrianglesInStrip(const uint16_t* indices, int count);
/// Writes 3 x CountTrianglesInStrip indices to out, flipping the winding of odd positions.
void StripToTriangleList(const uint16_t* indices, int count, uint16_t* out);
