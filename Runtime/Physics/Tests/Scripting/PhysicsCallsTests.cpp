// The physics internal calls as script code reaches them: the engine API's members bound by
// name, their receiver checks and the border cases of the queries and joint setters.
#include <gtest/gtest.h>

#include <limits>

#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Tests/Scripting/PhysicsScriptingWorld.h"

namespace M = OrvexEngine;

namespace
{
class PhysicsCallsTest : public PhysicsScriptingTest
{
protected:
    pkit::RigidActor* ConnectedActor(HingeJoint& hinge)
    {
        pkit::RigidActor *actor0 = nullptr, *actor1 = nullptr;
        hinge.GetKitJoint()->getActors(actor0, actor1);
        return actor1;
    }
};

TEST_F(PhysicsCallsTest, ADirectionTooShortFindsNothingAndRaycastAllGivesAnEmptyArray)
{
    GameObject& wall = MakeGameObject("Wall", Vector3f(0, 0, 5));
    BoxCollider& box = Add<BoxCollider>(wall);
    const M::Vector3 origin{0, 0, 0};
    for (const M::Vector3& direction : {M::Vector3{0, 0, 1e-6f}, M::Vector3{0, 0, 0}})
    {
        M::RaycastHit hit{};
        hit.m_Collider = Wrap<M::Collider>(&box);
        EXPECT_FALSE(M::Physics_Raycast(origin, direction, &hit, M::kUnboundedDistance));
        EXPECT_EQ(hit.m_Collider, nullptr);
        QuarnArray* hits = M::Physics_RaycastAll(origin, direction, M::kUnboundedDistance, M::kDefaultRaycastLayers,
                                                 M::kQueryTriggerUseGlobal);
        ASSERT_NE(hits, nullptr) << "an empty array, not null";
        EXPECT_EQ(quarn_array_length(hits), 0);
    }
}

TEST_F(PhysicsCallsTest, ColliderRaycastReportsTheReceiverAndContactPointsFindOnlyColliders)
{
    GameObject& wall = MakeGameObject("Wall", Vector3f(0, 0, 5));
    BoxCollider& box = Add<BoxCollider>(wall);
    M::Collider* wrapper = Wrap<M::Collider>(&box);
    M::RaycastHit hit{};
    ASSERT_TRUE(M::Collider_Raycast(wrapper, M::Ray{{0, 0, 0}, {0, 0, 1}}, &hit, 100));
    EXPECT_EQ(hit.m_Collider, wrapper);
    EXPECT_NEAR(hit.m_Distance, 4.5f, 1e-4f);
    EXPECT_FALSE(M::Collider_Raycast(wrapper, M::Ray{{0, 0, 0}, {0, 0, -1}}, &hit, 100));
    EXPECT_EQ(hit.m_Collider, nullptr);

    Rigidbody& body = MakeBody("Body", Vector3f(5, 0, 0));
    EXPECT_EQ(M::ContactPoint_ColliderFromInstanceId(0), nullptr);
    EXPECT_EQ(M::ContactPoint_ColliderFromInstanceId(body.GetInstanceID()), nullptr) << "a Rigidbody is no Collider";
    EXPECT_EQ(M::ContactPoint_ColliderFromInstanceId(box.GetInstanceID()), wrapper);
}

TEST_F(PhysicsCallsTest, ConnectingNoBodyRebuildsTheHingeAgainstTheWorld)
{
    Rigidbody& wheel = MakeBody("Wheel", Vector3f(0, 2, 0));
    Rigidbody& chassis = MakeBody("Chassis", Vector3f(0, 0, 0));
    HingeJoint& hinge = Add<HingeJoint>(wheel.GetGameObject());
    M::HingeJoint* wrapper = Wrap<M::HingeJoint>(&hinge);
    EXPECT_EQ(ConnectedActor(hinge), nullptr);

    M::Joint_set_connectedBody(wrapper, Wrap<M::Rigidbody>(&chassis));
    EXPECT_EQ(ConnectedActor(hinge), chassis.GetActor());
    M::Joint_set_connectedBody(wrapper, nullptr);
    EXPECT_EQ(ConnectedActor(hinge), nullptr);
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0);
    EXPECT_NE(hinge.GetKitJoint()->getScene(), nullptr) << "a live constraint";
}

TEST_F(PhysicsCallsTest, ADestroyedOrWrongReceiverRaisesAnEmptyNullReference)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    HingeJoint& hinge = Add<HingeJoint>(body.GetGameObject());
    M::HingeJoint* wrapper = Wrap<M::HingeJoint>(&hinge);
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(wrapper, true); }), "");
    EXPECT_TRUE(hinge.GetUseMotor());

    // A Rigidbody's wrapper handed to a hinge call must not reach the Rigidbody as a joint.
    auto* notAJoint = reinterpret_cast<M::HingeJoint*>(Wrap<M::Rigidbody>(&body));
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(notAJoint, true); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_motor(notAJoint, M::JointMotor{200, 50, 0}); }),
              "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { M::Joint_set_connectedBody(notAJoint, nullptr); }), "NullReferenceException: ");

    DestroyObjectImmediate(&hinge);
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(wrapper, false); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(nullptr, false); }), "NullReferenceException: ");
    EXPECT_TRUE(physicstest::Errors().empty());
}
} // namespace
