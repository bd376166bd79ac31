#pragma once
// Where the device folders are on this host. The host layer fills the record at start
// (the bundle folder it was given, and any folders its settings name); an empty field
// falls back to a folder under the home folder.
#include "Runtime/Core/Containers/EngineString.h"

struct ApplicationFolders
{
    EngineString bundlePath;     ///< the application bundle; no fallback
    EngineString documentsPath;  ///< default: home + "/Documents"
    EngineString cachesPath;     ///< default: home + "/.cache/orvex3d"
    EngineString userConfigPath; ///< default: home + "/.config/orvex3d"
};

void SetApplicationFolders(const ApplicationFolders& folders);
/// The record as set, without fallbacks.
ApplicationFolders GetApplicationFolders();

/// HOME, else the current user's home from the password database, else "".
EngineString ReadHomeFolder();

/// The folders with their fallbacks applied; "" when neither is known.
EngineString GetApplicationBundleFolder();
EngineString GetApplicationDocumentsFolder();
EngineString GetApplicationCachesFolder();
/// "" when no folder was set: the caller then uses its own default.
EngineString GetApplicationUserConfigFolderSetting();
