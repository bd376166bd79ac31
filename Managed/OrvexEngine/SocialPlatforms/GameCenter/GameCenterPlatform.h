#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform: the social platform over the
// native GameCenter service. Requests store their callback and go down as internal calls;
// results come back as calls of the static methods below, which native code makes by name.
//
// Native code delivers every result on the main thread (queued ones through the player loop's
// drain), so the statics are main-thread only; debug builds assert it.
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementDescriptionData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcUserProfileData.h"
#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GameCenterPlatform : QuarnObject
{
};

struct GameCenterPlatformStatics
{
    BoolCallback* s_AuthenticateCallback;
    BoolCallback* s_FriendsCallback;
    AchievementDescriptionsCallback* s_AchievementDescriptionLoaderCallback;
    AchievementsCallback* s_AchievementLoaderCallback;
    BoolCallback* s_ProgressCallback;
    BoolCallback* s_ScoreCallback;
    ScoresCallback* s_ScoreLoaderCallback;
    BoolCallback* s_LeaderboardCallback;
    UserProfilesCallback* s_UsersCallback;
    QuarnArray* s_adCache;  ///< of AchievementDescription
    QuarnArray* s_friends;  ///< of UserProfile
    QuarnArray* s_users;    ///< of UserProfile
    BoolCallback* s_ResetAchievements;
    LocalUser* m_LocalUser; ///< made on first use
    QuarnObject* m_GcBoards; ///< a List<GcLeaderboard>: the open loads, one per leaderboard
};
GameCenterPlatformStatics* GameCenterPlatform_Statics();

GameCenterPlatform* GameCenterPlatform_ctor();

// ---- requests ----
void GameCenterPlatform_Authenticate(GameCenterPlatform* self, BoolCallback* callback);
void GameCenterPlatform_LoadFriends(GameCenterPlatform* self, LocalUser* user, BoolCallback* callback);
void GameCenterPlatform_LoadAchievementDescriptions(GameCenterPlatform* self, AchievementDescriptionsCallback* callback);
void GameCenterPlatform_LoadAchievements(GameCenterPlatform* self, AchievementsCallback* callback);
void GameCenterPlatform_ReportProgress(GameCenterPlatform* self, QuarnString* id, double progress,
                                       BoolCallback* callback);
void GameCenterPlatform_ReportScore(GameCenterPlatform* self, int64_t score, QuarnString* board,
                                    BoolCallback* callback);
void GameCenterPlatform_LoadScores(GameCenterPlatform* self, QuarnString* category, ScoresCallback* callback);
/// board must be a Leaderboard, else the invalid-cast exception.
void GameCenterPlatform_LoadScores(GameCenterPlatform* self, QuarnObject* board, BoolCallback* callback);
bool GameCenterPlatform_GetLoading(GameCenterPlatform* self, Leaderboard* board);
void GameCenterPlatform_LoadUsers(GameCenterPlatform* self, QuarnArray* userIDs, UserProfilesCallback* callback);
void GameCenterPlatform_ResetAllAchievements(GameCenterPlatform* self, BoolCallback* callback);
void GameCenterPlatform_ShowAchievementsUI(GameCenterPlatform* self);
void GameCenterPlatform_ShowLeaderboardUI(GameCenterPlatform* self);
void GameCenterPlatform_ShowLeaderboardUI(GameCenterPlatform* self, QuarnString* leaderboardID, int32_t timeScope);
void GameCenterPlatform_ShowDefaultAchievementCompletionBanner(GameCenterPlatform* self, bool value);
LocalUser* GameCenterPlatform_get_localUser(GameCenterPlatform* self);
Leaderboard* GameCenterPlatform_CreateLeaderboard(GameCenterPlatform* self);
Achievement* GameCenterPlatform_CreateAchievement(GameCenterPlatform* self);

// ---- what native code calls by name ----
void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result);
void GameCenterPlatform_ClearFriends(int32_t size);
void GameCenterPlatform_ClearUsers(int32_t size);
void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t index);
void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t index);
void GameCenterPlatform_SetFriendImage(Texture2D* texture, int32_t index);
void GameCenterPlatform_SetUserImage(Texture2D* texture, int32_t index);
void GameCenterPlatform_FriendsCallbackWrapper(int32_t result);
void GameCenterPlatform_TriggerFriendsCallbackWrapper(int32_t result);
void GameCenterPlatform_TriggerUsersCallbackWrapper();
void GameCenterPlatform_ClearAchievementDescriptions(int32_t size);
void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
void GameCenterPlatform_SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
void GameCenterPlatform_TriggerAchievementDescriptionCallback();
void GameCenterPlatform_AchievementCallbackWrapper(QuarnArray* result);
void GameCenterPlatform_ProgressCallbackWrapper(bool success);
void GameCenterPlatform_ScoreCallbackWrapper(bool success);
void GameCenterPlatform_TriggerResetAchievementCallback(bool result);
void GameCenterPlatform_ScoreLoaderCallbackWrapper(QuarnArray* result);
void GameCenterPlatform_LeaderboardCallbackWrapper(int32_t result);

void DeclareGameCenterPlatform(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
