// The canvas's per-frame apply of pending renderer changes. BM_CanvasSyncDirty gives each of
// 10,000 renderers under one canvas a new colour and another mesh, then syncs the pending
// renderers into their elements. The reference copies the same colour, matrix and sub-mesh
// records into an array of the same elements in a plain loop. Both report the sum of the red
// channels they wrote.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/UI/Canvas.h"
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

struct Bench
{
    Canvas* canvas = nullptr;
    std::vector<CanvasRenderer*> renderers;
    Mesh* meshes[2] = {};

    Bench()
    {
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
        for (const CanvasRenderElement& element : data.elements)
            redSum += double(element.color.r);
    }
    state.counters["red_sum"] = redSum / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
// target: <= 1.5x
BENCHMARK(BM_CanvasSyncDirty);

void BM_CanvasSyncDirty_Reference(benchmark::State& state)
{
    Bench& bench = Bench::Get();
    std::vector<Matrix4x4f> matrices;
    for (CanvasRenderer* renderer : bench.renderers)
        matrices.push_back(renderer->GetGameObject().GetTransform().GetLocalToWorldMatrix());
    const SubMesh subMeshes[2] = {bench.meshes[0]->GetSubMesh(0), bench.meshes[1]->GetSubMesh(0)};
    std::vector<CanvasRenderElement> elements(static_cast<size_t>(kRenderers));
    double redSum = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (size_t i = 0; i < size_t(kRenderers); ++i)
        {
            CanvasRenderElement& element = elements[i];
            element.color = ColorRGBAf((int(i) + frame) & 1 ? 0.25f : 0.75f, 1, 1, 1);
            element.matrix = matrices[i];
            element.subMeshes[0] = subMeshes[frame & 1];
            element.count = 1;
        }
        benchmark::ClobberMemory();
        for (const CanvasRenderElement& element : elements)
            redSum += double(element.color.r);
    }
    state.counters["red_sum"] = redSum / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
// reference: the same colour, matrix and sub-mesh records copied by a plain loop into an array of the same elements
BENCHMARK(BM_CanvasSyncDirty_Reference);
} // namespace
