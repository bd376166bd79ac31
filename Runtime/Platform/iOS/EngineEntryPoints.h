#pragma once
// The flat interface between the application shell and the engine, both directions.
// Shell → engine: plain functions with unmangled names that begin with "Orvex"; all on
// the main thread, none throws; an unrecoverable start-up failure prints one line and ends
// the process with exit code 1. Engine → shell: the shell's own "Orvex…" functions, which
// the shell hands to the engine once at start (OrvexRegisterShellFunctions), so that the
// engine libraries never link against the shell.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostURL.h"

class HostView;
struct OrvexFrameStats;

/// The shell's functions that the engine calls; any entry may be null (nothing happens,
/// zero or null is answered).
struct OrvexShellFunctions
{
    void (*notifyQuit)() = nullptr;                       ///< OrvexNotifyQuit
    HostView* (*getMainView)() = nullptr;                 ///< OrvexGetMainView
    void* (*getRootViewController)() = nullptr;           ///< OrvexGetRootViewController
    int (*getContentOrientation)() = nullptr;             ///< OrvexGetContentOrientation
    void (*gfxInitedCallback)() = nullptr;                ///< OrvexGfxInitedCallback
    void (*presentCallback)(const OrvexFrameStats*) = nullptr; ///< OrvexPresentCallback
    int (*selectedRenderingAPI)() = nullptr;              ///< OrvexSelectedRenderingAPI
    void (*startMotionSensors)() = nullptr;               ///< OrvexStartMotionSensors
    void (*stopMotionSensors)() = nullptr;
    void (*updateMotionSensors)() = nullptr;              ///< OrvexUpdateMotionSensors
    void (*pollGameControllers)() = nullptr;              ///< OrvexPollGameControllers
    void (*finishVideoPlayback)() = nullptr;              ///< OrvexFinishVideoPlayback
    // ---- the on-screen keyboard (TouchScreenKeyboardIOS.h) ----
    void (*keyboardShow)() = nullptr;                     ///< OrvexKeyboardShow
    void (*keyboardHide)() = nullptr;                     ///< OrvexKeyboardHide
    /// type 0..7, autocorrection 0/1, multi-line, secure, alert 0/1, text, placeholder
    void (*keyboardSetParams)(int, int, bool, bool, int, const char*, const char*) = nullptr; ///< OrvexKeyboardSetParams
    void (*keyboardSetText)(const char* text) = nullptr;  ///< OrvexKeyboardSetText
    /// The shell keeps the string until its next keyboard call.
    const char* (*keyboardGetText)() = nullptr;           ///< OrvexKeyboardGetText
    bool (*keyboardIsActive)() = nullptr;                 ///< OrvexKeyboardIsActive
    bool (*keyboardIsDone)() = nullptr;                   ///< OrvexKeyboardIsDone
    bool (*keyboardWasCanceled)() = nullptr;              ///< OrvexKeyboardWasCanceled
    void (*keyboardSetInputHidden)(bool hidden) = nullptr; ///< OrvexKeyboardSetInputHidden
    bool (*isDisplayAvailable)(const void* screen) = nullptr; ///< OrvexIsDisplayAvailable
    int (*getDisplayCount)() = nullptr;                   ///< OrvexGetDisplayCount
    /// A screen's rendering size; its view and surface are made when missing.
    void (*getDisplayRenderingSize)(const void* screen, int* width, int* height) = nullptr; ///< OrvexGetDisplayRenderingSize
    void (*displayStartFrameRendering)() = nullptr;       ///< OrvexDisplayStartFrameRendering
    // ---- contexts (GLContext pointers) ----
    void* (*getEAGLContext)() = nullptr;                  ///< OrvexGetEAGLContext
    void (*initMainScreenRendering)() = nullptr;          ///< OrvexInitMainScreenRendering
    void* (*getMainDisplayContextGLES)() = nullptr;       ///< OrvexGetMainDisplayContextGLES
    void* (*getContextGLES)() = nullptr;                  ///< OrvexGetContextGLES
    void (*makeCurrentEAGLContext)(void* context) = nullptr; ///< OrvexMakeCurrentEAGLContext
    void* (*getCurrentEAGLContext)() = nullptr;           ///< OrvexGetCurrentEAGLContext
    // ---- Metal (mtl:: objects of Platform/Metal) ----
    void* (*getMetalBundle)() = nullptr;                  ///< OrvexGetMetalBundle
    void* (*getMetalDevice)() = nullptr;                  ///< OrvexGetMetalDevice
    void* (*getMainDisplayCommandQueueMTL)() = nullptr;   ///< OrvexGetMainDisplayCommandQueueMTL
    // ---- web transfers (WebRequest/WebRequestConnection.h); the delegate is opaque ----
    /// user data, method, header fields or null, URL → a delegate the caller owns
    void* (*wwwCreateConnection)(void* udata, const char* method, const HostHeaderFields* headers,
                                 const char* url) = nullptr; ///< OrvexWWWCreateConnection
    void (*wwwStartConnection)(void* delegate, const void* body, uint32_t length, bool wait) = nullptr; ///< OrvexWWWStartConnection
    void (*wwwWait)(void* delegate) = nullptr;            ///< OrvexWWWWait
    bool (*wwwRequestGone)(void* delegate) = nullptr;     ///< OrvexWWWRequestGone
    void (*wwwDestroyConnection)(void* delegate) = nullptr; ///< OrvexWWWDestroyConnection
    void (*wwwAbort)(void* delegate) = nullptr;           ///< OrvexWWWAbort
    // ---- ads (AdEvents.h): the last reference of a native ad object goes ----
    void (*releaseADBanner)(void* banner) = nullptr;      ///< OrvexReleaseADBanner
    void (*releaseADInterstitial)(void* ad) = nullptr;    ///< OrvexReleaseADInterstitial
};

/// The shell registers its functions before OrvexParseCommandLine; the table is copied.
void OrvexRegisterShellFunctions(const OrvexShellFunctions& functions);
const OrvexShellFunctions& GetOrvexShellFunctions();

/// The log sink: (log type, format, arguments) → whether the message also goes to the
/// standard output.
typedef bool (*OrvexLogEntryHandlerFunction)(int logType, const char* format, va_list args);

extern "C" {
// ---- start-up and shut-down ----
void OrvexParseCommandLine(int argc, char** argv);
void OrvexSetLogEntryHandler(OrvexLogEntryHandlerFunction handler, void* unused);
void OrvexInitApplicationNoGraphics(const char* bundlePath);
void OrvexInitApplicationGraphics();
void OrvexLoadApplication();
void OrvexCleanup();

// ---- the frame ----
void OrvexInputProcess();
void OrvexPlayerLoop();
void OrvexPlayerLoopFrame(bool batchMode);

// ---- pause, focus, deferred events ----
void OrvexPause(bool pause);
bool OrvexIsPaused();
void OrvexSetPlayerFocus(bool focus);
void OrvexWillPause();
void OrvexWillResume();
void OrvexStopVideoOnResign();
void OrvexSetDisplaysChangedPending();
void OrvexSetKeyboardShowPending();
void OrvexCheckKeyboardShowPending();

// ---- settings read by the shell ----
/// Fills at most maxCount entries (2 GLES 2, 3 GLES 3, 4 Metal) and answers the count.
int OrvexGetRenderingAPIs(int maxCount, int* apis);
int GetSelectedRenderingAPI();
int OrvexGetTargetFrameRate();
bool OrvexDisableDepthAndStencilBuffers();
bool OrvexUseOSAutorotation();
int OrvexGetAccelerometerFrequency();
int OrvexGetAppInBackgroundBehavior();
int OrvexGetDesiredMSAASampleCount(int defaultSampleCount);
bool OrvexGetSRGBRequested();
const char* OrvexGetLaunchStoryboardName();
}

/// The script assemblies the runtime starts with; the program entry gives them before
/// OrvexInitApplicationNoGraphics (a library does not name the program's assemblies).
#include "Platform/Quarn/QuarnMetadata.h"
void SetOrvexScriptAssemblies(const QuarnAssemblyRegistration* assemblies, size_t count);

const QuarnAssemblyRegistration* GetOrvexScriptAssemblies();
size_t GetOrvexScriptAssemblyCount();

/// Shell notifications that would run script code only set a flag; the player loop acts on
/// them once per frame (ProcessDeferredPlatformEvents), clearing each it handled.
struct DeferredPlatformEvents
{
    bool displaysChanged = false;
    // The ad events (AdEvents.h), in the order they fire; one flag each for every banner
    // or interstitial.
    bool adBannerActionFinished = false;
    bool adBannerDidLoad = false;
    bool adBannerDidFail = false;
    bool adInterstitialDidLoad = false;
    bool adInterstitialActionBegins = false;
    bool willPause = false;
    bool willResume = false;
};
DeferredPlatformEvents& GetDeferredPlatformEvents();

/// The deferred platform events, once per frame inside the player loop.
void ProcessDeferredPlatformEvents();

/// The rendering-API numbers of a build-settings graphics-API list (16 Metal, 11 GLES 3,
/// 8 GLES 2, others skipped), at most maxCount entries of the list looked at; one GLES 2
/// entry when nothing matched. Answers the count written.
int RenderingAPIsFromGraphicsAPIList(const int* list, int listLength, int maxCount, int* out);
/// A target frame rate setting as the shell uses it: 30 when not positive, at most 60.
int ClampTargetFrameRateForShell(int setting);
/// A quality level's anti-aliasing sample count clamped to 0..4.
int ClampMSAASampleCount(int samples);
