#include "Runtime/Animator/Director/DirectorGraph.h"

#include <bit>
#include <cstring>
#include <new>

#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Director/DirectorPlayer.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Player/TimeManager.h"

// ---- GraphVisitor -------------------------------------------------------------------------

namespace
{
constexpr uint64_t kTopologyHashFactor = 0x106689D45497FDB5ull;

void PrepareCallback(DirectorFrameInfo& info, Playable* playable, Playable*, void*, void*, void*)
{
    playable->PrepareFrame(info);
}

void ProcessCallback(DirectorFrameInfo& info, Playable* playable, Playable*, void* player, void* port, void* user)
{
    playable->ProcessFrame(int32_t(reinterpret_cast<intptr_t>(port)), info, static_cast<DirectorPlayer*>(player),
                           user);
}

/// Positive by its bit pattern: +0 and -0 fail, a NaN with a clear sign bit passes.
bool HasPositiveBits(float weight)
{
    return std::bit_cast<int32_t>(weight) >= 1;
}
} // namespace

GraphVisitor GraphVisitor::Prepare()
{
    GraphVisitor visitor;
    visitor.callback = &PrepareCallback;
    visitor.descendIntoPlaying = 1;
    return visitor;
}

GraphVisitor GraphVisitor::Process()
{
    GraphVisitor visitor;
    visitor.callback = &ProcessCallback;
    visitor.descendIntoPlaying = 0;
    return visitor;
}

namespace
{
// The walk with its callback known at compile time: the two walks of every frame call it
// inline instead of through the visitor's pointer, and the recursion carries only what
// changes per playable. Without Track the walk leaves the hash and the parallel-safe flag
// alone: the process walk has no use for them. Without AskSafe the playables are not asked
// whether they are parallel-safe: only the binding walk keeps that answer, a frame's prepare
// walk returns the hash alone.
template <bool Track, bool DescendIntoPlaying, class Call, bool AskSafe = Track>
struct Walker
{
    GraphVisitor& visitor;
    DirectorFrameInfo& info;
    void* a;
    void* b;
    void* c;
    Call call;

    void Visit(Playable* playable, Playable* parent, float weight)
    {
        if (!IsRealPlayable(playable))
            return;
        if (Track && !parent)
        {
            visitor.topologyHash = 0;
            visitor.parallelSafe = 1;
        }
        Enter(playable, parent, weight);
    }

    /// A real playable: its own call, then the inputs its weights and their play states
    /// lead to. Null and the player mark are passed over before the call, not in it.
    void Enter(Playable* playable, Playable* parent, float weight)
    {
        if (AskSafe && visitor.parallelSafe && !playable->IsParallelSafe())
            visitor.parallelSafe = 0;
        // The record and its entries are on their way while the playable is called: the
        // entries' line is asked for at once, not after the record has given their address.
        __builtin_prefetch(&playable->GetConnections().inputs);
        __builtin_prefetch(InlineEntries(playable->GetConnections()));
        if (weight > 0.0f)
            call(info, playable, parent, a, b, c);
        // Half the nodes of a tree are leaves: they are left here, before an input walk that
        // would find nothing.
        if (playable->GetInputCount() != 0)
            VisitInputs(playable, weight);
    }

    void VisitInputs(Playable* playable, float weight)
    {
        // The callback may rewire this playable's inputs (a controller builds its mixers
        // while it is prepared): the record is read after it, entry by entry. The inputs'
        // nodes are fetched together: the walk waits on memory, not on work. A lone input's
        // node is read at once anyway.
        if (playable->GetConnections().inputs.size() > 1)
            for (const PlayableInput& input : playable->GetConnections().inputs)
                __builtin_prefetch(input.source);
        for (uint32_t i = 0; i < playable->GetConnections().inputs.size(); ++i)
        {
            const PlayableInput input = playable->GetConnections().inputs[i];
            if (Track)
            {
                const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(input.source)) * kTopologyHashFactor;
                visitor.topologyHash ^= std::rotl(h, int((i + 1) % 64));
            }
            if (!IsRealPlayable(input.source))
                continue;
            // A positive weight is visited whatever the play state: the play state is asked
            // only where it decides, for an input of weight 0 or below.
            if (HasPositiveBits(input.weight) || (DescendIntoPlaying && input.source->GetPlayState() == 1))
                Enter(input.source, playable, input.weight * weight);
        }
    }
};

template <bool Track, class Call>
void Walk(GraphVisitor& visitor, DirectorFrameInfo& info, Playable* playable, Playable* parent, void* a, void* b,
          void* c, float weight, Call call)
{
    if (visitor.descendIntoPlaying)
        Walker<Track, true, Call>{visitor, info, a, b, c, call}.Visit(playable, parent, weight);
    else
        Walker<Track, false, Call>{visitor, info, a, b, c, call}.Visit(playable, parent, weight);
}

struct PrepareCall
{
    void operator()(DirectorFrameInfo& info, Playable* playable, Playable*, void*, void*, void*) const
    {
        playable->PrepareFrame(info);
    }
};

struct ProcessCall
{
    void operator()(DirectorFrameInfo& info, Playable* playable, Playable*, void* player, void* port,
                    void* user) const
    {
        playable->ProcessFrame(int32_t(reinterpret_cast<intptr_t>(port)), info, static_cast<DirectorPlayer*>(player),
                               user);
    }
};
} // namespace

void GraphVisitor::Visit(DirectorFrameInfo& info, Playable* playable, Playable* parent, void* a, void* b, void* c,
                         float weight)
{
    if (callback == &PrepareCallback)
        Walk<true>(*this, info, playable, parent, a, b, c, weight, PrepareCall());
    else if (callback == &ProcessCallback)
        Walk<false>(*this, info, playable, parent, a, b, c, weight, ProcessCall());
    else
        Walk<true>(*this, info, playable, parent, a, b, c, weight, callback);
}

// ---- DirectorGraph ------------------------------------------------------------------------

DirectorGraph* NewDirectorGraph()
{
    return new (MallocWithLabel(sizeof(DirectorGraph), alignof(DirectorGraph), kMemDirector, 0, __FILE__, __LINE__)) DirectorGraph();
}

void DeleteDirectorGraph(DirectorGraph* graph)
{
    graph->~DirectorGraph();
    FreeWithLabel(graph, kMemDirector);
}

DirectorGraph::~DirectorGraph()
{
    if (userObjectHandle)
        FreeScriptingGCHandle(ScriptingGCHandle(userObjectHandle));
}

void DirectorGraph::Bind(Playable* root, DirectorPlayer* player, int32_t outputPort, ScriptingObjectPtr userObject)
{
    if (!root)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (!player)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    // A root that already feeds a playable is reported by the connection and bound anyway.
    Playable::Connect(root, kBoundToPlayer, -1, -1);
    players.push_back(player);
    outputPorts.push_back(outputPort < 0 ? root->GetOutputCount() - 1 : outputPort);
    roots.push_back(root);

    frameInfo.frameCounter = 0;
    if (userObjectHandle)
        FreeScriptingGCHandle(ScriptingGCHandle(userObjectHandle));
    userObjectHandle = userObject ? int32_t(NewScriptingGCHandle(userObject)) : 0;

    GraphVisitor visitor = GraphVisitor::Prepare();
    visitor.Visit(frameInfo, root, nullptr, nullptr, nullptr, nullptr, 1.0f);
    frameInfo.parallelSafe = visitor.parallelSafe;
    topologyHashes.push_back(visitor.topologyHash);
}

void DirectorGraph::AdvanceTime(float delta)
{
    const TimeManager* time = GetTimeManagerPtr();
    AdvanceTime(delta, time ? time->GetTimeScale() : 1.0f);
}

void DirectorGraph::AdvanceTime(float delta, float timeScale)
{
    DirectorFrameInfo& info = frameInfo;
    info.flags = 0;
    info.timeScale = timeScale;
    info.previousTime = info.time;
    info.previousTicks = info.ticks;
    info.previousFrameRate = info.frameRate;
    info.frameCounter++;
    if (info.frameRate == 0)
    {
        info.time += double(delta);
        info.ticks = 0;
        return;
    }
    const double rate = double(info.frameRate);
    info.ticks = uint64_t(double(info.ticks) + double(delta) * rate);
    info.time = double(info.ticks / info.frameRate);
}

void DirectorGraph::SetTime(double time)
{
    frameInfo.time = time;
    frameInfo.ticks = uint64_t(double(frameInfo.frameRate) * time);
}

void DirectorGraph::SetTimeMode(int32_t mode)
{
    if (mode == kDirectorTimeModeManual)
        Unregister();
    timeMode = mode;
}

void DirectorGraph::SetUpdatePhase(int32_t phase)
{
    if (!registered)
        updatePhase = phase;
}

void DirectorGraph::Register()
{
    if (registered)
        return;
    frameInfo.userObject = userObjectHandle ? GetScriptingGCHandleTarget(ScriptingGCHandle(userObjectHandle)) : nullptr;
    if (timeMode != kDirectorTimeModeManual)
        GetDirectorManager().RegisterGraph(this);
    registered = 1;
}

void DirectorGraph::Unregister()
{
    if (!registered)
        return;
    GetDirectorManager().QueueGraphRemoval(this);
    registered = 0;
}

void DirectorGraph::Release()
{
    released = 1;
    if (userObjectHandle)
        FreeScriptingGCHandle(ScriptingGCHandle(userObjectHandle));
    userObjectHandle = 0;
    frameInfo.userObject = nullptr;
    const bool wasRegistered = registered != 0;
    Unregister();
    // A graph taken out of the lists earlier (a later switch to manual mode) would otherwise
    // never reach the manager that frees it; the manager drops a graph queued twice.
    if (!wasRegistered)
        GetDirectorManager().QueueGraphRemoval(this);
}

uint64_t DirectorGraph::PrepareFromRoot(Playable* root)
{
    GraphVisitor visitor = GraphVisitor::Prepare();
    Walker<true, true, PrepareCall, false>{visitor, frameInfo, nullptr, nullptr, nullptr, PrepareCall()}.Visit(
        root, nullptr, 1.0f);
    return visitor.topologyHash;
}
