#pragma once
// Logging from the sample scripts through the engine's Debug.Log.

/// Debug.Log(text) as script code calls it.
void LogFromSampleScript(const char* text);
