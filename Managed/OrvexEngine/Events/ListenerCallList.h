#pragma once
// OrvexEngine.Events.ListenerCallList: the persistent and runtime calls of one event and the
// list an invocation walks, rebuilt after any change.
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::Events
{
struct ListenerCallList : QuarnObject
{
    QuarnList* m_PersistentCalls; ///< List<ListenerCallBase>
    QuarnList* m_RuntimeCalls;
    QuarnList* m_ExecutingCalls;
    bool m_NeedsUpdate;
    /// What the walk needs of each executing call (ExecutingEntry, as IntPtr runs), resolved
    /// when the executing list was built and valid while the list keeps the version it had then.
    QuarnArray* m_ExecutingEntries;
    int32_t m_ExecutingEntriesVersion;
};

namespace detail
{
/// One executing call as the walk sees it. A call of a plain ListenerCall class whose one
/// delegate has a body and a target binding can be run in place: its class, the body and the
/// target are kept, and an engine-object target is kept again to test that it is alive.
struct ExecutingEntry
{
    QuarnMethodPointer invoke;       ///< the call's Invoke override; null: the virtual call
    const QuarnMethod* invokeMethod; ///< the override, for the frame
    QuarnClass* directClass;         ///< the call's class when it can run in place, else null
    QuarnMethodPointer direct;       ///< the delegate's body, called with its target first
    QuarnObject* target;
    Object* liveTarget; ///< the target when it is an engine object, else null
};
static_assert(sizeof(ExecutingEntry) % sizeof(void*) == 0, "whole IntPtr elements per call");
constexpr int32_t kExecutingEntryWords = int32_t(sizeof(ExecutingEntry) / sizeof(void*));

/// Executing list := persistent calls then runtime calls, with their entries.
void RebuildExecuting(ListenerCallList* self);
/// The entries of the executing list as it is now, resolved again when it has changed.
const ExecutingEntry* CurrentEntries(ListenerCallList* self);

/// Allow-invoke, as the call's own Invoke tests it, from what the entry kept.
inline bool EntryAllowsInvoke(const ExecutingEntry& e)
{
    return !e.liveTarget || e.liveTarget->m_CachedPtr.value != nullptr;
}

/// A ListenerCall (no arguments) ignores what it is given: every walk can run one in place.
inline bool RunWithoutArguments(const ExecutingEntry& e)
{
    if (e.directClass != QuarnClassOf<ListenerCall<>>)
        return false;
    if (EntryAllowsInvoke(e))
        reinterpret_cast<void (*)(QuarnObject*)>(e.direct)(e.target);
    return true;
}
} // namespace detail

ListenerCallList* NewListenerCallList();
void ListenerCallList_AddPersistent(ListenerCallList* self, ListenerCallBase* call);
void ListenerCallList_AddListener(ListenerCallList* self, ListenerCallBase* call);
/// Every runtime call whose Find(target, method) holds, removed in one pass.
void ListenerCallList_RemoveListener(ListenerCallList* self, QuarnObject* target, QuarnReflectionMethod* method);
void ListenerCallList_ClearPersistent(ListenerCallList* self);

/// Invoke's walk: the executing list by index while below its current count (a listener may
/// change the list it runs in, and a nested invocation may rebuild it); a throwing call ends
/// it. runInPlace(entry) may run a call itself, exactly as the call's Invoke would with these
/// arguments, and says whether it did (never for an entry without a direct class); any other
/// call runs its Invoke override.
template <class RunInPlace>
inline void ListenerCallList_Walk(ListenerCallList* self, QuarnArray* args, RunInPlace runInPlace)
{
    if (self->m_NeedsUpdate)
        detail::RebuildExecuting(self);
    QuarnList* executing = self->m_ExecutingCalls;
    int32_t version = executing->version;
    const detail::ExecutingEntry* entries =
        __builtin_expect(version == self->m_ExecutingEntriesVersion, 1) ? self->m_ExecutingEntries->Data<detail::ExecutingEntry>()
                                                                        : detail::CurrentEntries(self);
    // One frame renamed for each call: calls follow one another at the same depth.
    QuarnStackFrame frame(nullptr);
    const QuarnMethod** frameMethod = frame.MethodSlot();
    for (int32_t i = 0; i < executing->size; ++i)
    {
        if (__builtin_expect(executing->version != version, 0))
        {
            // A nested invocation rebuilt the list: go on over what it holds now.
            version = executing->version;
            entries = detail::CurrentEntries(self);
        }
        const detail::ExecutingEntry& e = entries[i];
        *frameMethod = e.invokeMethod; // null when unresolved: the virtual call keeps its own
        if (runInPlace(e))
            continue;
        ListenerCallBase* call = executing->items->Data<ListenerCallBase*>()[i];
        if (__builtin_expect(e.invoke != nullptr, 1))
            reinterpret_cast<void (*)(ListenerCallBase*, QuarnArray*)>(e.invoke)(call, args);
        else
            ListenerCallBase_Invoke(call, args);
    }
}

/// The walk with any argument array.
void ListenerCallList_Invoke(ListenerCallList* self, QuarnArray* args);

void DeclareListenerCallList(QuarnImage* image);
} // namespace OrvexEngine::Events
