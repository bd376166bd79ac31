// Re-laying a mesh's vertices from one stream into the skinning split beside a hand-written
// loop that moves the same bytes channel by channel with memcpy; reading a raw mesh through
// the streamed reader beside a memcpy of its bytes; decompressing a compressed mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCompression.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
// The greatest index a mesh of this size needs is 65,534, which fits in 16 bits. StoredMesh builds
// a 255 x 257 grid for exactly this count, so the two change together.
constexpr uint32_t kVertexCount = 65535;
constexpr uint32_t kChannels = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask |
                               kShaderChannelTexCoord0Mask;

// Built on the first call and never freed, so both resize benchmarks read the same bytes. The
// generator starts from a fixed seed, which makes the checksums repeat from run to run.
const VertexData& SourceVertices()
{
    static VertexData* s_Source = [] {
        auto* data = new VertexData();
        data->Resize(kVertexCount, kChannels, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
        uint32_t seed = 7;
        for (uint32_t i = 0; i < data->GetDataSize(); ++i)
        {
            // The multiplication wraps modulo 2^32, and the top byte is kept because the low bits
            // of such a generator repeat with short periods. From seed 7 the first value is
            // 1,025,555,898, which gives the byte 61.
            seed = seed * 1664525u + 1013904223u;
            data->GetDataPtr()[i] = uint8_t(seed >> 24);
        }
        return data;
    }();
    return *s_Source;
}

// Samples one byte in 257, so hashing costs little beside the work measured. 257 shares no factor
// with strides of 12 or 24, so the samples reach every byte offset within a vertex. The modulus
// keeps the result small enough for a double counter to hold exactly.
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
        // Resize changes the data in place, so each pass needs its own copy. That copy is timed,
        // and the reference makes one too; the checksum sits inside the loop because the data dies
        // with the pass.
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
    // The second stream starts at the next multiple of 16: 24 * 65,535 = 1,572,840 becomes
    // 1,572,848. The hash counters of the two benchmarks can only agree if Resize lays the streams
    // out the same way.
    const uint32_t stream1 = (24 * kVertexCount + 15) & ~15u;
    const uint32_t dstStreamOffsets[4] = {0, 0, stream1, stream1};
    const size_t dstSize = stream1 + 12 * kVertexCount;
    uint64_t hash = 0;
    for (auto _ : state)
    {
        uint8_t* copy = static_cast<uint8_t*>(std::aligned_alloc(32, source.GetDataSize() + 32));
        std::memcpy(copy, source.GetDataPtr(), source.GetDataSize());
        uint8_t* out = static_cast<uint8_t*>(std::aligned_alloc(32, (dstSize + 16 + 31) & ~size_t(31)));
        // Clears the 8 bytes of gap between the streams, which no channel writes but the checksum
        // runs over.
        std::memset(out, 0, dstSize + 16);
        for (int c = 0; c < 4; ++c)
        {
            const uint8_t* src = copy + srcOffsets[c];
            uint8_t* dst = out + dstStreamOffsets[c] + dstOffsets[c];
            // The source is a single stream of 36 bytes a vertex (12 + 12 + 4 + 8). For colour,
            // vertex 1 is read at 24 + 36 = 60 and written at 1,572,848 + 12.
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
// reference: memcpy of the same bytes, channel by channel
BENCHMARK(BM_VertexDataResize_Reference);


// ---- stored meshes ----

namespace
{
/// A raw 65,535-vertex mesh (positions, normals, colours, uv0; a triangle grid) and its
/// stored bytes, and the same mesh compressed at level 2.
struct StoredMesh
{
    // Receives both the deserialised and the decompressed mesh, so it holds the result of
    // whichever benchmark ran last. Each takes its hash right after its own loop.
    Mesh* target = nullptr;
    std::vector<uint8_t> bytes;
    CompressedMesh compressed;

    StoredMesh()
    {
        RegisterClass_Mesh();
        Object::BuildDerivationTable();
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        const uint32_t side = 255; // 255 x 257 = 65,535 vertices
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uvs;
        std::vector<ColorRGBA32> colours;
        for (uint32_t i = 0; i < kVertexCount; ++i)
        {
            const float x = float(i % side), z = float(i / side);
            positions.push_back(Vector3f(x, std::sin(x * 0.1f) * std::cos(z * 0.1f), z));
            normals.push_back(Vector3f(0, 1, 0));
            uvs.push_back(Vector2f(x / side, z / 257.0f));
            colours.push_back(ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 128, 255));
        }
        mesh.SetVertices(positions.data(), kVertexCount);
        mesh.SetNormals(normals.data(), kVertexCount);
        mesh.SetUV(0, uvs.data(), kVertexCount);
        mesh.SetColors(colours.data(), kVertexCount);
        std::vector<uint32_t> indices;
        // 256 rows of 254 quads give 65,024 quads and 390,144 indices; stopping one short of each
        // edge keeps b, c and d inside the grid. The first quad has a = 0, b = 1, c = 255, d = 256
        // and yields the triangles 0, 255, 256 and 0, 256, 1.
        for (uint32_t z = 0; z + 1 < 257; ++z)
            for (uint32_t x = 0; x + 1 < side; ++x)
            {
                const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
                for (uint32_t index : {a, c, d, a, d, b})
                    indices.push_back(index);
            }
        mesh.SetTriangles(indices.data(), uint32_t(indices.size()), 0);

        dynamic_array<uint8_t> buffer;
        MemoryCacheWriter sink(buffer);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        mesh.Transfer(writer);
        writer.GetCachedWriter().Finish();
        bytes.assign(buffer.begin(), buffer.end());
        CompressMesh(compressed, mesh, GetMeshCompressionSettings(2));
        target = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

StoredMesh& GetStoredMesh()
{
    // Setup runs on the first call, ahead of the caller's timing loop, so it does not show in the
    // times of whichever benchmark comes first.
    static StoredMesh* s_Stored = new StoredMesh();
    return *s_Stored;
}
} // namespace

static void BM_MeshDeserialize(benchmark::State& state)
{
    StoredMesh& stored = GetStoredMesh();
    for (auto _ : state)
    {
        MemoryCacheReader source(stored.bytes.data(), stored.bytes.size());
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, stored.bytes.size());
        stored.target->Transfer(reader);
        reader.GetCachedReader().Detach();
        benchmark::DoNotOptimize(stored.target->GetVertexData().GetDataPtr());
    }
    const VertexData& data = stored.target->GetVertexData();
    state.counters["hash"] = double(Checksum(data.GetDataPtr(), data.GetDataSize()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}
BENCHMARK(BM_MeshDeserialize);

static void BM_MeshDeserialize_Reference(benchmark::State& state)
{
    StoredMesh& stored = GetStoredMesh();
    for (auto _ : state)
    {
        // The vector is allocated and zero-filled in each pass, so this time covers more than the
        // memcpy alone.
        std::vector<uint8_t> copy(stored.bytes.size());
        std::memcpy(copy.data(), stored.bytes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}
// reference: a memcpy of the mesh's bytes
BENCHMARK(BM_MeshDeserialize_Reference);

static void BM_DecompressMesh(benchmark::State& state)
{
    StoredMesh& stored = GetStoredMesh();
    for (auto _ : state)
    {
        DecompressMesh(stored.compressed, *stored.target);
        benchmark::DoNotOptimize(stored.target->GetVertexData().GetDataPtr());
    }
    const VertexData& data = stored.target->GetVertexData();
    state.counters["hash"] = double(Checksum(data.GetDataPtr(), data.GetDataSize()));
    // Items are vertices, so the rate reads as vertices decompressed a second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}
BENCHMARK(BM_DecompressMesh);
