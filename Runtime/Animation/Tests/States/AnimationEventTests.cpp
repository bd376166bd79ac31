/*
 * Checks which script calls animation events cause, in which order and with which arguments. One
 * group of tests moves an AnimationState to chosen times and lets it find the events it passed;
 * the other hands a single event straight to FireAnimationEvent. Script calls are recorded as
 * text, and TakeScriptCalls hands over what was recorded since the last take, so a leftover call
 * would spoil the next expectation. EventHook runs test code inside a script call, which is how
 * the tests pause or move a state, or add and destroy scripts, in the middle of a delivery.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Animation/Tests/States/AnimationTestWorld.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Script calls in the order they ran. In the state tests the number in "EventScript.OnInt(1)" is
// the event's position in the list given to MakeClip, so the text tells which event fired.
typedef std::vector<std::string> Calls;

// Play must come before Advance, which reads the game object Play creates. The one m_State is
// initialised again by each Play, so a test can run several cases in turn.
class AnimationEventTest : public AnimationWorldTest
{
protected:
    /// An enabled state of the clip on a game object carrying an EventScript.
    AnimationState& Play(AnimationClip& clip, int wrapMode)
    {
        m_GameObject = &MakeGameObject();
        AddScript(*m_GameObject, EventScriptClass());
        m_State.Init(&clip, "clip", wrapMode, false, 0);
        m_State.SetWeight(1);
        m_State.SetEnabled(true);
        return m_State;
    }
    // Takes the absolute time to move to, not a delta: Advance(0.5) followed by Advance(0.9) is a
    // second step of 0.4.
    bool Advance(double time)
    {
        return m_State.UpdateAnimationState(time, m_GameObject->GetComponentAtIndex(0));
    }

    GameObject* m_GameObject = nullptr;
    AnimationState m_State;
};

TEST_F(AnimationEventTest, StepsFireThePassedEventsInPlayingOrder)
{
    struct Case
    {
        const char* name;
        int wrapMode;
        float end;
        std::vector<float> eventTimes;
        std::vector<double> steps;
        std::vector<Calls> expected; ///< per step
    };
    // With a clip of length 1, the Loop step from 0.6 to 1.3 covers 0.6 to 1 (event 2 at 0.9) and
    // then 0 to 0.3 (event 0 at 0.2). The step from 0.5 to 3.3 fires 0.9 from the first cycle and
    // 0.2 from the last; the two whole cycles between add nothing. For PingPong, whole time 1.2 is
    // clip time 0.8 going down, so the step to 1.6 passes 0.5 again, and the one to 2.1 turns at
    // the start without meeting an event.
    const Case cases[] = {
        {"an event at the start time fires when the state starts forward from it",
         kWrapModeDefault,
         2,
         {0, 1},
         {0.5},
         {{"EventScript.OnInt(0)"}}},
        {"a Loop step across the end fires the tail, then the head",
         kWrapModeLoop,
         1,
         {0.2f, 0.5f, 0.9f},
         {0.6, 1.3},
         {{"EventScript.OnInt(0)", "EventScript.OnInt(1)"},
          {"EventScript.OnInt(2)", "EventScript.OnInt(0)"}}},
        {"a Loop step across several ends fires the partial cycles at both ends only",
         kWrapModeLoop,
         1,
         {0.2f, 0.9f},
         {0.5, 3.3},
         {{"EventScript.OnInt(0)"}, {"EventScript.OnInt(1)", "EventScript.OnInt(0)"}}},
        {"PingPong fires an event at the end once at the bounce, then goes back",
         kWrapModePingPong,
         1,
         {0.5f, 1},
         {0.8, 1.2, 1.6, 2.1},
         {{"EventScript.OnInt(0)"}, {"EventScript.OnInt(1)"}, {"EventScript.OnInt(0)"}, {}}},
        {"Once fires up to the unclamped whole time",
         kWrapModeOnce,
         1,
         {0.5f, 1},
         {2},
         {{"EventScript.OnInt(0)", "EventScript.OnInt(1)"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<float, const char*>> events;
        for (float t : c.eventTimes)
            events.push_back({t, "OnInt"});
        // A new game object and a fresh Init for each case, so the absolute step times can start
        // again from zero.
        Play(MakeClip(0, c.end, events), c.wrapMode);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            Advance(c.steps[i]);
            EXPECT_EQ(TakeScriptCalls(), c.expected[i]) << "step " << i;
        }
    }
}

TEST_F(AnimationEventTest, AMethodSettingTheSpeedToZeroFreezesTheStateOnItsEvent)
{
    Play(MakeClip(0, 1, {{0.2f, "OnInt"}, {0.4f, "OnInt"}, {0.7f, "OnInt"}}), kWrapModeDefault);
    int calls = 0;
    EventHook() = [&](const std::string&)
    {
        // Only the first call pauses. The hook stays in place for the resumed step below, where
        // event 1 must not freeze the state again.
        if (calls++ == 0)
            m_State.SetSpeed(0);
    };
    Advance(0.5);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnInt(0)"}))
        << "the rest of the step's events do not fire";
    // The state stops at the event's time 0.2, not at the step's target 0.5.
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.2f);
    EXPECT_FLOAT_EQ(m_State.GetTime(), 0.2f);
    EXPECT_EQ(m_State.GetEventSearch(), AnimationState::kEventPaused);
    // The clock moves on to 0.9 while the speed is zero, and this stretch is not made up for
    // later.
    Advance(0.9);
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.2f) << "frozen";
    EXPECT_TRUE(TakeScriptCalls().empty());

    m_State.SetSpeed(1);
    // Only the 0.3 since the last update counts: 0.2 + 0.3 = 0.5, which passes the event at 0.4
    // but not the one at 0.7.
    Advance(1.2); // to 0.5
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnInt(1)"})) << "the paused event does not fire again";
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.5f);
}

TEST_F(AnimationEventTest, APingPongStatePausedOnTheWayBackResumesWithoutAJump)
{
    Play(MakeClip(0, 1, {{0.3f, "OnInt"}}), kWrapModePingPong);
    Advance(1.5); // up through the event, bounced, back to 0.5
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnInt(0)"}));
    // Set only after the upward pass, so that the pause falls on the way down.
    EventHook() = [&](const std::string&) { m_State.SetSpeed(0); };
    Advance(1.8); // down through the event again
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnInt(0)"}));
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.3f);
    EXPECT_NEAR(m_State.GetTime(), 1.7, 1e-5) << "the whole time of clip time 0.3 on the way back";

    EventHook() = nullptr;
    m_State.SetSpeed(1); // on in the odd cycle means backwards in clip time
    // The step adds 0.2 to the whole time: 1.7 + 0.2 = 1.9, which is clip time 0.1. Had the pause
    // stored 0.3 as the whole time, the state would turn upwards and reach 0.5.
    Advance(2.0);
    EXPECT_TRUE(TakeScriptCalls().empty()) << "the paused event does not fire again";
    EXPECT_NEAR(m_State.GetWrappedTime(), 0.1, 1e-5);
}

// One step meets the same event on both sides of a bounce, so the clip time alone cannot tell the
// two passes apart. For the event at 0.8 they lie at whole times 0.8 and 2 - 0.8 = 1.2; for the
// event at 0.2, around the bounce at 2, they lie at 1.8 and 2.2. The pause must keep the later
// one.
TEST_F(AnimationEventTest, APingPongStatePausedJustAfterItsBounceKeepsItsWholeTime)
{
    struct Case
    {
        const char* name;
        float eventTime;
        double to;
        double wholeAtPause;
    };
    const Case cases[] = {
        {"bounced at the end", 0.8f, 1.5, 1.2},
        {"bounced at the start", 0.2f, 2.5, 2.2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Play(MakeClip(0, 1, {{c.eventTime, "OnInt"}}), kWrapModePingPong);
        // The bounce at the start needs a state already going down: whole time 1.5 is clip time
        // 0.5. This runs before the hook is set, so its calls are not counted.
        if (c.to > 2)
        {
            Advance(1.5); // past the event twice, on the way back
            TakeScriptCalls();
        }
        int calls = 0;
        EventHook() = [&](const std::string&)
        {
            if (++calls == 2)
                m_State.SetSpeed(0);
        };
        Advance(c.to); // the event before the bounce, then again after it
        EXPECT_EQ(calls, 2);
        EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), c.eventTime);
        EXPECT_NEAR(m_State.GetTime(), c.wholeAtPause, 1e-5);
        // The hook refers to this iteration's calls variable, so it must be gone before the next
        // case advances.
        EventHook() = nullptr;
        TakeScriptCalls();
    }
}

TEST_F(AnimationEventTest, AMethodThatMovesTheTimeEndsTheStep)
{
    Play(MakeClip(0, 1, {{0.2f, "OnInt"}, {0.4f, "OnInt"}}), kWrapModeDefault);
    EventHook() = [&](const std::string&)
    {
        // During the call the state still shows the time from before the step, here 0, so the
        // condition holds for the first event. The jump to 0.9 passes over the event at 0.4
        // without firing it, and the step's target 0.5 does not overwrite it.
        if (m_State.GetWrappedTime() < 0.1f)
            m_State.SetTime(0.9f);
    };
    Advance(0.5);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnInt(0)"}));
    EXPECT_FLOAT_EQ(m_State.GetWrappedTime(), 0.9f) << "the method's time stays";
}

TEST_F(AnimationEventTest, ASearchThatFindsNothingForgetsTheOldIndex)
{
    Play(MakeClip(0, 2, {{0.5f, "OnInt"}, {1.5f, "OnInt"}}), kWrapModeDefault);
    Advance(0.6);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnInt(0)"}));
    // Jumps past both events. The next step runs from 1.8 to 1.9 and finds none ahead; an index
    // kept from before the jump could still name the event at 1.5.
    m_State.SetTime(1.8f);
    Advance(0.7);
    EXPECT_TRUE(TakeScriptCalls().empty()) << "the event behind the new time does not fire";
    EXPECT_EQ(m_State.GetEventIndex(), -1);
    EXPECT_EQ(m_State.GetEventSearch(), AnimationState::kEventNoneFound);
}

class FireAnimationEventTest : public AnimationWorldTest
{
protected:
    // Each parameter gets a distinct value, so the recorded argument shows which one was passed.
    static AnimationEvent Event(const char* name)
    {
        AnimationEvent e;
        e.time = 0.25f;
        e.functionName = name;
        e.data = "text";
        e.floatParameter = 2.5f;
        e.intParameter = 7;
        e.messageOptions = 1;
        return e;
    }
};

TEST_F(FireAnimationEventTest, TheArgumentFollowsTheParameter)
{
    GameObject& go = MakeGameObject();
    MonoBehaviour& script = AddScript(go, DerivedScriptClass()); // methods of the base class
    Component& transform = go.GetComponentAtIndex(0);
    // The instance ID is known only at run time, so the expected text is put together before the
    // table.
    const std::string transformID = std::to_string(transform.GetInstanceID());
    struct Case
    {
        const char* method;
        bool withObject;
        Calls expected;
    };
    // The method's parameter type picks the argument: OnInt and OnEnum both receive intParameter,
    // and OnTransform receives null when the event holds no object. A method that the script lacks
    // is neither called nor logged.
    const Case cases[] = {
        {"NoArgument", false, {"EventScript.NoArgument()"}},
        {"OnFloat", false, {"EventScript.OnFloat(2.50)"}},
        {"OnInt", false, {"EventScript.OnInt(7)"}},
        {"OnString", false, {"EventScript.OnString(text)"}},
        {"OnEnum", false, {"EventScript.OnEnum(7)"}},
        {"OnTransform", true, {"EventScript.OnTransform(" + transformID + ")"}},
        {"OnTransform", false, {"EventScript.OnTransform(null)"}},
        {"Missing", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        AnimationEvent e = Event(c.method);
        if (c.withObject)
            e.objectReferenceParameter = &transform;
        // The result is true even for the missing method, so it does not tell whether a method
        // ran.
        EXPECT_TRUE(FireAnimationEvent(e, transform, nullptr, nullptr, nullptr));
        EXPECT_EQ(TakeScriptCalls(), c.expected);
        for (const LoggedMessage& m : TakeLog())
            ADD_FAILURE() << m.text;
    }

    // Methods the event cannot call: named in the error with the script's class and instance.
    for (const char* method : {"TwoArguments", "OnGameObject"})
    {
        SCOPED_TRACE(method);
        AnimationEvent e = Event(method);
        e.objectReferenceParameter = &transform; // not a GameObject
        EXPECT_TRUE(FireAnimationEvent(e, transform, nullptr, nullptr, nullptr));
        EXPECT_TRUE(TakeScriptCalls().empty());
        const std::vector<LoggedMessage> log = TakeLog();
        // An assertion rather than an expectation, because the checks below index the first entry.
        ASSERT_EQ(log.size(), 1u);
        // The class named is the script's own, DerivedScript, although the recorded calls above
        // name the base class EventScript.
        EXPECT_EQ(log[0].text,
                  std::string("Failed to call AnimationEvent ") + method +
                      " of class DerivedScript.\nThe function must have either 0 or 1 parameters and "
                      "the parameter can only be: string, float, int, enum, Object and AnimationEvent.");
        EXPECT_EQ(log[0].instanceID, script.GetInstanceID());
        EXPECT_EQ(log[0].type, kLogTypeError);
    }
}

TEST_F(FireAnimationEventTest, AnAnimationEventArgumentCarriesTheParametersAndTheFiringState)
{
    GameObject& go = MakeGameObject();
    AddScript(go, EventScriptClass());
    Component& transform = go.GetComponentAtIndex(0);
    AnimationClip& clip = MakeClip(0, 1);
    AnimationState state;
    // The state is neither enabled nor advanced; it serves only as the sender whose pointer the
    // script should get back.
    state.Init(&clip, "clip", kWrapModeDefault, false, 0);
    AnimationEvent e = Event("OnEvent");
    e.objectReferenceParameter = &transform;
    EXPECT_TRUE(FireAnimationEvent(e, transform, &state, nullptr, nullptr));
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.OnEvent(event)"}));
    const ReceivedEvent& r = LastReceivedEvent();
    EXPECT_FLOAT_EQ(r.time, 0.25f);
    EXPECT_EQ(r.functionName, "OnEvent");
    EXPECT_EQ(r.stringParameter, "text");
    EXPECT_EQ(r.objectInstanceID, transform.GetInstanceID());
    EXPECT_FLOAT_EQ(r.floatParameter, 2.5f);
    EXPECT_EQ(r.intParameter, 7);
    EXPECT_EQ(r.messageOptions, 1);
    EXPECT_EQ(r.source, 1);
    EXPECT_EQ(r.state, &state);
    EXPECT_EQ(e.stateSender, nullptr) << "the sender references are cleared after delivery";

    AnimatorClipInfo clipInfo{12, 0.5f};
    AnimatorStateInfo stateInfo{};
    stateInfo.nameHash = 31;
    stateInfo.loop = 1;
    // The same event is fired again with no state but with the animator's records, so the received
    // source changes from 1 to 2 and the state must be null.
    EXPECT_TRUE(FireAnimationEvent(e, transform, nullptr, &stateInfo, &clipInfo));
    EXPECT_EQ(LastReceivedEvent().source, 2) << "fired by the animator";
    EXPECT_EQ(LastReceivedEvent().state, nullptr);
    EXPECT_EQ(LastReceivedEvent().stateInfo.m_Name, 31) << "the 36-byte record read back through its getter";
    EXPECT_EQ(LastReceivedEvent().stateInfo.m_Loop, 1);
    EXPECT_EQ(LastReceivedEvent().clipInfo.m_ClipInstanceID, 12);
    EXPECT_FLOAT_EQ(LastReceivedEvent().clipInfo.m_Weight, 0.5f);
    EXPECT_TRUE(TakeLog().empty()) << "the animator's records are read without an error";
}

TEST_F(FireAnimationEventTest, EveryScriptReceivesTheEventWhateverAnotherDoes)
{
    GameObject& go = MakeGameObject();
    MonoBehaviour& thrower = AddScript(go, ThrowingScriptClass());
    MonoBehaviour& receiver = AddScript(go, EventScriptClass());
    Component& transform = go.GetComponentAtIndex(0);
    AnimationEvent e = Event("Hit");

    EXPECT_TRUE(FireAnimationEvent(e, transform, nullptr, nullptr, nullptr));
    // The thrower was added first, so its exception comes before the receiver's turn and must not
    // end the delivery.
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.Hit()"})) << "the script after the throwing one";
    const std::vector<LoggedMessage> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("Hit failed"), std::string::npos) << log[0].text;
    EXPECT_EQ(log[0].type, kLogTypeException);
    (void)thrower;

    // A call that adds a script: the new one is visited in the same delivery.
    int added = 0;
    EventHook() = [&](const std::string&)
    {
        // Only the first call adds a script. Otherwise each added script would add another when
        // its own turn came, and the delivery would not end.
        if (added++ == 0)
            AddScript(go, EventScriptClass());
    };
    FireAnimationEvent(e, transform, nullptr, nullptr, nullptr);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.Hit()", "EventScript.Hit()"}));
    // Drops the entries of this delivery, so that the search below sees only those of the next
    // one.
    TakeLog();

    // Destroying immediately is refused inside the call, and allowed again after it.
    EventHook() = [&](const std::string&) { DestroyObjectImmediate(&receiver); };
    FireAnimationEvent(e, transform, nullptr, nullptr, nullptr);
    EXPECT_EQ(Object::IDToPointer(receiver.GetInstanceID()), &receiver) << "not destroyed";
    bool refused = false;
    // Searches all entries instead of checking their number, because the throwing script logs its
    // exception in this delivery too.
    for (const LoggedMessage& m : TakeLog())
        refused =
            refused || m.text.find("Destroying components immediately is not permitted") != std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

// The coroutine hook below captures nothing, so it reports what it was given through these two
// variables.
ScriptingObjectPtr s_StartedEnumerator = nullptr;
MonoBehaviour* s_StartedOn = nullptr;

TEST_F(FireAnimationEventTest, AnEnumeratorReturnedByTheMethodStartsAsACoroutine)
{
    GameObject& go = MakeGameObject();
    MonoBehaviour& script = AddScript(go, EventScriptClass());
    MonoBehaviourModuleHooks hooks;
    hooks.createCoroutine = [](MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                               ScriptingMethodPtr) -> ScriptingObjectPtr
    {
        s_StartedOn = &behaviour;
        s_StartedEnumerator = enumerator;
        return nullptr;
    };
    SetMonoBehaviourModuleHooks(&hooks);
    s_StartedEnumerator = nullptr;
    AnimationEvent e = Event("Routine");
    FireAnimationEvent(e, go.GetComponentAtIndex(0), nullptr, nullptr, nullptr);
    // The hooks object is a local of this test, so it is unregistered before the assertion below,
    // which can leave the function early.
    SetMonoBehaviourModuleHooks(nullptr);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"EventScript.Routine()"}));
    ASSERT_NE(s_StartedEnumerator, nullptr);
    // The enumerator returned by the test script is a string object, which lets its text prove
    // that the method's own return value reached the hook.
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(s_StartedEnumerator)), "enumerator");
    EXPECT_EQ(s_StartedOn, &script);
}

TEST_F(FireAnimationEventTest, AnInactiveObjectSwallowsTheEvent)
{
    GameObject& go = MakeGameObject(false);
    AddScript(go, EventScriptClass());
    AnimationEvent e = Event("Hit");
    // False here, unlike the true returned for an active object whose scripts lack the method.
    EXPECT_FALSE(FireAnimationEvent(e, go.GetComponentAtIndex(0), nullptr, nullptr, nullptr));
    EXPECT_TRUE(TakeScriptCalls().empty());
    EXPECT_TRUE(TakeLog().empty());
}
} // namespace
