// Graphic rebuilds beside plain code over the same engine objects: 500 graphics under one
// canvas marked dirty and rebuilt by the canvas rebuild registry on the canvases'
// will-render event into their canvas renderers, beside the same 500 quads written by a plain loop into one engine mesh
// and handed to each native renderer directly. After warm-up the toolkit's run allocates
// nothing on the managed heap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchMeshArrays.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kGraphics = 500;

struct BenchGraphic : UI::Graphic
{
};
void BenchGraphic_ctor(BenchGraphic* self)
{
    UI::Graphic_ctor(self);
}

struct World
{
    std::vector<UI::Graphic*> graphics;
    std::vector<::CanvasRenderer*> renderers;
    GfxDeviceNull device;

    World()
    {
        QuarnImage* bench = StartUIBenchRuntime("GraphicBench.dll");
        QuarnClass* graphicClass =
            QuarnDeclareClass<BenchGraphic>(bench, "Bench", "BenchGraphic")
                .Parent(QuarnClassOf<UI::Graphic>)
                .Method(".ctor", &BenchGraphic_ctor,
                        kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
        StartUIBenchScripting(bench, &RegisterUIBenchCanvasClasses);
        // The graphics live under one canvas, as in the player.
        StartUIBenchCanvases(device);
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        for (int i = 0; i < kGraphics; ++i)
        {
            GameObject& go = CreateGameObject("", "RectTransform", "CanvasRenderer", nullptr);
            go.GetTransform().SetParent(&root.GetTransform());
            auto& rect = static_cast<RectTransform&>(go.GetTransform());
            rect.SetSizeDelta(Vector2f(100, 40));
            auto* graphic = static_cast<UI::Graphic*>(GetOrCreateScriptingWrapper(&AddScriptComponent(go, graphicClass)));
            quarn_gc_handle_new(graphic, false);
            graphics.push_back(graphic);
            renderers.push_back(static_cast<::CanvasRenderer*>(go.FindComponentDerivedFrom(ClassID(CanvasRenderer))));
        }
        M::Canvas_SendWillRenderCanvases();
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_GraphicRebuild(benchmark::State& state)
{
    World& world = GetWorld();
    auto rebuildAll = [&] {
        for (UI::Graphic* g : world.graphics)
            UI::Graphic_MarkVerticesDirty(g);
        M::Canvas_SendWillRenderCanvases();
    };
    rebuildAll(); // warm-up: pools and the worker mesh exist now
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        rebuildAll();
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    if (grown != 0)
        state.SkipWithError("rebuilding allocated on the managed heap");
    if (!world.renderers.front()->GetMeshData() || world.graphics.front()->m_VertsDirty ||
        !world.graphics.front()->m_Canvas)
        state.SkipWithError("the graphics were not rebuilt");
    state.SetItemsProcessed(state.iterations() * kGraphics);
}

void BM_GraphicRebuild_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    BenchMeshArrays a;
    const uint32_t indices[] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
        for (::CanvasRenderer* renderer : world.renderers)
        {
            a.Clear();
            const float x0 = -50, y0 = -20, x1 = 50, y1 = 20;
            const Vector2f uvs[] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
            const Vector3f corners[] = {Vector3f(x0, y0, 0), Vector3f(x0, y1, 0), Vector3f(x1, y1, 0), Vector3f(x1, y0, 0)};
            for (int i = 0; i < 4; ++i)
            {
                a.positions.push_back(corners[i]);
                a.colors.push_back(ColorRGBA32(255, 255, 255, 255));
                a.uv0.push_back(uvs[i]);
                a.uv1.push_back(Vector2f(0, 0));
                a.normals.push_back(Vector3f(0, 0, -1));
                a.tangents.push_back(Vector4f(1, 0, 0, -1));
            }
            a.WriteTo(mesh, indices);
            renderer->SetMesh(&mesh);
        }
    state.SetItemsProcessed(state.iterations() * kGraphics);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_GraphicRebuild);
// reference: the same 500 quads written by a plain loop into one engine mesh and set on each native renderer
BENCHMARK(BM_GraphicRebuild_Reference);
