#pragma once
// The managed classes and methods of the immediate-mode GUI's script layer, looked up in the
// engine API assembly on first use and again at the first use after every load of the script assemblies.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct GUIScriptingClasses
{
    ScriptingMethodPtr makeMasterEventCurrent; ///< Event.Internal_MakeMasterEventCurrent(int display)
    ScriptingMethodPtr callWindowDelegate;     ///< GUI.CallWindowDelegate
    ScriptingClassPtr guiSkin = nullptr;
    ScriptingClassPtr guiStyle = nullptr;
    ScriptingMethodPtr getGUITargetAttrValue; ///< GUITargetAttribute.GetGUITargetAttrValue(Type, string) -> int
    ScriptingMethodPtr endGUIFromException;   ///< GUIUtility.EndGUIFromException(Exception) -> bool
    ScriptingMethodPtr beginGUI;              ///< GUIUtility.BeginGUI(int skinMode, int instanceID, int layout)
    ScriptingMethodPtr endGUI;                ///< GUIUtility.EndGUI(int layout)
    ScriptingClassPtr sliderState = nullptr;
    uint32_t generation = 0; ///< differs between the tables of two loads
};

/// Looked up at the first call; a missing entry stays null and is logged by the lookup,
/// unless the assembly has no GUI layer at all (no GUIUtility).
const GUIScriptingClasses& GetGUIScriptingClasses();
/// Drops the table at every load and unload of the assemblies.
void RegisterGUIScriptingClassCallbacks();
