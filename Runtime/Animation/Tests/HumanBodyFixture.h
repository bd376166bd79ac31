/*
 * Builds a complete human skeleton in memory so that tests need no asset. The constructor fills
 * the skeleton and its default pose, copies that into the local pose and derives the global one.
 * Tests then edit the local pose and call Refresh before reading global transforms, since nothing
 * else keeps the two in step. The look-at helpers work on the global pose and the head's default
 * eye offsets.
 */
#pragma once
// A 24-bone test human standing up the Y axis: node 0 a root, node b + 1 human bone b, knees
// and elbows a little bent about their Z axes, every bone with identity axes frames, limits of
// ±1.5 radians and type 1 (swing after twist), feet 0.1 long. The tests and benchmarks share it.
#include <cmath>

#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/HumanSkeleton.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"


/// normalise(x, y, z, w)
inline kinevo::float4 Quat(float x, float y, float z, float w)
{
    // The four inputs must not all be zero, as the length is divided by. For example (0, 0, 3, 4)
    // has length 5 and gives (0, 0, 0.6, 0.8).
    const float n = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    return kinevo::float4{x * n, y * n, z * n, w * n};
}

// The skeleton and poses come from the member allocator and are not freed one by one, so their
// pointers must not be used after this object is gone.
struct HumanBody
{
    static constexpr float kFootLength = 0.1f;

    kinevo::memory::ChainedAllocator allocator;
    kinevo::Human human;
    kinevo::Skeleton* skeleton;
    kinevo::SkeletonPose* defaults;
    kinevo::SkeletonPose* local;
    kinevo::SkeletonPose* global;
    // Allocated but not filled: working space for calls that need a spare pose.
    kinevo::SkeletonPose* scratch;

    HumanBody()
    {
        using namespace kinevo;
        struct Bone
        {
            int parent; // human bone, -1 for the root node
            float x, y, z;
        };
        // Row b describes human bone b, so the rows must keep the enum's order. Offsets are
        // relative to the parent: before the knees bend, a foot is at height 1 - 0.45 - 0.45 =
        // 0.1.
        static const Bone kBones[kHumanBoneCount] = {
            {-1, 0, 1, 0},          {kHips, -0.1f, 0, 0},         {kHips, 0.1f, 0, 0},
            {kLeftUpperLeg, 0, -0.45f, 0}, {kRightUpperLeg, 0, -0.45f, 0}, {kLeftLowerLeg, 0, -0.45f, 0},
            {kRightLowerLeg, 0, -0.45f, 0}, {kHips, 0, 0.1f, 0},       {kSpine, 0, 0.2f, 0},
            {kChest, 0, 0.25f, 0},  {kNeck, 0, 0.1f, 0},          {kChest, -0.05f, 0.2f, 0},
            {kChest, 0.05f, 0.2f, 0}, {kLeftShoulder, -0.1f, 0, 0}, {kRightShoulder, 0.1f, 0, 0},
            {kLeftUpperArm, -0.3f, 0, 0}, {kRightUpperArm, 0.3f, 0, 0}, {kLeftLowerArm, -0.25f, 0, 0},
            {kRightLowerArm, 0.25f, 0, 0}, {kLeftFoot, 0, -0.05f, 0.1f}, {kRightFoot, 0, -0.05f, 0.1f},
            {kHead, -0.03f, 0.05f, 0.08f}, {kHead, 0.03f, 0.05f, 0.08f}, {kHead, 0, -0.05f, 0.05f},
        };
        const uint32_t nodes = kHumanBoneCount + 1;
        skeleton = AllocateSkeleton(nodes, kHumanBoneCount, allocator);
        defaults = AllocateSkeletonPose(*skeleton, allocator);
        skeleton->m_Node[0].m_ParentId = -1;
        skeleton->m_Node[0].m_AxesId = -1;
        defaults->m_X[0] = math::IdentityXForm();
        for (int b = 0; b < kHumanBoneCount; ++b)
        {
            Node& node = skeleton->m_Node[b + 1];
            // Nodes are shifted by one against bones because of the root: the hips' parent -1
            // becomes node 0, and a child of bone 0 gets node 1.
            node.m_ParentId = kBones[b].parent + 1;
            node.m_AxesId = b;
            Axes& axes = skeleton->m_AxesArray[b];
            axes.m_Limit.m_Min = {-1.5f, -1.5f, -1.5f, 0};
            axes.m_Limit.m_Max = {1.5f, 1.5f, 1.5f, 0};
            axes.m_Type = 1;
            axes.m_Length = (b == kLeftFoot || b == kRightFoot) ? kFootLength : 0.2f;
            xform& x = defaults->m_X[b + 1];
            x = math::IdentityXForm();
            x.t = {kBones[b].x, kBones[b].y, kBones[b].z, 0};
            // A quaternion takes half the angle, so 0.15 bends the joint by 0.3 radians.
            if (b == kLeftLowerLeg || b == kRightLowerLeg || b == kLeftLowerArm || b == kRightLowerArm)
                x.q = Quat(0, 0, std::sin(0.15f), std::cos(0.15f));
        }
        local = AllocateSkeletonPose(*skeleton, allocator);
        global = AllocateSkeletonPose(*skeleton, allocator);
        scratch = AllocateSkeletonPose(*skeleton, allocator);
        // A copy, so that edits to the local pose leave the human's default pose as it was.
        CopySkeletonPose(*defaults, *local);
        // Reset comes first so that it cannot undo the pointers and bone indices set after it.
        ResetHuman(human);
        human.m_Skeleton.Set(skeleton);
        human.m_SkeletonPose.Set(defaults);
        for (int b = 0; b < kHumanBoneCount; ++b)
            human.m_HumanBoneIndex[b] = b + 1;
        Refresh();
    }

    // Must follow a direct edit of the local pose, or global transforms stay those of the old one.
    void Refresh() { kinevo::LocalToGlobalPose(*skeleton, *local, *global); }

    /// Between the eyes' default positions, carried by the head.
    kinevo::float4 EyeMiddle() const
    {
        using namespace kinevo;
        const xform& head = global->m_X[human.m_HumanBoneIndex[kHead]];
        const float4& l = defaults->m_X[human.m_HumanBoneIndex[kLeftEye]].t;
        const float4& r = defaults->m_X[human.m_HumanBoneIndex[kRightEye]].t;
        // The eyes are children of the head, so this midpoint is in head space: (0, 0.05, 0.08).
        // Scale, rotation and translation of the head then carry it to global space, in that
        // order.
        const __m128 middle = _mm_mul_ps(_mm_add_ps(math::Load(l), math::Load(r)), _mm_set1_ps(0.5f));
        float4 out;
        math::Store(out, _mm_add_ps(math::Load(head.t),
                                    math::Rotate(math::Load(head.q), _mm_mul_ps(math::Load(head.s), middle))));
        return out;
    }

    /// The head's look-at by hand: the neck once, then the head three times.
    void LookWithHead(const kinevo::float4& target, float neckWeight, float headWeight)
    {
        using namespace kinevo;
        const int32_t spine = human.m_HumanBoneIndex[kSpine], neck = human.m_HumanBoneIndex[kNeck];
        const int32_t head = human.m_HumanBoneIndex[kHead];
        const float4 up{0, 1, 0, 0};
        // Turns one node towards the target in global space, then rewrites its local rotation to
        // match. The eye position is measured anew on each call, because earlier turns of the head
        // have moved it.
        auto update = [&](int32_t node, float weight) {
            const float4 d = LookAtStep(global->m_X[node], EyeMiddle(), global->m_X[head].q, up, target, weight);
            math::Store(global->m_X[node].q,
                        math::Normalize(math::QuatMul(math::Load(d), math::Load(global->m_X[node].q))));
            ChainGlobalToLocalRotation(*skeleton, *global, *local, node, node);
        };
        ChainLocalToGlobal(*skeleton, *local, *global, head, spine);
        // This writes the neck alone, so the first head step still starts from the head's earlier
        // global transform. The refresh inside the loop brings in the neck's turn.
        update(neck, neckWeight);
        for (int i = 0; i < 3; ++i)
        {
            update(head, headWeight);
            ChainLocalToGlobal(*skeleton, *local, *global, head, head);
        }
    }
};

inline kinevo::float4 EyeMiddle(const HumanBody& body)
{
    return body.EyeMiddle();
}
