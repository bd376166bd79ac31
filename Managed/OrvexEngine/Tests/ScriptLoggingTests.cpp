// Script logging: the logger's filter, the default logger over the native log, the log
// callbacks by thread, unhandled exceptions escaping a runtime worker, and the engine's
// exception's result code.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/OrvexException.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/UnhandledExceptionHandler.h"
#include "Platform/Quarn/QuarnAsyncCall.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnStringBuilder.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingLogCallback.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// Has no fields: what it receives goes to g_Handled, so it doesn't matter which instance a logger
// holds.
struct RecordingHandler : QuarnObject
{
};
// Shared by all tests that install a RecordingHandler, so each clears it before logging. A
// formatted entry is the type's number and the text, such as "2 w"; one that came through
// LogException is just "exception".
std::vector<std::string> g_Handled;

void RecordingHandler_LogFormat(RecordingHandler*, M::LogType type, M::Object*, QuarnString* format, QuarnArray* args)
{
    // The UTF-8 buffer belongs to the caller, so its text is copied into g_Handled before
    // quarn_free releases it.
    char* text = quarn_string_to_utf8(quarn_string_format(format, args));
    g_Handled.push_back(std::to_string(int(type)) + " " + text);
    quarn_free(text);
}
void RecordingHandler_LogException(RecordingHandler*, QuarnException*, M::Object*)
{
    g_Handled.push_back("exception");
}

// Each test that needs the logging classes calls this first, so they can run alone or in any
// order. The work is done once per process, and RecordingHandler has to be declared before the
// metadata is loaded.
void LoggingWorld()
{
    static bool s_Done = [] {
        GetManagedTestWorld();
        QuarnDeclareClass<RecordingHandler>(GetManagedTestWorld().probes, "Tests", "RecordingHandler")
            .Interface(QuarnClassOf<M::ILogHandler>)
            .Virtual("LogFormat", &RecordingHandler_LogFormat)
            .Virtual("LogException", &RecordingHandler_LogException);
        EXPECT_TRUE(LoadDeclaredMetadata());
        RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_Log",
                             reinterpret_cast<const void*>(&DebugLogHandler_CUSTOM_Internal_Log));
        return true;
    }();
    (void)s_Done;
}

TEST(ScriptLoggingTest, TheLoggerFiltersByTypeWhileEnabled)
{
    LoggingWorld();
    M::Logger* logger = M::NewLogger(quarn_object_new(QuarnClassOf<RecordingHandler>));
    EXPECT_TRUE(logger->m_LogEnabled);
    EXPECT_EQ(logger->m_FilterLogType, M::LogType::Log);
    // Types with a higher number than the filter are dropped: with Warning (2), Error (0), Assert
    // (1) and Warning pass and Log (3) does not. Exception (4) would fail that comparison but must
    // still get through.
    logger->m_FilterLogType = M::LogType::Warning;
    QuarnException* e = quarn_not_supported_exception("x");
    // Clears the record first and returns a copy, so the run with the logger disabled can't see
    // entries of the earlier one.
    const auto logAll = [&] {
        g_Handled.clear();
        for (M::LogType t : {M::LogType::Error, M::LogType::Assert, M::LogType::Warning, M::LogType::Log})
            M::ILogger_Log(logger, t, quarn_string_new("m"));
        // An Exception type given to Log arrives as a formatted entry, "4 Null" for the null
        // message, whereas Logger_LogException reaches the handler's other method.
        M::ILogger_Log(logger, M::LogType::Exception, nullptr);
        M::Logger_LogException(logger, e, nullptr);
        return g_Handled;
    };
    EXPECT_EQ(logAll(), (std::vector<std::string>{"0 m", "1 m", "2 m", "4 Null", "exception"}))
        << "plain logs dropped, exceptions whatever the filter";
    logger->m_LogEnabled = false;
    EXPECT_TRUE(logAll().empty()) << "nothing while disabled, exceptions included";
}

TEST(ScriptLoggingTest, DebugGoesThroughTheDefaultLogger)
{
    LoggingWorld();
    {
        ScriptingLogCapture log;
        M::Debug_LogWarning(quarn_string_new("careful"));
        ASSERT_EQ(log.Get().size(), 1u) << "through the default logger to the native log";
        EXPECT_EQ(log.Get()[0].message, "careful");
    }
    // The default logger's types, seen at its handler.
    M::Logger* logger = M::Debug_get_logger();
    // The default logger is shared by the whole process, so its own handler is kept and put back
    // before the check; otherwise later tests would log into g_Handled.
    QuarnObject* handler = logger->m_LogHandler;
    logger->m_LogHandler = quarn_object_new(QuarnClassOf<RecordingHandler>);
    g_Handled.clear();
    M::Debug_Log(nullptr);
    M::Debug_LogError(quarn_string_new("e"));
    M::Debug_LogWarning(quarn_string_new("w"), nullptr);
    M::Debug_LogException(quarn_not_supported_exception("x"));
    logger->m_LogHandler = handler;
    EXPECT_EQ(g_Handled, (std::vector<std::string>{"3 Null", "0 e", "2 w", "exception"}));
}

std::vector<std::string> g_MainThreadLines;
std::vector<std::string> g_AnyThreadLines;
// Records the text and type only, so "on main" sent as kLog becomes "on main 3".
void MainThreadCallback(const char* condition, const char*, int32_t type)
{
    g_MainThreadLines.push_back(std::string(condition) + " " + std::to_string(type));
}
void AnyThreadCallback(const char* condition, const char*, int32_t type)
{
    g_AnyThreadLines.push_back(std::string(condition) + " " + std::to_string(type));
}

TEST(ScriptLoggingTest, AWorkerThreadsEntryReachesOnlyTheAnyThreadCallback)
{
    LoggingWorld();
    M::ApplicationStatics* statics = M::Application_Statics();
    statics->s_LogCallbackHandler = static_cast<M::LogCallback*>(quarn_delegate_new_native(
        QuarnClassOf<M::LogCallback>, reinterpret_cast<QuarnMethodPointer>(&MainThreadCallback)));
    statics->s_LogCallbackHandlerThreaded = static_cast<M::LogCallback*>(quarn_delegate_new_native(
        QuarnClassOf<M::LogCallback>, reinterpret_cast<QuarnMethodPointer>(&AnyThreadCallback)));
    g_MainThreadLines.clear();
    g_AnyThreadLines.clear();

    // The native log hands every entry to Application.CallLogCallback, found by name.
    InstallScriptingLogCallback(GetCommonScriptingClasses().callLogCallback);
    LogMessage("on main", 0, "", 0, kLog, 0);
    std::thread worker([] { LogMessage("on worker", 0, "", 0, kError, 0); });
    // Joining first means the worker's entry has been delivered before the callback is removed and
    // the lists are read, so the vectors need no lock.
    worker.join();
    RemoveScriptingLogCallback();
    // Must appear in neither list, which shows that removal cuts off both handlers although their
    // delegates are still set.
    LogMessage("after removal", 0, "", 0, kLog, 0);

    EXPECT_EQ(g_MainThreadLines, std::vector<std::string>{"on main 3"});
    EXPECT_EQ(g_AnyThreadLines, (std::vector<std::string>{"on main 3", "on worker 0"}));
    // The statics outlive the test; clearing them keeps later log entries away from these
    // callbacks.
    statics->s_LogCallbackHandler = nullptr;
    statics->s_LogCallbackHandlerThreaded = nullptr;
}

std::atomic<int> g_WorkerEntries{0};
void CountingCallback(const char*, const char*, int32_t)
{
    g_WorkerEntries.fetch_add(1);
}

// Whether an entry finds a handler set depends on timing, so no exact count can be expected. With
// 200 entries anything from 0 to 200 is right; a higher count would mean that some entry reached
// both handlers.
TEST(ScriptLoggingTest, HandlersChangeWhileAnotherThreadLogs)
{
    LoggingWorld();
    M::ApplicationStatics* statics = M::Application_Statics();
    auto* counting = static_cast<M::LogCallback*>(quarn_delegate_new_native(
        QuarnClassOf<M::LogCallback>, reinterpret_cast<QuarnMethodPointer>(&CountingCallback)));
    g_WorkerEntries = 0;
    InstallScriptingLogCallback(GetCommonScriptingClasses().callLogCallback);
    constexpr int kEntries = 200;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kEntries; ++i)
            LogMessage("from worker", 0, "", 0, kLog, 0);
        // Set after the last entry, so the main thread goes on switching handlers for as long as
        // the worker logs.
        done = true;
    });
    // The main thread keeps setting and clearing both handlers while the worker's entries
    // read them.
    for (int i = 0; !done; ++i)
    {
        // Odd rounds set both handlers and even rounds clear them, so the worker can meet either
        // state at any entry.
        statics->s_LogCallbackHandlerThreaded = i % 2 ? counting : nullptr;
        statics->s_LogCallbackHandler = i % 2 ? counting : nullptr;
    }
    worker.join();
    RemoveScriptingLogCallback();
    statics->s_LogCallbackHandler = nullptr;
    statics->s_LogCallbackHandlerThreaded = nullptr;
    // The main-thread handler never hears a worker's entry: at most one call per entry.
    EXPECT_LE(g_WorkerEntries.load(), kEntries);
}

std::mutex g_NativeMutex;
std::condition_variable g_NativeCalled;
int g_NativeCalls = 0;
// Called on the worker that met the exception. The count changes under the mutex so that the
// waiting test can't miss it.
void FakeNativeUnhandledExceptionHandler()
{
    std::lock_guard<std::mutex> lock(g_NativeMutex);
    ++g_NativeCalls;
    g_NativeCalled.notify_all();
}

struct Raiser : QuarnObject
{
};
void Raiser_Work() {}
// Builds the chain from the inside out, outer holding middle holding deepest, and raises it with
// nothing in the callback to catch it. Work itself does nothing, so this is the only source of the
// exception.
void Raiser_Callback(QuarnObject*)
{
    QuarnException* inner2 = quarn_not_supported_exception("deepest");
    QuarnException* inner1 = quarn_argument_exception(nullptr, "middle");
    inner1->innerException = inner2;
    QuarnException* outer = M::NewOrvexException(quarn_string_new("outer"), inner1);
    quarn_raise_exception(outer);
}

TEST(ScriptLoggingTest, AnExceptionEscapingAWorkerIsLoggedWithItsInnerExceptions)
{
    LoggingWorld();
    RegisterInternalCall("OrvexEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                         reinterpret_cast<const void*>(&FakeNativeUnhandledExceptionHandler));
    static QuarnClass* s_Raiser = [] {
        // Work has no C++ struct of its own, so this local tag serves only as the key for its
        // QuarnClassOf slot, and the instance size is given as that of a plain delegate.
        struct WorkTag;
        QuarnClass* work = QuarnDeclareClassRaw(GetManagedTestWorld().probes, "Tests", "Work", &QuarnClassOf<WorkTag>,
                                                kQuarnShapeReference, sizeof(QuarnDelegate))
                               .Parent(quarn_corlib().multicastDelegateClass);
        (void)work;
        return QuarnDeclareClass<Raiser>(GetManagedTestWorld().probes, "Tests", "Raiser")
            .StaticMethod("Work", &Raiser_Work)
            .StaticMethod("Callback", &Raiser_Callback)
            .Get();
    }();
    // Found by name because the tag that identifies the class is local to the lambda above.
    QuarnClass* workClass = quarn_class_from_name(GetManagedTestWorld().probes, "Tests", "Work");
    M::UnhandledExceptionHandler_RegisterUECatcher();

    M::Logger* logger = M::Debug_get_logger();
    QuarnObject* handler = logger->m_LogHandler;
    logger->m_LogHandler = quarn_object_new(QuarnClassOf<RecordingHandler>);
    g_Handled.clear();
    g_NativeCalls = 0;
    QuarnDelegate* work = quarn_delegate_new(workClass, nullptr, quarn_class_method_from_name(s_Raiser, "Work", 0));
    QuarnDelegate* callback = quarn_delegate_new(quarn_corlib().asyncCallbackClass, nullptr,
                                                 quarn_class_method_from_name(s_Raiser, "Callback", 1));
    // Returns without waiting for the callback, which runs on a runtime worker; the wait below is
    // what brings the two threads together.
    quarn_delegate_begin_invoke(work, nullptr, callback, nullptr);
    {
        std::unique_lock<std::mutex> lock(g_NativeMutex);
        // The predicate covers a handler that ran before the wait began, as well as spurious
        // wakeups. Since the native handler comes after the log entries, taking its mutex also
        // makes the worker's writes to g_Handled visible here.
        g_NativeCalled.wait(lock, [] { return g_NativeCalls > 0; });
    }
    logger->m_LogHandler = handler;
    // Takes the catcher off the domain again, so it doesn't act on exceptions in later tests.
    quarn_app_domain_current()->unhandledException = nullptr;
    ASSERT_EQ(g_Handled.size(), 3u);
    // Outermost first, one Error entry (0) for each exception in the chain. Only the start of each
    // entry is compared, so further text after the message is allowed.
    const char* const expected[] = {"0 Unhandled exception: OrvexEngine.OrvexException: outer",
                                    "0 Inner exception: System.ArgumentException: middle",
                                    "0 Inner exception: System.NotSupportedException: deepest"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_Handled[i].rfind(expected[i], 0), 0u) << g_Handled[i];
    EXPECT_EQ(g_NativeCalls, 1) << "then the native handler, once";
}

TEST(ScriptLoggingTest, TheEnginesExceptionCarriesItsResultCode)
{
    LoggingWorld();
    // The constant is too large for a signed 32-bit value, so it is cast to compare with the
    // signed hresult field.
    EXPECT_EQ(M::NewOrvexException(quarn_string_new("m"))->hresult, int32_t(0x80004003u));
    // Raised by the native side with its own message.
    try
    {
        // The managed exception crosses native code as a C++ QuarnExceptionWrapper; reaching the
        // next line means nothing was raised.
        RaiseOrvexException("Internal error.");
        ADD_FAILURE() << "raises";
    }
    catch (const QuarnExceptionWrapper& w)
    {
        EXPECT_EQ(quarn_object_class(w.GetException()), QuarnClassOf<M::OrvexException>);
        EXPECT_EQ(w.GetException()->hresult, int32_t(0x80004003u));
        // Raised a second time to check name and message together. RaisedBy gives the class name
        // without its namespace, unlike the unhandled exception entries.
        EXPECT_EQ(RaisedBy([] { RaiseOrvexException("Internal error."); }), "OrvexException: Internal error.");
    }
}

// Calls the binding directly, so it doesn't matter that another test may have registered its own
// function for that internal call. Returning is the whole check: if the handler ended the process
// off the main thread, the join would never complete.
TEST(ScriptLoggingTest, TheNativeHandlerReturnsOffTheMainThread)
{
    std::thread worker([] { UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler(); });
    worker.join();
    SUCCEED() << "the process goes on";
}
} // namespace
