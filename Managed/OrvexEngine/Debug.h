#pragma once
// OrvexEngine.Debug and OrvexEngine.DebugLogHandler: script logging, exceptions and debug
// lines; the log handler's internal calls do the work.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Debug : QuarnObject
{
};
struct DebugLogHandler : QuarnObject
{
};
/// LogType.Log, the value Debug.Log hands the log handler.
constexpr int32_t kLogTypeLog = 3;

/// Debug.Log(message): the message's ToString, "Null" for null, at LogType.Log.
void Debug_Log(QuarnObject* message);
void Debug_LogException(QuarnException* exception);
void Debug_LogException(QuarnException* exception, Object* context);
/// Nothing in the player.
void Debug_DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
/// White, duration 0, depth test on.
void Debug_DrawLine(Vector3 start, Vector3 end);

void DebugLogHandler_Internal_Log(int32_t logType, QuarnString* message, Object* context);
void DebugLogHandler_Internal_LogException(QuarnException* exception, Object* context);

void DeclareDebug(QuarnImage* image);
} // namespace OrvexEngine
