#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
namespace
{
void GcLeaderboard_SetScores(GcLeaderboard*, QuarnArray*) {}
void GcLeaderboard_SetLocalScore(GcLeaderboard*, GcScoreData) {}
void GcLeaderboard_SetMaxRange(GcLeaderboard*, uint32_t) {}
void GcLeaderboard_SetTitle(GcLeaderboard*, QuarnString*) {}
} // namespace

void DeclareGcLeaderboard(QuarnImage* image)
{
    QuarnDeclareClass<GcLeaderboard>(image, "OrvexEngine.SocialPlatforms.GameCenter", "GcLeaderboard")
        .Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, kQuarnFieldPrivate)
        .Method("SetScores", &GcLeaderboard_SetScores, kQuarnMethodPrivate)
        .Method("SetLocalScore", &GcLeaderboard_SetLocalScore, kQuarnMethodPrivate)
        .Method("SetMaxRange", &GcLeaderboard_SetMaxRange, kQuarnMethodPrivate)
        .Method("SetTitle", &GcLeaderboard_SetTitle, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
