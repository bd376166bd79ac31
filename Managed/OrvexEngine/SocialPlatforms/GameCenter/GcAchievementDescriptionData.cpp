#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementDescriptionData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
void DeclareGcAchievementDescriptionData(QuarnImage* image)
{
    QuarnDeclareValueType<GcAchievementDescriptionData>(image, "OrvexEngine.SocialPlatforms.GameCenter",
                                                        "GcAchievementDescriptionData")
        .Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier)
        .Field("m_Title", &GcAchievementDescriptionData::m_Title)
        .Field("m_Image", &GcAchievementDescriptionData::m_Image)
        .Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription)
        .Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription)
        .Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden)
        .Field("m_Points", &GcAchievementDescriptionData::m_Points);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
