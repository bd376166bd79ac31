#pragma once
// Where an avatar skeleton sits below an Animator: path hashes carried as running CRC-32
// registers from parent to child, match counts per candidate Transform, and the best candidate
// of a hierarchy (the avatar root).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Transform.h"

namespace kinevo
{
struct Skeleton;
}

/// The register of a path from an all-ones register (the empty path): the name alone, else "/"
/// and the name. The path's hash is the complement of the register.
uint32_t AppendPathHash(uint32_t reg, const char* name);

/// The child whose path from the parent's register hashes to target; children are tried from
/// start (wrapping), so that children met in skeleton order cost one comparison each.
Transform* FindChildByPathHash(const Transform& transform, uint32_t parentReg, uint32_t target,
                               uint32_t& outReg, int start);

/// How many skeleton nodes below node parent are found below transform by their path hashes.
int CountSkeletonMatches(const Transform& transform, const kinevo::Skeleton& skeleton, int32_t parent,
                         uint32_t parentReg);

/// For every direct child and every node, 1 when the node's name hash is the child's name's. A
/// stored name array may be shorter than the skeleton: nodes without a name never match.
int CountExposedMatches(const Transform& transform, const kinevo::Skeleton& skeleton,
                        const uint32_t* nameHashes, uint32_t nameHashCount);

/// Appends transform and its descendants in pre-order.
void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& list);

/// The Transform at or below top with the most matches (the first of equal scores); null when
/// nothing matches. Hierarchy mode counts path matches, else exposed-name matches.
Transform* FindBestSkeletonRoot(const kinevo::Skeleton& skeleton, const uint32_t* nameHashes,
                                uint32_t nameHashCount, Transform& top, bool hierarchyMode);

/// How many child paths FindChildByPathHash has hashed and compared since start-up (all threads).
uint64_t GetPathHashComparisonCount();

// ---- optimized Animators: bone mapping and skinning from the Animator's pose ----

struct AnimatorSkinMatrixJob;
class Animator;
namespace kinevo
{
struct AvatarConstant;
struct MatrixPose;
} // namespace kinevo

/// The avatar skeleton's node for each hash, as 16 bits; stops at the first hash without a node
/// (stored as 65535) after logging kSkeletonMismatchMessage. False for an Animator with a
/// transform hierarchy or without an avatar constant; true for count 0.
bool PathHashesToSkeletonIndices(Animator& animator, const uint32_t* hashes, int count, uint16_t* indices);

/// What the skinning of an optimized Animator reads.
struct AnimatedPoseSource
{
    const kinevo::AvatarConstant* avatar = nullptr;
    const kinevo::MatrixPose* pose = nullptr; ///< the workspace's; null when it has none
    bool poseReady = false;                   ///< the pose holds this frame's global matrices
};

/// Writes the job's output matrices from the source; the record is left to the caller.
void ComputeAnimatedPoseSkinning(const AnimatedPoseSource& source, const AnimatorSkinMatrixJob& job);
/// The skin-matrix job function: the job's Animator's pose, then the record released.
void AnimatedPoseSkinning(void* job);

/// Puts the Animator's answers into the animation module's IAnimation, or takes them out.
void InstallAnimatorServices();
void RemoveAnimatorServices();
