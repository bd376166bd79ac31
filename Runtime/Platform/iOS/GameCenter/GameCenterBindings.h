#pragma once
// The 22 internal calls of OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform and
// GcLeaderboard.
#include <cstdint>

#include "Runtime/Mono/InternalCalls.h"

/// RegisterInternalCall for the GameCenter calls; it also has the scripting domain captured
/// that a call arriving on another thread attaches to: now when the runtime is up, else as
/// soon as the assemblies have loaded.
void RegisterGameCenterInternalCall(const char* name, const void* function);

void GameCenterPlatform_CUSTOM_Internal_Authenticate();
bool GameCenterPlatform_CUSTOM_Internal_Authenticated();
ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserName();
ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserID();
bool GameCenterPlatform_CUSTOM_Internal_Underage();
ScriptingObjectPtr GameCenterPlatform_CUSTOM_Internal_UserImage();
void GameCenterPlatform_CUSTOM_Internal_LoadFriends();
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions();
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements();
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringArg identifier, double progress);
void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringArg category);
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg category);
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI();
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI();
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr userIDs);
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements();
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(bool value);
void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringArg leaderboardID, int32_t timeScope);
void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectPtr self, ScriptingStringArg category, int32_t from,
                                              int32_t count, int32_t userScope, int32_t timeScope);
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectPtr self, ScriptingStringArg category,
                                                       int32_t timeScope, ScriptingArrayPtr userIDs);
bool GcLeaderboard_CUSTOM_Loading(ScriptingObjectPtr self);
void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectPtr self);
