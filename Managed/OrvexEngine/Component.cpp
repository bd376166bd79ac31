/*
 * Implements the managed Component members in two ways and registers them. Some pass straight to
 * an internal call on the component; the others first fetch the game object, raise if there is
 * none, and let the GameObject functions do the search or tag access. The shorter script overloads
 * are thin wrappers that fill in defaults and end in the same functions, so behaviour is changed
 * in one place.
 */
#include "Managed/OrvexEngine/Component.h"

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_COMPONENT_INTERNAL_CALLS(X)                                                                    \
    X(GetTransform, "OrvexEngine.Component::get_transform()", Transform* (*)(Component*))                    \
    X(GetGameObject, "OrvexEngine.Component::get_gameObject()", GameObject* (*)(Component*))                 \
    X(GetComponentByName, "OrvexEngine.Component::GetComponent(System.String)",                              \
      Component* (*)(Component*, QuarnString*))                                                              \
    X(GetComponentFastPath, "OrvexEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",        \
      void (*)(Component*, QuarnObject*, QuarnIntPtr))                                                       \
    X(GetComponentsForList, "OrvexEngine.Component::GetComponentsForListInternal(System.Type,System.Object)", \
      void (*)(Component*, QuarnObject*, QuarnObject*))                                                      \
    X(CompareTagCall, "OrvexEngine.Component::CompareTag(System.String)", bool (*)(Component*, QuarnString*)) \
    X(SendMessageCall,                                                                                       \
      "OrvexEngine.Component::SendMessage(System.String,System.Object,OrvexEngine.SendMessageOptions)",      \
      void (*)(Component*, QuarnString*, QuarnObject*, int32_t))                                             \
    X(SendMessageUpwardsCall,                                                                                \
      "OrvexEngine.Component::SendMessageUpwards(System.String,System.Object,OrvexEngine."                   \
      "SendMessageOptions)",                                                                                 \
      void (*)(Component*, QuarnString*, QuarnObject*, int32_t))                                             \
    X(BroadcastMessageCall,                                                                                  \
      "OrvexEngine.Component::BroadcastMessage(System.String,System.Object,OrvexEngine.SendMessageOptions)", \
      void (*)(Component*, QuarnString*, QuarnObject*, int32_t))

namespace
{
// Makes one accessor for each row of the table above. In the members below, the first call fetches
// the bound function and the second runs it, as in GetTransform()(self).
ORVEX_COMPONENT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

Transform* Component_get_transform(Component* self)
{
    return GetTransform()(self);
}

GameObject* Component_get_gameObject(Component* self)
{
    return GetGameObject()(self);
}

// Nothing is returned; the result arrives through the caller's memory. The address must lie one
// pointer past a writable slot, as in CastHelper, whose slot starts as null.
void Component_GetComponentFastPath(Component* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult)
{
    GetComponentFastPath()(self, type, oneFurtherThanResult);
}

// The lookup by class name goes to the component's own internal call, while the overload taking a
// type goes through the game object.
Component* Component_GetComponent(Component* self, QuarnString* className)
{
    return GetComponentByName()(self, className);
}

// The list is passed as a plain object, and nothing here checks that its element type agrees with
// the type argument; the caller keeps the two matched, as Component_GetComponents<T> does.
void Component_GetComponentsForListInternal(Component* self, QuarnObject* type, QuarnObject* resultList)
{
    GetComponentsForList()(self, type, resultList);
}

// Asks the component directly, so unlike get_tag it neither goes through RequireGameObject nor
// fetches a tag string to compare.
bool Component_CompareTag(Component* self, QuarnString* tag)
{
    return CompareTagCall()(self, tag);
}

void Component_SendMessage(Component* self, QuarnString* methodName, QuarnObject* value, int32_t options)
{
    SendMessageCall()(self, methodName, value, options);
}

void Component_SendMessageUpwards(Component* self, QuarnString* methodName, QuarnObject* value,
                                  int32_t options)
{
    SendMessageUpwardsCall()(self, methodName, value, options);
}

void Component_BroadcastMessage(Component* self, QuarnString* methodName, QuarnObject* value, int32_t options)
{
    BroadcastMessageCall()(self, methodName, value, options);
}

// The members below call this as an argument of the GameObject function, so a missing game object
// raises before any search or tag access begins.
GameObject* Component_RequireGameObject(Component* self)
{
    GameObject* gameObject = Component_get_gameObject(self);
    // Tests the returned pointer itself, with no Object comparison.
    if (!gameObject)
        quarn_throw_null_reference();
    return gameObject;
}

Component* Component_GetComponent(Component* self, QuarnObject* type)
{
    return GameObject_GetComponent(Component_RequireGameObject(self), type);
}

Component* Component_GetComponentInChildren(Component* self, QuarnObject* type, bool includeInactive)
{
    return GameObject_GetComponentInChildren(Component_RequireGameObject(self), type, includeInactive);
}

Component* Component_GetComponentInParent(Component* self, QuarnObject* type)
{
    return GameObject_GetComponentInParent(Component_RequireGameObject(self), type);
}

// The flags are easiest to read against the two searches below. The second false keeps the search
// to this object, where they pass true; the true stands in the includeInactive position, so
// inactive objects are not filtered out; the last false is true just for the parent search.
QuarnArray* Component_GetComponents(Component* self, QuarnObject* type)
{
    return GameObject_SearchComponents(Component_RequireGameObject(self), type, QuarnClassOf<Component>, false,
                                       false, true, false, nullptr);
}

QuarnArray* Component_GetComponentsInChildren(Component* self, QuarnObject* type, bool includeInactive)
{
    // Same call as GetComponents with the wider search switched on and the caller's choice about
    // inactive objects passed along.
    return GameObject_SearchComponents(Component_RequireGameObject(self), type, QuarnClassOf<Component>, false,
                                       true, includeInactive, false, nullptr);
}

QuarnArray* Component_GetComponentsInParent(Component* self, QuarnObject* type, bool includeInactive)
{
    // Differs from the children search in the last flag alone, which turns the walk towards the
    // parents. Losing it would silently return children.
    return GameObject_SearchComponents(Component_RequireGameObject(self), type, QuarnClassOf<Component>, false,
                                       true, includeInactive, true, nullptr);
}

QuarnString* Component_get_tag(Component* self)
{
    return GameObject_get_tag(Component_RequireGameObject(self));
}

void Component_set_tag(Component* self, QuarnString* tag)
{
    // The tag belongs to the game object, so setting it through one component changes what its
    // sibling components report.
    GameObject_set_tag(Component_RequireGameObject(self), tag);
}

namespace
{
// The shorter overloads of each message call: value null and options RequireReceiver (0).
template <void (*Send)(Component*, QuarnString*, QuarnObject*, int32_t)> struct MessageOverloads
{
    // Send is a template argument, so each message call gets its own set of wrappers with distinct
    // addresses to register.
    static void NameValue(Component* self, QuarnString* name, QuarnObject* value)
    {
        Send(self, name, value, 0);
    }
    static void Name(Component* self, QuarnString* name) { Send(self, name, nullptr, 0); }
    // Here the third argument is the options and the value is null; in NameValue the third
    // argument is the value and the options are 0.
    static void NameOptions(Component* self, QuarnString* name, int32_t options)
    {
        Send(self, name, nullptr, options);
    }
    static void Declare(QuarnClassBuilder& builder, const char* method)
    {
        // All four go under one method name and are told apart by their parameter lists: three
        // message calls with four forms each make twelve entries.
        builder.Method(method, Send)
            .Method(method, &NameValue)
            .Method(method, &Name)
            .Method(method, &NameOptions);
    }
};

// The overloads as the runtime declares them: one function per parameter list.
Component* GetComponentByType(Component* self, QuarnObject* type)
{
    // The C++ overload is picked by the argument's type: a type object leads to the game object
    // search, a string to the internal call.
    return Component_GetComponent(self, type);
}
Component* GetComponentByClassName(Component* self, QuarnString* className)
{
    return Component_GetComponent(self, className);
}
Component* GetComponentInChildren2(Component* self, QuarnObject* type, bool includeInactive)
{
    return Component_GetComponentInChildren(self, type, includeInactive);
}
Component* GetComponentInChildren1(Component* self, QuarnObject* type)
{
    // Leaving the argument out means inactive objects are skipped, the same default as in the C++
    // declaration.
    return Component_GetComponentInChildren(self, type, false);
}
// The parent search for a single component has no choice about inactive objects, so this one form
// is all there is to register.
Component* GetComponentInParent1(Component* self, QuarnObject* type)
{
    return Component_GetComponentInParent(self, type);
}
QuarnArray* GetComponents1(Component* self, QuarnObject* type)
{
    return Component_GetComponents(self, type);
}
QuarnArray* GetComponentsInChildren2(Component* self, QuarnObject* type, bool includeInactive)
{
    return Component_GetComponentsInChildren(self, type, includeInactive);
}
QuarnArray* GetComponentsInChildren1(Component* self, QuarnObject* type)
{
    return Component_GetComponentsInChildren(self, type, false);
}
QuarnArray* GetComponentsInParent2(Component* self, QuarnObject* type, bool includeInactive)
{
    return Component_GetComponentsInParent(self, type, includeInactive);
}
QuarnArray* GetComponentsInParent1(Component* self, QuarnObject* type)
{
    // Passes false for includeInactive, whereas GetComponents1 ends in a search that passes true
    // there.
    return Component_GetComponentsInParent(self, type, false);
}
} // namespace

void DeclareComponent(QuarnImage* image)
{
    // Kept in a named variable because MessageOverloads::Declare takes the builder by reference
    // and adds to it between the chained calls.
    QuarnClassBuilder component = QuarnDeclareClass<Component>(image, "OrvexEngine", "Component");
    // Component derives from Object in the C++ struct as well; the two hierarchies have to agree
    // for inherited members to work on the same instance.
    component.Parent(QuarnClassOf<Object>);
    MessageOverloads<&Component_SendMessage>::Declare(component, "SendMessage");
    MessageOverloads<&Component_SendMessageUpwards>::Declare(component, "SendMessageUpwards");
    MessageOverloads<&Component_BroadcastMessage>::Declare(component, "BroadcastMessage");
    // The two members registered as private are the ones that write into caller-supplied storage,
    // a raw address or an untyped list; the lookups registered as public return their result.
    component.Method("get_transform", &Component_get_transform)
        .Method("get_gameObject", &Component_get_gameObject)
        .Method("GetComponentFastPath", &Component_GetComponentFastPath, kQuarnMethodPrivate)
        .Method("GetComponent", &GetComponentByType)
        .Method("GetComponent", &GetComponentByClassName)
        .Method("GetComponentInChildren", &GetComponentInChildren2)
        .Method("GetComponentInChildren", &GetComponentInChildren1)
        .Method("GetComponentInParent", &GetComponentInParent1)
        .Method("GetComponents", &GetComponents1)
        .Method("GetComponentsInChildren", &GetComponentsInChildren2)
        .Method("GetComponentsInChildren", &GetComponentsInChildren1)
        .Method("GetComponentsInParent", &GetComponentsInParent2)
        .Method("GetComponentsInParent", &GetComponentsInParent1)
        .Method("GetComponentsForListInternal", &Component_GetComponentsForListInternal, kQuarnMethodPrivate)
        .Method("get_tag", &Component_get_tag)
        .Method("set_tag", &Component_set_tag)
        .Method("CompareTag", &Component_CompareTag);
}
} // namespace OrvexEngine
