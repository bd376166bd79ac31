#pragma once
// OrvexEngine.Debug: script logging; the native side is the log handler's internal call.
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Debug : QuarnObject
{
};
/// LogType.Log, the value Debug.Log hands the log handler.
constexpr int32_t kLogTypeLog = 3;

/// Debug.Log(message): the message's ToString, "Null" for null, at LogType.Log.
void Debug_Log(QuarnObject* message);

void DeclareDebug(QuarnImage* image);
} // namespace OrvexEngine
