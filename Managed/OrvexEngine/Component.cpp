#include "Managed/OrvexEngine/Component.h"

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine
{
Transform* Component_get_transform(Component* self)
{
    static InternalCallSlot<Transform* (*)(Component*)> s_Get;
    return s_Get.Get("OrvexEngine.Component::get_transform")(self);
}

GameObject* Component_get_gameObject(Component* self)
{
    static InternalCallSlot<GameObject* (*)(Component*)> s_Get;
    return s_Get.Get("OrvexEngine.Component::get_gameObject")(self);
}

void Component_GetComponentFastPath(Component* self, QuarnObject* type, QuarnIntPtr oneFurtherThanResult)
{
    static InternalCallSlot<void (*)(Component*, QuarnObject*, QuarnIntPtr)> s_Find;
    s_Find.Get("OrvexEngine.Component::GetComponentFastPath")(self, type, oneFurtherThanResult);
}

Component* Component_GetComponent(Component* self, QuarnObject* type)
{
    // The result and the address one past it, as the generic form lays them out.
    struct CastHelper
    {
        Component* result;
        void* onePointerFurther;
    } helper{nullptr, nullptr};
    Component_GetComponentFastPath(self, type, QuarnIntPtr{&helper.onePointerFurther});
    return helper.result;
}

Component* Component_GetComponent(Component* self, QuarnString* className)
{
    static InternalCallSlot<Component* (*)(Component*, QuarnString*)> s_Find;
    return s_Find.Get("OrvexEngine.Component::GetComponent")(self, className);
}

void Component_GetComponentsForListInternal(Component* self, QuarnObject* type, QuarnObject* resultList)
{
    static InternalCallSlot<void (*)(Component*, QuarnObject*, QuarnObject*)> s_Find;
    s_Find.Get("OrvexEngine.Component::GetComponentsForListInternal")(self, type, resultList);
}

bool Component_CompareTag(Component* self, QuarnString* tag)
{
    static InternalCallSlot<bool (*)(Component*, QuarnString*)> s_Compare;
    return s_Compare.Get("OrvexEngine.Component::CompareTag")(self, tag);
}

// slot, name, signature
#define ORVEX_COMPONENT_MESSAGE_CALLS(X)                                                                     \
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
ORVEX_COMPONENT_MESSAGE_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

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

namespace
{
// The shorter overloads of each message call: value null and options RequireReceiver (0).
template <void (*Send)(Component*, QuarnString*, QuarnObject*, int32_t)> struct MessageOverloads
{
    static void NameValue(Component* self, QuarnString* name, QuarnObject* value)
    {
        Send(self, name, value, 0);
    }
    static void Name(Component* self, QuarnString* name) { Send(self, name, nullptr, 0); }
    static void NameOptions(Component* self, QuarnString* name, int32_t options)
    {
        Send(self, name, nullptr, options);
    }
    static void Declare(QuarnClassBuilder& builder, const char* method)
    {
        builder.Method(method, Send)
            .Method(method, &NameValue)
            .Method(method, &Name)
            .Method(method, &NameOptions);
    }
};
} // namespace

namespace
{
Component* Component_GetComponentByType(Component* self, QuarnObject* type)
{
    return Component_GetComponent(self, type);
}
Component* Component_GetComponentByName(Component* self, QuarnString* className)
{
    return Component_GetComponent(self, className);
}
} // namespace

void DeclareComponent(QuarnImage* image)
{
    QuarnClassBuilder component = QuarnDeclareClass<Component>(image, "OrvexEngine", "Component");
    component.Parent(QuarnClassOf<Object>);
    MessageOverloads<&Component_SendMessage>::Declare(component, "SendMessage");
    MessageOverloads<&Component_SendMessageUpwards>::Declare(component, "SendMessageUpwards");
    MessageOverloads<&Component_BroadcastMessage>::Declare(component, "BroadcastMessage");
    component.Method("get_transform", &Component_get_transform)
        .Method("get_gameObject", &Component_get_gameObject)
        .Method("GetComponentFastPath", &Component_GetComponentFastPath, kQuarnMethodPrivate)
        .Method("GetComponent", &Component_GetComponentByType)
        .Method("GetComponent", &Component_GetComponentByName)
        .Method("GetComponentsForListInternal", &Component_GetComponentsForListInternal, kQuarnMethodPrivate)
        .Method("CompareTag", &Component_CompareTag);
}
} // namespace OrvexEngine
