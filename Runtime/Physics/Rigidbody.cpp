/*
 * Owns a kit dynamic actor for a GameObject and keeps it in agreement with the serialized settings
 * and the Transform. The fields are the lasting state: setters write them first and then the actor
 * if there is one, so CreateActor can build a replacement at any time. Moving in or out of the
 * scene replaces the actor, and ReleaseActor detaches its colliders first. Transform changes flow
 * in through TransformChanged, scripted moves through MovePose. Changes to mass, constraints or
 * kind of body end in UpdateMassDistribution, which reapplies the constraints to a body that is
 * not kinematic.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/AnimatorMoveBuiltin.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Rigidbody, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Rigidbody)

namespace
{
constexpr float kFloatEpsilon = 0.00000011920929f;

pkit::Transform WorldPose(const Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    return pkit::Transform(ToKit(position), ToKit(rotation));
}

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

/// Components on the frozen axes of the three bits starting at firstBit become 0.
Vector3f WithoutFrozen(Vector3f v, int constraints, int firstBit)
{
    // The three axis bits are consecutive, so shifting the first by 0, 1 and 2 tests X, Y and Z.
    for (int i = 0; i < 3; ++i)
        if (constraints & (firstBit << i))
            v[i] = 0;
    return v;
}

/// The colliders whose shapes sit on the actor.
void CollectColliders(const pkit::RigidActor& actor, dynamic_array<Collider*>& out)
{
    // Shapes without user data have no Collider behind them and are passed over.
    for (pkit::Shape* shape : actor.shapes())
        if (shape->userData)
            out.push_back(static_cast<Collider*>(shape->userData));
}
} // namespace

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    // The manager's list holds this record itself, so it needs the way back to its body.
    m_InterpolationInfo.body = this;
}

Rigidbody::~Rigidbody()
{
    // Normally gone with CleanupBeforeDestroy; an object freed without it must not leave an
    // actor whose user data points here.
    if (m_Actor)
        ReleaseActor(false);
}

// ---- the actor ----------------------------------------------------------------------------

void Rigidbody::CreateActor(bool inScene)
{
    // An actor in the wanted state is kept. A change of scene state always goes through a new
    // actor, so callers may call this freely.
    if (m_Actor && m_InScene == inScene)
        return;
    pkit::Physics* physics = GetDynamicsPhysics();
    if (!physics)
        return;
    pkit::RigidDynamic* actor = physics->createRigidDynamic(pkit::Transform());
    if (!actor)
        return;
    const PhysicsManager* manager = Manager();
    actor->setSolverIterationCounts(uint32_t(manager ? manager->GetSolverIterationCount() : 6), 1);
    actor->setSleepThreshold(manager ? manager->GetSleepThreshold() : 0.005f);
    actor->userData = this;

    if (pkit::RigidDynamic* old = m_Actor)
    {
        // Everything the fields do not hold is read off the old actor now, since ReleaseActor
        // frees it.
        const pkit::Transform massFrame = old->getCMassLocalPose();
        const pkit::Vec3 inertia = old->getMassSpaceInertiaTensor();
        const Vector3f velocity = FromKit(old->getLinearVelocity());
        const Vector3f angularVelocity = FromKit(old->getAngularVelocity());
        uint32_t positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        // Releases and rebuilds the colliders while m_Actor is null. The new actor is stored only
        // afterwards, because ReleaseActor works on m_Actor and would otherwise free the wrong
        // one.
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = inScene;
        // A tensor set by hand belongs to the rotation of its mass frame, so both are carried over
        // together. An automatic one is left to ApplySettingsToActor, whose SetMass call derives
        // it again.
        if (!m_InertiaTensorAutomatic)
        {
            actor->setCMassLocalPose(pkit::Transform(actor->getCMassLocalPose().p, massFrame.q));
            actor->setMassSpaceInertiaTensor(inertia);
        }
        if (!m_CenterOfMassAutomatic)
            actor->setCMassLocalPose(pkit::Transform(massFrame.p, actor->getCMassLocalPose().q));
        // Goes through the setters, so components on frozen axes are dropped on the way to the new
        // actor.
        SetVelocity(velocity);
        SetAngularVelocity(angularVelocity);
        actor->setSolverIterationCounts(positionIterations, 1);
        actor->setSleepThreshold(sleepThreshold);
        ApplySettingsToActor();
    }
    else
    {
        // A first actor has no earlier state to carry over, so it starts from the fields and a
        // unit inertia tensor.
        m_Actor = actor;
        m_InScene = inScene;
        actor->setMassSpaceInertiaTensor(pkit::Vec3(1, 1, 1));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(pkit::ActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    if (inScene)
    {
        if (pkit::Scene* scene = GetDynamicsScene())
            scene->addActor(*actor);
        // The shapes' filter words depend on which messages the GameObject listens for, so they
        // are refreshed for the new actor.
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    }
    UpdateInterpolationInfo();
}

void Rigidbody::ReleaseActor(bool reattach)
{
    if (m_Actor)
    {
        // The colliders are copied out first, because Cleanup works on the very shapes that would
        // be iterated.
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        CollectColliders(*m_Actor, colliders);
        for (Collider* collider : colliders)
            collider->Cleanup();
        if (pkit::Scene* scene = m_Actor->getScene())
            scene->removeActor(*m_Actor);
        m_Actor->release();
        m_Actor = nullptr;
        if (reattach)
            for (Collider* collider : colliders)
                collider->CreateIgnoring(this);
    }
    // Runs even without an actor, so the manager's lists never keep a node of a body that has been
    // released.
    m_InterpolationInfo.node.RemoveFromList();
    // The applied values record what the attached shapes were built with. Rebuilt colliders start
    // from the current settings, so marking them as applied saves the setters a second rebuild.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthNode.RemoveFromList();
}

void Rigidbody::ApplySettingsToActor()
{
    // The kind of body is settled first, because SetMass leads to UpdateMassDistribution, which
    // takes a different branch for a kinematic actor.
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
    // Skipped when nothing is frozen, since ApplyConstraints would then have no axis to act on.
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::RecreateAttachedColliders()
{
    if (!m_Actor)
        return;
    // Works from a copy, since ReCreate replaces the shapes that the actor's list refers to.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectColliders(*m_Actor, colliders);
    for (Collider* collider : colliders)
        collider->ReCreate();
}

// ---- object operations ---------------------------------------------------------------------

void Rigidbody::CleanupBeforeDestroy()
{
    ReleaseActor(false);
    Super::CleanupBeforeDestroy();
}

void Rigidbody::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (!IsAttached() || !GetGameObject().GetTransformPtr()) // a damaged file's GameObject
        return;
    const bool active = GetGameObject().IsActive();
    CreateActor(active);
    if (!m_Actor)
        return;
    // Settings are pushed only when bit 0x1 is clear. Otherwise the actor keeps what CreateActor
    // gave it or what it already had.
    if ((awakeMode & 0x1) == 0)
        ApplySettingsToActor();
    // CreateActor returns early for an actor that already fits, so a loaded change of
    // m_Interpolate has to be picked up here.
    UpdateInterpolationInfo();
    if (active)
        TeleportToTransform();
    if (!m_IsKinematic)
        m_DrivenByTransform = false;
    // On activation the colliders of the whole hierarchy below, not just those on this object, are
    // told to rebuild now that the body has its actor.
    if (awakeMode & kActivateAwakeFromLoad)
    {
        MessageData data;
        GetGameObject().GetTransform().BroadcastMessageToHierarchy(kForceRecreateCollider, data);
    }
    UpdateSortingDepth();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, is also replaced
    // by the minimum.
    if (!(m_Mass >= kMinMass))
        m_Mass = kMinMass;
}

void Rigidbody::Reset()
{
    Super::Reset();
    // Without an actor the defaults go straight into the fields; with one they go through the
    // setters, so the actor follows.
    if (!m_Actor)
    {
        m_Mass = 1;
        m_Drag = 0;
        m_AngularDrag = 0.05f;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Interpolate = kNoInterpolation;
        m_DetectCollisions = true;
        return;
    }
    SetMass(1);
    SetAngularDrag(0.05f);
    SetDrag(0);
    SetConstraints(0);
    SetIsKinematic(false);
    // Comes after the switch to non-kinematic, because WakeUp ignores kinematic bodies.
    WakeUp();
    SetUseGravity(true);
    SetCollisionDetectionMode(0);
    SetInterpolation(kNoInterpolation);
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (!m_Actor)
        return;
    if (mask & 0x200)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RearmTriggerStayForRigidbody(*this);
    const uint32_t request = ColliderReportRequest(mask);
    for (pkit::Shape* shape : m_Actor->shapes())
    {
        // The low eight bits are kept and the rest is replaced by the new request. A word of 0x305
        // with request 0x400 becomes 0x405; without the mask, old request bits would pile up.
        pkit::FilterData data = shape->getSimulationFilterData();
        data.word0 = (data.word0 & 0xFF) | request;
        shape->setSimulationFilterData(data);
    }
}

void Rigidbody::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Trigger pairs are dropped before CreateActor(false) releases the colliders, while the body's
    // shapes are still attached.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfRigidbody(*this);
    if (deactivateMode != 2)
        CreateActor(false);
    // CreateActor may have been skipped or returned early, so the depth node is unlinked here as
    // well.
    m_DepthNode.RemoveFromList();
}

// ---- following the Transform ----------------------------------------------------------------

pkit::Transform Rigidbody::KinematicTargetOrPose() const
{
    // Needs an actor. A pending target outranks the current pose, so a second change made before
    // the step builds on the first instead of undoing it.
    pkit::Transform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    return target;
}

void Rigidbody::TransformChanged(int changeBits)
{
    if (!m_Actor)
        return;
    const bool kinematic = m_Actor->isKinematic();
    const PhysicsManager* manager = Manager();
    // While the manager writes poses back, an awake body's own write echoes here.
    if (!kinematic && !m_Actor->isSleeping() && manager && !manager->GetColliderTransformMessagesEnabled())
        return;
    const bool position = (changeBits & kPositionChanged) != 0, rotation = (changeBits & kRotationChanged) != 0;
    // A scale change rereads position and rotation together, even if their own bits are clear.
    const bool whole = (position && rotation) || (changeBits & kScaleChanged) != 0;
    if (!whole && !position && !rotation)
        return;
    const Transform& transform = GetGameObject().GetTransform();
    // Read before the pose is written below, because the fallback inside is the actor's current
    // pose.
    const pkit::Transform target = kinematic ? KinematicTargetOrPose() : pkit::Transform();
    pkit::Transform pose = m_Actor->getGlobalPose();
    if (whole)
        pose = WorldPose(transform);
    else if (rotation)
        pose.q = ToKit(transform.GetRotation());
    else
        pose.p = ToKit(transform.GetPosition());

    if (!kinematic)
    {
        m_Actor->setGlobalPose(pose);
        m_InterpolationInfo.skip = true;
        return;
    }
    // An animated change does not set the pose outright. The body gets only a kinematic target, so
    // the step carries it there as motion.
    if ((changeBits & kAnimatedChanged) == 0)
        m_Actor->setGlobalPose(pose);
    // The half that did not change comes from the earlier target, not from the actor's pose, so a
    // position change keeps a rotation that is still pending.
    if (m_InScene)
        m_Actor->setKinematicTarget(whole ? pose : rotation ? pkit::Transform(target.p, pose.q) : pkit::Transform(pose.p, target.q));
    m_DrivenByTransform = true;
}

void Rigidbody::TeleportToTransform()
{
    if (!m_Actor)
        return;
    // Sets the pose itself and, for a kinematic body in the scene, the target too; a target left
    // from before would otherwise pull the body back.
    const pkit::Transform pose = WorldPose(GetGameObject().GetTransform());
    if (m_Actor->isKinematic())
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_DrivenByTransform = true;
    }
    m_Actor->setGlobalPose(pose);
}

void Rigidbody::UpdateSortingDepth()
{
    // Unlinked first, so a changed depth moves the body to its new place and a body outside the
    // scene stays unlisted.
    m_DepthNode.RemoveFromList();
    if (PhysicsManager* manager = Manager(); manager && IsInScene())
        manager->SetRigidbodyDepth(GetGameObject().GetTransform().GetDepth(), *this);
}

void Rigidbody::UpdateInterpolationInfo()
{
    PhysicsManager* manager = Manager();
    if (m_Interpolate == kNoInterpolation || !IsInScene() || !manager)
    {
        m_InterpolationInfo.node.RemoveFromList();
        return;
    }
    // A body already listed keeps its record; resetting it would throw away the poses in use.
    if (m_InterpolationInfo.node.IsInList())
        return;
    // The zero pose is a placeholder, which is why skip is set along with it.
    m_InterpolationInfo.position = Vector3f(0, 0, 0);
    m_InterpolationInfo.rotation = Quaternionf::Identity();
    m_InterpolationInfo.skip = true;
    manager->AddInterpolationInfo(m_InterpolationInfo);
}

// ---- settings ---------------------------------------------------------------------------------

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    if (!m_Actor)
        return;
    // A sleeping body would not start to fall by itself when gravity comes back.
    if (use)
        m_Actor->wakeUp();
    m_Actor->setActorFlag(pkit::ActorFlag::eDISABLE_GRAVITY, !use);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (!m_Actor || m_Actor->isKinematic() == kinematic)
        return;
    MessageData data;
    // The colliders rebuild their flags and filter words for the new kind of body.
    if (kinematic)
    {
        m_Actor->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
        if (m_InScene)
            GetGameObject().GetTransform().BroadcastMessageToHierarchy(kForceRecreateCollider, data);
    }
    else
    {
        if (m_InScene)
            GetGameObject().GetTransform().BroadcastMessageToHierarchy(kForceRecreateCollider, data);
        m_Actor->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, false);
    }
    UpdateInterpolationInfo();
    // While kinematic only the mass was kept up to date, so a body turning dynamic needs its
    // centre of mass and inertia now.
    UpdateMassDistribution();
    m_IsKinematic = m_Actor->isKinematic();
    m_DrivenByTransform = false;
    if (!m_IsKinematic)
        m_Actor->wakeUp();
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    m_CollisionDetection = mode;
    // The comparison is with what the shapes were built with, not with the old field, because
    // loading may have changed the field already. SetDetectCollisions works the same way.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_AppliedCollisionDetection = mode;
    RecreateAttachedColliders();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (detect == m_AppliedDetectCollisions)
        return;
    m_AppliedDetectCollisions = detect;
    RecreateAttachedColliders();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = uint8_t(mode);
    UpdateInterpolationInfo();
}

// ---- pose and motion ---------------------------------------------------------------------------

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetPosition() const
{
    if (m_Actor)
        return FromKit(m_Actor->getGlobalPose().p);
    return IsAttached() ? GetGameObject().GetTransform().GetPosition() : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    if (m_Actor)
        return FromKit(m_Actor->getGlobalPose().q);
    return IsAttached() ? GetGameObject().GetTransform().GetRotation() : Quaternionf::Identity();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor ? FromKit(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (!m_Actor)
        return GetPosition();
    // The mass frame is local to the actor, so composing it with the global pose gives the world
    // point.
    return FromKit((m_Actor->getGlobalPose() * m_Actor->getCMassLocalPose()).p);
}

bool Rigidbody::IsSleeping() const
{
    return !m_Actor || m_Actor->isSleeping();
}

// The shared path of SetPosition, SetRotation and MoveRotation. A null argument leaves that half
// of the pose alone, and callers check m_Actor first.
void Rigidbody::MovePose(const pkit::Vec3* position, const pkit::Quat* rotation, bool teleport)
{
    auto apply = [position, rotation](pkit::Transform pose) {
        if (position)
            pose.p = *position;
        if (rotation)
            pose.q = *rotation;
        return pose;
    };
    if (m_Actor->isKinematic())
    {
        // Starts from the pending target, so SetPosition followed by SetRotation before a step
        // ends with both in the target. A plain move stops after this and leaves the motion to the
        // step; a teleport also sets the pose below.
        if (m_InScene)
            m_Actor->setKinematicTarget(apply(KinematicTargetOrPose()));
        m_DrivenByTransform = false;
        if (!teleport)
            return;
    }
    else if (teleport)
        m_InterpolationInfo.skip = true;
    m_Actor->setGlobalPose(apply(m_Actor->getGlobalPose()));
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (!m_Actor)
        return;
    const pkit::Vec3 p = ToKit(position);
    MovePose(&p, nullptr, true);
}

bool Rigidbody::CheckRotation(const Quaternionf& rotation)
{
    // Lets through a length within 0.01 of 1: (0, 0, 0, 1.005) passes, (0, 0, 0, 1.02) is refused.
    // Callers test this before the actor, so a bad rotation is reported even when there is none.
    if (IsFinite(rotation) && std::fabs(Magnitude(rotation) - 1) <= 0.01f)
        return true;
    ErrorStringObject("Rotation quaternions must be unit length.", this);
    return false;
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!CheckRotation(rotation) || !m_Actor)
        return;
    const pkit::Quat q = ToKit(rotation);
    MovePose(nullptr, &q, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!CheckRotation(rotation) || !m_Actor)
        return;
    const pkit::Quat q = ToKit(rotation);
    MovePose(nullptr, &q, false);
}

// ---- mass, constraints and forces -----------------------------------------------------------

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass >= kMinMass ? std::min(mass, kMaxMass) : kMinMass; // NaN too becomes the minimum
    if (!m_Actor)
        return;
    // An automatic tensor depends on the mass and is derived again. One set by hand stays, and
    // only the mass changes.
    if (m_InertiaTensorAutomatic)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

float Rigidbody::GetMass() const
{
    return m_Actor ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // True when some frozen axis is being freed. Going from X and Y frozen to X only frees Y, and
    // a sleeping body must wake to move along it.
    if (m_Constraints & ~constraints)
        WakeUp();
    m_Constraints = constraints;
    // Recomputing the distribution gives freed rotation axes their automatic inertia back before
    // the remaining constraints are applied.
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor)
        m_Actor->setLinearVelocity(ToKit(WithoutFrozen(velocity, m_Constraints, kFreezePositionX)));
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor)
        m_Actor->setAngularVelocity(ToKit(WithoutFrozen(velocity, m_Constraints, kFreezeRotationX)));
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor)
        m_Actor->setMaxAngularVelocity(velocity);
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    m_CenterOfMassAutomatic = false;
    if (!m_Actor)
        return;
    m_Actor->setCMassLocalPose(pkit::Transform(ToKit(center), m_Actor->getCMassLocalPose().q));
    UpdateMassDistribution();
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_InertiaTensorAutomatic = false;
    // Each component must exceed the epsilon. The negated test also refuses NaN, and the actor
    // keeps its old tensor.
    if (!(tensor.x > kFloatEpsilon && tensor.y > kFloatEpsilon && tensor.z > kFloatEpsilon))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", this);
        return;
    }
    if (m_Actor)
        m_Actor->setMassSpaceInertiaTensor(ToKit(tensor));
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor ? FromKit(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1, 1, 1);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_InertiaTensorAutomatic = false;
    // The kit keeps the tensor's orientation as the rotation of the mass frame, so the centre of
    // mass is passed back unchanged.
    if (m_Actor)
        m_Actor->setCMassLocalPose(pkit::Transform(m_Actor->getCMassLocalPose().p, ToKit(rotation)));
}

void Rigidbody::UpdateMassDistribution()
{
    if (!m_Actor)
        return;
    if (m_Actor->isKinematic())
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    // Inertia is derived from the shapes only if at least one is not a trigger. A body with
    // triggers alone, or no shapes, gets a unit tensor.
    const auto& shapes = m_Actor->shapes();
    const bool solid = std::any_of(shapes.begin(), shapes.end(), [](const pkit::Shape* shape) {
        return (shape->getFlags() & pkit::ShapeFlag::eTRIGGER_SHAPE) == 0;
    });
    if (solid)
    {
        // Saved because the call below overwrites the mass frame and the tensor. A centre set by
        // hand is passed in to be kept; a tensor set by hand is put back afterwards together with
        // its rotation.
        const pkit::Transform massFrame = m_Actor->getCMassLocalPose();
        const pkit::Vec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        pkit::RigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_CenterOfMassAutomatic ? nullptr : &massFrame.p);
        if (!m_InertiaTensorAutomatic)
        {
            m_Actor->setCMassLocalPose(pkit::Transform(m_Actor->getCMassLocalPose().p, massFrame.q));
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
    }
    else
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setCMassLocalPose(pkit::Transform(pkit::Vec3(), m_Actor->getCMassLocalPose().q));
        m_Actor->setMassSpaceInertiaTensor(pkit::Vec3(1, 1, 1));
    }
    // Has to come last: a freshly derived tensor has inertia on every axis again, which would undo
    // frozen rotations.
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::ApplyConstraints()
{
    if (!m_Actor)
        return;
    const bool kinematic = m_Actor->isKinematic();
    pkit::Transform pose = m_Actor->getGlobalPose();
    const pkit::Transform massFrame = m_Actor->getCMassLocalPose();

    // Frozen position axes keep the centre of mass where the Transform puts it.
    Vector3f target = FromKit((pose * massFrame).p);
    // Both points are the centre of mass in the world, one from the actor's pose and one from the
    // Transform's. Each frozen axis takes the Transform's value, the free ones keep the actor's.
    const pkit::Transform transformPose = WorldPose(GetGameObject().GetTransform());
    const Vector3f held = FromKit(transformPose.transform(massFrame.p));
    Vector3f velocity = FromKit(m_Actor->getLinearVelocity());
    bool positionFrozen = false;
    for (int i = 0; i < 3; ++i)
        if (m_Constraints & (kFreezePositionX << i))
        {
            target[i] = held[i];
            velocity[i] = 0;
            positionFrozen = true;
        }
    if (positionFrozen && !kinematic)
        m_Actor->setLinearVelocity(ToKit(velocity), false);

    // Frozen rotation axes lose their inertia, so the kit never turns the body about them.
    const pkit::Transform massRotation(pkit::Vec3(), (pose * massFrame).q);
    Vector3f inertia = FromKit(m_Actor->getMassSpaceInertiaTensor());
    // The tensor is laid out along the mass frame's axes, so the angular velocity is turned into
    // that frame, cleared per axis and turned back to world space.
    Vector3f spin = FromKit(massRotation.getInverse().rotate(m_Actor->getAngularVelocity()));
    bool changed = false;
    // Axes whose inertia is already 0 are passed over, so repeated calls write nothing to the
    // actor.
    for (int i = 0; i < 3; ++i)
        if ((m_Constraints & (kFreezeRotationX << i)) && inertia[i] > 0)
        {
            inertia[i] = 0;
            spin[i] = 0;
            changed = true;
        }
    if (changed)
    {
        m_Actor->setMassSpaceInertiaTensor(ToKit(inertia));
        if (!kinematic)
            m_Actor->setAngularVelocity(massRotation.rotate(ToKit(spin)), false);
    }

    if (positionFrozen)
    {
        // Turns the corrected centre of mass back into an actor position. With a local centre (0,
        // 1, 0), no rotation, the actor at height 2, the Transform at height 0 and Y frozen, the
        // centre goes from 3 to 1 and the actor to height 0.
        pose.p = ToKit(target - FromKit(pose.rotate(massFrame.p)));
        m_Actor->setGlobalPose(pose, false);
    }
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    pkit::Vec3 kitForce;
    pkit::ForceMode kitMode;
    if (ToKitForce(force, mode, kitForce, kitMode))
        m_Actor->addForce(kitForce, kitMode, true);
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (!IsInScene())
        return;
    const pkit::Transform pose = m_Actor->getGlobalPose();
    // The point of the body nearest to a place: over its shapes' world bounds.
    auto nearest = [&](const Vector3f& from, Vector3f& point, float& sqrDistance) {
        bool found = false;
        for (const pkit::Shape* shape : m_Actor->shapes())
        {
            // World bounds are axis-aligned, so the result is the nearest point of a box round the
            // shape, not of its surface.
            const pkit::Bounds3 b =
                pkit::GeometryQuery::getWorldBounds(shape->getGeometry().any(), pose * shape->getLocalPose(), 1.0f);
            const Vector3f lo = FromKit(b.minimum), hi = FromKit(b.maximum);
            Vector3f candidate;
            float d2 = 0;
            ClosestPointOnAABB(from, AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f), candidate, d2);
            if (!found || d2 < sqrDistance)
            {
                point = candidate;
                sqrDistance = d2;
                found = true;
            }
        }
        return found;
    };
    // The centre of mass stands in for a body without shapes, since nearest leaves its outputs
    // alone when it finds nothing.
    const Vector3f centreOfMass = GetWorldCenterOfMass();
    Vector3f closest = centreOfMass;
    float sqrDistance = SqrMagnitude(centreOfMass - position);
    nearest(position, closest, sqrDistance);
    Vector3f from = position;
    if (upwardsModifier != 0)
    {
        // Lowering the origin tilts the push upwards. The distance for the falloff was already
        // measured from the true position, so the modifier changes direction and point of attack
        // but not strength.
        from.y -= upwardsModifier;
        float unused = 0;
        if (!nearest(from, closest, unused))
            closest = centreOfMass;
    }
    // Falls linearly to 0 at the radius: distance 3 with radius 4 leaves 0.25. A radius of about 0
    // or less means full force at any distance.
    float falloff = 1;
    if (radius > 0.00001f)
        falloff = 1 - std::clamp(std::sqrt(sqrDistance) / radius, 0.0f, 1.0f);
    // An origin inside the bounds is its own nearest point and gives no direction. The push then
    // goes towards the centre of mass, or straight up if that coincides too.
    Vector3f direction = closest - from;
    if (Magnitude(direction) > 0.00001f)
        direction = Normalize(direction);
    else
    {
        direction = centreOfMass - from;
        if (Magnitude(direction) <= 0.00001f)
            direction = Vector3f(0, 1, 0);
    }
    AddForceAtPosition(direction * (force * falloff), closest, mode);
}

void Rigidbody::WakeUp()
{
    if (IsInScene() && !m_Actor->isKinematic())
        m_Actor->wakeUp();
}

void Rigidbody::ApplyRootMotion(AnimatorMoveBuiltinData& motion)
{
    // The handled flag is set at the end, so the same motion is not applied again by a second
    // call.
    if (!m_Actor || motion.handled)
        return;
    const pkit::Transform pose = m_Actor->getGlobalPose();
    if (m_Actor->isKinematic())
    {
        // Adds the animation's step to the current pose. For a body in the scene, the rotation
        // call then builds on the target that this call has just set.
        SetPosition(FromKit(pose.p) + motion.deltaPosition);
        SetRotation(motion.rotation);
    }
    else
    {
        const TimeManager* time = GetTimeManagerPtr();
        const Vector3f rootVelocity = motion.deltaPosition * SafeInverseDeltaTime(time ? time->GetDeltaTime() : 0);
        // Across the body's heading the animation drives; along its up axis gravity keeps
        // the weighted share of the current fall.
        const pkit::Transform heading(pkit::Vec3(), pose.q);
        const pkit::Transform toLocal = heading.getInverse();
        Vector3f local = FromKit(toLocal.rotate(ToKit(rootVelocity)));
        const Vector3f current = FromKit(toLocal.rotate(m_Actor->getLinearVelocity()));
        const float w = motion.gravityWeight;
        // Weight 1 keeps the current fall speed, weight 0 takes the animation's vertical speed,
        // and values between blend the two.
        local.y = w * current.y + (1 - w) * local.y;
        if ((m_Actor->getActorFlags() & pkit::ActorFlag::eDISABLE_GRAVITY) == 0)
        {
            const PhysicsManager* manager = Manager();
            // The added acceleration leaves the weighted share of gravity: at weight 0.25 and
            // gravity -9.81 it is about +7.36, so a quarter remains. Weight 1 adds nothing and
            // weight 0 cancels gravity. Bodies with gravity disabled are left out, as there is
            // nothing to offset.
            const Vector3f gravity = manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
            // As an acceleration, so that the weighted share holds for any mass.
            AddForce(gravity * (w - 1), kAcceleration);
        }
        // The blend was made in the body's own axes, so it is turned back to world space before it
        // is set.
        SetVelocity(FromKit(heading.rotate(ToKit(local))));
        MoveRotation(motion.rotation);
    }
    motion.handled = true;
}

// ---- messages -----------------------------------------------------------------------------------

namespace
{
void RigidbodyTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.GetData<int>());
}
void RigidbodyAnimatorMove(Object* receiver, int, MessageData& data)
{
    // A message without motion data is ignored.
    if (auto* motion = data.GetData<AnimatorMoveBuiltinData*>())
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*motion);
}
} // namespace

void InitializeClass_Rigidbody()
{
    // The parameter type given here must match what the handler reads with GetData: an int of
    // change bits for one, a pointer to the motion data for the other.
    RegisterMessageHandler(ClassID(Rigidbody), kTransformChanged, RigidbodyTransformChanged, kMessageParamInt);
    RegisterMessageHandler(ClassID(Rigidbody), kAnimatorMoveBuiltin, RigidbodyAnimatorMove,
                           kMessageParamAnimatorRootMotion);
}

void CleanupClass_Rigidbody() {}
