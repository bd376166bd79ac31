#pragma once
// The unused-asset collection: a stop-the-world mark-and-sweep over the loaded objects.
// Components of loaded scenes, the global managers, objects with hide flag 32 and whatever
// the marking hooks keep are roots; every loaded asset nothing reaches is deleted in
// batches. Scene GameObjects and Transforms and asset bundles are never deleted here.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"

#include <sparsehash/dense_hash_map>

class Object;
struct QuarnLivenessState;

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    struct Record
    {
        Object* object;
        uint32_t flags; ///< bits 0-28 class ID, 29 marked, 30 persistent, 31 do-not-unload
    };
    static constexpr uint32_t kClassMask = (1u << 29) - 1;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kDontUnloadBit = 1u << 31;

    GenericSlowGarbageCollector();

    /// Marks the referenced object and answers the ID unchanged.
    int32_t MapInstanceID(int32_t instanceID, uint32_t metaFlags) override;
    /// Marks the object of that instance ID when it is a candidate; queues it for scanning.
    void MarkInstanceIDReachable(int instanceID);
    /// Hands a managed object to the managed-heap walk as a root (nothing without a walk).
    void MarkManagedRoot(ScriptingObjectPtr managedObject);
    bool ManagedReferencesCount() const { return m_Liveness != nullptr; }

private:
    friend void UnloadUnusedAssets(bool managedReferencesCount);
    typedef google::dense_hash_map<int, int> IDMap;

    void AddRoot(int recordIndex);
    void ScanObject(int recordIndex);
    void Mark();

    dynamic_array<Record> m_Records;
    dynamic_array<int> m_Roots;
    dynamic_array<int> m_Stack;
    IDMap m_IDMap;
    PPtrRemapper m_Remapper;
    QuarnLivenessState* m_Liveness = nullptr;
};

/// Runs one collection on the main thread (the loading thread is parked meanwhile).
void UnloadUnusedAssets(bool managedReferencesCount);

/// What the collection asks of the scripting side; installed by it. Without it scripts are
/// scanned as any other class and no managed references count.
struct UnusedAssetScriptingHooks
{
    /// The managed class whose instances wrap engine objects (the walk's filter).
    ScriptingClassPtr (*getEngineObjectClass)() = nullptr;
    /// The engine object a wrapper belongs to; 0 when none.
    int (*getInstanceIDOfWrapper)(ScriptingObjectPtr wrapper) = nullptr;
    /// A script component with managed references counting: marks its script and hands its
    /// managed instance and running coroutines to MarkManagedRoot.
    void (*scanScriptComponent)(Object& behaviour, GenericSlowGarbageCollector& collector) = nullptr;
    /// The before-destroy notifications of a script object about to be deleted.
    void (*willUnloadScript)(Object& behaviour) = nullptr;
};
void SetUnusedAssetScriptingHooks(const UnusedAssetScriptingHooks* hooks);
