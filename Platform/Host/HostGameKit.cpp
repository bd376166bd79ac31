/*
 * Simulates the Game Center classes with completions that wait until they are let go. A request
 * looks up the installed kit, copies the results and failure settings it will deliver, and queues
 * a named closure through AddPending; without a kit it does nothing. Release moves one closure to
 * the worker thread, which runs it, and waits until it has finished. Several requests also leave a
 * text note of what was asked, collected with TakeNotes. One mutex guards the queues, counters and
 * notes, and the local player has its own for its handlers.
 */
#include "Platform/Host/HostGameKit.h"

#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace
{
// Not owned: Install just stores the pointer. Atomic because requests on different threads may
// look it up while it is being changed.
std::atomic<HostGameKit*> g_Installed{nullptr};

// The names array is defined further down, but it holds nothing but literals and so is initialized
// before any code runs, which makes it usable here.
const HostGameKitClass g_Classes[9] = {
    HostGameKitClass(HostGameKit::kClassNames[0]), HostGameKitClass(HostGameKit::kClassNames[1]),
    HostGameKitClass(HostGameKit::kClassNames[2]), HostGameKitClass(HostGameKit::kClassNames[3]),
    HostGameKitClass(HostGameKit::kClassNames[4]), HostGameKitClass(HostGameKit::kClassNames[5]),
    HostGameKitClass(HostGameKit::kClassNames[6]), HostGameKitClass(HostGameKit::kClassNames[7]),
    HostGameKitClass(HostGameKit::kClassNames[8]),
};
} // namespace

const char* const HostGameKit::kClassNames[9] = {
    "GKLeaderboardViewController", "GKScore",  "GKAchievement",
    "GKAchievementDescription",    "GKLeaderboard", "GKPlayer",
    "GKAchievementViewController", "GKGameCenterViewController", "GKLocalPlayer",
};

// True for the one exact path while a kit is installed; a null path gives false.
bool HostLoadFrameworkBundle(const char* path)
{
    return path && std::strcmp(path, kHostGameKitBundlePath) == 0 && HostGameKit::Installed();
}

// A name must be in the kit's classes set as well as in the fixed table, so taking it out of the
// set makes the class appear absent. The result points into the static table and outlives the kit.
const HostGameKitClass* HostGameKitClassFromString(const char* name)
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !name || !kit->classes.count(name))
        return nullptr;
    for (const HostGameKitClass& c : g_Classes)
        if (std::strcmp(c.GetName(), name) == 0)
            return &c;
    return nullptr;
}

// One type stands for all the classes, so each class method checks the name it was made with; on
// the wrong class this returns null and the load methods below do nothing, not even calling the
// completion.
std::shared_ptr<HostGKLocalPlayer> HostGameKitClass::LocalPlayer() const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || std::strcmp(m_Name, "GKLocalPlayer") != 0)
        return nullptr;
    return kit->localPlayer;
}

// Delivers players in the order of the identifiers. Unknown identifiers are left out without an
// error, a repeated one is delivered twice, and the first known player with a matching id wins.
void HostGameKitClass::LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                                 HostGKPlayersCompletion completion) const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || std::strcmp(m_Name, "GKPlayer") != 0)
        return;
    std::string name = "players ";
    HostGKPlayerList found;
    for (const std::string& id : identifiers)
    {
        // Comparing addresses finds the first element, which gets no comma: a and b give "players
        // a,b", the name to pass to Release.
        name += (&id == identifiers.data() ? "" : ",") + id;
        for (const std::shared_ptr<HostGKPlayer>& p : kit->knownPlayers)
            if (p->GetPlayerID() && *p->GetPlayerID() == id)
            {
                found.push_back(p);
                break;
            }
    }
    // Read now, so changing the setting after the request does not alter its outcome.
    const bool fail = kit->failPlayerLookup;
    kit->AddPending(std::move(name), [fail, found, completion] {
        // Either the list or the error is passed, the other being null. The list lives in this
        // closure, which the worker destroys right after the call, so a completion must copy what
        // it wants to keep.
        if (fail)
            completion(nullptr, std::make_shared<HostGameKitError>(HostGameKitError{3, "players not found"}));
        else
            completion(&found, nullptr);
    });
}

namespace
{
bool IsClass(const char* name, const char* expected)
{
    return std::strcmp(name, expected) == 0;
}
// Gives text such as "board 120", or "nil 120" when the score has no leaderboard identifier.
std::string ScoreText(const HostGKScore& score)
{
    return score.leaderboardIdentifier.value_or("nil") + " " + std::to_string(score.value);
}
} // namespace

void HostGameKitClass::LoadAchievementDescriptions(HostGKAchievementDescriptionsCompletion completion) const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !IsClass(m_Name, "GKAchievementDescription"))
        return;
    // Copies, so later edits to the kit's list do not reach a request already queued. The shared
    // player and achievement objects in such lists are not copied, just the pointers to them.
    HostGKAchievementDescriptionList list = kit->descriptions;
    HostGameKitErrorRef error = kit->descriptionsError;
    // An error takes precedence: the list is then withheld even if it has entries.
    kit->AddPending("achievement descriptions",
                    [list, error, completion] { completion(error ? nullptr : &list, error); });
}

void HostGameKitClass::LoadAchievements(HostGKAchievementsCompletion completion) const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !IsClass(m_Name, "GKAchievement"))
        return;
    HostGKAchievementList list = kit->achievements;
    HostGameKitErrorRef error = kit->achievementsError;
    kit->AddPending("achievements", [list, error, completion] { completion(error ? nullptr : &list, error); });
}

void HostGameKitClass::ResetAchievements(HostGKErrorCompletion completion) const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !IsClass(m_Name, "GKAchievement"))
        return;
    HostGameKitErrorRef error = kit->failReset ? HostGameKit::MakeError(5, "reset refused") : nullptr;
    kit->AddPending("reset achievements", [error, completion] { completion(error); });
}

// Creating an achievement is neither noted nor queued; reporting it is.
std::shared_ptr<HostGKAchievement> HostGameKitClass::NewAchievement(const std::string& identifier) const
{
    if (!HostGameKit::Installed() || !IsClass(m_Name, "GKAchievement"))
        return nullptr;
    auto achievement = std::make_shared<HostGKAchievement>();
    achievement->identifier = identifier;
    return achievement;
}

// An old system lacks this initializer, so callers have to fall back to the category one.
bool HostGameKitClass::RespondsToInitWithLeaderboardIdentifier() const
{
    HostGameKit* kit = HostGameKit::Installed();
    return kit && IsClass(m_Name, "GKScore") && !kit->oldSystem;
}

bool HostGameKitClass::RespondsToReportScores() const
{
    return RespondsToInitWithLeaderboardIdentifier();
}

// byCategory changes nothing but the note; the identifier is stored in the same field either way.
std::shared_ptr<HostGKScore> HostGameKitClass::NewScore(const std::string& identifier, bool byCategory) const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !IsClass(m_Name, "GKScore"))
        return nullptr;
    kit->Note((byCategory ? "initWithCategory: " : "initWithLeaderboardIdentifier: ") + identifier);
    auto score = std::make_shared<HostGKScore>();
    score->leaderboardIdentifier = identifier;
    score->oldSystem = kit->oldSystem;
    return score;
}

// The whole batch gets one note and one completion. Scores of 5 and 7 on board give "reportScores:
// board 5 board 7". The pointers must not be null, as each is dereferenced.
void HostGameKitClass::ReportScores(const HostGKScoreList& scores, HostGKErrorCompletion completion) const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !IsClass(m_Name, "GKScore"))
        return;
    std::string note = "reportScores:";
    for (const std::shared_ptr<HostGKScore>& score : scores)
        note += " " + ScoreText(*score);
    kit->Note(std::move(note));
    HostGameKitErrorRef error = kit->failReports ? HostGameKit::MakeError(6, "report refused") : nullptr;
    kit->AddPending("report scores", [error, completion] { completion(error); });
}

std::shared_ptr<HostGKLeaderboard> HostGameKitClass::NewLeaderboard() const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || !IsClass(m_Name, "GKLeaderboard"))
        return nullptr;
    auto leaderboard = std::make_shared<HostGKLeaderboard>();
    leaderboard->oldSystem = kit->oldSystem;
    return leaderboard;
}

std::shared_ptr<HostGKLeaderboard> HostGameKitClass::NewLeaderboard(const std::vector<std::string>& playerIDs) const
{
    std::shared_ptr<HostGKLeaderboard> leaderboard = NewLeaderboard();
    // Null when there is no kit or this is another class. Setting playerIDs, even to an empty
    // list, marks the request as being for particular players, which shows in the load's note.
    if (leaderboard)
        leaderboard->playerIDs = playerIDs;
    return leaderboard;
}

std::shared_ptr<HostGKGameCenterViewController> HostGameKitClass::NewGameCenterViewController() const
{
    if (!HostGameKit::Installed() || !IsClass(m_Name, "GKGameCenterViewController"))
        return nullptr;
    return std::make_shared<HostGKGameCenterViewController>();
}

void HostGKAchievementDescription::LoadImageWithCompletionHandler(HostGKPhotoCompletion completion)
{
    HostGameKitImageRef loaded = image;
    HostGameKitErrorRef error = imageError;
    // With no kit installed the closure is dropped and the completion does not run.
    HostGameKit::AddPendingToInstalled("image " + identifier.value_or(""),
                                       [loaded, error, completion] { completion(loaded, error); });
}

void HostGKAchievement::ReportAchievementWithCompletionHandler(HostGKErrorCompletion completion)
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit)
        return;
    char percent[32];
    // %g drops trailing zeros, so 50.0 is noted as 50, and an achievement a with its banner on
    // gives "report a 50 banner 1".
    std::snprintf(percent, sizeof percent, "%g", percentComplete);
    const std::string id = identifier.value_or("nil");
    kit->Note("report " + id + " " + percent + " banner " + (showsCompletionBanner ? "1" : "0"));
    HostGameKitErrorRef error = kit->failReports ? HostGameKit::MakeError(6, "report refused") : nullptr;
    kit->AddPending("report " + id, [error, completion] { completion(error); });
}

void HostGKScore::ReportScoreWithCompletionHandler(HostGKErrorCompletion completion)
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit)
        return;
    kit->Note("reportScore " + ScoreText(*this));
    HostGameKitErrorRef error = kit->failReports ? HostGameKit::MakeError(6, "report refused") : nullptr;
    kit->AddPending("report score", [error, completion] { completion(error); });
}

// Takes the matching scores at once but changes the leaderboard's own fields when the closure
// runs. The leaderboard must be owned by a shared_ptr, as NewLeaderboard's are, for
// shared_from_this to work.
void HostGKLeaderboard::LoadScoresWithCompletionHandler(HostGKScoresCompletion completion)
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit)
        return;
    const std::string id = identifier.value_or("nil");
    std::string note = (oldSystem ? "loadScores category " : "loadScores ") + id + " time " + std::to_string(timeScope) + " player " +
                       std::to_string(playerScope) + " range " + std::to_string(range.location) + "," +
                       std::to_string(range.length);
    if (playerIDs)
    {
        note += " players ";
        for (const std::string& p : *playerIDs)
            note += (&p == playerIDs->data() ? "" : ",") + p;
    }
    kit->Note(std::move(note));
    // What falls within the 1-based range.
    HostGKScoreList delivered;
    // Location 3 and length 2 give first = 2 and deliver indices 2 and 3. Location 0 gives -1: the
    // loop starts at 0 but the end still counts from -1, so length 5 delivers four scores. The end
    // is also cut at the number of scores there are.
    const int64_t first = int64_t(range.location) - 1;
    for (int64_t i = first < 0 ? 0 : first; i < int64_t(kit->leaderboardScores.size()) && i < first + range.length; ++i)
        delivered.push_back(kit->leaderboardScores[size_t(i)]);
    HostGameKitErrorRef error = kit->failScores ? HostGameKit::MakeError(7, "scores not loaded") : nullptr;
    std::shared_ptr<HostGKScore> local = kit->leaderboardLocalScore;
    const uint32_t max = kit->leaderboardMaxRange;
    std::optional<std::string> name = kit->leaderboardTitle;
    // Set before queuing, because the worker may clear it as soon as the closure is released.
    loading = true;
    // Keeps the leaderboard alive until its completion has run, even if the caller lets go of it.
    std::shared_ptr<HostGKLeaderboard> self = shared_from_this();
    kit->AddPending("scores " + id, [self, delivered, error, local, max, name, completion] {
        // On an error the fields keep the values of the last successful load.
        if (!error)
        {
            self->localPlayerScore = local;
            self->maxRange = max;
            self->title = name;
        }
        // Cleared before the completion, so that code run from it sees the load as finished.
        self->loading = false;
        completion(error ? nullptr : &delivered, error);
    });
}

void HostGKGameCenterViewController::Finish()
{
    if (gameCenterDelegate)
        gameCenterDelegate->GameCenterViewControllerDidFinish(this);
}

// The size is ignored: the same photo is delivered for any of them.
void HostGKPlayer::LoadPhotoForSize(int, HostGKPhotoCompletion completion)
{
    HostGameKitImageRef image = photo;
    HostGameKitErrorRef error = photoError;
    HostGameKit::AddPendingToInstalled("photo " + playerID.value_or(""),
                                       [image, error, completion] { completion(image, error); });
}

// Stays in place for later authentications, unlike the completion below. The lock is needed
// because the worker reads the handler.
void HostGKLocalPlayer::SetAuthenticateHandler(std::function<void(HostViewController*, HostGameKitErrorRef)> handler)
{
    std::lock_guard<std::mutex> lock(m_HandlerMutex);
    m_AuthenticateHandler = std::move(handler);
}

// Kept for one authentication; a second call before that replaces the first completion.
void HostGKLocalPlayer::AuthenticateWithCompletionHandler(std::function<void(HostGameKitErrorRef)> completion)
{
    std::lock_guard<std::mutex> lock(m_HandlerMutex);
    m_AuthenticateCompletion = std::move(completion);
}

void HostGKLocalPlayer::LoadFriendPlayers(HostGKPlayersCompletion completion)
{
    const bool fail = failFriends;
    HostGKPlayerList list = friends;
    HostGameKit::AddPendingToInstalled("friends", [fail, list, completion] {
        if (fail)
            completion(nullptr, std::make_shared<HostGameKitError>(HostGameKitError{2, "friends not loaded"}));
        else
            completion(&list, nullptr);
    });
}

// Friends without an id are skipped, and failFriends plays no part here: the error is always null.
void HostGKLocalPlayer::LoadFriends(HostGKIdentifiersCompletion completion)
{
    std::vector<std::string> ids;
    for (const std::shared_ptr<HostGKPlayer>& f : friends)
        if (f->GetPlayerID())
            ids.push_back(*f->GetPlayerID());
    HostGameKit::AddPendingToInstalled("friend ids", [ids, completion] { completion(&ids, nullptr); });
}

HostGameKit::HostGameKit()
    : classes(std::begin(kClassNames), std::end(kClassNames)), localPlayer(std::make_shared<HostGKLocalPlayer>())
{
    // Started in the body, when the mutex, conditions and queues that WorkerMain uses have been
    // constructed.
    m_Worker = std::thread([this] { WorkerMain(); });
}

HostGameKit::~HostGameKit()
{
    HostGameKit* self = this;
    // Uninstalls this kit only if it is still the installed one, so a kit installed since then
    // stays.
    g_Installed.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the lock so the worker cannot miss it between testing its condition and going
        // to sleep. Closures still pending are dropped without running; those already released are
        // run before the worker ends.
        m_Stop = true;
        m_Pending.clear();
    }
    m_Wake.notify_all();
    // Must come before the members are destroyed, since the worker uses them until it returns.
    m_Worker.join();
}

void HostGameKit::Install(HostGameKit* kit)
{
    g_Installed.store(kit);
}

HostGameKit* HostGameKit::Installed()
{
    return g_Installed.load();
}

std::shared_ptr<HostGKPlayer> HostGameKit::MakePlayer(const char* alias, const char* playerID)
{
    auto player = std::make_shared<HostGKPlayer>();
    if (alias)
        player->alias = alias;
    if (playerID)
        player->playerID = playerID;
    return player;
}

// The receiver is chosen when the closure runs, not here, so a handler set between queuing and
// release is the one called.
void HostGameKit::QueueAuthentication(HostViewController* view, HostGameKitErrorRef error)
{
    std::shared_ptr<HostGKLocalPlayer> player = localPlayer;
    AddPending("authenticate", [player, view, error] {
        std::function<void(HostViewController*, HostGameKitErrorRef)> handler;
        std::function<void(HostGameKitErrorRef)> completion;
        {
            // The lock covers just the copying. The callback runs after it is released, so it can
            // set a new handler without deadlocking.
            std::lock_guard<std::mutex> lock(player->m_HandlerMutex);
            handler = player->m_AuthenticateHandler;
            completion = std::move(player->m_AuthenticateCompletion);
            // A moved-from function is left in an unspecified state, so it is emptied explicitly
            // to keep the completion from running twice.
            player->m_AuthenticateCompletion = nullptr;
        }
        // hasAuthenticateHandler decides which of the two is used; if that one is not set, the
        // result is dropped.
        if (player->hasAuthenticateHandler ? !handler : !completion)
            return;
        if (player->hasAuthenticateHandler)
            handler(view, error);
        else
            completion(error);
    });
}

void HostGameKit::AddPending(std::string name, std::function<void()> run)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Once the destructor has begun, new requests are discarded.
    if (!m_Stop)
        m_Pending.push_back({std::move(name), std::move(run)});
}

void HostGameKit::AddPendingToInstalled(std::string name, std::function<void()> run)
{
    if (HostGameKit* kit = Installed())
        kit->AddPending(std::move(name), std::move(run));
}

// Returns the notes in the order they were made and leaves none behind, so each is handed out
// once.
std::vector<std::string> HostGameKit::TakeNotes()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> notes;
    notes.swap(m_Notes);
    return notes;
}

void HostGameKit::Note(std::string note)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Notes.push_back(std::move(note));
}

HostGameKitErrorRef HostGameKit::MakeError(int code, const char* description)
{
    return std::make_shared<HostGameKitError>(HostGameKitError{code, description});
}

std::vector<std::string> HostGameKit::GetPending() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> names;
    for (const Pending& p : m_Pending)
        names.push_back(p.name);
    return names;
}

// Lets go the oldest pending closure of that name, or the oldest of all for an empty name, and
// returns after it has run; false when nothing matches. Must not be called from a completion: the
// worker would wait for itself.
bool HostGameKit::Release(const std::string& name)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
    {
        if (!name.empty() && it->name != name)
            continue;
        m_Released.push_back(std::move(*it));
        m_Pending.erase(it);
        // Closures run in the order they are released, so the nth has run once m_RunCount reaches
        // n. With tickets 4 and 5 taken by two threads, the second waits for both.
        const uint64_t ticket = ++m_ReleasedCount;
        m_Wake.notify_all();
        m_Done.wait(lock, [&] { return m_RunCount >= ticket || m_Stop; });
        return true;
    }
    return false;
}

void HostGameKit::WorkerMain()
{
    pthread_setname_np(pthread_self(), "GameKit");
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [&] { return m_Stop || !m_Released.empty(); });
        // Awake with nothing released means m_Stop is set; testing the queue and not the flag lets
        // the released closures run first.
        if (m_Released.empty())
            return;
        Pending next = std::move(m_Released.front());
        m_Released.pop_front();
        // The closure runs unlocked, because a completion may make new requests or notes, which
        // take this mutex.
        lock.unlock();
        next.run();
        next.run = nullptr; // what the completion holds goes before the releaser hears of it
        lock.lock();
        // Counted after the run, so Release cannot return while the completion is still working.
        ++m_RunCount;
        m_Done.notify_all();
    }
}
