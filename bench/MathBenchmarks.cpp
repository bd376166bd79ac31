// Matrix products: our array kernel against Eigen over the same matrices.
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/MatrixKernels.h"

namespace
{
// At 64 bytes a matrix, each array takes 64 KiB. The size therefore also decides how much cache a
// pass uses.
const int kMatrixCount = 1024;

struct MatrixData
{
    std::vector<Matrix4x4f> a, b, out;
    MatrixData() : a(kMatrixCount), b(kMatrixCount), out(kMatrixCount)
    {
        // A fixed seed gives both benchmarks the same matrices in every run.
        uint32_t s = 12345;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            // Keeps the top 24 bits, which a float holds exactly, and maps them to [-1, 1): 0
            // becomes -1 and 2^23 becomes 0.
            return float(s >> 8) / float(1u << 24) * 2.0f - 1.0f;
        };
        for (int i = 0; i < kMatrixCount; ++i)
            for (int e = 0; e < 16; ++e)
            {
                // Draws alternate between a and b, so the two matrices of a pair differ.
                a[i][e] = next();
                b[i][e] = next();
            }
    }
};

const MatrixData& Data()
{
    static MatrixData data;
    return data;
}

// Sum of the results, so a faster run can be seen to compute the same thing.
double Checksum(const float* p, size_t n)
{
    // Adds in double, since 16384 float terms of mixed sign would lose digits in a float total.
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}
} // namespace

static void BM_Matrix4x4ArrayMultiply(benchmark::State& state)
{
    const MatrixData& d = Data();
    std::vector<Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        MultiplyMatrixArrays4x4(d.a.data(), d.b.data(), out.data(), kMatrixCount);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume that memory is read here, so the stores into out can't be
        // removed.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
    // Reads on from the first matrix through all 1024, which relies on the matrices lying back to
    // back without padding.
    state.counters["checksum"] = Checksum(out[0].m_Data, 16 * kMatrixCount);
    // Fused multiply-add rounds once instead of twice, so the last digits of the checksum may
    // differ depending on this flag.
    state.counters["fma"] = MatrixKernelsUseFMAInstructions() ? 1 : 0;
}
BENCHMARK(BM_Matrix4x4ArrayMultiply);

static void BM_Matrix4x4ArrayMultiply_Reference(benchmark::State& state)
{
    const MatrixData& d = Data();
    // Column-major like ours, so the same bytes are the same matrices.
    std::vector<Eigen::Matrix4f> a(kMatrixCount), b(kMatrixCount), out(kMatrixCount);
    // Copying happens before the timed loop; 64 bytes are the 16 floats of one matrix.
    for (int i = 0; i < kMatrixCount; ++i)
    {
        std::memcpy(a[i].data(), d.a[i].m_Data, 64);
        std::memcpy(b[i].data(), d.b[i].m_Data, 64);
    }
    for (auto _ : state)
    {
        // noalias lets Eigen write the product without a temporary, which is valid because out is
        // separate from a and b.
        for (int i = 0; i < kMatrixCount; ++i)
            out[i].noalias() = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
    state.counters["checksum"] = Checksum(out[0].data(), 16 * kMatrixCount);
}
// reference: Eigen over the same matrices
BENCHMARK(BM_Matrix4x4ArrayMultiply_Reference);
