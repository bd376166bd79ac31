/*
 * Declares the value struct that carries one user's profile, with its conversion and its
 * registration.
 */
#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcUserProfileData
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcUserProfileData
{
    QuarnString* userName;
    QuarnString* userID;
    // Compared with 1 in the conversion, so other non-zero values read as false.
    int32_t isFriend;
    QuarnObject* image;
};

/// The profile it describes, offline.
UserProfile* GcUserProfileData_ToUserProfile(const GcUserProfileData& data);

void DeclareGcUserProfileData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
