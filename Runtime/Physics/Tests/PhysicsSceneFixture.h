#pragma once
// A physics test scene over real Bullet: the object model with its messages, the time and
// physics managers, the colliders and Rigidbody, a virtual clock for frames, and the log
// recorded. Objects made through the fixture are destroyed with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostClock.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"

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
        GetPlayerLoopHooks() = PlayerLoopHooks();
        Errors().clear();
        SetLogPreprocessHook(&RecordLog);
        SetTimeManagerClock(&m_Clock);
        m_Managers = physicsworld::Start(2, MoreClasses(), MoreInitialization());
        m_Time = m_Managers.time;
        m_Manager = m_Managers.physics;
    }
    void TearDown() override
    {
        physicsworld::DestroyGameObjects(m_Made);
        physicsworld::Stop(m_Managers);
        SetTimeManagerClock(nullptr);
        SetLogPreprocessHook(nullptr);
        GetPlayerLoopHooks() = PlayerLoopHooks();
    }
    using ClassRegistration = void (*)();
    /// What registers the classes a suite adds to the registry before it is built.
    virtual ClassRegistration MoreClasses() const { return nullptr; }
    /// What registers the added classes' message handlers before the handlers resolve.
    virtual ClassRegistration MoreInitialization() const { return nullptr; }

    GameObject& MakeGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0), Transform* parent = nullptr)
    {
        return physicsworld::MakeGameObject(m_Made, name, position, parent);
    }
    template <class T>
    T& Add(GameObject& gameObject)
    {
        return physicsworld::AddComponent<T>(gameObject);
    }
    /// A GameObject with a Rigidbody and a unit box collider.
    Rigidbody& MakeBody(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeGameObject(name, position, parent);
        Rigidbody& body = Add<Rigidbody>(gameObject);
        Add<BoxCollider>(gameObject);
        return body;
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
    physicsworld::Managers m_Managers;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Made;
};

inline Vector3f V(const pkit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
} // namespace physicstest
