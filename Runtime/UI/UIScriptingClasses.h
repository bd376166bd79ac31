#pragma once
// The managed classes the canvas's internal calls make lists and arrays of: looked up on the
// first request and again after every assembly load, forgotten before an unload.
#include "Runtime/Mono/ScriptingTypes.h"

struct UIScriptingClasses
{
    ScriptingClassPtr vector2 = nullptr;
    ScriptingClassPtr vector3 = nullptr;
    ScriptingClassPtr vector4 = nullptr;
    ScriptingClassPtr color32 = nullptr;
    ScriptingClassPtr int32 = nullptr;
    ScriptingClassPtr uiVertex = nullptr;
};
const UIScriptingClasses& GetUIScriptingClasses();
