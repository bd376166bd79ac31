#pragma once
// The native ground of the managed GameCenter platform: the game services loaded once at run
// time and their classes, the small native state, authentication and the local user, photos
// as textures, and the way results reach managed code: at once by name (static methods of
// GameCenterPlatform), or through the callback queue that the player loop drains once a frame.
//
// The services run their completions on threads of their own. Managed code runs on the main
// thread only, so each completion hands its work to the main run loop, in the order the
// completions arrive, and everything it sends to managed code is sent from there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/HostGameKit.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Texture2D;
class ScriptingInvocation;

// ---- the services' classes ----
/// Looks the bundle and the nine classes up once per process; later calls do nothing.
void LoadGameKit();
/// Each accessor runs LoadGameKit when its class is still null; null when it is missing.
const HostGameKitClass* GetGKScoreClass();
const HostGameKitClass* GetGKAchievementClass();
const HostGameKitClass* GetGKAchievementDescriptionClass();
const HostGameKitClass* GetGKLeaderboardClass();
const HostGameKitClass* GetGKPlayerClass();
const HostGameKitClass* GetGKGameCenterViewControllerClass();
const HostGameKitClass* GetGKLocalPlayerClass();
/// The local player of GKLocalPlayer; null without the class.
std::shared_ptr<HostGKLocalPlayer> GetGKLocalPlayer();

// ---- state ----
struct GameCenterState
{
    bool gameKitAvailable = false;    ///< the GKLocalPlayer class was found
    int32_t localUserImageID = 0;     ///< instance ID of the local player's photo texture; 0 unset
};
/// Created on first use, never destroyed. Main thread.
GameCenterState& GetGameCenterState();
bool IsLocalPlayerAuthenticated();
/// Written by the achievement banner call, read when achievements complete.
bool GetShowsCompletionBanner();
void SetShowsCompletionBanner(bool shows);
/// Remembers the current scripting domain for GameCenterThreadScope unless one was
/// captured before (a null domain is not kept).
void CaptureGameCenterScriptingDomain();

// ---- the callback queue ----
inline constexpr int32_t kNoCallbackArgument = -1000;
/// name points at a static string. Any thread.
void QueueGameCenterCallback(const char* name, int32_t argument);
void QueueGameCenterCallbackNoArgument(const char* name);
/// Delivers the oldest entry, if any: at most one a call. Main thread (the player loop).
void DrainGameCenterCallback();
size_t GetQueuedGameCenterCallbackCount();

// ---- calls of GameCenterPlatform's static methods ----
void InvokeGameCenterMethod(const char* name);
void InvokeGameCenterMethodInt(const char* name, int32_t value);
void InvokeGameCenterMethodArray(const char* name, ScriptingArrayPtr array);
/// objectOrValue: a managed object, or the address of a value the caller holds.
void InvokeGameCenterMethodObjectInt(const char* name, void* objectOrValue, int32_t value);
/// Calls the method invocation names (on its object, or the static one) when it exists and
/// takes as many arguments as it was given; otherwise the miss is logged with the class's name.
void InvokeGameCenterChecked(const char* className, const char* name, ScriptingInvocation& invocation);

/// Attaches a thread other than the main one to the captured scripting domain for its
/// lifetime; nothing on the main thread.
class GameCenterThreadScope
{
public:
    GameCenterThreadScope();
    ~GameCenterThreadScope();
    GameCenterThreadScope(const GameCenterThreadScope&) = delete;
    GameCenterThreadScope& operator=(const GameCenterThreadScope&) = delete;

private:
    bool m_Attached = false;
};

/// Runs work now on the main thread, else posts it to the main run loop: a completion's
/// results reach managed code there, in the order the completions ran.
void RunGameKitCompletionOnMainThread(std::function<void()> work);

// ---- the Game Center view ----
/// A new Game Center view with its delegate set and configure applied (may be null), presented
/// on the root view controller after the focus went; null (nothing shown) without its class.
std::shared_ptr<HostGKGameCenterViewController> PresentGameCenterView(
    HostGKGameCenterControllerDelegate* delegate,
    const std::function<void(HostGKGameCenterViewController&)>& configure = nullptr);
/// Presents controller on the shell's root view controller, animated; nothing without one.
void PresentOnRootViewController(HostViewController* controller);

// ---- values ----
/// NSDate's description: "YYYY-MM-DD hh:mm:ss +0000".
std::string DescribeDate(double secondsSince1970);
/// Whole seconds, truncated; clamped to the 32-bit range (0 for a date that is not a number).
int32_t DateToSeconds32(double secondsSince1970);
/// A managed string of the text, null for nil.
ScriptingStringPtr NewStringOrNull(const std::string* text);

// ---- photos ----
/// The converted image when there is one (with or without an error), else a placeholder.
ScriptingObjectPtr PhotoToTexture(const HostGameKitImageRef& image, const HostGameKitErrorRef& error);
/// A texture of the image's size in points (truncated), format 5, with the PNG loaded.
ScriptingObjectPtr UIImageToTexture(const HostGameKitImage& image);
/// A new 76 x 76 texture of format 5, its pixels cleared.
ScriptingObjectPtr CreatePlaceholderUserImage();

// ---- authentication and the local user ----
void GameCenterAuthenticate();
/// A handler call: with a view controller the sign-in view is shown; without, the photo
/// of a signed-in player is loaded or the failure queued.
void OnAuthenticationResult(const std::shared_ptr<HostGKLocalPlayer>& player, HostViewController* viewController,
                            const HostGameKitErrorRef& error);
void OnLocalPlayerPhotoLoaded(const HostGameKitImageRef& photo, const HostGameKitErrorRef& error);
/// The photo texture of a signed-in player, else a new placeholder that takes its place.
ScriptingObjectPtr GetLocalUserImage();
/// The local player's alias and player ID ("" without the services or a text).
std::string GetLocalUserName();
std::string GetLocalUserID();
bool IsLocalPlayerUnderage();

/// One NSString per element, in order (UTF-8); null or empty gives an empty list.
std::vector<std::string> ToNSStringArray(ScriptingArrayPtr strings);
