/*
 * Keeps one SceneRecord per scene in m_Scenes and moves it through the states not loaded, loading
 * and loaded. A load is queued through s_LoadHooks, and PopSceneBeingIntegrated marks the record
 * loaded and makes it active when no other scene is. The hierarchy hooks route new root Transforms
 * into the scene being integrated, else the active one, through an intrusive circular list whose
 * sentinel sits in the record. The record must therefore be emptied before it is freed, and
 * FreeRecord does so. Activating a scene also makes its level managers the current ones.
 */
#include "Runtime/Objects/RuntimeSceneManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyHooks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"

namespace
{
// Stands in when no hooks are installed, so s_LoadHooks is never null and callers test only the
// individual entries.
const SceneLoadHooks s_NoLoadHooks;
const SceneLoadHooks* s_LoadHooks = &s_NoLoadHooks;
RuntimeSceneManager* s_SceneManager = nullptr;

// The scene being integrated comes before the active one, so that objects arriving with a scene
// join that scene even while another is active. With neither, the Transform stays in no list.
void AddRootHook(Transform& root, bool)
{
    if (!s_SceneManager)
        return;
    SceneRecord* target = s_SceneManager->GetSceneBeingIntegrated();
    if (!target)
        target = s_SceneManager->GetActiveScene();
    if (target)
        target->AddRootTransform(root);
}

void RemoveRootHook(Transform& root) { RemoveRootFromScene(root); }

const HierarchyHooks s_SceneHooks = [] {
    HierarchyHooks hooks;
    hooks.addRootTransform = AddRootHook;
    hooks.removeRootTransform = RemoveRootHook;
    return hooks;
}();

// Ends because each removal unlinks the current first root, which makes the next one first.
void UnlinkAllRoots(SceneRecord& scene)
{
    while (Transform* root = scene.GetFirstRoot())
        RemoveRootFromScene(*root);
}

void CreateSceneManagerCallback(void*) { CreateSceneManager(); }
void DestroySceneManagerCallback(void*) { DestroySceneManager(); }
InitCleanupRegistrar s_SceneManagerRegistrar(CreateSceneManagerCallback, DestroySceneManagerCallback, 0);
} // namespace

// Stores the pointer and copies nothing, so the hooks object must live for as long as it is
// installed.
void SetSceneLoadHooks(const SceneLoadHooks* hooks) { s_LoadHooks = hooks ? hooks : &s_NoLoadHooks; }

const SceneLoadHooks& GetSceneLoadHooks() { return *s_LoadHooks; }

// ---- scene records ----

SceneRecord::SceneRecord()
{
    // An empty list is the sentinel pointing at itself; insertion and removal then need no special
    // case for the ends.
    roots.prev = roots.next = &roots;
    roots.scene = this;
}

// Walks the whole list, so the cost grows with the number of roots.
int SceneRecord::GetRootCount() const
{
    int count = 0;
    for (const Transform::SceneRootNode* node = roots.next; node != &roots; node = node->next)
        ++count;
    return count;
}

// Inserts just before the sentinel, which is the tail. In an empty list roots.prev is the sentinel
// itself, so the same four writes set both roots.next and roots.prev to the new node. A Transform
// already in a list stays where it is, even if that list belongs to another scene.
void SceneRecord::AddRootTransform(Transform& transform)
{
    Transform::SceneRootNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
        return;
    node.prev = roots.prev;
    node.next = &roots;
    roots.prev->next = &node;
    roots.prev = &node;
    node.scene = this;
}

// Does no unlinking for a Transform that is in no list, so it can be called without checking
// first.
void RemoveRootFromScene(Transform& transform)
{
    Transform::SceneRootNode& node = transform.GetSceneRootNode();
    if (node.next)
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
    }
    // The scene pointer goes too: a Transform in no list must be able to join one again.
    node.prev = node.next = nullptr;
    node.scene = nullptr;
}

// Slot i corresponds to context index kSceneSettings + i. The first pass adopts managers that came
// with the scene's data, the second creates one for each slot still empty. A null queue skips the
// adoption, which is how CreateScene gets a full default set.
void SceneRecord::LoadLevelManagers(const AwakeAfterLoadQueue* loadedObjects)
{
    for (int32_t& slot : levelManagers)
        slot = 0;
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const ClassIDType classID = GetManagerClassIDByIndex(ManagerContext::kSceneSettings + i);
        if (classID < 0 || !loadedObjects)
            continue;
        const auto& bucket = loadedObjects->GetBucket(AwakeAfterLoadQueue::DetermineQueueIndex(classID));
        for (const AwakeAfterLoadQueue::Item& item : bucket)
        {
            // The bucket is chosen by a queue index derived from the class, so the exact class is
            // compared again here.
            if (item.classID != classID)
                continue;
            // The first manager found keeps the slot; a later one of the same class is reported
            // and ignored.
            if (Object::IDToPointer(levelManagers[i]))
            {
                ErrorString(FormatString("Multiple managers are loaded of type: %s", Object::ClassIDToString(classID))
                                .c_str());
                continue;
            }
            // An object that is not a LevelGameManager leaves the slot at 0, so the second pass
            // creates a manager for it.
            const bool isLevelManager = item.object && item.object->IsDerivedFrom(ClassID(LevelGameManager));
            levelManagers[i] = isLevelManager ? item.instanceID : 0;
        }
    }
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const ClassIDType classID = GetManagerClassIDByIndex(ManagerContext::kSceneSettings + i);
        if (classID < 0 || Object::IDToPointer(levelManagers[i]))
            continue;
        Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (!manager)
            continue;
        // A manager made here has no loaded data, so it gets default values and its awake call
        // before its ID is published in the slot.
        manager->Reset();
        manager->AwakeAfterLoad(0);
        manager->SetName(Object::ClassIDToString(classID));
        levelManagers[i] = manager->GetInstanceID();
    }
}

// Slots whose ID no longer resolves to an object are skipped, leaving the manager set earlier at
// that index.
void SceneRecord::ActivateLevelManagers()
{
    for (int i = 0; i < kLevelManagerCount; ++i)
        if (Object* manager = Object::IDToPointer(levelManagers[i]))
            SetManagerByIndex(ManagerContext::kSceneSettings + i, manager);
}

// Slots hold instance IDs, not pointers, so a manager already destroyed elsewhere resolves to null
// and is passed over. Clearing the slot makes a second call do nothing.
void SceneRecord::DestroyLevelManagers()
{
    for (int32_t& slot : levelManagers)
    {
        if (Object* manager = Object::IDToPointer(slot))
            DestroyObjectImmediate(manager);
        slot = 0;
    }
}

// ---- the manager ----

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray), m_ActiveScene(nullptr), m_Integrating(kMemDynamicArray),
      m_KeptObjects(kMemDynamicArray)
{
}

// Frees the records only; level managers and GameObjects are not destroyed here.
RuntimeSceneManager::~RuntimeSceneManager()
{
    for (SceneRecord* scene : m_Scenes)
        FreeRecord(scene);
}

// Records are allocated one by one and the array holds pointers, so a reference to a record stays
// valid while the array grows.
SceneRecord& RuntimeSceneManager::NewRecord()
{
    SceneRecord* scene = ORVEX_NEW(SceneRecord, kMemSceneManager)();
    scene->handle = AllocateRuntimeInstanceID();
    m_Scenes.push_back(scene);
    return *scene;
}

// The sentinel lives inside the record. Roots still linked at the delete would keep pointers into
// freed memory, so they are unlinked first.
void RuntimeSceneManager::FreeRecord(SceneRecord* scene)
{
    UnlinkAllRoots(*scene);
    ORVEX_DELETE(scene, kMemSceneManager);
}

// Compares addresses only and does not read the record.
bool RuntimeSceneManager::Contains(const SceneRecord& scene) const
{
    return std::find(m_Scenes.begin(), m_Scenes.end(), &scene) != m_Scenes.end();
}

SceneRecord* RuntimeSceneManager::GetSceneByHandle(int handle) const
{
    for (SceneRecord* scene : m_Scenes)
        if (scene->handle == handle)
            return scene;
    return nullptr;
}

int RuntimeSceneManager::GetLoadedSceneCount() const
{
    int count = 0;
    for (SceneRecord* scene : m_Scenes)
        count += scene->loadState == kSceneLoaded ? 1 : 0;
    return count;
}

void* RuntimeSceneManager::LoadSceneAsync(const char* scenePath, const char* sceneFile, const char* sharedAssetsFile,
                                          int buildIndex, int loadMode, bool mustCompleteNextFrame,
                                          SceneRecord*& record)
{
    SceneRecord& scene = NewRecord();
    scene.path = scenePath ? scenePath : "";
    scene.name = RemovePathExtension(GetLastPathComponent(scene.path));
    scene.sharedAssetsPath = sharedAssetsFile ? sharedAssetsFile : "";
    scene.buildIndex = buildIndex;
    // Set before the hook is tested, so the caller gets the new record even when nothing could be
    // queued and null is returned.
    record = &scene;
    if (!s_LoadHooks->queueLoadSceneOperation)
        return nullptr;
    void* operation =
        s_LoadHooks->queueLoadSceneOperation(scene, sceneFile ? sceneFile : "", loadMode, mustCompleteNextFrame);
    // From here UnloadScene refuses the record and UnloadAllLoadedScenes keeps it, since the
    // queued operation still refers to it.
    scene.loadState = kSceneLoading;
    // Requested after the load, so the clean-up is queued behind it; additive loads do not ask for
    // one.
    if (loadMode == kLoadSceneSingle && s_LoadHooks->queueUnloadUnusedAssets)
        s_LoadHooks->queueUnloadUnusedAssets();
    return operation;
}

// The blocking form of LoadSceneAsync: queues the load, waits for the queue to finish, then gives
// back the caller's reference to the operation.
SceneRecord* RuntimeSceneManager::LoadScene(const char* scenePath, const char* sceneFile,
                                            const char* sharedAssetsFile, int buildIndex, int loadMode)
{
    SceneRecord* record = nullptr;
    void* operation = LoadSceneAsync(scenePath, sceneFile, sharedAssetsFile, buildIndex, loadMode, true, record);
    if (s_LoadHooks->waitForQueuedOperations)
        s_LoadHooks->waitForQueuedOperations();
    if (operation && s_LoadHooks->releaseOperation)
        s_LoadHooks->releaseOperation(operation);
    return record;
}

SceneRecord& RuntimeSceneManager::CreateScene()
{
    SceneRecord& scene = NewRecord();
    scene.LoadLevelManagers(nullptr);
    // Nothing is queued for an empty scene, so it is marked loaded at once; SetActiveScene would
    // refuse it otherwise.
    scene.loadState = kSceneLoaded;
    return scene;
}

SceneRecord& RuntimeSceneManager::CreateAndActivateScene()
{
    SceneRecord& scene = CreateScene();
    SetActiveScene(scene);
    return scene;
}

// False means nothing changed: the scene is not loaded or is active already.
bool RuntimeSceneManager::SetActiveScene(SceneRecord& scene)
{
    if (scene.loadState != kSceneLoaded || m_ActiveScene == &scene)
        return false;
    SceneRecord* previous = m_ActiveScene;
    m_ActiveScene = &scene;
    // The managers are switched before the event, so its handlers already see those of the new
    // scene. The previous scene passed to them may be null.
    scene.ActivateLevelManagers();
    GetRuntimeHooks().activeSceneChanged.Invoke(previous, &scene);
    return true;
}

SceneRecord* RuntimeSceneManager::GetActiveScene() const
{
    return m_ActiveScene ? m_ActiveScene : GetSceneBeingIntegrated();
}

void RuntimeSceneManager::PushSceneBeingIntegrated(SceneRecord& scene) { m_Integrating.push_back(&scene); }

// The state must be set before SetActiveScene, which refuses a scene that is not loaded. With
// another scene active, as in an additive load, the active scene stays as it is.
void RuntimeSceneManager::PopSceneBeingIntegrated()
{
    if (m_Integrating.empty())
        return;
    SceneRecord* scene = m_Integrating.back();
    scene->loadState = kSceneLoaded;
    m_Integrating.pop_back();
    if (!m_ActiveScene)
        SetActiveScene(*scene);
}

SceneRecord* RuntimeSceneManager::GetSceneBeingIntegrated() const
{
    return m_Integrating.empty() ? nullptr : m_Integrating.back();
}

// A scene that is already unloaded counts as success, while an unknown one, one still loading and
// the last loaded one are refused. The record stays in m_Scenes; UnloadAndRemoveScene takes it
// out.
bool RuntimeSceneManager::UnloadScene(SceneRecord& scene)
{
    if (!Contains(scene))
        return false;
    if (scene.loadState == kSceneNotLoaded)
        return true;
    if (scene.loadState == kSceneLoading)
        return false;
    // This scene is itself loaded at this point, so a count of 1 means there is no other to switch
    // to.
    if (GetLoadedSceneCount() == 1)
    {
        WarningString(FormatString("Unloading the last scene %s(build index: %d), is not supported. Please use "
                                   "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                                   scene.path.c_str(), scene.buildIndex)
                          .c_str());
        return false;
    }
    // Hands over to the first other loaded scene before anything is destroyed, so this scene's
    // level managers are no longer the current ones when they go.
    if (m_ActiveScene == &scene)
    {
        for (SceneRecord* other : m_Scenes)
            if (other != &scene && other->loadState == kSceneLoaded)
            {
                SetActiveScene(*other);
                break;
            }
    }

    // Each root is tried once: a refused one would stay first in the list for ever.
    dynamic_array<int> tried(kMemTempAlloc);
    // The search restarts at the head after each destruction, because destroying one object can
    // change the list. With roots A, B and C where B refuses, the rounds try A, B and C; the
    // fourth finds only B, already tried, and ends the loop.
    for (;;)
    {
        GameObject* next = nullptr;
        for (Transform::SceneRootNode* node = scene.roots.next; node != &scene.roots && !next; node = node->next)
        {
            GameObject* gameObject = node->owner->GetGameObjectPtr();
            if (gameObject && std::find(tried.begin(), tried.end(), gameObject->GetInstanceID()) == tried.end())
                next = gameObject;
        }
        if (!next)
            break;
        tried.push_back(next->GetInstanceID());
        DestroyObjectImmediate(next);
    }
    // What remains are refused roots and those without a GameObject. They are unlinked so that the
    // record ends up without roots.
    while (Transform* root = scene.GetFirstRoot())
    {
        GameObject* gameObject = root->GetGameObjectPtr();
        LogMessage(FormatString("Unloading scene '%s' left the root GameObject '%s' alive: it could not be destroyed.",
                                scene.name.c_str(), gameObject ? gameObject->GetName() : "")
                       .c_str(),
                   0, "", __LINE__, kError, gameObject ? gameObject->GetInstanceID() : 0);
        RemoveRootFromScene(*root);
    }

    // Raised while the level managers still exist and the handle can still be looked up.
    GetRuntimeHooks().sceneUnloaded.Invoke(scene.handle);
    scene.DestroyLevelManagers();
    scene.loadState = kSceneNotLoaded;
    return true;
}

bool RuntimeSceneManager::UnloadAndRemoveScene(SceneRecord& scene)
{
    if (!UnloadScene(scene))
        return false;
    // The record is about to be freed, so the active pointer must not go on referring to it.
    if (m_ActiveScene == &scene)
        m_ActiveScene = nullptr;
    // UnloadScene returned true only after finding the record in m_Scenes. Shifting keeps the
    // order of the others: removing B from A, B, C moves C to index 1 and drops the last slot.
    const size_t index = size_t(std::find(m_Scenes.begin(), m_Scenes.end(), &scene) - m_Scenes.begin());
    for (size_t i = index + 1; i < m_Scenes.size(); ++i)
        m_Scenes[i - 1] = m_Scenes[i];
    m_Scenes.pop_back();
    FreeRecord(&scene);
    return true;
}

// The source's roots follow the destination's own in their old order. Each must be unlinked first,
// as AddRootTransform ignores a Transform that is still in a list. The objects are then out of
// reach when the source is unloaded.
bool RuntimeSceneManager::MergeScenes(SceneRecord& source, SceneRecord& destination)
{
    while (Transform* root = source.GetFirstRoot())
    {
        RemoveRootFromScene(*root);
        destination.AddRootTransform(*root);
    }
    return UnloadAndRemoveScene(source);
}

void RuntimeSceneManager::UnloadAllLoadedScenes()
{
    // The events go out in a pass of their own, before any record is freed, so handlers can still
    // look up the scenes.
    for (SceneRecord* scene : m_Scenes)
        if (scene->loadState == kSceneLoaded)
            GetRuntimeHooks().sceneUnloaded.Invoke(scene->handle);
    dynamic_array<SceneRecord*> kept(kMemDynamicArray);
    // Only records still loading survive. The GameObjects of the others are merely unlinked here,
    // not destroyed.
    for (SceneRecord* scene : m_Scenes)
    {
        if (scene->loadState == kSceneLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->loadState == kSceneLoaded)
            scene->DestroyLevelManagers();
        FreeRecord(scene);
    }
    m_Scenes = std::move(kept);
    // With no active scene, the next PopSceneBeingIntegrated activates the scene it completes.
    m_ActiveScene = nullptr;
}

// Accepts a GameObject or one of its components. Null, other kinds of object and children of
// another Transform get the warning and false.
bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = nullptr;
    if (object && object->IsDerivedFrom(ClassID(Component)))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    else if (object && object->IsDerivedFrom(ClassID(GameObject)))
        gameObject = static_cast<GameObject*>(object);
    Transform* transform = gameObject ? gameObject->GetTransformPtr() : nullptr;
    if (!gameObject || (transform && transform->GetParent()))
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Remembered by instance ID, so an object destroyed later is noticed and dropped by
    // CollectDontDestroyOnLoadObjects.
    m_KeptObjects.push_back(gameObject->GetInstanceID());
    // Outside the root list, the object is not found by the destruction loop in UnloadScene.
    if (transform)
        RemoveRootFromScene(*transform);
    return true;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(InstanceIDSet& result)
{
    result.clear();
    // A dead entry is overwritten by the last one and i stays put, so the moved entry is examined
    // too. With IDs 5, 8, 9 and 5 gone, the list becomes 9, 8 and index 0 is read again.
    for (size_t i = 0; i < m_KeptObjects.size();)
    {
        Object* object = Object::IDToPointer(m_KeptObjects[i]);
        if (!object || !object->IsDerivedFrom(ClassID(GameObject)))
        {
            m_KeptObjects[i] = m_KeptObjects.back();
            m_KeptObjects.pop_back();
            continue;
        }
        CollectReferencedObjects(object, result);
        ++i;
    }
}

RuntimeSceneManager* GetSceneManagerPtr() { return s_SceneManager; }

void CreateSceneManager()
{
    if (s_SceneManager)
        return;
    s_SceneManager = ORVEX_NEW(RuntimeSceneManager, kMemSceneManager)();
    // Installed once the manager exists, since AddRootHook needs it to find a scene.
    SetHierarchyHooks(&s_SceneHooks);
}

void DestroySceneManager()
{
    if (!s_SceneManager)
        return;
    // Detached first, so the hierarchy no longer calls into a manager that is being deleted.
    SetHierarchyHooks(nullptr);
    ORVEX_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

// ---- resolving a scene to its files ----

bool ResolveSceneLoadInfo(const char* sceneName, int buildIndex, SceneLoadInfo& result)
{
    // Clears what an earlier call left, so a failed lookup returns no stale paths.
    result = SceneLoadInfo();
    const SceneLoadHooks& hooks = *s_LoadHooks;
    const char* name = sceneName ? sceneName : "";
    const int count = hooks.getBuildSceneCount ? hooks.getBuildSceneCount() : 0;
    auto copyBuildScene = [&](int index) {
        result.buildIndex = index;
        const char* path = hooks.getBuildScenePath ? hooks.getBuildScenePath(index) : nullptr;
        result.scenePath = path ? path : "";
        result.sceneFile = FormatString("level%d", index);
    };
    // By name, a loaded bundle wins over the build list and leaves result.buildIndex at -1.
    if (buildIndex == -1)
    {
        const char* bundlePath = hooks.getBundleLevelPath ? hooks.getBundleLevelPath(name) : nullptr;
        if (bundlePath && hooks.isStreamLoaded && hooks.isStreamLoaded(bundlePath))
        {
            result.scenePath = bundlePath;
            result.sceneFile = bundlePath;
            result.sharedAssetsFile = EngineString(bundlePath) + ".sharedAssets";
            return true;
        }
        const int index = hooks.getBuildSceneIndex ? hooks.getBuildSceneIndex(name) : -1;
        if (index >= 0 && index < count)
            copyBuildScene(index);
    }
    else
    {
        // The requested index is reported even when it is out of range, in which case the call
        // fails without logging.
        result.buildIndex = buildIndex;
        if (buildIndex < 0 || buildIndex >= count)
            return false;
        copyBuildScene(buildIndex);
    }
    // Only a name found in neither place gets here with both strings empty, as copyBuildScene
    // always fills sceneFile.
    if (result.scenePath.empty() && result.sceneFile.empty())
    {
        ErrorString(FormatString("Scene '%s' (%d) couldn't be loaded because it has not been added to the build "
                                 "settings or the AssetBundle has not been loaded.\nTo add a scene to the build "
                                 "settings use the menu File->Build Settings...",
                                 name, buildIndex)
                        .c_str());
        return false;
    }
    // Build index 2, for example, gives level2 and sharedassets2.assets.
    result.sharedAssetsFile = FormatString("sharedassets%d.assets", result.buildIndex);
    return true;
}
