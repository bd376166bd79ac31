#pragma once
// OrvexEngine.Application: the play state and platform, screenshots, the persistent data
// folder, opening URLs and the system language, all through internal calls.
#include <atomic>
#include <cstdint>

#include "Managed/OrvexEngine/Logger.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnAsyncCall.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Application : QuarnObject
{
};

/// Application.LogCallback (log text, stack-trace text, log type): a delegate type.
struct LogCallback : QuarnDelegate
{
};
/// A native log callback takes UTF-8 copies of both texts, freed after the call.
typedef void (*NativeLogCallback)(const char* condition, const char* stackTrace, int32_t type);

/// Any thread that logs reads both while the main thread sets and clears them.
struct ApplicationStatics
{
    std::atomic<LogCallback*> s_LogCallbackHandler;         ///< called on the main thread only
    std::atomic<LogCallback*> s_LogCallbackHandlerThreaded; ///< called on whichever thread logs
};
ApplicationStatics* Application_Statics();

/// Calls each part in order; a native part gets UTF-8 copies.
void LogCallback_Invoke(LogCallback* self, QuarnString* condition, QuarnString* stackTrace, LogType type);
QuarnAsyncResult* LogCallback_BeginInvoke(LogCallback* self, QuarnString* condition, QuarnString* stackTrace,
                                          LogType type, QuarnDelegate* callback, QuarnObject* state);
void LogCallback_EndInvoke(LogCallback* self, QuarnAsyncResult* result);
/// The native log's way back: the main-thread callback on the main thread, then the
/// any-thread callback wherever this runs.
void Application_CallLogCallback(QuarnString* logString, QuarnString* stackTrace, LogType type, bool invokedOnMainThread);

bool Application_get_isPlaying();
bool Application_get_isEditor();
int32_t Application_get_platform();
QuarnString* Application_get_persistentDataPath();
int32_t Application_get_systemLanguage();
/// The file name is taken inside the documents folder; the factor is clamped to 0..16.
void Application_CaptureScreenshot(QuarnString* filename, int32_t superSize);
/// Factor 0.
void Application_CaptureScreenshot(QuarnString* filename);
void Application_OpenURL(QuarnString* url);

void DeclareApplication(QuarnImage* image);
} // namespace OrvexEngine
