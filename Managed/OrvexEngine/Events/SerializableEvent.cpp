/*
 * Implements events that run stored and runtime listeners, for up to four arguments. The base
 * holds the call list and the stored listener group; each typed event adds a reusable argument
 * array and overrides how a method is found and how a call is made. A dirty flag delays the
 * building of persistent calls until the next invocation, and loading clears the old ones and sets
 * the flag again. A typed Invoke fills the array, rebuilds if needed and then walks the list,
 * running simple calls in place. DeclareSerializableEvents must run before an event is created or
 * a virtual slot looked up.
 */
#include "Managed/OrvexEngine/Events/SerializableEvent.h"

#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnAsyncCall.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine::Events
{
namespace
{
// Declare has to be called on this literal at registration, before ToString reads it.
QuarnStringLiteral s_Separator(" ");
// Static methods are left out, so a stored listener can name only an instance method, though it
// may be a private one.
constexpr uint32_t kInstanceMethods = kQuarnBindingInstance | kQuarnBindingPublic | kQuarnBindingNonPublic;
static_assert(kInstanceMethods == 52, "instance methods, public and not");

// The slot is looked up by name and parameter count on the first call and then kept. It comes from
// the base class and holds for each event class that overrides the method, so the base must be
// declared before the first call.
int32_t FindMethodImplSlot()
{
    static const int32_t s_Slot = quarn_virtual_slot(QuarnClassOf<SerializableEventBase>, "FindMethod_Impl", 2);
    return s_Slot;
}
int32_t GetDelegateSlot()
{
    static const int32_t s_Slot = quarn_virtual_slot(QuarnClassOf<SerializableEventBase>, "GetDelegate", 2);
    return s_Slot;
}

// Takes the class of the object itself, so called from the base constructor it still names the
// concrete event. A class without a name gives an empty string.
QuarnString* TypeNameOf(QuarnObject* self)
{
    char* name = quarn_class_assembly_qualified_name(quarn_object_class(self));
    QuarnString* text = quarn_string_new(name ? name : "");
    quarn_free(name);
    return text;
}

// ---- Per event class ----------------------------------------------------------------------

template <class... T> void SerializableEvent_ctor(SerializableEvent<T...>* self)
{
    // One element per argument, reused by each Invoke of this event. An event without arguments
    // gets an array of length 0.
    self->m_InvokeArray = quarn_array_new(quarn_corlib().objectClass, int32_t(sizeof...(T)));
    SerializableEventBase_ctor(self);
}

template <class... T>
QuarnReflectionMethod* SerializableEvent_FindMethod_Impl(SerializableEvent<T...>*, QuarnString* name,
                                                         QuarnObject* target)
{
    // The trailing null keeps the array from having zero length when there are no arguments; the
    // count passed below leaves it out.
    QuarnClass* const types[] = {EventArgumentClass<T>()..., nullptr};
    return SerializableEventBase_GetValidMethodInfo(target, name, types, int32_t(sizeof...(T)));
}

template <class... T>
ListenerCallBase* SerializableEvent_GetDelegate(SerializableEvent<T...>*, QuarnObject* target,
                                                QuarnReflectionMethod* method)
{
    // The arguments come from the event's own type list, so this call takes exactly what Invoke
    // supplies.
    return NewListenerCall<T...>(target, method);
}

// The open generic definition has no C++ type, so this tag gives each argument count a class
// handle of its own to be declared under.
template <size_t N> struct EventDefinitionTag
{
};
// One definition per argument count, shared by the instances with that count.
template <size_t N> inline QuarnClass* s_EventDefinition = nullptr;
// Indexed by the number of arguments: a two-argument event takes entry 2, "SerializableEvent`2". A
// fifth argument would need a further name here.
const char* const kEventNames[] = {"SerializableEvent", "SerializableEvent`1", "SerializableEvent`2",
                                   "SerializableEvent`3", "SerializableEvent`4"};

template <class... T> void DeclareEventInstance(QuarnImage* image)
{
    constexpr size_t N = sizeof...(T);
    QuarnClassBuilder event = QuarnDeclareClass<SerializableEvent<T...>>(image, "OrvexEngine.Events", kEventNames[N]);
    event.Parent(QuarnClassOf<SerializableEventBase>).Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    if constexpr (N > 0)
    {
        // The first instance with N arguments creates the definition and later ones reuse it, so
        // the bool and float events inflate the same "SerializableEvent`1". The event without
        // arguments is not generic and skips this block.
        if (!s_EventDefinition<N>)
            s_EventDefinition<N> =
                QuarnDeclareClassRaw(image, "OrvexEngine.Events", kEventNames[N], &QuarnClassOf<EventDefinitionTag<N>>,
                                     kQuarnShapeReference, sizeof(SerializableEvent<T...>))
                    .Parent(QuarnClassOf<SerializableEventBase>)
                    .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable)
                    .GenericDefinition();
        event.Inflated(s_EventDefinition<N>, {EventArgumentClass<T>()...});
    }
    // The array is marked as not serialized, since it holds only the arguments of an invocation.
    event
        .Field("m_InvokeArray", QUARN_OFFSETOF(SerializableEvent<T...>, m_InvokeArray),
               QuarnTypeRefOfClass(quarn_array_class(quarn_corlib().objectClass, 1)),
               kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .Method(".ctor", &SerializableEvent_ctor<T...>)
        .Method("AddListener", &SerializableEvent_AddListener<T...>)
        .Method("RemoveListener", &SerializableEvent_RemoveListener<T...>)
        .Method("Invoke", &SerializableEvent_Invoke<T...>)
        .Virtual("FindMethod_Impl", &SerializableEvent_FindMethod_Impl<T...>, kQuarnMethodFamily)
        .Virtual("GetDelegate", &SerializableEvent_GetDelegate<T...>, kQuarnMethodFamily);
}
} // namespace

// ---- SerializableEventBase ----------------------------------------------------------------

void SerializableEventBase_ctor(SerializableEventBase* self)
{
    self->m_Calls = NewListenerCallList();
    self->m_PersistentCalls = NewPersistentListenerGroup();
    self->m_TypeName = TypeNameOf(self);
    // A new event starts dirty, so that its first invocation builds the calls of its stored
    // listeners.
    self->m_CallsDirty = true;
}

// Goes through the virtual slot to the typed event's override, which supplies the argument types.
QuarnReflectionMethod* SerializableEventBase_FindMethod_Impl(SerializableEventBase* self, QuarnString* name,
                                                             QuarnObject* target)
{
    return quarn_call_virtual<QuarnReflectionMethod*>(FindMethodImplSlot(), self, name, target);
}

ListenerCallBase* SerializableEventBase_GetDelegate(SerializableEventBase* self, QuarnObject* target,
                                                    QuarnReflectionMethod* method)
{
    return quarn_call_virtual<ListenerCallBase*>(GetDelegateSlot(), self, target, method);
}

// Finds the class an Object-mode listener's method must accept. With no arguments object, no name
// or a name that cannot be resolved, the answer is the engine's Object class, so the result is
// never null once that class is declared.
QuarnClass* SerializableEventBase_ObjectArgumentType(PersistentListener* listener)
{
    QuarnClass* type = QuarnClassOf<Object>;
    QuarnString* name = listener->m_Arguments ? listener->m_Arguments->m_ObjectArgumentAssemblyTypeName : nullptr;
    if (!name || quarn_string_length(name) == 0)
        return type;
    char* plain = quarn_string_to_utf8(name);
    // The name is tried with the engine assembly qualifier first and then as it was stored. Both
    // buffers are freed only after the second attempt, which still reads the plain text.
    char* qualified = quarn_qualify_type_name(plain, kEngineAssemblyQualifier);
    QuarnClass* found = qualified ? quarn_class_from_qualified_name(qualified) : nullptr;
    if (!found)
        found = quarn_class_from_qualified_name(plain);
    quarn_free(qualified);
    quarn_free(plain);
    return found ? found : type;
}

QuarnReflectionMethod* SerializableEventBase_FindMethod(SerializableEventBase* self, PersistentListener* listener)
{
    // The argument type is worked out for every mode, but only Object mode uses it.
    return SerializableEventBase_FindMethod(self, listener->m_MethodName, listener->m_Target, listener->m_Mode,
                                            SerializableEventBase_ObjectArgumentType(listener));
}

// Turns the mode into a parameter list: the event's own types for EventDefined, none for Void and
// a single class for the others. A mode outside the enum finds no method.
QuarnReflectionMethod* SerializableEventBase_FindMethod(SerializableEventBase* self, QuarnString* name,
                                                        QuarnObject* target, PersistentListenerMode mode,
                                                        QuarnClass* argumentType)
{
    const QuarnCorlib& c = quarn_corlib();
    QuarnClass* type = nullptr;
    switch (mode)
    {
    case PersistentListenerMode::EventDefined:
        return SerializableEventBase_FindMethod_Impl(self, name, target);
    case PersistentListenerMode::Void:
        return SerializableEventBase_GetValidMethodInfo(target, name, nullptr, 0);
    case PersistentListenerMode::Object:
        type = argumentType ? argumentType : QuarnClassOf<Object>;
        break;
    case PersistentListenerMode::Int:
        type = c.int32Class;
        break;
    case PersistentListenerMode::Float:
        type = c.singleClass;
        break;
    case PersistentListenerMode::String:
        type = c.stringClass;
        break;
    case PersistentListenerMode::Bool:
        type = c.booleanClass;
        break;
    default:
        return nullptr;
    }
    return SerializableEventBase_GetValidMethodInfo(target, name, &type, 1);
}

// Searches from the target's class up through its parents and takes the first match, so a method
// in a derived class wins over one of the same signature in a base. The walk stops before
// System.Object, so a method declared only there is not found.
QuarnReflectionMethod* SerializableEventBase_GetValidMethodInfo(QuarnObject* target, QuarnString* name,
                                                                QuarnClass* const* argumentTypes, int32_t count)
{
    if (!target || !name)
        return nullptr;
    char* text = quarn_string_to_utf8(name);
    const QuarnMethod* found = nullptr;
    QuarnClass* klass = quarn_object_class(target);
    for (; klass && klass != quarn_corlib().objectClass; klass = quarn_class_parent(klass))
    {
        const QuarnMethod* m = quarn_class_find_method(klass, text, kInstanceMethods, argumentTypes, count);
        if (!m)
            continue;
        // The parameter check is type identity, which the exact lookup has already made.
        bool agree = true;
        for (int32_t i = 0; i < count; ++i)
            agree = agree && quarn_class_from_type(quarn_method_param_type(m, uint32_t(i))) == argumentTypes[i];
        if (agree)
        {
            // Leaving the loop here keeps klass at the class where the match was found, and the
            // reflection object below is made with that class and not with the target's own.
            found = m;
            break;
        }
    }
    quarn_free(text);
    return found ? static_cast<QuarnReflectionMethod*>(quarn_method_reflection_object(found, klass)) : nullptr;
}

namespace
{
// Initialize only appends, so the flag has to go down afterwards; otherwise each invocation would
// add the stored listeners once more.
void RebuildPersistentCallsIfDirty(SerializableEventBase* self)
{
    if (__builtin_expect(self->m_CallsDirty, 0))
    {
        PersistentListenerGroup_Initialize(self->m_PersistentCalls, self->m_Calls, self);
        self->m_CallsDirty = false;
    }
}
} // namespace

// The untyped way in: the caller brings the argument array, and the event's own array is not
// touched.
void SerializableEventBase_Invoke(SerializableEventBase* self, QuarnArray* args)
{
    RebuildPersistentCallsIfDirty(self);
    ListenerCallList_Invoke(self->m_Calls, args);
}

// Runtime calls go straight into the list. The dirty flag stays as it is, because it concerns
// stored listeners only.
void SerializableEventBase_AddCall(SerializableEventBase* self, ListenerCallBase* call)
{
    ListenerCallList_AddListener(self->m_Calls, call);
}

void SerializableEventBase_RemoveListener(SerializableEventBase* self, QuarnObject* target,
                                          QuarnReflectionMethod* method)
{
    ListenerCallList_RemoveListener(self->m_Calls, target, method);
}

// Nothing to prepare: the stored group is serialized as it stands.
void SerializableEventBase_OnBeforeSerialize(SerializableEventBase*) {}

// The call list is not serialized, so it may be absent after loading and is made here. Runtime
// listeners in an existing list are kept, as only the persistent calls are cleared.
void SerializableEventBase_OnAfterDeserialize(SerializableEventBase* self)
{
    if (!self->m_Calls)
        self->m_Calls = NewListenerCallList();
    if (!self->m_PersistentCalls)
        self->m_PersistentCalls = NewPersistentListenerGroup();
    // The clearing must come before the next rebuild. With two stored listeners already built, a
    // rebuild without it would leave four persistent calls.
    ListenerCallList_ClearPersistent(self->m_Calls);
    self->m_CallsDirty = true;
    // Replaces whatever name was loaded with the name of the class the object has now.
    self->m_TypeName = TypeNameOf(self);
}

// Gives the type name, a space and then the assembly-qualified name.
QuarnString* SerializableEventBase_ToString(SerializableEventBase* self)
{
    QuarnClass* klass = quarn_object_class(self);
    char* base = quarn_type_name(quarn_class_type(klass));
    QuarnStringBuilder* text = quarn_string_builder_new(64);
    quarn_string_builder_append_utf8(text, base ? base : "");
    quarn_free(base);
    quarn_string_builder_append(text, s_Separator.Get());
    quarn_string_builder_append(text, TypeNameOf(self));
    return quarn_string_builder_to_string(text);
}

// ---- Events -------------------------------------------------------------------------------

template <class... T> SerializableEvent<T...>* NewSerializableEvent()
{
    auto* event = static_cast<SerializableEvent<T...>*>(quarn_object_new(QuarnClassOf<SerializableEvent<T...>>));
    SerializableEvent_ctor<T...>(event);
    return event;
}

/// Element i of the invoke array takes the argument boxed. A value goes into the box the
/// element already holds when that box is of its type: the array is the event's own and the
/// calls unbox what they take, so no box escapes, and an invocation allocates nothing.
template <class A> void StoreArgument(QuarnObject*& item, A value)
{
    // A reference needs no box and is stored as it is, null included. For values, Invoke(3) on a
    // new int event makes a box holding 3, and a following Invoke(7) writes 7 into that same box,
    // directly behind the object header.
    if constexpr (std::is_pointer_v<A>)
        item = static_cast<QuarnObject*>(value);
    else if (item && item->klass == QuarnClassOf<A>)
        *reinterpret_cast<A*>(reinterpret_cast<char*>(item) + sizeof(QuarnObject)) = value;
    else
        item = quarn_detail::BoxArgument(value);
}

/// What a one-argument event's walk runs in place: the event's own argument calls of its
/// argument's call class with the boxed value, as their Invoke would after its checks (the
/// array holds one box of exactly that type, which an invocation only ever rewrites), and the
/// calls without arguments. Reference arguments take the calls' own checks.
template <class A> struct RunWithValueInPlace
{
    // The box from element 0 of the event's array, borrowed for the length of the walk.
    QuarnObject* box;
    bool operator()(const detail::ExecutingEntry& e) const
    {
        // Any other call gets its chance as one without arguments. If it is not that either, the
        // result is false and the walk runs the call's own Invoke.
        if (e.directClass != QuarnClassOf<ListenerCall<A>>)
            return detail::RunWithoutArguments(e);
        if (detail::EntryAllowsInvoke(e))
            reinterpret_cast<void (*)(QuarnObject*, A)>(e.direct)(
                e.target, *reinterpret_cast<A*>(reinterpret_cast<char*>(box) + sizeof(QuarnObject)));
        // True even when a dead target was skipped: the call has been dealt with, and the walk
        // must not run its Invoke as well.
        return true;
    }
};

template <class... T> void SerializableEvent_Invoke(SerializableEvent<T...>* self, T... args)
{
    QuarnArray* array = self->m_InvokeArray;
    QuarnObject** items = array->template Data<QuarnObject*>();
    // The comma fold runs from left to right, so argument i lands in element i. With no arguments
    // the fold is empty, and the void casts keep the two variables from being reported as unused.
    int32_t i = 0;
    (StoreArgument(items[i++], args), ...);
    (void)items;
    (void)i;
    // Has to come before the walk, which looks only at the call list and knows nothing of this
    // event's dirty flag.
    RebuildPersistentCallsIfDirty(self);
    // The quick path is for events with exactly one argument passed by value. Element 0 is read
    // after the arguments are stored, because storing may have put a new box there. Events with
    // reference arguments or several arguments run only their argument-free calls in place.
    if constexpr (sizeof...(T) == 1 && (!std::is_pointer_v<T> && ...))
        ListenerCallList_Walk(self->m_Calls, array, RunWithValueInPlace<T...>{items[0]});
    else
        ListenerCallList_Walk(self->m_Calls, array, detail::RunWithoutArguments);
}

template <class... T> void SerializableEvent_AddListener(SerializableEvent<T...>* self, EventAction<T...>* action)
{
    // Each call wraps the delegate anew, so adding one delegate twice makes it run twice per
    // invocation.
    SerializableEventBase_AddCall(self, NewListenerCallFromDelegate<T...>(action));
}

// Matches by target and method and not by delegate identity, so a different delegate over the same
// pair removes the listener too. Stored listeners are not affected.
template <class... T> void SerializableEvent_RemoveListener(SerializableEvent<T...>* self, EventAction<T...>* action)
{
    QuarnReflectionMethod* method =
        action ? static_cast<QuarnReflectionMethod*>(quarn_method_reflection_object(action->method, nullptr)) : nullptr;
    SerializableEventBase_RemoveListener(self, action ? action->target : nullptr, method);
}

// The templates are defined in this source file, so other files can link only to the instances
// made here. Invoke is kept out of the macro because its parameter list repeats the arguments, and
// an empty list would leave a stray comma.
#define ORVEX_INSTANTIATE_EVENT(...)                                                                         \
    template SerializableEvent<__VA_ARGS__>* NewSerializableEvent<__VA_ARGS__>();                             \
    template void SerializableEvent_AddListener<__VA_ARGS__>(SerializableEvent<__VA_ARGS__>*,                 \
                                                             EventAction<__VA_ARGS__>*);                      \
    template void SerializableEvent_RemoveListener<__VA_ARGS__>(SerializableEvent<__VA_ARGS__>*,              \
                                                                EventAction<__VA_ARGS__>*);
ORVEX_LISTENER_CALL_INSTANCES(ORVEX_INSTANTIATE_EVENT)
#undef ORVEX_INSTANTIATE_EVENT
template void SerializableEvent_Invoke<>(SerializableEvent<>*);
template void SerializableEvent_Invoke<bool>(SerializableEvent<bool>*, bool);
template void SerializableEvent_Invoke<int32_t>(SerializableEvent<int32_t>*, int32_t);
template void SerializableEvent_Invoke<float>(SerializableEvent<float>*, float);
template void SerializableEvent_Invoke<EventObject>(SerializableEvent<EventObject>*, EventObject);
template void SerializableEvent_Invoke<Vector2>(SerializableEvent<Vector2>*, Vector2);
template void SerializableEvent_Invoke<Vector4>(SerializableEvent<Vector4>*, Vector4);

// The order follows the dependencies: the call, list and stored listener classes come first
// because the base has fields of those types, and the event instances come last because they name
// the base as their parent.
void DeclareSerializableEvents(QuarnImage* image)
{
    s_Separator.Declare();
    DeclareListenerCalls(image);
    DeclareListenerCallList(image);
    DeclarePersistentListeners(image);
    QuarnClass* methodInfo = quarn_corlib().methodInfoClass;
    // The two abstract methods have no C++ function to take a signature from, so their types are
    // written out. They must match the argument order of the virtual calls above: name then
    // target, and target then method.
    QuarnDeclareClass<SerializableEventBase>(image, "OrvexEngine.Events", "SerializableEventBase")
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable)
        .Interface(QuarnClassOf<ISerializationCallbackReceiver>)
        .Field("m_Calls", &SerializableEventBase::m_Calls, kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .Field("m_PersistentCalls", &SerializableEventBase::m_PersistentCalls, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_PersistentListeners");
                         })
        .Field("m_TypeName", &SerializableEventBase::m_TypeName, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CallsDirty", &SerializableEventBase::m_CallsDirty, kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .Abstract("FindMethod_Impl", QuarnTypeRefOfClass(methodInfo),
                  {QuarnTypeRefOfClass(quarn_corlib().stringClass), QuarnTypeRefOfClass(quarn_corlib().objectClass)},
                  kQuarnMethodFamily)
        .Abstract("GetDelegate", QuarnTypeRefOf<ListenerCallBase*>(),
                  {QuarnTypeRefOfClass(quarn_corlib().objectClass), QuarnTypeRefOfClass(methodInfo)},
                  kQuarnMethodFamily)
        .Virtual("OnBeforeSerialize", &SerializableEventBase_OnBeforeSerialize)
        .Virtual("OnAfterDeserialize", &SerializableEventBase_OnAfterDeserialize)
        .Virtual("ToString", &SerializableEventBase_ToString);
#define ORVEX_DECLARE_EVENT(...) DeclareEventInstance<__VA_ARGS__>(image);
    // Declares one event class for each argument list in the shared macro, the same lists that are
    // instantiated above.
    ORVEX_LISTENER_CALL_INSTANCES(ORVEX_DECLARE_EVENT)
#undef ORVEX_DECLARE_EVENT
}
} // namespace OrvexEngine::Events
