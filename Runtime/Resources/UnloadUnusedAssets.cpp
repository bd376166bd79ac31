/*
 * Deletes loaded objects that cannot be reached from a set of roots, using a mark pass over native
 * objects and, on request, managed ones. UnloadUnusedAssets lists the live objects as records,
 * picks roots, maps instance IDs to record indices, marks, then deletes what stayed unmarked. The
 * root list, the mark stack and the ID map all hold indices into the records, so entries may be
 * removed only before the map is built. Scripting hooks are optional, and a missing one skips its
 * step.
 */
#include "Runtime/Resources/UnloadUnusedAssets.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kHideFlagDontUnload = 32;
constexpr int kManagedBatchCapacity = 1024;

const UnusedAssetScriptingHooks s_NoScriptingHooks;
// Points at an empty table when nothing is installed, so callers test the single hook and never
// the table.
const UnusedAssetScriptingHooks* s_ScriptingHooks = &s_NoScriptingHooks;

/// Marked, but their references keep nothing alive.
bool IsNeverScanned(ClassIDType classID)
{
    switch (classID)
    {
    case ClassID(Texture):
    case ClassID(Texture2D):
    case ClassID(Mesh):
    case ClassID(TagManager):
    case ClassID(RenderTexture):
    case ClassID(Cubemap):
    case ClassID(MonoScript):
    case ClassID(Texture3D):
    case ClassID(AssetBundle):
    case ClassID(ResourceManager):
    case ClassID(NetworkManager):
    case ClassID(PreloadData):
    case 158:
    case 171:
        return true;
    default:
        return false;
    }
}

double MillisecondsBetween(uint64_t from, uint64_t to) { return double(AbsoluteTimeToNanoseconds(to - from)) / 1e6; }

// Receives managed wrappers found alive by the liveness session and marks their native objects;
// userData is the collector given to BeginScriptingLiveness. A wrapper with ID 0 has nothing to
// mark.
void ReportManagedWrappers(QuarnObject** wrappers, int count, void* userData)
{
    auto& collector = *static_cast<GenericSlowGarbageCollector*>(userData);
    if (!s_ScriptingHooks->getInstanceIDOfWrapper)
        return;
    for (int i = 0; i < count; ++i)
        if (const int id = s_ScriptingHooks->getInstanceIDOfWrapper(wrappers[i]))
            collector.MarkInstanceIDReachable(id);
}
} // namespace

// Keeps the pointer, not a copy, so the table must stay valid until it is replaced. Null restores
// the empty table.
void SetUnusedAssetScriptingHooks(const UnusedAssetScriptingHooks* hooks)
{
    s_ScriptingHooks = hooks ? hooks : &s_NoScriptingHooks;
}

GenericSlowGarbageCollector::GenericSlowGarbageCollector()
    : m_Records(kMemTempAlloc), m_Roots(kMemTempAlloc), m_Stack(kMemTempAlloc), m_Remapper(0, false)
{
    // The hash map reserves these two keys for its own bookkeeping, and the empty key must be set
    // before the first insert. Neither value may be used as an instance ID.
    m_IDMap.set_empty_key(-1);
    m_IDMap.set_deleted_key(-2);
    m_Remapper.SetGenerateIDFunctor(this);
}

// Called for references met while an object is serialized through m_Remapper. Returning the ID
// unchanged makes this a pure visit: the object keeps its references.
int32_t GenericSlowGarbageCollector::MapInstanceID(int32_t instanceID, uint32_t)
{
    MarkInstanceIDReachable(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::MarkInstanceIDReachable(int instanceID)
{
    if (instanceID == 0)
        return;
    auto it = m_IDMap.find(instanceID);
    // IDs without a record are ignored: scene GameObjects and Transforms, asset bundles, and roots
    // marked before the map was built.
    if (it == m_IDMap.end())
        return;
    Record& record = m_Records[size_t(it->second)];
    // Stopping at marked records is what ends the walk when references form a cycle.
    if (record.flags & kMarkedBit)
        return;
    record.flags |= kMarkedBit;
    if (!IsNeverScanned(ClassIDType(record.flags & kClassMask)))
        m_Stack.push_back(it->second);
}

// Entry point for managed objects met during a scan. What they keep alive comes back through
// ReportManagedWrappers; without a session nothing happens.
void GenericSlowGarbageCollector::MarkManagedRoot(ScriptingObjectPtr managedObject)
{
    if (m_Liveness && managedObject)
        ScriptingLivenessFromRoot(managedObject, m_Liveness);
}

void GenericSlowGarbageCollector::AddRoot(int recordIndex)
{
    Record& record = m_Records[size_t(recordIndex)];
    // Marked at once, so a later reference to the root does not push it on the stack for a second
    // scan.
    record.flags |= kMarkedBit;
    if (!IsNeverScanned(ClassIDType(record.flags & kClassMask)))
        m_Roots.push_back(recordIndex);
}

// Marks what one object refers to directly. GameObjects and Transforms are walked by their
// structure, scripts through the hook if a liveness session runs, and the rest by serializing
// them.
void GenericSlowGarbageCollector::ScanObject(int recordIndex)
{
    const Record record = m_Records[size_t(recordIndex)];
    Object& object = *record.object;
    const bool persistent = (record.flags & kPersistentBit) != 0;
    const ClassIDType classID = ClassIDType(record.flags & kClassMask);
    if (Object::IsDerivedFromClassID(classID, ClassID(GameObject)))
    {
        if (!persistent)
            return;
        // Together with the Transform case this keeps a prefab whole: the object marks its
        // components, and its Transform marks the object, the children and the parent. Reaching
        // one part therefore reaches the complete hierarchy.
        auto& gameObject = static_cast<GameObject&>(object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            MarkInstanceIDReachable(gameObject.GetComponentAtIndex(i).GetInstanceID());
        return;
    }
    if (Object::IsDerivedFromClassID(classID, ClassID(Transform)))
    {
        auto& transform = static_cast<Transform&>(object);
        if (persistent)
            if (GameObject* gameObject = transform.GetGameObjectPtr())
                MarkInstanceIDReachable(gameObject->GetInstanceID());
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            MarkInstanceIDReachable(transform.GetChild(i).GetInstanceID());
        if (Transform* parent = transform.GetParent())
            MarkInstanceIDReachable(parent->GetInstanceID());
        return;
    }
    if (Object::IsDerivedFromClassID(classID, ClassID(MonoBehaviour)) && m_Liveness &&
        s_ScriptingHooks->scanScriptComponent)
    {
        // The hook replaces serialization here, so the link from a prefab's script back to its
        // GameObject has to be marked by hand.
        if (persistent)
            if (GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr())
                MarkInstanceIDReachable(gameObject->GetInstanceID());
        s_ScriptingHooks->scanScriptComponent(object, *this);
        return;
    }
    object.SerializeWith(m_Remapper);
}

// Takes one root at a time and empties the stack before the next, which limits the pending work to
// what a single root leads to. Scans may add entries, so both lists are checked again before
// returning.
void GenericSlowGarbageCollector::Mark()
{
    for (;;)
    {
        if (!m_Roots.empty())
        {
            const int root = m_Roots.back();
            m_Roots.pop_back();
            ScanObject(root);
        }
        while (!m_Stack.empty())
        {
            const int next = m_Stack.back();
            m_Stack.pop_back();
            ScanObject(next);
        }
        if (m_Roots.empty() && m_Stack.empty())
            return;
    }
}

// Runs a full collection. With managedReferencesCount true, objects held only from managed code
// survive too; otherwise scripts count through their serialized references alone.
void UnloadUnusedAssets(bool managedReferencesCount)
{
    const uint64_t start = GetPlatformTicks();
    // Compared again after marking, and used for the number in the report.
    const size_t loadedBefore = GetLoadedObjectCount();
    GenericSlowGarbageCollector collector;
    auto& records = collector.m_Records;

    // Live objects and roots.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Object), objects, false);
    records.reserve(objects.size());
    for (Object* object : objects)
    {
        uint32_t flags = uint32_t(object->GetCachedClassID()) & GenericSlowGarbageCollector::kClassMask;
        if (object->IsPersistent())
            flags |= GenericSlowGarbageCollector::kPersistentBit;
        if (object->GetHideFlags() & kHideFlagDontUnload)
            flags |= GenericSlowGarbageCollector::kDontUnloadBit;
        records.push_back({object, flags});
    }
    for (size_t i = 0; i < records.size();)
    {
        const GenericSlowGarbageCollector::Record record = records[i];
        const ClassIDType classID = ClassIDType(record.flags & GenericSlowGarbageCollector::kClassMask);
        const bool persistent = (record.flags & GenericSlowGarbageCollector::kPersistentBit) != 0;
        const bool isScript = Object::IsDerivedFromClassID(classID, ClassID(MonoBehaviour));
        const bool sceneHierarchy = !persistent && (Object::IsDerivedFromClassID(classID, ClassID(GameObject)) ||
                                                    Object::IsDerivedFromClassID(classID, ClassID(Transform)));
        // Scene hierarchy and asset bundles leave the list entirely, so they are neither deleted
        // nor scanned for references. Scene components stay in, and become roots below.
        if (sceneHierarchy || Object::IsDerivedFromClassID(classID, ClassID(AssetBundle)))
        {
            // Fills the gap with the last record and checks index i again, since the moved record
            // has not been looked at. Roots found so far have indices below i, so they remain
            // correct.
            records[i] = records.back();
            records.pop_back();
            continue;
        }
        const bool isComponent = Object::IsDerivedFromClassID(classID, ClassID(Component));
        const bool attachedScript =
            isScript && static_cast<Component*>(record.object)->GetGameObjectPtr() != nullptr;
        // Scene components are roots, but a script needs a GameObject to count. Persistent objects
        // and loose scripts must be reached by something, unless the hide flag pins them.
        if ((!persistent && isComponent && (!isScript || attachedScript)) ||
            (record.flags & GenericSlowGarbageCollector::kDontUnloadBit))
            collector.AddRoot(int(i));
        ++i;
    }
    const uint64_t afterFind = GetPlatformTicks();

    // Room for twice the records up front avoids rehashing while the map is filled.
    collector.m_IDMap.resize(records.size() * 2);
    // Records already marked are left out: a failed lookup and a marked record both end
    // MarkInstanceIDReachable, so the result is the same with a smaller map.
    for (size_t i = 0; i < records.size(); ++i)
        if (!(records[i].flags & GenericSlowGarbageCollector::kMarkedBit))
            collector.m_IDMap[records[i].object->GetInstanceID()] = int(i);
    const uint64_t afterMapping = GetPlatformTicks();

    // The marked check keeps an object named twice, say in two manager slots, from being queued as
    // a root twice.
    auto markAsRoot = [&](int instanceID) {
        auto it = collector.m_IDMap.find(instanceID);
        if (it != collector.m_IDMap.end() && !(records[size_t(it->second)].flags & GenericSlowGarbageCollector::kMarkedBit))
            collector.AddRoot(it->second);
    };
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        if (Object* manager = GetManagerByIndex(slot))
            markAsRoot(manager->GetInstanceID());
    // The level managers of every loaded scene stay with their scene.
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        for (int i = 0; i < scenes->GetSceneCount(); ++i)
            for (int id : scenes->GetSceneAt(i).levelManagers)
                markAsRoot(id);

    // The session needs both hooks, one for the class to filter by and one to turn wrappers into
    // IDs. If it is not started, m_Liveness stays null and ScanObject serializes scripts instead.
    if (managedReferencesCount && s_ScriptingHooks->getEngineObjectClass && s_ScriptingHooks->getInstanceIDOfWrapper)
        if (ScriptingClassPtr filter = s_ScriptingHooks->getEngineObjectClass())
            collector.m_Liveness = BeginScriptingLiveness(filter, kManagedBatchCapacity, &ReportManagedWrappers,
                                                          &collector, nullptr, nullptr);
    // Runs after the session has begun and before marking, so hooks can add native IDs as well as
    // managed roots.
    GetRuntimeHooks().markUnusedAssets.Invoke(collector);
    if (collector.m_Liveness)
        ScriptingLivenessFromStatics(collector.m_Liveness);
    collector.Mark();
    if (collector.m_Liveness)
    {
        // Ended only after Mark, because scanning script components can still hand managed objects
        // to the session.
        EndScriptingLiveness(collector.m_Liveness);
        collector.m_Liveness = nullptr;
    }
    const uint64_t afterMark = GetPlatformTicks();

    // Marking should only read. An object loaded on the way has no record, so it was neither
    // scanned nor considered for deletion.
    if (GetLoadedObjectCount() != loadedBefore)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                    "crashes.");

    // IDs are collected instead of pointers, since script callbacks run before the deletion and
    // may destroy objects themselves.
    dynamic_array<int> unused(kMemTempAlloc);
    dynamic_array<int> scripts(kMemTempAlloc);
    for (const GenericSlowGarbageCollector::Record& record : records)
    {
        if (record.flags & GenericSlowGarbageCollector::kMarkedBit)
            continue;
        const int id = record.object->GetInstanceID();
        unused.push_back(id);
        if (Object::IsDerivedFromClassID(ClassIDType(record.flags & GenericSlowGarbageCollector::kClassMask),
                                         ClassID(MonoBehaviour)))
            scripts.push_back(id);
    }
    const uint64_t beforeDelete = GetPlatformTicks();
    // Scripts are told while all the unused objects are still in place. Each ID is resolved again,
    // as an earlier callback may have removed that script.
    if (s_ScriptingHooks->willUnloadScript)
        for (int id : scripts)
            if (Object* script = Object::IDToPointer(id))
                s_ScriptingHooks->willUnloadScript(*script);
    DeleteObjectsBatched(unused.data(), unused.size());
    const uint64_t end = GetPlatformTicks();

    const size_t loadedNow = GetLoadedObjectCount();
    // Compares loaded counts and does not use the length of unused. The check avoids unsigned
    // wraparound: 10 before and 12 now reports 0.
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 int(loadedBefore > loadedNow ? loadedBefore - loadedNow : 0), int(loadedNow));
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
                 "DeleteObjects: %f ms)\n\n",
                 MillisecondsBetween(start, end), MillisecondsBetween(start, afterFind),
                 MillisecondsBetween(afterFind, afterMapping), MillisecondsBetween(afterMapping, afterMark),
                 MillisecondsBetween(beforeDelete, end));
}
