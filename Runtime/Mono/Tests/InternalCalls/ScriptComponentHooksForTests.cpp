// The object model's script-component hooks the AddComponent call needs, for the tests:
// the object model sees managed classes as opaque pointers, so this file keeps the
// scripting types out and hands the work to the world's side.
#include "Runtime/Objects/ScriptComponentHooks.h"

void BindTestScriptComponent(Component& component, void* klass);

void InstallTestScriptComponentHooks(bool install)
{
    static ScriptComponentHooks s_Hooks = []
    {
        ScriptComponentHooks hooks;
        hooks.setScript = [](Component& component, Object*, ScriptingClassPtr klass)
        { BindTestScriptComponent(component, klass); };
        return hooks;
    }();
    SetScriptComponentHooks(install ? &s_Hooks : nullptr);
}
