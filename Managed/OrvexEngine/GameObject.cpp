/*
 * Binds the GameObject class to native code and declares it to the runtime. A macro table lists
 * each native entry by name and signature; the accessors made from it return function pointers,
 * and the GameObject_ functions mostly just forward to these. Three do more or other work: the
 * constructor with components, the search that casts its array, and get_gameObject, which makes no
 * native call. Adapters in the second unnamed namespace give overloads an address of their own and
 * fill in left-out arguments, and DeclareGameObject registers the result. The forwarders do not
 * check self or their arguments for null.
 */
#include "Managed/OrvexEngine/GameObject.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GAMEOBJECT_INTERNAL_CALLS(X)                                                                   \
    X(CreateGameObject, "OrvexEngine.GameObject::Internal_CreateGameObject(OrvexEngine.GameObject,System.String)", \
      GameObject* (*)(GameObject*, QuarnString*))                                                            \
    X(AddComponentWithType, "OrvexEngine.GameObject::Internal_AddComponentWithType(System.Type)",            \
      Component* (*)(GameObject*, QuarnObject*))                                                             \
    X(GetComponentCall, "OrvexEngine.GameObject::GetComponent(System.Type)",                                 \
      Component* (*)(GameObject*, QuarnObject*))                                                             \
    X(GetComponentFastPathCall, "OrvexEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",   \
      void (*)(GameObject*, QuarnObject*, QuarnIntPtr))                                                      \
    X(GetComponentInChildrenCall, "OrvexEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)", \
      Component* (*)(GameObject*, QuarnObject*, bool))                                                       \
    X(GetComponentInParentCall, "OrvexEngine.GameObject::GetComponentInParent(System.Type)",                 \
      Component* (*)(GameObject*, QuarnObject*))                                                             \
    X(GetComponentsInternalCall,                                                                             \
      "OrvexEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System."      \
      "Boolean,System.Boolean,System.Object)",                                                               \
      QuarnArray* (*)(GameObject*, QuarnObject*, bool, bool, bool, bool, QuarnObject*))                      \
    X(GetTransform, "OrvexEngine.GameObject::get_transform()", Transform* (*)(GameObject*))                  \
    X(GetLayer, "OrvexEngine.GameObject::get_layer()", int32_t (*)(GameObject*))                             \
    X(SetLayer, "OrvexEngine.GameObject::set_layer(System.Int32)", void (*)(GameObject*, int32_t))           \
    X(SetActiveCall, "OrvexEngine.GameObject::SetActive(System.Boolean)", void (*)(GameObject*, bool))       \
    X(GetActiveSelf, "OrvexEngine.GameObject::get_activeSelf()", bool (*)(GameObject*))                      \
    X(GetActiveInHierarchy, "OrvexEngine.GameObject::get_activeInHierarchy()", bool (*)(GameObject*))        \
    X(GetTag, "OrvexEngine.GameObject::get_tag()", QuarnString* (*)(GameObject*))                            \
    X(SetTag, "OrvexEngine.GameObject::set_tag(System.String)", void (*)(GameObject*, QuarnString*))         \
    X(FindWithTag, "OrvexEngine.GameObject::FindGameObjectWithTag(System.String)",                           \
      GameObject* (*)(QuarnString*))                                                                         \
    X(FindAllWithTag, "OrvexEngine.GameObject::FindGameObjectsWithTag(System.String)",                       \
      QuarnArray* (*)(QuarnString*))                                                                         \
    X(FindCall, "OrvexEngine.GameObject::Find(System.String)", GameObject* (*)(QuarnString*))                \
    X(SendMessageCall,                                                                                       \
      "OrvexEngine.GameObject::SendMessage(System.String,System.Object,OrvexEngine.SendMessageOptions)",     \
      void (*)(GameObject*, QuarnString*, QuarnObject*, int32_t))                                            \
    X(BroadcastMessageCall,                                                                                  \
      "OrvexEngine.GameObject::BroadcastMessage(System.String,System.Object,OrvexEngine."                    \
      "SendMessageOptions)",                                                                                 \
      void (*)(GameObject*, QuarnString*, QuarnObject*, int32_t))

namespace
{
// Each row becomes an accessor: CreateGameObject() yields the pointer and the second pair of
// parentheses makes the call. The compiler does not check a row's name against its pointer type,
// so change both together. Instance calls take self first though the name leaves it out:
// AddComponentWithType names one parameter and its pointer takes two.
ORVEX_GAMEOBJECT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

// self must already be allocated: the native call works on this wrapper, so its return value is
// dropped. name may be null, as ConstructUnnamed passes it.
void GameObject_Construct(GameObject* self, QuarnString* name)
{
    CreateGameObject()(self, name);
}

void GameObject_Construct(GameObject* self, QuarnString* name, QuarnArray* components)
{
    GameObject_Construct(self, name);
    // The length read below needs an array, and the throw is relied on not to return. An empty
    // array passes and adds nothing.
    if (!components)
        quarn_throw_null_reference();
    // The length is read once, before the first AddComponent. Elements are object references, so
    // the stride is one pointer: with 8-byte pointers the third type (i = 2) lies 16 bytes past
    // the first. A null element goes to AddComponent as it is.
    for (int32_t i = 0, count = quarn_array_length(components); i < count; ++i)
        GameObject_AddComponent(
            self, *static_cast<QuarnObject**>(quarn_array_element_address(components, sizeof(QuarnObject*), i)));
}

// Allocation and construction are separate steps; until GameObject_Construct has run, no native
// call has been made for the new wrapper.
GameObject* GameObject_ctor(QuarnString* name)
{
    auto* self = static_cast<GameObject*>(quarn_object_new(QuarnClassOf<GameObject>));
    GameObject_Construct(self, name);
    return self;
}

GameObject* GameObject_ctor(QuarnString* name, QuarnArray* components)
{
    auto* self = static_cast<GameObject*>(quarn_object_new(QuarnClassOf<GameObject>));
    GameObject_Construct(self, name, components);
    return self;
}

Component* GameObject_AddComponent(GameObject* self, QuarnObject* type)
{
    return AddComponentWithType()(self, type);
}

Component* GameObject_GetComponent(GameObject* self, QuarnObject* type)
{
    return GetComponentCall()(self, type);
}

// Returns nothing, so the component can come back only through the address in the last argument.
// The GetComponent<T> template hands this function's address to GetComponentThroughCastHelper, so
// the parameter list must stay in step with that helper.
void GameObject_GetComponentFastPath(GameObject* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult)
{
    GetComponentFastPathCall()(self, type, oneFurtherThanResult);
}

Component* GameObject_GetComponentInChildren(GameObject* self, QuarnObject* type, bool includeInactive)
{
    return GetComponentInChildrenCall()(self, type, includeInactive);
}

Component* GameObject_GetComponentInParent(GameObject* self, QuarnObject* type)
{
    return GetComponentInParentCall()(self, type);
}

// Four bools stand in a row, so a swapped pair still compiles; keep their order the same here, in
// the table's pointer type and in the callers.
QuarnArray* GameObject_GetComponentsInternal(GameObject* self, QuarnObject* type,
                                             bool useSearchTypeAsArrayReturnType, bool recursive,
                                             bool includeInactive, bool reverse, QuarnObject* resultList)
{
    return GetComponentsInternalCall()(self, type, useSearchTypeAsArrayReturnType, recursive, includeInactive,
                                       reverse, resultList);
}

// elementClass has to agree with useSearchTypeAsArrayReturnType, because the cast raises when the
// array is of an unrelated class. The generic forms that want an array pass true with T;
// GetComponentsInChildren2 passes false with Component. GetComponents<T> with a list can pass
// false with T, as a filled list leaves no array to cast.
QuarnArray* GameObject_SearchComponents(GameObject* self, QuarnObject* type, QuarnClass* elementClass,
                                        bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive,
                                        bool reverse, QuarnObject* resultList)
{
    QuarnArray* found = GameObject_GetComponentsInternal(self, type, useSearchTypeAsArrayReturnType, recursive,
                                                         includeInactive, reverse, resultList);
    // A filled list gives no array: the array class (a lookup under the runtime's lock) is not needed.
    return found ? static_cast<QuarnArray*>(Object_CastOrRaise(found, quarn_array_class(elementClass, 1))) : nullptr;
}

Transform* GameObject_get_transform(GameObject* self)
{
    return GetTransform()(self);
}

// Answers without a native call, so the result says nothing about the state of the native object;
// null comes back as null.
GameObject* GameObject_get_gameObject(GameObject* self)
{
    return self;
}

int32_t GameObject_get_layer(GameObject* self)
{
    return GetLayer()(self);
}

void GameObject_set_layer(GameObject* self, int32_t layer)
{
    SetLayer()(self, layer);
}

void GameObject_SetActive(GameObject* self, bool value)
{
    SetActiveCall()(self, value);
}

bool GameObject_get_activeSelf(GameObject* self)
{
    return GetActiveSelf()(self);
}

bool GameObject_get_activeInHierarchy(GameObject* self)
{
    return GetActiveInHierarchy()(self);
}

QuarnString* GameObject_get_tag(GameObject* self)
{
    return GetTag()(self);
}

void GameObject_set_tag(GameObject* self, QuarnString* tag)
{
    SetTag()(self, tag);
}

GameObject* GameObject_FindGameObjectWithTag(QuarnString* tag)
{
    return FindWithTag()(tag);
}

// The array is returned as the native call made it; unlike GameObject_SearchComponents, there is
// no cast to an array class.
QuarnArray* GameObject_FindGameObjectsWithTag(QuarnString* tag)
{
    return FindAllWithTag()(tag);
}

GameObject* GameObject_Find(QuarnString* path)
{
    return FindCall()(path);
}

// The native name lists options as SendMessageOptions; here it crosses as a 32-bit integer, and so
// it does in BroadcastMessage.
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
// The overloads as the runtime declares them: one function per parameter list.
void ConstructUnnamed(GameObject* self)
{
    // GameObject_Construct has two overloads, so its bare address is ambiguous; each adapter here
    // has a single address to register. A null name stands for the missing argument.
    GameObject_Construct(self, nullptr);
}
void ConstructNamed(GameObject* self, QuarnString* name)
{
    GameObject_Construct(self, name);
}
void ConstructWithComponents(GameObject* self, QuarnString* name, QuarnArray* components)
{
    GameObject_Construct(self, name, components);
}
// The (name, options) overloads: value null.
void SendMessageOptions(GameObject* self, QuarnString* methodName, int32_t options)
{
    GameObject_SendMessage(self, methodName, nullptr, options);
}
void BroadcastMessageOptions(GameObject* self, QuarnString* methodName, int32_t options)
{
    GameObject_BroadcastMessage(self, methodName, nullptr, options);
}
// The header also has a template named GameObject_AddComponent, so that name stands for an
// overload set; the adapter gives the untyped form an address of its own. The same holds for
// GetComponentOfType, GetComponentInParent1 and GetComponentInChildren2.
Component* AddComponentOfType(GameObject* self, QuarnObject* type)
{
    return GameObject_AddComponent(self, type);
}
Component* GetComponentOfType(GameObject* self, QuarnObject* type)
{
    return GameObject_GetComponent(self, type);
}
// The digit at the end counts the managed parameters without self: type alone makes 1, type with
// includeInactive makes 2.
Component* GetComponentInParent1(GameObject* self, QuarnObject* type)
{
    return GameObject_GetComponentInParent(self, type);
}
Component* GetComponentInChildren2(GameObject* self, QuarnObject* type, bool includeInactive)
{
    return GameObject_GetComponentInChildren(self, type, includeInactive);
}
Component* GetComponentInChildren1(GameObject* self, QuarnObject* type)
{
    // A default argument is not part of a function's address, so the short overload needs a body
    // that spells out false.
    return GameObject_GetComponentInChildren(self, type, false);
}
/// GetComponentsInChildren(type[, includeInactive]): a Component array, as Component's.
QuarnArray* GetComponentsInChildren2(GameObject* self, QuarnObject* type, bool includeInactive)
{
    // The flags read: untyped result, recursive, the caller's includeInactive, not reversed. No
    // list is passed, so the result is the array itself, cast to Component elements whatever type
    // was searched for.
    return GameObject_SearchComponents(self, type, QuarnClassOf<Component>, false, true, includeInactive, false,
                                       nullptr);
}
QuarnArray* GetComponentsInChildren1(GameObject* self, QuarnObject* type)
{
    return GetComponentsInChildren2(self, type, false);
}
} // namespace

// .Method goes with functions that take self first, .StaticMethod with those that have no self.
// Overloads share a name and differ by parameter list, so .ctor appears three times. The private
// entries are GetComponentFastPath and GetComponentsInternal; the header's templates and
// GameObject_SearchComponents have no entry.
void DeclareGameObject(QuarnImage* image)
{
    QuarnDeclareClass<GameObject>(image, "OrvexEngine", "GameObject")
        .Parent(QuarnClassOf<Object>)
        .Method(".ctor", &ConstructNamed)
        .Method(".ctor", &ConstructUnnamed)
        .Method(".ctor", &ConstructWithComponents)
        .Method("AddComponent", &AddComponentOfType)
        .Method("GetComponent", &GetComponentOfType)
        .Method("GetComponentFastPath", &GameObject_GetComponentFastPath, kQuarnMethodPrivate)
        .Method("GetComponentInChildren", &GetComponentInChildren2)
        .Method("GetComponentInChildren", &GetComponentInChildren1)
        .Method("GetComponentInParent", &GetComponentInParent1)
        .Method("GetComponentsInChildren", &GetComponentsInChildren2)
        .Method("GetComponentsInChildren", &GetComponentsInChildren1)
        .Method("GetComponentsInternal", &GameObject_GetComponentsInternal, kQuarnMethodPrivate)
        .Method("get_transform", &GameObject_get_transform)
        .Method("get_gameObject", &GameObject_get_gameObject)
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
        .Method("SendMessage", &SendMessageOptions)
        .Method("BroadcastMessage", &GameObject_BroadcastMessage)
        .Method("BroadcastMessage", &BroadcastMessageOptions);
}
} // namespace OrvexEngine
