/*
 * Checks what ComputeHumanClipMotion derives from a clip's human curves: the motion transform, the
 * pose left relative to it, velocities, foot speeds and targets. The last test also reads values
 * straight into a pose through HumanPoseFromValues and HumanClipReferencePose. A test builds a
 * LinearClip from curve indices with start and stop values, changes its constant where needed, and
 * runs Evaluate with the times from Input. Curves run linearly over one second, so results can be
 * worked out by hand: 0 to 10 is at 5 at time 0.5.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinevo/HumanClipMotion.h"
#include "Runtime/Animation/Tests/LinearClip.h"

using namespace kinevo;

namespace
{
// Translation x, y, z and then rotation x, y, z, w have consecutive indices, so kRootQX + 2 is the
// rotation's z. The feet's Y curves are 7 apart, one such block.
constexpr int kRootTX = 7, kRootTY = 8, kRootQX = 10, kRootQY = 11, kRootQW = 13;
constexpr int kLeftFootTY = 15, kLeftFootTZ = 16, kRightFootTY = 22, kFirstMuscle = 42;

struct HumanRun
{
    MotionOutput motion;
    HumanPose pose;
};

/// One evaluation as the clip playable makes it: the previous transforms, the curves at the
/// current time, then the pose and motion.
HumanRun Evaluate(LinearClip& clip, ClipMuscleInput input)
{
    HumanRun run;
    HumanPoseReset(run.pose);
    // run.motion has to hold the previous transforms before ComputeHumanClipMotion turns the
    // difference into velocities.
    EvaluatePreviousHumanX(*clip.constant, input, run.motion, *clip.memory);
    ClipOutput* values = CreateClipOutput(*clip.constant->m_Clip, clip.allocator);
    float wrapped, cycles;
    const ClipMuscleConstant& c = *clip.constant;
    // Curves are sampled at the time inside the clip: with looping, 1.2 becomes 0.2.
    // ComputeHumanClipMotion still gets the unwrapped input.
    const float time = ComputeClipTime(c.m_LoopTime, input.m_Time, c.m_StartTime, c.m_StopTime, c.m_CycleOffset,
                                       input.m_Speed, wrapped, cycles);
    EvaluateClip(*clip.constant->m_Clip, time, *clip.memory, *values);
    ComputeHumanClipMotion(*clip.constant, input, values->m_Values, GetClipCurveCount(*clip.constant), run.motion,
                           run.pose, *clip.memory);
    return run;
}

// Equal times make a step of zero length. The sign of speed decides from which end the loop blend
// counts its share.
ClipMuscleInput Input(float previous, float time, float speed = 1)
{
    ClipMuscleInput input;
    input.m_PreviousTime = previous;
    input.m_Time = time;
    input.m_Speed = speed;
    return input;
}
} // namespace

TEST(KinevoHumanClipMotion, TheMotionTakesTheBodysTranslationAndTwistOnly)
{
    // A body turned 30° about the vertical, tilted 20° forward and rising by 1 over the clip.
    const float sa = std::sin(0.2618f), ca = std::cos(0.2618f), sb = std::sin(0.1745f), cb = std::cos(0.1745f);
    // The rotation curves hold the product yaw · pitch, with yaw (0, sa, 0, ca) and pitch (sb, 0,
    // 0, cb), so the checks can look for each factor by itself.
    LinearClip clip({{kRootTY, 0, 1},
                     {kRootQX, ca * sb, ca * sb},
                     {kRootQY, cb * sa, cb * sa},
                     {kRootQX + 2, -sa * sb, -sa * sb},
                     {kRootQW, ca * cb, ca * cb}});
    const HumanRun run = Evaluate(clip, Input(0.25f, 0.5f));
    const xform& motion = run.motion.m_MotionX;
    EXPECT_NEAR(motion.t.y, 0.5f, 1e-6);
    EXPECT_NEAR(motion.q.x, 0, 1e-6);
    EXPECT_NEAR(motion.q.y, sa, 1e-5);
    EXPECT_NEAR(motion.q.w, ca, 1e-5);
    // The root keeps the tilt and no offset; the motion rose by 0.25 in 0.25 s.
    const xform& root = run.pose.m_RootX;
    EXPECT_NEAR(root.t.y, 0, 1e-6);
    EXPECT_NEAR(root.q.x, sb, 1e-5);
    EXPECT_NEAR(root.q.y, 0, 1e-5);
    EXPECT_NEAR(root.q.w, cb, 1e-5);
    EXPECT_NEAR(run.motion.m_Velocity.y, 1, 1e-4);
    EXPECT_EQ(run.motion.m_PlanarMotionWeight, 1.0f);
}

TEST(KinevoHumanClipMotion, HeightFromFeetLowersTheMotionToTheLowestFoot)
{
    struct Case
    {
        float leftFoot, rightFoot; // relative to the body at height 1
        // The two heights add up to the body's 1: feet at −0.9 and −0.8 stand at 0.1 and 0.2, so
        // the motion drops to 0.1 and the root keeps 0.9.
        float motionY, rootY;
    } cases[] = {
        {-0.9f, -0.8f, 0.1f, 0.9f},
        {0.5f, 0.6f, 1.0f, 0.0f}, // feet above the body change nothing
    };
    for (const Case& c : cases)
    {
        LinearClip clip({{kRootTY, 1, 1}, {kLeftFootTY, c.leftFoot, c.leftFoot}, {kRightFootTY, c.rightFoot, c.rightFoot}});
        clip.constant->m_HeightFromFeet = true;
        const HumanRun run = Evaluate(clip, Input(0.2f, 0.4f));
        EXPECT_NEAR(run.motion.m_MotionX.t.y, c.motionY, 1e-6) << c.leftFoot;
        EXPECT_NEAR(run.pose.m_RootX.t.y, c.rootY, 1e-6) << c.leftFoot;
        // The feet stay where they were in the world.
        EXPECT_NEAR(run.pose.m_GoalArray[0].m_X.t.y + c.motionY, 1 + c.leftFoot, 1e-6) << c.leftFoot;
    }
}

TEST(KinevoHumanClipMotion, TheSeamAndTheStopComeFromTheDeltaPose)
{
    // The body runs 0 → 10 (or to 8), the delta pose puts the stop 10 ahead of the start.
    struct Case
    {
        float bodyStop, previous, time, targetTime;
        // Case one samples x at 8 and, wrapped to 0.2, at 2: 10 − 8 plus 2 is 4 units in 0.4 s,
        // velocity 10. Case two goes from 3.2 to 4 in 0.1 s, velocity 8, and its target is 10 − 4
        // = 6.
        float velocityX, targetX;
    } cases[] = {
        {10, 0.8f, 1.2f, 0.5f, 10, 3},  // 4 units across the seam; target at 5, the motion at 2
        {8, 0.4f, 0.5f, 1.0f, 8, 6},    // target time 1: the stop at 10, not the curves' 8
    };
    for (const Case& c : cases)
    {
        LinearClip clip({{kRootTX, 0, c.bodyStop}});
        // The delta is the start seen from the stop, hence −10 for a stop 10 ahead.
        clip.constant->m_DeltaPose.m_RootX.t = {-10, 0, 0, 0};
        ClipMuscleInput input = Input(c.previous, c.time);
        input.m_TargetTime = c.targetTime;
        const HumanRun run = Evaluate(clip, input);
        EXPECT_NEAR(run.motion.m_Velocity.x, c.velocityX, 1e-3) << c.bodyStop;
        EXPECT_NEAR(run.motion.m_TargetX.t.x, c.targetX, 1e-4) << c.bodyStop;
    }
}

TEST(KinevoHumanClipMotion, LoopBlendAddsTheDeltaPosesShare)
{
    struct Case
    {
        bool loop;
        // At time 0.25 the share is 0.25 forwards and 1 − 0.25 = 0.75 backwards; a clip that does
        // not loop gets none.
        float speed, expected;
    } cases[] = {{true, 1, 0.25f}, {true, -1, 0.75f}, {false, 1, 0}};
    for (const Case& c : cases)
    {
        LinearClip clip({{kRootTX, 0, 10}, {kFirstMuscle, 0.5f, 0.5f}});
        ClipMuscleConstant& constant = *clip.constant;
        constant.m_LoopTime = c.loop;
        constant.m_LoopBlend = true;
        // Deltas of 1 let the share show unscaled in the muscle and the goal. The root's 5 would
        // show as 1.25 at a share of 0.25.
        constant.m_DeltaPose.m_DoFArray[0] = 1;
        constant.m_DeltaPose.m_RootX.t = {0, 0, 5, 0};
        constant.m_DeltaPose.m_GoalArray[0].m_X.t = {0, 0, 1, 0};
        const HumanRun run = Evaluate(clip, Input(0.2f, 0.25f, c.speed));
        EXPECT_NEAR(run.pose.m_DoFArray[0], 0.5f + c.expected, 1e-6) << c.loop << " " << c.speed;
        EXPECT_NEAR(run.pose.m_RootX.t.z, 0, 1e-6) << "the root gets no share";
        EXPECT_NEAR(run.pose.m_GoalArray[0].m_X.t.z, c.expected, 1e-6) << c.loop << " " << c.speed;
    }
}

TEST(KinevoHumanClipMotion, AFootTargetAheadLiesWholeCyclesFurther)
{
    for (const bool loopBlend : {true, false})
    {
        LinearClip clip({{kRootTX, 0, 10}});
        clip.constant->m_DeltaPose.m_RootX.t = {-10, 0, 0, 0};
        clip.constant->m_LoopBlend = loopBlend;
        ClipMuscleInput input = Input(0.4f, 0.5f);
        // The clip has no foot curves, so the foot lies at the body's position. Target time 1.75
        // is 0.75 into the next cycle, where x is 7.5; loop blend adds one cycle of 10: 7.5 − 5 +
        // 10 = 12.5.
        input.m_TargetIndex = 2;
        input.m_TargetTime = 1.75f;
        const HumanRun run = Evaluate(clip, input);
        // The foot at 7.5 in its cycle, the motion at 5.
        EXPECT_NEAR(run.motion.m_TargetX.t.x, loopBlend ? 12.5f : 2.5f, 1e-4) << loopBlend;
    }
    // Hostile target times: far ahead the carry stops at a bound, NaN carries nothing.
    LinearClip clip({{kRootTX, 0, 10}});
    clip.constant->m_DeltaPose.m_RootX.t = {-10, 0, 0, 0};
    clip.constant->m_LoopBlend = true;
    for (const float far : {1e30f, std::nanf("")})
    {
        ClipMuscleInput input = Input(0.4f, 0.5f);
        input.m_TargetIndex = 1;
        input.m_TargetTime = far;
        const HumanRun run = Evaluate(clip, input);
        EXPECT_TRUE(std::isfinite(run.motion.m_TargetX.t.x) || std::isnan(far)) << far;
    }
}

TEST(KinevoHumanClipMotion, ClipAndInputMirrorCancel)
{
    const float s = std::sin(0.2f), c = std::cos(0.2f);
    float velocityX[4];
    for (int flags = 0; flags < 4; ++flags)
    {
        // Yaw grows from 0 to 0.4 radians (s and c are of the half angle) and x grows too, so
        // mirroring shows in the sign of both velocities.
        LinearClip clip({{kRootTX, 0, 2}, {kRootQY, 0, s}, {kRootQW, 1, c}, {kFirstMuscle + 34, 0.3f, 0.3f}});
        // Bit 0 mirrors through the clip and bit 1 through the input, so flags 3 sets both and
        // must equal flags 0.
        clip.constant->m_Mirror = flags & 1;
        ClipMuscleInput input = Input(0.2f, 0.6f);
        input.m_Mirror = flags & 2;
        const HumanRun run = Evaluate(clip, input);
        velocityX[flags] = run.motion.m_Velocity.x;
        const bool mirrored = flags == 1 || flags == 2;
        // The left arm's first muscle moves to the right arm's.
        EXPECT_NEAR(run.pose.m_DoFArray[mirrored ? 43 : 34], 0.3f, 1e-6) << flags;
        EXPECT_GT(run.motion.m_AngularVelocity.y * (mirrored ? -1 : 1), 0.1f) << flags;
    }
    EXPECT_GT(velocityX[0], 0);
    EXPECT_FLOAT_EQ(velocityX[1], -velocityX[0]);
    EXPECT_FLOAT_EQ(velocityX[2], -velocityX[0]);
    EXPECT_FLOAT_EQ(velocityX[3], velocityX[0]);
}

TEST(KinevoHumanClipMotion, FeetSpeedsAndTheReferencePose)
{
    LinearClip clip({{kRootTY, 1, 1}, {kLeftFootTZ, 0, 1}, {kFirstMuscle, 0.3f, 0.7f}});
    HumanRun run = Evaluate(clip, Input(0.2f, 0.6f));
    EXPECT_NEAR(run.motion.m_LeftFootSpeedT, 1, 1e-4);
    EXPECT_NEAR(run.motion.m_RightFootSpeedT, 0, 1e-6);
    EXPECT_NEAR(run.motion.m_LeftFootSpeedQ, 0, 1e-6);
    // Equal times give a step of 0, and the speed must then be 0 rather than a quotient by zero.
    run = Evaluate(clip, Input(0.6f, 0.6f));
    EXPECT_EQ(run.motion.m_DeltaTime, 0.0f);
    EXPECT_EQ(run.motion.m_LeftFootSpeedT, 0.0f);

    // A curve index past the values reads as missing, never past the array.
    clip.constant->m_IndexArray[kFirstMuscle + 1] = 1 << 28;
    const float values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    HumanPose pose;
    HumanPoseReset(pose);
    // The 5 shows that a missing curve is written as 0 and not skipped.
    pose.m_DoFArray[1] = 5;
    HumanPoseFromValues(*clip.constant, values, 8, pose);
    EXPECT_EQ(pose.m_DoFArray[1], 0.0f);
    clip.constant->m_IndexArray[kFirstMuscle + 1] = -1;

    // Without a reference pose the start values; with one, its values.
    HumanPose reference;
    HumanPoseReset(reference);
    HumanClipReferencePose(*clip.constant, reference);
    EXPECT_NEAR(reference.m_DoFArray[0], 0.3f, 1e-6);
    EXPECT_EQ(reference.m_RootX.t.y, 1.0f);
    EXPECT_EQ(reference.m_RootX.q.w, 1.0f);
    const uint32_t count = GetClipCurveCount(*clip.constant);
    ResizeOffsetPtrArray(clip.constant->m_ValueArrayReferencePose, clip.constant->m_ValueArrayReferencePoseCount,
                                 count, clip.allocator);
    // One value per curve: muscle 0 has a curve and takes 0.9, muscle 1 has none and reads 0 even
    // with the array present.
    for (uint32_t i = 0; i < count; ++i)
        clip.constant->m_ValueArrayReferencePose[i] = 0.9f;
    HumanClipReferencePose(*clip.constant, reference);
    EXPECT_EQ(reference.m_DoFArray[0], 0.9f);
    EXPECT_EQ(reference.m_DoFArray[1], 0.0f);
}
