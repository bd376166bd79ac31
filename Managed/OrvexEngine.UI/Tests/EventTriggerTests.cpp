// Receiver interfaces as the engine's component searches see them, and EventTrigger: its
// entries, the order its callbacks run in, and its entries stored and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventTrigger.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;
typedef std::vector<std::string> Lines;

// Stateless component used as the target of stored listeners. Its methods are free functions that
// take the instance first, and each one appends a line to ReceiverCalls(), which is how the tests
// see that a listener ran and with which argument.
struct TriggerTarget : M::MonoBehaviour
{
};
void TriggerTarget_Ping(TriggerTarget*)
{
    ReceiverCalls().push_back("ping");
}
void TriggerTarget_Press(TriggerTarget*, bool pressed)
{
    ReceiverCalls().push_back(pressed ? "press true" : "press false");
}
void TriggerTarget_Send(TriggerTarget*, QuarnString* command)
{
    ReceiverCalls().push_back("send " + TextOf(command));
}

class ReceiverInterfaceTest : public UIWorldTest
{
};

template <class I> int32_t CountFound(M::Component* on)
{
    QuarnList* list = quarn_list_new(quarn_list_class(QuarnClassOf<I>), 0);
    M::Component_GetComponents<I>(on, list);
    return list->size;
}

TEST_F(ReceiverInterfaceTest, ComponentSearchesFindAReceiverByEachInterfaceItImplements)
{
    GameObject& object = MakeObject("Triple");
    MonoBehaviour& triple = AddToolkitComponent(object, TestClass("TripleReceiver"));
    auto* wrapper = Wrapper<M::Component>(triple);
    EXPECT_EQ(CountFound<UI::IPointerClickReceiver>(wrapper), 1);
    EXPECT_EQ(CountFound<UI::IDragReceiver>(wrapper), 1);
    EXPECT_EQ(CountFound<UI::ISubmitReceiver>(wrapper), 1);
    EXPECT_EQ(CountFound<UI::ICancelReceiver>(wrapper), 0);
    // TripleReceiver implements three interfaces and is found through each of them, yet the search
    // for the base interface must list the component once and not three times.
    EXPECT_EQ(CountFound<UI::IEventReceiver>(wrapper), 1) << "every receiver is an IEventReceiver";

    QuarnClass* klass = TestClass("TripleReceiver");
    EXPECT_TRUE(quarn_class_is_assignable_from(QuarnClassOf<UI::IDragReceiver>, klass));
    EXPECT_FALSE(quarn_class_is_assignable_from(QuarnClassOf<UI::IMoveReceiver>, klass));
    // Kinds are walked as the numbers from 0 to kEventKindCount - 1, so the enum has to stay
    // without gaps. A kind added inside that range is checked here with no change to the test.
    for (int32_t kind = 0; kind < UI::kEventKindCount; ++kind)
        EXPECT_TRUE(quarn_class_is_assignable_from(UI::EventReceiverInterface(kind), QuarnClassOf<UI::EventTrigger>))
            << "the trigger answers kind " << kind;
}

TEST_F(ReceiverInterfaceTest, InputReportsTouchSupport)
{
    EXPECT_TRUE(M::Input_get_supportsTouch());
}

class EventTriggerTest : public UIWorldTest
{
protected:
    // Makes a new object and a new component on every call. Tests that need a source and a
    // separate trigger to load into can therefore call it twice.
    UI::EventTrigger& Trigger()
    {
        MonoBehaviour& trigger = AddToolkitComponent(MakeObject("Trigger"), QuarnClassOf<UI::EventTrigger>);
        return *Wrapper<UI::EventTrigger>(trigger);
    }
    // Appends an entry of the given kind to the trigger. A probe of 0 or more becomes a run-time
    // listener that reports that number, and a negative probe leaves the entry with a null
    // callback.
    static UI::EventTriggerEntry* Entry(UI::EventTrigger& trigger, UI::EventTriggerKind kind, int32_t probe)
    {
        UI::EventTriggerEntry* entry = UI::NewEventTriggerEntry();
        entry->kind = kind;
        if (probe >= 0)
            E::SerializableEvent_AddListener<E::EventObject>(entry->callback, TriggerProbeAction(probe));
        else
            entry->callback = nullptr;
        // The entry goes in through the getter and not the field, because a new trigger's triggers
        // field is null until the getter has been called once.
        QuarnListAdd(UI::EventTrigger_get_triggers(&trigger), entry);
        return entry;
    }
};

TEST_F(EventTriggerTest, ANewEntryIsAClickWithAnEmptyCallbackAndTheListComesOnFirstRead)
{
    UI::EventTriggerEntry* entry = UI::NewEventTriggerEntry();
    // The raw number is checked beside the name: renumbering the enum would still satisfy the
    // named comparison below, but it would fail this one.
    EXPECT_EQ(static_cast<int32_t>(entry->kind), 4);
    EXPECT_EQ(entry->kind, UI::EventTriggerKind::pointerClick);
    ASSERT_NE(entry->callback, nullptr);
    UI::EventTrigger& trigger = Trigger();
    // This reads the field directly, since the getter would create the list and hide that it
    // starts out null. The second getter call further down must return the same list and not a
    // fresh one.
    EXPECT_EQ(trigger.triggers, nullptr);
    QuarnList* list = UI::EventTrigger_get_triggers(&trigger);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(UI::EventTrigger_get_triggers(&trigger), list);
}

// The list holds click 1, down 2, a click with a null callback, and click 3. A click must give
// probe 1 and then probe 3, so the null callback in third place may not end the walk before the
// fourth entry.
TEST_F(EventTriggerTest, EntriesOfTheKindRunInListOrderAndEntriesWithoutCallbackAreSkipped)
{
    UI::EventTrigger& trigger = Trigger();
    Entry(trigger, UI::EventTriggerKind::pointerClick, 1);
    Entry(trigger, UI::EventTriggerKind::pointerDown, 2);
    Entry(trigger, UI::EventTriggerKind::pointerClick, -1);
    Entry(trigger, UI::EventTriggerKind::pointerClick, 3);
    // Through the functor, as the dispatch calls it.
    UI::EventFunctor_Invoke(UI::EventDispatch_get_pointerClickFunctor(), &trigger, UI::NewPointerEventRecord(nullptr));
    EXPECT_EQ(ReceiverCalls(), (Lines{"probe 1 PointerEventRecord", "probe 3 PointerEventRecord"}));
    ReceiverCalls().clear();
    UI::EventFunctor_Invoke(UI::EventDispatch_get_submitFunctor(), &trigger, UI::NewSystemEventRecord(nullptr));
    EXPECT_TRUE(ReceiverCalls().empty()) << "no submit entry";
}

// Imitates data saved while the list had another field name: the trigger is written with today's
// layout, then the name in the type tree is changed to "delegates" while the bytes stay as
// written. The reader has to match that name to the triggers field.
TEST_F(EventTriggerTest, EntriesStoredUnderTheFormerFieldNameLoadBack)
{
    RegisterScriptingFormerFieldNames({GetOrvexEngineUIImage()});
    UI::EventTrigger& source = Trigger();
    Entry(source, UI::EventTriggerKind::drop, 7);
    Entry(source, UI::EventTriggerKind::cancel, 8);
    const std::vector<uint8_t> bytes = sertest::Write(&source);
    TypeTree tree;
    sertest::BuildScriptTypeTree(&source, tree);
    // Guards the test itself. If the tree had no node called "triggers", nothing would be renamed
    // and the load below would prove nothing about former names.
    bool renamed = false;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (std::string(it.Name()) == "triggers")
        {
            tree.SetFieldName(it, "delegates");
            renamed = true;
        }
    }
    ASSERT_TRUE(renamed);

    UI::EventTrigger& loaded = Trigger();
    ASSERT_TRUE(sertest::SafeReadScriptObject(&loaded, tree, bytes));
    ASSERT_NE(loaded.triggers, nullptr);
    ASSERT_EQ(loaded.triggers->size, 2);
    UI::EventTriggerEntry* drop = QuarnListGet<UI::EventTriggerEntry*>(loaded.triggers, 0);
    UI::EventTriggerEntry* cancel = QuarnListGet<UI::EventTriggerEntry*>(loaded.triggers, 1);
    EXPECT_EQ(drop->kind, UI::EventTriggerKind::drop);
    EXPECT_EQ(cancel->kind, UI::EventTriggerKind::cancel);
    ASSERT_NE(drop->callback, nullptr);
    EXPECT_EQ(quarn_object_class(drop->callback), QuarnClassOf<UI::TriggerEvent>);
    // The loaded callback works: a runtime listener added after the load runs.
    E::SerializableEvent_AddListener<E::EventObject>(cancel->callback, TriggerProbeAction(9));
    // The source's cancel entry had probe 8 as a run-time listener, but the expected output holds
    // probe 9 alone. Listeners added at run time are thus not part of what is stored.
    UI::EventTrigger_Forward(&loaded, UI::EventTriggerKind::cancel, UI::NewSystemEventRecord(nullptr));
    EXPECT_EQ(ReceiverCalls(), (Lines{"probe 9 SystemEventRecord"}));
}
// Stored listeners of an entry, as a scene holds them: written, read back and run by the
// entry's kind, in each argument mode a designer picks.
struct StoredListenerCase
{
    // Looked up among the names registered in DeclareEventTriggerProbes, and also used as the
    // trace label when a case fails.
    const char* method;
    E::PersistentListenerMode mode;
    const char* expected;
};

TEST_F(EventTriggerTest, StoredListenersRunWithTheirStoredArgument)
{
    const StoredListenerCase cases[] = {
        {"Ping", E::PersistentListenerMode::Void, "ping"},
        {"Press", E::PersistentListenerMode::Bool, "press true"},
        {"Send", E::PersistentListenerMode::String, "send Command3"},
    };
    for (const StoredListenerCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        UI::EventTrigger& source = Trigger();
        // The -1 gives an entry without a callback, and the next line sets a fresh event. No
        // run-time probe is attached, so a reported line can come from the stored listener alone.
        UI::EventTriggerEntry* entry = Entry(source, UI::EventTriggerKind::pointerDown, -1);
        entry->callback = UI::NewTriggerEvent();
        MonoBehaviour& target = AddToolkitComponent(MakeObject("Target"), TestClass("TriggerTarget"));
        E::PersistentListener* listener = E::NewPersistentListener();
        listener->m_Target = Wrapper<M::Object>(target);
        listener->m_MethodName = quarn_string_new(c.method);
        listener->m_Mode = c.mode;
        // Both arguments are filled in for every case, so the mode alone decides what reaches the
        // method: Ping gets neither, Press gets the bool and Send gets the string.
        listener->m_Arguments->m_BoolArgument = true;
        listener->m_Arguments->m_StringArgument = quarn_string_new("Command3");
        QuarnListAdd(entry->callback->m_PersistentCalls->m_Calls, listener);
        const std::vector<uint8_t> bytes = sertest::Write(&source);
        TypeTree tree;
        sertest::BuildScriptTypeTree(&source, tree);

        UI::EventTrigger& loaded = Trigger();
        ASSERT_TRUE(sertest::SafeReadScriptObject(&loaded, tree, bytes));
        // A null list counts as 0, so a load that produced nothing fails this assertion and is not
        // dereferenced on the next line.
        ASSERT_EQ(loaded.triggers ? loaded.triggers->size : 0, 1);
        UI::EventTriggerEntry* read = QuarnListGet<UI::EventTriggerEntry*>(loaded.triggers, 0);
        ASSERT_NE(read->callback, nullptr);
        QuarnList* calls = read->callback->m_PersistentCalls->m_Calls;
        ASSERT_EQ(quarn_list_count(calls), 1);
        // References resolve only through loaded objects; here the target is set by hand.
        QuarnListGet<E::PersistentListener*>(calls, 0)->m_Target = listener->m_Target;
        ReceiverCalls().clear();
        // The entry is for pointerDown, so forwarding pointerUp must run nothing. Checking this
        // first shows that the line expected below comes from the matching kind.
        UI::EventTrigger_Forward(&loaded, UI::EventTriggerKind::pointerUp, UI::NewPointerEventRecord(nullptr));
        EXPECT_TRUE(ReceiverCalls().empty()) << "another kind";
        UI::EventFunctor_Invoke(UI::EventDispatch_get_pointerDownFunctor(), &loaded, UI::NewPointerEventRecord(nullptr));
        EXPECT_EQ(ReceiverCalls(), Lines{c.expected});
    }
}
} // namespace

// Registers TriggerTarget and its methods in the tests image. The function stands outside the
// unnamed namespace so that other files can call it, and the class has to be declared before a
// test asks for it by name. The method names must match those in the stored listener cases.
void DeclareEventTriggerProbes(QuarnImage* tests)
{
    QuarnDeclareClass<TriggerTarget>(tests, "Tests", "TriggerTarget")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Ping", &TriggerTarget_Ping)
        .Method("Press", &TriggerTarget_Press)
        .Method("Send", &TriggerTarget_Send);
}
