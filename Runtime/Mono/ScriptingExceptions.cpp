/*
 * Carries errors between managed and native code in both directions. The raising half formats a
 * message into a fixed stack buffer, builds a managed exception by class name and throws it, so
 * control does not come back to the internal call. The reporting half turns a caught exception
 * into a report of message, raw trace and processed trace, and LogScriptingException sends that
 * report to the log. ExtractManagedStackTrace serves ordinary log messages and shares the
 * post-processing step. The managed helpers have to be set with SetScriptingStackTraceMethods;
 * until then message and trace come from the exception itself and traces stay unprocessed.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <atomic>
#include <cstdio>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

// ---- Raising --------------------------------------------------------------------------
namespace
{
// The text sits in a struct so that sizeof sees the whole 5120-byte array through a reference; a
// plain char pointer parameter would give the size of a pointer.
struct RaisedMessage
{
    char text[kScriptingExceptionMessageBuffer];
};

// A null format yields empty text. vsnprintf reserves a byte for the terminator, so a message of
// 6000 characters keeps its first 5119.
void FormatRaisedMessage(RaisedMessage& message, const char* format, va_list args)
{
    std::vsnprintf(message.text, sizeof message.text, format ? format : "", args);
}

// A null image and a class the image lacks end alike, in a plain System.Exception; a script's
// catch clause for the requested class does not match that one.
[[noreturn]] void RaiseFromImage(ScriptingImagePtr image, const char* namespaceName, const char* className,
                                 const RaisedMessage& message)
{
    ScriptingExceptionPtr exception =
        image ? quarn_exception_from_name(image, namespaceName, className, message.text) : nullptr;
    // Without its class the script would get a bare null reference; keep the text at least.
    if (!exception)
        exception = quarn_exception_from_name(quarn_corlib_image(), "System", "Exception", message.text);
    quarn_raise_exception(exception);
}
} // namespace

void RaiseManagedException(const char* namespaceName, const char* className, const char* format, va_list args)
{
    RaisedMessage message;
    FormatRaisedMessage(message, format, args);
    RaiseFromImage(GetScriptingCoreLibraryImage(), namespaceName, className, message);
}

// The argument list ends before the raise: the exception leaves this frame as a C++ throw.
#define ORVEX_RAISE_WITH_FORMAT(image, ns, name)                                                             \
    RaisedMessage message;                                                                                   \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    FormatRaisedMessage(message, format, args);                                                              \
    va_end(args);                                                                                            \
    RaiseFromImage((image), (ns), (name), message)

void RaiseNullReferenceException(const char* format, ...)
{
    ORVEX_RAISE_WITH_FORMAT(GetScriptingCoreLibraryImage(), "System", "NullReferenceException");
}

void RaiseArgumentException(const char* format, ...)
{
    ORVEX_RAISE_WITH_FORMAT(GetScriptingCoreLibraryImage(), "System", "ArgumentException");
}

void RaiseArgumentOutOfRangeException(const char* format, ...)
{
    ORVEX_RAISE_WITH_FORMAT(GetScriptingCoreLibraryImage(), "System", "ArgumentOutOfRangeException");
}

void RaiseSecurityException(const char* format, ...)
{
    ORVEX_RAISE_WITH_FORMAT(GetScriptingCoreLibraryImage(), "System.Security", "SecurityException");
}

void RaiseOrvexException(const char* format, ...)
{
    // Before the script assemblies are loaded the list is empty, and an engine assembly that
    // failed to open leaves a null first entry; either way the null image leads RaiseFromImage to
    // System.Exception.
    const std::vector<ScriptingImagePtr>& images = GetScriptingAssemblyImages();
    ScriptingImagePtr engineImage = images.empty() ? nullptr : images.front();
    ORVEX_RAISE_WITH_FORMAT(engineImage, "OrvexEngine", "OrvexException");
}

#undef ORVEX_RAISE_WITH_FORMAT

void RaiseNullReferenceExceptionForWrapper(ScriptingObjectPtr)
{
    quarn_raise_exception(
        quarn_exception_from_name(GetScriptingCoreLibraryImage(), "System", "NullReferenceException", ""));
}

// ---- Reporting ------------------------------------------------------------------------
namespace
{
ScriptingStackTraceMethods g_StackTraceMethods;
std::atomic<bool> g_ProjectFolderSet{false};
// Managed code run by the hook may log in turn; that message gets no trace of its own.
thread_local bool t_InStackTraceHook = false;

const char* ExceptionClassName(ScriptingExceptionPtr exception)
{
    const char* name = exception ? GetScriptingClassName(GetScriptingObjectClass(exception)) : nullptr;
    return name ? name : "";
}
} // namespace

void SetScriptingStackTraceMethods(const ScriptingStackTraceMethods& methods)
{
    g_StackTraceMethods = methods;
}
const ScriptingStackTraceMethods& GetScriptingStackTraceMethods()
{
    return g_StackTraceMethods;
}

ScriptingExceptionReport GetExceptionMessageAndStackTrace(ScriptingExceptionPtr exception)
{
    ScriptingExceptionReport report;
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    const ScriptingMethodPtr extract = g_StackTraceMethods.extractStringFromExceptionInternal;
    if (extract)
    {
        // The exception goes in as the object pointer itself, while the two output strings go in
        // as addresses of local slots that the managed method fills.
        void* args[3] = {exception, &message, &stackTrace};
        ScriptingExceptionPtr thrown = nullptr;
        InvokeScriptingMethod(extract, nullptr, args, &thrown);
        if (thrown)
        {
            std::string text =
                "Couldn't extract exception string from exception (another exception of class '";
            text += ExceptionClassName(thrown);
            text += "' was thrown while processing the stack trace)";
            // Logged as plain text and not through LogScriptingException, which would come back
            // here and, with a helper that keeps throwing, never end. The caller gets a report
            // with empty message and traces.
            LogMessage(text.c_str(), 0, "", __LINE__, kError, 0);
            return report;
        }
    }
    else if (exception)
    {
        // Before the engine API's helper is known the runtime's own fields still tell what happened.
        message = quarn_exception_message(exception);
        stackTrace = quarn_exception_stack_trace(exception);
    }
    report.message = ScriptingStringToUTF8(message);
    const std::string raw = ScriptingStringToUTF8(stackTrace);
    // Without a working post-processing method processedStackTrace stays empty, and only the raw
    // trace carries the frames.
    PostprocessManagedStackTrace(raw.c_str(), report.processedStackTrace);
    report.rawStackTrace = raw;
    report.errorNum = 0;
    report.file = "currently not available on quarn";
    report.line = -1;
    return report;
}

void LogScriptingException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* extraText)
{
    ScriptingExceptionReport report = GetExceptionMessageAndStackTrace(exception);
    if (extraText && *extraText)
        report.message = std::string(extraText) + report.message;
    LogMessageFormatAndDispatch(report.message.c_str(), report.processedStackTrace.c_str(),
                                report.rawStackTrace.c_str(), report.errorNum, report.file.c_str(),
                                report.line, kScriptingExceptionLogMode, contextInstanceID);
}

void PostprocessManagedStackTrace(const char* rawStackTrace, std::string& out)
{
    // Marked before the call: a missing method or a failure is not retried.
    if (!g_ProjectFolderSet.exchange(true) && g_StackTraceMethods.setProjectFolder)
    {
        void* args[1] = {NewScriptingStringFromUTF8("QUARNTOBEIMPLEMENTED")};
        ScriptingExceptionPtr thrown = nullptr;
        InvokeScriptingMethod(g_StackTraceMethods.setProjectFolder, nullptr, args, &thrown);
        // Logging comes back into this function through GetExceptionMessageAndStackTrace, but the
        // flag is already set, so the second pass skips this block and the recursion stops.
        if (thrown)
            LogScriptingException(thrown, 0, "");
    }
    const ScriptingMethodPtr postprocess = g_StackTraceMethods.postprocessStacktrace;
    if (!postprocess)
        return;
    bool full = true;
    void* args[2] = {NewScriptingStringFromUTF8(rawStackTrace ? rawStackTrace : ""), &full};
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(postprocess, nullptr, args, &thrown);
    if (thrown)
    {
        // Console only: logging the exception would post-process its trace with the same failing
        // method and recurse.
        PrintConsole("Failed to postprocess stacktrace\n");
        return;
    }
    out = ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(result));
}

// Returns 0 on every path; what it finds goes out through the trace parameters, which stay as the
// caller passed them when a check fails or the extraction throws.
int ExtractManagedStackTrace(const char* message, EngineString& processedStackTrace,
                             EngineString& rawStackTrace, int errorNum, EngineString& file, int& line,
                             int mode, int instanceID)
{
    if (t_InStackTraceHook || !CurrentThreadIsMainThread())
        return 0;
    if (!GetCurrentScriptingThread() || (mode & kDontPreprocessCondition))
        return 0;
    ScriptingClassPtr utility = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "StackTraceUtility");
    if (!utility)
        return 0;
    const ScriptingMethodPtr extract = FindScriptingMethodInHierarchy(utility, "ExtractStackTrace", 0, 0);
    if (!extract)
        return 0;

    // Each exit below has to clear this again, or later messages from this thread would get no
    // managed trace.
    t_InStackTraceHook = true;
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(extract, nullptr, nullptr, &thrown);
    if (thrown)
    {
        PrintConsole("Failed to extract quarn stacktrace from Log message\n");
        t_InStackTraceHook = false;
        return 0;
    }
    std::string raw = ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(result));
    // Stored before the native position is added, so a message without a file still gets its
    // trace; an empty result clears rawStackTrace and leaves the processed one alone.
    rawStackTrace.assign(raw.c_str(), raw.size());
    if (!raw.empty())
    {
        // A message without a source file has no native position to add.
        if (!(mode & kDontExtractStacktrace) && !file.empty())
        {
            raw += "\n[";
            raw += file.c_str();
            raw += " line ";
            raw += std::to_string(line);
            raw += "]";
            rawStackTrace.assign(raw.c_str(), raw.size());
        }
        // Starts from the caller's text because PostprocessManagedStackTrace leaves its output
        // untouched on failure; an empty string here would wipe what the caller had.
        std::string processed(processedStackTrace.c_str(), processedStackTrace.size());
        PostprocessManagedStackTrace(raw.c_str(), processed);
        processedStackTrace.assign(processed.c_str(), processed.size());
    }
    t_InStackTraceHook = false;
    return 0;
}
