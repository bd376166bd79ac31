/*
 * Plays one animation clip as a leaf of the animator's tree. PrepareFrame or SetTime moves the
 * local clock, and MuscleInput turns that clock into the time at which the curves are sampled. The
 * samples land in a flat buffer and are spread through the clip's binding into the animator's
 * values. Evaluate does the whole job, with human poses, root motion, additive reference and loop
 * blending, while AccumulateInto and SumInto add the samples directly into a mixer's running
 * result for the simpler cases. Both routes rest on what AllocateMemory has bound in m_ClipState;
 * with nothing bound, Evaluate writes a neutral result and CanAccumulate refuses.
 */
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"

#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/HumanClipMotion.h"
#include "Runtime/Animation/Kinevo/MotionBlending.h"
#include "Runtime/Animator/Director/DirectorGraph.h"

using namespace kinevo;

namespace
{
/// The avatar's root-motion skeleton with what the bone's chain needs, or null.
const Skeleton* RootMotionSkeleton(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_RootMotionSkeleton.Get();
    // An empty skeleton is refused because callers take m_Count - 1 as the bone's index, and the
    // index array must cover every node because it serves as the node map for the whole chain.
    if (!skeleton || skeleton->m_Count == 0 || avatar.m_AvatarSkeletonPose.IsNull() ||
        avatar.m_RootMotionSkeletonIndexArray.IsNull() || avatar.m_RootMotionSkeletonIndexCount < skeleton->m_Count)
        return nullptr;
    return skeleton;
}

// Turns the two velocities from rates into amounts for the frame: a rate of 2 with a delta time of
// 0.5 becomes 1. It must run at most once per evaluated output, or the delta time is applied
// twice.
void ScaleVelocities(MotionOutput& output)
{
    const __m128 dt = _mm_set1_ps(output.m_DeltaTime);
    math::Store(output.m_Velocity, _mm_mul_ps(math::Load(output.m_Velocity), dt));
    math::Store(output.m_AngularVelocity, _mm_mul_ps(math::Load(output.m_AngularVelocity), dt));
}
} // namespace

// Keeps the bone where it stands globally while the root above it changes. The values are loaded
// into a local pose and turned global, the root is replaced by x, and the bone's local transform
// is derived again from its unchanged global one. Both poses are scratch space that is
// overwritten.
void MakeBoneValuesRelativeToRoot(const AvatarConstant& avatar, const TransformValueIndex* indices, const xform& x,
                                  ValueArray& values, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton* skeleton = RootMotionSkeleton(avatar);
    // The caller supplies the poses, so they may belong to a smaller skeleton; in that case the
    // values stay as they are.
    if (!skeleton || localPose.m_Count < skeleton->m_Count || globalPose.m_Count < skeleton->m_Count)
        return;
    const Skeleton& s = *skeleton;
    // The root-motion bone is taken to be the last node of this skeleton and node 0 the root.
    const int32_t bone = int32_t(s.m_Count) - 1;
    const int32_t* nodeMap = avatar.m_RootMotionSkeletonIndexArray.Get();
    PoseChainFromValues(s, *avatar.m_AvatarSkeletonPose, values, indices, nodeMap, localPose, bone, 0);
    // The global pose has to be built from the original root, before x replaces it, because the
    // bone's entry in it is the placement to preserve.
    LocalToGlobalPose(s, localPose, globalPose);
    localPose.m_X[0] = x;
    globalPose.m_X[0] = x;
    // Refreshes the nodes between the root and the bone under the new root. It stops at bone - 1
    // so that the bone's own global transform survives; with a single node there is nothing
    // between, and bone - 1 would be -1.
    if (avatar.m_RootMotionBoneIndex >= 1 && bone >= 1)
        ChainLocalToGlobal(s, localPose, globalPose, bone - 1, 0);
    ChainGlobalToLocal(s, globalPose, localPose, bone, bone);
    // The root is written back as identity because its transform is now carried by x; leaving x
    // here would count the motion twice.
    localPose.m_X[0] = math::IdentityXForm();
    ValuesFromPoseChain(s, localPose, indices, nodeMap, values, bone, 0);
}

void MakeRootMotionValuesRelative(const AvatarConstant& avatar, const TransformValueIndex* indices,
                                  const MotionOutput& rootMotion, ValueArray& values, ValueArray* startValues,
                                  ValueArray* stopValues, SkeletonPose& localPose, SkeletonPose& globalPose,
                                  bool loopBlend)
{
    // The start and stop values are rebased on their own root transforms, since loop blending
    // later adds their difference to the current values and all three must be relative to the root
    // by then. The same scratch poses serve the three calls in turn.
    if (loopBlend && startValues && stopValues)
    {
        MakeBoneValuesRelativeToRoot(avatar, indices, rootMotion.m_MotionStartX, *startValues, localPose, globalPose);
        MakeBoneValuesRelativeToRoot(avatar, indices, rootMotion.m_MotionStopX, *stopValues, localPose, globalPose);
    }
    MakeBoneValuesRelativeToRoot(avatar, indices, rootMotion.m_MotionX, values, localPose, globalPose);
}

namespace
{
/// The samples one evaluation of the clip writes.
uint32_t SampleCount(const Clip& curves, const ClipMemory& memory)
{
    // The constant count comes from the clip memory and not from the clip, so the memory has to
    // exist first. For example, 10 streamed, 4 dense and 6 constant curves give 20 samples.
    return curves.m_StreamedClip.curveCount + curves.m_DenseClip.m_CurveCount + memory.m_ConstantCount;
}
} // namespace

AnimationClipPlayable::AnimationClipPlayable()
{
    // AsClipPlayable tests this flag before its static_cast, so a playable without it is not
    // recognised as a clip.
    m_IsClipPlayable = 1;
}

// The records free their blocks themselves; the fields that point into them go with the playable.
AnimationClipPlayable::~AnimationClipPlayable() = default;

// Leaves the playable as if no clip were bound; m_MemoryReady is left to the caller.
// m_EveryValueShape keeps its old counts, which is harmless because the two flags cleared here are
// tested along with it.
void AnimationClipPlayable::FreeClipMemory()
{
    m_ReadsEveryValue = false;
    m_ReadsDirectly = false;
    m_ClipState.m_Samples = nullptr;
    m_ClipState.m_SampleCount = 0;
    m_ClipState.m_ClipMemory = nullptr;
    m_Records.Reset();
    m_ClipState.m_Constant = nullptr;
    m_ClipState.m_Binding = nullptr;
    m_ClipState.m_CurveCount = 0;
}

// Advances the clock at most once per frame counter, so reaching this playable by several paths in
// one frame does not move it twice. With a speed of 2 and 0.02 elapsed, the time grows by 0.04.
// While the play state is 0, neither the time nor the stored counter changes.
void AnimationClipPlayable::PrepareFrame(const DirectorFrameInfo& info)
{
    if (GetPlayState() == 0 || int32_t(info.frameCounter) == m_LastFrameCounter)
        return;
    m_PreviousTime = m_Time;
    m_Time += m_Speed * float(info.time - info.previousTime);
    m_LastFrameCounter = int32_t(info.frameCounter);
}

// The old time becomes the previous one, so CollectClipInfos reports the jump as the interval
// covered. The frame counter is not touched, and a later PrepareFrame in the same frame can still
// advance from the new time.
void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = float(time);
}

void AnimationClipPlayable::ReleaseScriptObject()
{
    if (m_MemoryReady)
        FreeClipMemory();
    AnimationPlayable::ReleaseScriptObject();
}

// Clearing the flag is what lets AllocateMemory bind again, for instance after m_Clip has changed.
void AnimationClipPlayable::ReleaseClipMemory()
{
    if (!m_MemoryReady)
        return;
    FreeClipMemory();
    m_MemoryReady = 0;
}

// Looks up the binding prepared for m_Clip and builds the clip's cache and sample buffer. The work
// is marked done even when the clip is invalid or has no entry, so the search is not repeated
// until ReleaseClipMemory; Evaluate then takes its path for an unbound clip.
void AnimationClipPlayable::AllocateMemory(const AnimationEvalConstant& constant)
{
    if (m_MemoryReady)
        return;
    const ClipMuscleConstant* clip = GetValidClipConstant(m_Clip);
    for (uint32_t i = 0; clip && i < constant.m_ClipBindingCount; ++i)
    {
        const ClipBindingEntry& entry = constant.m_ClipBindings[i];
        if (entry.m_Clip != m_Clip)
            continue;
        // This points into the constant's own entry, so the constant has to outlive the binding.
        m_ClipState.m_Binding = &entry.m_Binding;
        // A stored count may be negative and is then taken as 0, since a direct cast to unsigned
        // would make it huge.
        m_ClipState.m_CurveCount = constant.m_UseStoredCurveCounts
                                       ? (entry.m_CurveCount > 0 ? uint32_t(entry.m_CurveCount) : 0u)
                                       : GetClipCurveCount(*clip);
        // The order inside matters: the sample count depends on the clip memory's constants, and
        // the output is sized by that count.
        BuildRecordsInOneBlock(m_Records, [&](memory::Allocator& allocator) {
            m_ClipState.m_ClipMemory = CreateClipMemory(*clip->m_Clip, m_ClipState.m_CurveCount, allocator);
            m_ClipState.m_SampleCount =
                m_ClipState.m_ClipMemory ? SampleCount(*clip->m_Clip, *m_ClipState.m_ClipMemory) : 0u;
            m_ClipState.m_Samples =
                m_ClipState.m_ClipMemory ? CreateClipOutput(m_ClipState.m_SampleCount, allocator) : nullptr;
        });
        // Set only once the clip memory exists, because the other methods test m_Constant alone
        // before they dereference the clip memory.
        m_ClipState.m_Constant = m_ClipState.m_ClipMemory ? clip : nullptr;
        // The answer holds only for the layout of the default values, so that layout's counts are
        // kept and compared with the array at hand later. Integers are not among them; the users
        // of these flags require an integer count of 0 themselves.
        if (const ValueArray* shape = m_ClipState.m_Samples ? constant.m_DefaultValues : nullptr)
        {
            m_ReadsEveryValue = ReadsEveryValue(entry.m_Binding, m_ClipState.m_SampleCount, *shape, &m_ReadsDirectly);
            const uint32_t counts[] = {shape->m_FloatCount, shape->m_PositionCount, shape->m_QuaternionCount,
                                       shape->m_ScaleCount};
            std::memcpy(m_EveryValueShape, counts, sizeof(counts));
        }
        break;
    }
    m_MemoryReady = 1;
}

// Expresses the clock in clip lengths: a clip from 1 to 3 with m_Time at 3 gives 1.5. A clip
// without length gives 0 instead of dividing by zero. The caller must have checked m_Constant.
ClipMuscleInput AnimationClipPlayable::MuscleInput(const AnimationEvalInput& input, float& sampleTime,
                                                   float& fraction) const
{
    const ClipMuscleConstant& clip = *m_ClipState.m_Constant;
    const float length = clip.m_StopTime - clip.m_StartTime;
    ClipMuscleInput muscle;
    muscle.m_Time = length > 0 ? m_Time / length : 0.0f;
    muscle.m_PreviousTime = length > 0 ? m_PreviousTime / length : 0.0f;
    muscle.m_Speed = m_Direction;
    muscle.m_Mirror = m_Mirror != 0;
    muscle.m_CycleOffset = m_CycleOffset;
    if (const AvatarInput* avatarInput = input.m_AvatarInput)
    {
        // Keeps the target index within 0 to 5, so -1 becomes 0 and 7 becomes 5.
        muscle.m_TargetIndex = avatarInput->m_TargetIndex < 0 ? 0 : avatarInput->m_TargetIndex > 5 ? 5 : avatarInput->m_TargetIndex;
        muscle.m_TargetTime = avatarInput->m_TargetTime;
    }
    float cycles = 0;
    // The sampling time uses the clip's cycle offset plus the playable's, whereas the muscle input
    // holds the playable's share alone and is passed on together with the clip.
    sampleTime = ComputeClipTime(clip.m_LoopTime, muscle.m_Time, muscle.m_Time, clip.m_StartTime, clip.m_StopTime,
                                 clip.m_CycleOffset + m_CycleOffset, m_Direction, fraction, cycles);
    return muscle;
}

// Velocities stay rates only when the avatar input asks for linear velocity blending; without an
// avatar input they are scaled as well.
void AnimationClipPlayable::FinishRootMotion(const AnimationEvalInput& input, MotionOutput& rootMotion)
{
    if (!(input.m_AvatarInput && input.m_AvatarInput->m_LinearVelocityBlending))
        ScaleVelocities(rootMotion);
}

bool AnimationClipPlayable::CanAccumulate(const AnimationEvalConstant& constant, const AnimationEvalInput& input) const
{
    const ClipMuscleConstant* clip = m_ClipState.m_Constant;
    // Additive layers and loop blending need reference, start and stop values, and humanoids need
    // a pose; only Evaluate builds these.
    if (!clip || constant.m_Human || input.m_Additive || (clip->m_LoopTime && clip->m_LoopBlend))
        return false;
    // A root-motion bone makes the values relative to the root after sampling; a gravity
    // weight is read back from them.
    if ((constant.m_Avatar && constant.m_Avatar->m_RootMotionBoneIndex != -1) ||
        (constant.m_Motion && constant.m_GravityWeightIndex >= 0))
        return false;
    // SampleForSums has no temporary buffer to fall back on as Evaluate does, so the bound one
    // must exist and have exactly the right size.
    return m_ClipState.m_Samples && m_ClipState.m_SampleCount == SampleCount(*clip->m_Clip, *m_ClipState.m_ClipMemory);
}

// With write defaults off, unbound values are filled from the fallback and nothing is left out.
// With it on they stay unwritten, so the binding itself must read every value, and that is known
// only for the layout recorded at binding.
bool AnimationClipPlayable::WritesEveryValue(const ValueArray& shape) const
{
    if (shape.m_IntCount != 0)
        return false;
    if (!m_WriteDefaultValues)
        return true;
    return m_ReadsEveryValue && HasEveryValueShape(shape);
}

// The order of the counts must match the one AllocateMemory stores: float, position, quaternion,
// scale. Counts of 10, 2, 2, 1 therefore do not match 10, 2, 2, 2.
bool AnimationClipPlayable::HasEveryValueShape(const ValueArray& shape) const
{
    const uint32_t counts[] = {shape.m_FloatCount, shape.m_PositionCount, shape.m_QuaternionCount, shape.m_ScaleCount};
    return std::memcmp(counts, m_EveryValueShape, sizeof(counts)) == 0;
}

// Dereferences the bound state unchecked, so CanAccumulate must have held. The root motion is
// computed before the curves are sampled, in the same order as in Evaluate. The returned samples
// belong to this playable and are overwritten by its next evaluation.
const float* AnimationClipPlayable::SampleForSums(const AnimationEvalInput& input, PlayableEvaluationOutput& motion,
                                                  bool rootMotion)
{
    const ClipMuscleConstant& clip = *m_ClipState.m_Constant;
    ClipMemory& clipMemory = *m_ClipState.m_ClipMemory;
    float sampleTime = 0, fraction = 0;
    const ClipMuscleInput muscle = MuscleInput(input, sampleTime, fraction);
    MotionOutput* output = rootMotion ? motion.m_RootMotion.Get() : nullptr;
    if (output)
        ComputeGenericRootMotion(clip, muscle, *output, clipMemory);
    EvaluateClip(*clip.m_Clip, sampleTime, clipMemory, *m_ClipState.m_Samples);
    if (output)
    {
        // CanAccumulate has turned away clips whose gravity weight would be read from a value, so
        // the default of 1 applies.
        output->m_GravityWeight = 1.0f;
        FinishRootMotion(input, *output);
    }
    return m_ClipState.m_Samples->m_Values;
}

bool AnimationClipPlayable::AccumulateInto(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                           PlayableEvaluationOutput& motion, ValueArray& accumulator,
                                           ValueArrayWeight& weights, ValueArrayMask& touched, float weight)
{
    // Tested before any sampling, so on false the clip's cursor and the motion are untouched and
    // the caller can still use Evaluate.
    if (!CanAccumulate(constant, input))
        return false;
    const float* samples = SampleForSums(input, motion, constant.m_Motion);
    const uint32_t stride = constant.m_ObjectReferenceStride > 0 ? uint32_t(constant.m_ObjectReferenceStride) : 0u;
    // The flag makes unbound values count as written from the fallback when write defaults is off,
    // matching what Evaluate passes to ValuesFromClip.
    AccumulateValuesFromClip(Fallback(constant, input), samples, m_ClipState.m_SampleCount, *m_ClipState.m_Binding,
                             stride, !m_WriteDefaultValues, accumulator, weights, touched, weight);
    return true;
}

// Makes no checks of its own: the caller must have had true from both CanAccumulate and
// WritesEveryValue, since the sums keep no record of which values were written.
void AnimationClipPlayable::SumInto(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                    PlayableEvaluationOutput& motion, ValueArray& sums, ClipSum step, float weight)
{
    const float* samples = SampleForSums(input, motion, constant.m_Motion);
    // The direct reading was established for one layout, so it is used only when the sums have the
    // same counts and no integers.
    const bool direct = m_ReadsDirectly && sums.m_IntCount == 0 && HasEveryValueShape(sums);
    SumValuesFromClip(Fallback(constant, input), samples, m_ClipState.m_SampleCount, *m_ClipState.m_Binding, direct,
                      step, sums, weight);
}

// Works in a fixed order: motion, curve samples, human pose, values with their mask, root-bone
// correction, gravity weight, and last the additive and loop adjustments. Later steps read what
// earlier ones left in the output.
void AnimationClipPlayable::Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                     PlayableEvaluationOutput** output)
{
    PlayableEvaluationOutput& out = **output;
    MotionOutput* rootMotion = constant.m_Motion || constant.m_Human ? out.m_RootMotion.Get() : nullptr;
    if (!m_ClipState.m_Constant)
    {
        // With write defaults on, an unbound clip contributes nothing, which the empty mask
        // expresses. With it off, every value counts as written and takes the animator's current
        // one, so the pose is held.
        if (m_WriteDefaultValues)
            ClearValueArrayMask(*out.m_ValueMask);
        else
        {
            SetValueArrayMask(*out.m_ValueMask, true);
            if (input.m_CurrentValues)
                CopyValueArrayMasked(*input.m_CurrentValues, *out.m_Values, *out.m_ValueMask);
        }
        if (rootMotion)
            ResetMotionOutput(*rootMotion);
        if (constant.m_Human)
            for (HumanPose* pose : {out.m_HumanPose.Get(), out.m_SecondHumanPose.Get()})
                if (pose)
                    HumanPoseReset(*pose);
        return;
    }

    const ClipMuscleConstant& clip = *m_ClipState.m_Constant;
    ClipMemory& clipMemory = *m_ClipState.m_ClipMemory;
    float sampleTime = 0, fraction = 0;
    const ClipMuscleInput muscle = MuscleInput(input, sampleTime, fraction);

    // A humanoid clip's motion needs its previous transforms before the cursor moves on.
    MotionOutput humanMotion;
    // The pose steps need a motion even if the output has none, so a local one takes its place and
    // is dropped afterwards.
    MotionOutput* motionOfPose = rootMotion ? rootMotion : &humanMotion;
    HumanPose* humanPose = constant.m_Human ? out.m_HumanPose.Get() : nullptr;
    // Three cases: a humanoid with a pose to fill, a humanoid without one, whose motion is reset,
    // and a generic clip, whose motion comes from ComputeGenericRootMotion.
    if (humanPose)
        EvaluatePreviousHumanX(clip, muscle, *motionOfPose, clipMemory);
    else if (rootMotion && constant.m_Human)
        ResetMotionOutput(*rootMotion);
    else if (rootMotion)
        ComputeGenericRootMotion(clip, muscle, *rootMotion, clipMemory);

    memory::KinevoAllocator temp(kMemTempAlloc);
    const Clip& curves = *clip.m_Clip;
    const uint32_t sampleCount = SampleCount(curves, clipMemory);
    // The bound buffer is reused when its size fits; otherwise a temporary one is made, and the
    // comparison at the end decides whether it has to be destroyed.
    ClipOutput* samples = m_ClipState.m_Samples && m_ClipState.m_SampleCount == sampleCount
                              ? m_ClipState.m_Samples
                              : CreateClipOutput(sampleCount, temp);
    EvaluateClip(curves, sampleTime, clipMemory, *samples);
    if (humanPose)
    {
        ComputeHumanClipMotion(clip, muscle, samples->m_Values, sampleCount, *motionOfPose, *humanPose, clipMemory);
        if (input.m_Additive)
        {
            // Back under the motion, then relative to the clip's reference; additive clips
            // carry no goals and no motion.
            HumanPose reference;
            HumanPoseReset(reference);
            HumanClipReferencePose(clip, reference);
            if (clip.m_Mirror)
                HumanPoseMirror(reference);
            xform placed;
            math::Mul(motionOfPose->m_MotionX, humanPose->m_RootX, placed);
            humanPose->m_RootX = placed;
            HumanPoseSub(*humanPose, *humanPose, reference);
            for (HumanGoal& goal : humanPose->m_GoalArray)
                goal.m_X = math::IdentityXForm();
            ResetMotionOutput(*motionOfPose);
        }
        // Copied after the additive step, so both poses hold the same finished result.
        if (HumanPose* second = out.m_SecondHumanPose.Get())
            *second = *humanPose;
    }

    const ValueArray& fallback = Fallback(constant, input);
    const uint32_t stride = constant.m_ObjectReferenceStride > 0 ? uint32_t(constant.m_ObjectReferenceStride) : 0u;
    ValuesFromClip(fallback, samples->m_Values, sampleCount, *m_ClipState.m_Binding, stride, *out.m_Values,
                   *out.m_ValueMask, !m_WriteDefaultValues);

    const bool loopBlend = clip.m_LoopTime && clip.m_LoopBlend;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;
    // Other clips skip these allocations and the pointers stay null. ClipStartStopValues takes the
    // output mask, so it has to follow ValuesFromClip, which fills it.
    if (input.m_Additive || loopBlend)
    {
        start = CreateValueArray(*constant.m_ValueConstant, temp);
        stop = CreateValueArray(*constant.m_ValueConstant, temp);
        reference = CreateValueArray(*constant.m_ValueConstant, temp);
        ClipStartStopValues(clip, *m_ClipState.m_Binding, *out.m_ValueMask, *start, *stop, *reference);
    }

    const AvatarConstant* avatar = constant.m_Avatar;
    const bool rootBone = avatar && avatar->m_RootMotionBoneIndex != -1;
    if (!constant.m_Human && rootBone)
    {
        const Skeleton* skeleton = RootMotionSkeleton(*avatar);
        // An additive layer gives no root motion, so the values are not rebased either.
        if (input.m_Additive)
        {
            if (rootMotion)
                ResetMotionOutput(*rootMotion);
        }
        else if (rootMotion && skeleton && constant.m_TransformValueIndices)
        {
            // Scratch poses for the rebasing, released in the reverse order of their allocation.
            SkeletonPose* local = AllocateSkeletonPose(*skeleton, temp);
            SkeletonPose* global = AllocateSkeletonPose(*skeleton, temp);
            if (local && global)
                MakeRootMotionValuesRelative(*avatar, constant.m_TransformValueIndices, *rootMotion, *out.m_Values,
                                             start, stop, *local, *global, loopBlend);
            FreeSkeletonPose(global, temp);
            FreeSkeletonPose(local, temp);
        }
    }

    if (rootMotion)
    {
        const int32_t g = constant.m_GravityWeightIndex;
        // Read before the additive and loop steps change the values: a weight of 0.8 with a
        // reference of 0.8 would otherwise come out as 0. A negative or too large index, or a
        // value the clip did not write, gives 1.
        if (g >= 0 && uint32_t(g) < out.m_Values->m_FloatCount && out.m_ValueMask->m_FloatValues[uint32_t(g)])
            rootMotion->m_GravityWeight = out.m_Values->m_FloatValues[uint32_t(g)];
        else
            rootMotion->m_GravityWeight = 1.0f;
        FinishRootMotion(input, *rootMotion);
    }

    if (input.m_Additive)
        SubtractValueArrayReference(*reference, *out.m_Values, *out.m_ValueMask);
    // Runs after the root-bone correction because start and stop must be in the same space as the
    // values they adjust; the loop fraction from MuscleInput sets how much of their difference is
    // applied.
    if (loopBlend)
        AddValueArrayDifference(*start, *stop, *out.m_Values, *out.m_ValueMask, fraction);

    DestroyValueArray(reference, temp);
    DestroyValueArray(stop, temp);
    DestroyValueArray(start, temp);
    if (samples != m_ClipState.m_Samples)
        DestroyClipOutput(samples, temp);
}

// Clips are not filtered for duplicates here, so two playables with the same clip both add it.
void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

// Reports the interval the clip covered, for its events. A clip without events adds no entry, and
// one at zero weight does so only when bit 1 or 2 of m_ClipFlags is set.
void AnimationClipPlayable::CollectClipInfos(dynamic_array<PlayableClipInfo>& infos, float weight)
{
    const ClipMuscleConstant* clip = GetValidClipConstant(m_Clip);
    if (clip && !m_Clip->m_Events.empty() && (weight > 0 || (m_ClipFlags & 3) != 0))
    {
        const float start = clip->m_StartTime, stop = clip->m_StopTime;
        const float length = stop - start;
        // Dividing by 1 keeps a clip without length from producing an infinite or undefined time.
        const float divisor = length == 0 ? 1.0f : length;
        const float normalized = m_Time / divisor;
        const float cycleOffset = clip->m_CycleOffset + m_CycleOffset;
        float fraction, cycles;
        float time = ComputeClipTime(clip->m_LoopTime, normalized, normalized, start, stop, cycleOffset, m_Direction,
                                     fraction, cycles);
        float previous = ComputeClipTime(clip->m_LoopTime, m_PreviousTime / divisor, normalized, start, stop,
                                         cycleOffset, m_Direction, fraction, cycles);
        bool adjusted = false;
        // The tests for 0 come first, so a time of 1 with a previous time of 0 gets the
        // before-start marker. Once a marker is set, the adjustment for bit 2 is skipped, which
        // could otherwise overwrite it.
        if (m_ClipFlags & 1)
        {
            if (time == 0.0f || previous == 0.0f)
            {
                previous = kClipInfoBeforeStart;
                adjusted = true;
            }
            else if (time == 1.0f || previous == 1.0f)
            {
                previous = kClipInfoAfterEnd;
                adjusted = true;
            }
        }
        // Derives the time from the state's normalized time instead of the playable's clock,
        // ignoring cycle offsets and direction.
        if (!adjusted && (m_ClipFlags & 2) && clip->m_LoopTime && m_StateInfo)
        {
            const float n = m_StateInfo->m_NormalizedTime;
            float whole = 0;
            float state = ComputeClipTime(true, n, n, start, stop, 0.0f, 1.0f, fraction, whole);
            // A whole number of cycles wraps to the beginning but stands for the end of the last
            // one. For a clip from 0 to 1.5, a normalized time of 2 therefore gives 1.5 instead of
            // 0.
            if (state == 0.0f && whole != 0.0f)
                state += length;
            // A relative offset is a fraction of the clip: 0.1 on a length of 2 adds 0.2.
            state += m_StateInfo->m_OffsetIsAbsolute ? m_StateInfo->m_Offset : m_StateInfo->m_Offset * length;
            // A time pushed past the clip's end by the offset is discarded and the ordinary times
            // stand. If it is used, the previous time is pulled back so that it does not lie after
            // it.
            if (state <= stop)
            {
                time = state;
                if (previous > state)
                    previous = state;
            }
        }
        PlayableClipInfo info;
        info.m_Clip = m_Clip;
        info.m_Time = time;
        info.m_PreviousTime = previous;
        info.m_StateValues = m_StateValues;
        info.m_InstanceID = m_Clip->GetInstanceID();
        info.m_Weight = weight;
        // The sign of the direction carries over, so a clip played backwards reports a negative
        // speed for a positive parameter value. m_Speed, which drives PrepareFrame, has no part in
        // it.
        info.m_Speed = m_StateValues.m_SpeedParameterValue * m_Direction;
        infos.push_back(info);
    }
    AnimationPlayable::CollectClipInfos(infos, weight);
}

Object* AnimationClipPlayable::GetAsset() const
{
    return m_Clip;
}
