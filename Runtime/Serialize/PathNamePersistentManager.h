#pragma once
// The player's persistent manager: path names become small file indices, compared with
// ASCII letters folded; the first spelling of a path is the one kept.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager(int options, int cacheCount) : PersistentManager(options, cacheCount) {}

    int PathToFileIndex(const std::string& path, bool create) override;
    int PathToFileIndex(const char* path, bool create) { return PathToFileIndex(std::string(path ? path : ""), create); }
    std::string FileIndexToPath(int index) const override;

private:
    std::map<std::string, int> m_PathToIndex;
    std::vector<std::string> m_Paths;
};

/// Creates the global persistent manager (options 0 and 2 in the player).
PathNamePersistentManager* CreatePathNamePersistentManager(int options, int cacheCount);
