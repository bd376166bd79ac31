#pragma once
// OrvexEngine.Debug and OrvexEngine.DebugLogHandler: script logging goes to the default
// logger, which filters and hands it to a DebugLogHandler, whose internal calls write it.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Logger.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Debug : QuarnObject
{
};
struct DebugStatics
{
    Logger* s_Logger;
};
struct DebugLogHandler : QuarnObject
{
};

/// The default logger (a Logger over a DebugLogHandler), made by the static constructor.
Logger* Debug_get_logger();
void Debug_Log(QuarnObject* message);
void Debug_LogError(QuarnObject* message);
void Debug_LogError(QuarnObject* message, Object* context);
void Debug_LogWarning(QuarnObject* message);
void Debug_LogWarning(QuarnObject* message, Object* context);
void Debug_LogException(QuarnException* exception);
void Debug_LogException(QuarnException* exception, Object* context);
/// Nothing in the player.
void Debug_DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
/// White, duration 0, depth test on.
void Debug_DrawLine(Vector3 start, Vector3 end);
/// DrawLine(start, start + dir, ...); the overload without a depth test tests depth.
void Debug_DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest);
void Debug_DrawRay(Vector3 start, Vector3 dir, Color color, float duration);

DebugLogHandler* NewDebugLogHandler();
/// The format composed with its arguments, written under the context's instance ID.
void DebugLogHandler_LogFormat(DebugLogHandler* self, LogType logType, Object* context, QuarnString* format,
                               QuarnArray* args);
void DebugLogHandler_LogException(DebugLogHandler* self, QuarnException* exception, Object* context);
void DebugLogHandler_Internal_Log(int32_t logType, QuarnString* message, Object* context);
void DebugLogHandler_Internal_LogException(QuarnException* exception, Object* context);

void DeclareDebug(QuarnImage* image);
} // namespace OrvexEngine
