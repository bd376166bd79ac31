// The weld of collision-mesh cooking: 65,536 positions of which half repeat earlier ones, with
// the triangle indices remapped; against the same weld over std::unordered_map keyed by the
// position bits. Both sides print the kept count and an index checksum.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Math/VertexWeld.h"

namespace
{
// This is the largest count whose positions a uint16_t can all address: the last index is 65535,
// and one more position would wrap to 0.
constexpr size_t kPositions = 65536;

struct Input
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Input()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> at(-100, 100);
        for (size_t i = 0; i < kPositions / 2; ++i)
            positions.push_back(Vector3f(at(random), at(random), at(random)));
        // The upper bound is inclusive, so the last valid pick is kPositions / 2 - 1.
        std::uniform_int_distribution<size_t> earlier(0, kPositions / 2 - 1);
        for (size_t i = kPositions / 2; i < kPositions; ++i)
            positions.push_back(positions[earlier(random)]);
        // Without the shuffle every first occurrence would precede every repeat, and a lookup
        // would see a run of inserts and then a run of hits.
        std::shuffle(positions.begin(), positions.end(), random);
        for (size_t i = 0; i < kPositions; ++i)
            indices.push_back(uint16_t(i));
    }
};

const Input& Data()
{
    static const Input s_Input;
    return s_Input;
}

// The weights cycle through 1 to 13, so order counts as well as content: {5, 7} gives 5 + 14 = 19,
// while {7, 5} gives 7 + 10 = 17.
uint64_t Checksum(const uint16_t* indices, size_t count)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += uint64_t(indices[i]) * (i % 13 + 1);
    return sum;
}

void BM_WeldVertexArray(benchmark::State& state)
{
    const Input& input = Data();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<int> remap(kMemTempAlloc);
    for (auto _ : state)
    {
        // The weld changes both arrays in place, so each iteration has to start from a fresh copy.
        // The reference copies inside its timed loop too, which keeps the two comparable.
        positions.assign(input.positions.data(), input.positions.data() + input.positions.size());
        indices.assign(input.indices.data(), input.indices.data() + input.indices.size());
        WeldVertexArray(positions, nullptr, indices, remap);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["kept"] = double(positions.size());
    state.counters["checksum"] = double(Checksum(indices.data(), indices.size()));
}
BENCHMARK(BM_WeldVertexArray)->Unit(benchmark::kMicrosecond);

// Equality is on bit patterns and not float values, so 0.0 and -0.0 stay two positions.
struct Bits
{
    uint32_t x, y, z;
    bool operator==(const Bits& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct BitsHash
{
    size_t operator()(const Bits& b) const { return (size_t(b.x) * 73856093u) ^ (size_t(b.y) * 19349663u) ^ (size_t(b.z) * 83492791u); }
};

void BM_WeldVertexArray_Reference(benchmark::State& state)
{
    const Input& input = Data();
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    std::vector<int> remap;
    for (auto _ : state)
    {
        positions.assign(input.positions.begin(), input.positions.end());
        indices.assign(input.indices.begin(), input.indices.end());
        std::unordered_map<Bits, int, BitsHash> first;
        first.reserve(positions.size());
        remap.resize(positions.size());
        size_t kept = 0;
        // Kept positions are compacted towards the front of the same array. kept never passes i,
        // so no unread position is overwritten. Positions A, B, A, C give remap 0, 1, 0, 2 and
        // leave A, B, C in front.
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Vector3f p = positions[i];
            const Bits key{std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y), std::bit_cast<uint32_t>(p.z)};
            // emplace leaves an existing entry alone, so a repeat gets back the index stored at
            // its first occurrence.
            auto [it, inserted] = first.emplace(key, int(kept));
            if (inserted)
                positions[kept++] = p;
            remap[i] = it->second;
        }
        // The cut waits until the loop is done because the loop's bound is positions.size().
        positions.resize(kept);
        for (uint16_t& index : indices)
            index = uint16_t(remap[index]);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["kept"] = double(positions.size());
    state.counters["checksum"] = double(Checksum(indices.data(), indices.size()));
}
// reference: the same weld over std::unordered_map of the position bits
BENCHMARK(BM_WeldVertexArray_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
