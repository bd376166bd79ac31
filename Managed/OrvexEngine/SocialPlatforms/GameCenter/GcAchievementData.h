#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcAchievementData
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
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

/// Completed and hidden when their words are non-zero, dated from its seconds since 1970.
Achievement* GcAchievementData_ToAchievement(const GcAchievementData& data);

void DeclareGcAchievementData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
