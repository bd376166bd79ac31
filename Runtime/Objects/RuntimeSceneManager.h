#pragma once
// The scenes of the running game: for each its path, name, shared-assets file, build index,
// load state, level managers and root Transforms. Starts scene loads (carried out by the
// preload side through SceneLoadHooks), creates empty scenes, decides the active scene and
// thereby the current level managers, unloads and merges scenes, and keeps the GameObjects
// marked DontDestroyOnLoad out of a single-mode teardown. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/CollectReferencedObjects.h"

class AwakeAfterLoadQueue;

enum SceneLoadState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
};

enum SceneLoadMode : int32_t
{
    kLoadSceneSingle = 0,
    kLoadSceneAdditive = 1,
    kLoadSceneFirstLevel = 2,
};

struct SceneRecord
{
    static constexpr int kLevelManagerCount = 4; ///< ManagerContext indices 23 to 26

    int32_t handle = 0;
    EngineString path;
    EngineString name;
    EngineString sharedAssetsPath;
    int32_t buildIndex = -1;
    int32_t loadState = kSceneNotLoaded;
    int32_t levelManagers[kLevelManagerCount] = {};
    Transform::SceneRootNode roots; ///< sentinel of the circular list of root Transforms

    SceneRecord();
    bool HasRoots() const { return roots.next != &roots; }
    Transform* GetFirstRoot() const { return HasRoots() ? roots.next->owner : nullptr; }
    int GetRootCount() const;

    /// Appends the Transform when it is in no root list.
    void AddRootTransform(Transform& transform);
    /// Takes the managers found in the scene's data and creates the missing ones.
    void LoadLevelManagers(const AwakeAfterLoadQueue* loadedObjects);
    void ActivateLevelManagers();
    void DestroyLevelManagers();
};

/// Unlinks a root Transform from its scene's root list.
void RemoveRootFromScene(Transform& transform);

struct SceneLoadInfo
{
    EngineString scenePath;
    EngineString sceneFile;
    EngineString sharedAssetsFile;
    int32_t buildIndex = -1;
};

/// What scene loading asks of the build settings, the asset-bundle registry and the preload
/// manager; installed by those when they start.
struct SceneLoadHooks
{
    /// Build-settings scene list.
    int (*getBuildSceneCount)() = nullptr;
    const char* (*getBuildScenePath)(int index) = nullptr;
    /// Index of a scene by name, -1 when not listed.
    int (*getBuildSceneIndex)(const char* name) = nullptr;
    /// Scene path of a loaded asset bundle holding a scene of that name; null when none.
    const char* (*getBundleLevelPath)(const char* name) = nullptr;
    /// The path is a stream the persistent manager has loaded.
    bool (*isStreamLoaded)(const char* path) = nullptr;

    /// Queues a load operation for the record (retained by the queue) and returns it with the
    /// caller's reference.
    void* (*queueLoadSceneOperation)(SceneRecord& record, const char* sceneFile, int loadMode,
                                     bool mustCompleteNextFrame) = nullptr;
    /// Queues an unused-asset clean-up; the caller keeps no reference.
    void (*queueUnloadUnusedAssets)() = nullptr;
    /// Returns when every queued operation has completed.
    void (*waitForQueuedOperations)() = nullptr;
    void (*releaseOperation)(void* operation) = nullptr;
};

void SetSceneLoadHooks(const SceneLoadHooks* hooks);
/// The installed hooks, so that an area can add its own entries to those of the others.
const SceneLoadHooks& GetSceneLoadHooks();

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();

    virtual SceneRecord* GetSceneByHandle(int handle) const;
    virtual bool MergeScenes(SceneRecord& source, SceneRecord& destination);

    void* LoadSceneAsync(const char* scenePath, const char* sceneFile, const char* sharedAssetsFile, int buildIndex,
                         int loadMode, bool mustCompleteNextFrame, SceneRecord*& record);
    SceneRecord* LoadScene(const char* scenePath, const char* sceneFile, const char* sharedAssetsFile, int buildIndex,
                           int loadMode);
    SceneRecord& CreateScene();
    SceneRecord& CreateAndActivateScene();

    bool SetActiveScene(SceneRecord& scene);
    /// The active scene, else the scene being integrated, else null.
    SceneRecord* GetActiveScene() const;

    void PushSceneBeingIntegrated(SceneRecord& scene);
    void PopSceneBeingIntegrated();
    SceneRecord* GetSceneBeingIntegrated() const;

    bool UnloadScene(SceneRecord& scene);
    bool UnloadAndRemoveScene(SceneRecord& scene);
    void UnloadAllLoadedScenes();

    bool DontDestroyOnLoad(Object* object);
    void CollectDontDestroyOnLoadObjects(InstanceIDSet& result);
    dynamic_array<int>& GetDontDestroyOnLoadObjects() { return m_KeptObjects; }

    int GetSceneCount() const { return int(m_Scenes.size()); }
    SceneRecord& GetSceneAt(int index) const { return *m_Scenes[size_t(index)]; }
    int GetLoadedSceneCount() const;

private:
    SceneRecord& NewRecord();
    bool Contains(const SceneRecord& scene) const;
    void FreeRecord(SceneRecord* scene);

    dynamic_array<SceneRecord*> m_Scenes;
    SceneRecord* m_ActiveScene;
    dynamic_array<SceneRecord*> m_Integrating;
    dynamic_array<int> m_KeptObjects;
};

/// The global manager; null before start-up and after clean-up.
RuntimeSceneManager* GetSceneManagerPtr();
inline RuntimeSceneManager& GetSceneManager() { return *GetSceneManagerPtr(); }
/// Creates the manager and links the hierarchy's root lists to it (the start-up registry does).
void CreateSceneManager();
void DestroySceneManager();

/// The files to load for a scene by name (buildIndex -1) or by build index.
bool ResolveSceneLoadInfo(const char* sceneName, int buildIndex, SceneLoadInfo& result);
