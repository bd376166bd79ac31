#include "Runtime/Animator/Director/DirectorManager.h"

#include <new>

#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
DirectorManager* s_Director = nullptr;
PlayableConnectionPool* s_Pool = nullptr;

const char* const kHookNames[PlayableCallbackSet::kHookCount] = {"PrepareFrame", "ProcessFrame", "OnSetTime",
                                                                 "OnSetPlayState"};

void DestroyPlayable(Playable* playable)
{
    playable->ReleaseScriptObject();
    playable->~Playable();
    FreeWithLabel(playable, kMemDirector);
}

void ResetDirector()
{
    if (s_Director)
        s_Director->Reset();
}

void CreateDirectorOnStartup(void*)
{
    GetDirectorManager();
    InstallDirectorHooks();
}

void DestroyDirectorOnCleanup(void*)
{
    if (!s_Director)
        return;
    s_Director->~DirectorManager();
    FreeWithLabel(s_Director, kMemDirector);
    s_Director = nullptr;
    s_Pool->~PlayableConnectionPool();
    FreeWithLabel(s_Pool, kMemDirector);
    s_Pool = nullptr;
}

InitCleanupRegistrar s_DirectorRegistrar(&CreateDirectorOnStartup, &DestroyDirectorOnCleanup, 0);

template <int Phase> void RunPhase()
{
    DirectorUpdatePhase(Phase);
}
} // namespace

PlayableConnectionPool& GetPlayableConnectionPool()
{
    if (!s_Pool)
        GetDirectorManager();
    return *s_Pool;
}

DirectorManager& GetDirectorManager()
{
    if (!s_Director)
    {
        // The pool first: the manager's playables take their records from it.
        s_Pool = new (MallocWithLabel(sizeof(PlayableConnectionPool), 16, kMemDirector, 0, __FILE__, __LINE__))
            PlayableConnectionPool();
        s_Director = new (MallocWithLabel(sizeof(DirectorManager), 16, kMemDirector, 0, __FILE__, __LINE__))
            DirectorManager();
    }
    return *s_Director;
}

void InstallDirectorHooks()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.directorPreFixedLoop = &DirectorAdvanceFrameTime;
    hooks.directorFixedUpdate = &RunPhase<0>;
    hooks.directorPostFixedStep = &RunPhase<1>;
    hooks.directorUpdate = &RunPhase<2>;
    hooks.directorPreAnimation = &RunPhase<3>;
    hooks.directorPostAnimation = &RunPhase<4>;
    hooks.directorLateUpdate = &RunPhase<5>;
    hooks.directorPreRender = &RunPhase<6>;
    RuntimeHooks& events = GetRuntimeHooks();
    events.previousLevelUnloaded.Unregister(&ResetDirector);
    events.previousLevelUnloaded.Register(&ResetDirector);
    events.exitPlayMode.Unregister(&ResetDirector);
    events.exitPlayMode.Register(&ResetDirector);
    // The registry's clean-up runs after the scripting runtime is gone: script playables let
    // go of their managed objects while it is still up.
    events.playerCleanup.Unregister(&ResetDirector);
    events.playerCleanup.Register(&ResetDirector);
}

void DirectorAdvanceFrameTime()
{
    GetPlayableConnectionPool().Refill();
}

void DirectorUpdatePhase(int)
{
    GetDirectorManager().ProcessPendingPlayables();
}

// ---- DirectorManager ----------------------------------------------------------------------

DirectorManager::DirectorManager()
    : m_PlayablesToAdd(CreateLockFreeStack()), m_PlayablesToRelease(CreateLockFreeStack())
{
}

DirectorManager::~DirectorManager()
{
    Reset();
    ProcessPendingPlayables();
    DestroyLockFreeStack(m_PlayablesToAdd);
    DestroyLockFreeStack(m_PlayablesToRelease);
}

int32_t DirectorManager::GenerateUniqueId()
{
    return m_UniqueId.fetch_add(1, std::memory_order_seq_cst) + 1;
}

int16_t DirectorManager::GetCallbackSetIndex(ScriptingClassPtr klass)
{
    auto found = m_ClassMap.find(klass);
    if (found != m_ClassMap.end())
        return found->second;
    const ScriptingClassPtr playableBase = GetCommonScriptingClasses().playable;
    ScriptingClassPtr key = klass;
    while (key && key != playableBase && IsScriptingClassGenericDefinition(key))
        key = GetScriptingClassParent(key);
    found = m_ClassMap.find(key);
    if (found != m_ClassMap.end())
        return found->second;

    PlayableCallbackSet set;
    bool any = false;
    for (int hook = 0; hook < PlayableCallbackSet::kHookCount; ++hook)
    {
        for (ScriptingClassPtr c = key; c && c != playableBase; c = GetScriptingClassParent(c))
        {
            const ScriptingMethodPtr method =
                FindScriptingMethodInHierarchy(c, kHookNames[hook], -1, kScriptingMethodThisClassOnly);
            if (!method.IsNull())
            {
                set.hooks[hook].method = method;
                any = true;
                break;
            }
        }
    }
    if (!any)
    {
        m_ClassMap[key] = -1;
        return -1;
    }
    m_CallbackSets.push_back(set);
    const int16_t index = int16_t(m_CallbackSets.size());
    m_ClassMap[key] = index;
    return index;
}

void DirectorManager::Push(LockFreeStack& queue, Playable* playable)
{
    QueueNode* node = new (MallocWithLabel(sizeof(QueueNode), 16, kMemDirector, 0, __FILE__, __LINE__)) QueueNode();
    node->playable = playable;
    queue.Push(&node->link);
}

void DirectorManager::QueuePlayableAdd(Playable* playable)
{
    Push(*m_PlayablesToAdd, playable);
}

void DirectorManager::QueuePlayableRelease(Playable* playable)
{
    if (ScriptingObjectPtr managed = playable->GetManagedObject())
    {
        // The managed object's first field is its native pointer.
        *reinterpret_cast<Playable**>(reinterpret_cast<char*>(managed) + 16) = nullptr;
    }
    Push(*m_PlayablesToRelease, playable);
}

void DirectorManager::ProcessPendingPlayables()
{
    // The stacks give the last pushed first; listing order does not matter to anyone.
    while (LockFreeNode* node = m_PlayablesToAdd->Pop())
    {
        QueueNode* queued = reinterpret_cast<QueueNode*>(node);
        m_ScriptPlayables.push_back(queued->playable);
        FreeWithLabel(queued, kMemDirector);
    }
    while (LockFreeNode* node = m_PlayablesToRelease->Pop())
    {
        QueueNode* queued = reinterpret_cast<QueueNode*>(node);
        Playable* playable = queued->playable;
        FreeWithLabel(queued, kMemDirector);
        for (size_t i = 0; i < m_ScriptPlayables.size(); ++i)
        {
            if (m_ScriptPlayables[i] == playable)
            {
                m_ScriptPlayables[i] = m_ScriptPlayables.back();
                m_ScriptPlayables.pop_back();
                break;
            }
        }
        DestroyPlayable(playable);
    }
}

void DirectorManager::Reset()
{
    m_ClassMap.clear();
    m_CallbackSets.clear();
    // Apply what is queued first: a playable released but not yet destroyed would otherwise
    // be queued a second time below and destroyed twice; one not yet listed would be missed.
    ProcessPendingPlayables();
    const dynamic_array<Playable*> listed(m_ScriptPlayables);
    for (Playable* playable : listed)
        QueuePlayableRelease(playable);
    ProcessPendingPlayables();
}

void ReleaseDirectorGraph(DirectorGraph* graph)
{
    if (!graph)
        return;
    graph->released = true;
    graph->~DirectorGraph();
    FreeWithLabel(graph, kMemDirector);
}
