#pragma once
// The engine's small platform services (the monotonic clock is GetSecondsSinceStartup of
// Runtime/Core/Threads/PlatformTime.h): the device idle timer, the launch storyboard name, system font lookup, the backup-exclusion
// hook of the local file system and the empty hooks of this platform. Plain functions on
// the calling thread; only cached values are kept.
#include <string>

bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);

/// The bundle's "UILaunchStoryboardName" info value, copied on the first call and kept for
/// the process (also when absent: null).
const char* GetLaunchStoryboardName();
/// Forgets the cached name (tests and a host that opens another bundle).
void ResetLaunchStoryboardNameCache();

struct SystemFontInfo
{
    std::string fontName;
    std::string familyName;
    std::string styleName;
    std::string path;
    bool bold = false;
    bool italic = false;
};

/// The installed font of that family closest to the style; all empty when the family is not
/// installed.
SystemFontInfo FindSystemFont(const char* family, bool bold, bool italic);

/// The shell's fallback font names (null-terminated); an empty list until the shell gives one.
const char** OrvexGetFallbackFontNamesEngine();
/// The shell installs the function that answers the list.
void SetFallbackFontNamesFunction(const char** (*function)());

/// File-flag hook of the local file system: with bit 0 or 3 in mask, marks the file excluded
/// from backup exactly when flags has one of those bits, and answers whether that worked;
/// with neither bit in mask, true without touching the file.
bool SetFileExcludedFromBackup(const char* path, unsigned mask, unsigned flags);

/// The platform has no mouse.
inline bool IsMousePresent()
{
    return false;
}

/// Shared body of the platform hooks that do nothing here.
inline void* EmptyHook(void* argument)
{
    return argument;
}
/// Run when the pause state returns to running.
inline void* EmptyResumeHook(void* argument)
{
    return argument;
}
