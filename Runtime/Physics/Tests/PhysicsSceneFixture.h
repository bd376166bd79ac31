#pragma once
// A physics test scene over real Bullet: the object model with its messages, the time and
// physics managers, the colliders and Rigidbody, a virtual clock for frames, and the log
// recorded. Objects made through the fixture are destroyed with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostClock.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace physicstest
{
inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}
inline int RecordLog(const char* message, EngineString&, EngineString&, int, EngineString&, int&, int, int)
{
    Errors().emplace_back(message);
    return 0;
}

inline void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class PhysicsSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateJobSystem(2);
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
        RegisterMoreClasses();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_Collider();
        InitializeClass_Rigidbody();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        GetPlayerLoopHooks() = PlayerLoopHooks();
        Errors().clear();
        SetLogPreprocessHook(&RecordLog);
        InitializePhysics();
        SetTimeManagerClock(&m_Clock);
        m_Time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->AwakeAfterLoad(0);
        m_Time->ResetTime(true);
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
        m_Manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        m_Manager->AwakeAfterLoad(0);
        SetManagerByIndex(ManagerContext::kPhysicsManager, m_Manager);
    }
    void TearDown() override
    {
        // Bodies first, so that no collider is handed on to another body on the way out.
        for (GameObject* gameObject : m_Made)
            if (Component* body = gameObject->FindComponentOfExactClass(ClassID(Rigidbody)))
                static_cast<Rigidbody*>(body)->ReleaseActor(false);
        for (GameObject* gameObject : m_Made)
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
        for (GameObject* gameObject : m_Made)
            DeleteObject(gameObject);
        SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(m_Manager);
        DeleteObject(m_Time);
        SetTimeManagerClock(nullptr);
        CleanupPhysics();
        SetLogPreprocessHook(nullptr);
        GetPlayerLoopHooks() = PlayerLoopHooks();
        CleanupClass_GameObject();
        DestroyJobSystem();
        CleanupObjectStatics();
        InitializeObjectStatics();
    }
    /// Classes a suite adds to the registry before it is built.
    virtual void RegisterMoreClasses() {}

    GameObject& MakeGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0), Transform* parent = nullptr)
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
        m_Made.push_back(gameObject);
        return *gameObject;
    }
    /// A component made, reset and added, which awakes it.
    template <class T>
    T& Add(GameObject& gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    /// A GameObject with a unit box collider and a Rigidbody.
    Rigidbody& MakeBody(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeGameObject(name, position, parent);
        Add<BoxCollider>(gameObject);
        return Add<Rigidbody>(gameObject);
    }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->FixedUpdate();
    }
    /// One frame of the player loop's physics part, seconds after the last.
    void RunFrame(double seconds)
    {
        m_Clock.AdvanceBy(HostSecondsToNanoseconds(seconds));
        m_Time->Update();
        for (int steps = 0; m_Time->StepFixedTime(); ++steps)
        {
            if (steps == 0)
                m_Manager->RestoreInterpolatedPoses();
            m_Manager->FixedUpdate();
        }
        m_Manager->InterpolateRigidbodies();
    }

    HostVirtualClock m_Clock;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Made;
};

inline Vector3f V(const pkit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
} // namespace physicstest
