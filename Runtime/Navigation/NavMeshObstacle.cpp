/*
 * Turns an obstacle's Transform and local extents into the world shape used for carving, and
 * tracks whether it is moving or at rest. UpdateCarvingState drives this: it compares the current
 * Transform with the snapshot taken by RecordState, looking only at kinds of change whose pending
 * bits are set. A raised m_ChangeCounter marks a change in what should be carved, while m_Moving
 * keeps a moving obstacle from carving.
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const Orvex::Transform* TransformOf(const PPtr<GameObject>& gameObject)
{
    const GameObject* go = gameObject;
    return go ? go->GetTransformPtr() : nullptr;
}
} // namespace

// Absolute scale keeps sizes positive under mirroring. A capsule takes the larger of the x and z
// scales: extents (0.5, 1, 0.5) under scale (-2, 1, 3) give (1.5, 1, 1.5).
Vector3f NavMeshObstacle::GetScaledSize() const
{
    const Orvex::Transform* transform = TransformOf(m_GameObject);
    const Vector3f s = transform ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const Vector3f a(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
    if (m_Shape == kBox)
        return Vector3f(a.x * m_Extents.x, a.y * m_Extents.y, a.z * m_Extents.z);
    const float r = m_Extents.x * std::max(a.x, a.z);
    return Vector3f(r, a.y * m_Extents.y, r);
}

void NavMeshObstacle::GetWorldCentreAndAxes(Vector3f& centre, Vector3f& xAxis, Vector3f& yAxis, Vector3f& zAxis) const
{
    const Orvex::Transform* transform = TransformOf(m_GameObject);
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(transform ? transform->GetRotation() : Quaternionf(), rotation);
    centre = transform ? transform->TransformPoint(m_Center) : m_Center;
    xAxis = rotation.GetColumn(0);
    yAxis = rotation.GetColumn(1);
    zAxis = rotation.GetColumn(2);
}

void NavMeshObstacle::GetCarveShape(nav::CarveShape& shape) const
{
    shape.kind = m_Shape;
    GetWorldCentreAndAxes(shape.centre, shape.xAxis, shape.yAxis, shape.zAxis);
    shape.extents = GetScaledSize();
    const Vector3f half = m_Shape == kBox ? nav::GetBoxHalfExtents(shape.extents, shape.xAxis, shape.yAxis, shape.zAxis)
                                          : nav::GetCapsuleHalfExtents(shape.extents, shape.yAxis);
    shape.bounds = MinMaxAABB(shape.centre - half, shape.centre + half);
}

// Each kind of change is held against the threshold alone; they are not added up. The bits stay
// set until RecordState, so slow drift is measured from the last snapshot and not from the last
// frame.
bool NavMeshObstacle::HasMovedBeyond(float threshold) const
{
    const int32_t bits = m_PendingChanges;
    if (bits == 0)
        return false;
    if (bits & kForcedChange)
        return true;
    const Orvex::Transform* transform = TransformOf(m_GameObject);
    if (!transform)
        return false;
    const float tSqr = threshold * threshold;
    if ((bits & kPositionChanged) && SqrMagnitude(transform->GetPosition() - m_LastPosition) > tSqr)
        return true;
    if (bits & kRotationChanged)
    {
        // The arc the farthest corner sweeps.
        const float angle = QuaternionAngle(m_LastRotation, transform->GetRotation());
        if (tSqr < angle * angle * m_SizeSqr * SqrMagnitude(m_LastScale))
            return true;
    }
    if ((bits & kScaleChanged) && tSqr < m_SizeSqr * SqrMagnitude(m_LastScale - transform->GetWorldScaleLossy()))
        return true;
    return false;
}

// Clearing the bits here makes the next comparison start from this pose. With no Transform the old
// pose stays, but the size is still refreshed.
void NavMeshObstacle::RecordState()
{
    if (const Orvex::Transform* transform = TransformOf(m_GameObject))
    {
        m_LastPosition = transform->GetPosition();
        m_LastRotation = transform->GetRotation();
        m_LastScale = transform->GetWorldScaleLossy();
    }
    m_SizeSqr = SqrMagnitude(GetScaledSize());
    m_PendingChanges = 0;
}

void NavMeshObstacle::UpdateCarvingState()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time ? time->GetDeltaTime() : 0.0f;
    // A forced change is recorded first, which clears the bits, so the distance tests below find
    // nothing more this frame.
    if (m_PendingChanges & kForcedChange)
    {
        m_ChangeCounter++;
        RecordState();
    }
    // The floor keeps a zero threshold from taking rounding noise for movement.
    const float threshold = std::max(m_MoveThreshold, 1e-5f);
    if (m_CarveOnlyStationary)
    {
        // Starting to move takes the full threshold and staying in motion only a tenth: with 0.1,
        // an obstacle sets off past 0.1 and its rest clock restarts past 0.01.
        if (m_Moving)
        {
            // Standing still means moving less than a tenth of the threshold.
            if (!HasMovedBeyond(std::max(0.1f * m_MoveThreshold, 1e-5f)))
            {
                // With no time manager dt is 0, so a moving obstacle never settles.
                m_StationaryTime += dt;
                if (m_StationaryTime > m_TimeToStationary)
                {
                    m_Moving = false;
                    m_ChangeCounter++;
                }
                return;
            }
            m_StationaryTime = 0;
            RecordState();
        }
        else if (HasMovedBeyond(threshold))
        {
            m_Moving = true;
            m_StationaryTime = 0;
            m_ChangeCounter++;
            RecordState();
        }
        return;
    }
    if (HasMovedBeyond(threshold))
    {
        m_ChangeCounter++;
        RecordState();
    }
    // Without the stationary rule the obstacle never counts as moving, so Carves depends on
    // m_Carve alone.
    m_Moving = false;
    m_StationaryTime = 0;
}
