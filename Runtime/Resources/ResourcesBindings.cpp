/*
 * Serves the managed load call by walking the path's entries with a callback that compares the
 * classes of managed wrappers, where LoadResourceOfClass compares native class IDs.
 */
#include "Runtime/Resources/ResourcesBindings.h"

#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Resources/ResourceManager.h"

ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringArg path, ScriptingObjectPtr systemTypeInstance)
{
    RequireScriptingArgument(systemTypeInstance);
    const ScriptingClassPtr requested = GetScriptingClassFromSystemType(systemTypeInstance);
    ScriptingObjectPtr result = nullptr;
    FindLoadedResource(path.ToUTF8().c_str(), [&](Object& object) -> Object* {
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&object);
        // A request for GameObject itself ends here; the component search below is for other
        // types.
        if (wrapper && IsScriptingClassSubclassOf(GetScriptingObjectClass(wrapper), requested))
            result = wrapper;
        else if (object.IsDerivedFrom(ClassID(GameObject)))
        {
            ComponentSearchOptions options;
            options.gameObject = static_cast<GameObject*>(&object);
            options.type = systemTypeInstance;
            // Only this GameObject is searched, not its children, and inactive ones count as well.
            options.recursive = false;
            options.firstOnly = true;
            options.includeInactive = true;
            options.direction = 0;
            options.elementTypeFromType = true;
            result = ScriptingGetComponents(options);
        }
        // The returned object merely stops the walk; the answer travels in result, which may be a
        // component's wrapper instead of the object's.
        return result ? &object : nullptr;
    });
    // No procedural-material system is ever created in this player, so there is nothing to
    // wait for before handing the object out.
    return result;
}
