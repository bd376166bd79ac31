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
    EXPECT_EQ(copy.count(), 35u);
    bits.resize(0);
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ(bits.words(), nullptr);
}

TEST(DynamicBitSet, SquareClassTableHasTheExpectedWordCount)
{
    DynamicBitSet bits(327 * 327, kMemBaseObject);
    EXPECT_EQ(bits.num_words(), 3342u);
    bits.set(106928);
    EXPECT_EQ(bits.count(), 1u);
}
