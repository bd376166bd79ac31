// The canvas's per-frame apply of pending renderer changes. BM_CanvasSyncDirty gives each of
// 10,000 renderers under one canvas a new colour and another mesh, then syncs the pending
// renderers into their elements. The reference does the same steps in plain loops: it stores
// each renderer's colour, mesh reference, bounds and sub-mesh copies in an array of records,
// then copies the pending ones into an array of the same elements, taking and releasing their
// mesh references and working out the contributions and canvas bounds. Both report the sum of
// the red channels they wrote.
//
// The canvas's batch rebuild. BM_CanvasBatchRebuild builds the batches of 10,000 elements of
// ten vertices each, four materials in runs, and waits for the geometry job that writes their
// vertices into the canvas's buffer on the recording device. The reference sorts the same
// records on a precomputed key with std::sort and transforms their vertices into one array in
// a plain loop. Both report the x of the last vertex written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
constexpr int kRenderers = 10000;

GameObject& MakeObject(Transform* parent)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    auto* rect = static_cast<RectTransform*>(Object::Produce(ClassID(RectTransform), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->AddComponentInternal(rect);
    gameObject->AwakeAfterLoad(kInstantiateOrCreate);
    if (parent)
        rect->SetParent(parent, 0);
    gameObject->Activate();
    return *gameObject;
}

Mesh* MakeQuad(float size)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(1, false);
    const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetTriangles(indices, 6, 0);
    mesh->RecalculateBounds();
    mesh->AwakeAfterLoad(kInstantiateOrCreate);
    return mesh;
}

/// The device every canvas benchmark builds its buffers on.
DrawRecordingDevice& BenchDevice()
{
    static DrawRecordingDevice* s_Device = []
    {
        auto* device = new DrawRecordingDevice;
        SetGfxDevice(device);
        return device;
    }();
    return *s_Device;
}

struct Bench
{
    Canvas* canvas = nullptr;
    std::vector<CanvasRenderer*> renderers;
    Mesh* meshes[2] = {};

    Bench()
    {
        BenchDevice();
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_RectTransform();
        RegisterClass_Camera();
        RegisterClass_Mesh();
        RegisterClass_Canvas();
        RegisterClass_CanvasRenderer();
        RegisterClass_CanvasGroup();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeFastPropertyNames();
        InitializeClass_RectTransform();
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();

        meshes[0] = MakeQuad(1);
        meshes[1] = MakeQuad(2);
        GameObject& root = MakeObject(nullptr);
        canvas = static_cast<Canvas*>(Object::Produce(ClassID(Canvas), 0, kMemBaseObject, kCreateObjectDefault));
        canvas->Reset();
        root.AddComponentInternal(canvas);
        canvas->AwakeAfterLoad(kInstantiateOrCreate);
        for (int i = 0; i < kRenderers; ++i)
        {
            GameObject& gameObject = MakeObject(&root.GetTransform());
            gameObject.GetTransform().SetLocalPosition(Vector3f(float(i % 100), float(i / 100), 0));
            auto* renderer = static_cast<CanvasRenderer*>(
                Object::Produce(ClassID(CanvasRenderer), 0, kMemBaseObject, kCreateObjectDefault));
            gameObject.AddComponentInternal(renderer);
            renderer->AwakeAfterLoad(kInstantiateOrCreate);
            renderer->SetMaterialCount(1);
            renderers.push_back(renderer);
        }
        GetCanvasManager().WillRenderCanvases();
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
};

/// The red channels both sides read back after a frame. A frame's own sum, not the running
/// total, which the setter calls force out to the stack, so that each element's add does not
/// wait on a store and load of the total.
double SumRed(const CanvasRenderElement* elements, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(elements[i].color.r);
    return sum;
}

void BM_CanvasSyncDirty(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    double redSum = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        Mesh* mesh = bench.meshes[frame & 1];
        for (int i = 0; i < kRenderers; ++i)
        {
            bench.renderers[size_t(i)]->SetColor(ColorRGBAf((i + frame) & 1 ? 0.25f : 0.75f, 1, 1, 1));
            bench.renderers[size_t(i)]->SetMesh(mesh);
        }
        GetCanvasManager().SyncDirtyRenderers(bench.canvas);
        const CanvasRenderData& data = bench.canvas->GetRenderData();
        redSum += SumRed(data.elements.data(), data.elements.size());
    }
    state.counters["red_sum"] = redSum / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
// target: <= 1.5x
BENCHMARK(BM_CanvasSyncDirty);

void BM_CanvasSyncDirty_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    // What a renderer keeps of its graphic, in a plain array.
    struct RendererRecord
    {
        const GameObject* gameObject = nullptr;
        ColorRGBAf color;
        SharedMeshData* meshData = nullptr;
        MinMaxAABB localBounds;
        std::vector<SubMesh> subMeshes;
        uint16_t dirty = 0;
        bool pending = false;
        int vertexContribution = 0;
        int indexContribution = 0;
    };
    std::vector<RendererRecord> records(static_cast<size_t>(kRenderers));
    std::vector<CanvasRenderElement> elements(static_cast<size_t>(kRenderers));
    for (size_t i = 0; i < size_t(kRenderers); ++i)
    {
        records[i].gameObject = &bench.renderers[i]->GetGameObject();
        elements[i].matrix = bench.renderers[i]->GetGameObject().GetTransform().GetLocalToWorldMatrix();
    }
    std::vector<size_t> pending;
    int vertexTotal = 0, indexTotal = 0;
    double redSum = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        Mesh* mesh = bench.meshes[frame & 1];
        for (size_t i = 0; i < size_t(kRenderers); ++i)
        {
            RendererRecord& r = records[i];
            r.color = ColorRGBAf((int(i) + frame) & 1 ? 0.25f : 0.75f, 1, 1, 1);
            r.dirty |= 0x840;
            SharedMeshData* data = mesh->AcquireSharedMeshData();
            if (r.meshData)
                r.meshData->Release(kMemVertexData);
            r.meshData = data;
            r.localBounds = MinMaxAABB(mesh->GetLocalAABB());
            r.subMeshes.assign(data->subMeshes.begin(), data->subMeshes.end());
            r.dirty |= 0x825;
            if (!r.pending)
            {
                r.pending = true;
                pending.push_back(i);
            }
        }
        for (size_t i : pending)
        {
            RendererRecord& r = records[i];
            r.pending = false;
            if (!r.gameObject->IsActive())
                continue;
            CanvasRenderElement& e = elements[i];
            const size_t count = std::min(r.subMeshes.size(), size_t(kMaxCanvasSubMeshes));
            int vertices = 0, indices = 0;
            for (size_t k = 0; k < count; ++k)
            {
                vertices += int(r.subMeshes[k].vertexCount);
                indices += int(r.subMeshes[k].indexCount);
            }
            vertexTotal += vertices - r.vertexContribution;
            indexTotal += indices - r.indexContribution;
            r.vertexContribution = vertices;
            r.indexContribution = indices;
            if (r.meshData)
                r.meshData->Retain();
            if (e.meshData)
                e.meshData->Release(kMemVertexData);
            e.meshData = r.meshData;
            std::copy(r.subMeshes.begin(), r.subMeshes.begin() + std::ptrdiff_t(count), e.subMeshes);
            e.count = int32_t(std::min(count, size_t(1)));
            e.localBounds = r.localBounds;
            const Vector3f center = e.matrix.MultiplyPoint3(e.localBounds.GetCenter());
            const Vector3f extent = e.localBounds.GetExtent();
            Vector3f reach;
            for (int row = 0; row < 3; ++row)
                reach[row] = std::fabs(e.matrix.Get(row, 0)) * extent.x + std::fabs(e.matrix.Get(row, 1)) * extent.y +
                             std::fabs(e.matrix.Get(row, 2)) * extent.z;
            e.canvasBounds = MinMaxAABB(center - reach, center + reach);
            const MinMaxAABB& b = e.canvasBounds;
            const float rectA[4] = {b.m_Min.x, b.m_Min.y, -b.m_Max.x, -b.m_Max.y};
            std::copy(rectA, rectA + 4, e.rectA);
            e.flat = std::fabs(b.m_Min.z) <= 0.001f && std::fabs(b.m_Max.z) <= 0.001f;
            e.color = r.color;
            r.dirty = 0;
        }
        pending.clear();
        benchmark::ClobberMemory();
        redSum += SumRed(elements.data(), elements.size());
    }
    benchmark::DoNotOptimize(vertexTotal + indexTotal);
    for (RendererRecord& r : records)
        if (r.meshData)
            r.meshData->Release(kMemVertexData);
    for (CanvasRenderElement& e : elements)
        e.SetMeshData(nullptr);
    state.counters["red_sum"] = redSum / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
// reference: the same setter and sync steps in plain loops: each renderer's colour, mesh reference, bounds and sub-mesh copies stored in an array of records, then the pending ones copied into an array of the same elements with their references, contributions and canvas bounds
BENCHMARK(BM_CanvasSyncDirty_Reference);

constexpr int kElements = 10000;
constexpr int kElementVertices = 10;
constexpr int kElementIndices = 24;
constexpr float kSpacing = 60;
constexpr float kScale = 6;

/// A strip of ten vertices: eight triangles over a 8 x 1 band.
Mesh* MakeStrip()
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    Vector3f positions[kElementVertices];
    for (int k = 0; k < kElementVertices / 2; ++k)
    {
        positions[2 * k] = Vector3f(float(2 * k), 0, 0);
        positions[2 * k + 1] = Vector3f(float(2 * k), 1, 0);
    }
    mesh->SetVertices(positions, kElementVertices);
    mesh->SetSubMeshCount(1, false);
    uint32_t indices[kElementIndices];
    for (int t = 0; t < kElementIndices / 3; ++t)
    {
        indices[3 * t] = uint32_t(t);
        indices[3 * t + 1] = uint32_t(t + 1);
        indices[3 * t + 2] = uint32_t(t + 2);
    }
    mesh->SetTriangles(indices, kElementIndices, 0);
    mesh->RecalculateBounds();
    mesh->AwakeAfterLoad(kInstantiateOrCreate);
    return mesh;
}

/// 10,000 elements on a 100 x 100 grid, apart from each other (48 x 6 units, 60 apart: four to
/// a depth-grid cell, as buttons and labels lie), the material changing every 100 elements
/// over four.
struct RebuildBench
{
    Mesh* strip = nullptr;
    std::vector<CanvasRenderElement> elements;
    std::vector<Vector3f> positions;

    RebuildBench()
    {
        Bench::Get();
        strip = MakeStrip();
        elements.resize(size_t(kElements));
        for (int i = 0; i < kElements; ++i)
        {
            CanvasRenderElement& e = elements[size_t(i)];
            SharedMeshData* data = strip->AcquireSharedMeshData();
            e.SetMeshData(data);
            data->Release(kMemVertexData);
            e.subMeshes[0] = strip->GetSubMesh(0);
            e.count = 1;
            e.materials[0] = 1 + (i / 100) % 4;
            e.materialsLive = 1;
            e.texture = 7;
            e.elementIndex = i;
            e.matrix.SetTRS(Vector3f(float(i % 100) * kSpacing, float(i / 100) * kSpacing, 0),
                            Quaternionf::Identity(), Vector3f(kScale, kScale, 1));
            e.localBounds = MinMaxAABB(strip->GetLocalAABB());
            e.UpdateCanvasBounds();
        }
        for (int k = 0; k < kElementVertices / 2; ++k)
        {
            positions.push_back(Vector3f(float(2 * k), 0, 0));
            positions.push_back(Vector3f(float(2 * k), 1, 0));
        }
    }
    static RebuildBench& Get()
    {
        static RebuildBench bench;
        return bench;
    }
};

void BM_CanvasBatchRebuild(benchmark::State& state)
{
    RebuildBench& bench = RebuildBench::Get();
    CanvasBatchData batches;
    float lastX = 0;
    for (auto _ : state)
    {
        BuildCanvasBatches(batches, kElements, bench.elements.data(), kElements * kElementVertices,
                           kElements * kElementIndices, true, 1.0f);
        WaitForCanvasBatchJobs(batches);
        const uint8_t* vertices = GfxDeviceNull::GetBufferData(batches.vertexBuffer);
        std::memcpy(&lastX, vertices + size_t(kElements * kElementVertices - 1) * kCanvasVertexStride, sizeof lastX);
        benchmark::DoNotOptimize(lastX);
    }
    state.counters["last_x"] = lastX;
    state.counters["batches"] = batches.usedBatchCount;
    state.SetItemsProcessed(state.iterations() * kElements);
    ReleaseCanvasBatchData(batches);
}
// target: <= 2x
BENCHMARK(BM_CanvasBatchRebuild);

struct ReferenceVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(ReferenceVertex) == kCanvasVertexStride, "the canvas vertex's size");

void BM_CanvasBatchRebuild_Reference(benchmark::State& state)
{
    RebuildBench& bench = RebuildBench::Get();
    struct Record
    {
        uint64_t key;
        const CanvasRenderElement* element;
    };
    std::vector<Record> records(static_cast<size_t>(kElements));
    std::vector<ReferenceVertex> out(static_cast<size_t>(kElements * kElementVertices));
    for (auto _ : state)
    {
        for (int i = 0; i < kElements; ++i)
        {
            const CanvasRenderElement& e = bench.elements[size_t(i)];
            records[size_t(i)] = {uint64_t(uint32_t(e.materials[0])) << 32 | uint32_t(i), &e};
        }
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
        ReferenceVertex* v = out.data();
        for (const Record& r : records)
        {
            const CanvasRenderElement& e = *r.element;
            const ColorRGBA32 colour(e.color);
            for (const Vector3f& p : bench.positions)
            {
                v->position = e.matrix.MultiplyPoint3(p);
                v->normal = e.matrix.MultiplyVector3(Vector3f(0, 0, -1));
                v->color = colour;
                v->uv0 = Vector2f(0, 0);
                v->uv1 = Vector2f(0, 0);
                v->tangent = Vector4f(1, 0, 0, -1);
                ++v;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["last_x"] = out.back().position.x;
    state.SetItemsProcessed(state.iterations() * kElements);
}
// reference: the same records sorted with std::sort on a precomputed material key and their vertices transformed into one array by a plain loop
BENCHMARK(BM_CanvasBatchRebuild_Reference);
} // namespace
