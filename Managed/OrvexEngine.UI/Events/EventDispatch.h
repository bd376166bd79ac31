#pragma once
// EventDispatch: the seventeen event functors, the receiver-list pool and the shared chain
// list, the record conversion each functor makes, and the dispatch operations, one
// instance per receiver interface T:
//   DispatchEvent<T>       the event to every handler on one object
//   DispatchUpHierarchy<T> the same to the first object upwards that has handlers
//   FindEventHandler<T>    that object without sending anything
//   HandlesEventOf<T>, CollectEventHandlers<T>, AcceptsEvents<T>, GetOrAddComponent<T>
#include <cstdint>
#include <type_traits>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnDelegate.h"

namespace OrvexEngine::UI
{
/// EventFunctor<I>: a delegate (receiver, record) that calls I's operation on the receiver.
struct EventFunctorBase : QuarnDelegate
{
};
template <class I> struct EventFunctor : EventFunctorBase
{
};

namespace detail
{
[[noreturn]] void RaiseWrongRecord(EventRecord* record, QuarnClass* expected);
EventFunctorBase* FunctorOfKind(int32_t kind);

// The bodies the instances share; receiver is the interface class of T.
bool AcceptsEventsOf(QuarnClass* receiver, Component* component);
void CollectEventHandlersOf(QuarnClass* receiver, GameObject* go, QuarnList* results);
// One instance per receiver interface: the kind's own functor is called in place.
template <class T> bool DispatchEventOf(GameObject* target, EventRecord* data, EventFunctorBase* functor);
// The handlers a dispatch holds on its stack; more go through a pooled list.
constexpr int32_t kLocalHandlers = 8;
/// target's handlers of receiver, active and enabled now, into out when there is room; their
/// number (0 for a null or destroyed target).
int32_t SnapshotEventHandlersOf(QuarnClass* receiver, GameObject* target, QuarnBoundInterfaceCall* out,
                                int32_t capacity);

/// What a dispatch of one record through one functor decides once, however many objects and
/// handlers it reaches: the kind's own functor runs in place, through the operation found with
/// the handler, and the record is tested once.
struct PreparedDispatch
{
    QuarnClass* receiver;
    QuarnClass* recordClass; ///< null: the record goes through unchanged
    EventFunctorBase* functor;
    EventRecord* data;
    bool own, fits, inPlace;
};
template <class T> PreparedDispatch PrepareDispatch(EventRecord* data, EventFunctorBase* functor);

// The calls other than the in-place one, and objects with more handlers than the stack holds.
// They take the prepared values one by one: nothing of an inlined dispatch has its address
// taken, so its loop keeps them in registers.
void CallPreparedHandler(QuarnClass* receiver, bool own, QuarnClass* recordClass, bool fits,
                         EventFunctorBase* functor, QuarnObject* entry, const QuarnVirtualInvokeData& operation,
                         EventRecord* data);
bool DispatchPreparedCollected(QuarnClass* receiver, bool own, QuarnClass* recordClass, bool fits,
                               GameObject* target, EventRecord* data, EventFunctorBase* functor);

/// One handler, taken with its operation, called in place (the record already tested); an
/// error it raises is logged.
[[gnu::always_inline]] inline void CallTakenInPlace(const QuarnBoundInterfaceCall& call, EventRecord* data)
{
    const QuarnVirtualInvokeData& operation = call.operation;
    try
    {
        quarn_detail::CallEntry<void>(operation.methodPointer, operation.method, operation.method->unboxThis,
                                      call.receiver, data);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        Debug_LogException(e.GetException());
    }
}

/// The prepared dispatch to target's handlers, already taken: count of them in calls (when
/// there are more than kLocalHandlers they are collected again from target). An error of one
/// handler is logged and the next still runs. True when there was one.
[[gnu::always_inline]] inline bool DispatchTaken(const PreparedDispatch& p, GameObject* target,
                                                 const QuarnBoundInterfaceCall* calls, int32_t count)
{
    if (count == 0)
        return false;
    if (__builtin_expect(count > kLocalHandlers, 0))
        return DispatchPreparedCollected(p.receiver, p.own, p.recordClass, p.fits, target, p.data, p.functor);
    for (int32_t i = 0; i < count; ++i)
    {
        const QuarnVirtualInvokeData& operation = calls[i].operation;
        if (__builtin_expect(!p.inPlace || !operation.method, 0))
            CallPreparedHandler(p.receiver, p.own, p.recordClass, p.fits, p.functor, calls[i].receiver, operation,
                                p.data);
        else
            CallTakenInPlace(calls[i], p.data);
    }
    return true;
}
using DispatchFunction = bool (*)(GameObject*, EventRecord*, EventFunctorBase*);
GameObject* DispatchUpHierarchyOf(DispatchFunction dispatch, GameObject* root, EventRecord* data,
                                  EventFunctorBase* functor);
bool HandlesEventOfClass(QuarnClass* receiver, GameObject* go);
GameObject* FindEventHandlerOf(QuarnClass* receiver, GameObject* root);
} // namespace detail

/// CastEventData<R>: the record as R when it is one (or derives from one); otherwise the
/// argument error "Invalid event data type {0}, expected {1}." with the record's type and R.
template <class R> R* CastEventData(EventRecord* record)
{
    if (__builtin_expect(!quarn_object_is_instance(record, QuarnClassOf<R>), 0))
        detail::RaiseWrongRecord(record, QuarnClassOf<R>);
    return static_cast<R*>(record);
}

/// The functor of a kind, created with the others on first use.
template <class I> EventFunctor<I>* EventDispatch_Functor()
{
    // The statics' functor array holds each functor for the program: its address is kept.
    static EventFunctor<I>* const s_Functor =
        static_cast<EventFunctor<I>*>(detail::FunctorOfKind(EventKindOf<I>::kNumber));
    return s_Functor;
}
template <class T> detail::PreparedDispatch detail::PrepareDispatch(EventRecord* data, EventFunctorBase* functor)
{
    using R = typename EventKindOf<T>::Record;
    PreparedDispatch p;
    p.receiver = QuarnClassOf<T>;
    p.recordClass = std::is_same_v<R, SystemEventRecord> ? nullptr : QuarnClassOf<R>;
    p.functor = functor;
    p.data = data;
    p.own = functor && functor == EventDispatch_Functor<T>();
    p.fits = !p.recordClass ||
             (data && (data->klass == p.recordClass || quarn_object_is_instance(data, p.recordClass)));
    p.inPlace = p.own && p.fits;
    return p;
}

#define ORVEX_UI_FUNCTOR_ACCESSOR(number, iface, operation, record, stem)                                    \
    inline EventFunctor<iface>* EventDispatch_get_##stem##Functor()                                          \
    {                                                                                                        \
        return EventDispatch_Functor<iface>();                                                               \
    }
ORVEX_UI_EVENT_KINDS(ORVEX_UI_FUNCTOR_ACCESSOR)
#undef ORVEX_UI_FUNCTOR_ACCESSOR

/// Calls the functor: raises what the conversion or the receiver raises.
inline void EventFunctor_Invoke(EventFunctorBase* functor, QuarnObject* receiver, EventRecord* record)
{
    QuarnDelegateInvoke<void>(functor, receiver, record);
}

/// The pool of receiver lists (List<IEventReceiver>), emptied when released.
RecyclePoolBase* EventDispatch_ReceiverListPool();
/// The one chain list of transforms that hierarchy dispatch refills on every call.
QuarnList* EventDispatch_ChainList();

/// Clears chain; for a root that is not null, appends its transform and then each parent
/// up to the top of the hierarchy.
void BuildEventChain(GameObject* root, QuarnList* chain);

/// AcceptsEvents<T>: the component implements T and, when it is a behaviour, is active and
/// enabled.
template <class T> bool AcceptsEvents(Component* component)
{
    return detail::AcceptsEventsOf(QuarnClassOf<T>, component);
}

/// CollectEventHandlers<T>: appends go's components that accept T, in component order; none
/// for a null or inactive object. A null results raises the argument error.
template <class T> void CollectEventHandlers(GameObject* go, QuarnList* results)
{
    detail::CollectEventHandlersOf(QuarnClassOf<T>, go, results);
}

/// DispatchEvent<T>: calls functor on each handler of target, collected before the first
/// call; an error of one handler is logged and the next still runs. True when there was one.
template <class T> bool DispatchEvent(GameObject* target, EventRecord* data, EventFunctor<T>* functor)
{
    return detail::DispatchEventOf<T>(target, data, functor);
}

/// DispatchUpHierarchy<T>: DispatchEvent on root and then each parent until one had
/// handlers; that object, or null.
template <class T> GameObject* DispatchUpHierarchy(GameObject* root, EventRecord* data, EventFunctor<T>* functor)
{
    return detail::DispatchUpHierarchyOf(&detail::DispatchEventOf<T>, root, data, functor);
}

/// HandlesEventOf<T>: go has at least one handler of T.
template <class T> bool HandlesEventOf(GameObject* go)
{
    return detail::HandlesEventOfClass(QuarnClassOf<T>, go);
}

/// FindEventHandler<T>: the first object from root upwards that has a handler of T, or null.
template <class T> GameObject* FindEventHandler(GameObject* root)
{
    return detail::FindEventHandlerOf(QuarnClassOf<T>, root);
}

/// GetOrAddComponent<T>: go's T (a destroyed one counts as none), else a new one added.
template <class T> T* GetOrAddComponent(GameObject* go)
{
    T* component = GameObject_GetComponent<T>(go);
    if (!Object_op_Implicit(component))
        component = GameObject_AddComponent<T>(go);
    return component;
}

void DeclareEventDispatch(QuarnImage* image);
} // namespace OrvexEngine::UI
