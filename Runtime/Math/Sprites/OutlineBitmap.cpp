/*
 * Implements resizing, row spans and the forward search of a bit grid stored row after row. Spans
 * are half-open and clipped to the grid before they become bit ranges.
 */
#include "Runtime/Math/Sprites/OutlineBitmap.h"

void OutlineBitmap::Resize(int32_t w, int32_t h)
{
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    // Emptied first so that no old bit survives at a position that now means another cell.
    bits.clear();
    bits.resize(size_t(width) * size_t(height));
}

namespace
{
/// The span's bit range within the grid; false when nothing of it is inside.
bool ClipSpan(const OutlineBitmap& bitmap, int32_t y, int32_t& from, int32_t& to)
{
    if (y < 0 || y >= bitmap.height)
        return false;
    // to may equal width; Index(to, y) is then the start of the next row, which is right for an
    // exclusive end.
    from = from < 0 ? 0 : from;
    to = to > bitmap.width ? bitmap.width : to;
    return from < to;
}
} // namespace

void OutlineBitmap::SetSpan(int32_t y, int32_t from, int32_t to)
{
    if (ClipSpan(*this, y, from, to))
        bits.set_range(Index(from, y), Index(to, y));
}

void OutlineBitmap::ToggleSpan(int32_t y, int32_t from, int32_t to)
{
    if (ClipSpan(*this, y, from, to))
        bits.flip_range(Index(from, y), Index(to, y));
}

int64_t OutlineBitmap::FindFirstSet(size_t start) const
{
    const size_t count = bits.size();
    if (start >= count)
        return -1;
    const DynamicBitSet::Word* words = bits.words();
    size_t w = start / DynamicBitSet::kBitsPerWord;
    // Masks off the bits below start in the first word only; later words are taken whole.
    DynamicBitSet::Word word = words[w] & (~DynamicBitSet::Word(0) << (start % DynamicBitSet::kBitsPerWord));
    for (;;)
    {
        if (word)
            return int64_t(w * DynamicBitSet::kBitsPerWord + __builtin_ctz(word));
        if (++w >= bits.num_words())
            return -1;
        word = words[w];
    }
}
