/*
 * Tears the player down in dependency order and clears the old level on a level change.
 * PlayerCleanup asks whether it may quit, then runs CleanupEngine, which destroys objects before
 * the classes, graphics device and job system; PlayerCleanupRuntime comes last and drops the file
 * system. The destroy passes collect instance IDs first and look each one up again just before
 * use, because destroying one object can take others with it. Optional player services go through
 * CallIfSet.
 */
#include "Runtime/Player/PlayerCleanup.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerState.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// A bit of the hide flags. Objects carrying it survive DestroyWorld, and CleanupAllObjects leaves
// them to the second pass of each pair.
constexpr int kSparedHideFlag = 4;

bool IsSpared(const Object& object)
{
    return (object.GetHideFlags() & kSparedHideFlag) != 0;
}

dynamic_array<int> AllInstanceIDs()
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(Object), ids, false);
    return ids;
}

// Each pass looks every ID up again: an earlier destruction in the pass may have taken
// objects with it. Components come after everything else, so that most leave with their
// GameObject (a Transform refuses to be destroyed on its own). Asset bundles refuse the
// immediate destruction; they go with the delete passes.
template <typename Predicate>
void DestroyImmediatePass(const dynamic_array<int>& ids, Predicate keep)
{
    for (bool components : {false, true})
        for (int id : ids)
        {
            Object* object = Object::IDToPointer(id);
            if (object && object->IsDerivedFrom(ClassID(Component)) == components && !keep(*object) &&
                !object->IsDerivedFrom(ClassID(AssetBundle)))
                DestroyObjectImmediate(object);
        }
}

// Call with the ObjectTableLock held; CleanupAllObjects takes it before its first delete pass. The
// object is unregistered first and its memory freed after.
void DeleteWhileLocked(Object* object)
{
    Object::UnregisterAndCleanup(object);
    DeleteObjectMemoryOnly(object);
}

// Takes a fresh ID list each time, so it also covers objects that earlier passes left. Unlike
// DestroyImmediatePass it gives components and asset bundles no special treatment.
template <typename Predicate>
void DeletePass(Predicate keep)
{
    const dynamic_array<int> ids = AllInstanceIDs();
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object && !keep(*object))
            DeleteWhileLocked(object);
    }
}

bool g_RuntimeCleaned = false;
} // namespace

void CleanupAllObjects()
{
    PlayerServices& services = GetPlayerServices();
    GetRuntimeHooks().cleanupAllObjects.Invoke();

    const dynamic_array<int> ids = AllInstanceIDs();
    // Both passes share one ID list. The first spares persistent and flagged objects, the second
    // just the persistent ones, so flagged run-time objects outlive the unflagged ones.
    DestroyImmediatePass(ids, [](const Object& o) { return o.IsPersistent() || IsSpared(o); });
    DestroyImmediatePass(ids, [](const Object& o) { return o.IsPersistent(); });

    // The caches are dropped between the two kinds of pass: run-time objects have had their turn,
    // while persistent assets still exist.
    if (TextRendering::ITextRendering* text = GetITextRendering())
        text->Cleanup();
    CallIfSet(services.releaseTemporaryRenderTextures);
    CallIfSet(services.clearCurrentProgramCache);

    ObjectTableLock lock;
    // GameManager objects are held back from both passes, because the loop below has to remove
    // them in slot order.
    DeletePass([](const Object& o) { return o.IsDerivedFrom(ClassID(GameManager)) || IsSpared(o); });
    DeletePass([](const Object& o) { return o.IsDerivedFrom(ClassID(GameManager)); });

    PersistentManager* persistent = GetPersistentManagerPtr();
    // Runs from the highest slot down to 1. A slot is set to null once its manager is freed, so a
    // later lookup by index does not return a dangling pointer.
    for (int index = ManagerContext::kManagerCount - 1; index >= 1; --index)
    {
        Object* manager = GetManagerByIndex(index);
        if (!manager)
            continue;
        // Must come before the deletion, while the instance ID can still be read from the manager.
        if (persistent)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        DeleteWhileLocked(manager);
        SetManagerByIndex(index, nullptr);
    }
    // PlayerSettings goes last: every other object may read it while it is destroyed.
    Object* playerSettings = GetManagerByIndex(ManagerContext::kPlayerSettings);
    // Takes whatever is left, including GameManager objects that occupy no slot. With a null
    // playerSettings the comparison matches nothing, so no object is kept.
    DeletePass([playerSettings](const Object& o) { return &o == playerSettings; });
    if (playerSettings)
    {
        DeleteWhileLocked(playerSettings);
        SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr);
    }

    CallIfSet(services.resetMaterialsSharedData);
    CallIfSet(services.waitForScreenshotWriter);
}

void CleanupEngineGraphics()
{
    // Does nothing when graphics never came up or were already cleaned up, so the two services run
    // once per initialisation.
    if (!IsEngineGraphicsInitialized())
        return;
    PlayerServices& services = GetPlayerServices();
    CallIfSet(services.cleanupShaders);
    CallIfSet(services.cleanupBuiltinResources);
    MarkEngineGraphicsCleanedUp();
}

void CleanupEngine()
{
    PlayerServices& services = GetPlayerServices();
    // Pending rendering is finished before the objects it may use are destroyed.
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    CleanupAllObjects();
    CleanupAllClasses();
    GetGlobalCallbacks().EnsureInitialized();
    // Modules clean up once objects and classes are gone, but while the graphics device and job
    // system still exist.
    GetGlobalCallbacks().moduleCleanup.Invoke();
    CallIfSet(services.releaseSkyboxBuffers);
    CallIfSet(services.destroyRenderBufferManager);
    CleanupEngineGraphics();
    DestroyRealGfxDevice();
    StopBatchDeleteThread();
    GetBackgroundJobQueue().Shutdown();
    // The job system may be absent, for instance when start-up failed before
    // InitializeEngineGraphics created it.
    if (GetJobQueue())
        DestroyJobSystem();
    CallIfSet(services.releaseScreenManager);
}

bool PlayerCleanup(bool forced)
{
    SetPlayerPauseStateDirect(kPlayerPausedByApplication);
    // Nothing has been torn down at this point, so a refused quit needs no more than the pause
    // state put back.
    if (!NotifyPlayerQuit(forced))
    {
        SetPlayerPauseStateDirect(kPlayerRunning);
        return false;
    }
    PlayerServices& services = GetPlayerServices();
    GetRuntimeHooks().playerCleanup.Invoke();
    // Loading ends before CleanupEngine starts to destroy objects.
    CallIfSet(services.releasePreloadManager);
    PlayerPrefs::Sync();
    CleanupEngine();
    CallIfSet(services.cleanupScriptingRuntime);
    CallIfSet(services.shutdownTouchInput);
    // Has to outlive CleanupEngine, because CleanupAllObjects uses the persistent manager to
    // detach the managers from their files.
    DeletePersistentManager();
    DestroyAsyncReadManager();
    CallIfSet(services.releaseHardwareStatistics);
    return true;
}

void PlayerCleanupRuntime()
{
    // The flag is set before the work and not cleared again, so a second call returns here, as
    // does a call without an earlier PlayerInitRuntime.
    if (g_RuntimeCleaned || !IsPlayerRuntimeInitialized())
        return;
    g_RuntimeCleaned = true;
    ExecuteCleanupCallbacks();
    if (FileSystemExists())
        DestroyFileSystem();
    GetMemoryManager().PerFrameUpdate(1);
}

void DestroyWorld()
{
    const double start = GetSecondsSinceStartup();
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(GameObject), gameObjects, false);
    dynamic_array<int> ids(kMemTempAlloc);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && !IsSpared(*object))
            ids.push_back(object->GetInstanceID());

    // Roots go first, together with GameObjects that have no Transform. If destroying root A takes
    // its child B along, B's ID then gives null and is skipped.
    for (int id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        Transform* transform = gameObject ? gameObject->GetTransformPtr() : nullptr;
        if (gameObject && (!transform || !transform->GetParent()))
            DestroyObjectImmediate(gameObject);
    }
    // Takes what the first loop left, such as a child whose parent was spared and therefore never
    // destroyed.
    for (int id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediate(object);

    // Scenes are reported as unloaded once their objects are gone, and the printed time includes
    // these notifications.
    CallIfSet(GetPlayerServices().notifyScenesUnloaded);
    GetRuntimeHooks().previousLevelUnloaded.Invoke();
    PrintConsole("UnloadTime: %f ms\n", (GetSecondsSinceStartup() - start) * 1000.0);
}

void ResetAfterLevelLoad()
{
    PlayerServices& services = GetPlayerServices();
    GetRuntimeHooks().sceneLoadIntegrated.Invoke();
    CallIfSet(services.garbageCollectRenderTextures, 0);
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    CallIfSet(services.collectGarbage);
    CallIfSet(services.flushRenderJobs);
    if (Object* physics = GetManagerByIndex(ManagerContext::kPhysicsManager))
        physics->AwakeAfterLoad(0);
    // Delayed calls run after the physics manager has awoken and before the quality settings are
    // applied.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(kAfterLoadingCompleted);
    CallIfSet(services.applyQualitySettings);
}
