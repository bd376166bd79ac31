// The physics internal calls as script code reaches them: the engine API's members bound by
// name, their receiver checks and the border cases of the queries and joint setters.
#include <gtest/gtest.h>

#include <limits>

#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/Tests/Scripting/PhysicsScriptingWorld.h"

namespace M = OrvexEngine;

namespace
{
// Drives the engine API's managed calls against live native objects and checks both what the call
// answers and what the native side then holds. Tests build components with Add or MakeBody, reach
// them as script would through Wrap, and read a raised exception as text through RaisedBy. The
// controller tests extend this fixture with a small scene and attach scripts whose recorded
// messages are drained by TakePhysicsMessages. Scripts have to be attached before the move they
// are meant to hear.
class PhysicsCallsTest : public PhysicsScriptingTest
{
protected:
    // Actor 1 is the connected side of the hinge, and null there means the hinge is held by the
    // world. The hinge must already have its kit joint, which is dereferenced unchecked.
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
    // One direction is short but not zero, the other is exactly zero. The wall stands in the way
    // along +z, so a miss can only come from the direction's length.
    for (const M::Vector3& direction : {M::Vector3{0, 0, 1e-6f}, M::Vector3{0, 0, 0}})
    {
        M::RaycastHit hit{};
        // Filled in beforehand so that the null below proves a miss also clears the hit, leaving
        // no collider from an earlier query.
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
    // Pointer equality: the hit carries the very wrapper the script already holds, not a second
    // one for the same collider.
    EXPECT_EQ(hit.m_Collider, wrapper);
    // The box is centred at z = 5 with half an edge of 0.5, so its near face is met at 5 - 0.5 =
    // 4.5.
    EXPECT_NEAR(hit.m_Distance, 4.5f, 1e-4f);
    // The same hit is reused while still holding the wrapper, so the null after this miss shows it
    // was reset.
    EXPECT_FALSE(M::Collider_Raycast(wrapper, M::Ray{{0, 0, 0}, {0, 0, -1}}, &hit, 100));
    EXPECT_EQ(hit.m_Collider, nullptr);

    // Gives a live object of the wrong type: its ID resolves, but the lookup must still answer
    // null.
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
    // A new hinge has no connected body and is attached to the world from the start.
    EXPECT_EQ(ConnectedActor(hinge), nullptr);

    M::Joint_set_connectedBody(wrapper, Wrap<M::Rigidbody>(&chassis));
    EXPECT_EQ(ConnectedActor(hinge), chassis.GetActor());
    // Null is a legal argument here; only a null receiver raises.
    M::Joint_set_connectedBody(wrapper, nullptr);
    EXPECT_EQ(ConnectedActor(hinge), nullptr);
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0);
    // The null actor above does not prove this by itself, since a constraint outside a scene could
    // show one too.
    EXPECT_NE(hinge.GetKitJoint()->getScene(), nullptr) << "a live constraint";
}

TEST_F(PhysicsCallsTest, ADestroyedOrWrongReceiverRaisesAnEmptyNullReference)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    HingeJoint& hinge = Add<HingeJoint>(body.GetGameObject());
    M::HingeJoint* wrapper = Wrap<M::HingeJoint>(&hinge);
    // An empty string from RaisedBy means nothing was raised. This is the baseline for the
    // refusals below, which use the same call.
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(wrapper, true); }), "");
    EXPECT_TRUE(hinge.GetUseMotor());
    // The motor reads back as the joint holds it.
    M::HingeJoint_set_motor(wrapper, M::JointMotor{-35, 20000, 1});
    // The three values differ in size and sign, so exchanged fields or a lost minus would show.
    const M::JointMotor motor = M::HingeJoint_get_motor(wrapper);
    EXPECT_EQ(motor.targetVelocity, -35.0f);
    EXPECT_EQ(motor.force, 20000.0f);
    EXPECT_EQ(motor.freeSpin, 1);

    // A Rigidbody's wrapper handed to a hinge call must not reach the Rigidbody as a joint.
    auto* notAJoint = reinterpret_cast<M::HingeJoint*>(Wrap<M::Rigidbody>(&body));
    // Nothing follows the colon: the exception carries its type and an empty message.
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(notAJoint, true); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_motor(notAJoint, M::JointMotor{200, 50, 0}); }),
              "NullReferenceException: ");
    // This call belongs to the base Joint, and its receiver check must refuse a Rigidbody as well.
    // The null body is allowed, so the exception can only come from the receiver.
    EXPECT_EQ(RaisedBy([&] { M::Joint_set_connectedBody(notAJoint, nullptr); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_get_motor(notAJoint); }), "NullReferenceException: ");

    // Ends the native hinge while the managed wrapper lives on. From here the wrapper must behave
    // exactly like a null receiver.
    DestroyObjectImmediate(&hinge);
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(wrapper, false); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { M::HingeJoint_set_useMotor(nullptr, false); }), "NullReferenceException: ");
    // The failures reach script as exceptions only; none is also logged as an error.
    EXPECT_TRUE(physicstest::Errors().empty());
}
} // namespace

namespace
{
class ControllerCallsTest : public PhysicsCallsTest
{
protected:
    /// The ground's top at y = 0 and a wall whose face stands at x = 1.8.
    void BuildGroundAndWall()
    {
        GameObject& ground = MakeGameObject("Ground", Vector3f(0, -0.5f, 0));
        Add<BoxCollider>(ground).SetSize(Vector3f(100, 1, 100));
        // The face is at 2 - 0.4 / 2 = 1.8, and the wall runs from y = 0 to 4, taller than the
        // walker.
        GameObject& wall = MakeGameObject("Wall", Vector3f(2, 2, 0));
        Add<BoxCollider>(wall).SetSize(Vector3f(0.4f, 4, 6));
    }
    // At height 2 the walker reaches 1 below its centre, so y = 1.08 leaves its foot 0.08 above
    // the ground.
    CharacterController& Walker(const char* name)
    {
        GameObject& gameObject = MakeGameObject(name, Vector3f(0, 1.08f, 0));
        return Add<CharacterController>(gameObject);
    }
};

TEST_F(ControllerCallsTest, MoveAnswersTheFlagsWordAndEachHitReachesTheScriptWithItsPointNormalAndMotion)
{
    BuildGroundAndWall();
    CharacterController& controller = Walker("Walker");
    M::CharacterController* wrapper = Wrap<M::CharacterController>(&controller);
    ContactWatcherScript& script = AddScript(controller.GetGameObject(), TestScript::kHitWatcher);

    int32_t flags = 0;
    // The moves ask for 40 * 0.05 = 2 along x, but a radius of 0.3 lets the centre get no further
    // than about 1.5. The last moves therefore press against the wall and the ground together.
    for (int i = 0; i < 40; ++i)
        flags = M::CharacterController_Move(wrapper, M::Vector3{0.05f, -0.02f, 0});
    // Two bits, 1 and 4, one for each contact of the last move.
    EXPECT_EQ(flags, 5) << "the wall beside, the ground below";
    const std::vector<std::string> messages = TakePhysicsMessages();
    // Stops the test before the indexing below could run off a short list.
    ASSERT_GE(messages.size(), 2u);
    // Earlier moves leave messages too, so only the last move's pair is compared: the sideways hit
    // comes before the downward one.
    EXPECT_EQ(messages[messages.size() - 2], "Walker OnControllerColliderHit Wall");
    EXPECT_EQ(messages.back(), "Walker OnControllerColliderHit Ground");

    // The last hit is the ground's, met by the down pass.
    M::ControllerColliderHit* hit = script.m_LastHit;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(M::ControllerColliderHit_get_controller(hit), wrapper);
    EXPECT_NEAR(M::ControllerColliderHit_get_point(hit).y, 0, 1e-3f);
    EXPECT_NEAR(M::ControllerColliderHit_get_normal(hit).y, 1, 1e-3f);
    // Straight down although the move asked for more x than y: a hit reports the motion of its own
    // pass, not the whole request.
    EXPECT_NEAR(M::ControllerColliderHit_get_moveDirection(hit).y, -1, 1e-6f);
    // The down pass is longer than the 0.02 the script asked for.
    EXPECT_GT(M::ControllerColliderHit_get_moveLength(hit), 0.02f);
    EXPECT_FALSE(M::ControllerColliderHit_get_push(hit));

    // The velocity reflects the motion achieved; the ground cancels the downward part.
    EXPECT_NEAR(M::CharacterController_get_velocity(wrapper).y, 0, 1e-3f);
    // Nothing has configured this controller, so these are its defaults.
    EXPECT_FLOAT_EQ(M::CharacterController_get_radius(wrapper), 0.3f);
    EXPECT_FLOAT_EQ(M::CharacterController_get_height(wrapper), 2);
    EXPECT_FLOAT_EQ(M::CharacterController_get_slopeLimit(wrapper), 45);
    EXPECT_FLOAT_EQ(M::CharacterController_get_stepOffset(wrapper), 0.3f);
    EXPECT_EQ(M::CharacterController_get_center(wrapper).y, 0);
    EXPECT_TRUE(physicstest::Errors().empty());
}

TEST_F(ControllerCallsTest, AReceiverThatEndsTheControllerStopsTheDispatchAndNoHitIsKeptWithoutOne)
{
    BuildGroundAndWall();
    CharacterController& silent = Walker("Silent");
    // The foot starts at 0.08 and is asked to go 0.1 down, enough to meet the ground; the wall is
    // out of reach.
    EXPECT_EQ(silent.Move(Vector3f(0, -0.1f, 0)), CharacterController::kCollidedBelow);
    EXPECT_TRUE(TakePhysicsMessages().empty()) << "no receiver, no hit";

    CharacterController& ended = Walker("Ended");
    AddScript(ended.GetGameObject(), TestScript::kHitDisabler);
    // Into the wall and onto the ground at once: two hits, but the first ends the controller.
    ended.GetGameObject().GetTransform().SetPosition(Vector3f(1.45f, 1.08f, 0));
    // The walker's side is at 1.45 + 0.3 = 1.75, only 0.05 from the wall, so 0.2 along x reaches
    // it.
    M::CharacterController_Move(Wrap<M::CharacterController>(&ended), M::Vector3{0.2f, -0.1f, 0});
    EXPECT_EQ(TakePhysicsMessages(), std::vector<std::string>{"Ended OnControllerColliderHit Wall"});
    EXPECT_EQ(ended.GetKitController(), nullptr);
    // The component still exists without its kit controller, so Move answers 0 and does not raise.
    EXPECT_EQ(M::CharacterController_Move(Wrap<M::CharacterController>(&ended), M::Vector3{1, 0, 0}), 0);
}

TEST_F(ControllerCallsTest, TheLinearLimitCrossesByAddressThroughItsNameAndIsHeld)
{
    // The lookup key is the full managed signature; the & marks the struct as passed by address.
    // Any change to the name or parameters on one side breaks the binding.
    EXPECT_EQ(quarn_resolve_internal_call(
                  "OrvexEngine.ConfigurableJoint::INTERNAL_set_linearLimit(OrvexEngine.SoftJointLimit&)"),
              (const void*)&ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimit);
    // A static call, so the receiver appears in the signature as the first parameter.
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.CharacterController::INTERNAL_CALL_Move("
                                          "OrvexEngine.CharacterController,OrvexEngine.Vector3&)"),
              (const void*)&CharacterController_CUSTOM_INTERNAL_CALL_Move);
    Rigidbody& body = MakeBody("Slider", Vector3f(0, 0, 0));
    ConfigurableJoint& joint = Add<ConfigurableJoint>(body.GetGameObject());
    M::ConfigurableJoint* wrapper = Wrap<M::ConfigurableJoint>(&joint);
    // The limit lies below the smallest one held and comes out as 0.001, while the bounciness
    // passes unchanged.
    M::ConfigurableJoint_set_linearLimit(wrapper, M::SoftJointLimit{0.0005f, 0.5f, 0});
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(joint.GetLinearLimit().bounciness, 0.5f);
    M::ConfigurableJoint_set_linearLimitSpring(wrapper, M::SoftJointLimitSpring{50, 5});
    EXPECT_EQ(joint.GetLinearLimitSpring().spring, 50);
    M::ConfigurableJoint_set_xMotion(wrapper, M::ConfigurableJointMotion_Limited);
    EXPECT_EQ(joint.GetXMotion(), 1);
    // The motion must reach the kit joint and not just the component's own field. The cast relies
    // on this component building a D6 joint.
    EXPECT_EQ(static_cast<pkit::D6Joint*>(joint.GetKitJoint())->getMotion(pkit::D6Axis::eX), pkit::D6Motion::eLIMITED);
    EXPECT_EQ(RaisedBy([&] { M::CharacterController_Move(nullptr, M::Vector3{1, 0, 0}); }), "NullReferenceException: ");
}
} // namespace
