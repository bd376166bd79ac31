#pragma once
// OrvexEngine.Component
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

// Members whose bodies are internal calls, bound by name on first use.
Transform* Component_get_transform(Component* self);
GameObject* Component_get_gameObject(Component* self);
/// GetComponent<T>: the found component written into the slot just before oneFurtherThanResult.
void Component_GetComponentFastPath(Component* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult);
/// GetComponent(Type) through the fast path.
Component* Component_GetComponent(Component* self, QuarnObject* type);
Component* Component_GetComponent(Component* self, QuarnString* className);
void Component_GetComponentsForListInternal(Component* self, QuarnObject* type, QuarnObject* resultList);
bool Component_CompareTag(Component* self, QuarnString* tag);
void Component_SendMessage(Component* self, QuarnString* methodName, QuarnObject* value, int32_t options);
void Component_SendMessageUpwards(Component* self, QuarnString* methodName, QuarnObject* value,
                                  int32_t options);
void Component_BroadcastMessage(Component* self, QuarnString* methodName, QuarnObject* value,
                                int32_t options);

void DeclareComponent(QuarnImage* image);
} // namespace OrvexEngine
