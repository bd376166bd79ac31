/*
 * Builds the fake managed GUI classes once and gives each test a fresh screen, device and IMGUI
 * module around them. The fakes and the test scripts append strings to one shared list, which a
 * test reads back to check what the dispatch called and in what order. The class declarations
 * outlive a test, while the list, hook, answer and mask map are reset by SetUp, so a test sets
 * them after it has run. TearDown takes the world apart roughly in reverse, ending with the base
 * class.
 */
#include "Runtime/IMGUI/Tests/GUITestWorld.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"
#include "Runtime/Player/ScreenManager.h"

namespace guitest
{
namespace
{
class Screen1024x768 : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
};

// Each declared class gets the address of its own slot, handed out in order. Eight static classes
// and three scripts take 11 of the 16, so the array has to grow if more than five are added.
QuarnClass* s_Slots[16];
int s_NextSlot = 0;

QuarnClassBuilder DeclareStatic(QuarnImage* image, const char* name)
{
    return QuarnDeclareClassRaw(image, "OrvexEngine", name, &s_Slots[s_NextSlot++], kQuarnShapeReference,
                                sizeof(QuarnObject));
}

void Record(const std::string& call)
{
    Calls().push_back(call);
}

std::string NameOf(TestWrapper* self)
{
    // cachedPtr leads from the managed wrapper back to the native behaviour; a null one yields "?"
    // so that the call can still be recorded.
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    return behaviour ? behaviour->GetName() : "?";
}

void Script_OnGUI(TestWrapper* self)
{
    DisplayGUIState& state = GetCurrentGUIState();
    Record(NameOf(self) + ":" + std::to_string(state.currentEvent->type));
    // The record is already in the list when the hook runs, so a hook that reads Calls() finds
    // this call's own entry last. The hook takes a reference and therefore needs a wrapper whose
    // cachedPtr is set.
    if (OnGUIHook())
        OnGUIHook()(*static_cast<MonoBehaviour*>(self->cachedPtr), state);
}

void Thrower_OnGUI(TestWrapper* self)
{
    // Recorded before the raise, so the attempt shows in the list although OnGUI does not
    // complete.
    Record(NameOf(self) + ":" + std::to_string(GetCurrentGUIState().currentEvent->type));
    quarn_raise_exception(quarn_not_supported_exception("OnGUI failed"));
}

GUIClasses DeclareGUIClasses()
{
    const BehaviourTestClasses& c = GetBehaviourTestClasses();
    QuarnImage* engine = GetScriptingTestAssemblies().engine;
    DeclareStatic(engine, "Event").StaticMethod("Internal_MakeMasterEventCurrent", +[](int32_t) {});
    DeclareStatic(engine, "GUI").StaticMethod("CallWindowDelegate", +[]() {});
    DeclareStatic(engine, "GUISkin");
    DeclareStatic(engine, "GUIStyle");
    DeclareStatic(engine, "SliderState");
    DeclareStatic(engine, "GUITargetAttribute")
        .StaticMethod("GetGUITargetAttrValue", +[](QuarnObject* type, QuarnString*) -> int32_t {
            // The map is read at call time, so a test can fill it long after the classes were
            // declared. The -1 for an unlisted class has every bit set when read as a mask.
            const auto it = DisplayMasks().find(GetScriptingClassFromSystemType(type));
            return it == DisplayMasks().end() ? -1 : it->second;
        });
    DeclareStatic(engine, "GUIUtility")
        .StaticMethod("BeginGUI",
                      +[](int32_t skin, int32_t id, int32_t layout) {
                          // The id is reduced to 0 or 1 so that expected strings do not depend on
                          // its value: skin 0, id 57 and layout 1 record "BeginGUI 0 1 1".
                          Record("BeginGUI " + std::to_string(skin) + " " + std::to_string(id != 0) + " " +
                                 std::to_string(layout));
                      })
        .StaticMethod("EndGUI", +[](int32_t layout) { Record("EndGUI " + std::to_string(layout)); })
        .StaticMethod("EndGUIFromException", +[](QuarnException*) -> bool {
            Record("EndGUIFromException");
            return EndGUIFromExceptionAnswer();
        });
    DeclareStatic(engine, "SendMouseEvents").StaticMethod("SetMouseMoved", +[]() { Record("SetMouseMoved"); });

    GUIClasses g{};
    // Script instances are sized as TestWrapper because the OnGUI handlers read cachedPtr from
    // them; the static classes above need only a plain object.
    auto script = [&](const char* name, void (*onGUI)(TestWrapper*)) {
        return QuarnDeclareClassRaw(c.scripts, "Tests", name, &s_Slots[s_NextSlot++], kQuarnShapeReference,
                                    sizeof(TestWrapper))
            .Parent(c.monoBehaviour)
            .Method("OnGUI", onGUI);
    };
    g.script = script("GuiScript", &Script_OnGUI);
    g.thrower = script("GuiThrower", &Thrower_OnGUI);
    g.secondOnly = script("GuiSecondDisplay", &Script_OnGUI);
    return g;
}
} // namespace

const GUIClasses& GetGUIClasses()
{
    // A function static makes the declarations run once, on the first call; a second run would
    // take new slots and declare the same names again.
    static const GUIClasses s_Classes = DeclareGUIClasses();
    return s_Classes;
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

std::function<void(MonoBehaviour&, DisplayGUIState&)>& OnGUIHook()
{
    static std::function<void(MonoBehaviour&, DisplayGUIState&)> s_Hook;
    return s_Hook;
}

bool& EndGUIFromExceptionAnswer()
{
    static bool s_Answer = true;
    return s_Answer;
}

std::map<QuarnClass*, int>& DisplayMasks()
{
    static std::map<QuarnClass*, int> s_Masks;
    return s_Masks;
}

void GUIDispatchTest::SetUpTestSuite()
{
    GetBehaviourTestClasses();
    GetGUIClasses();
}

void GUIDispatchTest::SetUp()
{
    BehaviourTest::SetUp();
    Calls().clear();
    OnGUIHook() = nullptr;
    EndGUIFromExceptionAnswer() = true;
    DisplayMasks().clear();
    m_PreviousDevice = GetGfxDeviceUnchecked();
    SetGfxDevice(&m_Device);
    // The factory has to be in place before CreateScreenManager, which otherwise would not build
    // the fixed-size screen.
    SetScreenManagerFactory([]() -> ScreenManager* { return new Screen1024x768(); });
    CreateScreenManager();
    CreateIMGUIModule();
    // Looked up now, so the tests' log captures start after the lookups.
    GetGUIScriptingClasses();
    GetCommonScriptingClasses();
}

void GUIDispatchTest::TearDown()
{
    // Dropped first, since a hook may capture locals of the finished test and must not run while
    // the objects are destroyed.
    OnGUIHook() = nullptr;
    // The scripts go while the IMGUI module and the recording device still exist.
    DestroyAll();
    DestroyIMGUIModule();
    ReleaseScreenManager();
    SetScreenManagerFactory(nullptr);
    SetGfxDevice(m_PreviousDevice);
    BehaviourTest::TearDown();
}

MonoBehaviour& GUIDispatchTest::AddGUIScript(const char* name, QuarnClass* klass, bool useLayout)
{
    GameObject& gameObject = MakeGameObject(name);
    MonoBehaviour& behaviour = AddScript(gameObject, klass ? klass : GetGUIClasses().script);
    behaviour.SetUseGUILayout(useLayout);
    return behaviour;
}

std::vector<std::string> GUIDispatchTest::TakeScriptRecords()
{
    // A colon marks a script's record, as in "A:7"; those of the fake layer, such as "EndGUI 1",
    // have none. The whole list is cleared afterwards, so the fake layer's records are dropped
    // too.
    std::vector<std::string> records;
    for (const std::string& call : Calls())
        if (call.find(':') != std::string::npos)
            records.push_back(call);
    Calls().clear();
    return records;
}

InputEvent GUIDispatchTest::Event(int type, int display)
{
    InputEvent event;
    event.InitIgnored(display);
    // Assigned after InitIgnored so that the requested type is the one that stands.
    event.type = type;
    return event;
}
} // namespace guitest
