/*
 * Keeps one process-wide folder record behind a mutex and works out fallbacks on each request.
 * Setters and getters copy the whole record under the lock, so callers never hold a reference into
 * it. Fallbacks only form a path; no folder is created here.
 */
#include "Runtime/Files/ApplicationFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
// Set on the main thread at start but read from the loading and read threads too.
Mutex& FoldersMutex()
{
    // Built on first use, so the record and its lock also work during static initialisation.
    static Mutex mutex;
    return mutex;
}

ApplicationFolders& Folders()
{
    static ApplicationFolders folders;
    return folders;
}

EngineString UnderHome(const char* relative)
{
    EngineString home = ReadHomeFolder();
    // Without this, JoinPath would return the bare relative path, which would resolve against the
    // working directory.
    if (home.empty())
        return EngineString();
    return JoinPath(home, relative);
}
}

void SetApplicationFolders(const ApplicationFolders& folders)
{
    AutoLock lock(FoldersMutex());
    Folders() = folders;
}

ApplicationFolders GetApplicationFolders()
{
    AutoLock lock(FoldersMutex());
    return Folders();
}

EngineString ReadHomeFolder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home)
        return EngineString(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd record;
    passwd* result = nullptr;
    // A user without an entry gives return value 0 and a null result. pw_dir points into buffer,
    // so it must be copied out before returning.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return EngineString(result->pw_dir);
    return EngineString();
}

EngineString GetApplicationBundleFolder()
{
    return GetApplicationFolders().bundlePath;
}

EngineString GetApplicationDocumentsFolder()
{
    EngineString path = GetApplicationFolders().documentsPath;
    return path.empty() ? UnderHome("Documents") : path;
}

EngineString GetApplicationCachesFolder()
{
    EngineString path = GetApplicationFolders().cachesPath;
    return path.empty() ? UnderHome(".cache/orvex3d") : path;
}

EngineString GetApplicationUserConfigFolderSetting()
{
    return GetApplicationFolders().userConfigPath;
}
