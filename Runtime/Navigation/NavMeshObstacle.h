#pragma once
// The navigation state of an obstacle: either it carves the navmesh (standing still with carve
// set) or the crowd avoids it as a moving box or capsule. A component that owns one registers
// it with the NavMeshManager, which runs the per-frame step over every record; none does yet.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Carving/CarveShape.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"


class NavMeshObstacle
{
public:
    enum Shape
    {
        kCapsule = 0,
        kBox = 1
    };
    /// Pending change bits, set by the owner when its Transform or settings change.
    enum
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 4,
        kForcedChange = 8
    };

    PPtr<GameObject> m_GameObject;
    int32_t m_Shape = kCapsule;
    Vector3f m_Center = Vector3f(0, 0, 0);
    Vector3f m_Extents = Vector3f(0.5f, 1.0f, 0.5f); ///< box: half sizes; capsule: x radius, y half height
    bool m_Carve = false;
    bool m_CarveOnlyStationary = true;
    float m_MoveThreshold = 0.1f;
    float m_TimeToStationary = 0.5f;
    Vector3f m_Velocity = Vector3f(0, 0, 0);

    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    Quaternionf m_LastRotation = Quaternionf();
    Vector3f m_LastScale = Vector3f(1, 1, 1);
    float m_SizeSqr = 0;
    int32_t m_PendingChanges = kForcedChange;
    bool m_Moving = false;
    float m_StationaryTime = 0;
    int32_t m_ChangeCounter = 0;

    /// Extents scaled by the Transform's lossy scale; a capsule keeps a round cross-section.
    Vector3f GetScaledSize() const;
    void GetWorldCentreAndAxes(Vector3f& centre, Vector3f& xAxis, Vector3f& yAxis, Vector3f& zAxis) const;
    void GetCarveShape(nav::CarveShape& shape) const;
    int32_t GetChangeCounter() const { return m_ChangeCounter; }
    /// Whether the pending changes moved any part of the obstacle by more than threshold.
    bool HasMovedBeyond(float threshold) const;
    void RecordState();
    /// Once a frame: the move and stationary bookkeeping that decides whether it carves.
    void UpdateCarvingState();
    /// The obstacle carves this frame.
    bool Carves() const { return m_Carve && !m_Moving; }

    /// Called by the manager after the crowd was made and before all navmesh data goes.
    void OnNavMeshAdded() {}
    void OnNavMeshCleanup() {}
};
