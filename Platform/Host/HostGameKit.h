#pragma once
// Game services, loaded at run time as the framework bundle
// "/System/Library/Frameworks/GameKit.framework" whose classes are looked up by name. Linux has
// no such service: the bundle is absent unless a HostGameKit is installed, a scriptable
// stand-in that answers the nine classes by name (any may be left out) with a local player,
// players by identifier, photos, a sign-in view controller, achievements and their
// descriptions, scores, leaderboards and the Game Center view.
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
class HostGKScore;
class HostGKAchievement;
class HostGKAchievementDescription;
typedef std::vector<std::shared_ptr<HostGKScore>> HostGKScoreList;
typedef std::vector<std::shared_ptr<HostGKAchievement>> HostGKAchievementList;
typedef std::vector<std::shared_ptr<HostGKAchievementDescription>> HostGKAchievementDescriptionList;
/// error null: success.
typedef std::function<void(HostGameKitErrorRef error)> HostGKErrorCompletion;
/// scores or descriptions or achievements null when the request failed (nil list).
typedef std::function<void(const HostGKScoreList* scores, HostGameKitErrorRef error)> HostGKScoresCompletion;
typedef std::function<void(const HostGKAchievementList* achievements, HostGameKitErrorRef error)>
    HostGKAchievementsCompletion;
typedef std::function<void(const HostGKAchievementDescriptionList* descriptions, HostGameKitErrorRef error)>
    HostGKAchievementDescriptionsCompletion;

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

/// An achievement description: fields are the script.
class HostGKAchievementDescription
{
public:
    /// Pending as "image <identifier>": the image and error the script held when asked.
    void LoadImageWithCompletionHandler(HostGKPhotoCompletion completion);

    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> achievedDescription;
    std::optional<std::string> unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
    HostGameKitImageRef image;
    HostGameKitErrorRef imageError;
};

/// An achievement of the local player (initWithIdentifier: or one the kit loads).
class HostGKAchievement
{
public:
    bool IsCompleted() const { return percentComplete >= 100.0; }
    /// Notes "report <identifier> <percent> banner <0|1>" at once; pending as
    /// "report <identifier>", failing when the kit's failReports is set.
    void ReportAchievementWithCompletionHandler(HostGKErrorCompletion completion);

    std::optional<std::string> identifier;
    double percentComplete = 0;
    bool hidden = false;
    double lastReportedDate = 0; ///< seconds since 1970-01-01 UTC
    bool showsCompletionBanner = false;
};

/// A score: initWithLeaderboardIdentifier: (or initWithCategory:), or one a leaderboard
/// delivers.
class HostGKScore
{
public:
    /// leaderboardIdentifier and player exist unless the score comes from an old system.
    bool RespondsToLeaderboardIdentifier() const { return !oldSystem; }
    bool RespondsToPlayer() const { return !oldSystem; }
    /// The old systems' submit: notes "reportScore <identifier> <value>", pending as
    /// "report score", failing when the kit's failReports is set.
    void ReportScoreWithCompletionHandler(HostGKErrorCompletion completion);

    std::optional<std::string> leaderboardIdentifier; ///< the category on an old system
    int64_t value = 0;
    int32_t rank = 0;
    double date = 0; ///< seconds since 1970-01-01 UTC
    std::optional<std::string> formattedValue;
    std::shared_ptr<HostGKPlayer> player; ///< newer systems
    std::optional<std::string> playerID;  ///< old systems
    bool oldSystem = false;
};

struct HostGKRange
{
    int32_t location = 1;
    int32_t length = 25;
};

/// A leaderboard request (init or initWithPlayerIDs:).
class HostGKLeaderboard : public std::enable_shared_from_this<HostGKLeaderboard>
{
public:
    /// identifier exists unless the kit plays an old system (then category).
    bool RespondsToIdentifier() const { return !oldSystem; }
    bool IsLoading() const { return loading.load(); }
    /// Notes "loadScores <identifier> time <t> player <p> range <location>,<length>"
    /// (with " players <id,...>" for initWithPlayerIDs:), then pending as "scores <identifier>".
    /// When it runs, the leaderboard takes the kit's local score, maximum range and title, stops
    /// loading and delivers the kit's scores within the range, or fails with failScores.
    void LoadScoresWithCompletionHandler(HostGKScoresCompletion completion);

    std::optional<std::string> identifier; ///< the category on an old system
    int32_t timeScope = 1;
    int32_t playerScope = 0;
    HostGKRange range;
    std::optional<std::vector<std::string>> playerIDs;
    std::atomic<bool> loading{false};
    std::shared_ptr<HostGKScore> localPlayerScore;
    uint32_t maxRange = 0;
    std::optional<std::string> title;
    bool oldSystem = false;
};

class HostGKGameCenterViewController;
/// GKGameCenterControllerDelegate.
class HostGKGameCenterControllerDelegate
{
public:
    virtual ~HostGKGameCenterControllerDelegate() = default;
    virtual void GameCenterViewControllerDidFinish(HostGKGameCenterViewController* controller) = 0;
};

/// The Game Center view: it records its delegate and settings; the test ends it with Finish.
class HostGKGameCenterViewController : public HostViewController
{
public:
    /// The user closes the view: its delegate hears gameCenterViewControllerDidFinish:.
    void Finish();

    HostGKGameCenterControllerDelegate* gameCenterDelegate = nullptr; ///< not owned
    std::optional<std::string> leaderboardIdentifier;
    int32_t leaderboardTimeScope = 0;
    int32_t viewState = -1; ///< the default state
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

    // ---- GKAchievementDescription and GKAchievement ----
    /// Pending as "achievement descriptions": the kit's descriptions, or a nil list with its
    /// descriptionsError.
    void LoadAchievementDescriptions(HostGKAchievementDescriptionsCompletion completion) const;
    /// Pending as "achievements": the kit's achievements, or a nil list with achievementsError.
    void LoadAchievements(HostGKAchievementsCompletion completion) const;
    /// Pending as "reset achievements", failing when failReset is set.
    void ResetAchievements(HostGKErrorCompletion completion) const;
    /// alloc and initWithIdentifier:; null for any other class.
    std::shared_ptr<HostGKAchievement> NewAchievement(const std::string& identifier) const;

    // ---- GKScore ----
    /// initWithLeaderboardIdentifier: and reportScores:withCompletionHandler: exist unless the
    /// kit plays an old system.
    bool RespondsToInitWithLeaderboardIdentifier() const;
    bool RespondsToReportScores() const;
    /// Notes "initWithLeaderboardIdentifier: <identifier>" or "initWithCategory: <identifier>";
    /// null for any other class.
    std::shared_ptr<HostGKScore> NewScore(const std::string& identifier, bool byCategory) const;
    /// Notes "reportScores: <identifier> <value>,..."; pending as "report scores".
    void ReportScores(const HostGKScoreList& scores, HostGKErrorCompletion completion) const;

    // ---- GKLeaderboard ----
    /// alloc and init (or initWithPlayerIDs:); null for any other class.
    std::shared_ptr<HostGKLeaderboard> NewLeaderboard() const;
    std::shared_ptr<HostGKLeaderboard> NewLeaderboard(const std::vector<std::string>& playerIDs) const;

    // ---- GKGameCenterViewController ----
    /// alloc and init; null for any other class.
    std::shared_ptr<HostGKGameCenterViewController> NewGameCenterViewController() const;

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

    /// Achievements: what the loads deliver, or their errors when set.
    HostGKAchievementDescriptionList descriptions;
    HostGameKitErrorRef descriptionsError;
    HostGKAchievementList achievements;
    HostGameKitErrorRef achievementsError;
    bool failReset = false;
    /// Achievement and score reports fail.
    bool failReports = false;
    /// GKScore and GKLeaderboard lack the newer initialisers, submit and identifier.
    bool oldSystem = false;
    /// What a leaderboard load delivers (the part within its range) and what the leaderboard
    /// then holds.
    HostGKScoreList leaderboardScores;
    std::shared_ptr<HostGKScore> leaderboardLocalScore;
    uint32_t leaderboardMaxRange = 0;
    std::optional<std::string> leaderboardTitle;
    bool failScores = false;

    /// What the engine asked of the kit (reports, initialisers, loads), oldest first; cleared.
    std::vector<std::string> TakeNotes();
    void Note(std::string note);
    /// The error of a failing request.
    static HostGameKitErrorRef MakeError(int code, const char* description);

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
    std::vector<std::string> m_Notes;
    bool m_Stop = false;
    std::thread m_Worker;
};
