#pragma once
// Logging from the sample scripts through the engine's Debug.Log.
#include "Platform/Quarn/QuarnCallSites.h"

/// Debug.Log(text) as script code calls it.
void LogFromSampleScript(QuarnString* text);
/// The same for a text the script composed at run time.
void LogFromSampleScript(const char* composedText);
