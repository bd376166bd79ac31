#pragma once
// The humanoid body's rest values and measurements: a human constant's and a hand's defaults,
// muscle values written into a skeleton pose bone by bone and finger by finger, mass points
// and the centre of mass, the body's rotation, the goals' fixed rotations and hint positions.
#include <cstdint>

#include "Runtime/Animation/Kinevo/Human.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"

namespace kinevo
{
/// The muscle (an index into a pose's muscle values, -1 for none) feeding each bone's twist
/// (x) and two swings (y, z).
extern const int8_t kHumanBoneMuscles[kHumanBoneCount][3];

/// The skeleton node of a human bone; -1 when the human lacks it.
int32_t HumanBoneNode(const Human& human, int32_t bone);

/// The rest values of a human constant: no skeleton or hands, every bone absent, the default
/// masses divided by their sum, the default twist and stretch factors.
void ResetHuman(Human& human);
/// Every finger bone absent.
void ResetHand(Hand& hand);
/// The finger bones' local rotations from the hand pose's finger values; the spread goes to
/// the proximal phalanges only. Absent bones are skipped.
void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& pose);

/// normalise(q · the node's post rotation) and normalise(q · its conjugate).
float4 ApplyNodePostRotation(const Human& human, int32_t node, const float4& q);
float4 RemoveNodePostRotation(const Human& human, int32_t node, const float4& q);
/// When the bone is present, its node's local rotation from its muscle values.
void HumanBoneMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
/// Bones 1 to 23 (the hips are never written), then the hands the human has.
void HumanPoseMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local);

/// Where a bone's mass sits in a global pose.
float4 HumanBoneMassPoint(const Human& human, const SkeletonPose& global, int32_t bone);
/// The mass-weighted mean of the present bones' mass points; unguarded when every mass is 0.
float4 HumanCenterOfMass(const Human& human, const SkeletonPose& global);
/// The rotation of an orthonormal matrix given by its columns, not normalised.
__m128 MatrixColumnsToQuaternion(const float4& c0, const float4& c1, const float4& c2);
/// The rotation of the frame spanned by hips and shoulders, relative to the human's root.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& global);
/// The fixed rotation of goal 0 to 3.
float4 HumanGoalAxisRotation(int32_t goal);
/// Elbow for the hands; for the feet the knee moved against the foot's Y axis by a quarter of
/// the avatar's scale.
float4 HumanGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal);
} // namespace kinevo
