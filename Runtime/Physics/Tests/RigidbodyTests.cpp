// Rigid bodies over real Bullet through the object model: the pose write-back of the fixed
// step, a landed body moved out of the ground, interpolation between steps, kinematic bodies
// following their Transforms, the depth lists, mass, constraints and forces, root motion, the
// stored layouts, and the pending mesh-collider errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/AnimatorMoveBuiltin.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace physicstest;
using namespace transfertest;

// Drives bodies through the Rigidbody component and compares the Transform's pose, the kit actor's
// pose and the component's getters. Tests build bodies with MakeBody or FloatingBody, push or move
// them, then advance by Step, which runs whole fixed steps, or by RunFrame, which runs the steps
// due in a frame and then interpolates. Logged errors are counted in the fixture's list, which is
// emptied before each test. The storage test instead produces bodies directly, passes them through
// the transfer readers and writers, and deletes them itself.
class RigidbodyTest : public PhysicsSceneTest
{
protected:
    // The simulated pose. It can differ from Position below, which reads the Transform and so
    // includes interpolation.
    static Vector3f ActorPosition(const Rigidbody& body) { return V(body.GetActor()->getGlobalPose().p); }
    static Vector3f Position(const Rigidbody& body) { return body.GetGameObject().GetTransform().GetPosition(); }
    /// A body without gravity, for pushes measured on their own.
    Rigidbody& FloatingBody(const Vector3f& position, float mass = 1)
    {
        Rigidbody& body = MakeBody("Floating", position);
        body.SetUseGravity(false);
        body.SetMass(mass);
        return body;
    }
    // Counts logged messages equal to the whole text, not ones containing it. The list grows
    // through a test, so expected counts are running totals.
    int ErrorsSaying(const std::string& text) const
    {
        int count = 0;
        for (const std::string& error : Errors())
            count += error == text;
        return count;
    }
};

const char* const kTooDeep = "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange";

// ---- the write-back -------------------------------------------------------------------------------

TEST_F(RigidbodyTest, AChildBodyShowsItsOwnActorPoseNotItsParentsMotionTwice)
{
    Rigidbody& parent = MakeBody("Parent", Vector3f(0, 10, 0));
    // MakeBody takes a world position even under a parent: the child starts 3 units beside its
    // parent at the same height.
    Rigidbody& child = MakeBody("Child", Vector3f(3, 10, 0), &parent.GetGameObject().GetTransform());
    // The list index is the depth in the hierarchy, so a root body is in list 0 and its child in
    // list 1.
    EXPECT_EQ(m_Manager->GetDepthList(0).front()->GetData(), &parent);
    EXPECT_EQ(m_Manager->GetDepthList(1).front()->GetData(), &child);
    EXPECT_EQ(child.GetActor()->getNbShapes(), 1u) << "the child's box is on its own body";
    parent.SetVelocity(Vector3f(2, 0, 0));
    child.SetVelocity(Vector3f(0, 0, -1));
    for (int i = 0; i < 10; ++i)
    {
        Step();
        // Checked after every step, as an error in the write order of parent and child would show
        // in the Transforms while the actors stayed right.
        ExpectNear(Position(parent), ActorPosition(parent), 1e-4f);
        ExpectNear(Position(child), ActorPosition(child), 1e-4f);
    }
    // Ten steps of 0.02 s carry the parent 2 * 0.2 = 0.4 along x. If the child took that motion
    // over, its x would be near 3.4.
    EXPECT_NEAR(ActorPosition(child).x, 3, 1e-3f) << "the parent's push is not the child's";
    // At 1 m/s the child covers about 0.2 in that time and the parent 0.4; both bounds leave a
    // little slack.
    EXPECT_LT(ActorPosition(child).z, -0.15f);
    EXPECT_GT(ActorPosition(parent).x, 0.35f);
}

TEST_F(RigidbodyTest, ABoxThatLandedDeepInTheGroundIsMovedOutWithoutGainingSpeed)
{
    // One unit high and centred at -0.5, so its top is at y = 0 and a box resting on it has its
    // centre at 0.5.
    GameObject& ground = MakeGameObject("Ground", Vector3f(0, -0.5f, 0));
    Add<BoxCollider>(ground).SetSize(Vector3f(4, 1, 4));
    Rigidbody& box = MakeBody("Box", Vector3f(0, 3, 0));
    // At 7 m/s and 50 steps a second the box sinks about 11 cm into the ground as it lands.
    int steps = 0;
    // Stops once the centre is below 0.45, more than 5 cm too deep. The cap of 100 steps keeps a
    // box that never sinks that far from looping for ever.
    for (; ActorPosition(box).y > 0.45f && steps < 100; ++steps)
        Step();
    // If the box had landed shallow, the speeds measured next would say nothing about recovery
    // from a deep overlap.
    ASSERT_LT(ActorPosition(box).y, 0.45f) << "landed deep";
    float fastest = 0;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        // The absolute value catches a bounce upwards as well as a drop back.
        fastest = std::max(fastest, std::abs(box.GetVelocity().y));
    }
    EXPECT_LT(fastest, 0.05f) << "moved out, not thrown out (0.37 m/s when recovered with velocity)";
    EXPECT_NEAR(ActorPosition(box).y, 0.5f, 0.01f);
}

TEST_F(RigidbodyTest, ASleepingBodyIsNeitherWrittenNorInterpolated)
{
    Rigidbody& body = MakeBody("Sleeper", Vector3f(0, 5, 0));
    body.SetInterpolation(Rigidbody::kInterpolate);
    Step(); // clears the skip of its creation
    body.GetActor()->putToSleep();
    // The actor is moved one unit along x without its Transform knowing, so any write-back or
    // interpolation would show in Position.
    pkit::Transform moved = body.GetActor()->getGlobalPose();
    moved.p.x += 1;
    body.GetActor()->setGlobalPose(moved, false);
    const Vector3f before = Position(body);
    Step();
    // Had the move woken the body, the comparison below would no longer be about a sleeper.
    ASSERT_TRUE(body.IsSleeping());
    EXPECT_EQ(Position(body), before);
    // RunFrame ends with InterpolateRigidbodies whether or not a step falls into it, so this
    // covers the interpolation half.
    RunFrame(0.005);
    EXPECT_EQ(Position(body), before);
}

TEST_F(RigidbodyTest, InterpolationStaysBetweenTheLastTwoStepsAndExtrapolationRunsAhead)
{
    Rigidbody& falling = MakeBody("Interpolated", Vector3f(0, 50, 0));
    falling.SetInterpolation(Rigidbody::kInterpolate);
    Rigidbody& flying = MakeBody("Extrapolated", Vector3f(10, 50, 0));
    flying.SetInterpolation(Rigidbody::kExtrapolate);
    flying.SetUseGravity(false);
    flying.SetVelocity(Vector3f(1, 0, 0));
    // Start values beyond any real position, so that the first frame passes the comparisons with
    // the frame before.
    float lastY = 1e9f, lastX = -1e9f;
    int framesWithoutStep = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        SCOPED_TRACE(frame);
        // Simulated time changes only if the frame ran a step, which tells the two kinds of frame
        // apart.
        const double simulated = m_Manager->GetSimulatedTime();
        // A frame of 8.3 ms against a step of 20 ms: 60 frames hold about 25 steps, so about 35
        // frames have none.
        RunFrame(1.0 / 120);
        framesWithoutStep += m_Manager->GetSimulatedTime() == simulated;
        const float y = Position(falling).y, x = Position(flying).x;
        // The interpolation's starting pose. The shown height has to lie between this one and the
        // actor's present one.
        const float previousY = falling.GetInterpolationInfo()->position.y;
        EXPECT_LE(y, lastY + 1e-5f) << "smooth: never back up";
        EXPECT_GE(y, ActorPosition(falling).y - 1e-5f) << "t never above 1";
        EXPECT_LE(y, std::max(previousY, ActorPosition(falling).y) + 1e-5f);
        if (frame > 2)
        {
            // At 1 m/s a frame is worth about 0.0083, so the bound asks for roughly half of that.
            // The first three frames are left out.
            EXPECT_GT(x, lastX + 0.004f) << "along its velocity every frame";
        }
        // Extrapolation starts from the actor's pose and runs forward, so the shown x may not fall
        // behind the actor.
        EXPECT_GE(x, ActorPosition(flying).x - 1e-5f);
        lastY = y;
        lastX = x;
    }
    EXPECT_GT(framesWithoutStep, 20) << "most frames fall between steps";
    // Half a second of free fall is about 1.2 m, so even a pose lagging by a step is below 49.
    EXPECT_LT(lastY, 49.0f);
}

TEST_F(RigidbodyTest, ATeleportedBodySkipsOneFrameOfInterpolation)
{
    Rigidbody& body = MakeBody("Teleported", Vector3f(0, 50, 0));
    body.SetInterpolation(Rigidbody::kInterpolate);
    // Ten frames give the body a stored earlier pose near y = 50, the stale one that must not be
    // blended in after the move.
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(1.0 / 60);
    body.GetGameObject().GetTransform().SetPosition(Vector3f(5, 20, 0));
    // Setting the Transform moves the actor at once, with no step in between.
    ExpectNear(ActorPosition(body), Vector3f(5, 20, 0));
    const double simulated = m_Manager->GetSimulatedTime();
    // Short enough to hold no step, which the ASSERT confirms; only interpolation can alter the
    // Transform in this frame.
    RunFrame(0.002);
    ASSERT_EQ(m_Manager->GetSimulatedTime(), simulated) << "a frame without a step";
    EXPECT_EQ(Position(body), Vector3f(5, 20, 0)) << "not interpolated from the stale pose";
    // Longer than the 0.02 s step, so at least one step runs and gives the body a fresh pair of
    // poses.
    RunFrame(0.025);
    const float y = Position(body).y;
    EXPECT_LT(y, 20.0f) << "interpolated again after the step";
    EXPECT_GE(y, ActorPosition(body).y);
    EXPECT_NEAR(Position(body).x, 5, 1e-4f);
}

TEST_F(RigidbodyTest, KinematicBodiesFollowTheirParentsThroughTargetsAndAreNeverWrittenBack)
{
    // Under a falling body: moved with it through kinematic targets, its local pose kept.
    Rigidbody& parent = MakeBody("Parent", Vector3f(0, 20, 0));
    // World height 22 under a parent at 20 gives the local offset of 2 that the loop checks.
    Rigidbody& child = MakeBody("Rider", Vector3f(0, 22, 0), &parent.GetGameObject().GetTransform());
    child.SetIsKinematic(true);
    for (int i = 0; i < 10; ++i)
    {
        Step();
        ExpectNear(child.GetGameObject().GetTransform().GetLocalPosition(), Vector3f(0, 2, 0), 1e-4f);
        ExpectNear(ActorPosition(child), Position(child), 1e-4f);
        pkit::Transform target;
        // The target is compared as well as the pose: the actor must have been moved through a
        // kinematic target, not set in place.
        ASSERT_TRUE(child.GetActor()->getKinematicTarget(target));
        ExpectNear(V(target.p), Position(child), 1e-4f);
    }
    // Ten steps of fall are about 0.2 m, so the rider is near 21.8. Without this, a pair that
    // never moved would pass the loop.
    EXPECT_LT(Position(child).y, 21.9f);
    EXPECT_TRUE(child.IsDrivenByTransform());

    // Under a plain GameObject moved by script: a target set elsewhere moves the actor, and the
    // step leaves the Transform where the script put it.
    GameObject& mover = MakeGameObject("Mover", Vector3f(20, 0, 0));
    Rigidbody& carried = MakeBody("Carried", Vector3f(20, 1, 0), &mover.GetTransform());
    carried.SetIsKinematic(true);
    // Moving only the parent takes the carried Transform along to (20, 1, 4).
    mover.GetTransform().SetPosition(Vector3f(20, 0, 4));
    ASSERT_TRUE(carried.IsDrivenByTransform());
    // A target far from the Transform separates the two: the actor must end at x = 40 while the
    // Transform stays at 20.
    carried.GetActor()->setKinematicTarget(pkit::Transform(pkit::Vec3(40, 0, 0)));
    Step();
    ExpectNear(ActorPosition(carried), Vector3f(40, 0, 0));
    ExpectNear(Position(carried), Vector3f(20, 1, 4));
}

TEST_F(RigidbodyTest, Depth63LogsOncePerOrderingRequestAndStillMoves)
{
    Transform* parent = nullptr;
    // Builds a chain of 63 links at depths 0 to 62 and leaves parent at the last one.
    for (int depth = 0; depth < 63; ++depth)
        parent = &MakeGameObject("Link", Vector3f(0, 0, 0), parent).GetTransform();
    // Hung on the link at depth 61, so this body is at depth 62.
    Rigidbody& at62 = MakeBody("Shallow", Vector3f(5, 10, 0), &parent->GetParent()->GetGameObject().GetTransform());
    EXPECT_EQ(ErrorsSaying(kTooDeep), 0) << "depth 62 has its own list";
    Rigidbody& deep = MakeBody("Deep", Vector3f(0, 10, 0), parent);
    EXPECT_EQ(ErrorsSaying(kTooDeep), 1);
    // Child of the body at depth 63, so at depth 64. It shares the last list with its parent.
    Rigidbody& deeper = MakeBody("Deeper", Vector3f(0, 20, 0), &deep.GetGameObject().GetTransform());
    EXPECT_EQ(ErrorsSaying(kTooDeep), 2);
    // The list is not sorted by depth here: the child stands before its parent because it was
    // added later.
    EXPECT_EQ(m_Manager->GetDepthList(63).front()->GetData(), &deeper) << "newest first in the last list";
    EXPECT_EQ(m_Manager->GetDepthList(62).front()->GetData(), &at62);
    Step(5);
    EXPECT_LT(Position(deep).y, 10.0f);
    EXPECT_LT(Position(deeper).y, 20.0f) << "moved, if not parents first";
    // Asks for the ordering again without moving anything. The total of 3 also shows that the five
    // steps logged nothing.
    deep.UpdateSortingDepth();
    EXPECT_EQ(ErrorsSaying(kTooDeep), 3);
}

// ---- mass, constraints and forces --------------------------------------------------------------

TEST_F(RigidbodyTest, MassIsKeptInItsRangeAndTriggersGiveNoMassFrame)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    struct Case
    {
        // The mass passed in and the mass that must be read back.
        float set, kept;
    };
    // Zero, a negative value and NaN all end at the lower limit, and 2e9 at the upper one. NaN
    // compares false with every number, so a clamp with its comparisons the other way round could
    // let it through. The last case leaves a mass of 4 for the checks below.
    for (Case c : {Case{0, 1e-7f}, {2e9f, 1e9f}, {-3, 1e-7f}, {std::nanf(""), 1e-7f}, {4, 4}})
    {
        body.SetMass(c.set);
        EXPECT_EQ(body.GetMass(), c.kept) << c.set;
    }

    // The box's centre moves the centre of mass, until the box becomes a trigger.
    auto& box = static_cast<BoxCollider&>(*body.GetGameObject().FindComponentOfExactClass(ClassID(BoxCollider)));
    box.SetCenter(Vector3f(1, 0, 0));
    ExpectNear(body.GetCenterOfMass(), Vector3f(1, 0, 0));
    // With no solid shape left, the centre of mass returns to the origin and the inertia tensor to
    // 1 on each axis, while the mass that was set stays 4.
    box.SetIsTrigger(true);
    ExpectNear(body.GetCenterOfMass(), Vector3f(0, 0, 0));
    ExpectNear(body.GetInertiaTensor(), Vector3f(1, 1, 1));
    EXPECT_EQ(body.GetMass(), 4);

    // One zero component is enough to have the whole tensor refused: an error is logged and the
    // old value stays.
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_EQ(ErrorsSaying("Inertia tensor must be larger then zero in all coordinates."), 1);
    ExpectNear(body.GetInertiaTensor(), Vector3f(1, 1, 1));
}

TEST_F(RigidbodyTest, ForceModesOnAMassOf4)
{
    struct Case
    {
        int mode;
        float velocity; ///< after one step of 0.02 s, from a push of 1 along x
    };
    // A push of 1 on a mass of 4: a force gives 1 / 4 * 0.02 = 0.005, an impulse 1 / 4 = 0.25, and
    // the other two named modes ignore the mass. Modes 3 and 4 are expected to act like kForce.
    const Case cases[] = {{Rigidbody::kForce, 0.02f / 4}, {Rigidbody::kImpulse, 0.25f}, {Rigidbody::kVelocityChange, 1},
                          {Rigidbody::kAcceleration, 0.02f}, {3, 0.02f / 4}, {4, 0.02f / 4}};
    std::vector<Rigidbody*> bodies;
    for (const Case& c : cases)
    {
        Rigidbody& body = FloatingBody(Vector3f(float(bodies.size()) * 5, 0, 0), 4);
        // Applied at the centre of mass so that nothing turns. The bodies stand 5 apart and cannot
        // touch.
        body.AddForceAtPosition(Vector3f(1, 0, 0), body.GetWorldCenterOfMass(), c.mode);
        bodies.push_back(&body);
    }
    // Read before the step. The index 2 is the kVelocityChange entry in cases, so keep the order.
    EXPECT_FLOAT_EQ(bodies[2]->GetVelocity().x, 1) << "a velocity change acts at once, as an impulse of 4";
    Step();
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_NEAR(bodies[i]->GetVelocity().x, cases[i].velocity, 1e-5f) << "mode " << cases[i].mode;

    Rigidbody& kinematic = FloatingBody(Vector3f(0, 10, 0));
    kinematic.SetIsKinematic(true);
    kinematic.AddForce(Vector3f(1, 0, 0), Rigidbody::kVelocityChange);
    EXPECT_EQ(kinematic.GetVelocity(), Vector3f(0, 0, 0)) << "kinematic bodies take no force";
}

TEST_F(RigidbodyTest, ExplosionsPushFromTheNearestPointWithTheirFalloff)
{
    struct Case
    {
        float x, radius, velocity;
    };
    // Unit boxes: the nearest point is half a unit short of the centre.
    const Case cases[] = {{20.5f, 0, 10}, {10.5f, 10, 0}, {30.5f, 10, 0}, {5.5f, 10, 5}};
    std::vector<Rigidbody*> bodies;
    for (const Case& c : cases)
    {
        Rigidbody& body = FloatingBody(Vector3f(c.x, float(bodies.size()) * 3, 0));
        // bodies.size() has not changed since the line above, so the explosion is level with its
        // own body and pushes purely along x. Rows are 3 apart.
        body.AddExplosionForce(10, Vector3f(0, float(bodies.size()) * 3, 0), c.radius, 0, Rigidbody::kImpulse);
        bodies.push_back(&body);
    }
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear(bodies[i]->GetVelocity(), Vector3f(cases[i].velocity, 0, 0), 1e-4f);
        // The push passes through the centre, so it may not leave any spin.
        ExpectNear(bodies[i]->GetAngularVelocity(), Vector3f(0, 0, 0), 1e-4f);
    }
    Rigidbody& lifted = FloatingBody(Vector3f(0, 50, 5.5f));
    // The centre is level with the body, so without the modifier of 2 the push would have no
    // upward part.
    lifted.AddExplosionForce(10, Vector3f(0, 50, 0), 0, 2, Rigidbody::kImpulse);
    EXPECT_GT(lifted.GetVelocity().y, 1) << "pushed up from below by the modifier";
}

TEST_F(RigidbodyTest, AZeroForceOfEitherSignLeavesASleeperAsleepAndAnyOtherWakesIt)
{
    Rigidbody& body = FloatingBody(Vector3f(0, 0, 0));
    Step();
    body.GetActor()->putToSleep();
    // Off the centre, so a force here would also bring a torque; neither part may wake the body
    // when the force is zero.
    const Vector3f point = body.GetPosition() + Vector3f(0.5f, 0, 0);
    // Negative zero equals zero when compared as a number but has different bits, so a bitwise
    // test for zero would wake the body.
    body.AddForceAtPosition(Vector3f(-0.0f, 0, -0.0f), point, Rigidbody::kForce);
    body.AddForceAtPosition(Vector3f(0, -0.0f, 0), point, Rigidbody::kImpulse);
    EXPECT_TRUE(body.IsSleeping());
    // Far too small to move anything, yet not zero: the test is exact and has no tolerance.
    body.AddForceAtPosition(Vector3f(0, 0, 1e-30f), point, Rigidbody::kForce);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(RigidbodyTest, FrozenAxesHoldUnderPushesAndReadBackZeroVelocities)
{
    Rigidbody& frozen = FloatingBody(Vector3f(0, 0, 0));
    frozen.SetConstraints(Rigidbody::kFreezeRotation);
    Rigidbody& free = FloatingBody(Vector3f(5, 0, 0));
    for (Rigidbody* body : {&frozen, &free})
        body->AddForceAtPosition(Vector3f(0, 0, 10), body->GetPosition() + Vector3f(0.5f, 0, 0), Rigidbody::kImpulse);
    Step(10);
    const Quaternionf r = frozen.GetRotation();
    // A quaternion and its negative are the same rotation, so w may be 1 or -1 for a body that has
    // not turned.
    EXPECT_NEAR(std::fabs(r.w), 1, 1e-5f) << r.x << " " << r.y << " " << r.z;
    EXPECT_NEAR(Magnitude(frozen.GetAngularVelocity()), 0, 1e-5f);
    // An impulse of 10 on a mass of 1 over 0.2 s carries the body about 2 units.
    EXPECT_GT(Position(frozen).z, 1) << "still pushed";
    // w is the cosine of half the angle, so a value below 0.99 means a turn of more than about 16
    // degrees.
    EXPECT_LT(std::fabs(free.GetRotation().w), 0.99f) << "the same push turns a free body";

    Rigidbody& body = FloatingBody(Vector3f(10, 0, 0));
    body.SetConstraints(Rigidbody::kFreezePositionX | Rigidbody::kFreezeRotationY);
    body.SetVelocity(Vector3f(1, 2, 3));
    body.SetAngularVelocity(Vector3f(1, 2, 3));
    // No step has run yet: the setters themselves drop the frozen axes, x here and y of the
    // angular velocity below.
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 2, 3));
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(1, 0, 3));
    Step(5);
    EXPECT_NEAR(Position(body).x, 10, 1e-5f) << "the frozen position holds after every step";
}

TEST_F(RigidbodyTest, RotationsMustBeUnitLength)
{
    Rigidbody& body = FloatingBody(Vector3f(0, 0, 0));
    const char* const text = "Rotation quaternions must be unit length.";
    // The length is off by 0.02, twice the tolerance.
    body.SetRotation(Quaternionf(0, 0, 0, 1.02f));
    // A NaN length fails every comparison, so the check must be written to refuse whatever is not
    // within the tolerance.
    body.MoveRotation(Quaternionf(0, std::nanf(""), 0, 1));
    EXPECT_EQ(ErrorsSaying(text), 2);
    // Both refused calls must leave the rotation as it was.
    EXPECT_EQ(body.GetRotation(), Quaternionf(0, 0, 0, 1));
    body.SetRotation(Quaternionf(0, 0, 0.0998f, 0.995f)); // length 1.0000 within 0.01
    EXPECT_EQ(ErrorsSaying(text), 2);
    EXPECT_NEAR(body.GetRotation().z, 0.0998f, 1e-6f);
}

TEST_F(RigidbodyTest, RootMotionMovesKinematicBodiesAndWeighsGravityForDynamicOnes)
{
    // The motion is taken by reference and sent as a pointer, so the caller sees the handled flag
    // that the receiver sets.
    auto send = [](Rigidbody& body, AnimatorMoveBuiltinData& motion) {
        MessageData data;
        data.SetData(static_cast<const void*>(&motion), kMessageParamAnimatorRootMotion);
        body.GetGameObject().SendMessageToComponents(kAnimatorMoveBuiltin, data);
    };
    Rigidbody& kinematic = MakeBody("Kinematic", Vector3f(0, 5, 0));
    kinematic.SetIsKinematic(true);
    AnimatorMoveBuiltinData motion;
    motion.deltaPosition = Vector3f(1, 0, 0);
    send(kinematic, motion);
    EXPECT_TRUE(motion.handled);
    // No step has run: a kinematic body takes the root motion at once.
    ExpectNear(ActorPosition(kinematic), Vector3f(1, 5, 0));
    send(kinematic, motion); // already handled: moves nothing
    ExpectNear(ActorPosition(kinematic), Vector3f(1, 5, 0));

    // Half the gravity for a weight of 0.5, whatever the mass.
    Rigidbody& dynamic = MakeBody("Dynamic", Vector3f(10, 5, 0));
    dynamic.SetMass(4);
    // A fresh struct, because the first one is still marked as handled and would be ignored.
    AnimatorMoveBuiltinData fall;
    fall.gravityWeight = 0.5f;
    send(dynamic, fall);
    EXPECT_TRUE(fall.handled);
    Step();
    // Full gravity would give 9.81 * 0.02 = 0.196 m/s in one step; the weight of 0.5 leaves 0.098.
    EXPECT_NEAR(dynamic.GetVelocity().y, -0.5f * 9.81f * 0.02f, 1e-4f);
}

// ---- the stored layout ------------------------------------------------------------------------------

/// A body as stored: version 2 has "m_Constraints"; version 1 had "m_FreezeRotation" there.
struct StoredBody
{
    // Chooses the layout that Transfer writes. Tests change it between writes to store the same
    // values in either form.
    int version = 1;
    PPtr<GameObject> gameObject;
    float mass = 2, drag = 0.5f, angularDrag = 0.25f;
    bool useGravity = false, kinematic = false;
    uint8_t interpolate = 1;
    bool freezeRotation = true;
    int32_t constraints = 0x12;
    int32_t collisionDetection = 1;
    // Field names, types and order have to match what Rigidbody reads. The streamed readers go by
    // position alone, so a swapped line would put values into the wrong fields.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(kinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        if (version == 1)
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
        // The single-byte fields before this number four in version 1 and three in version 2, so
        // version 2 needs padding before its 32-bit values.
        transfer.Align();
        if (version != 1)
            transfer.Transfer(constraints, "m_Constraints");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};

TEST_F(RigidbodyTest, StoredLayoutsLoadInBothByteOrdersAndVersion1FrozeRotation)
{
    // Made without a GameObject and not known to the fixture, so the test has to delete it at the
    // end.
    auto* body = static_cast<Rigidbody*>(Object::Produce(ClassID(Rigidbody), 0, kMemBaseObject, kCreateObjectDefault));
    StoredBody stored;
    ASSERT_TRUE(SafeReadFrom(stored, "Rigidbody", *body));
    // Version 1 stores no constraints, so 0x70 is the freezeRotation flag converted, not the 0x12
    // held in stored.
    EXPECT_EQ(body->GetConstraints(), 0x70);
    EXPECT_EQ(body->GetMass(), 2);
    EXPECT_EQ(body->GetDrag(), 0.5f);
    EXPECT_EQ(body->GetInterpolation(), 1);
    EXPECT_EQ(body->GetCollisionDetectionMode(), 1);
    // The same body is read again, so the 0 below also shows that a stored false clears the
    // constraints set by the first read.
    stored.freezeRotation = false;
    ASSERT_TRUE(SafeReadSwappedFrom(stored, "Rigidbody", *body));
    EXPECT_EQ(body->GetConstraints(), 0);
    EXPECT_EQ(body->GetAngularDrag(), 0.25f);

    // The current layout: streamed in both byte orders, values stored as they come.
    stored.version = 2;
    stored.mass = 0;
    // Written with swapped bytes and read by the reader that swaps them back.
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(stored), *body));
    EXPECT_EQ(body->GetConstraints(), 0x12);
    EXPECT_EQ(body->GetMass(), 0) << "unclamped until the consistency check";
    // Reading keeps a mass of 0 as it is; only this call brings it up to the minimum.
    body->CheckConsistency();
    EXPECT_EQ(body->GetMass(), Rigidbody::kMinMass);
    // Only the sizes are compared, because the masses now differ: 0 in stored and kMinMass in the
    // body.
    EXPECT_EQ(Write(*body).size(), Write(stored).size()) << "the same layout";
    auto* scratch = static_cast<Rigidbody*>(Object::Produce(ClassID(Rigidbody), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(*body), *scratch));
    // Comparing the bytes written by both bodies covers each stored field without listing them.
    EXPECT_EQ(Write(*scratch), Write(*body));
    // The same data once more, this time read by way of the type tree made from the body.
    ASSERT_TRUE(SafeRead(TreeOf(*body, "Rigidbody"), Write(*body), *scratch));
    EXPECT_EQ(scratch->GetConstraints(), 0x12);
    DeleteObject(scratch);
    DeleteObject(body);
}

// ---- pending mesh-collider errors ------------------------------------------------------------------

TEST_F(RigidbodyTest, APendingMeshColliderErrorIsLoggedWithItsContextAtTheNextStep)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& part = MakeGameObject("Part", Vector3f(0, 0, 0), &root.GetTransform());
    BoxCollider& collider = Add<BoxCollider>(part);
    auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("m");
    // bare keeps its default meshInstanceID, so its message must end after the hierarchy path.
    PendingMeshColliderError withMesh, bare;
    withMesh.message = bare.message = "No shape.";
    withMesh.collider = bare.collider = &collider;
    withMesh.meshInstanceID = mesh->GetInstanceID();
    m_Manager->PostMeshColliderError(withMesh);
    EXPECT_TRUE(Errors().empty()) << "logged at the step, not when posted";
    Step();
    // Comparing the whole list also shows that nothing else was logged. The asset path is empty
    // for a mesh made in memory.
    EXPECT_EQ(Errors(), std::vector<std::string>{"No shape. Scene hierarchy path \"Root/Part\", Mesh asset path \"\" Mesh name \"m\""});
    Step();
    EXPECT_EQ(Errors().size(), 1u) << "the list is emptied";

    // Without the kit only this part of the step runs.
    collider.Cleanup();
    CleanupPhysics();
    Errors().clear();
    m_Manager->PostMeshColliderError(bare);
    Step();
    EXPECT_EQ(Errors(), std::vector<std::string>{"No shape. Scene hierarchy path \"Root/Part\""});
    // Started again because the fixture's TearDown still has to take the scene and the managers
    // down.
    InitializePhysics();
    // The mesh was produced directly and is not among the fixture's GameObjects, so it is deleted
    // here.
    DeleteObject(mesh);
}

// ---- the module interface -----------------------------------------------------------------------------

TEST_F(RigidbodyTest, TheModuleSetsAndReadsBodyStates)
{
    Rigidbody& body = FloatingBody(Vector3f(0, 0, 0));
    body.SetConstraints(Rigidbody::kFreezePositionZ);
    PhysicsModule module;
    IPhysics& physics = module;
    // The rotation has unit length, 0.36 + 0.64 = 1, as SetRotation demands. The velocity has a z
    // part of 6 on the frozen axis, so that the constraint has something to remove.
    RigidbodyState state{Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(4, 5, 6), Vector3f(0, 1, 0)};
    physics.SetRigidbodyState(body, state);
    RigidbodyState read;
    physics.GetRigidbodyState(body, read);
    // z is 3 although that axis is frozen: the constraint acts on the velocity and does not stop a
    // position from being set.
    ExpectNear(read.position, Vector3f(1, 2, 3));
    EXPECT_NEAR(read.rotation.y, 0.6f, 1e-6f);
    EXPECT_EQ(read.velocity, Vector3f(4, 5, 0)) << "through the setters, with constraints";
    EXPECT_EQ(read.angularVelocity, Vector3f(0, 1, 0));
    EXPECT_EQ(physics.GetRigidbodyVelocity(body), Vector3f(4, 5, 0));
    EXPECT_EQ(physics.GetGravity(), Vector3f(0, -9.81f, 0));
}
} // namespace
