/*
 * Turns a GcAchievementData value into a new Achievement object and registers the struct's fields
 * with the Quarn runtime under their C++ names.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
Achievement* GcAchievementData_ToAchievement(const GcAchievementData& data)
{
    // Any non-zero word counts as true, so 1 and -1 both mean completed; the percentage plays no
    // part in that flag.
    return Achievement_ctor(data.m_Identifier, data.m_PercentCompleted, data.m_Completed != 0, data.m_Hidden != 0,
                            DateFromSeconds1970(data.m_LastReportedDate));
}

void DeclareGcAchievementData(QuarnImage* image)
{
    QuarnDeclareValueType<GcAchievementData>(image, "OrvexEngine.SocialPlatforms.GameCenter",
                                             "GcAchievementData")
        .Field("m_Identifier", &GcAchievementData::m_Identifier)
        .Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted)
        .Field("m_Completed", &GcAchievementData::m_Completed)
        .Field("m_Hidden", &GcAchievementData::m_Hidden)
        .Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
