/*
 * Holds the bulk and size-changing operations of a bit array stored in 32-bit words. Sized
 * construction and assignment go through resize, which reallocates when the word count changes and
 * then trims the last word. set_range and flip_range share ForRange, which turns a bit range into
 * one mask per word. Because spare bits stay zero, count can add up whole words without looking at
 * the bit count.
 */
#include "Runtime/Core/Containers/DynamicBitSet.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

// Rounds up: 0 bits need 0 words, 32 need 1 and 33 need 2.
static size_t WordsForBits(size_t bitCount)
{
    return (bitCount + DynamicBitSet::kBitsPerWord - 1) / DynamicBitSet::kBitsPerWord;
}

DynamicBitSet::DynamicBitSet(size_t bitCount, MemLabelIdentifier label) : m_Label(label)
{
    resize(bitCount);
}

DynamicBitSet::DynamicBitSet(const DynamicBitSet& other) : m_Label(other.m_Label)
{
    *this = other;
}

// Copies size and bits but not the label: this set's storage is allocated and freed under its own.
DynamicBitSet& DynamicBitSet::operator=(const DynamicBitSet& other)
{
    if (this == &other)
        return *this;
    resize(other.m_BitCount);
    if (m_WordCount)
        std::memcpy(m_Words, other.m_Words, m_WordCount * sizeof(Word));
    return *this;
}

DynamicBitSet::~DynamicBitSet()
{
    clear();
}

void DynamicBitSet::clear()
{
    if (m_Words)
        FreeWithLabel(m_Words, m_Label);
    m_Words = nullptr;
    m_BitCount = 0;
    m_WordCount = 0;
}

void DynamicBitSet::resize(size_t bitCount)
{
    const size_t words = WordsForBits(bitCount);
    if (words != m_WordCount)
    {
        if (words == 0)
        {
            clear();
            return;
        }
        Word* grown = static_cast<Word*>(ORVEX_MALLOC_ALIGNED(m_Label, words * sizeof(Word), alignof(Word)));
        const size_t keep = words < m_WordCount ? words : m_WordCount;
        if (keep)
            std::memcpy(grown, m_Words, keep * sizeof(Word));
        if (words > keep)
            std::memset(grown + keep, 0, (words - keep) * sizeof(Word));
        if (m_Words)
            FreeWithLabel(m_Words, m_Label);
        m_Words = grown;
        m_WordCount = words;
    }
    m_BitCount = bitCount;
    // Needed even when the word count is unchanged: shrinking from 40 bits to 33 keeps both words,
    // and the old bits 33 to 39 would reappear after growing again.
    ClearUnusedBits();
}

void DynamicBitSet::ClearUnusedBits()
{
    // Zero means the last word is full and needs no mask; 33 bits give 1, so the mask keeps bit 0.
    const size_t used = m_BitCount % kBitsPerWord;
    if (m_WordCount && used)
        m_Words[m_WordCount - 1] &= (Word(1) << used) - 1;
}

namespace
{
/// Applies op(word, mask) to the words the range covers, the mask holding the range's bits.
template <class Op> void ForRange(DynamicBitSet::Word* words, size_t begin, size_t end, Op op)
{
    typedef DynamicBitSet::Word Word;
    const size_t bits = DynamicBitSet::kBitsPerWord;
    if (begin >= end)
        return;
    size_t first = begin / bits;
    const size_t last = (end - 1) / bits;
    const Word head = ~Word(0) << (begin % bits);
    // Working from end - 1 keeps the shift below 32 when end is a multiple of 32. For begin 5 and
    // end 40, head covers bits 5 to 31 of word 0 and tail bits 0 to 7 of word 1.
    const Word tail = ~Word(0) >> (bits - 1 - (end - 1) % bits);
    // Within one word both masks must be joined into a single op; two separate flips would disturb
    // bits outside the range.
    if (first == last)
    {
        op(words[first], Word(head & tail));
        return;
    }
    op(words[first], head);
    while (++first < last)
        op(words[first], ~Word(0));
    op(words[last], tail);
}
} // namespace

void DynamicBitSet::set_range(size_t begin, size_t end)
{
    ForRange(m_Words, begin, end, [](Word& w, Word mask) { w |= mask; });
}

void DynamicBitSet::flip_range(size_t begin, size_t end)
{
    ForRange(m_Words, begin, end, [](Word& w, Word mask) { w ^= mask; });
}

void DynamicBitSet::reset_all()
{
    if (m_WordCount)
        std::memset(m_Words, 0, m_WordCount * sizeof(Word));
}

size_t DynamicBitSet::count() const
{
    size_t n = 0;
    for (size_t i = 0; i < m_WordCount; ++i)
        n += size_t(__builtin_popcount(m_Words[i]));
    return n;
}
