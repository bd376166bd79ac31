#include "Runtime/Platform/iOS/GameCenter/GameCenterBindings.h"

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterPlayers.h"

namespace
{
void NothingBeforeUnload() {}
} // namespace

void RegisterGameCenterInternalCall(const char* name, const void* function)
{
    // The list runs before the runtime starts: the domain is captured once the assemblies
    // have loaded, or now when the runtime is already up.
    static const bool s_Arranged = [] {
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

void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions() {}
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements() {}
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringArg, double) {}
void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t, ScriptingStringArg) {}
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg) {}
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI() {}
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI() {}

void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr userIDs)
{
    GameCenterLoadUsers(ToNSStringArray(userIDs));
}

void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements() {}

void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(bool value)
{
    SetShowsCompletionBanner(value);
}

void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringArg, int32_t) {}
void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectPtr, ScriptingStringArg, int32_t, int32_t, int32_t,
                                              int32_t)
{
}
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectPtr, ScriptingStringArg, int32_t,
                                                       ScriptingArrayPtr)
{
}
bool GcLeaderboard_CUSTOM_Loading(ScriptingObjectPtr)
{
    return false;
}
void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectPtr) {}
