// Message delivery, coroutine starts and scriptable objects through the engine API's
// members over the real bridge.
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/ScriptableObject.h"
#include "Managed/OrvexEngine/StateMachineBehaviour.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace M = OrvexEngine;

namespace
{
QuarnString* Text(const char* text)
{
    return NewScriptingStringFromUTF8(text);
}
// Boxes the parameter's own copy by address. klass must be the managed class that matches T, as
// singleClass does for float, since nothing here checks it.
template <class T> QuarnObject* Box(QuarnClass* klass, T value)
{
    return quarn_value_box(klass, &value);
}
ScriptingClassPtr SampleClass(const char* name)
{
    return FindScriptingClass(kSampleScriptsAssemblyName, "", name);
}
} // namespace

// Gives the suite its own name without adding state to InternalCallTest. The tests send messages
// through wrappers of real components, then read what the scripts reported from Logged() or
// TestScriptCalls().
typedef InternalCallTest MessageCallsTest;

TEST_F(MessageCallsTest, ControlBroadcastReachesEveryActivePartOfTheBuild)
{
    // Root (no such method) > A (bool and no-parameter receivers) > B (disabled script);
    // Root > C (inactive) > D: nothing below C hears it.
    GameObject& root = Make("Root");
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    GameObject& c = Make("C", false);
    // D itself is made active, so its silence comes from the inactive parent C and not from its
    // own flag.
    GameObject& d = Make("D");
    a.GetTransform().SetParent(&root.GetTransform());
    b.GetTransform().SetParent(&a.GetTransform());
    c.GetTransform().SetParent(&root.GetTransform());
    d.GetTransform().SetParent(&c.GetTransform());
    AddScriptComponent(root, TestScriptClass());
    // The order in which the two scripts are added to A is the order in which they are expected to
    // hear the message.
    AddScriptComponent(a, SampleClass("ControlPart"));
    AddScriptComponent(a, SampleClass("ControlLamp"));
    // The last argument leaves the script disabled. It is still expected to be called: being
    // disabled does not stop a message, whereas an inactive object does.
    AddScriptComponent(b, SampleClass("ControlPart"), false);
    AddScriptComponent(c, SampleClass("ControlPart"));
    AddScriptComponent(d, SampleClass("ControlLamp"));

    QuarnObject* pressed = Box(quarn_corlib().booleanClass, true);
    // A's scripts come before its child B. The lamp's method has no parameter, so it is called
    // without the value that was sent.
    const std::vector<std::string> heard = {"ControlPart: A OnControl(true)", "ControlLamp: A OnControl()",
                                            "ControlPart: B OnControl(true)"};
    M::Component_BroadcastMessage(Wrap<M::Component>(root.GetTransform()), Text("OnControl"), pressed, 1);
    EXPECT_EQ(Logged(), heard) << "method-less parts are passed over without a word";
    M::GameObject_BroadcastMessage(Wrap<M::GameObject>(root), Text("OnControl"), pressed, 1);
    // The log keeps the three lines of the first broadcast, so the same broadcast sent through the
    // game object must bring it to six.
    std::vector<std::string> twice = heard;
    twice.insert(twice.end(), heard.begin(), heard.end());
    EXPECT_EQ(Logged(), twice);
}

TEST_F(MessageCallsTest, OneIntParameterTruncatesAFloatAndNullIsRefusedWithTwoLines)
{
    GameObject& g = Make("g");
    auto* script = Wrap<M::Component>(AddScriptComponent(g, TestScriptClass()));
    // Drops whatever calls the script has recorded so far, so that the list compared below holds
    // just the Count calls.
    TestScriptCalls().clear();
    // The negative value tells truncation from rounding down: -2.5 must arrive as -2, while a
    // floor would give -3.
    for (float value : {2.5f, -2.5f})
        M::Component_SendMessage(script, Text("Count"), Box(quarn_corlib().singleClass, value), 0);
    EXPECT_EQ(TestScriptCalls(), (std::vector<std::string>{"Count(2)", "Count(-2)"}));

    // A null value counts as no argument at all, so a method that needs one is not called and the
    // number of recorded calls stays at 2.
    M::Component_SendMessage(script, Text("Count"), nullptr, 0);
    EXPECT_EQ(TestScriptCalls().size(), 2u);
    // Both lines belong to one log entry joined by a line break, so the expected vector has a
    // single element.
    EXPECT_EQ(Logged(), std::vector<std::string>{"Failed to call function Count of class Script\n"
                                                 "Calling function Count with no parameters but the function "
                                                 "requires 1."});
}

TEST_F(MessageCallsTest, CoroutineOfAnInactiveObjectIsNotStarted)
{
    GameObject& idle = Make("idle", false);
    ScriptingClassPtr countdown = SampleClass("Countdown");
    auto* script = Wrap<M::MonoBehaviour>(AddScriptComponent(idle, countdown));
    // Tick is invoked directly to get its enumerator, which works on an inactive object. The
    // refusal belongs to StartCoroutine, which returns null and names the object in the log.
    QuarnObject* enumerator =
        quarn_invoke(quarn_class_method_from_name(countdown, "Tick", 0), script, nullptr, nullptr);
    EXPECT_EQ(M::MonoBehaviour_StartCoroutine(script, enumerator), nullptr);
    EXPECT_EQ(Logged(),
              std::vector<std::string>{"Coroutine couldn't be started because the the game object 'idle' is inactive!"});
}

TEST_F(MessageCallsTest, ScriptableObjectsMadeNativelyOrWithNewHaveOneNativeObject)
{
    // Made by the native side, which binds the wrapper and then runs its constructor.
    M::StateMachineBehaviour* made = M::ScriptableObject_CreateInstance<M::StateMachineBehaviour>();
    ASSERT_NE(made, nullptr) << ::testing::PrintToString(Logged());
    Object* native = GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(made));
    ASSERT_NE(native, nullptr);
    // Creation through CreateInstance must be silent. The empty log also means that the warning
    // checked further down can come from the use of new alone.
    EXPECT_TRUE(Logged().empty()) << ::testing::PrintToString(Logged());

    // Made with new: the constructor gives the wrapper its native object, with a warning.
    auto* byNew = static_cast<M::StateMachineBehaviour*>(quarn_object_new(QuarnClassOf<M::StateMachineBehaviour>));
    QuarnException* thrown = nullptr;
    // quarn_object_new has allocated the object without running its constructor; it runs here. An
    // exception from it would land in thrown instead of leaving the test.
    quarn_object_init_catch(byNew, &thrown);
    EXPECT_EQ(thrown, nullptr);
    Object* byNewNative = GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(byNew));
    ASSERT_NE(byNewNative, nullptr);
    // The second wrapper must get a native object of its own, not share the first one, which is
    // why both are destroyed separately below.
    EXPECT_NE(byNewNative, native);
    EXPECT_EQ(Logged(), std::vector<std::string>{"OrvexEngine.StateMachineBehaviour must be instantiated using "
                                                 "the ScriptableObject.CreateInstance method instead of new "
                                                 "StateMachineBehaviour."});
    DestroyObjectImmediate(native);
    DestroyObjectImmediate(byNewNative);
}
