// One frame of the director over 1,000 graphs of 8 native playables (a root with three
// inputs, each with one input of its own, one of them with a second): the frame-time
// advance and one phase's prepare and process walks, beside a hand-written recursive walk
// over the same kind of trees with one virtual no-op per node and walk. Without a job system
// both run on this thread. The label carries the calls counted, so a faster build is also
// shown to walk every node.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Tests/DirectorTestPlayer.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
constexpr int kGraphs = 1000;
constexpr int kNodesPerGraph = 8;

/// Each node counts its own calls: a node is walked by one thread at a time.
class CountingPlayable : public Playable
{
public:
    void PrepareFrame(const DirectorFrameInfo&) override { ++calls; }
    void ProcessFrame(int32_t, const DirectorFrameInfo&, DirectorPlayer*, void*) override { ++calls; }
    int64_t calls = 0;
};

/// root <- a <- a1, root <- b <- b1, root <- c <- c1 and c <- c2.
struct Forest
{
    Forest()
    {
        for (int g = 0; g < kGraphs; ++g)
        {
            Playable* n[kNodesPerGraph];
            for (Playable*& node : n)
            {
                nodes.push_back(std::make_unique<CountingPlayable>());
                node = nodes.back().get();
            }
            for (int i = 1; i <= 3; ++i)
                Playable::Connect(n[i], n[0], -1, -1);
            Playable::Connect(n[4], n[1], -1, -1);
            Playable::Connect(n[5], n[2], -1, -1);
            Playable::Connect(n[6], n[3], -1, -1);
            Playable::Connect(n[7], n[3], -1, -1);
            roots.push_back(n[0]);
        }
    }
    int64_t Calls() const
    {
        int64_t calls = 0;
        for (const auto& node : nodes)
            calls += node->calls;
        return calls;
    }
    std::vector<std::unique_ptr<CountingPlayable>> nodes;
    std::vector<Playable*> roots;
};

void SetLabel(benchmark::State& state, int64_t calls)
{
    char label[48];
    std::snprintf(label, sizeof(label), "calls/frame=%lld",
                  static_cast<long long>(state.iterations() ? calls / int64_t(state.iterations()) : 0));
    state.SetLabel(label);
}
} // namespace

static void BM_DirectorPhaseWalks(benchmark::State& state)
{
    Forest forest;
    std::vector<TestDirectorPlayer*> players;
    for (Playable* root : forest.roots)
    {
        players.push_back(NewTestDirectorPlayer());
        players.back()->Play(root, nullptr);
    }
    DirectorManager& director = GetDirectorManager();
    director.UpdatePhase(kDirectorPhaseUpdate);
    const int64_t before = forest.Calls();
    for (auto _ : state)
    {
        director.AdvanceFrameTime();
        director.UpdatePhase(kDirectorPhaseUpdate);
    }
    SetLabel(state, forest.Calls() - before);
    for (TestDirectorPlayer* player : players)
        DeleteObject(player);
    director.ProcessPendingRemovals();
}
// target: <= 1.5x
BENCHMARK(BM_DirectorPhaseWalks);

namespace
{
/// The reference's walk: the node's one virtual call, then every connected input.
void Walk(Playable* node, const DirectorFrameInfo& info)
{
    node->PrepareFrame(info);
    for (const PlayableInput& input : node->GetConnections().inputs)
        if (IsRealPlayable(input.source))
            Walk(input.source, info);
}
} // namespace

static void BM_DirectorPhaseWalks_Reference(benchmark::State& state)
{
    Forest forest;
    std::vector<DirectorFrameInfo> clocks(kGraphs);
    for (auto _ : state)
    {
        for (DirectorFrameInfo& clock : clocks)
        {
            clock.previousTime = clock.time;
            clock.time += 0.016;
            clock.frameCounter++;
        }
        for (int pass = 0; pass < 2; ++pass)
            for (size_t g = 0; g < forest.roots.size(); ++g)
                Walk(forest.roots[g], clocks[g]);
        benchmark::DoNotOptimize(clocks.data());
    }
    SetLabel(state, forest.Calls());
}
// reference: a recursive walk over the same kind of trees of playables, twice, one virtual
// no-op per node, and a clock step per graph
BENCHMARK(BM_DirectorPhaseWalks_Reference);
