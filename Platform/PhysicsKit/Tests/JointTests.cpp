// Revolute and six-degree joints in real Bullet simulation: drives and their sign, free spin,
// the angular clamp on motors, limits, the six axes' motions, drives, breaking and its report,
// settings kept across a re-made constraint, and waking both actors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "Platform/PhysicsKit/Tests/KitTestScene.h"

using namespace kittest;
using pkit::D6Axis;
using pkit::D6Motion;
using pkit::JointActorIndex;
using pkit::Quat;
using pkit::RevoluteJointFlag;
using pkit::Transform;
using pkit::Vec3;

namespace
{
// Multiplying by this turns degrees into radians and dividing turns them back: 20 * kDeg is about
// 0.349.
constexpr float kDeg = 3.14159265f / 180;

// The axis must have length one, or the result is not a unit quaternion. Half the angle goes in:
// 45 degrees about X gives x = sin(22.5°) = 0.383 and w = cos(22.5°) = 0.924.
Quat AboutAxis(const Vec3& unit, float angle)
{
    const float s = std::sin(angle / 2);
    return Quat(unit.x * s, unit.y * s, unit.z * s, std::cos(angle / 2));
}

/// The angle about X of a rotation that is (nearly) about X.
float TwistOf(const Quat& q) { return 2 * std::atan2(q.x, q.w); }

// Keeps a copy of each break report, so that a test can read the reports after the step that
// raised them has returned.
struct BreakRecorder : Recorder
{
    // Grows across steps and is not cleared here, so a joint reported twice would show up as a
    // second entry.
    std::vector<pkit::ConstraintInfo> breaks;
    void onConstraintBreak(pkit::ConstraintInfo* infos, uint32_t n) override { breaks.insert(breaks.end(), infos, infos + n); }
};

// Fixture for the joint tests. Body and Wheel build the usual set-ups, Run advances time, and
// events collects the break reports of the scene.
class Joints : public KitScene
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already uses the scene.
        KitScene::SetUp();
        scene->setSimulationEventCallback(&events);
    }

    // Makes a box whose mass and inertia are set afresh from the given mass. The gravity argument
    // is inverted into a disabling flag, and the body is woken last so that a test starts with it
    // awake.
    pkit::RigidDynamic* Body(const Vec3& at, float mass, bool gravity = true)
    {
        pkit::RigidDynamic* b = DynamicBox(at, 0.25f, 0);
        pkit::RigidBodyExt::setMassAndUpdateInertia(*b, mass);
        b->setActorFlag(pkit::ActorFlag::eDISABLE_GRAVITY, !gravity);
        b->wakeUp();
        return b;
    }

    /// A wheel hinged to the world about the world X axis through its centre; it is actor 0.
    pkit::RevoluteJoint* Wheel(pkit::RigidDynamic*& wheel, float mass = 1)
    {
        wheel = Body(Vec3(0, 2, 0), mass);
        // Passing nullptr as the second actor means the world. The wheel's own origin and the
        // world point (0, 2, 0) coincide, so the joint starts without any error to correct. With
        // the wheel as actor 0, joint velocities have the opposite sign to the wheel's own.
        return pkit::PxRevoluteJointCreate(*physics, wheel, Transform(), nullptr, Transform(Vec3(0, 2, 0)));
    }

    // Each step is 0.02 s, so Run(50) is one simulated second. Expected speeds and distances in
    // the tests rest on this.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            Step(0.02f);
    }

    BreakRecorder events;
};

// Checks the drive after one second and again after two, so that a wheel merely passing through
// the target speed would not be enough.
TEST_F(Joints, RevoluteDriveReachesItsTargetInThePinnedSignAndHoldsIt)
{
    pkit::RigidDynamic* wheel;
    pkit::RevoluteJoint* joint = Wheel(wheel);
    // This is -200 degrees per second in radians. Both speed checks allow two percent of it, about
    // 0.07 rad/s.
    joint->setDriveVelocity(-3.4906588f);
    joint->setDriveForceLimit(50);
    joint->setRevoluteJointFlag(RevoluteJointFlag::eDRIVE_ENABLED, true);
    Run(50);
    // The kit's velocity is the world's relative to the wheel: the wheel turns positively.
    EXPECT_NEAR(wheel->getAngularVelocity().x, 3.4906588f, 0.02f * 3.4906588f);
    // Read through the joint, the velocity comes back with the sign it was set with, opposite to
    // the body's.
    EXPECT_NEAR(joint->getVelocity(), -3.4906588f, 0.02f * 3.4906588f);
    Run(50);
    EXPECT_NEAR(wheel->getAngularVelocity().x, 3.4906588f, 0.02f * 3.4906588f);
    // Gravity acts on this wheel, so an unchanged height shows that the hinge carries it while the
    // drive turns it.
    EXPECT_NEAR(wheel->getGlobalPose().p.y, 2, 0.01f);
    joint->release();
}

// Two hinges run side by side, 5 m apart: one drive is too weak for its body, the other asks for
// more speed than its body may have.
TEST_F(Joints, RevoluteDriveIsBoundByItsForceLimitAndTheBodysAngularClamp)
{
    pkit::RigidDynamic* heavy;
    pkit::RevoluteJoint* weak = Wheel(heavy, 100);
    weak->setDriveVelocity(-3.4906588f);
    // A tiny limit against a mass of 100: after two seconds the wheel must still be below a tenth
    // of the target, 0.35 rad/s.
    weak->setDriveForceLimit(0.01f);
    weak->setRevoluteJointFlag(RevoluteJointFlag::eDRIVE_ENABLED, true);
    pkit::RigidDynamic* fast = Body(Vec3(5, 2, 0), 1);
    pkit::RevoluteJoint* strong =
        pkit::PxRevoluteJointCreate(*physics, fast, Transform(), nullptr, Transform(Vec3(5, 2, 0)));
    // The drive asks for 10 rad/s, but the body is expected to stop at 7. The test sets no maximum
    // itself, so 7 is the clamp the body is created with.
    strong->setDriveVelocity(-10);
    strong->setRevoluteJointFlag(RevoluteJointFlag::eDRIVE_ENABLED, true);
    Run(100);
    EXPECT_LT(std::fabs(heavy->getAngularVelocity().x), 0.1f * 3.4906588f);
    EXPECT_NEAR(fast->getAngularVelocity().x, 7, 0.05f);
    weak->release();
    strong->release();
}

// The same wheel runs twice, starting faster than its drive's target, with only the free-spin flag
// differing.
TEST_F(Joints, FreeSpinOnlyAcceleratesWhileADriveWithoutItBrakes)
{
    for (bool freeSpin : {true, false})
    {
        SCOPED_TRACE(freeSpin);
        pkit::RigidDynamic* wheel;
        pkit::RevoluteJoint* joint = Wheel(wheel);
        joint->setDriveVelocity(-3.4906588f);
        joint->setDriveForceLimit(50);
        joint->setRevoluteJointFlag(RevoluteJointFlag::eDRIVE_ENABLED, true);
        joint->setRevoluteJointFlag(RevoluteJointFlag::eDRIVE_FREESPIN, freeSpin);
        // 6 rad/s is above the 3.49 target. A free-spinning drive must not slow the wheel, while
        // an ordinary one must brake it to the target.
        wheel->setAngularVelocity(Vec3(6, 0, 0));
        Run(50);
        // Damping of 0.05 per second over one second leaves 6 * exp(-0.05) = 5.71 rad/s, well away
        // from the braked 3.49.
        const float expected = freeSpin ? 6 * std::exp(-0.05f) : 3.4906588f; // the body's own damping only
        EXPECT_NEAR(wheel->getAngularVelocity().x, expected, 0.1f);
        joint->release();
        // The next pass builds its wheel at the same place, so this one has to go or the two would
        // overlap.
        wheel->release();
    }
}

// A pendulum falls from level on either side of the hinge until a limit stops it. Hanging straight
// down would be 90 degrees from the start, so both limits lie on its way.
TEST_F(Joints, RevoluteLimitsHoldBounceAndPin)
{
    struct Case
    {
        // The sign of startZ chooses the side and so the limit met. From z = 1 the bob turns
        // positively about X, the joint's angle falls, and it rests at -60 degrees; from z = -1 it
        // rests at 30. Equal lower and upper limits pin it at 0.
        float startZ, lower, upper, restitution, held;
    };
    // The pendulum starts level; the kit's angle is the world's relative to the pendulum.
    const Case cases[] = {
        {1, -60 * kDeg, 30 * kDeg, 0, -60 * kDeg},
        {-1, -60 * kDeg, 30 * kDeg, 0, 30 * kDeg},
        {1, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.held / kDeg);
        pkit::RigidDynamic* bob = Body(Vec3(0, 0, c.startZ), 1);
        // The bob's frame is set back by its own offset: from (0, 0, 1) the local point (0, 0, -1)
        // lies at the world origin, where the hinge is.
        pkit::RevoluteJoint* joint =
            pkit::PxRevoluteJointCreate(*physics, bob, Transform(Vec3(0, 0, -c.startZ)), nullptr, Transform());
        pkit::JointAngularLimitPair limit(c.lower, c.upper);
        limit.restitution = c.restitution;
        joint->setLimit(limit);
        joint->setRevoluteJointFlag(RevoluteJointFlag::eLIMIT_ENABLED, true);
        // Three seconds give the pendulum time to come to rest on its limit before the angle is
        // read to within one degree.
        Run(150);
        EXPECT_NEAR(joint->getAngle(), c.held, 1 * kDeg);
        joint->release();
        bob->release();
    }
}

// Uses the falling pendulum with a limit that returns part of the speed, and looks at the whole
// motion instead of the resting angle.
TEST_F(Joints, RevoluteLimitWithRestitutionBouncesBack)
{
    pkit::RigidDynamic* bob = Body(Vec3(0, 0, 1), 1);
    pkit::RevoluteJoint* joint = pkit::PxRevoluteJointCreate(*physics, bob, Transform(Vec3(0, 0, -1)), nullptr, Transform());
    pkit::JointAngularLimitPair limit(-60 * kDeg, 30 * kDeg);
    // A point mass on a one-metre arm reaches the limit at about 4.1 rad/s, so half of it would
    // return about 2. The check below asks for just over 1, leaving room for the solver.
    limit.restitution = 0.5f;
    joint->setLimit(limit);
    joint->setRevoluteJointFlag(RevoluteJointFlag::eLIMIT_ENABLED, true);
    float lowest = 0, fastestBack = 0;
    // The bounce is brief, so the extremes are gathered after every step; the final state would
    // not show it.
    for (int i = 0; i < 100; ++i)
    {
        Step();
        lowest = std::min(lowest, joint->getAngle());
        fastestBack = std::max(fastestBack, joint->getVelocity()); // away from the lower limit
    }
    // The limit must be reached and must not be overrun by more than two degrees, even though the
    // bob rebounds.
    EXPECT_NEAR(lowest, -60 * kDeg, 2 * kDeg);
    EXPECT_GT(fastestBack, 1.0f);
    joint->release();
}

// Goes through each pairing of axis and motion with a fresh body, pushes it along or about the
// chosen axis only, and measures how far it got in one second.
TEST_F(Joints, SixDegreeMotionsLockLimitOrFreeEachAxis)
{
    // Serves as metres for the linear axes and as radians, about 17 degrees, for the angular ones.
    const float extent = 0.3f;
    for (uint32_t axis = 0; axis < D6Axis::eCOUNT; ++axis)
        for (D6Motion::Enum motion : {D6Motion::eLOCKED, D6Motion::eLIMITED, D6Motion::eFREE})
        {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " motion " << motion);
            // Gravity is off, so the push is the only thing that moves the body.
            pkit::RigidDynamic* body = Body(Vec3(0, 3, 0), 1, false);
            pkit::D6Joint* joint = pkit::PxD6JointCreate(*physics, nullptr, Transform(Vec3(0, 3, 0)), body, Transform());
            // Only the axis under test is set; the other five keep the motion the joint was
            // created with.
            joint->setMotion(D6Axis::Enum(axis), motion);
            // The three limits are set in every pass, whatever the motion, so a locked or a free
            // axis must ignore them.
            joint->setLinearLimit(pkit::JointLinearLimit(extent));
            joint->setTwistLimit(pkit::JointAngularLimitPair(-extent, extent));
            joint->setSwingLimit(pkit::JointLimitCone(extent, extent));
            // The components are indexed as an array. Axes 0 to 2 are linear along X, Y and Z; 3
            // to 5 are angular about them, so axis 4 gives 4 % 3 = 1, a spin about Y.
            Vec3 push;
            (&push.x)[axis % 3] = 1;
            if (axis < 3)
                body->setLinearVelocity(push);
            else
                body->setAngularVelocity(push);
            Run(50);
            const Transform pose = body->getGlobalPose();
            // Height starts at 3, which is taken off for axis 1. For a turn, the angle is 2 *
            // acos(|w|): the absolute value is needed because q and -q are the same rotation, and
            // the cap at 1 keeps rounding from making acos return NaN.
            const float moved = axis < 3 ? std::fabs((&pose.p.x)[axis] - (axis == 1 ? 3 : 0))
                                         : 2 * std::acos(std::min(1.0f, std::fabs(pose.q.w)));
            // At speed 1 for one second a free axis would move about 1, so 0.8 leaves room for
            // damping and is still clearly past the 0.3 limit.
            if (motion == D6Motion::eLOCKED)
                EXPECT_LT(moved, 0.02f);
            else if (motion == D6Motion::eLIMITED)
                EXPECT_NEAR(moved, extent, 0.03f);
            else
                EXPECT_GT(moved, 0.8f);
            joint->release();
            body->release();
        }
}

// Gravity pulls the body down the one limited axis: from 3 it may drop 0.5 and must rest at 2.5,
// without drifting along X.
TEST_F(Joints, SixDegreeLinearLimitHoldsAHangingBody)
{
    pkit::RigidDynamic* body = Body(Vec3(0, 3, 0), 1);
    pkit::D6Joint* joint = pkit::PxD6JointCreate(*physics, nullptr, Transform(Vec3(0, 3, 0)), body, Transform());
    joint->setMotion(D6Axis::eY, D6Motion::eLIMITED);
    joint->setLinearLimit(pkit::JointLinearLimit(0.5f));
    Run(100);
    EXPECT_NEAR(body->getGlobalPose().p.y, 2.5f, 0.02f);
    EXPECT_NEAR(body->getGlobalPose().p.x, 0, 0.01f);
    joint->release();
}

TEST_F(Joints, ASoftTwistLimitLetsTheBodyPastAndSpringsItBack)
{
    // Spun about X past a 20 degree twist limit: a hard limit stops it there, a sprung one
    // lets it through and pulls it back to the limit.
    pkit::RigidDynamic* hard = Body(Vec3(0, 3, 0), 1, false);
    pkit::RigidDynamic* soft = Body(Vec3(3, 3, 0), 1, false);
    float furthest[2] = {0, 0};
    pkit::D6Joint* joints[2];
    pkit::RigidDynamic* bodies[2] = {hard, soft};
    for (int i = 0; i < 2; ++i)
    {
        // The world frame is the body's current pose, so each joint starts at twist zero wherever
        // its body stands.
        joints[i] = pkit::PxD6JointCreate(*physics, nullptr, bodies[i]->getGlobalPose(), bodies[i], Transform());
        joints[i]->setMotion(D6Axis::eTWIST, D6Motion::eLIMITED);
        pkit::JointAngularLimitPair limit(-20 * kDeg, 20 * kDeg);
        // Only the second joint gets a spring. Zero stiffness and damping leave the first limit
        // hard, so the bodies differ in nothing else but their place.
        limit.stiffness = i == 1 ? 5.0f : 0.0f;
        limit.damping = i == 1 ? 0.5f : 0.0f;
        joints[i]->setTwistLimit(limit);
        bodies[i]->setAngularVelocity(Vec3(4, 0, 0));
    }
    // The furthest twist is gathered at every step because the sprung body comes back; its final
    // angle alone would hide that it went past.
    for (int step = 0; step < 200; ++step)
    {
        Step(0.02f);
        for (int i = 0; i < 2; ++i)
            furthest[i] = std::max(furthest[i], std::fabs(TwistOf(bodies[i]->getGlobalPose().q)));
    }
    // The hard limit may be overrun by at most two degrees. The sprung one must pass by more than
    // ten and still end within one degree of the limit.
    EXPECT_LT(furthest[0], 22 * kDeg);
    EXPECT_GT(furthest[1], 30 * kDeg) << "past the limit";
    EXPECT_LT(std::fabs(TwistOf(soft->getGlobalPose().q)), 21 * kDeg) << "and back within it";
    for (pkit::D6Joint* joint : joints)
        joint->release();
}

// Three independent joints are driven in one run: one to a twist, one to a general rotation and
// one to steady velocities.
TEST_F(Joints, SixDegreeDrivesReachTheirTargets)
{
    // Twist to 45 degrees.
    pkit::RigidDynamic* twisted = Body(Vec3(0, 3, 0), 1);
    pkit::D6Joint* twist = pkit::PxD6JointCreate(*physics, nullptr, Transform(Vec3(0, 3, 0)), twisted, Transform());
    twist->setMotion(D6Axis::eTWIST, D6Motion::eFREE);
    // Stiffness 50 pulls towards the target, damping 5 calms the motion, and the last value is
    // close to the largest float, so force does not limit the drive.
    twist->setDrive(pkit::D6Drive::eTWIST, pkit::D6JointDrive(50, 5, 3.4e38f));
    twist->setDrivePosition(Transform(Vec3(), AboutAxis(Vec3(1, 0, 0), 45 * kDeg)));
    // A slerp drive to a rotation off every axis.
    const Quat target = AboutAxis(Vec3(0.6f, 0.8f, 0), 40 * kDeg);
    pkit::RigidDynamic* turned = Body(Vec3(3, 3, 0), 1);
    pkit::D6Joint* slerp = pkit::PxD6JointCreate(*physics, nullptr, Transform(Vec3(3, 3, 0)), turned, Transform());
    // The target turns about a slanted axis, so all three angular axes have to be free; a locked
    // one would hold the body away from it.
    for (D6Axis::Enum a : {D6Axis::eTWIST, D6Axis::eSWING1, D6Axis::eSWING2})
        slerp->setMotion(a, D6Motion::eFREE);
    slerp->setDrive(pkit::D6Drive::eSLERP, pkit::D6JointDrive(50, 5, 3.4e38f));
    slerp->setDrivePosition(Transform(Vec3(), target));
    // Velocities along X and about it.
    pkit::RigidDynamic* moving = Body(Vec3(-3, 6, 0), 1, false);
    pkit::D6Joint* velocity = pkit::PxD6JointCreate(*physics, nullptr, Transform(Vec3(-3, 6, 0)), moving, Transform());
    velocity->setMotion(D6Axis::eX, D6Motion::eFREE);
    velocity->setMotion(D6Axis::eTWIST, D6Motion::eFREE);
    // With no stiffness there is no pull to a position: the damping term alone drives towards the
    // target velocity, with a force of at most 100.
    velocity->setDrive(pkit::D6Drive::eX, pkit::D6JointDrive(0, 1000, 100));
    velocity->setDrive(pkit::D6Drive::eTWIST, pkit::D6JointDrive(0, 1000, 100));
    velocity->setDriveVelocity(Vec3(2, 0, 0), Vec3(1.5f, 0, 0));
    // In three seconds at 2 m/s the moving body covers about 6 m. It starts at height 6, so it
    // passes over the two bodies held at height 3.
    Run(150);
    EXPECT_NEAR(TwistOf(twisted->getGlobalPose().q) / kDeg, 45, 1);
    const Quat q = turned->getGlobalPose().q;
    // The dot product of two unit quaternions is the cosine of half the angle between them. Its
    // absolute value treats q and -q as the same rotation.
    const float dot = std::fabs(q.x * target.x + q.y * target.y + q.z * target.z + q.w * target.w);
    EXPECT_LT(2 * std::acos(std::min(1.0f, dot)) / kDeg, 2);
    EXPECT_NEAR(moving->getLinearVelocity().x, 2, 0.05f);
    EXPECT_NEAR(moving->getAngularVelocity().x, 1.5f, 0.05f);
    twist->release();
    slerp->release();
    velocity->release();
}

// Two equal bodies hang from hinges that differ only in break force. Each weighs about 5 * 9.8 =
// 49 N, which lies between the two limits, 30 and 100.
TEST_F(Joints, AJointReadsItsForceAndBreaksAboveItsBreakForceOnce)
{
    pkit::RigidDynamic* held = Body(Vec3(0, 3, 0), 5);
    pkit::RevoluteJoint* holding = pkit::PxRevoluteJointCreate(*physics, held, Transform(), nullptr, Transform(Vec3(0, 3, 0)));
    holding->setBreakForce(100, 1000);
    pkit::RigidDynamic* dropped = Body(Vec3(4, 3, 0), 5);
    pkit::RevoluteJoint* breaking =
        pkit::PxRevoluteJointCreate(*physics, dropped, Transform(), nullptr, Transform(Vec3(4, 3, 0)));
    breaking->setBreakForce(30, 1000);
    breaking->userData = &events;
    Step();
    // Stops the test here if there is no report, because the next lines read element 0.
    ASSERT_EQ(events.breaks.size(), 1u);
    EXPECT_EQ(events.breaks[0].externalReference, breaking);
    EXPECT_EQ(events.breaks[0].type, pkit::kJointConstraintType);
    EXPECT_NE(breaking->getConstraintFlags() & pkit::ConstraintFlag::eBROKEN, 0);
    // The count must stay at one over these steps: a broken joint is not reported again.
    Run(30);
    EXPECT_EQ(events.breaks.size(), 1u);
    Vec3 force, torque;
    holding->getForce(force, torque);
    // At rest the hinge carries exactly the weight, 49 N. It sits at the body's centre, so there
    // should be almost no torque.
    EXPECT_NEAR(std::sqrt(force.x * force.x + force.y * force.y + force.z * force.z), 49, 2);
    EXPECT_LT(std::sqrt(torque.x * torque.x + torque.y * torque.y + torque.z * torque.z), 1);
    EXPECT_NEAR(held->getGlobalPose().p.y, 3, 0.01f);
    // In 0.6 s of free fall the body drops about 1.77 m, from 3 to about 1.2.
    EXPECT_LT(dropped->getGlobalPose().p.y, 1.5f);
    holding->release();
    breaking->release();
}

// Sets everything on the joint first, then changes its actors, a frame and the collision flag, and
// checks that both the stored settings and the motion survive.
TEST_F(Joints, AWheelKeepsItsSettingsWhenItsActorsAndCollisionFlagChange)
{
    pkit::RigidStatic* hub = physics->createRigidStatic(Transform(Vec3(0, 2, 0)));
    pkit::RigidStatic* otherHub = physics->createRigidStatic(Transform(Vec3(0, 2, -1)));
    scene->addActor(*hub);
    scene->addActor(*otherHub);
    pkit::RigidDynamic* wheel = Body(Vec3(0, 2, 1), 1, false);
    pkit::RevoluteJoint* joint =
        pkit::PxRevoluteJointCreate(*physics, hub, Transform(Vec3(0, 0, 1)), wheel, Transform());
    // Positive this time: the wheel is actor 1, so its own spin has the sign of the joint's
    // velocity.
    joint->setDriveVelocity(2);
    joint->setDriveForceLimit(40);
    joint->setRevoluteJointFlag(RevoluteJointFlag::eDRIVE_ENABLED, true);
    joint->setBreakForce(500, 600);
    joint->setConstraintFlag(pkit::ConstraintFlag::eCOLLISION_ENABLED, true);
    // The new hub is 1 m further back, so its frame must move from z = 1 to z = 2 to meet the
    // wheel at z = 1 again. No step runs between the two calls, so the mismatch in between never
    // acts on the wheel.
    joint->setActors(otherHub, wheel);
    joint->setLocalPose(JointActorIndex::eACTOR0, Transform(Vec3(0, 0, 2)));
    joint->setConstraintFlag(pkit::ConstraintFlag::eCOLLISION_ENABLED, false);
    Run(50);
    pkit::RigidActor *a0, *a1;
    joint->getActors(a0, a1);
    EXPECT_EQ(a0, otherHub);
    EXPECT_EQ(a1, wheel);
    float force, torque;
    joint->getBreakForce(force, torque);
    EXPECT_EQ(force, 500);
    EXPECT_EQ(torque, 600);
    EXPECT_EQ(joint->getRevoluteJointFlags(), RevoluteJointFlag::eDRIVE_ENABLED);
    EXPECT_EQ(joint->getDriveForceLimit(), 40);
    EXPECT_NEAR(wheel->getAngularVelocity().x, 2, 0.04f); // wheel is actor 1 here
    EXPECT_NEAR(wheel->getGlobalPose().p.z, 1, 0.01f);

    // A deleted actor takes the constraint with it; the joint lives on without actors.
    wheel->release();
    // A step after the deletion shows that the simulation runs on without the lost constraint.
    Step();
    joint->getActors(a0, a1);
    EXPECT_EQ(a1, nullptr);
    EXPECT_EQ(joint->getScene(), nullptr);
    // The joint outlives its constraint, so it still has to be released by hand.
    joint->release();
}
TEST_F(Joints, WakeActorsWakesWhatEveryStepOrSleepRequestLeftAsleep)
{
    // Each case first wakes through the joint, then lets both actors fall asleep; the joint's
    // next wake-up must reach them.
    struct Case
    {
        const char* what;
        int steps;
        bool putToSleep;
    };
    // The first case takes no steps and forces sleep; the second lets the bodies fall asleep by
    // themselves within at most 400 steps, 8 s.
    for (const Case& c : {Case{"put to sleep between steps", 0, true}, Case{"asleep after steps", 400, false}})
    {
        SCOPED_TRACE(c.what);
        pkit::RigidDynamic* a = Body(Vec3(0, 2, 0), 1, false);
        pkit::RigidDynamic* b = Body(Vec3(0, 2, 1), 1, false);
        // The frames meet halfway: 0.5 ahead of a at z = 0 and 0.5 behind b at z = 1 are both z =
        // 0.5.
        pkit::RevoluteJoint* joint = pkit::PxRevoluteJointCreate(*physics, a, Transform(Vec3(0, 0, 0.5f)), b,
                                                                 Transform(Vec3(0, 0, -0.5f)));
        joint->wakeActors();
        // The second call finds both bodies already awake. Neither call may keep the later one
        // from working.
        joint->wakeActors();
        for (int i = 0; i < c.steps && !(a->isSleeping() && b->isSleeping()); ++i)
            Step(0.02f);
        if (c.putToSleep)
        {
            a->putToSleep();
            b->putToSleep();
        }
        // If either body were still awake, the checks after the next wake-up would prove nothing.
        ASSERT_TRUE(a->isSleeping() && b->isSleeping());
        joint->wakeActors();
        EXPECT_FALSE(a->isSleeping());
        EXPECT_FALSE(b->isSleeping());
        joint->release();
        a->release();
        b->release();
    }
}

// Moves a body off its joint by hand and expects one step to put back the locked axes while the
// free one keeps its offset.
TEST_F(Joints, ProjectionLeavesTheFreeAxesWhereTheyAre)
{
    pkit::RigidStatic* anchor = physics->createRigidStatic(Transform(Vec3(0, 5, 0)));
    scene->addActor(*anchor);
    pkit::RigidDynamic* body = Body(Vec3(0, 5, 0), 1, false);
    pkit::D6Joint* joint = pkit::PxD6JointCreate(*physics, anchor, Transform(), body, Transform());
    joint->setMotion(D6Axis::eX, D6Motion::eFREE);
    joint->setConstraintFlag(pkit::ConstraintFlag::ePROJECTION, true);
    // Both tolerances are far below the displacement made next: 0.05 against 1 m along Y, and 5
    // degrees against 30.
    joint->setProjectionLinearTolerance(0.05f);
    joint->setProjectionAngularTolerance(5 * kDeg);
    // Off the locked Y axis, along the free X axis and turned: only the locked part goes back.
    body->setGlobalPose(Transform(Vec3(0.5f, 6, 0), AboutAxis(Vec3(0, 0, 1), 30 * kDeg)));
    Step();
    const Transform pose = body->getGlobalPose();
    EXPECT_NEAR(pose.p.y, 5, 1e-3f);
    EXPECT_NEAR(pose.p.x, 0.5f, 0.05f);
    // A w of 1 means no rotation is left; the 30 degree turn began at cos(15°) = 0.966.
    EXPECT_NEAR(std::fabs(pose.q.w), 1, 1e-4f);
    joint->release();
}
/// Setters applied in order to a new joint, and whether the step then has work after solving.
template <class J> struct SetterCase
{
    const char* name;
    // Run from first to last; an empty list leaves the joint as it was created.
    std::vector<std::function<void(J&)>> setters;
    bool work;
};

// Asks each joint about its work after solving straight after its setters, without running a step.
TEST_F(Joints, WhatTheStepDoesAfterSolvingFollowsEachSetterThatDecidesIt)
{
    // The two limits share one range and differ only in restitution, so swapping them can change
    // the answer through the bounce alone.
    pkit::JointAngularLimitPair bouncy(-60 * kDeg, 30 * kDeg), still(-60 * kDeg, 30 * kDeg);
    bouncy.restitution = 0.5f;
    using Revolute = pkit::RevoluteJoint;
    using D6 = pkit::D6Joint;
    const auto limitOn = [](Revolute& j) { j.setRevoluteJointFlag(RevoluteJointFlag::eLIMIT_ENABLED, true); };
    const auto limitOff = [](Revolute& j) { j.setRevoluteJointFlag(RevoluteJointFlag::eLIMIT_ENABLED, false); };
    const auto bouncyLimit = [&](Revolute& j) { j.setLimit(bouncy); };
    const auto stillLimit = [&](Revolute& j) { j.setLimit(still); };
    // One finite threshold is enough to make the joint breakable; the torque stays at FLT_MAX.
    // Both at FLT_MAX stand for unbreakable.
    const auto breakable = [](Revolute& j) { j.setBreakForce(1e6f, FLT_MAX); };
    const auto unbreakable = [](Revolute& j) { j.setBreakForce(FLT_MAX, FLT_MAX); };
    const auto twistLimited = [](D6& j) { j.setMotion(D6Axis::eTWIST, D6Motion::eLIMITED); };
    const auto twistFree = [](D6& j) { j.setMotion(D6Axis::eTWIST, D6Motion::eFREE); };
    const auto bouncyTwist = [&](D6& j) { j.setTwistLimit(bouncy); };
    const auto stillTwist = [&](D6& j) { j.setTwistLimit(still); };
    const auto projectOn = [](D6& j) { j.setConstraintFlag(pkit::ConstraintFlag::ePROJECTION, true); };
    const auto projectOff = [](D6& j) { j.setConstraintFlag(pkit::ConstraintFlag::ePROJECTION, false); };
    // Each list ends with the setter whose change decides: the joint must know at once.
    const SetterCase<Revolute> revoluteCases[] = {
        {"nothing set", {}, false},
        {"a bouncy limit, then enabled", {bouncyLimit, limitOn}, true},
        {"enabled, then a bouncy limit", {limitOn, bouncyLimit}, true},
        {"a bouncy limit disabled", {bouncyLimit, limitOn, limitOff}, false},
        {"the bounce taken out of the limit", {limitOn, bouncyLimit, stillLimit}, false},
        {"a break force", {breakable}, true},
        {"the break force taken back", {breakable, unbreakable}, false},
    };
    const SetterCase<D6> d6Cases[] = {
        {"nothing set", {}, false},
        {"a bouncy twist limit, then the twist limited", {bouncyTwist, twistLimited}, true},
        {"the twist limited, then a bouncy twist limit", {twistLimited, bouncyTwist}, true},
        {"the twist freed", {twistLimited, bouncyTwist, twistFree}, false},
        {"the bounce taken out of the twist limit", {twistLimited, bouncyTwist, stillTwist}, false},
        {"projection", {projectOn}, true},
        {"projection turned off", {projectOn, projectOff}, false},
    };
    // Serves both joint types: the table gives the setters' type and create builds the matching
    // joint, which must therefore agree.
    const auto check = [&](const auto& cases, auto create) {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The bodies are left at the origin from case to case. They cannot disturb one
            // another, since no step is taken.
            auto* joint = create(Body(Vec3(), 1));
            for (const auto& set : c.setters)
                set(*joint);
            EXPECT_EQ(joint->hasAfterStepWork(), c.work);
            joint->release();
        }
    };
    check(revoluteCases, [&](pkit::RigidDynamic* b) {
        return pkit::PxRevoluteJointCreate(*physics, b, Transform(), nullptr, Transform());
    });
    check(d6Cases, [&](pkit::RigidDynamic* b) { return pkit::PxD6JointCreate(*physics, b, Transform(), nullptr, Transform()); });
}
} // namespace
