#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
void DeclareGcScoreData(QuarnImage* image)
{
    QuarnDeclareValueType<GcScoreData>(image, "OrvexEngine.SocialPlatforms.GameCenter", "GcScoreData")
        .Field("m_Category", &GcScoreData::m_Category)
        .Field("m_ValueLow", &GcScoreData::m_ValueLow)
        .Field("m_ValueHigh", &GcScoreData::m_ValueHigh)
        .Field("m_Date", &GcScoreData::m_Date)
        .Field("m_FormattedValue", &GcScoreData::m_FormattedValue)
        .Field("m_PlayerID", &GcScoreData::m_PlayerID)
        .Field("m_Rank", &GcScoreData::m_Rank);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
