/*
 * Turns paths into dense indices: the folded key finds the index in the map, and the index finds
 * the first spelling in the vector.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"

int PathNamePersistentManager::PathToFileIndex(const std::string& path, bool create)
{
    std::string key = path;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    auto it = m_PathToIndex.find(key);
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    const int index = int(m_Paths.size());
    m_PathToIndex.emplace(std::move(key), index);
    m_Paths.push_back(path);
    // The base class keeps its per-file tables under the same index, so they must grow by one with
    // each new path.
    GrowStreamTables();
    return index;
}

std::string PathNamePersistentManager::FileIndexToPath(int index) const
{
    if (index < 0 || size_t(index) >= m_Paths.size())
        return std::string();
    return m_Paths[size_t(index)];
}

PathNamePersistentManager* CreatePathNamePersistentManager(int options, int cacheCount)
{
    return ORVEX_NEW(PathNamePersistentManager, kMemManager)(options, cacheCount);
}
