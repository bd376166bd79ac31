#pragma once
// The game's "Resources" assets: paths (stored in lower case) to objects, and what each
// resource needs loaded before it is handed out, scripts first.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SettingsTransfers.h"

/// One "m_Container" entry; one path may name several objects, kept in the order read.
typedef AlignedKeyPair<PPtr<Object>> ResourceContainerEntry;

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)

    typedef std::vector<ResourceContainerEntry> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    bool SkipReferenceScan() const override { return true; }

    /// The entries whose path equals the query in lower case ('A' to 'Z' only); keys are
    /// compared as stored.
    Range FindResource(const std::string& path) const;
    /// Loads what the resource depends on: every script of its dependency graph first, then
    /// the rest; each object is visited once per pass.
    void PreloadDependencies(int instanceID);

    /// Adds entries as a read would (kept sorted); for building and tests.
    void AddResource(const std::string& path, PPtr<Object> object);
    void AddDependencies(PPtr<Object> object, std::vector<PPtr<Object>> dependencies);
    const Container& GetContainer() const { return m_Container; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void SortAfterRead();
    void PreloadPass(int instanceID, bool onlyScripts, std::vector<int>& visited);

    Container m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;
};

template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if (transfer.IsReading())
        SortAfterRead();
}

/// The manager in ManagerContext slot 12; null when not loaded.
ResourceManager* GetResourceManager();

/// The native side of the managed Resources.Load: backslashes become slashes, matches are
/// tried in container order, each with its dependencies preloaded; the first object of the
/// class (or, for a GameObject, its first component of the class) wins. Null when none.
Object* LoadResourceOfClass(const char* path, ClassIDType classID);
/// The walk under both: each entry of the path whose object resolves, in container order,
/// its dependencies preloaded, until match gives an object.
Object* FindLoadedResource(const char* path, const std::function<Object*(Object&)>& match);

void RegisterClass_ResourceManager();
