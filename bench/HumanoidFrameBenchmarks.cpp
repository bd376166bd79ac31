// A frame of 100 humanoid Animators of 24 bones, each playing a 1-D blend of two humanoid
// clips: through the director's update and write phases (state machines, playables, bindings,
// the retarget, IK and write jobs), beside the same clip, blend, avatar and write calls made by
// a plain loop per Animator on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/AvatarSteps.h"
#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Animation/Kinevo/HumanClipMotion.h"
#include "Runtime/Animation/Kinevo/MotionBlending.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"
#include "bench/BenchAnimatorWorld.h"

using namespace animatorbuilder;

namespace
{
// Poses one shared set of figures in two ways and times both. GetWorld makes the clips, controller
// and avatar once, and Rigs builds the GameObjects and Animators from them on its first call. Both
// benchmarks ask for the rigs before their timed loops, so set-up is not measured and both write
// to the same Transforms. The director version moves the graphs' time forward and runs two phases,
// while the reference keeps its own evaluation state per rig and calls each step in turn. Label
// then reads a hand position back as a check on the result.
constexpr int kAnimators = 100;
// Also the length of kFigure: a larger count would leave zeroed rows with a null name at its end,
// and a smaller one would not compile.
constexpr int kBones = kinevo::kHumanBoneCount;
constexpr float kDelta = 1.0f / 60.0f;

struct BoneDesc
{
    // Names the avatar node and the GameObject alike, so the skeleton description and each rig's
    // hierarchy agree.
    const char* name;
    int parent; // an earlier bone, -1 for the root
    // An offset from the parent bone, not a world position: the left toes' heights add up as 1 -
    // 0.05 - 0.45 - 0.45 - 0.05 = 0, which puts them on the ground.
    float x, y, z;
};
// The T-pose, parents first, as the human bones' own order of names.
const BoneDesc kFigure[kBones] = {
    {"Hips", -1, 0, 1, 0},
    {"LeftUpperLeg", 0, -0.1f, -0.05f, 0},  {"RightUpperLeg", 0, 0.1f, -0.05f, 0},
    {"LeftLowerLeg", 1, 0, -0.45f, 0},      {"RightLowerLeg", 2, 0, -0.45f, 0},
    {"LeftFoot", 3, 0, -0.45f, 0},          {"RightFoot", 4, 0, -0.45f, 0},
    {"Spine", 0, 0, 0.1f, 0},               {"Chest", 7, 0, 0.12f, 0},
    {"Neck", 8, 0, 0.15f, 0},               {"Head", 9, 0, 0.08f, 0},
    {"LeftShoulder", 8, -0.05f, 0.12f, 0},  {"RightShoulder", 8, 0.05f, 0.12f, 0},
    {"LeftUpperArm", 11, -0.12f, 0, 0},     {"RightUpperArm", 12, 0.12f, 0, 0},
    {"LeftLowerArm", 13, -0.2f, 0, 0},      {"RightLowerArm", 14, 0.2f, 0, 0},
    {"LeftHand", 15, -0.18f, 0, 0},         {"RightHand", 16, 0.18f, 0, 0},
    {"LeftToes", 5, 0, -0.05f, 0.1f},       {"RightToes", 6, 0, -0.05f, 0.1f},
    {"LeftEye", 10, -0.04f, 0.06f, 0.06f},  {"RightEye", 10, 0.04f, 0.06f, 0.06f},
    {"Jaw", 10, 0, 0, 0.05f},
};

/// A looping one-second walk: the body standing and moving along z, and twelve muscles each
/// going up and down, offset by the seed.
AnimationClip& NewWalkClip(float seed)
{
    auto& clip = *static_cast<AnimationClip*>(
        Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    // Each call appends one curve, bound to the Animator class by its attribute name. Keys are
    // pairs of time in seconds and value, given in rising time.
    auto add = [&](const char* attribute, std::vector<std::pair<float, float>> keys) {
        FloatCurve curve;
        curve.attribute = attribute;
        curve.classID = ClassID(Animator);
        for (const auto& [time, value] : keys)
            curve.curve.AddKey(Keyframe(time, value));
        clip.m_FloatCurves.push_back(curve);
    };
    // Both keys hold the same value; the second makes the curve span the full second, the period
    // by which the reference wraps its time.
    add("RootT.y", {{0.0f, 1.0f}, {1.0f, 1.0f}});
    // Ends one unit ahead of where it starts, so each cycle carries the body forward instead of
    // returning it.
    add("RootT.z", {{0.0f, 0.0f}, {1.0f, 1.0f}});
    for (int m = 0; m < 12; ++m)
    {
        // The peak stays within 0.5 either way. With seed 0, muscle 0 gets sin(0) = 0 and stays
        // flat; with seed 1 it gets about 0.42, so the two clips differ and blending them has an
        // effect.
        const float lift = 0.5f * std::sin(seed + float(m));
        // Takes every fourth muscle name, indices 0 to 44. The value is back at 0 at one second,
        // so the loop has no jump.
        add(kinevo::kHumanMuscleNames[m * 4], {{0.0f, 0.0f}, {0.5f, lift}, {1.0f, 0.0f}});
    }
    // Comes after the last add, when all fourteen curves are in the clip.
    BuildMuscleClip(clip, true);
    return clip;
}

struct World
{
    // The index is the walk's seed, the motion number in the blend tree and the reference's k, so
    // the order must stay the same in all three.
    AnimationClip* clips[2] = {};
    AnimatorController* controller = nullptr;
    Avatar* avatar = nullptr;
};

World& GetWorld()
{
    // The lambda runs on the first call only, and the World it allocates is kept until the process
    // ends, so references to it stay valid.
    static World* w = [] {
        auto* world = new World;
        // Kept ahead of the first Object::Produce, which NewWalkClip makes.
        StartBenchAnimatorClasses();
        for (int c = 0; c < 2; ++c)
            world->clips[c] = &NewWalkClip(float(c));

        ControllerDesc desc;
        // Halfway between the children's thresholds 0 and 1, so each clip weighs 0.5. The
        // reference has that weight written in by hand; change both together.
        desc.parameters.push_back({"Blend", ParameterKind::kFloat, 0.5f});
        LayerDesc layer;
        layer.name = "Base Layer";
        layer.ikPass = false; // the retarget, IK and write jobs once a frame
        StateDesc state;
        state.name = "Walk";
        state.motion.tree.parameter = "Blend";
        state.motion.tree.children = {{0u, 0.0f}, {1u, 1.0f}};
        layer.states = {state};
        desc.layers.push_back(layer);
        world->controller = &NewBenchController(desc, {world->clips[0], world->clips[1]});

        // Node 0 is an extra root above the hips, which shifts every bone up by one: bone b is
        // node b + 1.
        std::vector<AvatarNodeDesc> nodes = {{"Figure", -1}};
        std::map<int32_t, std::string> bones;
        for (int b = 0; b < kBones; ++b)
        {
            // The same shift applies to parents: the hips' -1 becomes 0, the extra root, and the
            // left foot's 3 becomes 4, the node of the left lower leg.
            AvatarNodeDesc node{kFigure[b].name, kFigure[b].parent + 1};
            node.local.t = {kFigure[b].x, kFigure[b].y, kFigure[b].z, 0};
            nodes.push_back(node);
            // Keyed by the human bone's index, so the row order of kFigure decides which human
            // bone a name stands for.
            bones[b] = kFigure[b].name;
        }
        world->avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
        if (!BuildHumanoidAvatar(nodes, bones, *world->avatar))
            std::fprintf(stderr, "the benchmark's figure makes no humanoid avatar\n");
        return world;
    }();
    return *w;
}

struct Rig
{
    Transform* root;
    Transform* bones[kBones]; // avatar node b + 1
    Animator* animator;
};

std::vector<Rig>& Rigs()
{
    static std::vector<Rig> s_Rigs;
    World& world = GetWorld();
    if (s_Rigs.empty())
        for (int i = 0; i < kAnimators; ++i)
        {
            Rig rig{};
            GameObject& top = CreateGameObjectWithHideFlags("Figure", true, 0, "Transform", nullptr);
            rig.root = &top.GetTransform();
            for (int b = 0; b < kBones; ++b)
            {
                GameObject& bone = CreateGameObjectWithHideFlags(kFigure[b].name, true, 0, "Transform", nullptr);
                // Rows list parents first, so the parent's entry in rig.bones is already filled
                // when a child needs it.
                Transform& parent = kFigure[b].parent < 0 ? *rig.root : *rig.bones[kFigure[b].parent];
                // Parented before the position is set, so that the offset is taken relative to the
                // parent bone.
                bone.GetTransform().SetParent(&parent);
                bone.GetTransform().SetLocalPosition(Vector3f(kFigure[b].x, kFigure[b].y, kFigure[b].z));
                rig.bones[b] = &bone.GetTransform();
            }
            rig.animator = static_cast<Animator*>(AddComponent(top, ClassID(Animator), nullptr, nullptr, nullptr));
            rig.animator->SetRuntimeAnimatorController(world.controller);
            rig.animator->SetAvatar(world.avatar);
            // The reference matches this by putting its avatar position and rotation back after
            // each frame.
            rig.animator->SetApplyRootMotion(false);
            rig.animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
            s_Rigs.push_back(rig);
        }
    return s_Rigs;
}

void Label(benchmark::State& state, const std::vector<Rig>& rigs)
{
    // The last rig's right hand, so that both sides are seen to pose the arms.
    const Vector3f p = rigs.back().bones[kinevo::kRightHand]->GetPosition();
    // snprintf cuts a longer text short instead of writing past the 80 characters. In the T-pose
    // the right hand's offsets add up to (0.55, 1.34, 0), so other numbers show that a pose was
    // written.
    char label[80];
    std::snprintf(label, sizeof label, "animators=%zu hand=(%.3f, %.3f, %.3f)", rigs.size(), double(p.x), double(p.y),
                  double(p.z));
    state.SetLabel(label);
}

void BM_HumanoidAnimatorsFrame(benchmark::State& state)
{
    std::vector<Rig>& rigs = Rigs();
    DirectorManager& director = GetDirectorManager();
    for (auto _ : state)
    {
        // Time moves by a fixed sixtieth of a second per iteration, whatever the real speed, and
        // before the phases so that they work with the new time.
        for (DirectorGraph* graph : director.GetFrameTimeGraphs())
            graph->AdvanceTime(kDelta, 1.0f);
        director.UpdatePhase(kDirectorPhasePreAnimation);
        director.UpdatePhase(kDirectorPhasePostAnimation);
    }
    Label(state, rigs);
}
// target: <= 1.3x
BENCHMARK(BM_HumanoidAnimatorsFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HumanoidAnimatorsFrame_Reference(benchmark::State& state)
{
    using namespace kinevo;
    std::vector<Rig>& rigs = Rigs();
    World& world = GetWorld();
    const AvatarConstant& avatar = *world.avatar->GetAvatarConstant();
    memory::KinevoAllocator allocator(kMemAnimation);
    // One set per rig, kept across iterations because the clip and avatar memories carry state
    // from one frame to the next.
    struct Figure
    {
        ClipMemory* memory[2];
        ClipOutput* samples[2];
        AvatarInput* input;
        AvatarMemory* avatarMemory;
        AvatarOutput* output;
        AvatarWorkspace* workspace;
    };
    std::vector<Figure> figures(rigs.size());
    uint32_t counts[2];
    // Taken once per clip, as the same count sizes the clip memory here and is passed to
    // ComputeHumanClipMotion every frame.
    for (int k = 0; k < 2; ++k)
        counts[k] = GetClipCurveCount(*world.clips[k]->GetMuscleClipConstant());
    for (Figure& f : figures)
    {
        for (int k = 0; k < 2; ++k)
        {
            const Clip& curves = *world.clips[k]->GetMuscleClipConstant()->m_Clip;
            f.memory[k] = CreateClipMemory(curves, counts[k], allocator);
            f.samples[k] = CreateClipOutput(curves, allocator);
        }
        f.input = NewAvatarInput(avatar, allocator);
        f.avatarMemory = NewAvatarMemory(avatar, allocator);
        f.output = NewAvatarOutput(avatar, allocator);
        f.workspace = NewAvatarWorkspace(avatar, true, true, allocator);
    }
    const HumanPoseMask full{0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u};
    float time = 0;
    for (auto _ : state)
    {
        // The motion steps need both ends of the frame's interval, so the old time is saved before
        // the new one replaces it.
        const float previous = time;
        time += kDelta;
        for (size_t r = 0; r < rigs.size(); ++r)
        {
            Figure& f = figures[r];
            AvatarWorkspace& workspace = *f.workspace;
            MotionOutput& motion = *workspace.m_RootMotion;
            HumanPose& pose = *workspace.m_HumanPoseA;
            // The workspace is reused every frame, so the sums must be emptied before the two
            // clips are added.
            ClearMotionOutputForAccumulate(motion);
            HumanPoseClearForBlend(pose);
            for (int k = 0; k < 2; ++k)
            {
                const ClipMuscleConstant& clip = *world.clips[k]->GetMuscleClipConstant();
                ClipMuscleInput in;
                in.m_Time = time;
                in.m_PreviousTime = previous;
                MotionOutput clipMotion;
                HumanPose clipPose;
                HumanPoseReset(clipPose);
                EvaluatePreviousHumanX(clip, in, clipMotion, *f.memory[k]);
                // Only the curve sampling gets wrapped time, for example 1.25 becomes 0.25; the
                // motion calls around it get the running time through the input.
                EvaluateClip(*clip.m_Clip, std::fmod(time, 1.0f), *f.memory[k], *f.samples[k]);
                ComputeHumanClipMotion(clip, in, f.samples[k]->m_Values, counts[k], clipMotion, clipPose, *f.memory[k]);
                AccumulateMotionOutput(motion, clipMotion, false, true, full, 0.5f);
                HumanPoseBlendAccumulate(pose, clipPose, 0.5f);
            }
            // The sum of the two 0.5 weights added above; it must follow if those change.
            const float total = 1.0f;
            FinishMotionOutput(motion, false, true, full, total);
            HumanPoseBlendFinish(pose, &total);
            *workspace.m_HumanPoseB = pose;
            motion.m_DeltaTime = kDelta;
            // Scales a per-frame amount to a per-second one by multiplying by 60: a step of 1/60
            // unit becomes 1 unit per second.
            math::Store(motion.m_Velocity, _mm_mul_ps(math::Load(motion.m_Velocity), _mm_set1_ps(1.0f / kDelta)));
            math::Store(motion.m_AngularVelocity,
                        _mm_mul_ps(math::Load(motion.m_AngularVelocity), _mm_set1_ps(1.0f / kDelta)));

            f.input->m_DeltaTime = kDelta;
            f.output->m_HintPass = f.output->m_IKPass = true;
            // The five steps share the workspace, avatar memory and output, each continuing from
            // what the earlier ones left there, so their order matters.
            avatar::ComputePivotAndRootX(avatar, *f.input, *f.avatarMemory, *f.output, workspace);
            avatar::ApplyRootMotionToAvatarX(avatar, *f.input, workspace, *f.avatarMemory, *f.output);
            avatar::RetargetHumanPose(avatar, *f.input, workspace, *f.avatarMemory, *f.output, true);
            avatar::SolveHumanIK(avatar, *f.input, workspace, *f.avatarMemory, *f.output, true);
            avatar::WriteHumanSkeletonPose(avatar, *f.input, workspace, *f.avatarMemory, *f.output);

            const Rig& rig = rigs[r];
            const SkeletonPose& local = *workspace.m_AvatarLocalPose;
            for (int b = 0; b < kBones; ++b)
            {
                // Skips node 0, the extra root, which has no entry in rig.bones.
                const xform& x = local.m_X[b + 1];
                rig.bones[b]->StoreLocalPositionDeferred(Vector3f(x.t.x, x.t.y, x.t.z));
                rig.bones[b]->StoreLocalRotationDeferred(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
            }
            // Sent once per figure, after all its bones have stored their position and rotation,
            // instead of once per bone.
            rig.root->SendPendingChanges();
            // Without root motion applied the figure stays where its Transform stands.
            f.avatarMemory->m_AvatarX.t = {0, 0, 0, 0};
            f.avatarMemory->m_AvatarX.q = {0, 0, 0, 1};
            f.avatarMemory->m_FirstEval = false;
        }
    }
    // Outside the timed loop, and while the allocator that made these blocks is still alive.
    for (Figure& f : figures)
    {
        for (int k = 0; k < 2; ++k)
        {
            DestroyClipOutput(f.samples[k], allocator);
            DestroyClipMemory(f.memory[k], allocator);
        }
        FreeAvatarWorkspace(f.workspace, allocator);
        FreeAvatarOutput(f.output, allocator);
        FreeAvatarMemory(f.avatarMemory, allocator);
        FreeAvatarInput(f.input, allocator);
    }
    Label(state, rigs);
}
// reference: the two clips evaluated with their humanoid motion, blended, and the avatar's pivot,
// root motion, retarget, IK and write steps with the bones written into the Transforms, per
// Animator on one thread, without playables, bindings or jobs
BENCHMARK(BM_HumanoidAnimatorsFrame_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
