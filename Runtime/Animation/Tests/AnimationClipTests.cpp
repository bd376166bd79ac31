/*
 * Tests what an AnimationClip does at run time: its time range, event firing, messages to users,
 * muscle queries and the baking of its curves. The fixture registers the classes and message
 * handlers once, and destroys the objects a test made. MotionUser and FakeState stand at the two
 * ends a clip talks to: messages go to the first through OnMessage, and states are let go by the
 * ClipUsers callback. The last two tests bake curves with BuildMuscleClip, evaluate the result and
 * compare it with the source curves or with root motion worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Animation/Kinevo/RootMotion.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

namespace
{
/// An animator stand-in: links its user list to clips and records the messages it gets.
class MotionUser : public NamedObject
{
    // The class ID 114 is repeated in the handler registration and in the Make calls, and all of
    // them must agree.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(MotionUser, NamedObject, ClassIDType(114), false)
    MotionUser(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    // Built with this object as its owner, which is how a clip's messages reach it.
    UserList m_Users;
    // Message indices in order of arrival, so a test can check both how many came and which was
    // last.
    std::vector<int> m_Received;
    AnimationClip* m_Watched = nullptr;
    // Set while the delete message is handled. It starts out false, so a true value also proves
    // that the message arrived.
    bool m_WatchedStatesWereUnlinked = false;
};
} // namespace
ORVEX_IMPLEMENT_OBJECT_CLASS(MotionUser, NamedObject)

namespace
{
struct FakeState
{
    AnimationClipStateNode node;
    AnimationClip* clip = nullptr;
};
// Points at locals of the running test, so the clip has to be destroyed inside the test body,
// while they still exist.
std::vector<FakeState*> s_States;

// The callback for a clip's linked states. The list is circular with users as its head, so an
// empty list ends the loop at once. A null clip tells the states to let go; any other clip is
// stored and the links stay.
void ClipUsers(AnimationClip* clip, AnimationClipStateNode& users)
{
    for (AnimationClipStateNode* n = users.next; n != &users;)
    {
        // Fetched before Unlink, which takes the node out of the list and would lose the way
        // onward.
        AnimationClipStateNode* next = n->next;
        FakeState* state = static_cast<FakeState*>(n->state);
        state->clip = clip;
        if (!clip)
            n->Unlink();
        n = next;
    }
}

void OnMessage(Object* receiver, int index, MessageData&)
{
    // The cast holds because this handler is registered only for class 114.
    MotionUser* user = static_cast<MotionUser*>(receiver);
    user->m_Received.push_back(index);
    if (index == kDidDeleteMotion.messageIndex)
    {
        // Looks at the states at the very moment of the delete message, since a check after
        // destruction could not tell which came first. With no states listed the answer is true.
        bool unlinked = true;
        for (FakeState* s : s_States)
            unlinked = unlinked && !s->node.IsLinked() && s->clip == nullptr;
        user->m_WatchedStatesWereUnlinked = unlinked;
    }
}

class AnimationClipTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Tests for MotionUser because only this suite registers it. The registrations outlast the
        // suite, so a repeated run must not make them again.
        if (Object::GetClassRTTI(MotionUser::kClassIDStatic))
            return;
        // The order matters: both classes are registered before the derivation table is built, the
        // message system is set up before handlers are added, and the callbacks are resolved once
        // both handlers are in place.
        RegisterClass_AnimationClip();
        RegisterClass_MotionUser();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        RegisterMessageHandler(114, kDidModifyMotion, OnMessage, 0);
        RegisterMessageHandler(114, kDidDeleteMotion, OnMessage, 0);
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_AnimationClip();
    }
    template <class T>
    T* Make(ClassIDType classID)
    {
        // The cast is unchecked, so the class ID must belong to T. The object is also listed for
        // TearDown, which destroys it.
        T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }
    AnimationClip* MakeClip() { return Make<AnimationClip>(ClassID(AnimationClip)); }
    void TearDown() override
    {
        // The clips go while the users callback is still set. Clearing it and the state list
        // afterwards keeps one test's states from reaching the next.
        for (Object* o : m_Made)
            DestroyObjectImmediate(o);
        AnimationClip::SetClipUsersCallback(nullptr);
        s_States.clear();
    }
    std::vector<Object*> m_Made;
};

template <class Curve>
void AddKeys(Curve& curve, std::initializer_list<float> times)
{
    // Adds keys straight to the key array in the order given, with empty values. That is enough
    // for tests that look only at key times.
    for (float t : times)
        curve.curve.GetKeysForWriting().push_back(typename decltype(curve.curve)::KeyframeType(t, {}));
}

PPtrKeyframe PPtrKey(float time)
{
    PPtrKeyframe key;
    key.time = time;
    return key;
}

AnimationEvent EventAt(float time, const char* name)
{
    AnimationEvent e;
    e.time = time;
    e.functionName = name;
    return e;
}
} // namespace

TEST_F(AnimationClipTest, RangeCoversKeysObjectCurvesAndEvents)
{
    AnimationClip* empty = MakeClip();
    // A clip with nothing in it covers one second, from 0 to 1.
    EXPECT_EQ(empty->GetRange(), std::make_pair(0.0f, 1.0f));

    AnimationClip* pptr = MakeClip();
    pptr->m_PPtrCurves.resize(1);
    pptr->m_PPtrCurves[0].curve.push_back(PPtrKey(0));
    pptr->m_PPtrCurves[0].curve.push_back(PPtrKey(2));
    EXPECT_FLOAT_EQ(pptr->GetRange().first, 0.0f);
    // An object curve has no next key to end its last one, so that key lasts one more sixtieth of
    // a second: 2 becomes about 2.0167.
    EXPECT_FLOAT_EQ(pptr->GetRange().second, 2.0f + 1.0f / 60.0f);

    AnimationClip* mixed = MakeClip();
    // The second position curve stays empty and must not affect the range. The start comes from
    // the float curve at -0.25 and the end from the event at 2.5.
    mixed->m_PositionCurves.resize(2);
    AddKeys(mixed->m_PositionCurves[0], {0.5f, 1.5f});
    mixed->m_FloatCurves.resize(1);
    AddKeys(mixed->m_FloatCurves[0], {-0.25f, 1.0f});
    mixed->m_Events.push_back(EventAt(2.5f, "Late"));
    EXPECT_EQ(mixed->GetRange(), std::make_pair(-0.25f, 2.5f));
    // Cached until the next load.
    mixed->m_Events.clear();
    EXPECT_EQ(mixed->GetRange().second, 2.5f);
    // Loading drops the cached range. With the event gone, the last position key at 1.5 sets the
    // end.
    mixed->AwakeAfterLoad(0);
    EXPECT_EQ(mixed->GetRange().second, 1.5f);
}

TEST(AnimationEvents, IntervalsFireTheEventsTheyPass)
{
    // The two events split the time line into three parts, and each case names the events fired,
    // in order.
    const std::vector<AnimationEvent> events = {EventAt(0.5f, "A"), EventAt(1.0f, "B")};
    struct Case
    {
        bool reverse;
        float from, to;
        const char* fired;
    };
    // The start of an interval is left out and its end is included, so 0.5 to 1.0 fires only B.
    // Going forward to an earlier time means a wrap: 0.8 to 0.6 runs to the end past B, then from
    // the beginning past A. Reverse mirrors this: 0.7 to 0.8 goes down past A, then from the end
    // down past B. Equal times fire nothing.
    const Case cases[] = {
        {false, 0.5f, 1.0f, "B"}, {false, 0.9f, 0.2f, "B"}, {false, 0.2f, 0.9f, "A"}, {false, 0.0f, 2.0f, "AB"},
        {false, 0.7f, 0.7f, ""},  {false, 0.8f, 0.6f, "BA"}, {true, 1.0f, 0.5f, "A"},  {true, 2.0f, 0.0f, "BA"},
        {true, 0.2f, 0.9f, "B"},  {true, 0.7f, 0.6f, ""},    {true, 0.7f, 0.8f, "AB"}, {true, 0.7f, 0.7f, ""},
    };
    for (const Case& c : cases)
    {
        std::string fired;
        ForEachAnimationEventToFire(events, c.reverse, c.from, c.to,
                                    [&](const AnimationEvent& e) { fired += e.functionName.c_str(); });
        EXPECT_EQ(fired, c.fired) << (c.reverse ? "reverse " : "forward ") << c.from << " -> " << c.to;
    }
}

TEST_F(AnimationClipTest, RenamingTellsUsersOnlyOfARealChange)
{
    AnimationClip* clip = MakeClip();
    MotionUser* user = Make<MotionUser>(ClassIDType(114));
    // Named before the user is added, so this change sends it no message.
    clip->SetName("Walk");
    clip->AddUser(user->m_Users);
    clip->SetName("Walk");
    EXPECT_TRUE(user->m_Received.empty());
    clip->SetName("Run");
    ASSERT_EQ(user->m_Received.size(), 1u);
    EXPECT_EQ(user->m_Received[0], kDidModifyMotion.messageIndex);
    clip->AwakeAfterLoad(0);
    // Loading also tells the users, whether or not the name has changed.
    EXPECT_EQ(user->m_Received.size(), 2u);
}

TEST_F(AnimationClipTest, DestroyingAPlayedClipDropsItsStatesBeforeTheDeleteMessage)
{
    // Must be set before the clip is destroyed, as it is what unlinks the states.
    AnimationClip::SetClipUsersCallback(&ClipUsers);
    AnimationClip* clip = MakeClip();
    MotionUser* user = Make<MotionUser>(ClassIDType(114));
    clip->AddUser(user->m_Users);
    FakeState a, b;
    for (FakeState* s : {&a, &b})
    {
        // ClipUsers reads this pointer back from the node, so it is set before the node is linked.
        s->node.state = s;
        s->clip = clip;
        clip->AddStateUser(s->node);
        s_States.push_back(s);
    }
    clip->AwakeAfterLoad(0);
    // Loading a clip leaves its states attached; only destruction takes them away.
    EXPECT_EQ(a.clip, clip);

    // Taken off the fixture's list first, otherwise TearDown would destroy the clip a second time.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), clip));
    DestroyObjectImmediate(clip);
    EXPECT_EQ(a.clip, nullptr);
    EXPECT_EQ(b.clip, nullptr);
    EXPECT_FALSE(a.node.IsLinked());
    EXPECT_FALSE(b.node.IsLinked());
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(user->m_Received.empty());
    // Checks the last message, not the only one, because the load above has already sent a modify
    // message.
    EXPECT_EQ(user->m_Received.back(), kDidDeleteMotion.messageIndex);
    EXPECT_TRUE(user->m_WatchedStatesWereUnlinked);
    // The link is removed from the user's side as well, so its list holds no pointer to the
    // destroyed clip.
    EXPECT_EQ(user->m_Users.size(), 0u);
}

TEST_F(AnimationClipTest, HumanoidCurvesAreThoseBeyondTheRootAndMotionChannels)
{
    AnimationClip* clip = MakeClip();
    clip->m_FloatCurves.resize(2);
    // Root and motion channels carry class ID 95 like the muscle curves, so the class alone does
    // not make a curve humanoid.
    clip->m_FloatCurves[0].classID = 95;
    clip->m_FloatCurves[0].attribute = "RootT.x";
    clip->m_FloatCurves[1].classID = 95;
    clip->m_FloatCurves[1].attribute = "MotionQ.w";
    EXPECT_FALSE(clip->HasHumanoidCurves());
    // The attribute alone is not enough either: the same muscle name counts under class 95 but not
    // under class 4.
    clip->m_FloatCurves[1].classID = 4;
    clip->m_FloatCurves[1].attribute = "Spine Front-Back";
    EXPECT_FALSE(clip->HasHumanoidCurves());
    clip->m_FloatCurves[1].classID = 95;
    EXPECT_TRUE(clip->HasHumanoidCurves());
}

TEST_F(AnimationClipTest, MuscleQueriesWithoutAConstantAndTheAdjustedSpeed)
{
    AnimationClip* clip = MakeClip();
    // Without a constant the queries answer zero or false instead of reading through a null
    // pointer.
    EXPECT_EQ(clip->GetMuscleClipDuration(), 0.0f);
    EXPECT_EQ(clip->GetAdjustedSpeed(), 0.0f);
    EXPECT_FALSE(clip->GetLoopTime());
    EXPECT_EQ(clip->GetMuscleClipConstant(), nullptr);
    clip->m_MuscleClip = kinevo::CreateDefaultClipMuscleConstant(clip->GetBlobAllocator());
    EXPECT_EQ(clip->GetMuscleClipConstant(), nullptr); // size 0
    // The getter hides the constant while the size is 0, so a test that builds one by hand has to
    // set the size as well.
    clip->m_MuscleClipSize = 1936;
    EXPECT_EQ(clip->GetMuscleClipConstant(), clip->m_MuscleClip);
    clip->m_MuscleClip->m_AverageSpeed = {3, 0, 4, 0};
    clip->m_MuscleClip->m_AverageAngularSpeed = 2.0f;
    // The speed (3, 0, 4) has length 5, and times the angular speed 2 that makes 10.
    EXPECT_FLOAT_EQ(clip->GetAdjustedSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(clip->GetMuscleClipDuration(), 1.0f);
    // The constant's memory belongs to the clip's blob allocator, which is emptied too, so
    // pointers to the old constant must not be used after this.
    clip->ClearMuscleClip();
    EXPECT_EQ(clip->m_MuscleClip, nullptr);
    EXPECT_EQ(clip->GetBlobAllocator().GetHead(), nullptr);
    EXPECT_EQ(clip->GetAnimationClips().size(), 1u);
}

TEST_F(AnimationClipTest, CompressionLogsNegativeTimesOncePerCall)
{
    AnimationClip* clip = MakeClip();
    clip->SetName("Neg");
    clip->m_RotationCurves.resize(3);
    // Two of the three curves start below zero, so a warning per curve would be counted twice. The
    // third starts exactly at 0, which is not negative.
    AddKeys(clip->m_RotationCurves[0], {-0.1f, 1.0f});
    AddKeys(clip->m_RotationCurves[1], {-0.5f, 1.0f});
    AddKeys(clip->m_RotationCurves[2], {0.0f, 1.0f});
    // Created before the call so that the warning is captured.
    ConsoleCapture console;
    AnimationClip::CompressedCurves compressed;
    clip->CompressRotationCurves(compressed);
    // Negative times bring a warning but do not drop the curve: all three are packed.
    EXPECT_EQ(compressed.size(), 3u);
    EXPECT_EQ(console.Count("Animation Clip Neg contains negative time keys. This may cause your animation to look "
                            "wrong, as negative time keys are not supported in compressed animation clips!"),
              1u);
}

namespace
{
// All three values share T, so they must have exactly the same type; mixing a float with an int or
// a double would not compile.
template <class T>
KeyframeTpl<T> Key(float time, const T& value, const T& inSlope, const T& outSlope)
{
    KeyframeTpl<T> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

/// Every curve's value from the baked clip, through the streamed and constant curves.
std::vector<float> BakedValues(const kinevo::Clip& clip, kinevo::ClipMemory& memory, kinevo::ClipOutput& output,
                               float time)
{
    // The memory carries over from call to call, so the order in which times are asked for is part
    // of what is tested.
    kinevo::EvaluateClip(clip, time, memory, output);
    // The output holds the streamed values first and the constant ones after them. Dense curves
    // are not counted, so this fits only a clip without any, which the test checks first.
    const uint32_t count = clip.m_StreamedClip.curveCount + clip.m_ConstantClip.dataCount;
    return std::vector<float>(output.m_Values, output.m_Values + count);
}
} // namespace

TEST_F(AnimationClipTest, BakedCurvesEvaluateAsTheCurvesDo)
{
    AnimationClip* clip = MakeClip();
    clip->m_PositionCurves.resize(1);
    clip->m_PositionCurves[0].path = "Arm";
    Vector3AnimationCurve& position = clip->m_PositionCurves[0].curve;
    // The y value stays at 1 throughout, yet it is streamed with x and z, because the three are
    // treated as one group.
    position.AddKey(Key(0.0f, Vector3f(0, 1, 2), Vector3f(0, 0, 0), Vector3f(1, 0, -2)));
    position.AddKey(Key(0.5f, Vector3f(1, 1, 3), Vector3f(2, 0, 1), Vector3f(2, 0, 1)));
    position.AddKey(Key(1.25f, Vector3f(2, 1, 5), Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0)));
    clip->m_ScaleCurves.resize(1);
    clip->m_ScaleCurves[0].path = "Arm";
    clip->m_ScaleCurves[0].curve.AddKey(Key(0.0f, Vector3f(1, 2, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    clip->m_ScaleCurves[0].curve.AddKey(Key(1.0f, Vector3f(1, 2, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    clip->m_FloatCurves.resize(1);
    FloatCurve& intensity = clip->m_FloatCurves[0];
    intensity.attribute = "m_Intensity";
    intensity.classID = 108;
    // An infinite out-slope makes a step: the value stays at 4 from 0.25 until the key at 0.75.
    const float stepped = std::numeric_limits<float>::infinity();
    intensity.curve.AddKey(Key(0.25f, 4.0f, 0.0f, stepped));
    intensity.curve.AddKey(Key(0.75f, 8.0f, -1.0f, 3.0f));
    intensity.curve.AddKey(Key(1.0f, 2.0f, 0.0f, 0.0f));

    animatorbuilder::BuildMuscleClip(*clip, true);
    const kinevo::ClipMuscleConstant* constant = clip->GetMuscleClipConstant();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_StartTime, 0.0f);
    // The stop is the last key of any curve, here the position's at 1.25. The float curve ends
    // earlier, at 1.0.
    EXPECT_EQ(constant->m_StopTime, 1.25f);
    EXPECT_TRUE(constant->m_LoopTime);
    const kinevo::Clip& baked = *constant->m_Clip;
    EXPECT_EQ(baked.m_StreamedClip.curveCount, 4u) << "the position's three and the float";
    EXPECT_EQ(baked.m_DenseClip.m_CurveCount, 0u);
    ASSERT_EQ(baked.m_ConstantClip.dataCount, 3u);
    // Index 1 is the scale's y, the only one of the three held values that is not 1.
    EXPECT_EQ(baked.m_ConstantClip.data[1], 2.0f) << "the held scale";

    // The held group's binding comes after the varying ones.
    const auto& bindings = clip->m_ClipBindingConstant.genericBindings;
    // A vector group shares one binding, so seven curves need just three.
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].classID, 4);
    EXPECT_EQ(bindings[0].attribute, uint32_t(animatorbuilder::kPositionChannel));
    // Paths and attributes are stored as CRC-32 hashes. The lengths 3 and 11 leave out the
    // terminator.
    EXPECT_EQ(bindings[0].path, CRC32End(UpdateCRC32(CRC32Begin(), "Arm", 3)));
    EXPECT_EQ(bindings[1].classID, 108);
    EXPECT_EQ(bindings[1].attribute, CRC32End(UpdateCRC32(CRC32Begin(), "m_Intensity", 11)));
    EXPECT_EQ(bindings[2].attribute, uint32_t(animatorbuilder::kScaleChannel));
    // One entry for each curve, 4 streamed and 3 constant. Entry 2 is the position's z, which goes
    // from 2 to 5.
    ASSERT_EQ(constant->m_ValueArrayDeltaCount, 7u);
    EXPECT_EQ(constant->m_ValueArrayDelta[2].m_Start, 2.0f);
    EXPECT_EQ(constant->m_ValueArrayDelta[2].m_Stop, 5.0f);

    // Holds the clip memory and the output, so it has to outlive both.
    kinevo::memory::ChainedAllocator scratch;
    kinevo::ClipMemory* memory = kinevo::CreateClipMemory(baked, kinevo::GetClipCurveCount(*constant), scratch);
    kinevo::ClipOutput* output = kinevo::CreateClipOutput(baked, scratch);
    // Lists the values in the baked order: position, float, then the held scale. EvaluateClamped
    // holds the end values outside a curve's keys.
    const auto expected = [&](float t) {
        const Vector3f p = position.EvaluateClamped(t);
        const Vector3f s = clip->m_ScaleCurves[0].curve.EvaluateClamped(t);
        return std::vector<float>{p.x, p.y, p.z, intensity.curve.EvaluateClamped(t), s.x, s.y, s.z};
    };
    // At the keys, forward, then between them forward and after a rewind.
    for (const float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f})
    {
        const std::vector<float> got = BakedValues(baked, *memory, *output, t), want = expected(t);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-6) << t << " " << i;
    }
    // Steps from -0.1 to 1.278, so it also tries times before the first key and after the stop at
    // 1.25.
    std::vector<float> times;
    for (int i = 0; i <= 26; ++i)
        times.push_back(-0.1f + 0.053f * float(i));
    // Then goes backwards in larger steps, from 1.288 down to -0.037, so the memory has to find
    // its place again after each jump back.
    for (int i = 26; i >= 0; i -= 5)
        times.push_back(-0.1f + 0.053f * float(i) + 0.01f);
    for (const float t : times)
    {
        const std::vector<float> got = BakedValues(baked, *memory, *output, t), want = expected(t);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5) << t << " " << i;
    }

    // Baking again replaces the earlier bake.
    animatorbuilder::BuildMuscleClip(*clip, false);
    // Three bindings, not six, so the second bake has not added to the first. The constant is
    // fetched again because the earlier pointer belongs to the replaced bake.
    EXPECT_EQ(clip->m_ClipBindingConstant.genericBindings.size(), 3u);
    EXPECT_FALSE(clip->GetMuscleClipConstant()->m_LoopTime);
}

TEST_F(AnimationClipTest, ABakedRootCurveGivesItsRootMotion)
{
    AnimationBindingRegistry::Create();
    // RootT.x from 0 to 10 over one looping cycle, and a held RootT.z.
    AnimationClip* clip = MakeClip();
    clip->m_FloatCurves.resize(2);
    clip->m_FloatCurves[0].attribute = "RootT.x";
    clip->m_FloatCurves[0].classID = 95;
    // Both slopes equal the rise of 10 in one second, which makes the curve a straight line with a
    // velocity of 10 everywhere.
    clip->m_FloatCurves[0].curve.AddKey(Key(0.0f, 0.0f, 10.0f, 10.0f));
    clip->m_FloatCurves[0].curve.AddKey(Key(1.0f, 10.0f, 10.0f, 10.0f));
    clip->m_FloatCurves[1].attribute = "RootT.z";
    clip->m_FloatCurves[1].classID = 95;
    clip->m_FloatCurves[1].curve.AddKey(Key(0.0f, 3.0f, 0.0f, 0.0f));
    clip->m_FloatCurves[1].curve.AddKey(Key(1.0f, 3.0f, 0.0f, 0.0f));
    animatorbuilder::BuildMuscleClip(*clip, true);
    kinevo::ClipMuscleConstant& constant = *clip->GetMuscleClipConstant();
    // The entries map root channels to curve numbers, with streamed curves numbered before
    // constant ones. RootT.x is curve 0 and the held RootT.z is curve 1. RootT.y has no curve, so
    // its entry stays -1.
    EXPECT_EQ(constant.m_IndexArray[7], 0) << "the streamed RootT.x";
    EXPECT_EQ(constant.m_IndexArray[9], 1) << "the constant RootT.z after it";
    EXPECT_EQ(constant.m_IndexArray[8], -1);
    EXPECT_TRUE(IsMuscleBinding(clip->m_ClipBindingConstant.genericBindings[0]));

    kinevo::memory::ChainedAllocator scratch;
    kinevo::ClipMemory* memory = kinevo::CreateClipMemory(*constant.m_Clip, kinevo::GetClipCurveCount(constant), scratch);
    // From 0.8 to 1.2 the clip loops once: x gains 2 up to the stop and 2 after it, so 4 in 0.4
    // seconds is 10. From 0.8 to 2.2 a whole cycle lies between: 2 + 10 + 2 = 14 in 1.4 seconds,
    // again 10. A speed of -1 turns the velocity round but leaves the time step positive.
    struct Case
    {
        float previous, time, speed, deltaTime, velocity;
    } cases[] = {{0.8f, 1.2f, 1, 0.4f, 10}, {0.8f, 1.2f, -1, 0.4f, -10}, {0.8f, 2.2f, 1, 1.4f, 10}};
    for (const Case& c : cases)
    {
        kinevo::ClipMuscleInput input;
        input.m_PreviousTime = c.previous;
        input.m_Time = c.time;
        input.m_Speed = c.speed;
        kinevo::MotionOutput out;
        kinevo::ComputeGenericRootMotion(constant, input, out, *memory);
        EXPECT_NEAR(out.m_DeltaTime, c.deltaTime, 1e-6) << c.time << " " << c.speed;
        EXPECT_NEAR(out.m_Velocity.x, c.velocity, 1e-3) << c.time << " " << c.speed;
        // The held channel reaches the motion start through its constant curve, at its value of 3.
        EXPECT_EQ(out.m_MotionStartX.t.z, 3.0f);
    }
    constant.m_LoopTime = false;
    kinevo::ClipMuscleInput input;
    input.m_PreviousTime = 0.8f;
    input.m_Time = 1.2f;
    kinevo::MotionOutput out;
    kinevo::ComputeGenericRootMotion(constant, input, out, *memory);
    // Without looping, x stays at 10 past the stop, so it moves only from 8 to 10: 2 in 0.4
    // seconds is 5.
    EXPECT_NEAR(out.m_Velocity.x, 5, 1e-3) << "held at the stop";
}
