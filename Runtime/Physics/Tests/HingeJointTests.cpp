// Hinge joints over real Bullet through the object model: what reaches the kit joint from the
// motor, limits and spring, the change of kind when the motor is switched, the frames
// against the world and against a connected body, release and rebuild, the shared switches,
// a motor turning a wheel on a chassis, and the stored layout.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace physicstest;
using namespace transfertest;

// Radians in one degree. The object model speaks in degrees and the kit in radians, so expected
// kit values are written as degrees times this.
constexpr float kDegree = 3.14159265f / 180;

/// Records the kit's joint breaks.
struct BreakRecorder : pkit::SimulationEventCallback
{
    std::vector<pkit::ConstraintInfo> breaks;
    // Copies the records out, so that the test can look at them after Step has returned and the
    // kit's array may be gone.
    void onConstraintBreak(pkit::ConstraintInfo* constraints, uint32_t count) override
    {
        breaks.insert(breaks.end(), constraints, constraints + count);
    }
};

/// Limits as stored, with the legacy pair of bounces in place of "bounciness" when asked.
struct StoredLimits
{
    float min = -30, max = 60, bounciness = 0.25f, bounceMinVelocity = 0.5f, contactDistance = 4;
    // Chooses which bounce fields are written. The two forms exclude each other, so a record holds
    // either "bounciness" or the pair, never both.
    bool legacyBounce = false;
    float minBounce = 0.75f, maxBounce = 0.5f;

    // The same type string as the current limits, so through the type tree the old form differs
    // only in its field names.
    static const char* GetTypeString() { return "JointLimits"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        if (legacyBounce)
        {
            transfer.Transfer(minBounce, "minBounce");
            transfer.Transfer(maxBounce, "maxBounce");
        }
        else
            transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
        transfer.Transfer(contactDistance, "contactDistance");
    }
};

/// A hinge joint as stored.
struct StoredHinge
{
    PPtr<GameObject> gameObject;
    PPtr<Rigidbody> connectedBody;
    Vector3f anchor{0, 1, 0}, axis{0, 0, 1};
    // Off by default, so that the stored connected anchor (1, 2, 3) counts as given and is not
    // computed from the bodies.
    bool autoConfigure = false;
    Vector3f connectedAnchor{1, 2, 3};
    // Spring on and motor off is the combination that makes the hinge a six-degree joint. Tests
    // that start from this record and switch the motor therefore see the kind change.
    bool useSpring = true;
    JointSpring spring{10, 2, 45};
    bool useMotor = false;
    JointMotor motor{90, 5, 1};
    bool useLimits = true;
    StoredLimits limits;
    float breakForce = 100, breakTorque = 200;
    bool enableCollision = true, enablePreprocessing = false;

    // The calls follow the byte order of the stored hinge, which a later test compares with what
    // HingeJoint writes. Each bool before a wider field is followed by an alignment; the two at
    // the end are not.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(connectedBody, "m_ConnectedBody");
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(axis, "m_Axis");
        transfer.Transfer(autoConfigure, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
        transfer.Transfer(useSpring, "m_UseSpring");
        transfer.Align();
        transfer.Transfer(spring, "m_Spring");
        transfer.Transfer(useMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(useLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(limits, "m_Limits");
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(enableCollision, "m_EnableCollision");
        transfer.Transfer(enablePreprocessing, "m_EnablePreprocessing");
    }
};

// Given to the fixture through MoreClasses, so that a hinge can be produced by its class ID.
void RegisterJointClasses()
{
    RegisterClass_HingeJoint();
}

class HingeJointTest : public PhysicsSceneTest
{
protected:
    ClassRegistration MoreClasses() const override { return &RegisterJointClasses; }

    /// A body without gravity, so that nothing but the joint moves it.
    Rigidbody& FloatingBody(const char* name, const Vector3f& position)
    {
        Rigidbody& body = MakeBody(name, position);
        body.SetUseGravity(false);
        return body;
    }
    // Makes a hinge with its default settings on the body. For a body that is active, the kit
    // joint exists on return, built against the world because nothing is connected yet.
    HingeJoint& AddHinge(Rigidbody& body) { return Add<HingeJoint>(body.GetGameObject()); }
    /// A hinge made and loaded from the stored record before it joins the body's GameObject.
    HingeJoint& AddStoredHinge(Rigidbody& body, StoredHinge& stored)
    {
        // Add would build the kit joint from the defaults first. Producing the hinge by hand puts
        // the stored values in place beforehand, so the first build on AddComponentInternal
        // already uses them.
        auto* hinge = static_cast<HingeJoint*>(
            Object::Produce(ClassID(HingeJoint), 0, kMemBaseObject, kCreateObjectDefault));
        hinge->Reset();
        EXPECT_TRUE(Read<StreamedBinaryReader>(Write(stored), *hinge));
        body.GetGameObject().AddComponentInternal(hinge);
        return *hinge;
    }
    // For a hinge whose kit joint is built and has no six-degree form. The kind is checked before
    // the cast. Fetch the reference again after a switch that rebuilds, as it refers to the
    // present kit joint only.
    static pkit::RevoluteJoint& Revolute(const HingeJoint& hinge)
    {
        EXPECT_EQ(hinge.GetKitJoint()->getConcreteType(), pkit::JointConcreteType::eREVOLUTE);
        return *static_cast<pkit::RevoluteJoint*>(hinge.GetKitJoint());
    }
    // The counterpart of Revolute for a hinge driven by its spring. Calling the one that does not
    // fit the present kind is reported as a failure, which is how the tests notice a change of
    // kind.
    static pkit::D6Joint& SixDegree(const HingeJoint& hinge)
    {
        EXPECT_EQ(hinge.GetKitJoint()->getConcreteType(), pkit::JointConcreteType::eD6);
        return *static_cast<pkit::D6Joint*>(hinge.GetKitJoint());
    }
    // Puts both actors to sleep and makes sure of it, so that a later IsSleeping of false can only
    // come from the call under test. The assertion leaves just this helper, not the test that
    // called it.
    static void Sleep(Rigidbody& a, Rigidbody& b)
    {
        a.GetActor()->putToSleep();
        b.GetActor()->putToSleep();
        ASSERT_TRUE(a.IsSleeping() && b.IsSleeping());
    }
    // Compares the quaternions component by component, so the same rotation with all signs turned
    // counts as different. That suits frames which are expected to be copied, not computed anew.
    static void ExpectSamePose(const pkit::Transform& a, const pkit::Transform& b)
    {
        ExpectNear(V(a.p), V(b.p));
        EXPECT_NEAR(a.q.x, b.q.x, 1e-6f);
        EXPECT_NEAR(a.q.y, b.q.y, 1e-6f);
        EXPECT_NEAR(a.q.z, b.q.z, 1e-6f);
        EXPECT_NEAR(a.q.w, b.q.w, 1e-6f);
    }
    // Counts messages equal to the whole text, not those containing it, so any change of wording
    // brings the count to zero.
    int ErrorsSaying(const std::string& text) const
    {
        int count = 0;
        for (const std::string& error : Errors())
            count += error == text;
        return count;
    }
};

// ---- the motor -------------------------------------------------------------------------------------

TEST_F(HingeJointTest, AControlPressSetsTheMotorOnTheRevoluteJointAndWakesBothBodiesWithoutARebuild)
{
    Rigidbody& chassis = FloatingBody("Chassis", Vector3f(0, 0, 0));
    Rigidbody& wheel = FloatingBody("Wheel", Vector3f(2, 0, 0));
    HingeJoint& hinge = AddHinge(wheel);
    hinge.SetConnectedBody(&chassis);
    // Taken after the chassis is connected, as the pointer is compared later to show that none of
    // the motor calls replaces the kit joint.
    pkit::Joint* kit = hinge.GetKitJoint();
    ASSERT_NE(kit, nullptr);

    Sleep(chassis, wheel);
    // The motor is still switched off here, yet setting its values must wake both bodies. They are
    // put to sleep again afterwards so that the switch is tested on its own.
    hinge.SetMotor(JointMotor{200, 50, 0});
    EXPECT_FALSE(chassis.IsSleeping());
    EXPECT_FALSE(wheel.IsSleeping());
    Sleep(chassis, wheel);
    hinge.SetUseMotor(true);
    EXPECT_FALSE(chassis.IsSleeping());
    EXPECT_FALSE(wheel.IsSleeping());

    EXPECT_EQ(hinge.GetKitJoint(), kit) << "no rebuild";
    pkit::RevoluteJoint& revolute = Revolute(hinge);
    // 200 degrees per second are 3.4906588 radians, and the sign is turned because the kit
    // measures the angle the other way round.
    EXPECT_FLOAT_EQ(revolute.getDriveVelocity(), -3.4906588f);
    EXPECT_EQ(revolute.getDriveForceLimit(), 50);
    // Compares the whole flag word, so neither free spin nor the limit may be on together with the
    // drive.
    EXPECT_EQ(revolute.getRevoluteJointFlags(), pkit::RevoluteJointFlag::eDRIVE_ENABLED);

    struct Case
    {
        float degrees, kit;
        int32_t freeSpin;
    };
    // Both directions with both settings of free spin: 90 gives -1.5707964 with the flag on, and
    // -90 gives the positive value with it off. The second case also shows that the flag is
    // cleared again.
    for (const Case& c : {Case{90, -1.5707964f, 1}, Case{-90, 1.5707964f, 0}})
    {
        hinge.SetMotor(JointMotor{c.degrees, 3, c.freeSpin});
        EXPECT_FLOAT_EQ(revolute.getDriveVelocity(), c.kit) << c.degrees;
        EXPECT_EQ((revolute.getRevoluteJointFlags() & pkit::RevoluteJointFlag::eDRIVE_FREESPIN) != 0,
                  c.freeSpin != 0);
    }
    // The largest negative float is held at -kClampLimit in the hinge's own field, and a force of
    // -1 reaches the kit as 0.
    hinge.SetMotor(JointMotor{-FLT_MAX, -1, 0});
    EXPECT_EQ(hinge.GetMotor().targetVelocity, -HingeJoint::kClampLimit);
    EXPECT_EQ(revolute.getDriveForceLimit(), 0) << "the force is never negative";

    // With a spring in use this call would change the joint to the six-degree kind. Here there is
    // none, so the same revolute joint stays and loses only its drive.
    hinge.SetUseMotor(false);
    EXPECT_EQ(hinge.GetKitJoint(), kit) << "without a spring only the drive flag goes";
    EXPECT_EQ(revolute.getRevoluteJointFlags() & pkit::RevoluteJointFlag::eDRIVE_ENABLED, 0);
    EXPECT_EQ(revolute.getDriveForceLimit(), 0) << "the motor stays set";
}

TEST_F(HingeJointTest, AMotorTurnsAWheelRelativeToItsChassisAtTheTargetVelocity)
{
    Rigidbody& chassis = FloatingBody("Chassis", Vector3f(0, 5, 0));
    // A chassis much heavier than the wheel turns only slowly in reaction, but it does turn, so
    // the speed has to be measured between the two bodies.
    chassis.SetMass(20);
    // The wheel sits 1.5 m from the chassis along z, the hinge axis, so turning about it does not
    // move the wheel's centre around the chassis.
    Rigidbody& wheel = FloatingBody("Wheel", Vector3f(0, 5, 1.5f));
    HingeJoint& hinge = AddHinge(wheel);
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.SetConnectedBody(&chassis);
    hinge.SetAutoConfigureConnectedAnchor(true); // the frames against the world are kept until now
    hinge.SetMotor(JointMotor{90, 1000, 0});
    hinge.SetUseMotor(true);
    Step(60);
    // Right-handed about the axis in world space: the wheel relative to the chassis.
    const float relative = wheel.GetAngularVelocity().z - chassis.GetAngularVelocity().z;
    // The target of 90 degrees per second is 1.5708 radians, met within 2 percent. It is positive
    // about the hinge axis in the world although the kit joint holds the negated value.
    EXPECT_NEAR(relative, 90 * kDegree, 0.02f * 90 * kDegree);
    EXPECT_NEAR(wheel.GetAngularVelocity().x, 0, 1e-3f);
    EXPECT_LT(chassis.GetAngularVelocity().z, 0) << "the chassis takes the reaction";
    // The offset must still be the one the bodies started with: the joint frames were set up
    // correctly and the motor pulls nothing apart.
    ExpectNear(wheel.GetPosition() - chassis.GetPosition(), Vector3f(0, 0, 1.5f), 1e-2f);
}

// ---- limits -----------------------------------------------------------------------------------------

TEST_F(HingeJointTest, LimitsReachTheKitNegatedExchangedAndHeldWithTheirContactDistances)
{
    Rigidbody& body = FloatingBody("Door", Vector3f(0, 0, 0));
    HingeJoint& hinge = AddHinge(body);
    pkit::RevoluteJoint& revolute = Revolute(hinge);
    struct Case
    {
        JointLimits limits;
        float lower, upper, contact;
    };
    // The limits are min, max, bounciness, bounce velocity and contact distance. Since the kit's
    // angle runs backwards, -30 to 60 becomes -60 to 30, and 200 is held at 177. A contact
    // distance of 5 degrees, 0.087 radians, comes out as 0.2, while 20 passes as 0.349 and 200
    // ends at 1.5707964. A bounciness of 0.5 brings it down to 0.00001.
    const Case cases[] = {
        {{-30, 60, 0, 0.2f, 0}, -60 * kDegree, 30 * kDegree, 0.2f},
        {{-30, 200, 0, 0.2f, 0}, -177 * kDegree, 30 * kDegree, 0.2f},
        {{60, -30, 0, 0.2f, 0}, -60 * kDegree, 30 * kDegree, 0.2f}, // exchanged when set
        {{-30, 60, 0.5f, 0.2f, 0}, -60 * kDegree, 30 * kDegree, 1e-5f},
        {{-30, 60, 0, 0.2f, 5}, -60 * kDegree, 30 * kDegree, 0.2f},
        {{-30, 60, 0, 0.2f, 20}, -60 * kDegree, 30 * kDegree, 0.34906587f},
        {{-30, 60, 0, 0.2f, 200}, -60 * kDegree, 30 * kDegree, 1.5707964f},
    };
    for (const Case& c : cases)
    {
        // The same hinge and the same kit reference serve all cases, so each call must replace the
        // pair fully and without a rebuild.
        hinge.SetLimits(c.limits);
        const pkit::JointAngularLimitPair pair = revolute.getLimit();
        EXPECT_NEAR(pair.lower, c.lower, 1e-6f) << c.limits.max;
        EXPECT_NEAR(pair.upper, c.upper, 1e-6f) << c.limits.min;
        EXPECT_NEAR(pair.contactDistance, c.contact, 1e-7f) << c.limits.contactDistance;
        EXPECT_EQ(pair.restitution, c.limits.bounciness);
        EXPECT_EQ(pair.bounceThreshold, 0.2f);
    }
    EXPECT_EQ(hinge.GetLimits().min, -30) << "stored exchanged";
    // The values above reached the kit while limits were still off. Switching them on afterwards
    // changes only the flag, so nothing has to be set again.
    EXPECT_EQ(revolute.getRevoluteJointFlags() & pkit::RevoluteJointFlag::eLIMIT_ENABLED, 0);
    hinge.SetUseLimits(true);
    EXPECT_NE(revolute.getRevoluteJointFlags() & pkit::RevoluteJointFlag::eLIMIT_ENABLED, 0);
}

// ---- the spring and the change of kind ----------------------------------------------------------

TEST_F(HingeJointTest, TheSpringBuildsASixDegreeJointAndTheMotorSwitchRebuildsKeepingFramesAndSettings)
{
    Rigidbody& chassis = FloatingBody("Chassis", Vector3f(0, 0, 0));
    Rigidbody& arm = MakeBody("Arm", Vector3f(0, -1.5f, 0));
    StoredHinge stored;
    stored.connectedBody = &chassis;
    stored.useLimits = false;
    // So low that the arm's own weight breaks the joint, which the end of the test relies on.
    // Gravity is left on for the arm and off for the chassis for the same reason.
    stored.breakForce = 1;
    stored.enableCollision = false;
    HingeJoint& hinge = AddStoredHinge(arm, stored);

    pkit::D6Joint& d6 = SixDegree(hinge);
    // Every axis but twist is locked, which leaves the six-degree joint free to do just what a
    // hinge does. Twist is free and not limited because the record has its limits switched off.
    for (pkit::D6Axis::Enum axis :
         {pkit::D6Axis::eX, pkit::D6Axis::eY, pkit::D6Axis::eZ, pkit::D6Axis::eSWING1, pkit::D6Axis::eSWING2})
        EXPECT_EQ(d6.getMotion(axis), pkit::D6Motion::eLOCKED) << axis;
    EXPECT_EQ(d6.getMotion(pkit::D6Axis::eTWIST), pkit::D6Motion::eFREE);
    // Stiffness and damping come straight from the stored spring {10, 2, 45}. The spring has no
    // force limit of its own, so the kit gets the largest float.
    const pkit::D6JointDrive drive = d6.getDrive(pkit::D6Drive::eTWIST);
    EXPECT_EQ(drive.stiffness, 10);
    EXPECT_EQ(drive.damping, 2);
    EXPECT_EQ(drive.forceLimit, FLT_MAX);
    // The target of 45 degrees is negated like every hinge angle, and a quaternion holds half of
    // it, hence the sine and cosine of 22.5.
    const pkit::Quat target = d6.getDrivePosition().q; // −45° about X
    EXPECT_NEAR(target.x, -std::sin(22.5f * kDegree), 1e-6f);
    EXPECT_NEAR(target.w, std::cos(22.5f * kDegree), 1e-6f);
    EXPECT_EQ(target.y, 0);
    EXPECT_EQ(target.z, 0);

    // Copies, not references: the next switch replaces the kit joint these poses are read from.
    const pkit::Transform frame0 = d6.getLocalPose(pkit::JointActorIndex::eACTOR0);
    const pkit::Transform frame1 = d6.getLocalPose(pkit::JointActorIndex::eACTOR1);
    // The motor takes precedence over the spring, so this rebuilds the hinge as a revolute joint.
    // The frames must be carried over, not computed again from where the bodies are.
    hinge.SetUseMotor(true);
    pkit::RevoluteJoint& revolute = Revolute(hinge);
    EXPECT_NE(revolute.getRevoluteJointFlags() & pkit::RevoluteJointFlag::eDRIVE_ENABLED, 0);
    EXPECT_FLOAT_EQ(revolute.getDriveVelocity(), -1.5707964f);
    ExpectSamePose(revolute.getLocalPose(pkit::JointActorIndex::eACTOR0), frame0);
    ExpectSamePose(revolute.getLocalPose(pkit::JointActorIndex::eACTOR1), frame1);
    hinge.SetUseMotor(false);
    pkit::D6Joint& again = SixDegree(hinge);
    ExpectSamePose(again.getLocalPose(pkit::JointActorIndex::eACTOR1), frame1);
    // One more switch, so the joint examined below has been rebuilt three times since the record
    // was loaded.
    hinge.SetUseMotor(true);

    // What the finishing step hands over survives the switches: the arm pulls harder than 1.
    pkit::Joint* kit = hinge.GetKitJoint();
    float force = 0, torque = 0;
    kit->getBreakForce(force, torque);
    EXPECT_EQ(force, 1);
    EXPECT_EQ(torque, 200);
    EXPECT_NE(kit->getConstraintFlags() & pkit::ConstraintFlag::eDISABLE_PREPROCESSING, 0);
    // Comes with preprocessing switched off, as the record asks. With it on, another test expects
    // the threshold to be 0.
    EXPECT_EQ(kit->getMinResponseThreshold(), 1e-8f);
    BreakRecorder recorder;
    // Takes the callback away from the physics manager for two steps, so that the break is
    // recorded here and not handled by the manager, which would act on the hinge.
    GetDynamicsScene()->setSimulationEventCallback(&recorder);
    Step(2);
    // Put back before any assertion that can leave the test, since the scene must not keep a
    // pointer to the local recorder.
    GetDynamicsScene()->setSimulationEventCallback(m_Manager);
    ASSERT_EQ(recorder.breaks.size(), 1u);
    // The constraint in a break record is the kit joint, and its userData leads back to the hinge.
    // That is the link by which a break finds its component.
    EXPECT_EQ(static_cast<pkit::Joint*>(recorder.breaks[0].constraint)->userData, &hinge);
}

TEST_F(HingeJointTest, AMotorSwitchKeepsAnInactiveConnectedBodyAsTheWorld)
{
    Rigidbody& chassis = FloatingBody("Chassis", Vector3f(0, 0, 0));
    // Deactivated before the hinge is built, so there is no chassis actor to connect to. The hinge
    // must then hold the arm against the world rather than build nothing.
    chassis.GetGameObject().Deactivate(0);
    Rigidbody& arm = FloatingBody("Arm", Vector3f(0, -1.5f, 0));
    StoredHinge stored;
    stored.connectedBody = &chassis;
    HingeJoint& hinge = AddStoredHinge(arm, stored);
    // Switching on and then off builds each kind of kit joint in turn from the stored spring, and
    // both have to treat the missing actor in the same way.
    for (bool motor : {true, false})
    {
        hinge.SetUseMotor(motor);
        pkit::RigidActor *actor0 = nullptr, *actor1 = nullptr;
        hinge.GetKitJoint()->getActors(actor0, actor1);
        EXPECT_EQ(actor0, arm.GetActor()) << motor;
        // A null second actor is the kit's way of saying that the frame is fixed in the world.
        EXPECT_EQ(actor1, nullptr) << motor;
        EXPECT_NE(hinge.GetKitJoint()->getScene(), nullptr) << "a live constraint, motor " << motor;
    }
}

// ---- frames ------------------------------------------------------------------------------------------

TEST_F(HingeJointTest, FramesAgainstTheWorldAreKeptWhenABodyIsConnectedUntilAnAnchorMoves)
{
    Rigidbody& body = FloatingBody("Door", Vector3f(2, 3, 0));
    body.GetGameObject().GetTransform().SetRotation(
        Quaternionf(0, std::sin(45 * kDegree), 0, std::cos(45 * kDegree)));
    // Produced by hand so that axis and anchor are set before the first build. Set later, they
    // would test the updating of existing frames instead.
    auto* hinge = static_cast<HingeJoint*>(
        Object::Produce(ClassID(HingeJoint), 0, kMemBaseObject, kCreateObjectDefault));
    hinge->Reset();
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetAnchor(Vector3f(0, 0.5f, 0));
    body.GetGameObject().AddComponentInternal(hinge);
    ASSERT_FALSE(hinge->AreFramesPending());

    // Local axis z with normal z × anchor = −x; world: the body turned 90° about y.
    const pkit::Joint& kit = *hinge->GetKitJoint();
    const pkit::Transform own = kit.getLocalPose(pkit::JointActorIndex::eACTOR0);
    const pkit::Transform world = kit.getLocalPose(pkit::JointActorIndex::eACTOR1);
    ExpectNear(V(own.p), Vector3f(0, 0.5f, 0));
    // The frame's x is the hinge axis and its y the normal, so turning the unit vectors shows both
    // directions without comparing quaternions.
    ExpectNear(V(own.rotate(pkit::Vec3(1, 0, 0))), Vector3f(0, 0, 1));
    ExpectNear(V(own.rotate(pkit::Vec3(0, 1, 0))), Vector3f(-1, 0, 0));
    // The body at (2, 3, 0) with its anchor 0.5 above the centre gives (2, 3.5, 0), as the turn
    // about y leaves the anchor where it is. That turn carries local z to world x and local -x to
    // world z.
    ExpectNear(V(world.p), Vector3f(2, 3.5f, 0));
    ExpectNear(V(world.rotate(pkit::Vec3(1, 0, 0))), Vector3f(1, 0, 0));
    ExpectNear(V(world.rotate(pkit::Vec3(0, 1, 0))), Vector3f(0, 0, 1));
    ExpectNear(hinge->GetConnectedAnchor(), Vector3f(2, 3.5f, 0)); // auto-configured in world space

    Rigidbody& frame = FloatingBody("Frame", Vector3f(2, 5, 0));
    hinge->SetConnectedBody(&frame);
    pkit::RigidActor *actor0 = nullptr, *actor1 = nullptr;
    hinge->GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, body.GetActor());
    EXPECT_EQ(actor1, frame.GetActor());
    // The second frame keeps its numbers although it is now read in the connected body's space
    // instead of the world's. Connecting a body alone recomputes nothing.
    ExpectSamePose(hinge->GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR1), world);

    hinge->SetAnchor(Vector3f(0, 1, 0));
    // The anchor is now at (2, 4, 0) in the world and the connected body at (2, 5, 0), which
    // leaves (0, -1, 0) in that body's space.
    ExpectNear(hinge->GetConnectedAnchor(), Vector3f(0, -1, 0)); // in the connected body's space
    const pkit::Transform moved = hinge->GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR1);
    ExpectNear(V(moved.p), Vector3f(0, -1, 0));
    ExpectSamePose(pkit::Transform(world.p, moved.q), world); // the axes wait for an axis change
    // Switched off first, so that the hinge takes the connected anchor given next instead of
    // working one out from its own anchor.
    hinge->SetAutoConfigureConnectedAnchor(false);
    hinge->SetConnectedAnchor(Vector3f(0, -2, 0));
    ExpectNear(V(hinge->GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR1).p), Vector3f(0, -2, 0));

    // A degenerate axis is taken as x.
    hinge->SetAxis(Vector3f(0, 0, 0));
    ExpectNear(
        V(hinge->GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR0).rotate(pkit::Vec3(1, 0, 0))),
        Vector3f(1, 0, 0));
}

TEST_F(HingeJointTest, DeactivationReleasesAndWakesAndReactivationRebuildsWithFreshFrames)
{
    Rigidbody& frame = FloatingBody("Frame", Vector3f(0, 2, 0));
    Rigidbody& door = FloatingBody("Door", Vector3f(0, 0, 0));
    HingeJoint& hinge = AddHinge(door);
    hinge.SetConnectedBody(&frame);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);

    Sleep(frame, door);
    // Deactivation must drop the kit joint, mark the frames for a new computation and wake the
    // body at the other end, which would otherwise sleep on as if still held.
    door.GetGameObject().Deactivate(0);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_TRUE(hinge.AreFramesPending());
    EXPECT_FALSE(frame.IsSleeping()) << "the connected body is woken";

    // Moved while no kit joint exists. The rebuild has to measure afresh: -1 less the frame's
    // height of 2 is -3, where the old frames would have given -2.
    door.GetGameObject().GetTransform().SetPosition(Vector3f(0, -1, 0));
    door.GetGameObject().Activate();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    EXPECT_FALSE(hinge.AreFramesPending());
    pkit::RigidActor *actor0 = nullptr, *actor1 = nullptr;
    hinge.GetKitJoint()->getActors(actor0, actor1);
    // Deactivation also renews the body's actor, so the hinge has to fetch it again and may not
    // keep the earlier pointer.
    EXPECT_EQ(actor0, door.GetActor()) << "the body's new actor";
    EXPECT_EQ(actor1, frame.GetActor());
    ExpectNear(V(hinge.GetKitJoint()->getLocalPose(pkit::JointActorIndex::eACTOR1).p), Vector3f(0, -3, 0));
    EXPECT_FALSE(door.IsSleeping());
}

// ---- the shared settings -------------------------------------------------------------------------

TEST_F(HingeJointTest, ANewHingeJointHasTheDefaultsAndResetKeepsBreakSettingsAndRecords)
{
    auto* hinge = static_cast<HingeJoint*>(
        Object::Produce(ClassID(HingeJoint), 0, kMemBaseObject, kCreateObjectDefault));
    // Read before any Reset, so these are the values that producing the object gives, with no
    // GameObject and no kit joint involved.
    EXPECT_EQ(hinge->GetAxis(), Vector3f(1, 0, 0));
    EXPECT_EQ(hinge->GetAnchor(), Vector3f(0, 0, 0));
    EXPECT_EQ(hinge->GetConnectedAnchor(), Vector3f(0, 0, 0));
    EXPECT_TRUE(hinge->GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(hinge->GetBreakForce(), INFINITY);
    EXPECT_EQ(hinge->GetBreakTorque(), INFINITY);
    EXPECT_FALSE(hinge->GetEnableCollision());
    EXPECT_TRUE(hinge->GetEnablePreprocessing());
    EXPECT_TRUE(hinge->GetConnectedBody().IsNull());
    EXPECT_TRUE(hinge->AreFramesPending());
    const JointLimits& limits = hinge->GetLimits();
    EXPECT_EQ(limits.bounceMinVelocity, 0.2f);
    EXPECT_EQ(limits.min + limits.max + limits.bounciness + limits.contactDistance, 0);
    EXPECT_EQ(hinge->GetSpring().spring + hinge->GetSpring().damper + hinge->GetSpring().targetPosition, 0);
    EXPECT_EQ(hinge->GetMotor().targetVelocity + hinge->GetMotor().force, 0);
    EXPECT_EQ(hinge->GetMotor().freeSpin, 0);
    EXPECT_FALSE(hinge->GetUseLimits() || hinge->GetUseMotor() || hinge->GetUseSpring());

    // Loads values that differ from the defaults, so the checks after Reset can tell what was put
    // back from what was kept: the anchor returns from (0, 1, 0) to zero, but the break force
    // stays 100.
    StoredHinge stored;
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), *hinge));
    hinge->Reset();
    EXPECT_EQ(hinge->GetAnchor(), Vector3f(0, 0, 0)) << "no renderer to take the top from";
    EXPECT_EQ(hinge->GetAxis(), Vector3f(1, 0, 0));
    EXPECT_EQ(hinge->GetConnectedAnchor(), Vector3f(0, 0, 0));
    EXPECT_TRUE(hinge->GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(hinge->GetBreakForce(), 100);
    EXPECT_TRUE(hinge->GetEnableCollision());
    EXPECT_EQ(hinge->GetLimits().max, 60);
    EXPECT_TRUE(hinge->GetUseSpring());
    // The hinge was never added to a GameObject, so the test has to delete it itself.
    DeleteObject(hinge);
}

TEST_F(HingeJointTest, TheSwitchesAndBreakLimitsReachTheKitAndTheOwnBodyIsNeverConnected)
{
    Rigidbody& body = FloatingBody("Door", Vector3f(0, 0, 0));
    HingeJoint& hinge = AddHinge(body);
    pkit::Joint& kit = *hinge.GetKitJoint();
    float force = 0, torque = 0;
    kit.getBreakForce(force, torque);
    // The hinge holds infinity for a joint that does not break, while the kit is given the largest
    // finite float.
    EXPECT_EQ(force, 3.4028235e38f);
    EXPECT_EQ(torque, 3.4028235e38f);
    EXPECT_EQ(kit.userData, &hinge);
    // With default settings all three flags are off: no collision between the joined bodies, no
    // visualisation, and preprocessing left on.
    EXPECT_EQ(kit.getConstraintFlags() &
                  (pkit::ConstraintFlag::eCOLLISION_ENABLED | pkit::ConstraintFlag::eVISUALIZATION |
                   pkit::ConstraintFlag::eDISABLE_PREPROCESSING),
              0);

    // Every check from here on asks the hinge for its kit joint again, so it does not matter
    // whether a switch rebuilds.
    hinge.SetEnablePreprocessing(false);
    EXPECT_NE(hinge.GetKitJoint()->getConstraintFlags() & pkit::ConstraintFlag::eDISABLE_PREPROCESSING, 0);
    EXPECT_EQ(hinge.GetKitJoint()->getMinResponseThreshold(), 1e-8f);
    hinge.SetEnablePreprocessing(true);
    EXPECT_EQ(hinge.GetKitJoint()->getConstraintFlags() & pkit::ConstraintFlag::eDISABLE_PREPROCESSING, 0);
    EXPECT_EQ(hinge.GetKitJoint()->getMinResponseThreshold(), 0);
    hinge.SetEnableCollision(true);
    EXPECT_NE(hinge.GetKitJoint()->getConstraintFlags() & pkit::ConstraintFlag::eCOLLISION_ENABLED, 0);

    // Connecting the own body is refused with the text, once per call; the joint is rebuilt.
    const char* const kSelf = "It is illegal for a joint to connect a rigid body to itself.";
    // Written straight into the kit joint behind the hinge's back. Only a rebuild can bring the
    // large value back, so the check below tells a rebuilt joint from one left alone.
    hinge.GetKitJoint()->setBreakForce(1, 1);
    hinge.SetConnectedBody(&body);
    hinge.SetConnectedBody(&body);
    EXPECT_EQ(ErrorsSaying(kSelf), 2);
    EXPECT_TRUE(hinge.GetConnectedBody().IsNull());
    hinge.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f) << "rebuilt with the settings";

    // A joint on a GameObject without a body builds nothing and says nothing.
    GameObject& bare = MakeGameObject("Bare");
    // Removes the two messages from above, so that the final check speaks only of the joint
    // without a body.
    Errors().clear();
    HingeJoint& lone = Add<HingeJoint>(bare);
    EXPECT_EQ(lone.GetKitJoint(), nullptr);
    // Both calls would build or rebuild on a hinge with a body. Here they may only store their
    // values, even though the connected body is a real one.
    lone.SetConnectedBody(&body);
    lone.SetUseMotor(true);
    EXPECT_EQ(lone.GetKitJoint(), nullptr);
    EXPECT_TRUE(Errors().empty());
}

// ---- the stored layout ---------------------------------------------------------------------------

TEST_F(HingeJointTest, TheStoredLayoutHoldsBothHalvesAroundTheHingeFieldsWithItsFlags)
{
    auto* hinge = static_cast<HingeJoint*>(
        Object::Produce(ClassID(HingeJoint), 0, kMemBaseObject, kCreateObjectDefault));
    const TypeTree tree = TreeOf(*hinge, "HingeJoint");
    constexpr uint32_t kComponentsOwn = ~0u; // Component's flags, not checked here
    struct Row
    {
        const char* name;
        const char* type;
        uint32_t meta;
    };
    // In the order of the stored layout, which the loop follows sibling by sibling, so a field
    // moved within the class fails here even if its name and type are unchanged.
    const Row rows[] = {
        {"m_GameObject", "PPtr<GameObject>", kComponentsOwn},
        {"m_ConnectedBody", "PPtr<Rigidbody>", 0x800},
        {"m_Anchor", "Vector3f", 0x800},
        {"m_Axis", "Vector3f", 0x800},
        {"m_AutoConfigureConnectedAnchor", "bool", 0x4800},
        {"m_ConnectedAnchor", "Vector3f", 0x800},
        {"m_UseSpring", "bool", 0x4000},
        {"m_Spring", "JointSpring", 0},
        {"m_UseMotor", "bool", 0x4000},
        {"m_Motor", "JointMotor", 0},
        {"m_UseLimits", "bool", 0x4000},
        {"m_Limits", "JointLimits", 0},
        {"m_BreakForce", "float", 0},
        {"m_BreakTorque", "float", 0},
        {"m_EnableCollision", "bool", 0},
        {"m_EnablePreprocessing", "bool", 0},
    };
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const Row& row : rows)
    {
        // Stops at once when the tree is shorter than the table, as the lines below read the name
        // and type of this node.
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.TypeName(), row.type) << row.name;
        if (row.meta != kComponentsOwn)
        {
            EXPECT_EQ(field.GetNode().m_MetaFlag, row.meta) << row.name;
        }
        field = field.NextSibling();
    }
    // Nothing may follow the last row, so a field added to the class must be added to the table as
    // well.
    EXPECT_TRUE(field.IsNull());
    const TypeTreeIterator motor = FindChildByPath(tree.Root(), "m_Motor");
    // One flag word for each child of the motor, in the order they are stored. The loop takes them
    // by index, so the array must be as long as the motor has children.
    const uint32_t motorFlags[] = {0x800, 0, 0x100};
    int i = 0;
    for (TypeTreeIterator child = motor.FirstChild(); !child.IsNull(); child = child.NextSibling())
        EXPECT_EQ(child.GetNode().m_MetaFlag, motorFlags[i++]) << child.Name();
    EXPECT_STREQ(motor.LastChild().TypeName(), "int");
    for (const char* path : {"m_Spring", "m_Limits"})
        for (TypeTreeIterator child = FindChildByPath(tree.Root(), path).FirstChild(); !child.IsNull();
             child = child.NextSibling())
            EXPECT_EQ(child.GetNode().m_MetaFlag, 0x800u) << path << "." << child.Name();

    // Our writer's record, streamed in both byte orders, is the class's own layout.
    StoredHinge stored;
    for (bool swapped : {false, true})
    {
        // Writer and reader have to match: the swapping reader undoes what the swapped writer did
        // to the byte order, and the values must come out the same both ways.
        ASSERT_TRUE(swapped ? Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(stored), *hinge)
                            : Read<StreamedBinaryReader>(Write(stored), *hinge));
        EXPECT_EQ(hinge->GetAxis(), Vector3f(0, 0, 1));
        EXPECT_EQ(hinge->GetConnectedAnchor(), Vector3f(1, 2, 3));
        EXPECT_EQ(hinge->GetSpring().targetPosition, 45);
        EXPECT_EQ(hinge->GetMotor().freeSpin, 1);
        EXPECT_EQ(hinge->GetLimits().contactDistance, 4);
        EXPECT_EQ(hinge->GetBreakTorque(), 200);
        EXPECT_FALSE(hinge->GetEnablePreprocessing());
    }
    // After the second pass the hinge holds the values read from swapped bytes, and writing them
    // natively must give the record's own bytes again.
    EXPECT_EQ(Write(*hinge), Write(stored));
    DeleteObject(hinge);
}

TEST_F(HingeJointTest, LegacyBouncesReadThroughTheTreeInBothByteOrdersAndTheCheckClampsAndForgetsTheOwnBody)
{
    Rigidbody& body = FloatingBody("Door", Vector3f(0, 0, 0));
    auto* hinge = static_cast<HingeJoint*>(
        Object::Produce(ClassID(HingeJoint), 0, kMemBaseObject, kCreateObjectDefault));
    StoredHinge stored;
    stored.limits.legacyBounce = true;
    // Read by field name through the type tree, which is what lets the old pair be found at all.
    // The streamed reader goes by position and would need the current layout.
    ASSERT_TRUE(SafeReadFrom(stored, "HingeJoint", *hinge));
    EXPECT_EQ(hinge->GetLimits().bounciness, 0.75f) << "the larger of the two";
    EXPECT_EQ(hinge->GetLimits().bounceMinVelocity, 0.5f);
    EXPECT_EQ(hinge->GetLimits().max, 60);
    // Now the second bounce is the larger, so the result of 0.5 shows that the two are compared
    // and not just the first taken.
    stored.limits.minBounce = 0.1f;
    ASSERT_TRUE(SafeReadSwappedFrom(stored, "HingeJoint", *hinge));
    EXPECT_EQ(hinge->GetLimits().bounciness, 0.5f);
    EXPECT_EQ(hinge->GetBreakForce(), 100);
    EXPECT_EQ(hinge->GetMotor().targetVelocity, 90);
    stored.limits.legacyBounce = false;
    ASSERT_TRUE(SafeReadSwappedFrom(stored, "HingeJoint", *hinge));
    EXPECT_EQ(hinge->GetLimits().bounciness, 0.25f) << "the current field wins";

    // Out of range values and a connection to the own body are mended by the check.
    stored.connectedBody = &body;
    // The pair is reversed and out of range together: the most negative float is held at
    // -kClampLimit and becomes the lower limit, and 90 becomes the upper.
    stored.limits.min = 90;
    stored.limits.max = -FLT_MAX;
    stored.limits.contactDistance = -1;
    // The spring's target is held to half a turn, so 400 gives 180 and is not wrapped round to 40.
    // The contact distance of -1 and the motor force of -2 both end at 0.
    stored.spring.targetPosition = 400;
    stored.motor.force = -2;
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), *hinge));
    body.GetGameObject().Deactivate(0); // checked before it ever builds, as after a load
    // From here the hinge belongs to the GameObject, which is why this test, unlike the others
    // that produce one by hand, does not delete it.
    body.GetGameObject().AddComponentInternal(hinge);
    hinge->CheckConsistency();
    EXPECT_TRUE(hinge->GetConnectedBody().IsNull());
    EXPECT_EQ(hinge->GetLimits().min, -HingeJoint::kClampLimit);
    EXPECT_EQ(hinge->GetLimits().max, 90);
    EXPECT_EQ(hinge->GetLimits().contactDistance, 0);
    EXPECT_EQ(hinge->GetSpring().targetPosition, 180);
    EXPECT_EQ(hinge->GetMotor().force, 0);
}
} // namespace
