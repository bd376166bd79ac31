#pragma once
// The delegate types native code reaches through the engine's callback entry points, and
// the entry points' shared steps: class initialisation, read the field, return when null,
// invoke. A delegate over a native function pointer calls it with an array passed as the
// address of its first element.
#include <cstdint>
#include <type_traits>

#include "Platform/Quarn/QuarnAsyncCall.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// A class's static data once its static constructor has run; the address is kept, so the
/// entry points native code calls every frame do not ask the runtime each time.
template <class S, class C> S* ReadyStatics()
{
    static S* const s_Statics = [] {
        quarn_run_class_constructor(QuarnClassOf<C>);
        return QuarnStatics<S>(QuarnClassOf<C>);
    }();
    return s_Statics;
}

/// One callback delegate type per Tag; A are its Invoke parameters.
template <class Tag, class... A> struct EngineCallback : QuarnDelegate
{
};

namespace engine_callback_detail
{
template <class T> auto NativeArgument(T value)
{
    if constexpr (std::is_same_v<T, QuarnArray*>)
        return value ? static_cast<void*>(value->template Data<char>()) : nullptr;
    else
        return value;
}

template <class... A> void InvokePart(QuarnDelegate* part, A... args)
{
    if (part->method)
        return quarn_detail::InvokeDelegatePart<void, A...>(part, args...);
    using Native = void (*)(decltype(NativeArgument(args))...);
    reinterpret_cast<Native>(part->methodPointer)(NativeArgument(args)...);
}
} // namespace engine_callback_detail

/// Invoke: the combined parts in order; a null delegate raises the null-reference exception.
template <class Tag, class... A> void EngineCallback_Invoke(EngineCallback<Tag, A...>* self, A... args)
{
    if (!self)
        quarn_throw_null_reference();
    QuarnArray* list = self->invocationList;
    if (!list)
        return engine_callback_detail::InvokePart<A...>(self, args...);
    for (int32_t i = 0; i < list->length; ++i)
        engine_callback_detail::InvokePart<A...>(list->Data<QuarnDelegate*>()[i], args...);
}

template <class Tag, class... A>
QuarnAsyncResult* EngineCallback_BeginInvoke(EngineCallback<Tag, A...>* self, A... args, QuarnDelegate* callback,
                                             QuarnObject* state)
{
    return QuarnDelegateBeginInvoke(self, callback, state, args...);
}

template <class Tag, class... A> void EngineCallback_EndInvoke(EngineCallback<Tag, A...>* self, QuarnAsyncResult* result)
{
    quarn_delegate_end_invoke(self, result);
}

/// The entry points' steps 2 to 4 once the class is initialised: nothing for a null field.
template <class Tag, class... A> void FireEngineCallback(EngineCallback<Tag, A...>* field, A... args)
{
    if (field)
        EngineCallback_Invoke<Tag, A...>(field, args...);
}

/// A static event's add (remove false) or remove: the combination must be null or exactly
/// of the event's type, else the invalid-cast exception naming both classes.
QuarnDelegate* CombineEventHandler(QuarnClass* eventType, QuarnDelegate* current, QuarnDelegate* value, bool remove);

/// The marshalling stub of a type that cannot go to native code: "Cannot marshal type 'name'.".
[[noreturn]] void RaiseCannotMarshal(const char* typeName);

/// Declares the nested delegate type inside declaringClass.
template <class Tag, class... A>
QuarnClassBuilder DeclareEngineCallback(QuarnImage* image, QuarnClass* declaringClass, const char* namespaceName,
                                        const char* name)
{
    using D = EngineCallback<Tag, A...>;
    QuarnClassBuilder builder =
        QuarnDeclareClassRaw(image, namespaceName, name, &QuarnClassOf<D>, kQuarnShapeReference, sizeof(D));
    if (declaringClass)
        builder.DeclaringClass(declaringClass).Flags(kQuarnTypeNestedPublic | kQuarnTypeSealed);
    else
        builder.Flags(kQuarnTypePublic | kQuarnTypeSealed);
    builder.Parent(quarn_corlib().multicastDelegateClass)
        .Virtual("Invoke", &EngineCallback_Invoke<Tag, A...>)
        .Virtual("BeginInvoke", &EngineCallback_BeginInvoke<Tag, A...>)
        .Virtual("EndInvoke", &EngineCallback_EndInvoke<Tag, A...>);
    return builder;
}
} // namespace OrvexEngine
