/*
 * Packs floats, integers and quaternions into bit vectors, unpacks them again, and checks both the
 * stored bits and the error that quantisation leaves. The float form stores codes relative to a
 * start and a range, the integer form uses as many bits as its largest value needs, and the
 * quaternion form uses four bytes per rotation. The later tests go through
 * CompressedAnimationCurve, which combines these vectors for key times, values and slopes, so its
 * round trips depend on the counts of the packed vectors agreeing with each other.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <vector>

#include "Runtime/Math/CompressedAnimationCurve.h"
#include "Runtime/Math/PackedBitVector.h"

namespace
{
// Reads in chunks of one float with no gaps, so the output holds exactly Count() items.
std::vector<float> UnpackAll(const PackedBitVectorFloat& vector)
{
    std::vector<float> out(vector.Count());
    vector.Unpack(out.data(), 1, sizeof(float));
    return out;
}

// Returns the low three bits of the first byte: the lower two are the index of the largest
// component, and the third is set when that component is negative.
uint32_t QuatHeader(const Quaternionf& q)
{
    PackedBitVectorQuat packed;
    packed.Pack(&q, 1);
    return packed.GetData()[0] & 7u;
}
} // namespace

TEST(PackedBitVectorFloatTest, TwoBitsPackIntoOneByteFromBitZeroUp)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedBitVectorFloat packed;
    packed.Pack(values, 1, sizeof(float), 3, 2, false);
    EXPECT_EQ(packed.GetBitSize(), 2);
    EXPECT_EQ(packed.GetRange(), 1.0f);
    EXPECT_EQ(packed.GetStart(), 0.0f);
    ASSERT_EQ(packed.GetData().size(), 1u);
    // With two bits the codes run from 0 to 3. 0.5 * 3 = 1.5 rounds up to 2, so the codes 0, 2, 3
    // give 0 + (2 << 2) + (3 << 4) = 56 = 0x38. The middle value therefore comes back as 2 / 3.
    EXPECT_EQ(packed.GetData()[0], 0x38);
    const std::vector<float> back = UnpackAll(packed);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_FLOAT_EQ(back[1], 0.6666667f);
    EXPECT_EQ(back[2], 1.0f);
}

TEST(PackedBitVectorFloatTest, EqualItemsTakeNoBits)
{
    const float values[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedBitVectorFloat packed;
    // Two chunks of two floats make four items. Their range is 0, so the start value alone
    // restores them and no data is stored.
    packed.Pack(values, 2, 2 * sizeof(float), 2, 16, true);
    EXPECT_EQ(packed.Count(), 4u);
    EXPECT_EQ(packed.GetBitSize(), 0);
    EXPECT_TRUE(packed.GetData().empty());
    EXPECT_EQ(UnpackAll(packed), std::vector<float>(4, 2.5f));
}

TEST(PackedBitVectorFloatTest, AdjustedBitSizeFollowsTheRangeWithinOneAndThirtyTwo)
{
    struct Case
    {
        float range;
        int bits;
        int expected;
    } cases[] = {
        {4.0f, 8, 10},       // ceil(log2 4) = 2 more
        {1e20f, 8, 32},      // clamped
        {0.001f, 8, 1},      // would be -2: at least one bit
        {1.0f, 8, 8},
    };
    // The values start at 1, not 0, so that the start has to be added back. For 1e20 the
    // adjustment would ask for 8 + 67 = 75 bits, hence the clamp to 32.
    for (const Case& c : cases)
    {
        const float values[3] = {1.0f, 1.0f + c.range * 0.25f, 1.0f + c.range};
        PackedBitVectorFloat packed;
        packed.Pack(values, 1, sizeof(float), 3, c.bits, true);
        EXPECT_EQ(packed.GetBitSize(), c.expected) << c.range;
        const std::vector<float> back = UnpackAll(packed);
        EXPECT_FLOAT_EQ(back[0], values[0]) << c.range;
        EXPECT_FLOAT_EQ(back[2], values[2]) << c.range;
        // The middle value is checked only at full width, where the largest code fills a whole
        // 32-bit word. With one bit it could only come back as one of the two ends.
        if (c.expected == 32)
        {
            EXPECT_NEAR(back[1], values[1], c.range * 1e-6f) << "no NaN, not all the start";
        }
    }
}

TEST(PackedBitVectorFloatTest, UnpackReadsChunksFromAStartItemAndStopsAtTheEnd)
{
    const float values[6] = {0, 1, 2, 3, 4, 5};
    PackedBitVectorFloat packed;
    packed.Pack(values, 1, sizeof(float), 6, 16, false);
    float out[4] = {-1, -1, -1, -1};
    packed.Unpack(out, 2, 2 * sizeof(float), 3); // one whole chunk remains after item 3
    // A step is 5 / 65535, about 7.6e-5, so rounding stays below this tolerance.
    EXPECT_NEAR(out[0], 3.0f, 1e-4f);
    EXPECT_NEAR(out[1], 4.0f, 1e-4f);
    // Item 5 would be half a chunk, so it is not written and the filler stays.
    EXPECT_EQ(out[2], -1.0f);
}

TEST(PackedBitVectorIntTest, BitSizeIsThatOfTheLargestValue)
{
    const uint32_t small[3] = {0, 1, 5};
    PackedBitVectorInt packed;
    packed.Pack(small, 3);
    // 5 is 101 in binary, so three bits.
    EXPECT_EQ(packed.GetBitSize(), 3);
    uint32_t back[3];
    packed.Unpack(back);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 3), (std::vector<uint32_t>{0, 1, 5}));

    const uint16_t zeros[5] = {};
    // Packing again replaces the former contents, including the bit size.
    packed.Pack(zeros, 5);
    EXPECT_EQ(packed.GetBitSize(), 0);
    EXPECT_TRUE(packed.GetData().empty());
    // Filled with nines to show that unpacking with zero bits still writes zeros.
    uint16_t zeroBack[5] = {9, 9, 9, 9, 9};
    packed.Unpack(zeroBack);
    EXPECT_EQ(zeroBack[4], 0);

    const uint16_t wide[2] = {65535, 255};
    packed.Pack(wide, 2);
    EXPECT_EQ(packed.GetBitSize(), 16);
    EXPECT_EQ(packed.GetData().size(), 4u);
}

TEST(PackedBitVectorIntTest, ShortDataReadsZerosAndIsInconsistent)
{
    PackedBitVectorInt packed;
    packed.m_NumItems = 4;
    packed.m_BitSize = 8;
    // Four items of 8 bits need 4 bytes but only 2 are present, so items 2 and 3 lie past the end
    // and must read as 0.
    packed.m_Data.resize_initialized(2, 0xFF);
    EXPECT_FALSE(packed.IsConsistent());
    uint32_t back[4];
    packed.Unpack(back);
    EXPECT_EQ(back[1], 255u);
    EXPECT_EQ(back[3], 0u);
}

TEST(PackedBitVectorQuatTest, HeaderNamesTheLargestComponentAndItsSign)
{
    EXPECT_EQ(QuatHeader(Quaternionf(0, 0, 0, 1)), 3u);
    EXPECT_EQ(QuatHeader(Quaternionf(0, 0, 0, -1)), 7u);
    // On a tie the first component wins, so the index is 0.
    EXPECT_EQ(QuatHeader(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)), 0u);
    // Component 1 has the largest magnitude and is negative: 1 + 4 = 5.
    EXPECT_EQ(QuatHeader(Quaternionf(0.1f, -0.9f, 0.3f, 0.2f)), 5u);
}

TEST(PackedBitVectorQuatTest, RotationsComeBackWithinTheComponentQuantisation)
{
    const float h = std::sqrt(0.5f);
    const Quaternionf rotations[3] = {Quaternionf(0, 0, 0, 1), Quaternionf(h, 0, 0, -h),
                                      Quaternionf(0.1f, -0.7f, 0.5f, 0.5f)};
    PackedBitVectorQuat packed;
    packed.Pack(rotations, 3);
    EXPECT_EQ(packed.GetData().size(), 12u);
    Quaternionf back[3];
    packed.Unpack(back);
    for (int i = 0; i < 3; ++i)
    {
        // The same rotation: q or -q.
        float dot = 0;
        for (int k = 0; k < 4; ++k)
            dot += back[i][k] * rotations[i][k];
        // Components are truncated to 9 or 10 bits: a step of 2/511 at most.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 4e-3f) << i;
        // Compared with its sign: for the last rotation y is the largest component and negative,
        // so the header's sign bit has to restore it.
        EXPECT_NEAR(back[i][1], rotations[i][1], 2.0f / 511.0f) << i;
    }
}

// ---- rotation curves ----

namespace
{
// Each key has the same value and equal in- and out-slopes, so only the times vary. The two
// infinity modes differ so that a swap would be noticed.
QuaternionCurve CurveAt(std::vector<float> times)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    for (float t : times)
    {
        KeyframeTpl<Quaternionf> key(t, Quaternionf(0, 0, 0, 1));
        key.inSlope = Quaternionf(0.5f, -0.25f, 0, 1);
        key.outSlope = key.inSlope;
        curve.curve.GetKeysForWriting().push_back(key);
    }
    curve.curve.SetPreInfinity(1);
    curve.curve.SetPostInfinity(2);
    return curve;
}

std::vector<float> TimesOf(const QuaternionCurve& curve)
{
    std::vector<float> times;
    for (const auto& key : curve.curve.GetKeys())
        times.push_back(key.time);
    return times;
}
} // namespace

TEST(CompressedAnimationCurveTest, TimesAreDifferencesOfHundredths)
{
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(CurveAt({0.0f, 0.5f, 1.0f}));
    uint32_t deltas[3];
    ASSERT_EQ(compressed.m_Times.Count(), 3u);
    compressed.m_Times.Unpack(deltas);
    EXPECT_EQ(std::vector<uint32_t>(deltas, deltas + 3), (std::vector<uint32_t>{0, 50, 50}));

    QuaternionCurve back;
    compressed.ToQuaternionCurve(back);
    EXPECT_EQ(TimesOf(back), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(back.path, "Root/Arm");
    EXPECT_EQ(back.curve.GetPreInfinity(), 1);
    EXPECT_EQ(back.curve.GetPostInfinity(), 2);

    // The first time is clamped to 0 but the step from -1 to 0 is still 100 hundredths, so the
    // spacing of the keys survives.
    compressed.FromQuaternionCurve(CurveAt({-1.0f, 0.0f}));
    compressed.ToQuaternionCurve(back);
    EXPECT_EQ(TimesOf(back), (std::vector<float>{0.0f, 1.0f})) << "negative times start at 0";
}

TEST(CompressedAnimationCurveTest, SlopesStoreFourItemsPerKeyUnlessAnInSlopeIsNotANumber)
{
    QuaternionCurve curve = CurveAt({0.0f, 1.0f});
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(curve);
    // Two keys with four slope components each; the out-slopes are left out.
    EXPECT_EQ(compressed.m_Slopes.Count(), 8u);
    EXPECT_EQ(compressed.m_Slopes.GetBitSize(), 6);

    // A differing out-slope is not stored: the in-slopes come back as out-slopes.
    curve.curve.GetKeysForWriting()[1].outSlope.x = -1.0f;
    compressed.FromQuaternionCurve(curve);
    ASSERT_EQ(compressed.m_Slopes.Count(), 8u);
    QuaternionCurve back;
    compressed.ToQuaternionCurve(back);
    // Six bits give 63 steps across the range, and a slope may be off by at most one of them.
    const float step = compressed.m_Slopes.GetRange() / 63.0f;
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(back.curve.GetKey(i).inSlope[c], curve.curve.GetKey(i).inSlope[c], step) << i << c;
            EXPECT_EQ(back.curve.GetKey(i).outSlope[c], back.curve.GetKey(i).inSlope[c]) << i << c;
        }

    // One NaN in an in-slope switches the whole curve to storing out-slopes too: 2 keys * 4
    // components * 2 = 16.
    curve.curve.GetKeysForWriting()[0].inSlope.z = std::numeric_limits<float>::quiet_NaN();
    compressed.FromQuaternionCurve(curve);
    EXPECT_EQ(compressed.m_Slopes.Count(), 16u);
}

TEST(CompressedAnimationCurveTest, TimesGoToTheNearestHundredth)
{
    CompressedAnimationCurve compressed;
    // The rounded times are 29, 51 and 124. Rounding each raw difference separately would give 29,
    // 22 and 72, ending at 1.23, so this also shows that rounding errors must not add up along the
    // curve.
    compressed.FromQuaternionCurve(CurveAt({0.29f, 0.513f, 1.237f}));
    QuaternionCurve back;
    compressed.ToQuaternionCurve(back);
    const std::vector<float> times = TimesOf(back);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.29f, 1e-5f);
    EXPECT_NEAR(times[1], 0.51f, 1e-5f);
    EXPECT_NEAR(times[2], 1.24f, 1e-5f);
}

TEST(CompressedAnimationCurveTest, CountsThatDisagreeGiveAnEmptyCurve)
{
    CompressedAnimationCurve compressed;
    compressed.FromQuaternionCurve(CurveAt({0.0f, 0.5f, 1.0f}));
    const Quaternionf one[1];
    // Leaves one value against three times.
    compressed.m_Values.Pack(one, 1);
    // Starts with a key of its own, so an empty result proves that the old keys were removed.
    QuaternionCurve back = CurveAt({2.0f});
    compressed.ToQuaternionCurve(back);
    EXPECT_EQ(back.curve.GetKeyCount(), 0);
}
