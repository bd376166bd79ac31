#pragma once
// Muscle space: a bone's local rotation as three values, 0 at its reference orientation and ±1
// at the ends of its range, through the bone's axes (pre and post rotations, signs, limits and
// the way the three turns combine). Four-wide, with selects for the limit cases.
#include <cstdint>

#include "Runtime/Animation/Kinevo/KinevoMath.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"

namespace kinevo
{
/// The axes of a skeleton node; null for a node without (or -1).
const Axes* GetNodeAxes(const Skeleton& skeleton, int32_t node);

/// The local rotation of the axes' bone for muscle values (x twist, y and z swings; w unused).
float4 AxesValuesToQuaternion(const Axes& axes, const float4& values);
/// The muscle values of a local rotation; w is 0.
float4 AxesQuaternionToValues(const Axes& axes, const float4& rotation);

/// Writes node's local rotation in pose from the values; a node without axes takes
/// normalise(x, y, z, 1). Position and scale are untouched.
void AxesValuesToRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& values, int32_t node);
/// The values of node's local rotation in pose; without axes, the quaternion's vector part
/// over its w.
float4 AxesRotationToValues(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);
} // namespace kinevo
