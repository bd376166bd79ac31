/*
 * Fills a table of callbacks through which the object model asks about scripts and binds them
 * without knowing the scripting types. The callbacks take plain Object and Component arguments,
 * cast them to MonoScript or MonoBehaviour, and forward to the script, the behaviour, the registry
 * or the scripting backend. Installing publishes a pointer to one shared table, and removing
 * publishes null.
 */
#include "Runtime/Mono/ScriptComponentBinding.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RequiredComponents.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

namespace
{
// The cast is unchecked: a hook that receives a script relies on its caller to pass a non-null
// MonoScript.
MonoScript* AsScript(Object* script)
{
    return static_cast<MonoScript*>(script);
}

// Compares the class ID for equality, so a component with any other ID, even that of a derived
// class, gives null and the hooks treat it as having no script.
MonoBehaviour* AsBehaviour(Component& component)
{
    return component.GetCachedClassID() == ClassID(MonoBehaviour) ? static_cast<MonoBehaviour*>(&component)
                                                                  : nullptr;
}

// Looked up on every call instead of being captured, because the table outlives any one manager;
// with no manager the two find hooks answer null.
RuntimeScriptRegistry* Registry()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager ? &manager->GetScriptRegistry() : nullptr;
}

ScriptComponentHooks MakeHooks()
{
    ScriptComponentHooks hooks;
    hooks.findScriptOfClass = [](ScriptingClassPtr klass) -> Object*
    {
        RuntimeScriptRegistry* registry = Registry();
        return registry && klass ? registry->FindByClass(klass) : nullptr;
    };
    hooks.findScriptByClassName = [](const char* className) -> Object*
    {
        RuntimeScriptRegistry* registry = Registry();
        return registry && className ? registry->FindByName(className) : nullptr;
    };
    hooks.getScriptTypeCheck = [](Object* script) { return AsScript(script)->GetScriptType(); };
    hooks.isEditorScript = [](Object* script) { return AsScript(script)->IsEditorScript(); };
    // Scripts made at run time for a class carry no name: the refusal names the class then.
    hooks.getScriptName = [](Object* script)
    {
        const char* name = AsScript(script)->GetName();
        return *name ? name : AsScript(script)->GetScriptClassName().c_str();
    };
    hooks.getScriptClass = [](Object* script) { return AsScript(script)->GetClass(); };
    hooks.getComponentScriptClass = [](Component& component) -> ScriptingClassPtr
    {
        MonoBehaviour* behaviour = AsBehaviour(component);
        return behaviour ? behaviour->GetClass() : nullptr;
    };
    hooks.getEngineClass = [](ClassIDType classID) { return GetScriptingClassForClassID(classID); };
    hooks.getClassName = &GetScriptingClassName;
    hooks.getClassNamespace = &GetScriptingClassNamespace;
    hooks.isSubclassOf = [](ScriptingClassPtr derived, ScriptingClassPtr base)
    { return derived && base && IsScriptingClassSubclassOf(derived, base); };
    hooks.getSingleInstanceClass = &GetSingleInstanceClassOf;
    // Appends without clearing: a result holding 1 entry and a class requiring 2 types ends with
    // 3, in the order of the array.
    hooks.getRequiredTypes = [](ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result)
    {
        ScriptingArrayPtr types = GetRequiredComponentsOfClass(klass);
        const int32_t count = GetScriptingArrayLength(types);
        for (int32_t i = 0; i < count; ++i)
            result.push_back(GetScriptingClassFromSystemType(GetScriptingArrayObjectElement(types, i)));
    };
    hooks.setScript = [](Component& component, Object* script, ScriptingClassPtr klass)
    {
        MonoBehaviour* behaviour = AsBehaviour(component);
        if (!behaviour)
            return;
        // An existing script wins and is bound by its instance ID; klass is read only when script
        // is null.
        if (script)
            behaviour->SetScript(script->GetInstanceID());
        else
            behaviour->SetScriptFromClass(klass);
    };
    hooks.isBeingDestroyed = [](Component& component)
    {
        MonoBehaviour* behaviour = AsBehaviour(component);
        return behaviour && behaviour->IsDestroying();
    };
    return hooks;
}
} // namespace

void InstallScriptComponentHooks()
{
    // Built on the first call and kept until the program exits, so the pointer handed over stays
    // valid and later installs reuse the same table.
    static const ScriptComponentHooks s_Hooks = MakeHooks();
    SetScriptComponentHooks(&s_Hooks);
}

void RemoveScriptComponentHooks()
{
    SetScriptComponentHooks(nullptr);
}
