#pragma once
// One node of a playable tree: inputs with weights, one output, and for script playables the
// managed object it stands for with the script callbacks of its class. Connection records
// come from a pool of five size classes so that rewiring a tree does not allocate in steady
// state.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Mono/ScriptingTypes.h"

class DirectorPlayer;
class Playable;
struct DirectorFrameInfo;

/// The mark of an output that feeds a player; never a real address.
inline Playable* const kBoundToPlayer = reinterpret_cast<Playable*>(uintptr_t(2));

/// Null and the player mark are both "no playable" to every walk over connections.
inline bool IsRealPlayable(const Playable* playable)
{
    return playable != nullptr && playable != kBoundToPlayer;
}

struct PlayableInput
{
    float weight;
    Playable* source; ///< null: an empty port
};
struct PlayableOutput
{
    uint32_t reserved; ///< always 0
    Playable* destination; ///< null, kBoundToPlayer or the playable whose input this feeds
};
static_assert(sizeof(PlayableInput) == 16 && sizeof(PlayableOutput) == 16, "16-byte entries");

struct alignas(16) PlayableConnections
{
    LockFreeNode link; ///< the pool's free-list link while the record is free
    dynamic_array<PlayableInput> inputs;
    dynamic_array<PlayableOutput> outputs;
    int32_t sizeClass; ///< 0..4: room for 4 << sizeClass entries
};
static_assert(offsetof(PlayableConnections, link) == 0, "a free record's first word is its link");
/// The pool puts a record's entries right behind it, on the next 16-byte boundary.
inline constexpr size_t kPlayableEntriesOffset = (sizeof(PlayableConnections) + 15) & ~size_t(15);
/// Where the record's entries are while it is of class 0..4: an address to fetch ahead while
/// the record itself is on its way, never to read (past class 4 they move out).
inline const void* InlineEntries(const PlayableConnections& record)
{
    return reinterpret_cast<const char*>(&record) + kPlayableEntriesOffset;
}

class PlayableConnectionPool
{
public:
    static constexpr int kSizeClassCount = 5;

    PlayableConnectionPool() = default;
    PlayableConnectionPool(const PlayableConnectionPool&) = delete;
    PlayableConnectionPool& operator=(const PlayableConnectionPool&) = delete;
    /// Frees every free record; records still in use belong to their playables.
    ~PlayableConnectionPool();

    /// A record of the class with both arrays empty; creates one (and notes that the pool
    /// ran dry) when the free list is empty. Any thread.
    PlayableConnections* Acquire(int sizeClass);
    void Release(PlayableConnections* record);
    /// The record one class up with the entries copied (the old one released); at class 4 the
    /// same record with both capacities doubled.
    PlayableConnections* Grow(PlayableConnections* record);
    /// Once per frame on the main thread: every class that ran dry gets growth factor times its
    /// population of fresh free records.
    void Refill();

    int GetCreatedCount(int sizeClass) const { return m_Created[sizeClass].load(); }
    int GetInUseCount(int sizeClass) const
    {
        return m_InUse[sizeClass].load() + m_MainInUse[sizeClass].load(std::memory_order_relaxed);
    }
    /// Most free records the main thread keeps to itself in a class; the rest go to the
    /// shared list, so that records the main thread releases for workers reach them.
    static constexpr int32_t kMainThreadKeep = 64;
    bool RanDry() const { return m_RanDry.load() != 0; }

private:
    PlayableConnections* Create(int sizeClass);
    /// The main thread's count change; it is the only writer, so no atomic operation.
    void AddMainInUse(int sizeClass, int32_t delta)
    {
        std::atomic<int32_t>& count = m_MainInUse[sizeClass];
        count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }

    /// The main thread's own free records in front of each shared list. It makes and releases
    /// most playables, and a lock-prefixed operation there costs more than the rest of the
    /// record's round trip; only the main thread touches these lists.
    struct MainThreadFree
    {
        LockFreeNode* top = nullptr;
        int32_t count = 0;
    };

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RanDry{0};
    std::atomic<int32_t> m_Created[kSizeClassCount] = {};
    std::atomic<int32_t> m_InUse[kSizeClassCount] = {};
    std::atomic<int32_t> m_MainInUse[kSizeClassCount] = {}; ///< the main thread's part of the count
    LockFreeStack m_Free[kSizeClassCount];
    MainThreadFree m_MainFree[kSizeClassCount];
};

/// The one pool; made with the director manager.
PlayableConnectionPool& GetPlayableConnectionPool();

/// A count of changes that any thread may make and read, where only whether it moved matters
/// (a reader compares it with a value it read earlier). The main thread, which makes nearly
/// all of them, counts its own apart from the other threads', without a lock-prefixed
/// operation; both parts only grow, so their sum moves whenever either does.
class PlayableChangeCounter
{
public:
    uint64_t Read() const
    {
        return m_Others.load(std::memory_order_acquire) + m_Main.load(std::memory_order_acquire);
    }
    void Bump();

private:
    std::atomic<uint64_t> m_Others{1};
    std::atomic<uint64_t> m_Main{0}; ///< written by the main thread only
};

/// While a batch is open on the calling thread, the change counters a connection change
/// bumps (the connection version, the prepare epoch) are bumped once each, when the outermost
/// batch closes, instead of once a change: their readers only compare a value read earlier
/// with the value now, and a value read before or inside the batch differs from the value
/// after it whenever the batch changed something. A state's start or its promotion makes a
/// dozen changes in a row.
class PlayableChangeBatch
{
public:
    PlayableChangeBatch();
    ~PlayableChangeBatch();
    PlayableChangeBatch(const PlayableChangeBatch&) = delete;
    PlayableChangeBatch& operator=(const PlayableChangeBatch&) = delete;

    /// Adds 1 to the counter now, or once when the outermost batch of this thread closes.
    static void Bump(PlayableChangeCounter& counter);
};

class Playable
{
public:
    /// A native playable (null class) or a script playable of a managed object made for it
    /// without running its constructor.
    explicit Playable(ScriptingClassPtr scriptClass = nullptr);
    /// A script playable for an existing managed object.
    explicit Playable(ScriptingObjectPtr managedObject);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // ---- virtual operations, in slot order ----
    virtual bool IsParallelSafe() const { return m_CallbackSetIndex == -1; }
    virtual void PrepareFrame(const DirectorFrameInfo& info);
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    virtual void SetPlayState(int32_t state)
    {
        m_PlayState = state;
        // A native playable without inputs, as a new leaf is, has no one else to tell.
        if (m_CallbackSetIndex != -1 || !m_Connections->inputs.empty())
            TellPlayState(state);
    }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void VisitInputs(void* a, void* b);
    virtual void ProcessFrame(int32_t outputPort, const DirectorFrameInfo& info, DirectorPlayer* player, void* user);
    virtual void ReleaseScriptObject();
    virtual bool SetInputConnection(Playable* source, int32_t port);
    virtual bool SetOutputConnection(Playable* destination, int32_t port);

    /// The destination's input step, then the source's output step, each only for a real
    /// playable; false when a step that ran failed (a successful input is not undone).
    static bool Connect(Playable* source, Playable* destination, int32_t sourceOutputPort,
                        int32_t destinationInputPort);
    /// Clears one input port and the former source's link back; a bad port is logged.
    static void Disconnect(Playable* playable, int32_t inputPort);
    /// Disconnects every input and starts over on a fresh class-0 record that keeps the
    /// output entries, so the playable can still be connected as a source.
    void ClearInputs();

    // Inline: tree walks call these for every input every frame.
    void SetInputWeight(int32_t port, float weight)
    {
        if (weight >= 0.0f && uint32_t(port) < m_Connections->inputs.size())
            m_Connections->inputs[size_t(port)].weight = weight;
    }
    float GetInputWeight(int32_t port) const
    {
        return uint32_t(port) < m_Connections->inputs.size() ? m_Connections->inputs[size_t(port)].weight : -1.0f;
    }

    /// The input records in port order, for a walk that writes the weights of many ports;
    /// they stay where they are until the connection version moves.
    PlayableInput* GetInputRecords() { return m_Connections->inputs.begin(); }
    /// Moves on every connection change of any playable (a connect, a disconnect, inputs
    /// cleared, a playable destroyed): what a walk resolved of a tree at one version still
    /// stands while the version does.
    static uint64_t GetConnectionVersion() { return s_ConnectionVersion.Read(); }

    int32_t GetInputCount() const { return int32_t(m_Connections->inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(m_Connections->outputs.size()); }
    /// Null outside the ports and for an empty one or the player mark.
    Playable* GetInput(int32_t port) const
    {
        if (uint32_t(port) >= m_Connections->inputs.size())
            return nullptr;
        Playable* source = m_Connections->inputs[size_t(port)].source;
        return IsRealPlayable(source) ? source : nullptr;
    }
    Playable* GetOutput(int32_t port) const;
    /// The managed object; null for native playables, null and the player mark.
    static ScriptingObjectPtr GetScriptObject(const Playable* playable);

    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject; }
    int16_t GetCallbackSetIndex() const { return m_CallbackSetIndex; }
    uint64_t GetGCHandle() const { return m_GCHandle; }
    const PlayableConnections& GetConnections() const { return *m_Connections; }
    /// True for the animation playables: their tree walks test this rather than cast.
    bool IsAnimationPlayable() const { return m_IsAnimationPlayable != 0; }

protected:
    uint8_t m_IsAnimationPlayable = 0;

private:
    static void BumpConnectionVersion() { PlayableChangeBatch::Bump(s_ConnectionVersion); }
    static PlayableChangeCounter s_ConnectionVersion;

    void AttachScriptObject(ScriptingObjectPtr managedObject, ScriptingClassPtr klass);
    /// The set's method for the hook; null without a set or without that method.
    ScriptingMethodPtr GetScriptHook(int hook) const;
    /// SetPlayState's script hook, then the inputs when the hook lets the call go on.
    void TellPlayState(int32_t state);
    /// True when the callback set lets the call go on to the inputs.
    bool CallScriptSetter(int hook, void* argument, int argumentKind);
    /// The frame hooks: the frame's values, and for ProcessFrame the player's user object.
    void CallScriptFrameHook(int hook, const DirectorFrameInfo& info);

    ScriptingObjectPtr m_ManagedObject = nullptr;
    PlayableConnections* m_Connections = nullptr;
    int32_t m_PlayState = 1;
    int16_t m_CallbackSetIndex = -1;
    uint64_t m_GCHandle = 0;
};
