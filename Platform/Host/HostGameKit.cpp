#include "Platform/Host/HostGameKit.h"

#include <cstring>
#include <pthread.h>

namespace
{
std::atomic<HostGameKit*> g_Installed{nullptr};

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

bool HostLoadFrameworkBundle(const char* path)
{
    return path && std::strcmp(path, kHostGameKitBundlePath) == 0 && HostGameKit::Installed();
}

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

std::shared_ptr<HostGKLocalPlayer> HostGameKitClass::LocalPlayer() const
{
    HostGameKit* kit = HostGameKit::Installed();
    if (!kit || std::strcmp(m_Name, "GKLocalPlayer") != 0)
        return nullptr;
    return kit->localPlayer;
}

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
        name += (&id == identifiers.data() ? "" : ",") + id;
        for (const std::shared_ptr<HostGKPlayer>& p : kit->knownPlayers)
            if (p->GetPlayerID() && *p->GetPlayerID() == id)
            {
                found.push_back(p);
                break;
            }
    }
    const bool fail = kit->failPlayerLookup;
    kit->AddPending(std::move(name), [fail, found, completion] {
        if (fail)
            completion(nullptr, std::make_shared<HostGameKitError>(HostGameKitError{3, "players not found"}));
        else
            completion(&found, nullptr);
    });
}

void HostGKPlayer::LoadPhotoForSize(int, HostGKPhotoCompletion completion)
{
    HostGameKitImageRef image = photo;
    HostGameKitErrorRef error = photoError;
    HostGameKit::AddPendingToInstalled("photo " + playerID.value_or(""),
                                       [image, error, completion] { completion(image, error); });
}

void HostGKLocalPlayer::SetAuthenticateHandler(std::function<void(HostViewController*, HostGameKitErrorRef)> handler)
{
    std::lock_guard<std::mutex> lock(m_HandlerMutex);
    m_AuthenticateHandler = std::move(handler);
}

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
    m_Worker = std::thread([this] { WorkerMain(); });
}

HostGameKit::~HostGameKit()
{
    HostGameKit* self = this;
    g_Installed.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        m_Pending.clear();
    }
    m_Wake.notify_all();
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

void HostGameKit::QueueAuthentication(HostViewController* view, HostGameKitErrorRef error)
{
    std::shared_ptr<HostGKLocalPlayer> player = localPlayer;
    AddPending("authenticate", [player, view, error] {
        std::function<void(HostViewController*, HostGameKitErrorRef)> handler;
        std::function<void(HostGameKitErrorRef)> completion;
        {
            std::lock_guard<std::mutex> lock(player->m_HandlerMutex);
            handler = player->m_AuthenticateHandler;
            completion = std::move(player->m_AuthenticateCompletion);
            player->m_AuthenticateCompletion = nullptr;
        }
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
    if (!m_Stop)
        m_Pending.push_back({std::move(name), std::move(run)});
}

void HostGameKit::AddPendingToInstalled(std::string name, std::function<void()> run)
{
    if (HostGameKit* kit = Installed())
        kit->AddPending(std::move(name), std::move(run));
}

std::vector<std::string> HostGameKit::GetPending() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> names;
    for (const Pending& p : m_Pending)
        names.push_back(p.name);
    return names;
}

bool HostGameKit::Release(const std::string& name)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
    {
        if (!name.empty() && it->name != name)
            continue;
        m_Released.push_back(std::move(*it));
        m_Pending.erase(it);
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
        if (m_Released.empty())
            return;
        Pending next = std::move(m_Released.front());
        m_Released.pop_front();
        lock.unlock();
        next.run();
        next.run = nullptr; // what the completion holds goes before the releaser hears of it
        lock.lock();
        ++m_RunCount;
        m_Done.notify_all();
    }
}
