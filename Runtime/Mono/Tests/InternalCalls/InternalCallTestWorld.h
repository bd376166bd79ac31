#pragma once
// The core internal calls as script code reaches them: the real engine API assembly's
// members, bound by name to the registered list, over the real GameObject, Transform and
// MonoBehaviour classes with a TagManager, a MonoManager (the class map wrappers are made
// of), an InputManager and a TimeManager in their manager slots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"

class InputManager;
class MonoManager;
class TagManager;
class TimeManager;

/// The touch pump's view of the engine for the tests: a 320 x 568 point main view on a
/// 640 x 1136 pixel screen, no mouse emulation.
class MainViewTouchServices : public NoMouseTouchServices
{
public:
    MainViewTouchServices() : NoMouseTouchServices(640, 1136) {}
    HostView* GetMainView() override { return &view; }

    HostView view{MakeHostRect(0, 0, 320, 568)};
};

/// "Class: message" of the managed exception the call raised; empty when it raised none.
std::string RaisedBy(const std::function<void()>& call);

/// The managed class of the test scripts, Tests.Script : OrvexEngine.MonoBehaviour, with
/// Tick() and Count(int), which records "Count(n)" in TestScriptCalls.
ScriptingClassPtr TestScriptClass();
std::vector<std::string>& TestScriptCalls();

class InternalCallTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// An active (or inactive) GameObject with a Transform (or a RectTransform), destroyed
    /// after the test.
    GameObject& Make(const char* name, bool active = true, const char* transformClass = "Transform");
    /// The object's wrapper as the managed type T.
    template <class T> static T* Wrap(Object& object)
    {
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(&object));
    }
    /// Wrappers whose objects are gone: made, then their GameObject destroyed.
    OrvexEngine::GameObject* DeadGameObject();
    OrvexEngine::Transform* DeadTransform();
    /// Messages of the entries logged since the capture began.
    std::vector<std::string> Logged() const;

    TagManager* m_Tags = nullptr;
    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;

private:
    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Mono = nullptr;
    std::vector<int> m_Made;
    ScriptingLogCapture* m_Log = nullptr;
};
