#pragma once
// The central log: every error, assertion, warning, log line and script exception
// goes through LogMessage. Facade of the log area.
#include <cstdarg>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"

enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

/// Mode bits of a log call; only the masks in LogAssert.cpp are tested.
enum LogMessageFlags : int32_t
{
    kError = 0x1,
    kAssert = 0x2,
    kLog = 0x4,
    kFatal = 0x10,
    kAssetImportError = 0x40,
    kAssetImportWarning = 0x80,
    kScriptingError = 0x100,
    kScriptingWarning = 0x200,
    kScriptingLog = 0x400,
    kScriptCompileError = 0x800,
    kScriptCompileWarning = 0x1000,
    kStickyError = 0x2000,
    kDontExtractStacktrace = 0x4000, ///< no location suffix on the stack trace
    kScriptingException = 0x20000,
    kDontPreprocessCondition = 0x40000, ///< no stack trace is extracted
    kScriptingAssertion = 0x200000,
    kMayIgnoreLineNumber = 0x8000,

    kModeInternalError = kError | kFatal,               // 0x11
    kModeSevereError = kError | kFatal | 0x8000,        // 0x8011
    kModeErrorNoStackTrace = kError | kDontPreprocessCondition, // 0x40001
};

/// Printer types of PrintConsoleV.
enum ConsolePrinterType : int32_t
{
    kPrinterError = 0,
    kPrinterAssert = 1,
    kPrinterWarning = 2,
    kPrinterLog = 3,
    kPrinterConsole = 5,
};

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID);
void LogMessageFormatAndDispatch(const char* message, const char* listenerStackTrace,
                                 const char* consoleStackTrace, int errorNum, const char* file, int line,
                                 int mode, int instanceID);
void LogMessageOnce(const char* message, int mode, int instanceID);
void ClearLogMessageOnceSet();

LogType LogTypeFromMode(int mode);
ConsolePrinterType PrinterTypeFromMode(int mode);

void PrintConsoleV(int printerType, const char* format, va_list args);
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

void PrintLongText(const char* text, int maxLineLength = -1);

/// Fills the stack traces and may rewrite file and line; result ignored.
typedef int (*LogPreprocessHook)(const char* message, EngineString& listenerStackTrace,
                                 EngineString& consoleStackTrace, int errorNum, EngineString& file, int& line,
                                 int mode, int instanceID);
typedef int (*ConsolePrintHook)(int printerType, const char* format, va_list args);
/// Log listener: (message, stack trace, log type, is main thread).
typedef void (*LogListener)(const char* message, const char* stackTrace, LogType type, bool isMainThread);

/// Log listeners live in the RuntimeHooks list 37 (at most 64); false when it is full.
bool RegisterLogListener(LogListener listener);
void UnregisterLogListener(LogListener listener);

void SetConsolePrintHook(ConsolePrintHook hook);
void SetLogPreprocessHook(LogPreprocessHook hook);
void SetStackTraceLogLevel(int level); ///< 0 none, 1 script only, 2 full
int GetStackTraceLogLevel();

/// The instance ID a message names, 0 without an object. A function rather than a test in
/// the macros: callers pass `this` and addresses of references, which may not be compared
/// to null.
template <class T>
inline int LogContextInstanceID(const T* object)
{
    return object ? object->GetInstanceID() : 0;
}

// Convenience forms used across the engine: the file name is empty in player builds.
#define ORVEX_LOG_MODE(msg, mode, instanceID) LogMessage((msg), 0, "", __LINE__, (mode), (instanceID))
#define ErrorString(msg) ORVEX_LOG_MODE((msg), kError, 0)
#define ErrorStringObject(msg, obj) ORVEX_LOG_MODE((msg), kError, LogContextInstanceID(obj))
#define WarningString(msg) ORVEX_LOG_MODE((msg), kScriptingWarning, 0)
#define WarningStringObject(msg, obj) ORVEX_LOG_MODE((msg), kScriptingWarning, LogContextInstanceID(obj))
#define LogString(msg) ORVEX_LOG_MODE((msg), kLog, 0)
/// Programmer errors: assertions stop the process in debug and test builds.
#define Assert(cond)                                                                      \
    do                                                                                    \
    {                                                                                     \
        if (!(cond))                                                                      \
            LogMessage("Assertion failed on expression: '" #cond "'", 0, __FILE__, __LINE__, kAssert, 0); \
    } while (0)
