#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerState.h"
#include "Runtime/Player/Tests/PlayerTestSupport.h"

namespace
{
std::vector<std::string> s_Log;
bool s_QuitFlag = false;
bool s_ScriptCancelsQuit = false;

/// An object that names itself in the log when it is destroyed.
class Named : public Object
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(Named, Object, 300, false)
    Named(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~Named() override { s_Log.push_back(m_Name); }
    std::string m_Name;
};

class NamedManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(NamedManager, GlobalGameManager, 301, false)
    NamedManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~NamedManager() override { s_Log.push_back(m_Name); }
    std::string m_Name;
};

class RecordingAudio : public IAudio
{
public:
    void SetPause(bool paused) override { s_Log.push_back(paused ? "audio paused" : "audio running"); }
    void FixedUpdate() override {}
    void Update() override {}
    void StopAllSources() override { s_Log.push_back("audio stopped"); }
    void UpdateSources() override {}
};
} // namespace
ORVEX_IMPLEMENT_OBJECT_CLASS(Named, Object)
ORVEX_IMPLEMENT_OBJECT_CLASS(NamedManager, GlobalGameManager)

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
        Object::BuildDerivationTable();
        s_Log.clear();
        s_QuitFlag = false;
        s_ScriptCancelsQuit = false;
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
        m_SavedHooks = GetRuntimeHooks().playerPauseChanged;
        GetRuntimeHooks().playerPauseChanged.Clear();
        GetRuntimeHooks().playerPauseChanged.Register(
            [](bool byApplication) { s_Log.push_back(byApplication ? "hook(2)" : "hook(0)"); });
    }
    void TearDown() override
    {
        GetRuntimeHooks().playerPauseChanged = m_SavedHooks;
        GetPlayerServices() = PlayerServices();
        SetIAudio(nullptr);
        SetPlayerPauseStateDirect(kPlayerRunning);
        for (int i = 0; i < ManagerContext::kManagerCount; ++i)
            if (i != ManagerContext::kTimeManager)
                SetManagerByIndex(i, nullptr);
        TimeManagerTest::TearDown();
    }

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

TEST_F(PlayerLifecycleTest, PauseIsIgnoredBeforeTheEngineStarts)
{
    SetPlayerPause(kPlayerPausedByApplication);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(s_Log.empty());
}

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
        s_Log.clear();
        SetPlayerPause(step.state, step.notify);
        EXPECT_EQ(GetPlayerPause(), step.expectState) << step.state;
        EXPECT_EQ(s_Log, step.expectLog) << step.state;
    }
}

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
    const double before = m_Time->GetCurTime();
    Frame(0.0);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.04, 1e-6);
}

TEST_F(PlayerLifecycleTest, QuitCancelledByAScriptUnlessForced)
{
    EXPECT_TRUE(NotifyPlayerQuit(false)) << "nothing to notify before the player settings exist";
    SetManagerByIndex(ManagerContext::kPlayerSettings, &Make<NamedManager>("player settings"));
    s_ScriptCancelsQuit = true;
    EXPECT_FALSE(NotifyPlayerQuit(false));
    EXPECT_TRUE(s_Log.empty());

    SetPlayerPauseStateDirect(kPlayerRunning);
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);

    EXPECT_TRUE(NotifyPlayerQuit(true));
    EXPECT_EQ(s_Log, (std::vector<std::string>{"audio stopped", "cursor shown", "preloading stopped"}));
    s_Log.clear();
    s_ScriptCancelsQuit = false;
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_FALSE(s_Log.empty());
}

TEST_F(PlayerLifecycleTest, CleanupAllObjectsDestroysInItsFixedOrder)
{
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(m_Time);
    m_Time = nullptr;

    Make<Named>("asset", true);
    Make<Named>("runtime");
    Make<Named>("kept asset", true, 4);
    Make<Named>("kept runtime", false, 4);
    SetManagerByIndex(ManagerContext::kPlayerSettings, &Make<NamedManager>("slot 0", true));
    SetManagerByIndex(ManagerContext::kInputManager, &Make<NamedManager>("slot 1", true));
    SetManagerByIndex(ManagerContext::kNavMeshSettings, &Make<NamedManager>("slot 26", true));
    SetManagerByIndex(ManagerContext::kRenderSettings, &Make<NamedManager>("run-time slot 24"));
    SetManagerByIndex(ManagerContext::kBuildSettings, &Make<NamedManager>("slot 10", true));
    Make<NamedManager>("unslotted manager", true);

    CleanupAllObjects();
    // Within a pass the order is the object table's; across passes it is fixed. Run-time
    // objects go first whatever their class, managers included.
    const std::vector<std::vector<std::string>> passes = {
        {"runtime", "run-time slot 24"}, {"kept runtime"}, {"asset"}, {"kept asset"}, {"slot 26"}, {"slot 10"},
        {"slot 1"}, {"unslotted manager"}, {"slot 0"}};
    size_t at = 0;
    for (const std::vector<std::string>& pass : passes)
    {
        ASSERT_LE(at + pass.size(), s_Log.size());
        std::vector<std::string> got(s_Log.begin() + long(at), s_Log.begin() + long(at + pass.size()));
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = pass;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        at += pass.size();
    }
    EXPECT_EQ(at, s_Log.size());
    EXPECT_EQ(GetLoadedObjectCount(), 0u);
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        EXPECT_EQ(GetManagerByIndex(i), nullptr) << i;
}
} // namespace
