/*
 * Takes in what the shell reports about notifications and keeps it in one process-wide
 * NotificationStores. A received local notification is copied and a remote payload is first turned
 * into a record; both then go through Keep, which bounds the lists. The registration's token and
 * error are kept apart, so a success does not erase an earlier error. Nothing here locks, so the
 * entry points and the getters must not run at the same time.
 */
#include "Runtime/Platform/iOS/NotificationEntryPoints.h"

#include <deque>

namespace
{
// Nothing reads the received notifications back, so a flood is bounded: past 256 of a kind
// the oldest is dropped. The stores own their elements, which go with them at exit.
constexpr size_t kMaxKept = 256;

struct NotificationStores
{
    // Elements are held by pointer, so an address handed out by a getter survives later additions,
    // until that element itself is dropped.
    std::deque<std::unique_ptr<HostLocalNotification>> local;
    std::deque<std::unique_ptr<RemoteNotificationRecord>> remote;
    std::vector<uint8_t> deviceToken;
    std::string registrationError;
};

NotificationStores& Stores()
{
    static NotificationStores s_Stores;
    return s_Stores;
}

template <class T> void Keep(std::deque<std::unique_ptr<T>>& list, std::unique_ptr<T> item)
{
    // Makes room before adding, so the list never exceeds 256. The 257th arrival removes the first
    // and shifts the indices: what was at 1 is now at 0.
    if (list.size() >= kMaxKept)
        list.pop_front();
    list.push_back(std::move(item));
}
} // namespace

// For example, {"aps": {"alert": {"body": "Hi", "show-view": false}, "badge": 3}, "id": 7} gives
// the body "Hi", no action, badge 3, an empty sound name and user info holding only "id".
std::unique_ptr<RemoteNotificationRecord> MakeRemoteNotificationRecord(const HostValue& payload)
{
    auto record = std::make_unique<RemoteNotificationRecord>();
    const std::vector<HostValue>& keys = payload.Keys();
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // Keys and elements run in parallel: the value of key i is element i.
        const HostValue& value = payload.Elements()[i];
        if (keys[i].IsString() && keys[i].Text() == "aps")
        {
            if (const HostValue* alert = value.ObjectForKey("alert"))
            {
                if (alert->IsDictionary())
                {
                    if (const HostValue* body = alert->ObjectForKey("body"))
                        record->alertBody = body->Text();
                    // The one place that changes hasAction; a plain alert, or a dictionary without
                    // this key, leaves it true.
                    if (const HostValue* showView = alert->ObjectForKey("show-view"))
                        record->hasAction = showView->BoolValue();
                }
                else
                    record->alertBody = alert->Text();
            }
            if (const HostValue* badge = value.ObjectForKey("badge"))
                record->badge = badge->IntValue();
            if (const HostValue* sound = value.ObjectForKey("sound"))
                record->soundName = sound->Text();
            // Keeps "aps" itself out of the user info.
            continue;
        }
        // Created at the first other key, so a null userInfo means there was none.
        if (!record->userInfo)
            record->userInfo = std::make_unique<HostValue>(HostValue::Dictionary());
        record->userInfo->SetObjectForKey(value, keys[i]);
    }
    return record;
}

void OrvexDidReceiveLocalNotification(const HostLocalNotification& notification)
{
    Keep(Stores().local, std::make_unique<HostLocalNotification>(notification));
}

void OrvexDidReceiveRemoteNotification(const HostValue& payload)
{
    Keep(Stores().remote, MakeRemoteNotificationRecord(payload));
}

void OrvexDidRegisterForRemoteNotifications(const uint8_t* deviceToken, size_t length)
{
    // Built aside and swapped in, so a failed allocation leaves the stored token intact. A null
    // pointer or zero length stores an empty token.
    std::vector<uint8_t> token;
    if (deviceToken && length)
        token.assign(deviceToken, deviceToken + length);
    Stores().deviceToken.swap(token);
}

void OrvexDidFailToRegisterForRemoteNotifications(const char* description)
{
    Stores().registrationError = description ? description : "unknown error";
}

size_t GetReceivedLocalNotificationCount()
{
    return Stores().local.size();
}

const HostLocalNotification* GetReceivedLocalNotification(size_t index)
{
    return index < Stores().local.size() ? Stores().local[index].get() : nullptr;
}

size_t GetReceivedRemoteNotificationCount()
{
    return Stores().remote.size();
}

const RemoteNotificationRecord* GetReceivedRemoteNotification(size_t index)
{
    return index < Stores().remote.size() ? Stores().remote[index].get() : nullptr;
}

// Refers to the live store: the next registration changes what the caller sees, so copy it to keep
// it.
const std::vector<uint8_t>& GetRemoteNotificationDeviceToken()
{
    return Stores().deviceToken;
}

const std::string& GetRemoteNotificationRegistrationError()
{
    return Stores().registrationError;
}
