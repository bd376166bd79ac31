/*
 * Keeps a list of observers and calls those that match a posted notification. A post works in two
 * steps: it copies the matching entries under the mutex, then calls them one by one with the mutex
 * free. Before each call it looks the id up again, so a removal made by an earlier observer takes
 * effect within the same post. Ids count up from 1 and are not reused, which makes that lookup
 * reliable.
 */
#include "Platform/Host/HostNotificationCenter.h"

#include <algorithm>

HostObserverID HostNotificationCenter::AddObserver(std::string_view name, const void* object, HostObserver observer)
{
    if (!observer)
        return 0;
    std::lock_guard<std::mutex> lock(m_Mutex);
    const HostObserverID id = m_NextID++;
    // Shared ownership keeps the function alive while a post calls it, even if the observer
    // removes its own entry meanwhile.
    m_Entries.push_back(Entry{id, EngineString(name), object, std::make_shared<HostObserver>(std::move(observer))});
    return id;
}

bool HostNotificationCenter::RemoveObserver(HostObserverID id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_Entries.end())
        return false;
    m_Entries.erase(it);
    return true;
}

size_t HostNotificationCenter::RemoveObserversOfObject(const void* object)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const size_t before = m_Entries.size();
    std::erase_if(m_Entries, [object](const Entry& e) { return e.object == object; });
    return before - m_Entries.size();
}

size_t HostNotificationCenter::GetObserverCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries.size();
}

bool HostNotificationCenter::IsRegistered(HostObserverID id) const
{
    // The caller must hold m_Mutex: this method takes no lock, and locking again in Post would
    // deadlock on the non-recursive mutex.
    return std::any_of(m_Entries.begin(), m_Entries.end(), [id](const Entry& e) { return e.id == id; });
}

size_t HostNotificationCenter::Post(const HostNotification& notification)
{
    std::vector<std::pair<HostObserverID, std::shared_ptr<HostObserver>>> matching;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Entry& e : m_Entries)
        {
            if (!e.name.empty() && e.name != notification.name)
                continue;
            // An entry with a sender skips posts from other senders, and also posts whose object
            // is null.
            if (e.object && e.object != notification.object)
                continue;
            matching.emplace_back(e.id, e.observer);
        }
    }
    // Observers run without the lock held: one on another thread may post meanwhile.
    size_t called = 0;
    for (auto& [id, observer] : matching)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // With three matches, if the first removes the third, two are called and Post returns
            // 2.
            if (!IsRegistered(id))
                continue;
        }
        (*observer)(notification);
        ++called;
    }
    return called;
}

size_t HostNotificationCenter::Post(std::string_view name, const void* object, HostUserInfo userInfo)
{
    HostNotification notification;
    notification.name = EngineString(name);
    notification.object = object;
    notification.userInfo = std::move(userInfo);
    return Post(notification);
}

HostNotificationCenter& GetHostNotificationCenter()
{
    static HostNotificationCenter* s_Center = new HostNotificationCenter();
    return *s_Center;
}
