#pragma once
// The tie between a Kinevo avatar's skeleton nodes and the live Transforms below an
// Animator: with a transform hierarchy, the nodes the human skeleton needs get their
// Transform; in optimized mode only the root's direct children are tied to nodes, each with
// its skinned renderer's root bone. Destroyed objects leave null entries behind.
#include <cstdint>

#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Core/Containers/dynamic_array.h"

namespace Orvex
{
class Transform;
}
using Orvex::Transform;

/// One Transform of the animated subtree, in depth-first pre-order.
struct CollectedTransform
{
    uint32_t pathHash; ///< CRC-32 of its path below the root; 0 for the root
    Transform* transform;
    int32_t node; ///< skeleton node for the path, -1 when the avatar has none
};

/// A direct child of the root that stands for a skeleton node (optimized mode).
struct SkeletonRendererBinding
{
    Transform* child;
    int32_t pathNode;
    int32_t rootBoneNode;
};

struct SkeletonTransformBinding
{
    uint64_t nodeCount;
    Transform** nodeTransforms; ///< per skeleton node its bound Transform, or null
    int32_t changeBits;         ///< 3 when a node is bound
    int32_t rootObjectID;
    uint64_t rendererCount;
    SkeletonRendererBinding* renderers;
    kinevo::SkeletonPose* pose; ///< the bound Transforms' local pose when made; null without a skeleton
};

/// Appends the transform and all its descendants. The hash state is the CRC-32 state of the
/// transform's own path (the initial state for the root); the node comes from the avatar's
/// skeleton, or from its name-ID table when useSkeleton is false.
void CollectHierarchyTransforms(Transform& transform, uint32_t hashState, dynamic_array<CollectedTransform>& list,
                                const kinevo::AvatarConstant* avatar, bool useSkeleton);

/// Hierarchy mode.
SkeletonTransformBinding* CreateSkeletonTransformBinding(Transform& root, const kinevo::AvatarConstant* avatar,
                                                         kinevo::memory::Allocator& allocator);
/// Optimized mode: renderer records only.
SkeletonTransformBinding* CreateSkeletonRendererBinding(Transform& root, const kinevo::AvatarConstant* avatar,
                                                        kinevo::memory::Allocator& allocator);
/// Null does nothing.
void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding, kinevo::memory::Allocator& allocator);

/// Stores each bound node's pose position and normalised rotation from firstNode on, raising
/// the position and rotation bits; no message (the hierarchy's pending changes go later).
void WriteSkeletonPoseToTransforms(const SkeletonTransformBinding& binding, const kinevo::SkeletonPose& pose,
                                   uint32_t firstNode);
