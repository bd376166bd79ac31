/*
 * Checks how curve, event and loop lines become an AnimationClip, and when that clip is also baked
 * into a muscle clip. Build numbers pairs of field and value from 1 and passes them to
 * BuildSampleClip along with the fixture's clip. The tests then read the stored curves and events,
 * the baked constant, or the error text. Flags set on the clip before Build, such as m_Legacy,
 * take part in the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Kinevo/Human.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/SampleData/SampleClips.h"

namespace
{
class SampleClipTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // As the lookup fails only before the first registration, the derivation table is rebuilt
        // just when a class was added.
        if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        {
            RegisterClass_AnimationClip();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DestroyObjectImmediate(m_Clip); }
    bool Build(std::vector<std::pair<std::string, std::string>> lines, std::string& error)
    {
        std::vector<SampleFieldLine> fields;
        int n = 1;
        for (const auto& l : lines)
            fields.push_back({l.first, l.second, n++});
        return BuildSampleClip(*m_Clip, fields, error);
    }
    AnimationClip* m_Clip = nullptr;
};
} // namespace

TEST_F(SampleClipTest, CurvesTakeLinearSlopesAndEventsKeepTimeOrder)
{
    std::string error;
    // A position or euler key is a time and three numbers, so the first curve has keys at 0, 1 and
    // 2 with y going 1, 2, 1. The events are given late one first, to be put in time order.
    ASSERT_TRUE(Build({{"curve", "position \"\" 0 -30 1 0 1 -30 2 0 2 -30 1 0"},
                       {"curve", "euler Arm 0 0 0 0 1 0 90 0"},
                       {"curve", "float Body 108 m_Intensity 0 1"},
                       {"event", "0.9 OnSwingLate"},
                       {"event", "0.5 OnSwingHalf string half float 1.5 int 3"}},
                      error))
        << error;
    ASSERT_EQ(m_Clip->m_PositionCurves.size(), 1u);
    EXPECT_STREQ(m_Clip->m_PositionCurves[0].path.c_str(), "");
    const auto& keys = m_Clip->m_PositionCurves[0].curve.GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].value.y, 2.0f);
    EXPECT_EQ(keys[0].inSlope.y, 1.0f);  // the first key's one segment
    EXPECT_EQ(keys[1].inSlope.y, 1.0f);  // toward the previous key
    EXPECT_EQ(keys[1].outSlope.y, -1.0f); // toward the next
    // The last key has just the segment before it, (1 − 2) / (2 − 1) = −1, and uses it on both
    // sides.
    EXPECT_EQ(keys[2].outSlope.y, -1.0f);
    // The euler y goes from 0 to 90 in one second.
    EXPECT_EQ(m_Clip->m_EulerCurves[0].curve.GetKey(0).outSlope.y, 90.0f);
    ASSERT_EQ(m_Clip->m_FloatCurves.size(), 1u);
    EXPECT_EQ(m_Clip->m_FloatCurves[0].classID, 108);
    // This curve has a single key, so there is no segment to take a slope from and it stays flat.
    EXPECT_EQ(m_Clip->m_FloatCurves[0].curve.GetKey(0).inSlope, 0.0f);
    ASSERT_EQ(m_Clip->m_Events.size(), 2u);
    EXPECT_STREQ(m_Clip->m_Events[0].functionName.c_str(), "OnSwingHalf");
    EXPECT_STREQ(m_Clip->m_Events[0].data.c_str(), "half");
    EXPECT_EQ(m_Clip->m_Events[0].floatParameter, 1.5f);
    EXPECT_EQ(m_Clip->m_Events[0].intParameter, 3);
    // The position curve ends last, at 2, and so sets the end of the range; the euler curve ends
    // at 1 and the float curve has its one key at 0.
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(0.0f, 2.0f));
}

TEST_F(SampleClipTest, MalformedLinesAreRefusedWithTheirLine)
{
    // The first two lines have too few numbers for a key: a position needs four, a rotation five.
    // The third goes back in time from 1 to 0. The others have an unknown class, a time that is no
    // number, a string without its text, an unknown word and a quote left open.
    const char* const bad[][2] = {
        {"curve", "position Arm 0 1 2"},          {"curve", "rotation Arm 0 1 2 3"},
        {"curve", "position Arm 1 0 0 0 0 1 1 1"}, {"curve", "float Body NoSuchClass m_X 0 1"},
        {"event", "soon Step"},                   {"event", "0.5 Step string"},
        {"event", "0.5 Step colour red"},         {"curve", "float \"\" 95 \"Right Arm Down-Up 0 0 1 1"},
    };
    for (const auto& line : bad)
    {
        std::string error;
        EXPECT_FALSE(Build({{line[0], line[1]}}, error)) << line[1];
        EXPECT_EQ(error.rfind("line 1: AnimationClip.", 0), 0u) << error;
    }
}

TEST_F(SampleClipTest, ClipsNotMarkedLegacyAreBakedWithTheirLoopLine)
{
    std::string error;
    ASSERT_TRUE(Build({{"curve", "position \"\" 0 -30 1 0 1 -30 2 0"}, {"loop", "true"}}, error)) << error;
    const kinevo::ClipMuscleConstant* baked = m_Clip->GetMuscleClipConstant();
    ASSERT_NE(baked, nullptr);
    EXPECT_TRUE(baked->m_LoopTime);
    // The stop time is that of the last key.
    EXPECT_EQ(baked->m_StopTime, 1.0f);
    EXPECT_EQ(m_Clip->m_ClipBindingConstant.genericBindings.size(), 1u);

    DestroyObjectImmediate(m_Clip);
    SetUp();
    // The flag has to be set before Build, because it decides whether the lines are baked at all.
    m_Clip->m_Legacy = true;
    ASSERT_TRUE(Build({{"curve", "position \"\" 0 -30 1 0 1 -30 2 0"}}, error)) << error;
    EXPECT_EQ(m_Clip->GetMuscleClipConstant(), nullptr) << "the legacy component plays the curves themselves";

    EXPECT_FALSE(Build({{"loop", "sometimes"}}, error));
    EXPECT_NE(error.find("AnimationClip.loop"), std::string::npos) << error;
}

TEST_F(SampleClipTest, AHumanoidClipNamesItsMusclesInQuotesAndKnowsItsStartAndSeam)
{
    AnimationBindingRegistry::Create();
    std::string error;
    ASSERT_TRUE(Build({{"curve", "float \"\" 95 RootT.z 0 0 1 1"},
                       {"curve", "float \"\" 95 \"Right Arm Down-Up\" 0 0.2 0.5 1 1 0"},
                       {"loop", "true"}},
                      error))
        << error;
    ASSERT_EQ(m_Clip->m_FloatCurves.size(), 2u);
    EXPECT_STREQ(m_Clip->m_FloatCurves[1].attribute.c_str(), "Right Arm Down-Up");
    const kinevo::ClipMuscleConstant& baked = *m_Clip->GetMuscleClipConstant();
    // The muscle's index is looked up by name, so the test does not depend on the order of the
    // table.
    int32_t muscle = 0;
    while (std::string(kinevo::kHumanMuscleNames[muscle]) != "Right Arm Down-Up")
        ++muscle;
    EXPECT_GE(baked.m_IndexArray[42 + muscle], 0) << "the muscle's slot";
    EXPECT_EQ(baked.m_StartX.t.z, 0.0f);
    // What the stop lacks of the start: the body one unit back, the arm 0.2 up.
    EXPECT_EQ(baked.m_DeltaPose.m_RootX.t.z, -1.0f);
    // The arm starts at 0.2 and stops at 0, so start minus stop is 0.2; its peak of 1 at half a
    // second plays no part.
    EXPECT_NEAR(baked.m_DeltaPose.m_DoFArray[muscle], 0.2f, 1e-6f);
    // No curve turns the root, so its rotation delta stays the identity, with w = 1.
    EXPECT_EQ(baked.m_DeltaPose.m_RootX.q.w, 1.0f);
}
