#pragma once
// Scores and leaderboards: reporting a score, the top score of a leaderboard for
// GameCenterPlatform, a range of scores (or the scores of given players) for a managed
// GcLeaderboard, and the Game Center view for leaderboards.
//
// A GcLeaderboard keeps its holder's address in its first field. A load holds its owner
// through a GC handle of its own until its completion has run, so a GcLeaderboard dropped
// meanwhile is still there when its methods are called; a second load, or Dispose, releases
// the holder and its leaderboard while a load still running keeps its own reference.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/HostGameKit.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
struct GcScoreData;
}

struct GcLeaderboardHolder
{
    std::shared_ptr<HostGKLeaderboard> leaderboard;
    ScriptingObjectPtr owner = nullptr; ///< the GcLeaderboard that holds this holder
};

/// The holder in the object's first field; null for none or a null object.
GcLeaderboardHolder* GetGcLeaderboardHolder(ScriptingObjectPtr leaderboard);

void ReportScore(int64_t value, const std::string& identifier);
void SetLeaderboardID(HostGKLeaderboard& leaderboard, const std::string& identifier);
void LoadTopScore(const std::string& identifier);
/// GcLeaderboard's loads: a new holder (the previous one released) with a new leaderboard,
/// configured and loading; nothing without the leaderboard class.
void GcLeaderboardLoadScores(ScriptingObjectPtr self, const std::string& identifier, int32_t location,
                             int32_t length, int32_t playerScope, int32_t timeScope);
void GcLeaderboardLoadScoresWithUsers(ScriptingObjectPtr self, const std::string& identifier, int32_t timeScope,
                                      const std::vector<std::string>& playerIDs);
void ConfigureAndLoadLeaderboard(GcLeaderboardHolder& holder, const std::string& identifier, int32_t location,
                                 int32_t length, int32_t playerScope, int32_t timeScope);
bool GcLeaderboardLoading(ScriptingObjectPtr self);
void GcLeaderboardDispose(ScriptingObjectPtr self);

void FillGcScoreData(const HostGKScore& score, OrvexEngine::SocialPlatforms::GameCenter::GcScoreData& data);

class LeaderboardWrapper : public HostGKGameCenterControllerDelegate
{
public:
    static LeaderboardWrapper& Shared();
    static LeaderboardWrapper* GetShared();
    /// identifier null: the view opens where it likes; else on that leaderboard and time scope.
    void ShowLeaderboardUI(const std::string* identifier, int32_t timeScope);
    void GameCenterViewControllerDidFinish(HostGKGameCenterViewController* controller) override;
    HostGKGameCenterViewController* GetLeaderboardController() const { return m_LeaderboardController.get(); }

private:
    std::shared_ptr<HostGKGameCenterViewController> m_LeaderboardController;
};
