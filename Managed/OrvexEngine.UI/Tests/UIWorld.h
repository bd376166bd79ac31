#pragma once
// Game objects with toolkit components, made in code over the real engine API assembly and
// the toolkit assembly, with a small test assembly of receivers:
//   "Tests"."TripleReceiver": pointer click, drag and submit receiver; records each call
//   "Tests"."ClickRecorder": pointer click receiver; records each call
//   "Tests"."TriggerProbe": a listener target for trigger callbacks
//   "Tests"."TestFade": a tween record, with TweenDriver`1 closed over it
//   "Tests"."PressProbe": pointer-down receiver that records "press <id>", then acts by mode
//   "Tests"."CountingSelectable": a selectable whose pointer-down handler records, then runs the base
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

/// A tween record of the test assembly ("Tests"."TestFade"): each Apply is recorded in
/// ReceiverCalls as "apply <fraction>"; its target is valid when not null.
struct TestFade
{
    QuarnObject* target;
    float duration;
    bool unscaledTime;
    bool IsTargetValid() const { return target != nullptr; }
    void Apply(float fraction) const;
};

/// What a PressProbe does after recording its call.
enum class PressAction : int32_t
{
    Record,        ///< nothing more
    Raise,         ///< raises InvalidOperationException "probe failed"
    Destroy,       ///< DestroyImmediate(target), a component
    DispatchUp,    ///< pointer-down up the hierarchy from target, a game object; records "nested <id>"
    Disable,       ///< target, a behaviour, disabled
};
struct PressProbe : OrvexEngine::MonoBehaviour
{
    int32_t id;
    int32_t action; ///< a PressAction
    QuarnObject* target;
};

/// A listener that records "probe <id> <record class>" in ReceiverCalls.
OrvexEngine::Events::EventAction<OrvexEngine::Events::EventObject>* TriggerProbeAction(int32_t id);

/// The classes of the event-system tests (EventSystemWorld.h), declared with the others.
void DeclareEventSystemTestClasses(QuarnImage* tests);
/// The probes of the input module tests (InputModuleWorld.h).
void DeclareInputModuleTestClasses(QuarnImage* tests);

/// Text of a managed string.
inline std::string TextOf(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

/// What the test receivers saw, one line per call: "<class> <object name> <operation>".
std::vector<std::string>& ReceiverCalls();

/// The registry and graphic test classes of RebuildProbes.cpp, into the test assembly.
void DeclareRebuildProbes(QuarnImage* tests);
/// "Tests"."MaskedQuad", the masking tests' graphic (MaskingTests.cpp).
void DeclareMaskingProbes(QuarnImage* tests);
/// "Tests"."CountingSelectable", a control over Selectable (SelectableTests.cpp).
void DeclareSelectableProbes(QuarnImage* tests);
void DeclareButtonProbes(QuarnImage* tests);
/// "Tests"."TriggerTarget", the stored listeners' target of EventTriggerTests.cpp.
void DeclareEventTriggerProbes(QuarnImage* tests);
/// Stand-ins of the natives the input field reaches (InputFieldTests.cpp), registered before
/// any call binds: the platform code, the composition, the copy buffer, events and the keyboard.
void RegisterInputFieldStandIns();

class UIWorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new active game object with a transform, under parent when given.
    GameObject& MakeObject(const char* name, GameObject* parent = nullptr);
    /// A script component of the class (toolkit or test assembly) added and awoken.
    MonoBehaviour& AddToolkitComponent(GameObject& gameObject, QuarnClass* klass, bool enabled = true);
    /// The wrapper script code sees for a native object.
    template <class T> static T* Wrapper(Object& object)
    {
        return static_cast<T*>(ManagedWrapperOf(object));
    }
    static QuarnObject* ManagedWrapperOf(Object& object);
    static QuarnClass* TestClass(const char* name);

private:
    Object* m_DelayedCalls = nullptr;
    class MonoManager* m_Mono = nullptr;
    std::vector<int> m_Made;
};
