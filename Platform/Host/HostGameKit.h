#pragma once
// Game services, loaded at run time as the framework bundle
// "/System/Library/Frameworks/GameKit.framework" whose classes are looked up by name. Linux has
// no such service: the bundle is absent unless a HostGameKit is installed, a scriptable
// stand-in that answers the nine classes by name (any may be left out) with a local player,
// players by identifier, photos and a sign-in view controller.
//
// Every completion the engine hands over waits in the kit's pending list until the owner
// releases it; it then runs on the kit's worker thread, one at a time, in release order. So
// a test decides the order in which results arrive, and on which thread, without sleeping.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostViewController.h"

inline constexpr const char kHostGameKitBundlePath[] = "/System/Library/Frameworks/GameKit.framework";

/// A photo as the service hands it over: PNG bytes and the image's size in points.
struct HostGameKitImage
{
    std::vector<uint8_t> png;
    HostSize size{};
};
/// What a failed request reports.
struct HostGameKitError
{
    int code = 0;
    std::string description;
};
typedef std::shared_ptr<const HostGameKitImage> HostGameKitImageRef; ///< null: no image
typedef std::shared_ptr<const HostGameKitError> HostGameKitErrorRef; ///< null: no error

class HostGKPlayer;
typedef std::vector<std::shared_ptr<HostGKPlayer>> HostGKPlayerList;
typedef std::function<void(HostGameKitImageRef photo, HostGameKitErrorRef error)> HostGKPhotoCompletion;
/// players is null when the request failed (nil list).
typedef std::function<void(const HostGKPlayerList* players, HostGameKitErrorRef error)> HostGKPlayersCompletion;
typedef std::function<void(const std::vector<std::string>* identifiers, HostGameKitErrorRef error)>
    HostGKIdentifiersCompletion;

class HostGameKit;

/// One player. Its fields are the script: set them before the request that reads them.
class HostGKPlayer
{
public:
    virtual ~HostGKPlayer() = default;

    /// Null when the text has no UTF-8 form (nullopt in the script).
    const std::string* GetAlias() const { return alias ? &*alias : nullptr; }
    const std::string* GetPlayerID() const { return playerID ? &*playerID : nullptr; }
    /// The friend flag of systems before the friend-players request.
    bool IsFriend() const { return isFriend; }
    /// loadPhotoForSize:withCompletionHandler: pending in the installed kit as
    /// "photo <playerID>"; it delivers the photo and error the script held when asked.
    void LoadPhotoForSize(int size, HostGKPhotoCompletion completion);

    std::optional<std::string> alias;
    std::optional<std::string> playerID;
    bool isFriend = false;
    HostGameKitImageRef photo;
    HostGameKitErrorRef photoError;
};

/// The local player of the installed kit.
class HostGKLocalPlayer : public HostGKPlayer
{
public:
    bool IsAuthenticated() const { return authenticated.load(); }
    bool IsUnderage() const { return underage; }

    /// setAuthenticateHandler: exists unless the script plays an old system.
    bool RespondsToSetAuthenticateHandler() const { return hasAuthenticateHandler; }
    /// Kept until replaced; each QueueAuthentication calls it with (view controller, error).
    void SetAuthenticateHandler(std::function<void(HostViewController*, HostGameKitErrorRef)> handler);
    /// The old systems' call: its completion runs once, at the next QueueAuthentication.
    void AuthenticateWithCompletionHandler(std::function<void(HostGameKitErrorRef)> completion);

    /// loadFriendPlayersWithCompletionHandler: exists unless the script plays an old system.
    bool RespondsToLoadFriendPlayers() const { return hasLoadFriendPlayers; }
    /// Pending as "friends": the script's friends, or a nil list with an error when
    /// failFriends is set.
    void LoadFriendPlayers(HostGKPlayersCompletion completion);
    /// Pending as "friend ids": the identifiers of the script's friends, in order.
    void LoadFriends(HostGKIdentifiersCompletion completion);

    std::atomic<bool> authenticated{false};
    bool underage = false;
    bool hasAuthenticateHandler = true;
    bool hasLoadFriendPlayers = true;
    bool failFriends = false;
    HostGKPlayerList friends;

private:
    friend class HostGameKit;
    std::mutex m_HandlerMutex;
    std::function<void(HostViewController*, HostGameKitErrorRef)> m_AuthenticateHandler;
    std::function<void(HostGameKitErrorRef)> m_AuthenticateCompletion;
};

/// A class of the bundle, as the engine holds it. The nine class objects live as long as
/// the process and forward to whatever kit is installed when they are messaged; with none
/// installed they answer nothing, like a message to nil.
class HostGameKitClass
{
public:
    explicit HostGameKitClass(const char* name) : m_Name(name) {}
    const char* GetName() const { return m_Name; }
    /// GKLocalPlayer's localPlayer; null for any other class.
    std::shared_ptr<HostGKLocalPlayer> LocalPlayer() const;
    /// GKPlayer's loadPlayersForIdentifiers:withCompletionHandler:, pending as
    /// "players <id,id,...>": the known players of those identifiers in the order asked
    /// (unknown ones left out), or a nil list with an error when failPlayerLookup is set.
    void LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                   HostGKPlayersCompletion completion) const;

private:
    const char* m_Name;
};

/// bundleWithPath: and load: true only for kHostGameKitBundlePath while a kit is installed.
bool HostLoadFrameworkBundle(const char* path);
/// NSClassFromString over the loaded bundle: null for a name the installed kit leaves out
/// or when none is installed.
const HostGameKitClass* HostGameKitClassFromString(const char* name);

class HostGameKit
{
public:
    /// The nine class names the kit answers by default.
    static const char* const kClassNames[9];

    HostGameKit();
    /// Drops what is still pending and stops the worker; uninstalls itself.
    ~HostGameKit();
    HostGameKit(const HostGameKit&) = delete;
    HostGameKit& operator=(const HostGameKit&) = delete;

    /// The kit the classes forward to; null uninstalls. One at a time.
    static void Install(HostGameKit* kit);
    static HostGameKit* Installed();

    /// The script of the service.
    std::set<std::string> classes;
    std::shared_ptr<HostGKLocalPlayer> localPlayer;
    /// Players that loadPlayersForIdentifiers: knows.
    HostGKPlayerList knownPlayers;
    bool failPlayerLookup = false;
    HostViewController signInView;
    /// A new player of this kit.
    std::shared_ptr<HostGKPlayer> MakePlayer(const char* alias, const char* playerID);

    /// Queues one call of the local player's authentication handler (on an old system, of
    /// its completion), pending as "authenticate"; view may be null.
    void QueueAuthentication(HostViewController* view, HostGameKitErrorRef error = nullptr);

    /// The names of the pending completions, oldest first.
    std::vector<std::string> GetPending() const;
    /// Runs the first pending completion of that name (any name when empty) on the worker
    /// and returns once it has run; false when none matches. Any thread.
    bool Release(const std::string& name = std::string());
    /// Whether the calling thread is the kit's worker.
    bool IsWorkerThread() const { return std::this_thread::get_id() == m_Worker.get_id(); }

    /// Adds a pending completion (the classes and players call this).
    void AddPending(std::string name, std::function<void()> run);
    /// AddPending on the installed kit; dropped when none is installed.
    static void AddPendingToInstalled(std::string name, std::function<void()> run);

private:
    struct Pending
    {
        std::string name;
        std::function<void()> run;
    };
    void WorkerMain();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<Pending> m_Pending;
    std::deque<Pending> m_Released;
    uint64_t m_ReleasedCount = 0;
    uint64_t m_RunCount = 0;
    bool m_Stop = false;
    std::thread m_Worker;
};
