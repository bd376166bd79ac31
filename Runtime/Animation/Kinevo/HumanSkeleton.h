#pragma once
// A humanoid pose onto the human skeleton, and the passes that bend and settle it there: the IK
// pass towards the pose's look-at target and limb goals, and the projection of the limbs back
// into what their muscles can express. All of it works in the caller's poses and allocates
// nothing.
#include <cstdint>

#include "Runtime/Animation/Kinevo/Human.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"

namespace kinevo
{
/// The work pose receives the pose scaled by the human's scale and placed by reference (goals
/// and muscles from the second pose when given, the body from the first); the local pose the
/// default pose with the muscles' rotations, the hips relative to the body's centre of mass
/// and rotation and the placed body in the root node. The global pose is scratch.
void ApplyHumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* secondPose,
                              const xform& reference, HumanPose& workPose, SkeletonPose& local, SkeletonPose& global);
/// Offsets each child bone of the translation table from its parent by the work pose's
/// translation values; the global pose is scratch.
void ApplyTranslationDoFs(const Human& human, const HumanPose& workPose, SkeletonPose& local, SkeletonPose& global);

/// Each arm's and leg's upper bones lose what their muscle space cannot express, which their
/// lower bones take over; the lower bones keep their orientations.
void ProjectLimbsToMuscleSpace(const Human& human, SkeletonPose& local, SkeletonPose& scratch);
void ProjectBoneToMuscleSpace(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t upperBone,
                              int32_t lowerBone);
/// Moves the end bone's twist onto the middle bone, keeping the end bone's orientation.
void TransferTwistToParent(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone,
                           int32_t endBone, int32_t passes, float thresholdDegrees);

/// The share of the lower bone's twist moves onto the upper bone, the lower bone's orientation kept.
void ShareTwistWithParent(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t upperBone,
                          int32_t lowerBone, float share);
/// The arm, forearm, upper-leg and leg twist factors' shares, from the hands and feet upwards in
/// pairs of upper arm and forearm, forearm and hand, upper leg and leg, leg and foot.
void DistributeHumanTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch);

/// The IK pass: look-at, then the limbs' positions and hints, then their rotations. Global
/// must match local on entry; scratch is a third pose of the skeleton.
void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch);
/// The share weight of the rotation that turns the bone so that the reference, looking along
/// axis, would look at the target.
float4 LookAtStep(const xform& boneGlobal, const float4& referencePoint, const float4& referenceRotation,
                  const float4& axis, const float4& target, float weight);
/// The look-at target pulled towards the head's look direction by the clamp weight.
float4 ClampLookAtTarget(const Human& human, const SkeletonPose& global, const float4& target, float clampWeight);
/// Lengthens the limb by up to 1 + stretch when the target is beyond its reach; true when it
/// did (the chain's global pose is then stale).
bool StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 float stretch, SkeletonPose& local, SkeletonPose& global);
/// Bends and aims the limb so that its end reaches the goal, by the weight.
void SolveLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, float weight,
               SkeletonPose& local, SkeletonPose& global);
/// Turns the limb about its top-to-end axis so that the middle joint points to the hint.
void ApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
                   float weight, SkeletonPose& local, SkeletonPose& global, float threshold);
/// The goal's end bone takes the rotation (in global space) and hands its twist to the middle bone.
void ApplyGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local,
                       SkeletonPose& global, SkeletonPose& scratch);
} // namespace kinevo
