/*
 * Checks how native messages and calls by name reach the methods of a script, which arguments are
 * converted or refused, and when a coroutine starts. The script's methods append a text for each
 * call to a shared list, and the coroutine hook installed by the fixture appends to the same list,
 * so one comparison covers both the calls and their order. TakeScriptCalls hands over the list and
 * empties it, so each check sees just the calls since the one before. Refused calls are checked
 * through the captured log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
// Comparisons with several entries wrap Calls{...} in parentheses, because the preprocessor would
// otherwise split the macro's arguments at the commas inside the braces.
typedef std::vector<std::string> Calls;

// The managed class is the collider class whatever object is passed. The tests below pass a game
// object, which is enough because the parameter check goes by the managed class.
ScriptingObjectPtr MakeColliderWrapper(Object* object)
{
    auto* wrapper = static_cast<TestWrapper*>(static_cast<void*>(NewScriptingObject(GetBehaviourTestClasses().collider)));
    wrapper->instanceID = object->GetInstanceID();
    wrapper->cachedPtr = object;
    return wrapper;
}

// Stands in for the real coroutine start: it notes the method and returns the enumerator, which
// makes a started coroutine visible to the caller as a result that is not null.
ScriptingObjectPtr RecordCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method)
{
    ScriptCalls().push_back(std::string(behaviour.GetName()) + ":coroutine:" + GetScriptingMethodName(method));
    return enumerator;
}

// Only the address of value is passed on, so T must match the layout of klass exactly; this is why
// callers write int32_t(3) for int32Class and 1.5f for singleClass.
template <class T>
ScriptingObjectPtr Box(QuarnClass* klass, T value)
{
    return BoxScriptingValue(klass, &value);
}

class ScriptMessageTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Hooks.createCoroutine = &RecordCoroutine;
        SetMonoBehaviourModuleHooks(&m_Hooks);
        m_GameObject = &MakeGameObject("m");
        m_Messenger = &AddScript(*m_GameObject, c.messenger);
        m_Collider = Object::Produce(56, 0, kMemBaseObject, kCreateObjectDefault);
        // Comes last, so that anything recorded while the script was being added does not show up
        // in a test's first comparison.
        ScriptCalls().clear();
    }
    void TearDown() override
    {
        // The collider was produced by this fixture itself and not through the base class, so it
        // is deleted here, before the base tears down its world.
        DeleteObject(m_Collider);
        BehaviourTest::TearDown();
    }
    void Send(const MessageIdentifier& message, MessageData& data) { SendMessageToObject(*m_Messenger, message, data); }
    ScriptingObjectPtr CallByName(const char* name, ScriptingObjectPtr argument)
    {
        return m_Messenger->InvokeMethodOrCoroutine(m_Messenger->FindMethod(name), argument);
    }

    MonoBehaviourModuleHooks m_Hooks;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Messenger = nullptr;
    Object* m_Collider = nullptr;
    const QuarnCorlib& core = quarn_corlib();
};

TEST_F(ScriptMessageTest, MessagesPassTheirValueByParameterType)
{
    MessageData pause;
    pause.SetData(true);
    Send(kOnApplicationPause, pause);
    MessageData force;
    force.SetData(2.5f);
    Send(kOnJointBreak, force);
    MessageData level;
    level.SetData(3);
    Send(kLevelWasLoaded, level);
    MessageData trigger;
    trigger.SetData(m_Collider, 56);
    Send(kOnTriggerEnter, trigger);
    MessageData none;
    Send(kBecameVisible, none);
    // The last message gives two entries: the method is invoked first, and the enumerator it
    // returns then goes to the hook. So coroutines start from messages as well as from calls by
    // name.
    EXPECT_EQ(TakeScriptCalls(),
              (Calls{"m:OnApplicationPause(true)", "m:OnJointBreak(2.500000)", "m:OnLevelWasLoaded(3)",
                     "m:OnTriggerEnter(collider)", "m:OnBecameVisible", "m:coroutine:OnBecameVisible"}));
}

TEST_F(ScriptMessageTest, ScriptObjectArgumentsAreCheckedAgainstTheParameterClass)
{
    ScriptingLogCapture log;
    MessageData fitting;
    fitting.SetScriptingObjectData(MakeColliderWrapper(m_GameObject));
    Send(kControllerColliderHit, fitting);
    MessageData none;
    none.SetScriptingObjectData(nullptr);
    // Null has no class that could mismatch, so the method is called with null and nothing is
    // logged.
    Send(kControllerColliderHit, none);
    EXPECT_EQ(TakeScriptCalls(),
              (Calls{"m:OnControllerColliderHit(hit)", "m:OnControllerColliderHit(null)"}));
    EXPECT_TRUE(log.Get().empty());

    MessageData wrong;
    wrong.SetScriptingObjectData(NewScriptingStringFromUTF8("not a collider"));
    Send(kControllerColliderHit, wrong);
    EXPECT_TRUE(TakeScriptCalls().empty());
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].message,
              "OnControllerColliderHit couldn't be called because the expected parameter Collider doesn't match String.");
}

TEST_F(ScriptMessageTest, DisabledBehavioursMissOnlyTheMessagesMarkedSo)
{
    m_Messenger->SetEnabled(false);
    MessageData none;
    Send(kOnWillRenderObject, none);
    MessageData trigger;
    trigger.SetData(m_Collider, 56);
    // Being disabled does not hold back this message, while the render message sent just before
    // leaves no entry.
    Send(kOnTriggerEnter, trigger);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"m:OnTriggerEnter(collider)"}));
    m_Messenger->SetEnabled(true);
    Send(kOnWillRenderObject, none);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"m:OnWillRenderObject"}));
}

TEST_F(ScriptMessageTest, OneArgumentCallsConvertBetweenTheNumericKinds)
{
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        const char* call;
    };
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3, and a double beyond the int
    // range is clamped: 1e12 becomes 2147483647. The last row passes an argument to a method
    // without parameters; the call still goes through and the argument is dropped.
    const Case cases[] = {
        {"TakeFloat", Box(core.int32Class, int32_t(3)), "m:TakeFloat(3.000000)"},
        {"TakeFloat", Box(core.doubleClass, 2.25), "m:TakeFloat(2.250000)"},
        {"TakeFloat", Box(core.singleClass, 1.5f), "m:TakeFloat(1.500000)"},
        {"TakeInt", Box(core.doubleClass, 2.9), "m:TakeInt(2)"},
        {"TakeInt", Box(core.doubleClass, -2.9), "m:TakeInt(-2)"},
        {"TakeInt", Box(core.singleClass, 7.8f), "m:TakeInt(7)"},
        {"TakeInt", Box(core.doubleClass, 1e12), "m:TakeInt(2147483647)"},
        {"TakeDouble", Box(core.singleClass, 0.5f), "m:TakeDouble(0.500000)"},
        {"TakeDouble", Box(core.int32Class, int32_t(-4)), "m:TakeDouble(-4.000000)"},
        {"TakeString", NewScriptingStringFromUTF8("hi"), "m:TakeString(hi)"},
        {"TakeCollider", MakeColliderWrapper(m_GameObject), "m:TakeCollider"},
        {"NoArgs", Box(core.int32Class, int32_t(1)), "m:NoArgs"},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(CallByName(test.method, test.argument), nullptr) << test.call;
        EXPECT_EQ(TakeScriptCalls(), Calls{test.call});
    }
}

TEST_F(ScriptMessageTest, ArgumentsTheNativeSideCannotPassGoToInvokeMember)
{
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
    };
    // None of these pairs has a direct conversion, and a bool does not count as a number for an
    // int parameter. Such calls are not refused but handed to InvokeMember, which the expected
    // text records with the method's name.
    const Case cases[] = {
        {"TakeString", Box(core.int32Class, int32_t(5))},
        {"TakeCollider", NewScriptingStringFromUTF8("no")},
        {"TakeInt", Box(core.booleanClass, true)},
    };
    for (const Case& test : cases)
    {
        CallByName(test.method, test.argument);
        EXPECT_EQ(TakeScriptCalls(), Calls{std::string("InvokeMember:") + test.method + ":arg"});
    }
}

TEST_F(ScriptMessageTest, ParameterCountMismatchesAreLoggedAndNotCalled)
{
    ScriptingLogCapture log;
    // A null argument counts as no argument at all, so TakeInt is one parameter short here.
    // TwoArgs is short by one as well, since this path can pass at most a single argument.
    EXPECT_EQ(CallByName("TakeInt", nullptr), nullptr);
    EXPECT_EQ(CallByName("TwoArgs", Box(core.int32Class, int32_t(1))), nullptr);
    EXPECT_TRUE(TakeScriptCalls().empty());
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].message, "Failed to call function TakeInt of class Messenger\n"
                                    "Calling function TakeInt with no parameters but the function requires 1.");
    EXPECT_EQ(log.Get()[1].message, "Failed to call function TwoArgs of class Messenger\n"
                                    "Calling function TwoArgs with 1 parameter but the function requires 2.");
}

TEST_F(ScriptMessageTest, DeclaredReturnTypeDecidesTheCoroutineStart)
{
    EXPECT_NE(CallByName("Routine", nullptr), nullptr);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"m:Routine", "m:coroutine:Routine"}));
    // The method runs, but the hook is not called and the result is null: the declared return type
    // decides, not the object that comes back.
    EXPECT_EQ(CallByName("ObjectRoutine", nullptr), nullptr) << "declared as object";
    EXPECT_EQ(TakeScriptCalls(), (Calls{"m:ObjectRoutine"}));

    EXPECT_TRUE(m_Messenger->CallMethodByName("Routine"));
    EXPECT_EQ(TakeScriptCalls(), (Calls{"m:Routine"})) << "a call by name discards the enumerator";
    EXPECT_FALSE(m_Messenger->CallMethodByName("TakeInt")) << "only parameterless methods";
    EXPECT_FALSE(m_Messenger->CallMethodByName("Missing"));
}

TEST_F(ScriptMessageTest, ExceptionsAreLoggedAndGiveNull)
{
    ScriptingLogCapture log;
    EXPECT_EQ(CallByName("Throws", nullptr), nullptr);
    // CallMethod reports the exception through its false result, where the call by name above
    // gives null; each of the two logs one entry.
    EXPECT_FALSE(m_Messenger->CallMethod(m_Messenger->FindMethod("Throws")));
    ASSERT_EQ(log.Get().size(), 2u);
    for (const CapturedLogEntry& entry : log.Get())
        EXPECT_EQ(entry.type, kLogTypeException);
}

TEST_F(ScriptMessageTest, FindMethodSearchesTheBaseClassesAndResetCallsReset)
{
    GameObject& go = MakeGameObject("d");
    MonoBehaviour& derived = AddScript(go, c.derivedScript);
    // Comparing with the lookup on the base class proves that the inherited method itself is
    // found, not merely some method of that name.
    EXPECT_EQ(derived.FindMethod("FixedUpdate"), FindScriptingMethodByName(c.baseScript, "FixedUpdate", 0));
    EXPECT_FALSE(derived.FindMethod("LateUpdate")) << "static methods are not found";
    // Asked again, and a name too long to be remembered, the answers stay the same.
    EXPECT_EQ(derived.FindMethod("FixedUpdate"), FindScriptingMethodByName(c.baseScript, "FixedUpdate", 0));
    EXPECT_FALSE(derived.FindMethod("LateUpdate"));
    EXPECT_FALSE(derived.FindMethod("AMethodNameLongerThanAnyThatIsRememberedByName"));

    // Outside play mode "Reset" runs; the player's own default is always playing.
    m_Messenger->ResetFromContext();
    EXPECT_EQ(TakeScriptCalls(), Calls{}) << "the player plays: no Reset at run time";
    m_Hooks.isWorldPlaying = [] { return false; };
    // The hooks are handed over again after the change, so the test does not depend on whether the
    // module keeps the pointer or a copy.
    SetMonoBehaviourModuleHooks(&m_Hooks);
    m_Messenger->ResetFromContext();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"m:Reset"}));
}
} // namespace
