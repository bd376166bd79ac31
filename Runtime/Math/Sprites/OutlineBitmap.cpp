#include "Runtime/Math/Sprites/OutlineBitmap.h"

void OutlineBitmap::Resize(int32_t w, int32_t h)
{
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    bits.clear();
    bits.resize(size_t(width) * size_t(height));
}

int64_t OutlineBitmap::FindFirstSet(size_t start) const
{
    const size_t count = bits.size();
    if (start >= count)
        return -1;
    const DynamicBitSet::Word* words = bits.words();
    size_t w = start / DynamicBitSet::kBitsPerWord;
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
