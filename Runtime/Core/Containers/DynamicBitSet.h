#pragma once
// Growable bit array whose storage is allocated under its own memory label.
// Bits past the bit count inside the last word are kept zero, so whole-word scans and
// comparisons never see stale bits.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabels.h"

class DynamicBitSet
{
public:
    typedef uint32_t Word;
    static constexpr size_t kBitsPerWord = 32;

    explicit DynamicBitSet(MemLabelIdentifier label = kMemDynamicArray) : m_Label(label) {}
    DynamicBitSet(size_t bitCount, MemLabelIdentifier label);
    DynamicBitSet(const DynamicBitSet& other);
    DynamicBitSet& operator=(const DynamicBitSet& other);
    ~DynamicBitSet();

    /// Grows or shrinks to bitCount bits; new bits are zero.
    void resize(size_t bitCount);
    /// Frees the storage; the set becomes empty.
    void clear();

    size_t size() const { return m_BitCount; }
    size_t num_words() const { return m_WordCount; }
    bool empty() const { return m_BitCount == 0; }
    MemLabelIdentifier label() const { return m_Label; }

    /// Unchecked accessors: the index must be below size().
    bool test(size_t bit) const { return (m_Words[bit / kBitsPerWord] >> (bit % kBitsPerWord)) & 1u; }
    void set(size_t bit) { m_Words[bit / kBitsPerWord] |= Word(1) << (bit % kBitsPerWord); }
    void reset(size_t bit) { m_Words[bit / kBitsPerWord] &= ~(Word(1) << (bit % kBitsPerWord)); }
    void set(size_t bit, bool value) { value ? set(bit) : reset(bit); }
    bool operator[](size_t bit) const { return test(bit); }

    /// Checked read: false for an index past the end.
    bool test_checked(size_t bit) const { return bit < m_BitCount && test(bit); }

    /// Sets or flips the bits begin .. end - 1 a word at a time; end must not pass size().
    void set_range(size_t begin, size_t end);
    void flip_range(size_t begin, size_t end);

    /// Every bit to zero (size unchanged).
    void reset_all();
    size_t count() const;

    const Word* words() const { return m_Words; }

private:
    void ClearUnusedBits();

    MemLabelIdentifier m_Label;
    Word* m_Words = nullptr;
    size_t m_BitCount = 0;
    size_t m_WordCount = 0;
};
