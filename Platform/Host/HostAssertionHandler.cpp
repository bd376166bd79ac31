/*
 * Keeps one process-wide assertion callback and hands it each raised assertion; a default that
 * writes to the log fills the slot whenever no other is set.
 */
#include "Platform/Host/HostAssertionHandler.h"

#include <atomic>

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
void DefaultAssertionHandler(const char* message, const char* file, int line)
{
    LogMessage(message ? message : "", 0, file ? file : "", line, kAssert, 0);
}

std::atomic<HostAssertionHandlerFunction> g_Handler{&DefaultAssertionHandler};
} // namespace

void SetHostAssertionHandler(HostAssertionHandlerFunction handler)
{
    // The slot never holds null, so HostRaiseAssertion can call what it loads without a check.
    g_Handler.store(handler ? handler : &DefaultAssertionHandler, std::memory_order_release);
}

void HostRaiseAssertion(const char* message, const char* file, int line)
{
    g_Handler.load(std::memory_order_acquire)(message, file, line);
}
