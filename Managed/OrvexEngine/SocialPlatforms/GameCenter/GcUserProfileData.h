#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcUserProfileData
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcUserProfileData
{
    QuarnString* userName;
    QuarnString* userID;
    int32_t isFriend;
    QuarnObject* image;
};

void DeclareGcUserProfileData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
