/*
 * Reads local notification support from the device profile and defines the default sound's name.
 */
#include "Platform/Host/HostLocalNotification.h"

#include "Platform/Host/HostDeviceProfile.h"

const char* const kHostLocalNotificationDefaultSoundName = "HostLocalNotificationDefaultSoundName";

bool HostLocalNotification::IsClassAvailable()
{
    return GetHostDeviceProfile().hasLocalNotifications;
}
