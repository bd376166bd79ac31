/*
 * Formats a failing kit call as one message for the engine's error log; ReportAudioKitError gets
 * here only on failure.
 */
#include "Runtime/Audio/AudioKitError.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

void LogAudioKitError(FMOD_RESULT result, const char* file, int line, const char* call)
{
    const EngineString message =
        FormatString("%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result));
    ErrorString(message.c_str());
}
