#include "Runtime/Mono/InternalCalls/DebugBindings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Where script messages say they come from: the managed side has no native file or line.
constexpr const char* kDebugBindingsFile = "artifacts/generated/common/runtime/OrvexEngineDebugBindings.gen";
constexpr int kDebugBindingsLine = 37;

int32_t ContextInstanceID(ScriptingObjectPtr context)
{
    return context ? GetInstanceIDFromScriptingObject(context) : 0;
}
} // namespace

int GetScriptLogMode(int32_t logType)
{
    static const int kModes[] = {0x4100, 0x204000, 0x4200, 0x4400, 0x24000};
    constexpr int32_t kLastType = int32_t(sizeof(kModes) / sizeof(kModes[0])) - 1;
    if (logType > kLastType)
        return kError;
    return logType >= 0 ? kModes[logType] : 0x204000;
}

void DebugLogHandler_CUSTOM_Internal_Log(int32_t logType, ScriptingStringArg message, ScriptingObjectPtr context)
{
    const std::string text = message.ToUTF8();
    LogMessage(text.c_str(), 0, kDebugBindingsFile, kDebugBindingsLine, GetScriptLogMode(logType),
               ContextInstanceID(context));
}

void DebugLogHandler_CUSTOM_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    LogScriptingException(exception, ContextInstanceID(context), "");
}

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler()
{
    // The exception was logged before this call; elsewhere than the main thread the
    // process goes on.
    if (!CurrentThreadIsMainThread())
        return;
    std::fflush(nullptr);
    std::_Exit(1);
}

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, bool) {}
