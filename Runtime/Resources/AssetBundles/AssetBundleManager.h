#pragma once
// The registry of loaded asset bundles: by bundle name, by the scenes of streamed-scene
// bundles, and the loading order of preload sets across the bundles a bundle depends on.
// One reader-writer lock: registration writes on the main thread while scene loads read
// from the loading thread.
#include <cstdint>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/SharedNameString.h"

class AssetBundle;

/// The sort record of a preload list: scripts first, then by file and local ID.
struct PreloadRecord
{
    int32_t instanceID;
    int32_t fileIndex; ///< -1: in no file
    int64_t localID;
    int32_t scriptMark; ///< -1 for a script object, else 0
};

class AssetBundleManager
{
public:
    typedef std::pair<SharedNameString, AssetBundle*> NamedBundle;

    /// A second bundle of a registered name takes the name over.
    void RegisterAssetBundle(AssetBundle& bundle);
    void UnregisterAssetBundle(AssetBundle& bundle);
    /// The bundle registered under the name, or null.
    AssetBundle* FindAssetBundle(const char* name) const;
    /// The scene file of a loaded bundle providing the scene; empty when none does.
    EngineString GetLevelPath(const char* sceneName) const;
    static void GetBundleLevelNames(const AssetBundle& bundle, std::vector<EngineString>& names);
    /// Rewrites the IDs into the IDs to load, in loading order, following the preload sets
    /// of the dependency bundles; with scriptsOnly only the script objects.
    void CollectPreloadData(const std::vector<SharedNameString>& dependencies,
                            dynamic_array<int>& instanceIDs, bool scriptsOnly) const;

    size_t GetBundleCount() const;
    size_t GetLevelCount() const;

private:
    const NamedBundle* FindNoLock(const char* name) const;
    void ExpandDependencies(const std::vector<SharedNameString>& dependencies,
                            const dynamic_array<int>& instanceIDs, std::set<int>& expanded) const;

    mutable std::shared_mutex m_Lock;
    std::vector<NamedBundle> m_Bundles;
    std::map<std::string, AssetBundle*> m_Levels;
};

AssetBundleManager& GetAssetBundleManager();

/// Points the scene manager's scene-name resolution at the registry's scene paths.
void InstallAssetBundleSceneLookups();
