#pragma once
// The preload manager's concrete operations: LoadOperation reads a list of objects on the
// loading thread and hands heavy assets to the main thread for time-sliced integration;
// LoadSceneOperation reads a level and its shared assets and activates the scene;
// UnloadUnusedAssetsOperation closes unused files and runs the unused-asset collection.
#include <string>
#include <unordered_set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Resources/LoadIntegrationQueues.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"

struct SceneRecord;

class LoadOperation : public PreloadManagerOperation
{
public:
    LoadOperation();

    dynamic_array<int>& GetObjectList() { return m_ObjectList; }

    void Perform() override;
    bool IntegrateTimeSliced(int milliseconds) override { return IntegrateQueues(milliseconds); }
    void IntegrateMainThread() override { m_Queues.Reset(); }

    /// The per-object callback on the loading thread; userData is the LoadIntegrationQueues.
    static void OnObjectLoaded(Object* object, void* userData);

protected:
    /// Main thread; true when both queues are empty. Never waits for the loading thread.
    bool IntegrateQueues(int milliseconds);
    /// Loading thread: queues every object read but not yet integrated (each ID once).
    void QueuePendingForIntegration();
    /// A progress record that feeds this operation's progress and the integration queues.
    void InitializeProgress(LoadProgress& progress, float totalCount);

    LoadIntegrationQueues m_Queues;
    dynamic_array<int> m_ObjectList;

private:
    static void OnProgress(Object* object, void* userData);

    std::unordered_set<int> m_Queued; ///< loading thread only
    float m_ThreadProgress = 0.0f;    ///< written by the progress record
};

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(SceneRecord& scene, const char* levelPath, int loadMode, bool mustCompleteNextFrame);

    void Perform() override;
    bool IntegrateTimeSliced(int milliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    bool GetAllowSceneActivation() override { return m_AllowSceneActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_relaxed); }

    SceneRecord& GetScene() const { return m_Scene; }
    int GetLoadMode() const { return m_LoadMode; }

private:
    void UnloadSceneStreams();
    void IntegrateSceneObjects();

    SceneRecord& m_Scene;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int m_BuildIndex;
    int m_SceneHandle;
    AwakeAfterLoadQueue m_AwakeQueue;
    int m_LoadMode;
    std::atomic<bool> m_AllowSceneActivation;
    bool m_IntegratedOnce;
    bool m_MustCompleteNextFrame;
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool managedReferencesCount)
        : m_ManagedReferencesCount(managedReferencesCount)
    {
    }

    void Perform() override;
    void IntegrateMainThread() override;
    bool CanContinueBeforeIntegration() override { return false; }

private:
    bool m_ManagedReferencesCount;
};

/// A new clean-up, already queued, returned with the caller's reference.
UnloadUnusedAssetsOperation* QueueUnloadUnusedAssetsOperation(bool managedReferencesCount);

/// Steps of a level change that belong to modules the loading side does not link; installed
/// by them, skipped while empty.
struct SceneLoadPlayerHooks
{
    void (*hideKeyboard)() = nullptr;
    void (*audioLevelChanged)() = nullptr;
};
void SetSceneLoadPlayerHooks(const SceneLoadPlayerHooks* hooks);

/// Makes the scene manager's loads run through the preload manager (keeps the hooks other
/// areas installed in the scene manager).
void RegisterSceneLoadOperations();
