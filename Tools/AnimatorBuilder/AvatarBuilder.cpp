#include "Tools/AnimatorBuilder/AvatarBuilder.h"

#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"
#include "Tools/AnimatorBuilder/BlobSizing.h"

using namespace kinevo;

namespace animatorbuilder
{
namespace
{
uint32_t Hash(const std::string& text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text.data(), text.size()));
}
} // namespace

bool BuildGenericAvatar(const std::vector<AvatarNodeDesc>& nodes, int32_t rootMotionBone, Avatar& avatar)
{
    const uint32_t count = uint32_t(nodes.size());
    for (uint32_t i = 0; i < count; ++i)
        if (nodes[i].parent >= int32_t(i) || nodes[i].parent < -1 || (i > 0 && nodes[i].parent < 0))
            return false;
    if (rootMotionBone < -1 || rootMotionBone >= int32_t(count))
        return false;

    memory::ChainedAllocator& allocator = avatar.GetBlobAllocator();
    Skeleton* skeleton = AllocateSkeleton(count, 0, allocator);
    if (!skeleton)
        return false;
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    SkeletonPose* defaultPose = AllocateSkeletonPose(*skeleton, allocator);
    if (!pose || !defaultPose)
        return false;
    std::vector<std::string> paths(count);
    avatar.GetTOS().clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes[i].parent;
        if (parent > 0)
            paths[i] = paths[parent] + "/" + nodes[i].name;
        else if (parent == 0)
            paths[i] = nodes[i].name;
        skeleton->m_Node[i].m_ParentId = parent;
        skeleton->m_ID[i] = Hash(paths[i]);
        pose->m_X[i] = nodes[i].local;
        defaultPose->m_X[i] = nodes[i].local;
        avatar.GetTOS().emplace(skeleton->m_ID[i], paths[i].c_str());
    }

    Skeleton* rootSkeleton = nullptr;
    xform boneX = math::IdentityXForm();
    if (rootMotionBone != -1)
    {
        std::vector<uint32_t> chain;
        for (int32_t n = rootMotionBone; n != -1; n = nodes[n].parent)
            chain.insert(chain.begin(), uint32_t(n));
        rootSkeleton = AllocateSkeleton(uint32_t(chain.size()), 0, allocator);
        if (!rootSkeleton)
            return false;
        for (uint32_t i = 0; i < chain.size(); ++i)
        {
            rootSkeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            rootSkeleton->m_ID[i] = skeleton->m_ID[chain[i]];
        }
        boneX = nodes[rootMotionBone].local;
    }
    AvatarConstant* constant =
        NewAvatarConstant(skeleton, pose, defaultPose, nullptr, rootSkeleton, rootMotionBone, boneX, allocator);
    if (!constant)
        return false;
    ResizeOffsetPtrArray(constant->m_SkeletonNameIDArray, constant->m_SkeletonNameIDCount, count, allocator);
    for (uint32_t i = 0; i < constant->m_SkeletonNameIDCount; ++i)
        constant->m_SkeletonNameIDArray[i] = Hash(nodes[i].name);
    if (rootSkeleton)
    {
        SkeletonPose* rootPose = AllocateSkeletonPose(*rootSkeleton, allocator);
        if (rootPose)
            for (uint32_t i = 0; i < rootPose->m_Count; ++i)
                rootPose->m_X[i] = pose->m_X[constant->m_RootMotionSkeletonIndexArray[i]];
        constant->m_RootMotionSkeletonPose.Set(rootPose);
    }
    avatar.SetAvatarConstant(constant, ComputeAvatarSize(*constant, allocator));
    return true;
}

uint32_t ComputeAvatarSize(AvatarConstant& avatar, memory::Allocator& owner)
{
    return ComputeBlobSize(avatar, "m_Avatar", "m_AvatarSize", owner);
}
} // namespace animatorbuilder
