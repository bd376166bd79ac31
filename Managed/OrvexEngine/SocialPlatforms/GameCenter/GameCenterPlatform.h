#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementDescriptionData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcUserProfileData.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GameCenterPlatform : QuarnObject
{
};

void DeclareGameCenterPlatform(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
