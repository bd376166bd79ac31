#pragma once
// The human pose and the motion of a humanoid clip: the pose read out of the evaluated curves,
// the motion from the motion curves or else the body's translation and twist, the clip's root
// options, the loop seam's blend, the target for target matching, mirroring and feet speeds.
#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/RootMotion.h"

namespace kinevo
{
/// The root, goal, muscle, finger and translation slots of the values (one per clip curve);
/// missing values read as identity components or 0. Look-at, goal weights and hints and the
/// hands' other fields are left alone, and so is each goal's scale. A slot whose curve lies
/// beyond the count reads as missing.
void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, uint32_t count, HumanPose& pose);
/// The same from each curve's value at the clip's start.
void HumanPoseFromValueDeltaStart(const ClipMuscleConstant& constant, HumanPose& pose);
/// What an additive humanoid clip is relative to: its reference pose when it has one, else its
/// start.
void HumanClipReferencePose(const ClipMuscleConstant& constant, HumanPose& pose);

/// The motion, body and feet transforms at the previous clip time, before the clip's curves are
/// evaluated at the current one.
void EvaluatePreviousHumanX(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& output,
                            ClipMemory& memory);
/// From the values evaluated at the current time: the pose relative to the motion and the
/// output's motion, delta, target and feet speeds.
void ComputeHumanClipMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
                            uint32_t count, MotionOutput& output, HumanPose& pose, ClipMemory& memory);
} // namespace kinevo
