#pragma once
// The process arguments, kept for queries by option name. Options are written with one
// leading '-' and matched ignoring ASCII case.
#include "Runtime/Core/Strings/StringUtility.h"

/// Keeps argv (not copied: it must live as long as the process) and evaluates the switches
/// "-batchmode", "-automated", "-runNativeTests" and "-stackTraceLogType None|ScriptOnly|Full".
void ParseCommandLine(int argc, const char* const* argv);

/// True when some argument (argument 0 included) equals "-" + name, ignoring case.
bool HasCommandLineArgument(const char* name);
/// The arguments after the first "-name" up to the next argument starting with '-'.
EngineStringArray GetCommandLineValues(const char* name);
/// The first of those, or an empty string.
EngineString GetFirstCommandLineValue(const char* name);

/// False in batch mode or automated runs.
bool IsInteractiveSession();
bool IsBatchMode();
bool IsAutomated();
bool IsRunningNativeTests();
