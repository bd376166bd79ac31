// A frame of 100 or 1,000 generic Animators: two layers, each a 1-D blend of two dense clips
// that move 20 Transforms and drive 10 float parameters, through the director's update and
// write phases (state machines, playables, bindings, jobs), beside the same four clips sampled,
// blended and written by a plain loop per Animator on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"
#include "bench/BenchAnimatorWorld.h"

using namespace animatorbuilder;

namespace
{
constexpr int kTransforms = 20;
constexpr int kFloats = 10;
// Three position curves for each of the 20 bones and one for each of the 10 parameters make 70.
// Positions take curves 0 to 59 and the parameters 60 to 69.
constexpr int kCurves = kTransforms * 3 + kFloats;
constexpr int kFrames = 30;
constexpr float kDelta = 1.0f / 60.0f;

std::string BoneName(int i)
{
    // The same name serves as the curve's path in the clip and as the name of the bone's
    // GameObject. The two must agree for the clip to find the bone.
    return "Bone" + std::to_string(i);
}
std::string FloatName(int i)
{
    // Used both for the attribute of a clip's float curve and for the controller's parameter,
    // which links the two by name.
    return "P" + std::to_string(i);
}

/// Bound by the baker to the 20 bones' positions and the 10 parameters (every curve varies, so
/// all are streamed), then its curves replaced by dense samples of the same count and order.
AnimationClip& NewDenseClip(float seed)
{
    auto& clip = *static_cast<AnimationClip*>(
        Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip.m_PositionCurves.resize(kTransforms);
    for (int i = 0; i < kTransforms; ++i)
    {
        clip.m_PositionCurves[size_t(i)].path = BoneName(i);
        clip.m_PositionCurves[size_t(i)].curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        clip.m_PositionCurves[size_t(i)].curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, float(i), 0)));
    }
    clip.m_FloatCurves.resize(kFloats);
    for (int i = 0; i < kFloats; ++i)
    {
        clip.m_FloatCurves[size_t(i)].attribute = FloatName(i);
        clip.m_FloatCurves[size_t(i)].classID = ClassID(Animator);
        clip.m_FloatCurves[size_t(i)].curve.AddKey(Keyframe(0.0f, 0.0f));
        // The end value is i + 1 and not i, so the first parameter's curve varies as well.
        clip.m_FloatCurves[size_t(i)].curve.AddKey(Keyframe(1.0f, float(i + 1)));
    }
    // The keys above matter only for the bindings this call produces. Their values are dropped
    // below, when the streamed data is removed.
    BuildMuscleClip(clip, true);
    kinevo::ClipMuscleConstant& constant = *clip.GetMuscleClipConstant();
    kinevo::Clip& curves = *constant.m_Clip;
    // The streamed part is emptied completely, count and data. Left in place, its 70 curves would
    // stand beside the 70 dense ones and the bindings would no longer match the curve order.
    curves.m_StreamedClip.dataCount = 0;
    curves.m_StreamedClip.data.Set(nullptr);
    curves.m_StreamedClip.curveCount = 0;
    constant.m_StopTime = float(kFrames - 1) / 30.0f;
    kinevo::DenseClip& dense = curves.m_DenseClip;
    dense.m_FrameCount = kFrames;
    dense.m_CurveCount = kCurves;
    dense.m_SampleRate = 30;
    dense.m_BeginTime = 0;
    kinevo::ResizeOffsetPtrArray(dense.m_SampleArray, dense.m_SampleArrayCount, uint32_t(kFrames * kCurves),
                                 clip.GetBlobAllocator());
    // One row of 70 values per frame: the y position of bone 2 in frame 1 is at 70 + 3 * 2 + 1 =
    // 77. The seed gives each clip its own phase.
    for (int f = 0; f < kFrames; ++f)
        for (int c = 0; c < kCurves; ++c)
            dense.m_SampleArray[size_t(f * kCurves + c)] = std::sin(seed + 0.1f * float(f) + 0.01f * float(c));
    return clip;
}

// Describes two layers with a single state each. The Blend parameter stays at 0.5, halfway between
// the thresholds 0 and 1, so both clips of a tree weigh the same.
ControllerDesc TwoLayerBlendController()
{
    ControllerDesc d;
    d.parameters.push_back({"Blend", ParameterKind::kFloat, 0.5f});
    for (int i = 0; i < kFloats; ++i)
        d.parameters.push_back({FloatName(i), ParameterKind::kFloat, 0});
    for (int l = 0; l < 2; ++l)
    {
        LayerDesc layer;
        layer.name = l == 0 ? "Base Layer" : "Over";
        layer.weight = l == 0 ? 1.0f : 0.5f;
        StateDesc state;
        state.name = "Blend";
        state.motion.tree.parameter = "Blend";
        // Each child is a clip index and its threshold. Layer 0 uses clips 0 and 1 and layer 1
        // uses clips 2 and 3, so the clip list given to the controller must keep this order.
        state.motion.tree.children = {{uint32_t(2 * l), 0.0f}, {uint32_t(2 * l + 1), 1.0f}};
        layer.states = {state};
        d.layers.push_back(layer);
    }
    return d;
}

struct World
{
    AnimationClip* clips[4] = {};
    AnimatorController* controller = nullptr;
};

World& GetWorld()
{
    static World* w = [] {
        auto* world = new World;
        // The classes must be started before the clips are produced, and the clips must exist
        // before the controller that refers to them by index.
        StartBenchAnimatorClasses();
        for (int c = 0; c < 4; ++c)
            world->clips[c] = &NewDenseClip(float(c));
        world->controller = &NewBenchController(TwoLayerBlendController(), {std::begin(world->clips), std::end(world->clips)});
        return world;
    }();
    return *w;
}

struct Rig
{
    Transform* root;
    Transform* bones[kTransforms];
    Animator* animator;
};

/// Rigs made once per count; only one count's Animators are enabled at a time.
std::vector<Rig>& Rigs(int count)
{
    // A map keeps its elements in place when others are added, so a reference returned for one
    // count stays valid after rigs for another count are made.
    static std::map<int, std::vector<Rig>> s_Rigs;
    World& world = GetWorld();
    std::vector<Rig>& rigs = s_Rigs[count];
    if (rigs.empty())
        for (int i = 0; i < count; ++i)
        {
            Rig rig{};
            GameObject& top = CreateGameObjectWithHideFlags("Rig", true, 0, "Transform", nullptr);
            rig.root = &top.GetTransform();
            for (int b = 0; b < kTransforms; ++b)
            {
                GameObject& bone = CreateGameObjectWithHideFlags(BoneName(b).c_str(), true, 0, "Transform", nullptr);
                // All bones are under the root before the Animator is added and awakened, so the
                // hierarchy is complete when its bindings are resolved.
                bone.GetTransform().SetParent(rig.root);
                rig.bones[b] = &bone.GetTransform();
            }
            rig.animator = static_cast<Animator*>(AddComponent(top, ClassID(Animator), nullptr, nullptr, nullptr));
            rig.animator->SetRuntimeAnimatorController(world.controller);
            rig.animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
            rigs.push_back(rig);
        }
    // This runs on each call and covers all counts made so far. Asking for 1,000 after 100
    // switches the 100 Animators off, so they add nothing to the new measurement.
    for (auto& entry : s_Rigs)
        for (Rig& rig : entry.second)
            rig.animator->SetEnabled(entry.first == count);
    return rigs;
}

// Expects at least one rig, since it takes the last one. The two benchmarks count time
// differently, so the printed positions are not meant to be equal.
void Label(benchmark::State& state, const std::vector<Rig>& rigs)
{
    // The last rig's first bone, so that both sides are seen to pose.
    const Vector3f p = rigs.back().bones[0]->GetLocalPosition();
    char label[64];
    std::snprintf(label, sizeof label, "animators=%zu bone0=(%.3f, %.3f)", rigs.size(), double(p.x), double(p.y));
    state.SetLabel(label);
}

void BM_AnimatorsFrame(benchmark::State& state)
{
    std::vector<Rig>& rigs = Rigs(int(state.range(0)));
    DirectorManager& director = GetDirectorManager();
    director.UpdatePhase(kDirectorPhasePreAnimation); // the graphs of the other count go
    for (auto _ : state)
    {
        // Time is advanced by hand, because no player loop runs here. It comes before the two
        // phases, so each frame is evaluated at a new time.
        for (DirectorGraph* graph : director.GetFrameTimeGraphs())
            graph->AdvanceTime(kDelta, 1.0f);
        // The order of the phases matters: the animation is updated in the first and its results
        // are written in the second.
        director.UpdatePhase(kDirectorPhasePreAnimation);
        director.UpdatePhase(kDirectorPhasePostAnimation);
    }
    Label(state, rigs);
}
// target: <= 1.3x
BENCHMARK(BM_AnimatorsFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_AnimatorsFrame_Reference(benchmark::State& state)
{
    // The rigs are shared with the other benchmark and their Animators are enabled, but this loop
    // does not run the director, so only the plain writes below move the bones.
    std::vector<Rig>& rigs = Rigs(int(state.range(0)));
    World& world = GetWorld();
    kinevo::memory::KinevoAllocator allocator(kMemAnimation);
    struct Sampler
    {
        kinevo::ClipMemory* memory;
        kinevo::ClipOutput* output;
    };
    // Each rig has four samplers in clip order, and clip k of layer l is at 2 * l + k. None is
    // shared between rigs, as each Animator would also keep its own state.
    std::vector<std::vector<Sampler>> samplers(rigs.size());
    for (std::vector<Sampler>& perRig : samplers)
        for (AnimationClip* clip : world.clips)
        {
            const kinevo::Clip& curves = *clip->GetMuscleClipConstant()->m_Clip;
            perRig.push_back({kinevo::CreateClipMemory(curves, kCurves, allocator),
                              kinevo::CreateClipOutput(curves, allocator)});
        }
    std::vector<float> floats(rigs.size() * kFloats);
    const float length = float(kFrames - 1) / 30.0f;
    float time = 0;
    for (auto _ : state)
    {
        // Keeps the time below the clip length of 29 / 30 s: 0.96 + 0.0167 passes the end and
        // becomes about 0.01. All rigs are sampled at the same time.
        time = std::fmod(time + kDelta, length);
        for (size_t r = 0; r < rigs.size(); ++r)
        {
            float layers[2][kCurves];
            for (int l = 0; l < 2; ++l)
            {
                for (int k = 0; k < 2; ++k)
                {
                    const Sampler& sampler = samplers[r][size_t(2 * l + k)];
                    kinevo::EvaluateClip(*world.clips[2 * l + k]->GetMuscleClipConstant()->m_Clip, time,
                                         *sampler.memory, *sampler.output);
                }
                const float* a = samplers[r][size_t(2 * l)].output->m_Values;
                const float* b = samplers[r][size_t(2 * l + 1)].output->m_Values;
                for (int c = 0; c < kCurves; ++c)
                    layers[l][c] = 0.5f * a[c] + 0.5f * b[c];
            }
            float values[kCurves];
            // The second layer is laid over the first at its weight of 0.5, so each of the four
            // clips ends up with a share of 0.25.
            for (int c = 0; c < kCurves; ++c)
                values[c] = layers[0][c] + (layers[1][c] - layers[0][c]) * 0.5f;
            const Rig& rig = rigs[r];
            // Only stores the positions. The changes are sent once per rig, from the root, after
            // all 20 bones are written and not after each bone.
            for (int b = 0; b < kTransforms; ++b)
                rig.bones[b]->StoreLocalPositionDeferred(Vector3f(values[3 * b], values[3 * b + 1], values[3 * b + 2]));
            // The parameters follow the 60 position curves. They go to a flat array with ten
            // places per rig, so parameter 3 of rig 2 is at 23.
            for (int f = 0; f < kFloats; ++f)
                floats[r * kFloats + size_t(f)] = values[kTransforms * 3 + f];
            rig.root->SendPendingChanges();
        }
        // Nothing else reads the parameter values, so without this the compiler could drop the
        // stores.
        benchmark::DoNotOptimize(floats.data());
    }
    // The memories and outputs must go back to the allocator they came from while it still exists,
    // which is until the end of this function.
    for (std::vector<Sampler>& perRig : samplers)
        for (Sampler& sampler : perRig)
        {
            kinevo::DestroyClipOutput(sampler.output, allocator);
            kinevo::DestroyClipMemory(sampler.memory, allocator);
        }
    Label(state, rigs);
}
// reference: the four clips sampled by the clip evaluation, blended by plain loops and written
// into the Transforms, per Animator on one thread
BENCHMARK(BM_AnimatorsFrame_Reference)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
