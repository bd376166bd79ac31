// Layout rebuilds beside plain code over the same rect transforms: a vertical group of 500
// children with layout elements, every element marked dirty and the layout rebuilt by the
// canvas update, beside the same sizes and positions computed by a plain loop over arrays
// and written with the engine's inset-and-size from the parent's top and left edges. After
// warm-up the toolkit's run allocates nothing on the managed heap. Beside them a row of grids,
// 500 elements in all, rebuilt through the canvas update beside a plain recursion over the same
// tree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/HorizontalLayoutGroup.h"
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

// Heights cycle from 10 to 16: child 6 gets 16 and child 7 starts again at 10. The layout elements
// and the reference's array both take their heights from here, so a change reaches both sides and
// their hashes stay comparable.
float PreferredHeightOf(int i)
{
    return float(10 + i % 7);
}

// The scene both vertical benchmarks work on, reached through GetWorld. Entry i of elements and
// entry i of rects belong to the same child, and the reference relies on that order when it pairs
// rects with heights.
struct World
{
    UI::VerticalLayoutGroup* group = nullptr;
    std::vector<UI::LayoutElement*> elements;
    std::vector<M::RectTransform*> rects;
    GfxDeviceNull device;

    World()
    {
        // The runtime, scripting and canvases start in this order, before the first object is
        // created. GridWorld calls GetWorld for these steps instead of repeating them.
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterUIBenchCanvasClasses);
        StartUIBenchCanvases(device);
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        GameObject& column = CreateGameObject("", "RectTransform", nullptr);
        column.GetTransform().SetParent(&root.GetTransform());
        // The children need 6494 of height, 998 of spacing and 8 of padding, 7500 together. A
        // height of 8000 leaves room for every preferred height, which is what the reference
        // writes.
        static_cast<RectTransform&>(column.GetTransform()).SetSizeDelta(Vector2f(300, 8000));
        group = static_cast<UI::VerticalLayoutGroup*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(column, QuarnClassOf<UI::VerticalLayoutGroup>)));
        // The pointer is kept in native memory, so the handle is what holds the managed wrapper
        // alive. The handle's value is dropped, so the wrapper stays held from here on.
        quarn_gc_handle_new(group, false);
        M::RectOffset* padding = UI::LayoutGroup_get_padding(group);
        M::RectOffset_set_left(padding, kPadding);
        M::RectOffset_set_right(padding, kPadding);
        M::RectOffset_set_top(padding, kPadding);
        M::RectOffset_set_bottom(padding, kPadding);
        group->m_Spacing = kSpacing;
        // With expansion off, the column's spare room is not shared out among the children.
        // Otherwise their sizes would differ from the plain heights and widths of the reference.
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
        // Lays the new column out once during construction, so a benchmark does not begin with
        // children that were never placed.
        M::Canvas_SendWillRenderCanvases();
    }
};

// The world is built on the first call, whichever benchmark or GridWorld makes it, so the
// benchmarks can run alone or in another order.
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
        // The unequal weights make swapped values show: a position of (1, 2) adds 7, while (2, 1)
        // adds 5.
        h += p.x + 3 * p.y + 5 * s.x + 7 * s.y;
    }
    return h;
}

void BM_LayoutRebuild(benchmark::State& state)
{
    World& world = GetWorld();
    // Marking the elements only requests the work. The single canvas update after the loop does
    // the rebuild for all of them.
    auto rebuild = [&]
    {
        for (UI::LayoutElement* e : world.elements)
            UI::LayoutElement_SetDirty(e);
        M::Canvas_SendWillRenderCanvases();
    };
    rebuild(); // warm-up: the pools and lists have their sizes now
    // Read after the warm-up, so the difference taken below covers the measured loop without the
    // first growth of pools and lists.
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        rebuild();
    // Taken before the counters and the hash are filled in, so nothing they do is charged to the
    // rebuild.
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
    // Both arrays are filled before the timed loop, which then pays just for reading them, the
    // running sum and the two setter calls per child.
    std::vector<float> heights(kChildren), widths(kChildren, 100);
    for (int i = 0; i < kChildren; ++i)
        heights[size_t(i)] = PreferredHeightOf(i);
    for (auto _ : state)
    {
        // Running top edge of the next child. It starts at 4; child 0 is 10 high, so child 1
        // starts at 4 + 10 + 2 = 16, and with its height of 11 child 2 starts at 29.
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

// A horizontal row of grids: 20 grids of 24 cells, 500 elements below the row.
constexpr int kGrids = 20;
constexpr int kCellsPerGrid = 24;
constexpr float kCell = 10;
constexpr float kCellGap = 1;
constexpr int kRowPadding = 4;
constexpr float kRowSpacing = 2;

/// The plain tree the reference walks: a node's rect and its children.
struct PlainNode
{
    M::RectTransform* rect = nullptr;
    // Chooses the branch in PlainLayout. Cells keep false, but PlainLayout is not called on them
    // because the grid branch returns without recursing.
    bool grid = false;
    std::vector<PlainNode> children;
};

// Keeps the same transforms in two shapes: a flat list for the hash and the item count, and a tree
// for the reference to walk.
struct GridWorld
{
    UI::HorizontalLayoutGroup* row = nullptr;
    // Each grid comes directly before its 24 cells, giving 20 + 480 = 500 entries. The row itself
    // is only in tree.rect.
    std::vector<M::RectTransform*> rects; // every element below the row
    PlainNode tree;

    // Adds a script component of class T and returns its managed wrapper, held by a handle. The
    // cast is unchecked, so it relies on the wrapper being of the class that QuarnClassOf<T>
    // names.
    template <class T> static T* Add(GameObject& go)
    {
        auto* t = static_cast<T*>(GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<T>)));
        quarn_gc_handle_new(t, false);
        return t;
    }
    // Fetches the transform's wrapper and holds it with a handle. It does not add to rects; the
    // caller does that, and leaves the row out.
    M::RectTransform* Track(GameObject& go)
    {
        auto* rect = static_cast<M::RectTransform*>(GetOrCreateScriptingWrapper(&go.GetTransform()));
        quarn_gc_handle_new(rect, false);
        return rect;
    }
    GridWorld()
    {
        GetWorld(); // the runtime and canvases start there
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        GameObject& line = CreateGameObject("", "RectTransform", nullptr);
        line.GetTransform().SetParent(&root.GetTransform());
        // A grid of 24 cells prefers 54 by 54. Twenty of them with 38 of spacing and 8 of padding
        // need 1126 by 62, so the row has room for preferred sizes.
        static_cast<RectTransform&>(line.GetTransform()).SetSizeDelta(Vector2f(2000, 200));
        row = Add<UI::HorizontalLayoutGroup>(line);
        M::RectOffset* padding = UI::LayoutGroup_get_padding(row);
        M::RectOffset_set_left(padding, kRowPadding);
        M::RectOffset_set_right(padding, kRowPadding);
        M::RectOffset_set_top(padding, kRowPadding);
        M::RectOffset_set_bottom(padding, kRowPadding);
        row->m_Spacing = kRowSpacing;
        row->m_ExpandChildWidth = false;
        row->m_ExpandChildHeight = false;
        tree.rect = Track(line);
        for (int g = 0; g < kGrids; ++g)
        {
            GameObject& go = CreateGameObject("", "RectTransform", nullptr);
            go.GetTransform().SetParent(&line.GetTransform());
            auto* grid = Add<UI::GridLayoutGroup>(go);
            grid->m_CellSize = M::Vector2{kCell, kCell};
            grid->m_Spacing = M::Vector2{kCellGap, kCellGap};
            PlainNode node;
            node.rect = Track(go);
            node.grid = true;
            rects.push_back(node.rect);
            for (int c = 0; c < kCellsPerGrid; ++c)
            {
                GameObject& cell = CreateGameObject("", "RectTransform", nullptr);
                cell.GetTransform().SetParent(&go.GetTransform());
                PlainNode leaf;
                leaf.rect = Track(cell);
                rects.push_back(leaf.rect);
                node.children.push_back(leaf);
            }
            // The vector stores a copy, so the node is added only once its cells are complete.
            // Cells added to the local node afterwards would not reach the tree.
            tree.children.push_back(node);
        }
        M::Canvas_SendWillRenderCanvases();
    }
};

GridWorld& GetGridWorld()
{
    static GridWorld s_World;
    return s_World;
}

// Takes the size from the resolved rect, where LayoutHash reads the size delta. The weights serve
// the same purpose as there.
double RectsHash(const std::vector<M::RectTransform*>& rects)
{
    double h = 0;
    for (M::RectTransform* rect : rects)
    {
        const M::Rect r = M::RectTransform_get_rect(rect);
        const M::Vector2 p = M::RectTransform_get_anchoredPosition(rect);
        h += p.x + 3 * p.y + 5 * r.m_Width + 7 * r.m_Height;
    }
    return h;
}

void BM_GridHorizontalLayout(benchmark::State& state)
{
    GridWorld& world = GetGridWorld();
    auto rebuild = [&]
    {
        // Only the row is marked here, unlike the vertical benchmark, which marks each element.
        // The canvas update has to reach the grids and their cells from that one mark.
        UI::LayoutGroup_SetDirty(world.row);
        M::Canvas_SendWillRenderCanvases();
    };
    rebuild();
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        rebuild();
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    state.counters["hash"] = RectsHash(world.rects);
    if (grown != 0)
        state.SkipWithError("the layout rebuild allocated on the managed heap");
    state.SetItemsProcessed(state.iterations() * int64_t(world.rects.size()));
}

/// A free grid's preferred width and the height its rows need at that width.
M::Vector2 PlainGridSize(const PlainNode& grid)
{
    const int n = int(grid.children.size());
    // The smallest column count whose square holds all cells: for 24 the root is about 4.9, so 5
    // columns, and the width is 5 * 11 - 1 = 54 because the last column has no gap after it.
    const int columns = int(std::ceil(std::sqrt(float(n))));
    const float width = (kCell + kCellGap) * float(columns) - kCellGap;
    // The small addend keeps rounding from losing a column: 55.001 / 11 floors to 5, while a sum
    // just under 55 would give 4. The lower bound of 1 keeps the division below from dividing by
    // zero.
    const int fit = std::max(1, int(std::floor((width + kCellGap + 0.001f) / (kCell + kCellGap))));
    // Integer division rounded up: (24 + 5 - 1) / 5 = 5 rows.
    const int rows = (n + fit - 1) / fit;
    return M::Vector2{width, (kCell + kCellGap) * float(rows) - kCellGap};
}

// Works from the top down: a row sizes each grid before recursing into it, since the grid branch
// reads its own width back from the transform.
void PlainLayout(const PlainNode& node)
{
    if (node.grid)
    {
        const M::Rect r = M::RectTransform_get_rect(node.rect);
        const int perLine =
            std::max(1, int(std::floor((r.m_Width + kCellGap + 0.001f) / (kCell + kCellGap))));
        for (size_t i = 0; i < node.children.size(); ++i)
        {
            M::RectTransform* cell = node.children[i].rect;
            M::RectTransform_SetInsetAndSizeFromParentEdge(
                cell, M::kEdgeLeft, (kCell + kCellGap) * float(int(i) % perLine), kCell);
            M::RectTransform_SetInsetAndSizeFromParentEdge(
                cell, M::kEdgeTop, (kCell + kCellGap) * float(int(i) / perLine), kCell);
        }
        return;
    }
    // Running left edge of the next grid: the first starts at 4, the second at 4 + 54 + 2 = 60,
    // the third at 116.
    float left = kRowPadding;
    for (const PlainNode& child : node.children)
    {
        const M::Vector2 size = PlainGridSize(child);
        M::RectTransform_SetInsetAndSizeFromParentEdge(child.rect, M::kEdgeLeft, left, size.x);
        M::RectTransform_SetInsetAndSizeFromParentEdge(child.rect, M::kEdgeTop, kRowPadding, size.y);
        left += size.x + kRowSpacing;
        // Must follow both setter calls, because the number of cells per line comes from the width
        // just written.
        PlainLayout(child);
    }
}

void BM_GridHorizontalLayout_Reference(benchmark::State& state)
{
    GridWorld& world = GetGridWorld();
    for (auto _ : state)
        PlainLayout(world.tree);
    state.counters["hash"] = RectsHash(world.rects);
    state.SetItemsProcessed(state.iterations() * int64_t(world.rects.size()));
}
} // namespace

// target: <= 2x
BENCHMARK(BM_LayoutRebuild);
// reference: the same sizes and positions by a plain loop over arrays, set with inset-and-size from the edges
BENCHMARK(BM_LayoutRebuild_Reference);

// target: <= 3x
BENCHMARK(BM_GridHorizontalLayout);
// reference: the same rectangles by a plain recursion over the tree, set with inset-and-size from the edges
BENCHMARK(BM_GridHorizontalLayout_Reference);
