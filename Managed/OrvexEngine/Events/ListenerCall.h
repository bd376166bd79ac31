#pragma once
// OrvexEngine.Events.ListenerCallBase and its calls: one delegate each, invoked with an
// argument array. ListenerCall<T...> is a C++ template; the runtime knows the closed
// instances the assembly declares (see DeclareListenerCalls), named "ListenerCall`N".
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Vector2;
struct Vector4;
} // namespace OrvexEngine

namespace OrvexEngine::Events
{
/// EventAction and EventAction<T...>: delegate types; made from a native function pointer,
/// a call runs the pointer directly.
template <class... T> struct EventAction : QuarnDelegate
{
};
static_assert(sizeof(EventAction<>) == sizeof(QuarnDelegate), "delegates carry no fields of their own");

struct ListenerCallBase : QuarnObject
{
};

/// ListenerCall (no T) and ListenerCall<T0..T3>.
template <class... T> struct ListenerCall : ListenerCallBase
{
    EventAction<T...>* Delegate;
};

/// A one-argument call that always passes its stored value. The shared instance for
/// reference types also keeps the argument type a stored object must be assignable to.
template <class T> struct PresetArgumentCall : ListenerCall<T>
{
    QuarnArray* m_Arg1;
    QuarnObject* m_ArgumentType; ///< System.Type; reference instance only
};

namespace detail
{
extern std::atomic<int32_t> g_InvokeSlot; ///< -1 until first looked up
int32_t FindInvokeSlot();
} // namespace detail

/// Virtual slots of ListenerCallBase: Invoke(object[]) then Find(object, MethodInfo). Invoke
/// is the event's hot path: its slot is read without a guard.
inline void ListenerCallBase_Invoke(ListenerCallBase* self, QuarnArray* args)
{
    int32_t slot = detail::g_InvokeSlot.load(std::memory_order_relaxed);
    if (__builtin_expect(slot < 0, 0))
        slot = detail::FindInvokeSlot();
    quarn_call_virtual<void>(slot, self, args);
}
bool ListenerCallBase_Find(ListenerCallBase* self, QuarnObject* target, QuarnReflectionMethod* method);
/// Raises ArgumentNullException naming "target" or "theFunction" for a null one.
void ListenerCallBase_ctor(ListenerCallBase* self, QuarnObject* target, QuarnReflectionMethod* method);
/// True when the delegate's target is null or not an engine object, else when it is alive.
bool ListenerCallBase_AllowInvoke(QuarnDelegate* d);
/// The target as an engine object (whose liveness allow-invoke tests), or null when it is not one.
Object* ListenerCallBase_EngineObjectTarget(QuarnObject* target);
/// The held delegate of a call whose class is one of the plain ListenerCall instances (not a
/// preset-argument call nor any other subclass); null for any other call.
QuarnDelegate* ListenerCall_PlainDelegate(ListenerCallBase* call);

/// The delegate class of ListenerCall<T...> and the call classes; declared by DeclareListenerCalls.
template <class... T> QuarnClass* EventActionClass()
{
    return QuarnClassOf<EventAction<T...>>;
}

/// new ListenerCall<T...>(target, method): a delegate of its type over that method.
template <class... T> ListenerCall<T...>* NewListenerCall(QuarnObject* target, QuarnReflectionMethod* method);
/// new ListenerCall<T...>(delegate).
template <class... T> ListenerCall<T...>* NewListenerCallFromDelegate(EventAction<T...>* action);
/// new PresetArgumentCall<T>(target, method, value); for the reference instance argumentType is
/// the type a live engine object must be assignable to (null: System.Object).
template <class T>
PresetArgumentCall<T>* NewPresetArgumentCall(QuarnObject* target, QuarnReflectionMethod* method, QuarnObject* value,
                                             QuarnClass* argumentType = nullptr);

/// The one-argument instances: bool, int, float, references (one instance over Object),
/// Vector2 and Vector4; the two- to four-argument ones over one combination each.
using EventObject = QuarnObject*;
#define ORVEX_LISTENER_CALL_INSTANCES(X)                                                                     \
    X()                                                                                                      \
    X(bool)                                                                                                  \
    X(int32_t)                                                                                               \
    X(float)                                                                                                 \
    X(EventObject)                                                                                           \
    X(Vector2)                                                                                               \
    X(Vector4)                                                                                               \
    X(EventObject, EventObject)                                                                              \
    X(EventObject, EventObject, EventObject)                                                                 \
    X(EventObject, EventObject, EventObject, EventObject)
#define ORVEX_PRESET_ARGUMENT_INSTANCES(X) X(bool) X(int32_t) X(float) X(EventObject)

/// The class a generic instance is closed over: System.Object for the shared reference one.
template <class X> QuarnClass* EventArgumentClass()
{
    if constexpr (std::is_same_v<X, EventObject>)
        return quarn_corlib().objectClass;
    else
        return QuarnClassOf<X>;
}

void DeclareListenerCalls(QuarnImage* image);
} // namespace OrvexEngine::Events
