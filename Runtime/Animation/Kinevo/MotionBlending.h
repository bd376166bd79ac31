#pragma once
// Reset, copy, mix and layer motion outputs, field group by field group as the evaluation's
// generic and humanoid flags and the human mask select them, and turn one into a delta
// transform.
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Kinevo/RootMotion.h"

namespace kinevo
{
/// Human mask bits the groups follow.
constexpr int kMotionMaskRootBit = 0;
constexpr int kMotionMaskLeftFootBit = 53;
constexpr int kMotionMaskRightFootBit = 54;

void ResetMotionOutput(MotionOutput& output);
void ClearMotionOutputForAccumulate(MotionOutput& output);
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool generic, bool humanoid,
                      const HumanPoseMask& mask);
void AccumulateMotionOutput(MotionOutput& accumulator, const MotionOutput& input, bool generic, bool humanoid,
                            const HumanPoseMask& mask, float weight);
/// The missing weight 1 − total goes to the identity rotation.
void FinishMotionOutput(MotionOutput& accumulator, bool generic, bool humanoid, const HumanPoseMask& mask,
                        float totalWeight);
void BlendMotionOutputLayer(MotionOutput& output, const MotionOutput& layer, bool generic, bool humanoid,
                            const HumanPoseMask& mask, float weight);

float4 GetMotionDeltaPosition(const MotionOutput& output);
float4 GetMotionDeltaRotation(const MotionOutput& output);
xform GetMotionDeltaX(const MotionOutput& output);
void SetMotionVelocity(MotionOutput& output, const float4& translation);
} // namespace kinevo
