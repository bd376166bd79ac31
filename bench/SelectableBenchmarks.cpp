// The neighbour search of selectables beside plain code: 200 enabled selectables on a 20 x 10
// grid of rect transforms under one canvas, FindNeighbourRight from each in turn, beside the
// same filter and score over plain arrays of the candidates' flags and world centres.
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
    UI::Selectable_FindNeighbourRight(world.selectables[0]); // the first call readies the slots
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

struct Centre
{
    float x, y, z;
};

void BM_FindNeighbour_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<Centre> centres(kSelectables);
    for (int i = 0; i < kSelectables; ++i)
        centres[size_t(i)] = Centre{float(i % kColumns) * kPitch, float(i / kColumns) * kPitch, 0};
    // Whether each candidate takes part: interactable and navigable, as the search tests them.
    std::vector<uint8_t> candidate(kSelectables);
    for (int i = 0; i < kSelectables; ++i)
    {
        const UI::Selectable* s = world.selectables[size_t(i)];
        candidate[size_t(i)] = s->m_GroupsAllowInteraction && s->m_Interactable &&
                               s->m_Navigation.m_Mode != UI::NavigationMode::None;
    }
    int64_t found = 0;
    size_t next = 0;
    for (auto _ : state)
    {
        const size_t from = next;
        next = (next + 1) % centres.size();
        // The edge point of the source's rect, then the best score d / |v|^2 over the others.
        const Centre pos{centres[from].x + kSize * 0.5f, centres[from].y, 0};
        float best = -std::numeric_limits<float>::infinity();
        int32_t pick = -1;
        for (size_t i = 0; i < centres.size(); ++i)
        {
            if (i == from || !candidate[i])
                continue;
            const float vx = centres[i].x - pos.x, vy = centres[i].y - pos.y, vz = centres[i].z - pos.z;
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
        found += pick >= 0;
        benchmark::DoNotOptimize(pick);
    }
    state.SetLabel("found " + std::to_string(found));
}
} // namespace

// target: <= 2x
BENCHMARK(BM_FindNeighbour)->Iterations(10000);
// reference: the same filter and score over plain arrays of the candidates' flags and world centres
BENCHMARK(BM_FindNeighbour_Reference)->Iterations(10000);
