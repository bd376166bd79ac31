/*
 * Applies the stored settings of a six-degree joint to the kit. CheckConsistency brings the fields
 * into range; CreateKitJoint makes the kit joint, or keeps the one there is, and then runs
 * ApplySettings and the finishing step. ApplySettings works from the fields alone and hands over
 * motions, limits, drives, targets and projection together, so a single changed field needs no
 * special path. Changes to the axes go through UpdateFrames instead.
 */
#include "Runtime/Physics/ConfigurableJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, Joint)
ORVEX_IMPLEMENT_SERIALIZE_WITH(ConfigurableJoint)

namespace
{
constexpr float kHalfTurn = 3.1415927f; // π
constexpr float M = ConfigurableJoint::kClampLimit;

/// NaN becomes lo: a stored value that is not a number must not reach the kit.
float ClampSetting(float value, float lo, float hi)
{
    // Any comparison with NaN is false, which sends it to lo; infinities end at lo or hi like
    // other values out of range.
    return value >= lo ? std::min(value, hi) : lo;
}

/// 0 stays 0 (it locks); any other value is held to [lo, hi], NaN included.
float NonZeroLimit(float value, float lo, float hi)
{
    return value == 0 ? 0 : ClampSetting(value, lo, hi);
}

// For the Y and Z angles, in degrees: 0 stays 0, 1 and any negative value become 3, and 200
// becomes 177. The X limits may be negative, so CheckConsistency treats them separately.
SoftJointLimit ClampAngularLimit(SoftJointLimit limit)
{
    limit.limit = NonZeroLimit(limit.limit, 3, 177);
    limit.bounciness = ClampSetting(limit.bounciness, 0, 1);
    limit.contactDistance = ClampSetting(limit.contactDistance, 0, M);
    return limit;
}

JointDrive ClampDrive(JointDrive drive)
{
    drive.positionSpring = ClampSetting(drive.positionSpring, 0, M);
    drive.positionDamper = ClampSetting(drive.positionDamper, 0, M);
    // The default force is the largest finite float, so it comes out one step lower, as M.
    drive.maximumForce = ClampSetting(drive.maximumForce, 0, M);
    return drive;
}

/// Each component to [−M, M]; NaN becomes M.
Vector3f ClampTarget(Vector3f v)
{
    // ClampSetting alone would turn NaN into −M, hence the separate test.
    for (int i = 0; i < 3; ++i)
        v[i] = std::isnan(v[i]) ? M : ClampSetting(v[i], -M, M);
    return v;
}

pkit::D6JointDrive KitDrive(const JointDrive& drive)
{
    return pkit::D6JointDrive(drive.positionSpring, drive.positionDamper, drive.maximumForce, 0);
}
} // namespace

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

float ConfigurableJoint::ToRadians(float degrees)
{
    // 180 gives 0.5 · 2 · π = π, and 90 gives about 1.5708.
    return degrees / 360.0f * 2.0f * kHalfTurn;
}

// Used by both CheckConsistency and SetLinearLimit, so both follow one rule. 0 is kept because
// ApplySettings reads it as a lock; 0.0005 and any negative value become 0.001.
SoftJointLimit ConfigurableJoint::ClampLinearLimit(SoftJointLimit limit)
{
    limit.limit = NonZeroLimit(limit.limit, 0.001f, M);
    limit.bounciness = ClampSetting(limit.bounciness, 0, 1);
    limit.contactDistance = ClampSetting(limit.contactDistance, 0, M);
    return limit;
}

SoftJointLimitSpring ConfigurableJoint::ClampSpring(SoftJointLimitSpring spring)
{
    spring.spring = ClampSetting(spring.spring, 0, M);
    spring.damper = ClampSetting(spring.damper, 0, M);
    return spring;
}

// Repeats the defaults of the member initialisers in the class, so a changed default has to be
// changed in both places. The assignments here do not reach an existing kit joint; that takes a
// run of ApplySettings.
void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_XMotion = m_YMotion = m_ZMotion = 2;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = 2;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LinearLimit = ClampLinearLimit(m_LinearLimit);

    SoftJointLimit low = m_LowAngularXLimit, high = m_HighAngularXLimit;
    // Both ends are clamped and then sorted: low 50 and high −200 become −177 and 50. That keeps
    // the range computed in ApplySettings from being negative. Only the angles trade places;
    // bounciness and contactDistance stay with their own record.
    const float a = ClampSetting(low.limit, -177, 177), b = ClampSetting(high.limit, -177, 177);
    low.limit = std::min(a, b);
    high.limit = std::max(a, b);
    for (SoftJointLimit* limit : {&low, &high})
    {
        limit->bounciness = ClampSetting(limit->bounciness, 0, 1);
        limit->contactDistance = ClampSetting(limit->contactDistance, 0, M);
    }
    m_LowAngularXLimit = low;
    m_HighAngularXLimit = high;

    m_AngularYLimit = ClampAngularLimit(m_AngularYLimit);
    m_AngularZLimit = ClampAngularLimit(m_AngularZLimit);
    for (SoftJointLimitSpring* spring : {&m_LinearLimitSpring, &m_AngularXLimitSpring, &m_AngularYZLimitSpring})
        *spring = ClampSpring(*spring);
    for (JointDrive* drive : {&m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularXDrive, &m_AngularYZDrive, &m_SlerpDrive})
        *drive = ClampDrive(*drive);
    m_ProjectionDistance = ClampSetting(m_ProjectionDistance, 0, M);
    m_ProjectionAngle = ClampSetting(m_ProjectionAngle, 0, 180);
    m_TargetPosition = ClampTarget(m_TargetPosition);
    m_TargetVelocity = ClampTarget(m_TargetVelocity);
    m_TargetAngularVelocity = ClampTarget(m_TargetAngularVelocity);
    // One component that is not finite spoils the whole rotation, so it is replaced by the
    // identity and not mended piece by piece.
    const Quaternionf& q = m_TargetRotation;
    if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)))
        m_TargetRotation = Quaternionf(0, 0, 0, 1);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool world)
{
    m_ConfiguredInWorldSpace = world;
    // The flag changes how the axes are read but not the anchor, so the axes are the only part to
    // set again.
    UpdateFrames(kFrameAxes);
}

void ConfigurableJoint::SetSwapBodies(bool swap)
{
    m_SwapBodies = swap;
    // CreateKitJoint keeps an existing kit joint and passes the new flag to FinishCreate. While
    // the object is inactive the flag is only stored.
    if (IsActiveWithTransform())
        CreateKitJoint();
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    UpdateFrames(kFrameAxes);
}

void ConfigurableJoint::UpdateFrames(int parts)
{
    // Without a kit joint there are no frames to set; the changed fields simply stay stored.
    if (IsActiveWithTransform() && m_Joint)
        SetupFrames(parts);
}

void ConfigurableJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = GetGameObject().GetTransform();
    // An axis shorter than about 0.0032 has no usable direction and is replaced by X: (0, 0.003,
    // 0) has a squared length of 9e-6, below 1e-5.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    normal = m_SecondaryAxis;
    // The secondary axis need not be exactly perpendicular to the main one; this step makes it so
    // before either is turned into world space.
    OrthoNormalize(axis, normal);
    // The anchor is local to the Transform in both modes; the world-space setting concerns the
    // axes alone.
    anchor = transform.TransformPoint(m_Anchor);
    if (m_ConfiguredInWorldSpace)
        return;
    axis = transform.TransformDirection(axis);
    normal = transform.TransformDirection(normal);
}

void ConfigurableJoint::ApplySettings()
{
    using pkit::D6Axis;
    using pkit::D6Motion;
    // Needs a non-null m_Joint, and the cast relies on CreateKitJoint having made it as a D6
    // joint.
    auto* d6 = static_cast<pkit::D6Joint*>(m_Joint);
    auto motion = [](int value) { return D6Motion::Enum(value); };
    // Motions go first because the limit steps below may replace them with a lock. Setting them
    // again on each run also releases such a lock once its limit is no longer zero.
    d6->setMotion(D6Axis::eX, motion(m_XMotion));
    d6->setMotion(D6Axis::eY, motion(m_YMotion));
    d6->setMotion(D6Axis::eZ, motion(m_ZMotion));
    // The joint's X rotation is the kit's twist; Y and Z are its two swings.
    d6->setMotion(D6Axis::eSWING1, motion(m_AngularYMotion));
    d6->setMotion(D6Axis::eSWING2, motion(m_AngularZMotion));
    d6->setMotion(D6Axis::eTWIST, motion(m_AngularXMotion));

    // Linear: a zero limit locks the limited axes.
    if (m_LinearLimit.limit == 0)
    {
        const D6Axis::Enum axes[] = {D6Axis::eX, D6Axis::eY, D6Axis::eZ};
        const int32_t motions[] = {m_XMotion, m_YMotion, m_ZMotion};
        for (int i = 0; i < 3; ++i)
            if (motions[i] == D6Motion::eLIMITED)
                d6->setMotion(axes[i], D6Motion::eLOCKED);
    }
    else
    {
        pkit::JointLinearLimit linear;
        linear.value = m_LinearLimit.limit;
        linear.restitution = m_LinearLimit.bounciness;
        linear.bounceThreshold = 0;
        linear.stiffness = m_LinearLimitSpring.spring;
        linear.damping = m_LinearLimitSpring.damper;
        // With bounce the distance is tiny. Without it 0.2 is the least: a stored 0.5 is used as
        // it is, while 0.05 is raised to 0.2.
        linear.contactDistance =
            m_LinearLimit.bounciness > 0
                ? 1e-5f
                : std::max(0.2f, m_LinearLimit.contactDistance > 0 ? m_LinearLimit.contactDistance : 0.01f);
        d6->setLinearLimit(linear);
    }

    // Swing: a zero limit is a quarter turn, and locks a limited axis.
    const float y = m_AngularYLimit.limit != 0 ? ToRadians(m_AngularYLimit.limit) : kHalfTurn / 2;
    const float z = m_AngularZLimit.limit != 0 ? ToRadians(m_AngularZLimit.limit) : kHalfTurn / 2;
    // The quarter turn gives the cone a non-zero angle even for an axis that is free or about to
    // be locked. Both swings share one set of bounce and contact values, taken from the Y limit.
    pkit::JointLimitCone cone(y, z);
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    // The stored distance is in degrees: 20 gives about 0.349 radians, while 10 gives about 0.175
    // and is raised to 0.2.
    cone.contactDistance = m_AngularYLimit.bounciness > 0
                               ? 1e-5f
                               : std::max(0.2f, m_AngularYLimit.contactDistance > 0
                                                    ? ToRadians(m_AngularYLimit.contactDistance)
                                                    : std::min(0.1f, 0.49f * std::min(y, z)));
    d6->setSwingLimit(cone);
    if (m_AngularYLimit.limit == 0 && m_AngularYMotion == D6Motion::eLIMITED)
        d6->setMotion(D6Axis::eSWING1, D6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0 && m_AngularZMotion == D6Motion::eLIMITED)
        d6->setMotion(D6Axis::eSWING2, D6Motion::eLOCKED);

    // Twist: equal limits lock a limited axis.
    pkit::JointAngularLimitPair twist(ToRadians(m_LowAngularXLimit.limit), ToRadians(m_HighAngularXLimit.limit));
    const float range = twist.upper - twist.lower;
    // Bounce and contact distance come from the low record; the high one supplies only its angle.
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    twist.contactDistance = m_LowAngularXLimit.bounciness > 0
                                ? 1e-5f
                                : std::max(0.2f, m_LowAngularXLimit.contactDistance > 0
                                                     ? ClampSetting(ToRadians(m_LowAngularXLimit.contactDistance), 0, range)
                                                     : std::min(0.1f, 0.49f * range));
    d6->setTwistLimit(twist);
    // With both angles at their default of 0, a limited twist is therefore locked.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_AngularXMotion == D6Motion::eLIMITED)
        d6->setMotion(D6Axis::eTWIST, D6Motion::eLOCKED);

    d6->setDrive(pkit::D6Drive::eX, KitDrive(m_XDrive));
    d6->setDrive(pkit::D6Drive::eY, KitDrive(m_YDrive));
    d6->setDrive(pkit::D6Drive::eZ, KitDrive(m_ZDrive));
    // The mode decides which rotation drives are handed over: the single slerp drive, or the twist
    // and swing pair.
    if (m_RotationDriveMode != 0)
        d6->setDrive(pkit::D6Drive::eSLERP, KitDrive(m_SlerpDrive));
    else
    {
        d6->setDrive(pkit::D6Drive::eTWIST, KitDrive(m_AngularXDrive));
        d6->setDrive(pkit::D6Drive::eSWING, KitDrive(m_AngularYZDrive));
    }
    d6->setDrivePosition(pkit::Transform(ToKit(m_TargetPosition), ToKit(m_TargetRotation)));
    d6->setDriveVelocity(ToKit(m_TargetVelocity), ToKit(m_TargetAngularVelocity));
    // Both tolerances are set in every mode, but only mode 1 turns projection on.
    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(m_ProjectionAngle * kHalfTurn / 180);
    d6->setConstraintFlag(pkit::ConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

void ConfigurableJoint::CreateKitJoint()
{
    pkit::Physics* physics = GetDynamicsPhysics();
    Rigidbody* own = GetOwnBody();
    if (!physics || !own)
        return;
    // An existing kit joint is kept, so a repeated call only applies the settings and the
    // finishing step again.
    if (!m_Joint)
    {
        // The body may not have its actor yet. It is made here on demand, and if there is still
        // none, no joint is created.
        if (!own->GetActor())
            own->CreateActor(GetGameObject().IsActive());
        if (!own->GetActor())
            return;
        Rigidbody* connected = ResolveConnectedBody();
        pkit::RigidActor* other = connected ? connected->GetActor() : nullptr;
        const pkit::Transform identity;
        // With swapped bodies the finishing step exchanges the two actors.
        m_Joint = pkit::PxD6JointCreate(*physics, own->GetActor(), identity, other, identity);
        // The steps below work on m_Joint, so a failed creation has to leave here, with the frames
        // marked as pending.
        if (!m_Joint)
        {
            m_FramesPending = true;
            return;
        }
    }
    ApplySettings();
    FinishCreate(m_SwapBodies ? 1 : 0);
}

void InitializeClass_ConfigurableJoint() {}
void CleanupClass_ConfigurableJoint() {}
