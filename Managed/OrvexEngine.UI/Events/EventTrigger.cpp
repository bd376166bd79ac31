/*
 * Runs the callbacks stored in a trigger's entries when UI events arrive, and registers the
 * classes involved with the managed runtime. Registration gives the trigger one virtual method per
 * row of ORVEX_UI_EVENT_KINDS, each a Receive instantiation that adds its fixed kind and hands the
 * record to EventTrigger_Forward, which picks the matching entries. DeclareEventTrigger has to run
 * before any entry or event is created, because the New functions allocate from the class handles
 * set up there.
 */
#include "Managed/OrvexEngine.UI/Events/EventTrigger.h"

#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
using BaseEvent = Events::SerializableEvent<Events::EventObject>;

QuarnClass* EntryListClass()
{
    return quarn_list_class(QuarnClassOf<EventTriggerEntry>);
}

void TriggerEvent_ctor(TriggerEvent* self)
{
    // Looked up once and kept, so the base event class must be declared before the first
    // TriggerEvent is constructed. The argument array holds one unused null because C++ has no
    // zero-length arrays.
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<BaseEvent>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

/// Listeners stored with a scene take the record's own type.
QuarnReflectionMethod* TriggerEvent_FindMethod_Impl(TriggerEvent*, QuarnString* name, QuarnObject* target)
{
    QuarnClass* const types[] = {QuarnClassOf<SystemEventRecord>};
    return Events::SerializableEventBase_GetValidMethodInfo(target, name, types, 1);
}

void EventTriggerEntry_ctor(EventTriggerEntry* self)
{
    // Both fields are set here, so a new entry can be given listeners without a null check on its
    // callback.
    self->kind = EventTriggerKind::pointerClick;
    self->callback = NewTriggerEvent();
}

// The kind is fixed at compile time because the record is passed on without it. R must be
// SystemEventRecord or derive from it, or the call to Forward won't compile.
template <EventTriggerKind K, class R> void Receive(EventTrigger* self, R* record)
{
    EventTrigger_Forward(self, K, record);
}
} // namespace

TriggerEvent* NewTriggerEvent()
{
    auto* event = static_cast<TriggerEvent*>(quarn_object_new(QuarnClassOf<TriggerEvent>));
    TriggerEvent_ctor(event);
    return event;
}

EventTriggerEntry* NewEventTriggerEntry()
{
    auto* entry = static_cast<EventTriggerEntry*>(quarn_object_new(QuarnClassOf<EventTriggerEntry>));
    EventTriggerEntry_ctor(entry);
    return entry;
}

QuarnList* EventTrigger_get_triggers(EventTrigger* self)
{
    // Also covers a null passed to the setter: the next read replaces it with a new empty list.
    if (!self->triggers)
        self->triggers = quarn_list_new(EntryListClass(), 0);
    return self->triggers;
}

void EventTrigger_set_triggers(EventTrigger* self, QuarnList* value)
{
    // Keeps the caller's list itself, so later changes to that list show up in the trigger.
    self->triggers = value;
}

void EventTrigger_Forward(EventTrigger* self, EventTriggerKind kind, SystemEventRecord* record)
{
    // Fetched once through the getter, so the list is never null here, and a callback that assigns
    // a new list doesn't affect the pass under way.
    QuarnList* entries = EventTrigger_get_triggers(self);
    // By position: a callback may add or remove entries.
    for (int32_t i = 0; i < entries->size; ++i)
    {
        EventTriggerEntry* entry = QuarnListGet<EventTriggerEntry*>(entries, i);
        if (entry && entry->kind == kind && entry->callback)
            Events::SerializableEvent_Invoke<Events::EventObject>(entry->callback, record);
    }
}

void DeclareEventTrigger(QuarnImage* image)
{
    // Declared raw first because the nested classes name it as their declaring class, while its
    // own field needs the list class of an entry, which is declared further down.
    QuarnClass* trigger = QuarnDeclareClassRaw(image, "OrvexEngine.UI", "EventTrigger",
                                               &QuarnClassOf<EventTrigger>, kQuarnShapeReference,
                                               sizeof(EventTrigger));
    QuarnDeclareEnum<EventTriggerKind>(image, "OrvexEngine.UI", "EventTriggerKind");
    QuarnDeclareClass<TriggerEvent>(image, "OrvexEngine.UI", "EventTrigger/TriggerEvent")
        .DeclaringClass(trigger)
        .Parent(QuarnClassOf<BaseEvent>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &TriggerEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .Virtual("FindMethod_Impl", &TriggerEvent_FindMethod_Impl, kQuarnMethodFamily);
    QuarnDeclareClass<EventTriggerEntry>(image, "OrvexEngine.UI", "EventTrigger/Entry")
        .DeclaringClass(trigger)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("kind", &EventTriggerEntry::kind)
        .Field("callback", &EventTriggerEntry::callback)
        .Method(".ctor", &EventTriggerEntry_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);

    QuarnClassBuilder b(trigger);
    b.Parent(QuarnClassOf<MonoBehaviour>);
// The kinds table is expanded twice, here for the interfaces and below for their methods, so a new
// row gets both.
#define ORVEX_UI_TRIGGER_INTERFACE(number, iface, operation, record, stem) b.Interface(QuarnClassOf<iface>);
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_TRIGGER_INTERFACE)
#undef ORVEX_UI_TRIGGER_INTERFACE
    b.Field("triggers", QUARN_OFFSETOF(EventTrigger, triggers), QuarnTypeRefOfClass(EntryListClass()))
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             // Lets scenes saved with the field's earlier name still load their
                             // entries.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("delegates");
                         })
        .AddMethod("get_triggers",
                   ClosedTypeSignature(&EventTrigger_get_triggers, true, QuarnTypeRefOfClass(EntryListClass())),
                   kQuarnMethodPublic)
        .AddMethod("set_triggers",
                   ClosedTypeSignature(&EventTrigger_set_triggers, true, QuarnTypeRef{},
                                       {QuarnTypeRefOfClass(EntryListClass())}),
                   kQuarnMethodPublic);
    b.Method("Forward", &EventTrigger_Forward, kQuarnMethodPrivate);
// The operation's name becomes the method name and the stem picks the enumerator: a row with stem
// pointerClick registers Receive<EventTriggerKind::pointerClick, record>.
#define ORVEX_UI_TRIGGER_RECEIVE(number, iface, operation, record, stem)                                     \
    b.Virtual(#operation, &Receive<EventTriggerKind::stem, record>);
    ORVEX_UI_EVENT_KINDS(ORVEX_UI_TRIGGER_RECEIVE)
#undef ORVEX_UI_TRIGGER_RECEIVE
}
} // namespace OrvexEngine::UI
