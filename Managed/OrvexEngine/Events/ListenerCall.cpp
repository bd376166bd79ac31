/*
 * Runs one listener delegate from an object array: arguments are checked against the parameter
 * types, unboxed and passed on, and the call is dropped silently when the delegate's target is a
 * destroyed engine object. ListenerCall_Invoke tries a short route for a single boxed value and
 * falls back to ListenerCall_InvokeChecked; a preset call runs the same code with its own stored
 * array. The factories allocate a call and then run its constructor function. DeclareListenerCalls
 * has to come first, since the factories and slot lookups read the class pointers it registers.
 */
#include "Managed/OrvexEngine/Events/ListenerCall.h"

#include <string>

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
QuarnStringLiteral s_WrongType("Passed argument of type {0} where {1} is expected.");
constexpr const char* kWrongCount = "Passed argument count does not match the listener's parameter count.";

int32_t FindSlot()
{
    static const int32_t s_Slot = quarn_virtual_slot(QuarnClassOf<ListenerCallBase>, "Find", 2);
    return s_Slot;
}

[[noreturn]] void RaiseArgumentNull(const char* paramName)
{
    QuarnException* e = quarn_exception_from_name(quarn_corlib_image(), "System", "ArgumentNullException",
                                                  "Value cannot be null.");
    static_cast<QuarnArgumentException*>(e)->paramName = quarn_string_new(paramName);
    quarn_raise_exception(e);
}

QuarnString* ClassText(QuarnClass* klass)
{
    char* name = quarn_type_name(quarn_class_type(klass));
    QuarnString* text = quarn_string_new(name ? name : "");
    quarn_free(name);
    return text;
}

/// The class an argument must be an instance of. The shared reference instance asks the
/// delegate's method, so a call over a Transform parameter still refuses a string.
template <class T> QuarnClass* ParameterClass(QuarnDelegate* d, uint32_t index)
{
    if constexpr (std::is_same_v<T, EventObject>)
    {
        // The declared parameter type can be read only when the delegate has a method with a
        // parameter at this index; otherwise the check widens to System.Object.
        if (d && d->method && index < quarn_method_param_count(d->method))
            if (QuarnClass* k = quarn_class_from_type(quarn_method_param_type(d->method, index)))
                return k;
        return quarn_corlib().objectClass;
    }
    else
        return QuarnClassOf<T>;
}

/// The cast before the call: a value-type parameter takes a boxed value of exactly its type
/// (else invalid cast; null raises null reference).
template <class T> T ArgumentAs(QuarnObject* argument)
{
    if constexpr (std::is_same_v<T, EventObject>)
        return argument;
    else
    {
        // The exact box is the common case; anything else takes the checked path and raises.
        if (__builtin_expect(argument && argument->klass == QuarnClassOf<T>, 1))
            return *reinterpret_cast<T*>(reinterpret_cast<char*>(argument) + sizeof(QuarnObject));
        return *static_cast<T*>(quarn_object_unbox_checked(argument, QuarnClassOf<T>));
    }
}

// Raises an argument exception for a null array, a wrong length or an argument of the wrong class,
// in that order. After it returns, the array can be indexed up to the number of parameters. A null
// element passes here for value types too; ArgumentAs is what raises for it.
template <class... T> void CheckArguments(QuarnDelegate* d, QuarnArray* args)
{
    constexpr int32_t kCount = int32_t(sizeof...(T));
    if (!args || args->length != kCount)
        quarn_raise_exception(quarn_argument_exception(nullptr, kWrongCount));
    uint32_t index = 0;
    // Elements of a braced list are evaluated left to right, so index++ is well defined: for three
    // parameters the classes are looked up for 0, 1 and 2 in order.
    QuarnClass* const expected[] = {ParameterClass<T>(d, index++)...};
    QuarnObject** items = args->Data<QuarnObject*>();
    for (int32_t i = 0; i < kCount; ++i)
    {
        QuarnObject* argument = items[i];
        if (!argument || argument->klass == expected[i] || quarn_object_is_instance(argument, expected[i]))
            continue;
        QuarnArray* parts = quarn_array_new(quarn_corlib().objectClass, 2);
        parts->Data<QuarnObject*>()[0] = ClassText(quarn_object_class(argument));
        parts->Data<QuarnObject*>()[1] = ClassText(expected[i]);
        char* message = quarn_string_to_utf8(quarn_string_format(s_WrongType.Get(), parts));
        QuarnException* e = quarn_argument_exception(nullptr, message);
        // The message is freed before the raise because control does not come back from it.
        quarn_free(message);
        quarn_raise_exception(e);
    }
}

/// A delegate's Invoke, with a single delegate called in place: a call made from a listener
/// holds one. Combined and null delegates take the general path and its exceptions.
template <class... A> inline void InvokeDelegate(QuarnDelegate* d, A... args)
{
    if (__builtin_expect(d && !d->invocationList, 1))
        quarn_detail::InvokeDelegatePart<void, A...>(d, args...);
    else
        QuarnDelegateInvoke<void, A...>(d, args...);
}

template <class... T, size_t... I>
void CallWith(QuarnDelegate* d, QuarnObject** items, std::index_sequence<I...>)
{
    InvokeDelegate<T...>(d, ArgumentAs<T>(items[I])...);
}

// ---- The virtual operations of each call class --------------------------------------------

/// Every call's path: the argument checks and their exceptions.
template <class... T> __attribute__((noinline)) void ListenerCall_InvokeChecked(ListenerCall<T...>* self, QuarnArray* args)
{
    QuarnDelegate* d = self->Delegate;
    if constexpr (sizeof...(T) == 0)
    {
        (void)args;
        // A call without parameters ignores the array, whatever its length, and accepts null for
        // it.
        if (ListenerCallBase_AllowInvoke(d))
            InvokeDelegate<>(d);
    }
    else
    {
        // The checks run before the liveness test, so an argument of the wrong class raises even
        // when the target has been destroyed and the listener would not have run.
        CheckArguments<T...>(d, args);
        if (ListenerCallBase_AllowInvoke(d))
            CallWith<T...>(d, args->Data<QuarnObject*>(), std::index_sequence_for<T...>{});
    }
}

// Takes the short route only for one value-type parameter. The shared reference instance has to
// ask the method for its parameter class and so goes to the checked path, as do calls with zero or
// several parameters.
template <class... T> void ListenerCall_Invoke(ListenerCall<T...>* self, QuarnArray* args)
{
    if constexpr (sizeof...(T) == 1 && (!std::is_same_v<T, EventObject> && ...))
    {
        // A value in a box of exactly its type, as an event stores it, needs neither the
        // parameter check nor the checked unbox.
        QuarnObject* argument = args && args->length == 1 ? args->Data<QuarnObject*>()[0] : nullptr;
        // For ListenerCall<int32_t>, an array holding a boxed 7 matches and the 7 is read from
        // just behind the object header. A boxed float, a null element or an array of two leaves
        // this test false and is judged by the checked path.
        if (__builtin_expect(argument && ((argument->klass == QuarnClassOf<T>) && ...), 1))
        {
            QuarnDelegate* d = self->Delegate;
            if (ListenerCallBase_AllowInvoke(d))
                InvokeDelegate<T...>(d, *reinterpret_cast<T*>(reinterpret_cast<char*>(argument) + sizeof(QuarnObject))...);
            return;
        }
    }
    ListenerCall_InvokeChecked<T...>(self, args);
}

// Compares the target by identity and the method by its native handle, not by the reflection
// object, so two reflection objects for one method match alike. A null method or a call without a
// delegate gives false, while a null target matches a delegate whose target is null.
template <class... T>
bool ListenerCall_Find(ListenerCall<T...>* self, QuarnObject* target, QuarnReflectionMethod* method)
{
    QuarnDelegate* d = self->Delegate;
    return d && d->target == target && method && d->method == method->method;
}

template <class... T> void ListenerCall_ctor(ListenerCall<T...>* self, QuarnObject* target, QuarnReflectionMethod* method)
{
    // The null checks must come first, since the next line reads method->method.
    ListenerCallBase_ctor(self, target, method);
    QuarnDelegate* d = quarn_delegate_new(EventActionClass<T...>(), target, method->method);
    self->Delegate = static_cast<EventAction<T...>*>(quarn_delegate_combine(self->Delegate, d));
}

// Unlike the other constructor, this one does not run ListenerCallBase_ctor, so a delegate over a
// static method, which has no target, is accepted.
template <class... T> void ListenerCall_ctorDelegate(ListenerCall<T...>* self, EventAction<T...>* action)
{
    self->Delegate = static_cast<EventAction<T...>*>(quarn_delegate_combine(self->Delegate, action));
}

// The array given by the caller is ignored. ListenerCall_Invoke<T> is called directly and not
// through the virtual slot, which would lead back to this function.
template <class T> void PresetArgumentCall_Invoke(PresetArgumentCall<T>* self, QuarnArray*)
{
    ListenerCall_Invoke<T>(self, self->m_Arg1);
}

template <class T>
void PresetArgumentCall_ctor(PresetArgumentCall<T>* self, QuarnObject* target, QuarnReflectionMethod* method,
                             QuarnObject* value)
{
    self->m_Arg1 = quarn_array_new(quarn_corlib().objectClass, 1);
    ListenerCall_ctor<T>(self, target, method);
    // The value is stored unchecked; a wrong type shows up only when the call is invoked and the
    // argument checks see it.
    self->m_Arg1->template Data<QuarnObject*>()[0] = value;
}

// ---- The delegate types' members ----------------------------------------------------------

template <class... T> void EventAction_Invoke(EventAction<T...>* self, T... args)
{
    QuarnDelegateInvoke<void, T...>(self, args...);
}

template <class... T>
QuarnAsyncResult* EventAction_BeginInvoke(EventAction<T...>* self, T... args, QuarnDelegate* callback,
                                          QuarnObject* state)
{
    return QuarnDelegateBeginInvoke(self, callback, state, args...);
}

template <class... T> void EventAction_EndInvoke(EventAction<T...>* self, QuarnAsyncResult* result)
{
    quarn_delegate_end_invoke(self, result);
}

// ---- Declarations -------------------------------------------------------------------------

const char* const kEventActionNames[] = {"EventAction", "EventAction`1", "EventAction`2", "EventAction`3",
                                         "EventAction`4"};
const char* const kListenerCallNames[] = {"ListenerCall", "ListenerCall`1", "ListenerCall`2", "ListenerCall`3",
                                          "ListenerCall`4"};

// The open generic classes for one argument count, shared by the closed instances with that count.
// They start null and are filled by the first such instance declared.
template <size_t N> struct Definitions
{
    static inline QuarnClass* action = nullptr;
    static inline QuarnClass* call = nullptr;
};
template <size_t N> struct DefinitionTag
{
};
template <size_t N> struct ActionDefinitionTag
{
};

// Declares one delegate class and the call class that holds it. The delegate comes first because
// the call's Delegate field names its class.
template <class... T> void DeclareCallInstance(QuarnImage* image)
{
    constexpr size_t N = sizeof...(T);
    QuarnClassBuilder action = QuarnDeclareClassRaw(image, "OrvexEngine.Events", kEventActionNames[N],
                                                    &QuarnClassOf<EventAction<T...>>, kQuarnShapeReference,
                                                    sizeof(EventAction<T...>));
    action.Parent(quarn_corlib().multicastDelegateClass)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Virtual("Invoke", &EventAction_Invoke<T...>)
        .Virtual("BeginInvoke", &EventAction_BeginInvoke<T...>)
        .Virtual("EndInvoke", &EventAction_EndInvoke<T...>);
    QuarnClassBuilder call = QuarnDeclareClass<ListenerCall<T...>>(image, "OrvexEngine.Events", kListenerCallNames[N]);
    call.Parent(QuarnClassOf<ListenerCallBase>);
    if constexpr (N > 0)
    {
        // bool is the first one-argument instance in the list, so it creates the definitions for
        // count 1; int32_t, float and the other one-argument instances find them set and only
        // attach to them. The instance without arguments is not generic and skips this.
        if (!Definitions<N>::action)
        {
            Definitions<N>::action =
                QuarnDeclareClassRaw(image, "OrvexEngine.Events", kEventActionNames[N],
                                     &QuarnClassOf<ActionDefinitionTag<N>>, kQuarnShapeReference,
                                     sizeof(QuarnDelegate))
                    .Parent(quarn_corlib().multicastDelegateClass)
                    .GenericDefinition();
            Definitions<N>::call = QuarnDeclareClassRaw(image, "OrvexEngine.Events", kListenerCallNames[N],
                                                        &QuarnClassOf<DefinitionTag<N>>, kQuarnShapeReference,
                                                        sizeof(ListenerCall<T...>))
                                       .Parent(QuarnClassOf<ListenerCallBase>)
                                       .GenericDefinition();
        }
        action.Inflated(Definitions<N>::action, {EventArgumentClass<T>()...});
        call.Inflated(Definitions<N>::call, {EventArgumentClass<T>()...});
    }
    call.Field("Delegate", QUARN_OFFSETOF(ListenerCall<T...>, Delegate), QuarnTypeRefOfClass(QuarnClassOf<EventAction<T...>>),
               kQuarnFieldPrivate)
        .Method(".ctor", &ListenerCall_ctor<T...>)
        .Method(".ctor", &ListenerCall_ctorDelegate<T...>)
        .Virtual("Invoke", &ListenerCall_Invoke<T...>)
        .Virtual("Find", &ListenerCall_Find<T...>);
}

struct PresetDefinitionTag
{
};
QuarnClass* s_PresetDefinition = nullptr;

// The parent is the ListenerCall instance over the same T, so a type in the preset list must also
// be in the listener call list and be declared earlier.
template <class T> void DeclarePresetInstance(QuarnImage* image)
{
    QuarnDeclareClass<PresetArgumentCall<T>>(image, "OrvexEngine.Events", "PresetArgumentCall`1")
        .Inflated(s_PresetDefinition, {EventArgumentClass<T>()})
        .Parent(QuarnClassOf<ListenerCall<T>>)
        .Field("m_Arg1", QUARN_OFFSETOF(PresetArgumentCall<T>, m_Arg1),
               QuarnTypeRefOfClass(quarn_array_class(quarn_corlib().objectClass, 1)), kQuarnFieldPrivate)
        .Field("m_ArgumentType", QUARN_OFFSETOF(PresetArgumentCall<T>, m_ArgumentType),
               QuarnTypeRefOfClass(quarn_corlib().typeClass), kQuarnFieldPrivate)
        .Method(".ctor", &PresetArgumentCall_ctor<T>)
        .Virtual("Invoke", &PresetArgumentCall_Invoke<T>);
}

} // namespace

// ---- ListenerCallBase ---------------------------------------------------------------------

namespace detail
{
// Relaxed access is enough because the slot number is all that is shared: threads that race on the
// first lookup find the same value and store it again.
std::atomic<int32_t> g_InvokeSlot{-1};

int32_t FindInvokeSlot()
{
    const int32_t slot = quarn_virtual_slot(QuarnClassOf<ListenerCallBase>, "Invoke", 1);
    g_InvokeSlot.store(slot, std::memory_order_relaxed);
    return slot;
}
} // namespace detail

bool ListenerCallBase_Find(ListenerCallBase* self, QuarnObject* target, QuarnReflectionMethod* method)
{
    return quarn_call_virtual<bool>(FindSlot(), self, target, method);
}

// Stores nothing; it only checks. The target is tested first, so with both null the exception
// names the target.
void ListenerCallBase_ctor(ListenerCallBase*, QuarnObject* target, QuarnReflectionMethod* method)
{
    if (!target)
        RaiseArgumentNull("target");
    if (!method)
        RaiseArgumentNull("theFunction");
}

Object* ListenerCallBase_EngineObjectTarget(QuarnObject* target)
{
    for (QuarnClass* k = target ? target->klass : nullptr; k; k = k->parent)
        if (k == QuarnClassOf<Object>)
            return static_cast<Object*>(target);
    return nullptr;
}

// A null delegate is allowed, so that the invoke which follows raises for it instead of the call
// vanishing silently.
bool ListenerCallBase_AllowInvoke(QuarnDelegate* d)
{
    // An engine object is not equal to null exactly while its native object lives.
    Object* object = ListenerCallBase_EngineObjectTarget(d ? d->target : nullptr);
    return !object || object->m_CachedPtr.value != nullptr;
}

// Matches the exact class only. A PresetArgumentCall<bool> derives from ListenerCall<bool>, yet
// its stored argument would be lost if a caller ran the bare delegate, so it must yield null.
QuarnDelegate* ListenerCall_PlainDelegate(ListenerCallBase* call)
{
    QuarnClass* k = call ? call->klass : nullptr;
#define ORVEX_PLAIN_DELEGATE(...)                                                                            \
    if (k == QuarnClassOf<ListenerCall<__VA_ARGS__>>)                                                       \
        return static_cast<ListenerCall<__VA_ARGS__>*>(call)->Delegate;
    ORVEX_LISTENER_CALL_INSTANCES(ORVEX_PLAIN_DELEGATE)
#undef ORVEX_PLAIN_DELEGATE
    return nullptr;
}

// ---- Factories ----------------------------------------------------------------------------

template <class... T> ListenerCall<T...>* NewListenerCall(QuarnObject* target, QuarnReflectionMethod* method)
{
    auto* call = static_cast<ListenerCall<T...>*>(quarn_object_new(QuarnClassOf<ListenerCall<T...>>));
    ListenerCall_ctor<T...>(call, target, method);
    return call;
}

template <class... T> ListenerCall<T...>* NewListenerCallFromDelegate(EventAction<T...>* action)
{
    auto* call = static_cast<ListenerCall<T...>*>(quarn_object_new(QuarnClassOf<ListenerCall<T...>>));
    ListenerCall_ctorDelegate<T...>(call, action);
    return call;
}

template <class T>
PresetArgumentCall<T>* NewPresetArgumentCall(QuarnObject* target, QuarnReflectionMethod* method, QuarnObject* value,
                                             QuarnClass* argumentType)
{
    auto* call = static_cast<PresetArgumentCall<T>*>(quarn_object_new(QuarnClassOf<PresetArgumentCall<T>>));
    if constexpr (std::is_same_v<T, EventObject>)
    {
        // A live engine object the listener's method cannot take is passed as null.
        QuarnClass* type = argumentType ? argumentType : quarn_corlib().objectClass;
        call->m_ArgumentType = quarn_class_reflection_object(type);
        // A live engine object stored for a method that takes a string is replaced by null, and
        // the listener can still run. A plain managed object of the wrong type, or a destroyed
        // engine object, is left alone here and meets the type check at invocation.
        if (value && quarn_object_is_instance(value, QuarnClassOf<Object>) &&
            !Object_CompareObjects(static_cast<Object*>(value), nullptr) && !quarn_object_is_instance(value, type))
            value = nullptr;
    }
    PresetArgumentCall_ctor<T>(call, target, method, value);
    return call;
}

// The template bodies live in this source, so other sources can link only against the instances
// generated here. A new parameter combination goes into the list macro, which also feeds the
// declarations and ListenerCall_PlainDelegate.
#define ORVEX_INSTANTIATE_CALLS(...)                                                                         \
    template ListenerCall<__VA_ARGS__>* NewListenerCall<__VA_ARGS__>(QuarnObject*, QuarnReflectionMethod*);    \
    template ListenerCall<__VA_ARGS__>* NewListenerCallFromDelegate<__VA_ARGS__>(EventAction<__VA_ARGS__>*);
ORVEX_LISTENER_CALL_INSTANCES(ORVEX_INSTANTIATE_CALLS)
#undef ORVEX_INSTANTIATE_CALLS
#define ORVEX_INSTANTIATE_PRESET(T)                                                                          \
    template PresetArgumentCall<T>* NewPresetArgumentCall<T>(QuarnObject*, QuarnReflectionMethod*, QuarnObject*, \
                                                             QuarnClass*);
ORVEX_PRESET_ARGUMENT_INSTANCES(ORVEX_INSTANTIATE_PRESET)
#undef ORVEX_INSTANTIATE_PRESET

void DeclareListenerCalls(QuarnImage* image)
{
    s_WrongType.Declare();
    // The base is declared first because the calls name it as their parent and both slot lookups
    // start from it. The instances override Invoke and Find by name, so the names must stay the
    // same in both places.
    QuarnDeclareClass<ListenerCallBase>(image, "OrvexEngine.Events", "ListenerCallBase")
        .Flags(kQuarnTypeAbstract)
        .Abstract("Invoke", QuarnTypeRefOf<void>(), {QuarnTypeRefOfClass(quarn_array_class(quarn_corlib().objectClass, 1))})
        .Abstract("Find", QuarnTypeRefOf<bool>(),
                  {QuarnTypeRefOfClass(quarn_corlib().objectClass), QuarnTypeRefOfClass(quarn_corlib().methodInfoClass)});
#define ORVEX_DECLARE_CALL(...) DeclareCallInstance<__VA_ARGS__>(image);
    // The listener calls precede the presets, whose parents they are.
    ORVEX_LISTENER_CALL_INSTANCES(ORVEX_DECLARE_CALL)
#undef ORVEX_DECLARE_CALL
    s_PresetDefinition = QuarnDeclareClassRaw(image, "OrvexEngine.Events", "PresetArgumentCall`1",
                                              &QuarnClassOf<PresetDefinitionTag>, kQuarnShapeReference,
                                              sizeof(PresetArgumentCall<EventObject>))
                             .GenericDefinition();
#define ORVEX_DECLARE_PRESET(T) DeclarePresetInstance<T>(image);
    ORVEX_PRESET_ARGUMENT_INSTANCES(ORVEX_DECLARE_PRESET)
#undef ORVEX_DECLARE_PRESET
}
} // namespace OrvexEngine::Events
