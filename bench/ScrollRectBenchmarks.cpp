// Scroll rects gliding with inertia beside plain code: 100 scroll rects over rect transforms,
// each content released with a velocity, one LateUpdate of each per iteration, beside the same
// decay and position step over plain arrays that write the contents' anchored positions and work
// out each moved content's box in the view's space and its normalized position.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGroup.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kScrollRects = 100;
constexpr float kFrame = 1.0f / 60;
constexpr float kStartSpeed = 1e7f; // some 480 frames of glide before the stop below 1
constexpr int kIterations = 300;

class FixedClock : public HostClock
{
public:
    int64_t NowNanoseconds() const override { return now; }
    bool IsVirtual() const override { return true; }
    int64_t now = 0;
};

void RegisterGlideClasses()
{
    RegisterUIBenchCanvasClasses();
    RegisterClass_TimeManager();
}

struct World
{
    std::vector<UI::ScrollRect*> scrolls;
    std::vector<RectTransform*> contents;
    GfxDeviceNull device;
    FixedClock clock;

    World()
    {
        StartUIBenchRuntime();
        StartUIBenchScripting(nullptr, &RegisterGlideClasses);
        StartUIBenchCanvases(device);
        // Every frame of the run is one 60th of a second: the clock steps once, and the
        // unscaled delta stays until the next step.
        SetTimeManagerClock(&clock);
        auto* time = static_cast<TimeManager*>(
            Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        time->ResetTime(true);
        time->Update();
        clock.now += int64_t(double(kFrame) * 1e9);
        time->Update();
        for (int i = 0; i < kScrollRects; ++i)
        {
            GameObject& view = CreateGameObject("", "RectTransform", nullptr);
            static_cast<RectTransform&>(view.GetTransform()).SetSizeDelta(Vector2f(200, 200));
            GameObject& content = CreateGameObject("", "RectTransform", nullptr);
            content.GetTransform().SetParent(&view.GetTransform());
            auto& rect = static_cast<RectTransform&>(content.GetTransform());
            rect.SetSizeDelta(Vector2f(200, 600));
            auto* s = static_cast<UI::ScrollRect*>(
                GetOrCreateScriptingWrapper(&AddScriptComponent(view, QuarnClassOf<UI::ScrollRect>)));
            quarn_gc_handle_new(s, false);
            s->m_Content = static_cast<M::RectTransform*>(GetOrCreateScriptingWrapper(&rect));
            s->m_MovementType = UI::MovementType::Unrestricted;
            s->m_HasRebuiltLayout = true;
            scrolls.push_back(s);
            contents.push_back(&rect);
        }
    }
    void Release()
    {
        for (UI::ScrollRect* s : scrolls)
            s->m_Velocity = M::Vector2{0, kStartSpeed};
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_ScrollRectGlide(benchmark::State& state)
{
    World& world = GetWorld();
    world.Release();
    // A first frame readies the slots and each event's argument box.
    for (UI::ScrollRect* s : world.scrolls)
        UI::ScrollRect_LateUpdate(s);
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        for (UI::ScrollRect* s : world.scrolls)
            UI::ScrollRect_LateUpdate(s);
    if (quarn_gc_allocated_bytes() != before)
        state.SkipWithError("the glide allocated");
    if (!(world.scrolls.back()->m_Velocity.y > 0))
        state.SkipWithError("the glide stopped early");
}

void BM_ScrollRectGlide_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<Vector2f> positions(kScrollRects, Vector2f(0, 0));
    std::vector<float> velocities(kScrollRects, kStartSpeed);
    // Each rect's own rate over the frame's time, as every scroll rect decays by its own.
    std::vector<float> rates;
    for (UI::ScrollRect* s : world.scrolls)
        rates.push_back(s->m_DecelerationRate);
    // A moved content's box in the view's space, as every glide frame must work it out again:
    // its four corners through the content's and the view's levels to world space, then
    // through the view's world-to-local 3 x 4 (kept while the view stays), the box around
    // them and the normalized position the value event carries, sent only on a change.
    std::vector<Matrix4x4f> viewToLocal;
    for (RectTransform* content : world.contents)
        viewToLocal.push_back(content->GetParent()->GetWorldToLocalMatrix());
    std::vector<float> fractions(kScrollRects, 0.0f);
    int64_t events = 0;
    for (auto _ : state)
        for (size_t i = 0; i < positions.size(); ++i)
        {
            float v = velocities[i] * std::pow(rates[i], kFrame);
            if (std::fabs(v) < 1)
                v = 0;
            velocities[i] = v;
            positions[i].y += v * kFrame;
            world.contents[i]->SetAnchoredPosition(positions[i]);
            const Vector2f at = positions[i]; // the content's level; the view's is at the origin
            const float corners[4][2] = {{-100, -300}, {-100, 300}, {100, 300}, {100, -300}};
            float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
            for (const auto& c : corners)
            {
                const float wx = (c[0] + at.x) + 0.0f, wy = (c[1] + at.y) + 0.0f;
                for (int row = 0; row < 2; ++row)
                {
                    const float* m = viewToLocal[i].GetPtr() + row;
                    const float p = m[0] * wx + m[4] * wy + m[12];
                    lo[row] = std::min(lo[row], p);
                    hi[row] = std::max(hi[row], p);
                }
            }
            const float contentSize = hi[1] - lo[1], viewSize = 200, viewMin = -100;
            const float fraction = contentSize <= viewSize ? (viewMin > lo[1] ? 1.0f : 0.0f)
                                                           : (viewMin - lo[1]) / (contentSize - viewSize);
            events += fraction != fractions[i];
            fractions[i] = fraction;
        }
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(fractions.data());
    benchmark::DoNotOptimize(events);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_ScrollRectGlide)->Iterations(kIterations);
// reference: the same decay (each rect's rate over the frame) and position step over plain arrays writing the anchored
// positions, and each moved content's box in the view's space with the normalized position the value event carries
BENCHMARK(BM_ScrollRectGlide_Reference)->Iterations(kIterations);
