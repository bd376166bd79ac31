#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcAchievementData
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcAchievementData
{
    QuarnString* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate;
};

void DeclareGcAchievementData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
