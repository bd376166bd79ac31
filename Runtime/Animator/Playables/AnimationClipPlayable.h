#pragma once
// The leaf of an animation tree: one clip on its own local time, sampled into the animator's
// bound values with the clip's generic root motion, loop blending and additive reference.
// The state-machine code creates it, sets its clip and writes its timing every frame.
#include <cstdint>

#include "Runtime/Animator/Playables/AnimationPlayable.h"

namespace kinevo
{
struct StateMachineMemory;
}

class AnimationClipPlayable final : public AnimationPlayable
{
public:
    /// The clip's binding and sampling cache while memory is bound.
    struct Memory
    {
        virtual ~Memory() = default;
        const kinevo::ClipMuscleConstant* m_Constant = nullptr;
        const kinevo::ClipValueBinding* m_Binding = nullptr;
        kinevo::ClipMemory* m_ClipMemory = nullptr;
        uint32_t m_CurveCount = 0;
        kinevo::ClipOutput* m_Samples = nullptr; ///< every curve's sample, rewritten each frame
        uint32_t m_SampleCount = 0;
    };

    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    void PrepareFrame(const DirectorFrameInfo& info) override;
    void SetTime(double time) override;
    double GetTime() const override { return double(m_Time); }
    void ReleaseScriptObject() override;
    void AllocateMemory(const AnimationEvalConstant& constant) override;
    void Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                  kinevo::PlayableEvaluationOutput** output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectClipInfos(dynamic_array<PlayableClipInfo>& infos, float weight) override;
    void ReleaseClipMemory() override;
    Object* GetAsset() const override;
    void SetClipFlags(int32_t flags) override { m_ClipFlags = flags; }

    const Memory& GetClipState() const { return m_ClipState; }
    /// Whether the clip's values need no more than its samples, so that a mixer can add them
    /// straight into its sums: not where there is no bound clip, human poses, an additive
    /// layer, loop blending, a root-motion bone or a gravity weight.
    bool CanAccumulate(const AnimationEvalConstant& constant, const AnimationEvalInput& input) const;
    /// Evaluate into a temporary result, then AccumulateValueArray of it at weight w, in one
    /// pass from the samples into the accumulation; the root motion goes to motion's. False,
    /// with nothing done, where CanAccumulate is.
    bool AccumulateInto(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                        kinevo::PlayableEvaluationOutput& motion, kinevo::ValueArray& accumulator,
                        kinevo::ValueArrayWeight& weights, kinevo::ValueArrayMask& touched, float weight);
    /// Whether the clip writes every value of the shape (read from the samples, or unbound ones
    /// from the fallback with write defaults off).
    bool WritesEveryValue(const kinevo::ValueArray& shape) const;
    /// For a clip that CanAccumulate and WritesEveryValue: AccumulateInto sums whose every value
    /// each input writes, without touched flags and weights (SumValuesFromClip's step).
    void SumInto(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                 kinevo::PlayableEvaluationOutput& motion, kinevo::ValueArray& sums, kinevo::ClipSum step,
                 float weight);

    // Written by the state-machine code every frame.
    float m_Time = 0;
    float m_PreviousTime = 0;
    float m_Direction = 1; ///< only its sign: negative plays backwards
    uint8_t m_Mirror = 0;
    float m_CycleOffset = 0; ///< added to the clip's own
    uint8_t m_WriteDefaultValues = 1;
    /// The state's behaviour-message mask (128: none); its enter and exit bits select the clip
    /// infos' event-time adjustments.
    int32_t m_ClipFlags = 128;
    const PlayableStateRecord* m_StateInfo = nullptr;
    const kinevo::StateMachineMemory* m_StateMachineMemory = nullptr; ///< of the state that plays the clip
    PlayableStateValues m_StateValues;
    AnimationClip* m_Clip = nullptr;
    float m_Speed = 1;
    int32_t m_LastFrameCounter = -1;

private:
    void FreeClipMemory();
    /// The clip input of this frame, the time it samples and the loop fraction.
    kinevo::ClipMuscleInput MuscleInput(const AnimationEvalInput& input, float& sampleTime, float& fraction) const;
    static void FinishRootMotion(const AnimationEvalInput& input, kinevo::MotionOutput& rootMotion);
    /// The frame's samples and generic root motion (into motion's, when rootMotion) for the sums.
    const float* SampleForSums(const AnimationEvalInput& input, kinevo::PlayableEvaluationOutput& motion, bool rootMotion);
    /// Where values the clip does not bind come from when they are written.
    const kinevo::ValueArray& Fallback(const AnimationEvalConstant& constant, const AnimationEvalInput& input) const
    {
        return !m_WriteDefaultValues && input.m_CurrentValues ? *input.m_CurrentValues : *constant.m_DefaultValues;
    }

    /// Whether the counts are those of m_EveryValueShape.
    bool HasEveryValueShape(const kinevo::ValueArray& shape) const;

    kinevo::memory::ChainedAllocator m_Records{kRecordSpillBlockSize}; ///< the clip memory and its samples
    Memory m_ClipState;
    bool m_ReadsEveryValue = false;     ///< the binding reads every value of m_EveryValueShape
    bool m_ReadsDirectly = false;       ///< and no rotation from Euler angles
    uint32_t m_EveryValueShape[4] = {}; ///< float, position, quaternion and scale counts
};

inline AnimationClipPlayable* AnimationPlayable::AsClipPlayable()
{
    return m_IsClipPlayable ? static_cast<AnimationClipPlayable*>(this) : nullptr;
}

/// Takes the root motion's current transform (and with loop blending its start and stop
/// transforms out of the start and stop values) out of the root-motion bone's values.
void MakeRootMotionValuesRelative(const kinevo::AvatarConstant& avatar, const kinevo::TransformValueIndex* indices,
                                  const kinevo::MotionOutput& rootMotion, kinevo::ValueArray& values,
                                  kinevo::ValueArray* startValues, kinevo::ValueArray* stopValues,
                                  kinevo::SkeletonPose& localPose, kinevo::SkeletonPose& globalPose, bool loopBlend);
/// The bone's values as its transform would stand under the root transform x.
void MakeBoneValuesRelativeToRoot(const kinevo::AvatarConstant& avatar, const kinevo::TransformValueIndex* indices,
                                  const kinevo::xform& x, kinevo::ValueArray& values, kinevo::SkeletonPose& localPose,
                                  kinevo::SkeletonPose& globalPose);
