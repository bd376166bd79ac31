#pragma once
// Friends and players by identifier: each player reaches managed code as a GcUserProfileData
// ("SetFriends" or "SetUser" with its index, after one clear call with the count), then its
// photo ("SetFriendImage" or "SetUserImage"), then one queued completion signal. The
// condition selects the names: true for a friends load, false for a users load.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/HostGameKit.h"

/// The friends' player identifiers, sorted byte-wise (a prefix first), each once.
class FriendIdSet
{
public:
    /// False when the identifier was there already.
    bool Insert(const std::string& identifier);
    bool Contains(const std::string& identifier) const;
    size_t GetCount() const { return m_IDs.size(); }

private:
    std::vector<std::string> m_IDs;
};

/// Whether a player counts as a friend of the local player.
typedef std::function<bool(const HostGKPlayer&)> FriendCallback;

class PlayerWrapper
{
public:
    static void LoadFriends();
    /// identifiers null: the services gave no list.
    static void LoadUserIds(const std::vector<std::string>* identifiers, bool condition);
    static void ProcessUsers(const HostGKPlayerList* users, bool condition, FriendCallback friendCallback);
    static void ProcessNonFriendUsersUsingNewAPI(const HostGKPlayerList& users, const HostGKPlayerList* friends);
    /// finished counts the photos of this load that have arrived: the load's completion is
    /// queued once, after its own last photo, however loads overlap.
    static void LoadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const std::shared_ptr<HostGKPlayer>& player,
                                                               bool condition, int32_t index, int32_t total,
                                                               std::shared_ptr<int32_t> finished);
};

/// Queues the load's completion signal.
void OnPlayersLoaded(bool condition);

/// Internal_LoadFriends and Internal_LoadUsers.
void GameCenterLoadFriends();
void GameCenterLoadUsers(const std::vector<std::string>& identifiers);
