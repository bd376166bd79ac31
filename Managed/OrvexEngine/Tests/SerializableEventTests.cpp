// Serializable events: persistent listeners (stored target, method name, mode and argument)
// turned into calls by name, then the runtime listeners, in that order; changes during an
// invocation, destroyed targets, preset arguments, call states and the calls' argument checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;

namespace
{
// Target for the listeners in these tests. The id labels its log entries, and the Object base lets
// a test "destroy" it by clearing the cached pointer.
struct EventProbe : M::Object
{
    int32_t id;
};

// Each probe method appends one entry such as "p3.Float 25", so a single comparison of this list
// checks which listeners ran, in what order and with what value. The fixture empties it before
// each test.
std::vector<std::string> g_Calls;
// The event and the listener that AddLate, RemoveLate and RemoveLateAndReinvoke work on. A
// listener receives just the event's argument, so these must be set before the event is invoked.
E::SerializableEvent<float>* g_Event = nullptr;
E::EventAction<float>* g_Late = nullptr;

std::string Name(EventProbe* self)
{
    return "p" + std::to_string(self->id);
}
void EventProbe_Void(EventProbe* self)
{
    g_Calls.push_back(Name(self) + ".Void");
}
void EventProbe_Int(EventProbe* self, int32_t value)
{
    g_Calls.push_back(Name(self) + ".Int " + std::to_string(value));
}
void EventProbe_Float(EventProbe* self, float value)
{
    // Logged as tenths and cut to an integer: 2.5 becomes 25 and 0.5 becomes 5. Further digits are
    // lost, so test values should have one decimal at most.
    g_Calls.push_back(Name(self) + ".Float " + std::to_string(int(value * 10)));
}
void EventProbe_Text(EventProbe* self, QuarnString* value)
{
    char* text = quarn_string_to_utf8(value);
    // The text is copied into the entry before the buffer is freed; a null string is logged as the
    // word null.
    g_Calls.push_back(Name(self) + ".Text " + (text ? text : "null"));
    quarn_free(text);
}
void EventProbe_Flag(EventProbe* self, bool value)
{
    g_Calls.push_back(Name(self) + ".Flag " + (value ? "true" : "false"));
}
void EventProbe_Take(EventProbe* self, M::Transform* value)
{
    // Logs the instance ID, which shows not only that an object arrived but which one.
    g_Calls.push_back(Name(self) + ".Take " + (value ? std::to_string(value->m_InstanceID) : "null"));
}
void EventProbe_Raise(EventProbe* self, float)
{
    // The entry is written before the raise, so the log shows that the listener was reached. The
    // float is ignored but needed to fit an event with one float.
    g_Calls.push_back(Name(self) + ".Raise");
    quarn_raise_exception(quarn_not_supported_exception("listener failed"));
}
void EventProbe_Fail(EventProbe* self)
{
    // The same failure without a parameter, for listeners in Void mode.
    g_Calls.push_back(Name(self) + ".Fail");
    quarn_raise_exception(quarn_not_supported_exception("listener failed"));
}
void EventProbe_AddLate(EventProbe* self, float)
{
    g_Calls.push_back(Name(self) + ".AddLate");
    // Changes the event that is running this very listener. Each run adds one more entry for the
    // same late listener.
    E::SerializableEvent_AddListener(g_Event, g_Late);
}
void EventProbe_RemoveLate(EventProbe* self, float)
{
    g_Calls.push_back(Name(self) + ".RemoveLate");
    // A second run finds nothing left to remove, and that must pass without an error.
    E::SerializableEvent_RemoveListener(g_Event, g_Late);
}

// Stops the recursion: the nested invocation reaches the same listener again, which then logs and
// returns. It stays true afterwards, so a test using this listener has to reset it first.
bool g_Reinvoked = false;
void EventProbe_RemoveLateAndReinvoke(EventProbe* self, float value)
{
    g_Calls.push_back(Name(self) + ".Reinvoke");
    if (g_Reinvoked)
        return;
    g_Reinvoked = true;
    E::SerializableEvent_RemoveListener(g_Event, g_Late);
    E::SerializableEvent_Invoke(g_Event, value);
}

QuarnClass* ProbeClass()
{
    // Declared once and kept for all tests. Listeners find their methods through the names given
    // here, so renaming one breaks the tests that use it as text. Int is declared private and is
    // still expected to run, which shows that the lookup is not limited to public methods.
    static QuarnClass* s_Class = [] {
        QuarnClass* k = QuarnDeclareClass<EventProbe>(GetManagedTestWorld().probes, "Tests", "EventProbe")
                            .Parent(QuarnClassOf<M::Object>)
                            .Field("id", &EventProbe::id)
                            .Method("Void", &EventProbe_Void)
                            .Method("Int", &EventProbe_Int, kQuarnMethodPrivate)
                            .Method("Float", &EventProbe_Float)
                            .Method("Text", &EventProbe_Text)
                            .Method("Flag", &EventProbe_Flag)
                            .Method("Take", &EventProbe_Take)
                            .Method("Raise", &EventProbe_Raise)
                            .Method("Fail", &EventProbe_Fail)
                            .Method("AddLate", &EventProbe_AddLate)
                            .Method("RemoveLate", &EventProbe_RemoveLate)
                            .Method("RemoveLateAndReinvoke", &EventProbe_RemoveLateAndReinvoke);
        EXPECT_TRUE(LoadDeclaredMetadata());
        return k;
    }();
    return s_Class;
}

EventProbe* NewProbe(int32_t id, bool alive = true)
{
    auto* p = static_cast<EventProbe*>(quarn_object_new(ProbeClass()));
    p->id = id;
    // The offset keeps the instance ID apart from the label and away from 0 even for id 0.
    p->m_InstanceID = 100 + id;
    // Null here marks a destroyed object. The address stands for "alive" and has no native object
    // behind it.
    p->m_CachedPtr.value = alive ? reinterpret_cast<void*>(0x1000) : nullptr;
    return p;
}

QuarnString* Text(const char* s)
{
    return quarn_string_new(s);
}

E::PersistentListener* Listener(M::Object* target, const char* method, E::PersistentListenerMode mode)
{
    // The call state and stored arguments stay as created; a test sets the argument field that
    // matches the mode.
    E::PersistentListener* l = E::NewPersistentListener();
    l->m_Target = target;
    l->m_MethodName = Text(method);
    l->m_Mode = mode;
    return l;
}

template <class... T> void AddPersistent(E::SerializableEvent<T...>* event, E::PersistentListener* listener)
{
    // Appends straight to the stored list and does not notify the event. The tests do this before
    // an event's first invocation.
    QuarnListAdd(event->m_PersistentCalls->m_Calls, listener);
}

template <class... T> E::EventAction<T...>* Action(QuarnObject* target, const char* method)
{
    // The method is looked up by name and parameter count, the count being the number of event
    // arguments: Action<float> asks for one parameter. The types are not compared here, so the
    // caller must pick a method that fits.
    const QuarnMethod* m = quarn_class_method_from_name(ProbeClass(), method, int(sizeof...(T)));
    EXPECT_NE(m, nullptr) << method;
    return static_cast<E::EventAction<T...>*>(quarn_delegate_new(E::EventActionClass<T...>(), target, m));
}

QuarnReflectionMethod* MethodInfo(const char* method, int params)
{
    // Calls built by hand take a reflected method where listeners added as delegates take an
    // Action.
    return static_cast<QuarnReflectionMethod*>(
        quarn_method_reflection_object(quarn_class_method_from_name(ProbeClass(), method, params), ProbeClass()));
}

struct SerializableEventTest : ::testing::Test
{
    void SetUp() override
    {
        GetManagedTestWorld();
        // Makes sure the probe class exists before a test looks up its methods.
        ProbeClass();
        g_Calls.clear();
    }
};

TEST_F(SerializableEventTest, PersistentListenersRunBeforeRuntimeOnesInOrder)
{
    auto* event = E::NewSerializableEvent<float>();
    // EventDefined passes on the event's own value, while Void drops it: with 2.5, p1 and p3 log
    // 25 and p2 logs no value.
    AddPersistent(event, Listener(NewProbe(1), "Float", E::PersistentListenerMode::EventDefined));
    AddPersistent(event, Listener(NewProbe(2), "Void", E::PersistentListenerMode::Void));
    E::SerializableEvent_AddListener(event, Action<float>(NewProbe(3), "Float"));
    E::SerializableEvent_Invoke(event, 2.5f);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p1.Float 25", "p2.Void", "p3.Float 25"}));

    // A listener that throws ends the invocation and the exception reaches the caller.
    g_Calls.clear();
    auto* failing = E::NewSerializableEvent<float>();
    E::SerializableEvent_AddListener(failing, Action<float>(NewProbe(4), "Raise"));
    E::SerializableEvent_AddListener(failing, Action<float>(NewProbe(5), "Float"));
    // RaisedBy gives the exception as class name and message. The second listener, p5, is absent
    // from the log because the walk stopped at p4.
    EXPECT_EQ(RaisedBy([&] { E::SerializableEvent_Invoke(failing, 1.0f); }), "NotSupportedException: listener failed");
    EXPECT_EQ(g_Calls, std::vector<std::string>{"p4.Raise"});
}

TEST_F(SerializableEventTest, ChangesDuringAnInvocationTakeEffectAtTheNext)
{
    g_Event = E::NewSerializableEvent<float>();
    g_Late = Action<float>(NewProbe(9), "Float");
    E::SerializableEvent_AddListener(g_Event, Action<float>(NewProbe(1), "AddLate"));
    E::SerializableEvent_Invoke(g_Event, 1.0f);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"p1.AddLate"}) << "added during the call: not yet";
    E::SerializableEvent_Invoke(g_Event, 2.0f);
    // The log was not cleared in between, so the first entry belongs to the first invocation. The
    // second one runs AddLate again and then the listener added earlier, with its own value 2.0
    // logged as 20.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p1.AddLate", "p1.AddLate", "p9.Float 20"}));

    // [remover, late]: late is removed before its turn and still runs this time.
    g_Calls.clear();
    g_Event = E::NewSerializableEvent<float>();
    E::SerializableEvent_AddListener(g_Event, Action<float>(NewProbe(2), "RemoveLate"));
    E::SerializableEvent_AddListener(g_Event, g_Late);
    E::SerializableEvent_Invoke(g_Event, 1.0f);
    E::SerializableEvent_Invoke(g_Event, 1.0f);
    // The 10 logged by p9 comes from the first invocation. In the second, late is gone and the
    // remover runs alone.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p2.RemoveLate", "p9.Float 10", "p2.RemoveLate"}));
    // Cleared so that no later listener reaches this test's event through the globals.
    g_Event = nullptr;
    g_Late = nullptr;
}

TEST_F(SerializableEventTest, ANestedInvocationRebuildsTheListTheOuterOneGoesOnWalking)
{
    // [late, reinvoker, preset int, float]: the reinvoker removes late and invokes again, so
    // the outer walk goes on over [reinvoker, preset int, float] and its third step is the
    // float call, not the preset call that stood there before.
    g_Event = E::NewSerializableEvent<float>();
    g_Late = Action<float>(NewProbe(9), "Float");
    // Has to be false here, or the reinvoker would return early and no nested invocation would
    // take place.
    g_Reinvoked = false;
    E::SerializableEvent_AddListener(g_Event, g_Late);
    E::SerializableEvent_AddListener(g_Event, Action<float>(NewProbe(2), "RemoveLateAndReinvoke"));
    int32_t seven = 7;
    // Added as a ready-made call, because its parameter is an int while the event carries a float.
    // It holds a boxed 7 and ignores the event's value, so it is easy to spot in the log.
    E::SerializableEventBase_AddCall(g_Event, E::NewPresetArgumentCall<int32_t>(NewProbe(4), MethodInfo("Int", 1),
                                                                               quarn_value_box(QuarnClassOf<int32_t>, &seven)));
    E::SerializableEvent_AddListener(g_Event, Action<float>(NewProbe(5), "Float"));
    E::SerializableEvent_Invoke(g_Event, 1.0f);
    // Outer steps one and two log p9 and the first Reinvoke. The nested invocation then runs the
    // whole rebuilt list: Reinvoke, Int 7, Float 10. Back outside, step three lands on p5, so
    // Float 10 appears twice and Int 7 once. The rebuilt list has three entries, so the outer walk
    // ends there.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p9.Float 10", "p2.Reinvoke", "p2.Reinvoke", "p4.Int 7",
                                                 "p5.Float 10", "p5.Float 10"}));
    g_Calls.clear();
    // The guard is still set and late is already gone, so this invocation changes nothing and runs
    // the three listeners once each.
    E::SerializableEvent_Invoke(g_Event, 2.0f);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p2.Reinvoke", "p4.Int 7", "p5.Float 20"}));
    g_Event = nullptr;
    g_Late = nullptr;
}

TEST_F(SerializableEventTest, DestroyedTargetsAreSkippedSilently)
{
    auto* event = E::NewSerializableEvent<>();
    EventProbe* gone = NewProbe(1);
    AddPersistent(event, Listener(gone, "Void", E::PersistentListenerMode::Void));
    AddPersistent(event, Listener(NewProbe(2), "Void", E::PersistentListenerMode::Void));
    EventProbe* goneLater = NewProbe(3);
    E::SerializableEvent_AddListener(event, Action<>(goneLater, "Void"));
    // Both targets die after they were added but before the first invocation. One is held by a
    // persistent listener and the other by a delegate, and both must be skipped while p2 still
    // runs.
    gone->m_CachedPtr.value = nullptr;
    goneLater->m_CachedPtr.value = nullptr;
    E::SerializableEvent_Invoke(event);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"p2.Void"});

    // The same for calls that take a value.
    g_Calls.clear();
    auto* valued = E::NewSerializableEvent<float>();
    // Its target is still dead from the first half of the test, as is the one of the last
    // listener, so p4 alone runs.
    AddPersistent(valued, Listener(gone, "Float", E::PersistentListenerMode::EventDefined));
    E::SerializableEvent_AddListener(valued, Action<float>(NewProbe(4), "Float"));
    E::SerializableEvent_AddListener(valued, Action<float>(goneLater, "Float"));
    E::SerializableEvent_Invoke(valued, 1.5f);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"p4.Float 15"});

    // A target destroyed after the list was built, or by an earlier listener of the same
    // invocation, is skipped from then on.
    g_Calls.clear();
    EventProbe* later = NewProbe(5);
    auto* built = E::NewSerializableEvent<float>();
    AddPersistent(built, Listener(later, "Void", E::PersistentListenerMode::Void));
    E::SerializableEvent_AddListener(built, Action<float>(later, "Float"));
    E::SerializableEvent_Invoke(built, 1.0f);
    later->m_CachedPtr.value = nullptr;
    E::SerializableEvent_Invoke(built, 2.0f);
    // Both entries come from the first invocation. Had the second still reached the target, it
    // would have added another Void and a Float 20.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p5.Void", "p5.Float 10"}));
}

TEST_F(SerializableEventTest, AListenersExceptionTracesTheCallThatRanIt)
{
    // The one-value call, the call without arguments and a preset call each leave their own
    // Invoke in the trace of what their listener raises, and the frames unwind with it.
    struct Case
    {
        const char* what;
        std::function<void(E::SerializableEvent<float>*)> add;
        const char* frame;
    };
    int32_t seven = 7;
    // The backtick and digit mark a generic type with one type parameter. The second name has a
    // colon right after ListenerCall, so it cannot match the generic call's frame by mistake.
    const Case cases[] = {
        {"value call", [](auto* e) { E::SerializableEvent_AddListener(e, Action<float>(NewProbe(1), "Raise")); },
         "ListenerCall`1"},
        {"call without arguments",
         [](auto* e) { AddPersistent(e, Listener(NewProbe(2), "Fail", E::PersistentListenerMode::Void)); },
         "Events.ListenerCall:Invoke"},
        {"preset call",
         [&](auto* e) {
             E::SerializableEventBase_AddCall(
                 e, E::NewPresetArgumentCall<float>(NewProbe(3), MethodInfo("Raise", 1),
                                                   quarn_value_box(QuarnClassOf<float>, &seven)));
         },
         "PresetArgumentCall`1"},
    };
    for (const Case& c : cases)
    {
        // A fresh event per case, so the one listener under test is the only source of the
        // exception.
        auto* event = E::NewSerializableEvent<float>();
        c.add(event);
        // Taken right before the call and compared after the catch: an exception that passes
        // through managed frames must remove them, or the recorded stack would grow with each
        // failure.
        const int32_t depth = quarn_frame_depth();
        // Kept outside the try block so that the checks run after unwinding has finished.
        QuarnException* raised = nullptr;
        try
        {
            E::SerializableEvent_Invoke(event, 1.0f);
        }
        catch (const QuarnExceptionWrapper& w)
        {
            raised = w.GetException();
        }
        EXPECT_EQ(quarn_frame_depth(), depth) << c.what;
        ASSERT_NE(raised, nullptr) << c.what;
        char* trace = quarn_string_to_utf8(raised->stackTrace);
        EXPECT_NE(std::string(trace ? trace : "").find(c.frame), std::string::npos) << c.what << ": " << trace;
        quarn_free(trace);
    }
}

TEST_F(SerializableEventTest, PresetModesPassTheStoredArgument)
{
    auto* event = E::NewSerializableEvent<float>();
    EventProbe* p = NewProbe(1);
    // Each mode reads its own field of the stored arguments, so the field set here must match the
    // mode, or the listener would receive that field's default.
    E::PersistentListener* seven = Listener(p, "Int", E::PersistentListenerMode::Int);
    seven->m_Arguments->m_IntArgument = 7;
    E::PersistentListener* half = Listener(p, "Float", E::PersistentListenerMode::Float);
    half->m_Arguments->m_FloatArgument = 0.5f;
    E::PersistentListener* text = Listener(p, "Text", E::PersistentListenerMode::String);
    text->m_Arguments->m_StringArgument = Text("hi");
    E::PersistentListener* flag = Listener(p, "Flag", E::PersistentListenerMode::Bool);
    flag->m_Arguments->m_BoolArgument = true;
    for (E::PersistentListener* l : {seven, half, text, flag})
        AddPersistent(event, l);
    // The event's value 9.0 appears nowhere in the log (it would read 90): each listener gets its
    // stored value, such as 0.5 logged as 5.
    E::SerializableEvent_Invoke(event, 9.0f);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p1.Int 7", "p1.Float 5", "p1.Text hi", "p1.Flag true"}));
}

TEST_F(SerializableEventTest, ObjectModePassesNullForALiveObjectOfAnotherClass)
{
    auto* transform = static_cast<M::Transform*>(quarn_object_new(QuarnClassOf<M::Transform>));
    transform->m_InstanceID = 55;
    // Non-null, so the object counts as alive and a null argument cannot be blamed on a dead one.
    transform->m_CachedPtr.value = reinterpret_cast<void*>(0x2000);
    // The stored type name is Transform in both rows, so just the argument's own class differs.
    // The transform arrives as ID 55; the probe is alive too but is no Transform, so null is
    // passed and the call still runs.
    const struct
    {
        M::Object* argument;
        const char* expected;
    } rows[] = {{transform, "p1.Take 55"}, {NewProbe(2), "p1.Take null"}};
    for (const auto& row : rows)
    {
        g_Calls.clear();
        auto* event = E::NewSerializableEvent<>();
        E::PersistentListener* l = Listener(NewProbe(1), "Take", E::PersistentListenerMode::Object);
        l->m_Arguments->m_ObjectArgument = row.argument;
        l->m_Arguments->m_ObjectArgumentAssemblyTypeName =
            Text("OrvexEngine.Transform, OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
        AddPersistent(event, l);
        E::SerializableEvent_Invoke(event);
        EXPECT_EQ(g_Calls, std::vector<std::string>{row.expected});
    }
}

TEST_F(SerializableEventTest, CallStateZeroNeverRunsAndUnknownMethodsAreSkipped)
{
    auto* event = E::NewSerializableEvent<>();
    for (int32_t state : {0, 1, 2})
    {
        // The state doubles as the probe's id, so the labels p1 and p2 in the result tell directly
        // which states ran.
        E::PersistentListener* l = Listener(NewProbe(state), "Void", E::PersistentListenerMode::Void);
        EXPECT_EQ(l->m_CallState, 2) << "new listeners are on";
        l->m_CallState = state;
        AddPersistent(event, l);
    }
    // Three listeners that lead to no call: an unknown name, a name whose parameter type does not
    // fit the mode, and an empty name. None of them raises or stops the invocation.
    AddPersistent(event, Listener(NewProbe(7), "Missing", E::PersistentListenerMode::Void));
    AddPersistent(event, Listener(NewProbe(8), "Int", E::PersistentListenerMode::Float)); // no Int(float)
    AddPersistent(event, Listener(NewProbe(9), "", E::PersistentListenerMode::Void));
    E::SerializableEvent_Invoke(event);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p1.Void", "p2.Void"}));
}

TEST_F(SerializableEventTest, ListenerCallsCheckTheirArguments)
{
    // The call is built and run directly, without an event, so the arguments can be given as an
    // untyped object array that the compiler does not check.
    E::ListenerCall<float>* call = E::NewListenerCall<float>(NewProbe(1), MethodInfo("Float", 1));
    QuarnArray* two = quarn_array_new(quarn_corlib().objectClass, 2);
    // rfind with position 0 looks at the start of the text alone, so 0 means that it begins with
    // this prefix.
    EXPECT_EQ(RaisedBy([&] { E::ListenerCallBase_Invoke(call, two); }).rfind("ArgumentException: ", 0), 0u);
    QuarnArray* one = quarn_array_new(quarn_corlib().objectClass, 1);
    // The same one-element array serves two checks: first a string where a float is due, then
    // null.
    one->Data<QuarnObject*>()[0] = Text("x");
    const std::string wrongType = RaisedBy([&] { E::ListenerCallBase_Invoke(call, one); });
    // The message has to name both the type that was given and the type that was expected.
    EXPECT_NE(wrongType.find("System.String"), std::string::npos) << wrongType;
    EXPECT_NE(wrongType.find("System.Single"), std::string::npos) << wrongType;
    one->Data<QuarnObject*>()[0] = nullptr;
    EXPECT_EQ(RaisedBy([&] { E::ListenerCallBase_Invoke(call, one); }).rfind("NullReferenceException", 0), 0u)
        << "a null value for a value-type parameter";
    // Every bad call was refused before it reached the probe.
    EXPECT_TRUE(g_Calls.empty());

    // A null target or method is refused when the call is created, not when it is later run.
    EXPECT_EQ(RaisedBy([&] { E::NewListenerCall<>(nullptr, MethodInfo("Void", 0)); }),
              "ArgumentNullException: Value cannot be null.");
    try
    {
        E::NewListenerCall<>(NewProbe(1), nullptr);
        ADD_FAILURE() << "a null method is refused";
    }
    catch (const QuarnExceptionWrapper& e)
    {
        // The cast holds because a null method raises an argument exception, and the parameter
        // name tells which argument was refused.
        auto* argument = static_cast<QuarnArgumentException*>(e.GetException());
        char* name = quarn_string_to_utf8(argument->paramName);
        EXPECT_STREQ(name, "theFunction");
        quarn_free(name);
    }
}

TEST_F(SerializableEventTest, RemoveListenerRemovesEveryEntryOfTheMethod)
{
    auto* event = E::NewSerializableEvent<>();
    EventProbe* p = NewProbe(1);
    // The same target and method are added twice, with another probe's entry between them.
    E::SerializableEvent_AddListener(event, Action<>(p, "Void"));
    E::SerializableEvent_AddListener(event, Action<>(NewProbe(2), "Void"));
    E::SerializableEvent_AddListener(event, Action<>(p, "Void"));
    E::SerializableEvent_Invoke(event);
    // A newly made delegate, not one of those added, so entries are matched by target and method
    // and not by identity. Both p1 entries go, and p2 stays because its target differs.
    E::SerializableEvent_RemoveListener(event, Action<>(p, "Void"));
    E::SerializableEvent_Invoke(event);
    // The first invocation logs p1, p2, p1 and the second just p2.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"p1.Void", "p2.Void", "p1.Void", "p2.Void"}));
}

// Written by the plain function below. It has no managed target or log label, so its effect is
// checked through this variable.
int32_t g_NativeValue = 0;
void NativeIntAction(int32_t value)
{
    g_NativeValue = value;
}

TEST_F(SerializableEventTest, EventActionsInvokeDirectlyAndAsynchronously)
{
    // A delegate over a native function pointer calls it with the delegate's own arguments.
    QuarnDelegate* native = quarn_delegate_new_native(E::EventActionClass<int32_t>(),
                                                      reinterpret_cast<QuarnMethodPointer>(&NativeIntAction));
    const QuarnMethod* invoke = quarn_class_method_from_name(E::EventActionClass<int32_t>(), "Invoke", 1);
    ASSERT_NE(invoke, nullptr);
    int32_t seven = 7;
    // A value-type argument is passed as the address of its value.
    void* args[] = {&seven};
    quarn_invoke(invoke, native, args, nullptr);
    EXPECT_EQ(g_NativeValue, 7);

    E::EventAction<int32_t>* managed = Action<int32_t>(NewProbe(4), "Int");
    // BeginInvoke takes the delegate's own parameter plus a callback and a state object, hence 3;
    // EndInvoke takes the result object alone.
    const QuarnMethod* begin = quarn_class_method_from_name(E::EventActionClass<int32_t>(), "BeginInvoke", 3);
    const QuarnMethod* end = quarn_class_method_from_name(E::EventActionClass<int32_t>(), "EndInvoke", 1);
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    int32_t three = 3;
    // The nulls mean no callback and no state, so EndInvoke is the one way left to learn that the
    // call has finished.
    void* beginArgs[] = {&three, nullptr, nullptr};
    QuarnObject* result = quarn_invoke(begin, managed, beginArgs, nullptr);
    // An object goes into the array as the pointer itself, unlike the int above, which goes in by
    // address.
    void* endArgs[] = {result};
    // Waits for the worker. Without it the log could be read before the probe has written its
    // entry.
    quarn_invoke(end, managed, endArgs, nullptr);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"p4.Int 3"}) << "ended: the worker's call is done";
}

TEST(ListenerArgumentsTest, TypeNamesLoseVersionCultureAndKey)
{
    // The parts to drop may come in different orders, as the second row shows, and also inside the
    // brackets of a generic argument. There the cut ends at the closing bracket: the inner version
    // and key go, "]]" and ", System" stay, and the outer version goes. A name without such parts
    // comes back unchanged.
    const struct
    {
        const char* stored;
        const char* tidied;
    } rows[] = {
        {"OrvexEngine.Object, OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
         "OrvexEngine.Object, OrvexEngine"},
        {"Game.Part, Game, Culture=neutral, Version=1.2.3.4", "Game.Part, Game"},
        {"List`1[[Game.Part, Game, Version=1.0.0.0, PublicKeyToken=abc]], System, Version=2.0.0.0",
         "List`1[[Game.Part, Game]], System"},
        {"Plain", "Plain"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(E::TidyAssemblyTypeName(row.stored), row.tidied) << row.stored;
}
} // namespace
