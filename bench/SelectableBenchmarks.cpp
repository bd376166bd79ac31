// The neighbour search of selectables beside plain code: 200 enabled selectables on a 20 x 10
// grid of rect transforms under one canvas, FindNeighbourRight from each in turn, beside the
// same filter and score over plain arrays of the candidates' flags, rects and transforms, each
// candidate's world centre worked out again on every call as the search converts it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGroup.h"
#include "bench/BenchPlainTransform.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kSelectables = kColumns * kRows;
constexpr float kSize = 40;
constexpr float kPitch = 50;

struct World
{
    std::vector<UI::Selectable*> selectables;
    GfxDeviceNull device;

    World()
    {
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterUIBenchCanvasClasses);
        StartUIBenchCanvases(device);
        GameObject& root = CreateGameObject("", "RectTransform", "Canvas", nullptr);
        for (int i = 0; i < kSelectables; ++i)
        {
            GameObject& go = CreateGameObject("", "RectTransform", nullptr);
            go.GetTransform().SetParent(&root.GetTransform());
            auto& rect = static_cast<RectTransform&>(go.GetTransform());
            rect.SetSizeDelta(Vector2f(kSize, kSize));
            rect.SetAnchoredPosition(Vector2f(float(i % kColumns) * kPitch, float(i / kColumns) * kPitch));
            auto* s = static_cast<UI::Selectable*>(
                GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<UI::Selectable>)));
            quarn_gc_handle_new(s, false);
            selectables.push_back(s);
        }
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

int32_t IndexOf(const World& world, UI::Selectable* s)
{
    for (size_t i = 0; i < world.selectables.size(); ++i)
        if (world.selectables[i] == s)
            return int32_t(i);
    return -1;
}

void BM_FindNeighbour(benchmark::State& state)
{
    World& world = GetWorld();
    // A selectable's first search readies what it keeps between searches: one from each, so
    // that the timed loop sees only searches after the first.
    for (UI::Selectable* s : world.selectables)
        UI::Selectable_FindNeighbourRight(s);
    const size_t before = quarn_gc_allocated_bytes();
    int64_t found = 0;
    size_t next = 0;
    for (auto _ : state)
    {
        UI::Selectable* from = world.selectables[next];
        next = (next + 1) % world.selectables.size();
        UI::Selectable* picked = UI::Selectable_FindNeighbourRight(from);
        found += picked != nullptr;
        benchmark::DoNotOptimize(picked);
    }
    if (quarn_gc_allocated_bytes() != before)
        state.SkipWithError("the search allocated");
    // Every selectable but those of the last column has one to its right.
    UI::Selectable* right = UI::Selectable_FindNeighbourRight(world.selectables[0]);
    if (IndexOf(world, right) != 1)
        state.SkipWithError("the search picked the wrong neighbour");
    state.SetLabel("found " + std::to_string(found));
}

/// A candidate as the reference keeps it: its rect in its own space and its plain transform.
struct PlainSelectable
{
    float xMin, yMin, width, height;
    BenchPlainNode node;
};

/// A point of a node's space in world space, one level at a time up the parents, as the
/// engine's point conversion walks them: rotated by each level's rotation, then moved.
void PlainTransformPoint(const BenchPlainNode* node, float p[3])
{
    for (; node; node = node->parent)
    {
        const float* q = node->rotation;
        // p + 2 q.xyz x (q.xyz x p + w p)
        const float tx = q[1] * p[2] - q[2] * p[1] + q[3] * p[0];
        const float ty = q[2] * p[0] - q[0] * p[2] + q[3] * p[1];
        const float tz = q[0] * p[1] - q[1] * p[0] + q[3] * p[2];
        const float r[3] = {p[0] + 2 * (q[1] * tz - q[2] * ty), p[1] + 2 * (q[2] * tx - q[0] * tz),
                            p[2] + 2 * (q[0] * ty - q[1] * tx)};
        for (int i = 0; i < 3; ++i)
            p[i] = r[i] + node->position[i];
    }
}

void BM_FindNeighbour_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    // The canvas at the origin, each selectable's rect centred on its pivot at its grid place.
    const BenchPlainNode canvas = MakeBenchPlainNode(0, 0, nullptr);
    std::vector<PlainSelectable> plain;
    for (int i = 0; i < kSelectables; ++i)
        plain.push_back({-kSize * 0.5f, -kSize * 0.5f, kSize, kSize,
                         MakeBenchPlainNode(float(i % kColumns) * kPitch, float(i / kColumns) * kPitch, &canvas)});
    // Whether each candidate takes part: interactable and navigable, as the search tests them.
    std::vector<uint8_t> candidate(kSelectables);
    for (int i = 0; i < kSelectables; ++i)
    {
        const UI::Selectable* s = world.selectables[size_t(i)];
        candidate[size_t(i)] = s->m_GroupsAllowInteraction && s->m_Interactable &&
                               s->m_Navigation.m_Mode != UI::NavigationMode::None;
    }
    // Every world place is converted up the parents again, as the search converts each point
    // through the hierarchy: the source's rect edge point, then each candidate's rect centre,
    // and the best score d / |v|^2 over them.
    auto search = [&](size_t from) {
        const PlainSelectable& source = plain[from];
        float edge[3] = {source.xMin + source.width, source.yMin + source.height * 0.5f, 0};
        PlainTransformPoint(&source.node, edge);
        const float px = edge[0], py = edge[1];
        float best = -std::numeric_limits<float>::infinity();
        int32_t pick = -1;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            if (i == from || !candidate[i])
                continue;
            const PlainSelectable& c = plain[i];
            float centre[3] = {c.xMin + c.width * 0.5f, c.yMin + c.height * 0.5f, 0};
            PlainTransformPoint(&c.node, centre);
            const float vx = centre[0] - px, vy = centre[1] - py, vz = centre[2] - edge[2];
            const float d = vx;
            if (d <= 0)
                continue;
            const float score = d / (vx * vx + vy * vy + vz * vz);
            if (score > best)
            {
                best = score;
                pick = int32_t(i);
            }
        }
        return pick;
    };
    for (size_t from : {size_t(0), size_t(kColumns - 1), size_t(kSelectables / 2)})
        if (search(from) != IndexOf(world, UI::Selectable_FindNeighbourRight(world.selectables[from])))
            state.SkipWithError("the reference picked another neighbour than the search");
    int64_t found = 0;
    size_t next = 0;
    for (auto _ : state)
    {
        const int32_t pick = search(next);
        next = (next + 1) % plain.size();
        found += pick >= 0;
        benchmark::DoNotOptimize(pick);
    }
    state.SetLabel("found " + std::to_string(found));
}
} // namespace

// target: <= 2x
BENCHMARK(BM_FindNeighbour)->Iterations(10000);
// reference: the same filter and score over plain arrays of the candidates' flags, rects and plain
// transforms, each world place converted up the parents on every call as the search does
BENCHMARK(BM_FindNeighbour_Reference)->Iterations(10000);
