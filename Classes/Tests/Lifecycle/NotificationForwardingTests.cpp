// The controller's notification callbacks: each posts its notification with what came, then
// hands it to the engine's stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Platform/iOS/NotificationEntryPoints.h"

namespace
{
// Observers on the shared notification centre record what each callback posts, in order. The
// engine's stores are read afterwards and compared with the counts taken before the calls.
TEST(NotificationForwarding, EachCallbackPostsThenStores)
{
    OrvexAppController controller;
    HostNotificationCenter& centre = GetHostNotificationCenter();
    std::vector<std::string> posted;
    std::vector<HostObserverID> ids;
    for (const char* name : {kOrvexDidReceiveLocalNotification, kOrvexDidReceiveRemoteNotification,
                             kOrvexDidRegisterForRemoteNotificationsWithDeviceToken,
                             kOrvexDidFailToRegisterForRemoteNotificationsWithError})
        ids.push_back(centre.AddObserver(name, nullptr, [&](const HostNotification& n) {
            // Each key gets a leading space, so a notification with an empty userInfo is recorded
            // as its bare name.
            std::string keys;
            for (const auto& [key, value] : n.userInfo)
                keys += " " + key;
            posted.push_back(std::string(n.name.c_str()) + keys);
        }));

    // The stores may already hold entries from earlier in the process, so the checks below are
    // relative to these counts.
    const size_t locals = GetReceivedLocalNotificationCount(), remotes = GetReceivedRemoteNotificationCount();
    HostLocalNotification local;
    local.alertBody = "wake up";
    controller.DidReceiveLocalNotification(local);
    HostValue aps, payload;
    aps.SetObjectForKey(HostValue::String("Hi"), "alert");
    payload.SetObjectForKey(aps, "aps");
    // Starts at a value other than the expected 1, so a completion handler that is never called
    // fails the check.
    int completed = -1;
    controller.DidReceiveRemoteNotification(payload, [&](int result) { completed = result; });
    controller.DidRegisterForRemoteNotifications({0xAB, 0xCD});
    // With a null error the posted notification carries no key, and the stored error text falls
    // back to "unknown error".
    controller.DidFailToRegisterForRemoteNotifications(nullptr);
    // The observers capture the local list by reference, so they must be gone before it is
    // destroyed.
    for (HostObserverID id : ids)
        centre.RemoveObserver(id);

    EXPECT_EQ(posted, (std::vector<std::string>{"kOrvexDidReceiveLocalNotification localNotification",
                                                "kOrvexDidReceiveRemoteNotification payload",
                                                "kOrvexDidRegisterForRemoteNotificationsWithDeviceToken deviceToken",
                                                "kOrvexDidFailToRegisterForRemoteNotificationsWithError"}));
    EXPECT_EQ(completed, 1) << "new data";
    // The store holds at most 256 entries: from 0 the count becomes 1, from 256 it stays 256 with
    // the newest at index 255. A fatal assertion, because a count of 0 would make the index below
    // wrap around.
    ASSERT_EQ(GetReceivedLocalNotificationCount(), std::min<size_t>(locals + 1, 256));
    EXPECT_EQ(*GetReceivedLocalNotification(GetReceivedLocalNotificationCount() - 1)->alertBody, "wake up");
    ASSERT_EQ(GetReceivedRemoteNotificationCount(), std::min<size_t>(remotes + 1, 256));
    EXPECT_EQ(GetReceivedRemoteNotification(GetReceivedRemoteNotificationCount() - 1)->alertBody, "Hi");
    EXPECT_EQ(GetRemoteNotificationDeviceToken(), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(GetRemoteNotificationRegistrationError(), "unknown error");
}
} // namespace
