#pragma once
// Physics over real Bullet as scripts see it: the real engine API assembly bound to the
// registered internal calls, MonoBehaviour scripts on the physics test scene's objects, a
// MonoManager for the managed class of every native class, and test scripts that record the
// physics messages they receive and keep the collision objects in their own fields.
#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"

class MonoManager;

/// The fields every test script has: the first and the latest collision it was handed, the
/// other collider of its latest trigger message, and the latest break force.
struct ContactWatcherScript : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Collision* m_First;
    OrvexEngine::Collision* m_Last;
    OrvexEngine::Collider* m_LastOther;
    float m_BreakForce;
    OrvexEngine::ControllerColliderHit* m_LastHit;
};

/// The test scripts, all ContactWatcherScript underneath:
///   "ContactWatcher": OnCollisionEnter, OnCollisionExit, OnTriggerEnter, OnTriggerExit, OnJointBreak
///   "StayWatcher":    ContactWatcher with OnCollisionStay and OnTriggerStay
///   "Destroyer":      OnCollisionEnter and OnTriggerEnter destroy the other GameObject at once
///   "HitWatcher":     OnControllerColliderHit keeps the hit and records the other GameObject
///   "HitDisabler":    HitWatcher that deactivates its own GameObject at the first hit
enum class TestScript
{
    kContactWatcher,
    kStayWatcher,
    kDestroyer,
    kHitWatcher,
    kHitDisabler,
};

/// "<own GameObject> <message> <other GameObject>" per message received, in order.
std::vector<std::string>& PhysicsMessages();
std::vector<std::string> TakePhysicsMessages();

/// "Class: message" of the managed exception the call raised; empty when it raised none.
std::string RaisedBy(const std::function<void()>& call);

class PhysicsScriptingTest : public physicstest::PhysicsSceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    ClassRegistration MoreClasses() const override;
    ClassRegistration MoreInitialization() const override;

    /// The script added to the GameObject, awoken and enabled.
    ContactWatcherScript& AddScript(GameObject& gameObject, TestScript script);
    /// The object's wrapper as the managed type T.
    template <class T> static T* Wrap(Object* object)
    {
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
    }

private:
    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Mono = nullptr;
    std::vector<int> m_Scripts;
};
