/*
 * Declares three Collider subclasses that store unscaled local dimensions and turn them into kit
 * geometry on request. The base class drives them through the overrides for creation, scale and
 * transform changes, while the public setters change one field and bring a live shape up to date.
 * The Transfer templates at the end read and write the same private fields, and AwakeAfterLoad
 * then pushes loaded values into a shape that already exists.
 */
#pragma once
// The box, sphere and capsule colliders: their fields, how the world scale enters each
// geometry (clamped so a shape always builds), where the shape's frame lies, and the refit
// of the geometry in place when a size or the scale changes.
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialize/MathTransfers.h"

// A box with its own scale on each axis; its shape frame is the object's rotation at the centre
// point.
class BoxCollider : public Collider
{
    ORVEX_DECLARE_OBJECT_CLASS(BoxCollider, Collider)
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

    void Reset() override;
    void ResetFromContext() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    void SetSize(const Vector3f& size);
    void SetCenter(const Vector3f& center);
    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    // Reads the world scale through the GameObject, so the collider must be attached when this is
    // called.
    pkit::BoxGeometry ComputeGeometry() const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    Vector3f m_Center{0, 0, 0};
    // Full edge lengths before scaling; the kit gets half of them.
    Vector3f m_Size{1, 1, 1};
};

class SphereCollider : public Collider
{
    ORVEX_DECLARE_OBJECT_CLASS(SphereCollider, Collider)
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

    void Reset() override;
    void ResetFromContext() override;
    void AwakeAfterLoad(int awakeMode) override;
    // Computed from the fields when a shape exists, otherwise left to the base class.
    AABB GetBounds() const override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    pkit::SphereGeometry ComputeGeometry() const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    float m_Radius = 0.5f;
    Vector3f m_Center{0, 0, 0};
};

// A capsule along one local axis. The kit's capsule lies along X, so the shape's frame carries an
// extra rotation that the box and sphere do not need.
class CapsuleCollider : public Collider
{
    ORVEX_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

    void Reset() override;
    void ResetFromContext() override;
    void AwakeAfterLoad(int awakeMode) override;
    AABB GetBounds() const override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    void SetRadius(float radius);
    void SetHeight(float height);
    // Only stores the axis, unlike the other setters. ResetFromContext sends a TransformChanged
    // after it when a shape exists.
    void SetDirection(int direction) { m_Direction = direction; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int GetDirection() const { return m_Direction; }
    const Vector3f& GetCenter() const { return m_Center; }
    pkit::CapsuleGeometry ComputeGeometry() const;
    /// The rotation that turns the kit's X-axis capsule onto m_Direction.
    static Quaternionf AxisRotation(int direction);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    // The refit shared by ScaleChanged and the radius and height setters; it does nothing without
    // a capsule shape.
    void Refit();
    float m_Radius = 0.5f;
    // End to end, both caps included. At the defaults the caps use it all up: 1 - 2 * 0.5 = 0.
    float m_Height = 1;
    // 0 is X, 1 is Y and 2 is Z; other values are treated as X when the geometry and the rotation
    // are built.
    int32_t m_Direction = 1;
    Vector3f m_Center{0, 0, 0};
};

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Older data holds half extents under another name. They are read into a temporary and
    // doubled, so (0.5, 1, 2) becomes size (1, 2, 4). The temporary starts as half the current
    // size, so if the read leaves it untouched, m_Size keeps its value.
    if (transfer.IsReading() && !transfer.IsCurrentVersion())
    {
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents", 0x800 | 0x200000);
        m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size", 0x800 | 0x200000);
    transfer.Transfer(m_Center, "m_Center", 0x200000);
}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is raised, but both fields are read the same way whatever version the data has.
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center", 0x200000);
}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Direction, "m_Direction", 0);
    transfer.Transfer(m_Center, "m_Center", 0x200000);
}

void RegisterClass_BoxCollider();
void RegisterClass_SphereCollider();
void RegisterClass_CapsuleCollider();
