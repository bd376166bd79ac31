#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcScoreData
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcScoreData
{
    QuarnString* m_Category;
    int32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date;
    QuarnString* m_FormattedValue;
    QuarnString* m_PlayerID;
    int32_t m_Rank;
};

/// The two words as one 64-bit value (low word first), dated from its seconds since 1970.
Score* GcScoreData_ToScore(const GcScoreData& data);
/// A new Score array of the converted elements; null stays null.
QuarnArray* GcScoreData_ToScores(QuarnArray* data);

void DeclareGcScoreData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
