/*
 * Loads Game Center achievements and their descriptions, reports and resets progress, shows the
 * achievements view, and passes outcomes to managed code through callbacks found by name. Load
 * completions copy the kit's list and carry it to the main thread, where the On... functions turn
 * it into managed data. A successful achievement load replaces g_AchievementCache; ReportProgress
 * decides against that cache and loads it first when it is absent. The shared wrapper serves as
 * the view's delegate: it is created on demand and destroys itself when the view finishes.
 */
#include "Runtime/Platform/iOS/GameCenter/GameCenterAchievements.h"

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementDescriptionData.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"
#include "Runtime/Player/PlayerState.h"

namespace
{
using OrvexEngine::SocialPlatforms::GameCenter::GcAchievementData;
using OrvexEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData;

// Replaced whole by a successful load, and added to by reports of new identifiers. Null, as
// opposed to empty, tells ReportProgress that it has to load first.
std::unique_ptr<AchievementCache> g_AchievementCache;
std::unique_ptr<AchievementWrapper> g_SharedAchievementWrapper;

// The text belongs to the error object, so the pointer is good while that object lives. The error
// must not be null; callers test it first.
const char* ErrorText(const HostGameKitErrorRef& error)
{
    return error->description.c_str();
}

/// The cache made from a successful load.
std::unique_ptr<AchievementCache> CacheOf(const HostGKAchievementList& achievements)
{
    auto cache = std::make_unique<AchievementCache>();
    // Null entries are skipped. The map shares the achievement objects with the list, and of two
    // entries with the same key the later one stays; entries without an identifier fall under one
    // common key.
    for (const std::shared_ptr<HostGKAchievement>& a : achievements)
        if (a)
            (*cache)[a->identifier.value_or("")] = a;
    return cache;
}

// Completion of a progress report. It touches none of the main-thread state, so it can queue the
// result directly: 1 for success, 0 for an error.
void QueueProgressResult(const HostGameKitErrorRef& error)
{
    QueueGameCenterCallback("ProgressCallbackWrapper", error ? 0 : 1);
}
} // namespace

// The pointer is borrowed: a later successful load replaces the cache object, so fetch it again
// rather than keep it.
const AchievementCache* GetAchievementCache()
{
    Assert(CurrentThreadIsMainThread());
    return g_AchievementCache.get();
}

// ---- descriptions ----
void AchievementWrapper::LoadAchievementDescriptions()
{
    if (const HostGameKitClass* klass = GetGKAchievementDescriptionClass())
        klass->LoadAchievementDescriptions([](const HostGKAchievementDescriptionList* descriptions,
                                              HostGameKitErrorRef error) {
            // The kit passes a plain pointer, while the work runs later on the main thread. The
            // shared copy keeps the entries alive until then, and null stays null so that the
            // handler sees a failure.
            std::shared_ptr<const HostGKAchievementDescriptionList> copy =
                descriptions ? std::make_shared<const HostGKAchievementDescriptionList>(*descriptions) : nullptr;
            RunGameKitCompletionOnMainThread([copy, error] { OnAchievementDescriptionsLoaded(copy.get(), error); });
        });
}

void OnAchievementDescriptionsLoaded(const HostGKAchievementDescriptionList* descriptions,
                                     const HostGameKitErrorRef& error)
{
    Assert(CurrentThreadIsMainThread());
    if (error || !descriptions)
    {
        HostSystemLog("Failed to load achievement descriptions %s\n", error ? ErrorText(error) : "(null)");
        // A failed load still clears, with a count of 0, and then triggers the callback, so the
        // request gets an end on the managed side.
        QueueGameCenterCallback("ClearAchievementDescriptions", 0);
        QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
        return;
    }
    const int32_t count = int32_t(descriptions->size());
    InvokeGameCenterMethodInt("ClearAchievementDescriptions", count);
    // The trigger otherwise comes from the last image completion. An empty list starts no image
    // load, so it has to signal here.
    if (count == 0)
    {
        QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
        return;
    }
    // One counter per load, shared by its image completions. With three descriptions they take it
    // to 1, 2 and 3, and the third sends the trigger, in whatever order the images arrive.
    auto finished = std::make_shared<int32_t>(0);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::shared_ptr<HostGKAchievementDescription>& d = (*descriptions)[size_t(i)];
        GcAchievementDescriptionData data{};
        data.m_Identifier = NewStringOrNull(d->identifier ? &*d->identifier : nullptr);
        data.m_Title = NewStringOrNull(d->title ? &*d->title : nullptr);
        // The texts go over now without a picture; OnAchievementImageLoaded supplies it later
        // under the same index.
        data.m_Image = nullptr;
        data.m_AchievedDescription = NewStringOrNull(d->achievedDescription ? &*d->achievedDescription : nullptr);
        data.m_UnachievedDescription =
            NewStringOrNull(d->unachievedDescription ? &*d->unachievedDescription : nullptr);
        data.m_Hidden = d->hidden ? 1 : 0;
        data.m_Points = d->maximumPoints;
        InvokeGameCenterMethodObjectInt("SetAchievementDescription", &data, i);
        d->LoadImageWithCompletionHandler([finished, count, i](HostGameKitImageRef image, HostGameKitErrorRef error) {
            RunGameKitCompletionOnMainThread(
                [=] { OnAchievementImageLoaded(image, error, finished, count, i); });
        });
    }
}

void OnAchievementImageLoaded(const HostGameKitImageRef& image, const HostGameKitErrorRef& error,
                              const std::shared_ptr<int32_t>& finished, int32_t count, int32_t index)
{
    Assert(CurrentThreadIsMainThread());
    // Counted before the outcome is looked at: a failed image counts too, or the total would fall
    // short of count and the trigger would not be sent.
    ++*finished;
    if (!error && image)
        InvokeGameCenterMethodObjectInt("SetAchievementDescriptionImage", UIImageToTexture(*image), index);
    if (*finished == count)
    {
        *finished = 0;
        QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
    }
}

// ---- achievements ----
void AchievementWrapper::LoadAchievements()
{
    if (const HostGameKitClass* klass = GetGKAchievementClass())
        klass->LoadAchievements([](const HostGKAchievementList* achievements, HostGameKitErrorRef error) {
            std::shared_ptr<const HostGKAchievementList> copy =
                achievements ? std::make_shared<const HostGKAchievementList>(*achievements) : nullptr;
            RunGameKitCompletionOnMainThread([copy, error] { OnAchievementsLoaded(copy.get(), error); });
        });
}

void OnAchievementsLoaded(const HostGKAchievementList* achievements, const HostGameKitErrorRef& error)
{
    Assert(CurrentThreadIsMainThread());
    const bool failed = error || !achievements;
    // A failure becomes a count of 0, so managed code receives an empty array through the same
    // callback as a success.
    const int32_t count = failed ? 0 : int32_t(achievements->size());
    ScriptingClassPtr dataClass = GetCommonScriptingClasses().gcAchievementData;
    ScriptingArrayPtr array = NewScriptingArray(dataClass, sizeof(GcAchievementData), count);
    if (failed)
        HostSystemLog("Failed to load achievements %s\n", error ? ErrorText(error) : "(null)");
    else
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const HostGKAchievement& a = *(*achievements)[size_t(i)];
            HostSystemLog("Nr %d: %s - %d - %s\n", i, a.identifier ? a.identifier->c_str() : "(null)",
                          a.IsCompleted() ? 1 : 0, DescribeDate(a.lastReportedDate).c_str());
            auto* element =
                static_cast<GcAchievementData*>(GetScriptingArrayElementPtr(array, i, sizeof(GcAchievementData)));
            element->m_Identifier = NewStringOrNull(a.identifier ? &*a.identifier : nullptr);
            element->m_PercentCompleted = a.percentComplete;
            element->m_Completed = a.IsCompleted() ? 1 : 0;
            element->m_Hidden = a.hidden ? 1 : 0;
            element->m_LastReportedDate = DateToSeconds32(a.lastReportedDate);
        }
        // Reached on success alone, so a failed load keeps the previous cache.
        g_AchievementCache = CacheOf(*achievements);
    }
    InvokeGameCenterMethodArray("AchievementCallbackWrapper", array);
}

// ---- progress ----
void AchievementWrapper::ReportProgress(double progress, const std::string& identifier)
{
    Assert(CurrentThreadIsMainThread());
    if (g_AchievementCache)
    {
        ReportProgressWithCache(progress, identifier);
        return;
    }
    const HostGameKitClass* klass = GetGKAchievementClass();
    if (!klass)
        return;
    klass->LoadAchievements([progress, identifier](const HostGKAchievementList* achievements,
                                                   HostGameKitErrorRef error) {
        if (error || !achievements)
            return; // no result at all
        auto copy = std::make_shared<const HostGKAchievementList>(*achievements);
        // Progress and identifier are captured by value, as the caller's string may be gone when
        // this runs. Two reports made before the cache exists start a load each; the second to
        // finish keeps the cache it finds, along with the progress the first has written into it.
        RunGameKitCompletionOnMainThread([copy, progress, identifier] {
            // A load that finished meanwhile filled it already.
            if (!g_AchievementCache)
                g_AchievementCache = CacheOf(*copy);
            ReportProgressWithCache(progress, identifier);
        });
    });
}

void AchievementWrapper::ReportProgressWithCache(double progress, const std::string& identifier)
{
    Assert(CurrentThreadIsMainThread());
    // ReportProgress arrives here with a cache. A direct call may not have one and then starts
    // from an empty map, in which the identifier counts as new.
    if (!g_AchievementCache)
        g_AchievementCache = std::make_unique<AchievementCache>();
    std::shared_ptr<HostGKAchievement> achievement;
    auto found = g_AchievementCache->find(identifier);
    if (found != g_AchievementCache->end())
    {
        const std::shared_ptr<HostGKAchievement>& cached = found->second;
        // The stored value must be below 100 and the new one above it. With 40 stored, 60 is
        // stored and sent, while 40 or 25 leaves achievement null and ends in the 0 result below.
        if (cached->percentComplete < 100.0 && progress > cached->percentComplete)
        {
            cached->showsCompletionBanner = GetShowsCompletionBanner();
            cached->percentComplete = progress;
            achievement = cached;
        }
    }
    else if (const HostGameKitClass* klass = GetGKAchievementClass())
    {
        // An identifier not in the cache is sent without that comparison, and its achievement
        // becomes the entry that later reports are measured against.
        achievement = klass->NewAchievement(identifier);
        if (!achievement)
            return;
        achievement->percentComplete = progress;
        achievement->showsCompletionBanner = GetShowsCompletionBanner();
        (*g_AchievementCache)[achievement->identifier.value_or("")] = achievement;
    }
    else
        return; // nothing to create the achievement with: as a message to nil
    // Null here means that the cached entry refused the value; the paths that could not create an
    // achievement have already returned.
    if (achievement)
        ReportSingleAchievement(achievement, &QueueProgressResult);
    else
        QueueGameCenterCallback("ProgressCallbackWrapper", 0);
}

void AchievementWrapper::ReportSingleAchievement(const std::shared_ptr<HostGKAchievement>& achievement,
                                                 HostGKErrorCompletion completion)
{
    achievement->ReportAchievementWithCompletionHandler(std::move(completion));
}

// ---- reset ----
void GameCenterResetAllAchievements()
{
    if (const HostGameKitClass* klass = GetGKAchievementClass())
        klass->ResetAchievements([](HostGameKitErrorRef error) {
            // No shared state is touched, so the result is queued straight from the completion,
            // without a hop to the main thread.
            QueueGameCenterCallback("TriggerResetAchievementCallback", error ? 0 : 1);
        });
}

// ---- the view ----
AchievementWrapper& AchievementWrapper::Shared()
{
    Assert(CurrentThreadIsMainThread());
    if (!g_SharedAchievementWrapper)
        g_SharedAchievementWrapper = std::make_unique<AchievementWrapper>();
    return *g_SharedAchievementWrapper;
}

// Null before the first Shared() and again after the view has finished; asks for the instance
// without creating one.
AchievementWrapper* AchievementWrapper::GetShared()
{
    Assert(CurrentThreadIsMainThread());
    return g_SharedAchievementWrapper.get();
}

void AchievementWrapper::ShowAchievementsUI()
{
    // This instance goes along as the delegate and has to stay alive until the view reports that
    // it finished.
    m_AchievementsView = PresentGameCenterView(this);
}

// Destroys the object it runs on, so the order matters. The view is copied to a local because the
// reset destroys the member that holds it, and controller may be that same view, still needed for
// the dismissal. The delegate is cleared while this instance exists, and no member may be used
// after the reset.
void AchievementWrapper::GameCenterViewControllerDidFinish(HostGKGameCenterViewController* controller)
{
    Assert(CurrentThreadIsMainThread());
    SendApplicationFocus(true);
    // The view outlives its owner until it is dismissed; it holds its delegate weakly.
    std::shared_ptr<HostGKGameCenterViewController> view = m_AchievementsView;
    if (controller)
        controller->gameCenterDelegate = nullptr;
    g_SharedAchievementWrapper.reset(); // this instance is gone from here on
    if (controller)
        controller->DismissViewControllerAnimated(true, nullptr);
}
