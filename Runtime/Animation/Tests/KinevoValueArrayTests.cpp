/*
 * Pins the behaviour of value arrays, which hold animated values grouped by kind, together with
 * the masks and weights that run parallel to them. A constant lists the entries and fixes how many
 * values each kind has. Arrays, masks and weights are then created from it, so an index means the
 * same value in each of them. The blending tests follow one path: accumulate weighted inputs while
 * marking touched values, finish by filling from defaults and normalising, then blend the result
 * as a layer over an output. Expected numbers are worked out by hand, or come from a second,
 * slower route to the same answer. Tests on a KinevoAllocator destroy what they create, while
 * those on a ChainedAllocator make no destroy calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Animation/Kinevo/ValueArray.h"

using namespace kinevo;
using kinevo::memory::ChainedAllocator;
using kinevo::memory::KinevoAllocator;

namespace
{
/// A constant of the given kinds, IDs 100, 101, … in entry order, each numbered within its slot.
ValueArrayConstant* MakeConstant(const std::vector<uint32_t>& types, memory::Allocator& allocator)
{
    // The kind 0 passed here is only a placeholder, because the loop below overwrites each entry
    // whole.
    ValueArrayConstant* constant = CreateValueArrayConstant(0, uint32_t(types.size()), allocator);
    // One running counter per kind code below 10, so an entry's index counts the earlier entries
    // of its own slot and not its position in the list.
    uint32_t next[10] = {};
    uint32_t i = 0;
    for (uint32_t type : types)
    {
        ValueConstant& entry = constant->m_ValueArray[i];
        // Triggers draw from the bool counter, so for float, bool, trigger the trigger gets index
        // 1 and cannot collide with the bool at 0. Any other code of 10 or more falls back to
        // counter 0, which keeps the lookup inside the table.
        const uint32_t slot = type == kTriggerType ? kBoolType : type < 10 ? type : 0;
        entry = {100 + i, 0, type, next[slot]++};
        ++i;
    }
    return constant;
}

/// One value of every blended kind: a position, a quaternion, a scale, a float and an int.
struct Blend
{
    // Must stay declared before the constant: members are initialised in declaration order, and
    // the constant's initialiser already allocates from it.
    ChainedAllocator allocator;
    ValueArrayConstant* constant =
        MakeConstant({kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType}, allocator);

    // A fresh array on each call, holding the creation defaults: zeros, an identity quaternion and
    // a scale of 1. Tests rely on those defaults when they pass it on without filling it.
    ValueArray* Values() { return CreateValueArray(*constant, allocator); }
    // Sets the flag of all five blended kinds to the same value. Each call allocates a new mask,
    // so a test can let an operation modify one without affecting another.
    ValueArrayMask* Mask(bool value)
    {
        ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
        SetValueArrayMask(*mask, value);
        return mask;
    }
    // Index 0 is enough for each kind because the constant has exactly one entry of each. The
    // arguments are position, quaternion, scale, float and int, in that order.
    ValueArray* Values(float4 p, float4 q, float4 s, float f, int32_t n)
    {
        ValueArray* v = Values();
        v->m_PositionValues[0] = p;
        v->m_QuaternionValues[0] = q;
        v->m_ScaleValues[0] = s;
        v->m_FloatValues[0] = f;
        v->m_IntValues[0] = n;
        return v;
    }
};

// The sine and cosine of 45 degrees. A quarter turn uses half its angle in a quaternion, so its x
// and w are both this number.
const float kHalfSqrt2 = 0.70710678f;
const float4 kIdentity = {0, 0, 0, 1};
const float4 kQuarterTurnX = {kHalfSqrt2, 0, 0, kHalfSqrt2};

// A tolerance of 0 turns this into an exact comparison, which tests use where a value has to be
// copied or left alone rather than computed.
void ExpectNear(const float4& actual, double x, double y, double z, double w, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
    EXPECT_NEAR(actual.w, w, tolerance);
}

// Lets a test write the expected quaternion as the plain weighted sum and scales it to length 1
// here. The sign still counts: q and −q are the same rotation but do not both pass.
void ExpectNormalised(const float4& q, double x, double y, double z, double w)
{
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    ExpectNear(q, x / length, y / length, z / length, w / length);
}

// Includes the bool count on purpose: masks are expected to have none, so a stray bool slot would
// show up in the sum.
uint32_t MaskCountSum(const ValueArrayMask& m)
{
    return m.m_BoolCount + m.m_IntCount + m.m_FloatCount + m.m_PositionCount + m.m_QuaternionCount + m.m_ScaleCount;
}
} // namespace

TEST(KinevoValueArray, KindsTakeTheirSlotsAndDefaultsAndTriggersShareTheBools)
{
    KinevoAllocator allocator;
    // Nine entries: three go to the bools, one each to int, float, position, quaternion and scale,
    // and the code 2 is counted nowhere. The counts checked below therefore add up to 8, not 9.
    ValueArrayConstant* constant = MakeConstant(
        {kFloatType, kBoolType, kTriggerType, kIntType, kPositionType, kQuaternionType, kScaleType, 2, kBoolType},
        allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    EXPECT_EQ(values->m_BoolCount, 3u) << "bools and triggers, the unknown code nowhere";
    EXPECT_EQ(values->m_IntCount + values->m_FloatCount, 2u);
    EXPECT_EQ(values->m_PositionCount + values->m_QuaternionCount + values->m_ScaleCount, 3u);
    EXPECT_EQ(constant->m_ValueArray[2].m_Index, 1u) << "the trigger is the second bool";
    EXPECT_EQ(constant->m_ValueArray[8].m_Index, 2u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(values->m_BoolValues[i]);
    EXPECT_EQ(values->m_IntValues[0], 0);
    EXPECT_EQ(values->m_FloatValues[0], 0.0f);
    ExpectNear(values->m_PositionValues[0], 0, 0, 0, 0, 0);
    ExpectNear(values->m_QuaternionValues[0], 0, 0, 0, 1, 0);
    ExpectNear(values->m_ScaleValues[0], 1, 1, 1, 1, 0);
    // Four-float vectors have to start on a 16-byte boundary for aligned SSE loads and stores.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_PositionValues.Get()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_ScaleValues.Get()) % 16, 0u);

    // The same constant gives the mask no bool slot, although it lists three bools and triggers.
    // What remains is one flag for each of the five blended kinds, all clear at first.
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    EXPECT_EQ(mask->m_BoolCount, 0u);
    EXPECT_TRUE(mask->m_BoolValues.IsNull());
    EXPECT_EQ(MaskCountSum(*mask), 5u);
    EXPECT_FALSE(mask->m_QuaternionValues[0]);
    // Weights follow the mask's layout, without bools, and start at 0.
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant, allocator);
    EXPECT_EQ(weights->m_BoolCount, 0u);
    EXPECT_EQ(weights->m_IntCount + weights->m_FloatCount + weights->m_ScaleCount, 3u);
    EXPECT_EQ(weights->m_ScaleValues[0], 0.0f);
    DestroyValueArrayWeight(weights, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);

    // Empty, and only bools and triggers: every masked count 0 and no arrays.
    for (std::initializer_list<uint32_t> types : {std::initializer_list<uint32_t>{},
                                                  std::initializer_list<uint32_t>{kBoolType, kTriggerType}})
    {
        // The list converts to a vector here, so the first round makes a constant with no entries
        // at all.
        ValueArrayConstant* c = MakeConstant(types, allocator);
        ValueArray* v = CreateValueArray(*c, allocator);
        ValueArrayMask* m = CreateValueArrayMask(*c, allocator);
        ValueArrayWeight* w = CreateValueArrayWeight(*c, allocator);
        EXPECT_EQ(v->m_BoolCount, uint32_t(types.size()));
        // A kind with no values has a null pointer rather than an empty allocation, so code must
        // look at the count before it touches the data.
        EXPECT_EQ(v->m_BoolValues.IsNull(), types.size() == 0);
        EXPECT_EQ(MaskCountSum(*m), 0u);
        EXPECT_TRUE(m->m_IntValues.IsNull() && m->m_FloatValues.IsNull() && m->m_PositionValues.IsNull() &&
                    m->m_QuaternionValues.IsNull() && m->m_ScaleValues.IsNull());
        EXPECT_TRUE(w->m_IntValues.IsNull() && w->m_ScaleValues.IsNull());
        EXPECT_EQ(v->m_IntCount + v->m_FloatCount + v->m_PositionCount + v->m_QuaternionCount + v->m_ScaleCount, 0u);
        DestroyValueArrayWeight(w, allocator);
        DestroyValueArrayMask(m, allocator);
        DestroyValueArray(v, allocator);
        DestroyValueArrayConstant(c, allocator);
    }
    // Destroying null has to be harmless, so callers can clean up without testing each pointer
    // first.
    DestroyValueArray(nullptr, allocator);
    DestroyValueArrayMask(nullptr, allocator);
    DestroyValueArrayWeight(nullptr, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
}

TEST(KinevoValueArray, ConstantsAreMadeCopiedAndSearched)
{
    KinevoAllocator allocator;
    // Creating from a kind and a count gives entries of that one kind, indexed 0, 1, 2, with both
    // IDs 0 until the caller sets them.
    ValueArrayConstant* made = CreateValueArrayConstant(kQuaternionType, 3, allocator);
    ASSERT_EQ(made->m_ValueArrayCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(made->m_ValueArray[i].m_ID, 0u);
        EXPECT_EQ(made->m_ValueArray[i].m_TypeID, 0u);
        EXPECT_EQ(made->m_ValueArray[i].m_Type, uint32_t(kQuaternionType));
        EXPECT_EQ(made->m_ValueArray[i].m_Index, i);
    }
    made->m_ValueArray[1].m_ID = 7;
    made->m_ValueArray[2].m_ID = 7;
    // The count may be smaller than the source's and cuts the list short: the copy holds IDs 0 and
    // 7. It owns separate storage, so it can be destroyed independently of the original.
    ValueArrayConstant* copy = CopyValueArrayConstant(*made, 2, allocator);
    ASSERT_EQ(copy->m_ValueArrayCount, 2u);
    EXPECT_EQ(copy->m_ValueArray[1].m_ID, 7u);
    EXPECT_NE(copy->m_ValueArray.Get(), made->m_ValueArray.Get());
    ValueArrayConstant* none = CopyValueArrayConstant(*made, 0, allocator);
    EXPECT_EQ(none->m_ValueArrayCount, 0u);
    EXPECT_TRUE(none->m_ValueArray.IsNull());

    struct Case
    {
        const ValueArrayConstant* constant;
        uint32_t id;
        uint32_t expected;
    } cases[] = {
        {nullptr, 0, kNoValueIndex},
        {none, 0, kNoValueIndex},
        {made, 0, 0},      // IDs 0 7 7: the first match
        {made, 7, 1},      // a duplicate gives the first
        {copy, 7, 1},
        {made, 8, kNoValueIndex},
    };
    // A null constant and an empty one are valid arguments and give the same answer as an ID that
    // is not present.
    for (const Case& c : cases)
        EXPECT_EQ(FindValueIndex(c.constant, c.id), c.expected) << c.id;
    EXPECT_EQ(kNoValueIndex, 0xFFFFFFFFu);

    // Initialising with a count of 0 must also leave the array null, as creating and copying do.
    InitValueArrayConstant(*none, kFloatType, 0, allocator);
    EXPECT_TRUE(none->m_ValueArray.IsNull());
    DestroyValueArrayConstant(none, allocator);
    DestroyValueArrayConstant(copy, allocator);
    DestroyValueArrayConstant(made, allocator);
}

TEST(KinevoValueArray, CopiesTakeTheCommonPrefixAndTheMaskedCopyLeavesBools)
{
    ChainedAllocator allocator;
    ValueArrayConstant* small = MakeConstant({kBoolType, kIntType, kFloatType, kScaleType}, allocator);
    ValueArrayConstant* large = MakeConstant(
        {kBoolType, kBoolType, kIntType, kIntType, kFloatType, kFloatType, kScaleType, kScaleType}, allocator);
    ValueArray* from = CreateValueArray(*large, allocator);
    // The values at index 0 and index 1 differ for ints, floats and scales, and none equals a
    // creation default, so a copy from the wrong index or a missing copy is visible.
    for (uint32_t i = 0; i < 2; ++i)
    {
        from->m_BoolValues[i] = true;
        from->m_IntValues[i] = 10 + int32_t(i);
        from->m_FloatValues[i] = 20.0f + float(i);
        from->m_ScaleValues[i] = {30.0f + float(i), 0, 0, 0};
    }
    ValueArray* to = CreateValueArray(*small, allocator);
    // The number copied is the smaller count, taken separately for each kind: here 2 against 1
    // gives one bool, one int, one float and one scale. The source comes first in this call.
    CopyValueArray(*from, *to);
    EXPECT_TRUE(to->m_BoolValues[0]);
    EXPECT_EQ(to->m_IntValues[0], 10);
    EXPECT_EQ(to->m_FloatValues[0], 20.0f);
    EXPECT_EQ(to->m_ScaleValues[0].x, 30.0f);

    // Into the larger array only the first value of each kind lands.
    ValueArray* back = CreateValueArray(*large, allocator);
    // The second value of each kind has no source and keeps its creation default, which is why the
    // scale at index 1 still reads 1 and not 0.
    CopyValueArray(*to, *back);
    EXPECT_TRUE(back->m_BoolValues[0]);
    EXPECT_FALSE(back->m_BoolValues[1]);
    EXPECT_EQ(back->m_IntValues[1], 0);
    EXPECT_EQ(back->m_ScaleValues[1].x, 1.0f);

    // The masked copy: flagged values only, and never the bools.
    ValueArray* masked = CreateValueArray(*large, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*large, allocator);
    mask->m_IntValues[1] = true;
    mask->m_ScaleValues[0] = true;
    CopyValueArrayMasked(*from, *masked, *mask);
    EXPECT_FALSE(masked->m_BoolValues[0] || masked->m_BoolValues[1]);
    EXPECT_EQ(masked->m_IntValues[0], 0);
    EXPECT_EQ(masked->m_IntValues[1], 11);
    EXPECT_EQ(masked->m_FloatValues[0], 0.0f);
    EXPECT_EQ(masked->m_ScaleValues[0].x, 30.0f);
    EXPECT_EQ(masked->m_ScaleValues[1].x, 1.0f);

    // Inverting the mask and copying by it in one pass: the unflagged values are copied and
    // the mask ends inverted.
    ValueArray* finished = CreateValueArray(*large, allocator);
    // The flags are flipped before they steer the copy. Int 0 was clear, so it becomes set and
    // receives 10; int 1 was set, so it becomes clear and stays 0. A mask of values already
    // written thus fills in the ones that were not, and ends up marking those filled from the
    // source.
    InvertValueArrayMaskAndCopyMasked(*from, *finished, *mask);
    EXPECT_FALSE(finished->m_BoolValues[0]) << "never the bools";
    EXPECT_EQ(finished->m_IntValues[0], 10);
    EXPECT_EQ(finished->m_IntValues[1], 0);
    EXPECT_EQ(finished->m_FloatValues[0], 20.0f);
    EXPECT_EQ(finished->m_FloatValues[1], 21.0f);
    EXPECT_EQ(finished->m_ScaleValues[0].x, 1.0f);
    EXPECT_EQ(finished->m_ScaleValues[1].x, 31.0f);
    EXPECT_TRUE(mask->m_IntValues[0] && mask->m_FloatValues[0] && mask->m_FloatValues[1] && mask->m_ScaleValues[1]);
    EXPECT_FALSE(mask->m_IntValues[1] || mask->m_ScaleValues[0]);
}

TEST(KinevoValueArray, TheOnePassInvertAndCopyMatchesTheTwoStepsOverWholeWordsAndTails)
{
    // 19 floats and 10 positions: whole words of eight flags, all set or mixed, and tails.
    ChainedAllocator allocator;
    // Flags are one byte each, so eight fit a 64-bit word: 19 is two words and a tail of 3, and 10
    // is one word and a tail of 2.
    std::vector<uint32_t> kinds(19, kFloatType);
    kinds.insert(kinds.end(), 10, kPositionType);
    ValueArrayConstant* constant = MakeConstant(kinds, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    for (uint32_t i = 0; i < 19; ++i)
        defaults->m_FloatValues[i] = 100.0f + float(i);
    for (uint32_t i = 0; i < 10; ++i)
        defaults->m_PositionValues[i] = {200.0f + float(i), 0, 0, 0};
    ValueArray* oneCall = CreateValueArray(*constant, allocator);
    ValueArray* twoSteps = CreateValueArray(*constant, allocator);
    ValueArrayMask* oneMask = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* twoMask = CreateValueArrayMask(*constant, allocator);
    for (ValueArrayMask* mask : {oneMask, twoMask})
    {
        // Flags 0 to 7 are set, then only 9, 12, 15 and 18. The second word is therefore mixed,
        // and the tail of 16, 17 and 18 has just its last flag set.
        for (uint32_t i = 0; i < 19; ++i)
            mask->m_FloatValues[i] = i < 8 || i % 3 == 0; // a full word, then a mixed one and a tail
        for (uint32_t i = 0; i < 10; ++i)
            mask->m_PositionValues[i] = i != 9;
    }
    // The single call must leave both the values and the mask as the two separate steps do. In the
    // two-step form the inversion has to come first, since the copy reads the inverted flags.
    InvertValueArrayMaskAndCopyMasked(*defaults, *oneCall, *oneMask);
    InvertValueArrayMask(*twoMask);
    CopyValueArrayMasked(*defaults, *twoSteps, *twoMask);
    for (uint32_t i = 0; i < 19; ++i)
    {
        EXPECT_EQ(oneCall->m_FloatValues[i], twoSteps->m_FloatValues[i]) << "float " << i;
        EXPECT_EQ(oneMask->m_FloatValues[i], twoMask->m_FloatValues[i]) << "float " << i;
    }
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(oneCall->m_PositionValues[i].x, twoSteps->m_PositionValues[i].x) << "position " << i;
        EXPECT_EQ(oneMask->m_PositionValues[i], twoMask->m_PositionValues[i]) << "position " << i;
    }
    // Flag 17 started clear, so it is set by the inversion and the default 100 + 17 is copied.
    // These fixed numbers also guard against both routes being wrong in the same way.
    EXPECT_EQ(oneCall->m_FloatValues[17], 117.0f) << "an unwritten value of the tail";
    EXPECT_EQ(oneCall->m_PositionValues[9].x, 209.0f);
    EXPECT_EQ(oneCall->m_FloatValues[3], 0.0f) << "a written value stays";
}

TEST(KinevoValueArray, GatherAndScatterFollowTheMapWithinOneKind)
{
    ChainedAllocator allocator;
    // Source: float, bool, trigger, quaternion. Destination: quaternion, trigger, float, bool.
    ValueArrayConstant* source = MakeConstant({kFloatType, kBoolType, kTriggerType, kQuaternionType}, allocator);
    // The two constants order their kinds differently, so entry numbers and slot indices do not
    // agree. In the destination the trigger has bool slot 0 and the bool has slot 1, the reverse
    // of the source.
    ValueArrayConstant* destination = MakeConstant({kQuaternionType, kTriggerType, kFloatType, kBoolType}, allocator);
    ValueArray* values = CreateValueArray(*source, allocator);
    values->m_FloatValues[0] = 2.5f;
    // Both source bools are true while fresh destinations hold false, so a copy that should have
    // been skipped cannot go unnoticed.
    values->m_BoolValues[0] = true;
    values->m_BoolValues[1] = true;
    values->m_QuaternionValues[0] = kQuarterTurnX;

    {
        // Destination 1 (trigger) maps to the source bool: kinds differ, skipped.
        const int32_t map[] = {3, 1, 0, -1};
        ValueArray* out = CreateValueArray(*destination, allocator);
        GatherValueArray(*source, *values, *destination, *out, map);
        ExpectNear(out->m_QuaternionValues[0], kHalfSqrt2, 0, 0, kHalfSqrt2, 0);
        EXPECT_FALSE(out->m_BoolValues[0]) << "a bool is not a trigger";
        EXPECT_EQ(out->m_FloatValues[0], 2.5f);
        EXPECT_FALSE(out->m_BoolValues[1]) << "no counterpart";
    }
    {
        // Source trigger (entry 2, bool slot 1) to the destination trigger (entry 1, bool slot 0).
        const int32_t map[] = {2, -1, 1, 0};
        ValueArray* out = CreateValueArray(*destination, allocator);
        ScatterValueArray(*source, *values, *destination, *out, map);
        EXPECT_EQ(out->m_FloatValues[0], 2.5f);
        EXPECT_FALSE(out->m_BoolValues[1]) << "source bool to the destination trigger: skipped";
        EXPECT_TRUE(out->m_BoolValues[0]);
        ExpectNear(out->m_QuaternionValues[0], kHalfSqrt2, 0, 0, kHalfSqrt2, 0);
    }
}

TEST(KinevoValueArray, MaskOperationsWorkOnTheFiveMaskedKinds)
{
    Blend b;
    ValueArrayMask* a = b.Mask(true);
    for (bool flag : {a->m_IntValues[0], a->m_FloatValues[0], a->m_PositionValues[0], a->m_QuaternionValues[0],
                      a->m_ScaleValues[0]})
        EXPECT_TRUE(flag);
    ValueArrayMask* other = b.Mask(false);
    other->m_FloatValues[0] = true;
    other->m_ScaleValues[0] = true;
    // The result goes into the first mask and the second is only read. Only the float and scale
    // flags are set in both, so only they survive.
    AndValueArrayMask(*a, *other);
    EXPECT_FALSE(a->m_IntValues[0] || a->m_PositionValues[0] || a->m_QuaternionValues[0]);
    EXPECT_TRUE(a->m_FloatValues[0] && a->m_ScaleValues[0]);
    InvertValueArrayMask(*a);
    EXPECT_TRUE(a->m_IntValues[0] && a->m_PositionValues[0] && a->m_QuaternionValues[0]);
    EXPECT_FALSE(a->m_FloatValues[0] || a->m_ScaleValues[0]);
    // The destination comes first here, unlike in CopyValueArray and CopyValueArrayMasked, where
    // the source does. Swapping the arguments would compile and overwrite the wrong mask.
    CopyValueArrayMask(*a, *other);
    EXPECT_FALSE(a->m_IntValues[0]);
    EXPECT_TRUE(a->m_ScaleValues[0]);
    ClearValueArrayMask(*a);
    EXPECT_FALSE(a->m_FloatValues[0] || a->m_ScaleValues[0]);

    ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
    SetValueArrayWeight(*weights, 0.75f);
    for (float w : {weights->m_IntValues[0], weights->m_FloatValues[0], weights->m_PositionValues[0],
                    weights->m_QuaternionValues[0], weights->m_ScaleValues[0]})
        EXPECT_EQ(w, 0.75f);
}

TEST(KinevoValueArray, MaskOperationsAgreeFlagByFlagOverWholeWordsAndTails)
{
    ChainedAllocator allocator;
    // Nineteen flags make two words of eight and a tail of three, so both the word-wide path and
    // the single-flag remainder are compared with a plain loop.
    ValueArrayConstant* constant = MakeConstant(std::vector<uint32_t>(19, kFloatType), allocator);
    ValueArrayMask* a = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* b = CreateValueArrayMask(*constant, allocator);
    bool expected[19];
    for (uint32_t i = 0; i < 19; ++i)
    {
        // Even numbers and multiples of three meet at 0, 6, 12 and 18, which puts a surviving flag
        // in each word and in the tail.
        a->m_FloatValues[i] = i % 2 == 0;
        b->m_FloatValues[i] = i % 3 == 0;
        expected[i] = i % 2 == 0 && i % 3 == 0;
    }
    // Captures by reference, so each call compares the mask with the expectation as both stand at
    // that step.
    const auto expect = [&](const char* step) {
        for (uint32_t i = 0; i < 19; ++i)
            EXPECT_EQ(a->m_FloatValues[i], expected[i]) << step << " flag " << i;
    };
    AndValueArrayMask(*a, *b);
    expect("and");
    InvertValueArrayMask(*a);
    for (bool& flag : expected)
        flag = !flag;
    expect("invert");
    CopyValueArrayMask(*a, *b);
    for (uint32_t i = 0; i < 19; ++i)
        expected[i] = b->m_FloatValues[i];
    expect("copy");
}

TEST(KinevoValueArray, AnIntKeepsTheInputOfTheStrictlyLargestWeight)
{
    Blend b;
    ValueArray* acc = b.Values(kIdentity, kIdentity, {1, 1, 1, 1}, 0, 99);
    ValueArrayMask* touched = b.Mask(false);
    ValueArrayMask* all = b.Mask(true);
    ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
    // If the stale 5 were kept, no step could exceed it and the int would stay at 99. A clear
    // touched flag marks the weight and value as not yet meaningful.
    SetValueArrayWeight(*weights, 5.0f); // stale weights: the first touch resets them

    struct Step
    {
        int32_t value;
        float weight;
        // The second step ties at 0.25 and loses, so the earlier input wins a tie. The third is
        // larger and takes over, and the fourth at 0.1 changes nothing.
        int32_t expected;
    } steps[] = {{1, 0.25f, 1}, {2, 0.25f, 1}, {3, 0.5f, 3}, {4, 0.1f, 3}};
    for (const Step& s : steps)
    {
        ValueArray* input = b.Values(kIdentity, kIdentity, {1, 1, 1, 1}, 0, s.value);
        AccumulateValueArray(*acc, *weights, *touched, *input, *all, s.weight);
        EXPECT_EQ(acc->m_IntValues[0], s.expected) << s.value;
    }
    // For an int the stored weight is the largest seen, not the sum, which would be 1.1 here.
    EXPECT_EQ(weights->m_IntValues[0], 0.5f);
    EXPECT_TRUE(touched->m_IntValues[0]);

    // An input whose flag is clear changes nothing.
    ValueArrayMask* none = b.Mask(false);
    // The weight of 0.9 passed with this input beats the stored 0.5, so only the clear flag can
    // keep the 9 out.
    ValueArray* ignored = b.Values({9, 9, 9, 9}, kIdentity, {9, 9, 9, 9}, 9, 9);
    AccumulateValueArray(*acc, *weights, *touched, *ignored, *none, 0.9f);
    EXPECT_EQ(acc->m_IntValues[0], 3);
}

TEST(KinevoValueArray, FinishFillsFromTheDefaultsOnlyBelowFullWeight)
{
    Blend b;
    ValueArray* defaults = b.Values({1, 1, 1, 0}, kIdentity, {2, 2, 2, 2}, 1, 7);
    ValueArrayMask* all = b.Mask(true);
    // At full weight or more the defaults take no part, and the sum is not divided by the weight
    // either: the float stays 6 at 1.5. Normalising the quaternion is a separate step that happens
    // regardless.
    for (const float weight : {1.0f, 1.5f})
    {
        ValueArray* acc = b.Values({4, 0, 0, 0}, {0, 0, 0, 2}, {3, 3, 3, 3}, 6, 5);
        ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
        SetValueArrayWeight(*weights, weight);
        FinishValueArray(*acc, *all, *weights, defaults);
        ExpectNear(acc->m_PositionValues[0], 4, 0, 0, 0, 0);
        ExpectNear(acc->m_ScaleValues[0], 3, 3, 3, 3, 0);
        EXPECT_EQ(acc->m_FloatValues[0], 6.0f);
        EXPECT_EQ(acc->m_IntValues[0], 5);
        ExpectNear(acc->m_QuaternionValues[0], 0, 0, 0, 1); // still normalised
    }

    // Without defaults a light blend only normalises; an untouched value keeps what it holds.
    ValueArray* acc = b.Values({4, 0, 0, 0}, {0, 3, 0, 0}, {3, 3, 3, 3}, 6, 5);
    ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
    // With no defaults the missing 0.75 is simply left missing. The position stays 4 and is not
    // scaled up to 16.
    SetValueArrayWeight(*weights, 0.25f);
    FinishValueArray(*acc, *all, *weights, nullptr);
    ExpectNear(acc->m_PositionValues[0], 4, 0, 0, 0, 0);
    EXPECT_EQ(acc->m_FloatValues[0], 6.0f);
    ExpectNear(acc->m_QuaternionValues[0], 0, 1, 0, 0);
    ValueArrayMask* none = b.Mask(false);
    ValueArray* untouched = b.Values({4, 0, 0, 0}, {0, 3, 0, 0}, {3, 3, 3, 3}, 6, 5);
    // A clear touched flag skips the value altogether, even though the weight is below 1 and
    // defaults are given: the quaternion keeps its length of 3.
    FinishValueArray(*untouched, *none, *weights, defaults);
    ExpectNear(untouched->m_QuaternionValues[0], 0, 3, 0, 0, 0);
    EXPECT_EQ(untouched->m_FloatValues[0], 6.0f);
}

TEST(KinevoValueArray, BlendCasesGivePinnedResults)
{
    const double s = std::sqrt(0.5);
    // Two inputs at 0.25 and 0.5 over the defaults: the missing quarter comes from them.
    {
        Blend b;
        ValueArray* defaults = b.Values({1, 1, 1, 0}, kIdentity, {1, 1, 1, 1}, 1, 0);
        // This array starts with a scale of 1, but the first touch replaces it rather than adding
        // to it. Otherwise the scale below would come out as 3.75 and not 2.75.
        ValueArray* acc = b.Values();
        ValueArrayMask* touched = b.Mask(false);
        ValueArrayMask* all = b.Mask(true);
        ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
        ValueArray* first = b.Values({4, 0, 0, 0}, kQuarterTurnX, {2, 2, 2, 2}, 4, 1);
        ValueArray* second = b.Values({8, 4, 0, 0}, kIdentity, {4, 4, 4, 4}, 8, 2);
        AccumulateValueArray(*acc, *weights, *touched, *first, *all, 0.25f);
        AccumulateValueArray(*acc, *weights, *touched, *second, *all, 0.5f);
        EXPECT_EQ(weights->m_FloatValues[0], 0.75f);
        FinishValueArray(*acc, *touched, *weights, defaults);
        // For x: 0.25 × 4 + 0.5 × 8 + 0.25 × 1 = 5.25. The last term is the default filling the
        // quarter of weight that no input supplied.
        ExpectNear(acc->m_PositionValues[0], 5.25, 2.25, 0.25, 0);
        ExpectNear(acc->m_ScaleValues[0], 2.75, 2.75, 2.75, 2.75);
        EXPECT_NEAR(acc->m_FloatValues[0], 5.25, 1e-6);
        // The int comes from the input at 0.5, the larger of the two weights; ints are chosen, not
        // mixed.
        EXPECT_EQ(acc->m_IntValues[0], 2);
        // The quarter turn contributes 0.25 × s to x and to w, while the second input and the
        // default are both identity and add 0.5 + 0.25 to w.
        ExpectNormalised(acc->m_QuaternionValues[0], 0.25 * s, 0, 0, 0.25 * s + 0.75);
    }
    // q at 0.25 then −q at 0.75: aligned to the sum, so nothing cancels, and the first
    // input keeps its sign (all lanes negative included: its dot with zero is −0).
    for (const float4 q : {float4{0.6f, 0, 0, 0.8f}, float4{-0.5f, -0.5f, -0.5f, -0.5f}})
    {
        Blend b;
        ValueArray* acc = b.Values();
        ValueArrayMask* touched = b.Mask(false);
        ValueArrayMask* all = b.Mask(true);
        ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
        const float4 minusQ = {-q.x, -q.y, -q.z, -q.w};
        AccumulateValueArray(*acc, *weights, *touched, *b.Values({}, q, {}, 0, 0), *all, 0.25f);
        // The sum so far is 0.25q and its dot with −q is negative, so the input is flipped and the
        // sum becomes q. Without the flip it would be 0.25q − 0.75q = −0.5q.
        AccumulateValueArray(*acc, *weights, *touched, *b.Values({}, minusQ, {}, 0, 0), *all, 0.75f);
        ExpectNear(acc->m_QuaternionValues[0], q.x, q.y, q.z, q.w);
        FinishValueArray(*acc, *touched, *weights, nullptr);
        ExpectNear(acc->m_QuaternionValues[0], q.x, q.y, q.z, q.w);
    }
    // An additive layer at 0.3 over a base the layer below wrote.
    {
        Blend b;
        ValueArray* defaults = b.Values();
        ValueArray* out = b.Values({1, 2, 3, 0}, kIdentity, {1, 1, 1, 1}, 10, 4);
        ValueArray* layer = b.Values({10, 0, 0, 0}, kQuarterTurnX, {2, 2, 2, 2}, 5, 8);
        // With the still-default flags clear, the base is what the output already holds, not the
        // defaults.
        ValueArrayMask* stillDefault = b.Mask(false);
        BlendValueArrayLayer(*defaults, *layer, *b.Mask(true), true, *out, *stillDefault, 0.3f);
        // Additive values are scaled by the weight and added to the base: 1 + 0.3 × 10 = 4 for the
        // position, 10 + 0.3 × 5 = 11.5 for the float.
        ExpectNear(out->m_PositionValues[0], 4, 2, 3, 0);
        ExpectNear(out->m_ScaleValues[0], 1.6, 1.6, 1.6, 1.6);
        EXPECT_NEAR(out->m_FloatValues[0], 11.5, 1e-6);
        EXPECT_EQ(out->m_IntValues[0], 4) << "0.3 does not switch an int";
        // The weight scales only x, y and z of the added rotation and leaves w, and the result is
        // then compared at unit length. The angle is therefore 2 × atan(0.3), about 33 degrees,
        // and not exactly 0.3 of 90.
        ExpectNormalised(out->m_QuaternionValues[0], 0.3 * s, 0, 0, s);
    }
    // The loop difference at 0.5: half of the rotation and offset between end and start.
    {
        Blend b;
        ValueArray* start = b.Values({0, 0, 0, 0}, kIdentity, {1, 1, 1, 1}, 1, 0);
        ValueArray* stop = b.Values({2, 4, 0, 0}, kQuarterTurnX, {3, 1, 1, 1}, 5, 0);
        ValueArray* out = b.Values({1, 1, 1, 0}, kIdentity, {1, 1, 1, 1}, 1, 6);
        // The end pose is passed before the start pose. Each value gains half of end minus start:
        // y goes from 1 to 1 + 0.5 × 4 = 3 and the float from 1 to 1 + 0.5 × 4 = 3.
        AddValueArrayDifference(*stop, *start, *out, *b.Mask(true), 0.5f);
        ExpectNear(out->m_PositionValues[0], 2, 3, 1, 0);
        ExpectNear(out->m_ScaleValues[0], 2, 1, 1, 1);
        EXPECT_NEAR(out->m_FloatValues[0], 3, 1e-6);
        EXPECT_EQ(out->m_IntValues[0], 6);
        // The rotation is weighted like an additive layer's, through x, y and z alone, so 0.5 of a
        // quarter turn is about 53 degrees rather than 45.
        ExpectNormalised(out->m_QuaternionValues[0], 0.5 * s, 0, 0, s);
    }
}

TEST(KinevoValueArray, LayerWeightsAtTheThresholds)
{
    Blend b;
    ValueArray* defaults = b.Values({0, 0, 0, 0}, kIdentity, {1, 1, 1, 1}, 0, 7);
    ValueArray* layer = b.Values({2, 0, 0, 0}, {0, 0, 0, 2}, {3, 3, 3, 3}, 4, 9);

    // 0.5 does not switch an int: it stays, or takes the default while still default.
    for (const bool fresh : {false, true})
    {
        ValueArray* out = b.Values({1, 0, 0, 0}, kIdentity, {1, 1, 1, 1}, 1, 5);
        ValueArrayMask* stillDefault = b.Mask(fresh);
        BlendValueArrayLayer(*defaults, *layer, *b.Mask(true), false, *out, *stillDefault, 0.5f);
        // In neither case does the layer's 9 get in, because the weight has to exceed one half. A
        // value that is still default must nevertheless be written with the default 7, since the
        // output holds an older 5.
        EXPECT_EQ(out->m_IntValues[0], fresh ? 7 : 5);
        // Blending clears the flag even for the int that only took its default, so a later layer
        // treats the output as its base.
        EXPECT_FALSE(stillDefault->m_IntValues[0] || stillDefault->m_PositionValues[0]);
        // From the default, 0 + 0.5 × (2 − 0) = 1; from the written value, 1 + 0.5 × (2 − 1) =
        // 1.5.
        EXPECT_EQ(out->m_PositionValues[0].x, fresh ? 1.0f : 1.5f) << "base: default or what was written";
    }
    // Exactly 1, not additive: a plain copy, the quaternion as the layer holds it.
    ValueArray* out = b.Values({1, 0, 0, 0}, kIdentity, {1, 1, 1, 1}, 1, 5);
    ValueArrayMask* stillDefault = b.Mask(true);
    BlendValueArrayLayer(*defaults, *layer, *b.Mask(true), false, *out, *stillDefault, 1.0f);
    ExpectNear(out->m_PositionValues[0], 2, 0, 0, 0, 0);
    // The layer's quaternion has length 2 on purpose: a normalising or mixing path would turn it
    // into 1.
    ExpectNear(out->m_QuaternionValues[0], 0, 0, 0, 2, 0);
    ExpectNear(out->m_ScaleValues[0], 3, 3, 3, 3, 0);
    EXPECT_EQ(out->m_FloatValues[0], 4.0f);
    EXPECT_EQ(out->m_IntValues[0], 9);

    // The layer's mask: a clear flag leaves the value and its still-default flag alone.
    ValueArray* kept = b.Values({1, 0, 0, 0}, kIdentity, {1, 1, 1, 1}, 1, 5);
    ValueArrayMask* keptDefault = b.Mask(true);
    BlendValueArrayLayer(*defaults, *layer, *b.Mask(false), false, *kept, *keptDefault, 1.0f);
    EXPECT_EQ(kept->m_IntValues[0], 5);
    EXPECT_EQ(kept->m_FloatValues[0], 1.0f);
    // The flag must survive so that a later layer still starts from the default for this value.
    EXPECT_TRUE(keptDefault->m_FloatValues[0]);

    // Below 1, not additive: the quaternion is aligned to the base and normalised.
    ValueArray* partial = b.Values({}, kIdentity, {1, 1, 1, 1}, 1, 5);
    ValueArray* flipped = b.Values({}, {-kHalfSqrt2, 0, 0, -kHalfSqrt2}, {1, 1, 1, 1}, 3, 9);
    // The layer's quaternion is the negated quarter turn, whose dot with the identity base is
    // negative. It is flipped before mixing, so the halves add up to (0.5 × s, 0, 0, 0.5 + 0.5 ×
    // s) instead of partly cancelling.
    BlendValueArrayLayer(*defaults, *flipped, *b.Mask(true), false, *partial, *b.Mask(false), 0.5f);
    const double s = std::sqrt(0.5);
    ExpectNormalised(partial->m_QuaternionValues[0], 0.5 * s, 0, 0, 0.5 + 0.5 * s);
    EXPECT_EQ(partial->m_FloatValues[0], 2.0f);
}

TEST(KinevoValueArray, AWholeLayerBlendsAsAFlaggedOneThatMarksEveryValue)
{
    ChainedAllocator allocator;
    std::vector<uint32_t> types(6, kFloatType);
    for (const uint32_t type : {kPositionType, kQuaternionType, kScaleType, kIntType})
        types.insert(types.end(), {type, type});
    const ValueArrayConstant* constant = MakeConstant(types, allocator);
    // Different seeds give unrelated poses, with quaternions of mixed sign and not of unit length,
    // so alignment and normalisation both have work to do.
    const auto values = [&](float seed) {
        ValueArray* v = CreateValueArray(*constant, allocator);
        for (uint32_t i = 0; i < v->m_FloatCount; ++i)
            v->m_FloatValues[i] = std::sin(seed + float(i));
        for (uint32_t i = 0; i < 2; ++i)
        {
            const float a = seed + 0.7f * float(i);
            v->m_PositionValues[i] = {std::sin(a), std::cos(a), a, 0};
            v->m_QuaternionValues[i] = {std::sin(a), std::cos(2 * a), std::sin(3 * a), std::cos(a)};
            v->m_ScaleValues[i] = {a, 1, std::cos(a), 1};
            v->m_IntValues[i] = int32_t(seed * 10) + int32_t(i);
        }
        return v;
    };
    const ValueArray* defaults = values(1);
    const ValueArray* layer = values(2);
    const ValueArray* below = values(-3);
    ValueArrayMask* every = CreateValueArrayMask(*constant, allocator);
    SetValueArrayMask(*every, true);
    ValueArrayMask* stillDefault = CreateValueArrayMask(*constant, allocator);
    ValueArray* flagged = values(0);
    ValueArray* whole = values(0);
    // Compares bytes, not numbers, so the two routes must agree to the last bit, including the
    // sign of a zero.
    const auto same = [](const auto& a, const auto& b, uint32_t count) {
        return std::memcmp(a.Get(), b.Get(), count * sizeof(a[0])) == 0;
    };
    // The weights lie on both sides of the int threshold at one half and of the plain copy at 1,
    // and include the two limits themselves.
    for (const float weight : {0.3f, 0.5f, 0.7f, 1.0f, 1.5f})
        for (const bool additive : {false, true})
            for (const bool overDefaults : {false, true})
            {
                SCOPED_TRACE(testing::Message() << weight << " additive " << additive << " over the defaults "
                                                << overDefaults);
                // Both outputs are blended in place, so each round has to start again from the
                // same pose.
                CopyValueArray(*below, *flagged);
                CopyValueArray(*below, *whole);
                // The flagged blend clears these flags as it goes, so they need setting again each
                // round. The whole-layer call takes the same information as a single bool.
                SetValueArrayMask(*stillDefault, overDefaults);
                BlendValueArrayLayer(*defaults, *layer, *every, additive, *flagged, *stillDefault, weight);
                BlendWholeValueArrayLayer(*defaults, *layer, additive, overDefaults, *whole, weight);
                EXPECT_TRUE(same(whole->m_FloatValues, flagged->m_FloatValues, 6));
                EXPECT_TRUE(same(whole->m_PositionValues, flagged->m_PositionValues, 2));
                EXPECT_TRUE(same(whole->m_QuaternionValues, flagged->m_QuaternionValues, 2));
                EXPECT_TRUE(same(whole->m_ScaleValues, flagged->m_ScaleValues, 2));
                EXPECT_TRUE(same(whole->m_IntValues, flagged->m_IntValues, 2));
                // Guards against both routes doing nothing, which the comparisons above would
                // accept.
                EXPECT_NE(whole->m_FloatValues[0], below->m_FloatValues[0]);
            }
}

TEST(KinevoValueArray, AMaskIsFullOnlyWithEveryFlagOfEveryMaskedKindSet)
{
    ChainedAllocator allocator;
    // Slots shorter than a word, of whole words, and with a tail.
    for (const uint32_t count : {1u, 7u, 8u, 9u, 16u, 21u})
    {
        // Only floats are created, so the other kinds have no flags and cannot affect the answer.
        ValueArrayMask* mask = CreateValueArrayMask(*CreateValueArrayConstant(kFloatType, count, allocator), allocator);
        SetValueArrayMask(*mask, true);
        EXPECT_TRUE(IsValueArrayMaskFull(*mask)) << count;
        // Clears one flag at a time and restores it, so a position missed by the word-wide test or
        // by the tail is found by its number.
        for (uint32_t i = 0; i < count; ++i)
        {
            mask->m_FloatValues[i] = false;
            EXPECT_FALSE(IsValueArrayMaskFull(*mask)) << count << " flag " << i;
            mask->m_FloatValues[i] = true;
        }
    }
    Blend b;
    ValueArrayMask* mask = b.Mask(true);
    EXPECT_TRUE(IsValueArrayMaskFull(*mask));
    // One kind is cleared at a time while the other four stay set, so leaving a kind out of the
    // check would fail here.
    for (OffsetPtr<bool>* slot : {&mask->m_IntValues, &mask->m_FloatValues, &mask->m_PositionValues,
                                  &mask->m_QuaternionValues, &mask->m_ScaleValues})
    {
        (*slot)[0] = false;
        EXPECT_FALSE(IsValueArrayMaskFull(*mask));
        (*slot)[0] = true;
    }
    const ValueArrayConstant* empty = CreateValueArrayConstant(kFloatType, 0, b.allocator);
    // With no flags there is none that could be clear, so an empty mask counts as full.
    EXPECT_TRUE(IsValueArrayMaskFull(*CreateValueArrayMask(*empty, b.allocator))) << "no values";
}

TEST(KinevoValueArray, AnAdditiveQuaternionIsNotRenormalised)
{
    Blend b;
    ValueArray* defaults = b.Values();
    ValueArray* out = b.Values({}, {0, 0, 0, 2}, {1, 1, 1, 1}, 0, 0);
    ValueArray* layer = b.Values({}, kQuarterTurnX, {}, 0, 0);
    BlendValueArrayLayer(*defaults, *layer, *b.Mask(true), true, *out, *b.Mask(false), 1.0f);
    // The base has length 2, and multiplying it by a unit quarter turn keeps that length: x and w
    // are 2 × s. Normalising would have halved both.
    ExpectNear(out->m_QuaternionValues[0], 2 * std::sqrt(0.5), 0, 0, 2 * std::sqrt(0.5));
}

TEST(KinevoValueArray, SubtractingTheReferenceLeavesDifferences)
{
    Blend b;
    ValueArray* reference = b.Values({1, 2, 3, 0}, kQuarterTurnX, {1, 1, 1, 1}, 2, 4);
    ValueArray* values = b.Values({2, 2, 2, 0}, kQuarterTurnX, {3, 3, 3, 3}, 5, 8);
    // The arrays are changed in place: values become values minus reference, and the reference is
    // only read. This is the form an additive layer adds to its base.
    SubtractValueArrayReference(*reference, *values, *b.Mask(true));
    ExpectNear(values->m_PositionValues[0], 1, 0, -1, 0);
    // Rotations are divided rather than subtracted, so equal rotations leave the identity and not
    // zero.
    ExpectNear(values->m_QuaternionValues[0], 0, 0, 0, 1);
    ExpectNear(values->m_ScaleValues[0], 2, 2, 2, 2);
    EXPECT_EQ(values->m_FloatValues[0], 3.0f);
    EXPECT_EQ(values->m_IntValues[0], 8) << "ints are not differences";
    ValueArray* unmasked = b.Values({2, 2, 2, 0}, kIdentity, {3, 3, 3, 3}, 5, 8);
    SubtractValueArrayReference(*reference, *unmasked, *b.Mask(false));
    EXPECT_EQ(unmasked->m_FloatValues[0], 5.0f);
}

namespace
{
/// The same normalisation written out lane by lane: the pairwise dot of the vector code, the
/// hardware estimate, two Newton steps, the estimate alone for a zero dot.
float4 PlainNormalise(const float4& q)
{
    // The brackets matter: float addition is not associative, and another grouping could change
    // the last bit and fail the byte comparison.
    const float d = (q.x * q.x + q.y * q.y) + (q.z * q.z + q.w * q.w);
    // The estimate is taken from the processor at run time and not stored as a constant, because
    // its exact bits may differ between processors.
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(d)));
    float y = estimate;
    // A Newton step for 1/√d. With d = 4 and y = 0.49 it gives 0.49 × (1.5 − 2 × 0.2401) ≈ 0.4997,
    // close to the true 0.5. The order of the multiplications is part of the bit-exact result.
    y = y * (1.5f - (0.5f * d) * (y * y));
    y = y * (1.5f - (0.5f * d) * (y * y));
    // For a dot of 0 the estimate is infinite, and the Newton step would multiply 0 by infinity
    // and give NaN.
    const float factor = d == 0.0f ? estimate : y;
    return {q.x * factor, q.y * factor, q.z * factor, q.w * factor};
}
} // namespace

TEST(KinevoValueArray, NormalisingIsBitExactWithTheEstimateAndTwoNewtonSteps)
{
    // The lengths range from about 0.002 to 1e18. The square of the largest, 1e36, still fits a
    // float.
    const float4 inputs[] = {{0.1f, 0.2f, 0.3f, 0.9f}, {3, -4, 12, 0.5f},     {1e-3f, 0, 0, 2e-3f},
                             {-0.5f, -0.5f, -0.5f, -0.5f}, {1e18f, 1, 0, 0}};
    for (const float4& q : inputs)
    {
        float4 got;
        math::Store(got, math::NormalizeQuaternion(math::Load(q)));
        const float4 expected = PlainNormalise(q);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float4)), 0) << q.x << " " << q.w;
    }
    // A dot that underflows to 0 keeps the bare estimate: an infinite factor, where the
    // refined one would be NaN.
    float4 tiny;
    // The square 1e-60 is far below the smallest float, so the dot is exactly 0 although the input
    // is not. Only x is checked, since the zero lanes times infinity are NaN.
    math::Store(tiny, math::NormalizeQuaternion(math::Load(float4{1e-30f, 0, 0, 0})));
    EXPECT_TRUE(std::isinf(tiny.x) && tiny.x > 0);

    // The blend's own normalisation is the same one.
    Blend b;
    ValueArray* acc = b.Values({}, {0.1f, 0.2f, 0.3f, 0.9f}, {}, 0, 0);
    ValueArrayWeight* weights = CreateValueArrayWeight(*b.constant, b.allocator);
    // At weight 1 nothing is filled in, so the quaternion reaches the normalisation with the bits
    // it was given.
    SetValueArrayWeight(*weights, 1);
    FinishValueArray(*acc, *b.Mask(true), *weights, nullptr);
    const float4 expected = PlainNormalise({0.1f, 0.2f, 0.3f, 0.9f});
    EXPECT_EQ(std::memcmp(&acc->m_QuaternionValues[0], &expected, sizeof(float4)), 0);
}
