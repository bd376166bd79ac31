// Configurable joints over real Bullet through the object model: the reset values, the rules
// of the consistency check and of the scripted linear limit, what reaches the kit's
// six-degree joint, world-space axes, the stored layouts old and new, and bodies held by
// locked and limited linear axes.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace physicstest;
using namespace transfertest;

// The largest finite float, which stands for an unlimited drive both in the joint's fields and in
// the kit. The tests compare with it exactly, so no rounding on the way is tolerated.
constexpr float kMaxForce = 3.4028235e38f;

// Passed to the fixture as a function pointer by MoreClasses, so that ConfigurableJoint is known
// before a test produces one by its class ID.
void RegisterConfigurableJointClasses()
{
    RegisterClass_ConfigurableJoint();
}

/// A configurable joint as stored, in the current layout or the first one.
struct StoredConfigurable
{
    // Picks the branch in Transfer: from 2 on, springs are records of their own beside the limits,
    // while 1 puts a spring and damper inside each limit. driveVersion below is independent of it,
    // so a test must lower both to imitate the first layout.
    int version = 2;
    PPtr<GameObject> gameObject;
    PPtr<Rigidbody> connectedBody;
    Vector3f anchor{0, 1, 0}, axis{1, 0, 0};
    bool autoConfigure = true;
    Vector3f connectedAnchor{0, 0, 0}, secondaryAxis{0, 1, 0};
    // In the order of motionNames: linear X, Y, Z, then angular X, Y, Z. 0 is locked, 1 limited
    // and 2 free. The values differ within each group of three, so two neighbours read in the
    // wrong order show up in the round trip.
    int32_t motions[6] = {0, 1, 2, 1, 2, 0};
    SoftJointLimitSpring linearSpring{1, 2}, xSpring{3, 4}, yzSpring{5, 6};
    SoftJointLimit linear{0.5f, 0, 0}, low{-20, 0, 0}, high{50, 0, 0}, y{30, 0, 0}, z{40, 0, 0};
    float legacySprings[5][2] = {{7, 8}, {10, 1}, {30, 0.5f}, {2, 9}, {4, 3}}; ///< linear, low, high, y, z
    Vector3f targetPosition{0, 0, 0}, targetVelocity{0, 0, 0};
    JointDrive drives[6]; ///< X, Y, Z, angular X, angular YZ, slerp
    // The version stamped on each of the six drive records. With 3 the stored maximumForce is read
    // as it stands; with 1 the joint is expected to disregard it and take the drive as unlimited.
    int driveVersion = 3;
    Quaternionf targetRotation{0, 0, 0, 1};
    Vector3f targetAngularVelocity{0, 0, 0};
    int32_t rotationDriveMode = 0, projectionMode = 0;
    float projectionDistance = 0.1f, projectionAngle = 180;
    bool worldSpace = false, swap = false;
    float breakForce = 1e30f, breakTorque = 1e30f;
    bool enableCollision = false, enablePreprocessing = true;

    // Lends a drive a version of its own when it is written. It holds only a pointer, so the
    // values stay in the drives array, which must outlive the wrapper. The type string is what the
    // type tree shows for the record, hence the name of the real type.
    struct Drive
    {
        JointDrive* drive;
        int version;
        static const char* GetTypeString() { return "JointDrive"; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(drive->positionSpring, "positionSpring");
            transfer.Transfer(drive->positionDamper, "positionDamper");
            transfer.Transfer(drive->maximumForce, "maximumForce");
        }
    };
    // A limit in the first layout: four floats, with spring and damper inside and no contact
    // distance. It borrows the limit and a spring pair from the enclosing record, so both layouts
    // are filled from the same limit values.
    struct Legacy
    {
        SoftJointLimit* limit;
        float* spring;
        static const char* GetTypeString() { return "SoftJointLimit_Orvex4"; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(limit->limit, "limit");
            transfer.Transfer(limit->bounciness, "bounciness");
            transfer.Transfer(spring[0], "spring");
            transfer.Transfer(spring[1], "damper");
        }
    };

    // The order of the calls is the byte order of the record. The round-trip test compares these
    // bytes with those ConfigurableJoint writes, so a field moved, added or left out here must
    // match the class exactly.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(connectedBody, "m_ConnectedBody");
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(axis, "m_Axis");
        transfer.Transfer(autoConfigure, "m_AutoConfigureConnectedAnchor");
        // A bool takes one byte, so the stream is padded before the next vector. Without this,
        // every later field would be read from a shifted offset by the streamed reader, which has
        // no names to find its way by.
        transfer.Align();
        transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
        transfer.Transfer(secondaryAxis, "m_SecondaryAxis");
        const char* motionNames[] = {"m_XMotion", "m_YMotion", "m_ZMotion",
                                     "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(motions[i], motionNames[i]);
        if (version >= 2)
        {
            transfer.Transfer(linearSpring, "m_LinearLimitSpring");
            transfer.Transfer(linear, "m_LinearLimit");
            transfer.Transfer(xSpring, "m_AngularXLimitSpring");
            transfer.Transfer(low, "m_LowAngularXLimit");
            transfer.Transfer(high, "m_HighAngularXLimit");
            transfer.Transfer(yzSpring, "m_AngularYZLimitSpring");
            transfer.Transfer(y, "m_AngularYLimit");
            transfer.Transfer(z, "m_AngularZLimit");
        }
        else
        {
            // Pairs each limit with its own row of legacySprings. The order has to agree with the
            // names array below, since the loop joins the two by index alone.
            Legacy legacy[] = {{&linear, legacySprings[0]}, {&low, legacySprings[1]}, {&high, legacySprings[2]},
                               {&y, legacySprings[3]}, {&z, legacySprings[4]}};
            const char* names[] = {"m_LinearLimit", "m_LowAngularXLimit", "m_HighAngularXLimit", "m_AngularYLimit",
                                   "m_AngularZLimit"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(legacy[i], names[i]);
        }
        transfer.Transfer(targetPosition, "m_TargetPosition");
        transfer.Transfer(targetVelocity, "m_TargetVelocity");
        // Wraps all six drives at once, but they are written in two groups: the linear ones here,
        // the angular and slerp ones only after the target rotation, target angular velocity and
        // drive mode, as the layout has it.
        Drive d[6] = {{&drives[0], driveVersion}, {&drives[1], driveVersion}, {&drives[2], driveVersion},
                      {&drives[3], driveVersion}, {&drives[4], driveVersion}, {&drives[5], driveVersion}};
        transfer.Transfer(d[0], "m_XDrive");
        transfer.Transfer(d[1], "m_YDrive");
        transfer.Transfer(d[2], "m_ZDrive");
        transfer.Transfer(targetRotation, "m_TargetRotation");
        transfer.Transfer(targetAngularVelocity, "m_TargetAngularVelocity");
        transfer.Transfer(rotationDriveMode, "m_RotationDriveMode");
        transfer.Transfer(d[3], "m_AngularXDrive");
        transfer.Transfer(d[4], "m_AngularYZDrive");
        transfer.Transfer(d[5], "m_SlerpDrive");
        transfer.Transfer(projectionMode, "m_ProjectionMode");
        transfer.Transfer(projectionDistance, "m_ProjectionDistance");
        transfer.Transfer(projectionAngle, "m_ProjectionAngle");
        transfer.Transfer(worldSpace, "m_ConfiguredInWorldSpace");
        transfer.Transfer(swap, "m_SwapBodies");
        transfer.Align();
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(enableCollision, "m_EnableCollision");
        transfer.Transfer(enablePreprocessing, "m_EnablePreprocessing");
    }
};

// Offers two kinds of joint: AddJoint puts one on a body, so it gets a kit joint, while Unattached
// makes one with no GameObject for tests that look at fields and stored bytes alone.
class ConfigurableJointTest : public PhysicsSceneTest
{
protected:
    ClassRegistration MoreClasses() const override { return &RegisterConfigurableJointClasses; }

    Rigidbody& Body(const char* name, const Vector3f& position) { return MakeBody(name, position); }
    ConfigurableJoint& AddJoint(Rigidbody& body) { return Add<ConfigurableJoint>(body.GetGameObject()); }
    // Needs a joint that has been built, as the kit pointer is followed at once. A wrong kind is
    // reported as a failure before the cast. The reference belongs to the present kit joint and
    // must be fetched again after a rebuild.
    static pkit::D6Joint& Kit(const ConfigurableJoint& joint)
    {
        EXPECT_EQ(joint.GetKitJoint()->getConcreteType(), pkit::JointConcreteType::eD6);
        return *static_cast<pkit::D6Joint*>(joint.GetKitJoint());
    }
    // Produces the joint directly, so Reset is called by hand to put the starting values in place.
    // No GameObject will delete it, so it is recorded for TearDown.
    ConfigurableJoint& Unattached()
    {
        auto* joint = static_cast<ConfigurableJoint*>(
            Object::Produce(ClassID(ConfigurableJoint), 0, kMemBaseObject, kCreateObjectDefault));
        joint->Reset();
        m_Unattached.push_back(joint);
        return *joint;
    }
    // Deletes the unattached joints first, while the scene and object system set up by the base
    // fixture are still there.
    void TearDown() override
    {
        for (ConfigurableJoint* joint : m_Unattached)
            DeleteObject(joint);
        PhysicsSceneTest::TearDown();
    }
    // Owns the joints made by Unattached. Those from AddJoint belong to their GameObject and must
    // not be put here, or they would be deleted twice.
    std::vector<ConfigurableJoint*> m_Unattached;
};

TEST_F(ConfigurableJointTest, ResetLeavesEverythingFreeWithUnlimitedDrivesAndTheKitGetsProjectionWithoutTheFlag)
{
    Rigidbody& body = Body("Body", Vector3f(0, 0, 0));
    ConfigurableJoint& joint = AddJoint(body);
    for (int motion : {joint.GetXMotion(), joint.GetYMotion(), joint.GetZMotion(), joint.GetAngularXMotion(),
                       joint.GetAngularYMotion(), joint.GetAngularZMotion()})
        EXPECT_EQ(motion, 2);
    EXPECT_EQ(joint.GetXDrive().maximumForce, kMaxForce);
    EXPECT_EQ(joint.GetSlerpDrive().maximumForce, kMaxForce);
    EXPECT_EQ(joint.GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180);
    EXPECT_EQ(joint.GetSecondaryAxis(), Vector3f(0, 1, 0));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));

    ASSERT_NE(joint.GetKitJoint(), nullptr);
    pkit::D6Joint& kit = Kit(joint);
    // Walks all of the kit's axes rather than the six motions checked above, so a motion mapped to
    // the wrong kit axis cannot hide.
    for (uint32_t axis = 0; axis < pkit::D6Axis::eCOUNT; ++axis)
        EXPECT_EQ(kit.getMotion(pkit::D6Axis::Enum(axis)), pkit::D6Motion::eFREE);
    EXPECT_FLOAT_EQ(kit.getProjectionLinearTolerance(), 0.1f);
    // The object model holds this angle in degrees and the kit in radians, so 180 arrives as pi.
    // Both tolerances are handed over although the projection flag is still off, as the next check
    // shows.
    EXPECT_FLOAT_EQ(kit.getProjectionAngularTolerance(), 3.1415927f);
    EXPECT_EQ(kit.getConstraintFlags() & pkit::ConstraintFlag::ePROJECTION, 0);
    EXPECT_EQ(kit.getDrive(pkit::D6Drive::eX).forceLimit, kMaxForce);
    // The kit reference taken before this call is read again after it, so the mode has to change
    // the flag on the existing joint and not build a new one.
    joint.SetProjectionMode(1);
    EXPECT_EQ(kit.getConstraintFlags() & pkit::ConstraintFlag::ePROJECTION, pkit::ConstraintFlag::ePROJECTION);
}

TEST_F(ConfigurableJointTest, AScriptedLinearLimitIsHeldAndAZeroOneLocksTheLimitedAxes)
{
    Rigidbody& body = Body("Body", Vector3f(0, 0, 0));
    ConfigurableJoint& joint = AddJoint(body);
    struct Case
    {
        float in, out;
    };
    // A limit above zero but under 0.001 is raised to 0.001, and so is a negative one: 0.0005 and
    // -1 both give 0.001. Exactly 0 is kept, because it has the meaning of a lock tested further
    // down. The largest float is cut to kClampLimit.
    for (const Case& c : {Case{0.0005f, 0.001f}, Case{-1, 0.001f}, Case{0, 0}, Case{2, 2}, Case{3.4028235e38f, ConfigurableJoint::kClampLimit}})
    {
        // The other two members are out of range in every case: a bounciness of 2 must come back
        // as 1 and a contact distance of -1 as 0, whatever the limit is.
        joint.SetLinearLimit(SoftJointLimit{c.in, 2, -1});
        EXPECT_EQ(joint.GetLinearLimit().limit, c.out) << c.in;
        EXPECT_EQ(joint.GetLinearLimit().bounciness, 1);
        EXPECT_EQ(joint.GetLinearLimit().contactDistance, 0);
    }
    joint.SetLinearLimitSpring(SoftJointLimitSpring{-5, 7});
    EXPECT_EQ(joint.GetLinearLimitSpring().spring, 0);

    // Two limited axes and a free one, so that the zero limit can be seen to lock X and Y in the
    // kit while Z stays free.
    joint.SetXMotion(1);
    joint.SetYMotion(1);
    joint.SetZMotion(2);
    joint.SetLinearLimit(SoftJointLimit{0, 0, 0});
    pkit::D6Joint& kit = Kit(joint);
    EXPECT_EQ(kit.getMotion(pkit::D6Axis::eX), pkit::D6Motion::eLOCKED);
    EXPECT_EQ(kit.getMotion(pkit::D6Axis::eY), pkit::D6Motion::eLOCKED);
    EXPECT_EQ(kit.getMotion(pkit::D6Axis::eZ), pkit::D6Motion::eFREE);
    EXPECT_EQ(joint.GetXMotion(), 1) << "the field keeps what was asked";
    // Raising the limit again must turn the locked axes back to limited. That works only because
    // the motion fields still hold 1 and were not overwritten when the kit axes were locked.
    joint.SetLinearLimit(SoftJointLimit{0.5f, 0, 0});
    EXPECT_EQ(kit.getMotion(pkit::D6Axis::eX), pkit::D6Motion::eLIMITED);
    EXPECT_FLOAT_EQ(kit.getLinearLimit().value, 0.5f);
    // The limit was set with a contact distance of 0, yet the kit gets 0.2 for a limit of 0.5:
    // zero is replaced by a value chosen for the kit, not passed on.
    EXPECT_FLOAT_EQ(kit.getLinearLimit().contactDistance, 0.2f);
}

TEST_F(ConfigurableJointTest, TheCheckClampsAngularLimitsAndOrdersTheTwistPair)
{
    ConfigurableJoint& joint = Unattached();
    struct Case
    {
        float y, yAfter;
    };
    // Swing limits are held between 3 and 177 degrees, with 0 as the one exception that passes: 1
    // and -5 become 3, 200 becomes 177, and 0 and 90 stay.
    for (const Case& c : {Case{1, 3}, Case{200, 177}, Case{0, 0}, Case{-5, 3}, Case{90, 90}})
    {
        joint.SetAngularYLimit(SoftJointLimit{c.y, 0, 0});
        joint.SetAngularZLimit(SoftJointLimit{c.y, 0, 0});
        joint.CheckConsistency();
        EXPECT_EQ(joint.GetAngularYLimit().limit, c.yAfter) << c.y;
        EXPECT_EQ(joint.GetAngularZLimit().limit, c.yAfter) << c.y;
    }
    // The pair is set the wrong way round, low 50 and high -20. The check exchanges only the
    // angles, giving -20 and 50. Each bounciness stays on its side, where the high one is also cut
    // from 2 to 1.
    joint.SetLowAngularXLimit(SoftJointLimit{50, 0.5f, 0});
    joint.SetHighAngularXLimit(SoftJointLimit{-20, 2, 0});
    // A NaN component becomes kClampLimit and the most negative float becomes -kClampLimit, while
    // the ordinary 1 is untouched. One infinite component in the quaternion makes the whole
    // rotation fall back to identity.
    joint.SetTargetPosition(Vector3f(std::nanf(""), -3.4028235e38f, 1));
    joint.SetTargetRotation(Quaternionf(0, std::numeric_limits<float>::infinity(), 0, 1));
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetLowAngularXLimit().limit, -20);
    EXPECT_EQ(joint.GetHighAngularXLimit().limit, 50);
    EXPECT_EQ(joint.GetLowAngularXLimit().bounciness, 0.5f) << "each keeps its own bounce";
    EXPECT_EQ(joint.GetHighAngularXLimit().bounciness, 1);
    EXPECT_EQ(joint.GetTargetPosition(), Vector3f(ConfigurableJoint::kClampLimit, -ConfigurableJoint::kClampLimit, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(ConfigurableJointTest, TheRotationDriveModeChoosesSlerpOrTwistAndSwing)
{
    Rigidbody& body = Body("Body", Vector3f(0, 0, 0));
    ConfigurableJoint& joint = AddJoint(body);
    joint.SetSlerpDrive(JointDrive{10, 1, 100});
    joint.SetAngularXDrive(JointDrive{20, 2, 200});
    joint.SetAngularYZDrive(JointDrive{30, 3, 300});
    pkit::D6Joint& kit = Kit(joint);
    // The slerp drive was given a stiffness of 10, so a 0 in the kit shows that mode 0 holds it
    // back. Twist takes the angular X drive and swing the angular YZ drive.
    EXPECT_EQ(kit.getDrive(pkit::D6Drive::eSLERP).stiffness, 0) << "mode 0: no slerp drive";
    EXPECT_EQ(kit.getDrive(pkit::D6Drive::eTWIST).stiffness, 20);
    EXPECT_EQ(kit.getDrive(pkit::D6Drive::eSWING).forceLimit, 300);

    // A fresh joint in mode 1 hands over only the slerp drive.
    Rigidbody& other = Body("Other", Vector3f(5, 0, 0));
    ConfigurableJoint& slerp = AddJoint(other);
    // The mode is set before the drives, so the twist drive is set with mode 1 already in force
    // and must leave the kit's twist stiffness at 0.
    slerp.SetRotationDriveMode(1);
    slerp.SetAngularXDrive(JointDrive{20, 2, 200});
    slerp.SetSlerpDrive(JointDrive{10, 1, 100});
    pkit::D6Joint& slerpKit = Kit(slerp);
    EXPECT_EQ(slerpKit.getDrive(pkit::D6Drive::eSLERP).stiffness, 10);
    EXPECT_EQ(slerpKit.getDrive(pkit::D6Drive::eSLERP).forceLimit, 100);
    EXPECT_EQ(slerpKit.getDrive(pkit::D6Drive::eTWIST).stiffness, 0);
}

TEST_F(ConfigurableJointTest, WorldSpaceAxesIgnoreTheGameObjectsRotation)
{
    Rigidbody& body = Body("Body", Vector3f(0, 0, 0));
    // Sine and cosine of 0.5 give a turn of 1 radian about z, which carries the local x axis to
    // about (0.54, 0.84, 0). Hence the threshold of 0.5 on y below.
    body.GetGameObject().GetTransform().SetRotation(Quaternionf(0, 0, std::sin(0.5f), std::cos(0.5f)));
    ConfigurableJoint& joint = AddJoint(body);
    Vector3f anchor, axis, normal;
    joint.ComputeWorldFrame(anchor, axis, normal);
    EXPECT_GT(std::fabs(axis.y), 0.5f) << "local axes turn with the body";
    joint.SetConfiguredInWorldSpace(true);
    joint.ComputeWorldFrame(anchor, axis, normal);
    ExpectNear(axis, Vector3f(1, 0, 0));
    ExpectNear(normal, Vector3f(0, 1, 0));
}

TEST_F(ConfigurableJointTest, TheCurrentLayoutRoundTripsAndTheFirstOneTakesTheLargerSpringsAndUnlimitedDrives)
{
    ConfigurableJoint& joint = Unattached();
    StoredConfigurable stored;
    stored.drives[0] = JointDrive{1, 2, 3};
    // The streamed reader takes the bytes in order without names, so this passes only if the
    // record and the class agree field by field. The later read goes through the type tree and
    // must end in the same bytes.
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), joint));
    EXPECT_EQ(joint.GetAngularYZLimitSpring().damper, 6);
    EXPECT_EQ(joint.GetXDrive().maximumForce, 3);
    EXPECT_EQ(Write(joint), Write(stored));
    ASSERT_TRUE(SafeReadFrom(stored, "ConfigurableJoint", joint));
    EXPECT_EQ(Write(joint), Write(stored));

    StoredConfigurable first;
    first.version = 1;
    first.driveVersion = 1;
    first.drives[0] = JointDrive{1, 2, 3};
    ASSERT_TRUE(SafeReadFrom(first, "ConfigurableJoint", joint));
    // Low and high X limits each carried a spring, but the joint now has one for both, so spring
    // and damper are each the larger of the two. For Y and Z, {2, 9} and {4, 3} give 4 and 9,
    // taken from different axes.
    EXPECT_EQ(joint.GetAngularXLimitSpring().spring, 30) << "the larger of 10 and 30";
    EXPECT_EQ(joint.GetAngularXLimitSpring().damper, 1);
    EXPECT_EQ(joint.GetAngularYZLimitSpring().spring, 4);
    EXPECT_EQ(joint.GetAngularYZLimitSpring().damper, 9);
    EXPECT_EQ(joint.GetLinearLimitSpring().spring, 7);
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.5f);
    EXPECT_EQ(joint.GetLinearLimit().contactDistance, 0);
    EXPECT_EQ(joint.GetXDrive().positionSpring, 1);
    // The record holds a maximum force of 3, but a version 1 drive is read as unlimited. The
    // spring value beside it is still taken from the record.
    EXPECT_EQ(joint.GetXDrive().maximumForce, kMaxForce);
}

TEST_F(ConfigurableJointTest, LockedLinearAxesHangABodyAsABallJointAndALimitHoldsItWithinReach)
{
    // Two bodies under the world, each hung from the point 1 m above its centre, pushed aside.
    Rigidbody& ball = Body("Ball", Vector3f(0, 0, 0));
    Rigidbody& limited = Body("Limited", Vector3f(5, 0, 0));
    ConfigurableJoint& ballJoint = AddJoint(ball);
    ConfigurableJoint& limitJoint = AddJoint(limited);
    for (ConfigurableJoint* joint : {&ballJoint, &limitJoint})
        joint->SetAnchor(Vector3f(0, 1, 0));
    ballJoint.SetXMotion(0);
    ballJoint.SetYMotion(0);
    ballJoint.SetZMotion(0);
    limitJoint.SetXMotion(1);
    limitJoint.SetYMotion(1);
    limitJoint.SetZMotion(1);
    limitJoint.SetLinearLimit(SoftJointLimit{0.5f, 0, 0});
    // A push along z swings the ball about the x axis through its anchor, which is why the loop
    // follows the x component of its rotation.
    ball.SetVelocity(Vector3f(0, 0, 2));

    // The largest values over all steps, since the swing may be back near its middle at the end.
    // The rotation's x is the sine of half the angle, so 0.1 means a swing of some 11 degrees.
    float farthest = 0, turned = 0;
    for (int i = 0; i < 200; ++i)
    {
        Step();
        const Transform& t = ball.GetGameObject().GetTransform();
        // The anchor is checked after every step, not just at the end, so a joint that gives way
        // and recovers is caught too.
        ExpectNear(t.TransformPoint(Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 0.02f);
        turned = std::max(turned, std::fabs(t.GetRotation().x));
        const Vector3f pin = limited.GetGameObject().GetTransform().TransformPoint(Vector3f(0, 1, 0));
        farthest = std::max(farthest, Magnitude(pin - Vector3f(5, 1, 0)));
    }
    EXPECT_GT(turned, 0.1f) << "the angular axes are free: it swings";
    // Checks both sides at once: the body must fall far enough to reach the limit, and may not
    // overshoot it by more than 2 cm in any step.
    EXPECT_NEAR(farthest, 0.5f, 0.02f);
    const Vector3f pin = limited.GetGameObject().GetTransform().TransformPoint(Vector3f(0, 1, 0));
    EXPECT_NEAR(Magnitude(pin - Vector3f(5, 1, 0)), 0.5f, 0.02f);
}
} // namespace

namespace
{
TEST_F(ConfigurableJointTest, ASoftLinearLimitLetsTheBodyHangWhereItsSpringBalancesGravity)
{
    Rigidbody& body = Body("Soft", Vector3f(0, 0, 0));
    ConfigurableJoint& joint = AddJoint(body);
    joint.SetAnchor(Vector3f(0, 1, 0));
    joint.SetXMotion(1);
    joint.SetYMotion(1);
    joint.SetZMotion(1);
    joint.SetLinearLimit(SoftJointLimit{0.5f, 0, 0});
    constexpr float kSpring = 50, kDamper = 5;
    joint.SetLinearLimitSpring(SoftJointLimitSpring{kSpring, kDamper});
    EXPECT_FLOAT_EQ(Kit(joint).getLinearLimit().stiffness, kSpring);
    // The damper needs time to take the bounce out of the hanging body, as the check below is
    // about its resting place.
    Step(300);
    // 0.5 m of free travel, then as far again as m g / k stretches the spring.
    const float mass = body.GetActor()->getMass();
    const Vector3f pin = body.GetGameObject().GetTransform().TransformPoint(Vector3f(0, 1, 0));
    // The anchor starts at height 1. With a mass of 1 the spring stretches 9.81 / 50, about 0.2 m,
    // so it would rest near 0.3. The mass is read from the actor so that the check holds for any
    // default.
    EXPECT_NEAR(pin.y, 1 - 0.5f - mass * 9.81f / kSpring, 0.03f);
    EXPECT_NEAR(pin.x, 0, 0.01f);
}
} // namespace

namespace
{
TEST_F(ConfigurableJointTest, SwappedBodiesMakeTheOwnBodyActorOneWithItsFrameAsPoseOne)
{
    Rigidbody& own = Body("Own", Vector3f(0, 0, 0));
    Rigidbody& other = Body("Other", Vector3f(0, -3, 0));
    ConfigurableJoint& joint = AddJoint(own);
    joint.SetAnchor(Vector3f(0, 1, 0));
    joint.SetConnectedBody(&other);
    pkit::RigidActor *actor0 = nullptr, *actor1 = nullptr;
    joint.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, own.GetActor());
    EXPECT_EQ(actor1, other.GetActor());

    // The actors are asked for again through GetKitJoint, so the test holds whether the swap
    // changes the kit joint or replaces it.
    joint.SetSwapBodies(true);
    joint.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, other.GetActor());
    EXPECT_EQ(actor1, own.GetActor());
    ExpectNear(V(joint.GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR1).p), Vector3f(0, 1, 0));
    // The anchor lies at (0, 1, 0) in the world and the other body at (0, -3, 0), so in that
    // body's space it is (0, 4, 0). The frames must change places along with the actors.
    ExpectNear(V(joint.GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR0).p), Vector3f(0, 4, 0));
}
} // namespace
