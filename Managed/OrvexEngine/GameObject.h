#pragma once
// OrvexEngine.GameObject, with the generic component searches of GameObject and the
// Component forms that forward to them.
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GameObject : Object
{
};

struct Transform;

// Members whose bodies are internal calls, bound by name on first use.
/// new GameObject(name): a GameObject with a Transform, bound to the new wrapper.
GameObject* GameObject_ctor(QuarnString* name);
/// new GameObject(name, components): then AddComponent of each type in order; a null array
/// raises the null-reference exception once the object exists.
GameObject* GameObject_ctor(QuarnString* name, QuarnArray* components);
/// The constructor bodies, for classes that derive from GameObject.
void GameObject_Construct(GameObject* self, QuarnString* name);
void GameObject_Construct(GameObject* self, QuarnString* name, QuarnArray* components);
Component* GameObject_AddComponent(GameObject* self, QuarnObject* type);
Component* GameObject_GetComponent(GameObject* self, QuarnObject* type);
void GameObject_GetComponentFastPath(GameObject* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult);
Component* GameObject_GetComponentInChildren(GameObject* self, QuarnObject* type,
                                             bool includeInactive = false);
Component* GameObject_GetComponentInParent(GameObject* self, QuarnObject* type);
/// Null after filling resultList; otherwise a new array.
QuarnArray* GameObject_GetComponentsInternal(GameObject* self, QuarnObject* type,
                                             bool useSearchTypeAsArrayReturnType, bool recursive,
                                             bool includeInactive, bool reverse, QuarnObject* resultList);
Transform* GameObject_get_transform(GameObject* self);
GameObject* GameObject_get_gameObject(GameObject* self);
int32_t GameObject_get_layer(GameObject* self);
void GameObject_set_layer(GameObject* self, int32_t layer);
void GameObject_SetActive(GameObject* self, bool value);
bool GameObject_get_activeSelf(GameObject* self);
bool GameObject_get_activeInHierarchy(GameObject* self);
QuarnString* GameObject_get_tag(GameObject* self);
void GameObject_set_tag(GameObject* self, QuarnString* tag);
GameObject* GameObject_FindGameObjectWithTag(QuarnString* tag);
QuarnArray* GameObject_FindGameObjectsWithTag(QuarnString* tag);
GameObject* GameObject_Find(QuarnString* path);
void GameObject_SendMessage(GameObject* self, QuarnString* methodName, QuarnObject* value, int32_t options);
void GameObject_BroadcastMessage(GameObject* self, QuarnString* methodName, QuarnObject* value,
                                 int32_t options);

/// The searches' body: GetComponentsInternal, the array cast to an array of elementClass
/// (null when a list was filled).
QuarnArray* GameObject_SearchComponents(GameObject* self, QuarnObject* type, QuarnClass* elementClass,
                                        bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive,
                                        bool reverse, QuarnObject* resultList);
/// The generic forms' search: typeof(T), cast to a T array.
template <class T>
QuarnArray* GameObject_SearchComponentsOf(GameObject* self, bool useSearchTypeAsArrayReturnType, bool recursive,
                                          bool includeInactive, bool reverse, QuarnObject* resultList)
{
    return GameObject_SearchComponents(self, Object_TypeOf(QuarnClassOf<T>), QuarnClassOf<T>,
                                       useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse,
                                       resultList);
}

template <class T> T* GameObject_GetComponent(GameObject* self)
{
    return GetComponentThroughCastHelper<T>(self, &GameObject_GetComponentFastPath);
}
template <class T> T* GameObject_GetComponentInChildren(GameObject* self, bool includeInactive = false)
{
    return static_cast<T*>(Object_CastOrRaise(
        GameObject_GetComponentInChildren(self, Object_TypeOf(QuarnClassOf<T>), includeInactive), QuarnClassOf<T>));
}
template <class T> T* GameObject_GetComponentInParent(GameObject* self)
{
    return static_cast<T*>(
        Object_CastOrRaise(GameObject_GetComponentInParent(self, Object_TypeOf(QuarnClassOf<T>)), QuarnClassOf<T>));
}
/// AddComponent<T>: the new component when it is a T, else null.
template <class T> T* GameObject_AddComponent(GameObject* self)
{
    return static_cast<T*>(
        quarn_object_is_instance(GameObject_AddComponent(self, Object_TypeOf(QuarnClassOf<T>)), QuarnClassOf<T>));
}

// The generic searches, flags in the order typed result, recursive, include inactive,
// reverse, list.
template <class T> QuarnArray* GameObject_GetComponents(GameObject* self)
{
    return GameObject_SearchComponentsOf<T>(self, true, false, true, false, nullptr);
}
template <class T> void GameObject_GetComponents(GameObject* self, QuarnObject* resultList)
{
    GameObject_SearchComponentsOf<T>(self, false, false, true, false, resultList);
}
template <class T> QuarnArray* GameObject_GetComponentsInChildren(GameObject* self, bool includeInactive = false)
{
    return GameObject_SearchComponentsOf<T>(self, true, true, includeInactive, false, nullptr);
}
template <class T>
void GameObject_GetComponentsInChildren(GameObject* self, bool includeInactive, QuarnObject* resultList)
{
    GameObject_SearchComponentsOf<T>(self, true, true, includeInactive, false, resultList);
}
template <class T> void GameObject_GetComponentsInChildren(GameObject* self, QuarnObject* resultList)
{
    GameObject_GetComponentsInChildren<T>(self, false, resultList);
}
template <class T> QuarnArray* GameObject_GetComponentsInParent(GameObject* self, bool includeInactive = false)
{
    return GameObject_SearchComponentsOf<T>(self, true, true, includeInactive, true, nullptr);
}
template <class T>
void GameObject_GetComponentsInParent(GameObject* self, bool includeInactive, QuarnObject* resultList)
{
    GameObject_SearchComponentsOf<T>(self, true, true, includeInactive, true, resultList);
}

// Component's generic searches: its game object's forms of the same name.
template <class T> QuarnArray* Component_GetComponents(Component* self)
{
    return GameObject_GetComponents<T>(Component_RequireGameObject(self));
}
template <class T> QuarnArray* Component_GetComponentsInChildren(Component* self, bool includeInactive = false)
{
    return GameObject_GetComponentsInChildren<T>(Component_RequireGameObject(self), includeInactive);
}
template <class T>
void Component_GetComponentsInChildren(Component* self, bool includeInactive, QuarnObject* resultList)
{
    GameObject_GetComponentsInChildren<T>(Component_RequireGameObject(self), includeInactive, resultList);
}
template <class T> void Component_GetComponentsInChildren(Component* self, QuarnObject* resultList)
{
    GameObject_GetComponentsInChildren<T>(Component_RequireGameObject(self), false, resultList);
}
template <class T> QuarnArray* Component_GetComponentsInParent(Component* self, bool includeInactive = false)
{
    return GameObject_GetComponentsInParent<T>(Component_RequireGameObject(self), includeInactive);
}
template <class T>
void Component_GetComponentsInParent(Component* self, bool includeInactive, QuarnObject* resultList)
{
    GameObject_GetComponentsInParent<T>(Component_RequireGameObject(self), includeInactive, resultList);
}

void DeclareGameObject(QuarnImage* image);
} // namespace OrvexEngine
