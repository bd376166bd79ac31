#pragma once
// OrvexEngine.Component. The generic forms are templates, as converted code has one
// instance per type argument; their shared bodies take the class.
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Component : Object
{
};

struct GameObject;
struct Transform;

/// The cast record of the generic GetComponent<T>: the result slot and the address just
/// past it, which the fast path is given to write the found component before.
template <class T> struct CastHelper
{
    T* t;
    QuarnIntPtr onePointerFurtherThanT;
};

/// GetComponent<T> of Component and GameObject: the cast record through their fast path;
/// no cast is made.
template <class T, class Self>
T* GetComponentThroughCastHelper(Self* self, void (*fastPath)(Self*, QuarnObject*, QuarnIntPtr))
{
    CastHelper<T> castHelper{nullptr, QuarnIntPtr{nullptr}};
    castHelper.onePointerFurtherThanT.value = &castHelper.onePointerFurtherThanT;
    fastPath(self, Object_TypeOf(QuarnClassOf<T>), castHelper.onePointerFurtherThanT);
    return castHelper.t;
}

// Members whose bodies are internal calls, bound by name on first use.
Transform* Component_get_transform(Component* self);
GameObject* Component_get_gameObject(Component* self);
/// GetComponent<T>: the found component written into the slot just before oneFurtherThanResult.
void Component_GetComponentFastPath(Component* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult);
Component* Component_GetComponent(Component* self, QuarnString* className);
void Component_GetComponentsForListInternal(Component* self, QuarnObject* type, QuarnObject* resultList);
bool Component_CompareTag(Component* self, QuarnString* tag);
/// SendMessageOptions' values, as the message calls take them.
inline constexpr int32_t kSendMessageRequireReceiver = 0;
inline constexpr int32_t kSendMessageDontRequireReceiver = 1;
void Component_SendMessage(Component* self, QuarnString* methodName, QuarnObject* value, int32_t options);
void Component_SendMessageUpwards(Component* self, QuarnString* methodName, QuarnObject* value,
                                  int32_t options);
void Component_BroadcastMessage(Component* self, QuarnString* methodName, QuarnObject* value,
                                int32_t options);

// Members that go through the game object (a null one raises the null-reference exception).
Component* Component_GetComponent(Component* self, QuarnObject* type);
Component* Component_GetComponentInChildren(Component* self, QuarnObject* type, bool includeInactive = false);
Component* Component_GetComponentInParent(Component* self, QuarnObject* type);
/// Component arrays of the searches (typed result false, no list).
QuarnArray* Component_GetComponents(Component* self, QuarnObject* type);
QuarnArray* Component_GetComponentsInChildren(Component* self, QuarnObject* type, bool includeInactive = false);
QuarnArray* Component_GetComponentsInParent(Component* self, QuarnObject* type, bool includeInactive = false);
QuarnString* Component_get_tag(Component* self);
void Component_set_tag(Component* self, QuarnString* tag);
/// get_gameObject, raising the null-reference exception for a detached component.
GameObject* Component_RequireGameObject(Component* self);

template <class T> T* Component_GetComponent(Component* self)
{
    return GetComponentThroughCastHelper<T>(self, &Component_GetComponentFastPath);
}
template <class T> T* Component_GetComponentInChildren(Component* self, bool includeInactive = false)
{
    return static_cast<T*>(Object_CastOrRaise(
        Component_GetComponentInChildren(self, Object_TypeOf(QuarnClassOf<T>), includeInactive), QuarnClassOf<T>));
}
template <class T> T* Component_GetComponentInParent(Component* self)
{
    return static_cast<T*>(
        Object_CastOrRaise(Component_GetComponentInParent(self, Object_TypeOf(QuarnClassOf<T>)), QuarnClassOf<T>));
}
/// GetComponents<T>(list): the list filled with this game object's components of type T.
template <class T> void Component_GetComponents(Component* self, QuarnObject* resultList)
{
    Component_GetComponentsForListInternal(self, Object_TypeOf(QuarnClassOf<T>), resultList);
}

void DeclareComponent(QuarnImage* image);
} // namespace OrvexEngine
