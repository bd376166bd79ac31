// The outline over a run of glyph quads beside plain code: Outline.ModifyMesh on a vertex
// helper holding 1,000 quads, beside a loop that writes the same five copies (four offset and
// recoloured, then the glyphs) from an array of the glyphs' stream vertices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Outline.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kGlyphs = 1000;
constexpr int kIterations = 500;

/// The glyphs as a text graphic leaves them: four corners and two triangles each.
void FillGlyphs(UI::VertexHelper* vh)
{
    UI::VertexHelper_Clear(vh);
    const M::Color32 white{255, 255, 255, 255};
    for (int g = 0; g < kGlyphs; ++g)
    {
        const float x = float(g % 50) * 10, y = float(g / 50) * 12;
        const int32_t base = g * 4;
        UI::VertexHelper_AddVert(vh, M::Vector3{x, y, 0}, white, M::Vector2{0, 0});
        UI::VertexHelper_AddVert(vh, M::Vector3{x, y + 10, 0}, white, M::Vector2{0, 1});
        UI::VertexHelper_AddVert(vh, M::Vector3{x + 8, y + 10, 0}, white, M::Vector2{1, 1});
        UI::VertexHelper_AddVert(vh, M::Vector3{x + 8, y, 0}, white, M::Vector2{1, 0});
        UI::VertexHelper_AddTriangle(vh, base, base + 1, base + 2);
        UI::VertexHelper_AddTriangle(vh, base + 2, base + 3, base);
    }
}

struct World
{
    UI::Outline* outline = nullptr;
    UI::VertexHelper* vh = nullptr;

    World()
    {
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterUIBenchCanvasClasses);
        GameObject& go = CreateGameObject("Label", "Transform", nullptr);
        outline = static_cast<UI::Outline*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<UI::Outline>)));
        quarn_gc_handle_new(outline, false);
        vh = UI::VertexHelper_ctor();
        quarn_gc_handle_new(vh, false);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_OutlineGlyphs(benchmark::State& state)
{
    World& world = GetWorld();
    // A first call readies the pooled list at its full size.
    FillGlyphs(world.vh);
    UI::Outline_ModifyMesh(world.outline, world.vh);
    size_t allocated = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        FillGlyphs(world.vh);
        const size_t before = quarn_gc_allocated_bytes();
        state.ResumeTiming();
        UI::Outline_ModifyMesh(world.outline, world.vh);
        allocated += quarn_gc_allocated_bytes() - before;
    }
    if (UI::VertexHelper_get_currentVertCount(world.vh) != kGlyphs * 6 * 5)
        state.SkipWithError("the outline did not make five copies");
    if (allocated != 0)
        state.SkipWithError("the outline allocated after its first call");
}

void BM_OutlineGlyphs_Reference(benchmark::State& state)
{
    // The glyphs' triangle stream, as the effect reads it.
    std::vector<M::UIVertex> stream;
    const M::Color32 white{255, 255, 255, 255};
    for (int g = 0; g < kGlyphs; ++g)
    {
        const float x = float(g % 50) * 10, y = float(g / 50) * 12;
        const M::Vector3 corners[4] = {{x, y, 0}, {x, y + 10, 0}, {x + 8, y + 10, 0}, {x + 8, y, 0}};
        for (int c : {0, 1, 2, 2, 3, 0})
        {
            M::UIVertex v{};
            v.position = corners[c];
            v.color = white;
            stream.push_back(v);
        }
    }
    std::vector<M::UIVertex> out(stream.size() * 5);
    const M::Color32 shade{0, 0, 0, 127};
    const float offsets[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
    for (auto _ : state)
    {
        size_t at = 0;
        for (const auto& d : offsets)
            for (const M::UIVertex& v : stream)
            {
                M::UIVertex copy = v;
                copy.position.x += d[0];
                copy.position.y += d[1];
                copy.color = shade;
                copy.color.a = uint8_t((int32_t(shade.a) * int32_t(v.color.a)) / 255);
                out[at++] = copy;
            }
        for (const M::UIVertex& v : stream)
            out[at++] = v;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

// target: <= 1.5x
BENCHMARK(BM_OutlineGlyphs)->Iterations(kIterations);
// reference: the same five copies with offsets and colours by a plain loop over an array of vertices
BENCHMARK(BM_OutlineGlyphs_Reference)->Iterations(kIterations);
