// What the shell hands over about notifications, as the engine keeps it. The suite also runs
// in a process of its own with the leak checker on (NotificationStoresLeakCheck): the kept
// elements must go with the stores at exit.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Platform/iOS/NotificationEntryPoints.h"

namespace notificationstores
{
// Builds the nested shape of a push payload: the alert text sits under "aps", and "n" beside it
// identifies the notification.
HostValue Payload(int n)
{
    HostValue aps;
    aps.SetObjectForKey(HostValue::String("alert " + std::to_string(n)), "alert");
    HostValue payload;
    payload.SetObjectForKey(aps, "aps");
    payload.SetObjectForKey(HostValue::Integer(n), "n");
    return payload;
}

TEST(NotificationStores, TheNewest256OfEachKindAreKept)
{
    // 300 notifications of each kind overflow the 256 kept by 44, so n = 0 to 43 are gone, index 0
    // holds n = 44 and index 255 holds n = 299.
    for (int n = 0; n < 300; ++n)
    {
        HostLocalNotification local;
        local.alertBody = "local " + std::to_string(n);
        local.userInfo = Payload(n);
        OrvexDidReceiveLocalNotification(local);
        OrvexDidReceiveRemoteNotification(Payload(n));
    }
    ASSERT_EQ(GetReceivedLocalNotificationCount(), 256u);
    ASSERT_EQ(GetReceivedRemoteNotificationCount(), 256u);
    EXPECT_EQ(*GetReceivedLocalNotification(0)->alertBody, "local 44") << "the oldest went first";
    EXPECT_EQ(*GetReceivedLocalNotification(255)->alertBody, "local 299");
    const RemoteNotificationRecord* last = GetReceivedRemoteNotification(255);
    // The record's alertBody is the text found under "aps" in the payload; the payload's other
    // keys stay reachable through userInfo.
    EXPECT_EQ(last->alertBody, "alert 299");
    ASSERT_NE(last->userInfo, nullptr);
    EXPECT_EQ(last->userInfo->ObjectForKey("n")->IntegerValue(), 299);
    // An index just past the end gives null, so callers can test the result instead of the count.
    EXPECT_EQ(GetReceivedRemoteNotification(256), nullptr);
}

TEST(NotificationStores, TheLastRegistrationOutcomeIsKept)
{
    // The second token is shorter than the first, so bytes left over from the first would show in
    // the comparison.
    const uint8_t first[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t second[] = {9, 9};
    OrvexDidRegisterForRemoteNotifications(first, sizeof first);
    OrvexDidRegisterForRemoteNotifications(second, sizeof second);
    EXPECT_EQ(GetRemoteNotificationDeviceToken(), (std::vector<uint8_t>{9, 9})) << "a copy, replacing the first";
    // A null token of length zero clears the kept one.
    OrvexDidRegisterForRemoteNotifications(nullptr, 0);
    EXPECT_TRUE(GetRemoteNotificationDeviceToken().empty());

    OrvexDidFailToRegisterForRemoteNotifications("no network");
    EXPECT_EQ(GetRemoteNotificationRegistrationError(), "no network");
    // A null message still replaces the earlier error, with a fixed text, so the old reason does
    // not linger.
    OrvexDidFailToRegisterForRemoteNotifications(nullptr);
    EXPECT_EQ(GetRemoteNotificationRegistrationError(), "unknown error");
}
} // namespace notificationstores
