#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"

#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
// Find modes of FindAllObjectsOfType.
constexpr int kFindIncludingAssets = 0;
constexpr int kFindActiveSceneObjects = 1;

// Scripts are never handed a component without its GameObject; should one reach a call,
// it gets the same answer as the transform property rather than a crash.
GameObject& ComponentGameObject(ScriptingObjectPtr self)
{
    GameObject* gameObject = ResolveScriptingWrapper<Component>(self)->GetGameObjectPtr();
    if (!gameObject)
        RaiseOrvexException("The component is not attached to any game object!");
    return *gameObject;
}
} // namespace

int ScriptingTagFromString(ScriptingStringArg tag)
{
    if (tag.IsNull())
        RaiseNullReferenceException("Tag: tag name is null.");
    const std::string name = tag.ToUTF8();
    const TagManager* tags = GetTagManager();
    const int number = tags ? tags->StringToTag(name) : -1;
    if (number == -1)
        RaiseOrvexException("Tag: %s is not defined.", name.c_str());
    return number;
}

// ---- OrvexEngine.Object ----------------------------------------------------------------------

ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr source)
{
    return GetOrCreateScriptingWrapper(CloneObject(*ResolveScriptingWrapper<Object>(source)));
}

ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr source,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation)
{
    Object& original = *ResolveScriptingWrapper<Object>(source);
    return GetOrCreateScriptingWrapper(InstantiateObjectAndAwake(original, *position, *rotation));
}

void Object_CUSTOM_Destroy(ScriptingObjectPtr object, float delay)
{
    Scripting::DestroyObjectFromScripting(GetInstanceIDFromScriptingObject(object), delay);
}

void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr object, bool)
{
    // The asset flag is accepted for the managed signature's sake: assets are never destroyed here.
    if (Object* native = GetCachedPtrFromScriptingObject(object))
        Scripting::DestroyObjectImmediate(native, false);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindActiveSceneObjects);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindIncludingAssets);
}

ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self)
{
    return NewScriptingStringFromUTF8(ResolveScriptingWrapper<Object>(self)->GetName());
}

void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringArg name)
{
    ResolveScriptingWrapper<Object>(self)->SetName(name.ToUTF8().c_str());
}

int32_t Object_Get_Custom_PropHideFlags(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<Object>(self)->GetHideFlags();
}

void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags)
{
    ResolveScriptingWrapper<Object>(self)->SetHideFlags(flags);
}

void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr object)
{
    Object* native = GetCachedPtrFromScriptingObject(object);
    if (native && GetSceneManagerPtr())
        GetSceneManager().DontDestroyOnLoad(native);
}

ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr self)
{
    return NewScriptingStringFromUTF8(ObjectToString(GetCachedPtrFromScriptingObject(self)).c_str());
}

bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return DoesObjectWithInstanceIDExist(instanceID);
}

// ---- OrvexEngine.Component -------------------------------------------------------------------

ScriptingObjectPtr Component_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    return GetTransformWrapperOf(ComponentGameObject(self));
}

ScriptingObjectPtr Component_Get_Custom_PropGameObject(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(ResolveScriptingWrapper<Component>(self)->GetGameObjectPtr());
}

void Component_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                           void* oneFurtherThanResult)
{
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(oneFurtherThanResult) - 1;
    auto* component = static_cast<Component*>(GetCachedPtrFromScriptingObject(self));
    if (!component || !component->GetGameObjectPtr())
    {
        *slot = nullptr;
        RaiseNullReferenceExceptionForWrapper(self);
    }
    *slot = ScriptingGetComponentFastPath(component->GetGameObject(), type);
}

ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingStringArg className)
{
    return ScriptingGetComponentByName(ComponentGameObject(self), className.ToUTF8().c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                   ScriptingObjectPtr resultList)
{
    ComponentSearchOptions options;
    options.gameObject = &ComponentGameObject(self);
    options.type = type;
    options.resultList = resultList;
    options.recursive = false;
    options.firstOnly = false;
    options.includeInactive = true;
    options.direction = 0;
    options.elementTypeFromType = false;
    ScriptingGetComponents(options);
}

void LayoutRebuildJob_CUSTOM_LayoutComponentsInternal(ScriptingObjectPtr self, ScriptingClassPtr interfaceClass,
                                                      ScriptingObjectPtr resultList, bool activeAndEnabledOnly)
{
    ScriptingGetComponentsImplementing(ComponentGameObject(self), interfaceClass, resultList, activeAndEnabledOnly);
}

bool Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringArg tag)
{
    GameObject& gameObject = ComponentGameObject(self);
    return ScriptingTagFromString(tag) == gameObject.GetTag();
}

// The message calls drop whether any script received the message; the options are not acted on.
void Component_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                  ScriptingObjectPtr value, int32_t)
{
    Scripting::SendMessage(ComponentGameObject(self), methodName.ToUTF8(), value);
}

void Component_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                         ScriptingObjectPtr value, int32_t)
{
    Scripting::SendMessageUpwards(ComponentGameObject(self), methodName.ToUTF8(), value);
}

void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                       ScriptingObjectPtr value, int32_t)
{
    Scripting::BroadcastMessage(ComponentGameObject(self), methodName.ToUTF8(), value);
}

// ---- OrvexEngine.ScriptableObject ------------------------------------------------------------

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateNativeScriptableObjectForWrapper(self);
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringArg className)
{
    return CreateScriptableObjectByName(className.ToUTF8());
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}
