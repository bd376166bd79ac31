// Rect mask clipping beside plain code: 1,000 mask-aware graphics under two nested rect masks
// on one canvas, one clipping pass per iteration after the outer mask moved (which flags
// every renderer as moved), beside the same intersection, clip-rectangle writes and overlap
// tests over plain arrays of rectangles, each moved target's rectangle worked out again from a
// plain parent chain and mapped into the canvas's space.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchPlainTransform.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kTargets = 1000;

struct BenchMaskedGraphic : UI::MaskAwareGraphic
{
};
void BenchMaskedGraphic_ctor(BenchMaskedGraphic* self)
{
    UI::MaskAwareGraphic_ctor(self);
}

struct World
{
    std::vector<UI::MaskAwareGraphic*> targets;
    std::vector<::CanvasRenderer*> renderers;
    RectTransform* outer = nullptr;
    UI::RectMask2D* innerMask = nullptr;
    GfxDeviceNull device;

    World()
    {
        QuarnImage* bench = StartUIBenchRuntime("RectMaskBench.dll");
        QuarnClass* graphicClass =
            QuarnDeclareClass<BenchMaskedGraphic>(bench, "Bench", "BenchMaskedGraphic")
                .Parent(QuarnClassOf<UI::MaskAwareGraphic>)
                .Method(".ctor", &BenchMaskedGraphic_ctor,
                        kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
        StartUIBenchScripting(bench, &RegisterUIBenchCanvasClasses);
        StartUIBenchCanvases(device);
        QuarnClass* rectMaskClass = QuarnClassOf<UI::RectMask2D>;
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        auto child = [](GameObject& parent, float w, float h, float x) -> GameObject&
        {
            GameObject& go = CreateGameObject("", "RectTransform", "CanvasRenderer", nullptr);
            go.GetTransform().SetParent(&parent.GetTransform());
            auto& rect = static_cast<RectTransform&>(go.GetTransform());
            rect.SetSizeDelta(Vector2f(w, h));
            rect.SetAnchoredPosition(Vector2f(x, 0));
            return go;
        };
        GameObject& outerObject = child(root, 400, 400, 0);
        AddScriptComponent(outerObject, rectMaskClass);
        outer = static_cast<RectTransform*>(&outerObject.GetTransform());
        GameObject& innerObject = child(outerObject, 300, 300, 20);
        innerMask = static_cast<UI::RectMask2D*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(innerObject, rectMaskClass)));
        quarn_gc_handle_new(innerMask, false);
        for (int i = 0; i < kTargets; ++i)
        {
            // A grid of 10 x 10 squares, every tenth of them outside the masks.
            GameObject& go = child(innerObject, 10, 10, float((i % 10) * 15 - 75 + (i % 10 == 9 ? 300 : 0)));
            auto* graphic = static_cast<UI::MaskAwareGraphic*>(
                GetOrCreateScriptingWrapper(&AddScriptComponent(go, graphicClass)));
            quarn_gc_handle_new(graphic, false);
            targets.push_back(graphic);
            renderers.push_back(
                static_cast<::CanvasRenderer*>(go.FindComponentDerivedFrom(ClassID(CanvasRenderer))));
        }
        UI::ClippingProviderRegistry_RunClipping();
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_RectMaskClipping(benchmark::State& state)
{
    World& world = GetWorld();
    int step = 0;
    for (auto _ : state)
    {
        // Moving the outer mask moves every target too; only the clipping pass is timed.
        state.PauseTiming();
        world.outer->SetAnchoredPosition(Vector2f(float(step++ & 1), 0));
        state.ResumeTiming();
        UI::ClippingProviderRegistry_RunClipping();
    }
    if (world.innerMask->m_ClipTargets->size != kTargets || !world.renderers.back()->GetCull() ||
        world.renderers.front()->GetCull())
        state.SkipWithError("the targets were not clipped and culled");
    state.SetItemsProcessed(state.iterations() * kTargets);
}

struct PlainRect
{
    float x, y, w, h;
};
PlainRect Intersect(const PlainRect& a, const PlainRect& b)
{
    const float x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.w, b.x + b.w);
    const float y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.h, b.y + b.h);
    return x1 >= x0 && y1 >= y0 ? PlainRect{x0, y0, x1 - x0, y1 - y0} : PlainRect{0, 0, 0, 0};
}
bool Overlaps(const PlainRect& a, const PlainRect& b)
{
    return b.x + b.w > a.x && b.x < a.x + a.w && b.y + b.h > a.y && b.y < a.y + a.h;
}

/// Rows 0 and 1 of a plain node's world-to-local matrix: the inverse of its rigid world matrix.
void InverseRows(const BenchPlainNode& node, float rows[8])
{
    const float* w = node.world;
    for (int row = 0; row < 2; ++row)
    {
        // The transposed rotation, then minus it times the translation.
        for (int c = 0; c < 3; ++c)
            rows[row * 4 + c] = w[c * 4 + row];
        rows[row * 4 + 3] = -(w[row] * w[3] + w[4 + row] * w[7] + w[8 + row] * w[11]);
    }
}

/// A point of a node's plane (z 0) in canvas space: rows of the canvas's inverse times the
/// node's world matrix, then the point through them, as the clipping pass maps a rectangle.
struct CanvasMap
{
    float m[8];
    CanvasMap(const float inverse[8], const BenchPlainNode& node)
    {
        BenchPlainNode::ComposeRows(inverse, node.world, m, 2);
    }
    void Map(float x, float y, float& outX, float& outY) const
    {
        outX = m[0] * x + m[1] * y + m[3];
        outY = m[4] * x + m[5] * y + m[7];
    }
};

bool SameRect(const PlainRect& a, const PlainRect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void BM_RectMaskClipping_Reference(benchmark::State& state)
{
    // The same tree: canvas, outer mask, inner mask, 1,000 targets of 10 x 10 with a centred pivot.
    // Every target moved with the outer mask, so each one's rectangle in canvas space is worked
    // out again from its transform and the canvas's inverse, as the clipping pass must; a
    // target whose clip rectangle changed is flagged for new batches.
    BenchPlainNode canvas = MakeBenchPlainNode(0, 0, nullptr);
    BenchPlainNode outerNode = MakeBenchPlainNode(0, 0, &canvas);
    BenchPlainNode innerNode = MakeBenchPlainNode(20, 0, &outerNode);
    std::vector<BenchPlainNode> nodes;
    for (int i = 0; i < kTargets; ++i)
        nodes.push_back(MakeBenchPlainNode(float((i % 10) * 15 - 75 + (i % 10 == 9 ? 300 : 0)), 0, &innerNode));
    std::vector<PlainRect> clips(kTargets);
    std::vector<uint8_t> culled(kTargets);
    std::vector<uint8_t> rebatch(kTargets);
    int step = 0;
    for (auto _ : state)
    {
        outerNode.position[0] = float(step++ & 1);
        canvas.UpdateWorld();
        outerNode.UpdateWorld();
        innerNode.UpdateWorld();
        float inverse[8];
        InverseRows(canvas, inverse);
        float ox0, oy0, ix0, iy0;
        CanvasMap(inverse, outerNode).Map(-200, -200, ox0, oy0);
        CanvasMap(inverse, innerNode).Map(-150, -150, ix0, iy0);
        const PlainRect outer{ox0, oy0, 400, 400}, inner{ix0, iy0, 300, 300};
        const PlainRect clip = Intersect(Intersect(inner, inner), outer);
        const bool valid = clip.w > 0 && clip.h > 0;
        for (int i = 0; i < kTargets; ++i)
        {
            BenchPlainNode& node = nodes[size_t(i)];
            node.UpdateWorld();
            const CanvasMap map(inverse, node);
            float x0, y0, x1, y1;
            map.Map(-5, -5, x0, y0);
            map.Map(5, 5, x1, y1);
            if (!SameRect(clips[size_t(i)], clip))
            {
                clips[size_t(i)] = clip;
                rebatch[size_t(i)] = 1;
            }
            culled[size_t(i)] = uint8_t(!valid || !Overlaps(clip, PlainRect{x0, y0, x1 - x0, y1 - y0}));
        }
        benchmark::DoNotOptimize(culled.data());
        benchmark::DoNotOptimize(clips.data());
        benchmark::DoNotOptimize(rebatch.data());
        benchmark::ClobberMemory();
    }
    if (!culled.back() || culled.front() || !rebatch.back())
        state.SkipWithError("the reference did not cull as the real pass does");
    state.SetItemsProcessed(state.iterations() * kTargets);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_RectMaskClipping);
// reference: the same intersections, clip-rectangle writes and overlap tests over plain arrays of
// rectangles, each target's rectangle worked out again from a plain parent chain and mapped into
// the canvas's space as the real pass must
BENCHMARK(BM_RectMaskClipping_Reference);
