#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcScoreData
#include <cstdint>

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

void DeclareGcScoreData(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
