/*
 * Holds a hinge's motor, limit and spring settings in clamped form and carries them to a kit joint
 * of one of two kinds. The setters store first and touch the kit only when m_Joint exists; values
 * set without one wait for RebuildKitJoint, which replays them on the new joint. m_UseSixDegree
 * says which kind is wanted and m_KitSixDegree which kind was built, and the casts have to follow
 * the second. CreateKitJoint builds and then runs the base's finishing step, while SetUseMotor can
 * swap the kind in place and hand over the settings alone.
 */
#include "Runtime/Physics/HingeJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(HingeJoint, Joint)
ORVEX_IMPLEMENT_SERIALIZE_WITH(HingeJoint)

namespace
{
constexpr float kPi = 3.1415927f;

/// Degrees to the kit's radians, as value / 360 · 2 · π.
float ToRadians(float degrees)
{
    // 90 degrees gives 0.25 · 2 · π, about 1.5708.
    return degrees / 360.0f * 2.0f * kPi;
}

/// NaN becomes lo: a stored value that is not a number must not reach the kit.
float Clamp(float value, float lo, float hi)
{
    // Comparisons with NaN are false, so the test has to ask for value >= lo; asking for value <
    // lo instead would let NaN through to std::min.
    return value >= lo ? std::min(value, hi) : lo;
}
} // namespace

HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

// ---- the clamping rules ----------------------------------------------------------------------

JointMotor HingeJoint::ClampMotor(JointMotor motor)
{
    motor.targetVelocity = Clamp(motor.targetVelocity, -kClampLimit, kClampLimit);
    motor.force = Clamp(motor.force, 0, kClampLimit);
    return motor;
}

JointLimits HingeJoint::ClampLimits(JointLimits limits)
{
    limits.min = Clamp(limits.min, -kClampLimit, kClampLimit);
    limits.max = Clamp(limits.max, -kClampLimit, kClampLimit);
    // Comes after both clamps, so neither end is NaN and the comparison means something. A min of
    // 30 with a max of −10 is stored as −10 to 30; KitLimitAngles needs this order to give lower
    // <= upper.
    if (limits.max < limits.min)
        std::swap(limits.min, limits.max);
    limits.bounciness = Clamp(limits.bounciness, 0, kClampLimit);
    limits.bounceMinVelocity = Clamp(limits.bounceMinVelocity, 0, kClampLimit);
    limits.contactDistance = Clamp(limits.contactDistance, 0, kClampLimit);
    return limits;
}

JointSpring HingeJoint::ClampSpring(JointSpring spring)
{
    spring.spring = Clamp(spring.spring, 0, kClampLimit);
    spring.damper = Clamp(spring.damper, 0, kClampLimit);
    spring.targetPosition = Clamp(spring.targetPosition, -180, 180);
    return spring;
}

// A min of −30 and a max of 90 give lower −1.5708 and upper 0.5236. Ends beyond 177° on the same
// side fall together: 200 and 300 both become 177, so lower equals upper and ApplyLimits locks the
// twist of a six-degree joint.
void HingeJoint::KitLimitAngles(const JointLimits& limits, float& lower, float& upper)
{
    // The kit measures the hinge angle the other way round.
    lower = -ToRadians(Clamp(limits.max, -kKitLimitDegrees, kKitLimitDegrees));
    upper = -ToRadians(Clamp(limits.min, -kKitLimitDegrees, kKitLimitDegrees));
}

pkit::JointAngularLimitPair HingeJoint::KitLimitPair(const JointLimits& limits)
{
    pkit::JointAngularLimitPair pair;
    KitLimitAngles(limits, pair.lower, pair.upper);
    pair.restitution = limits.bounciness;
    pair.bounceThreshold = limits.bounceMinVelocity;
    pair.stiffness = 0;
    pair.damping = 0;
    // A bouncing limit takes a tiny fixed contact distance. Otherwise a set distance is cut to the
    // width of the range and then raised to at least 0.2 radians: 30° stays 0.5236 in a wide
    // range, while a range only 0.1 wide still ends up with 0.2.
    if (limits.bounciness > 0)
        pair.contactDistance = 1e-5f;
    else if (limits.contactDistance > 0)
        pair.contactDistance =
            std::max(Clamp(ToRadians(limits.contactDistance), 0, pair.upper - pair.lower), 0.2f);
    else
        pair.contactDistance = 0.2f;
    return pair;
}

// Transfer writes loaded values straight into the fields, past the setters, so the same clamps are
// repeated here. Only the stored values change; nothing is sent to a kit joint.
void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampMotor(m_Motor);
    m_Limits = ClampLimits(m_Limits);
    m_Spring = ClampSpring(m_Spring);
}

// ---- applying the settings ---------------------------------------------------------------------

bool HingeJoint::IsSixDegree() const
{
    return m_KitSixDegree;
}

void HingeJoint::ApplyMotor()
{
    // Callers must have made sure that the kit joint is a revolute one. This sets the drive's
    // values but does not switch the drive on; SetUseMotor and RebuildKitJoint do that.
    auto* revolute = static_cast<pkit::RevoluteJoint*>(m_Joint);
    // Negated because the kit's angle runs the other way: 360 degrees per second becomes about
    // −6.283 radians per second.
    revolute->setDriveVelocity(m_Motor.targetVelocity / 360.0f * 2.0f * -kPi);
    revolute->setDriveForceLimit(m_Motor.force);
    revolute->setRevoluteJointFlag(pkit::RevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplyLimits()
{
    const pkit::JointAngularLimitPair pair = KitLimitPair(m_Limits);
    // On a six-degree joint this sets the twist motion without looking at m_UseLimits. A caller
    // must therefore test that switch first or call ApplyLimitSwitch afterwards.
    if (IsSixDegree())
    {
        auto* d6 = static_cast<pkit::D6Joint*>(m_Joint);
        d6->setMotion(pkit::D6Axis::eTWIST,
                      pair.lower != pair.upper ? pkit::D6Motion::eLIMITED : pkit::D6Motion::eLOCKED);
        d6->setTwistLimit(pair);
    }
    else
        static_cast<pkit::RevoluteJoint*>(m_Joint)->setLimit(pair);
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplyLimitSwitch()
{
    if (IsSixDegree())
    {
        float lower = 0, upper = 0;
        KitLimitAngles(m_Limits, lower, upper);
        // The six-degree branch has no enable flag to set, so the motion itself carries the
        // switch. A range of zero width is locked rather than limited.
        const pkit::D6Motion::Enum motion = !m_UseLimits     ? pkit::D6Motion::eFREE
                                            : lower != upper ? pkit::D6Motion::eLIMITED
                                                             : pkit::D6Motion::eLOCKED;
        static_cast<pkit::D6Joint*>(m_Joint)->setMotion(pkit::D6Axis::eTWIST, motion);
    }
    else
        static_cast<pkit::RevoluteJoint*>(m_Joint)->setRevoluteJointFlag(
            pkit::RevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeJointBodies(m_Joint);
}

void HingeJoint::ApplySpring()
{
    auto* d6 = static_cast<pkit::D6Joint*>(m_Joint);
    d6->setDrive(pkit::D6Drive::eTWIST,
                 pkit::D6JointDrive(m_Spring.spring, m_Spring.damper, kKitUnbreakable, 0));
    // A rotation by −target degrees about the joint's X axis.
    const float h = m_Spring.targetPosition / 360.0f * 2.0f * kPi * -0.5f;
    // The quaternion takes half the angle: a target of 90 gives h = −0.7854, so x is −0.7071 and w
    // is 0.7071.
    d6->setDrivePosition(pkit::Transform(pkit::Vec3(0, 0, 0), pkit::Quat(std::sin(h), 0, 0, std::cos(h))));
    WakeJointBodies(m_Joint);
}

// ---- the operations of the internal calls -------------------------------------------------------

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampMotor(motor);
    // While the six-degree joint is in use the motor is only stored; switching the motor on
    // rebuilds the joint and applies it.
    if (m_Joint && !IsSixDegree())
        ApplyMotor();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ClampLimits(limits);
    if (!m_Joint)
        return;
    ApplyLimits();
    // Has to follow ApplyLimits, which may just have limited the twist although limits are off;
    // this sets it free again.
    ApplyLimitSwitch();
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint)
        ApplyLimitSwitch();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    m_UseSixDegree = !use && m_UseSpring;
    if (!m_Joint)
        return;
    // Only a spring in use makes the motor switch change the kind: motor on asks for the revolute
    // joint, motor off for the six-degree one. Without a spring, switching off gives use and
    // m_UseSixDegree both false, and the drive flag below is enough.
    if (use != m_UseSixDegree && IsSixDegree() != m_UseSixDegree)
    {
        // A change of kind keeps the frames and the bodies as they are; the new kit joint
        // still needs what the finishing step hands over, or a break would reach no joint.
        if (RebuildKitJoint(true))
            HandOverSettings();
        return;
    }
    if (!IsSixDegree())
    {
        static_cast<pkit::RevoluteJoint*>(m_Joint)->setRevoluteJointFlag(
            pkit::RevoluteJointFlag::eDRIVE_ENABLED, use);
        WakeJointBodies(m_Joint);
    }
}

// ---- building the kit joint ----------------------------------------------------------------------

bool HingeJoint::RebuildKitJoint(bool keepActors)
{
    m_UseSixDegree = m_UseSpring && !m_UseMotor;
    pkit::Physics* physics = GetDynamicsPhysics();
    Rigidbody* own = GetOwnBody();
    // Leaves before the release below, so a kit joint that already exists stays in place when
    // false is returned here.
    if (!physics || !own)
        return false;

    pkit::Transform kept0, kept1;
    pkit::RigidActor *keptActor0 = nullptr, *keptActor1 = nullptr;
    if (m_Joint)
    {
        // Poses and actors must be read before the release. The joint is released directly because
        // ReleaseKitJoint would set m_FramesPending, and FinishCreate would then compute new
        // frames instead of leaving the kept ones.
        kept0 = m_Joint->getLocalPose(pkit::JointActorIndex::eACTOR0);
        kept1 = m_Joint->getLocalPose(pkit::JointActorIndex::eACTOR1);
        m_Joint->getActors(keptActor0, keptActor1);
        m_Joint->release();
        m_Joint = nullptr;
    }
    if (!own->GetActor())
        own->CreateActor(GetGameObject().IsActive());
    Rigidbody* connected = ResolveConnectedBody();
    pkit::RigidActor* actor1 = connected ? connected->GetActor() : nullptr;
    // Without a finishing step to follow, the new kit joint takes the actors that step settled
    // on (the world for a connected body whose GameObject is inactive).
    if (keepActors && keptActor0 == own->GetActor())
        actor1 = keptActor1;
    // Without a kit joint the frames are computed afresh at the next build.
    auto fail = [this]
    {
        m_FramesPending = true;
        return false;
    };
    if (!own->GetActor())
        return fail();

    const pkit::Transform identity;
    if (m_UseSixDegree)
    {
        pkit::D6Joint* d6 = pkit::PxD6JointCreate(*physics, own->GetActor(), identity, actor1, identity);
        if (!d6)
            return fail();
        for (pkit::D6Axis::Enum axis : {pkit::D6Axis::eX, pkit::D6Axis::eY, pkit::D6Axis::eZ,
                                        pkit::D6Axis::eSWING1, pkit::D6Axis::eSWING2})
            d6->setMotion(axis, pkit::D6Motion::eLOCKED);
        d6->setMotion(pkit::D6Axis::eTWIST, m_UseLimits ? pkit::D6Motion::eLIMITED : pkit::D6Motion::eFREE);
        m_Joint = d6;
        // Must be set before the Apply calls below, since they choose their cast by it.
        m_KitSixDegree = true;
    }
    else
    {
        m_Joint = pkit::PxRevoluteJointCreate(*physics, own->GetActor(), identity, actor1, identity);
        if (!m_Joint)
            return fail();
        m_KitSixDegree = false;
    }
    WakeJointBodies(m_Joint);

    ApplyLimitSwitch();
    // ApplyLimits ignores the switch, so calling it with limits off would limit a twist that
    // ApplyLimitSwitch has just set free.
    if (m_UseLimits)
        ApplyLimits();
    if (m_UseSixDegree)
        ApplySpring();
    // With the motor on, m_UseSixDegree is false, so the joint built above is revolute and the
    // cast holds.
    if (m_UseMotor)
    {
        static_cast<pkit::RevoluteJoint*>(m_Joint)->setRevoluteJointFlag(
            pkit::RevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeJointBodies(m_Joint);
    }
    // Sent even while the motor is off, because SetUseMotor later flips only the enable flag and
    // expects velocity and force to be there.
    if (!m_UseSixDegree)
        ApplyMotor();
    // The joint was created with identity frames; this puts back those of the joint it replaces.
    m_Joint->setLocalPose(pkit::JointActorIndex::eACTOR0, kept0);
    m_Joint->setLocalPose(pkit::JointActorIndex::eACTOR1, kept1);
    WakeJointBodies(m_Joint);
    return true;
}

void HingeJoint::CreateKitJoint()
{
    // The 0 says that the own body sits in actor slot 0, as in both creation calls above.
    if (RebuildKitJoint(false))
        FinishCreate(0);
}

void HingeJoint::UpdateFrames(int parts)
{
    // Without a kit joint nothing is lost: the settings are stored, and ReleaseKitJoint has marked
    // the frames for computing at the next build.
    if (IsActiveWithTransform() && m_Joint)
        SetupFrames(parts);
}
