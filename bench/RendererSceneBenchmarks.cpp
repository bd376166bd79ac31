// One frame of the renderer scene's visibility bookkeeping over 100k dynamic renderers, half
// of them visible in steady state (no notifications fire), beside the same bit updates over
// a plain byte array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"

namespace
{
constexpr int kNodeCount = 100000;

class QuietRenderer : public BaseRenderer
{
public:
    QuietRenderer() : BaseRenderer(1) {}
    void Render(int, const ChannelAssigns&) override {}
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return 0; }
    PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
    void RefreshCachedTransform() override {}
};

std::vector<int32_t> HalfTheIndices()
{
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < kNodeCount; i += 2)
        indices.push_back(i);
    return indices;
}

void BM_RendererSceneVisibility(benchmark::State& state)
{
    std::vector<QuietRenderer> renderers(kNodeCount);
    RendererScene scene;
    for (QuietRenderer& renderer : renderers)
        scene.AddRendererWithBounds(renderer);
    std::vector<int32_t> visible = HalfTheIndices();
    IndexList none, dynamicVisible;
    dynamicVisible.indices = visible.data();
    dynamicVisible.size = static_cast<int32_t>(visible.size());
    scene.NotifyVisibleRenderers(none, dynamicVisible); // the first frame notifies; later ones do not
    scene.UpdateVisibilityHistory();
    for (auto _ : state)
    {
        scene.NotifyVisibleRenderers(none, dynamicVisible);
        scene.UpdateVisibilityHistory();
        benchmark::ClobberMemory();
    }
    while (scene.GetNodeCount())
        scene.RemoveRenderer(static_cast<SceneHandle>(scene.GetNodeCount() - 1));
}
BENCHMARK(BM_RendererSceneVisibility);

void BM_RendererSceneVisibility_Reference(benchmark::State& state)
{
    std::vector<uint8_t> visibility(kNodeCount, 0);
    std::vector<int32_t> visible = HalfTheIndices();
    int notified = 0;
    for (auto _ : state)
    {
        for (int32_t index : visible)
            visibility[index] |= 1;
        for (uint8_t& byte : visibility)
            if (byte == 1)
            {
                ++notified;
                byte |= 4;
            }
        for (uint8_t& byte : visibility)
        {
            if (byte == 2)
                ++notified;
            byte = static_cast<uint8_t>((byte & 1) << 1);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(notified);
}
// reference: the same bit updates over a plain byte array
BENCHMARK(BM_RendererSceneVisibility_Reference);
} // namespace
