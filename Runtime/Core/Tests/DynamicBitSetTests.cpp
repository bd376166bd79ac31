/*
 * Exercises a resizable bit set stored in 32-bit words through growth, shrinking, copying,
 * single-bit access and range writes. Results are checked by counting set bits, by testing single
 * bits and, after a shrink, by reading a raw word, because stale bits past the end would come back
 * when the set grows again.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Containers/DynamicBitSet.h"

TEST(DynamicBitSet, ResizeZeroesNewBitsAndClearsThePartOfTheLastWordPastTheEnd)
{
    DynamicBitSet bits(40, kMemBaseObject);
    EXPECT_EQ(bits.num_words(), 2u);
    EXPECT_EQ(bits.label(), kMemBaseObject);
    for (size_t i = 0; i < 40; ++i)
        bits.set(i);
    EXPECT_EQ(bits.count(), 40u);

    bits.resize(35); // same two words: bits 35..63 must read as zero
    // Word 1 holds bits 32 to 63, so at size 35 just its low three bits may stay set: (1 << 3) - 1
    // = 7.
    EXPECT_EQ(bits.words()[1], (1u << 3) - 1);
    bits.resize(40);
    EXPECT_EQ(bits.count(), 35u);
    EXPECT_FALSE(bits.test(36));

    bits.resize(100);
    EXPECT_EQ(bits.num_words(), 4u);
    EXPECT_EQ(bits.count(), 35u);
    EXPECT_TRUE(bits.test(34));
    EXPECT_FALSE(bits.test_checked(100));

    bits.reset(0);
    bits.set(99, true);
    EXPECT_FALSE(bits[0]);
    EXPECT_TRUE(bits[99]);

    DynamicBitSet copy(bits);
    EXPECT_EQ(copy.count(), bits.count());
    bits.reset_all();
    EXPECT_EQ(bits.count(), 0u);
    // The copy has its own storage: it keeps 35 bits, since clearing bit 0 and setting bit 99
    // cancelled out.
    EXPECT_EQ(copy.count(), 35u);
    bits.resize(0);
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ(bits.words(), nullptr);
}

TEST(DynamicBitSet, SquareClassTableHasTheExpectedWordCount)
{
    DynamicBitSet bits(327 * 327, kMemBaseObject);
    // 327 * 327 = 106929 bits fill 3341 words and part of another; 106928 is the last valid index.
    EXPECT_EQ(bits.num_words(), 3342u);
    bits.set(106928);
    EXPECT_EQ(bits.count(), 1u);
}

// Ranges inside one word, across word edges and ending on the last bit match bit-by-bit
// writes, and leave the bits outside the range alone.
TEST(DynamicBitSet, RangesSetAndFlipExactlyTheirBits)
{
    const struct
    {
        // Half-open: {5, 31} writes bits 5 to 30, and {0, 0} writes nothing.
        size_t begin, end;
    } cases[] = {{0, 0}, {3, 4}, {5, 31}, {0, 32}, {31, 33}, {30, 97}, {64, 96}, {33, 100}, {99, 100}};
    for (const auto& c : cases)
    {
        DynamicBitSet set(100, kMemBaseObject), flipped(100, kMemBaseObject);
        for (size_t i = 0; i < 100; i += 3)
            flipped.set(i);
        DynamicBitSet expected = flipped;
        set.set_range(c.begin, c.end);
        flipped.flip_range(c.begin, c.end);
        for (size_t i = 0; i < 100; ++i)
        {
            const bool inside = i >= c.begin && i < c.end;
            EXPECT_EQ(set.test(i), inside) << c.begin << ".." << c.end << " bit " << i;
            EXPECT_EQ(flipped.test(i), inside != expected.test(i)) << c.begin << ".." << c.end << " bit " << i;
        }
        EXPECT_EQ(set.count(), c.end - c.begin);
    }
}
