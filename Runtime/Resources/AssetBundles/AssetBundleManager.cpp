/*
 * Records loaded bundles in two tables under one lock: a vector sorted by bundle name and a map
 * from scene name to the streamed-scene bundle providing it. Registering and unregistering both
 * derive the scene names from the bundle's container, so its name and container must stay
 * unchanged in between. The tables hold plain pointers, so a bundle has to be unregistered before
 * it is destroyed. Preload collection first widens the ID list through the dependency bundles
 * under the lock, then sorts it after the lock is released. The hooks at the end let scene loading
 * ask for these paths.
 */
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedObjectIdentifier.h"

namespace
{
AssetBundleManager* s_Manager = nullptr;

void CreateManager(void*)
{
    if (!s_Manager)
        s_Manager = ORVEX_NEW(AssetBundleManager, kMemManager)();
}

void DestroyManager(void*)
{
    ORVEX_DELETE(s_Manager, kMemManager);
    // With the pointer null, a later GetAssetBundleManager() makes a new, empty registry instead
    // of returning the deleted one.
    s_Manager = nullptr;
}

// Area "AssetBundle", object "AssetBundleManager".
InitCleanupRegistrar s_ManagerRegistrar(&CreateManager, &DestroyManager, 1);

// Insertion and lookup must share this byte-wise order, or the binary searches miss names that are
// present.
bool NameLess(const AssetBundleManager::NamedBundle& pair, const char* name)
{
    return std::strcmp(pair.first.c_str(), name) < 0;
}
} // namespace

AssetBundleManager& GetAssetBundleManager()
{
    // Tools and tests that run no start-up pass still get one.
    CreateManager(nullptr);
    return *s_Manager;
}

// The caller holds m_Lock. The result points into m_Bundles, so an insertion or erasure after the
// lock is released can invalidate it.
const AssetBundleManager::NamedBundle* AssetBundleManager::FindNoLock(const char* name) const
{
    // lower_bound gives the first name not less than the one sought, hence the equality test: with
    // "a" and "c" registered, "b" lands on "c" and must yield null.
    auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name, &NameLess);
    return it != m_Bundles.end() && std::strcmp(it->first.c_str(), name) == 0 ? &*it : nullptr;
}

AssetBundle* AssetBundleManager::FindAssetBundle(const char* name) const
{
    if (!name)
        return nullptr;
    std::shared_lock lock(m_Lock);
    const NamedBundle* found = FindNoLock(name);
    return found ? found->second : nullptr;
}

void AssetBundleManager::GetBundleLevelNames(const AssetBundle& bundle, std::vector<EngineString>& names)
{
    if (!bundle.m_IsStreamedSceneAssetBundle)
        return;
    // Appends without clearing. A container path such as "Levels/Arena.scene" gives the scene name
    // "Arena".
    for (const auto& entry : bundle.GetContainer())
        names.push_back(RemovePathExtension(GetLastPathComponent(entry.first)));
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    std::vector<EngineString> levels;
    GetBundleLevelNames(bundle, levels);
    std::vector<EngineString> duplicates;
    {
        std::unique_lock lock(m_Lock);
        const char* name = bundle.m_AssetBundleName.c_str();
        // An unnamed bundle cannot be found by name, but its scenes are still registered below.
        if (*name)
        {
            auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name, &NameLess);
            if (it != m_Bundles.end() && std::strcmp(it->first.c_str(), name) == 0)
                it->second = &bundle;
            else
                m_Bundles.insert(it, NamedBundle(bundle.m_AssetBundleName, &bundle));
        }
        // Unlike a bundle name, a scene stays with the first bundle that registered it; emplace
        // leaves the existing entry alone and the later claim is just reported.
        for (const EngineString& level : levels)
            if (!m_Levels.emplace(std::string(level.data(), level.size()), &bundle).second)
                duplicates.push_back(level);
    }
    // Logged after the lock is released, so readers don't wait for the log.
    for (const EngineString& level : duplicates)
        WarningString(
            FormatString("Level '%s' is already registered with another AssetBundle", level.c_str()).c_str());
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle& bundle)
{
    std::vector<EngineString> levels;
    GetBundleLevelNames(bundle, levels);
    std::unique_lock lock(m_Lock);
    const char* name = bundle.m_AssetBundleName.c_str();
    if (*name)
    {
        auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name, &NameLess);
        if (it != m_Bundles.end() && std::strcmp(it->first.c_str(), name) == 0)
            m_Bundles.erase(it);
    }
    for (const EngineString& level : levels)
    {
        auto it = m_Levels.find(std::string(level.data(), level.size()));
        // A bundle whose claim to a scene was refused as a duplicate must not remove the entry of
        // the bundle that holds it.
        if (it != m_Levels.end() && it->second == &bundle)
            m_Levels.erase(it);
    }
}

EngineString AssetBundleManager::GetLevelPath(const char* sceneName) const
{
    if (!sceneName)
        return EngineString();
    std::shared_lock lock(m_Lock);
    auto it = m_Levels.find(sceneName);
    if (it == m_Levels.end())
        return EngineString();
    const ArchiveStorageReader* archive = it->second->m_ArchiveStorage;
    if (!archive || !archive->AreNodesLoaded() || archive->GetNodes().empty())
        return EngineString();
    // The path is composed, not looked up among the nodes: the first node supplies the prefix, and
    // "Arena" gives "BuildPlayer-Arena" under it.
    return JoinPath(GetArchiveNodePrefix(archive->GetNodes()[0].path.c_str()),
                    EngineString("BuildPlayer-") + sceneName);
}

// Adds the IDs and, recursively, their preload sets to expanded; the caller holds m_Lock. The
// first dependency that knows an ID supplies its set, and that set is then followed through that
// bundle's own dependencies.
void AssetBundleManager::ExpandDependencies(const std::vector<SharedNameString>& dependencies,
                                            const dynamic_array<int>& instanceIDs,
                                            std::set<int>& expanded) const
{
    dynamic_array<int> preloads(kMemTempAlloc);
    for (int id : instanceIDs)
    {
        // The result set also marks visited IDs, which ends cycles: if the set of 10 is {10, 11},
        // the recursion skips 10 and goes on with 11.
        if (!expanded.insert(id).second)
            continue;
        for (const SharedNameString& name : dependencies)
        {
            const NamedBundle* found = FindNoLock(name.c_str());
            if (!found || !found->second->AppendPreloadEntriesOfAsset(id, preloads))
                continue;
            ExpandDependencies(found->second->m_Dependencies, preloads, expanded);
            break;
        }
        preloads.clear();
    }
}

void AssetBundleManager::CollectPreloadData(const std::vector<SharedNameString>& dependencies,
                                            dynamic_array<int>& instanceIDs, bool scriptsOnly) const
{
    if (instanceIDs.empty())
        return;
    std::vector<int> candidates;
    // Without dependencies the given IDs are kept as they are, repeats included; the set in the
    // other branch drops repeats.
    if (dependencies.empty())
        candidates.assign(instanceIDs.begin(), instanceIDs.end());
    else
    {
        std::set<int> expanded;
        {
            std::shared_lock lock(m_Lock);
            ExpandDependencies(dependencies, instanceIDs, expanded);
        }
        candidates.assign(expanded.begin(), expanded.end());
    }

    // The persistent manager's queries take its own mutex: never under the registry's lock.
    PersistentManager& manager = GetPersistentManager();
    std::vector<PreloadRecord> records;
    records.reserve(candidates.size());
    for (int id : candidates)
    {
        const bool script = manager.GetSerializedClassID(id) == ClassID(MonoScript);
        if (scriptsOnly && !script)
            continue;
        SerializedObjectIdentifier identifier;
        manager.InstanceIDToSerializedObjectIdentifier(id, identifier);
        records.push_back(
            {id, identifier.serializedFileIndex, identifier.localIdentifierInFile, script ? -1 : 0});
    }
    // Script mark -1 sorts before 0, and file index -1 before real files. Non-script objects (file
    // 2, ID 5) and (file 2, ID 3) with a script in file 7 come out as the script, then ID 3, then
    // ID 5.
    std::stable_sort(records.begin(), records.end(),
                     [](const PreloadRecord& a, const PreloadRecord& b)
                     {
                         if (a.scriptMark != b.scriptMark)
                             return a.scriptMark < b.scriptMark;
                         if (a.fileIndex != b.fileIndex)
                             return a.fileIndex < b.fileIndex;
                         return a.localID < b.localID;
                     });
    instanceIDs.clear();
    for (const PreloadRecord& record : records)
        instanceIDs.push_back(record.instanceID);
}

size_t AssetBundleManager::GetBundleCount() const
{
    std::shared_lock lock(m_Lock);
    return m_Bundles.size();
}

size_t AssetBundleManager::GetLevelCount() const
{
    std::shared_lock lock(m_Lock);
    return m_Levels.size();
}

namespace
{
// Static because the scene manager is handed its address.
SceneLoadHooks s_BundleSceneHooks;

const char* BundleLevelPath(const char* name)
{
    // Valid until the thread's next lookup: the scene manager copies it at once.
    thread_local EngineString s_Path;
    s_Path = GetAssetBundleManager().GetLevelPath(name);
    return s_Path.empty() ? nullptr : s_Path.c_str();
}

bool IsStreamLoaded(const char* path)
{
    return path && GetPersistentManager().IsStreamOpen(path);
}
} // namespace

void InstallAssetBundleSceneLookups()
{
    // Starting from the current hooks keeps the ones not replaced here.
    s_BundleSceneHooks = GetSceneLoadHooks();
    s_BundleSceneHooks.getBundleLevelPath = &BundleLevelPath;
    s_BundleSceneHooks.isStreamLoaded = &IsStreamLoaded;
    SetSceneLoadHooks(&s_BundleSceneHooks);
}
