/*
 * Declares the value struct that carries one achievement description, with its conversion to a
 * script-side record and its registration.
 */
#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcAchievementDescriptionData
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcAchievementDescriptionData
{
    QuarnString* m_Identifier;
    QuarnString* m_Title;
    // Must be a Texture2D or null: the conversion downcasts it without a check.
    QuarnObject* m_Image;
    QuarnString* m_AchievedDescription;
    QuarnString* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;
};

/// Hidden when its word is non-zero.
AchievementDescription* GcAchievementDescriptionData_ToAchievementDescription(const GcAchievementDescriptionData& data);

void DeclareGcAchievementDescriptionData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
