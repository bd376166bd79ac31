#pragma once
// Builds generic avatars from a plain transform hierarchy, for the tests, the fuzz seeds and
// the benchmarks.
#include <cstdint>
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

/// The bytes a reader takes from the blob allocator for this constant; its null pointers get
/// default records from owner, the allocator that holds the constant.
uint32_t ComputeAvatarSize(kinevo::AvatarConstant& avatar, kinevo::memory::Allocator& owner);
} // namespace animatorbuilder
