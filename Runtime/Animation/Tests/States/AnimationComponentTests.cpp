// The legacy Animation component: layer weights, the two blend paths and the additive pass,
// playing, fading and queueing, the stopped-now pass, culling and rebinding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Animation.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Animation/Tests/States/AnimationTestWorld.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
TEST(LayerWeightsTest, NormaliseWithinAndAcrossLayers)
{
    struct Case
    {
        const char* what;
        std::vector<float> weights; ///< negative: does not take part
        std::vector<int> layers;
        std::vector<float> expected;
    };
    // Layers are listed from the highest down. In the mixed case the top layer takes 0.25, layer 1
    // has nothing to weigh, and layer 0 gets the remaining 0.75. A lone 0.5 has nothing beneath it
    // to share with and is scaled up to 1.
    const Case cases[] = {
        {"one state at 0.5 drives fully", {0.5f}, {0}, {1.0f}},
        {"two equal states in a layer share", {1, 1}, {0, 0}, {0.5f, 0.5f}},
        {"a full upper layer hides the lower", {1, 1}, {1, 0}, {1.0f, 0.0f}},
        {"a half upper layer leaves half", {0.5f, 1}, {1, 0}, {0.5f, 0.5f}},
        {"a state left out gets nothing", {1, -1, 1}, {0, 0, 0}, {0.5f, 0.0f, 0.5f}},
        {"a left-out state still ends its layer", {0.25f, -1, 1}, {2, 1, 0}, {0.25f, 0.0f, 0.75f}},
        {"nothing weighed gives nothing", {-1, -1}, {0, 0}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // Prefilled with a value no case expects, so an entry that is not written fails, including
        // one that should be zero.
        std::vector<float> out(c.weights.size(), -7.0f);
        CalculateLayerWeights(c.weights.data(), c.layers.data(), int(c.weights.size()), out.data());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.what << " [" << i << "]";
    }
}

// Two equal keys make the curve span the whole clip instead of a single point. The first keeps the
// key type's default time.
Vector3AnimationCurve ConstantVector(const Vector3f& value, float length = 1.0f)
{
    Vector3AnimationCurve curve;
    Vector3AnimationCurve::KeyframeType key;
    key.value = value;
    curve.AddKey(key);
    key.time = length;
    curve.AddKey(key);
    return curve;
}

// With both slopes equal to the change over the length, the cubic between the keys is a straight
// line: from 0 to 2 over one second the slope is 2 and the value at 0.5 is 1. The length must not
// be zero.
Vector3AnimationCurve LinearVector(const Vector3f& from, const Vector3f& to, float length)
{
    Vector3AnimationCurve curve;
    Vector3AnimationCurve::KeyframeType key;
    key.value = from;
    key.inSlope = key.outSlope = (to - from) * (1.0f / length);
    curve.AddKey(key);
    key.time = length;
    key.value = to;
    curve.AddKey(key);
    return curve;
}

// A root object carrying the Animation and one child named Arm. A curve with an empty path drives
// the root, and one with the path "Arm" drives the child.
class AnimationComponentTest : public AnimationWorldTest
{
protected:
    void SetUp() override
    {
        AnimationWorldTest::SetUp();
        // The class is initialised before its first component is added, and cleaned up again
        // before the world goes. The network provider test relies on what this call creates.
        InitializeClass_Animation();
        m_Root = &MakeGameObject();
        m_Arm = &MakeGameObject();
        m_Arm->GetTransform().SetParent(&m_Root->GetTransform());
        m_Arm->SetName("Arm");
        m_Animation = static_cast<Animation*>(
            AddComponent(*m_Root, ClassIDType(ClassID(Animation)), nullptr, nullptr, nullptr));
    }
    void TearDown() override
    {
        CleanupClass_Animation();
        AnimationWorldTest::TearDown();
    }

    /// A legacy clip of the given wrap mode and length; the caller adds curves.
    AnimationClip& Clip(const char* name, int wrapMode = kWrapModeLoop, float length = 1.0f)
    {
        AnimationClip& clip = MakeClip(0, length);
        clip.SetName(name);
        // Without this flag a clip gets no state and logs an error, so the tests could not find it
        // by name.
        clip.m_Legacy = true;
        clip.m_WrapMode = wrapMode;
        return clip;
    }
    AnimationClip& PositionClip(const char* name, const Vector3f& value, const char* path = "",
                                int wrapMode = kWrapModeLoop, float length = 1.0f)
    {
        AnimationClip& clip = Clip(name, wrapMode, length);
        Vector3Curve curve;
        curve.curve = ConstantVector(value, length);
        curve.path = path;
        clip.m_PositionCurves.push_back(curve);
        return clip;
    }
    // Replaces the component's whole clip list. The states are not built here but on the first
    // call that needs them, which the culling test checks.
    void Use(std::initializer_list<AnimationClip*> clips)
    {
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        m_Animation->SetClips(list);
    }
    AnimationState& State(const char* name)
    {
        AnimationState* state = m_Animation->GetState(name);
        // ASSERT cannot be used in a function that returns a value, so the failure is reported and
        // the reference is still formed. Callers must pass a name that has a state.
        EXPECT_NE(state, nullptr) << name;
        return *state;
    }
    // Sets the state directly instead of through Play, so no other state is stopped or faded and
    // the weight is exactly the one given.
    void Enable(const char* name, float weight)
    {
        State(name).SetEnabled(true);
        State(name).SetWeight(weight);
    }
    Vector3f RootPosition() const { return m_Root->GetTransform().GetLocalPosition(); }
    Vector3f ArmPosition() const { return m_Arm->GetTransform().GetLocalPosition(); }

    GameObject* m_Root = nullptr;
    GameObject* m_Arm = nullptr;
    Animation* m_Animation = nullptr;
};

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST_F(AnimationComponentTest, WeightsNormaliseAndASingleDriverWritesItsValueAlone)
{
    AnimationClip& a = PositionClip("A", Vector3f(2, 0, 0));
    AnimationClip& b = PositionClip("B", Vector3f(4, 0, 0));
    Vector3Curve arm;
    arm.curve = ConstantVector(Vector3f(0, 6, 0));
    arm.path = "Arm";
    b.m_PositionCurves.push_back(arm);
    Use({&a, &b});

    Enable("A", 0.5f);
    // The argument is the current time, not a step: successive calls pass growing values, and a
    // repeated value advances nothing.
    m_Animation->UpdateAnimation(0.1);
    ExpectVector(RootPosition(), Vector3f(2, 0, 0), "one state at 0.5 drives fully");

    Enable("B", 1.0f);
    State("A").SetWeight(1.0f);
    m_Animation->UpdateAnimation(0.2);
    // Each state has half the weight, so x = 2 * 0.5 + 4 * 0.5 = 3.
    ExpectVector(RootPosition(), Vector3f(3, 0, 0), "weights 1 and 1 give halves");
    // B alone drives Arm. Its normalised weight is 0.5, yet the arm gets 6 rather than 3.
    ExpectVector(ArmPosition(), Vector3f(0, 6, 0), "a target of one state gets its value alone");
}

// The blend evaluates a curve's cached segment itself: the result must be the curve's own, bit
// for bit, on a cache hit, after a jump to another segment or back, at a key and at the end.
TEST_F(AnimationComponentTest, SampledPositionsAndScalesAreTheCurvesOwnValues)
{
    Vector3AnimationCurve curve;
    Vector3AnimationCurve::KeyframeType key;
    // Three keys make two segments, split at 0.4. The slopes differ on the two sides of the middle
    // key, so using the wrong segment there would show.
    const float times[] = {0.0f, 0.4f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        key.time = times[i];
        key.value = Vector3f(0.3f * float(i), 1.0f - float(i), 2.5f * float(i * i));
        key.inSlope = Vector3f(1.7f, -0.3f, float(i));
        key.outSlope = Vector3f(-0.9f, 2.1f, 0.5f * float(i));
        curve.AddKey(key);
    }
    AnimationClip& clip = Clip("Curved");
    Vector3Curve position;
    position.curve = curve;
    clip.m_PositionCurves.push_back(position);
    Vector3Curve scale;
    scale.curve = curve;
    scale.path = "Arm";
    clip.m_ScaleCurves.push_back(scale);
    Use({&clip});
    Enable("Curved", 1.0f);
    // The order matters: three times in the first segment, a jump to the second, a step back, then
    // the middle key, the end, the start and the last segment again.
    for (float t : {0.1f, 0.15f, 0.39f, 0.7f, 0.2f, 0.4f, 1.0f, 0.0f, 0.95f})
    {
        State("Curved").SetTime(t);
        m_Animation->UpdateAnimation(1.0); // the same time each pass: nothing advances
        // The reference value comes from a copy with its caches emptied, so it cannot share a
        // stale segment with the blend under test.
        Vector3AnimationCurve fresh = curve;
        fresh.ResetCaches();
        const Vector3f expected = fresh.Evaluate(State("Curved").GetWrappedTime());
        const Vector3f p = RootPosition();
        const Vector3f s = m_Arm->GetTransform().GetLocalScale();
        // Compared with == and no tolerance, because the blend must repeat the curve's own
        // arithmetic exactly.
        EXPECT_TRUE(p.x == expected.x && p.y == expected.y && p.z == expected.z) << "position at " << t;
        EXPECT_TRUE(s.x == expected.x && s.y == expected.y && s.z == expected.z) << "scale at " << t;
    }
}

TEST_F(AnimationComponentTest, OppositeQuaternionsBlendToTheFirst)
{
    // q and -q are the same rotation, but 0.5 * q + 0.5 * (-q) is zero. The blend has to flip one
    // of them before adding.
    const Quaternionf q = Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.9f));
    std::vector<AnimationClip*> clips;
    for (int sign : {1, -1})
    {
        AnimationClip& clip = Clip(sign > 0 ? "Plus" : "Minus");
        QuaternionCurve curve;
        QuaternionAnimationCurve::KeyframeType key;
        key.value = sign > 0 ? q : -q;
        curve.curve.AddKey(key);
        key.time = 1;
        curve.curve.AddKey(key);
        clip.m_RotationCurves.push_back(curve);
        clips.push_back(&clip);
    }
    Use({clips[0], clips[1]});
    Enable("Plus", 1.0f);
    Enable("Minus", 1.0f);
    m_Animation->UpdateAnimation(0.1);
    const Quaternionf r = m_Root->GetTransform().GetLocalRotation();
    // The dot product must be +1, not merely 1 in size, so the result also keeps the sign of the
    // first state.
    EXPECT_NEAR(Dot(r, q), 1.0f, 1e-4f) << "not the identity";
}

TEST_F(AnimationComponentTest, ThirtyThreeStatesTakeTheGenericPathWithTheSameResult)
{
    std::vector<std::string> names;
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 33; ++i)
    {
        // Gives S100 to S132, names of equal length that sort in index order.
        names.push_back("S" + std::to_string(100 + i));
        clips.push_back(&PositionClip(names.back().c_str(), Vector3f(float(i), 0, float(i % 3))));
    }
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    for (AnimationClip* clip : clips)
        list.push_back(PPtr<AnimationClip>(clip));

    // 32 states: the optimized path.
    list.pop_back();
    m_Animation->SetClips(list);
    for (int i = 0; i < 32; ++i)
        Enable(names[size_t(i)].c_str(), 1.0f + float(i % 2));
    m_Animation->UpdateAnimation(0.1);
    EXPECT_EQ(m_Animation->GetActiveStateCount(), 32);
    // The expected value is a weighted mean with weights 1 and 2 in turn. For 32 states the sums
    // are x = 752, z = 47 and total = 48, so the root lands near (15.67, 0, 0.98).
    float x = 0, z = 0, total = 0;
    for (int i = 0; i < 32; ++i)
        x += float(i) * (1.0f + float(i % 2)), z += float(i % 3) * (1.0f + float(i % 2)), total += 1.0f + float(i % 2);
    ExpectVector(RootPosition(), Vector3f(x / total, 0, z / total), "optimized");

    // 33 states: the generic path.
    list.push_back(PPtr<AnimationClip>(clips.back()));
    // Setting a new list is followed by enabling all 33 states again, so both paths start from the
    // same weights.
    m_Animation->SetClips(list);
    for (int i = 0; i < 33; ++i)
        Enable(names[size_t(i)].c_str(), 1.0f + float(i % 2));
    m_Animation->UpdateAnimation(0.2);
    EXPECT_FALSE(m_Animation->RebuildActiveStates());
    // State 32 has weight 1, x = 32 and z = 32 % 3 = 2. The sums become 784, 49 and 49, giving
    // exactly (16, 0, 1).
    x += 32.0f * 1.0f, z += 2.0f, total += 1.0f;
    ExpectVector(RootPosition(), Vector3f(x / total, 0, z / total), "generic");
}

TEST_F(AnimationComponentTest, AdditiveStatesAddTheirChangeOnceAndAConstantOneChangesNothing)
{
    AnimationClip& base = PositionClip("Base", Vector3f(1, 0, 0));
    AnimationClip& still = PositionClip("Still", Vector3f(5, 5, 5));
    AnimationClip& lift = Clip("Lift");
    Vector3Curve rise;
    rise.curve = LinearVector(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f);
    rise.path = "Arm";
    lift.m_PositionCurves.push_back(rise);
    // Set before the first update, so 10 is the height stored as the bound pose when the curves
    // are bound.
    m_Arm->GetTransform().SetLocalPosition(Vector3f(0, 10, 0));
    Use({&base, &still, &lift});

    Enable("Base", 1.0f);
    Enable("Still", 1.0f);
    // An additive state contributes its change since the start of the clip. This curve stays at 5,
    // so it adds nothing and the root remains at 1.
    State("Still").SetBlendMode(1);
    m_Animation->UpdateAnimation(0.25);
    ExpectVector(RootPosition(), Vector3f(1, 0, 0), "a constant additive curve leaves the pose");

    Enable("Lift", 1.0f);
    State("Lift").SetBlendMode(1);
    m_Animation->UpdateAnimation(0.25);
    State("Lift").SetTime(0.5f);
    // Three passes at one time. The clip has risen by 1 at 0.5, so the arm belongs at 10 + 1 = 11
    // after each pass; adding onto the previous result would keep lifting it.
    for (double t : {0.25, 0.25, 0.25})
        m_Animation->UpdateAnimation(t);
    ExpectVector(ArmPosition(), Vector3f(0, 11, 0), "an additive-only target starts from its bound pose each time");
}

TEST_F(AnimationComponentTest, FadesUpToAThousandthSwitchAtOnce)
{
    struct Case
    {
        float fade;
        bool immediate;
    };
    // The limit is inclusive: 0.001 switches at once, while 0.0011 starts a real fade that leaves
    // A enabled and B below full weight.
    for (const Case& c : {Case{0.001f, true}, Case{0.0011f, false}})
    {
        AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
        AnimationClip& b = PositionClip("B", Vector3f(3, 0, 0));
        // Each round makes new clips with the same names, and the new list replaces the states of
        // the round before.
        Use({&a, &b});
        m_Animation->Play("A", kStopSameLayer);
        m_Animation->CrossFade("B", c.fade, kStopSameLayer);
        // Comparing with c.immediate lets one line state both outcomes.
        EXPECT_EQ(State("B").GetWeight() == 1.0f, c.immediate) << c.fade;
        EXPECT_EQ(State("A").GetEnabled(), !c.immediate) << c.fade;
        EXPECT_EQ(State("B").IsFading(), !c.immediate) << c.fade;
    }
}

TEST_F(AnimationComponentTest, QueuedPlayStartsOnceNothingOfTheLayerLoopsOrHasTimeLeft)
{
    AnimationClip& once = PositionClip("Once", Vector3f(1, 0, 0), "", kWrapModeOnce, 1.0f);
    AnimationClip& loop = PositionClip("Loop", Vector3f(2, 0, 0), "", kWrapModeLoop, 1.0f);
    // Long enough to outlast the first step after it starts: the tests run without a time manager.
    AnimationClip& next = PositionClip("Next", Vector3f(3, 0, 0), "", kWrapModeOnce, 5.0f);
    Use({&once, &loop, &next});
    // The count before queueing is also the index at which the clone will be appended.
    const int states = m_Animation->GetStateCount();

    m_Animation->Play("Once", kStopSameLayer);
    // A first pass at time 0 gives the state its starting time, so the later times read directly
    // as seconds played.
    m_Animation->UpdateAnimation(0.0);
    m_Animation->Play("Next", kQueueBehindPlaying);
    ASSERT_EQ(m_Animation->GetStateCount(), states + 1);
    AnimationState& clone = *m_Animation->GetStateAtIndex(states);
    EXPECT_STREQ(clone.GetName().c_str(), "Next - Queued Clone");
    // Once is 1 second long and has half of it left here. At 1.01 it has run out and the clone may
    // start.
    m_Animation->UpdateAnimation(0.5);
    EXPECT_FALSE(clone.GetEnabled()) << "Once has time left";
    EXPECT_FALSE(m_Animation->IsPlaying("Next"));
    m_Animation->UpdateAnimation(1.01);
    EXPECT_TRUE(clone.GetEnabled());
    EXPECT_TRUE(m_Animation->IsPlaying("Next")) << "a clone answers for its parent's name";
    // The clone started at the previous pass and its clip lasts 5 seconds, so it is still the one
    // driving.
    m_Animation->UpdateAnimation(1.2);
    ExpectVector(RootPosition(), Vector3f(3, 0, 0), "the clone drives");

    // A looping state keeps a mode-4 queue waiting; an explicit play clears it.
    m_Animation->Play("Loop", kStopAllLayers);
    m_Animation->QueueCrossFade("Once", 0.0f, 0, kStopAllLayers);
    // Loop has no end, so the queued state stays waiting however much time passes.
    for (double t : {2.0, 5.0, 9.0})
        m_Animation->UpdateAnimation(t);
    const int withQueued = m_Animation->GetStateCount();
    EXPECT_FALSE(m_Animation->IsPlaying("Once"));
    m_Animation->Play("Loop", kStopAllLayers);
    // The count is compared after another update, which follows the play that clears the queue.
    m_Animation->UpdateAnimation(9.5);
    EXPECT_EQ(m_Animation->GetStateCount(), withQueued - 1) << "the cleared clone is gone";
}

// Each round queues a clone and stops before it can start. If Stop left the clones in place, three
// rounds would end with four states instead of one.
TEST_F(AnimationComponentTest, StopAfterAQueuedPlayLeavesNoClone)
{
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0), "", kWrapModeLoop);
    Use({&a});
    m_Animation->Play("A", kStopSameLayer);
    for (int i = 0; i < 3; ++i)
    {
        m_Animation->Play("A", kQueueBehindPlaying);
        m_Animation->Stop();
        m_Animation->UpdateAnimation(double(i));
    }
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
}

TEST_F(AnimationComponentTest, ACompletingFadeOutContributesItsFinalPoseOnce)
{
    // This wrap mode holds the last frame instead of ending, so the state is disabled by its fade
    // and not by running out of clip.
    AnimationClip& move = Clip("Move", kWrapModeClampForever);
    Vector3Curve curve;
    curve.curve = LinearVector(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 1.0f);
    move.m_PositionCurves.push_back(curve);
    Use({&move});
    m_Animation->Play("Move", kStopSameLayer);
    m_Animation->UpdateAnimation(0.0);
    m_Animation->UpdateAnimation(0.5);
    // Half a second into a one-second move from 0 to 4 gives x = 2.
    ExpectVector(RootPosition(), Vector3f(2, 0, 0), "playing");
    // The last argument makes the state stop when the fade completes. With a fade of 0.25 s it is
    // still running at 0.6 and finished at 1.0.
    State("Move").Fade(0.0f, 0.25f, true);
    m_Animation->UpdateAnimation(0.6);
    m_Animation->UpdateAnimation(1.0);
    EXPECT_FALSE(State("Move").GetEnabled());
    EXPECT_EQ(State("Move").GetWeight(), 0.0f) << "restored after the pass";
    const Vector3f last = RootPosition();
    EXPECT_GT(last.x, 2.0f) << "the stopped-now pass wrote the pose it stopped at";
    // A position outside the clip's range of 0 to 4, so any further write by the component would
    // be seen.
    m_Root->GetTransform().SetLocalPosition(Vector3f(-1, 0, 0));
    m_Animation->UpdateAnimation(1.5);
    ExpectVector(RootPosition(), Vector3f(-1, 0, 0), "only once");
}

TEST_F(AnimationComponentTest, CullingAndManagerMembership)
{
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
    Use({&a});
    EXPECT_FALSE(m_Animation->IsInManagerList()) << "no states built yet";
    // Asking for the count builds the states, and having states is what lets the component join
    // the manager's list.
    m_Animation->GetStateCount();
    EXPECT_TRUE(m_Animation->IsInManagerList()) << "AlwaysAnimate joins with states";
    m_Animation->SetCullingType(kCullBasedOnRenderers);
    EXPECT_TRUE(m_Animation->GetContainedRenderers().empty());
    EXPECT_FALSE(m_Animation->IsVisible());
    EXPECT_FALSE(m_Animation->IsInManagerList()) << "BasedOnRenderers without renderers never animates";
    // Playing does not put the culled component back in the list, so the manager pass that follows
    // leaves the root at 0.
    m_Animation->Play("A", kStopSameLayer);
    GetAnimationManager().UpdateList(GetAnimationManager().GetFrameList(), 0.5);
    ExpectVector(RootPosition(), Vector3f(0, 0, 0), "not updated");

    // Rejoins the list with A still enabled from the earlier Play, so the next manager pass writes
    // its position.
    m_Animation->SetCullingType(kCullAlwaysAnimate);
    GetAnimationManager().UpdateList(GetAnimationManager().GetFrameList(), 0.6);
    ExpectVector(RootPosition(), Vector3f(1, 0, 0), "updated by the manager");
    // The node stays linked but moves to another list, so the frame list becomes empty.
    m_Animation->SetAnimatePhysics(true);
    EXPECT_TRUE(m_Animation->GetManagerNode().IsInList());
    EXPECT_TRUE(GetAnimationManager().GetFrameList().empty()) << "physics list instead";
}

// A destroyed component's memory is freed later and on another thread, when its clips may be
// gone: its states leave the clips' lists while it is cleaned up.
TEST_F(AnimationComponentTest, CleanupTakesTheStatesOffTheirClips)
{
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
    Use({&a});
    ASSERT_EQ(m_Animation->GetStateCount(), 1);
    AnimationClipStateNode& users = a.GetStateUsers();
    // The list is circular with the clip's own node as its head: a head pointing to itself in both
    // directions means no users.
    ASSERT_NE(users.next, &users) << "the state is on its clip's list";
    m_Animation->CleanupBeforeDestroy();
    EXPECT_EQ(users.next, &users);
    EXPECT_EQ(users.previous, &users);
}

TEST_F(AnimationComponentTest, ADestroyedBoundObjectRebindsInsteadOfCrashing)
{
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
    Vector3Curve arm;
    arm.curve = ConstantVector(Vector3f(0, 7, 0));
    arm.path = "Arm";
    a.m_PositionCurves.push_back(arm);
    Use({&a});
    m_Animation->Play("A", kStopSameLayer);
    m_Animation->UpdateAnimation(0.1);
    ExpectVector(ArmPosition(), Vector3f(0, 7, 0), "bound");
    DestroyObjectImmediate(m_Arm);
    // The fixture's pointer would dangle after the destruction.
    m_Arm = nullptr;
    // Moves the root off the clip's value, so reaching 1 again proves that this pass wrote it.
    m_Root->GetTransform().SetLocalPosition(Vector3f(0, 0, 0));
    m_Animation->UpdateAnimation(0.2);
    ExpectVector(RootPosition(), Vector3f(1, 0, 0), "the rest still drives");
    // After rebinding, a target is either unbound or points at the root's Transform, so none still
    // refers to the destroyed arm.
    for (const LegacyCurveTarget& target : m_Animation->GetBoundCurves())
        EXPECT_TRUE(target.kind == kLegacyUnbound || target.targetObject == &m_Root->GetTransform());
}

TEST_F(AnimationComponentTest, ErrorsNameTheStateAndNonLegacyClipsGetNoState)
{
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
    AnimationClip& generic = PositionClip("Static", Vector3f(1, 0, 0));
    generic.m_Legacy = false;
    m_Root->SetName("Lamp");
    // Discards what the setup logged, so the count of two covers this test alone.
    TakeLog();
    Use({&a, &generic});
    // Builds the states, which is when the clip without the legacy flag is reported and passed
    // over. That puts its message ahead of the one from Play.
    EXPECT_EQ(m_Animation->GetStateCount(), 1);
    // The return value does not tell whether the state exists; the log does.
    EXPECT_TRUE(m_Animation->Play("Missing", kStopSameLayer));
    std::vector<LoggedMessage> log = TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "The AnimationClip 'Static' used by the Animation component 'Lamp' must be marked as Legacy.");
    // Searching backwards from position 0 makes this a prefix test, since the message goes on
    // after this text.
    EXPECT_EQ(log[1].text.rfind("The animation state Missing could not be played because it couldn't be found!", 0), 0u);
    EXPECT_NE(log[1].text.find("clip with the name 'Missing'"), std::string::npos);
}
} // namespace

namespace
{
TEST_F(AnimationComponentTest, StoredCullingTypesTwoAndThreeLoadAsBasedOnRenderers)
{
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
    Use({&a});
    m_Animation->SetClip(&a);
    m_Animation->SetWrapMode(kWrapModePingPong);
    for (int32_t stored : {0, 1, 2, 3})
    {
        dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { m_Animation->Transfer(w); });
        ASSERT_GE(bytes.size(), 4u);
        // Overwrites the culling type in the stream. This holds as long as Transfer writes it last
        // and in four bytes; a field added after it would be patched instead.
        std::memcpy(bytes.data() + bytes.size() - 4, &stored, 4); // the last field
        // A bare component without a game object is enough to read into. It is destroyed at the
        // end of each round.
        auto* loaded = static_cast<Animation*>(
            Object::Produce(ClassIDType(ClassID(Animation)), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) { loaded->Transfer(r); }));
        // Just 0 keeps its meaning; the stored values 1, 2 and 3 all load as the same type.
        EXPECT_EQ(loaded->GetCullingType(), stored == 0 ? kCullAlwaysAnimate : kCullBasedOnRenderers) << stored;
        EXPECT_EQ(loaded->GetClip(), &a);
        EXPECT_EQ(loaded->GetClips().size(), 1u);
        EXPECT_EQ(loaded->GetWrapMode(), kWrapModePingPong);
        DestroyObjectImmediate(loaded);
    }
}
} // namespace

// ---- the internal calls -------------------------------------------------------------------------

namespace
{
// Runs the component tests' world through the script-facing calls: two looping clips, A and B, and
// the managed wrapper of the component as receiver.
class AnimationCallsTest : public AnimationComponentTest
{
protected:
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0));
        AnimationClip& b = PositionClip("B", Vector3f(2, 0, 0));
        Use({&a, &b});
        m_Wrapper = GetOrCreateScriptingWrapper(m_Animation);
        ASSERT_NE(m_Wrapper, nullptr);
    }
    static ScriptingStringArg Text(const char* text) { return ScriptingStringArg{NewScriptingStringFromUTF8(text)}; }
    /// The raised exception's message, or "(none)".
    template <class F> static std::string Raised(F call)
    {
        try
        {
            call();
        }
        catch (const QuarnExceptionWrapper& e)
        {
            return ScriptingStringToUTF8(quarn_exception_message(e.GetException()));
        }
        // Distinct from an empty message, because some of the calls below raise an exception whose
        // message is empty.
        return "(none)";
    }

    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(AnimationCallsTest, StatesByIndexAndNameShareOneWrapper)
{
    EXPECT_EQ(Animation_CUSTOM_GetStateCount(m_Wrapper), 2);
    // The indices just outside a list of two: one below the first and one past the last.
    for (int32_t index : {-1, 2})
        EXPECT_EQ(Raised([&] { Animation_CUSTOM_GetStateAtIndex(m_Wrapper, index); }), "Animation State out of bounds!")
            << index;
    ScriptingObjectPtr byName = Animation_CUSTOM_GetState(m_Wrapper, Text("B"));
    ASSERT_NE(byName, nullptr);
    // Pointer equality, so the state keeps one managed wrapper and lookups by name and by index
    // hand out the same one.
    EXPECT_EQ(Animation_CUSTOM_GetState(m_Wrapper, Text("B")), byName) << "the same object twice";
    EXPECT_EQ(Animation_CUSTOM_GetStateAtIndex(m_Wrapper, 1), byName);
    // An unknown name gives null without raising, unlike an index out of range.
    EXPECT_EQ(Animation_CUSTOM_GetState(m_Wrapper, Text("Nope")), nullptr);

    AnimationState_Set_Custom_PropSpeed(byName, 2.0f);
    AnimationState_Set_Custom_PropWrapMode(byName, kWrapModeOnce);
    // Read back from the native state to show that the setters wrote through the wrapper.
    EXPECT_EQ(State("B").GetSpeed(), 2.0f);
    EXPECT_EQ(State("B").GetWrapMode(), kWrapModeOnce);
    EXPECT_FLOAT_EQ(AnimationState_Get_Custom_PropLength(byName), 1.0f);
}

TEST_F(AnimationCallsTest, PlayAndStopDriveTheComponent)
{
    TakeLog();
    EXPECT_TRUE(Animation_CUSTOM_Play(m_Wrapper, Text("Missing"), kStopSameLayer)) << "true even when not found";
    std::vector<LoggedMessage> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text.rfind("The animation state Missing could not be played", 0), 0u);

    // The failed play above returned true, yet nothing is playing.
    EXPECT_FALSE(Animation_Get_Custom_PropIsPlaying(m_Wrapper));
    EXPECT_TRUE(Animation_CUSTOM_Play(m_Wrapper, Text("A"), kStopSameLayer));
    EXPECT_TRUE(Animation_CUSTOM_IsPlaying(m_Wrapper, Text("A")));
    // 0.3 s is above the limit at which a cross fade switches at once, so B is really fading.
    Animation_CUSTOM_CrossFade(m_Wrapper, Text("B"), 0.3f, kStopSameLayer);
    EXPECT_TRUE(State("B").IsFading());
    Animation_CUSTOM_INTERNAL_CALL_Stop(m_Wrapper);
    EXPECT_FALSE(Animation_Get_Custom_PropIsPlaying(m_Wrapper));
}

TEST_F(AnimationCallsTest, DestroyedReceiversRaiseNullReferences)
{
    ScriptingObjectPtr state = Animation_CUSTOM_GetState(m_Wrapper, Text("A"));
    // Works while the component lives, so the later exception comes from the destruction and not
    // from the wrapper itself.
    AnimationState_Get_Custom_PropTime(state);
    // The states go with their component, which leaves both wrappers without a native object.
    DestroyObjectImmediate(m_Animation);
    m_Animation = nullptr;
    EXPECT_EQ(Raised([&] { AnimationState_Get_Custom_PropTime(state); }), "GetRef");
    EXPECT_EQ(Raised([&] { AnimationState_Get_Custom_PropTime(nullptr); }), "GetRef");
    // Calls on the component raise with an empty message, while those on a state say "GetRef". A
    // call that raised nothing would give "(none)".
    EXPECT_EQ(Raised([&] { Animation_CUSTOM_GetStateCount(m_Wrapper); }), "");
    EXPECT_EQ(Raised([&] { Animation_CUSTOM_Play(nullptr, Text("A"), 0); }), "");
}
} // namespace

// ---- the module and the network provider --------------------------------------------------------

namespace
{
TEST_F(AnimationComponentTest, TheNetworkProviderBuildsStatesAndIgnoresNonFiniteRecords)
{
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr) << "made by the class initialisation";
    AnimationClip& a = PositionClip("A", Vector3f(1, 0, 0), "", kWrapModeLoop, 2.0f);
    AnimationClip& b = PositionClip("B", Vector3f(2, 0, 0), "", kWrapModeOnce, 2.0f);
    Use({&a, &b});
    // Like other queries, this builds the states from the clips; the provider needs no earlier
    // call on the component.
    EXPECT_EQ(provider->GetStateCount(*m_Animation), 2) << "the first count builds the states";
    EXPECT_EQ(provider->GetStateCount(*m_Root), 0) << "no Animation";

    AnimationStateNetworkRecord records[3] = {};
    // The time is stored as given and wrapped on reading: 5.0 in a two-second loop is 5 - 2 * 2 =
    // 1.
    records[0] = {0, {}, 0.75f, 5.0f};                    // disabled, time beyond the Loop range
    records[1] = {1, {}, std::nanf(""), 1.0f};            // a peer's NaN weight
    records[2] = {1, {}, 1.0f, 1.0f};                     // beyond the local count
    // A known weight set beforehand, so the checks can show that the record with NaN changed
    // nothing.
    State("B").SetWeight(0.5f);
    // Three records for two local states: the third is left over and has no state to apply to.
    provider->ReadStates(*m_Animation, records, 3);
    EXPECT_FALSE(State("A").GetEnabled());
    EXPECT_FLOAT_EQ(State("A").GetWeight(), 0.75f) << "a disabled record keeps its weight";
    EXPECT_FLOAT_EQ(State("A").GetTime(), 5.0f);
    EXPECT_FLOAT_EQ(State("A").GetWrappedTime(), 1.0f) << "wrapped by Loop";
    EXPECT_FALSE(State("B").GetEnabled()) << "the NaN record is ignored";
    EXPECT_FLOAT_EQ(State("B").GetWeight(), 0.5f);

    AnimationStateNetworkRecord written[2] = {};
    // B is enabled after the read, so the records written back hold one disabled and one enabled
    // state.
    State("B").SetEnabled(true);
    provider->WriteStates(*m_Animation, written, 2);
    EXPECT_EQ(written[0].enabled, 0);
    EXPECT_FLOAT_EQ(written[0].weight, 0.75f);
    EXPECT_FLOAT_EQ(written[0].time, 5.0f);
    EXPECT_EQ(written[1].enabled, 1);
    EXPECT_FLOAT_EQ(written[1].weight, 0.5f);
}

TEST(AnimationModuleTest, StartUpPublishesKinevoAnimationAndCleanUpWithdrawsIt)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // No other module is registered in this program: the lists hold the animation hooks alone.
    ASSERT_EQ(callbacks.moduleInitialize.GetCount(), 0u);
    ASSERT_EQ(callbacks.moduleCleanup.GetCount(), 0u);
    // Registration adds the hooks and nothing else: the interface stays null until the initialise
    // list is invoked.
    RegisterModule_Animation();
    ASSERT_EQ(callbacks.moduleInitialize.GetCount(), 1u);
    ASSERT_EQ(callbacks.moduleCleanup.GetCount(), 1u);
    ASSERT_EQ(GetIAnimation(), nullptr);
    callbacks.moduleInitialize.Invoke();
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(dynamic_cast<KinevoAnimation*>(animation), nullptr);
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), nullptr) << "until the animator fills it";
    // Withdraws the published interface, so the pointer taken above must not be used after this.
    callbacks.moduleCleanup.Invoke();
    EXPECT_EQ(GetIAnimation(), nullptr);
}
} // namespace

// ---- the managed Animation over the registered calls ----------------------------------------------

namespace
{
namespace M = OrvexEngine;

// Runs the managed Animation class itself over the registered internal calls, on the same object
// that the native calls used as a wrapper.
class AnimationApiTest : public AnimationCallsTest
{
protected:
    void SetUp() override
    {
        // The player's own list binds the engine API's members.
        static const bool s_Registered = (RunInternalCallRegistrationList(), true);
        (void)s_Registered;
        AnimationCallsTest::SetUp();
        // The same object under its managed type. The first test checks the object's class, which
        // is what this cast depends on.
        m_Managed = reinterpret_cast<M::Animation*>(m_Wrapper);
    }
    static QuarnString* S(const char* text) { return quarn_string_new(text); }

    M::Animation* m_Managed = nullptr;
};

TEST_F(AnimationApiTest, PlayAndCrossFadeByNameTakeTheirDefaults)
{
    ASSERT_EQ(quarn_object_class(m_Wrapper), QuarnClassOf<M::Animation>) << "the component's wrapper class";
    EXPECT_TRUE(M::Animation_Play(m_Managed, S("A")));
    EXPECT_TRUE(M::Animation_IsPlaying(m_Managed, S("A")));
    // Played without a mode, so the default applies and A is stopped at once instead of fading.
    EXPECT_TRUE(M::Animation_Play(m_Managed, S("B")));
    EXPECT_FALSE(State("A").GetEnabled()) << "mode 0 stops the other states of the layer";
    EXPECT_TRUE(M::Animation_get_isPlaying(m_Managed));

    // Gives the component a current time of 1.0, from which the fade below is measured.
    m_Animation->UpdateAnimation(1.0);
    M::Animation_CrossFade(m_Managed, S("A"));
    EXPECT_TRUE(State("B").IsFading()) << "the other state of the layer fades out";
    m_Animation->UpdateAnimation(1.15);
    // The default fade lasts 0.3 s. At 1.15 half of it has passed, so B is at 1 - 0.15 / 0.3 =
    // 0.5, and at 1.31 it is over.
    EXPECT_NEAR(State("B").GetWeight(), 0.5f, 1e-3f) << "half way through a fade of 0.3 s";
    EXPECT_TRUE(State("B").GetEnabled());
    m_Animation->UpdateAnimation(1.31);
    EXPECT_FALSE(State("B").GetEnabled()) << "faded out and stopped after 0.3 s";
    EXPECT_TRUE(State("A").GetEnabled());

    M::Animation_Stop(m_Managed);
    EXPECT_FALSE(M::Animation_get_isPlaying(m_Managed));
}

// The enumerator holds a position, not a copy of the states, so changing the clip list in the
// middle of a walk changes where the walk ends.
TEST_F(AnimationApiTest, TheEnumeratorReadsTheStateCountAtEveryMove)
{
    auto* it = static_cast<M::AnimationEnumerator*>(M::Animation_GetEnumerator(m_Managed));
    ASSERT_TRUE(M::AnimationEnumerator_MoveNext(it));
    EXPECT_EQ(M::AnimationEnumerator_get_Current(it), M::Animation_GetState(m_Managed, S("A")));
    // Drops B while the enumerator stands on index 0. The next position would be 1, which a count
    // of one no longer allows.
    Use({State("A").GetClip()});
    EXPECT_FALSE(M::AnimationEnumerator_MoveNext(it)) << "the state removed meanwhile ends the walk";
    M::AnimationEnumerator_Reset(it);
    // After a reset the walk starts before the first state again, and A is still there.
    EXPECT_TRUE(M::AnimationEnumerator_MoveNext(it));

    Use({});
    auto* empty = static_cast<M::AnimationEnumerator*>(M::Animation_GetEnumerator(m_Managed));
    EXPECT_FALSE(M::AnimationEnumerator_MoveNext(empty)) << "no states: false at once";
    // Clears the enumerator's component to show that the count is read through it even when there
    // is nothing to walk.
    empty->outer = nullptr;
    EXPECT_EQ(Raised([&] { M::AnimationEnumerator_MoveNext(empty); }), "Object reference not set to an instance of an object.")
        << "a null component raises the runtime's null reference";
}

TEST_F(AnimationApiTest, StateMembersReachTheNativeState)
{
    M::AnimationState* b = M::Animation_GetState(m_Managed, S("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(M::Animation_GetStateAtIndex(m_Managed, 1), b);
    EXPECT_EQ(M::Animation_GetStateCount(m_Managed), 2);
    M::AnimationState_set_speed(b, 2.0f);
    // The managed enum goes over as a plain integer, so its values must match the native wrap
    // modes.
    M::AnimationState_set_wrapMode(b, int32_t(M::WrapMode::PingPong));
    // Written natively and read back below through the managed getter, the opposite direction to
    // the two setters above.
    State("B").SetTime(0.25f);
    EXPECT_EQ(State("B").GetSpeed(), 2.0f);
    EXPECT_EQ(State("B").GetWrapMode(), kWrapModePingPong);
    EXPECT_FLOAT_EQ(M::AnimationState_get_time(b), 0.25f);
    EXPECT_FLOAT_EQ(M::AnimationState_get_length(b), 1.0f);
}
} // namespace
