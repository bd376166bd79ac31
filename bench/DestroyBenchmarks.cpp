// Destroying a hierarchy of 100k objects (50k GameObjects with their Transforms): the
// main-thread time with destructors and freeing handed to the batch-delete thread, against
// the same hierarchy destroyed and freed inline on the main thread.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kBranches = 500;
constexpr int kLeavesPerBranch = 99; // 1 + 500 + 500 * 99 = 50001 GameObjects
constexpr int64_t kObjects = 2 * (1 + kBranches + int64_t(kBranches) * kLeavesPerBranch);

void EnsureClasses()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    RegisterClass_GameObject();
    RegisterClass_Transform();
    Object::BuildDerivationTable();
    InitializeClass_GameObject();
}

GameObject& BuildHierarchy()
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    for (int b = 0; b < kBranches; ++b)
    {
        GameObject& branch = CreateGameObject("Branch", "Transform", nullptr);
        branch.GetTransform().SetParent(&root.GetTransform(), 0);
        for (int l = 0; l < kLeavesPerBranch; ++l)
            CreateGameObject("Leaf", "Transform", nullptr).GetTransform().SetParent(&branch.GetTransform(), 0);
    }
    return root;
}

void RunDestroy(benchmark::State& state, bool onThread)
{
    EnsureClasses();
    int64_t destroyed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (onThread)
            StartBatchDeleteThread();
        GameObject& root = BuildHierarchy();
        const size_t before = GetLoadedObjectCount();
        state.ResumeTiming();

        DestroyObjectImmediate(&root);

        state.PauseTiming();
        destroyed += int64_t(before - GetLoadedObjectCount());
        // Joining drains the thread, so the next build does not compete with its freeing.
        StopBatchDeleteThread();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    // Both runs must unregister exactly the same objects.
    state.counters["destroyed_per_iteration"] = double(destroyed) / double(state.iterations());
}

void BM_DestroyHierarchy(benchmark::State& state) { RunDestroy(state, true); }
void BM_DestroyHierarchy_Reference(benchmark::State& state) { RunDestroy(state, false); }
} // namespace

BENCHMARK(BM_DestroyHierarchy)->Unit(benchmark::kMillisecond)->Iterations(10);
// reference: the same hierarchy destroyed and freed inline on the main thread
BENCHMARK(BM_DestroyHierarchy_Reference)->Unit(benchmark::kMillisecond)->Iterations(10);
