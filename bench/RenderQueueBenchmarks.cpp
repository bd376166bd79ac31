// Sorting 10k forward pass entries in the opaque order: the render loops' parallel sort on
// the job queue beside std::sort of the same entries with the same comparator, one thread.
// Wall-clock times, since the work runs on the workers; each run checks the order it made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/SortRenderObjects.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
constexpr size_t kCount = 10000;

struct Queue
{
    std::vector<RenderObjectData> objects;
    std::vector<ForwardPassEntry> shuffled;

    Queue()
    {
        if (!GetJobQueue())
            CreateJobSystem();
        std::mt19937 random(7);
        objects.resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            RenderObjectData& o = objects[i];
            o.queue = int16_t(2000 + random() % 2);
            o.lightmapIndices = random() % 8;
            o.sortDistance = -float(random() % 100000) * 0.01f;
            shuffled.push_back(ForwardPassEntry{nullptr, int32_t(i), random() % 4 ? ForwardPassEntry::kFirstPassOfObject : 0u});
        }
        std::shuffle(shuffled.begin(), shuffled.end(), random);
    }
    ForwardOpaqueOrder Order() const { return ForwardOpaqueOrder{objects.data(), true}; }
};

Queue& GetQueue()
{
    static Queue s_Queue;
    return s_Queue;
}

void CheckSorted(benchmark::State& state, const std::vector<ForwardPassEntry>& entries)
{
    if (!std::is_sorted(entries.begin(), entries.end(), GetQueue().Order()))
        state.SkipWithError("not sorted");
}

void BM_SortRenderQueue(benchmark::State& state)
{
    Queue& queue = GetQueue();
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        state.PauseTiming();
        entries = queue.shuffled;
        state.ResumeTiming();
        JobGroupHandle fence;
        SortRenderObjectsParallel(entries.data(), entries.size(), queue.Order(), fence);
        WaitForJobGroup(fence);
    }
    CheckSorted(state, entries);
    state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_SortRenderQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SortRenderQueue_Reference(benchmark::State& state)
{
    Queue& queue = GetQueue();
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        state.PauseTiming();
        entries = queue.shuffled;
        state.ResumeTiming();
        std::sort(entries.begin(), entries.end(), queue.Order());
    }
    CheckSorted(state, entries);
    state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
// reference: std::sort with the same comparator on one thread
BENCHMARK(BM_SortRenderQueue_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
