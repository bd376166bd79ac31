// A 50-option dropdown of the standard control factory opened and closed, with the frames
// of its fade in and of its fade out and delayed destruction, beside the same list tree (the
// template's copy and 50 item copies beside its item) made with Instantiate and destroyed
// with Destroy directly. Both report the items made per open; the dropdown also the managed
// bytes each open allocates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/StandardControlFactory.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/UI/Canvas.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kOptions = 50;
constexpr double kFrame = 1.0 / 60;

class StepClock : public HostClock
{
public:
    int64_t NowNanoseconds() const override { return now; }
    bool IsVirtual() const override { return true; }
    int64_t now = 0;
};

void RegisterDropdownClasses()
{
    RegisterUIBenchCanvasClasses();
    // Scripts for the components the factory and the dropdown add by type.
    RegisterClass_MonoScript();
    RegisterClass_TimeManager();
}

struct World
{
    GfxDeviceNull device;
    StepClock clock;
    TimeManager* time = nullptr;
    UI::Dropdown* dropdown = nullptr;

    World()
    {
        StartUIBenchRuntime();
        // The factory's names and texts are literals, read from the metadata as in the player.
        quarn_check_declarations();
        LoadDeclaredMetadata();
        StartUIBenchScripting(nullptr, &RegisterDropdownClasses);
        InstallScriptComponentHooks();
        StartUIBenchCanvases(device);
        SetTimeManagerClock(&clock);
        time = static_cast<TimeManager*>(
            Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        time->ResetTime(true);
        time->Update();

        GameObject& canvas = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        static_cast<RectTransform&>(canvas.GetTransform()).SetSizeDelta(Vector2f(640, 480));
        M::GameObject* root = UI::StandardControlFactory_CreateDropdown(UI::StandardControlSprites{});
        UI::StandardControlFactory_SetParentAndAlign(
            root, static_cast<M::GameObject*>(GetOrCreateScriptingWrapper(&canvas)));
        dropdown = M::GameObject_GetComponent<UI::Dropdown>(root);
        quarn_gc_handle_new(dropdown, false);
        UI::DropdownOptionItems* options = UI::Dropdown_get_options(dropdown);
        quarn_list_clear(options);
        for (int i = 0; i < kOptions; ++i)
            QuarnListAdd<UI::DropdownOption*>(
                options,
                UI::NewDropdownOption(quarn_string_new(("Option " + std::to_string(i)).c_str()), nullptr));
        UI::Dropdown_RefreshShownValue(dropdown);
    }
    void Frame()
    {
        clock.now += int64_t(kFrame * 1e9);
        time->Update();
        GetDelayedCallManager()->Update(kRunDynamicFrameRate);
    }
    /// Frames until the fade in has run its 0.15 s.
    void FadeFrames()
    {
        for (int i = 0; i < 10; ++i)
            Frame();
    }
    /// One open and close; the items the list had.
    int32_t OpenAndClose()
    {
        UI::Dropdown_Show(dropdown);
        const int32_t items = quarn_list_count(dropdown->m_Items);
        FadeFrames();
        UI::Dropdown_Hide(dropdown);
        while (!UI::IsNullObject(dropdown->m_Dropdown))
            Frame();
        Frame();
        return items;
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_DropdownShowHide(benchmark::State& state)
{
    World& w = GetWorld();
    // Warm-up: the template's checks and sorting canvas, the slots and pools.
    w.OpenAndClose();
    int64_t items = 0;
    int64_t opens = 0;
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
    {
        items += w.OpenAndClose();
        ++opens;
    }
    const size_t bytes = quarn_gc_allocated_bytes() - before;
    if (items != opens * kOptions)
        state.SkipWithError("an open missed items");
    state.SetLabel("items " + std::to_string(items / opens) + ", managed bytes per open " +
                   std::to_string(bytes / size_t(opens)));
}

void BM_DropdownShowHide_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    w.OpenAndClose(); // the template as the dropdown leaves it, item component included
    M::GameObject* templateObject = M::Component_get_gameObject(w.dropdown->m_Template);
    M::Transform* beside = M::Transform_get_parent(M::GameObject_get_transform(templateObject));
    int64_t items = 0;
    int64_t opens = 0;
    for (auto _ : state)
    {
        M::GameObject_SetActive(templateObject, true);
        M::GameObject* list = M::Object_Instantiate<M::GameObject>(templateObject);
        M::GameObject_SetActive(templateObject, false);
        M::Transform_SetParent(M::GameObject_get_transform(list), beside, false);
        auto* item = M::GameObject_GetComponentInChildren<UI::DropdownListItem>(list);
        M::Transform* content = M::Transform_get_parent(M::Component_get_transform(item));
        for (int i = 0; i < kOptions; ++i)
        {
            auto* copy = M::Object_Instantiate<UI::DropdownListItem>(item);
            M::Transform_SetParent(M::Component_get_transform(copy), content, false);
            ++items;
        }
        M::Object_Destroy(list);
        w.Frame();
        ++opens;
    }
    state.SetLabel("items " + std::to_string(items / opens));
}
} // namespace

// target: <= 2x
BENCHMARK(BM_DropdownShowHide)->Unit(benchmark::kMillisecond);
// reference: the list's tree copied with Instantiate (the template and 50 items beside its
// item) and destroyed with Destroy, one frame to let the destruction run, no dropdown logic
BENCHMARK(BM_DropdownShowHide_Reference)->Unit(benchmark::kMillisecond);
