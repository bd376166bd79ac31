/*
 * Loads Game Center friends or users and hands them to managed code as indexed profiles. Both
 * loads meet in ProcessUsers, which announces the count, sends each profile with a placeholder
 * image, then starts its photo load. GameKit completions copy their result lists and move to the
 * main thread before touching managed code. A boolean travels the whole path, choosing the managed
 * method names and the final signal, and a counter shared by one load's photo completions decides
 * when that signal is queued.
 */
#include "Runtime/Platform/iOS/GameCenter/GameCenterPlayers.h"

#include <algorithm>

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcUserProfileData.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"

namespace
{
using OrvexEngine::SocialPlatforms::GameCenter::GcUserProfileData;

// Managed method names for one kind of load. Both sets take the same arguments, so ProcessUsers
// and the photo completion need no branch of their own.
struct PlayerNames
{
    const char* clear;
    const char* set;
    const char* image;
};
const PlayerNames kFriendNames = {"ClearFriends", "SetFriends", "SetFriendImage"};
const PlayerNames kUserNames = {"ClearUsers", "SetUser", "SetUserImage"};

const PlayerNames& NamesFor(bool condition)
{
    return condition ? kFriendNames : kUserNames;
}

bool AlwaysFriend(const HostGKPlayer&)
{
    return true;
}
} // namespace

// The insertion point found by binary search keeps the vector sorted, which Contains relies on.
// With "ab" and "b" stored, "abc" goes between them, and a second "ab" is refused.
bool FriendIdSet::Insert(const std::string& identifier)
{
    // std::string compares bytes as unsigned chars, a prefix before what extends it.
    auto at = std::lower_bound(m_IDs.begin(), m_IDs.end(), identifier);
    if (at != m_IDs.end() && *at == identifier)
        return false;
    m_IDs.insert(at, identifier);
    return true;
}

bool FriendIdSet::Contains(const std::string& identifier) const
{
    return std::binary_search(m_IDs.begin(), m_IDs.end(), identifier);
}

void OnPlayersLoaded(bool condition)
{
    if (condition)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameCenterCallbackNoArgument("TriggerUsersCallbackWrapper");
}

void PlayerWrapper::LoadFriends()
{
    std::shared_ptr<HostGKLocalPlayer> player = GetGKLocalPlayer();
    if (!player)
        return;
    // Where the call exists, one request yields full player objects. The other branch gets
    // identifiers and needs a second request, made by LoadUserIds.
    if (player->RespondsToLoadFriendPlayers())
        // A failed load arrives as a nil list: zero friends.
        player->LoadFriendPlayers([](const HostGKPlayerList* friends, HostGameKitErrorRef) {
            // The lambda below runs later than this callback may last, so it owns a copy of the
            // list rather than the raw pointer. A null list stays null, which ProcessUsers counts
            // as zero.
            std::shared_ptr<const HostGKPlayerList> copy =
                friends ? std::make_shared<const HostGKPlayerList>(*friends) : nullptr;
            RunGameKitCompletionOnMainThread([copy] { ProcessUsers(copy.get(), true, &AlwaysFriend); });
        });
    else
        player->LoadFriends([](const std::vector<std::string>* identifiers, HostGameKitErrorRef) {
            std::shared_ptr<const std::vector<std::string>> copy =
                identifiers ? std::make_shared<const std::vector<std::string>>(*identifiers) : nullptr;
            RunGameKitCompletionOnMainThread([copy] { LoadUserIds(copy.get(), true); });
        });
}

void PlayerWrapper::LoadUserIds(const std::vector<std::string>* identifiers, bool condition)
{
    // With nothing to look up, the services are not asked and the load ends at once with its
    // signal, so the managed caller is not left waiting.
    if (!identifiers || identifiers->empty())
    {
        OnPlayersLoaded(condition);
        return;
    }
    const HostGameKitClass* playerClass = GetGKPlayerClass();
    if (!playerClass)
        return;
    playerClass->LoadPlayersForIdentifiers(*identifiers, [condition](const HostGKPlayerList* players,
                                                                     HostGameKitErrorRef error) {
        // An error discards the list even if one was delivered; the null copy then leads to the
        // bare completion signal below.
        std::shared_ptr<const HostGKPlayerList> copy =
            players && !error ? std::make_shared<const HostGKPlayerList>(*players) : nullptr;
        RunGameKitCompletionOnMainThread([copy, condition] {
            if (!copy)
            {
                OnPlayersLoaded(condition);
                return;
            }
            // These identifiers came from the local player's friend list, so the friend test can
            // answer true without a lookup.
            if (condition)
            {
                ProcessUsers(copy.get(), true, &AlwaysFriend);
                return;
            }
            std::shared_ptr<HostGKLocalPlayer> local = GetGKLocalPlayer();
            if (local && local->RespondsToLoadFriendPlayers())
            {
                // A users load has to know which players are friends, and here that takes another
                // asynchronous request. Capturing copy keeps the loaded users alive until it
                // completes.
                local->LoadFriendPlayers([copy](const HostGKPlayerList* friends, HostGameKitErrorRef) {
                    std::shared_ptr<const HostGKPlayerList> friendsCopy =
                        friends ? std::make_shared<const HostGKPlayerList>(*friends) : nullptr;
                    RunGameKitCompletionOnMainThread(
                        [copy, friendsCopy] { ProcessNonFriendUsersUsingNewAPI(*copy, friendsCopy.get()); });
                });
                return;
            }
            ProcessUsers(copy.get(), false, [](const HostGKPlayer& p) { return p.IsFriend(); });
        });
    });
}

// Builds the identifier set once, so each user costs a binary search instead of a pass over the
// friends. A null friends list gives an empty set and marks nobody as a friend; a user without an
// identifier is not a friend either.
void PlayerWrapper::ProcessNonFriendUsersUsingNewAPI(const HostGKPlayerList& users, const HostGKPlayerList* friends)
{
    auto ids = std::make_shared<FriendIdSet>();
    if (friends)
        for (const std::shared_ptr<HostGKPlayer>& f : *friends)
            if (f && f->GetPlayerID())
                ids->Insert(*f->GetPlayerID());
    ProcessUsers(&users, false, [ids](const HostGKPlayer& p) {
        const std::string* id = p.GetPlayerID();
        return id && ids->Contains(*id);
    });
}

void PlayerWrapper::ProcessUsers(const HostGKPlayerList* users, bool condition, FriendCallback friendCallback)
{
    const PlayerNames& names = NamesFor(condition);
    const int32_t count = users ? int32_t(users->size()) : 0;
    // Must precede the set calls: managed code learns the count before it receives entries by
    // index.
    InvokeGameCenterMethodInt(names.clear, count);
    // Allocated per load and shared by its photo completions, which can outlive this call.
    auto finished = std::make_shared<int32_t>(0);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::shared_ptr<HostGKPlayer>& player = (*users)[size_t(i)];
        GcUserProfileData data;
        data.userName = NewStringOrNull(player->GetAlias());
        data.userID = NewStringOrNull(player->GetPlayerID());
        data.isFriend = friendCallback(*player) ? 1 : 0;
        // The profile is delivered before its photo exists; the photo completion replaces this
        // image later, using the same index.
        data.image = CreatePlaceholderUserImage();
        InvokeGameCenterMethodObjectInt(names.set, &data, i);
        LoadUserPhotoAsyncAndTriggerCallbackWhenNeeded(player, condition, i, count, finished);
    }
    // Without players no photo completion will run to queue the signal, so it is queued here.
    if (count == 0)
        OnPlayersLoaded(condition);
}

void PlayerWrapper::LoadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const std::shared_ptr<HostGKPlayer>& player,
                                                                   bool condition, int32_t index, int32_t total,
                                                                   std::shared_ptr<int32_t> finished)
{
    player->LoadPhotoForSize(0, [condition, index, total, finished](HostGameKitImageRef photo,
                                                                    HostGameKitErrorRef error) {
        // The count is kept on the main thread, where every completion of the load lands.
        RunGameKitCompletionOnMainThread([=] {
            // A photo that failed still passes through here and is counted; otherwise the total
            // would not be reached and the load would not finish. With a total of 3, photos may
            // arrive in the order 2, 0, 1: each goes to its own index, and the third arrival
            // queues the signal.
            ScriptingObjectPtr texture = PhotoToTexture(photo, error);
            InvokeGameCenterMethodObjectInt(NamesFor(condition).image, texture, index);
            if (++*finished == total)
                OnPlayersLoaded(condition);
        });
    });
}

void GameCenterLoadFriends()
{
    // Without an authenticated player no request is made; the managed callback is invoked directly
    // with 0 instead of through the queued signal.
    if (!IsLocalPlayerAuthenticated())
    {
        InvokeGameCenterMethodInt("FriendsCallbackWrapper", 0);
        return;
    }
    PlayerWrapper::LoadFriends();
}

void GameCenterLoadUsers(const std::vector<std::string>& identifiers)
{
    PlayerWrapper::LoadUserIds(&identifiers, false);
}
