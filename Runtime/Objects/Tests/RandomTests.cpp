/*
 * Checks the shared random generator by stepping it beside a second xorshift128 and by feeding its
 * range functions chosen states. The state is four public words, so tests can copy it, compare it
 * or set it outright. Two generators with equal state stay in step as long as each makes the same
 * number of draws, which the comparisons rely on.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Random.h"

namespace
{
// Marsaglia's xorshift128 step written out once more, for comparison.
uint32_t ReferenceStep(uint32_t s[4])
{
    uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

bool SameState(const GlobalRandom& a, const GlobalRandom& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

TEST(GlobalRandom, SeedAndSequence)
{
    GlobalRandom r;
    // Each word after the first is the previous one times 1812433253 plus 1, modulo 2^32: 0 gives
    // 1, and 1 gives 1812433254.
    r.SetSeed(0);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 1812433254u);
    EXPECT_EQ(r.w, 1900727103u);
    uint32_t s[4] = {0, 1, 1812433254u, 1900727103u};
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(r.Get(), ReferenceStep(s)) << i;

    GlobalRandom a, b;
    a.SetSeed(12345);
    b.SetSeed(12345);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.Get(), b.Get());
}

TEST(GlobalRandom, IntegerRanges)
{
    GlobalRandom r;
    r.SetSeed(7);
    GlobalRandom before = r;
    EXPECT_EQ(r.RangeInt(5, 5), 5);
    EXPECT_TRUE(SameState(r, before)); // no draw
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(r.RangeInt(0, 1), 0);
        EXPECT_EQ(r.RangeInt(1, 0), 1);
        // The upper bound is excluded: seven values, -3 to 3. Reversed bounds count down from the
        // first, giving 4 to -2.
        int up = r.RangeInt(-3, 4);
        EXPECT_GE(up, -3);
        EXPECT_LT(up, 4);
        int down = r.RangeInt(4, -3);
        EXPECT_LE(down, 4);
        EXPECT_GT(down, -3);
        int wide = r.RangeInt(INT32_MIN, INT32_MAX);
        EXPECT_LT(wide, INT32_MAX);
    }
    // The modulo is taken of the raw draw.
    GlobalRandom c;
    c.SetSeed(99);
    GlobalRandom d = c;
    // One draw each keeps c and d in step for the next line.
    EXPECT_EQ(c.RangeInt(10, 20), static_cast<int>(10 + d.Get() % 10));
    EXPECT_EQ(c.RangeInt(20, 10), static_cast<int>(20 - d.Get() % 10));
}

TEST(GlobalRandom, FloatRangeIncludesBothEnds)
{
    GlobalRandom r;
    r.SetSeed(3);
    for (int i = 0; i < 200; ++i)
    {
        float v = r.Range(-2.0f, 5.0f);
        EXPECT_GE(v, -2.0f);
        EXPECT_LE(v, 5.0f);
        float w = r.Range(5.0f, -2.0f);
        EXPECT_GE(w, -2.0f);
        EXPECT_LE(w, 5.0f);
    }
    // f = 0 gives b; f = 1 (all 23 low bits set) gives a. With x, y, z zero the next
    // value is w ^ (w >> 19): 0 for w = 0, 0x7FFFFF for w = 0x7FFFF0.
    GlobalRandom zero = {0, 0, 0, 0};
    EXPECT_EQ(zero.Range(1.0f, 2.0f), 2.0f);
    // 0x7FFFF0 >> 19 is 15, which fills the four low zero bits.
    GlobalRandom ones = {0, 0, 0, 0x7FFFF0u};
    EXPECT_EQ(ones.Range(3.0f, 9.0f), 3.0f);
    EXPECT_EQ(ones.w, 0x7FFFFFu);
}

TEST(GlobalRandom, SharedStateIsSeeded)
{
    GlobalRandom& g = GetGlobalRandom();
    EXPECT_EQ(&g, &GetGlobalRandom());
    // An all-zero state would yield zeros forever.
    EXPECT_NE(g.x | g.y | g.z | g.w, 0u);
    GlobalRandom saved = g;
    InitializeGlobalRandomFromClock();
    EXPECT_EQ(g.y, g.x * 1812433253u + 1u);
    g = saved;
}
