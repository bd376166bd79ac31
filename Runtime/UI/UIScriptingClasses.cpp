/*
 * Keeps one heap-allocated set of class pointers, filled from the common classes and two lookups
 * by name. The first request registers both callbacks and fills the set if it is still empty.
 */
#include "Runtime/UI/UIScriptingClasses.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
UIScriptingClasses* s_Classes = nullptr;

void LookUpUIScriptingClasses()
{
    if (!s_Classes)
        s_Classes = new UIScriptingClasses;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    s_Classes->vector2 = common.vector2;
    s_Classes->vector3 = common.vector3;
    s_Classes->vector4 = common.vector4;
    s_Classes->color32 = common.color32;
    s_Classes->int32 = FindScriptingClass("mscorlib.dll", "System", "Int32");
    s_Classes->uiVertex = RequireScriptingClass("OrvexEngine.dll", "OrvexEngine", "UIVertex");
}

void ForgetUIScriptingClasses()
{
    // References handed out earlier dangle from here on, so callers should ask again and not keep
    // them across an unload.
    delete s_Classes;
    s_Classes = nullptr;
}
} // namespace

const UIScriptingClasses& GetUIScriptingClasses()
{
    static const bool s_Registered = [] {
        RegisterScriptingClassCallbacks(&LookUpUIScriptingClasses, &ForgetUIScriptingClasses);
        return true;
    }();
    (void)s_Registered;
    if (!s_Classes)
        LookUpUIScriptingClasses();
    return *s_Classes;
}
