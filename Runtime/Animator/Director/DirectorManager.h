#pragma once
// The director's global state: the registered graphs in their time lists, the bindings of
// each update phase (those whose walks may run on workers apart from the others) and the
// players' phase callbacks; the script playable classes with their callback sets, the list
// of playables made for script objects, the queues through which graphs are removed and
// playables listed and released from any thread, and the unique IDs of the scripting API.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Animator/Director/DirectorGraph.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Mono/ScriptingTypes.h"

class DirectorPlayer;
class Playable;

/// The four script methods of a playable class, in this order; a null method: not defined.
struct PlayableCallbackSet
{
    enum Hook
    {
        kPrepareFrame,
        kProcessFrame,
        kOnSetTime,
        kOnSetPlayState,
        kHookCount
    };
    struct Entry
    {
        ScriptingMethodPtr method;
        uint8_t flag = 0;
    };
    Entry hooks[kHookCount];
};

class DirectorManager
{
public:
    DirectorManager();
    /// Resets (destroying every script playable) and frees the queues.
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // ---- graphs ----
    /// Enters the graph in its time list and its bindings in its phase's lists and in the
    /// players' phase callbacks. Main thread.
    void RegisterGraph(DirectorGraph* graph);
    /// Takes the graph out of every list; nothing when it is in neither time list.
    void UnregisterGraph(DirectorGraph* graph);
    /// Unregisters at once every frame-time graph that binds this player and no other.
    void RemovePlayer(DirectorPlayer* player);
    /// Any thread; applied at the start of the next phase update.
    void QueueGraphRemoval(DirectorGraph* graph);
    /// Unregisters the queued graphs and frees those that were released. Main thread.
    void ProcessPendingRemovals();

    /// The pool's refill, then every frame-time graph advanced by its mode's delta.
    void AdvanceFrameTime();
    /// Every fixed-time graph advanced by the fixed step.
    void AdvanceFixedTime();
    /// Pending removals and playables, the phase's prepare walks (the parallel-safe ones on
    /// the workers), then the phase's callbacks.
    void UpdatePhase(int phase);
    /// The prepare walk of one binding; a changed topology is flagged and told to the player.
    static void PrepareBinding(DirectorBinding& binding);

    const dynamic_array<DirectorGraph*>& GetFrameTimeGraphs() const { return m_FrameTimeGraphs; }
    const dynamic_array<DirectorGraph*>& GetFixedTimeGraphs() const { return m_FixedTimeGraphs; }
    const dynamic_array<DirectorBinding>& GetParallelBindings(int phase) const { return m_ParallelBindings[phase]; }
    const dynamic_array<DirectorBinding>& GetMainThreadBindings(int phase) const
    {
        return m_MainThreadBindings[phase];
    }
    const std::vector<DirectorPhaseCallback>& GetPhaseCallbacks(int phase) const { return m_PhaseCallbacks[phase]; }

    // ---- script playables ----
    /// 1, 2, 3, ...: an atomic add with barrier, any thread.
    int32_t GenerateUniqueId();

    /// 1-based index of the class's set, -1 when it defines none of the four methods. The
    /// answer is kept per class; open generic classes count as their base.
    int16_t GetCallbackSetIndex(ScriptingClassPtr klass);
    const PlayableCallbackSet& GetCallbackSet(int16_t index) const { return m_CallbackSets[size_t(index - 1)]; }

    /// Any thread; applied by ProcessPendingPlayables.
    void QueuePlayableAdd(Playable* playable);
    /// Clears the managed object's pointer to the playable at once; the node is destroyed at
    /// the next processing point. Any thread.
    void QueuePlayableRelease(Playable* playable);
    /// The script API's release: the same as QueuePlayableRelease.
    void ReleasePlayable(Playable* playable) { QueuePlayableRelease(playable); }
    /// Lists the queued new playables, then destroys the released ones. Main thread.
    void ProcessPendingPlayables();

    /// Forgets every script class and destroys every script playable. Main thread.
    void Reset();

    const dynamic_array<Playable*>& GetScriptPlayables() const { return m_ScriptPlayables; }

private:
    struct QueueNode
    {
        LockFreeNode link;
        void* pointer;
    };
    static void Push(LockFreeStack& queue, void* pointer);
    /// Every graph of the list advanced by its delta, on the workers when there are any.
    static void AdvanceGraphs(dynamic_array<DirectorGraph*>& graphs, float scaledDelta, float unscaledDelta,
                              bool fixedStep);

    dynamic_array<DirectorBinding> m_ParallelBindings[kDirectorPhaseCount];
    dynamic_array<DirectorBinding> m_MainThreadBindings[kDirectorPhaseCount];
    std::vector<DirectorPhaseCallback> m_PhaseCallbacks[kDirectorPhaseCount];
    dynamic_array<DirectorGraph*> m_FrameTimeGraphs;
    dynamic_array<DirectorGraph*> m_FixedTimeGraphs;
    std::map<ScriptingClassPtr, int16_t> m_ClassMap;
    dynamic_array<PlayableCallbackSet> m_CallbackSets;
    dynamic_array<Playable*> m_ScriptPlayables;
    LockFreeStack* m_GraphsToRemove = nullptr;
    LockFreeStack* m_PlayablesToAdd = nullptr;
    LockFreeStack* m_PlayablesToRelease = nullptr;
    std::atomic<int32_t> m_UniqueId{0};
};

/// The global manager, made on first use (engine start-up makes it early so that its loop
/// hooks and reset events are in place before the first frame).
DirectorManager& GetDirectorManager();
/// Installs the director's nine player-loop hooks and reset events (start-up does this once).
void InstallDirectorHooks();
/// The loop's hooks: the frame-time advance, the fixed-time advance of each fixed step and
/// the seven update phases.
void DirectorAdvanceFrameTime();
void DirectorAdvanceFixedTime();
void DirectorUpdatePhase(int phase);
