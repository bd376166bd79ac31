// One AnimationManager update of 100 legacy Animation components, each playing two Loop states
// at half weight whose clips drive 20 position curves (the root and 19 children), beside a
// hand-written loop that evaluates the same curves, blends them, writes the positions and sends
// one change notification per root. Both report the sum of the written x values and a hash
// of every written position.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Index 0 is the root and 1 to 19 are its children. The paths, each clip's position curves and the
// reference's position pointers all share this index.
constexpr int kCurves = 20;
constexpr double kFrame = 1.0 / 60.0;

// Attaches the transform before the object is awakened and activated, and sets the parent last. A
// null parent leaves the object as a root.
GameObject& MakeGameObject(Transform* parent, const char* name)
{
    auto* go = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    auto* transform =
        static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(transform);
    go->AwakeAfterLoad(kInstantiateOrCreate);
    go->Activate();
    if (parent)
        transform->SetParent(parent);
    return *go;
}

// Five keys half a second apart, so the curve lasts 2 seconds. x alternates between phase and
// phase + 1, y rises steadily from 0 to 4 with a matching slope of 2, and z stays at -phase. The
// reference wraps its time at the same 2 seconds, so a new length must be changed there too.
Vector3AnimationCurve Wave(float phase)
{
    Vector3AnimationCurve curve;
    Vector3AnimationCurve::KeyframeType key;
    for (int i = 0; i <= 4; ++i)
    {
        key.time = 0.5f * float(i);
        key.value = Vector3f(phase + float(i % 2), float(i), -phase);
        key.inSlope = key.outSlope = Vector3f(0, 2, 0);
        curve.AddKey(key);
    }
    return curve;
}

struct World
{
    std::vector<AnimationClip*> clips;
    std::vector<Animation*> components;
    std::vector<std::string> paths;

    World()
    {
        // Classes are registered before the derivation table is built, and callbacks are resolved
        // after the classes are initialized. All of this precedes the first Produce call below.
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_Behaviour();
        RegisterClass_Motion();
        RegisterClass_AnimationClip();
        RegisterClass_Animation();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_GameObject();
        InitializeClass_Behaviour();
        InitializeClass_Animation();
        GetMessageHandler().ResolveCallbacks();
        paths.push_back("");
        for (int i = 1; i < kCurves; ++i)
            paths.push_back("Bone" + std::to_string(i));
        for (int c = 0; c < 2; ++c)
        {
            auto* clip = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            clip->SetName(c == 0 ? "Walk" : "Wave");
            clip->m_Legacy = true;
            // Looping matches the reference, which wraps its time with fmod.
            clip->m_WrapMode = kWrapModeLoop;
            for (int i = 0; i < kCurves; ++i)
            {
                Vector3Curve curve;
                // The phase differs per curve and per clip, so a mixed-up target or clip changes
                // the result. Curve 3 has phase 0.3 in the first clip and 1.3 in the second, which
                // blend to an x of 0.8 at time 0.
                curve.curve = Wave(float(i) * 0.1f + float(c));
                curve.path = paths[size_t(i)].c_str();
                clip->m_PositionCurves.push_back(curve);
            }
            clips.push_back(clip);
        }
    }

    // The count is the number of components to add, not the total wanted; TheWorld works out the
    // difference.
    void MakeComponents(int count)
    {
        for (int n = 0; n < count; ++n)
        {
            GameObject& root = MakeGameObject(nullptr, "Root");
            for (int i = 1; i < kCurves; ++i)
                MakeGameObject(&root.GetTransform(), paths[size_t(i)].c_str());
            auto* animation =
                static_cast<Animation*>(Object::Produce(ClassID(Animation), 0, kMemBaseObject, kCreateObjectDefault));
            root.AddComponentInternal(animation);
            // Automatic play is off, so the states to be played are the ones enabled by hand
            // below, after the clips are set and the component is awake.
            animation->SetPlayAutomatically(false);
            dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
            for (AnimationClip* clip : clips)
                list.push_back(PPtr<AnimationClip>(clip));
            animation->SetClips(list);
            animation->AwakeAfterLoad(kInstantiateOrCreate);
            for (int s = 0; s < 2; ++s)
            {
                AnimationState& state = *animation->GetStateAtIndex(s);
                state.SetEnabled(true);
                // The two weights add up to 1 and equal the 0.5 factors in the reference's blend.
                state.SetWeight(0.5f);
            }
            components.push_back(animation);
        }
    }
};

// The world only grows: a second request for 100 adds nothing, and a smaller request returns the
// larger world. The benchmarks cover all its components, so both need the same argument for their
// results to compare.
World& TheWorld(int count)
{
    static World s_World;
    if (int(s_World.components.size()) < count)
        s_World.MakeComponents(count - int(s_World.components.size()));
    return s_World;
}

float SumOfX(const std::vector<Transform*>& roots)
{
    float sum = 0;
    for (Transform* root : roots)
    {
        sum += root->GetLocalPosition().x;
        for (int i = 0; i < root->GetChildrenCount(); ++i)
            sum += root->GetChild(i).GetLocalPosition().x;
    }
    return sum;
}

/// A 32-bit hash of the bits of every written position: both sides must write the same floats.
double PoseHash(const std::vector<Transform*>& roots)
{
    uint32_t hash = 2166136261u;
    auto add = [&hash](const Vector3f& p) {
        for (float f : {p.x, p.y, p.z})
        {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            // Each step depends on the hash so far, so order counts as well as values. Both sides
            // list their roots in component order.
            hash = (hash ^ bits) * 16777619u;
        }
    };
    for (Transform* root : roots)
    {
        add(root->GetLocalPosition());
        for (int i = 0; i < root->GetChildrenCount(); ++i)
            add(root->GetChild(i).GetLocalPosition());
    }
    // A double holds every 32-bit integer exactly, so no bits are lost in the counter.
    return double(hash);
}

// The time the checks sample at, between keys.
float CheckedClipTime()
{
    // About 0.3, between the keys at 0 and 0.5. Taking the remainder of the float 10.3 repeats the
    // reference's own calculation, so both sample at the same rounded value.
    return std::fmod(10.3f, 2.0f);
}

void BM_LegacyAnimationUpdate(benchmark::State& state)
{
    World& world = TheWorld(int(state.range(0)));
    AnimationManager& manager = GetAnimationManager();
    double time = 0;
    for (auto _ : state)
    {
        time += kFrame;
        manager.UpdateList(manager.GetFrameList(), time);
    }
    std::vector<Transform*> roots;
    for (Animation* animation : world.components)
        roots.push_back(&animation->GetGameObject().GetTransform());
    // The states' times, summed frame by frame, drift from the reference's: both sides are
    // checked at one time set on every state and sampled without advancing.
    for (Animation* animation : world.components)
        for (int s = 0; s < 2; ++s)
            animation->GetStateAtIndex(s)->SetTime(CheckedClipTime());
    // Passing the last time again means no time has elapsed, so the states are sampled at the time
    // just set.
    manager.UpdateList(manager.GetFrameList(), time);
    state.counters["x sum"] = SumOfX(roots);
    state.counters["pose hash"] = PoseHash(roots);
}
// target: <= 1.5x
// reference: the same curves evaluated, blended and written by a plain loop, one change notification per root
BENCHMARK(BM_LegacyAnimationUpdate)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LegacyAnimationUpdate_Reference(benchmark::State& state)
{
    World& world = TheWorld(int(state.range(0)));
    struct Target
    {
        Transform* root;
        // Pointers straight into the transforms, gathered before timing so that the path lookups
        // are not measured.
        std::vector<Vector3f*> positions;
    };
    std::vector<Target> targets;
    for (Animation* animation : world.components)
    {
        Target target;
        target.root = &animation->GetGameObject().GetTransform();
        // Writing through this pointer bypasses the transform's setter, so the frame function has
        // to send the change notification itself.
        target.positions.push_back(const_cast<Vector3f*>(&target.root->GetLocalPosition()));
        for (int i = 1; i < kCurves; ++i)
            target.positions.push_back(const_cast<Vector3f*>(
                &target.root->FindDescendantByPath(world.paths[size_t(i)].c_str(), false)->GetLocalPosition()));
        targets.push_back(target);
    }
    const AnimationClip& walk = *world.clips[0];
    const AnimationClip& wave = *world.clips[1];
    auto frame = [&](double time) {
        const float t = std::fmod(float(time), 2.0f);
        for (Target& target : targets)
        {
            for (int i = 0; i < kCurves; ++i)
                *target.positions[size_t(i)] = walk.m_PositionCurves[size_t(i)].curve.Evaluate(t) * 0.5f +
                                               wave.m_PositionCurves[size_t(i)].curve.Evaluate(t) * 0.5f;
            // Sent once all 20 positions of this root are written, so a receiver does not see a
            // half-updated pose.
            target.root->SendTransformChanged(kLegacyChannelPosition);
        }
    };
    double time = 0;
    for (auto _ : state)
    {
        time += kFrame;
        frame(time);
    }
    // Runs outside the timed loop and overwrites the last pose with the one at the checked time,
    // so the counters do not depend on the number of iterations.
    frame(10.3);
    std::vector<Transform*> roots;
    for (Target& target : targets)
        roots.push_back(target.root);
    state.counters["x sum"] = SumOfX(roots);
    state.counters["pose hash"] = PoseHash(roots);
}
BENCHMARK(BM_LegacyAnimationUpdate_Reference)->Arg(100)->Unit(benchmark::kMicrosecond);
} // namespace
