// Pointer clicks on a button whose click event holds one persistent call to a script method,
// dispatched as the input module dispatches them, against the same method invoked through the
// runtime directly. Both report the calls the script counted, 100,000 a run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine/Component.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGroup.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;

// Compares a left click sent through the event system with a bare call of the script method it
// ends in. World builds one button and one ClickTally on a single game object, ties the button's
// click event to Tally, and is shared by both benchmarks. Each benchmark zeroes the tally before
// its loop and reports it afterwards, so the label shows whether the clicks reached the method.
constexpr int64_t kClicks = 100000;

struct ClickTally : M::MonoBehaviour
{
    int64_t count;
};
void ClickTally_Tally(ClickTally* self)
{
    ++self->count;
}

struct World
{
    QuarnClass* tallyClass = nullptr;
    ClickTally* tally = nullptr;
    UI::Button* button = nullptr;
    UI::PointerEventRecord* record = nullptr;

    // The class is declared in the image before scripting starts on that image, and its handle is
    // then what AddScriptComponent makes the component from.
    World()
    {
        QuarnImage* image = StartUIBenchRuntime("ButtonBench.dll");
        tallyClass = QuarnDeclareClass<ClickTally>(image, "Bench", "ClickTally")
                         .Parent(QuarnClassOf<M::MonoBehaviour>)
                         .Field("count", &ClickTally::count)
                         .Method("Tally", &ClickTally_Tally);
        StartUIBenchScripting(image, &RegisterUIBenchCanvasClasses);
        GameObject& go = CreateGameObject("Button", "RectTransform", nullptr);
        button = static_cast<UI::Button*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(go, QuarnClassOf<UI::Button>)));
        tally = static_cast<ClickTally*>(GetOrCreateScriptingWrapper(&AddScriptComponent(go, tallyClass)));
        E::PersistentListener* call = E::NewPersistentListener();
        // The call names its method by text, so this string must match the name declared for the
        // class above. Void mode suits Tally, which takes no argument.
        call->m_Target = tally;
        call->m_MethodName = quarn_string_new("Tally");
        call->m_Mode = E::PersistentListenerMode::Void;
        QuarnListAdd(button->m_OnClick->m_PersistentCalls->m_Calls, call);
        record = UI::NewPointerEventRecord(nullptr);
        record->button = UI::PointerButton::Left;
        // World keeps these only as native pointers in a static, so handles hold the three
        // objects.
        for (QuarnObject* kept : {static_cast<QuarnObject*>(button), static_cast<QuarnObject*>(tally),
                                  static_cast<QuarnObject*>(record)})
            quarn_gc_handle_new(kept, false);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_ButtonClick(benchmark::State& state)
{
    World& w = GetWorld();
    M::GameObject* target = M::Component_get_gameObject(w.button);
    auto* functor = UI::EventDispatch_get_pointerClickFunctor();
    // Warm-up: the receiver lists, the event's call list and the slots.
    UI::DispatchEvent<UI::IPointerClickReceiver>(target, w.record, functor);
    // The warm-up click was counted too; cleared here, the tally ends at 100000 when each timed
    // click makes its one call.
    w.tally->count = 0;
    // Read after the warm-up, so that what the first click allocates once is left out. A different
    // figure after the loop fails the run.
    const size_t before = quarn_gc_allocated_bytes();
    for (auto _ : state)
        UI::DispatchEvent<UI::IPointerClickReceiver>(target, w.record, functor);
    if (quarn_gc_allocated_bytes() != before)
        state.SkipWithError("a click allocated");
    state.SetLabel("calls " + std::to_string(w.tally->count));
}

void BM_ButtonClick_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    const QuarnMethod* tally = quarn_class_method_from_name(w.tallyClass, "Tally", 0);
    w.tally->count = 0;
    for (auto _ : state)
        quarn_invoke(tally, w.tally, nullptr, nullptr);
    state.SetLabel("calls " + std::to_string(w.tally->count));
}
} // namespace

// target: <= 2x
BENCHMARK(BM_ButtonClick)->Iterations(kClicks);
// reference: the script method invoked through the runtime's direct call, without the event
BENCHMARK(BM_ButtonClick_Reference)->Iterations(kClicks);
