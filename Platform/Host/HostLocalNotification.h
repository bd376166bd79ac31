#pragma once
// A local notification as scripts describe one: when it fires, how it repeats and what it
// shows. Recorded only; nothing schedules it on this host. A device profile with
// localNotifications=0 stands for a system without the class.
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Host/HostCalendar.h"
#include "Platform/Host/HostValue.h"

/// The sound name that asks for the system's default sound.
extern const char* const kHostLocalNotificationDefaultSoundName;

struct HostLocalNotification
{
    /// Whether the system has the class (the device profile's localNotifications).
    static bool IsClassAvailable();

    std::optional<double> fireDate; ///< seconds since 2001-01-01 00:00:00 UTC
    std::optional<HostTimeZone> timeZone;
    uint32_t repeatInterval = 0; ///< a calendar unit; 0 repeats never
    std::optional<HostCalendar> repeatCalendar;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    bool hasAction = true;
    std::optional<std::string> alertLaunchImage;
    int64_t applicationIconBadgeNumber = 0;
    std::optional<std::string> soundName;
    std::optional<HostValue> userInfo; ///< a dictionary
};
