// Cost of handing 16 empty pieces of work to other threads and waiting for them: the job
// queue's parallel-for against spawning and joining 16 threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
std::atomic<uint64_t> g_Calls(0);

void EmptyJob(void*, unsigned index)
{
    g_Calls.fetch_add(index + 1, std::memory_order_relaxed);
}

void BM_JobParallelFor_Empty16(benchmark::State& state)
{
    CreateJobSystem();
    g_Calls = 0;
    for (auto _ : state)
    {
        JobGroupHandle handle;
        ScheduleParallelForJob(handle, EmptyJob, nullptr, 16);
        WaitForJobGroup(handle);
    }
    state.counters["workers"] = GetWorkerJobQueueThreadCount();
    // 1 + 2 + ... + 16 per iteration: a faster run must still have called every index.
    state.counters["checksum_ok"] = g_Calls.load() == 136ull * state.iterations();
    DestroyJobSystem();
}
BENCHMARK(BM_JobParallelFor_Empty16);

void BM_JobParallelFor_Empty16_Reference(benchmark::State& state)
{
    g_Calls = 0;
    std::vector<std::thread> threads;
    threads.reserve(16);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < 16; ++i)
            threads.emplace_back(EmptyJob, nullptr, i);
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }
    state.counters["checksum_ok"] = g_Calls.load() == 136ull * state.iterations();
}
// reference: spawning and joining 16 threads
BENCHMARK(BM_JobParallelFor_Empty16_Reference);
} // namespace
