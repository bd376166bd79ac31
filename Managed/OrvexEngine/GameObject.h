#pragma once
// OrvexEngine.GameObject
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GameObject : Object
{
};

struct Component;
struct Transform;

// Members whose bodies are internal calls, bound by name on first use.
/// new GameObject(name): a GameObject with a Transform, bound to the new wrapper.
GameObject* GameObject_ctor(QuarnString* name);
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

void DeclareGameObject(QuarnImage* image);
} // namespace OrvexEngine
