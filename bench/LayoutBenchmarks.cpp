// Layout rebuilds beside plain code over the same rect transforms: a vertical group of 500
// children with layout elements, every element marked dirty and the layout rebuilt by the
// canvas update, beside the same sizes and positions computed by a plain loop over arrays
// and written with the engine's inset-and-size from the parent's top and left edges. After
// warm-up the toolkit's run allocates nothing on the managed heap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/VerticalLayoutGroup.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGroup.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kChildren = 500;
constexpr float kSpacing = 2;
constexpr int kPadding = 4;

float PreferredHeightOf(int i)
{
    return float(10 + i % 7);
}

struct World
{
    UI::VerticalLayoutGroup* group = nullptr;
    std::vector<UI::LayoutElement*> elements;
    std::vector<M::RectTransform*> rects;
    GfxDeviceNull device;

    World()
    {
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterUIBenchCanvasClasses);
        StartUIBenchCanvases(device);
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        GameObject& column = CreateGameObject("", "RectTransform", nullptr);
        column.GetTransform().SetParent(&root.GetTransform());
        static_cast<RectTransform&>(column.GetTransform()).SetSizeDelta(Vector2f(300, 8000));
        group = static_cast<UI::VerticalLayoutGroup*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(column, QuarnClassOf<UI::VerticalLayoutGroup>)));
        quarn_gc_handle_new(group, false);
        M::RectOffset* padding = UI::LayoutGroup_get_padding(group);
        M::RectOffset_set_left(padding, kPadding);
        M::RectOffset_set_right(padding, kPadding);
        M::RectOffset_set_top(padding, kPadding);
        M::RectOffset_set_bottom(padding, kPadding);
        group->m_Spacing = kSpacing;
        group->m_ExpandChildWidth = false;
        group->m_ExpandChildHeight = false;
        for (int i = 0; i < kChildren; ++i)
        {
            GameObject& go = CreateGameObject("", "RectTransform", nullptr);
            go.GetTransform().SetParent(&column.GetTransform());
            auto* element = static_cast<UI::LayoutElement*>(
                GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<UI::LayoutElement>)));
            quarn_gc_handle_new(element, false);
            element->m_PreferredWidth = 100;
            element->m_PreferredHeight = PreferredHeightOf(i);
            elements.push_back(element);
            auto* rect = static_cast<M::RectTransform*>(GetOrCreateScriptingWrapper(&go.GetTransform()));
            quarn_gc_handle_new(rect, false);
            rects.push_back(rect);
        }
        M::Canvas_SendWillRenderCanvases();
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

/// Sum of the children's top insets and heights, to tell a correct layout from a fast one.
double LayoutHash(const World& world)
{
    double h = 0;
    for (M::RectTransform* rect : world.rects)
    {
        const M::Vector2 p = M::RectTransform_get_anchoredPosition(rect);
        const M::Vector2 s = M::RectTransform_get_sizeDelta(rect);
        h += p.x + 3 * p.y + 5 * s.x + 7 * s.y;
    }
    return h;
}

void BM_LayoutRebuild(benchmark::State& state)
{
    World& world = GetWorld();
    auto rebuild = [&] {
        for (UI::LayoutElement* e : world.elements)
            UI::LayoutElement_SetDirty(e);
        M::Canvas_SendWillRenderCanvases();
    };
    rebuild(); // warm-up: the pools and lists have their sizes now
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        rebuild();
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    state.counters["hash"] = LayoutHash(world);
    if (grown != 0)
        state.SkipWithError("the layout rebuild allocated on the managed heap");
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_LayoutRebuild_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<float> heights(kChildren), widths(kChildren, 100);
    for (int i = 0; i < kChildren; ++i)
        heights[size_t(i)] = PreferredHeightOf(i);
    for (auto _ : state)
    {
        float top = kPadding;
        for (int i = 0; i < kChildren; ++i)
        {
            M::RectTransform_SetInsetAndSizeFromParentEdge(world.rects[size_t(i)], M::kEdgeLeft, kPadding,
                                                           widths[size_t(i)]);
            M::RectTransform_SetInsetAndSizeFromParentEdge(world.rects[size_t(i)], M::kEdgeTop, top,
                                                           heights[size_t(i)]);
            top += heights[size_t(i)] + kSpacing;
        }
    }
    state.counters["hash"] = LayoutHash(world);
    state.SetItemsProcessed(state.iterations() * kChildren);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_LayoutRebuild);
// reference: the same sizes and positions by a plain loop over arrays, set with inset-and-size from the edges
BENCHMARK(BM_LayoutRebuild_Reference);
