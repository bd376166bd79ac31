/*
 * Reports scores, loads them for a top-score request or for a managed GcLeaderboard object, and
 * shows the leaderboard view. Both kinds of load go through LoadLeaderboardScores, which keeps the
 * leaderboard and its owner in a ScoreLoad until OnScoresLoaded has run on the main thread. A
 * GcLeaderboard carries a native holder in its m_InternalLeaderboard field; a new load replaces
 * the holder and Dispose deletes it. The shared wrapper is the view's delegate and lasts until the
 * view finishes.
 */
#include "Runtime/Platform/iOS/GameCenter/GameCenterLeaderboards.h"

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"
#include "Runtime/Player/PlayerState.h"

namespace
{
using OrvexEngine::SocialPlatforms::GameCenter::GcLeaderboard;
using OrvexEngine::SocialPlatforms::GameCenter::GcScoreData;

// Made by Shared() and reset in GameCenterViewControllerDidFinish, so a later request for the view
// starts with a new instance.
std::unique_ptr<LeaderboardWrapper> g_SharedLeaderboardWrapper;

/// The owner of a load, kept from collection until the load's state goes (on the main
/// thread, after its completion ran).
class OwnerHandle
{
public:
    // A null owner takes no handle: m_Handle stays 0, which the destructor and Get() both read as
    // nothing held.
    explicit OwnerHandle(ScriptingObjectPtr owner) : m_Handle(owner ? NewScriptingGCHandle(owner) : 0) {}
    ~OwnerHandle()
    {
        if (m_Handle)
            FreeScriptingGCHandle(m_Handle);
    }
    // A copy would free the same handle a second time; sharing goes through the shared_ptr in
    // ScoreLoad.
    OwnerHandle(const OwnerHandle&) = delete;
    OwnerHandle& operator=(const OwnerHandle&) = delete;
    ScriptingObjectPtr Get() const { return m_Handle ? GetScriptingGCHandleTarget(m_Handle) : nullptr; }

private:
    ScriptingGCHandle m_Handle;
};

/// What one load keeps until its completion ran.
struct ScoreLoad
{
    // A reference separate from the holder's, so the leaderboard survives when Dispose or a new
    // load deletes the holder before the completion arrives.
    std::shared_ptr<HostGKLeaderboard> leaderboard;
    std::shared_ptr<OwnerHandle> owner; ///< null for a top-score load
    // Chooses where the outcome goes: true sends the scores to the owner and a 0 or 1 to
    // LeaderboardCallbackWrapper, false sends the array to ScoreLoaderCallbackWrapper.
    bool forLeaderboard = false;
};

// Reads the player object where scores have one and the plain identifier otherwise. A null player
// gives null, without falling back to playerID. The result is borrowed, so use it while the score
// is alive.
const std::string* ScorePlayerID(const HostGKScore& score)
{
    if (score.RespondsToPlayer())
        return score.player ? score.player->GetPlayerID() : nullptr;
    return score.playerID ? &*score.playerID : nullptr;
}

void InvokeOwner(ScriptingObjectPtr owner, const char* name, ScriptingInvocation& invocation)
{
    invocation.object = owner;
    InvokeGameCenterChecked("GcLeaderboard", name, invocation);
}

// Builds a temporary invocation just to have the method looked up by name in the object's own
// class, and keeps the method pointer.
ScriptingMethodPtr OwnerMethod(ScriptingObjectPtr owner, const char* name)
{
    return ScriptingInvocation(GetScriptingObjectClass(owner), name).method;
}

void SendLeaderboardDetails(const HostGKLeaderboard& leaderboard, ScriptingObjectPtr owner)
{
    // Without a local score, SetLocalScore is not called at all, so the owner keeps what it had.
    if (leaderboard.localPlayerScore)
    {
        GcScoreData local{};
        FillGcScoreData(*leaderboard.localPlayerScore, local);
        ScriptingInvocation invocation(OwnerMethod(owner, "SetLocalScore"));
        invocation.arguments.AddStruct(&local);
        InvokeOwner(owner, "SetLocalScore", invocation);
    }
    {
        const uint32_t maxRange = leaderboard.maxRange;
        // Boxed as a managed uint32 and unboxed again, which yields the pointer to the value that
        // AddStruct takes.
        ScriptingObjectPtr boxed = BoxScriptingValue(quarn_corlib().uint32Class, &maxRange);
        ScriptingInvocation invocation(OwnerMethod(owner, "SetMaxRange"));
        invocation.arguments.AddStruct(UnboxScriptingValue(boxed));
        InvokeOwner(owner, "SetMaxRange", invocation);
    }
    ScriptingInvocation invocation(OwnerMethod(owner, "SetTitle"));
    // A missing title is sent as an empty string, so SetTitle is called in either case.
    invocation.arguments.AddString(leaderboard.title ? leaderboard.title->c_str() : "");
    InvokeOwner(owner, "SetTitle", invocation);
}

void OnScoresLoaded(const ScoreLoad& load, const HostGKScoreList* scores, const HostGameKitErrorRef& error)
{
    Assert(CurrentThreadIsMainThread());
    GameCenterThreadScope scope;
    const int32_t count = scores ? int32_t(scores->size()) : 0;
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().gcScoreData, sizeof(GcScoreData), count);
    if (error || !scores)
    {
        HostSystemLog("Failed to load scores %s\n", error ? error->description.c_str() : "(null)");
        if (load.forLeaderboard)
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const HostGKScore& score = *(*scores)[size_t(i)];
            const std::string* player = ScorePlayerID(score);
            HostSystemLog("Nr %d: %s - %s - %s\n", i, player ? player->c_str() : "(null)",
                          score.formattedValue ? score.formattedValue->c_str() : "(null)",
                          DescribeDate(score.date).c_str());
            FillGcScoreData(score, *static_cast<GcScoreData*>(GetScriptingArrayElementPtr(array, i, sizeof(GcScoreData))));
        }
        if (load.forLeaderboard)
        {
            // The handle in the load has kept the owner from collection since the request. Scores
            // and details are set on it before the success callback is queued.
            if (ScriptingObjectPtr owner = load.owner ? load.owner->Get() : nullptr)
            {
                ScriptingInvocation invocation(OwnerMethod(owner, "SetScores"));
                invocation.arguments.AddArray(array);
                InvokeOwner(owner, "SetScores", invocation);
                SendLeaderboardDetails(*load.leaderboard, owner);
            }
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
        }
    }
    // Top-score loads have no result code: their array goes out here after a failure as well as
    // after a success.
    if (!load.forLeaderboard)
        InvokeGameCenterMethodArray("ScoreLoaderCallbackWrapper", array);
}

void LoadLeaderboardScores(std::shared_ptr<HostGKLeaderboard> leaderboard, ScriptingObjectPtr owner,
                           bool forLeaderboard)
{
    auto load = std::make_shared<ScoreLoad>();
    load->leaderboard = leaderboard;
    load->owner = owner ? std::make_shared<OwnerHandle>(owner) : nullptr;
    load->forLeaderboard = forLeaderboard;
    // The lambda is mutable so that load can be moved on to the main-thread work instead of
    // leaving a reference behind in the completion.
    leaderboard->LoadScoresWithCompletionHandler(
        [load](const HostGKScoreList* scores, HostGameKitErrorRef error) mutable {
            std::shared_ptr<const HostGKScoreList> copy =
                scores ? std::make_shared<const HostGKScoreList>(*scores) : nullptr;
            // The load's state goes with the main thread's work: the owner's handle is freed
            // there, after the completion.
            RunGameKitCompletionOnMainThread([load = std::move(load), copy, error] {
                OnScoresLoaded(*load, copy.get(), error);
            });
        });
}

/// A new holder in the object's field, the one there before released.
GcLeaderboardHolder* NewHolder(ScriptingObjectPtr self)
{
    // The old holder has to go before the field is overwritten, as the field holds the one pointer
    // through which it is deleted.
    GcLeaderboardDispose(self);
    auto* holder = new GcLeaderboardHolder();
    reinterpret_cast<GcLeaderboard*>(self)->m_InternalLeaderboard = holder;
    return holder;
}
} // namespace

// Null for a null object and for one whose field is empty. The holder still belongs to the object,
// and the next load or Dispose deletes it.
GcLeaderboardHolder* GetGcLeaderboardHolder(ScriptingObjectPtr leaderboard)
{
    return leaderboard ? static_cast<GcLeaderboardHolder*>(
                             reinterpret_cast<GcLeaderboard*>(leaderboard)->m_InternalLeaderboard)
                       : nullptr;
}

// ---- scores ----
void ReportScore(int64_t value, const std::string& identifier)
{
    const HostGameKitClass* klass = GetGKScoreClass();
    if (!klass)
        return;
    // The second argument is true when the class lacks the initializer that takes a leaderboard
    // identifier, which selects the older way of creating the score.
    std::shared_ptr<HostGKScore> score = klass->NewScore(identifier, !klass->RespondsToInitWithLeaderboardIdentifier());
    if (!score)
        return;
    score->value = value;
    auto completion = [](HostGameKitErrorRef error) {
        QueueGameCenterCallback("ScoreCallbackWrapper", error ? 0 : 1);
    };
    // Uses the class-level call that takes a list where the system has it, else the score's own
    // method; both get the same completion.
    if (klass->RespondsToReportScores())
        klass->ReportScores({score}, completion);
    else
        score->ReportScoreWithCompletionHandler(completion);
}

void FillGcScoreData(const HostGKScore& score, GcScoreData& data)
{
    data.m_Category = NewStringOrNull(score.leaderboardIdentifier ? &*score.leaderboardIdentifier : nullptr);
    // The 64-bit value travels as two 32-bit halves: 5000000000 becomes high 1 and low 705032704.
    // The low half can turn negative, as 3000000000 gives high 0 and low -1294967296, so whoever
    // joins them must treat it as unsigned.
    const uint64_t bits = uint64_t(score.value);
    data.m_ValueLow = int32_t(uint32_t(bits));
    data.m_ValueHigh = int32_t(uint32_t(bits >> 32));
    data.m_Date = DateToSeconds32(score.date);
    data.m_FormattedValue = NewStringOrNull(score.formattedValue ? &*score.formattedValue : nullptr);
    data.m_PlayerID = NewStringOrNull(ScorePlayerID(score));
    data.m_Rank = score.rank;
}

// ---- leaderboards ----
void SetLeaderboardID(HostGKLeaderboard& leaderboard, const std::string& identifier)
{
    // setIdentifier: or, on an old system, setCategory: (the same field of the kit).
    leaderboard.identifier = identifier;
}

void LoadTopScore(const std::string& identifier)
{
    const HostGameKitClass* klass = GetGKLeaderboardClass();
    std::shared_ptr<HostGKLeaderboard> leaderboard = klass ? klass->NewLeaderboard() : nullptr;
    if (!leaderboard)
        return;
    SetLeaderboardID(*leaderboard, identifier);
    leaderboard->timeScope = 2;
    // Start and length: one entry, beginning at rank 1.
    leaderboard->range = {1, 1};
    LoadLeaderboardScores(leaderboard, nullptr, false);
}

// The settings must be on the leaderboard before the load starts. The load then takes its own
// references to leaderboard and owner, so the holder may be deleted while it runs.
void ConfigureAndLoadLeaderboard(GcLeaderboardHolder& holder, const std::string& identifier, int32_t location,
                                 int32_t length, int32_t playerScope, int32_t timeScope)
{
    SetLeaderboardID(*holder.leaderboard, identifier);
    holder.leaderboard->timeScope = timeScope;
    holder.leaderboard->playerScope = playerScope;
    holder.leaderboard->range = {location, length};
    LoadLeaderboardScores(holder.leaderboard, holder.owner, true);
}

void GcLeaderboardLoadScores(ScriptingObjectPtr self, const std::string& identifier, int32_t location,
                             int32_t length, int32_t playerScope, int32_t timeScope)
{
    const HostGameKitClass* klass = GetGKLeaderboardClass();
    if (!self || !klass)
        return;
    // Drops the holder of an earlier load. That load is not cancelled here and still delivers its
    // scores to the same object.
    GcLeaderboardHolder* holder = NewHolder(self);
    holder->leaderboard = klass->NewLeaderboard();
    holder->owner = self;
    // If no leaderboard could be made, the holder stays without one, no load starts, and
    // GcLeaderboardLoading answers false.
    if (holder->leaderboard)
        ConfigureAndLoadLeaderboard(*holder, identifier, location, length, playerScope, timeScope);
}

void GcLeaderboardLoadScoresWithUsers(ScriptingObjectPtr self, const std::string& identifier, int32_t timeScope,
                                      const std::vector<std::string>& playerIDs)
{
    const HostGameKitClass* klass = GetGKLeaderboardClass();
    if (!self || !klass)
        return;
    GcLeaderboardHolder* holder = NewHolder(self);
    holder->leaderboard = klass->NewLeaderboard(playerIDs);
    holder->owner = self;
    // The players were given at creation; the range is fixed at ten entries from 1, with player
    // scope 0.
    if (holder->leaderboard)
        ConfigureAndLoadLeaderboard(*holder, identifier, 1, 10, 0, timeScope);
}

bool GcLeaderboardLoading(ScriptingObjectPtr self)
{
    GcLeaderboardHolder* holder = GetGcLeaderboardHolder(self);
    return holder && holder->leaderboard && holder->leaderboard->IsLoading();
}

void GcLeaderboardDispose(ScriptingObjectPtr self)
{
    if (!self)
        return;
    // Deleting null is harmless, so an object without a holder needs no test. Clearing the field
    // afterwards makes a repeated Dispose do nothing and keeps GcLeaderboardLoading off the
    // deleted holder.
    delete GetGcLeaderboardHolder(self);
    reinterpret_cast<GcLeaderboard*>(self)->m_InternalLeaderboard = nullptr;
}

// ---- the view ----
LeaderboardWrapper& LeaderboardWrapper::Shared()
{
    Assert(CurrentThreadIsMainThread());
    if (!g_SharedLeaderboardWrapper)
        g_SharedLeaderboardWrapper = std::make_unique<LeaderboardWrapper>();
    return *g_SharedLeaderboardWrapper;
}

// Null when Shared() has not been called since the last view finished.
LeaderboardWrapper* LeaderboardWrapper::GetShared()
{
    Assert(CurrentThreadIsMainThread());
    return g_SharedLeaderboardWrapper.get();
}

void LeaderboardWrapper::ShowLeaderboardUI(const std::string* identifier, int32_t timeScope)
{
    // Stays empty without an identifier, and timeScope is then ignored. Otherwise the name is
    // captured by value, because the pointer belongs to the caller.
    std::function<void(HostGKGameCenterViewController&)> configure;
    if (identifier)
        configure = [name = *identifier, timeScope](HostGKGameCenterViewController& view) {
            view.leaderboardIdentifier = name;
            view.leaderboardTimeScope = timeScope;
        };
    m_LeaderboardController = PresentGameCenterView(this, configure);
}

// The reset destroys this object and its reference to the view, so the view is first held in a
// local and the delegate cleared. What follows the reset uses just the parameter and free
// functions, no members.
void LeaderboardWrapper::GameCenterViewControllerDidFinish(HostGKGameCenterViewController* controller)
{
    Assert(CurrentThreadIsMainThread());
    // The view outlives its owner until it is dismissed; it holds its delegate weakly.
    std::shared_ptr<HostGKGameCenterViewController> view = m_LeaderboardController;
    if (controller)
        controller->gameCenterDelegate = nullptr;
    g_SharedLeaderboardWrapper.reset(); // this instance is gone from here on
    SendApplicationFocus(true);
    if (controller)
        controller->DismissViewControllerAnimated(true, nullptr);
}
