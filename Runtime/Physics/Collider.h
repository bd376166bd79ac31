#pragma once
// Collider: the component that gives a GameObject one kit shape, either on the actor of a
// Rigidbody found on it or above it, or on a static actor of its own. The concrete classes
// supply the geometry; actor handling, flags, filter words, material, enabling and transform
// tracking are here. Main thread only.
#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/RaycastHit.h"

class Rigidbody;
class Collider;


class Collider : public Component
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Collider, Component)

    /// Contact-report requests in filter word 0, from the message mask bits 0 and 1.
    static constexpr uint32_t kReportStay = 0x21C00, kReportEnterExit = 0x21400;

    Collider(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeAfterLoad(int awakeMode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- added operations, in slot order ----
    virtual void SetEnabled(bool enabled);
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds() const;
    virtual void Create(Rigidbody* ignoreRigidbody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreateIfNeeded();
    virtual void GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const;
    virtual void TransformChanged(int changeMask);
    virtual void UpdateStaticActorPose();

    void FinalizeCreate(const pkit::Geometry& geometry, Rigidbody* ignoreRigidbody);
    void CreateShape(const pkit::Geometry& geometry, pkit::RigidActor& actor, int collisionDetectionMode,
                     bool collisionsDisabled);
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignoreRigidbody) const;
    bool ComputeShapeLocalPose(const Transform& bodyTransform, Matrix4x4f& out) const;
    /// The attached body's mass distribution, after a change of this shape.
    void UpdateRigidbodyMass();
    void SetMaterial(PPtr<PhysicMaterial> material);
    int GetMaterial() const { return m_Material.GetInstanceID(); }
    void SetCollisionsDisabled(bool disabled);
    void UpdateLayerFilterData();
    bool IsIgnoring(const Collider* other) const;
    void CreateIgnoring(Rigidbody* body);
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    bool GetEnabled() const { return m_Enabled; }
    /// Attached to an active GameObject with a Transform, and enabled: it should have a shape.
    bool TakesPart() const;
    pkit::Shape* GetShape() const { return m_Shape; }
    /// Its trigger pairs go without an exit message (deactivation, disabling).
    void RemoveTriggerPairs();
    float GetContactOffset() const { return m_ContactOffset; }
    /// Sorted by address; no operation of this engine adds to it.
    std::vector<Collider*>& GetIgnoredColliders() { return m_IgnoredColliders; }

protected:
    /// The steps every concrete class runs after the base's transform step; the body's mass
    /// follows a scale change, a moved centre (bit 31, when massOnCentreMove) and any change
    /// of a collider below the body's own GameObject.
    void ApplyTransformChange(int changeMask, bool massOnCentreMove);
    /// The static actor at (rotation, position); nothing on a body's actor.
    void SetStaticActorPose(const Vector3f& position, const Quaternionf& rotation);
    pkit::Transform ShapeWorldPose() const;

    PPtr<PhysicMaterial> m_Material;
    pkit::Shape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset;
};

/// The shape-flag rule applied to the flags a shape has.
pkit::ShapeFlags ColliderShapeFlags(pkit::ShapeFlags flags, bool trigger, pkit::GeometryType type,
                                    const pkit::RigidActor& actor);
/// Filter word 0's report request from a message mask.
uint32_t ColliderReportRequest(uint32_t messageMask);

/// "Scene hierarchy path " and the quoted path of the object's GameObject, or empty.
EngineString GetHierarchyPathDescription(const Object* object);

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", 0x800);
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

void RegisterClass_Collider();
void InitializeClass_Collider();
void CleanupClass_Collider();
