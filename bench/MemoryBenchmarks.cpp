// Allocation speed of the engine's allocators against glibc malloc/free.
// Each iteration takes a batch of blocks (16 B to 4 KiB) and frees them in LIFO order,
// the way frame and job scratch memory is used.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
const int kBatch = 64;

struct SizeTable
{
    size_t sizes[kBatch];
    SizeTable()
    {
        uint32_t x = 12345;
        for (size_t& s : sizes)
        {
            x = x * 1664525u + 1013904223u;
            // Mostly small blocks, some up to 4 KiB.
            s = (x >> 8) % 8 == 0 ? 16 + (x >> 12) % 4081 : 16 + (x >> 12) % 241;
        }
    }
};
const SizeTable s_Sizes;

// Bench threads other than the main one get their own temporary stack once.
void AttachBenchThread()
{
    static thread_local bool attached = false;
    if (!attached && !CurrentThreadIsMainThread())
    {
        GetMemoryManager().AttachThread(1024 * 1024);
        attached = true;
    }
}

template <MemLabelIdentifier Label>
void RunLabelled(benchmark::State& state)
{
    AttachBenchThread();
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; i++)
        {
            blocks[i] = MallocWithLabel(s_Sizes.sizes[i], 16, Label, 0, "", __LINE__);
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; i--)
            FreeWithLabel(blocks[i], Label);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void RunMalloc(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; i++)
        {
            blocks[i] = std::malloc(s_Sizes.sizes[i]);
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; i--)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
} // namespace

static void BM_AllocFree_Default(benchmark::State& state)
{
    RunLabelled<kMemDefault>(state);
}
static void BM_AllocFree_Default_Reference(benchmark::State& state)
{
    RunMalloc(state);
}
static void BM_AllocFree_TempStack(benchmark::State& state)
{
    RunLabelled<kMemTempAlloc>(state);
}
static void BM_AllocFree_TempStack_Reference(benchmark::State& state)
{
    RunMalloc(state);
}
static void BM_AllocFree_Linear(benchmark::State& state)
{
    RunLabelled<kMemTempJobAlloc>(state);
}
static void BM_AllocFree_Linear_Reference(benchmark::State& state)
{
    RunMalloc(state);
}
static void BM_AllocFree_NewDelete(benchmark::State& state)
{
    RunLabelled<kMemNewDelete>(state);
}
static void BM_AllocFree_NewDelete_Reference(benchmark::State& state)
{
    RunMalloc(state);
}
// target: <= 1.5x for threads:1
BENCHMARK(BM_AllocFree_Default)->Threads(1)->Threads(4);
// reference: glibc malloc and free of the same sizes
BENCHMARK(BM_AllocFree_Default_Reference)->Threads(1)->Threads(4);
BENCHMARK(BM_AllocFree_TempStack)->Threads(1)->Threads(4);
// reference: glibc malloc and free of the same sizes
BENCHMARK(BM_AllocFree_TempStack_Reference)->Threads(1)->Threads(4);
BENCHMARK(BM_AllocFree_Linear)->Threads(1)->Threads(4);
// reference: glibc malloc and free of the same sizes
BENCHMARK(BM_AllocFree_Linear_Reference)->Threads(1)->Threads(4);
BENCHMARK(BM_AllocFree_NewDelete)->Threads(1)->Threads(4);
// reference: glibc malloc and free of the same sizes
BENCHMARK(BM_AllocFree_NewDelete_Reference)->Threads(1)->Threads(4);
