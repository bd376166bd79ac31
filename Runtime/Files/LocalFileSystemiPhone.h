#pragma once
// The root's local handler: the POSIX handler with the device folders of this host
// (the bundle given at start, the caches folder, a user config folder a setting names).
#include "Runtime/Files/LocalFileSystemPosix.h"

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    /// The host has no device backup to exclude files from: nothing to do.
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return true; }

    EngineString GetApplicationFolder() override;
    /// The bundle itself, so that the data folder is bundle + "/Data".
    EngineString GetApplicationContentsFolder() override;
    EngineString GetCachesFolder() override;
    EngineString GetUserConfigFolder() override;
};
