/*
 * Holds a set of listener calls and prepares them for fast repeated invoking. Persistent and
 * runtime calls sit in separate lists, and RebuildExecuting joins them into a third. Adding,
 * removing or clearing only sets m_NeedsUpdate, so several changes in a row can share one rebuild.
 * CurrentEntries keeps a parallel array of looked-up call pointers, tied to the joined list by its
 * version number, and refills it only when that version no longer matches.
 */
#include "Managed/OrvexEngine/Events/ListenerCallList.h"

#include <algorithm>
#include <vector>

namespace OrvexEngine::Events
{
namespace
{
QuarnClass* CallListClass()
{
    return quarn_list_class(QuarnClassOf<ListenerCallBase>);
}

void ListenerCallList_ctor(ListenerCallList* self)
{
    self->m_PersistentCalls = quarn_list_new(CallListClass(), 0);
    self->m_RuntimeCalls = quarn_list_new(CallListClass(), 0);
    self->m_ExecutingCalls = quarn_list_new(CallListClass(), 0);
    self->m_NeedsUpdate = true;
    self->m_ExecutingEntriesVersion = -1; // no entries yet
}

void AppendAll(QuarnList* to, QuarnList* from)
{
    for (int32_t i = 0, n = quarn_list_count(from); i < n; ++i)
        QuarnListAdd(to, QuarnListGet<ListenerCallBase*>(from, i));
}

int32_t InvokeSlot()
{
    const int32_t slot = detail::g_InvokeSlot.load(std::memory_order_relaxed);
    return slot >= 0 ? slot : detail::FindInvokeSlot();
}

/// What the walk needs of one call, looked up once per build of the list rather than at every
/// call; a call whose class cannot answer yet is left to the virtual call.
detail::ExecutingEntry ResolveEntry(ListenerCallBase* call, int32_t slot)
{
    detail::ExecutingEntry entry{};
    QuarnClass* k = call ? call->klass : nullptr;
    // A class still being set up has no slot table to rely on, so its entry stays zeroed. The
    // unsigned comparison also rejects a negative slot: -1 turns into 4294967295, which is above
    // the slot count.
    if (!k || !k->setupDone.load(std::memory_order_acquire) || uint32_t(slot) >= uint32_t(k->virtualSlotCount))
        return entry;
    const QuarnVirtualCallEntry& e = k->virtualCalls[size_t(slot)];
    if (e.unboxThis)
        return entry;
    entry.invoke = e.methodPointer;
    entry.invokeMethod = e.method;
    // A delegate never changes once made, nor does a call's delegate once constructed.
    QuarnDelegate* d = ListenerCall_PlainDelegate(call);
    // The direct fields are filled only for one uncombined delegate of the call-target kind. A
    // preset call gives a null d here and keeps just the two invoke fields.
    if (d && !d->invocationList && d->methodPointer && d->callKind == kQuarnDelegateCallTarget)
    {
        entry.directClass = k;
        entry.direct = d->methodPointer;
        entry.target = d->target;
        // The object is kept, not its state, because it can be destroyed after this entry is
        // built.
        entry.liveTarget = ListenerCallBase_EngineObjectTarget(d->target);
    }
    return entry;
}
} // namespace

ListenerCallList* NewListenerCallList()
{
    auto* list = static_cast<ListenerCallList*>(quarn_object_new(QuarnClassOf<ListenerCallList>));
    ListenerCallList_ctor(list);
    return list;
}

void ListenerCallList_AddPersistent(ListenerCallList* self, ListenerCallBase* call)
{
    QuarnListAdd(self->m_PersistentCalls, call);
    self->m_NeedsUpdate = true;
}

void ListenerCallList_AddListener(ListenerCallList* self, ListenerCallBase* call)
{
    QuarnListAdd(self->m_RuntimeCalls, call);
    self->m_NeedsUpdate = true;
}

void ListenerCallList_RemoveListener(ListenerCallList* self, QuarnObject* target, QuarnReflectionMethod* method)
{
    QuarnList* runtime = self->m_RuntimeCalls;
    std::vector<ListenerCallBase*> found;
    for (int32_t i = 0, n = quarn_list_count(runtime); i < n; ++i)
    {
        ListenerCallBase* call = QuarnListGet<ListenerCallBase*>(runtime, i);
        if (ListenerCallBase_Find(call, target, method))
            found.push_back(call);
    }
    // One pass keeps the order of what stays (RemoveAll over the collected calls).
    int32_t kept = 0;
    // With A, B, C, D where A and C match, B is written to slot 0 and D to slot 1, kept ends at 2
    // and the two leftover slots are removed from the back. Writing in place works because kept
    // never passes i.
    for (int32_t i = 0, n = quarn_list_count(runtime); i < n; ++i)
    {
        ListenerCallBase* call = QuarnListGet<ListenerCallBase*>(runtime, i);
        if (std::find(found.begin(), found.end(), call) == found.end())
            QuarnListSet(runtime, kept++, call);
    }
    while (quarn_list_count(runtime) > kept)
        quarn_list_remove_at(runtime, quarn_list_count(runtime) - 1);
    self->m_NeedsUpdate = true;
}

void ListenerCallList_ClearPersistent(ListenerCallList* self)
{
    quarn_list_clear(self->m_PersistentCalls);
    self->m_NeedsUpdate = true;
}

namespace detail
{
void RebuildExecuting(ListenerCallList* self)
{
    QuarnList* executing = self->m_ExecutingCalls;
    quarn_list_clear(executing);
    // Persistent calls go first, so they come before runtime ones regardless of the order in which
    // they were added.
    AppendAll(executing, self->m_PersistentCalls);
    AppendAll(executing, self->m_RuntimeCalls);
    self->m_NeedsUpdate = false;
    CurrentEntries(self);
}

const ExecutingEntry* CurrentEntries(ListenerCallList* self)
{
    QuarnList* executing = self->m_ExecutingCalls;
    if (self->m_ExecutingEntries && self->m_ExecutingEntriesVersion == executing->version)
        return self->m_ExecutingEntries->Data<ExecutingEntry>();
    const int32_t count = executing->size;
    // The array is replaced only when too short. After a drop from 5 calls to 3 it is reused and
    // its last two entries are stale, so readers must go by the list's size and not the array's
    // length.
    if (!self->m_ExecutingEntries || self->m_ExecutingEntries->length < kExecutingEntryWords * count)
        self->m_ExecutingEntries = quarn_array_new(quarn_corlib().intPtrClass, kExecutingEntryWords * count);
    ExecutingEntry* entries = self->m_ExecutingEntries->Data<ExecutingEntry>();
    const int32_t slot = InvokeSlot();
    for (int32_t i = 0; i < count; ++i)
        entries[i] = ResolveEntry(executing->items->Data<ListenerCallBase*>()[i], slot);
    // Recorded once the entries are filled, which marks them as current for later calls.
    self->m_ExecutingEntriesVersion = executing->version;
    return entries;
}
} // namespace detail

void ListenerCallList_Invoke(ListenerCallList* self, QuarnArray* args)
{
    ListenerCallList_Walk(self, args, detail::RunWithoutArguments);
}

void DeclareListenerCallList(QuarnImage* image)
{
    // Needs the class of ListenerCallBase, so DeclareListenerCalls has to run before this.
    QuarnClass* list = CallListClass();
    QuarnDeclareClass<ListenerCallList>(image, "OrvexEngine.Events", "ListenerCallList")
        .Field("m_PersistentCalls", QUARN_OFFSETOF(ListenerCallList, m_PersistentCalls), QuarnTypeRefOfClass(list),
               kQuarnFieldPrivate)
        .Field("m_RuntimeCalls", QUARN_OFFSETOF(ListenerCallList, m_RuntimeCalls), QuarnTypeRefOfClass(list),
               kQuarnFieldPrivate)
        .Field("m_ExecutingCalls", QUARN_OFFSETOF(ListenerCallList, m_ExecutingCalls), QuarnTypeRefOfClass(list),
               kQuarnFieldPrivate)
        .Field("m_NeedsUpdate", &ListenerCallList::m_NeedsUpdate, kQuarnFieldPrivate)
        .Field("m_ExecutingEntries", QUARN_OFFSETOF(ListenerCallList, m_ExecutingEntries),
               QuarnTypeRefOfClass(quarn_array_class(quarn_corlib().intPtrClass, 1)), kQuarnFieldPrivate)
        .Field("m_ExecutingEntriesVersion", &ListenerCallList::m_ExecutingEntriesVersion, kQuarnFieldPrivate)
        .Method(".ctor", &ListenerCallList_ctor);
}
} // namespace OrvexEngine::Events
