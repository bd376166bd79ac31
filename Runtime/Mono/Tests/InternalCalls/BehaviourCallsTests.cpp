// OrvexEngine.Behaviour and OrvexEngine.MonoBehaviour through the engine API's members.
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/TimeManager.h"
#include "samples/Scripts/Countdown.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace M = OrvexEngine;

namespace
{
QuarnString* Text(const char* text)
{
    return NewScriptingStringFromUTF8(text);
}
} // namespace

class BehaviourCallsTest : public InternalCallTest
{
protected:
    M::MonoBehaviour* Script(GameObject& g, bool enabled = true)
    {
        // AddScriptComponent makes the native component; the tests work on its managed wrapper, as
        // a script would.
        return Wrap<M::MonoBehaviour>(AddScriptComponent(g, TestScriptClass(), enabled));
    }
    /// A managed MonoBehaviour reference whose native object is no MonoBehaviour.
    M::MonoBehaviour* NotAScript(GameObject& g) { return Wrap<M::MonoBehaviour>(g.GetTransform()); }
    // Destroys the GameObject at once, so the returned wrapper is a non-null managed object with
    // no native object behind it.
    M::MonoBehaviour* DeadScript()
    {
        GameObject& g = Make("dead");
        M::MonoBehaviour* script = Script(g);
        DestroyObjectImmediate(&g);
        return script;
    }
};

TEST_F(BehaviourCallsTest, EnabledStateAndGUILayoutFlag)
{
    // Made inactive so that the two getters differ at first: enabled is already true, while
    // isActiveAndEnabled has to wait for Activate().
    GameObject& g = Make("g", false);
    M::MonoBehaviour* script = Script(g);
    // The native side of the same script, needed because the test asks it directly whether it is
    // registered with its manager.
    auto* behaviour = static_cast<Behaviour*>(
        GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(script)));
    EXPECT_TRUE(M::Behaviour_get_enabled(script));
    EXPECT_FALSE(M::Behaviour_get_isActiveAndEnabled(script)) << "enabled on an inactive GameObject";
    g.Activate();
    EXPECT_TRUE(M::Behaviour_get_isActiveAndEnabled(script));
    M::Behaviour_set_enabled(script, true);
    EXPECT_TRUE(behaviour->IsAddedToManager()) << "the same value registers nothing twice";
    M::Behaviour_set_enabled(script, false);
    EXPECT_FALSE(M::Behaviour_get_enabled(script));
    EXPECT_FALSE(M::Behaviour_get_isActiveAndEnabled(script));

    EXPECT_TRUE(M::MonoBehaviour_get_useGUILayout(script));
    M::MonoBehaviour_set_useGUILayout(script, false);
    EXPECT_FALSE(M::MonoBehaviour_get_useGUILayout(script));

    M::MonoBehaviour* dead = DeadScript();
    // The text after the colon is empty when the wrapper itself is dead. A null argument gives
    // "(null)" instead, which is how the coroutine test below tells the two checks apart.
    for (auto call : std::vector<std::function<void()>>{[&] { M::Behaviour_get_enabled(dead); },
                                                        [&] { M::Behaviour_set_enabled(dead, true); },
                                                        [&] { M::Behaviour_get_isActiveAndEnabled(dead); },
                                                        [&] { M::MonoBehaviour_get_useGUILayout(dead); },
                                                        [&] { M::MonoBehaviour_IsInvoking(dead); }})
        EXPECT_EQ(RaisedBy(call), "NullReferenceException: ");
}

TEST_F(BehaviourCallsTest, DelayedInvocationByName)
{
    GameObject& g = Make("g");
    M::MonoBehaviour* script = Script(g);
    EXPECT_FALSE(M::MonoBehaviour_IsInvoking(script));
    // No delayed-call pass runs in this test, so the call stays pending until it is cancelled,
    // whatever its delay.
    M::MonoBehaviour_Invoke(script, Text("Tick"), 1.0f);
    EXPECT_TRUE(M::MonoBehaviour_IsInvoking(script, Text("Tick")));
    EXPECT_FALSE(M::MonoBehaviour_IsInvoking(script, Text("Tock")));
    M::MonoBehaviour_CancelInvoke(script, Text("Tick"));
    EXPECT_FALSE(M::MonoBehaviour_IsInvoking(script));

    M::MonoBehaviour_InvokeRepeating(script, Text("Tick"), 1.0f, 0.0f);
    EXPECT_TRUE(M::MonoBehaviour_IsInvoking(script)) << "a rate of 0 is a single call";
    M::MonoBehaviour_CancelInvoke(script);
    EXPECT_FALSE(M::MonoBehaviour_IsInvoking(script));
    // 0.000001 is positive but below the limit of 0.00001, so it is refused like -1, while the
    // exact 0 above is accepted. The unmatched bracket at the end of the expected text belongs to
    // the message, which is compared whole.
    for (float rate : {0.000001f, -1.0f})
        EXPECT_EQ(RaisedBy([&] { M::MonoBehaviour_InvokeRepeating(script, Text("Tick"), 1.0f, rate); }),
                  "OrvexException: Invoke repeat rate has to be larger than 0.00001F)")
            << rate;
    // A refused rate must leave nothing scheduled.
    EXPECT_FALSE(M::MonoBehaviour_IsInvoking(script));
}

// The rows fix the order of the checks by breaking two rules at once: a null argument on a dead
// wrapper reports "(null)", so the argument is looked at before the wrapper. The class is checked
// with a live native object of another type, the Transform.
TEST_F(BehaviourCallsTest, CoroutineCallsCheckTheirArgumentThenThisThenTheClass)
{
    GameObject& g = Make("g");
    M::MonoBehaviour* script = Script(g);
    M::MonoBehaviour* dead = DeadScript();
    M::MonoBehaviour* transform = NotAScript(g);
    // A string can take the place of an enumerator because each row that uses it must raise before
    // the routine is advanced.
    QuarnObject* routine = reinterpret_cast<QuarnObject*>(Text("not run"));
    // Created without starting anything, so it has no native coroutine behind it; stopping it
    // raises the same text as a null handle.
    auto* emptyHandle = static_cast<M::Coroutine*>(quarn_object_new(QuarnClassOf<M::Coroutine>));

    const struct
    {
        const char* what;
        std::function<void()> call;
        // Empty when the call must raise nothing, as for stopping a name that no coroutine has.
        const char* raised;
    } rows[] = {
        {"StartCoroutine_Auto(null) on a dead wrapper",
         [&] { M::MonoBehaviour_StartCoroutine(dead, static_cast<QuarnObject*>(nullptr)); },
         "NullReferenceException: (null)"},
        {"StartCoroutine(null name) on a dead wrapper",
         [&] { M::MonoBehaviour_StartCoroutine(dead, static_cast<QuarnString*>(nullptr), nullptr); },
         "NullReferenceException: (null)"},
        {"StopCoroutineViaEnumerator_Auto(null)",
         [&] { M::MonoBehaviour_StopCoroutine(dead, static_cast<QuarnObject*>(nullptr)); },
         "NullReferenceException: (null)"},
        {"StopCoroutine_Auto(null)",
         [&] { M::MonoBehaviour_StopCoroutine(script, static_cast<M::Coroutine*>(nullptr)); },
         "NullReferenceException: (null)"},
        {"StopCoroutine_Auto of a gone coroutine",
         [&] { M::MonoBehaviour_StopCoroutine(script, emptyHandle); }, "NullReferenceException: (null)"},
        {"StartCoroutine_Auto on a dead wrapper", [&] { M::MonoBehaviour_StartCoroutine(dead, routine); },
         "NullReferenceException: "},
        {"StartCoroutine_Auto on no MonoBehaviour",
         [&] { M::MonoBehaviour_StartCoroutine(transform, routine); },
         "ArgumentException: Coroutines can only be started from a MonoBehaviour"},
        {"StartCoroutine on no MonoBehaviour",
         [&] { M::MonoBehaviour_StartCoroutine(transform, Text("Tick"), nullptr); },
         "ArgumentException: Coroutines can only be started from a MonoBehaviour"},
        {"StopCoroutineViaEnumerator_Auto on no MonoBehaviour",
         [&] { M::MonoBehaviour_StopCoroutine(transform, routine); },
         "ArgumentException: Coroutines can only be stopped on a MonoBehaviour"},
        {"StopCoroutine of a name nobody runs",
         [&] { M::MonoBehaviour_StopCoroutine(script, Text("Nothing")); }, ""},
        {"StopCoroutine of a null name",
         [&] { M::MonoBehaviour_StopCoroutine(script, static_cast<QuarnString*>(nullptr)); }, ""},
        {"StopAllCoroutines", [&] { M::MonoBehaviour_StopAllCoroutines(script); }, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RaisedBy(row.call), row.raised) << row.what;
}

TEST_F(BehaviourCallsTest, CoroutinesStartedAndStoppedEachWay)
{
    GameObject& g = Make("g");
    ScriptingClassPtr countdownClass = FindScriptingClass(kSampleScriptsAssemblyName, "", "Countdown");
    MonoBehaviour& native = AddScriptComponent(g, countdownClass);
    auto* script = Wrap<M::MonoBehaviour>(native);
    auto* countdown = reinterpret_cast<samples::Countdown*>(script);
    // Far more than the handful of steps taken here, so the coroutines are ended by the stop calls
    // and not by running out.
    countdown->from = 100;
    // Time is updated before the delayed calls, so a coroutine resumed in the pass sees the new
    // frame.
    const auto frame = [this]
    {
        m_Time->Update();
        GetDelayedCallManager()->Update(kRunDynamicFrameRate);
    };

    // By enumerator and by handle.
    const QuarnMethod* tick = quarn_class_method_from_name(countdownClass, "Tick", 0);
    // Kept in a local because the stop by enumerator below must be given the same object that was
    // started.
    QuarnObject* enumerator = quarn_invoke(tick, script, nullptr, nullptr);
    EXPECT_NE(M::MonoBehaviour_StartCoroutine(script, enumerator), nullptr);
    EXPECT_EQ(countdown->ticks, 1) << "the first step runs at once";
    frame();
    EXPECT_EQ(countdown->ticks, 2) << "the next one in the frame's delayed calls";
    // Stopped with ticks at 2; the frame that follows would make it 3 if the coroutine were still
    // waiting.
    M::MonoBehaviour_StopCoroutine(script, enumerator);
    frame();
    EXPECT_EQ(countdown->ticks, 2);

    M::Coroutine* handle =
        M::MonoBehaviour_StartCoroutine(script, quarn_invoke(tick, script, nullptr, nullptr));
    ASSERT_NE(handle, nullptr);
    // ticks is a field of the script and carries on across coroutines: starting this one took it
    // from 2 to 3 at once, and the stop comes before the frame could add a fourth.
    M::MonoBehaviour_StopCoroutine(script, handle);
    frame();
    EXPECT_EQ(countdown->ticks, 3);

    // The same pattern again, from 3 to 4, this time without keeping the handle, as
    // StopAllCoroutines needs none.
    M::MonoBehaviour_StartCoroutine(script, quarn_invoke(tick, script, nullptr, nullptr));
    M::MonoBehaviour_StopAllCoroutines(script);
    frame();
    EXPECT_EQ(countdown->ticks, 4);
    // None of the starts and stops above may log anything, so a coroutine that is stopped early is
    // no error.
    EXPECT_TRUE(Logged().empty());
}
