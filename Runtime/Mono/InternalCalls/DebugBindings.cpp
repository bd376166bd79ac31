#include "Runtime/Mono/InternalCalls/DebugBindings.h"

#include <string>

#include "Runtime/Core/Log/LogAssert.h"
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
    const uint32_t index = uint32_t(logType);
    return index < sizeof(kModes) / sizeof(kModes[0]) ? kModes[index] : 0x204000;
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

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, bool) {}
