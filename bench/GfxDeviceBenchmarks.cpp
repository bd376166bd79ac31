// The texture-ID map beside std::unordered_map with the map's own hash: 100,000 finds among
// 4,096 live IDs with a quarter of the buckets deleted, both maps built by the same inserts
// and erases. Before either runs, the two are asked for every ID the scene ever used and must
// give the same answers. The label carries a sum of the values found.
// Immediate mode beside a plain loop: 30,000 coloured triangle vertices through
// ImmediateBegin/ImmediateColor/ImmediateVertex/ImmediateEnd into the generic dynamic VBO,
// against writing the same 88-byte vertices into a buffer. Labels carry a checksum of what
// was drawn (or written).
// The dynamic-batching transform beside a plain scalar loop: 1,000,000 vertices of position,
// normal, tangent and UV into world space. Labels carry a sum of what was written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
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
    struct Op
    {
        bool insert;
        int id;
    };
    std::vector<Op> ops;
    std::vector<int> lookups;

    template <typename Insert, typename Erase>
    void Replay(Insert insert, Erase erase) const
    {
        for (const Op& op : ops)
            op.insert ? insert(op.id) : erase(op.id);
    }

    Scene()
    {
        TextureIDMap probe;
        std::vector<int> ids;
        size_t oldest = 0;
        int next = 11;
        auto add = [&] {
            ops.push_back({true, next});
            probe.Insert(TextureID(next), nullptr);
            ids.push_back(next++);
        };
        auto drop = [&] {
            ops.push_back({false, ids[oldest]});
            probe.Erase(TextureID(ids[oldest++]));
        };
        // One past the live count grows the table to the size it keeps for 4,096 IDs.
        for (int i = 0; i <= kLive; ++i)
            add();
        drop();
        while (probe.GetLiveCount() + probe.GetDeletedCount() + 1 < probe.GetBucketCount() / 2)
        {
            drop();
            add();
        }
        const std::vector<int> live(ids.begin() + oldest, ids.end());
        uint32_t x = 12345;
        for (int i = 0; i < kFinds; ++i)
        {
            x = x * 1664525u + 1013904223u;
            lookups.push_back(live[(x >> 8) % live.size()]);
        }
    }
};

// The reference's hash is the map's: the same keys land in the same order of buckets.
struct TextureIDHash
{
    size_t operator()(int id) const { return TextureIDMap::Hash(id); }
};
using ReferenceMap = std::unordered_map<int, void*, TextureIDHash>;

void Build(const Scene& scene, TextureIDMap& map)
{
    scene.Replay([&](int id) { map.Insert(TextureID(id), ValueOf(id)); }, [&](int id) { map.Erase(TextureID(id)); });
}

void Build(const Scene& scene, ReferenceMap& map)
{
    scene.Replay([&](int id) { map.emplace(id, ValueOf(id)); }, [&](int id) { map.erase(id); });
}

void* FindIn(const ReferenceMap& map, int id)
{
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// Every ID inserted or erased, and a few never seen, give the same answer on both sides.
bool SidesAgree(const Scene& scene)
{
    TextureIDMap map;
    ReferenceMap reference;
    Build(scene, map);
    Build(scene, reference);
    for (const Scene::Op& op : scene.ops)
        if (map.Find(TextureID(op.id)) != FindIn(reference, op.id))
            return false;
    for (int id : {0, 1, 10, 1 << 20, -3})
        if (map.Find(TextureID(id)) != FindIn(reference, id))
            return false;
    return map.GetLiveCount() == reference.size();
}

const Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

bool ScenesAgree()
{
    static const bool s_Agree = SidesAgree(GetScene());
    return s_Agree;
}

void BM_TextureIDMapFind(benchmark::State& state)
{
    if (!ScenesAgree())
        return state.SkipWithError("the map and the reference answer differently");
    const Scene& scene = GetScene();
    TextureIDMap map;
    Build(scene, map);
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
// target: <= 0.8x
BENCHMARK(BM_TextureIDMapFind);

void BM_TextureIDMapFind_Reference(benchmark::State& state)
{
    if (!ScenesAgree())
        return state.SkipWithError("the map and the reference answer differently");
    const Scene& scene = GetScene();
    ReferenceMap map;
    Build(scene, map);
    uintptr_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int id : scene.lookups)
            sum += reinterpret_cast<uintptr_t>(FindIn(map, id));
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("sum " + std::to_string(sum));
    state.SetItemsProcessed(state.iterations() * kFinds);
}
// reference: std::unordered_map with the same hash over the same keys and erases
BENCHMARK(BM_TextureIDMapFind_Reference);

constexpr int kImmediateVertices = 30000;

// A null device that draws through the generic dynamic VBO and sums what each draw reads.
class ImmediateBenchDevice : public GfxDeviceNull
{
public:
    ~ImmediateBenchDevice() override { DeleteDynamicVBO(); }
    DynamicVBO* CreateDynamicVBO() override
    {
        return ORVEX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kModeSharedBuffers, 4u << 20,
                                                            1u << 16);
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*, const ShaderChannelBindings*) override
    {
        const uint8_t* data = GetBufferData(streams[0].buffer) + size_t(ranges[0].firstVertex) * streams[0].stride;
        vertices += ranges[0].vertexCount;
        for (uint32_t i = 0; i < ranges[0].vertexCount; i += 97)
            checksum += reinterpret_cast<const ImmediateModeVertex*>(data)[i].color.y;
    }
    uint64_t vertices = 0;
    double checksum = 0.0;
};

float ImmediateX(int i) { return float(i % 100); }
float ImmediateGreen(int i) { return float(i & 255) / 255.0f; }

void BM_ImmediateModeTriangles(benchmark::State& state)
{
    ImmediateBenchDevice device;
    for (auto _ : state)
    {
        device.ResetDynamicVBOFrame(0);
        device.ImmediateBegin(kPrimitiveTriangles, nullptr);
        for (int i = 0; i < kImmediateVertices; ++i)
        {
            device.ImmediateColor(1.0f, ImmediateGreen(i), 0.5f, 1.0f);
            device.ImmediateVertex(ImmediateX(i), 1.0f, 2.0f);
        }
        device.ImmediateEnd();
    }
    state.SetLabel("vertices drawn " + std::to_string(device.vertices / state.iterations()) + ", checksum " +
                   std::to_string(device.checksum / double(state.iterations())));
    state.SetItemsProcessed(state.iterations() * kImmediateVertices);
}
BENCHMARK(BM_ImmediateModeTriangles);

void BM_ImmediateModeTriangles_Reference(benchmark::State& state)
{
    std::vector<ImmediateModeVertex> buffer(kImmediateVertices);
    double checksum = 0.0;
    for (auto _ : state)
    {
        ImmediateModeVertex v;
        v.normal = Vector3f(0.0f, 0.0f, 0.0f);
        for (Vector3f& t : v.texCoords)
            t = Vector3f(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < kImmediateVertices; ++i)
        {
            v.color = Vector4f(1.0f, ImmediateGreen(i), 0.5f, 1.0f);
            v.position = Vector3f(ImmediateX(i), 1.0f, 2.0f);
            buffer[size_t(i)] = v;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        // The same vertices the device path sums: every 97th of each 768-vertex batch.
        for (int b = 0; b < kImmediateVertices; b += 768)
            for (int i = b; i < b + 768 && i < kImmediateVertices - kImmediateVertices % 3; i += 97)
                checksum += buffer[size_t(i)].color.y;
    }
    state.SetLabel("vertices written " + std::to_string(kImmediateVertices) + ", checksum " +
                   std::to_string(checksum / double(state.iterations())));
    state.SetItemsProcessed(state.iterations() * kImmediateVertices);
}
// reference: the same 88-byte vertices written into a buffer
BENCHMARK(BM_ImmediateModeTriangles_Reference);
} // namespace

namespace
{
// Source vertex: position, normal, tangent, uv (48 bytes); out: position, normal, uv, tangent.
constexpr uint32_t kTransformVertices = 1000000;
constexpr uint32_t kTransformStride = 48;
constexpr uint32_t kTransformOut = 48;

struct TransformScene
{
    std::vector<float> source = std::vector<float>(kTransformVertices * kTransformStride / 4);
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kTransformVertices) * kTransformOut);
    Matrix4x4f matrix;
    TransformScene()
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 97) * 0.125f - 6.0f;
        const float m[16] = {0.8f, 0.1f, -0.5f, 0, -0.2f, 0.9f, 0.3f, 0, 0.5f, -0.3f, 0.8f, 0, 4, -2, 7, 1};
        std::memcpy(matrix.m_Data, m, sizeof(m));
    }
    std::string Checksum() const
    {
        double sum = 0;
        for (size_t i = 0; i < out.size(); i += 4093 * 4)
        {
            float f;
            std::memcpy(&f, out.data() + i, 4);
            sum += f;
        }
        return std::to_string(sum);
    }
};

void BM_DynamicBatchTransform(benchmark::State& state)
{
    TransformScene scene;
    const auto* source = reinterpret_cast<const uint8_t*>(scene.source.data());
    for (auto _ : state)
    {
        // Tangent at 24, uv copied from 40: the batch layout puts the uv before the tangent.
        TransformVertices(scene.out.data(), scene.matrix, kTransformVertices, source, 12, 24, kTransformStride,
                          source + 40, 8, kTransformStride, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransformVertices);
    state.SetLabel(scene.Checksum());
}
BENCHMARK(BM_DynamicBatchTransform)->Unit(benchmark::kMillisecond);

void BM_DynamicBatchTransform_Reference(benchmark::State& state)
{
    TransformScene scene;
    const float* m = scene.matrix.m_Data;
    for (auto _ : state)
    {
        const float* in = scene.source.data();
        float* out = reinterpret_cast<float*>(scene.out.data());
        for (uint32_t v = 0; v < kTransformVertices; ++v, in += 12, out += 12)
        {
            for (int i = 0; i < 3; ++i)
            {
                out[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i];
                out[3 + i] = m[i] * in[3] + m[4 + i] * in[4] + m[8 + i] * in[5];
                out[8 + i] = m[i] * in[6] + m[4 + i] * in[7] + m[8 + i] * in[8];
            }
            out[6] = in[10];
            out[7] = in[11];
            out[11] = in[9];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransformVertices);
    state.SetLabel(scene.Checksum());
}
// reference: a plain scalar loop over the same vertices
BENCHMARK(BM_DynamicBatchTransform_Reference)->Unit(benchmark::kMillisecond);
} // namespace
