#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
namespace
{
void GameCenterPlatform_AchievementCallbackWrapper(QuarnArray*) {}
void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t) {}
void GameCenterPlatform_ClearAchievementDescriptions(int32_t) {}
void GameCenterPlatform_ClearFriends(int32_t) {}
void GameCenterPlatform_ClearUsers(int32_t) {}
void GameCenterPlatform_LeaderboardCallbackWrapper(int32_t) {}
void GameCenterPlatform_PopulateLocalUser(QuarnString*, QuarnString*, bool, bool, int32_t) {}
void GameCenterPlatform_ProgressCallbackWrapper(bool) {}
void GameCenterPlatform_SafeSetUserImage(QuarnArray*, QuarnObject*, int32_t) {}
void GameCenterPlatform_ScoreCallbackWrapper(bool) {}
void GameCenterPlatform_ScoreLoaderCallbackWrapper(QuarnArray*) {}
void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData, int32_t) {}
void GameCenterPlatform_SetAchievementDescriptionImage(QuarnObject*, int32_t) {}
void GameCenterPlatform_SetFriendImage(QuarnObject*, int32_t) {}
void GameCenterPlatform_SetFriends(GcUserProfileData, int32_t) {}
void GameCenterPlatform_SetUser(GcUserProfileData, int32_t) {}
void GameCenterPlatform_SetUserImage(QuarnObject*, int32_t) {}
void GameCenterPlatform_TriggerAchievementDescriptionCallback(int32_t) {}
void GameCenterPlatform_TriggerFriendsCallbackWrapper(int32_t) {}
void GameCenterPlatform_TriggerResetAchievementCallback(bool) {}
void GameCenterPlatform_TriggerUsersCallbackWrapper(int32_t) {}
} // namespace

void DeclareGameCenterPlatform(QuarnImage* image)
{
    QuarnDeclareClass<GameCenterPlatform>(image, "OrvexEngine.SocialPlatforms.GameCenter",
                                          "GameCenterPlatform")
        .StaticMethod("AchievementCallbackWrapper", &GameCenterPlatform_AchievementCallbackWrapper)
        .StaticMethod("AuthenticateCallbackWrapper", &GameCenterPlatform_AuthenticateCallbackWrapper)
        .StaticMethod("ClearAchievementDescriptions", &GameCenterPlatform_ClearAchievementDescriptions)
        .StaticMethod("ClearFriends", &GameCenterPlatform_ClearFriends)
        .StaticMethod("ClearUsers", &GameCenterPlatform_ClearUsers)
        .StaticMethod("LeaderboardCallbackWrapper", &GameCenterPlatform_LeaderboardCallbackWrapper)
        .StaticMethod("PopulateLocalUser", &GameCenterPlatform_PopulateLocalUser)
        .StaticMethod("ProgressCallbackWrapper", &GameCenterPlatform_ProgressCallbackWrapper)
        .StaticMethod("SafeSetUserImage", &GameCenterPlatform_SafeSetUserImage)
        .StaticMethod("ScoreCallbackWrapper", &GameCenterPlatform_ScoreCallbackWrapper)
        .StaticMethod("ScoreLoaderCallbackWrapper", &GameCenterPlatform_ScoreLoaderCallbackWrapper)
        .StaticMethod("SetAchievementDescription", &GameCenterPlatform_SetAchievementDescription)
        .StaticMethod("SetAchievementDescriptionImage", &GameCenterPlatform_SetAchievementDescriptionImage)
        .StaticMethod("SetFriendImage", &GameCenterPlatform_SetFriendImage)
        .StaticMethod("SetFriends", &GameCenterPlatform_SetFriends)
        .StaticMethod("SetUser", &GameCenterPlatform_SetUser)
        .StaticMethod("SetUserImage", &GameCenterPlatform_SetUserImage)
        .StaticMethod("TriggerAchievementDescriptionCallback",
                      &GameCenterPlatform_TriggerAchievementDescriptionCallback)
        .StaticMethod("TriggerFriendsCallbackWrapper", &GameCenterPlatform_TriggerFriendsCallbackWrapper)
        .StaticMethod("TriggerResetAchievementCallback", &GameCenterPlatform_TriggerResetAchievementCallback)
        .StaticMethod("TriggerUsersCallbackWrapper", &GameCenterPlatform_TriggerUsersCallbackWrapper);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
