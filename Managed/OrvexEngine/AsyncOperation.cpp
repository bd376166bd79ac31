#include "Managed/OrvexEngine/AsyncOperation.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// Finalisers run where the player drains them, on the main thread, like the coroutine's.
void AsyncOperation_Finalize(AsyncOperation* self)
{
    static InternalCallSlot<void (*)(AsyncOperation*)> s_Destroy;
    s_Destroy.Get("OrvexEngine.AsyncOperation::InternalDestroy")(self);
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

void DeclareAsyncOperation(QuarnImage* image)
{
    QuarnDeclareClass<AsyncOperation>(image, "OrvexEngine", "AsyncOperation")
        .Parent(QuarnClassOf<YieldInstruction>)
        .Field("m_Ptr", &AsyncOperation::m_Ptr, kQuarnFieldPrivate)
        .Method("get_isDone", &AsyncOperation_get_isDone)
        .Method("get_progress", &AsyncOperation_get_progress)
        .Virtual("Finalize", &AsyncOperation_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
