#pragma once
// The internal calls of OrvexEngine.Application: the play state and platform, screenshots,
// the persistent data folder, opening URLs and the system language. All static; main thread.
#include <cstdint>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

bool Application_Get_Custom_PropIsPlaying();
bool Application_Get_Custom_PropIsEditor();
int32_t Application_Get_Custom_PropPlatform();
/// The name is joined to the documents folder; an absolute name or one with a ".." component
/// is refused with an error and nothing becomes pending.
void Application_CUSTOM_CaptureScreenshot(ScriptingStringArg filename, int32_t superSize);
/// The documents folder when it exists or can be made, else empty text.
ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath();
void Application_CUSTOM_OpenURL(ScriptingStringArg url);
int32_t Application_Get_Custom_PropSystemLanguage();

/// The documents folder when it exists or can be made, else empty.
std::string GetPersistentDataPath();
