#pragma once
// The dispatch over real script components: the bridge tests' behaviour world, the IMGUI
// module started as the player starts it, and a fake managed GUI layer in the engine assembly
// (Event, GUIUtility, GUITargetAttribute, SendMouseEvents and the classes only looked up)
// whose methods record their calls. Scripts with an OnGUI record "<name>:<event type>" and
// then run the test's hook. Repaints draw into a recording device on a 1024 x 768 screen.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"

namespace guitest
{
struct GUIClasses
{
    QuarnClass* script;      ///< OnGUI records, then runs the hook
    QuarnClass* thrower;     ///< OnGUI records, then raises
    QuarnClass* secondOnly;  ///< as script; its display mask is what DisplayMasks() says
};
const GUIClasses& GetGUIClasses();

/// What the fake GUI layer and the scripts recorded.
std::vector<std::string>& Calls();
/// Run by every script OnGUI after it recorded, with the behaviour and the display's state.
std::function<void(MonoBehaviour&, DisplayGUIState&)>& OnGUIHook();
/// What GUIUtility.EndGUIFromException answers.
bool& EndGUIFromExceptionAnswer();
/// GUITargetAttribute.GetGUITargetAttrValue's answers by class; -1 for any other.
std::map<QuarnClass*, int>& DisplayMasks();

class GUIDispatchTest : public BehaviourTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// A behaviour of the class on a GameObject of its own, named as given.
    MonoBehaviour& AddGUIScript(const char* name, QuarnClass* klass = nullptr, bool useLayout = true);
    /// Only the scripts' records, in order.
    static std::vector<std::string> TakeScriptRecords();
    static InputEvent Event(int type, int display = 0);

    GUIDispatcher& dispatcher() { return *GetGUIDispatcherPtr(); }

    RecordingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};
} // namespace guitest
