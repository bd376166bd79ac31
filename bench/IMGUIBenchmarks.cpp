// The immediate-mode GUI's dispatch: one input event and one repaint event through
// DoGUIEvent over 50 behaviours whose script has an empty OnGUI (each event a layout pass and
// its own pass), beside the same managed calls made directly in a loop: per OnGUI the GUI
// layer's BeginGUI and EndGUI around it, per event the master event made current.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
constexpr int kBehaviours = 50;

struct BenchScript : OrvexEngine::MonoBehaviour
{
};
int64_t s_OnGUICalls = 0;
void BenchScript_OnGUI(BenchScript*)
{
    ++s_OnGUICalls;
}

struct World
{
    GfxDeviceNull device;
    QuarnClass* script = nullptr;
    std::vector<MonoBehaviour*> behaviours;

    World()
    {
        StartScriptComponentClasses();
        SetGfxDevice(&device);
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("BenchGUIScripts.dll"));
        // The GUI layer's entry points, empty: what the dispatch calls besides OnGUI.
        QuarnDeclareClassRaw(image, "BenchGUI", "Event", nullptr, kQuarnShapeReference, sizeof(QuarnObject))
            .StaticMethod("Internal_MakeMasterEventCurrent", +[](int32_t) {});
        QuarnDeclareClassRaw(image, "BenchGUI", "GUIUtility", nullptr, kQuarnShapeReference, sizeof(QuarnObject))
            .StaticMethod("BeginGUI", +[](int32_t, int32_t, int32_t) {})
            .StaticMethod("EndGUI", +[](int32_t) {})
            .StaticMethod("EndGUIFromException", +[](QuarnException*) -> bool { return true; });
        QuarnDeclareClassRaw(image, "OrvexEngine", "GUI", nullptr, kQuarnShapeReference, sizeof(QuarnObject))
            .StaticMethod("CallWindowDelegate", +[]() {});
        QuarnDeclareClassRaw(image, "OrvexEngine", "GUITargetAttribute", nullptr, kQuarnShapeReference,
                             sizeof(QuarnObject))
            .StaticMethod("GetGUITargetAttrValue", +[](QuarnObject*, QuarnString*) -> int32_t { return -1; });
        for (const char* name : {"GUISkin", "GUIStyle", "SliderState"})
            QuarnDeclareClassRaw(image, "OrvexEngine", name, nullptr, kQuarnShapeReference, sizeof(QuarnObject));
        script = QuarnDeclareClass<BenchScript>(image, "Bench", "EmptyOnGUI")
                     .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
                     .Method("OnGUI", &BenchScript_OnGUI);
        SetScriptingAssemblyImages({GetOrvexEngineImage(), image});
        CreateIMGUIModule();
        // The dispatch takes the GUI layer's entry points from the engine assembly, whose real
        // BeginGUI and EndGUI need the engine's internal calls and a default skin this bench has
        // none of (each call would throw and log, and both sides would time that): both sides
        // call the empty ones above instead.
        auto& classes = const_cast<GUIScriptingClasses&>(GetGUIScriptingClasses());
        auto stub = [](const char* klass, const char* name) {
            return FindScriptingMethod("BenchGUIScripts.dll", "BenchGUI", klass, name);
        };
        classes.makeMasterEventCurrent = stub("Event", "Internal_MakeMasterEventCurrent");
        classes.beginGUI = stub("GUIUtility", "BeginGUI");
        classes.endGUI = stub("GUIUtility", "EndGUI");
        classes.endGUIFromException = stub("GUIUtility", "EndGUIFromException");
        GameObject& gameObject = CreateGameObject("", "Transform", nullptr);
        for (int i = 0; i < kBehaviours; ++i)
            behaviours.push_back(&AddScriptComponent(gameObject, script));
        // The first dispatch runs the Start steps; the measured ones are steady frames.
        Dispatch();
    }

    static void Dispatch()
    {
        InputEvent input;
        input.type = kGUIEventMouseDrag;
        GetGUIDispatcherPtr()->DoGUIEvent(input, true);
        InputEvent repaint;
        repaint.type = kGUIEventRepaint;
        GetGUIDispatcherPtr()->DoGUIEvent(repaint, false);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_IMGUIDispatch(benchmark::State& state)
{
    GetWorld();
    const int64_t before = s_OnGUICalls;
    for (auto _ : state)
        World::Dispatch();
    const int64_t calls = s_OnGUICalls - before;
    if (calls != state.iterations() * kBehaviours * 4)
        state.SkipWithError("a behaviour missed a pass");
    state.SetLabel("OnGUI calls per iteration " + std::to_string(calls / std::max<int64_t>(state.iterations(), 1)));
}
// target: <= 1.5x
BENCHMARK(BM_IMGUIDispatch);

void BM_IMGUIDispatch_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    const GUIScriptingClasses& classes = GetGUIScriptingClasses();
    std::vector<ScriptingObjectPtr> instances;
    for (MonoBehaviour* behaviour : world.behaviours)
        instances.push_back(behaviour->GetInstance());
    const ScriptingMethodPtr onGUI = world.behaviours.front()->GetMethod(kScriptMethodOnGUI);
    const int64_t before = s_OnGUICalls;
    int32_t display = 0, skin = 0, id = 1, layout = 1;
    void* currentArgs[1] = {&display};
    void* beginArgs[3] = {&skin, &id, &layout};
    void* endArgs[1] = {&layout};
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        for (int event = 0; event < 2; ++event)
        {
            InvokeScriptingMethod(classes.makeMasterEventCurrent, nullptr, currentArgs, &exception);
            for (int pass = 0; pass < 2; ++pass)
                for (ScriptingObjectPtr instance : instances)
                {
                    InvokeScriptingMethod(classes.beginGUI, nullptr, beginArgs, &exception);
                    InvokeScriptingMethod(onGUI, instance, nullptr, &exception);
                    InvokeScriptingMethod(classes.endGUI, nullptr, endArgs, &exception);
                }
        }
    if (exception)
        state.SkipWithError("a GUI layer call threw");
    const int64_t calls = s_OnGUICalls - before;
    state.SetLabel("OnGUI calls per iteration " + std::to_string(calls / std::max<int64_t>(state.iterations(), 1)));
}
// reference: the same managed calls made directly (master event, then BeginGUI, OnGUI, EndGUI per behaviour and pass)
BENCHMARK(BM_IMGUIDispatch_Reference);
} // namespace
