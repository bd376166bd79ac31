#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinevo/AvatarSteps.h"
#include "Runtime/Animation/Kinevo/MuscleSpace.h"
#include "Runtime/Animation/Tests/HumanBodyFixture.h"

using namespace kinevo;

namespace
{
/// The test human as a humanoid avatar whose skeleton is the human skeleton, with the records
/// one Animator keeps.
struct HumanAvatar
{
    HumanBody body;
    AvatarConstant avatar;
    int32_t index[kHumanBoneCount + 1];
    AvatarInput* input;
    AvatarMemory* memory;
    AvatarOutput* output;
    AvatarWorkspace* workspace;

    HumanAvatar()
    {
        for (int32_t i = 0; i <= kHumanBoneCount; ++i)
            index[i] = i;
        avatar.m_AvatarSkeleton.Set(body.skeleton);
        avatar.m_AvatarSkeletonPose.Set(body.defaults);
        avatar.m_Human.Set(&body.human);
        avatar.m_HumanSkeletonIndexArray.Set(index);
        avatar.m_HumanSkeletonIndexCount = kHumanBoneCount + 1;
        input = NewAvatarInput(avatar, body.allocator);
        memory = NewAvatarMemory(avatar, body.allocator);
        output = NewAvatarOutput(avatar, body.allocator);
        workspace = NewAvatarWorkspace(avatar, true, true, body.allocator);
        HumanPoseReset(PoseB());
    }
    ~HumanAvatar()
    {
        FreeAvatarWorkspace(workspace, body.allocator);
        FreeAvatarOutput(output, body.allocator);
        FreeAvatarMemory(memory, body.allocator);
        FreeAvatarInput(input, body.allocator);
    }
    HumanAvatar(const HumanAvatar&) = delete;
    HumanAvatar& operator=(const HumanAvatar&) = delete;

    HumanPose& PoseB() { return *workspace->m_HumanPoseB; }
    MotionOutput& Motion() { return *workspace->m_RootMotion; }
};

float4 AboutY(float radians)
{
    return {0, std::sin(radians * 0.5f), 0, std::cos(radians * 0.5f)};
}
} // namespace

TEST(KinevoAvatarSteps, PivotAndRootFollowTheFrameAndTheFirstEvaluation)
{
    struct Case
    {
        bool firstEval;
        float dt;
        float rootX, rootZ, velocityZ;
    } cases[] = {
        // No time: no foot speeds, the pivot in the middle, the root X itself.
        {true, 0, 3, 0, 0},
        // The stored pivot 0.2 ahead of the previous feet pulls the motion along z; scale 2.
        {false, 0.5f, 3 + 2 * 0.5f, 2 * 0.2f, 0.4f},
        // The first evaluation keeps the velocity.
        {true, 0.5f, 3 + 2 * 0.5f, 0, 0},
    };
    for (const Case& c : cases)
    {
        HumanAvatar a;
        a.body.human.m_Scale = 2;
        a.memory->m_AvatarX.t = {3, 0, 0, 0};
        a.memory->m_FirstEval = c.firstEval;
        a.memory->m_Pivot = {0, 5, 0.2f, 0}; // its height does not count
        a.memory->m_PivotWeight = 0.5f;
        a.Motion().m_DeltaTime = c.dt;
        a.Motion().m_Velocity = {1, 0, 0, 0};
        a.Motion().m_PrevLeftFootX.t = {-0.1f, 0, 0, 0};
        a.Motion().m_PrevRightFootX.t = {0.1f, 0, 0, 0};
        a.PoseB().m_GoalArray[0].m_X.t = {-0.2f, 0, 0, 0};
        a.PoseB().m_GoalArray[1].m_X.t = {0.4f, 0, 0, 0};
        avatar::ComputePivotAndRootX(a.avatar, *a.input, *a.memory, *a.output, *a.workspace);
        EXPECT_EQ(a.memory->m_PivotWeight, 0.5f) << c.firstEval << " " << c.dt;
        EXPECT_NEAR(a.memory->m_Pivot.x, 0.1f, 1e-6) << c.firstEval << " " << c.dt;
        EXPECT_NEAR(a.output->m_RootX.t.x, c.rootX, 1e-5) << c.firstEval << " " << c.dt;
        EXPECT_NEAR(a.output->m_RootX.t.z, c.rootZ, 1e-5) << c.firstEval << " " << c.dt;
        EXPECT_EQ(a.output->m_RootX.q.w, 1.0f);
        EXPECT_NEAR(a.Motion().m_Velocity.x, 1, 1e-6);
        EXPECT_NEAR(a.Motion().m_Velocity.z, c.velocityZ, 1e-5) << c.firstEval << " " << c.dt;
    }
}

TEST(KinevoAvatarSteps, RootMotionMovesTheAvatarByTheHumanScale)
{
    HumanAvatar a;
    a.body.human.m_Scale = 0.5f;
    a.memory->m_AvatarX.q = AboutY(3.14159265f / 2);
    a.Motion().m_DeltaTime = 0.25f;
    a.Motion().m_Velocity = {0, 0, 4, 0};
    avatar::ApplyRootMotionToAvatarX(a.avatar, *a.input, *a.workspace, *a.memory, *a.output);
    // One unit of motion along the avatar's z, which faces +x, halved.
    EXPECT_NEAR(a.memory->m_AvatarX.t.x, 0.5f, 1e-5);
    EXPECT_NEAR(a.memory->m_AvatarX.t.z, 0, 1e-5);

    // A generic avatar with a root-motion bone moves by the delta as it is.
    AvatarConstant generic;
    generic.m_RootMotionBoneIndex = 0;
    a.memory->m_AvatarX = math::IdentityXForm();
    avatar::ApplyRootMotionToAvatarX(generic, *a.input, *a.workspace, *a.memory, *a.output);
    EXPECT_NEAR(a.memory->m_AvatarX.t.z, 1, 1e-6);
    // The humanoid steps leave it alone.
    a.PoseB().m_GoalArray[1].m_X.t = {1, 2, 3, 0};
    avatar::ComputePivotAndRootX(generic, *a.input, *a.memory, *a.output, *a.workspace);
    avatar::StabilizeFoot(false, generic, *a.input, *a.memory, *a.output, *a.workspace);
    EXPECT_EQ(a.output->m_RootX.t.z, 0.0f);
    EXPECT_EQ(a.PoseB().m_GoalArray[1].m_WeightT, 0.0f);
}

TEST(KinevoAvatarSteps, StabilisedFeetMoveNoFasterThanBodyAndFootAllow)
{
    struct Case
    {
        bool firstEval;
        float footSpeed, dt;
        float storedX, goalX; // the right foot's, after the step
    } cases[] = {
        {false, 0, 0.01f, 0, 0},          // a still body: the foot stays
        {false, 1.5f, 0.01f, 0.03f, 0.03f}, // 1.5 allows 3 per second: 0.03 of the 0.05 in 0.01 s
        {false, 0.05f, 0.01f, 0, 0},        // under 0.1: nothing
        {true, 0, 0.01f, 0, 0.05f},         // the first frame keeps the stored foot, the goal stays
        {false, 1.5f, 0, 0, 0.05f},         // no time: no step, and no division by it
    };
    for (const Case& c : cases)
    {
        HumanAvatar a;
        a.input->m_SpeedLimitedFeet = true;
        a.input->m_DeltaTime = c.dt;
        a.memory->m_FirstEval = c.firstEval;
        a.Motion().m_RightFootSpeedT = c.footSpeed;
        a.PoseB().m_GoalArray[1].m_X.t = {0.05f, 0, 0, 0};
        avatar::StabilizeFoot(false, a.avatar, *a.input, *a.memory, *a.output, *a.workspace);
        const HumanGoal& goal = a.PoseB().m_GoalArray[1];
        EXPECT_EQ(goal.m_WeightT, 1.0f);
        EXPECT_EQ(goal.m_WeightR, 1.0f);
        EXPECT_NEAR(a.memory->m_RightFootX.t.x, c.storedX, 1e-6) << c.footSpeed << " " << c.firstEval;
        EXPECT_NEAR(goal.m_X.t.x, c.goalX, 1e-6) << c.footSpeed << " " << c.firstEval;
    }

    // A turn of the goal: under 10° a second allowed, none; the foot's own 90° a second allows 9° in 0.1 s.
    for (const float turnSpeed : {0.1f, 1.5707964f})
    {
        HumanAvatar a;
        a.input->m_SpeedLimitedFeet = true;
        a.input->m_DeltaTime = 0.1f;
        a.memory->m_FirstEval = false;
        a.Motion().m_LeftFootSpeedQ = turnSpeed;
        a.PoseB().m_GoalArray[0].m_X.q = AboutY(1.0f);
        avatar::StabilizeFoot(true, a.avatar, *a.input, *a.memory, *a.output, *a.workspace);
        const float turned = 2 * std::atan2(a.memory->m_LeftFootX.q.y, a.memory->m_LeftFootX.q.w);
        EXPECT_NEAR(turned, turnSpeed < 0.17f ? 0.0f : 1.5707964f * 0.1f, 1e-4) << turnSpeed;
    }
}

TEST(KinevoAvatarSteps, FeetSpacingMovesAlongTheGoalsGroundedZ)
{
    HumanAvatar a;
    a.body.human.m_FeetSpacing = 0.1f;
    // Turned 90° about y and tilted about x: the z axis points along +x and down.
    const float4 turned = AboutY(3.14159265f / 2);
    const float s = std::sin(0.3f), c = std::cos(0.3f);
    float4 tilted;
    math::Store(tilted, math::QuatMul(math::Load(turned), _mm_setr_ps(s, 0, 0, c)));
    for (HumanGoal& goal : a.PoseB().m_GoalArray)
        goal.m_X.q = tilted;
    avatar::StabilizeFoot(true, a.avatar, *a.input, *a.memory, *a.output, *a.workspace);
    avatar::StabilizeFoot(false, a.avatar, *a.input, *a.memory, *a.output, *a.workspace);
    const float along = 0.1f * std::cos(0.6f);
    EXPECT_NEAR(a.PoseB().m_GoalArray[1].m_X.t.x, along, 1e-5);
    EXPECT_NEAR(a.PoseB().m_GoalArray[0].m_X.t.x, -along, 1e-5);
    EXPECT_EQ(a.PoseB().m_GoalArray[0].m_X.t.y, 0.0f);
    EXPECT_NEAR(a.PoseB().m_GoalArray[1].m_X.t.z, 0, 1e-6);
}

TEST(KinevoAvatarSteps, RetargetIKAndWriteReachTheAvatarPose)
{
    HumanAvatar a;
    a.memory->m_AvatarX.t = {2, 0, 0, 0};
    HumanPose& poseA = *a.workspace->m_HumanPoseA;
    HumanPoseReset(poseA);
    a.PoseB().m_RootX.t = {0, 1, 0, 0};
    a.PoseB().m_GoalArray[2].m_WeightT = 1; // cleared by the retarget
    a.PoseB().m_LookAtWeight = {1, 0, 0, 0};
    avatar::RetargetHumanPose(a.avatar, *a.input, *a.workspace, *a.memory, *a.output, true);
    EXPECT_EQ(a.PoseB().m_GoalArray[2].m_WeightT, 0.0f);
    EXPECT_EQ(a.PoseB().m_LookAtWeight.x, 0.0f);

    a.PoseB().m_GoalArray[0].m_X.t = {0.3f, 0.1f, 0, 0};
    avatar::SolveHumanIK(a.avatar, *a.input, *a.workspace, *a.memory, *a.output, true);
    EXPECT_EQ(a.memory->m_LeftFootX.t.x, 0.3f);
    // The hint pass set the knees' and elbows' hints even without IK.
    EXPECT_NE(a.PoseB().m_GoalArray[0].m_HintT.y, 0.0f);

    avatar::WriteHumanSkeletonPose(a.avatar, *a.input, *a.workspace, *a.memory, *a.output);
    const SkeletonPose& pose = *a.workspace->m_AvatarLocalPose;
    EXPECT_EQ(pose.m_X[0].t.x, 2.0f);
    // The hips sit under the avatar transform at the retargeted body.
    LocalToGlobalPose(*a.body.skeleton, pose, *a.body.global);
    const float4& hips = a.body.global->m_X[1 + kHips].t;
    EXPECT_NEAR(hips.x, 2, 0.05);
    EXPECT_GT(hips.y, 0.5f);
}

TEST(KinevoAvatarSteps, TwistSharesMoveUpTheLimbKeepingTheEndBone)
{
    HumanBody body;
    const int32_t upper = 1 + kLeftUpperArm, lower = 1 + kLeftLowerArm;
    const float twist = 0.8f;
    body.local->m_X[lower].q = Quat(std::sin(twist / 2), 0, 0, std::cos(twist / 2));
    body.Refresh();
    const float4 kept = body.global->m_X[lower].q;
    ShareTwistWithParent(body.human, *body.local, *body.scratch, kLeftUpperArm, kLeftLowerArm, 0.25f);
    body.Refresh();
    for (const float d : {kept.x - body.global->m_X[lower].q.x, kept.y - body.global->m_X[lower].q.y,
                          kept.w - body.global->m_X[lower].q.w})
        EXPECT_NEAR(d, 0, 1e-5);
    EXPECT_NEAR(2 * std::atan2(body.local->m_X[lower].q.x, body.local->m_X[lower].q.w), twist * 0.75f, 1e-4);
    EXPECT_NEAR(2 * std::atan2(body.local->m_X[upper].q.x, body.local->m_X[upper].q.w), twist * 0.25f, 1e-4);
}
