#pragma once
// Errors across the native/managed border: raising managed exceptions from internal calls,
// turning caught managed exceptions into log entries, and the log's pre-process hook that
// adds the managed call stack to messages logged while script code runs.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// Raised messages are formatted into this many bytes; longer text is cut.
constexpr int kScriptingExceptionMessageBuffer = 5120;
/// Mode of a logged managed exception: exception log type, script error, plain log.
constexpr int kScriptingExceptionLogMode = 0x20104;

// None of these returns: the exception unwinds as QuarnExceptionWrapper to the managed caller.
[[noreturn]] void RaiseManagedException(const char* namespaceName, const char* className, const char* format,
                                        va_list args);
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The engine's exception class, from the engine API assembly (first of the assembly list).
[[noreturn]] void RaiseOrvexException(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// An internal call made on a wrapper whose native object is gone: empty message.
[[noreturn]] void RaiseNullReferenceExceptionForWrapper(ScriptingObjectPtr wrapper);

struct ScriptingExceptionReport
{
    std::string message;
    std::string processedStackTrace;
    std::string rawStackTrace;
    int32_t errorNum = 0;
    std::string file;
    int32_t line = 0;
};

/// The managed helpers of the engine API's StackTraceUtility, found once with the common
/// classes; missing ones make their step a no-op.
struct ScriptingStackTraceMethods
{
    ScriptingMethodPtr extractStackTrace;
    ScriptingMethodPtr postprocessStacktrace;
    ScriptingMethodPtr extractStringFromExceptionInternal;
    ScriptingMethodPtr setProjectFolder;
};
void SetScriptingStackTraceMethods(const ScriptingStackTraceMethods& methods);
const ScriptingStackTraceMethods& GetScriptingStackTraceMethods();

ScriptingExceptionReport GetExceptionMessageAndStackTrace(ScriptingExceptionPtr exception);
/// One exception entry in the log; extraText goes right before the message.
void LogScriptingException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* extraText);
/// Leaves out untouched when the managed post-processing is missing or fails.
void PostprocessManagedStackTrace(const char* rawStackTrace, std::string& out);

/// The log's pre-process hook (SetLogPreprocessHook): main thread only, once script code ran.
int ExtractManagedStackTrace(const char* message, EngineString& processedStackTrace,
                             EngineString& rawStackTrace, int errorNum, EngineString& file, int& line,
                             int mode, int instanceID);
