/*
 * Passes native log entries to one managed method. Installing stores the method and registers a
 * listener; for each entry the listener attaches the calling thread if needed, builds the managed
 * arguments and invokes the method. The method pointer is atomic because entries can arrive on
 * different threads, and a per-thread flag stops recursion.
 */
#include "Runtime/Mono/ScriptingLogCallback.h"

#include <atomic>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
std::atomic<const QuarnMethod*> g_CallLogCallback{nullptr};
std::atomic<bool> g_Registered{false};
// A script that logs from its log callback would come back here.
thread_local bool t_Forwarding = false;

void ForwardLogEntry(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    const QuarnMethod* method = g_CallLogCallback.load(std::memory_order_acquire);
    if (!method || t_Forwarding || !quarn_is_initialized())
        return;
    t_Forwarding = true;
    // A thread the runtime does not know yet is attached for the call only.
    QuarnThread* attached = quarn_thread_is_attached() ? nullptr : quarn_thread_attach(quarn_domain_current());
    {
        QuarnString* text = quarn_string_new(message ? message : "");
        QuarnString* trace = quarn_string_new(stackTrace ? stackTrace : "");
        int32_t logType = int32_t(type);
        bool mainThread = isMainThread;
        void* args[] = {text, trace, &logType, &mainThread};
        // The exception is caught and dropped: logging it would produce another entry while this
        // one is still being forwarded.
        QuarnException* ignored = nullptr;
        quarn_invoke(method, nullptr, args, &ignored);
    }
    if (attached)
        quarn_thread_detach(attached);
    t_Forwarding = false;
}
} // namespace

void InstallScriptingLogCallback(ScriptingMethodPtr callLogCallback)
{
    // Stored before the listener is registered, so the first entry already finds the method.
    g_CallLogCallback.store(callLogCallback.method, std::memory_order_release);
    if (callLogCallback && !g_Registered.exchange(true))
        RegisterLogListener(&ForwardLogEntry);
}

void RemoveScriptingLogCallback()
{
    g_CallLogCallback.store(nullptr, std::memory_order_release);
    if (g_Registered.exchange(false))
        UnregisterLogListener(&ForwardLogEntry);
}
