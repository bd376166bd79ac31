#pragma once
// States and events over the real engine API assembly: a test script assembly whose event
// methods record what they receive, a clip with a set range and events, and a game object
// whose Transform stands in for the Animation component.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

/// What the last method taking an AnimationEvent found in it.
struct ReceivedEvent
{
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    int objectInstanceID = 0;
    float floatParameter = 0;
    int intParameter = 0;
    int messageOptions = 0;
    int source = -1;
    void* state = nullptr; ///< the native pointer of the state wrapper
    OrvexEngine::AnimatorStateInfo stateInfo{}; ///< read only for animator events
    OrvexEngine::AnimatorClipInfo clipInfo{};
};

/// "Class.Method(argument)" for every call of a test script method, in order.
std::vector<std::string>& ScriptCalls();
std::vector<std::string> TakeScriptCalls();
ReceivedEvent& LastReceivedEvent();
/// Run by every recording method after it recorded, with the method's name.
std::function<void(const std::string&)>& EventHook();

ScriptingClassPtr EventScriptClass();    ///< every event method; records "EventScript.<Method>(...)"
ScriptingClassPtr DerivedScriptClass();  ///< derives from EventScript, adds nothing
ScriptingClassPtr ThrowingScriptClass(); ///< Hit raises

struct LoggedMessage
{
    std::string text;
    int type;       ///< LogType
    int instanceID; ///< the context object; 0 for messages that bypass LogMessage
};

class AnimationWorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject& MakeGameObject(bool active = true);
    MonoBehaviour& AddScript(GameObject& gameObject, ScriptingClassPtr klass);
    /// A clip whose range is [start, end], with events at the times calling the methods
    /// named; each event's int parameter is its index.
    AnimationClip& MakeClip(float start, float end,
                            const std::vector<std::pair<float, const char*>>& events = {});
    std::vector<LoggedMessage> TakeLog();

    std::vector<int> m_Made;
    Object* m_DelayedCalls = nullptr;
};
