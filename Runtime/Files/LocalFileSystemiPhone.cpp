/*
 * Answers the folder queries from the application's own folder functions, with the inherited POSIX
 * folder as fallback for user config.
 */
#include "Runtime/Files/LocalFileSystemiPhone.h"

#include <sys/stat.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileUtilities.h"

EngineString LocalFileSystemiPhone::GetApplicationFolder()
{
    return GetApplicationBundleFolder();
}

EngineString LocalFileSystemiPhone::GetApplicationContentsFolder()
{
    // Goes through the virtual call, so a subclass that overrides the application folder moves
    // this one too.
    return GetApplicationFolder();
}

EngineString LocalFileSystemiPhone::GetCachesFolder()
{
    return GetApplicationCachesFolder();
}

EngineString LocalFileSystemiPhone::GetUserConfigFolder()
{
    EngineString folder = GetApplicationUserConfigFolderSetting();
    if (folder.empty())
        return LocalFileSystemPosix::GetUserConfigFolder();
    if (!IsDirectoryCreated(folder.c_str()))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        // mkdir makes only the last path component; 0700 admits the owner alone.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}
