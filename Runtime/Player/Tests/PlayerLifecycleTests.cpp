/*
 * Checks pausing, quitting, application focus, object cleanup, level destruction and native plugin
 * events by recording each side effect as a string and comparing the sequence. Destructors of
 * named test objects, a stub audio module and lambdas placed in the player services and runtime
 * hooks write to two shared logs, s_Log and s_Hooks. The fixtures install these recorders in SetUp
 * and restore the globals in TearDown, so a test that changes a further global has to undo it
 * itself. The level and focus tests extend the lifecycle fixture with game objects and transforms,
 * while the plugin test uses no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/NativePluginRegistry.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/Tests/AudioStub.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerState.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Player/Tests/PlayerTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// File-level because the destructors and the captureless lambdas that write to it have no way to
// reach the fixture. SetUp empties it for each test.
std::vector<std::string> s_Log;
bool s_QuitFlag = false;
// While set, a call to setQuitRequested(true) leaves s_QuitFlag false, so isQuitRequested then
// reports a cancelled quit.
bool s_ScriptCancelsQuit = false;

/// An object that names itself in the log when it is destroyed.
class Named : public Object
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(Named, Object, 300, false)
    Named(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    // Logging from the destructor records the moment of destruction itself, whichever route led to
    // it, so s_Log gives the true order.
    ~Named() override { s_Log.push_back(m_Name); }
    std::string m_Name;
};

// The same recorder derived from GlobalGameManager, so that it can sit in a manager slot and take
// part in the manager passes of the cleanup.
class NamedManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(NamedManager, GlobalGameManager, 301, false)
    NamedManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~NamedManager() override { s_Log.push_back(m_Name); }
    std::string m_Name;
};

/// Under the AssetBundle class ID, which the immediate destruction refuses.
class NamedBundle : public Object
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(NamedBundle, Object, ClassID(AssetBundle), false)
    NamedBundle(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~NamedBundle() override { s_Log.push_back(m_Name); }
    std::string m_Name;
};

class RecordingAudio : public AudioStub
{
public:
    void SetPause(bool paused) override { s_Log.push_back(paused ? "audio paused" : "audio running"); }
    void StopMedia() override { s_Log.push_back("audio stopped"); }
};
} // namespace
ORVEX_IMPLEMENT_OBJECT_CLASS(Named, Object)
ORVEX_IMPLEMENT_OBJECT_CLASS(NamedManager, GlobalGameManager)
ORVEX_IMPLEMENT_OBJECT_CLASS(NamedBundle, Object)

namespace
{
class PlayerLifecycleTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        TimeManagerTest::SetUp();
        RegisterClass_Named();
        RegisterClass_NamedManager();
        RegisterClass_NamedBundle();
        // Built after the registrations so that the table takes in the three new classes.
        // DestroyWorldTest builds it again after adding its own two.
        Object::BuildDerivationTable();
        s_Log.clear();
        s_QuitFlag = false;
        s_ScriptCancelsQuit = false;
        // Sets the state without SetPlayerPause, which would be ignored here because no build
        // settings exist yet, and which otherwise writes to the audio and hook recorders.
        SetPlayerPauseStateDirect(kPlayerRunning);
        SetIAudio(&m_Audio);
        PlayerServices& services = GetPlayerServices();
        services.setQuitRequested = [](bool requested) {
            // What a script clearing the flag in OnApplicationQuit amounts to.
            s_QuitFlag = requested && !s_ScriptCancelsQuit;
        };
        services.isQuitRequested = [] { return s_QuitFlag; };
        services.stopPreloading = [] { s_Log.push_back("preloading stopped"); };
        services.setShowCursor = [](bool show) { s_Log.push_back(show ? "cursor shown" : "cursor hidden"); };
        // The whole callback list is saved, emptied and given one recorder, so callbacks
        // registered elsewhere cannot run during a test. TearDown puts the saved list back.
        m_SavedHooks = GetRuntimeHooks().playerPauseChanged;
        GetRuntimeHooks().playerPauseChanged.Clear();
        GetRuntimeHooks().playerPauseChanged.Register(
            [](bool byApplication) { s_Log.push_back(byApplication ? "hook(2)" : "hook(0)"); });
    }
    void TearDown() override
    {
        GetRuntimeHooks().playerPauseChanged = m_SavedHooks;
        GetPlayerServices() = PlayerServices();
        // m_Audio is a member of the fixture, so the global pointer to it has to go before the
        // fixture does.
        SetIAudio(nullptr);
        SetPlayerPauseStateDirect(kPlayerRunning);
        // The slots may still point at managers the test made. The time manager's slot is left for
        // the base fixture's own teardown.
        for (int i = 0; i < ManagerContext::kManagerCount; ++i)
            if (i != ManagerContext::kTimeManager)
                SetManagerByIndex(i, nullptr);
        TimeManagerTest::TearDown();
    }

    // Creates the object by class ID, so the class must be registered first. The persistent flag
    // and the hide flags decide when CleanupAllObjects destroys a plain object: neither goes
    // first, then hide flags 4 alone, then persistent alone, then both together.
    template <class T>
    T& Make(const char* name, bool persistent = false, int hideFlags = 0)
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        object->m_Name = name;
        object->SetIsPersistent(persistent);
        object->SetHideFlags(hideFlags);
        return *object;
    }
    /// Stands in for the build settings, whose presence says the engine has started.
    void StartEngine() { SetManagerByIndex(ManagerContext::kBuildSettings, &Make<NamedManager>("build settings")); }

    RecordingAudio m_Audio;
    PauseCallbackArray m_SavedHooks;
};

// StartEngine is not called, so the build settings slot is empty and the request changes neither
// the state nor the log.
TEST_F(PlayerLifecycleTest, PauseIsIgnoredBeforeTheEngineStarts)
{
    SetPlayerPause(kPlayerPausedByApplication);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(s_Log.empty());
}

// The steps form one sequence, each starting from the state the previous one left, so they cannot
// be reordered freely. Passing false for notify silences the hook but not the audio module.
TEST_F(PlayerLifecycleTest, PauseTransitionsAndTheirNotifications)
{
    StartEngine();
    struct Step
    {
        int state;
        bool notify;
        int expectState;
        std::vector<std::string> expectLog;
    };
    const std::vector<Step> steps = {
        {kPlayerPaused, true, kPlayerPaused, {"audio paused"}}, // state 1 never notifies
        {kPlayerPaused, true, kPlayerPaused, {}},                // same state: nothing
        {kPlayerPausedByApplication, true, kPlayerPausedByApplication, {"audio paused", "hook(2)"}},
        {kPlayerPaused, true, kPlayerPausedByApplication, {}}, // a plain pause under the application's
        {kPlayerRunning, false, kPlayerRunning, {"audio running"}},
        {kPlayerPausedByApplication, false, kPlayerPausedByApplication, {"audio paused"}},
        {kPlayerRunning, true, kPlayerRunning, {"audio running", "hook(0)"}},
    };
    for (const Step& step : steps)
    {
        // Emptied per step, so that each expectLog lists the effects of that step alone.
        s_Log.clear();
        SetPlayerPause(step.state, step.notify);
        EXPECT_EQ(GetPlayerPause(), step.expectState) << step.state;
        EXPECT_EQ(s_Log, step.expectLog) << step.state;
    }
}

// The 600 seconds spent paused must not reach game time. The first frame after the resume advances
// by 0.02 seconds instead, and the time scale of 2 turns that into 0.04.
TEST_F(PlayerLifecycleTest, FirstFrameAfterResumeAdvancesBySkippedDelta)
{
    StartEngine();
    m_Time->SetTimeScale(2.0f);
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    SetPlayerPause(kPlayerPausedByApplication);
    Advance(600.0);
    SetPlayerPause(kPlayerRunning);
    // Read after the resume and before the next frame, so the difference covers exactly one frame.
    const double before = m_Time->GetCurTime();
    Frame(0.0);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.04, 1e-6);
}

// Walks through four situations in turn: no player settings, a quit cancelled by the script, the
// same cancelled quit forced with true, and a quit that nobody cancels. The player settings slot
// stays filled from the second one on.
TEST_F(PlayerLifecycleTest, QuitCancelledByAScriptUnlessForced)
{
    EXPECT_TRUE(NotifyPlayerQuit(false)) << "nothing to notify before the player settings exist";
    SetManagerByIndex(ManagerContext::kPlayerSettings, &Make<NamedManager>("player settings"));
    s_ScriptCancelsQuit = true;
    EXPECT_FALSE(NotifyPlayerQuit(false));
    // A cancelled quit has to leave audio, cursor and preloading alone, since the player carries
    // on running.
    EXPECT_TRUE(s_Log.empty());

    // Gives the check after PlayerCleanup a known start: a refused cleanup must leave the player
    // in the running state.
    SetPlayerPauseStateDirect(kPlayerRunning);
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);

    EXPECT_TRUE(NotifyPlayerQuit(true));
    EXPECT_EQ(s_Log, (std::vector<std::string>{"audio stopped", "cursor shown", "preloading stopped"}));
    // Emptied so that the last check shows the uncancelled quit doing its own work, not the
    // leftovers of the forced one.
    s_Log.clear();
    s_ScriptCancelsQuit = false;
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_FALSE(s_Log.empty());
}

TEST_F(PlayerLifecycleTest, CleanupAllObjectsDestroysInItsFixedOrder)
{
    // The cleanup destroys every loaded object, the fixture's time manager among them. It is
    // unslotted, deleted and its pointer cleared beforehand, so that neither the slot nor m_Time
    // refers to a dead object afterwards.
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(m_Time);
    m_Time = nullptr;

    Make<Named>("asset", true);
    Make<Named>("runtime");
    // Hide flags of 4 move an object to a later pass than its unflagged counterpart: "kept
    // runtime" follows "runtime", and "kept asset" follows "asset".
    Make<Named>("kept asset", true, 4);
    Make<Named>("kept runtime", false, 4);
    SetManagerByIndex(ManagerContext::kPlayerSettings, &Make<NamedManager>("slot 0", true));
    SetManagerByIndex(ManagerContext::kInputManager, &Make<NamedManager>("slot 1", true));
    SetManagerByIndex(ManagerContext::kNavMeshSettings, &Make<NamedManager>("slot 26", true));
    // The one manager here that is not persistent. It therefore goes in the first pass along with
    // "runtime", although it occupies a slot.
    SetManagerByIndex(ManagerContext::kRenderSettings, &Make<NamedManager>("run-time slot 24"));
    SetManagerByIndex(ManagerContext::kBuildSettings, &Make<NamedManager>("slot 10", true));
    // Persistent but in no slot, so it goes after the managers of slots 26, 10 and 1 and before
    // the one in slot 0.
    Make<NamedManager>("unslotted manager", true);

    CleanupAllObjects();
    // Within a pass the order is the object table's; across passes it is fixed. Run-time
    // objects go first whatever their class, managers included.
    const std::vector<std::vector<std::string>> passes = {
        {"runtime", "run-time slot 24"}, {"kept runtime"}, {"asset"}, {"kept asset"}, {"slot 26"}, {"slot 10"},
        {"slot 1"}, {"unslotted manager"}, {"slot 0"}};
    // Index in s_Log where the current pass begins. The first pass takes entries 0 and 1, the
    // second starts at 2, and after the nine passes it stands at 10, the number of objects made.
    // Both sides are sorted because the order inside a pass is not fixed.
    size_t at = 0;
    for (const std::vector<std::string>& pass : passes)
    {
        // An assertion that stops the test, since the iterators below would otherwise run past the
        // end of a log that is too short.
        ASSERT_LE(at + pass.size(), s_Log.size());
        std::vector<std::string> got(s_Log.begin() + long(at), s_Log.begin() + long(at + pass.size()));
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = pass;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        at += pass.size();
    }
    // Catches names logged after the last expected pass, such as an object destroyed twice.
    EXPECT_EQ(at, s_Log.size());
    EXPECT_EQ(GetLoadedObjectCount(), 0u);
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        EXPECT_EQ(GetManagerByIndex(i), nullptr) << i;
}

// One bundle is a run-time object and the other persistent, so both kinds are covered. The message
// is what the immediate destruction logs when it refuses a bundle; its absence alone would not
// prove deletion, so the destructors' entries are checked too.
TEST_F(PlayerLifecycleTest, CleanupAllObjectsDeletesBundlesWithoutTheRefusedDestruction)
{
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(m_Time);
    m_Time = nullptr;
    Make<NamedBundle>("made bundle");
    Make<NamedBundle>("read bundle", true);
    LogCapture log;
    CleanupAllObjects();
    EXPECT_FALSE(log.Contains("Destroying AssetBundle directly is not permitted."));
    EXPECT_NE(std::find(s_Log.begin(), s_Log.end(), "made bundle"), s_Log.end());
    EXPECT_NE(std::find(s_Log.begin(), s_Log.end(), "read bundle"), s_Log.end());
    EXPECT_EQ(GetLoadedObjectCount(), 0u);
}
} // namespace

namespace
{
// Kept apart from s_Log so that the names written by destructors do not mix with the order of the
// callbacks.
std::vector<std::string> s_Hooks;

class DestroyWorldTest : public PlayerLifecycleTest
{
protected:
    void SetUp() override
    {
        PlayerLifecycleTest::SetUp();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        Object::BuildDerivationTable();
        InitializeClass_GameObject();
        s_Hooks.clear();
        // Unlike the pause hooks, this list is not emptied; the recorder is added to whatever is
        // registered, and the saved copy removes it again.
        m_SavedUnloaded = GetRuntimeHooks().previousLevelUnloaded;
        GetRuntimeHooks().previousLevelUnloaded.Register([] { s_Hooks.push_back("previous level unloaded"); });
        GetPlayerServices().notifyScenesUnloaded = [] { s_Hooks.push_back("scenes unloaded"); };
    }
    void TearDown() override
    {
        GetRuntimeHooks().previousLevelUnloaded = m_SavedUnloaded;
        // The survivors of DestroyWorld are remembered by ID, so one that is already gone looks up
        // as null and is skipped. This happens before the GameObject class is cleaned up.
        for (int id : m_Kept)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object);
        CleanupClass_GameObject();
        PlayerLifecycleTest::TearDown();
    }

    // Returns the new child, so calls can be nested: Child(Child(root, "child"), "grandchild")
    // builds a chain of three and yields the lowest.
    GameObject& Child(GameObject& parent, const char* name)
    {
        GameObject& child = CreateGameObject(name, "Transform", nullptr);
        child.GetTransform().SetParent(&parent.GetTransform(), 0);
        return child;
    }

    PlainCallbackArray m_SavedUnloaded;
    std::vector<int> m_Kept;
};

TEST_F(DestroyWorldTest, DestroysTheLevelAndSparesKeptAndPersistentObjects)
{
    GameObject& root = CreateGameObject("root", "Transform", nullptr);
    // Holds the ID of the grandchild, so its disappearance shows that destruction reaches two
    // levels below the root.
    const int child = Child(Child(root, "child"), "grandchild").GetInstanceID();
    GameObject& other = CreateGameObject("other", "Transform", nullptr);
    GameObject& kept = CreateGameObjectWithHideFlags("kept", true, 4, "Transform", nullptr);
    GameObject& asset = CreateGameObject("asset", "Transform", nullptr);
    asset.SetIsPersistent(true);
    // IDs are taken beforehand because the references to destroyed objects cannot be used after
    // DestroyWorld.
    const int rootID = root.GetInstanceID(), otherID = other.GetInstanceID();
    m_Kept = {kept.GetInstanceID(), asset.GetInstanceID()};

    ConsoleCapture console;
    DestroyWorld();
    EXPECT_EQ(Object::IDToPointer(rootID), nullptr);
    EXPECT_EQ(Object::IDToPointer(child), nullptr);
    EXPECT_EQ(Object::IDToPointer(otherID), nullptr);
    EXPECT_NE(Object::IDToPointer(m_Kept[0]), nullptr);
    EXPECT_NE(Object::IDToPointer(m_Kept[1]), nullptr);
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"scenes unloaded", "previous level unloaded"}));
    EXPECT_TRUE(console.Contains("UnloadTime: ")) << console.GetText();
    EXPECT_TRUE(console.Contains(" ms\n"));
}

TEST_F(DestroyWorldTest, FocusReachesActiveObjectsOfContentNewerThanTheGate)
{
    // The handler is set up first, then the callback is registered, then the callbacks are
    // resolved, all before a message is sent.
    MessageHandler::Initialize();
    RegisterMessageHandler(
        ClassID(Transform), kOnApplicationFocus,
        [](Object* receiver, int, MessageData& data) {
            s_Hooks.push_back("focus " + std::to_string(int(data.GetData<bool>())));
        },
        100001);
    GetMessageHandler().ResolveCallbacks();
    CreateGameObject("receiver", "Transform", nullptr);
    // A deactivated object with the same component. If it were reached too, the log would hold two
    // focus entries instead of one.
    GameObject& inactive = CreateGameObject("inactive", "Transform", nullptr);
    inactive.Deactivate(kNormalDeactivate);

    static uint32_t s_Version = 0;
    GetPlayerServices().getContentVersionCode = [] { return s_Version; };
    SendApplicationFocus(true);
    EXPECT_TRUE(s_Hooks.empty()) << "before the build settings";

    StartEngine();
    struct Case
    {
        const char* version;
        bool sent;
    };
    // The cases bracket the threshold: 2.6.1f3 is still refused and 2.6.1f4 is the first one
    // listed that passes.
    for (const Case& c : {Case{"2.6.1f3", false}, Case{"2.6.0f7", false}, Case{"", false}, Case{"2.6.1f4", true},
                          Case{"5.3.2f1", true}})
    {
        s_Version = ParseVersionNumber(c.version);
        // The result of the version check is remembered, so without this reset the first case
        // would decide all the others.
        ResetApplicationFocusGate();
        s_Hooks.clear();
        SendApplicationFocus(false);
        EXPECT_EQ(s_Hooks, c.sent ? std::vector<std::string>{"focus 0"} : std::vector<std::string>{}) << c.version;
    }
    // The gate is computed once.
    s_Version = 0;
    // The last case opened the gate and it is not reset here, so the message still arrives
    // although the version is now 0.
    s_Hooks.clear();
    SendApplicationFocus(true);
    EXPECT_EQ(s_Hooks, std::vector<std::string>{"focus 1"});
    DestroyMessageHandler();
}

// Logs the calls that bracket plugin code, so that the test can see them surround the event.
class CountingDevice : public GfxDeviceNull
{
public:
    void BeforeExternalCallback() override { s_Hooks.push_back("before"); }
    void AfterExternalCallback() override { s_Hooks.push_back("after"); }
};

TEST(NativePlugins, DeviceEventsReachPluginsOnlyWithADevice)
{
    s_Hooks.clear();
    NativePluginRecord record;
    record.deviceEvent = [](int event, int device) { s_Hooks.push_back(std::to_string(event) + "/" + std::to_string(device)); };
    GetNativePluginRegistry().Add(record);
    // A record with no callbacks set. The device event has to pass over it, and its audio callback
    // yields 0.
    GetNativePluginRegistry().Add(NativePluginRecord());
    InvokePluginDeviceEvents(1);
    EXPECT_TRUE(s_Hooks.empty()) << "no graphics device yet";
    CountingDevice device;
    SetGfxDevice(&device);
    InvokePluginDeviceEvents(2);
    // The device is a local variable, so the global pointer is cleared before it goes out of
    // scope.
    SetGfxDevice(nullptr);
    // Event 2 arrives with the device number 4. The bracketing calls appear once although two
    // plugins are registered.
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"before", "2/4", "after"}));
    EXPECT_EQ(GetPluginCount(), 2);
    // Index 0 exists but has no audio callback; -1 and 7 lie outside the two records. All three
    // give 0.
    EXPECT_EQ(CallPluginAudioCallback(0, nullptr), 0);
    EXPECT_EQ(CallPluginAudioCallback(-1, nullptr), 0);
    EXPECT_EQ(CallPluginAudioCallback(7, nullptr), 0);
    GetNativePluginRegistry().Clear();
}
} // namespace
