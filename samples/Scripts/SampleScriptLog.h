#pragma once
// Logging from the sample scripts through the engine's Debug.Log.
#include <string>

#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
struct Component;
}

/// Debug.Log(text) as script code calls it.
void LogFromSampleScript(QuarnString* text);
/// The same for a text the script composed at run time.
void LogFromSampleScript(const char* composedText);
/// The name of the script's game object, for its log lines.
std::string GameObjectNameOf(OrvexEngine::Component* script);
