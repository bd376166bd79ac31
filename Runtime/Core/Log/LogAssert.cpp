// The central log: LogMessage and its dispatch to the listeners and the console.
#include "Runtime/Core/Log/LogAssert.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Hooks are installed on the main thread at start-up but read by every thread that logs.
std::atomic<LogPreprocessHook> g_PreprocessHook{nullptr};
std::atomic<int> g_StackTraceLogLevel{1};

// Set while this thread dispatches a message: whatever a listener or the console hook logs
// meanwhile is dropped instead of recursing.
thread_local bool t_Dispatching = false;

constexpr int kLogTypeExceptionMask = 0x20000;
constexpr int kLogTypeErrorMask = 0x102951;
constexpr int kLogTypeAssertMask = 0x200002;
constexpr int kLogTypeWarningMask = 0x1280;
constexpr int kPrinterLogMask = 0x404;
constexpr int kPrinterWarningMask = 0x280;
constexpr int kPrinterAssertMask = 0x200002;
constexpr int kPrintFileAndLineMask = 0x300;

void PrintWithPrinter(int printerType, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintWithPrinter(int printerType, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    PrintConsoleV(printerType, format, ap);
    va_end(ap);
}

// Message plus "\n" plus stack trace; short texts stay on the stack so that logging from
// low-level code (the allocators among them) does not allocate.
class ConsoleText
{
public:
    ConsoleText(const char* message, const char* stackTrace)
    {
        if (!stackTrace)
        {
            m_Text = message;
            return;
        }
        const size_t messageLength = std::strlen(message);
        const size_t traceLength = std::strlen(stackTrace);
        const size_t total = messageLength + 1 + traceLength;
        char* dst = m_Inline;
        if (total >= sizeof(m_Inline))
        {
            m_Heap.resize(total);
            dst = m_Heap.data();
        }
        std::memcpy(dst, message, messageLength);
        dst[messageLength] = '\n';
        std::memcpy(dst + messageLength + 1, stackTrace, traceLength);
        if (total < sizeof(m_Inline))
            dst[total] = '\0';
        m_Text = dst;
    }
    const char* c_str() const { return m_Text; }

private:
    char m_Inline[1024];
    EngineString m_Heap;
    const char* m_Text = "";
};
} // namespace

LogType LogTypeFromMode(int mode)
{
    if (mode & kLogTypeExceptionMask)
        return kLogTypeException;
    if (mode & kLogTypeErrorMask)
        return kLogTypeError;
    if (mode & kLogTypeAssertMask)
        return kLogTypeAssert;
    if (mode & kLogTypeWarningMask)
        return kLogTypeWarning;
    return kLogTypeLog;
}

ConsolePrinterType PrinterTypeFromMode(int mode)
{
    if (mode & kPrinterLogMask)
        return kPrinterLog;
    if (mode & kPrinterWarningMask)
        return kPrinterWarning;
    if (mode & kPrinterAssertMask)
        return kPrinterAssert;
    return kPrinterError;
}

void SetLogPreprocessHook(LogPreprocessHook hook)
{
    g_PreprocessHook.store(hook, std::memory_order_release);
}

void SetStackTraceLogLevel(int level)
{
    g_StackTraceLogLevel.store(level, std::memory_order_relaxed);
}

int GetStackTraceLogLevel()
{
    return g_StackTraceLogLevel.load(std::memory_order_relaxed);
}

bool RegisterLogListener(LogListener listener)
{
    return GetRuntimeHooks().logMessage.Register(listener);
}

void UnregisterLogListener(LogListener listener)
{
    GetRuntimeHooks().logMessage.Unregister(listener);
}

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID)
{
    if (!message)
        message = "";
    if (!file)
        file = "";
    const bool noTrace = GetStackTraceLogLevel() == 0;
    LogPreprocessHook hook = g_PreprocessHook.load(std::memory_order_acquire);
    if (!hook)
    {
        LogMessageFormatAndDispatch(message, "", "", errorNum, file, line, mode, instanceID);
        return;
    }

    EngineString fileString(file);
    EngineString messageString(message);
    EngineString listenerStackTrace;
    EngineString consoleStackTrace;
    hook(messageString.c_str(), listenerStackTrace, consoleStackTrace, errorNum, fileString, line, mode,
         instanceID);
    if (noTrace)
    {
        listenerStackTrace.clear();
        consoleStackTrace.clear();
    }
    LogMessageFormatAndDispatch(message, listenerStackTrace.c_str(), consoleStackTrace.c_str(), errorNum,
                                fileString.c_str(), line, mode, instanceID);
}

void LogMessageFormatAndDispatch(const char* message, const char* listenerStackTrace,
                                 const char* consoleStackTrace, int errorNum, const char* file, int line,
                                 int mode, int instanceID)
{
    if (t_Dispatching)
        return;
    t_Dispatching = true;

    if (!message)
        message = "";
    if (!file)
        file = "";
    const LogType type = LogTypeFromMode(mode);
    const bool isMainThread = CurrentThreadIsMainThread();
    GetRuntimeHooks().logMessage.Invoke(message, listenerStackTrace ? listenerStackTrace : "", type,
                                        isMainThread);

    const int printer = PrinterTypeFromMode(mode);
    // Direct callers may pass no console stack trace: the console text is then the bare message.
    ConsoleText text(message, consoleStackTrace);
    const char* consoleText = text.c_str();
    const bool multiLine = std::strchr(consoleText, '\n') != nullptr;

    if (errorNum != 0)
    {
        if (multiLine)
            PrintWithPrinter(printer, "%s \n(Error: %i Filename: %s Line: %i)\n\n", consoleText, errorNum, file,
                             line);
        else
            PrintWithPrinter(printer, "%s (Error: %i Filename: %s Line: %i)\n", consoleText, errorNum, file, line);
    }
    else if (GetStackTraceLogLevel() != 0 || (mode & kPrintFileAndLineMask))
    {
        // Without a file there is no location to name: the text stands alone, with its
        // stack trace when it has one, instead of a "(Filename:  Line: N)" footer.
        if (!*file)
            PrintWithPrinter(printer, "%s\n", consoleStackTrace && *consoleStackTrace ? consoleText : message);
        else if (multiLine)
            PrintWithPrinter(printer, "%s \n(Filename: %s Line: %i)\n\n", consoleText, file, line);
        else
            PrintWithPrinter(printer, "%s (Filename: %s Line: %i)\n", consoleText, file, line);
    }
    else
    {
        PrintWithPrinter(printer, "%s\n", message);
    }

    t_Dispatching = false;
}
