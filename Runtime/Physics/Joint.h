#pragma once
// Joint: the component that ties the Rigidbody on its own GameObject to a connected body, or
// to the world, through one kit joint. It holds the settings every joint shares, turns the
// two bodies' Transforms into the kit joint's two local frames, and creates, updates and
// releases the kit joint as the component loads, activates, deactivates and goes. The
// concrete joints choose the kind of kit joint and map their own settings onto it. Main
// thread only.
//
// Index: the wake rule · the class (object operations, settings, the kit joint's life,
// frames) · the transfer halves.
#include <cstdint>
#include <limits>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/MathTransfers.h"

namespace Orvex
{
class Transform;
}
using Orvex::Transform;

/// Wakes the actor when it exists, is dynamic, not kinematic and in a scene.
void WakeKitActor(pkit::RigidActor* actor);
/// The wake rule for both actors of a kit joint.
inline void WakeJointBodies(pkit::Joint* joint)
{
    joint->wakeActors();
}

class Joint : public Component
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Joint, Component)

    /// Parts of UpdateFrames and SetupFrames.
    enum FrameParts : int
    {
        kFrameAxes = 1,
        kFrameAnchors = 2,
        kFrameBoth = 3,
    };
    /// What the kit gets for an infinite break force or torque.
    static constexpr float kKitUnbreakable = std::numeric_limits<float>::max();

    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;

    // ---- added operations, in slot order ----
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool autoConfigure);
    virtual void SetEnableCollision(bool enable);
    /// The joint frame in world space: anchor, unit axis and unit normal.
    virtual void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    /// (Re)builds the kit joint from every setting.
    virtual void CreateKitJoint() = 0;
    /// SetupFrames(parts) while the GameObject is active and a kit joint exists.
    virtual void UpdateFrames(int parts) = 0;

    // ---- used by the concrete joints, the internal calls and the physics manager ----
    /// Connecting the own body is refused with an error; the kit joint is rebuilt either way
    /// while the GameObject is active.
    void SetConnectedBody(PPtr<Rigidbody> body);
    /// Releases the kit joint, marks the frames pending and wakes both bodies.
    void ReleaseKitJoint();
    /// The common tail of every build; ownIndex 1 when the own body is the kit's actor 1.
    void FinishCreate(int ownIndex);
    /// Writes the kit joint's local poses; needs a kit joint.
    void SetupFrames(int parts);
    /// The connected anchor in world space; with autoConfigure it is first moved onto the anchor.
    Vector3f ComputeConnectedAnchor(bool autoConfigure);
    void SetEnablePreprocessing(bool enable);
    /// What the kit constraint applied in the last step; needs a kit joint.
    void GetConstraintForce(Vector3f& force, Vector3f& torque) const;

    pkit::Joint* GetKitJoint() const { return m_Joint; }
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    bool AreFramesPending() const { return m_FramesPending; }

protected:
    /// Component's fields and the shared ones before the concrete class's own.
    template <class TransferFunction> void TransferFront(TransferFunction& transfer);
    /// The shared fields after them.
    template <class TransferFunction> void TransferBack(TransferFunction& transfer);

    /// The Rigidbody of the own GameObject (exact class), or null.
    Rigidbody* GetOwnBody() const;
    /// The connected body when it resolves, else null.
    Rigidbody* ResolveConnectedBody() const;
    /// The connected body's Transform while it resolves and is active; null means the world.
    const Transform* ConnectedSpace() const;
    /// Active in the hierarchy with a Transform: the state in which a kit joint should exist.
    bool IsActiveWithTransform() const;
    /// Break settings, owner, preprocessing and the constraint flags onto the kit joint:
    /// the first steps of FinishCreate.
    void HandOverSettings();

    pkit::Joint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor{0, 0, 0};
    Vector3f m_ConnectedAnchor{0, 0, 0};
    Vector3f m_Axis{1, 0, 0};
    bool m_FramesPending = true;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;
    int m_OwnIndex = 0; ///< the own body's actor slot at the last finishing step
};

template <class TransferFunction> void Joint::TransferFront(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Axis, "m_Axis", 0x800);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", 0x800);
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 0x800);
}

template <class TransferFunction> void Joint::TransferBack(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

void RegisterClass_Joint();
