#include "Runtime/IMGUI/GUIScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
constexpr const char* kEngineAssembly = "OrvexEngine.dll";
constexpr const char* kEngineNamespace = "OrvexEngine";
GUIScriptingClasses* s_Classes = nullptr;

void LookUp()
{
    GUIScriptingClasses& c = *s_Classes;
    // An engine API assembly without the GUI's script layer answers null quietly: the player
    // then dispatches to no managed GUI at all. Where the layer is there, every missing piece
    // of it is logged.
    const bool logged = FindScriptingClass(kEngineAssembly, kEngineNamespace, "GUIUtility") != nullptr;
    auto method = [logged](const char* klass, const char* name) {
        return logged ? RequireScriptingMethod(kEngineAssembly, kEngineNamespace, klass, name)
                      : FindScriptingMethod(kEngineAssembly, kEngineNamespace, klass, name);
    };
    auto klass = [logged](const char* name) {
        return logged ? RequireScriptingClass(kEngineAssembly, kEngineNamespace, name)
                      : FindScriptingClass(kEngineAssembly, kEngineNamespace, name);
    };
    c.makeMasterEventCurrent = method("Event", "Internal_MakeMasterEventCurrent");
    c.callWindowDelegate = method("GUI", "CallWindowDelegate");
    c.guiSkin = klass("GUISkin");
    c.guiStyle = klass("GUIStyle");
    c.getGUITargetAttrValue = method("GUITargetAttribute", "GetGUITargetAttrValue");
    c.endGUIFromException = method("GUIUtility", "EndGUIFromException");
    c.beginGUI = method("GUIUtility", "BeginGUI");
    c.endGUI = method("GUIUtility", "EndGUI");
    c.sliderState = klass("SliderState");
}

void Release()
{
    if (s_Classes)
        ORVEX_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}
} // namespace

const GUIScriptingClasses& GetGUIScriptingClasses()
{
    if (!s_Classes)
    {
        static uint32_t s_Generation = 0;
        s_Classes = ORVEX_NEW(GUIScriptingClasses, kMemScriptManager)();
        s_Classes->generation = ++s_Generation;
        LookUp();
    }
    return *s_Classes;
}

void RegisterGUIScriptingClassCallbacks()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // A load drops the table too, so the next use looks the new assemblies up: the GUI's
    // classes are asked for only once a script has an OnGUI.
    RegisterScriptingClassCallbacks(&Release, &Release);
}
