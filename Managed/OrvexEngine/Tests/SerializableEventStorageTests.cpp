// A serializable event as a script field: stored by the script-field writer, its layout
// renamed to the fields' former names, read back through the layout-driven reader, and
// invoked: the stored listener calls its method with its stored string.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;

namespace
{
// A managed class described by a native struct: the object header comes from the base, and the one
// field is registered by member pointer in Declared().
struct EventHolder : QuarnObject
{
    E::SerializableEvent<>* m_OnControl;
};
// Adds no fields; deriving from Object gives it the instance ID and cached pointer that a
// listener's target needs.
struct CommandTarget : M::Object
{
};
// Filled by Broadcast and shared by the whole file, so it has to be cleared before a call whose
// effect is to be checked.
std::vector<std::string> g_Commands;
void CommandTarget_Broadcast(CommandTarget*, QuarnString* command)
{
    // The converted text is a separate buffer: it is copied into the vector first and then freed.
    // A null command is recorded as the word null.
    char* text = quarn_string_to_utf8(command);
    g_Commands.push_back(text ? text : "null");
    quarn_free(text);
}
void EventHolder_ctor(EventHolder* self)
{
    // The test reaches through this field without a null check, so a holder needs its event from
    // the moment it is built.
    self->m_OnControl = E::NewSerializableEvent<>();
}

struct Classes
{
    QuarnClass* holder;
    QuarnClass* target;
};
const Classes& Declared()
{
    // Runs once, on first use. Both classes are declared before the metadata is loaded, so that
    // the load covers them, and the former field names are registered before any test reads a
    // renamed layout.
    static const Classes s_Classes = [] {
        QuarnImage* probes = GetManagedTestWorld().probes;
        Classes c;
        c.holder = QuarnDeclareClass<EventHolder>(probes, "Tests", "EventHolder")
                       .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                       .Field("m_OnControl", &EventHolder::m_OnControl)
                       .Method(".ctor", &EventHolder_ctor);
        c.target = QuarnDeclareClass<CommandTarget>(probes, "Tests", "CommandTarget")
                       .Parent(QuarnClassOf<M::Object>)
                       .Method("Broadcast", &CommandTarget_Broadcast);
        EXPECT_TRUE(LoadDeclaredMetadata());
        RegisterScriptingFormerFieldNames({GetOrvexEngineImage()});
        return c;
    }();
    return s_Classes;
}

EventHolder* NewHolder()
{
    auto* holder = static_cast<EventHolder*>(quarn_object_new(Declared().holder));
    // Allocation alone does not build the event; this step runs the constructor that creates it.
    quarn_object_init(holder);
    return holder;
}

TEST(SerializableEventStorageTest, AnEventStoredUnderItsFormerFieldNamesLoadsAndInvokes)
{
    Declared();
    EventHolder* source = NewHolder();
    E::PersistentListener* listener = E::NewPersistentListener();
    listener->m_MethodName = quarn_string_new("Broadcast");
    // In this mode the listener's method receives the stored string, so Broadcast will get
    // "OnControl" although the event itself carries no argument.
    listener->m_Mode = E::PersistentListenerMode::String;
    listener->m_Arguments->m_StringArgument = quarn_string_new("OnControl");
    listener->m_Arguments->m_ObjectArgumentAssemblyTypeName =
        quarn_string_new("OrvexEngine.Object, OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    // New listeners start with state 2, so reading 1 back later shows that the value came from the
    // stored bytes and not from a default.
    listener->m_CallState = 1;
    QuarnListAdd(source->m_OnControl->m_PersistentCalls->m_Calls, listener);

    // The bytes are written under today's names and stay untouched. Renaming changes just the
    // layout beside them, so the reader has to map each former name back to a current field to put
    // its value in place.
    const std::vector<uint8_t> bytes = sertest::Write(source);
    TypeTree tree;
    sertest::BuildScriptTypeTree(source, tree);
    // Maps the current name to the former one, the direction needed to age a fresh layout.
    const std::map<std::string, std::string> former = {
        {"m_PersistentCalls", "m_PersistentListeners"}, {"m_Calls", "m_Listeners"},
        {"m_Target", "instance"},                       {"m_MethodName", "methodName"},
        {"m_Mode", "mode"},                             {"m_Arguments", "arguments"},
        {"m_CallState", "m_Enabled"},                   {"m_ObjectArgument", "objectArgument"},
        {"m_ObjectArgumentAssemblyTypeName", "objectArgumentAssemblyTypeName"},
        {"m_IntArgument", "intArgument"},               {"m_FloatArgument", "floatArgument"},
        {"m_StringArgument", "stringArgument"},
    };
    int renamed = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        auto found = former.find(it.Name());
        if (found != former.end())
        {
            tree.SetFieldName(it, found->second.c_str());
            ++renamed;
        }
    }
    // A lower bound of 12, the size of the table: a name may sit on more than one node, and each
    // of those counts.
    ASSERT_GE(renamed, int(former.size())) << "the layout holds every stored field of the event";

    // A second holder whose own event has had no listener added, so the one found in it must come
    // from the bytes.
    EventHolder* loaded = NewHolder();
    ASSERT_TRUE(sertest::SafeReadScriptObject(loaded, tree, bytes));
    QuarnList* calls = loaded->m_OnControl->m_PersistentCalls->m_Calls;
    // Stops the test here if the list is empty, before entry 0 is read.
    ASSERT_EQ(quarn_list_count(calls), 1);
    E::PersistentListener* read = QuarnListGet<E::PersistentListener*>(calls, 0);
    EXPECT_EQ(read->m_Mode, E::PersistentListenerMode::String);
    EXPECT_EQ(read->m_CallState, 1);
    char* typeName = quarn_string_to_utf8(read->m_Arguments->m_ObjectArgumentAssemblyTypeName);
    EXPECT_STREQ(typeName, "OrvexEngine.Object, OrvexEngine") << "tidied before writing and after reading";
    quarn_free(typeName);

    // References resolve through the loaded objects; the listener's target is a live wrapper.
    auto* target = static_cast<CommandTarget*>(quarn_object_new(Declared().target));
    target->m_InstanceID = 42;
    // A target counts as alive while this pointer is not null. The address is a mere marker with
    // no native object behind it.
    target->m_CachedPtr.value = reinterpret_cast<void*>(0x1000);
    read->m_Target = target;
    g_Commands.clear();
    E::SerializableEvent_Invoke(loaded->m_OnControl);
    EXPECT_EQ(g_Commands, std::vector<std::string>{"OnControl"});
}
} // namespace
