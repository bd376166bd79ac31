#pragma once
// What the shell hands the engine about notifications: received local and remote ones and
// the outcome of the remote registration. The engine keeps them until the process ends;
// nothing in this build schedules notifications or reads the received ones back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/HostLocalNotification.h"
#include "Platform/Host/HostValue.h"

/// The native side of a managed RemoteNotification and an entry of the received list.
struct RemoteNotificationRecord
{
    std::string alertBody;
    bool hasAction = true;
    int32_t badge = 0;
    std::string soundName;
    std::unique_ptr<HostValue> userInfo; ///< null until the payload has a key besides "aps"
};

/// The record of a remote payload: "aps" gives the alert body (a plain alert, or the
/// alert dictionary's "body" and "show-view"), the badge and the sound; every other key
/// goes into user info unchanged.
std::unique_ptr<RemoteNotificationRecord> MakeRemoteNotificationRecord(const HostValue& payload);

void OrvexDidReceiveLocalNotification(const HostLocalNotification& notification);
void OrvexDidReceiveRemoteNotification(const HostValue& payload);
/// The token's bytes are copied; the previous token is dropped.
void OrvexDidRegisterForRemoteNotifications(const uint8_t* deviceToken, size_t length);
/// description may be null: "unknown error" is stored then.
void OrvexDidFailToRegisterForRemoteNotifications(const char* description);

// What is stored, for the engine's own checks.
size_t GetReceivedLocalNotificationCount();
const HostLocalNotification* GetReceivedLocalNotification(size_t index);
size_t GetReceivedRemoteNotificationCount();
const RemoteNotificationRecord* GetReceivedRemoteNotification(size_t index);
/// Empty until a registration succeeded.
const std::vector<uint8_t>& GetRemoteNotificationDeviceToken();
/// Empty until a registration failed.
const std::string& GetRemoteNotificationRegistrationError();
