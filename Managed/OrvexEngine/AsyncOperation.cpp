/*
 * Forwards the managed members of an asynchronous operation to the player's native functions,
 * found by full name through a slot local to each wrapper, and registers them with the runtime.
 * The wrappers neither test the object nor read m_Ptr; the object goes to the native function as
 * it stands. Its lifetime ends in the finaliser, which hands InternalDestroy to the shared release
 * helper.
 */
#include "Managed/OrvexEngine/AsyncOperation.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
void InternalDestroy(AsyncOperation* self)
{
    // Static, so the slot outlives the call and the name is bound once, not again for each
    // operation destroyed.
    static InternalCallSlot<void (*)(AsyncOperation*)> s_Destroy;
    s_Destroy.Get("OrvexEngine.AsyncOperation::InternalDestroy")(self);
}

// Finalisers run where the player drains them, on the main thread, like the coroutine's.
void AsyncOperation_Finalize(AsyncOperation* self)
{
    // InternalDestroy goes along as the function that gives up the one native reference this
    // object holds.
    FinalizeAfterRelease(self, &InternalDestroy);
}
} // namespace

bool AsyncOperation_get_isDone(AsyncOperation* self)
{
    static InternalCallSlot<bool (*)(AsyncOperation*)> s_Call;
    return s_Call.Get("OrvexEngine.AsyncOperation::get_isDone")(self);
}

float AsyncOperation_get_progress(AsyncOperation* self)
{
    static InternalCallSlot<float (*)(AsyncOperation*)> s_Call;
    return s_Call.Get("OrvexEngine.AsyncOperation::get_progress")(self);
}

int32_t AsyncOperation_get_priority(AsyncOperation* self)
{
    static InternalCallSlot<int32_t (*)(AsyncOperation*)> s_Call;
    return s_Call.Get("OrvexEngine.AsyncOperation::get_priority")(self);
}

void AsyncOperation_set_priority(AsyncOperation* self, int32_t value)
{
    static InternalCallSlot<void (*)(AsyncOperation*, int32_t)> s_Call;
    s_Call.Get("OrvexEngine.AsyncOperation::set_priority")(self, value);
}

bool AsyncOperation_get_allowSceneActivation(AsyncOperation* self)
{
    static InternalCallSlot<bool (*)(AsyncOperation*)> s_Call;
    return s_Call.Get("OrvexEngine.AsyncOperation::get_allowSceneActivation")(self);
}

void AsyncOperation_set_allowSceneActivation(AsyncOperation* self, bool value)
{
    static InternalCallSlot<void (*)(AsyncOperation*, bool)> s_Call;
    s_Call.Get("OrvexEngine.AsyncOperation::set_allowSceneActivation")(self, value);
}

void DeclareAsyncOperation(QuarnImage* image)
{
    // The parent named here must agree with the C++ base of the struct, because m_Ptr is
    // registered from its place in that struct.
    QuarnDeclareClass<AsyncOperation>(image, "OrvexEngine", "AsyncOperation")
        .Parent(QuarnClassOf<YieldInstruction>)
        .Field("m_Ptr", &AsyncOperation::m_Ptr, kQuarnFieldPrivate)
        .Method("get_isDone", &AsyncOperation_get_isDone)
        .Method("get_progress", &AsyncOperation_get_progress)
        .Method("get_priority", &AsyncOperation_get_priority)
        .Method("set_priority", &AsyncOperation_set_priority)
        .Method("get_allowSceneActivation", &AsyncOperation_get_allowSceneActivation)
        .Method("set_allowSceneActivation", &AsyncOperation_set_allowSceneActivation)
        .Method("InternalDestroy", &InternalDestroy, kQuarnMethodPrivate)
        .Virtual("Finalize", &AsyncOperation_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
