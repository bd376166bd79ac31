// An internal call's round trip: managed Vector3.Slerp through its binding slot (one
// resolution, then an acquire load and an indirect call with the operands by address)
// beside the clamp and SlerpDirection called directly, over 4096 pairs. The checksums of a
// pair agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Managed/OrvexEngine/Vector3.h"
#include "Runtime/Math/Vector3.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
const int kCount = 4096;

struct Pairs
{
    std::vector<Vector3f> a, b;
    std::vector<float> t;
    Pairs() : a(kCount), b(kCount), t(kCount)
    {
        uint32_t seed = 777;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
        };
        for (int i = 0; i < kCount; ++i)
        {
            a[i] = Vector3f(next(), next(), next());
            b[i] = Vector3f(next(), next(), next());
            t[i] = next() * 0.75f + 0.5f; // some outside [0, 1], so the clamp works
        }
    }
};

const Pairs& Data()
{
    static const Pairs s_Pairs;
    return s_Pairs;
}

double Checksum(const float* values, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(values[i]) * double(i % 7 + 1);
    return sum;
}

void RegisterOnce()
{
    static const bool s_Registered = (RunInternalCallRegistrationList(), true);
    (void)s_Registered;
}
} // namespace

static void BM_Vector3SlerpInternalCall(benchmark::State& state)
{
    RegisterOnce();
    const Pairs& d = Data();
    std::vector<M::Vector3> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[size_t(i)] = M::Vector3_Slerp(M::Vector3{d.a[size_t(i)].x, d.a[size_t(i)].y, d.a[size_t(i)].z},
                                              M::Vector3{d.b[size_t(i)].x, d.b[size_t(i)].y, d.b[size_t(i)].z},
                                              d.t[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["checksum"] = Checksum(&out[0].x, size_t(kCount) * 3);
}
BENCHMARK(BM_Vector3SlerpInternalCall);

static void BM_Vector3SlerpInternalCall_Reference(benchmark::State& state)
{
    const Pairs& d = Data();
    std::vector<Vector3f> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[size_t(i)] = SlerpDirection(d.a[size_t(i)], d.b[size_t(i)], std::clamp(d.t[size_t(i)], 0.0f, 1.0f));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["checksum"] = Checksum(&out[0].x, size_t(kCount) * 3);
}
BENCHMARK(BM_Vector3SlerpInternalCall_Reference);

BENCHMARK_MAIN();
