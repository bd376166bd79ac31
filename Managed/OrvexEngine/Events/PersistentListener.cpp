/*
 * Turns the listeners stored with an event into calls it can run.
 * PersistentListenerGroup_Initialize goes through the stored list, skips entries that are not
 * valid and appends the call PersistentListener_GetRuntimeCall builds for each of the others to
 * the event's call list. The method lookup goes back to the event, because a listener in
 * EventDefined mode takes the event's own signature. Stored argument type names are tidied before
 * saving and after loading, so that they name no assembly version. DeclarePersistentListeners has
 * to run before an object is made here, since the constructors allocate through the class handles
 * it fills.
 */
#include "Managed/OrvexEngine/Events/PersistentListener.h"

#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::Events
{
namespace
{
// Each key starts with the comma that separates its part from the one before, so cutting from the
// key onwards leaves no stray separator behind.
constexpr const char* kTidiedKeys[] = {", Version=", ", Culture=", ", PublicKeyToken="};

// Copies the text into a std::string so that the runtime's buffer can be freed here; a null
// conversion result becomes an empty string.
std::string Utf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string result = text ? text : "";
    quarn_free(text);
    return result;
}

bool IsNullOrEmpty(QuarnString* s)
{
    return !s || quarn_string_length(s) == 0;
}

// Tidying runs in both directions: before saving, so that no version is written out, and after
// loading, for data that still holds one. Repeating it is harmless, because a tidied name contains
// none of the keys.
void ListenerArguments_OnBeforeSerialize(ListenerArguments* self)
{
    ListenerArguments_TidyTypeName(self);
}
void ListenerArguments_OnAfterDeserialize(ListenerArguments* self)
{
    ListenerArguments_TidyTypeName(self);
}

// The arguments object is made here so that GetRuntimeCall has one to read from. The state starts
// at 2, which is not 0, so a new listener counts as on.
void PersistentListener_ctor(PersistentListener* self)
{
    self->m_Arguments = static_cast<ListenerArguments*>(quarn_object_new(QuarnClassOf<ListenerArguments>));
    self->m_CallState = 2;
}

void PersistentListenerGroup_ctor(PersistentListenerGroup* self)
{
    self->m_Calls = quarn_list_new(quarn_list_class(QuarnClassOf<PersistentListener>), 0);
}

// One attribute initialiser per former name: the runtime passes only the attribute.
template <const char* kName> void FormerName(QuarnObject* attribute)
{
    // The name is part of the function's type, so each former name gets a function of its own and
    // needs no extra parameter.
    static_cast<Serialization::FormerlySerializedAsAttribute*>(attribute)->m_oldName = quarn_string_new(kName);
}
// These are named arrays because a string literal cannot be a template argument for a const char*
// parameter.
constexpr char kObjectArgument[] = "objectArgument";
constexpr char kObjectArgumentAssemblyTypeName[] = "objectArgumentAssemblyTypeName";
constexpr char kIntArgument[] = "intArgument";
constexpr char kFloatArgument[] = "floatArgument";
constexpr char kStringArgument[] = "stringArgument";
constexpr char kInstance[] = "instance";
constexpr char kMethodName[] = "methodName";
constexpr char kMode[] = "mode";
constexpr char kArguments[] = "arguments";
constexpr char kEnabledField[] = "m_Enabled";
constexpr char kEnabled[] = "enabled";
constexpr char kListeners[] = "m_Listeners";
} // namespace

std::string TidyAssemblyTypeName(const std::string& name)
{
    std::string text = name;
    for (const char* key : kTidiedKeys)
    {
        const size_t keyLength = std::char_traits<char>::length(key);
        // The search resumes at the place of the cut, as the following text has moved there. A
        // generic name can carry the same key several times, once for each type argument.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        {
            const size_t end = text.find_first_of(",]", at + keyLength);
            text.erase(at, (end == std::string::npos ? text.size() : end) - at);
        }
    }
    return text;
}

void ListenerArguments_TidyTypeName(ListenerArguments* self)
{
    // A null or empty name stays as it is; ObjectArgumentType reads both as plain Object.
    if (IsNullOrEmpty(self->m_ObjectArgumentAssemblyTypeName))
        return;
    self->m_ObjectArgumentAssemblyTypeName =
        quarn_string_new(TidyAssemblyTypeName(Utf8(self->m_ObjectArgumentAssemblyTypeName)).c_str());
}

PersistentListener* NewPersistentListener()
{
    auto* listener = static_cast<PersistentListener*>(quarn_object_new(QuarnClassOf<PersistentListener>));
    PersistentListener_ctor(listener);
    return listener;
}

bool PersistentListener_IsValid(PersistentListener* self)
{
    // The target goes through the engine's object comparison and not a pointer test, because a
    // managed object can outlive the native one it stands for.
    return !Object_CompareObjects(self->m_Target, nullptr) && !IsNullOrEmpty(self->m_MethodName);
}

ListenerCallBase* PersistentListener_GetRuntimeCall(PersistentListener* self, SerializableEventBase* theEvent)
{
    // Only 0 turns a listener off; 1 and 2 are treated alike here.
    if (!theEvent || self->m_CallState == 0)
        return nullptr;
    // The lookup uses the same mode as the switch below, so the method found takes the arguments
    // that the chosen kind of call passes.
    QuarnReflectionMethod* method = SerializableEventBase_FindMethod(theEvent, self);
    if (!method)
        return nullptr;
    ListenerArguments* a = self->m_Arguments;
    QuarnObject* target = self->m_Target;
    switch (self->m_Mode)
    {
    // The event builds this call itself, as only its class knows the argument types; the listener
    // then receives what the event is invoked with and not a stored value.
    case PersistentListenerMode::EventDefined:
        return SerializableEventBase_GetDelegate(theEvent, target, method);
    case PersistentListenerMode::Void:
        return NewListenerCall<>(target, method);
    // The type passed along is the one FindMethod matched the parameter against, so the call and
    // the method agree on it.
    case PersistentListenerMode::Object:
        return NewPresetArgumentCall<EventObject>(target, method, a->m_ObjectArgument,
                                                  SerializableEventBase_ObjectArgumentType(self));
    // The value is boxed when the call is built, so a later change to the stored argument has no
    // effect until the event rebuilds its persistent calls.
    case PersistentListenerMode::Int:
        return NewPresetArgumentCall<int32_t>(target, method, quarn_value_box(QuarnClassOf<int32_t>, &a->m_IntArgument));
    case PersistentListenerMode::Float:
        return NewPresetArgumentCall<float>(target, method, quarn_value_box(QuarnClassOf<float>, &a->m_FloatArgument));
    // Strings share the reference-argument call with objects; the string class passed with them
    // sets the expected type.
    case PersistentListenerMode::String:
        return NewPresetArgumentCall<EventObject>(target, method, a->m_StringArgument, quarn_corlib().stringClass);
    case PersistentListenerMode::Bool:
        return NewPresetArgumentCall<bool>(target, method, quarn_value_box(QuarnClassOf<bool>, &a->m_BoolArgument));
    }
    // A mode outside the enum already ends at the method check above, because FindMethod returns
    // null for it.
    return nullptr;
}

PersistentListenerGroup* NewPersistentListenerGroup()
{
    auto* group = static_cast<PersistentListenerGroup*>(quarn_object_new(QuarnClassOf<PersistentListenerGroup>));
    PersistentListenerGroup_ctor(group);
    return group;
}

void PersistentListenerGroup_Initialize(PersistentListenerGroup* self, ListenerCallList* calls,
                                        SerializableEventBase* theEvent)
{
    QuarnList* listeners = self->m_Calls;
    // A null list counts as empty. An entry that is null, not valid or without a call is skipped,
    // and the rest keep their order.
    for (int32_t i = 0, n = listeners ? quarn_list_count(listeners) : 0; i < n; ++i)
    {
        PersistentListener* listener = QuarnListGet<PersistentListener*>(listeners, i);
        if (!listener || !PersistentListener_IsValid(listener))
            continue;
        if (ListenerCallBase* call = PersistentListener_GetRuntimeCall(listener, theEvent))
            ListenerCallList_AddPersistent(calls, call);
    }
}

// Attributes follow the field they belong to, so the order within each chain matters. m_CallState
// has two former names and m_BoolArgument has none.
void DeclarePersistentListeners(QuarnImage* image)
{
    using Serialization::FormerlySerializedAsAttribute;
    QuarnClass* former = QuarnClassOf<FormerlySerializedAsAttribute>;
    QuarnClass* receiver = QuarnClassOf<ISerializationCallbackReceiver>;
    // Stored fields are private: each carries SerializeField.
    QuarnClass* serialize = QuarnClassOf<SerializeField>;
    QuarnDeclareEnum<PersistentListenerMode>(image, "OrvexEngine.Events", "PersistentListenerMode");
    QuarnDeclareClass<ListenerArguments>(image, "OrvexEngine.Events", "ListenerArguments")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Interface(receiver)
        .Field("m_ObjectArgument", &ListenerArguments::m_ObjectArgument, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kObjectArgument>)
        .Field("m_ObjectArgumentAssemblyTypeName", &ListenerArguments::m_ObjectArgumentAssemblyTypeName,
               kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kObjectArgumentAssemblyTypeName>)
        .Field("m_IntArgument", &ListenerArguments::m_IntArgument, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kIntArgument>)
        .Field("m_FloatArgument", &ListenerArguments::m_FloatArgument, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kFloatArgument>)
        .Field("m_StringArgument", &ListenerArguments::m_StringArgument, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kStringArgument>)
        .Field("m_BoolArgument", &ListenerArguments::m_BoolArgument, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .Virtual("OnBeforeSerialize", &ListenerArguments_OnBeforeSerialize)
        .Virtual("OnAfterDeserialize", &ListenerArguments_OnAfterDeserialize);
    QuarnDeclareClass<PersistentListener>(image, "OrvexEngine.Events", "PersistentListener")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_Target", &PersistentListener::m_Target, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kInstance>)
        .Field("m_MethodName", &PersistentListener::m_MethodName, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kMethodName>)
        .Field("m_Mode", &PersistentListener::m_Mode, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kMode>)
        .Field("m_Arguments", &PersistentListener::m_Arguments, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kArguments>)
        .Field("m_CallState", &PersistentListener::m_CallState, kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kEnabledField>)
        .MemberAttribute(former, &FormerName<kEnabled>)
        .Method(".ctor", &PersistentListener_ctor);
    // The list class is built from the PersistentListener class, so it can be requested only after
    // the declaration above. The field's type is given by hand because a QuarnList pointer does
    // not tell its element type.
    QuarnClass* listeners = quarn_list_class(QuarnClassOf<PersistentListener>);
    QuarnDeclareClass<PersistentListenerGroup>(image, "OrvexEngine.Events", "PersistentListenerGroup")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_Calls", QUARN_OFFSETOF(PersistentListenerGroup, m_Calls), QuarnTypeRefOfClass(listeners),
               kQuarnFieldPrivate)
        .MemberAttribute(serialize)
        .MemberAttribute(former, &FormerName<kListeners>)
        .Method(".ctor", &PersistentListenerGroup_ctor);
}
} // namespace OrvexEngine::Events
