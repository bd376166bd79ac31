#pragma once
// Rigidbody: makes its GameObject a simulated body. It owns one dynamic kit actor, to which
// the colliders of its GameObject and of descendants without a body of their own attach
// their shapes; it follows its Transform when scripts or parents move it, and the physics
// manager writes the actor's pose back into the Transform after each fixed step. Main thread
// only; the actor is never touched while the scene simulates.
//
// Index: the interpolation record · the class (fields, actor life, Transform following,
// setters and getters, mass and forces) · the transfer.
#include <cstdint>
#include <cstring>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"

class Rigidbody;
struct AnimatorMoveBuiltinData;

/// The pose a body had at the last fixed step, for bodies that interpolate or extrapolate.
/// The body holds it and links it into the manager's list while its actor is in the scene.
struct RigidbodyInterpolationInfo
{
    Vector3f position{0, 0, 0};
    Quaternionf rotation;
    Rigidbody* body = nullptr;
    /// Set when the body is teleported, cleared at the next fixed step.
    bool skip = true;
    ListNode<RigidbodyInterpolationInfo> node{this};
};

class Rigidbody : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS(Rigidbody, Component)

    static constexpr float kMinMass = 0.0000001f, kMaxMass = 1000000000.0f;
    /// m_Constraints bits: frozen position x, y, z and rotation x, y, z.
    enum Constraint : int32_t
    {
        kFreezePositionX = 0x2,
        kFreezePositionY = 0x4,
        kFreezePositionZ = 0x8,
        kFreezeRotationX = 0x10,
        kFreezeRotationY = 0x20,
        kFreezeRotationZ = 0x40,
        kFreezeRotation = 0x70,
    };
    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    /// The engine's force modes; 3, 4 and unknown values act as kForce.
    enum ForceMode : int32_t
    {
        kForce = 0,
        kImpulse = 1,
        kVelocityChange = 2,
        kAcceleration = 5,
    };

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- the actor ----
    /// Makes the actor, in or out of the scene; a second actor carries the first one's
    /// mass frame, velocities and solver settings over. Nothing when the state already holds.
    void CreateActor(bool inScene);
    /// Takes the colliders' shapes off and releases the actor; with reattach the colliders
    /// build their shapes again on a body further up or on static actors of their own.
    void ReleaseActor(bool reattach);
    pkit::RigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_Actor && m_InScene; }

    // ---- following the Transform ----
    /// The "OnTransformChanged" handler.
    void TransformChanged(int changeBits);
    /// The actor (and a kinematic body's target) at the Transform's world pose.
    void TeleportToTransform();
    /// Files the body in the manager's depth list of its Transform's ancestor count.
    void UpdateSortingDepth();
    void UpdateInterpolationInfo();
    RigidbodyInterpolationInfo* GetInterpolationInfo()
    {
        return m_InterpolationInfo.node.IsInList() ? &m_InterpolationInfo : nullptr;
    }
    ListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }
    /// A kinematic body moved through its Transform: the fixed step must not overwrite it.
    bool IsDrivenByTransform() const { return m_DrivenByTransform; }

    // ---- settings ----
    void SetDrag(float drag);
    float GetDrag() const { return m_Drag; }
    void SetAngularDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetInterpolation(int mode);
    int GetInterpolation() const { return m_Interpolate; }

    // ---- pose and motion ----
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetCenterOfMass() const;
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    bool IsSleeping() const;
    void SetPosition(const Vector3f& position);
    /// Refuses a rotation that is not finite and of unit length within 0.01.
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);

    // ---- mass, constraints and forces ----
    /// Kept in kMinMass..kMaxMass.
    void SetMass(float mass);
    float GetMass() const;
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetFreezeRotation(bool freeze);
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    void SetMaxAngularVelocity(float velocity);
    void SetCenterOfMass(const Vector3f& center);
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    bool IsInertiaTensorAutomatic() const { return m_InertiaTensorAutomatic; }
    bool IsCenterOfMassAutomatic() const { return m_CenterOfMassAutomatic; }
    /// The mass frame from the shapes that are not triggers, or from the mass alone.
    void UpdateMassDistribution();
    /// Holds frozen axes: after every fixed step and every mass update.
    void ApplyConstraints();
    void AddForce(const Vector3f& force, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    void WakeUp();
    /// The "OnAnimatorMoveBuiltin" handler.
    void ApplyRootMotion(AnimatorMoveBuiltinData& motion);

private:
    /// Kinematic, mass, damping, gravity, collision detection, detect-collisions and
    /// constraints from the stored fields onto the actor.
    void ApplySettingsToActor();
    void RecreateAttachedColliders();
    bool CheckRotation(const Quaternionf& rotation);
    /// The kit's force and mode for an engine force; false when nothing is to be applied
    /// (outside the scene, a zero force, a kinematic body).
    bool ToKitForce(const Vector3f& force, int mode, pkit::Vec3& kitForce, pkit::ForceMode& kitMode) const;
    static bool IsZero(const Vector3f& v);
    /// A new position and/or rotation: a kinematic body's target follows (in the scene) and
    /// it loses its mark; with teleport the actor's pose is set too, and a dynamic body skips
    /// interpolation once. Needs the actor.
    void MovePose(const pkit::Vec3* position, const pkit::Quat* rotation, bool teleport);
    /// The current kinematic target, or the actor's pose without one.
    pkit::Transform KinematicTargetOrPose() const;
    PhysicsManager* Manager() const { return GetPhysicsManagerPtr(); }

    float m_Mass = 1;
    float m_Drag = 0;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = kNoInterpolation;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;

    pkit::RigidDynamic* m_Actor = nullptr;
    bool m_InScene = false;
    bool m_InertiaTensorAutomatic = true;
    bool m_CenterOfMassAutomatic = true;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DrivenByTransform = false;
    ListNode<Rigidbody> m_DepthNode{this};
    RigidbodyInterpolationInfo m_InterpolationInfo;
};

// Inline: scripts ask for these once per point of a body, every physics step.
/// force == 0 as bits: a zero of either sign, never a NaN, in two tests instead of six.
inline bool Rigidbody::IsZero(const Vector3f& v)
{
    constexpr uint64_t kMagnitudes = 0x7FFFFFFF7FFFFFFFull;
    uint64_t xy;
    uint32_t z;
    std::memcpy(&xy, &v.x, sizeof xy);
    std::memcpy(&z, &v.z, sizeof z);
    return (xy & kMagnitudes) == 0 && (z & uint32_t(kMagnitudes)) == 0;
}
inline Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return m_Actor ? FromKit(pkit::RigidBodyExt::getVelocityAtPos(*m_Actor, ToKit(worldPoint))) : Vector3f(0, 0, 0);
}

inline bool Rigidbody::ToKitForce(const Vector3f& force, int mode, pkit::Vec3& kitForce,
                                  pkit::ForceMode& kitMode) const
{
    if (!IsInScene() || IsZero(force) || m_Actor->isKinematic())
        return false;
    // The kit's force-at-position takes forces and impulses only: a velocity change is the
    // impulse and an acceleration the force that make it at this mass.
    const bool scaled = mode == kVelocityChange || mode == kAcceleration;
    kitForce = ToKit(scaled ? force * m_Actor->getMass() : force);
    kitMode = mode == kImpulse || mode == kVelocityChange ? pkit::ForceMode::eIMPULSE : pkit::ForceMode::eFORCE;
    return true;
}

inline void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    pkit::Vec3 kitForce;
    pkit::ForceMode kitMode;
    if (ToKitForce(force, mode, kitForce, kitMode))
        pkit::RigidBodyExt::addForceAtPos(*m_Actor, kitForce, ToKit(position), kitMode, true);
}

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if (transfer.IsVersion(1))
    {
        // Only the tree-driven reader sees stored versions: version 1 froze rotation alone.
        bool freezeRotation = (m_Constraints & kFreezeRotation) == kFreezeRotation;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        if (DidReadField(transfer))
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

void RegisterClass_Rigidbody();
void InitializeClass_Rigidbody();
void CleanupClass_Rigidbody();
