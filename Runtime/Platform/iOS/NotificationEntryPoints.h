#pragma once
// What the shell hands the engine about notifications: received local and remote ones and
// the outcome of the remote registration. Kept for the scripting layer to read; nothing in
// this build schedules notifications.
#include <cstddef>

#include "Platform/Host/HostNotificationCenter.h"

void OrvexDidReceiveLocalNotification(const HostUserInfo& notification);
void OrvexDidReceiveRemoteNotification(const HostUserInfo& payload);
void OrvexDidRegisterForRemoteNotifications(const char* deviceToken);
void OrvexDidFailToRegisterForRemoteNotifications(const char* error);

size_t GetReceivedLocalNotificationCount();
size_t GetReceivedRemoteNotificationCount();
/// The last device token, empty until registration succeeded.
const char* GetRemoteNotificationDeviceToken();
