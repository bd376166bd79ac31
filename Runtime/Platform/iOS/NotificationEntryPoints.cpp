#include "Runtime/Platform/iOS/NotificationEntryPoints.h"

#include <vector>

namespace
{
// Received notifications wait here until scripts take them; a bound keeps a flood from
// growing without end.
constexpr size_t kMaxKept = 256;
std::vector<HostUserInfo> g_Local, g_Remote;
EngineString g_DeviceToken;

void Keep(std::vector<HostUserInfo>& list, const HostUserInfo& info)
{
    if (list.size() >= kMaxKept)
        list.erase(list.begin());
    list.push_back(info);
}
} // namespace

void OrvexDidReceiveLocalNotification(const HostUserInfo& notification)
{
    Keep(g_Local, notification);
}

void OrvexDidReceiveRemoteNotification(const HostUserInfo& payload)
{
    Keep(g_Remote, payload);
}

void OrvexDidRegisterForRemoteNotifications(const char* deviceToken)
{
    g_DeviceToken = deviceToken ? deviceToken : "";
}

void OrvexDidFailToRegisterForRemoteNotifications(const char*)
{
    g_DeviceToken.clear();
}

size_t GetReceivedLocalNotificationCount()
{
    return g_Local.size();
}

size_t GetReceivedRemoteNotificationCount()
{
    return g_Remote.size();
}

const char* GetRemoteNotificationDeviceToken()
{
    return g_DeviceToken.c_str();
}
