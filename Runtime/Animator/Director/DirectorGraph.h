#pragma once
// The graph a director player owns while it plays: the bound roots with their players, the
// graph's own clock and the frame information every walk hands to the playables, and its
// entry in the director manager's time and phase lists. The manager frees it.
#include <cstdint>

#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

class DirectorPlayer;
class Playable;
struct DirectorGraph;

/// Which delta a graph's clock advances by with the frame time.
enum DirectorTimeMode : int32_t
{
    kDirectorTimeModeScaled = 0,
    kDirectorTimeModeGame = 1, ///< scaled as well: the base player's choice
    kDirectorTimeModeUnscaled = 2,
    kDirectorTimeModeManual = 3, ///< never registered with the manager: nothing moves it
};

/// The seven points of the frame where graphs are prepared and players called back.
enum DirectorUpdatePhase : int32_t
{
    kDirectorPhaseFixedUpdate = 0, ///< each fixed step, after the FixedUpdate behaviours; clock on the fixed step
    kDirectorPhasePostFixedStep = 1,
    kDirectorPhaseUpdate = 2,
    kDirectorPhasePreAnimation = 3,
    kDirectorPhasePostAnimation = 4,
    kDirectorPhaseLateUpdate = 5,
    kDirectorPhasePreRender = 6,
    kDirectorPhaseCount = 7,
};

struct DirectorFrameInfo
{
    enum Flags : uint32_t
    {
        kTopologyChanged = 1u << 0, ///< since the last time advance
    };

    uint32_t frameCounter = 0;
    double time = 0.0;
    uint64_t ticks = 0; ///< time x frame rate, kept only with a frame rate
    uint32_t frameRate = 0; ///< 0: none
    double previousTime = 0.0;
    uint64_t previousTicks = 0;
    uint32_t previousFrameRate = 0;
    float timeScale = 1.0f;
    uint8_t parallelSafe = 1;
    uint32_t flags = 0;
    ScriptingObjectPtr userObject = nullptr;
};

struct DirectorBinding
{
    DirectorGraph* graph;
    DirectorPlayer* player;
    int32_t outputPort;
    Playable* root;
    uint64_t lastTopologyHash; ///< read only in the phase binding lists
};

/// For a pass over a list of bindings at index: asks the memory for what the walks of the
/// bindings ahead start on (graph line, root, its connection record, its inputs), each stage
/// reading only the root an earlier one fetched; the walk between two bindings pushes them out
/// of the cache. Reads nothing of the binding at index itself. Always inlined: a call to a
/// function of prefetches alone is taken for one without effect and dropped.
__attribute__((always_inline)) inline void PrefetchBindingsAhead(const DirectorBinding* bindings, size_t index, size_t count)
{
    constexpr size_t kStage = 2;
    if (index + 3 * kStage < count)
    {
        __builtin_prefetch(bindings[index + 3 * kStage].graph);
        __builtin_prefetch(bindings[index + 3 * kStage].root);
    }
    if (index + 2 * kStage < count)
        if (const Playable* root = bindings[index + 2 * kStage].root; IsRealPlayable(root))
            __builtin_prefetch(&root->GetConnections());
    if (index + kStage < count)
        if (const Playable* root = bindings[index + kStage].root; IsRealPlayable(root))
            __builtin_prefetch(InlineEntries(root->GetConnections()));
}

typedef void (*DirectorPhaseCallbackFunc)(dynamic_array<DirectorBinding>& bindings);

/// A player's callback with the bindings of every graph that asked for it in one phase.
struct DirectorPhaseCallback
{
    DirectorPhaseCallbackFunc callback = nullptr;
    dynamic_array<DirectorBinding> bindings;
};

/// What a player asks for: one callback at one phase.
struct DirectorPhaseRequest
{
    DirectorPhaseCallbackFunc callback;
    int32_t phase;
};

/// One walk over a tree, depth first and pre-order, once per path to a shared input. It
/// hashes the topology it meets and notes whether every playable may be prepared on a worker.
struct GraphVisitor
{
    typedef void (*Callback)(DirectorFrameInfo& info, Playable* playable, Playable* parent, void* a, void* b,
                             void* c);

    Callback callback = nullptr;
    uint8_t parallelSafe = 1;
    uint64_t topologyHash = 0;
    uint8_t descendIntoPlaying = 0; ///< set for the prepare walk: playing inputs are walked at any weight

    void Visit(DirectorFrameInfo& info, Playable* playable, Playable* parent, void* a, void* b, void* c,
               float weight);

    /// The prepare walk: PrepareFrame where the accumulated weight is positive.
    static GraphVisitor Prepare();
    /// The process walk: ProcessFrame(b as the output port, info, a as the player, c).
    static GraphVisitor Process();
};

// What every frame's advance and walks read comes first, in one line with the mode beside
// it; the bound lists are read only when binding and unbinding.
struct alignas(64) DirectorGraph
{
    DirectorFrameInfo frameInfo;
    int32_t timeMode = kDirectorTimeModeScaled;
    int32_t updatePhase = kDirectorPhaseUpdate;
    uint8_t registered = 0;
    uint8_t released = 0;
    int32_t userObjectHandle = 0; ///< a strong GC handle on the user object; 0: none
    dynamic_array<DirectorPlayer*> players;
    dynamic_array<Playable*> roots;
    dynamic_array<uint64_t> topologyHashes; ///< each root's hash when it was bound
    dynamic_array<int32_t> outputPorts;

    DirectorGraph() = default;
    ~DirectorGraph();
    DirectorGraph(const DirectorGraph&) = delete;
    DirectorGraph& operator=(const DirectorGraph&) = delete;

    /// Marks the root's output as feeding the player, appends the binding and prepares the
    /// tree once. A null root or player is logged and binds nothing.
    void Bind(Playable* root, DirectorPlayer* player, int32_t outputPort, ScriptingObjectPtr userObject);

    /// One step of the clock; the flags start over. The time scale read is the engine's.
    void AdvanceTime(float delta);
    void AdvanceTime(float delta, float timeScale);
    /// Sets the clock only: the previous values and the playables are left alone.
    void SetTime(double time);
    double GetTime() const { return frameInfo.time; }

    /// Manual mode takes the graph out of the manager's lists first.
    void SetTimeMode(int32_t mode);
    /// Only while the graph is not registered.
    void SetUpdatePhase(int32_t phase);

    void Register();
    void Unregister();
    /// Lets go of the user object and hands the graph to the manager, which frees it.
    void Release();

    /// The prepare walk from a root with this graph's frame information; its topology hash.
    uint64_t PrepareFromRoot(Playable* root);
};

/// A new graph from the director's heap, as a player's Play makes it.
DirectorGraph* NewDirectorGraph();
/// The manager's end of a graph: after its removal has been processed.
void DeleteDirectorGraph(DirectorGraph* graph);
