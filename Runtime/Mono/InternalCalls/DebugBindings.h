#pragma once
// The internal calls of OrvexEngine.DebugLogHandler, OrvexEngine.Debug and the unhandled-
// exception handler: script messages and exceptions into the central log. None raises; a
// null message logs empty text.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// The log mode of a managed log type; a type above 4 is a plain error, a negative one an assert.
int GetScriptLogMode(int32_t logType);

/// The context wrapper is only read for its instance ID, never resolved: a destroyed
/// object's wrapper logs with ID 0.
void DebugLogHandler_CUSTOM_Internal_Log(int32_t logType, ScriptingStringArg message, ScriptingObjectPtr context);
void DebugLogHandler_CUSTOM_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context);
/// Ends the process at once on the main thread; on any other thread it returns.
void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
/// Debug lines are an editor aid: nothing in the player.
void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f* start, const Vector3f* end, const ColorRGBAf* color,
                                         float duration, bool depthTest);
