/*
 * Keeps the registered graphs and the script playables and drives them from the player loop's
 * hooks. The time steps move the graphs' clocks; a phase then prepares its bound trees, the
 * parallel-safe ones on workers and the rest on the calling thread, and runs the players'
 * callbacks once both are done. Registration writes straight into the lists, while graph removals
 * and playable additions and releases wait on lock-free stacks until a phase begins. The
 * connection pool is built before the manager and destroyed after it, since playables take their
 * records from it.
 */
#include "Runtime/Animator/Director/DirectorManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Director/DirectorPlayer.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
DirectorManager* s_Director = nullptr;
PlayableConnectionPool* s_Pool = nullptr;

// The order is that of PlayableCallbackSet::hooks: GetCallbackSetIndex uses one index for both
// arrays.
const char* const kHookNames[PlayableCallbackSet::kHookCount] = {"PrepareFrame", "ProcessFrame", "OnSetTime",
                                                                 "OnSetPlayState"};

void DestroyPlayable(Playable* playable)
{
    playable->ReleaseScriptObject();
    playable->~Playable();
    FreeWithLabel(playable, kMemDirector);
}

// Tests s_Director itself instead of calling GetDirectorManager, which would build a manager just
// to reset it.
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
    // The manager goes first: its destructor still destroys playables, and their connection
    // records belong to the pool.
    s_Director->~DirectorManager();
    FreeWithLabel(s_Director, kMemDirector);
    s_Director = nullptr;
    s_Pool->~PlayableConnectionPool();
    FreeWithLabel(s_Pool, kMemDirector);
    s_Pool = nullptr;
}

InitCleanupRegistrar s_DirectorRegistrar(&CreateDirectorOnStartup, &DestroyDirectorOnCleanup, 0);

// The loop's hooks are called without arguments, so the phase is baked into a separate function
// for each one.
template <int Phase> void RunPhase()
{
    DirectorUpdatePhase(Phase);
}

// One job per graph costs more than the graph's work: the iterations go out in slices.
constexpr int kIterationsPerJob = 32;

struct SlicedFor
{
    JobForEachFunc each;
    void* data;
    int count;
};

// Runs one slice of the loop. With a count of 70, slice 0 covers 0 to 31, slice 1 covers 32 to 63,
// and slice 2 would end at 96 but is cut to 70.
void RunSlice(void* data, unsigned slice)
{
    const SlicedFor& job = *static_cast<const SlicedFor*>(data);
    const int end = std::min(job.count, int(slice + 1) * kIterationsPerJob);
    for (int i = int(slice) * kIterationsPerJob; i < end; ++i)
        job.each(job.data, unsigned(i));
}

/// Starts each(data, i) for every i < count on the workers, in slices; without workers, or
/// for a single slice, runs them here. Finish waits for what was started.
class ParallelFor
{
public:
    // The workers get the address of m_Job, so this object has to stay where it is until Finish
    // returns; that is why it can't be copied and why the destructor waits too.
    ParallelFor(JobForEachFunc each, void* data, int count) : m_Job{each, data, count}
    {
        if (count <= 0)
            return;
        // Rounds up: 32 iterations make one slice and run right here, 33 make two and go to the
        // workers.
        const int slices = (count + kIterationsPerJob - 1) / kIterationsPerJob;
        if (slices > 1 && GetJobQueue())
            ScheduleParallelForJob(m_Handle, &RunSlice, &m_Job, slices);
        else
            for (int i = 0; i < count; ++i)
                each(data, unsigned(i));
    }
    ParallelFor(const ParallelFor&) = delete;
    ParallelFor& operator=(const ParallelFor&) = delete;
    ~ParallelFor() { Finish(); }

    void Finish()
    {
        if (m_Handle.IsValid())
            WaitForJobGroup(m_Handle);
    }

private:
    SlicedFor m_Job;
    JobGroupHandle m_Handle;
};

/// Removes every element equal to value by swapping in the last; true when one was found.
template <class T, class Equal> bool SwapRemoveAll(dynamic_array<T>& list, Equal equal)
{
    bool found = false;
    // The index stays put after a removal, because the element swapped in has not been tested yet.
    // Removing g from {g, a, g} gives {g, a}, then {a}, with i still 0. The order of the list is
    // not kept.
    for (size_t i = 0; i < list.size();)
    {
        if (equal(list[i]))
        {
            list[i] = list.back();
            list.pop_back();
            found = true;
        }
        else
            ++i;
    }
    return found;
}

bool SwapRemoveFirst(dynamic_array<DirectorGraph*>& list, DirectorGraph* graph)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == graph)
        {
            list[i] = list.back();
            list.pop_back();
            return true;
        }
    }
    return false;
}

struct AdvanceJob
{
    DirectorGraph* const* graphs;
    size_t count;
    float scaledDelta;
    float unscaledDelta;
    float timeScale;
    bool fixedStep;
};

// On a fixed step the graph's mode is not looked at. Otherwise an unlisted mode, manual included,
// gets a delta of zero: a graph switched to manual stays in the list until its queued removal is
// processed, and its clock gains nothing in the meantime.
float DeltaOfMode(const AdvanceJob& job, int32_t mode)
{
    if (job.fixedStep)
        return job.scaledDelta;
    switch (mode)
    {
    case kDirectorTimeModeScaled:
    case kDirectorTimeModeGame:
        return job.scaledDelta;
    case kDirectorTimeModeUnscaled:
        return job.unscaledDelta;
    default:
        return 0.0f;
    }
}

void AdvanceOneGraph(void* data, unsigned index)
{
    const AdvanceJob& job = *static_cast<const AdvanceJob*>(data);
    if (index + 4 < job.count)
        __builtin_prefetch(job.graphs[index + 4]); // the graphs are read one line each, one after the other
    DirectorGraph* graph = job.graphs[index];
    // The time scale was read once for the whole pass, so the workers don't ask the time manager
    // for it.
    graph->AdvanceTime(DeltaOfMode(job, graph->timeMode), job.timeScale);
}

struct BindingList
{
    DirectorBinding* bindings;
    size_t count;
};

void PrepareOneBinding(void* data, unsigned index)
{
    const BindingList& list = *static_cast<const BindingList*>(data);
    PrefetchBindingsAhead(list.bindings, index, list.count);
    DirectorManager::PrepareBinding(list.bindings[index]);
}
} // namespace

PlayableConnectionPool& GetPlayableConnectionPool()
{
    // Tests the pool, not the manager: the pool is set before the manager's constructor runs, so a
    // request made during that construction finds it instead of recursing.
    if (!s_Pool)
        GetDirectorManager();
    return *s_Pool;
}

// Builds both objects on first use. Neither the test nor the creation is synchronized, so the
// first call must not race with another; the startup callback makes one.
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
    hooks.directorFixedStepBegin = &DirectorAdvanceFixedTime;
    // The template arguments are DirectorUpdatePhase values and have to stay in step with that
    // enum.
    hooks.directorFixedUpdate = &RunPhase<0>;
    hooks.directorPostFixedStep = &RunPhase<1>;
    hooks.directorUpdate = &RunPhase<2>;
    hooks.directorPreAnimation = &RunPhase<3>;
    hooks.directorPostAnimation = &RunPhase<4>;
    hooks.directorLateUpdate = &RunPhase<5>;
    hooks.directorPreRender = &RunPhase<6>;
    RuntimeHooks& events = GetRuntimeHooks();
    // The hooks above are plain assignments, but these events collect callbacks: unregistering
    // first keeps a repeated install from adding ResetDirector twice.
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
    GetDirectorManager().AdvanceFrameTime();
}

void DirectorAdvanceFixedTime()
{
    GetDirectorManager().AdvanceFixedTime();
}

void DirectorUpdatePhase(int phase)
{
    GetDirectorManager().UpdatePhase(phase);
}

// ---- DirectorManager ----------------------------------------------------------------------

DirectorManager::DirectorManager()
    : m_GraphsToRemove(CreateLockFreeStack()), m_PlayablesToAdd(CreateLockFreeStack()),
      m_PlayablesToRelease(CreateLockFreeStack())
{
}

DirectorManager::~DirectorManager()
{
    // The three passes also free the queue nodes, which Push allocates one by one, so they come
    // before the stacks are destroyed.
    ProcessPendingRemovals();
    Reset();
    ProcessPendingPlayables();
    DestroyLockFreeStack(m_GraphsToRemove);
    DestroyLockFreeStack(m_PlayablesToAdd);
    DestroyLockFreeStack(m_PlayablesToRelease);
}

int32_t DirectorManager::GenerateUniqueId()
{
    // fetch_add returns the value before the addition: with 41 stored, the caller gets 42 and 42
    // is stored. Being atomic, it gives two threads different ids.
    return m_UniqueId.fetch_add(1, std::memory_order_seq_cst) + 1;
}

// Returns a one-based position in m_CallbackSets, or -1 for a class without hooks: the first set
// stored is index 1 and sits at element 0. The result has to fit in 16 bits.
int16_t DirectorManager::GetCallbackSetIndex(ScriptingClassPtr klass)
{
    auto found = m_ClassMap.find(klass);
    if (found != m_ClassMap.end())
        return found->second;
    const ScriptingClassPtr playableBase = GetCommonScriptingClasses().playable;
    const ScriptingClassPtr key = SkipGenericDefinitionClasses(klass, playableBase);
    // Results are stored under this key, not under the class passed in, so a class whose key
    // differs misses the first lookup and is found here.
    found = m_ClassMap.find(key);
    if (found != m_ClassMap.end())
        return found->second;

    PlayableCallbackSet set;
    bool any = false;
    for (int hook = 0; hook < PlayableCallbackSet::kHookCount; ++hook)
    {
        set.hooks[hook].method = FindScriptingMethodBelowClass(kHookNames[hook], key, playableBase);
        any = any || !set.hooks[hook].method.IsNull();
    }
    if (!any)
    {
        // The miss is remembered too, so the methods of a class without hooks are not searched for
        // again until Reset clears the map.
        m_ClassMap[key] = -1;
        return -1;
    }
    m_CallbackSets.push_back(set);
    const int16_t index = int16_t(m_CallbackSets.size());
    m_ClassMap[key] = index;
    return index;
}

// The node made here is freed by whichever processing pass pops it.
void DirectorManager::Push(LockFreeStack& queue, void* pointer)
{
    QueueNode* node = new (MallocWithLabel(sizeof(QueueNode), 16, kMemDirector, 0, __FILE__, __LINE__)) QueueNode();
    node->pointer = pointer;
    queue.Push(&node->link);
}

void DirectorManager::QueuePlayableAdd(Playable* playable)
{
    Push(*m_PlayablesToAdd, playable);
}

void DirectorManager::QueuePlayableRelease(Playable* playable)
{
    // The link is cut now although the node is destroyed later, so a managed call made in between
    // finds no node instead of one waiting for destruction.
    if (ScriptingObjectPtr managed = playable->GetManagedObject())
    {
        // The managed object's first field is its native pointer.
        *reinterpret_cast<Playable**>(reinterpret_cast<char*>(managed) + 16) = nullptr;
    }
    Push(*m_PlayablesToRelease, playable);
}

// Additions are applied before releases. A playable queued on both stacks would otherwise be
// destroyed first and then listed as a dangling pointer.
void DirectorManager::ProcessPendingPlayables()
{
    // The stacks give the last pushed first; listing order does not matter to anyone.
    while (LockFreeNode* node = m_PlayablesToAdd->Pop())
    {
        // The cast from the link back to its node relies on link sitting at the very start of
        // QueueNode.
        QueueNode* queued = reinterpret_cast<QueueNode*>(node);
        m_ScriptPlayables.push_back(static_cast<Playable*>(queued->pointer));
        FreeWithLabel(queued, kMemDirector);
    }
    while (LockFreeNode* node = m_PlayablesToRelease->Pop())
    {
        QueueNode* queued = reinterpret_cast<QueueNode*>(node);
        Playable* playable = static_cast<Playable*>(queued->pointer);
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
        // Runs whether or not the search found it: a playable that was not listed is destroyed as
        // well.
        DestroyPlayable(playable);
    }
}

void DirectorManager::Reset()
{
    // The map holds positions in m_CallbackSets, so the two are cleared together.
    m_ClassMap.clear();
    m_CallbackSets.clear();
    // Apply what is queued first: a playable released but not yet destroyed would otherwise
    // be queued a second time below and destroyed twice; one not yet listed would be missed.
    ProcessPendingPlayables();
    // The loop walks a copy, so it does not depend on the member list staying unchanged while
    // releases are queued.
    const dynamic_array<Playable*> listed(m_ScriptPlayables);
    for (Playable* playable : listed)
        QueuePlayableRelease(playable);
    ProcessPendingPlayables();
}

// ---- graphs --------------------------------------------------------------------------------

void DirectorManager::RegisterGraph(DirectorGraph* graph)
{
    const int phase = graph->updatePhase;
    if (phase < 0 || phase >= kDirectorPhaseCount)
    {
        // No phase would ever prepare or process it: it keeps only its clock.
        m_FrameTimeGraphs.push_back(graph);
        return;
    }
    (phase == kDirectorPhaseFixedUpdate ? m_FixedTimeGraphs : m_FrameTimeGraphs).push_back(graph);
    // The list is chosen once, from the flag as it stands at registration; a later change of the
    // flag does not move the bindings.
    dynamic_array<DirectorBinding>& bindings =
        graph->frameInfo.parallelSafe ? m_ParallelBindings[phase] : m_MainThreadBindings[phase];
    dynamic_array<DirectorPhaseRequest> requests(kMemTempAlloc);
    for (size_t i = 0; i < graph->players.size(); ++i)
    {
        DirectorPlayer* player = graph->players[i];
        // The hash taken by Bind becomes the starting value, so the first prepare reports a
        // topology change only if the tree has changed since it was bound.
        bindings.push_back(DirectorBinding{graph, player, graph->outputPorts[i], graph->roots[i],
                                           graph->topologyHashes[i]});
        requests.clear();
        player->CollectPhaseCallbacks(requests);
        for (const DirectorPhaseRequest& request : requests)
        {
            // A request for a phase that doesn't exist, or without a callback, is dropped.
            if (request.phase < 0 || request.phase >= kDirectorPhaseCount || !request.callback)
                continue;
            // Bindings are grouped by callback function: two players asking for the same function
            // in the same phase share one element, and it is called once with both bindings. The
            // phase asked for may differ from the graph's own.
            std::vector<DirectorPhaseCallback>& callbacks = m_PhaseCallbacks[request.phase];
            DirectorPhaseCallback* element = nullptr;
            for (DirectorPhaseCallback& candidate : callbacks)
                if (candidate.callback == request.callback)
                    element = &candidate;
            if (!element)
            {
                callbacks.emplace_back();
                // The pointer is taken after the append, which may move the vector's elements.
                element = &callbacks.back();
                element->callback = request.callback;
            }
            element->bindings.push_back(
                DirectorBinding{graph, player, graph->outputPorts[i], graph->roots[i], 0});
        }
    }
}

void DirectorManager::UnregisterGraph(DirectorGraph* graph)
{
    const bool inFrameTime = SwapRemoveFirst(m_FrameTimeGraphs, graph);
    const bool inFixedTime = SwapRemoveFirst(m_FixedTimeGraphs, graph);
    // Registration puts a graph in one of the time lists, so a graph found in neither has no
    // bindings left to search for.
    if (!inFrameTime && !inFixedTime)
        return;
    const auto ofGraph = [graph](const DirectorBinding& binding) { return binding.graph == graph; };
    // Only this phase's lists are searched, so updatePhase must still be what it was at
    // registration.
    const int phase = graph->updatePhase;
    if (phase >= 0 && phase < kDirectorPhaseCount)
    {
        SwapRemoveAll(m_ParallelBindings[phase], ofGraph);
        SwapRemoveAll(m_MainThreadBindings[phase], ofGraph);
    }
    // Callbacks may have been asked for at other phases, so all are searched. An element stays
    // even when its bindings run out, so callbacks must accept an empty list.
    for (std::vector<DirectorPhaseCallback>& callbacks : m_PhaseCallbacks)
        for (DirectorPhaseCallback& element : callbacks)
            SwapRemoveAll(element.bindings, ofGraph);
}

// Takes out frame-time graphs whose players are all this one: {P, P} goes for P, {P, Q} stays. The
// graphs are not deleted here; when a removal is processed later, UnregisterGraph returns early
// and a released graph is still freed.
void DirectorManager::RemovePlayer(DirectorPlayer* player)
{
    // Collected first, because UnregisterGraph swaps elements within the list being walked.
    dynamic_array<DirectorGraph*> bound(kMemTempAlloc);
    for (DirectorGraph* graph : m_FrameTimeGraphs)
    {
        bool binds = false, bindsOther = false;
        for (DirectorPlayer* p : graph->players)
            (p == player ? binds : bindsOther) = true;
        if (binds && !bindsOther)
            bound.push_back(graph);
    }
    for (DirectorGraph* graph : bound)
        UnregisterGraph(graph);
}

void DirectorManager::QueueGraphRemoval(DirectorGraph* graph)
{
    Push(*m_GraphsToRemove, graph);
}

void DirectorManager::ProcessPendingRemovals()
{
    dynamic_array<DirectorGraph*> queued(kMemTempAlloc);
    while (LockFreeNode* node = m_GraphsToRemove->Pop())
    {
        QueueNode* entry = reinterpret_cast<QueueNode*>(node);
        queued.push_back(static_cast<DirectorGraph*>(entry->pointer));
        FreeWithLabel(entry, kMemDirector);
    }
    // A graph may be queued twice (unregistered, then released): it is handled once.
    std::sort(queued.begin(), queued.end());
    DirectorGraph** end = std::unique(queued.begin(), queued.end());
    for (DirectorGraph** it = queued.begin(); it != end; ++it)
    {
        // Unlisted before it is freed, since the lists hold plain pointers. A graph that was not
        // released is kept and may be registered again.
        UnregisterGraph(*it);
        if ((*it)->released)
            DeleteDirectorGraph(*it);
    }
}

void DirectorManager::AdvanceGraphs(dynamic_array<DirectorGraph*>& graphs, float scaledDelta, float unscaledDelta,
                                    bool fixedStep)
{
    const TimeManager* time = GetTimeManagerPtr();
    AdvanceJob job{graphs.data(), graphs.size(), scaledDelta, unscaledDelta, time ? time->GetTimeScale() : 1.0f, fixedStep};
    // job lives on this stack frame, so the wait must end before the function returns.
    ParallelFor(&AdvanceOneGraph, &job, int(graphs.size())).Finish();
}

void DirectorManager::AdvanceFrameTime()
{
    // Comes before the early return, so the pool is refilled even when no graph is registered.
    GetPlayableConnectionPool().Refill();
    if (m_FrameTimeGraphs.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float scaled = time ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time ? float(time->GetUnscaledDeltaTime()) : 0.0f;
    AdvanceGraphs(m_FrameTimeGraphs, scaled, unscaled, false);
}

void DirectorManager::AdvanceFixedTime()
{
    if (m_FixedTimeGraphs.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float step = time ? time->GetFixedDeltaTime() : 0.0f;
    AdvanceGraphs(m_FixedTimeGraphs, step, step, true);
}

void DirectorManager::UpdatePhase(int phase)
{
    // Pending changes are applied before any walk starts, while no prepare job is using the lists.
    // This happens even for a phase out of range.
    ProcessPendingRemovals();
    ProcessPendingPlayables();
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    dynamic_array<DirectorBinding>& parallel = m_ParallelBindings[phase];
    {
        // Holds a raw pointer into the list, so the list must not grow or shrink until Finish
        // returns.
        BindingList list{parallel.data(), parallel.size()};
        ParallelFor prepares(&PrepareOneBinding, &list, int(parallel.size()));
        dynamic_array<DirectorBinding>& mainThread = m_MainThreadBindings[phase];
        for (size_t i = 0; i < mainThread.size(); ++i)
        {
            PrefetchBindingsAhead(mainThread.data(), i, mainThread.size());
            PrepareBinding(mainThread[i]);
        }
        // The callbacks below may read what the prepares wrote, so the workers have to be done
        // first.
        prepares.Finish();
    }

    std::vector<DirectorPhaseCallback>& callbacks = m_PhaseCallbacks[phase];
    for (size_t i = 0; i < callbacks.size(); ++i)
        callbacks[i].callback(callbacks[i].bindings);
}

// For parallel bindings this runs on a worker, and so does the player's OnGraphTopologyChanged.
void DirectorManager::PrepareBinding(DirectorBinding& binding)
{
    DirectorGraph& graph = *binding.graph;
    const uint64_t hash = graph.PrepareFromRoot(binding.root);
    if (hash == binding.lastTopologyHash)
        return;
    // Set before the call, so the player sees it in the frame info it is handed; the graph's next
    // time advance clears it.
    graph.frameInfo.flags |= DirectorFrameInfo::kTopologyChanged;
    binding.player->OnGraphTopologyChanged(graph.frameInfo, binding.root, binding.outputPort);
    binding.lastTopologyHash = hash;
}
