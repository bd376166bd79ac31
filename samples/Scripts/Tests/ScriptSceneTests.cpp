// A small scene of game objects carrying the sample scripts, run over the real engine API
// assembly: the life cycle each script logs through Debug.Log, step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
struct LogEntry
{
    std::string message;
    LogType type;
};
// Filled by Listen for every message while a test runs; SetUp and TakeLog empty it, so each check
// sees only what came since the last one.
std::vector<LogEntry> s_Log;

void Listen(const char* message, const char*, LogType type, bool)
{
    s_Log.push_back({message, type});
}

/// The managed string of the last message, to tell literal-table strings from new ones.
ScriptingStringPtr s_LastMessage = nullptr;

// Stands in for the engine's log call: it keeps the managed string for the literal test, then
// passes the text to the native log, which brings it to Listen.
void InternalLog(int32_t, ScriptingStringArg message, ScriptingObjectPtr)
{
    s_LastMessage = message.str;
    LogMessage(message.ToUTF8().c_str(), 0, "", 0, kLog, 0);
}

// Writes a line of its own, so that the tests can see where the engine stops coroutines among the
// script's messages.
void LogStopAllCoroutines(MonoBehaviour&)
{
    LogMessage("StopAllCoroutines", 0, "", 0, kLog, 0);
}

void StartRuntimeOnce()
{
    // The runtime and the internal call belong to the process, not to a test, so this runs once
    // however many tests there are. The log call is registered before any script is placed.
    static const bool s_Started = [] {
        quarn_init("Quarn Root Domain");
        RegisterSampleScriptsAssembly();
        EXPECT_TRUE(LoadDeclaredMetadata());
        RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog));
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetSampleScriptsImage()});
        return true;
    }();
    (void)s_Started;
}

class ScriptSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartRuntimeOnce();
        // The returned object is kept because TearDown has to hand it back to
        // StopScriptComponentClasses.
        m_DelayedCalls = StartScriptComponentClasses();
        MonoBehaviourModuleHooks hooks;
        hooks.stopAllCoroutines = &LogStopAllCoroutines;
        SetMonoBehaviourModuleHooks(&hooks);
        s_Log.clear();
        RegisterLogListener(&Listen);
    }
    void TearDown() override
    {
        // Removed first, so that messages from the clean-up below are not recorded.
        UnregisterLogListener(&Listen);
        // Ids are kept instead of pointers because a test may destroy its objects itself; such an
        // id gives null here and is skipped.
        for (int id : m_Made)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectImmediate(gameObject);
        // Checked once the objects are gone and before the classes are stopped: a script cache
        // entry left now means that something still holds it.
        EXPECT_EQ(GetMonoScriptCacheCount(), 0u);
        StopScriptComponentClasses(m_DelayedCalls);
    }

    GameObject& Place(const char* script, bool active = true, bool enabled = true)
    {
        GameObject* gameObject = &CreateGameObjectWithHideFlags(script, active, 0, "Transform", nullptr);
        // Noted before the script is added, so that TearDown finds the object whatever the
        // script's Awake does.
        m_Made.push_back(gameObject->GetInstanceID());

        AddScriptComponent(*gameObject, FindScriptingClass(kSampleScriptsAssemblyName, "", script), enabled);
        return *gameObject;
    }
    /// One frame's script passes: the Update behaviours, then the delayed calls.
    static void Frame()
    {
        // Updates come before delayed calls, and the tests advance only through this, so nothing
        // happens between frames.
        GetBehaviourManager().Update();
        GetDelayedCallManager()->Update(kRunDynamicFrameRate);
    }
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> messages;
        for (const LogEntry& entry : s_Log)
            messages.push_back(entry.message);
        s_Log.clear();
        return messages;
    }

    Object* m_DelayedCalls = nullptr;
    std::vector<int> m_Made;
};

typedef std::vector<std::string> Lines;

TEST_F(ScriptSceneTest, SampleScriptsRunTheirLifeCycleThroughAScene)
{
    GameObject& enabled = Place("LifecycleLogger");
    EXPECT_EQ(TakeLog(), (Lines{"LifecycleLogger: Awake", "LifecycleLogger: OnEnable"}));

    // Enabled is false but the object is active, which separates Awake from OnEnable.
    GameObject& disabled = Place("LifecycleLogger", true, false);
    EXPECT_EQ(TakeLog(), (Lines{"LifecycleLogger: Awake"})) << "disabled on an active object: Awake only";

    GameObject& sleeper = Place("LifecycleLogger", false);
    EXPECT_TRUE(TakeLog().empty()) << "an inactive object gets nothing";

    Place("AwakeFailure");
    // Read from s_Log directly, since TakeLog would drop the type that marks the entry as an
    // exception.
    ASSERT_EQ(s_Log.size(), 1u) << "the exception, and no OnEnable";
    EXPECT_EQ(s_Log[0].type, kLogTypeException);
    EXPECT_NE(s_Log[0].message.find("AwakeFailure: Awake failed"), std::string::npos) << s_Log[0].message;
    s_Log.clear();

    // Four objects exist, but only the first is active, enabled and past its Awake, hence a single
    // Start and Update.
    Frame();
    EXPECT_EQ(TakeLog(), (Lines{"LifecycleLogger: Start", "LifecycleLogger: Update"}))
        << "Start before the first Update; the disabled and failed scripts stay out";

    sleeper.Activate();
    EXPECT_EQ(TakeLog(), (Lines{"LifecycleLogger: Awake", "LifecycleLogger: OnEnable"}));
    Frame();
    // The first Update is the older script's. The woken one gets its Start just before its own
    // first Update, not in a separate pass ahead of all updates.
    EXPECT_EQ(TakeLog(), (Lines{"LifecycleLogger: Update", "LifecycleLogger: Start", "LifecycleLogger: Update"}));

    sleeper.Deactivate(kNormalDeactivate);
    EXPECT_EQ(TakeLog(), (Lines{"StopAllCoroutines", "LifecycleLogger: OnDisable"}));

    // OnDisable pairs with OnEnable, so a script that was never enabled goes straight to
    // OnDestroy.
    DestroyObjectImmediate(&disabled);
    EXPECT_EQ(TakeLog(), (Lines{"StopAllCoroutines", "LifecycleLogger: OnDestroy"})) << "awake, never enabled";
    GameObject& never = Place("LifecycleLogger", false);
    DestroyObjectImmediate(&never);
    EXPECT_TRUE(TakeLog().empty()) << "no OnDestroy without Awake";
    // Still enabled when destroyed, so it is disabled on the way out.
    DestroyObjectImmediate(&enabled);
    EXPECT_EQ(TakeLog(), (Lines{"StopAllCoroutines", "LifecycleLogger: OnDisable", "LifecycleLogger: OnDestroy"}));
}
TEST_F(ScriptSceneTest, ConstantTextsComeFromTheMetadataLiteralTable)
{
    Place("LifecycleLogger");
    EXPECT_EQ(TakeLog(), (Lines{"LifecycleLogger: Awake", "LifecycleLogger: OnEnable"}));
    // The same text declared again names the same literal: the one the script logged.
    QuarnString* literal = quarn_string_literal(quarn_register_string_literal("LifecycleLogger: OnEnable"));
    ASSERT_NE(literal, nullptr) << "the metadata holds the script's texts";
    // Compared by address, not by text: an equal string built for the call would fail. OnEnable
    // logs last, so s_LastMessage holds its string.
    EXPECT_EQ(s_LastMessage, literal) << "one string object per literal, none made per call";
}
} // namespace
