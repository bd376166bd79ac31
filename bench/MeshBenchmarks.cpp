// Re-laying a mesh's vertices from one stream into the skinning split beside a hand-written
// loop that moves the same bytes channel by channel with memcpy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
constexpr uint32_t kVertexCount = 65535;
constexpr uint32_t kChannels = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask |
                               kShaderChannelTexCoord0Mask;

const VertexData& SourceVertices()
{
    static VertexData* s_Source = [] {
        auto* data = new VertexData();
        data->Resize(kVertexCount, kChannels, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
        uint32_t seed = 7;
        for (uint32_t i = 0; i < data->GetDataSize(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            data->GetDataPtr()[i] = uint8_t(seed >> 24);
        }
        return data;
    }();
    return *s_Source;
}

uint64_t Checksum(const uint8_t* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i += 257)
        h = (h ^ p[i]) * 1099511628211ull;
    return h % 1000003;
}
} // namespace

static void BM_VertexDataResize(benchmark::State& state)
{
    const VertexData& source = SourceVertices();
    uint64_t hash = 0;
    for (auto _ : state)
    {
        VertexData data(source, kChannels);
        data.Resize(kVertexCount, 0, 0, kVertexStreamsSkinnedSplit, kDefaultVertexChannelFormats);
        benchmark::DoNotOptimize(data.GetDataPtr());
        hash = Checksum(data.GetDataPtr(), data.GetDataSize());
    }
    state.counters["hash"] = double(hash);
}
BENCHMARK(BM_VertexDataResize);

static void BM_VertexDataResize_Reference(benchmark::State& state)
{
    const VertexData& source = SourceVertices();
    // Stream 0: position and normal (24 bytes); stream 1: colour and uv0 (12 bytes).
    const uint32_t srcOffsets[4] = {0, 12, 24, 28};
    const uint32_t sizes[4] = {12, 12, 4, 8};
    const uint32_t dstOffsets[4] = {0, 12, 0, 4};
    const uint32_t dstStrides[4] = {24, 24, 12, 12};
    const uint32_t stream1 = (24 * kVertexCount + 15) & ~15u;
    const uint32_t dstStreamOffsets[4] = {0, 0, stream1, stream1};
    const size_t dstSize = stream1 + 12 * kVertexCount;
    uint64_t hash = 0;
    for (auto _ : state)
    {
        uint8_t* copy = static_cast<uint8_t*>(std::aligned_alloc(32, source.GetDataSize() + 32));
        std::memcpy(copy, source.GetDataPtr(), source.GetDataSize());
        uint8_t* out = static_cast<uint8_t*>(std::aligned_alloc(32, (dstSize + 16 + 31) & ~size_t(31)));
        std::memset(out, 0, dstSize + 16);
        for (int c = 0; c < 4; ++c)
        {
            const uint8_t* src = copy + srcOffsets[c];
            uint8_t* dst = out + dstStreamOffsets[c] + dstOffsets[c];
            for (uint32_t v = 0; v < kVertexCount; ++v)
                std::memcpy(dst + size_t(v) * dstStrides[c], src + size_t(v) * 36, sizes[c]);
        }
        benchmark::DoNotOptimize(out);
        hash = Checksum(out, dstSize);
        std::free(copy);
        std::free(out);
    }
    state.counters["hash"] = double(hash);
}
BENCHMARK(BM_VertexDataResize_Reference);

BENCHMARK_MAIN();
