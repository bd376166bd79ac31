/*
 * Carries what the joint kinds share: the stored settings, the life of the kit joint and the two
 * local frames that place it on its bodies. A derived kind makes m_Joint in CreateKitJoint and
 * then calls FinishCreate, which hands over the settings, settles the two actors and writes the
 * frames where needed. m_FramesPending links a release to the next creation, so that frames are
 * computed afresh after a release but survive a plain rebuild. m_OwnIndex records which actor slot
 * holds the own body and must be right before SetupFrames runs.
 */
#include "Runtime/Physics/Joint.h"

#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Renderers/Renderer.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Joint, Component)

namespace
{
float KitBreakLimit(float value)
{
    // Only positive infinity is replaced; other values pass through unchanged.
    return value == std::numeric_limits<float>::infinity() ? Joint::kKitUnbreakable : value;
}

/// The rotation whose matrix has the columns a, n and a × n.
pkit::Quat FrameRotation(const Vector3f& a, const Vector3f& n)
{
    // Turns the kit's X axis onto the joint axis. The result is a rotation only if a and n are
    // perpendicular unit vectors, which ComputeWorldFrame arranges; a = (1, 0, 0) with n = (0, 1,
    // 0) gives the identity.
    Matrix3x3f m;
    m.SetColumn(0, a);
    m.SetColumn(1, n);
    m.SetColumn(2, Cross(a, n));
    return ToKit(RotationMatrixToQuaternion(m));
}

/// One frame written into a kit pose: position and/or rotation, as parts names them, in the
/// space of the Transform (or world space without one).
void WriteFrame(pkit::Transform& pose, int parts, const Transform* space, const Vector3f& anchor,
                const Vector3f& axis, const Vector3f& normal)
{
    // The offset is only rotated into the body's space, not divided by its scale, so it keeps
    // world units. An unrotated body at (5, 0, 0) with scale 2 and an anchor at (7, 0, 0) gets (2,
    // 0, 0), not (1, 0, 0).
    if (parts & Joint::kFrameAnchors)
        pose.p = ToKit(space ? space->InverseTransformDirection(anchor - space->GetPosition()) : anchor);
    if (parts & Joint::kFrameAxes)
        pose.q = space ? FrameRotation(space->InverseTransformDirection(axis),
                                       space->InverseTransformDirection(normal))
                       : FrameRotation(axis, normal);
}
} // namespace

void WakeKitActor(pkit::RigidActor* actor)
{
    // Waking applies only to a dynamic, non-kinematic actor that is already in a scene; anything
    // else, null included, is passed over.
    if (actor && actor->isDynamic() && !actor->isKinematic() && actor->getScene())
        static_cast<pkit::RigidDynamic*>(actor)->wakeUp();
}


Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

Joint::~Joint()
{
    // Normally released by CleanupBeforeDestroy; a joint freed without it must not leave a
    // kit joint whose owner points here.
    if (m_Joint)
        m_Joint->release();
}

// ---- object operations -------------------------------------------------------------------------

void Joint::CleanupBeforeDestroy()
{
    ReleaseKitJoint();
    Super::CleanupBeforeDestroy();
}

void Joint::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Also runs for a joint that already has its kit joint; CreateKitJoint then replaces it, which
    // brings newly loaded settings into force.
    if (IsActiveWithTransform())
        CreateKitJoint();
    else
        ReleaseKitJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    // A joint cannot hold a body to itself, so loaded data that says so loses its connection and
    // the joint is tied to the world. SetConnectedBody refuses the same case.
    if (Rigidbody* own = GetOwnBody(); own && ResolveConnectedBody() == own)
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    // IsAttached() is tested first because the bounds are looked up through the GameObject.
    // Without one, or without renderer bounds, the anchor falls back to the origin.
    if (IsAttached() && GetRendererWorldAABB(GetGameObject(), bounds))
        m_Anchor = Vector3f(0, bounds.m_Center.y + bounds.m_Extent.y, 0);
    else
        m_Anchor = Vector3f(0, 0, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

void Joint::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Also marks the frames as pending, so a later activation measures them from where the bodies
    // stand then.
    ReleaseKitJoint();
}

// ---- settings -------------------------------------------------------------------------------------

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(kFrameAxes);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kFrameAnchors);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    // While auto-configure is on and a kit joint exists, this update computes m_ConnectedAnchor
    // anew and the value just stored is replaced.
    UpdateFrames(kFrameAnchors);
}

void Joint::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    UpdateFrames(kFrameBoth);
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (m_Joint)
        m_Joint->setConstraintFlag(pkit::ConstraintFlag::eCOLLISION_ENABLED, enable);
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (!m_Joint)
        return;
    // The kit's flag has the opposite sense, hence the negation. HandOverSettings calls this
    // method with the stored value to bring a new kit joint into line.
    m_Joint->setConstraintFlag(pkit::ConstraintFlag::eDISABLE_PREPROCESSING, !enable);
    m_Joint->setMinResponseThreshold(enable ? 0.0f : 1e-8f);
}

void Joint::GetConstraintForce(Vector3f& force, Vector3f& torque) const
{
    pkit::Vec3 linear, angular;
    m_Joint->getForce(linear, angular);
    force = FromKit(linear);
    torque = FromKit(angular);
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (body != m_ConnectedBody)
    {
        Rigidbody* own = GetOwnBody();
        if (own && static_cast<Rigidbody*>(body) == own)
            LogMessage("It is illegal for a joint to connect a rigid body to itself.", 0, "", 356, kError, 0);
        else
            m_ConnectedBody = body;
    }
    // Reached also when the body is unchanged or was refused; an active joint is rebuilt in those
    // cases too, with the connection it already had.
    if (IsActiveWithTransform())
        CreateKitJoint();
}

// ---- the kit joint's life -------------------------------------------------------------------------

Rigidbody* Joint::GetOwnBody() const
{
    if (!IsAttached())
        return nullptr;
    return static_cast<Rigidbody*>(GetGameObject().FindComponentOfExactClass(ClassID(Rigidbody)));
}

Rigidbody* Joint::ResolveConnectedBody() const
{
    return m_ConnectedBody;
}

const Transform* Joint::ConnectedSpace() const
{
    Rigidbody* connected = ResolveConnectedBody();
    // A null result means world space, and it covers a missing body, an unattached one and one
    // whose GameObject is inactive. FinishCreate picks the connected actor by this same test, so
    // the actor and the space of its frame agree.
    if (!connected || !connected->IsAttached() || !connected->GetGameObject().IsActive())
        return nullptr;
    return connected->GetGameObject().GetTransformPtr();
}

bool Joint::IsActiveWithTransform() const
{
    // The frame calculations use the GameObject and its Transform without testing them, so callers
    // check this first.
    return IsAttached() && GetGameObject().IsActive() && GetGameObject().GetTransformPtr();
}

void Joint::ReleaseKitJoint()
{
    if (!m_Joint)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    // The local poses went with the kit joint, so the next FinishCreate has to compute them again.
    m_FramesPending = true;
    // A sleeping body would not notice that its joint is gone and could stay hanging in place, so
    // both ends are woken.
    if (Rigidbody* connected = ResolveConnectedBody())
        WakeKitActor(connected->GetActor());
    if (Rigidbody* own = GetOwnBody())
        WakeKitActor(own->GetActor());
}

void Joint::HandOverSettings()
{
    // Needs m_Joint. It is separate from FinishCreate so that a rebuild which keeps its actors and
    // frames can pass on just these settings; userData leads from the kit joint back to this
    // component.
    m_Joint->setBreakForce(KitBreakLimit(m_BreakForce), KitBreakLimit(m_BreakTorque));
    m_Joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_Joint->setConstraintFlag(pkit::ConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_Joint->setConstraintFlag(pkit::ConstraintFlag::eVISUALIZATION,
                               manager && manager->GetJointVisualization());
}

void Joint::FinishCreate(int ownIndex)
{
    // Stored first because SetupFrames below uses it to tell the two slots apart.
    m_OwnIndex = ownIndex;
    HandOverSettings();

    pkit::RigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    bool ownChanged = false;
    if (Rigidbody* own = GetOwnBody())
    {
        // The frames are computed from the Transforms, so the body must stand where its Transform
        // is. The actor may also differ from the one the kit joint was made with, hence the
        // comparison that follows.
        own->CreateActor(true);
        own->TeleportToTransform();
        if (actors[ownIndex] != own->GetActor())
        {
            actors[ownIndex] = own->GetActor();
            ownChanged = true;
        }
    }
    pkit::RigidActor* connectedActor = nullptr;
    Rigidbody* connected = ResolveConnectedBody();
    if (ConnectedSpace())
    {
        connected->CreateActor(true);
        connected->TeleportToTransform();
        connectedActor = connected->GetActor();
    }
    // A connected body that is inactive leaves connectedActor null, so a kit joint built with that
    // body's actor is moved over to the world here.
    const bool connectedChanged = actors[1 - ownIndex] != connectedActor;
    actors[1 - ownIndex] = connectedActor;
    if (connectedChanged || ownChanged)
    {
        // The new actors go in before the frames, since each local pose is relative to the actor
        // in its slot.
        m_Joint->setActors(actors[0], actors[1]);
        SetupFrames(kFrameBoth);
    }
    // If the actors are unchanged and nothing is pending, the existing poses stay. Writing them
    // anyway would make the bodies' present position the new zero of a hinge's angle.
    if (m_FramesPending)
    {
        SetupFrames(kFrameBoth);
        m_FramesPending = false;
    }
}

// ---- frames ------------------------------------------------------------------------------------------

void Joint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = GetGameObject().GetTransform();
    // An axis shorter than about 0.0032 has no dependable direction and becomes X: (0.003, 0, 0)
    // has the square 0.000009 and is replaced, while (0, 0.01, 0) has 0.0001 and is kept.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    anchor = transform.TransformPoint(m_Anchor);
    // Axis (1, 0, 0) and anchor (0, 1, 0) give (0, 0, 1). An anchor at the origin or on the axis
    // gives a zero vector, and the normal is then whatever OrthoNormalize makes of it.
    normal = Cross(axis, m_Anchor);
    OrthoNormalize(axis, normal);
    axis = transform.TransformDirection(axis);
    normal = transform.TransformDirection(normal);
}

Vector3f Joint::ComputeConnectedAnchor(bool autoConfigure)
{
    // The result is in world space in each case, but m_ConnectedAnchor is kept in the connected
    // body's space, or in world space without one. Auto-configuring overwrites the field so that
    // both anchors meet at the own anchor's present place.
    const Transform* space = ConnectedSpace();
    if (autoConfigure)
    {
        const Vector3f world = GetGameObject().GetTransform().TransformPoint(m_Anchor);
        if (!space)
            return m_ConnectedAnchor = world;
        m_ConnectedAnchor = space->InverseTransformPoint(world);
    }
    return space ? space->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::SetupFrames(int parts)
{
    Vector3f anchor, axis, normal;
    // Both poses are built from this one world axis and normal, so the frames line up at the
    // moment they are written and the joint's angle counts from there.
    ComputeWorldFrame(anchor, axis, normal);
    const Vector3f connectedAnchor = ComputeConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const Transform& own = GetGameObject().GetTransform();
    const Transform* other = ConnectedSpace();

    // A joint with swapped bodies writes the own frame as pose 1 and the other as pose 0.
    const auto ownSlot = pkit::JointActorIndex::Enum(m_OwnIndex);
    const auto otherSlot = pkit::JointActorIndex::Enum(1 - m_OwnIndex);
    // Each pose is read back before it is changed, because WriteFrame touches only the parts asked
    // for and the rest must keep its value.
    pkit::Transform ownPose = m_Joint->getLocalPose(ownSlot);
    WriteFrame(ownPose, parts, &own, anchor, axis, normal);
    m_Joint->setLocalPose(ownSlot, ownPose);
    pkit::Transform otherPose = m_Joint->getLocalPose(otherSlot);
    WriteFrame(otherPose, parts, other, connectedAnchor, axis, normal);
    m_Joint->setLocalPose(otherSlot, otherPose);
}
