// CPU skinning: the vector kernels against the scalar reference kernels on the same mesh of
// 65,535 vertices with position, normal and tangent, two and four bones per vertex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/SkinningKernels.h"

namespace
{
const int kVertexCount = 65535;
const int kBoneCount = 64;

struct SkinData
{
    // 64-aligned, as the skinning job's block holds them.
    alignas(64) Matrix4x4f bones[kBoneCount];
    std::vector<float> vertices;
    std::vector<uint8_t> out;
    std::vector<BoneWeights2> w2;
    std::vector<BoneWeights4> w4;
    SkinData()
        : vertices(size_t(kVertexCount) * 10), out(size_t(kVertexCount) * 40), w2(kVertexCount),
          w4(kVertexCount)
    {
        uint32_t state = 12345;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return float(state >> 8) / float(1u << 24);
        };
        for (Matrix4x4f& m : bones)
            for (int i = 0; i < 16; ++i)
                m[i] = next() * 2 - 1;
        for (float& f : vertices)
            f = next() * 2 - 1;
        auto bone = [&] { return int32_t(next() * (kBoneCount - 1)); };
        for (int v = 0; v < kVertexCount; ++v)
        {
            w2[v] = BoneWeights2{{0.75f, 0.25f}, {bone(), bone()}};
            w4[v] = BoneWeights4{{0.4f, 0.3f, 0.2f, 0.1f}, {bone(), bone(), bone(), bone()}};
        }
    }
};

SkinData& Data()
{
    static SkinData data;
    return data;
}

void Run(benchmark::State& state, const SkinVerticesFunc (&table)[kSkinBoneVariantCount][kSkinChannelVariantCount])
{
    SkinData& d = Data();
    const int variant = state.range(0) == 2 ? kSkinTwoBones : kSkinFourBones;
    const void* weights = variant == kSkinTwoBones ? (const void*)d.w2.data() : (const void*)d.w4.data();
    const uint8_t* src = reinterpret_cast<const uint8_t*>(d.vertices.data());
    for (auto _ : state)
    {
        table[variant][kSkinPositionNormalTangent](d.bones, src, src + size_t(kVertexCount) * 40, weights,
                                                   d.out.data());
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    // A checksum, so that a faster run is also a correct one.
    double sum = 0;
    const float* out = reinterpret_cast<const float*>(d.out.data());
    for (size_t i = 0; i < d.out.size() / 4; i += 97)
        sum += out[i];
    state.counters["checksum"] = double(int64_t(sum * 100)) / 100;
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}

void BM_SkinKernels(benchmark::State& state)
{
    Run(state, SkinVertices);
}
void BM_SkinKernels_Reference(benchmark::State& state)
{
    Run(state, SkinVerticesReference);
}
} // namespace

BENCHMARK(BM_SkinKernels)->Arg(2)->Arg(4);
// reference: the scalar kernels on the same mesh
BENCHMARK(BM_SkinKernels_Reference)->Arg(2)->Arg(4);
