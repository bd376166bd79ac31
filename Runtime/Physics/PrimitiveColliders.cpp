/*
 * Keeps each collider's kit shape in step with its stored size and centre and with the Transform's
 * scale. ComputeGeometry reads the world scale and returns clamped kit geometry, which Create uses
 * to build the shape and the scale path uses to refit it in place. Size setters store the value
 * and, when a shape exists, refit it and update the body's mass; centre setters go through
 * TransformChanged instead, since only the shape's place moves. With no shape, setters just store,
 * and the next Create picks the values up.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(BoxCollider, Collider)
ORVEX_IMPLEMENT_SERIALIZE_WITH(BoxCollider)
ORVEX_IMPLEMENT_OBJECT_CLASS(SphereCollider, Collider)
ORVEX_IMPLEMENT_SERIALIZE_WITH(SphereCollider)
ORVEX_IMPLEMENT_OBJECT_CLASS(CapsuleCollider, Collider)
ORVEX_IMPLEMENT_SERIALIZE_WITH(CapsuleCollider)

namespace
{
// Floors for the computed dimensions, so a size or scale of 0 still gives the kit a positive
// number.
constexpr float kMinHalfExtent = 1.1920929e-7f, kMinRadius = 1e-5f;
// A new centre is announced as a move and a turn together, so it takes the same path as a change
// of the Transform.
constexpr int kCentreMoved = int(kPositionChanged | kRotationChanged | 0x80000000u);

float MaxAbs(float a, float b)
{
    return std::max(std::fabs(a), std::fabs(b));
}

/// The frame of a shape centred on a local point: the world point of the centre and the
/// world rotation, then the extra rotation.
void CentredFrame(const Transform& transform, const Vector3f& center, const Quaternionf& extra, Matrix4x4f& out)
{
    // The centre goes through the whole Transform, but the frame itself holds only translation and
    // rotation. Scale is already in the geometry, so putting it here too would count it twice.
    out.SetTranslationRotation(transform.TransformPoint(center), transform.GetRotation() * extra);
}
} // namespace

// ---- box ------------------------------------------------------------------------------

pkit::BoxGeometry BoxCollider::ComputeGeometry() const
{
    // Each axis is scaled on its own and made positive, so mirrored objects work. Size (1, 2, 1)
    // under scale (2, -1, 0) gives half extents 1, 1 and kMinHalfExtent.
    const Vector3f s = GetGameObject().GetTransform().GetWorldScaleLossy();
    auto half = [](float size, float scale) { return std::max(std::fabs(size * scale * 0.5f), kMinHalfExtent); };
    return pkit::BoxGeometry(half(m_Size.x, s.x), half(m_Size.y, s.y), half(m_Size.z, s.z));
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::ResetFromContext()
{
    // Fits the box to the renderer's bounds when there are some, else falls back to the unit box.
    // The extent is a half size, hence the doubling.
    AABB bounds;
    if (IsAttached() && GetRendererWorldAABB(GetGameObject(), bounds))
    {
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
        return;
    }
    SetSize(Vector3f(1, 1, 1));
    SetCenter(Vector3f(0, 0, 0));
}

void BoxCollider::AwakeAfterLoad(int awakeMode)
{
    // Loading writes the fields directly, so an existing shape still has the old values. Passing
    // the fields through their own setters refits the shape and the mass.
    if (m_Shape)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(awakeMode);
}

void BoxCollider::Create(Rigidbody* ignoreRigidbody)
{
    Cleanup();
    FinalizeCreate(ComputeGeometry(), ignoreRigidbody);
}

void BoxCollider::ScaleChanged()
{
    pkit::BoxGeometry geometry;
    // The geometry query doubles as a type check: the shape is refitted only if it holds a box
    // now.
    if (m_Shape && m_Shape->getBoxGeometry(geometry))
        m_Shape->setGeometry(ComputeGeometry());
}

void BoxCollider::GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CentredFrame(transform, m_Center, Quaternionf(0, 0, 0, 1), out);
}

void BoxCollider::UpdateStaticActorPose()
{
    const Transform& t = GetGameObject().GetTransform();
    SetStaticActorPose(t.TransformPoint(m_Center), t.GetRotation());
}

void BoxCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    ApplyTransformChange(changeMask, true);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    if (!m_Shape)
        return;
    // The refit comes first because the mass update derives inertia from the shapes as they stand.
    ScaleChanged();
    UpdateRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape)
        TransformChanged(kCentreMoved);
}

// ---- sphere ---------------------------------------------------------------------------

pkit::SphereGeometry SphereCollider::ComputeGeometry() const
{
    const Vector3f s = GetGameObject().GetTransform().GetWorldScaleLossy();
    // A sphere cannot stretch, so the largest absolute scale wins: radius 0.5 under scale (1, -3,
    // 2) becomes 1.5.
    const float scale = std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
    return pkit::SphereGeometry(std::max(std::fabs(m_Radius * scale), kMinRadius));
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::ResetFromContext()
{
    AABB bounds;
    if (IsAttached() && GetRendererWorldAABB(GetGameObject(), bounds))
    {
        const Vector3f& e = bounds.m_Extent;
        // The radius is the largest half extent, so the sphere reaches the farthest faces of the
        // bounds while their corners may stick out.
        SetRadius(std::max(std::max(e.x, e.y), e.z));
        SetCenter(bounds.m_Center);
        return;
    }
    SetRadius(0.5f);
    SetCenter(Vector3f(0, 0, 0));
}

void SphereCollider::AwakeAfterLoad(int awakeMode)
{
    if (m_Shape)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(awakeMode);
}

AABB SphereCollider::GetBounds() const
{
    if (!m_Shape)
        return Super::GetBounds();
    // Uses the scaled and clamped radius, not m_Radius, so the bounds agree with the shape.
    // Rotation does not matter for a sphere.
    const float r = ComputeGeometry().radius;
    return AABB(GetGameObject().GetTransform().TransformPoint(m_Center), Vector3f(r, r, r));
}

void SphereCollider::Create(Rigidbody* ignoreRigidbody)
{
    Cleanup();
    FinalizeCreate(ComputeGeometry(), ignoreRigidbody);
}

void SphereCollider::ScaleChanged()
{
    pkit::SphereGeometry geometry;
    if (m_Shape && m_Shape->getSphereGeometry(geometry))
        m_Shape->setGeometry(ComputeGeometry());
}

void SphereCollider::GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CentredFrame(transform, m_Center, Quaternionf(0, 0, 0, 1), out);
}

void SphereCollider::UpdateStaticActorPose()
{
    const Transform& t = GetGameObject().GetTransform();
    SetStaticActorPose(t.TransformPoint(m_Center), t.GetRotation());
}

void SphereCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    ApplyTransformChange(changeMask, true);
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (!m_Shape)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape)
        TransformChanged(kCentreMoved);
}

// ---- capsule --------------------------------------------------------------------------

Quaternionf CapsuleCollider::AxisRotation(int direction)
{
    // The sine and cosine of 45 degrees, so each case below is a quarter turn. The turns take X to
    // -Y or -Z, which is as good as +Y or +Z because both capsule ends are alike.
    constexpr float h = 0.70710677f;
    switch (direction)
    {
    case 1:
        return Quaternionf(0, 0, -h, h);
    case 2:
        return Quaternionf(0, h, 0, h);
    default:
        return Quaternionf(0, 0, 0, 1);
    }
}

pkit::CapsuleGeometry CapsuleCollider::ComputeGeometry() const
{
    const Vector3f s = GetGameObject().GetTransform().GetWorldScaleLossy();
    const float axes[3] = {s.x, s.y, s.z};
    // A direction outside 0 to 2 counts as X, matching the default case of AxisRotation; the two
    // must agree or length and orientation would part.
    const int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
    // The radius follows the larger scale of the two axes across the capsule, the height the scale
    // along it. m_Height includes both caps, so they are taken off: height 2 and radius 0.5 at
    // scale 1 leave length 1, half height 0.5. Height 1 with radius 0.5 leaves 0, raised to
    // kMinRadius, which is nearly a sphere.
    const float r = m_Radius * MaxAbs(axes[(d + 1) % 3], axes[(d + 2) % 3]);
    const float length = std::max(std::max(std::fabs(m_Height * axes[d]), kMinRadius) - 2 * r, kMinRadius);
    return pkit::CapsuleGeometry(std::max(r, kMinRadius), length * 0.5f);
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::ResetFromContext()
{
    AABB bounds;
    if (IsAttached() && GetRendererWorldAABB(GetGameObject(), bounds))
    {
        // The fitted capsule stands along Y, so X and Z give the radius and Y the full height.
        const Vector3f& e = bounds.m_Extent;
        SetRadius(std::max(e.x, e.z));
        SetHeight(2 * e.y);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1);
        SetCenter(Vector3f(0, 0, 0));
    }
    SetDirection(1);
    if (m_Shape)
        TransformChanged(int(0x80000000u));
}

void CapsuleCollider::AwakeAfterLoad(int awakeMode)
{
    if (m_Shape)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        TransformChanged(int(0x80000000u));
    }
    Super::AwakeAfterLoad(awakeMode);
}

AABB CapsuleCollider::GetBounds() const
{
    if (!m_Shape)
        return Super::GetBounds();
    const pkit::CapsuleGeometry g = ComputeGeometry();
    const Transform& t = GetGameObject().GetTransform();
    // Half of the core segment, laid along the capsule's axis in local space.
    Vector3f a(0, 0, 0);
    const int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
    (d == 0 ? a.x : d == 1 ? a.y : a.z) = g.halfHeight;
    const Vector3f w = t.TransformDirection(a);
    // The box round the turned segment, grown by the radius. With half height and radius both 0.5,
    // a capsule along world X gets extents (1, 0.5, 0.5).
    return AABB(t.TransformPoint(m_Center),
                Vector3f(std::fabs(w.x) + g.radius, std::fabs(w.y) + g.radius, std::fabs(w.z) + g.radius));
}

void CapsuleCollider::Create(Rigidbody* ignoreRigidbody)
{
    Cleanup();
    FinalizeCreate(ComputeGeometry(), ignoreRigidbody);
}

void CapsuleCollider::ScaleChanged()
{
    Refit();
}

void CapsuleCollider::Refit()
{
    pkit::CapsuleGeometry geometry;
    if (m_Shape && m_Shape->getCapsuleGeometry(geometry))
        m_Shape->setGeometry(ComputeGeometry());
}

void CapsuleCollider::GetShapeWorldMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CentredFrame(transform, m_Center, AxisRotation(m_Direction), out);
}

void CapsuleCollider::UpdateStaticActorPose()
{
    const Transform& t = GetGameObject().GetTransform();
    // The axis rotation stands on the right, so it turns the capsule in local space before the
    // object's rotation applies. GetShapeWorldMatrix uses the same order.
    SetStaticActorPose(t.TransformPoint(m_Center), t.GetRotation() * AxisRotation(m_Direction));
}

void CapsuleCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    ApplyTransformChange(changeMask, true);
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (!m_Shape)
        return;
    Refit();
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    if (!m_Shape)
        return;
    Refit();
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape)
        TransformChanged(kCentreMoved);
}
