/*
 * Turns GcScoreData values into Score objects, singly or by the array, and registers the struct's
 * fields with the runtime.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
Score* GcScoreData_ToScore(const GcScoreData& data)
{
    // Each half goes through uint32_t first, or a negative low word would sign-extend over the
    // high one: low -1 with high 0 must give 4294967295, not -1. High 1 with low 2 gives
    // 4294967298.
    const int64_t value = int64_t((uint64_t(uint32_t(data.m_ValueHigh)) << 32) | uint64_t(uint32_t(data.m_ValueLow)));
    return Score_ctor(data.m_Category, value, data.m_PlayerID, DateFromSeconds1970(data.m_Date), data.m_FormattedValue,
                      data.m_Rank);
}

QuarnArray* GcScoreData_ToScores(QuarnArray* data)
{
    if (!data)
        return nullptr;
    // An empty input gives an empty array; only null input gives null.
    QuarnArray* scores = quarn_array_new(QuarnClassOf<Score>, data->length);
    for (int32_t i = 0; i < data->length; ++i)
        scores->Data<Score*>()[i] = GcScoreData_ToScore(data->Data<GcScoreData>()[i]);
    return scores;
}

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
