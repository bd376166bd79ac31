#pragma once
// Achievements: their descriptions with images, the player's achievements, progress reports
// through a cache that refuses a report which would not raise an achievement, the reset, and
// the Game Center view. The cache, the image counts and the shared view instance are
// main-thread state: every completion hands its work to the main run loop first.
#include <map>
#include <memory>
#include <string>

#include "Platform/Host/HostGameKit.h"

/// Identifier to achievement; absent (null) until the first successful load or report.
typedef std::map<std::string, std::shared_ptr<HostGKAchievement>> AchievementCache;

class AchievementWrapper : public HostGKGameCenterControllerDelegate
{
public:
    static void LoadAchievementDescriptions();
    static void LoadAchievements();
    /// Through the cache; with none yet, after a load of its own (no result when it fails).
    static void ReportProgress(double progress, const std::string& identifier);
    static void ReportProgressWithCache(double progress, const std::string& identifier);
    static void ReportSingleAchievement(const std::shared_ptr<HostGKAchievement>& achievement,
                                        HostGKErrorCompletion completion);

    /// The shared instance, made when there is none.
    static AchievementWrapper& Shared();
    static AchievementWrapper* GetShared();

    void ShowAchievementsUI();
    /// Focus back, the shared instance released, the view dismissed.
    void GameCenterViewControllerDidFinish(HostGKGameCenterViewController* controller) override;
    HostGKGameCenterViewController* GetAchievementsView() const { return m_AchievementsView.get(); }

private:
    std::shared_ptr<HostGKGameCenterViewController> m_AchievementsView;
};

/// Null until the cache exists. Main thread.
const AchievementCache* GetAchievementCache();

/// descriptions null: the load failed.
void OnAchievementDescriptionsLoaded(const HostGKAchievementDescriptionList* descriptions,
                                     const HostGameKitErrorRef& error);
/// finished counts the images of this load that have arrived: each load signals once, after
/// its own last image, however loads overlap.
void OnAchievementImageLoaded(const HostGameKitImageRef& image, const HostGameKitErrorRef& error,
                              const std::shared_ptr<int32_t>& finished, int32_t count, int32_t index);
void OnAchievementsLoaded(const HostGKAchievementList* achievements, const HostGameKitErrorRef& error);

/// Internal_ResetAllAchievements: the cache is left as it is.
void GameCenterResetAllAchievements();
