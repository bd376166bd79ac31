// The touch input module's frame beside plain code. Five fingers press, move for eight frames
// and lift, each over its own button, which a fixed-hit raycaster reports by screen band;
// the touches come through the shell's touch entry points and the engine's touch pump, and
// every frame goes through the module's Process. The reference reads the same touches from
// the same pump and does the same press, hover and release bookkeeping in plain C++ over a
// fixed array of five records, calling the buttons' receivers directly. Both count the events their receivers
// got, which must come out the same; the managed bytes the module allocates (a record per finger and tap,
// since a lifted finger's record goes) are reported.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/TouchInputModule.h"
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kFingers = 5;
constexpr int kFramesPerTap = 10; // press, eight moves, release
constexpr float kBand = 100.0f;   // each finger and its button own a band of 100 pixels
constexpr float kHeight = 480.0f;

int64_t s_Events = 0;

struct ButtonCounter : M::MonoBehaviour
{
};
void CountPointer(ButtonCounter*, UI::PointerEventRecord*)
{
    ++s_Events;
}

/// Answers the button of the band the pointer is in.
struct BandRaycaster : UI::UIRaycaster
{
};
M::GameObject* s_Buttons[kFingers] = {};
void Band_Cast(BandRaycaster* self, UI::PointerEventRecord* record, QuarnList* results)
{
    const int band = int(record->position.x / kBand);
    if (band < 0 || band >= kFingers)
        return;
    UI::UIRaycastHit hit{};
    hit.m_GameObject = s_Buttons[band];
    hit.raycaster = self;
    hit.index = float(results->size);
    UI::ListAppend(results, hit);
}
M::Camera* Band_Camera(BandRaycaster*)
{
    return nullptr;
}
int32_t Band_Priority(BandRaycaster*)
{
    return 0;
}

/// The touch pump's view of a 640 x 480 screen, one pixel a point, no mouse emulation.
class BenchTouchServices : public NoMouseTouchServices
{
public:
    BenchTouchServices() : NoMouseTouchServices(640, kHeight) {}
    HostView* GetMainView() override { return &view; }

    HostView view{MakeHostRect(0, 0, 640, kHeight)};
};

void RegisterBenchClasses()
{
    RegisterClass_MonoManager();
}

struct World
{
    UI::TouchInputModule* module = nullptr;
    BenchTouchServices services;
    HostTouchRef touches[kFingers];

    World()
    {
        QuarnImage* bench = StartUIBenchRuntime("UITouchModuleBench.dll");
        QuarnClass* counter = QuarnDeclareClass<ButtonCounter>(bench, "Bench", "ButtonCounter")
                                  .Parent(QuarnClassOf<M::MonoBehaviour>)
                                  .Interface(QuarnClassOf<UI::IPointerEnterReceiver>)
                                  .Interface(QuarnClassOf<UI::IPointerExitReceiver>)
                                  .Interface(QuarnClassOf<UI::IPointerDownReceiver>)
                                  .Interface(QuarnClassOf<UI::IPointerUpReceiver>)
                                  .Interface(QuarnClassOf<UI::IPointerClickReceiver>)
                                  .Virtual("OnPointerEntered", &CountPointer)
                                  .Virtual("OnPointerExited", &CountPointer)
                                  .Virtual("OnPointerPressed", &CountPointer)
                                  .Virtual("OnPointerReleased", &CountPointer)
                                  .Virtual("OnPointerClicked", &CountPointer);
        QuarnClass* raycaster =
            QuarnDeclareClass<BandRaycaster>(bench, "Bench", "BandRaycaster")
                .Parent(QuarnClassOf<UI::UIRaycaster>)
                .AddMethod("Cast",
                           UI::ClosedTypeSignature(
                               &Band_Cast, true, QuarnTypeRef{},
                               {QuarnTypeRefOf<UI::PointerEventRecord*>(),
                                QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UI::UIRaycastHit>))}),
                           kQuarnMethodPublic | kQuarnMethodVirtual)
                .Virtual("get_rayCamera", &Band_Camera)
                .Virtual("get_sortOrderPriority", &Band_Priority)
                .Virtual("get_renderOrderPriority", &Band_Priority);
        StartUIBenchScripting(bench, &RegisterBenchClasses);

        GameObject& events = CreateGameObject("", "Transform", nullptr);
        AddScriptComponent(events, QuarnClassOf<UI::EventSystem>);
        module = static_cast<UI::TouchInputModule*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(events, QuarnClassOf<UI::TouchInputModule>)));
        quarn_gc_handle_new(module, false);
        AddScriptComponent(events, raycaster);
        for (M::GameObject*& button : s_Buttons)
        {
            GameObject& go = CreateGameObject("", "Transform", nullptr);
            AddScriptComponent(go, counter);
            button = static_cast<M::GameObject*>(GetOrCreateScriptingWrapper(&go));
            quarn_gc_handle_new(button, false);
        }
        SetTouchInputServices(&services);
        InitTouchInput();
    }

    /// One frame of the tap cycle: the shell's touch callbacks, the pump, the module.
    void Frame(int frame)
    {
        FeedTouches(frame);
        UI::InputModule_Process(module);
    }
    /// The shell's touch callbacks of one frame of the cycle and the engine's touch pump.
    void FeedTouches(int frame)
    {
        const int step = frame % kFramesPerTap;
        const HostTouchPhase phase = step == 0                   ? kHostTouchBegan
                                     : step == kFramesPerTap - 1 ? kHostTouchEnded
                                                                 : kHostTouchMoved;
        HostTouchEvent event;
        for (int f = 0; f < kFingers; ++f)
        {
            if (phase == kHostTouchBegan)
            {
                touches[f] = std::make_shared<HostTouch>();
                touches[f]->view = &services.view;
            }
            HostTouch& t = *touches[f];
            t.previousWindowLocation = t.windowLocation;
            t.windowLocation = {f * kBand + 40.0 + step, 200.0};
            t.phase = phase;
            event.allTouches.push_back(touches[f]);
        }
        for (int f = 0; f < kFingers; ++f)
        {
            const HostTouchSet changed{touches[f]};
            if (phase == kHostTouchBegan)
                OrvexSendTouchesBegin(&changed, &event);
            else if (phase == kHostTouchEnded)
                OrvexSendTouchesEnded(&changed, &event);
            else
                OrvexSendTouchesMoved(&changed, &event);
        }
        ProcessTouchFrame();
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

// Per tap and finger: enter and down at the press, up, click and exit at the release.
constexpr int64_t kEventsPerTap = kFingers * 5;

void BM_TouchModuleProcess(benchmark::State& state)
{
    World& world = GetWorld();
    int frame = 0;
    for (; frame < 2 * kFramesPerTap; ++frame) // warm-up: records, pools and lists exist now
        world.Frame(frame);
    const size_t before = quarn_gc_allocated_bytes();
    s_Events = 0;
    for (auto _ : state)
        for (int i = 0; i < kFramesPerTap; ++i)
            world.Frame(frame++);
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    if (s_Events != int64_t(state.iterations()) * kEventsPerTap)
        state.SkipWithError("not every finger entered, pressed, released, clicked and left its button");
    state.SetItemsProcessed(state.iterations() * kFramesPerTap);
}

/// The reference's receivers: direct virtual handlers.
struct Button
{
    virtual ~Button() = default;
    virtual void OnEnter() { ++s_Events; }
    virtual void OnExit() { ++s_Events; }
    virtual void OnDown() { ++s_Events; }
    virtual void OnUp() { ++s_Events; }
    virtual void OnClick() { ++s_Events; }
};

struct Record
{
    float x = 0, y = 0, dx = 0, dy = 0;
    Button* entered = nullptr;
    Button* pressed = nullptr;
    bool clickEligible = false;
    bool live = false;
};

void BM_TouchModuleProcess_Reference(benchmark::State& state)
{
    World& world = GetWorld(); // the same touches through the same pump
    Button buttons[kFingers];
    Record records[kFingers];
    auto hitAt = [&](float x) -> Button*
    {
        const int band = int(x / kBand);
        return band >= 0 && band < kFingers ? &buttons[band] : nullptr;
    };
    auto frame = [&](int frameIndex)
    {
        world.FeedTouches(frameIndex);
        const uint32_t count = GetTouchCount();
        for (uint32_t i = 0; i < count && i < kFingers; ++i)
        {
            TouchRecord touch;
            GetTouch(i, touch);
            Record& r = records[i];
            const float x = touch.position.x, y = touch.position.y;
            const bool pressed = !r.live;
            r.dx = pressed ? 0.0f : x - r.x;
            r.dy = pressed ? 0.0f : y - r.y;
            r.x = x;
            r.y = y;
            r.live = true;
            Button* under = hitAt(x);
            if (pressed)
            {
                r.clickEligible = true;
                if (r.entered != under)
                {
                    if (r.entered)
                        r.entered->OnExit();
                    if (under)
                        under->OnEnter();
                    r.entered = under;
                }
                if (under)
                    under->OnDown();
                r.pressed = under;
            }
            if (touch.phase == kHostTouchEnded || touch.phase == kHostTouchCancelled)
            {
                if (r.pressed)
                    r.pressed->OnUp();
                if (r.pressed && r.pressed == under && r.clickEligible)
                    r.pressed->OnClick();
                if (r.entered)
                    r.entered->OnExit();
                r = Record();
            }
            else if (r.entered != under)
            {
                if (r.entered)
                    r.entered->OnExit();
                if (under)
                    under->OnEnter();
                r.entered = under;
            }
        }
    };
    int frameIndex = 0;
    s_Events = 0;
    for (auto _ : state)
        for (int i = 0; i < kFramesPerTap; ++i)
            frame(frameIndex++);
    benchmark::DoNotOptimize(records);
    if (s_Events != int64_t(state.iterations()) * kEventsPerTap)
        state.SkipWithError("the reference's event count is off");
    state.SetItemsProcessed(state.iterations() * kFramesPerTap);
}
} // namespace

// target: <= 3x
BENCHMARK(BM_TouchModuleProcess);
// reference: the same touches through the same pump, then the press, hover and release bookkeeping over a
// fixed array of five plain records with direct virtual calls
BENCHMARK(BM_TouchModuleProcess_Reference);
