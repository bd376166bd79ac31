#pragma once
// A handler of the device's own disk: the forty operations plus the local folder queries.
#include "Runtime/Files/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual EngineString GetApplicationFolder() = 0;
    virtual EngineString GetApplicationContentsFolder() = 0;
    virtual EngineString GetManagedFolder() = 0;
    virtual EngineString GetDataFolder() = 0;
    virtual EngineString GetCachesFolder() = 0;
    virtual EngineString GetUserDataFolder() = 0;
    virtual EngineString GetUserConfigFolder() = 0;
    virtual const char* GetLastErrorText() = 0;
    virtual int Reserved48() = 0;
};
