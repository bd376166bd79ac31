/*
 * Stores an asset bundle's table of contents, finds and loads assets by name through it, and takes
 * a bundle apart again. Transfer moves the fields in their stored order and, after reading,
 * CheckPreloadRanges marks the ranges that do not fit, which lets later code index the preload
 * table without further checks. A lookup turns a name into a range of container entries, and
 * CollectMatchingAssets loads from that range, testing the type between two preload passes.
 * UnloadAssetBundle works from copies of what it needs, because the bundle object can disappear
 * halfway through.
 */
#include "Runtime/Resources/AssetBundles/AssetBundle.h"

#include <set>
#include <string_view>
#include <type_traits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SettingsTransfers.h"
#include "Runtime/Serialize/SavedMapTransfer.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AssetBundle, NamedObject)

namespace
{
typedef AlignedKeyPair<AssetInfo> ContainerPair;

/// Key length, then preloadIndex, preloadSize and the reference (4 + 4 + 4 + 4 + 8 bytes).
constexpr size_t kMinimumStoredEntryBytes = 24;

/// GetLastPathComponent of the key, or of RemovePathExtension of it, without building strings:
/// an extension's dot always lies in the last component.
std::string_view KeyFileName(std::string_view key, bool withExtension)
{
    // For "assets/ui/icon.png" the result is "icon.png" with the extension and "icon" without;
    // "a.b.png" loses just ".png". The view points into the key and must not outlive it.
    const size_t slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    if (!withExtension)
    {
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos)
            name = name.substr(0, dot);
    }
    return name;
}

// Older layouts are handled for this reader alone; for the other transfers those branches are not
// compiled.
template <class TransferFunction>
constexpr bool kIsSafeReader = std::is_same_v<TransferFunction, SafeBinaryReader>;
} // namespace

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_RuntimeCompatibility(1), m_PreloadTable(kMemDynamicArray),
      m_ArchiveStorage(nullptr), m_IsStreamedSceneAssetBundle(false)
{
    SetHideFlags(61);
}

AssetBundle::~AssetBundle() = default;

template <class TransferFunction> void AssetBundle::TransferContainer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        // The generator records just the layout, so an empty map is enough.
        SavedMap<ContainerPair> shape;
        transfer.Transfer(shape, "m_Container");
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // References are remapped in place; the keys do not change, so the container's order stays
        // valid.
        for (auto& entry : m_Container)
            transfer.Transfer(entry.second, "data");
    }
    else
    {
        // Other transfers go through a plain list with std::string keys, filled before writing and
        // turned back into the container after reading.
        SavedMap<ContainerPair> stored;
        stored.minimumEntryBytes = kMinimumStoredEntryBytes;
        if (!transfer.IsReading())
            for (const auto& entry : m_Container)
                stored.entries.push_back({std::string(entry.first.data(), entry.first.size()), entry.second});
        transfer.Transfer(stored, "m_Container");
        if (transfer.IsReading())
        {
            m_Container.clear();
            // Entries were written in the container's own order, so the end is normally the right
            // place and insertion is cheap. Entries out of order still land correctly, because the
            // position is just a hint.
            for (ContainerPair& entry : stored.entries)
                m_Container.emplace_hint(m_Container.end(),
                                         EngineString(entry.first.data(), entry.first.size()), entry.second);
        }
    }
}

template <class TransferFunction> void AssetBundle::TransferVersion1(TransferFunction& transfer)
{
    // The oldest layout: the container held plain references and the main asset was one.
    SavedMap<AlignedKeyPair<PPtr<Object>>> stored;
    transfer.Transfer(stored, "m_Container");
    m_Container.clear();
    for (auto& entry : stored.entries)
    {
        // The stored data has nothing but the reference, so the preload fields keep their
        // defaults.
        AssetInfo info;
        info.asset = entry.second;
        m_Container.emplace_hint(m_Container.end(), EngineString(entry.first.data(), entry.first.size()),
                                 info);
    }
    PPtr<Object> mainAsset;
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_MainAsset = AssetInfo();
    m_MainAsset.asset = mainAsset;
}

template <class TransferFunction> void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Reset before reading, so data of versions 1 and 2, which does not carry the field, ends up
    // with 0 and not the constructor's 1.
    if (transfer.IsReading())
        m_RuntimeCompatibility = 0;
    if constexpr (kIsSafeReader<TransferFunction>)
    {
        // This layout ends after the main asset, so none of the fields below may be read from it.
        if (transfer.IsVersion(1))
        {
            TransferVersion1(transfer);
            CheckPreloadRanges();
            return;
        }
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    TransferContainer(transfer);
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    bool storesCompatibility = true;
    if constexpr (kIsSafeReader<TransferFunction>)
        storesCompatibility = !transfer.IsVersion(2);
    if (storesCompatibility)
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

    // Shared names are carried through plain strings here and assigned back at the end when
    // reading.
    std::string bundleName = m_AssetBundleName.c_str();
    transfer.Transfer(bundleName, "m_AssetBundleName");
    transfer.Align();

    std::vector<std::string> dependencies;
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
        for (const SharedNameString& name : m_Dependencies)
            dependencies.push_back(name.c_str());
    TransferAlignedStringList(transfer, dependencies, "m_Dependencies");

    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();

    if (transfer.IsReading())
    {
        m_AssetBundleName.Assign(bundleName.c_str(), kMemString);
        m_Dependencies.resize(dependencies.size());
        for (size_t i = 0; i < dependencies.size(); ++i)
            m_Dependencies[i].Assign(dependencies[i].c_str(), kMemString);
        // Has to wait until the table, the container and the main asset have all been read, as it
        // compares them with each other.
        CheckPreloadRanges();
    }
}

ORVEX_INSTANTIATE_TRANSFER(AssetBundle)

void AssetBundle::CheckPreloadRanges()
{
    const int64_t tableSize = int64_t(m_PreloadTable.size());
    auto mark = [tableSize](AssetInfo& info)
    {
        // Added in 64 bits, so a huge index plus a size cannot wrap round to a small number. With
        // a table of 10, index 8 and size 2 end at 10 and fit; size 3 ends at 11 and does not.
        const int64_t end = int64_t(info.preloadIndex) + int64_t(info.preloadSize);
        info.invalidPreload = info.preloadIndex < 0 || info.preloadSize < 0 || end > tableSize;
        return info.invalidPreload;
    };
    mark(m_MainAsset);
    const char* firstBad = nullptr;
    // mark stands first in the condition so that entries after the first bad one are still marked;
    // the message names the first one only.
    for (auto& entry : m_Container)
        if (mark(entry.second) && !firstBad)
            firstBad = entry.first.c_str();
    if (firstBad)
        ErrorStringObject(
            FormatString("AssetBundle '%s' has an invalid preload range for '%s'; its preload set is "
                         "ignored",
                         GetName(), firstBad)
                .c_str(),
            this);
}

AssetBundle::Range AssetBundle::GetPathRange(const char* name) const
{
    EngineString wanted(name ? name : "");
    // The request becomes lower case with forward slashes, "UI\Icon.PNG" turning into
    // "ui/icon.png". Keys are compared as stored, so a key with capitals is not found.
    for (char& c : wanted)
        c = c == '\\' ? '/' : ToLowerAscii(c);
    // A bare name is compared with the file names of the keys, one by one. "icon" finds
    // "assets/ui/icon.png", while "icon.png" also needs the extension to match. The first hit in
    // container order wins, and all entries under that full key are returned.
    if (wanted.find('/') == EngineString::npos)
    {
        const bool withExtension = !GetPathExtension(wanted).empty();
        for (const auto& entry : m_Container)
        {
            if (KeyFileName(entry.first, withExtension) == std::string_view(wanted))
                return m_Container.equal_range(entry.first);
        }
    }
    // Full paths, and bare names without a hit, are looked up as whole keys; the range is empty
    // when there is none.
    return m_Container.equal_range(wanted);
}

bool AssetBundle::AppendPreloadEntriesOfAsset(int instanceID, dynamic_array<int>& result) const
{
    // Results are appended without clearing. An asset listed under several names adds its set once
    // for each entry, so IDs can repeat.
    bool found = false;
    for (const auto& entry : m_Container)
    {
        const AssetInfo& info = entry.second;
        if (info.asset.GetInstanceID() != instanceID)
            continue;
        found = true;
        // The asset still counts as found; it just contributes no preload IDs.
        if (info.invalidPreload)
            continue;
        for (int32_t i = 0; i < info.preloadSize; ++i)
            result.push_back(m_PreloadTable[size_t(info.preloadIndex + i)].GetInstanceID());
    }
    return found;
}

void AssetBundle::LoadPreloadRange(const AssetInfo& info, bool scriptsOnly) const
{
    // The flag set by CheckPreloadRanges is what keeps the indexing below inside the table.
    if (info.invalidPreload || info.preloadSize <= 0)
        return;
    dynamic_array<int> ids(kMemTempAlloc);
    ids.reserve(size_t(info.preloadSize));
    for (int32_t i = 0; i < info.preloadSize; ++i)
        ids.push_back(m_PreloadTable[size_t(info.preloadIndex + i)].GetInstanceID());
    GetAssetBundleManager().CollectPreloadData(m_Dependencies, ids, scriptsOnly);
    // The pointers are thrown away: the conversion is done for its effect of bringing the objects
    // in.
    for (int id : ids)
        (void)static_cast<Object*>(PPtr<Object>::FromInstanceID(id));
}

void AssetBundle::CollectMatchingAssets(Range range, ScriptingClassPtr requested,
                                        std::vector<Object*>& results, bool single) const
{
    for (auto it = range.first; it != range.second; ++it)
    {
        const AssetInfo& info = it->second;
        // Scripts come first, because the type test below needs the asset's scripting wrapper and
        // class.
        LoadPreloadRange(info, true);
        Object* asset = info.asset;
        if (!asset)
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(asset);
        // A null requested class matches nothing, so the results stay empty.
        if (!wrapper || !requested ||
            !IsScriptingClassSubclassOf(GetScriptingObjectClass(wrapper), requested))
            continue;
        // The full set is loaded only after the type has matched, which spares that work for
        // entries of another type.
        LoadPreloadRange(info, false);
        results.push_back(asset);
        if (single)
            return;
    }
}

Object* AssetBundle::LoadAsset(const char* name, ScriptingClassPtr requested) const
{
    std::vector<Object*> results;
    CollectMatchingAssets(GetPathRange(name), requested, results, true);
    // When several entries share the name, the first one of the requested class is returned, not
    // simply the first entry.
    return results.empty() ? nullptr : results.front();
}

void AssetBundle::LoadAssetWithSubAssets(const char* name, ScriptingClassPtr requested,
                                         std::vector<Object*>& results) const
{
    // A null or empty name asks for the whole bundle.
    CollectMatchingAssets(name && *name ? GetPathRange(name) : GetAllRange(), requested, results, false);
}

EngineString GetArchiveNodeFolder(const char* firstNodePath)
{
    const std::string_view path(firstNodePath ? firstNodePath : "");
    // The whole path becomes the folder, so "CAB-12" gives "CAB-12/". The comparison is
    // case-sensitive.
    if (path.starts_with("CustomAssetBundle") || path.starts_with("CAB"))
        return EngineString(path) + "/";
    // Here the extension is dropped: "BuildPlayer-Level1.sharedAssets" gives
    // "BuildPlayer-Level1/".
    if (path.starts_with("BuildPlayer"))
        return RemovePathExtension(GetLastPathComponent(path)) + "/";
    // Other names, and a null path, have no folder, which leaves the prefix at "archive:/".
    return EngineString();
}

EngineString GetArchiveNodePrefix(const char* firstNodePath)
{
    return "archive:/" + GetArchiveNodeFolder(firstNodePath);
}

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllObjects)
{
    // Comes before the archive check, so a bundle without an archive is unregistered too.
    GetAssetBundleManager().UnregisterAssetBundle(bundle);
    ArchiveStorageReader* archive = bundle.m_ArchiveStorage;
    if (!archive)
    {
        ErrorStringObject("Resource file has already been unloaded.", &bundle);
        return;
    }
    // Copied now, along with the archive pointer and the ID below, because the bundle may be
    // deleted with its own file.
    const EngineString temporaryFolder = bundle.m_TemporaryFolder;
    const ArchiveNodes& nodes = archive->GetNodes();
    // The first node decides the prefix for all files. The full paths are built here, while the
    // archive and its nodes still exist.
    const EngineString prefix = GetArchiveNodePrefix(nodes.empty() ? "" : nodes[0].path.c_str());
    std::vector<std::string> files;
    for (const ArchiveNode& node : nodes)
        if (node.flags & kArchiveNodeSerializedFile)
        {
            const EngineString path = JoinPath(prefix, node.path);
            files.emplace_back(path.data(), path.size());
        }

    PersistentManager& manager = GetPersistentManager();
    const int bundleID = bundle.GetInstanceID();
    for (const std::string& path : files)
    {
        if (unloadAllObjects)
        {
            std::set<int> ids;
            manager.GetLoadedInstanceIDsOfFile(path, ids);
            // The persistent manager is not asked under the table's lock (the loading thread
            // takes them the other way round): the file forgets its IDs below instead.
            ObjectTableLock lock;
            // IDs whose object is no longer in memory give null and are skipped.
            for (int id : ids)
                if (Object* object = Object::IDToPointer(id))
                {
                    Object::UnregisterAndCleanup(object);
                    DeleteObjectMemoryOnly(object);
                }
        }
        // The lock's scope has ended by now, so the persistent manager is called without holding
        // the table. This also runs when the objects are kept.
        manager.ForgetFileInstanceIDs(path);
    }
    // The bundle may have gone with its file above; what follows works on the copies.
    DestroyInstanceIDSilently(bundleID);
    // Streams are unloaded before the archive they belong to is removed and released.
    for (const std::string& path : files)
        manager.UnloadStream(path, true);
    GetAssetBundleFileSystem()->RemoveArchive(archive);
    archive->Release(kMemFile);
    // Done last, once the archive has been released, and only for bundles that recorded a folder.
    if (!temporaryFolder.empty())
        DeleteFileOrDirectory(temporaryFolder.c_str());
}
