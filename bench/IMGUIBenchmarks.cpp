// The immediate-mode GUI's dispatch: one input event and one repaint event through
// DoGUIEvent over 50 behaviours whose script has an empty OnGUI (each event a layout pass and
// its own pass), beside the same managed calls made directly in a loop: per OnGUI the GUI
// layer's BeginGUI and EndGUI around it, per event the master event made current. Every
// OnGUI also needs its GUI state begun and ended, the root clip pushed, applied to the mouse
// and popped, and during a repaint the device's viewport, projection, view and clip texture
// matrix set; and each event's own pass runs in the depth order its layout pass left, each
// layout record a pool block: the reference does that in plain code on plain records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/ScreenManager.h"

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

/// The reference's per-OnGUI state: what the GUI state and the clip stack hold, as plain values.
struct PlainEvent
{
    float mouseX = 0, mouseY = 0, deltaX = 0, deltaY = 0;
    int type = 0;
};
struct PlainGUIState
{
    float colors[12] = {};
    int enabled = 0, changed = 0, depth = 0, nesting = 0;
    int ids[4] = {};
    bool keyboardFocus = false;
};
struct PlainClip
{
    float x, y, width, height, scrollX, scrollY;
};
struct PlainClipStack
{
    PlainClip stack[4];
    int count = 0;
    float absoluteX = 0, absoluteY = 0, previousX = 0, previousY = 0;
    float visible[4] = {};
    int mouseInside = 0;
};

void PlainBeginOnGUI(PlainGUIState& state)
{
    for (float& c : state.colors)
        c = 1;
    state.enabled = 1;
    state.changed = 0;
    state.depth = 1;
    for (int& id : state.ids)
        id = -1;
    state.keyboardFocus = false;
    ++state.nesting;
}

/// The root clip pushed and applied: the mouse into its frame, inside or not, the delta and
/// the visible rect; on a repaint the device loaded with the projection made for the event.
void PlainClipBegin(PlainClipStack& clips, PlainEvent& e, const Matrix4x4f& projection,
                    const Matrix4x4f& clipTexture)
{
    clips.absoluteX = e.mouseX, clips.absoluteY = e.mouseY;
    clips.previousX = e.mouseX - e.deltaX, clips.previousY = e.mouseY - e.deltaY;
    clips.count = 0;
    const PlainClip& root = clips.stack[clips.count++] = PlainClip{-10000, -10000, 40000, 40000, 10000, 10000};
    e.mouseX = clips.absoluteX - root.x - root.scrollX;
    e.mouseY = clips.absoluteY - root.y - root.scrollY;
    clips.mouseInside = clips.absoluteX >= root.x && clips.absoluteX < root.x + root.width &&
                                clips.absoluteY >= root.y && clips.absoluteY < root.y + root.height
                            ? ~0
                            : 0;
    if (e.type != kGUIEventScrollWheel)
    {
        e.deltaX = e.mouseX - (clips.previousX - root.x - root.scrollX);
        e.deltaY = e.mouseY - (clips.previousY - root.y - root.scrollY);
    }
    clips.visible[0] = -root.scrollX, clips.visible[1] = -root.scrollY;
    clips.visible[2] = root.width, clips.visible[3] = root.height;
    if (e.type != kGUIEventRepaint)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
    const ScreenManager* screen = GetScreenManagerPtr();
    const Rectf target = color && !color->backBuffer ? Rectf(0, 0, float(color->width), float(color->height))
                         : screen ? Rectf(0, 0, float(screen->GetWidth()), float(screen->GetHeight()))
                                  : Rectf(0, 0, 0, 0);
    SetViewportFromRect(target, device);
    device.SetProjectionMatrix(projection);
    static const Matrix4x4f kIdentity;
    device.SetViewMatrix(kIdentity);
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatGUIClipTexture, clipTexture);
}

void PlainClipEnd(PlainClipStack& clips, PlainEvent& e)
{
    --clips.count;
    e.mouseX = clips.absoluteX, e.mouseY = clips.absoluteY;
    e.deltaX = clips.absoluteX - clips.previousX, e.deltaY = clips.absoluteY - clips.previousY;
}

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
    PlainGUIState gui;
    PlainClipStack clips;
    struct PlainLayoutEntry
    {
        int depth;
        ScriptingObjectPtr instance;
    };
    // Each layout record is a pool block, as the dispatcher's are, given back at the next event.
    MemoryPool pool(true, "bench layout", int(sizeof(PlainLayoutEntry)), 32768, kMemPoolAlloc, 16);
    std::vector<PlainLayoutEntry*> order;
    order.reserve(instances.size());
    const int types[2] = {kGUIEventMouseDrag, kGUIEventRepaint};
    for (auto _ : state)
        for (int type : types)
        {
            InvokeScriptingMethod(classes.makeMasterEventCurrent, nullptr, currentArgs, &exception);
            PlainEvent e;
            e.type = type;
            // Every OnGUI of the event begins with the same root clip: its repaint projection and
            // clip texture matrix are made once for the event.
            Matrix4x4f projection, clipTexture;
            if (type == kGUIEventRepaint)
            {
                projection.SetOrtho(-10000, 30000, 30000, -10000, -1, 100);
                clipTexture = MakeGUIClipTextureMatrix(Rectf(-10000, -10000, 40000, 40000));
            }
            auto runOnGUI = [&](ScriptingObjectPtr instance, int passType) {
                e.type = passType;
                PlainClipBegin(clips, e, projection, clipTexture);
                PlainBeginOnGUI(gui);
                InvokeScriptingMethod(classes.beginGUI, nullptr, beginArgs, &exception);
                InvokeScriptingMethod(onGUI, instance, nullptr, &exception);
                InvokeScriptingMethod(classes.endGUI, nullptr, endArgs, &exception);
                --gui.nesting;
                PlainClipEnd(clips, e);
            };
            // The layout pass orders the event's own pass by the depth each OnGUI left: repaint
            // back to front, input front to back.
            for (PlainLayoutEntry* entry : order)
                pool.Deallocate(entry);
            order.clear();
            for (ScriptingObjectPtr instance : instances)
            {
                runOnGUI(instance, kGUIEventLayout);
                // Inserted in place, stable: equal depths keep their order.
                order.push_back(new (pool.Allocate()) PlainLayoutEntry{gui.depth, instance});
                for (size_t k = order.size() - 1; k > 0 && order[k - 1]->depth > order[k]->depth; --k)
                    std::swap(order[k - 1], order[k]);
            }
            if (type == kGUIEventRepaint)
                for (auto entry = order.rbegin(); entry != order.rend(); ++entry)
                    runOnGUI((*entry)->instance, type);
            else
                for (const PlainLayoutEntry* entry : order)
                    runOnGUI(entry->instance, type);
        }
    for (PlainLayoutEntry* entry : order)
        pool.Deallocate(entry);
    benchmark::DoNotOptimize(gui);
    benchmark::DoNotOptimize(clips);
    if (exception)
        state.SkipWithError("a GUI layer call threw");
    const int64_t calls = s_OnGUICalls - before;
    state.SetLabel("OnGUI calls per iteration " + std::to_string(calls / std::max<int64_t>(state.iterations(), 1)));
}
// reference: the same managed calls made directly (master event, then BeginGUI, OnGUI, EndGUI per behaviour and pass),
// with each OnGUI's GUI state, root clip and repaint device set-up and the depth-ordered own pass done in plain code,
// each layout record a block of a memory pool
BENCHMARK(BM_IMGUIDispatch_Reference);
} // namespace
