// The texture-ID map beside std::unordered_map: 100,000 finds among 4,096 live IDs with a
// quarter of the buckets deleted. The label carries a sum of the values found,
// so a faster map is also checked to find the same entries.
// Immediate mode beside a plain loop: 30,000 coloured triangle vertices through
// ImmediateBegin/ImmediateColor/ImmediateVertex/ImmediateEnd into the generic dynamic VBO,
// against writing the same 88-byte vertices into a buffer. Labels carry a checksum of what
// was drawn (or written).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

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
BENCHMARK(BM_ImmediateModeTriangles_Reference);
} // namespace

BENCHMARK_MAIN();
