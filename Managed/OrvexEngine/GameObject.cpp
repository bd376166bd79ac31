#include "Managed/OrvexEngine/GameObject.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine
{
namespace
{
// The constructor's body: the new wrapper is bound to a new native GameObject.
void GameObject_Construct(GameObject* self, QuarnString* name)
{
    static InternalCallSlot<GameObject* (*)(GameObject*, QuarnString*)> s_Create;
    s_Create.Get("OrvexEngine.GameObject::Internal_CreateGameObject")(self, name);
}
void GameObject_ConstructUnnamed(GameObject* self)
{
    GameObject_Construct(self, nullptr);
}
} // namespace

GameObject* GameObject_ctor(QuarnString* name)
{
    auto* self = static_cast<GameObject*>(quarn_object_new(QuarnClassOf<GameObject>));
    GameObject_Construct(self, name);
    return self;
}

Component* GameObject_AddComponent(GameObject* self, QuarnObject* type)
{
    static InternalCallSlot<Component* (*)(GameObject*, QuarnObject*)> s_Add;
    return s_Add.Get("OrvexEngine.GameObject::Internal_AddComponentWithType")(self, type);
}

Component* GameObject_GetComponent(GameObject* self, QuarnObject* type)
{
    static InternalCallSlot<Component* (*)(GameObject*, QuarnObject*)> s_Find;
    return s_Find.Get("OrvexEngine.GameObject::GetComponent")(self, type);
}

void GameObject_GetComponentFastPath(GameObject* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult)
{
    static InternalCallSlot<void (*)(GameObject*, QuarnObject*, QuarnIntPtr)> s_Find;
    s_Find.Get("OrvexEngine.GameObject::GetComponentFastPath")(self, type, oneFurtherThanResult);
}

Component* GameObject_GetComponentInChildren(GameObject* self, QuarnObject* type, bool includeInactive)
{
    static InternalCallSlot<Component* (*)(GameObject*, QuarnObject*, bool)> s_Find;
    return s_Find.Get("OrvexEngine.GameObject::GetComponentInChildren")(self, type, includeInactive);
}

Component* GameObject_GetComponentInParent(GameObject* self, QuarnObject* type)
{
    static InternalCallSlot<Component* (*)(GameObject*, QuarnObject*)> s_Find;
    return s_Find.Get("OrvexEngine.GameObject::GetComponentInParent")(self, type);
}

QuarnArray* GameObject_GetComponentsInternal(GameObject* self, QuarnObject* type,
                                             bool useSearchTypeAsArrayReturnType, bool recursive,
                                             bool includeInactive, bool reverse, QuarnObject* resultList)
{
    static InternalCallSlot<QuarnArray* (*)(GameObject*, QuarnObject*, bool, bool, bool, bool, QuarnObject*)>
        s_Find;
    return s_Find.Get("OrvexEngine.GameObject::GetComponentsInternal")(
        self, type, useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse, resultList);
}

Transform* GameObject_get_transform(GameObject* self)
{
    static InternalCallSlot<Transform* (*)(GameObject*)> s_Get;
    return s_Get.Get("OrvexEngine.GameObject::get_transform")(self);
}

int32_t GameObject_get_layer(GameObject* self)
{
    static InternalCallSlot<int32_t (*)(GameObject*)> s_Get;
    return s_Get.Get("OrvexEngine.GameObject::get_layer")(self);
}

void GameObject_set_layer(GameObject* self, int32_t layer)
{
    static InternalCallSlot<void (*)(GameObject*, int32_t)> s_Set;
    s_Set.Get("OrvexEngine.GameObject::set_layer")(self, layer);
}

void GameObject_SetActive(GameObject* self, bool value)
{
    static InternalCallSlot<void (*)(GameObject*, bool)> s_Set;
    s_Set.Get("OrvexEngine.GameObject::SetActive")(self, value);
}

bool GameObject_get_activeSelf(GameObject* self)
{
    static InternalCallSlot<bool (*)(GameObject*)> s_Get;
    return s_Get.Get("OrvexEngine.GameObject::get_activeSelf")(self);
}

bool GameObject_get_activeInHierarchy(GameObject* self)
{
    static InternalCallSlot<bool (*)(GameObject*)> s_Get;
    return s_Get.Get("OrvexEngine.GameObject::get_activeInHierarchy")(self);
}

QuarnString* GameObject_get_tag(GameObject* self)
{
    static InternalCallSlot<QuarnString* (*)(GameObject*)> s_Get;
    return s_Get.Get("OrvexEngine.GameObject::get_tag")(self);
}

void GameObject_set_tag(GameObject* self, QuarnString* tag)
{
    static InternalCallSlot<void (*)(GameObject*, QuarnString*)> s_Set;
    s_Set.Get("OrvexEngine.GameObject::set_tag")(self, tag);
}

GameObject* GameObject_FindGameObjectWithTag(QuarnString* tag)
{
    static InternalCallSlot<GameObject* (*)(QuarnString*)> s_Find;
    return s_Find.Get("OrvexEngine.GameObject::FindGameObjectWithTag")(tag);
}

QuarnArray* GameObject_FindGameObjectsWithTag(QuarnString* tag)
{
    static InternalCallSlot<QuarnArray* (*)(QuarnString*)> s_Find;
    return s_Find.Get("OrvexEngine.GameObject::FindGameObjectsWithTag")(tag);
}

GameObject* GameObject_Find(QuarnString* path)
{
    static InternalCallSlot<GameObject* (*)(QuarnString*)> s_Find;
    return s_Find.Get("OrvexEngine.GameObject::Find")(path);
}

// slot, name, signature
#define ORVEX_GAMEOBJECT_MESSAGE_CALLS(X)                                                                    \
    X(SendMessageCall,                                                                                       \
      "OrvexEngine.GameObject::SendMessage(System.String,System.Object,OrvexEngine.SendMessageOptions)",     \
      void (*)(GameObject*, QuarnString*, QuarnObject*, int32_t))                                            \
    X(BroadcastMessageCall,                                                                                  \
      "OrvexEngine.GameObject::BroadcastMessage(System.String,System.Object,OrvexEngine."                    \
      "SendMessageOptions)",                                                                                 \
      void (*)(GameObject*, QuarnString*, QuarnObject*, int32_t))

namespace
{
ORVEX_GAMEOBJECT_MESSAGE_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

void GameObject_SendMessage(GameObject* self, QuarnString* methodName, QuarnObject* value, int32_t options)
{
    SendMessageCall()(self, methodName, value, options);
}

void GameObject_BroadcastMessage(GameObject* self, QuarnString* methodName, QuarnObject* value,
                                 int32_t options)
{
    BroadcastMessageCall()(self, methodName, value, options);
}

namespace
{
// The (name, options) overloads: value null.
void GameObject_SendMessageOptions(GameObject* self, QuarnString* methodName, int32_t options)
{
    GameObject_SendMessage(self, methodName, nullptr, options);
}
void GameObject_BroadcastMessageOptions(GameObject* self, QuarnString* methodName, int32_t options)
{
    GameObject_BroadcastMessage(self, methodName, nullptr, options);
}
Component* GameObject_GetComponentInChildren2(GameObject* self, QuarnObject* type, bool includeInactive)
{
    return GameObject_GetComponentInChildren(self, type, includeInactive);
}
} // namespace

void DeclareGameObject(QuarnImage* image)
{
    QuarnDeclareClass<GameObject>(image, "OrvexEngine", "GameObject")
        .Parent(QuarnClassOf<Object>)
        .Method(".ctor", &GameObject_Construct)
        .Method(".ctor", &GameObject_ConstructUnnamed)
        .Method("AddComponent", &GameObject_AddComponent)
        .Method("GetComponent", &GameObject_GetComponent)
        .Method("GetComponentFastPath", &GameObject_GetComponentFastPath, kQuarnMethodPrivate)
        .Method("GetComponentInChildren", &GameObject_GetComponentInChildren2)
        .Method("GetComponentInParent", &GameObject_GetComponentInParent)
        .Method("GetComponentsInternal", &GameObject_GetComponentsInternal, kQuarnMethodPrivate)
        .Method("get_transform", &GameObject_get_transform)
        .Method("get_layer", &GameObject_get_layer)
        .Method("set_layer", &GameObject_set_layer)
        .Method("SetActive", &GameObject_SetActive)
        .Method("get_activeSelf", &GameObject_get_activeSelf)
        .Method("get_activeInHierarchy", &GameObject_get_activeInHierarchy)
        .Method("get_tag", &GameObject_get_tag)
        .Method("set_tag", &GameObject_set_tag)
        .StaticMethod("FindGameObjectWithTag", &GameObject_FindGameObjectWithTag)
        .StaticMethod("FindGameObjectsWithTag", &GameObject_FindGameObjectsWithTag)
        .StaticMethod("Find", &GameObject_Find)
        .Method("SendMessage", &GameObject_SendMessage)
        .Method("SendMessage", &GameObject_SendMessageOptions)
        .Method("BroadcastMessage", &GameObject_BroadcastMessage)
        .Method("BroadcastMessage", &GameObject_BroadcastMessageOptions);
}
} // namespace OrvexEngine
