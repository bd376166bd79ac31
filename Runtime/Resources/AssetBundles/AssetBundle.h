#pragma once
// AssetBundle: the table of contents of a loaded asset bundle. Maps asset paths to the
// bundle's objects with each asset's preload set, names the main asset, the bundle's own
// name and the bundles it depends on, and owns the bundle's archive once a load handed it
// over. Lookups by name and type load the preload set first (scripts before the rest).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/SharedNameString.h"

class ArchiveStorageReader;

struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;
    /// Not stored: the run [preloadIndex, preloadIndex + preloadSize) leaves the preload table.
    bool invalidPreload = false;

    static const char* GetTypeString() { return "AssetInfo"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

class AssetBundle : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)

public:
    typedef std::multimap<EngineString, AssetInfo> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases neither the archive nor the temporary folder: unloading does.
    ~AssetBundle() override;

    bool SkipReferenceScan() const override { return true; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// The entries of a name: lower-cased, '\\' as '/'; a name without '/' matches the first
    /// key whose file name equals it (without extension when the name has none).
    Range GetPathRange(const char* name) const;
    Range GetAllRange() const { return Range(m_Container.begin(), m_Container.end()); }

    /// Appends the preload sets of every entry whose asset is the ID; true when one matched.
    bool AppendPreloadEntriesOfAsset(int instanceID, dynamic_array<int>& result) const;
    /// Loads the range's assets whose managed class is the requested one or derives from it,
    /// each after its preload set; single stops at the first.
    void CollectMatchingAssets(Range range, ScriptingClassPtr requested, std::vector<Object*>& results,
                               bool single) const;
    /// Loads the preload set of an entry in the registry's order (only its scripts when asked).
    void LoadPreloadRange(const AssetInfo& info, bool scriptsOnly) const;

    Object* LoadAsset(const char* name, ScriptingClassPtr requested) const;
    /// An empty name takes the whole container.
    void LoadAssetWithSubAssets(const char* name, ScriptingClassPtr requested,
                                std::vector<Object*>& results) const;

    /// Adds an entry after those already under the key.
    void AddEntry(const char* key, const AssetInfo& info) { m_Container.emplace(key, info); }

    const Container& GetContainer() const { return m_Container; }
    /// Marks each entry's preload run and logs the first that leaves the table, once.
    void CheckPreloadRanges();

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    ArchiveStorageReader* m_ArchiveStorage;
    EngineString m_TemporaryFolder;
    SharedNameString m_AssetBundleName;
    std::vector<SharedNameString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

private:
    template <class TransferFunction> void TransferContainer(TransferFunction& transfer);
    template <class TransferFunction> void TransferVersion1(TransferFunction& transfer);

    Container m_Container;
};

/// "archive:/"-relative folder of a bundle whose first node has this path: "CAB…" and
/// "CustomAssetBundle…" nodes get their own folder, "BuildPlayer…" nodes the scene's name.
EngineString GetArchiveNodeFolder(const char* firstNodePath);
EngineString GetArchiveNodePrefix(const char* firstNodePath);

/// Unregisters the bundle and, when it holds an archive, closes its files (destroying what
/// was loaded from them when asked), removes the archive and deletes its temporary folder.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllObjects);

void RegisterClass_AssetBundle();
