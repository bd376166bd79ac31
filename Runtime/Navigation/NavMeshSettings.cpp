/*
 * Ties each scene's baked navigation data to the life of the navigation manager. Class start-up
 * creates the manager and registers three hooks, and class clean-up undoes this. When a scene
 * loads, a settings object is chosen and its data reference goes to the manager under the scene's
 * handle; the unload hook later passes on the handle it is given. The marking hook reports the
 * data of the manager's surfaces as reachable. The hooks fetch the manager on every call and do
 * nothing without one.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NavMeshSettings, LevelGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(NavMeshSettings)

namespace
{
constexpr int kGameManagerBucket = 0;
}

NavMeshSettings::NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
}

bool NavMeshSettings::HasNavMeshData() const
{
    return static_cast<NavMeshData*>(m_NavMeshData) != nullptr;
}

NavMeshSettings* FindNavMeshSettings(AwakeAfterLoadQueue& loadedObjects)
{
    for (const AwakeAfterLoadQueue::Item& item : loadedObjects.GetBucket(kGameManagerBucket))
    {
        // The queue holds instance IDs, so each is resolved to an object first, and the type test
        // must precede the downcast.
        Object* object = InstanceIDToObjectOrLoad(item.instanceID);
        if (object && object->IsDerivedFrom(ClassID(NavMeshSettings)))
            return static_cast<NavMeshSettings*>(object);
    }
    return nullptr;
}

void NavMeshSceneUnloadedHook(int sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->OnSceneUnloaded(sceneHandle);
}

void NavMeshSceneLoadedHook(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager)
        return;
    // Modes 1 and 5 leave the active level managers in place: the scene's own settings count.
    NavMeshSettings* settings = nullptr;
    // Clearing bit 4 folds mode 5 onto 1; modes 0 and 4 both give 0 and use the active manager.
    if ((loadMode & ~4) == 1)
        settings = FindNavMeshSettings(loadedObjects);
    else
    {
        Object* active = GetManagerByIndex(ManagerContext::kNavMeshSettings);
        if (active && active->IsDerivedFrom(ClassID(NavMeshSettings)))
            settings = static_cast<NavMeshSettings*>(active);
    }
    // A scene without settings adds nothing.
    if (settings)
        manager->AddSceneData(sceneHandle, settings->GetNavMeshData());
}

void NavMeshMarkReachableHook(GenericSlowGarbageCollector& collector)
{
    const NavMeshManager* manager = GetNavMeshManager();
    if (!manager)
        return;
    for (int i = 0; i < manager->GetSurfaceCount(); i++)
        collector.MarkInstanceIDReachable(manager->GetSurfaceDataInstanceID(i));
}

void InitializeClass_NavMeshSettings()
{
    CreateNavMeshManager();
    RuntimeHooks& hooks = GetRuntimeHooks();
    hooks.sceneUnloaded.Register(&NavMeshSceneUnloadedHook);
    hooks.sceneBeforeAwake.Register(&NavMeshSceneLoadedHook);
    hooks.markUnusedAssets.Register(&NavMeshMarkReachableHook);
}

void CleanupClass_NavMeshSettings()
{
    RuntimeHooks& hooks = GetRuntimeHooks();
    // Start-up in reverse: the hooks go before the manager they use.
    hooks.sceneUnloaded.Unregister(&NavMeshSceneUnloadedHook);
    hooks.sceneBeforeAwake.Unregister(&NavMeshSceneLoadedHook);
    hooks.markUnusedAssets.Unregister(&NavMeshMarkReachableHook);
    DestroyNavMeshManager();
}
