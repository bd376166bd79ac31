#pragma once
// The one report of a failing audio-kit call: "%s(%d) : Error executing %s (%s)" with the
// engine source, the line, the call's text and the kit's error text. The work goes on.
#include "Platform/AudioKit/AudioKit.h"

void LogAudioKitError(FMOD_RESULT result, const char* file, int line, const char* call);

/// Logs the error when result is not 0; returns result.
inline FMOD_RESULT ReportAudioKitError(FMOD_RESULT result, const char* file, int line, const char* call)
{
    if (result != FMOD_OK)
        LogAudioKitError(result, file, line, call);
    return result;
}

/// Runs a kit call and reports it under file with the call's own text.
#define FMOD_CHECKED(file, call) ReportAudioKitError((call), (file), __LINE__, #call)
