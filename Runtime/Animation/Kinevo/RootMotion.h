#pragma once
// Root motion of generic clips: how far and which way a clip moved its character between two
// evaluations, from its motion curves or else its root curves, with the clip's root-transform
// options and loop wrap-around, written as a MotionOutput.
#include <cstdint>

#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Animation/Kinevo/KinevoMath.h"

namespace kinevo
{
/// Filled by the clip playable per evaluation.
struct ClipMuscleInput
{
    float m_Time = 0;         ///< current time / clip length, not wrapped
    float m_PreviousTime = 0; ///< previous time / clip length
    int32_t m_TargetIndex = 0;
    float m_TargetTime = 0;
    float m_Speed = 1; ///< its sign bit selects reverse play
    bool m_Mirror = false;
    float m_CycleOffset = 0; ///< added to the clip's own
};

struct alignas(16) MotionOutput
{
    float m_DeltaTime = 0;
    float4 m_Velocity;
    float4 m_AngularVelocity; ///< axis times angle per second
    xform m_PrevMotionX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_PrevBodyX;
    xform m_PrevLeftFootX;
    xform m_PrevRightFootX;
    xform m_TargetX;
    float m_GravityWeight = 0;
    float m_PlanarMotionWeight = 0;
    float m_LeftFootSpeedT = 0;
    float m_LeftFootSpeedQ = 0;
    float m_RightFootSpeedT = 0;
    float m_RightFootSpeedQ = 0;
};
static_assert(offsetof(MotionOutput, m_Velocity) == 16 && offsetof(MotionOutput, m_PrevMotionX) == 48 &&
                  offsetof(MotionOutput, m_TargetX) == 384 && offsetof(MotionOutput, m_GravityWeight) == 432,
              "MotionOutput layout");

void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& output,
                              ClipMemory& memory);

bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
/// The transform of slots 0–6 (motion), 7–13 (root) or of goal 0–3 at the clip time; a
/// missing slot reads as the identity's component.
xform EvaluateMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform EvaluateRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform EvaluateGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, int32_t goal, float time);
/// The same slots from the curves' values at the clip's start or stop.
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);

/// previous⁻¹·current across the given number of loop crossings.
xform ComputeLoopDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop,
                        uint32_t crossings);
/// The cycle composed with itself count times; identity below 1.
xform XFormCycles(const xform& cycle, int32_t count);
/// Angular velocity from the rotation and the output's delta time.
void ComputeAngularVelocity(MotionOutput& output, const float4& rotation);
/// Velocity from the transform's translation and the delta time, then the angular velocity.
void ComputeAverageVelocity(MotionOutput& output, const xform& delta);

/// Clip times of the previous and the current evaluation, the current wrapped normalised time
/// and the whole cycles of both.
struct MotionClipTimes
{
    float previous = 0, current = 0, wrapped = 0;
    float previousCycles = 0, currentCycles = 0;
};
MotionClipTimes ComputeMotionClipTimes(const ClipMuscleConstant& constant, const ClipMuscleInput& input);
/// The rotation replaced by its twist about the vertical axis.
xform TwistX(const xform& x);
/// The level, keep-original and orientation-offset options, then the loop-blend bakes, on
/// twisted transforms; the first is the start, which sets the offsets and is never baked.
void ApplyRootOptions(const ClipMuscleConstant& constant, xform* const* transforms, int count);
/// previous⁻¹·current across the loop, its rotation canonicalised; rootRules keeps only the
/// turn about the vertical and drops what the loop-blend flags bake.
xform ComputeMotionDelta(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const MotionClipTimes& times,
                         const xform& start, const xform& stop, const xform& previous, const xform& current,
                         bool rootRules);
/// Seconds of clip between the two times at the input's speed; negative backwards.
float ComputeMotionDeltaTime(const ClipMuscleConstant& constant, const ClipMuscleInput& input);

namespace math
{
/// a·b and a⁻¹·b of motion transforms, whose scale is 1.
xform MotionMul(const xform& a, const xform& b);
xform MotionInvMul(const xform& a, const xform& b);
} // namespace math
} // namespace kinevo
