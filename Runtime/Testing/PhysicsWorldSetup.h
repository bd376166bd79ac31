#pragma once
// A 3D physics world over real Bullet as the player starts one, for the physics tests and
// benchmarks: the object model with its messages, the colliders and Rigidbody, the kit, and
// the time and physics managers in their slots; GameObjects made and destroyed through it.
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"

namespace physicsworld
{
struct Managers
{
    TimeManager* time = nullptr;
    PhysicsManager* physics = nullptr;
};

/// Starts the world with the job queue's workers; registerMore adds classes to the registry
/// before it is built, initializeMore registers their message handlers before they resolve.
inline Managers Start(int jobWorkers, void (*registerMore)() = nullptr, void (*initializeMore)() = nullptr)
{
    CreateJobSystem(jobWorkers);
    CleanupObjectStatics();
    InitializeObjectStatics();
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_TimeManager();
    RegisterClass_Rigidbody();
    RegisterClass_PhysicsManager();
    RegisterClass_BoxCollider();
    RegisterClass_SphereCollider();
    RegisterClass_CapsuleCollider();
    RegisterClass_Mesh();
    RegisterClass_MeshCollider();
    if (registerMore)
        registerMore();
    Object::BuildDerivationTable();
    MessageHandler::Initialize();
    InitializeClass_Collider();
    InitializeClass_MeshCollider();
    InitializeClass_Rigidbody();
    if (initializeMore)
        initializeMore();
    GetMessageHandler().ResolveCallbacks();
    InitializeClass_GameObject();
    InitializePhysics();
    Managers managers;
    managers.time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    managers.time->Reset();
    managers.time->AwakeAfterLoad(0);
    managers.time->ResetTime(true);
    SetManagerByIndex(ManagerContext::kTimeManager, managers.time);
    managers.physics = static_cast<PhysicsManager*>(
        Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
    managers.physics->Reset();
    managers.physics->AwakeAfterLoad(0);
    SetManagerByIndex(ManagerContext::kPhysicsManager, managers.physics);
    return managers;
}

/// Destroys the GameObjects with their components: bodies' actors first, so that no collider
/// is handed on to another body on the way out, then every shape.
inline void DestroyGameObjects(std::vector<GameObject*>& gameObjects)
{
    for (GameObject* gameObject : gameObjects)
        if (Component* body = gameObject->FindComponentOfExactClass(ClassID(Rigidbody)))
            static_cast<Rigidbody*>(body)->ReleaseActor(false);
    for (GameObject* gameObject : gameObjects)
    {
        auto& components = gameObject->GetComponentContainerInternal();
        while (!components.empty())
        {
            Component* component = components.back().component;
            components.pop_back();
            if (auto* collider = dynamic_cast<Collider*>(component))
                collider->Cleanup();
            DeleteObject(component);
        }
    }
    for (GameObject* gameObject : gameObjects)
        DeleteObject(gameObject);
    gameObjects.clear();
}

/// Stops what Start made; the GameObjects must be gone.
inline void Stop(Managers& managers)
{
    SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(managers.physics);
    DeleteObject(managers.time);
    managers = Managers();
    CleanupPhysics();
    CleanupClass_GameObject();
    DestroyJobSystem();
    CleanupObjectStatics();
    InitializeObjectStatics();
}

/// An active GameObject with a Transform at the world position, under the parent when given.
inline GameObject& MakeGameObject(std::vector<GameObject*>& made, const char* name, const Vector3f& position,
                                  Transform* parent = nullptr)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->SetName(name);
    auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->AddComponentInternal(transform);
    gameObject->AwakeAfterLoad(kInstantiateOrCreate);
    gameObject->Activate();
    if (parent)
        transform->SetParent(parent, 0);
    transform->SetPosition(position);
    made.push_back(gameObject);
    return *gameObject;
}

/// A component made, reset and added, which awakes it.
template <class T>
T& AddComponent(GameObject& gameObject)
{
    auto* component = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return *component;
}
} // namespace physicsworld
