#pragma once
// The native log's way back into scripts: every log entry, from whichever thread logs it,
// goes to the managed Application.CallLogCallback (log text, stack trace, log type, is
// main thread), found once by name when the script assemblies load.
#include "Runtime/Mono/ScriptingTypes.h"

/// Starts forwarding to callLogCallback (null stops it); the log listener is registered once.
void InstallScriptingLogCallback(ScriptingMethodPtr callLogCallback);
/// Stops forwarding and unregisters the listener.
void RemoveScriptingLogCallback();
