/*
 * Checks how the curves of animation clips are bound to scene objects and how sampled values are
 * then written through those bindings. Bind turns clips into a binding set and the set into
 * targets, and the tests compare target counts, slots and default values with a small scene of
 * Root, Arm, Leg and Tail. The writing tests reuse that scene, but some of them fill the float
 * targets by hand so that the order of fields is known exactly. The fixture owns one set and one
 * group of targets at a time, so a new Bind ends the life of the previous ones.
 */
#include "Runtime/Animation/Binding/AnimationSetTargets.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimatedValueWriting.h"
#include "Runtime/Animation/Tests/KinevoBindingWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"

using namespace kinevo;
using namespace kinevobinding;

namespace
{
const uint32_t kArm = Hash("Arm");
const uint32_t kLeg = Hash("Leg");
const uint32_t kTail = Hash("Tail");

/// A root with the children Arm, Leg and Tail, and the clip set of the clips made.
class AnimationSetTargetsTest : public KinevoBindingTest
{
protected:
    void SetUp() override
    {
        KinevoBindingTest::SetUp();
        m_Root = &MakeGameObject("Root").GetTransform();
        m_Arm = &MakeChild(m_Root->GetGameObject(), "Arm").GetTransform();
        m_Leg = &MakeChild(m_Root->GetGameObject(), "Leg").GetTransform();
        m_Tail = &MakeChild(m_Root->GetGameObject(), "Tail").GetTransform();
    }
    void TearDown() override
    {
        // Runs before the base TearDown because Release still uses the inherited allocator.
        Release();
        KinevoBindingTest::TearDown();
    }
    // Frees the targets first and then the set they were made from. Nulling both pointers lets
    // Bind and TearDown call this at any time; before the first Bind the destroy functions are
    // handed null pointers.
    void Release()
    {
        DestroyAnimationSetTargets(m_Targets, m_Allocator);
        DestroyClipSetBindings(m_Set, m_Allocator);
        m_Targets = nullptr;
        m_Set = nullptr;
    }
    // Builds the set and the targets for the clips given. With a controller the set comes from
    // ApplyLayerMasks, otherwise straight from the clips. References and pointers from an earlier
    // Bind, including those reached through Values, are invalid after this call.
    AnimationSetTargets& Bind(std::initializer_list<AnimationClip*> clips, bool optimise = false,
                              const AvatarConstant* avatar = nullptr, const ControllerConstant* controller = nullptr)
    {
        Release();
        std::vector<AnimationClip*> list(clips);
        m_Set = controller ? ApplyLayerMasks(controller, list.data(), uint32_t(list.size()), m_Allocator)
                           : CreateClipSetBindingsForClips(list.data(), uint32_t(list.size()), m_Allocator);
        m_Targets = CreateAnimationSetTargets(*m_Set, *m_Root, avatar, controller, optimise, m_Allocator);
        EXPECT_NE(m_Targets, nullptr);
        return *m_Targets;
    }
    // The value array that the targets carry, filled with defaults at binding time. It may only be
    // used once m_Targets is set.
    ValueArray& Values() { return *m_Targets->poseBinding->values; }

    Transform* m_Root = nullptr;
    Transform* m_Arm = nullptr;
    Transform* m_Leg = nullptr;
    Transform* m_Tail = nullptr;
    // Both are freed by Release, so a test may also assign them directly and leave the clean-up to
    // TearDown.
    ClipSetBindings* m_Set = nullptr;
    AnimationSetTargets* m_Targets = nullptr;
};
} // namespace

TEST_F(AnimationSetTargetsTest, TheOptimisationSkipsConstantsThatShowTheirValue)
{
    // Leg misses the constant 3 by about 5e-6 and must still count as equal, so the comparison has
    // to allow a small tolerance.
    m_Leg->SetLocalPosition(Vector3f(1, 2, 3 + 5e-6f));
    m_Tail->SetLocalPosition(Vector3f(4, 5, 6));
    // Each call makes a fresh clip with the same nine floats: three varying ones for Arm, then the
    // constants (1, 2, 3) for Leg and (4, 5, 6) for Tail.
    auto clip = [&] {
        return &MakeClip({TransformCurve(kArm, 1), TransformCurve(kLeg, 1), TransformCurve(kTail, 1)}, 3,
                         {1, 2, 3, 4, 5, 6});
    };
    EXPECT_EQ(Bind({clip()}).transformTargetCount, 3u) << "optimisation off";
    AnimationSetTargets& equal = Bind({clip()}, true);
    // Only Arm's varying curve is left, because both constants match what the scene already shows.
    EXPECT_EQ(equal.transformTargetCount, 1u);
    EXPECT_EQ(equal.writesOnlyVarying, 1);

    // The constants keep the map's order; whichever comes first, a difference there leaves
    // the one after it unwritten, and a difference in the last writes both.
    const bool legFirst = m_Set->transformBindings[1].path == kLeg;
    Transform* first = legFirst ? m_Leg : m_Tail;
    Transform* second = legFirst ? m_Tail : m_Leg;
    const Vector3f firstValue = first->GetLocalPosition();
    first->SetLocalPosition(Vector3f(0, 0, 0));
    // The count covers a leading run of the targets: Arm plus the first constant, while the
    // matching one at the end is cut off.
    EXPECT_EQ(Bind({clip()}, true).transformTargetCount, 2u);
    // Put back so that in the next case only the last constant differs.
    first->SetLocalPosition(firstValue);
    second->SetLocalPosition(Vector3f(0, 0, 0));
    AnimationSetTargets& last = Bind({clip()}, true);
    // The last target must be written, and a leading run that reaches it also takes in the equal
    // constant before it, hence 3.
    EXPECT_EQ(last.transformTargetCount, 3u);
    EXPECT_EQ(last.writesOnlyVarying, 0);
}

TEST_F(AnimationSetTargetsTest, TargetsSlotsAndDefaultsOfAHierarchy)
{
    NotifiedProbe& probe = Add<NotifiedProbe>(m_Arm->GetGameObject());
    probe.m_A = 3;
    probe.m_B = 4;
    m_Arm->SetLocalPosition(Vector3f(7, 8, 9));
    m_Root->SetLocalScale(Vector3f(2, 2, 2));
    // Path 0 is the root itself, and the channels are 1 for position, 2 for rotation and 3 for
    // scale. The root therefore has rotation and scale curves but no position curve.
    AnimationClip& clip = MakeClip({PropertyCurve(kArm, 317, Hash("m_A")), PropertyCurve(kArm, 317, Hash("m_B")),
                                    PropertyCurve(Hash("Nowhere"), 317, Hash("m_A")), TransformCurve(kArm, 1),
                                    TransformCurve(0, 3), TransformCurve(0, 2)},
                                   14);
    AnimationSetTargets& targets = Bind({&clip});

    // The curve whose path matches nothing still takes up a target, which keeps target i lined up
    // with float value i.
    ASSERT_EQ(targets.floatTargetCount, 3u);
    int bound = 0;
    for (uint64_t i = 0; i < 3; ++i)
        if (targets.floatTargets[i].kind == kBindFloat)
        {
            ++bound;
            EXPECT_EQ(targets.floatTargets[i].targetObject, &probe) << "two fields of one component";
            // The default is read from the live field, so the array starts with the probe's 3 and
            // 4.
            EXPECT_EQ(Values().m_FloatValues[i], *static_cast<float*>(targets.floatTargets[i].targetAddress));
        }
    EXPECT_EQ(bound, 2) << "a path below no transform stays unbound";
    EXPECT_EQ(targets.transformChangeBits, 11);
    EXPECT_EQ(targets.useChangeChecks, 0);
    // Slots are counted separately for each channel, and -1 marks a channel without a curve.
    // Rotation and scale can both be slot 0 because they index different arrays.
    EXPECT_EQ(targets.rootPositionSlot, -1);
    EXPECT_EQ(targets.rootRotationSlot, 0);
    EXPECT_EQ(targets.rootScaleSlot, 0);
    // The only position curve is Arm's, so slot 0 holds Arm's (7, 8, 9) and not the root's
    // position.
    EXPECT_EQ(Values().m_PositionValues[0].x, 7);
    // The unused fourth component is 0 for positions and 1 for scales.
    EXPECT_EQ(Values().m_PositionValues[0].w, 0);
    EXPECT_EQ(Values().m_ScaleValues[0].x, 2);
    EXPECT_EQ(Values().m_ScaleValues[0].w, 1);
    EXPECT_EQ(Values().m_QuaternionValues[0].w, 1);
}

TEST_F(AnimationSetTargetsTest, AHumanoidsBonesAndTheControllersLayers)
{
    // Node 1 (Arm) is a human bone and the root-motion bone; Leg is a plain node.
    AvatarConstant* avatar = MakeAvatar({{0, -1}, {kArm, 0}, {kLeg, 0}}, {1}, {1});
    avatar->m_RootMotionBoneIndex = 1;
    // Four layers: one without mask entries, one with Arm at 0.5, one with Leg only and one with
    // Arm at weight 0.
    ControllerConstant* controller =
        MakeController({{}, {{kArm, 0.5f}}, {{kLeg, 1.0f}}, {{kArm, 0.0f}}}, {});
    AnimationClip& clip = MakeClip({TransformCurve(kArm, 2), TransformCurve(kLeg, 2), TransformCurve(kLeg, 1)}, 11);
    AnimationSetTargets& targets = Bind({&clip}, false, avatar, controller);

    ASSERT_EQ(targets.transformTargetCount, 3u);
    for (uint64_t i = 0; i < 3; ++i)
    {
        // The set may order its bindings differently from the clip, so each one is recognised by
        // its path.
        const bool arm = m_Set->transformBindings[i].path == kArm;
        EXPECT_EQ(targets.transformTargets[i].targetObject, arm ? nullptr : m_Leg) << "the human pose drives bones";
        // The channel is recorded even where the object is null, so kind alone doesn't tell
        // whether a transform target can be written.
        EXPECT_EQ(targets.transformTargets[i].kind, int32_t(m_Set->transformBindings[i].channel));
    }
    const PoseBinding& pose = *targets.poseBinding;
    ASSERT_NE(pose.layerRootFlags, nullptr);
    // A layer is flagged when its mask lets the root-motion bone Arm through. The empty mask and
    // the weight 0.5 do; the mask that lists only Leg and the weight 0 do not.
    EXPECT_EQ(std::vector<int>(pose.layerRootFlags, pose.layerRootFlags + 4), (std::vector<int>{1, 1, 0, 0}));
    ASSERT_NE(pose.nodeMap, nullptr);
    // Node 2 is Leg, whose position curve is the only one in the clip and so has slot 0.
    EXPECT_EQ(pose.nodeMap[2].m_PositionIndex, 0);
    EXPECT_EQ(pose.nodeMap[1].m_RotationIndex, -1) << "a binding without a target has no node";
    EXPECT_EQ(pose.nodeMap[0].m_PositionIndex, -1);
}

TEST_F(AnimationSetTargetsTest, ADestroyedTargetLeavesTheOthersTheirOwnValues)
{
    NotifiedProbe& probe = Add<NotifiedProbe>(m_Leg->GetGameObject());
    AnimationClip& clip = MakeClip({TransformCurve(kArm, 1), TransformCurve(kLeg, 1), TransformCurve(kTail, 1),
                                    PropertyCurve(kLeg, 317, Hash("m_A"))},
                                   10);
    AnimationSetTargets& targets = Bind({&clip});
    // From here on m_Leg and probe dangle, and the rest of the test must not follow them.
    DestroyObjectImmediate(&m_Leg->GetGameObject());
    // A float target loses both its kind and its object, whereas a transform target loses only the
    // object, as the loop at the end shows.
    EXPECT_EQ(targets.floatTargets[0].kind, kUnbound);
    EXPECT_EQ(targets.floatTargets[0].targetObject, nullptr);
    (void)probe;

    // Every slot gets its own x, 1, 2 and 3, so a write that closed the gap left by Leg would put
    // a neighbour's value on Arm or Tail.
    for (uint32_t i = 0; i < Values().m_PositionCount; ++i)
        Values().m_PositionValues[i] = {float(i + 1), 0, 0, 0};
    // Belongs to the destroyed probe's field; the write has to pass over it.
    Values().m_FloatValues[0] = 5;
    WriteFloatValues(targets, Values());
    // The null last argument means that no transform is excluded.
    WriteTransformValues(targets, Values(), nullptr);
    for (uint64_t i = 0; i < targets.transformTargetCount; ++i)
    {
        const CurveTarget& target = targets.transformTargets[i];
        EXPECT_EQ(target.kind, 1) << "the destroyed transform's target keeps its channel";
        // All three curves are positions, so target i and position slot i belong together.
        if (target.targetObject)
            EXPECT_EQ(static_cast<Transform*>(target.targetObject)->GetLocalPosition().x, float(i + 1));
    }
}

TEST_F(AnimationSetTargetsTest, OptimizedModeBindsThroughSkeletonNodes)
{
    // In the avatar Leg hangs below Arm, unlike in the scene, where both are children of Root.
    AvatarConstant* avatar = MakeAvatar({{0, -1}, {kArm, 0}, {kLeg, 1}, {kTail, 0}});
    NotifiedProbe& arm = Add<NotifiedProbe>(m_Arm->GetGameObject());
    AnimationClip& clip = MakeClip({PropertyCurve(kArm, 317, Hash("m_A")), PropertyCurve(Hash("Nowhere"), 317, Hash("m_B")),
                                    TransformCurve(kArm, 3), TransformCurve(kTail, 1)},
                                   8);
    // Assigned directly instead of through Bind, which has no skeleton parameter; TearDown still
    // frees it.
    m_Set = CreateClipSetBindingsForClips(std::vector<AnimationClip*>{&clip}.data(), 1, m_Allocator);
    SkeletonTransformBinding* skeleton = CreateSkeletonRendererBinding(*m_Root, avatar, m_Allocator);
    ASSERT_EQ(skeleton->rendererCount, 3u);
    m_Targets = CreateAnimationSetTargetsOptimized(*m_Set, *m_Root, avatar, nullptr, *skeleton, false, m_Allocator);
    ASSERT_NE(m_Targets, nullptr);

    // No transform is written directly in this mode; the curves reach the skeleton's nodes through
    // nodeMap.
    EXPECT_EQ(m_Targets->transformTargetCount, 0u);
    EXPECT_EQ(m_Targets->rootPositionSlot, -1);
    int bound = 0;
    for (uint64_t i = 0; i < m_Targets->floatTargetCount; ++i)
        if (m_Targets->floatTargets[i].kind != kUnbound)
        {
            ++bound;
            EXPECT_EQ(m_Targets->floatTargets[i].targetObject, &arm);
        }
    EXPECT_EQ(bound, 1) << "a path that names no node binds nothing";
    // Renderer records in child order: Arm (scaled), Leg (below Arm), Tail.
    EXPECT_EQ(std::vector<int>(m_Targets->rendererScaleFlags, m_Targets->rendererScaleFlags + 3),
              (std::vector<int>{1, 1, 0}));
    // Node 3 is Tail, owner of the only position curve.
    EXPECT_EQ(m_Targets->poseBinding->nodeMap[3].m_PositionIndex, 0);
    EXPECT_EQ(Values().m_ScaleValues[0].x, 1) << "defaults from the avatar's pose";
    // The skeleton binding is a local of this test, so Release doesn't cover it.
    DestroySkeletonTransformBinding(skeleton, m_Allocator);
}

// ---- Writing animated values -----------------------------------------------------------------

namespace
{
// Adds float targets that point into the fixture's own vectors. Release never sees m_Hand, because
// the vectors own its memory.
class AnimatedValueWritingTest : public AnimationSetTargetsTest
{
protected:
    /// Hand-made float targets on the probes' fields, in the order given.
    void FloatTargets(std::initializer_list<std::pair<NotifiedProbe*, float NotifiedProbe::*>> fields)
    {
        m_Floats.clear();
        for (const auto& field : fields)
            m_Floats.push_back({&(field.first->*field.second), kBindFloat, nullptr, field.first});
        m_Hand = AnimationSetTargets();
        // The pointers are taken only after the vector is full, since push_back can move its
        // elements.
        m_Hand.floatTargets = m_Floats.data();
        m_Hand.floatTargetCount = m_Floats.size();
        m_HandValues.resize(m_Floats.size());
        m_HandArray.m_FloatCount = uint32_t(m_HandValues.size());
        m_HandArray.m_FloatValues.Set(m_HandValues.data());
    }
    // Writes the values through m_Hand and returns the objects notified by this write alone, in
    // order. Pass as many values as there are targets, because the counts stay as FloatTargets
    // left them.
    std::vector<Object*> WriteAndListNotified(std::vector<float> values)
    {
        NotifiedProbe::Notified().clear();
        m_HandValues = values;
        // The assignment above can move the vector's storage, so the array's pointer is set again.
        m_HandArray.m_FloatValues.Set(m_HandValues.data());
        WriteFloatValues(m_Hand, m_HandArray);
        return NotifiedProbe::Notified();
    }

    std::vector<CurveTarget> m_Floats;
    std::vector<float> m_HandValues;
    AnimationSetTargets m_Hand{};
    ValueArray m_HandArray;
};
} // namespace

TEST_F(AnimatedValueWritingTest, ObjectsAreNotifiedOncePerRunOfChangedFields)
{
    NotifiedProbe& a = Add<NotifiedProbe>(m_Arm->GetGameObject());
    NotifiedProbe& b = Add<NotifiedProbe>(m_Leg->GetGameObject());
    // The first three targets are neighbours on one object, which makes them a single run.
    FloatTargets({{&a, &NotifiedProbe::m_A}, {&a, &NotifiedProbe::m_B}, {&a, &NotifiedProbe::m_C}, {&b, &NotifiedProbe::m_A}});
    EXPECT_EQ(WriteAndListNotified({1, 2, 3, 4}), (std::vector<Object*>{&a, &b}));
    EXPECT_EQ(a.m_C, 3);
    EXPECT_EQ(WriteAndListNotified({1, 2, 3, 4}), std::vector<Object*>{}) << "the same values again";
    // Only a.m_B changes, from 2 to 5, and one changed field is enough to notify its object.
    EXPECT_EQ(WriteAndListNotified({1, 5, 3, 4}), std::vector<Object*>{&a});

    // b now stands between two fields of a, which splits them into two runs.
    FloatTargets({{&a, &NotifiedProbe::m_A}, {&b, &NotifiedProbe::m_B}, {&a, &NotifiedProbe::m_B}});
    // All three fields change to 7. Notifications follow the target order and aren't merged across
    // the list, so a appears twice.
    EXPECT_EQ(WriteAndListNotified({7, 7, 7}), (std::vector<Object*>{&a, &b, &a}));
}

TEST_F(AnimatedValueWritingTest, AChangedFloatOnARectTransformRaisesItsPositionBit)
{
    GameObject& panel = MakeChild(m_Root->GetGameObject(), "Panel");
    ASSERT_NE(AddComponentWithRequirements(panel, ClassID(RectTransform), nullptr, nullptr), nullptr);
    // Fetched after the component was added, so that rect is the transform the panel has now.
    Transform& rect = panel.GetTransform();
    // Sends the changes left by creation and parenting; otherwise the check for 0 below would see
    // their bits.
    rect.SendPendingChanges();
    // A plain local is enough: the bit depends on the target's object, not on which field the
    // address points to.
    float field = 0;
    m_Floats = {{&field, kBindFloat, nullptr, &rect}};
    m_Hand.floatTargets = m_Floats.data();
    m_Hand.floatTargetCount = 1;
    m_HandValues = {0};
    m_HandArray.m_FloatCount = 1;
    m_HandArray.m_FloatValues.Set(m_HandValues.data());
    // The value 0 equals the field, so nothing is stored and no bit is raised.
    WriteFloatValues(m_Hand, m_HandArray);
    EXPECT_EQ(rect.GetPendingChanges(), 0u) << "unchanged";
    m_HandValues[0] = 2;
    WriteFloatValues(m_Hand, m_HandArray);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(rect.GetPendingChanges(), uint32_t(kPositionChanged));
}

TEST_F(AnimatedValueWritingTest, TransformWritesNormaliseSkipTheExcludedAndCompareWhenAsked)
{
    AnimationClip& clip = MakeClip({TransformCurve(0, 2), TransformCurve(kArm, 2), TransformCurve(0, 1)}, 11);
    AnimationSetTargets& targets = Bind({&clip});
    // Clears the changes left by the setup, so that the pending bits checked below come from the
    // writes alone.
    m_Root->SendPendingChanges();
    // The two rotation curves share slots 0 and 1 in an order the test doesn't assume; Arm has
    // whichever one the root hasn't.
    const int32_t armSlot = targets.rootRotationSlot == 0 ? 1 : 0;
    Values().m_QuaternionValues[targets.rootRotationSlot] = {0, 0.6f, 0, 0.8f};
    Values().m_QuaternionValues[armSlot] = {0, 0, 0, 2};
    Values().m_PositionValues[targets.rootPositionSlot] = {5, 0, 0, 0};
    // Passing m_Root excludes it, although its slots hold new values. WriteRootTransformValues
    // writes those separately further down.
    WriteTransformValues(targets, Values(), m_Root);
    EXPECT_EQ(m_Root->GetLocalRotation().w, 1) << "the excluded root keeps its values";
    EXPECT_EQ(m_Root->GetLocalPosition().x, 0);
    EXPECT_NEAR(m_Arm->GetLocalRotation().w, 1.0f, 1e-7f) << "(0, 0, 0, 2) is stored unit length";
    EXPECT_EQ(m_Arm->GetPendingChanges(), uint32_t(kRotationChanged));

    EXPECT_TRUE(RootHasTransformValues(targets, false));
    WriteRootTransformValues(targets, Values(), *m_Root, true);
    EXPECT_EQ(m_Root->GetLocalPosition().x, 0) << "skipped for root motion";
    // Without the skip the root takes its position and rotation, and its pending changes are sent
    // in the same call.
    WriteRootTransformValues(targets, Values(), *m_Root, false);
    EXPECT_EQ(m_Root->GetLocalPosition().x, 5);
    EXPECT_NEAR(m_Root->GetLocalRotation().y, 0.6f, 1e-6f);
    EXPECT_EQ(m_Root->GetPendingChanges(), 0u) << "the root's changes were sent";
    // Arm's rotation bit had been pending since the first write and went out together with the
    // root's changes.
    EXPECT_EQ(m_Arm->GetPendingChanges(), 0u);

    // With change checks the negated rotation is the same rotation.
    targets.useChangeChecks = 1;
    // (0, 0, 0, -1) describes the same orientation as the stored (0, 0, 0, 1), so the checked
    // write leaves both the value and the pending bits alone.
    Values().m_QuaternionValues[armSlot] = {0, 0, 0, -1};
    WriteTransformValues(targets, Values(), m_Root);
    EXPECT_EQ(m_Arm->GetLocalRotation().w, 1);
    EXPECT_EQ(m_Arm->GetPendingChanges(), 0u);
    targets.useChangeChecks = 0;
    WriteTransformValues(targets, Values(), m_Root);
    EXPECT_EQ(m_Arm->GetLocalRotation().w, -1) << "without them the value is stored";
    EXPECT_EQ(m_Arm->GetPendingChanges(), uint32_t(kRotationChanged));
    // Starts at the root and also reaches Arm, the child with the pending bit.
    SendPendingTransformChanges(*m_Root);
    EXPECT_EQ(m_Arm->GetPendingChanges(), 0u);
}

TEST_F(AnimatedValueWritingTest, WhetherTheRootHasValuesToWrite)
{
    struct Case
    {
        int32_t position, rotation, scale;
        bool skip, expected;
    };
    // Slot 0 is a real slot and -1 means none. Skipping for root motion discounts a position
    // curve, while a scale curve still counts.
    const Case cases[] = {
        {0, -1, -1, true, false},  {0, -1, -1, false, true}, {-1, -1, -1, false, false},
        {-1, -1, 0, true, true},   {-1, 0, -1, false, true},
    };
    for (const Case& c : cases)
    {
        AnimationSetTargets targets{};
        // All three are set explicitly, since a slot left at 0 would count as present.
        targets.rootPositionSlot = c.position;
        targets.rootRotationSlot = c.rotation;
        targets.rootScaleSlot = c.scale;
        EXPECT_EQ(RootHasTransformValues(targets, c.skip), c.expected)
            << c.position << " " << c.rotation << " " << c.scale << " skip " << c.skip;
    }
}
