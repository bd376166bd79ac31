/*
 * Joins GameKit to the static methods of the managed GameCenterPlatform class. GameKit classes are
 * looked up by name on first demand, and the native state is created on first use. Sign-in starts
 * in GameCenterAuthenticate, and its handler is moved to the main thread, where it shows a view,
 * loads the photo or queues a failure. Results of that handler wait in a locked queue until
 * DrainGameCenterCallback delivers them one by one, while answers known at once are invoked
 * directly. Managed calls made here go through one checked path that attaches the calling thread
 * when needed.
 */
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <deque>
#include <string>

#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Player/PlayerState.h"

namespace
{
// ---- the services' classes ----
enum GameKitClassIndex
{
    kGKLeaderboardViewController,
    kGKScore,
    kGKAchievement,
    kGKAchievementDescription,
    kGKLeaderboard,
    kGKPlayer,
    kGKAchievementViewController,
    kGKGameCenterViewController,
    kGKLocalPlayer,
    // Must stay last: it sizes both the name table and the class table.
    kGameKitClassCount
};
// Indexed by GameKitClassIndex, so both orders must match: entry 8 is "GKLocalPlayer" because
// kGKLocalPlayer is 8. A value inserted in one list alone would shift later lookups to the wrong
// class.
const char* const kGameKitClassNames[kGameKitClassCount] = {
    "GKLeaderboardViewController", "GKScore",       "GKAchievement",
    "GKAchievementDescription",    "GKLeaderboard", "GKPlayer",
    "GKAchievementViewController", "GKGameCenterViewController", "GKLocalPlayer",
};
const HostGameKitClass* g_GameKitClasses[kGameKitClassCount] = {};
bool g_GameKitLoadAttempted = false;

const HostGameKitClass* GetGameKitClass(GameKitClassIndex index)
{
    // A class that was not found stays null, so each request for it comes through here again;
    // LoadGameKit then returns at once.
    if (!g_GameKitClasses[index])
        LoadGameKit();
    return g_GameKitClasses[index];
}

// ---- state ----
GameCenterState* g_State = nullptr;
// Atomic because scopes on other threads read it without a lock. It changes once, from null to the
// first domain captured.
std::atomic<ScriptingDomainPtr> g_Domain{nullptr};
// True from the moment a sign-in view is handed over until a handler call arrives without one. It
// pairs the focus loss with exactly one focus return.
bool g_SignInViewPresented = false;
bool g_ShowsCompletionBanner = false;

// ---- the queue ----
struct GameCenterCallback
{
    // Only the pointer is stored, so the text must still exist when the entry is drained.
    const char* name;
    int32_t argument;
};
Mutex g_QueueMutex;
std::deque<GameCenterCallback> g_Queue;

ScriptingClassPtr GameCenterPlatformClass()
{
    return GetCommonScriptingClasses().gameCenterPlatform;
}

void InvokeGameCenterStatic(const char* name, ScriptingInvocation& invocation)
{
    InvokeGameCenterChecked("GameCenterPlatform", name, invocation);
}
} // namespace

/// A method the class lacks, or one whose parameters do not match the arguments, is reported
/// and not called, so a missing argument is never read.
void InvokeGameCenterChecked(const char* className, const char* name, ScriptingInvocation& invocation)
{
    // Declared first so that the attachment covers the checks and the call, and ends on each
    // return path.
    GameCenterThreadScope scope;
    if (!invocation.method.method)
    {
        ErrorString((std::string(className) + " has no method " + name).c_str());
        return;
    }
    if (!invocation.CheckArguments())
    {
        // For example, a method without parameters that was given one integer is reported as
        // "takes 0 arguments, not 1".
        const std::string message = std::string(className) + "." + name + " takes " +
                                    std::to_string(GetScriptingMethodParameterCount(invocation.method)) +
                                    " arguments, not " + std::to_string(invocation.arguments.GetCount());
        ErrorString(message.c_str());
        return;
    }
    invocation.InvokeIgnoringException();
}

// ---- the services' classes ----
void LoadGameKit()
{
    if (g_GameKitLoadAttempted)
        return;
    if (HostLoadFrameworkBundle(kHostGameKitBundlePath))
        for (int i = 0; i < kGameKitClassCount; ++i)
            g_GameKitClasses[i] = HostGameKitClassFromString(kGameKitClassNames[i]);
    // Set even when the bundle did not load, so a failed attempt is final and the classes stay
    // null for the rest of the process.
    g_GameKitLoadAttempted = true;
}

const HostGameKitClass* GetGKScoreClass() { return GetGameKitClass(kGKScore); }
const HostGameKitClass* GetGKAchievementClass() { return GetGameKitClass(kGKAchievement); }
const HostGameKitClass* GetGKAchievementDescriptionClass() { return GetGameKitClass(kGKAchievementDescription); }
const HostGameKitClass* GetGKLeaderboardClass() { return GetGameKitClass(kGKLeaderboard); }
const HostGameKitClass* GetGKPlayerClass() { return GetGameKitClass(kGKPlayer); }
const HostGameKitClass* GetGKGameCenterViewControllerClass() { return GetGameKitClass(kGKGameCenterViewController); }
const HostGameKitClass* GetGKLocalPlayerClass() { return GetGameKitClass(kGKLocalPlayer); }

std::shared_ptr<HostGKLocalPlayer> GetGKLocalPlayer()
{
    const HostGameKitClass* klass = GetGKLocalPlayerClass();
    return klass ? klass->LocalPlayer() : nullptr;
}

// ---- state ----
GameCenterState& GetGameCenterState()
{
    if (g_State)
        return *g_State;
    // Creation takes no lock, so two threads arriving here first could each make a state; this is
    // why callers stay on the main thread.
    g_State = new GameCenterState();
    CaptureGameCenterScriptingDomain();
    // Decided once, here. Later calls return the stored answer and do not look again.
    g_State->gameKitAvailable = GetGKLocalPlayerClass() != nullptr;
    return *g_State;
}

bool IsLocalPlayerAuthenticated()
{
    if (!GetGameCenterState().gameKitAvailable)
        return false;
    std::shared_ptr<HostGKLocalPlayer> player = GetGKLocalPlayer();
    return player && player->IsAuthenticated();
}

bool GetShowsCompletionBanner() { return g_ShowsCompletionBanner; }
void SetShowsCompletionBanner(bool shows) { g_ShowsCompletionBanner = shows; }

void CaptureGameCenterScriptingDomain()
{
    // The exchange succeeds only while g_Domain is still null, so the first domain wins. On
    // failure only this local variable is overwritten.
    ScriptingDomainPtr expected = nullptr;
    // The runtime is asked first, so the domain is not requested before it is initialized. In that
    // case nothing is stored and a later call can still capture one.
    if (ScriptingDomainPtr domain = quarn_is_initialized() ? GetScriptingDomain() : nullptr)
        g_Domain.compare_exchange_strong(expected, domain);
}

// ---- the callback queue ----
void QueueGameCenterCallback(const char* name, int32_t argument)
{
    AutoLock lock(g_QueueMutex);
    g_Queue.push_back({name, argument});
}

void QueueGameCenterCallbackNoArgument(const char* name)
{
    // The sentinel shares the argument's range: queueing the value -1000 through
    // QueueGameCenterCallback is also delivered as a call without an argument.
    QueueGameCenterCallback(name, kNoCallbackArgument);
}

void DrainGameCenterCallback()
{
    GameCenterCallback entry{nullptr, 0};
    {
        AutoLock lock(g_QueueMutex);
        if (g_Queue.empty())
            return;
        // Copied before the pop, because the reference from front() dies with the element.
        entry = g_Queue.front();
        g_Queue.pop_front();
    }
    // Managed code runs without the lock: what it queues itself, or what another thread
    // queues meanwhile, neither waits for it nor deadlocks.
    if (!entry.name)
        return;
    if (entry.argument == kNoCallbackArgument)
        InvokeGameCenterMethod(entry.name);
    else
        InvokeGameCenterMethodInt(entry.name, entry.argument);
}

size_t GetQueuedGameCenterCallbackCount()
{
    AutoLock lock(g_QueueMutex);
    // A snapshot only: other threads may add entries as soon as the lock is released.
    return g_Queue.size();
}

// ---- calls of GameCenterPlatform's static methods ----
void InvokeGameCenterMethod(const char* name)
{
    ScriptingInvocation invocation(GameCenterPlatformClass(), name);
    InvokeGameCenterStatic(name, invocation);
}

void InvokeGameCenterMethodInt(const char* name, int32_t value)
{
    ScriptingInvocation invocation(GameCenterPlatformClass(), name);
    invocation.arguments.AddInt(value);
    InvokeGameCenterStatic(name, invocation);
}

void InvokeGameCenterMethodArray(const char* name, ScriptingArrayPtr array)
{
    ScriptingInvocation invocation(GameCenterPlatformClass(), name);
    invocation.arguments.AddArray(array);
    InvokeGameCenterStatic(name, invocation);
}

void InvokeGameCenterMethodObjectInt(const char* name, void* objectOrValue, int32_t value)
{
    ScriptingInvocation invocation(GameCenterPlatformClass(), name);
    // The cast changes only the pointer's type; no object is created or boxed around a value.
    invocation.arguments.AddObject(static_cast<ScriptingObjectPtr>(objectOrValue));
    invocation.arguments.AddInt(value);
    InvokeGameCenterStatic(name, invocation);
}

GameCenterThreadScope::GameCenterThreadScope()
{
    if (CurrentThreadIsMainThread())
        return;
    // With no domain captured yet the thread stays unattached and m_Attached stays false.
    if (ScriptingDomainPtr domain = g_Domain.load())
        m_Attached = AttachCurrentThreadToScripting(domain) != ThreadId();
}

GameCenterThreadScope::~GameCenterThreadScope()
{
    // Undoes only an attachment this scope made, so the main thread is never detached here.
    if (m_Attached)
        DetachCurrentThreadFromScripting();
}

void RunGameKitCompletionOnMainThread(std::function<void()> work)
{
    // On the main thread the work finishes before this returns, and may run ahead of work posted
    // earlier that is still waiting. Elsewhere it runs after the caller has moved on, so it must
    // own what it captures.
    if (CurrentThreadIsMainThread())
        work();
    else
        GetHostMainRunLoop().Post(std::move(work));
}

// ---- the Game Center view ----
void PresentOnRootViewController(HostViewController* controller)
{
    // Both the shell's function and the controller it returns may be null; either way nothing is
    // presented.
    const auto getRoot = GetOrvexShellFunctions().getRootViewController;
    if (auto* root = static_cast<HostViewController*>(getRoot ? getRoot() : nullptr))
        root->PresentViewController(controller, true, nullptr);
}

std::shared_ptr<HostGKGameCenterViewController> PresentGameCenterView(
    HostGKGameCenterControllerDelegate* delegate, const std::function<void(HostGKGameCenterViewController&)>& configure)
{
    const HostGameKitClass* klass = GetGKGameCenterViewControllerClass();
    std::shared_ptr<HostGKGameCenterViewController> view = klass ? klass->NewGameCenterViewController() : nullptr;
    // Leaves before the focus is touched, so a missing class or view does not leave the player
    // without focus.
    if (!view)
        return nullptr;
    // The delegate and the caller's settings are in place before the view is presented. Configure
    // runs second and could therefore replace the delegate.
    view->gameCenterDelegate = delegate;
    if (configure)
        configure(*view);
    SendApplicationFocus(false);
    PresentOnRootViewController(view.get());
    // Presenting received only a raw pointer, while the caller gets the shared one.
    return view;
}

// ---- values ----
std::string DescribeDate(double secondsSince1970)
{
    // Rounds down, so -0.5 becomes -1 and prints as 1969-12-31 23:59:59. Infinite and NaN dates
    // are taken as 0, the start of 1970, because converting them to an integer is undefined.
    const time_t seconds = time_t(std::floor(std::isfinite(secondsSince1970) ? secondsSince1970 : 0.0));
    tm utc{};
    // Fills the local struct; plain gmtime would share a static one between threads.
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

int32_t DateToSeconds32(double secondsSince1970)
{
    // Only NaN differs from itself. It needs its own test because it would fail both range checks
    // below and reach the cast.
    if (!(secondsSince1970 == secondsSince1970))
        return 0;
    if (secondsSince1970 >= 2147483647.0)
        return INT32_MAX;
    if (secondsSince1970 <= -2147483648.0)
        return INT32_MIN;
    // In range by now, so the cast is defined. It drops the fraction toward zero: 1.9 gives 1 and
    // -1.9 gives -1, where DescribeDate would round down to -2.
    return int32_t(secondsSince1970);
}

ScriptingStringPtr NewStringOrNull(const std::string* text)
{
    // A pointer to an empty text still makes a managed string; only a null pointer gives null.
    return text ? NewScriptingStringFromUTF8(text->c_str()) : nullptr;
}

// ---- photos ----
ScriptingObjectPtr PhotoToTexture(const HostGameKitImageRef& image, const HostGameKitErrorRef&)
{
    // An image that came with an error is converted too; only without one the placeholder
    // stands in.
    return image ? UIImageToTexture(*image) : CreatePlaceholderUserImage();
}

ScriptingObjectPtr UIImageToTexture(const HostGameKitImage& image)
{
    Texture2D* texture = CreateTexture2DFromCode(4, kMemTexture);
    // The fraction is cut off, so a width of 75.9 gives 75.
    const int width = int(image.size.width);
    const int height = int(image.size.height);
    // The PNG is decoded only into a texture that was initialized, but the wrapper is returned in
    // either case.
    if (texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, -1, nullptr))
        texture->LoadImage(image.png.data(), image.png.size(), false, false);
    return GetOrCreateScriptingWrapper(texture);
}

ScriptingObjectPtr CreatePlaceholderUserImage()
{
    Texture2D* texture = CreateTexture2DFromCode(4, kMemTexture);
    // The pixels are cleared rather than left as whatever the allocation held.
    if (texture->InitTexture(76, 76, kTexFormatARGB32, 0, 1, -1, nullptr))
        if (SharedTextureData* data = texture->GetSharedTextureData())
            std::memset(data->GetData().data(), 0, data->GetData().size());
    return GetOrCreateScriptingWrapper(texture);
}

// ---- authentication and the local user ----
void GameCenterAuthenticate()
{
    if (!GetGameCenterState().gameKitAvailable)
    {
        // Invoked directly rather than queued, so managed code has its answer before this function
        // returns.
        InvokeGameCenterMethodInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (IsLocalPlayerAuthenticated())
    {
        // Already signed in: success is reported at once, without loading the photo again.
        InvokeGameCenterMethodInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    std::shared_ptr<HostGKLocalPlayer> player = GetGKLocalPlayer();
    if (!player)
        return;
    // The handler is given to the player itself. Capturing a shared pointer in it could make the
    // player keep itself alive.
    std::weak_ptr<HostGKLocalPlayer> weak = player;
    if (player->RespondsToSetAuthenticateHandler())
        player->SetAuthenticateHandler([weak](HostViewController* view, HostGameKitErrorRef error) {
            // The player is locked only when the work runs. If it is gone by then, the result gets
            // null and takes the failure branch.
            RunGameKitCompletionOnMainThread([weak, view, error] { OnAuthenticationResult(weak.lock(), view, error); });
        });
    else
        player->AuthenticateWithCompletionHandler([weak](HostGameKitErrorRef error) {
            // This form supplies no view controller, so the result goes straight to the signed-in
            // check.
            RunGameKitCompletionOnMainThread([weak, error] { OnAuthenticationResult(weak.lock(), nullptr, error); });
        });
}

void OnAuthenticationResult(const std::shared_ptr<HostGKLocalPlayer>& player, HostViewController* viewController,
                            const HostGameKitErrorRef&)
{
    if (viewController)
    {
        // No result is queued on this path; managed code hears of one only after a later call that
        // brings no view.
        SendApplicationFocus(false);
        g_SignInViewPresented = true;
        PresentOnRootViewController(viewController);
        return;
    }
    // Focus is given back only if the sign-in view took it, so a sign-in without a view sends no
    // stray focus event.
    if (g_SignInViewPresented)
    {
        SendApplicationFocus(true);
        g_SignInViewPresented = false;
    }
    // Success is not queued yet: it waits for the photo, so that the image is stored before
    // managed code is told.
    if (player && player->IsAuthenticated())
        player->LoadPhotoForSize(0, [](HostGameKitImageRef photo, HostGameKitErrorRef error) {
            RunGameKitCompletionOnMainThread([photo, error] { OnLocalPlayerPhotoLoaded(photo, error); });
        });
    else
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
}

void OnLocalPlayerPhotoLoaded(const HostGameKitImageRef& photo, const HostGameKitErrorRef& error)
{
    ScriptingObjectPtr texture = PhotoToTexture(photo, error);
    // Stored before the callback is queued, so managed code reacting to it can already fetch the
    // image. The ID is kept instead of a pointer because the texture may be destroyed in the
    // meantime.
    GetGameCenterState().localUserImageID = GetInstanceIDFromScriptingObject(texture);
    // Reports success even if the photo failed to load, since a placeholder then takes its place.
    QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
}

ScriptingObjectPtr GetLocalUserImage()
{
    GameCenterState& state = GetGameCenterState();
    // A stored ID is not enough: the texture may have been destroyed, and the lookup then gives
    // null and falls through to a new placeholder.
    if (IsLocalPlayerAuthenticated() && state.localUserImageID != 0)
        if (Object* texture = Object::IDToPointer(state.localUserImageID))
            return GetOrCreateScriptingWrapper(texture);
    ScriptingObjectPtr placeholder = CreatePlaceholderUserImage();
    // Replaces the stored ID, so a signed-in player's next call returns this same texture while it
    // exists.
    state.localUserImageID = GetInstanceIDFromScriptingObject(placeholder);
    return placeholder;
}

namespace
{
/// A text of the local player; "" without the services, the player or the text.
std::string LocalPlayerText(const std::string* (HostGKPlayer::*get)() const)
{
    if (!GetGameCenterState().gameKitAvailable)
        return std::string();
    std::shared_ptr<HostGKLocalPlayer> player = GetGKLocalPlayer();
    // The getter belongs to HostGKPlayer, so it is called through the plain pointer; the text is
    // copied before the shared pointer lets go of the player.
    const std::string* text = player ? (player.get()->*get)() : nullptr;
    return text ? *text : std::string();
}
} // namespace

std::string GetLocalUserName()
{
    return LocalPlayerText(&HostGKPlayer::GetAlias);
}

std::string GetLocalUserID()
{
    return LocalPlayerText(&HostGKPlayer::GetPlayerID);
}

bool IsLocalPlayerUnderage()
{
    if (!GetGameCenterState().gameKitAvailable)
        return false;
    std::shared_ptr<HostGKLocalPlayer> player = GetGKLocalPlayer();
    return player && player->IsUnderage();
}

std::vector<std::string> ToNSStringArray(ScriptingArrayPtr strings)
{
    std::vector<std::string> out;
    const int32_t count = GetScriptingArrayLength(strings);
    // Room for all elements is set aside first, so the appends do not move strings already
    // converted.
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        out.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObjectElement(strings, i))));
    return out;
}
