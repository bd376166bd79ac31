/*
 * Checks the life cycle of script components by comparing recorded script calls, in order, with
 * expected lists. A test sets up objects, drives them through update passes, delayed calls,
 * enabling, activation or destruction, and then takes the record, which also empties it; a take
 * whose result is ignored just drops the calls of the set-up. The fixture's hooks write coroutine
 * starts and stops to the same record, so their place among the script methods is checked too.
 * Logged exceptions, the messages a script supports and the animation binding of the enabled
 * switch are covered alongside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
typedef std::vector<std::string> Calls;

// Writes to the record the scripts use, so a test can tell whether coroutines were stopped before
// or after OnDisable.
void RecordStopAll(MonoBehaviour& behaviour)
{
    ScriptCalls().push_back(std::string(behaviour.GetName()) + ":StopAllCoroutines");
}

// Returns the enumerator itself as the coroutine and records the method it came from, for example
// "r:coroutine:Start".
ScriptingObjectPtr RecordCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method)
{
    ScriptCalls().push_back(std::string(behaviour.GetName()) + ":coroutine:" + GetScriptingMethodName(method));
    return enumerator;
}

class MonoBehaviourTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        // The table is a member because its address is handed over, and it has to stay valid while
        // the test's scripts run.
        m_Hooks.stopAllCoroutines = &RecordStopAll;
        m_Hooks.createCoroutine = &RecordCoroutine;
        SetMonoBehaviourModuleHooks(&m_Hooks);
    }
    /// The Update calls one pass makes, in order.
    static Calls UpdatesOfAPass()
    {
        UpdatePass();
        Calls updates;
        // Keeps entries with ":Update" and so drops Main, Start and the like. An entry such as
        // "b:Base.Update" would be dropped too, since no colon stands right before its "Update".
        for (const std::string& call : TakeScriptCalls())
            if (call.find(":Update") != std::string::npos)
                updates.push_back(call);
        return updates;
    }
    MonoBehaviourModuleHooks m_Hooks;
};

// Start has two ways to run, the first update pass and a delayed call. Here the pass comes first,
// runs Main and Start ahead of Update, and the delayed call then has nothing left to do.
TEST_F(MonoBehaviourTest, EnabledOnActiveObjectAwakesEnablesAndStartsBeforeItsFirstUpdate)
{
    GameObject& go = MakeGameObject("a");
    MonoBehaviour& behaviour = AddScript(go, c.recorder);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"a:Awake", "a:OnEnable"}));
    EXPECT_TRUE(behaviour.IsAddedToManager());

    UpdatePass();
    // The fixed and late passes follow the frame pass, so Start has already run and they add one
    // call each.
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"a:Main", "a:Start", "a:Update", "a:FixedUpdate", "a:LateUpdate"}));
    RunDelayedCalls();
    UpdatePass();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"a:Update"})) << "the delayed Start finds it started";
}

TEST_F(MonoBehaviourTest, DisabledOnActiveObjectGetsAwakeOnlyUntilEnabled)
{
    GameObject& go = MakeGameObject("d");
    MonoBehaviour& behaviour = AddScript(go, c.recorder, false);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"d:Awake"}));
    // Both ways to reach Start are tried while the component is disabled, and neither may call
    // anything.
    UpdatePass();
    RunDelayedCalls();
    EXPECT_TRUE(TakeScriptCalls().empty());

    behaviour.SetEnabled(true);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"d:OnEnable"})) << "Awake is not repeated";
    // This time the delayed call comes before the update pass, so it runs Main and Start, and the
    // pass below is left with Update alone.
    RunDelayedCalls();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"d:Main", "d:Start"})) << "the delayed Start ran in the frame pass";
    UpdatePass();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"d:Update"}));
}

// An inactive object holds back Awake as well, unlike a disabled component on an active object,
// which gets Awake at once.
TEST_F(MonoBehaviourTest, InactiveObjectGetsNothingUntilActivated)
{
    GameObject& go = MakeGameObject("i", false);
    AddScript(go, c.recorder);
    UpdatePass();
    RunDelayedCalls();
    EXPECT_TRUE(TakeScriptCalls().empty());

    go.Activate();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"i:Awake", "i:OnEnable"}));
    UpdatePass();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"i:Main", "i:Start", "i:Update"}));
}

TEST_F(MonoBehaviourTest, DisablingBeforeTheDelayedStartCancelsItUntilTheNextEnable)
{
    GameObject& go = MakeGameObject("s");
    MonoBehaviour& behaviour = AddScript(go, c.recorder);
    TakeScriptCalls();
    // The one pending call is the delayed Start queued by enabling. Disabling has to take it out
    // of the queue, or Start would run on a disabled component.
    ASSERT_EQ(GetDelayedCallManager()->GetCallCount(), 1u);
    behaviour.SetEnabled(false);
    EXPECT_EQ(GetDelayedCallManager()->GetCallCount(), 0u);
    RunDelayedCalls();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"s:OnDisable"}));

    behaviour.SetEnabled(true);
    // The new enable makes Start due again, and the pass runs it once before the first Update.
    UpdatePass();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"s:OnEnable", "s:Main", "s:Start", "s:Update"}));
    EXPECT_TRUE(behaviour.IsStartCalled());
}

TEST_F(MonoBehaviourTest, ExceptionInAwakeDisablesTheBehaviourWithoutOnEnable)
{
    GameObject& go = MakeGameObject("x");
    ScriptingLogCapture log;
    MonoBehaviour& behaviour = AddScript(go, c.throwingAwake);
    EXPECT_FALSE(behaviour.GetEnabled());
    EXPECT_FALSE(behaviour.IsAddedToManager());
    // Only the first entry and the absence of OnEnable are checked, which leaves room for other
    // calls made while the component is being disabled.
    const Calls calls = TakeScriptCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "x:Awake");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "x:OnEnable"), 0);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].type, kLogTypeException);
    UpdatePass();
    EXPECT_TRUE(TakeScriptCalls().empty()) << "no longer in the update list";
}

TEST_F(MonoBehaviourTest, UpdatePassLogsARaisingUpdateAndGoesOnPastDestroyedBehaviours)
{
    GameObject& go = MakeGameObject("u");
    // All three scripts sit on one object, so their entries share the prefix "u" and are told
    // apart by position: first the raiser, then the destroyer, then the recorder.
    AddScript(go, c.updateRaiser);
    AddScript(go, c.updateDestroyer);
    MonoBehaviour& last = AddScript(go, c.recorder);
    TakeScriptCalls();
    // Taken before the first raising call, so that a frame left behind by the exception would show
    // as a difference.
    const int32_t depth = quarn_frame_depth();

    ScriptingLogCapture log;
    UpdatePass();
    // The first Update raises, the second destroys its own component, which adds the
    // StopAllCoroutines, and the last three entries are the recorder starting and updating in the
    // same pass.
    EXPECT_EQ(TakeScriptCalls(),
              (Calls{"u:Update", "u:Update", "u:StopAllCoroutines", "u:Main", "u:Start", "u:Update"}));
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].type, kLogTypeException);
    EXPECT_NE(log.Get()[0].message.find("update failed"), std::string::npos);
    EXPECT_NE(log.Get()[0].stackTrace.find("Tests.UpdateRaiser:Update ()"), std::string::npos)
        << log.Get()[0].stackTrace;
    EXPECT_EQ(quarn_frame_depth(), depth) << "the frames of the raising call are gone";

    // The raiser stays in the pass; the destroyer is gone; the behaviour after them still runs.
    // Steady passes call the methods straight from the list: the same log, trace and frames.
    for (int pass = 2; pass <= 3; pass++)
    {
        UpdatePass();
        EXPECT_EQ(TakeScriptCalls(), (Calls{"u:Update", "u:Update"}));
        // The capture began before the first pass and each pass adds one exception, so the log
        // holds 2 entries after pass 2 and 3 after pass 3.
        ASSERT_EQ(log.Get().size(), size_t(pass));
        EXPECT_EQ(log.Get().back().type, kLogTypeException);
        EXPECT_NE(log.Get().back().stackTrace.find("Tests.UpdateRaiser:Update ()"), std::string::npos)
            << log.Get().back().stackTrace;
        EXPECT_EQ(quarn_frame_depth(), depth);
    }
    EXPECT_TRUE(last.IsAddedToManager());
}

// Once steady, a pass calls the script method without entering the behaviour; a new
// binding, a disabled behaviour and an inactive object must still be seen at once.
TEST_F(MonoBehaviourTest, SteadyUpdatesFollowTheBindingAndTheEnabledState)
{
    GameObject& go = MakeGameObject("r");
    MonoBehaviour& behaviour = AddScript(go, c.recorder);
    // Two passes, because the first still runs Start. After the second the list is steady, and the
    // changes below meet it in that state.
    UpdatePass();
    UpdatePass();
    TakeScriptCalls();

    // Both classes have an Update, but they record different names. A method remembered from the
    // old binding would show up as "r:Update" instead of "r:Base.Update".
    behaviour.SetScriptingClass(c.baseScript);
    TakeScriptCalls();
    UpdatePass();
    UpdatePass();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"r:Base.Update", "r:Base.Update"}));

    behaviour.SetEnabled(false);
    UpdatePass();
    behaviour.SetEnabled(true);
    go.Deactivate(kNormalDeactivate);
    UpdatePass();
    go.Activate();
    TakeScriptCalls();
    // After disabling, enabling, deactivating and activating, one pass must give exactly one
    // entry: the component is back in the list, and not twice.
    UpdatePass();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"r:Base.Update"}));
}

// In a steady pass, a call that destroys, disables or deactivates members after it keeps
// them from being called; one that adds a member leaves it to the next pass; the members
// after them and the order of the list are kept.
TEST_F(MonoBehaviourTest, SteadyPassSkipsMembersAnEarlierUpdateDestroyedOrDisabled)
{
    // This object holds the first and the last member of the list, so a full pass begins and ends
    // with "hook:Update".
    GameObject& first = MakeGameObject("hook");
    AddScript(first, c.updateHook);
    std::vector<MonoBehaviour*> members;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 8; ++i)
    {
        objects.push_back(&MakeGameObject(std::to_string(i).c_str()));
        members.push_back(&AddScript(*objects.back(), c.recorder));
    }
    MonoBehaviour& tail = AddScript(first, c.recorder);
    UpdatePass();
    UpdatePass();
    TakeScriptCalls();

    GameObject* added = nullptr;
    // Runs inside the first member's Update, while the pass is under way. It takes out later
    // members in four ways: destroying a component, disabling one, deactivating an object and
    // destroying an object.
    UpdateHook() = [&](MonoBehaviour&) {
        DestroyObjectImmediate(members[1]);
        members[3]->SetEnabled(false);
        objects[5]->Deactivate(kNormalDeactivate);
        DestroyObjectImmediate(objects[6]);
        added = &MakeGameObject("new");
        AddScript(*added, c.recorder);
        UpdateHook() = nullptr;
    };
    // Of the members 0 to 7, the hook removed 1, 3, 5 and 6, which leaves 0, 2, 4 and 7 in their
    // old order. The new member waits for the next pass and then comes last, after the tail.
    EXPECT_EQ(UpdatesOfAPass(), (Calls{"hook:Update", "0:Update", "2:Update", "4:Update", "7:Update", "hook:Update"}));
    EXPECT_EQ(UpdatesOfAPass(), (Calls{"hook:Update", "0:Update", "2:Update", "4:Update", "7:Update", "hook:Update",
                              "new:Update"}));

    // A member destroying itself and the one after it in a steady pass.
    UpdateHook() = [&](MonoBehaviour& self) {
        UpdateHook() = nullptr;
        DestroyObjectImmediate(members[0]);
        DestroyObjectImmediate(&self);
    };
    // The opening "hook:Update" is still there because the member was called before it destroyed
    // itself. Member 0, next in line, is skipped, and the rest keep their order.
    EXPECT_EQ(UpdatesOfAPass(), (Calls{"hook:Update", "2:Update", "4:Update", "7:Update", "hook:Update", "new:Update"}));
    EXPECT_TRUE(tail.IsAddedToManager());
}

// The order matters on deactivation: coroutines stop first, then OnDisable runs. Disabling the
// component alone must not produce a stop at all.
TEST_F(MonoBehaviourTest, DeactivationStopsCoroutinesBeforeOnDisableButDisablingKeepsThem)
{
    GameObject& go = MakeGameObject("c");
    MonoBehaviour& behaviour = AddScript(go, c.recorder);
    TakeScriptCalls();
    behaviour.SetEnabled(false);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"c:OnDisable"}));
    behaviour.SetEnabled(true);
    TakeScriptCalls();
    go.Deactivate(kNormalDeactivate);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"c:StopAllCoroutines", "c:OnDisable"}));
}

// OnDestroy is paired with Awake. An object that was never active goes without a single script
// call, while one that woke gets the stop, OnDisable and OnDestroy.
TEST_F(MonoBehaviourTest, OnDestroyOnlyAfterAwake)
{
    GameObject& sleeping = MakeGameObject("never", false);
    AddScript(sleeping, c.recorder);
    GameObject& awake = MakeGameObject("woke");
    AddScript(awake, c.recorder);
    TakeScriptCalls();

    DestroyObjectImmediate(&sleeping);
    EXPECT_TRUE(TakeScriptCalls().empty());
    DestroyObjectImmediate(&awake);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"woke:StopAllCoroutines", "woke:OnDisable", "woke:OnDestroy"}));
}

TEST_F(MonoBehaviourTest, ScriptDestroyingItselfInAwakeStopsTheLifeCycle)
{
    GameObject& go = MakeGameObject("gone");
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    // Put together by hand instead of through AddScript, so that the test itself makes the call
    // that runs Awake and can read the ID before it.
    go.AddComponentWithoutAwake(behaviour);
    behaviour->SetScriptingClass(c.selfDestroying);
    // The component deletes itself during the next call, so the pointer must not be used
    // afterwards. The ID still allows asking whether the object exists.
    const int id = behaviour->GetInstanceID();
    behaviour->AwakeAfterLoad(kActivateAwakeFromLoad);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // OnDisable is missing from the list as well: OnEnable never ran, so there is nothing for it
    // to undo.
    EXPECT_EQ(TakeScriptCalls(), (Calls{"gone:Awake", "gone:StopAllCoroutines", "gone:OnDestroy"}))
        << "no OnEnable after the destroy";
    EXPECT_TRUE(GetBehaviourManager().IsEmpty());
}

// This script's Start returns an enumerator. Start is called like any other method first, and its
// result then goes to the coroutine hook, which adds the last entry.
TEST_F(MonoBehaviourTest, CoroutineStartRunsAsACoroutine)
{
    GameObject& go = MakeGameObject("r");
    AddScript(go, c.coroutineStart);
    RunDelayedCalls();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"r:Main", "r:Start", "r:coroutine:Start"}));
}

TEST_F(MonoBehaviourTest, ScriptableObjectsAwakeAndEnableAtLoadAndDisableWhenUnloaded)
{
    // A script object without a game object. There is no activation to wait for, so loading alone
    // brings Awake and OnEnable.
    auto* asset = static_cast<MonoBehaviour*>(
        Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName("asset");
    asset->SetScriptingClass(c.scriptable);
    asset->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"asset:Awake", "asset:OnEnable"}));

    asset->WillUnloadScriptableObject();
    EXPECT_TRUE(TakeScriptCalls().empty()) << "without a script asset nothing is called";
    // The object's own ID is used as the script reference, which is enough to let the unload call
    // through.
    asset->SetScriptInstanceID(asset->GetInstanceID());
    asset->WillUnloadScriptableObject();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"asset:OnDisable"}));
    DestroyObjectImmediate(asset);
    // Destruction calls OnDisable again, although the unload step has already made that call once.
    EXPECT_EQ(TakeScriptCalls(), (Calls{"asset:OnDisable", "asset:OnDestroy"}));
}

TEST_F(MonoBehaviourTest, PersistentStateMachineAssetRunsNothingUnlessShared)
{
    struct Case
    {
        QuarnClass* klass;
        bool persistent;
        bool awakes;
    };
    // A persistent state machine runs nothing, the same class made at run time gets Awake, and the
    // shared class gets Awake even when persistent.
    for (const Case& test : {Case{c.stateMachine, true, false}, Case{c.stateMachine, false, true},
                             Case{c.sharedStateMachine, true, true}})
    {
        auto* asset = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName("sm");
        asset->SetIsPersistent(test.persistent);
        asset->SetScriptingClass(test.klass);
        EXPECT_EQ(asset->ScriptMayRun(), !(test.persistent && test.klass == c.stateMachine));
        asset->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(TakeScriptCalls(), test.awakes ? Calls{"sm:Awake"} : Calls{});
        // Cleared before the destroy, so that each case is taken down as a run-time object. The
        // calls this makes are then dropped, and the next case starts with an empty record.
        asset->SetIsPersistent(false);
        DestroyObjectImmediate(asset);
        TakeScriptCalls();
    }
}

// A component joins only the lists its script has methods for: baseScript has Update and
// FixedUpdate but no LateUpdate.
TEST_F(MonoBehaviourTest, UpdateListsFollowTheScriptsMethods)
{
    GameObject& go = MakeGameObject("b");
    AddScript(go, c.baseScript);
    GetLateBehaviourManager().Update();
    EXPECT_TRUE(GetLateBehaviourManager().IsEmpty()) << "no LateUpdate, not in that list";
    UpdatePass();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"b:Base.Update", "b:Base.FixedUpdate"}));
}

TEST_F(MonoBehaviourTest, SupportedMessagesReflectTheScriptsMessageMethods)
{
    GameObject& go = MakeGameObject("m");
    MonoBehaviour& messenger = AddScript(go, c.messenger);
    // The value is a bit mask; 16 is the single bit that stands for OnWillRenderObject.
    EXPECT_EQ(messenger.GetSupportedMessages(), 16u) << "OnWillRenderObject";
    // Masked with 16 because other components on the object may add bits of their own.
    EXPECT_EQ(go.GetSupportedMessages() & 16u, 16u);

    auto* unbound = static_cast<MonoBehaviour*>(
        Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(unbound->GetSupportedMessages(), 0u);
    // Awaking a component that has no class bound must simply pass, with no instance to call.
    unbound->AwakeAfterLoad(kDefaultAwakeFromLoad);
    DestroyObjectImmediate(unbound);
}

TEST_F(MonoBehaviourTest, OnGUIWithoutTheGUIModuleIsReportedOnTheConsole)
{
    // Static, so the class is declared once per process. The body of OnGUI is empty because its
    // presence is what triggers the message.
    static QuarnClass* s_OnGUI = QuarnDeclareClassRaw(c.scripts, "Tests", "HasOnGUI", nullptr, kQuarnShapeReference,
                                                      sizeof(TestWrapper))
                                     .Parent(c.monoBehaviour)
                                     .Method("OnGUI", +[](TestWrapper*) {});
    // The capture has to exist before the component is added, since the message is written during
    // that step.
    ScriptingLogCapture log;
    GameObject& go = MakeGameObject("g");
    MonoBehaviour& behaviour = AddScript(go, s_OnGUI);
    EXPECT_EQ(log.ConsoleText(),
              "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    EXPECT_FALSE(behaviour.DoGUI(1, 2, 3));
}

TEST_F(MonoBehaviourTest, SecondDestroyWhileDestroyingIsAnError)
{
    GameObject& go = MakeGameObject("twice");
    MonoBehaviour& behaviour = AddScript(go, c.recorder);
    TakeScriptCalls();
    ScriptingLogCapture log;
    // Calls the destroy step directly, twice, as would happen if a script destroyed the object
    // again from within its own destruction. The second call may only log; OnDestroy appears once.
    behaviour.OnBeforeDestroy();
    behaviour.OnBeforeDestroy();
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].message,
              "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
    EXPECT_EQ(TakeScriptCalls(), (Calls{"twice:OnDestroy"}));
}

/// An animation module keeping what registers with it.
struct RecordingAnimation : IAnimation
{
    // Keyed by the two numbers given at registration. The pointers are borrowed: erasing an entry
    // does not free the binding.
    std::map<std::pair<int, int>, IAnimationBinding*> bindings;
    void RegisterBinding(int c, int type, IAnimationBinding* b) override { bindings[{c, type}] = b; }
    void UnregisterBinding(int c, int type) override { bindings.erase({c, type}); }
};

TEST_F(MonoBehaviourTest, PropertyBindingRegistersWithTheAnimationModuleAndDrivesTheEnabledSwitch)
{
    RecordingAnimation animation;
    SetIAnimation(&animation);
    // The class was initialised before this module was installed. Cleaning up and initialising
    // again makes the registration happen while the recording module is there to receive it.
    CleanupClass_MonoBehaviour();
    InitializeClass_MonoBehaviour();
    const std::pair<int, int> enable(114, 24);
    ASSERT_EQ(animation.bindings.count(enable), 1u);
    const IAnimationBinding& binding = *animation.bindings[enable];

    GameObject& go = MakeGameObject("p");
    MonoBehaviour& behaviour = AddScript(go, c.recorder);
    GenericBinding generic;
    // Refused twice, once for the flag and once for the unknown name; only "m_Enabled" with the
    // flag clear gives a binding.
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Speed", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    // The target carries the component, so reading and writing the value need nothing else to find
    // it.
    CurveTarget target{nullptr, 24, nullptr, &behaviour};
    EXPECT_EQ(binding.BindValue(behaviour, generic, target), 100001);
    EXPECT_EQ(binding.BindValue(go, generic, target), -1) << "not a script component";
    EXPECT_EQ(binding.GetFloatValue(target), 1.0f);
    // The value counts by its size, not its sign: 0.0005 is close enough to zero to switch off,
    // while -0.5 switches on.
    binding.SetFloatValue(target, 0.0005f);
    EXPECT_FALSE(behaviour.GetEnabled());
    binding.SetFloatValue(target, -0.5f);
    EXPECT_TRUE(behaviour.GetEnabled());

    // Cleanup comes while the module is still installed, so that unregistering reaches it. The
    // module is a local, so it is taken out before the class is initialised again for the tests
    // that follow.
    CleanupClass_MonoBehaviour();
    EXPECT_TRUE(animation.bindings.empty()) << "unregistered before it was freed";
    SetIAnimation(nullptr);
    InitializeClass_MonoBehaviour();
}
} // namespace
