// The 2D module's start-up as the player runs it, Box2D's memory under the engine's label,
// the fixed step over an empty and a populated world, the world's re-creation after an
// unload, the body constraints and the reset of a body that left the finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <box2d/box2d.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
using physics2dtest::TakeMessages;

// gtest constructs a new fixture object for each test, so the world member is built before the
// test body runs and destroyed after it.
class Physics2DManagerTest : public ::testing::Test
{
protected:
    physics2dtest::World world;
};

// Angle about z in radians, read from z and w alone: for a twist times a tilt about x or y, both
// parts carry the same factor, the cosine of half the tilt, and it cancels in atan2. z = sin(0.25)
// and w = cos(0.25) give 0.5.
float Twist(const Quaternionf& q)
{
    // q and -q are the same rotation. Flipping the sign of z when w is negative, with w taken as
    // its magnitude, gives both the same angle, between -pi and pi.
    return 2.0f * std::atan2(q.w < 0 ? -q.z : q.z, std::fabs(q.w));
}

TEST_F(Physics2DManagerTest, StartUpMakesTheWorldWithItsGroundBodyAndInstallsTheHooks)
{
    EXPECT_EQ(GetIPhysics2D(), world.manager);
    ASSERT_NE(GetPhysics2DWorldRecord(), nullptr);
    EXPECT_EQ(GetPhysics2DManager(), world.manager) << "the record holds the manager made before it";
    b2World* box2d = GetPhysics2DWorld();
    ASSERT_NE(box2d, nullptr);
    // The ground body counts as a body, so an empty world holds one and not zero.
    EXPECT_EQ(box2d->GetBodyCount(), 1);
    b2Body* ground = GetPhysics2DGroundBody();
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    EXPECT_EQ(ground->GetPosition().x, 0.0f);
    EXPECT_EQ(ground->GetUserData().pointer, 0u);
    EXPECT_EQ(box2d->GetGravity().y, -9.81f);
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    EXPECT_NE(hooks.physics2DSimulate, nullptr);
    EXPECT_NE(hooks.physics2DInterpolate, nullptr);
    EXPECT_NE(GetMonoBehaviourModuleHooks().convertCollision2D, nullptr);
    // This is the handler that the unload test below triggers through Invoke, so its registration
    // is a precondition of that test.
    EXPECT_TRUE(GetRuntimeHooks().previousLevelUnloaded.IsRegistered(&ResetPhysics2DWorldIfEmpty));
    EXPECT_EQ(world.manager->GetColliderClassIDs().size(), 1u) << "the test collider, not the abstract base";
    // No camera ray finds anything in the empty world.
    EXPECT_EQ(world.manager->RaycastFirstGameObject(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), 100, -1), nullptr);
}

// Compares the label's used bytes in three states: with the world, after the cleanup, and after a
// second start-up.
TEST_F(Physics2DManagerTest, Box2DAllocatesThroughTheEngineUnderThePhysics2DLabel)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemPhysics2D);
    ASSERT_NE(allocator, nullptr);
    EXPECT_GT(GetBox2DLiveAllocations(), 0) << "the ground body's block";
    const size_t withWorld = allocator->GetUsedBytes();
    CleanupClass_Physics2DSettings();
    EXPECT_EQ(GetBox2DLiveAllocations(), 0);
    EXPECT_EQ(GetPhysics2DWorld(), nullptr);
    // The margin is added on the left because the counts are unsigned: a subtraction would wrap if
    // usage had grown. It holds only when more than 100000 bytes went back to the label.
    EXPECT_LT(allocator->GetUsedBytes() + 100000, withWorld) << "the world and its blocks came from the label";
    InitializeClass_Physics2DSettings();
    EXPECT_GT(GetBox2DLiveAllocations(), 0);
    // Equal byte counts show that one round of cleanup and start-up leaves nothing behind under
    // the label and takes the same amount again.
    EXPECT_EQ(allocator->GetUsedBytes(), withWorld);
}

TEST_F(Physics2DManagerTest, AnEmptyWorldStepsWithoutMovingOrSendingAnything)
{
    Orvex::GameObject& still = world.MakeGameObject("Still", Vector3f(1, 2, 3));
    // The recorder goes on the object before the steps, so that a message sent to it would show up
    // in TakeMessages.
    world.AddRecorder(still);
    world.Step(5);
    EXPECT_EQ(still.GetTransform().GetPosition(), Vector3f(1, 2, 3));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_TRUE(GetCollisionListener2D()->GetTable().size() == 0);
}

TEST_F(Physics2DManagerTest, InterpolationWithNoBodiesLeavesTheHandlerMatrixAlone)
{
    MessageHandler& handler = GetMessageHandler();
    const int index = kTransformChanged.messageIndex;
    // The bit is cleared by hand first. Were it still set, the check after the hook could not tell
    // a handler left alone from one switched off and on again.
    handler.SetMessageCallbackBit(TestShapeCollider2D::kClassIDStatic, index, false);
    GetPlayerLoopHooks().physics2DInterpolate();
    EXPECT_FALSE(handler.HasMessageCallback(TestShapeCollider2D::kClassIDStatic, index));
    // The fixed step switches the collider messages off and on again around its writes.
    world.Step();
    // The bit was off before this step and is on after it, so the step does not restore the
    // earlier value: it ends with the messages on.
    EXPECT_TRUE(handler.HasMessageCallback(TestShapeCollider2D::kClassIDStatic, index));
}

TEST_F(Physics2DManagerTest, AnUnloadRecreatesAnEmptyWorldWithTheCurrentGravityAndKeepsAFullOne)
{
    // The setter only stores the value. The live world takes it when it is created again, as the
    // second half shows, where a new value does not reach the world that was kept.
    world.settings->SetGravity(Vector2f(1, 2));
    GetRuntimeHooks().previousLevelUnloaded.Invoke();
    // The pointer is fetched after the event, because the re-creation replaces the world and one
    // held from before would dangle.
    b2World* renewed = GetPhysics2DWorld();
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(renewed->GetGravity().x, 1.0f);
    EXPECT_EQ(renewed->GetGravity().y, 2.0f);
    EXPECT_EQ(renewed->GetBodyCount(), 1);
    // The ground body belongs to a world, so it has to be renewed together with it.
    EXPECT_EQ(GetPhysics2DGroundBody()->GetWorld(), renewed);

    TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, 0), 0.5f);
    // A value unlike the 2 already in the world, so that a wrong re-creation would show as -1 in
    // the check below.
    world.settings->SetGravity(Vector2f(0, -1));
    GetRuntimeHooks().previousLevelUnloaded.Invoke();
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity().y, 2.0f) << "a world with a body stays as it is";
    EXPECT_EQ(ball.GetAttachedRigidbody(false)->GetBody()->GetWorld(), GetPhysics2DWorld());
}

TEST_F(Physics2DManagerTest, WriteBackKeepsDepthAndTheRotationOffTheZAxis)
{
    TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, 10), 0.5f);
    Transform& transform = ball.GetGameObject().GetTransform();
    // A tilt about y the 2D body knows nothing of.
    const Quaternionf tilt(0, std::sin(0.3f), 0, std::cos(0.3f));
    transform.SetPositionAndRotation(Vector3f(0, 10, 7), tilt);
    b2Body* body = ball.GetAttachedRigidbody(false)->GetBody();
    // The angle is set on the Box2D body and not on the Transform, so a twist found in the
    // Transform after the step can only have come from the write-back.
    body->SetTransform(b2Vec2(0, 10), 0.5f);
    world.Step();
    const Vector3f position = transform.GetPosition();
    EXPECT_LT(position.y, 10.0f) << "gravity moved it";
    EXPECT_EQ(position.z, 7.0f);
    const Quaternionf rotation = transform.GetRotation();
    EXPECT_NEAR(Twist(rotation), body->GetAngle(), 1e-4f);
    // Undoing the twist leaves the tilt.
    const Quaternionf untwisted = Quaternionf(0, 0, -std::sin(Twist(rotation) / 2), std::cos(Twist(rotation) / 2)) * rotation;
    // Compared by magnitude, since the product may come out as the negated quaternion of the same
    // tilt. The expected value is sin(0.3), about 0.2955.
    EXPECT_NEAR(std::fabs(untwisted.y), tilt.y, 1e-4f);
    // The pose record holds the full 3D position, with the depth of 7 that the body does not know,
    // and equals the Transform exactly.
    EXPECT_EQ(ball.GetAttachedRigidbody(false)->m_Pose.latest.position, position);
}

TEST_F(Physics2DManagerTest, ABodyMadeNonFiniteReturnsToTheOriginAtRest)
{
    Orvex::GameObject& gameObject = world.MakeGameObject("Lost", Vector3f(3, 4, 2));
    TestRigidbody2D& rigidbody = world.AddBody(gameObject);
    b2Body* body = rigidbody.GetBody();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only x is not a number while y stays a valid 4. One bad coordinate is enough to send both
    // back to 0.
    body->SetTransform(b2Vec2(nan, 4), 0);
    // A velocity other than zero, so that the check for rest below proves that the reset cleared
    // it.
    body->SetLinearVelocity(b2Vec2(5, 5));
    world.Step();
    // Reset to the origin, then written back; the step's gravity acted before the reset.
    EXPECT_EQ(body->GetPosition().x, 0.0f);
    EXPECT_EQ(body->GetPosition().y, 0.0f);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
    // x and y follow the body to the origin, while the depth of 2 comes from the Transform and
    // survives the reset.
    EXPECT_EQ(gameObject.GetTransform().GetPosition(), Vector3f(0, 0, 2));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(Physics2DManagerTest, ConstraintBitsBecomeWheelJointsAfterEveryMassChange)
{
    Orvex::GameObject& gameObject = world.MakeGameObject("Slider", Vector3f(0, 5, 0));
    TestRigidbody2D& rigidbody = world.AddBody(gameObject);
    // The field is written directly, which makes no joint. Adding the collider below changes the
    // mass, and that builds the joint from these bits.
    rigidbody.m_Constraints = Rigidbody2D::kMoveAlongXOnly | Rigidbody2D::kFixedRotation;
    TestShapeCollider2D& collider = world.AddCollider(gameObject, {{Vector2f(0, 0), 0.5f}});
    b2World* box2d = GetPhysics2DWorld();
    ASSERT_EQ(box2d->GetJointCount(), 1);
    b2Joint* joint = box2d->GetJointList();
    EXPECT_EQ(joint->GetType(), e_wheelJoint);
    EXPECT_EQ(joint->GetBodyA(), GetPhysics2DGroundBody());
    const auto* wheel = static_cast<const b2WheelJoint*>(joint);
    // A wheel joint leaves its axis free and holds the body across it, so the axis (1, 0) lets the
    // body slide along x and keeps its y.
    EXPECT_EQ(wheel->GetLocalAxisA().x, 1.0f);
    // With no stiffness the joint's spring does not pull the body back along the free axis.
    EXPECT_EQ(wheel->GetStiffness(), 0.0f);
    EXPECT_FALSE(wheel->IsMotorEnabled());
    EXPECT_TRUE(wheel->GetCollideConnected());
    // The rotation bit becomes a flag on the body and not a joint, which is why two constraint
    // bits give a joint count of one.
    EXPECT_TRUE(rigidbody.GetBody()->IsFixedRotation());

    rigidbody.GetBody()->SetLinearVelocity(b2Vec2(2, 0));
    world.Step(10);
    EXPECT_NEAR(rigidbody.GetBody()->GetPosition().y, 5.0f, 1e-3f) << "held on its line against gravity";
    // At 2 units per second 0.2 units take 0.1 seconds, so the ten steps pass this if each is
    // longer than 0.01 seconds.
    EXPECT_GT(rigidbody.GetBody()->GetPosition().x, 0.2f);

    // Removing the shapes changes the mass: the joints are made again, still one.
    collider.RemoveShapes(false);
    EXPECT_EQ(box2d->GetJointCount(), 1);
    rigidbody.m_Constraints = 0;
    // Clearing the field changes no mass, so the rebuild is called by hand. With no bits left it
    // removes the joint and lets the body turn again.
    RebuildRigidbody2DConstraints(rigidbody, false);
    EXPECT_EQ(box2d->GetJointCount(), 0);
    EXPECT_FALSE(rigidbody.GetBody()->IsFixedRotation());
}
} // namespace

namespace
{
TEST_F(Physics2DManagerTest, AJointBreaksOnAPositiveReactionTorqueAboveItsLimitOnly)
{
    // Both passes use the same limit of 0.5 and differ only in the motor's direction, which sets
    // the sign of the reaction torque. The limit is compared with the signed torque and not with
    // its magnitude.
    for (float speed : {-20.0f, 20.0f})
    {
        SCOPED_TRACE(speed);
        Orvex::GameObject& wheel = world.MakeGameObject("Wheel", Vector3f(0, 3, 0));
        world.AddBody(wheel);
        world.AddCollider(wheel, {{Vector2f(0, 0), 0.5f}});
        world.AddRecorder(wheel);
        TestMotorJoint2D& joint = world.AddMotorJoint(wheel, speed, 0.5f);
        // Taken before the steps, because in the breaking pass the joint is destroyed during them
        // and its reference may no longer be used. The lookup by ID then tells whether it still
        // exists.
        const int id = joint.GetInstanceID();
        ASSERT_NE(joint.m_Joint, nullptr);
        world.Step(3);
        const std::vector<std::string> received = TakeMessages();
        if (speed < 0)
        {
            EXPECT_TRUE(received.empty()) << "a negative torque never breaks on the torque limit";
            EXPECT_EQ(Object::IDToPointer(id), &joint);
        }
        else
        {
            EXPECT_EQ(received, (std::vector<std::string>{"Wheel OnJointBreak2D Wheel"}));
            EXPECT_EQ(Object::IDToPointer(id), nullptr) << "destroyed after its message";
            EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);
        }
        // Removes this pass's wheel, so that the next pass starts with no joint or body left over
        // to disturb its counts and messages.
        world.DestroyAll();
    }
}
} // namespace

namespace
{
TEST_F(Physics2DManagerTest, InterpolatedBodiesTakeTheirPoseBetweenTheLastTwoSteps)
{
    // The test clock stands still: the current time is the fixed time, so the interpolated
    // pose is the step before the last and the extrapolated one the last.
    for (int32_t mode : {Rigidbody2D::kInterpolate, Rigidbody2D::kExtrapolate})
    {
        SCOPED_TRACE(mode);
        TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, 10), 0.5f);
        Rigidbody2D& body = *ball.GetAttachedRigidbody(false);
        body.m_Interpolation = mode;
        // The mode was written straight into the field, so the manager has to be told that its
        // list of interpolated bodies is out of date.
        world.manager->MarkInterpolationListStale();
        world.Step(3);
        ASSERT_FALSE(world.manager->GetInterpolationList().empty());
        const Rigidbody2DPoseRecord& pose = body.m_Pose;
        ASSERT_TRUE(pose.valid);
        // The two poses must differ, or the checks below would pass whichever of them the hook had
        // picked.
        ASSERT_LT(pose.latest.position.y, pose.previous.position.y);
        GetPlayerLoopHooks().physics2DInterpolate();
        const float expected = mode == Rigidbody2D::kInterpolate ? pose.previous.position.y : pose.latest.position.y;
        EXPECT_FLOAT_EQ(ball.GetGameObject().GetTransform().GetPosition().y, expected);
        // The record also keeps the pose that the hook last wrote, apart from the two step poses
        // it was chosen from.
        EXPECT_FLOAT_EQ(pose.written.position.y, expected);
        EXPECT_TRUE(GetMessageHandler().HasMessageCallback(TestShapeCollider2D::kClassIDStatic,
                                                           kTransformChanged.messageIndex));
        world.DestroyAll();
        // The list was built while the destroyed ball existed, so it is marked stale before
        // anything uses it again.
        world.manager->MarkInterpolationListStale();
    }
}
} // namespace
