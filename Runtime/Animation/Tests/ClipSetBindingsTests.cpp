/*
 * Builds binding sets from small made-up clips and checks how their curves are merged into shared
 * slots. A set holds one slot list for all its clips, plus per-clip maps from slot to curve index,
 * where -1 means that the clip has no such curve. Tests call Build first and then read the result
 * through the returned set, Maps and Value, which all look at m_Set. The expected numbers follow
 * from the order of the curves in each clip and from the sorted order of the slots.
 */
#include "Runtime/Animation/Binding/ClipSetBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Tests/KinevoBindingWorld.h"

using namespace kinevo;
using namespace kinevobinding;

namespace
{
// Slot order does not follow the order in a clip: the tests expect kLeg's transform slot before
// kArm's when both vary.
const uint32_t kArm = Hash("Body/Arm");
const uint32_t kLeg = Hash("Body/Leg");

// Holds the one set under test. Build overwrites m_Set without freeing it, so a test that builds
// repeatedly must destroy the previous set first.
class ClipSetBindingsTest : public KinevoBindingTest
{
protected:
    void TearDown() override
    {
        // The set goes back to the base class's allocator before the base is torn down. m_Set can
        // be null here, as after the test that destroys its sets in a loop.
        DestroyClipSetBindings(m_Set, m_Allocator);
        KinevoBindingTest::TearDown();
    }
    ClipSetBindings& Build(std::initializer_list<AnimationClip*> clips, const ControllerConstant* controller = nullptr)
    {
        // Copied to a vector because an initializer list gives only const access to its elements,
        // while the calls below receive a pointer to mutable ones.
        std::vector<AnimationClip*> list(clips);
        m_Set = controller ? ApplyLayerMasks(controller, list.data(), uint32_t(list.size()), m_Allocator)
                           : CreateClipSetBindingsForClips(list.data(), uint32_t(list.size()), m_Allocator);
        EXPECT_NE(m_Set, nullptr);
        return *m_Set;
    }
    const ClipValueBinding& Maps(int clip) { return m_Set->clipSet->m_Entries[clip].m_Binding; }
    // One index runs over all kinds of slot: floats first, then references, then transforms, as
    // the slot type test shows.
    const ValueConstant& Value(uint32_t i) { return GetClipSetValueConstant(*m_Set)->m_ValueArray[i]; }

    ClipSetBindings* m_Set = nullptr;
};
} // namespace

TEST_F(ClipSetBindingsTest, QuaternionAndEulerCurvesOnOnePathShareOneRotationSlot)
{
    // Position takes three curves and a quaternion four, hence 7; Euler angles take three. The 10
    // + 3 given to the Euler curve comes back below as rotation order 3.
    AnimationClip& quaternion = MakeClip({TransformCurve(kLeg, 1), TransformCurve(kArm, 2)}, 7);
    AnimationClip& euler = MakeClip({TransformCurve(kArm, 4, 10 + 3)}, 3);
    ClipSetBindings& set = Build({&quaternion, &euler});

    ASSERT_EQ(set.transformBindingCount, 2u);
    EXPECT_EQ(set.varyingTransformCount, 2u);
    EXPECT_EQ(set.transformBindings[1].path, kArm);
    EXPECT_EQ(set.transformBindings[1].channel, 2u) << "the first clip's binding names the entry";
    ASSERT_EQ(Maps(0).m_QuaternionCount, 1u);
    EXPECT_EQ(Maps(0).m_QuaternionIndex[0], 3) << "after the three position curves";
    // A clip fills either the quaternion or the Euler index of a shared rotation slot, and the
    // other stays -1.
    EXPECT_EQ(Maps(0).m_EulerIndex[0], -1);
    EXPECT_EQ(Maps(0).m_PositionIndex[0], 0);
    EXPECT_EQ(Maps(1).m_QuaternionIndex[0], -1);
    EXPECT_EQ(Maps(1).m_EulerIndex[0], 0);
    EXPECT_EQ(Maps(1).m_RotationOrder[0], 3u);
    EXPECT_EQ(Maps(1).m_PositionIndex[0], -1) << "the second clip lacks the position";
    // The shared slot is typed as a quaternion even though the second clip stores Euler angles for
    // it.
    EXPECT_EQ(Value(1).m_Type, kQuaternionType);
    EXPECT_EQ(Value(1).m_ID, kArm);
}

TEST_F(ClipSetBindingsTest, TransformChannelsConstantAtOneValueInEveryClipGoLast)
{
    struct Case
    {
        const char* name;
        std::initializer_list<float> second; ///< the second clip's constant position; empty: animated
        uint64_t varying;
        std::vector<float> constants;
    };
    // A binding counts as constant only as a whole: in the second case x and y agree, but 3
    // against 4 in z makes all of Leg vary.
    const Case cases[] = {
        {"one value in both clips", {1, 2, 3}, 1, {1, 2, 3}},
        {"different values", {1, 2, 4}, 2, {}},
        {"animated in one clip", {}, 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Arm's position is streamed and Leg's follows it; Leg sorts first when both vary.
        AnimationClip& first = MakeClip({TransformCurve(kArm, 1), TransformCurve(kLeg, 1)}, 3, {1, 2, 3});
        // Both forms give the clip six curves. Only the storage of Leg's three differs: constant
        // data after 3 streamed curves, or part of 6 streamed ones.
        AnimationClip& second = c.second.size() ? MakeClip({TransformCurve(kArm, 1), TransformCurve(kLeg, 1)}, 3, c.second)
                                                : MakeClip({TransformCurve(kArm, 1), TransformCurve(kLeg, 1)}, 6);
        ClipSetBindings& set = Build({&first, &second});
        ASSERT_EQ(set.transformBindingCount, 2u);
        EXPECT_EQ(set.varyingTransformCount, c.varying);
        EXPECT_EQ(std::vector<float>(set.constantValues, set.constantValues + set.constantValueCount), c.constants);
        if (c.varying == 1)
        {
            // The shared constant moves Leg behind Arm, against the usual order, so the varying
            // slots stay in front.
            EXPECT_EQ(set.transformBindings[0].path, kArm);
            EXPECT_EQ(set.transformBindings[1].path, kLeg);
            EXPECT_EQ(Maps(0).m_PositionIndex[1], 3) << "the constant's first curve";
            EXPECT_EQ(set.clipSet->m_Entries[0].m_CurveCount, 3) << "trailing constant curves are not sampled";
        }
        else
        {
            EXPECT_EQ(set.transformBindings[0].path, kLeg);
            // Leg's curves 3 to 5 are needed again, so the count covers all six, even where this
            // clip stores them as constants.
            EXPECT_EQ(set.clipSet->m_Entries[0].m_CurveCount, 6);
        }
        DestroyClipSetBindings(m_Set, m_Allocator);
        // Cleared so that TearDown does not destroy the last set a second time.
        m_Set = nullptr;
    }
}

TEST_F(ClipSetBindingsTest, SlotsByTypeAnimatorParametersAndMuscles)
{
    const uint32_t speed = Hash("Speed");
    const uint32_t gravity = Hash("GravityWeight");
    GenericBinding muscle = PropertyCurve(0, 95, 12, 8);
    GenericBinding reference = PropertyCurve(kArm, 212, Hash("m_Sprite"));
    reference.isPPtrCurve = 1;
    // Each binding here takes one curve, in list order: m_Speed is curve 0, the muscle 1, the
    // reference 3 and the unsupported transform channel 5.
    AnimationClip& clip = MakeClip({PropertyCurve(kArm, 312, Hash("m_Speed")), muscle, PropertyCurve(0, 95, speed),
                                    reference, PropertyCurve(0, 95, gravity), TransformCurve(0, 7)},
                                   6);
    ControllerConstant* controller = MakeController({{}}, {Hash("Other"), speed});
    ClipSetBindings& set = Build({&clip}, controller);

    ASSERT_EQ(set.floatBindingCount, 3u) << "the muscle gets no float slot";
    for (uint64_t i = 0; i < set.floatBindingCount; ++i)
        EXPECT_FALSE(IsMuscleBinding(set.floatBindings[i]));
    EXPECT_EQ(set.referenceBindingCount, 1u);
    // Animator (95) floats sort before class 312, between themselves by attribute.
    const int32_t speedSlot = speed < gravity ? 0 : 1;
    EXPECT_EQ(set.floatBindings[speedSlot].attribute, speed);
    EXPECT_EQ(set.floatBindings[2].classID, 312);
    // No clip animates the parameter "Other", so it maps to no slot.
    EXPECT_EQ(set.clipSet->m_ParameterValueMap[0], -1);
    EXPECT_EQ(set.clipSet->m_ParameterValueMap[1], speedSlot);
    EXPECT_EQ(set.clipSet->m_GravityWeightIndex, 1 - speedSlot);
    EXPECT_EQ(set.clipSet->m_ObjectReferenceStride, 4);
    EXPECT_EQ(Value(3).m_Type, kIntType);
    EXPECT_EQ(Value(4).m_Type, 10u) << "a transform channel other than 1 to 4 takes no storage";
    // Float slot 2 is the class 312 property, which sorts last but is the clip's first curve.
    EXPECT_EQ(Maps(0).m_FloatIndex[2], 0);
    EXPECT_EQ(Maps(0).m_IntIndex[0], 3);
    EXPECT_EQ(GetClipSetValueConstant(set)->m_ValueArrayCount, 5u);
}

TEST_F(ClipSetBindingsTest, LayerMasksFollowTheSkeletonMask)
{
    // One float, two positions and a quaternion: 1 + 3 + 3 + 4 = 11 curves.
    AnimationClip& clip = MakeClip({PropertyCurve(kArm, 312, Hash("m_Speed")), TransformCurve(0, 1), TransformCurve(kArm, 1),
                                    TransformCurve(kLeg, 2)},
                                   11);
    // The first layer has an empty skeleton mask, which leaves everything open. The second lists
    // Arm and Leg but not the root.
    ControllerConstant* controller = MakeController({{}, {{kArm, 0.5f}, {kLeg, 0.0f}}});
    ClipSetBindings& set = Build({&clip}, controller);
    ASSERT_EQ(set.clipSet->m_ValueMaskCount, 2u);
    const ValueArrayMask& open = *set.clipSet->m_ValueMasks[0];
    EXPECT_TRUE(open.m_FloatValues[0] && open.m_PositionValues[0] && open.m_PositionValues[1] &&
                open.m_QuaternionValues[0]);
    const ValueArrayMask& masked = *set.clipSet->m_ValueMasks[1];
    // Skeleton masks act on transforms only, so the float on Arm's path stays open.
    EXPECT_TRUE(masked.m_FloatValues[0]);
    EXPECT_TRUE(masked.m_PositionValues[0]) << "the root";
    EXPECT_TRUE(masked.m_PositionValues[1]) << "the path of weight 0.5";
    EXPECT_FALSE(masked.m_QuaternionValues[0]) << "a path of weight 0";
}

TEST_F(ClipSetBindingsTest, StoredDataCannotMakeTheEvaluationReadPastTheClip)
{
    AnimationClip& clip = MakeClip({TransformCurve(kArm, 1)}, 20);
    // Index 900 would call for 901 curves, while the count has to stay within the 20 that the clip
    // holds.
    clip.m_MuscleClip->m_IndexArray[3] = 900;
    // Two floats of constant data for a position that needs three.
    AnimationClip& shortConstants = MakeClip({TransformCurve(kLeg, 1)}, 0, {1, 2});
    ClipSetBindings& set = Build({&clip, &shortConstants, nullptr});

    EXPECT_EQ(set.clipSet->m_Entries[0].m_CurveCount, 20) << "a muscle index of 900 in a clip of 20 curves";
    EXPECT_TRUE(set.clipSet->m_RootAnimated);
    EXPECT_EQ(set.varyingTransformCount, 2u) << "constant data too short for the binding counts as animated";
    EXPECT_EQ(set.constantValueCount, 0u);
    // The position needs three curves, but the count stops at the two values present.
    EXPECT_EQ(set.clipSet->m_Entries[1].m_CurveCount, 2);
    EXPECT_EQ(set.clipSet->m_Entries[2].m_Clip, nullptr);
    EXPECT_EQ(set.clipSet->m_Entries[2].m_Binding.m_PositionIndex.Get(), nullptr) << "no maps for a missing clip";
}

TEST_F(ClipSetBindingsTest, TheControllerResolvesItsClipReferences)
{
    AnimationClip& clip = MakeClip({TransformCurve(kArm, 1)}, 3);
    dynamic_array<PPtr<AnimationClip>> clips;
    clips.push_back(PPtr<AnimationClip>(&clip));
    // An unresolved reference keeps its entry with a null clip, so later clips would not change
    // their index.
    clips.push_back(PPtr<AnimationClip>::FromInstanceID(123456789)); // never loaded
    EXPECT_EQ(CreateClipSetBindingsForController(nullptr, clips, m_Allocator), nullptr);
    m_Set = CreateClipSetBindingsForController(MakeController({{}}), clips, m_Allocator);
    ASSERT_NE(m_Set, nullptr);
    ASSERT_EQ(m_Set->clipSet->m_ClipCount, 2u);
    EXPECT_EQ(m_Set->clipSet->m_Entries[0].m_Clip, &clip);
    EXPECT_EQ(m_Set->clipSet->m_Entries[1].m_Clip, nullptr);
    EXPECT_EQ(m_Set->transformBindingCount, 1u);
}
