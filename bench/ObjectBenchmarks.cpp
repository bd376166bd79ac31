// Instance-ID lookups over 100k live objects: the object table against a standard
// unordered_map holding the same IDs, both probed in the same shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectTable.h"

// Measures how fast an instance ID turns into an object pointer. Both runs share one lazily built
// fixture that keeps its objects alive, the probe list and the reference map, so they walk the
// same IDs. Each pass sums the pointers found, and the last pass's sum becomes the checksum, with
// the item count derived from the iterations.
void RegisterClass_EditorExtension();

namespace
{
constexpr int kLiveObjects = 100000;
constexpr int kProbes = 4096;

struct LiveObjects
{
    std::vector<Object*> objects;
    std::vector<int> probes; ///< shuffled IDs, every one live
    std::unordered_map<int, Object*> reference;

    LiveObjects()
    {
        RegisterClass_EditorExtension();
        Object::BuildDerivationTable();
        objects.reserve(kLiveObjects);
        reference.reserve(kLiveObjects);
        for (int i = 0; i < kLiveObjects; ++i)
        {
            Object* object =
                Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
            reference.emplace(object->GetInstanceID(), object);
        }
        // The fixed seed gives the same probes on every run. The distribution includes both ends,
        // hence the minus one, and an ID may be drawn more than once.
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pick(0, kLiveObjects - 1);
        for (int i = 0; i < kProbes; ++i)
            probes.push_back(objects[size_t(pick(random))]->GetInstanceID());
    }
};

LiveObjects& GetLiveObjects()
{
    static LiveObjects s_Live;
    return s_Live;
}

// The same checksum from both runs shows that both found the same objects.
void ReportChecksum(benchmark::State& state, uintptr_t checksum)
{
    // Pointer sums can pass 2^53, beyond which a double loses integers; the remainder stays below
    // 1000003 and prints exactly.
    state.counters["checksum"] = double(checksum % 1000003u);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
} // namespace

static void BM_InstanceIDToPointer(benchmark::State& state)
{
    const std::vector<int>& probes = GetLiveObjects().probes;
    uintptr_t checksum = 0;
    for (auto _ : state)
    {
        // Starting from zero in each pass keeps the checksum independent of the iteration count,
        // which the library may choose differently for the two runs.
        uintptr_t sum = 0;
        for (int id : probes)
            sum += reinterpret_cast<uintptr_t>(Object::IDToPointer(id));
        benchmark::DoNotOptimize(sum);
        checksum = sum;
    }
    ReportChecksum(state, checksum);
}
BENCHMARK(BM_InstanceIDToPointer);

static void BM_InstanceIDToPointer_Reference(benchmark::State& state)
{
    const LiveObjects& live = GetLiveObjects();
    uintptr_t checksum = 0;
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int id : live.probes)
        {
            auto it = live.reference.find(id);
            // A missing ID would add zero, so it would show up as a differing checksum.
            sum += reinterpret_cast<uintptr_t>(it == live.reference.end() ? nullptr : it->second);
        }
        benchmark::DoNotOptimize(sum);
        checksum = sum;
    }
    ReportChecksum(state, checksum);
}
// reference: std::unordered_map of the same IDs
BENCHMARK(BM_InstanceIDToPointer_Reference);
