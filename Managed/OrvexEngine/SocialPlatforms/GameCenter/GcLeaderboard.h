#pragma once
// OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard: one score load of a script's
// Leaderboard. Its first field holds the address of the native holder of its load; native
// code fills the leaderboard through its methods as the load completes.
#include <cstdint>

#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcScoreData;

struct GcLeaderboard : QuarnObject
{
    void* m_InternalLeaderboard;
    Leaderboard* m_GenericLeaderboard;
};

GcLeaderboard* GcLeaderboard_ctor(Leaderboard* board);
/// The same Leaderboard object.
bool GcLeaderboard_Contains(GcLeaderboard* self, Leaderboard* board);
void GcLeaderboard_SetScores(GcLeaderboard* self, QuarnArray* data);
void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData data);
void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t value);
void GcLeaderboard_SetTitle(GcLeaderboard* self, QuarnString* title);
void GcLeaderboard_Internal_LoadScores(GcLeaderboard* self, QuarnString* category, int32_t from, int32_t count,
                                       int32_t userScope, int32_t timeScope);
void GcLeaderboard_Internal_LoadScoresWithUsers(GcLeaderboard* self, QuarnString* category, int32_t timeScope,
                                                QuarnArray* userIDs);
bool GcLeaderboard_Loading(GcLeaderboard* self);
void GcLeaderboard_Dispose(GcLeaderboard* self);
/// Dispose, then the base finaliser; what Dispose raised is raised again.
void GcLeaderboard_Finalize(GcLeaderboard* self);

void DeclareGcLeaderboard(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms::GameCenter
