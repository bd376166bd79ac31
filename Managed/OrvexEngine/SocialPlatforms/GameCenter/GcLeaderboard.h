#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard: a leaderboard load of managed code.
// Its first field holds the address of the native holder of its load.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcLeaderboard : QuarnObject
{
    void* m_InternalLeaderboard;
};

void DeclareGcLeaderboard(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
