#pragma once
// A grid of bits for outline tracing. Reads outside the grid are clear; writes outside are ignored.
#include <cstdint>

#include "Runtime/Core/Containers/DynamicBitSet.h"

struct OutlineBitmap
{
    int32_t width = 0;
    int32_t height = 0;
    DynamicBitSet bits; ///< bit (x, y) at x + y * width, rows from 0 up

    /// All bits clear.
    void Resize(int32_t w, int32_t h);

    bool InGrid(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    size_t Index(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(width); }
    bool Get(int32_t x, int32_t y) const { return InGrid(x, y) && bits.test(Index(x, y)); }
    void Set(int32_t x, int32_t y)
    {
        if (InGrid(x, y))
            bits.set(Index(x, y));
    }
    void Clear(int32_t x, int32_t y)
    {
        if (InGrid(x, y))
            bits.reset(Index(x, y));
    }
    void Toggle(int32_t x, int32_t y)
    {
        if (InGrid(x, y))
            bits.set(Index(x, y), !bits.test(Index(x, y)));
    }
    /// Sets or toggles the bits from .. to - 1 of row y; the part outside the grid is ignored.
    void SetSpan(int32_t y, int32_t from, int32_t to);
    void ToggleSpan(int32_t y, int32_t from, int32_t to);
    /// Index of the first set bit at or after start, or -1.
    int64_t FindFirstSet(size_t start = 0) const;
};
