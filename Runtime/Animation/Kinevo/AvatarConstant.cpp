/*
 * Builds and frees the compiled avatar record, fills the index maps between its skeletons, and
 * repairs records read from storage. A map has one entry per node of the skeleton it starts from,
 * holding a node index in the target skeleton or -1 for no counterpart. NewAvatarConstant computes
 * the maps for a fresh avatar, ConvertOldAvatarConstant derives pieces that older data lacks, and
 * both use the same helper to invert the human map. ClampAvatarIndexes judges indexes by the
 * current node counts, so the skeletons must already be in place.
 */
#include "Runtime/Animation/Kinevo/AvatarConstant.h"

#include "Runtime/Serialize/FieldRenameTable.h"

namespace kinevo
{
namespace
{
uint32_t NodeCount(const OffsetPtr<Skeleton>& skeleton)
{
    return skeleton.IsNull() ? 0 : skeleton->m_Count;
}

/// Map entries come from files: one that points outside the target is skipped, not written.
void InvertStoredMap(int32_t* inverse, uint32_t inverseCount, const int32_t* map, uint32_t mapCount)
{
    // Nodes that no map entry names must read as -1, so the whole inverse is filled before any
    // entry is written.
    for (uint32_t j = 0; j < inverseCount; ++j)
        inverse[j] = -1;
    // A map of {2, 0, 2} with four inverse slots gives {1, -1, 2, -1}: when two entries name the
    // same target the later one wins, and -1 entries are passed over.
    for (uint32_t i = 0; i < mapCount; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < inverseCount)
            inverse[map[i]] = int32_t(i);
}

// -1 passes unchanged because it means no node. With a limit of 5, {-7, -1, 4, 5} becomes {-1, -1,
// 4, -1}. A count of 0 never touches the pointer, which may then be null.
void ResetOutside(int32_t* entries, uint32_t count, uint32_t limit)
{
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] < -1 || (entries[i] >= 0 && uint32_t(entries[i]) >= limit))
            entries[i] = -1;
}
} // namespace

// The human decides which maps are built: with one, the two human maps; the root-motion map only
// without one, even if a root-motion bone is given. A map that could not be allocated does not
// make the result null.
AvatarConstant* NewAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose,
                                  SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                  int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                  memory::Allocator& allocator)
{
    AvatarConstant* avatar = NewBlobRecord<AvatarConstant>(allocator);
    if (!avatar)
        return nullptr;
    avatar->m_AvatarSkeleton.Set(avatarSkeleton);
    avatar->m_AvatarSkeletonPose.Set(avatarSkeletonPose);
    avatar->m_DefaultPose.Set(defaultPose);
    avatar->m_Human.Set(human);
    avatar->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    avatar->m_RootMotionBoneIndex = rootMotionBoneIndex;
    avatar->m_RootMotionBoneX = rootMotionBoneX;
    const uint32_t avatarNodes = avatarSkeleton ? avatarSkeleton->m_Count : 0;

    if (human)
    {
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        const uint32_t humanNodes = humanSkeleton ? humanSkeleton->m_Count : 0;
        ResizeOffsetPtrArray(avatar->m_HumanSkeletonIndexArray, avatar->m_HumanSkeletonIndexCount, humanNodes,
                             allocator);
        // The reverse map runs from avatar nodes to human nodes, hence its length is the avatar's
        // node count.
        ResizeOffsetPtrArray(avatar->m_HumanSkeletonReverseIndexArray, avatar->m_HumanSkeletonReverseIndexCount,
                             avatarNodes, allocator);
        if (humanNodes && avatarSkeleton && !avatar->m_HumanSkeletonIndexArray.IsNull())
            MapIDsToSkeletonNodes(avatar->m_HumanSkeletonIndexArray.Get(), *humanSkeleton, *avatarSkeleton);
        // This has to follow the forward mapping, which it reads: if human node 3 sits at avatar
        // node 7, slot 7 receives 3.
        if (!avatar->m_HumanSkeletonReverseIndexArray.IsNull())
            InvertStoredMap(avatar->m_HumanSkeletonReverseIndexArray.Get(), avatar->m_HumanSkeletonReverseIndexCount,
                            avatar->m_HumanSkeletonIndexArray.Get(), avatar->m_HumanSkeletonIndexCount);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton)
    {
        ResizeOffsetPtrArray(avatar->m_RootMotionSkeletonIndexArray, avatar->m_RootMotionSkeletonIndexCount,
                             rootMotionSkeleton->m_Count, allocator);
        if (avatarSkeleton && !avatar->m_RootMotionSkeletonIndexArray.IsNull())
            MapIDsToSkeletonNodes(avatar->m_RootMotionSkeletonIndexArray.Get(), *rootMotionSkeleton, *avatarSkeleton);
    }
    return avatar;
}

void FreeAvatarConstant(AvatarConstant* avatar, memory::Allocator& allocator)
{
    if (!avatar)
        return;
    // The arrays are reached through the record, so they are returned before it.
    if (!avatar->m_HumanSkeletonIndexArray.IsNull())
        allocator.Deallocate(avatar->m_HumanSkeletonIndexArray.Get());
    if (!avatar->m_HumanSkeletonReverseIndexArray.IsNull())
        allocator.Deallocate(avatar->m_HumanSkeletonReverseIndexArray.Get());
    if (!avatar->m_RootMotionSkeletonIndexArray.IsNull())
        allocator.Deallocate(avatar->m_RootMotionSkeletonIndexArray.Get());
    allocator.Deallocate(avatar);
}

void RegisterAvatarConstantRenames()
{
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

// Runs as the last step of Transfer, once the stored fields have been read. The version tests
// overlap, so version 1 data can go through both steps. Without a blob allocator or an avatar
// skeleton the record stays as read.
void ConvertOldAvatarConstant(AvatarConstant& avatar, SafeBinaryReader& transfer)
{
    memory::Allocator* allocator = transfer.GetBlobAllocator();
    if (!allocator || avatar.m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    if (transfer.IsVersionAtMost(1) && avatar.m_RootMotionBoneIndex != -1)
    {
        // Written before the root-motion skeleton existed: it is the avatar's own.
        Skeleton* rootSkeleton = AllocateSkeleton(skeleton.m_Count, skeleton.m_AxesCount, *allocator);
        if (rootSkeleton)
        {
            CopySkeletonData(skeleton, *rootSkeleton);
            avatar.m_RootMotionSkeleton.Set(rootSkeleton);
            SkeletonPose* pose = AllocateSkeletonPose(*rootSkeleton, *allocator);
            if (pose && !avatar.m_AvatarSkeletonPose.IsNull())
                CopySkeletonPose(*avatar.m_AvatarSkeletonPose, *pose);
            avatar.m_RootMotionSkeletonPose.Set(pose);
            ResizeOffsetPtrArray(avatar.m_RootMotionSkeletonIndexArray, avatar.m_RootMotionSkeletonIndexCount,
                                 skeleton.m_Count, *allocator);
            // The root-motion skeleton is a copy of the avatar's, so the map is the identity:
            // three nodes give {0, 1, 2}.
            for (uint32_t i = 0; i < avatar.m_RootMotionSkeletonIndexCount; ++i)
                avatar.m_RootMotionSkeletonIndexArray[i] = int32_t(i);
        }
    }
    if (transfer.IsVersionAtMost(2) && avatar.IsHuman())
    {
        // Written before the reverse map existed.
        ResizeOffsetPtrArray(avatar.m_HumanSkeletonReverseIndexArray, avatar.m_HumanSkeletonReverseIndexCount,
                             skeleton.m_Count, *allocator);
        if (!avatar.m_HumanSkeletonReverseIndexArray.IsNull())
            InvertStoredMap(avatar.m_HumanSkeletonReverseIndexArray.Get(), avatar.m_HumanSkeletonReverseIndexCount,
                            avatar.m_HumanSkeletonIndexArray.Get(), avatar.m_HumanSkeletonIndexCount);
    }
}

void ClampAvatarIndexes(AvatarConstant& avatar)
{
    const uint32_t avatarNodes = NodeCount(avatar.m_AvatarSkeleton);
    const uint32_t humanNodes = avatar.m_Human.IsNull() ? 0 : NodeCount(avatar.m_Human->m_Skeleton);
    ResetOutside(avatar.m_HumanSkeletonIndexArray.Get(), avatar.m_HumanSkeletonIndexCount, avatarNodes);
    // Each limit is the node count of the skeleton an entry points into, not of the one the array
    // is indexed by; the reverse map holds human nodes.
    ResetOutside(avatar.m_HumanSkeletonReverseIndexArray.Get(), avatar.m_HumanSkeletonReverseIndexCount, humanNodes);
    ResetOutside(avatar.m_RootMotionSkeletonIndexArray.Get(), avatar.m_RootMotionSkeletonIndexCount, avatarNodes);
    // The single bone index is treated as an array of one; once it is reset, HasRootMotion answers
    // false.
    ResetOutside(&avatar.m_RootMotionBoneIndex, 1, avatarNodes);
    if (avatar.m_Human.IsNull())
        return;
    Human& human = *avatar.m_Human;
    ResetOutside(human.m_HumanBoneIndex, kHumanBoneCount, humanNodes);
    // Collider entries are bounded by the human's collider count rather than by a node count.
    ResetOutside(human.m_ColliderIndex, kHumanBoneCount, human.m_ColliderCount);
    if (!human.m_LeftHand.IsNull())
        ResetOutside(human.m_LeftHand->m_HandBoneIndex, kHandBoneCount, humanNodes);
    if (!human.m_RightHand.IsNull())
        ResetOutside(human.m_RightHand->m_HandBoneIndex, kHandBoneCount, humanNodes);
}
} // namespace kinevo
