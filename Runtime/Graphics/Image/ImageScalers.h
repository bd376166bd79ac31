#pragma once
// Row scalers: one destination row of count pixels from a source row and the row below,
// with a horizontal start and step in 16.16 fixed point and the vertical fraction.
#include <cstdint>

/// srcWidth bounds the pixels read: neighbour h + 1 is clamped to the row's last pixel.
typedef void (*RowScaler)(void* dst, const void* row0, const void* row1, int count, int64_t x, int64_t step,
                          uint32_t fraction, int srcWidth);

/// Point sampling from row0 for 1, 2, 3 or 4 bytes a pixel; null otherwise.
RowScaler GetPointRowScaler(int bytesPerPixel);
/// The bilinear scaler of an integer format's layout; null for formats without one.
RowScaler GetBilinearRowScaler(int format);
/// Bilinear over four 32-bit float channels.
void BilinearScaleFloat4Row(void* dst, const void* row0, const void* row1, int count, int64_t x, int64_t step,
                            uint32_t fraction, int srcWidth);
