/*
 * Creates GameObjects from lists of component class names, finds active ones by tag, sends a
 * message to the active ones, and builds the texts that name objects in messages. The creating
 * functions all end in one helper, which registers, names and awakes the object before it
 * activates it and adds components. Tag lookups walk the circular list of tagged active
 * GameObjects from its sentinel, so inactive objects do not turn up there. The application-wide
 * message instead works from a list of instance IDs.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"

static void AddComponentsFromNameList(GameObject& gameObject, const char* first, va_list rest)
{
    // A null first name means no components, and then the variable arguments are not read. For
    // ("Transform", null) the loop adds one component, reads the null and stops.
    for (const char* name = first; name; name = va_arg(rest, const char*))
    {
        // A name that fails is logged against the object and the loop goes on, so the caller still
        // gets a GameObject, without that component.
        EngineString error;
        if (!AddComponentByName(gameObject, name, &error))
            ErrorStringObject(error.c_str(), &gameObject);
    }
}

static GameObject& NewGameObject(const char* name, bool activate, const int* hideFlags, const char* first,
                                 va_list rest)
{
    GameObject* gameObject = static_cast<GameObject*>(ProduceObjectOfClass<GameObject>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndRegisterInstanceID(gameObject);
    if (hideFlags)
        gameObject->SetHideFlags(*hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kInstantiateOrCreate);
    // Comes before the components are added, because a component is awakened as active only when
    // its GameObject already is.
    if (activate)
        gameObject->Activate();
    AddComponentsFromNameList(*gameObject, first, rest);
    return *gameObject;
}

GameObject& CreateGameObject(const char* name, const char* componentName, ...)
{
    va_list rest;
    va_start(rest, componentName);
    GameObject& gameObject = NewGameObject(name, true, nullptr, componentName, rest);
    va_end(rest);
    return gameObject;
}

GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* componentName,
                                          ...)
{
    va_list rest;
    va_start(rest, componentName);
    // Passing the address makes a value of 0 count as flags to set; the null from CreateGameObject
    // skips the call.
    GameObject& gameObject = NewGameObject(name, activate, &hideFlags, componentName, rest);
    va_end(rest);
    return gameObject;
}

GameObject& CreateGameObjectFromScript(const char* name)
{
    return CreateGameObject(name ? name : "New Game Object", "Transform", nullptr);
}

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // The IDs are collected before the first message goes out, so a GameObject created by a
    // receiver is not visited in this call.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(GameObject), ids, false);
    for (int id : ids)
    {
        // Looked up again each time: an earlier receiver may have destroyed this one.
        Object* object = Object::IDToPointer(id);
        if (!object)
            continue;
        GameObject& gameObject = *static_cast<GameObject*>(object);
        // Tested at the object's own turn, so one that an earlier receiver switched off gets no
        // message.
        if (gameObject.IsActive())
            gameObject.SendMessageToComponents(message, data);
    }
}

GameObject* FindGameObjectWithTag(uint16_t tag)
{
    GameObject::ActiveListNode& sentinel = GetActiveGameObjectLists().tagged;
    for (GameObject::ActiveListNode* node = sentinel.next; node != &sentinel; node = node->next)
        if (node->owner->GetTag() == tag)
            return node->owner;
    return nullptr;
}

void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& result)
{
    // Matches are appended; what the caller already had in the result stays.
    GameObject::ActiveListNode& sentinel = GetActiveGameObjectLists().tagged;
    for (GameObject::ActiveListNode* node = sentinel.next; node != &sentinel; node = node->next)
        if (node->owner->GetTag() == tag)
            result.push_back(node->owner);
}

Behaviour* FindMainCamera()
{
    const uint16_t kMainCameraTag = 5;
    GameObject::ActiveListNode& sentinel = GetActiveGameObjectLists().tagged;
    for (GameObject::ActiveListNode* node = sentinel.next; node != &sentinel; node = node->next)
    {
        if (node->owner->GetTag() != kMainCameraTag)
            continue;
        // Looks at the first Camera of each object only: if that one is disabled, the walk goes on
        // to the next tagged object.
        auto* camera = static_cast<Behaviour*>(node->owner->FindComponentDerivedFrom(ClassID(Camera)));
        if (camera && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

Component* FindComponentInParentsExact(GameObject& gameObject, ClassIDType classID)
{
    if (Component* found = gameObject.FindComponentOfExactClass(classID))
        return found;
    const Transform* transform = gameObject.GetTransformPtr();
    // Starts at the parent, since the object itself was searched above. A Transform without a
    // GameObject is passed over and the climb continues.
    for (const Transform* t = transform ? transform->GetParent() : nullptr; t; t = t->GetParent())
        if (t->GetGameObjectPtr())
            if (Component* found = t->GetGameObject().FindComponentOfExactClass(classID))
                return found;
    return nullptr;
}

EngineString ObjectToString(Object* object)
{
    if (!object)
        return "null";
    // A GameObject named "Player" gives "Player (OrvexEngine.GameObject)".
    return FormatString("%s (OrvexEngine.%s)", object->GetName(), object->GetClassName());
}

EngineString GetHierarchyPath(Object* object)
{
    if (!object)
        return EngineString();
    // Stays null for objects of other classes, which leads to the empty path below.
    GameObject* gameObject = nullptr;
    if (object->IsDerivedFrom(ClassID(GameObject)))
        gameObject = static_cast<GameObject*>(object);
    else if (object->IsDerivedFrom(ClassID(Component)))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->GetTransformPtr() : nullptr;
    return transform ? transform->GetPathFromAncestor(nullptr) : EngineString();
}

EngineString GetHierarchyPathMessage(Object* object)
{
    const EngineString path = GetHierarchyPath(object);
    // The path "Root/Arm" gives: Scene hierarchy path "Root/Arm".
    return path.empty() ? EngineString() : "Scene hierarchy path \"" + path + "\"";
}
