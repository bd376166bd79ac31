// Culling: boxes against a six-plane frustum in the four-at-a-time layout beside the plain test.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Math/Intersection.h"

namespace
{
// Counts how many random boxes pass a six-plane test, once with the planes packed for four at a
// time and once with the plain planes. CullData is built on first use and shared, so both
// benchmarks see identical boxes and planes.
const int kBoxCount = 4096;

struct CullData
{
    std::vector<AABB> boxes;
    Plane planes[6];
    // Room for eight planes of four floats, as six planes are padded up to a multiple of four.
    float packed[8 * 4];
    int paddedCount;

    CullData() : boxes(kBoxCount)
    {
        // The fixed seed repeats the same sequence on each run. The top 24 bits divided by 2^24
        // give a value from 0 up to but not including 1.
        uint32_t s = 777;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        for (AABB& b : boxes)
            b = AABB(Vector3f(next() * 40 - 20, next() * 40 - 20, next() * 40 - 20),
                     Vector3f(next(), next(), next()));
        // A box-shaped frustum, slightly tilted so that every plane has three non-zero components.
        const Vector3f normals[6] = {Vector3f(1, 0.1f, 0.05f), Vector3f(-1, 0.05f, 0.1f), Vector3f(0.1f, 1, 0.05f),
                                     Vector3f(0.05f, -1, 0.1f), Vector3f(0.1f, 0.05f, 1), Vector3f(0.05f, 0.1f, -1)};
        // Normalizing makes the 10 a true distance.
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(Normalize(normals[i]), 10.0f);
        paddedCount = PrepareOptimizedPlanes(planes, 6, packed);
    }
};

const CullData& Data()
{
    static CullData data;
    return data;
}
} // namespace

static void BM_AABBInsideOptimizedPlanes(benchmark::State& state)
{
    const CullData& d = Data();
    int visible = 0;
    for (auto _ : state)
    {
        // Restarted each iteration so that the counter reports one pass, not a running total.
        visible = 0;
        for (const AABB& b : d.boxes)
            visible += AABBInsideOptimizedPlanes(b, d.packed, d.paddedCount);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_AABBInsideOptimizedPlanes);

static void BM_AABBInsideOptimizedPlanes_Reference(benchmark::State& state)
{
    const CullData& d = Data();
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const AABB& b : d.boxes)
            visible += AABBInsidePlanes(b, d.planes, 6);
        benchmark::DoNotOptimize(visible);
    }
    // Reported under the same name as the packed test's count, so the two can be compared.
    state.counters["visible"] = visible;
}
// reference: the plain box-against-six-planes test
BENCHMARK(BM_AABBInsideOptimizedPlanes_Reference);
