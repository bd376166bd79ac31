#pragma once
// The device the host pretends to be: hardware model, system name and version, idiom,
// screen size and scale, and the user's preferred languages (first = system language).
// Read from a small key=value file or left at the defaults; processor count and memory
// come from the real system.
//
// Profile file keys: model, systemName, systemVersion, idiom (phone | pad), screenWidth,
// screenHeight (points, 1..16384), screenScale (0.5..8), languages (comma-separated codes,
// may be empty), statusBarHeight (points, 0..1024), keyboardHeight (points, 1..16384; without
// it 216 on a phone, 264 on a pad); for headless runs, which go by a virtual clock: clock (the local time the
// run starts at, YYYY-MM-DDTHH:MM:SS) and randomSeed (the global random state's seed,
// 0..4294967295, default 1); accelerometer, gameControllers, localNotifications and avkit (the
// player view controller's framework) (1, the default: the device has them; 0: it has none); calendar (the user's calendar identifier, see
// HostCalendar.h; default gregorian); cameraAuthorization and cameraMaxWidth (see HostCapture.h).
#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"

enum HostDeviceIdiom : int
{
    kHostIdiomPhone = 0,
    kHostIdiomPad = 1,
};

/// A local date and time of day, as the profile's clock key gives it.
struct HostCivilTime
{
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct HostDeviceProfile
{
    EngineString model = "iPhone8,1";
    EngineString systemName = "iOS";
    EngineString systemVersion = "9.3";
    HostDeviceIdiom idiom = kHostIdiomPhone;
    int screenWidth = 375; ///< points
    int screenHeight = 667;
    float screenScale = 2.0f; ///< pixels per point
    std::vector<EngineString> languages = {"en"};
    int statusBarHeight = 20; ///< points, while the status bar shows
    int keyboardHeight = 0;   ///< points; 0: the idiom's (see HostKeyboardHeight)
    bool hasClock = false; ///< without a clock key even a headless run reads the system's time
    HostCivilTime clock;
    uint32_t randomSeed = 1;
    bool hasAccelerometer = true;
    bool hasGameControllers = true;
    bool hasLocalNotifications = true; ///< the local-notification class exists
    bool hasAVKit = true;              ///< the player view controller's framework bundle exists
    EngineString calendar = "gregorian";
    int cameraAuthorization = 3; ///< HostAVAuthorizationStatus
    int cameraMaxWidth = 1920;   ///< pixels
};

/// Applies the keys of text over profile. Unknown keys and bad values are warned about and
/// skipped, so the other keys still apply. Returns whether everything applied.
bool ParseHostDeviceProfile(std::string_view text, const char* source, HostDeviceProfile& profile);
/// The same from a file of at most 64 KiB; false (logged) when it cannot be read, with
/// profile unchanged.
bool LoadHostDeviceProfile(const char* path, HostDeviceProfile& profile);

/// The on-screen keyboard's height in points: the profile's, else 216 on a phone, 264 on a pad.
int HostKeyboardHeight(const HostDeviceProfile& profile);

/// The process's profile: the defaults until the host sets one at start (before other
/// threads read it).
const HostDeviceProfile& GetHostDeviceProfile();
void SetHostDeviceProfile(const HostDeviceProfile& profile);

/// Numeric comparison of dotted versions ("9.10" > "9.3"; missing parts count as 0):
/// negative, 0 or positive.
int CompareHostVersions(const char* a, const char* b);
/// The profile's system version is version or later.
bool HostSystemVersionAtLeast(const char* version);

/// Physical memory in bytes; 0 when the system does not say.
uint64_t HostGetPhysicalMemoryBytes();
/// Processors this process may run on; at least 1.
int HostGetProcessorCount();
