// Index of this file
//   - the level-change hooks of modules the loading side does not link
//   - LoadOperation: per-object callback, hand-over queues, time-sliced integration
//   - LoadSceneOperation: reading the level, integration and activation
//   - UnloadUnusedAssetsOperation and the scene manager's load hooks
#include "Runtime/Resources/LoadOperation.h"

#include <algorithm>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/LoadedHierarchyCheck.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Resources/PreloadData.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"

namespace
{
constexpr float kReadProgressWeight = 0.9f;
constexpr int kHideFlagDontDestroyOnLoad = 4;

const SceneLoadPlayerHooks s_NoPlayerHooks;
const SceneLoadPlayerHooks* s_PlayerHooks = &s_NoPlayerHooks;
const LoadUploadHooks s_NoUploadHooks;
const LoadUploadHooks* s_UploadHooks = &s_NoUploadHooks;

// Whole milliseconds, rounded down: 1.9 ms counts as 1.
uint64_t ElapsedMilliseconds(uint64_t startTicks)
{
    return AbsoluteTimeToNanoseconds(GetPlatformTicks() - startTicks) / 1000000;
}

/// Heavy assets integrate while the rest of the scene is still being read.
bool IsTimeSlicedClass(ClassIDType classID)
{
    return Object::IsDerivedFromClassID(classID, ClassID(AnimationClip)) ||
           Object::IsDerivedFromClassID(classID, ClassID(Texture)) ||
           Object::IsDerivedFromClassID(classID, ClassID(Mesh));
}

// Splits a level's objects in LoadSceneOperation::Perform: these classes are left to the
// time-sliced queues, the others go to the awake queue and wake with the scene.
bool IsSceneAssetClass(ClassIDType classID)
{
    return Object::IsDerivedFromClassID(classID, ClassID(Material)) ||
           Object::IsDerivedFromClassID(classID, ClassID(Sprite)) || IsTimeSlicedClass(classID);
}
} // namespace

void SetLoadUploadHooks(const LoadUploadHooks* hooks) { s_UploadHooks = hooks ? hooks : &s_NoUploadHooks; }
const LoadUploadHooks& GetLoadUploadHooks() { return *s_UploadHooks; }
void SetSceneLoadPlayerHooks(const SceneLoadPlayerHooks* hooks) { s_PlayerHooks = hooks ? hooks : &s_NoPlayerHooks; }

// ---- LoadOperation ----

LoadOperation::LoadOperation() : m_ObjectList(kMemResource) {}

// IDs pushed here are not noted in m_Queued, so QueuePendingForIntegration may push an object
// again while it is still pending. That costs one extra turn: IntegrateQueues gets null for an
// object already integrated and pops the entry.
void LoadOperation::OnObjectLoaded(Object* object, void* userData)
{
    auto& queues = *static_cast<LoadIntegrationQueues*>(userData);
    const ClassIDType classID = object->GetClassID();
    if (Object::IsDerivedFromClassID(classID, ClassID(Texture2D)) && s_UploadHooks->takePendingUpload)
    {
        PendingUploadRecord record{nullptr, 0, object->GetInstanceID()};
        if (s_UploadHooks->takePendingUpload(*object, record.command, record.fence))
            queues.uploads.Push(record);
    }
    if (IsTimeSlicedClass(classID))
        queues.objects.Push(object->GetInstanceID());
}

void LoadOperation::OnProgress(Object*, void* userData)
{
    auto* operation = static_cast<LoadOperation*>(userData);
    operation->SetProgress(operation->m_ThreadProgress);
}

// The record holds pointers to m_ThreadProgress, m_Queues and this operation, so it must not
// outlive them; both Perform methods keep it as a local.
void LoadOperation::InitializeProgress(LoadProgress& progress, float totalCount)
{
    m_ThreadProgress = 0.0f;
    progress.progress = &m_ThreadProgress;
    progress.scale = kReadProgressWeight;
    progress.totalCount = totalCount;
    progress.doneCount = 0;
    progress.callbacks.clear();
    progress.callbacks.emplace_back(&LoadOperation::OnObjectLoaded, &m_Queues);
    progress.callbacks.emplace_back(&LoadOperation::OnProgress, this);
}

// Also catches what OnObjectLoaded passes over, such as a material. Sorting makes the order depend
// on the IDs alone. m_Queued lets repeated calls add only newcomers: pending 7 and 3 are queued as
// 3, 7, and a later 3, 7, 9 adds just 9.
void LoadOperation::QueuePendingForIntegration()
{
    std::vector<int> pending;
    GetPersistentManager().CopyPendingInstanceIDs(pending);
    std::sort(pending.begin(), pending.end());
    for (int id : pending)
        if (m_Queued.insert(id).second)
            m_Queues.objects.Push(id);
}

// Progress 1.0 means read, not integrated: the queues may still hold objects for the main thread.
// The list is replaced by an empty one because it has served its purpose.
void LoadOperation::Perform()
{
    PersistentManager& manager = GetPersistentManager();
    LoadProgress progress;
    InitializeProgress(progress, float(m_ObjectList.size()));
    manager.LoadObjects(m_ObjectList.data(), int(m_ObjectList.size()), &progress);
    QueuePendingForIntegration();
    m_ObjectList = dynamic_array<int>(kMemResource);
    SetProgress(1.0f);
}

// Objects go first and uploads after them, within one shared budget. The clock is read before each
// entry, so one slow object can overrun it. A budget of zero or less does no work and returns
// false while anything is queued.
bool LoadOperation::IntegrateQueues(int milliseconds)
{
    if (m_Queues.objects.IsEmpty() && m_Queues.uploads.IsEmpty())
        return true;
    PersistentManager& manager = GetPersistentManager();
    Mutex& integration = manager.GetIntegrationMutex();
    const uint64_t start = GetPlatformTicks();
    const uint64_t budget = milliseconds > 0 ? uint64_t(milliseconds) : 0;

    int32_t id = 0;
    while (ElapsedMilliseconds(start) < budget && m_Queues.objects.Front(id))
    {
        // An entry is popped only after it was taken, so when the mutex is busy it stays at the
        // front for the next step.
        if (!integration.TryLock())
            return false;
        manager.TakeLoadedPendingObject(id); // releases the mutex; null when already integrated
        m_Queues.objects.Pop();
    }

    PendingUploadRecord record;
    while (ElapsedMilliseconds(start) < budget && m_Queues.uploads.Front(record))
    {
        // An unfinished upload at the front holds back those behind it until a later step. Without
        // the hook, uploads count as finished.
        if (s_UploadHooks->isUploadFinished && !s_UploadHooks->isUploadFinished(record.command, record.fence))
            return false;
        if (!integration.TryLock())
            return false;
        manager.TakeLoadedPendingObject(record.instanceID);
        m_Queues.uploads.Pop();
    }
    return m_Queues.objects.IsEmpty() && m_Queues.uploads.IsEmpty();
}

// ---- LoadSceneOperation ----

LoadSceneOperation::LoadSceneOperation(SceneRecord& scene, const char* levelPath, int loadMode,
                                       bool mustCompleteNextFrame)
    : m_Scene(scene), m_LevelPath(levelPath ? levelPath : ""), m_SharedAssetsPath(scene.sharedAssetsPath.c_str()),
      m_BuildIndex(scene.buildIndex), m_SceneHandle(scene.handle), m_AwakeQueue(kMemResource), m_LoadMode(loadMode),
      m_AllowSceneActivation(true), m_IntegratedOnce(false), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

// Gathers the preload list, lists the level's objects, reads the preload list and the
// shared-assets file, and last reads the level and moves its scene objects into m_AwakeQueue. The
// main thread wakes them later in IntegrateSceneObjects.
void LoadSceneOperation::Perform()
{
    PersistentManager& manager = GetPersistentManager();

    // The preload list: object 1 of the shared-assets file, when it is a PreloadData.
    if (!m_SharedAssetsPath.empty())
    {
        const int preloadID = manager.PathAndLocalIDToInstanceID(m_SharedAssetsPath, 1);
        Object* preload = Object::IDToPointerThreadSafe(preloadID, true);
        if (!preload)
            preload = manager.LoadObject(preloadID);
        if (preload && preload->IsDerivedFrom(ClassID(PreloadData)))
        {
            const PreloadData& data = *static_cast<PreloadData*>(preload);
            for (const PPtr<Object>& asset : data.m_Assets)
                m_ObjectList.push_back(asset.GetInstanceID());
            // The bundles the assets need add their preload sets, in loading order.
            std::vector<SharedNameString> dependencies(data.m_Dependencies.size());
            for (size_t i = 0; i < dependencies.size(); ++i)
                dependencies[i].Assign(data.m_Dependencies[i].c_str(), kMemString);
            GetAssetBundleManager().CollectPreloadData(dependencies, m_ObjectList, false);
        }
    }

    // Global managers inside a level file belong to the global-managers file: never loaded here.
    std::vector<int64_t> levelIDs;
    std::vector<ClassIDType> levelClasses;
    manager.Lock();
    manager.GetObjectsInFile(m_LevelPath, levelIDs, levelClasses);
    manager.Unlock();
    // Asked once the file was opened: before, a damaged level has no error to report yet.
    const std::string loadError = manager.GetLoadError(m_LevelPath);
    // Both branches only log: Perform goes on with the IDs it was given, and an empty list skips
    // the level read below.
    if (!loadError.empty())
        ErrorString(loadError.c_str());
    else if (!manager.IsStreamOpen(m_LevelPath))
        // A level that is not there cannot be read either: an empty world must not pass
        // for the scene.
        ErrorString(FormatString("Unknown error occurred while loading '%s'.", m_LevelPath.c_str()).c_str());
    std::vector<int64_t> kept;
    // Indexes into kept, not into levelIDs. For a level with a global manager, a GameObject, a
    // Mesh and a Transform, kept has three entries and the positions are 0 and 2.
    std::vector<size_t> sceneObjectPositions;
    for (size_t i = 0; i < levelIDs.size(); ++i)
    {
        if (Object::IsDerivedFromClassID(levelClasses[i], ClassID(GlobalGameManager)))
            continue;
        if (!IsSceneAssetClass(levelClasses[i]))
            sceneObjectPositions.push_back(kept.size());
        kept.push_back(levelIDs[i]);
    }

    LoadProgress progress;
    InitializeProgress(progress, float(kept.size() + m_ObjectList.size()));
    manager.LoadObjects(m_ObjectList.data(), int(m_ObjectList.size()), &progress);
    m_ObjectList = dynamic_array<int>(kMemResource);
    if (!m_SharedAssetsPath.empty())
        manager.LoadFileCompletely(m_SharedAssetsPath, nullptr, nullptr, -1, 0, &progress);
    QueuePendingForIntegration();

    // Under the manager's mutex throughout: no dereference on the main thread may integrate
    // the scene objects before they are in the awake queue.
    manager.Lock();
    // Runs parallel to kept: instanceIDs[i] belongs to the object with local ID kept[i]. Where it
    // is zero, the link check gets a null pointer for that entry.
    std::vector<int> instanceIDs(kept.size());
    if (!kept.empty())
    {
        manager.LoadFileCompletely(m_LevelPath, kept.data(), instanceIDs.data(), int(kept.size()),
                                   PersistentManager::kLoadFlagFreshFile, &progress);
        // Still pending, seen by no one else: the links a damaged file claims are checked
        // before anything follows them.
        dynamic_array<LoadedObjectRecord> read(kMemTempAlloc);
        read.reserve(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            read.push_back({instanceIDs[i] ? manager.GetPendingObject(instanceIDs[i]) : nullptr, kept[i]});
        RefuseBrokenHierarchyLinks(m_LevelPath.c_str(), read);
    }
    std::vector<int> sceneObjectIDs;
    sceneObjectIDs.reserve(sceneObjectPositions.size());
    for (size_t position : sceneObjectPositions)
        sceneObjectIDs.push_back(instanceIDs[position]);
    // Scene objects must leave the pending set before the second QueuePendingForIntegration, which
    // then finds only the rest, such as the level's meshes and materials. Swapped, scene objects
    // would enter the time-sliced queues and could be integrated ahead of their scene.
    manager.MovePendingObjectsToQueueByID(sceneObjectIDs.data(), int(sceneObjectIDs.size()), m_AwakeQueue);
    QueuePendingForIntegration();
    UnloadSceneStreams();
    manager.Unlock();

    SetProgress(kReadProgressWeight);
}

void LoadSceneOperation::UnloadSceneStreams()
{
    PersistentManager& manager = GetPersistentManager();
    if (!manager.IsExternalStreamLoaded(m_LevelPath))
        manager.UnloadStream(m_LevelPath, true);
    if (!m_SharedAssetsPath.empty() && !manager.IsExternalStreamLoaded(m_SharedAssetsPath))
        manager.UnloadStream(m_SharedAssetsPath, true);
}

// While Perform still runs this only drains the queues, and true does not yet release the scene,
// because the preload manager checks the status as well. Once performed and with empty queues, the
// first call returns false and the next one true.
bool LoadSceneOperation::IntegrateTimeSliced(int milliseconds)
{
    if (!IntegrateQueues(milliseconds))
        return false;
    if (m_IntegratedOnce || GetStatus() != kPerformed)
        return true;
    // The scene itself integrates at the earliest in the step after the queues ran dry.
    m_IntegratedOnce = true;
    return false;
}

// Objects are registered before the level managers load and before anything wakes, so instance IDs
// can be resolved by then. An additive scene loads its level managers without activating them
// here. Both hooks receive the filled queue, which is why IntegrateMainThread clears it only
// afterwards.
void LoadSceneOperation::IntegrateSceneObjects()
{
    m_AwakeQueue.RegisterObjectsInTable();
    m_Scene.LoadLevelManagers(&m_AwakeQueue);
    if (m_LoadMode != kLoadSceneAdditive)
        m_Scene.ActivateLevelManagers();
    RuntimeHooks& hooks = GetRuntimeHooks();
    hooks.sceneBeforeAwake.Invoke(m_SceneHandle, m_AwakeQueue, m_LoadMode);
    m_AwakeQueue.AwakeAll();
    hooks.sceneAfterAwake.Invoke(m_SceneHandle, m_AwakeQueue, m_LoadMode);
    if (IAudio* audio = GetIAudio())
        audio->SceneIntegrated();
}

// An additive load just integrates its objects; the other modes first destroy the old world, then
// integrate, reset and announce the level. Push and pop must bracket both paths, since the scene
// has to be known as integrating when UnloadAllLoadedScenes runs.
void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& sceneManager = GetSceneManager();
    sceneManager.PushSceneBeingIntegrated(m_Scene);
    m_Queues.Reset();

    if (m_LoadMode == kLoadSceneAdditive)
    {
        IntegrateSceneObjects();
    }
    else
    {
        const SceneLoadPlayerHooks& player = *s_PlayerHooks;
        if (player.hideKeyboard)
            player.hideKeyboard();

        // Objects kept across loads carry hide flag 4 while the old world is destroyed.
        InstanceIDSet keptIDs;
        sceneManager.CollectDontDestroyOnLoadObjects(keptIDs);
        dynamic_array<int> flagged(kMemTempAlloc);
        for (int id : keptIDs)
        {
            Object* object = Object::IDToPointer(id);
            // Only objects that lacked the flag are noted, so those that had it before keep it.
            // Flags 1 become 5 here and 1 again after the old world is gone; flags 4 stay
            // untouched.
            if (object && !(object->GetHideFlags() & kHideFlagDontDestroyOnLoad))
            {
                object->SetHideFlags(object->GetHideFlags() | kHideFlagDontDestroyOnLoad);
                flagged.push_back(id);
            }
        }
        if (player.audioLevelChanged)
            player.audioLevelChanged();
        DestroyWorld();
        // The scenes the old world belonged to go with it; the one integrating stays.
        sceneManager.UnloadAllLoadedScenes();
        // IDs are stored instead of pointers because an object may be gone after DestroyWorld; an
        // ID that resolves to null is skipped.
        for (int id : flagged)
            if (Object* object = Object::IDToPointer(id))
                object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontDestroyOnLoad);

        IntegrateSceneObjects();
        ResetAfterLevelLoad();
        MessageData data;
        data.SetData(m_BuildIndex);
        // Comes after IntegrateSceneObjects so that active objects of the new scene and kept ones
        // both receive the build index. Additive loads do not send it.
        SendMessageToAllActiveGameObjects(kLevelWasLoaded, data);
        GetRuntimeHooks().levelLoadedBeforeTimeReset.Invoke();
        if (TimeManager* time = GetTimeManagerPtr())
            time->DidChangeScene();
        if (m_LoadMode == kLoadSceneFirstLevel)
            if (Object* physics = GetManagerByIndex(ManagerContext::kPhysicsManager))
                physics->AwakeAfterLoad(0);
    }

    sceneManager.PopSceneBeingIntegrated();
    m_AwakeQueue.Clear();
    m_Queues.Reset();
    SetProgress(1.0f);
}

// ---- UnloadUnusedAssetsOperation ----

void UnloadUnusedAssetsOperation::Perform() { GetPersistentManager().UnloadUnusedStreams(); }

// The loading thread waits meanwhile, because CanContinueBeforeIntegration returns false: it
// performs no further operation until the collection is over, so no newly read objects appear in
// the middle of it.
void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets(m_ManagedReferencesCount);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* QueueUnloadUnusedAssetsOperation(bool managedReferencesCount)
{
    auto* operation = new UnloadUnusedAssetsOperation(managedReferencesCount);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// ---- the scene manager's hooks ----

namespace
{
SceneLoadHooks s_SceneLoadHooks;

// The operation travels as void* and ReleaseQueued casts it back to AsyncOperation*, so that base
// must stay at the start of the class; another base placed ahead of it would break the cast.
void* QueueLoadScene(SceneRecord& record, const char* sceneFile, int loadMode, bool mustCompleteNextFrame)
{
    auto* operation = new LoadSceneOperation(record, sceneFile, loadMode, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// Drops the caller's reference at once; the one AddToQueue took keeps the operation alive until it
// is integrated.
void QueueUnloadUnused() { QueueUnloadUnusedAssetsOperation(true)->Release(); }
void WaitForQueued() { GetPreloadManager().WaitForAllAsyncOperationsToComplete(); }
void ReleaseQueued(void* operation) { static_cast<AsyncOperation*>(operation)->Release(); }
} // namespace

void RegisterSceneLoadOperations()
{
    // Starts from the table in force, so entries not set below survive. The table is static
    // because its address is handed over.
    s_SceneLoadHooks = GetSceneLoadHooks();
    s_SceneLoadHooks.queueLoadSceneOperation = &QueueLoadScene;
    s_SceneLoadHooks.queueUnloadUnusedAssets = &QueueUnloadUnused;
    s_SceneLoadHooks.waitForQueuedOperations = &WaitForQueued;
    s_SceneLoadHooks.releaseOperation = &ReleaseQueued;
    SetSceneLoadHooks(&s_SceneLoadHooks);
}
