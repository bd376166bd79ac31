// The texture-ID map beside std::unordered_map: 100,000 finds among 4,096 live IDs with a
// quarter of the buckets deleted. The label carries a sum of the values found,
// so a faster map is also checked to find the same entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/TextureIDMap.h"

namespace
{
constexpr int kLive = 4096;
constexpr int kFinds = 100000;

void* ValueOf(int id) { return reinterpret_cast<void*>(uintptr_t(id) * 16); }

// IDs as the device hands them out (counting up from 11). Textures come and go: the oldest
// is released and a new one made until the table is as full as it gets before it rehashes,
// half of its buckets in use, one quarter deleted. Both maps see the same inserts and erases.
struct Scene
{
    std::vector<int> inserted; ///< in order
    std::vector<int> erased;   ///< in order, each after the insert that preceded it
    std::vector<int> live;
    std::vector<int> lookups;

    template <typename Insert, typename Erase>
    void Replay(Insert insert, Erase erase) const
    {
        for (int i = 0; i < kLive; ++i)
            insert(inserted[i]);
        for (size_t i = 0; i < erased.size(); ++i)
        {
            erase(erased[i]);
            insert(inserted[kLive + i]);
        }
    }

    Scene()
    {
        TextureIDMap probe;
        int next = 11;
        for (int i = 0; i < kLive; ++i)
        {
            inserted.push_back(next);
            probe.Insert(TextureID(next++), nullptr);
        }
        size_t oldest = 0;
        while (probe.GetLiveCount() + probe.GetDeletedCount() + 1 < probe.GetBucketCount() / 2)
        {
            erased.push_back(inserted[oldest]);
            probe.Erase(TextureID(inserted[oldest++]));
            inserted.push_back(next);
            probe.Insert(TextureID(next++), nullptr);
        }
        live.assign(inserted.begin() + oldest, inserted.end());
        uint32_t x = 12345;
        for (int i = 0; i < kFinds; ++i)
        {
            x = x * 1664525u + 1013904223u;
            lookups.push_back(live[(x >> 8) % live.size()]);
        }
    }
};

const Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_TextureIDMapFind(benchmark::State& state)
{
    const Scene& scene = GetScene();
    TextureIDMap map;
    scene.Replay([&](int id) { map.Insert(TextureID(id), ValueOf(id)); }, [&](int id) { map.Erase(TextureID(id)); });
    uintptr_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int id : scene.lookups)
            sum += reinterpret_cast<uintptr_t>(map.Find(TextureID(id)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("sum " + std::to_string(sum) + ", deleted buckets " + std::to_string(map.GetDeletedCount()) +
                   " of " + std::to_string(map.GetBucketCount()));
    state.SetItemsProcessed(state.iterations() * kFinds);
}
BENCHMARK(BM_TextureIDMapFind);

void BM_TextureIDMapFind_Reference(benchmark::State& state)
{
    const Scene& scene = GetScene();
    std::unordered_map<int, void*> map;
    scene.Replay([&](int id) { map.emplace(id, ValueOf(id)); }, [&](int id) { map.erase(id); });
    uintptr_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int id : scene.lookups)
        {
            auto it = map.find(id);
            sum += reinterpret_cast<uintptr_t>(it == map.end() ? nullptr : it->second);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("sum " + std::to_string(sum));
    state.SetItemsProcessed(state.iterations() * kFinds);
}
BENCHMARK(BM_TextureIDMapFind_Reference);
} // namespace

BENCHMARK_MAIN();
