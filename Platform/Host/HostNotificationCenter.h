#pragma once
// Named notifications between the shell, plug-ins and the engine. An observer registers
// for a name (empty: every name) and optionally one sender object (null: any sender);
// posting calls every matching observer on the posting thread, in registration order.
// Observers may add and remove observers, themselves included, while a post runs: a
// removed observer is not called again, one added during a post waits for the next post.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"

/// Extra data of a notification: values by key (strings, numbers or any copyable value).
typedef std::map<std::string, std::any, std::less<>> HostUserInfo;

struct HostNotification
{
    EngineString name;
    const void* object = nullptr; ///< the sender, compared by address only
    HostUserInfo userInfo;

    /// The value under key when it holds a T, else null.
    template <typename T>
    const T* Get(std::string_view key) const
    {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

typedef uint64_t HostObserverID; ///< 0 is never a valid observer
typedef std::function<void(const HostNotification&)> HostObserver;

class HostNotificationCenter
{
public:
    HostObserverID AddObserver(std::string_view name, const void* object, HostObserver observer);
    /// False when the observer was not registered.
    bool RemoveObserver(HostObserverID id);
    /// Removes every observer registered with this sender object; returns how many.
    size_t RemoveObserversOfObject(const void* object);
    size_t GetObserverCount() const;

    /// Thread-safe. Returns how many observers were called.
    size_t Post(const HostNotification& notification);
    size_t Post(std::string_view name, const void* object = nullptr, HostUserInfo userInfo = {});

private:
    struct Entry
    {
        HostObserverID id;
        EngineString name;
        const void* object;
        std::shared_ptr<HostObserver> observer;
    };

    bool IsRegistered(HostObserverID id) const;

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    HostObserverID m_NextID = 1;
};

/// The process's default centre, made on first use and never destroyed.
HostNotificationCenter& GetHostNotificationCenter();
