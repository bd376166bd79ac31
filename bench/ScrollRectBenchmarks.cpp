// Scroll rects gliding with inertia beside plain code: 100 scroll rects over rect transforms,
// each content released with a velocity, one LateUpdate of each per iteration, beside the same
// frame over plain structs: the same decay and move of the contents' anchored positions, each
// moved content's box in the view's space, and the value event with its normalized positions.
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

// The reference's scroll rect: its settings and state as plain data.
struct PlainBox
{
    Vector2f lo, hi;
    bool operator==(const PlainBox&) const = default;
};
struct PlainScroll;
/// The overridable move, as a plain C++ interface.
struct ContentMover
{
    virtual void MoveContentTo(PlainScroll& s, Vector2f position) = 0;

protected:
    ~ContentMover() = default;
};
struct PlainScroll
{
    RectTransform* content;
    RectTransform* view;
    ContentMover* mover;
    bool horizontal, vertical, inertia, dragging;
    UI::MovementType movementType;
    float rate;
    Vector2f velocity;
    // What the boxes were worked out at: the two transforms' change versions.
    uint32_t contentVersion, viewVersion;
    PlainBox viewBox, contentBox;
    Vector2f prevPosition;
    PlainBox prevViewBox, prevContentBox;
    // The value event's listeners, as many as the scroll rect's own event holds.
    std::vector<void (*)(PlainScroll&, Vector2f)> listeners;
    // The view's world-to-local 3 x 4, kept while the view stays.
    Matrix4x4f viewToLocal;
};

// The frame's unscaled time, read as a plain variable.
float g_ReferenceUnscaledDeltaTime = kFrame;

// The view's box from its rect, and the content's from its four corners through the content's
// and the view's levels to world space, then through the view's world-to-local, padded to the
// view where it is smaller; the change versions recorded after. Inlined: called out of line it
// spilled the matrix and the boxes through the stack and ran some 8 % slower.
[[gnu::always_inline]] inline void WorkOutBoxes(PlainScroll& s)
{
    const Rectf& r = s.view->GetRect();
    s.viewBox = PlainBox{Vector2f(r.x, r.y), Vector2f(r.x + r.width, r.y + r.height)};
    const Rectf& own = s.content->GetRect();
    const float right = own.x + own.width, top = own.y + own.height;
    float xs[4] = {own.x, own.x, right, right}, ys[4] = {own.y, top, top, own.y};
    // Every level only moves (checked at the start): its position added to each corner.
    for (const Transform* level = s.content; level; level = level->GetParent())
    {
        const Vector3f& p = level->GetLocalPosition();
        for (int k = 0; k < 4; ++k)
        {
            xs[k] = p.x + xs[k];
            ys[k] = p.y + ys[k];
        }
    }
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (int k = 0; k < 4; ++k)
        for (int row = 0; row < 2; ++row)
        {
            const float* m = s.viewToLocal.GetPtr() + row;
            const float p = m[0] * xs[k] + m[4] * ys[k] + m[12];
            lo[row] = std::min(lo[row], p);
            hi[row] = std::max(hi[row], p);
        }
    for (int axis = 0; axis < 2; ++axis)
    {
        const float view = s.viewBox.hi[axis] - s.viewBox.lo[axis];
        const float excess = view - (hi[axis] - lo[axis]);
        if (excess > 0)
        {
            const float centre = (lo[axis] + hi[axis]) * 0.5f - excess * (s.content->GetPivot()[axis] - 0.5f);
            lo[axis] = centre - view * 0.5f;
            hi[axis] = centre + view * 0.5f;
        }
    }
    s.contentBox = PlainBox{Vector2f(lo[0], lo[1]), Vector2f(hi[0], hi[1])};
    s.contentVersion = s.content->GetChangeVersion();
    s.viewVersion = s.view->GetChangeVersion();
}

struct PlainMover : ContentMover
{
    void MoveContentTo(PlainScroll& s, Vector2f position) override
    {
        const Vector2f current = s.content->GetAnchoredPosition();
        if (!s.horizontal)
            position.x = current.x;
        if (!s.vertical)
            position.y = current.y;
        if (position != current)
        {
            s.content->SetAnchoredPosition(position);
            WorkOutBoxes(s);
        }
    }
};

float FractionOf(const PlainScroll& s, int axis)
{
    const float contentMin = s.contentBox.lo[axis], viewMin = s.viewBox.lo[axis];
    const float content = s.contentBox.hi[axis] - contentMin, view = s.viewBox.hi[axis] - viewMin;
    return content <= view ? (viewMin > contentMin ? 1.0f : 0.0f) : (viewMin - contentMin) / (content - view);
}

void BM_ScrollRectGlide_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    PlainMover plainMover;
    ContentMover* mover = &plainMover;
    benchmark::DoNotOptimize(mover);
    std::vector<PlainScroll> scrolls;
    for (size_t i = 0; i < world.scrolls.size(); ++i)
    {
        const UI::ScrollRect* real = world.scrolls[i];
        RectTransform* content = world.contents[i];
        content->SetAnchoredPosition(Vector2f(0, 0));
        PlainScroll& s = scrolls.emplace_back();
        s.content = content;
        s.view = static_cast<RectTransform*>(content->GetParent());
        s.mover = mover;
        s.horizontal = real->m_Horizontal;
        s.vertical = real->m_Vertical;
        s.inertia = real->m_Inertia;
        s.dragging = false;
        s.movementType = real->m_MovementType;
        s.rate = real->m_DecelerationRate;
        s.velocity = Vector2f(0, kStartSpeed);
        s.viewToLocal = s.view->GetWorldToLocalMatrix();
        WorkOutBoxes(s);
        s.prevPosition = content->GetAnchoredPosition();
        s.prevViewBox = s.viewBox;
        s.prevContentBox = s.contentBox;
    }
    if (scrolls.front().movementType != UI::MovementType::Unrestricted)
        state.SkipWithError("the reference glides unrestricted contents only");
    for (const Transform* level = scrolls.front().content; level; level = level->GetParent())
        if (!level->IsPlain())
            state.SkipWithError("the reference takes corners through levels that only move");
    for (auto _ : state)
        for (PlainScroll& s : scrolls)
        {
            if (!s.content)
                continue;
            // Boxes worked out again only when something else moved either transform.
            if (s.content->GetChangeVersion() != s.contentVersion ||
                s.view->GetChangeVersion() != s.viewVersion)
                WorkOutBoxes(s);
            const float dt = g_ReferenceUnscaledDeltaTime;
            // Unrestricted: nothing is out of bounds.
            if (!s.dragging && s.velocity != Vector2f(0, 0))
            {
                const Vector2f anchored = s.content->GetAnchoredPosition();
                Vector2f position = anchored;
                const float decay = s.inertia ? std::pow(s.rate, dt) : 1.0f;
                for (int axis = 0; axis < 2; ++axis)
                {
                    float& speed = s.velocity[axis];
                    if (s.inertia)
                    {
                        speed *= decay;
                        if (std::fabs(speed) < 1)
                            speed = 0;
                        position[axis] += speed * dt;
                    }
                    else
                        speed = 0;
                }
                if (s.velocity != Vector2f(0, 0))
                    s.mover->MoveContentTo(s, position);
            }
            if (s.viewBox != s.prevViewBox || s.contentBox != s.prevContentBox ||
                s.content->GetAnchoredPosition() != s.prevPosition)
            {
                const Vector2f fraction(FractionOf(s, 0), FractionOf(s, 1));
                for (auto* listener : s.listeners)
                    listener(s, fraction);
                s.prevPosition = s.content->GetAnchoredPosition();
                s.prevViewBox = s.viewBox;
                s.prevContentBox = s.contentBox;
            }
        }
    benchmark::DoNotOptimize(scrolls.data());
    if (!(scrolls.back().velocity.y > 0))
        state.SkipWithError("the glide stopped early");
}
} // namespace

// target: <= 2x
BENCHMARK(BM_ScrollRectGlide)->Iterations(kIterations);
// reference: each rect's late update over plain data: the change check of the two transforms' versions, the
// frame time read from a variable, the same decay on both axes, the move through one virtual call that reads
// and writes the anchored position and works out both boxes again, and on a change the value event's
// listeners called with both normalized positions and the position and boxes copied for the next frame
BENCHMARK(BM_ScrollRectGlide_Reference)->Iterations(kIterations);
