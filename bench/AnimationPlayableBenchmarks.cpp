// A layer mixer of two layers, each a mixer of two clip playables over dense clips of 100
// floats and 30 transforms, beside the same four clips sampled directly, mapped to the values
// through the same bindings and blended by plain scalar loops (quaternions on the shorter arc,
// as the mixers blend them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"

using namespace kinevo;

namespace
{
constexpr uint32_t kFloats = 100;
constexpr uint32_t kTransforms = 30;
// Each transform takes ten curves: three for position, four for the quaternion and three for
// scale. With 100 floats that makes 100 + 30 * 10 = 400.
constexpr uint32_t kCurves = kFloats + kTransforms * 10;
constexpr uint32_t kFrames = 30;
// At 30 samples a second this is 0.37 * 30 = 11.1, so the sample point lies between frames 11 and
// 12 and not on a stored frame.
constexpr float kTime = 0.37f;

AnimationClip& NewDenseClip(float seed)
{
    // Registration and the derivation table have to be in place before the first Produce. The flag
    // keeps the calls for the later clips from repeating them.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        RegisterClass_AnimationClip();
        Object::BuildDerivationTable();
        s_Registered = true;
    }
    AnimationClip& clip =
        *static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    // The constant, the curves and the samples all come from the clip's own blob allocator, so
    // they belong to the clip that points at them.
    memory::ChainedAllocator& blobs = clip.GetBlobAllocator();
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(blobs);
    Clip* curves = NewBlobRecord<Clip>(blobs);
    constant->m_Clip.Set(curves);
    // Thirty frames span 29 intervals, so the clip stops at 29 / 30, about 0.967 s, which is the
    // time of the last sample.
    constant->m_StopTime = float(kFrames - 1) / 30.0f;
    constant->m_LoopTime = true;
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = int32_t(kFrames);
    dense.m_CurveCount = kCurves;
    dense.m_SampleRate = 30;
    ResizeOffsetPtrArray(dense.m_SampleArray, dense.m_SampleArrayCount, kFrames * kCurves, blobs);
    // Samples are stored frame by frame, with all 400 curves of a frame side by side: curve 5 of
    // frame 2 is at 2 * 400 + 5 = 805. The seed shifts the phase, so the four clips hold different
    // values.
    for (uint32_t f = 0; f < kFrames; ++f)
        for (uint32_t c = 0; c < kCurves; ++c)
            dense.m_SampleArray[f * kCurves + c] = std::sin(seed + 0.1f * float(f) + 0.01f * float(c));
    clip.m_MuscleClip = constant;
    clip.m_MuscleClipSize = 1;
    return clip;
}

/// The animator's layout and the bindings of the four clips, which share one curve order.
struct World
{
    // This has to stay above the constant, whose initializer already allocates from it. Members
    // are built in the order of their declaration.
    memory::ChainedAllocator blobs;
    memory::KinevoAllocator allocator;
    ValueArrayConstant* constant = NewBlobRecord<ValueArrayConstant>(blobs);
    ValueArray* defaults = nullptr;
    AnimationClip* clips[4] = {};
    ClipBindingEntry entries[4];
    AnimationEvalConstant eval;
    AnimationEvalInput input;
    HumanPoseMask mask;
    PlayableEvaluationOutput* output = nullptr;

    World()
    {
        // The layout counts values, not curves: a position, quaternion or scale is one entry,
        // which gives 100 + 3 * 30 = 190 entries for 400 curves.
        const uint32_t count = kFloats + 3 * kTransforms;
        ResizeOffsetPtrArray(constant->m_ValueArray, constant->m_ValueArrayCount, count, blobs);
        uint32_t v = 0;
        for (uint32_t i = 0; i < kFloats; ++i, ++v)
            constant->m_ValueArray[v] = {v, 0, kFloatType, i};
        // The first field keeps counting over the whole layout, while the last restarts at 0 for
        // each type and is the index within that type. The first quaternion is therefore entry 130
        // with index 0.
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType})
            for (uint32_t i = 0; i < kTransforms; ++i, ++v)
                constant->m_ValueArray[v] = {v, 0, type, i};
        // The value array is shaped by the layout, so this must follow the loops that fill it.
        defaults = CreateValueArray(*constant, blobs);
        for (int k = 0; k < 4; ++k)
        {
            clips[k] = &NewDenseClip(float(k));
            entries[k].m_Clip = clips[k];
            entries[k].m_CurveCount = int32_t(kCurves);
            Bind(entries[k].m_Binding);
        }
        // The evaluation constant and the input keep pointers into this object, to the entries and
        // the mask among others. A World must therefore stay at one address while they are in use.
        eval.m_ValueConstant = constant;
        eval.m_DefaultValues = defaults;
        eval.m_ClipBindings = entries;
        eval.m_ClipBindingCount = 4;
        input.m_HumanMask = &mask;
        output = NewPlayableEvaluationOutput(*constant, false, false, false, allocator);
    }
    // Fills the arrays that lead from a value of the animator to its first curve in the clip. The
    // counts are set directly, and n only serves as the length argument of the resize calls.
    void Bind(ClipValueBinding& binding)
    {
        binding.m_FloatCount = kFloats;
        binding.m_PositionCount = binding.m_QuaternionCount = binding.m_ScaleCount = kTransforms;
        uint32_t n = 0;
        ResizeOffsetPtrArray(binding.m_FloatIndex, n, kFloats, blobs);
        for (uint32_t i = 0; i < kFloats; ++i)
            binding.m_FloatIndex[i] = int16_t(i);
        ResizeOffsetPtrArray(binding.m_PositionIndex, n, kTransforms, blobs);
        ResizeOffsetPtrArray(binding.m_QuaternionIndex, n, kTransforms, blobs);
        ResizeOffsetPtrArray(binding.m_EulerIndex, n, kTransforms, blobs);
        ResizeOffsetPtrArray(binding.m_ScaleIndex, n, kTransforms, blobs);
        for (uint32_t j = 0; j < kTransforms; ++j)
        {
            // Curves lie in blocks: floats from 0, positions from 100, quaternions from 190 and
            // scales from 310. The last scale starts at 310 + 3 * 29 = 397 and ends at curve 399,
            // which fills the 400 exactly.
            binding.m_PositionIndex[j] = int16_t(kFloats + 3 * j);
            binding.m_QuaternionIndex[j] = int16_t(kFloats + 3 * kTransforms + 4 * j);
            // Rotations come from the quaternion curves, so no transform has an Euler curve and -1
            // marks the absence.
            binding.m_EulerIndex[j] = -1;
            binding.m_ScaleIndex[j] = int16_t(kFloats + 7 * kTransforms + 3 * j);
        }
    }
    ~World() { FreePlayableEvaluationOutput(output, allocator); }
};

World& GetWorld()
{
    // Both benchmarks share one World, built on first use. It lives on the heap and is not
    // deleted, so the pointers it holds to its own members stay valid for the whole run.
    static World* s_World = new World();
    return *s_World;
}

// Builds the tree from the leaves up, clips into mixers and mixers into layers, and allocates
// before the loop so that only Evaluate is timed.
void BM_LayerMixerEvaluate(benchmark::State& state)
{
    World& world = GetWorld();
    AnimationLayerMixerPlayable layers;
    AnimationMixerPlayable mixers[2];
    AnimationClipPlayable clips[4];
    for (int m = 0; m < 2; ++m)
    {
        for (int k = 0; k < 2; ++k)
        {
            AnimationClipPlayable& clip = clips[2 * m + k];
            clip.m_Clip = world.clips[2 * m + k];
            clip.m_Time = kTime;
            // The weight is given to input k straight after the k-th connection, because the input
            // must exist before it can be weighted.
            AnimationPlayable::ConnectPlayables(&clip, &mixers[m], 0, -1);
            mixers[m].SetInputWeight(k, 0.5f);
        }
        AnimationPlayable::ConnectPlayables(&mixers[m], &layers, 0, -1);
    }
    // Only the upper layer gets a weight here. It matches the 0.5 of the last blend in the
    // reference.
    layers.SetInputWeight(1, 0.5f);
    layers.AllocateMemory(world.eval);
    for (AnimationPlayable* p : {static_cast<AnimationPlayable*>(&mixers[0]), static_cast<AnimationPlayable*>(&mixers[1])})
        p->AllocateMemory(world.eval);
    for (AnimationClipPlayable& clip : clips)
        clip.AllocateMemory(world.eval);
    for (auto _ : state)
    {
        // Evaluate receives the address of this pointer and could change it, so each pass starts
        // again from the world's own output.
        PlayableEvaluationOutput* output = world.output;
        layers.Evaluate(world.eval, world.input, &output);
        benchmark::DoNotOptimize(world.output->m_Values->m_FloatValues[0]);
    }
    for (AnimationClipPlayable& clip : clips)
        clip.ReleaseClipMemory();
    layers.ReleaseScriptObject();
}
// target: <= 1.3x
BENCHMARK(BM_LayerMixerEvaluate);

void BM_LayerMixerEvaluate_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    memory::KinevoAllocator allocator;
    // Each clip has its own memory and output, made once before the loop and reused, so the timed
    // part holds no allocation of them.
    ClipMemory* memories[4];
    ClipOutput* samples[4];
    for (int k = 0; k < 4; ++k)
    {
        const Clip& clip = *world.clips[k]->m_MuscleClip->m_Clip;
        memories[k] = CreateClipMemory(clip, kCurves, allocator);
        samples[k] = CreateClipOutput(kCurves, allocator);
    }
    std::vector<float> values(4 * kCurves), layer(2 * kCurves), result(kCurves);
    // These are the block starts used in Bind, 190 and 310. For this binding the mapping copies
    // each curve to the same position, but it still pays for the index lookups.
    constexpr uint32_t kQuaternions = kFloats + 3 * kTransforms, kScales = kQuaternions + 4 * kTransforms;
    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            EvaluateClip(*world.clips[k]->m_MuscleClip->m_Clip, kTime, *memories[k], *samples[k]);
            // The samples to the animator's values through the clip's binding.
            const ClipValueBinding& binding = world.entries[k].m_Binding;
            const float* in = samples[k]->m_Values;
            float* out = &values[size_t(k) * kCurves];
            for (uint32_t i = 0; i < kFloats; ++i)
                out[i] = in[binding.m_FloatIndex[i]];
            for (uint32_t j = 0; j < kTransforms; ++j)
            {
                const float* p = in + binding.m_PositionIndex[j];
                const float* q = in + binding.m_QuaternionIndex[j];
                const float* s = in + binding.m_ScaleIndex[j];
                for (int i = 0; i < 3; ++i)
                {
                    out[kFloats + 3 * j + i] = p[i];
                    out[kScales + 3 * j + i] = s[i];
                }
                for (int i = 0; i < 4; ++i)
                    out[kQuaternions + 4 * j + i] = q[i];
            }
        }
        // Quaternions blend on the shorter arc: the second is flipped to the first's side.
        const auto blend = [&](const float* a, const float* b, float w, float* out) {
            for (uint32_t c = 0; c < kCurves; ++c)
                out[c] = a[c] + w * (b[c] - a[c]);
            for (uint32_t j = 0; j < kTransforms; ++j)
            {
                const float* qa = a + kQuaternions + 4 * j;
                const float* qb = b + kQuaternions + 4 * j;
                float* q = out + kQuaternions + 4 * j;
                // A quaternion and its negative are the same rotation. With (0, 0, 0, 1) and (0,
                // 0, 0, -1) the dot product is -1, so the second is flipped. Without the flip a
                // weight of 0.5 would give a zero length and the division below would fail.
                const float side = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3] < 0 ? -1.0f : 1.0f;
                for (int i = 0; i < 4; ++i)
                    q[i] = qa[i] + w * (side * qb[i] - qa[i]);
                // The samples are sine values and not unit quaternions, and a linear blend
                // shortens even unit ones: two at right angles give a length of about 0.707 at
                // weight 0.5. The result is therefore scaled back to length 1.
                const float inverse = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                for (int i = 0; i < 4; ++i)
                    q[i] *= inverse;
            }
        };
        // Clips 0 and 1 make layer 0, clips 2 and 3 make layer 1, the same pairs as the two
        // mixers.
        for (int m = 0; m < 2; ++m)
            blend(&values[size_t(2 * m) * kCurves], &values[size_t(2 * m + 1) * kCurves], 0.5f,
                  &layer[size_t(m) * kCurves]);
        blend(&layer[0], &layer[kCurves], 0.5f, result.data());
        benchmark::DoNotOptimize(result[0]);
    }
    for (int k = 0; k < 4; ++k)
    {
        DestroyClipOutput(samples[k], allocator);
        DestroyClipMemory(memories[k], allocator);
    }
}
// reference: EvaluateClip, the bindings' index arrays and plain blend loops; no masks, no
// defaults and no playables
BENCHMARK(BM_LayerMixerEvaluate_Reference);
} // namespace
