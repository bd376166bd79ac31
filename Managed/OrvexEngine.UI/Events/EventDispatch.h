#pragma once
// EventDispatch: the seventeen event functors, the receiver-list pool and the shared chain
// list that the dispatch operations use, and the record conversion each functor makes.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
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
} // namespace detail

/// CastEventData<R>: the record as R when it is one (or derives from one); otherwise the
/// argument error naming the record's type and R.
template <class R> R* CastEventData(EventRecord* record)
{
    if (__builtin_expect(!quarn_object_is_instance(record, QuarnClassOf<R>), 0))
        detail::RaiseWrongRecord(record, QuarnClassOf<R>);
    return static_cast<R*>(record);
}

/// The functor of a kind, created with the others on first use.
template <class I> EventFunctor<I>* EventDispatch_Functor()
{
    return static_cast<EventFunctor<I>*>(detail::FunctorOfKind(EventKindOf<I>::kNumber));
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

void DeclareEventDispatch(QuarnImage* image);
} // namespace OrvexEngine::UI
