#pragma once
// The per-scene navigation manager (class 196, manager slot 26): it names the scene's baked
// NavMeshData. Its class hooks create the NavMeshManager and tie it to scene loads, scene
// unloads and the unused-asset collection.
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class AwakeAfterLoadQueue;
class GenericSlowGarbageCollector;

class NavMeshSettings : public LevelGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager)

    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeAfterLoad(int awakeMode) override {}
    void Reset() override {}

    /// Whether the reference resolves to an asset (resolving may load it).
    bool HasNavMeshData() const;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return HasNavMeshData(); }

    const PPtr<NavMeshData>& GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(NavMeshData* data) { m_NavMeshData = data; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    PPtr<NavMeshData> m_NavMeshData;
};

template <class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
}

/// The scene hooks, registered by the class start-up.
void NavMeshSceneUnloadedHook(int sceneHandle);
void NavMeshSceneLoadedHook(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode);
void NavMeshMarkReachableHook(GenericSlowGarbageCollector& collector);
/// The first settings among the queue's game managers, or null.
NavMeshSettings* FindNavMeshSettings(AwakeAfterLoadQueue& loadedObjects);

void RegisterClass_NavMeshSettings();
void InitializeClass_NavMeshSettings();
void CleanupClass_NavMeshSettings();
