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
    /// Each executing call's Invoke (function, method; IntPtr pairs), resolved when the
    /// executing list was built and valid while the list keeps the version it had then.
    QuarnArray* m_ExecutingEntries;
    int32_t m_ExecutingEntriesVersion;
};

ListenerCallList* NewListenerCallList();
void ListenerCallList_AddPersistent(ListenerCallList* self, ListenerCallBase* call);
void ListenerCallList_AddListener(ListenerCallList* self, ListenerCallBase* call);
/// Every runtime call whose Find(target, method) holds, removed in one pass.
void ListenerCallList_RemoveListener(ListenerCallList* self, QuarnObject* target, QuarnReflectionMethod* method);
void ListenerCallList_ClearPersistent(ListenerCallList* self);
/// Walks the executing list by index while below its current count; a throwing call ends it.
void ListenerCallList_Invoke(ListenerCallList* self, QuarnArray* args);

void DeclareListenerCallList(QuarnImage* image);
} // namespace OrvexEngine::Events
