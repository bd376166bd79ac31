/*
 * Turns a GcAchievementDescriptionData value into a new AchievementDescription object and
 * registers the struct's fields with the runtime. Strings and image are handed on by pointer, so
 * the conversion itself duplicates none of them.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementDescriptionData.h"

#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
AchievementDescription* GcAchievementDescriptionData_ToAchievementDescription(const GcAchievementDescriptionData& data)
{
    // m_Image is typed as a plain QuarnObject and static_cast makes no run-time check, so it must
    // hold a Texture2D or null. The cast needs the full Texture2D type, hence the include of
    // Texture.h.
    return AchievementDescription_ctor(data.m_Identifier, data.m_Title, static_cast<Texture2D*>(data.m_Image),
                                       data.m_AchievedDescription, data.m_UnachievedDescription, data.m_Hidden != 0,
                                       data.m_Points);
}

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
