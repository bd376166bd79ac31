/*
 * Turns a flat list of named, parented transforms into the constant, stored size and name table of
 * an Avatar, either generic or with a Human laid over the mapped nodes. Both builders check their
 * input first, then let BuildAvatarSkeleton make the full skeleton, its two poses and the path
 * table, and add their own part: a root-motion chain or a smaller human skeleton. The records come
 * from the avatar's own blob allocator. The size is computed last, because it is measured on the
 * finished constant.
 */
#include "Tools/AnimatorBuilder/AvatarBuilder.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevo/HumanBody.h"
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

namespace
{
// Node 0 must have parent -1 and each later node a parent from 0 to its own index minus 1, so
// there is one root and parents precede children. Parents {-1, 0, 0, 2} pass, {-1, -1} and {-1, 1}
// fail. The single forward passes and the upward walks below rely on this. An empty list passes.
bool ValidHierarchy(const std::vector<AvatarNodeDesc>& nodes)
{
    for (uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parent >= int32_t(i) || nodes[i].parent < -1 || (i > 0 && nodes[i].parent < 0))
            return false;
    return true;
}

// Plain pointers into the avatar's blob allocator, which keeps the records; nothing is freed
// through this struct.
struct AvatarSkeleton
{
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    SkeletonPose* defaultPose = nullptr;
};

/// The avatar's skeleton and both poses, and its name table.
bool BuildAvatarSkeleton(const std::vector<AvatarNodeDesc>& nodes, Avatar& avatar, AvatarSkeleton& out)
{
    const uint32_t count = uint32_t(nodes.size());
    memory::ChainedAllocator& allocator = avatar.GetBlobAllocator();
    out.skeleton = AllocateSkeleton(count, 0, allocator);
    if (!out.skeleton)
        return false;
    out.pose = AllocateSkeletonPose(*out.skeleton, allocator);
    out.defaultPose = AllocateSkeletonPose(*out.skeleton, allocator);
    if (!out.pose || !out.defaultPose)
        return false;
    std::vector<std::string> paths(count);
    avatar.GetTOS().clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The root's own name stays out of the paths: for Root, Hips, Spine in a chain, Hips gets
        // "Hips" and Spine gets "Hips/Spine". The parent's path is already complete here, because
        // parents come first.
        const int32_t parent = nodes[i].parent;
        if (parent > 0)
            paths[i] = paths[parent] + "/" + nodes[i].name;
        else if (parent == 0)
            paths[i] = nodes[i].name;
        out.skeleton->m_Node[i].m_ParentId = parent;
        out.skeleton->m_ID[i] = Hash(paths[i]);
        out.pose->m_X[i] = nodes[i].local;
        out.defaultPose->m_X[i] = nodes[i].local;
        avatar.GetTOS().emplace(out.skeleton->m_ID[i], paths[i].c_str());
    }
    return true;
}

// Hashes the bare name rather than the path, so two nodes with the same name under different
// parents share a name ID while their skeleton IDs come from different paths.
void SetNameIDs(const std::vector<AvatarNodeDesc>& nodes, AvatarConstant& constant, memory::Allocator& allocator)
{
    ResizeOffsetPtrArray(constant.m_SkeletonNameIDArray, constant.m_SkeletonNameIDCount, uint32_t(nodes.size()),
                         allocator);
    for (uint32_t i = 0; i < constant.m_SkeletonNameIDCount; ++i)
        constant.m_SkeletonNameIDArray[i] = Hash(nodes[i].name);
}

/// Our joint limits in degrees, per human bone: x (twist) min, max, y min, max, z min, max.
const float kBoneLimits[kHumanBoneCount][6] = {
    {-40, 40, -40, 40, -40, 40},   // hips
    {-60, 60, -60, 60, -90, 50},   // left upper leg
    {-60, 60, -60, 60, -90, 50},   // right upper leg
    {-90, 90, -20, 20, -80, 80},   // left lower leg
    {-90, 90, -20, 20, -80, 80},   // right lower leg
    {-30, 30, -20, 20, -50, 50},   // left foot
    {-30, 30, -20, 20, -50, 50},   // right foot
    {-40, 40, -40, 40, -40, 40},   // spine
    {-40, 40, -40, 40, -40, 40},   // chest
    {-40, 40, -40, 40, -40, 40},   // neck
    {-40, 40, -40, 40, -40, 40},   // head
    {-15, 15, -15, 15, -15, 30},   // left shoulder
    {-15, 15, -15, 15, -15, 30},   // right shoulder
    {-90, 90, -100, 100, -60, 100}, // left upper arm
    {-90, 90, -100, 100, -60, 100}, // right upper arm
    {-90, 90, -20, 20, -80, 80},   // left lower arm
    {-90, 90, -20, 20, -80, 80},   // right lower arm
    {-40, 40, -40, 40, -80, 80},   // left hand
    {-40, 40, -40, 40, -80, 80},   // right hand
    {-10, 10, -10, 10, -50, 50},   // left toes
    {-10, 10, -10, 10, -50, 50},   // right toes
    {-10, 10, -20, 20, -10, 15},   // left eye
    {-10, 10, -20, 20, -10, 15},   // right eye
    {-10, 10, -10, 10, -10, 25},   // jaw
};
} // namespace

bool BuildGenericAvatar(const std::vector<AvatarNodeDesc>& nodes, int32_t rootMotionBone, Avatar& avatar)
{
    const uint32_t count = uint32_t(nodes.size());
    // Tested before the avatar is touched, since BuildAvatarSkeleton clears its name table.
    // Without nodes only a rootMotionBone of -1 gets through.
    if (!ValidHierarchy(nodes) || rootMotionBone < -1 || rootMotionBone >= int32_t(count))
        return false;
    memory::ChainedAllocator& allocator = avatar.GetBlobAllocator();
    AvatarSkeleton built;
    if (!BuildAvatarSkeleton(nodes, avatar, built))
        return false;
    Skeleton* skeleton = built.skeleton;
    SkeletonPose* pose = built.pose;

    Skeleton* rootSkeleton = nullptr;
    xform boneX = math::IdentityXForm();
    if (rootMotionBone != -1)
    {
        std::vector<uint32_t> chain;
        // Climbs from the bone to the root and inserts at the front, so the chain ends up root
        // first. With parents {-1, 0, 1, 1} and bone 3 it becomes {0, 1, 3}. The walk ends because
        // each parent has a smaller index.
        for (int32_t n = rootMotionBone; n != -1; n = nodes[n].parent)
            chain.insert(chain.begin(), uint32_t(n));
        rootSkeleton = AllocateSkeleton(uint32_t(chain.size()), 0, allocator);
        if (!rootSkeleton)
            return false;
        for (uint32_t i = 0; i < chain.size(); ++i)
        {
            // The chain has no branches, so each node's parent is simply the one before it, and
            // node 0 gets -1. The IDs are copied from the full skeleton, so a node has the same ID
            // in both.
            rootSkeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            rootSkeleton->m_ID[i] = skeleton->m_ID[chain[i]];
        }
        boneX = nodes[rootMotionBone].local;
    }
    AvatarConstant* constant =
        NewAvatarConstant(skeleton, pose, built.defaultPose, nullptr, rootSkeleton, rootMotionBone, boneX, allocator);
    if (!constant)
        return false;
    SetNameIDs(nodes, *constant, allocator);
    if (rootSkeleton)
    {
        // Must follow NewAvatarConstant, as it reads the constant's root-motion index array to
        // find each chain node's place in the full pose.
        SkeletonPose* rootPose = AllocateSkeletonPose(*rootSkeleton, allocator);
        if (rootPose)
            for (uint32_t i = 0; i < rootPose->m_Count; ++i)
                rootPose->m_X[i] = pose->m_X[constant->m_RootMotionSkeletonIndexArray[i]];
        constant->m_RootMotionSkeletonPose.Set(rootPose);
    }
    avatar.SetAvatarConstant(constant, ComputeAvatarSize(*constant, allocator));
    return true;
}

bool BuildHumanoidAvatar(const std::vector<AvatarNodeDesc>& nodes, const std::map<int32_t, std::string>& boneMap,
                         Avatar& avatar)
{
    const uint32_t count = uint32_t(nodes.size());
    if (!ValidHierarchy(nodes) || count == 0 || boneMap.find(kHips) == boneMap.end())
        return false;
    // The bone of each node, -1 for none.
    std::vector<int32_t> boneOf(count, -1);
    for (const auto& [bone, name] : boneMap)
    {
        if (bone < 0 || bone >= kHumanBoneCount)
            return false;
        // The search starts at 1, so a bone can't be mapped to the root. Of several nodes with the
        // same name the first one is taken, and two bones that name the same node make the build
        // fail.
        uint32_t node = 1;
        while (node < count && nodes[node].name != name)
            ++node;
        if (node >= count || boneOf[node] != -1)
            return false;
        boneOf[node] = bone;
    }

    memory::ChainedAllocator& allocator = avatar.GetBlobAllocator();
    AvatarSkeleton built;
    if (!BuildAvatarSkeleton(nodes, avatar, built))
        return false;
    // Transforms relative to the hierarchy's top, needed because the human skeleton skips unmapped
    // nodes and must restate each pose against a more distant ancestor.
    std::vector<xform> global(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (nodes[i].parent < 0)
            global[i] = nodes[i].local;
        else
            math::Mul(global[uint32_t(nodes[i].parent)], nodes[i].local, global[i]);
    }

    // Human node 0 is the avatar's root; the mapped nodes follow in the hierarchy's order.
    std::vector<uint32_t> humanNodes = {0};
    // The inverse of humanNodes, -1 for nodes left out. For Root, Armature, Hips with only Hips
    // mapped, humanNodes is {0, 2} and humanOf is {0, -1, 1}.
    std::vector<int32_t> humanOf(count, -1);
    humanOf[0] = 0;
    for (uint32_t i = 1; i < count; ++i)
        if (boneOf[i] != -1)
        {
            humanOf[i] = int32_t(humanNodes.size());
            humanNodes.push_back(i);
        }
    const uint32_t humanCount = uint32_t(humanNodes.size());
    // One axes entry fewer than nodes, because the root has none: human node h uses entry h - 1.
    // The hips are mapped by now, so humanCount is at least 2.
    Skeleton* skeleton = AllocateSkeleton(humanCount, humanCount - 1, allocator);
    if (!skeleton)
        return false;
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    Human* human = NewBlobRecord<Human>(allocator);
    if (!pose || !human)
        return false;
    ResetHuman(*human);
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    skeleton->m_ID[0] = built.skeleton->m_ID[0];
    pose->m_X[0] = nodes[0].local;
    const float kRadians = 3.14159265f / 180.0f;
    for (uint32_t h = 1; h < humanCount; ++h)
    {
        const uint32_t node = humanNodes[h];
        // Skips unmapped nodes on the way up. The climb stops at node 0 at the latest, since
        // humanOf[0] is 0.
        int32_t ancestor = nodes[node].parent;
        while (humanOf[uint32_t(ancestor)] == -1)
            ancestor = nodes[uint32_t(ancestor)].parent;
        skeleton->m_Node[h].m_ParentId = humanOf[uint32_t(ancestor)];
        skeleton->m_Node[h].m_AxesId = int32_t(h - 1);
        skeleton->m_ID[h] = built.skeleton->m_ID[node];
        // The pose relative to the mapped ancestor, which folds in the transforms of the unmapped
        // nodes between the two.
        math::InvMul(global[uint32_t(ancestor)], global[node], pose->m_X[h]);
        const int32_t bone = boneOf[node];
        const float* limits = kBoneLimits[bone];
        Axes& axes = skeleton->m_AxesArray[h - 1];
        // The table holds min and max side by side per axis, so the minima are at 0, 2, 4 and the
        // maxima at 1, 3, 5. The hips' -40 degrees become about -0.698 radians.
        axes.m_Limit.m_Min = {limits[0] * kRadians, limits[2] * kRadians, limits[4] * kRadians, 0};
        axes.m_Limit.m_Max = {limits[1] * kRadians, limits[3] * kRadians, limits[5] * kRadians, 0};
        axes.m_Type = 1;
        // Stays the length of a bone without mapped children; the loop below replaces it for the
        // others.
        axes.m_Length = 0.1f;
        human->m_HumanBoneIndex[bone] = int32_t(h);
    }
    // A bone's length reaches its first mapped child.
    for (uint32_t h = humanCount - 1; h >= 2; --h)
    {
        // Running from the last node down lets the lowest-numbered child write last and win: if
        // nodes 3 and 5 are both children of 2, node 3 sets the length. Node 1 is left out because
        // its parent can only be the root, which has no axes.
        const int32_t parent = skeleton->m_Node[h].m_ParentId;
        const float4& t = pose->m_X[h].t;
        if (parent > 0)
            skeleton->m_AxesArray[uint32_t(parent) - 1].m_Length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    }
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    // The hips' height comes from the accumulated transform, so offsets of the nodes above them
    // count too.
    for (uint32_t i = 0; i < count; ++i)
        if (boneOf[i] == kHips)
            human->m_Scale = global[i].t.y;

    AvatarConstant* constant = NewAvatarConstant(built.skeleton, built.pose, built.defaultPose, human, nullptr, -1,
                                                 math::IdentityXForm(), allocator);
    if (!constant)
        return false;
    SetNameIDs(nodes, *constant, allocator);
    avatar.SetAvatarConstant(constant, ComputeAvatarSize(*constant, allocator));
    return true;
}

// Writes the constant to a stream and reads it back through an allocator that sums sizes with
// their alignment padding: with 20 bytes used, 8 more at alignment 16 start at 32 and bring the
// sum to 40.
uint32_t ComputeAvatarSize(AvatarConstant& avatar, memory::Allocator& owner)
{
    return ComputeBlobSize(avatar, "m_Avatar", "m_AvatarSize", owner);
}
} // namespace animatorbuilder
