#pragma once
// Builds generic and humanoid avatars from a plain transform hierarchy, for the tests, the
// sample data, the fuzz seeds and the benchmarks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"

namespace animatorbuilder
{
struct AvatarNodeDesc
{
    std::string name;
    int32_t parent = -1; // an earlier node, -1 for the root
    kinevo::xform local = kinevo::math::IdentityXForm();
};

/// The avatar's constant, size and name table, built in its blob allocator: the skeleton in
/// the given parent-before-child order, node IDs the CRC-32 of each node's path below the
/// root, name IDs of each name, both poses the local transforms, and with a root-motion bone
/// (-1 for none) a root-motion skeleton of the chain from the root down to it. No nodes make
/// the empty avatar. False when a parent is not an earlier node.
bool BuildGenericAvatar(const std::vector<AvatarNodeDesc>& nodes, int32_t rootMotionBone, Avatar& avatar);

/// A generic avatar's skeleton, with a Human over the nodes the bone map names (human bone
/// index → node name): its skeleton node 0 the avatar's root and one node per mapped bone in
/// the hierarchy's order, each under its nearest mapped ancestor, posed by the given locals
/// (the T-pose); every bone's axes limited by the builder's table; the scale the hips' height.
/// False as for a generic avatar, or when the hips are not mapped, a name is not a node, or
/// the root itself is mapped.
bool BuildHumanoidAvatar(const std::vector<AvatarNodeDesc>& nodes, const std::map<int32_t, std::string>& boneMap,
                         Avatar& avatar);

/// The bytes a reader takes from the blob allocator for this constant; its null pointers get
/// default records from owner, the allocator that holds the constant.
uint32_t ComputeAvatarSize(kinevo::AvatarConstant& avatar, kinevo::memory::Allocator& owner);
} // namespace animatorbuilder
