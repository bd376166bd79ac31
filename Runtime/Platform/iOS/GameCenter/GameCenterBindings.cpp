/*
 * Forwards the managed GameCenterPlatform and GcLeaderboard calls to the native Game Center
 * functions and holds the function that registers such calls by name. The bodies are thin: they
 * convert strings and arrays between managed and native form and fill in fixed arguments. Load and
 * report calls return nothing; their outcomes arrive later through the callbacks sent by the
 * functions they call.
 */
#include "Runtime/Platform/iOS/GameCenter/GameCenterBindings.h"

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterAchievements.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterLeaderboards.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterPlayers.h"

namespace
{
// Fills the second place of the callback pair registered below; these bindings have nothing to do
// at that point.
void NothingBeforeUnload() {}
} // namespace

void RegisterGameCenterInternalCall(const char* name, const void* function)
{
    // The list runs before the runtime starts: the domain is captured once the assemblies
    // have loaded, or now when the runtime is already up.
    static const bool s_Arranged = [] {
        // The initializer of a function-level static runs on the first registration and not again,
        // so the callbacks are added once however many calls are registered.
        RegisterScriptingClassCallbacks(&CaptureGameCenterScriptingDomain, &NothingBeforeUnload);
        return true;
    }();
    (void)s_Arranged;
    CaptureGameCenterScriptingDomain();
    RegisterInternalCall(name, function);
}

void GameCenterPlatform_CUSTOM_Internal_Authenticate()
{
    GameCenterAuthenticate();
}

bool GameCenterPlatform_CUSTOM_Internal_Authenticated()
{
    return IsLocalPlayerAuthenticated();
}

ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserName()
{
    return NewScriptingStringFromUTF8(GetLocalUserName().c_str());
}

ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserID()
{
    return NewScriptingStringFromUTF8(GetLocalUserID().c_str());
}

bool GameCenterPlatform_CUSTOM_Internal_Underage()
{
    return IsLocalPlayerUnderage();
}

ScriptingObjectPtr GameCenterPlatform_CUSTOM_Internal_UserImage()
{
    return GetLocalUserImage();
}

void GameCenterPlatform_CUSTOM_Internal_LoadFriends()
{
    GameCenterLoadFriends();
}

void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions()
{
    AchievementWrapper::LoadAchievementDescriptions();
}

void GameCenterPlatform_CUSTOM_Internal_LoadAchievements()
{
    AchievementWrapper::LoadAchievements();
}

void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringArg identifier, double progress)
{
    // An achievement without an identifier can be neither cached nor reported: refused.
    if (identifier.IsNull())
    {
        // Sends the same 0 as a failed report, so a caller waiting for the progress callback still
        // gets an answer.
        QueueGameCenterCallback("ProgressCallbackWrapper", 0);
        return;
    }
    AchievementWrapper::ReportProgress(progress, identifier);
}

void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringArg category)
{
    ReportScore(score, category);
}

void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg category)
{
    LoadTopScore(category);
}

void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI()
{
    AchievementWrapper::Shared().ShowAchievementsUI();
}

void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI()
{
    // With no identifier, ShowLeaderboardUI sets nothing on the view, so the time scope given here
    // has no effect.
    LeaderboardWrapper::Shared().ShowLeaderboardUI(nullptr, 2);
}

void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr userIDs)
{
    GameCenterLoadUsers(ToNSStringArray(userIDs));
}

void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    GameCenterResetAllAchievements();
}

void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(bool value)
{
    SetShowsCompletionBanner(value);
}

void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringArg leaderboardID, int32_t timeScope)
{
    // ShowLeaderboardUI takes a pointer, with null for no particular leaderboard, so the text
    // needs a local to point to. It is copied again there and need not outlive this call. Null is
    // tested on the argument, since a std::string cannot express it.
    const std::string identifier = leaderboardID;
    LeaderboardWrapper::Shared().ShowLeaderboardUI(leaderboardID.IsNull() ? nullptr : &identifier, timeScope);
}

void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectPtr self, ScriptingStringArg category, int32_t from,
                                              int32_t count, int32_t userScope, int32_t timeScope)
{
    GcLeaderboardLoadScores(self, category, from, count, userScope, timeScope);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectPtr self, ScriptingStringArg category,
                                                       int32_t timeScope, ScriptingArrayPtr userIDs)
{
    // Takes no range or user scope from managed code: the called function sets them itself.
    GcLeaderboardLoadScoresWithUsers(self, category, timeScope, ToNSStringArray(userIDs));
}

bool GcLeaderboard_CUSTOM_Loading(ScriptingObjectPtr self)
{
    // Also false for an object without a holder, as before its first load or after Dispose.
    return GcLeaderboardLoading(self);
}

void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectPtr self)
{
    // A second call finds the field cleared and does nothing. A load under way keeps its own
    // references and still completes.
    GcLeaderboardDispose(self);
}
