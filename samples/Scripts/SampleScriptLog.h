#pragma once
// Logging from the sample scripts through the engine's Debug.Log.
#include <cstdint>
#include <string>

#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
struct Component;
}

/// SendMessage's and BroadcastMessage's option: no receiver required.
inline constexpr int32_t kDontRequireReceiver = 1;

/// Debug.Log(text) as script code calls it.
void LogFromSampleScript(QuarnString* text);
/// The same for a text the script composed at run time.
void LogFromSampleScript(const char* composedText);
/// The name of the script's game object, for its log lines.
std::string GameObjectNameOf(OrvexEngine::Component* script);
