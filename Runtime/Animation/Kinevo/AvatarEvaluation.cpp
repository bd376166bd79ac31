/*
 * Creates, frees and copies the records that carry an avatar through evaluation or hold a
 * playable's result. The creation routines allocate only the members that the avatar and the flags
 * call for, so a null member is a normal state that readers must test. The free routines return
 * the members first and the record last, and need the allocator that made them. Copying fills
 * pieces the destination already has and skips those that either side lacks.
 */
#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"

#include <cstring>

#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/MotionBlending.h"

namespace kinevo
{
namespace
{
// The destructor is run by hand, and before Deallocate, while the object still exists. Null is
// accepted, which lets callers pass optional members untested.
template <class T>
void FreeRecord(T* record, memory::Allocator& allocator)
{
    if (record)
    {
        record->~T();
        allocator.Deallocate(record);
    }
}

void CopyFlags(const OffsetPtr<bool>& source, uint32_t sourceCount, OffsetPtr<bool>& destination,
               uint32_t destinationCount)
{
    // The shorter side sets the length: 5 source flags into 3 copy 3, while 2 into 4 leave the
    // last two destination flags as they were. A count of 0 skips memcpy, which must not be given
    // null pointers even for no bytes.
    const uint32_t count = sourceCount < destinationCount ? sourceCount : destinationCount;
    if (count)
        std::memcpy(destination.Get(), source.Get(), count);
}

/// As many flags of each kind as both masks hold.
void CopyMaskPrefix(const ValueArrayMask& source, ValueArrayMask& destination)
{
    CopyFlags(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    CopyFlags(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    CopyFlags(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
              destination.m_PositionCount);
    CopyFlags(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
              destination.m_QuaternionCount);
    CopyFlags(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
}

// A skeleton without nodes is treated like a missing one, so callers need a single null test.
const Skeleton* AvatarSkeleton(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton && skeleton->m_Count > 0 ? skeleton : nullptr;
}
} // namespace

// Stricter than the plain m_Human test in NewAvatarWorkspace, since IsHuman also asks the human
// whether it is present.
bool IsHumanoidAvatar(const AvatarConstant& avatar)
{
    return avatar.IsHuman();
}

AvatarInput* NewAvatarInput(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewBlobRecord<AvatarInput>(allocator);
}

void FreeAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    FreeRecord(input, allocator);
}

AvatarMemory* NewAvatarMemory(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewBlobRecord<AvatarMemory>(allocator);
}

void FreeAvatarMemory(AvatarMemory* avatarMemory, memory::Allocator& allocator)
{
    FreeRecord(avatarMemory, allocator);
}

AvatarOutput* NewAvatarOutput(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    AvatarOutput* output = NewBlobRecord<AvatarOutput>(allocator);
    // The poses are shaped by the human skeleton; the avatar skeleton is only required to exist
    // and have nodes. For other avatars the three pointers are not set here.
    if (output && IsHumanoidAvatar(avatar) && AvatarSkeleton(avatar))
    {
        const Skeleton& human = *avatar.m_Human->m_Skeleton;
        output->m_HumanLocalPose.Set(AllocateSkeletonPose(human, allocator));
        output->m_SecondHumanPose.Set(AllocateSkeletonPose(human, allocator));
        output->m_ThirdHumanPose.Set(AllocateSkeletonPose(human, allocator));
    }
    return output;
}

void FreeAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    FreeSkeletonPose(output->m_ThirdHumanPose.Get(), allocator);
    FreeSkeletonPose(output->m_SecondHumanPose.Get(), allocator);
    FreeSkeletonPose(output->m_HumanLocalPose.Get(), allocator);
    FreeRecord(output, allocator);
}

AvatarWorkspace* NewAvatarWorkspace(const AvatarConstant& avatar, bool transformHierarchy, bool rootMotion,
                                    memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = NewBlobRecord<AvatarWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    const bool human = !avatar.m_Human.IsNull();
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    // At most one avatar pose is made: the matrix pose without a transform hierarchy, the local
    // pose with one. The local pose also requires a human, so a generic avatar with a hierarchy
    // gets neither.
    if (!transformHierarchy && skeleton)
        workspace->m_AvatarMatrixPose.Set(AllocateMatrixPose(*skeleton, allocator));
    else if (transformHierarchy && human && skeleton)
        workspace->m_AvatarLocalPose.Set(AllocateSkeletonPose(*skeleton, allocator));
    // One of the three conditions is enough, so an avatar with a human gets the motion record even
    // if rootMotion is false.
    if (human || avatar.m_RootMotionBoneIndex != -1 || rootMotion)
        workspace->m_RootMotion.Set(NewBlobRecord<MotionOutput>(allocator));
    if (human)
    {
        workspace->m_HumanPoseA.Set(NewBlobRecord<HumanPose>(allocator));
        workspace->m_HumanPoseB.Set(NewBlobRecord<HumanPose>(allocator));
    }
    return workspace;
}

void FreeAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (!workspace)
        return;
    // NewAvatarWorkspace does not make the values or the mask, yet they are released here: whoever
    // sets them hands over ownership and must have used this allocator.
    DestroyValueArrayMask(workspace->m_ValueMask.Get(), allocator);
    DestroyValueArray(workspace->m_Values.Get(), allocator);
    FreeSkeletonPose(workspace->m_AvatarLocalPose.Get(), allocator);
    FreeSkeletonPose(workspace->m_AvatarMatrixPose.Get(), allocator);
    FreeRecord(workspace->m_RootMotion.Get(), allocator);
    FreeRecord(workspace->m_HumanPoseB.Get(), allocator);
    FreeRecord(workspace->m_HumanPoseA.Get(), allocator);
    FreeRecord(workspace, allocator);
}

PlayableEvaluationOutput* NewPlayableEvaluationOutput(const ValueArrayConstant& constant, bool rootMotion,
                                                      bool humanoid, bool singlePose, memory::Allocator& allocator)
{
    PlayableEvaluationOutput* output = NewBlobRecord<PlayableEvaluationOutput>(allocator);
    if (!output)
        return nullptr;
    output->m_Values.Set(CreateValueArray(constant, allocator));
    output->m_ValueMask.Set(CreateValueArrayMask(constant, allocator));
    // With humanoid and singlePose set, the result gets values, mask, motion record and one human
    // pose, even if rootMotion is false; clearing singlePose adds the second pose.
    if (rootMotion || humanoid)
        output->m_RootMotion.Set(NewBlobRecord<MotionOutput>(allocator));
    if (humanoid)
    {
        output->m_HumanPose.Set(NewBlobRecord<HumanPose>(allocator));
        if (!singlePose)
            output->m_SecondHumanPose.Set(NewBlobRecord<HumanPose>(allocator));
    }
    return output;
}

void FreePlayableEvaluationOutput(PlayableEvaluationOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    DestroyValueArrayMask(output->m_ValueMask.Get(), allocator);
    DestroyValueArray(output->m_Values.Get(), allocator);
    FreeRecord(output->m_RootMotion.Get(), allocator);
    FreeRecord(output->m_SecondHumanPose.Get(), allocator);
    FreeRecord(output->m_HumanPose.Get(), allocator);
    FreeRecord(output, allocator);
}

void CopyPlayableEvaluationOutput(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination,
                                  bool generic, bool copyHumanPoses, const HumanPoseMask& mask)
{
    // A piece that either side lacks is skipped, and the destination keeps what it held there.
    if (source.m_Values.Get() && destination.m_Values.Get())
        CopyValueArray(*source.m_Values, *destination.m_Values);
    if (source.m_ValueMask.Get() && destination.m_ValueMask.Get())
        CopyMaskPrefix(*source.m_ValueMask, *destination.m_ValueMask);
    // The argument order changes here: CopyMotionOutput and HumanPoseCopyMasked take the
    // destination first, the two copies above take the source first.
    if (source.m_RootMotion.Get() && destination.m_RootMotion.Get())
        CopyMotionOutput(*destination.m_RootMotion, *source.m_RootMotion, generic, copyHumanPoses, mask);
    // The second pose depends on the first: if either side has no first pose, neither is copied.
    if (!copyHumanPoses || !source.m_HumanPose.Get() || !destination.m_HumanPose.Get())
        return;
    HumanPoseCopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (destination.m_SecondHumanPose.Get() && source.m_SecondHumanPose.Get())
        HumanPoseCopyMasked(*destination.m_SecondHumanPose, *source.m_SecondHumanPose, mask);
}
} // namespace kinevo
