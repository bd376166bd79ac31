#pragma once
// The records one avatar's evaluation keeps between frames and uses within one, and the
// result record of an animation playable: what each holds for which avatar, how they are
// made, copied and freed. Every piece comes from the owner's allocator; free routines take
// null records and null members.
#include <cstdint>

#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Kinevo/RootMotion.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"

namespace kinevo
{
/// Written by the Animator every frame.
struct AvatarInput
{
    float m_DeltaTime = 0;
    int32_t m_TargetIndex = -1; ///< the body part a target match drives, −1 none
    float m_TargetTime = 1;     ///< normalised time by which the match is reached
    float m_CarriedValue = 1;   ///< the Animator's; nothing here reads it
    bool m_SpeedLimitedFeet = false;
    bool m_CarriedFlag = false; ///< read by the Animator's retarget step
    bool m_LinearVelocityBlending = false;
    bool m_StabilizeFeet = false;
};

/// Kept between frames; its flat image has the layout of the record.
struct alignas(16) AvatarMemory
{
    xform m_AvatarX = math::IdentityXForm();
    xform m_LeftFootX = math::IdentityXForm();
    xform m_RightFootX = math::IdentityXForm();
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AvatarX, "m_AvatarX");
        transfer.Transfer(m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(m_RightFootX, "m_RightFootX");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    }
};
static_assert(offsetof(AvatarMemory, m_Pivot) == 144 && offsetof(AvatarMemory, m_PivotWeight) == 160 &&
                  offsetof(AvatarMemory, m_FirstEval) == 164 && sizeof(AvatarMemory) == 176,
              "AvatarMemory layout");

struct alignas(16) AvatarOutput
{
    OffsetPtr<SkeletonPose> m_HumanLocalPose; ///< element 0 is the human root
    OffsetPtr<SkeletonPose> m_SecondHumanPose;
    OffsetPtr<SkeletonPose> m_ThirdHumanPose;
    xform m_RootX = math::IdentityXForm();
    bool m_HintPass = false;
    bool m_IKPass = false;
    bool m_WritePending = false;
};

struct AvatarWorkspace
{
    OffsetPtr<ValueArray> m_Values;        ///< set by the Animator's controller bindings
    OffsetPtr<ValueArrayMask> m_ValueMask; ///< likewise
    OffsetPtr<SkeletonPose> m_AvatarLocalPose;
    OffsetPtr<MatrixPose> m_AvatarMatrixPose;
    OffsetPtr<MotionOutput> m_RootMotion;
    OffsetPtr<HumanPose> m_HumanPoseA;
    OffsetPtr<HumanPose> m_HumanPoseB;
};

/// The result of one animation playable node.
struct PlayableEvaluationOutput
{
    OffsetPtr<ValueArray> m_Values;
    OffsetPtr<ValueArrayMask> m_ValueMask;
    OffsetPtr<MotionOutput> m_RootMotion; ///< with the motion or the human flag
    OffsetPtr<HumanPose> m_HumanPose;     ///< with the human flag
    OffsetPtr<HumanPose> m_SecondHumanPose;
};

/// "m_Human" set and its skeleton has nodes.
bool IsHumanoidAvatar(const AvatarConstant& avatar);

AvatarInput* NewAvatarInput(const AvatarConstant& avatar, memory::Allocator& allocator);
void FreeAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* NewAvatarMemory(const AvatarConstant& avatar, memory::Allocator& allocator);
void FreeAvatarMemory(AvatarMemory* avatarMemory, memory::Allocator& allocator);
/// Humanoid avatars with an avatar skeleton get the three human-skeleton poses.
AvatarOutput* NewAvatarOutput(const AvatarConstant& avatar, memory::Allocator& allocator);
void FreeAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);
AvatarWorkspace* NewAvatarWorkspace(const AvatarConstant& avatar, bool transformHierarchy, bool rootMotion,
                                    memory::Allocator& allocator);
void FreeAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);

PlayableEvaluationOutput* NewPlayableEvaluationOutput(const ValueArrayConstant& constant, bool rootMotion,
                                                      bool humanoid, bool singlePose, memory::Allocator& allocator);
void FreePlayableEvaluationOutput(PlayableEvaluationOutput* output, memory::Allocator& allocator);
/// Values (as many per kind as both hold), mask and root motion; the human poses only when
/// copyHumanPoses is set and both sides have them, the parts the mask leaves out reset.
void CopyPlayableEvaluationOutput(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination,
                                  bool generic, bool copyHumanPoses, const HumanPoseMask& mask);
} // namespace kinevo
