#pragma once
// The director's global state: the script playable classes with their callback sets, the
// list of playables made for script objects, the queues through which playables are listed
// and released from any thread, and the unique IDs of the scripting API. Graphs, their
// walks and the per-phase bindings build on it.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Mono/ScriptingTypes.h"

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
        Playable* playable;
    };
    static void Push(LockFreeStack& queue, Playable* playable);

    std::map<ScriptingClassPtr, int16_t> m_ClassMap;
    dynamic_array<PlayableCallbackSet> m_CallbackSets;
    dynamic_array<Playable*> m_ScriptPlayables;
    LockFreeStack* m_PlayablesToAdd = nullptr;
    LockFreeStack* m_PlayablesToRelease = nullptr;
    std::atomic<int32_t> m_UniqueId{0};
};

/// The global manager, made on first use (engine start-up makes it early so that its loop
/// hooks and reset events are in place before the first frame).
DirectorManager& GetDirectorManager();
/// Installs the director's player-loop hooks and reset events (start-up does this once).
void InstallDirectorHooks();
/// The loop's frame-time step: the connection pool's refill.
void DirectorAdvanceFrameTime();
/// Each of the seven update phases: the pending playables first.
void DirectorUpdatePhase(int phase);
