#pragma once
// The navigation state of an off-mesh link object: a link between two Transforms added to the
// navmesh and re-added when an end moves. A component that owns one registers it with the
// NavMeshManager, which runs the per-frame upkeep; none does yet.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"


class OffMeshLinkComponent
{
public:
    /// Not walkable: a link of this area is never added.
    static constexpr int32_t kNotWalkableArea = 1;

    int32_t m_InstanceID = 0; ///< the owner's instance ID, the link's user ID
    PPtr<GameObject> m_GameObject;
    bool m_Enabled = true;
    nav::NavPolyRef m_LinkRef = 0;
    PPtr<Orvex::Transform> m_Start;
    PPtr<Orvex::Transform> m_End;
    Vector3f m_LastEndPosition = Vector3f(0, 0, 0);
    Vector3f m_LastStartPosition = Vector3f(0, 0, 0);
    float m_Radius = 0;
    float m_CostOverride = -1.0f;
    int32_t m_Area = 0;
    bool m_AutoUpdatePositions = false;
    bool m_NeedsUpdate = false;
    bool m_BiDirectional = true;
    bool m_Activated = true;

    void AddLink();
    void RemoveLink();
    /// Re-adds the link when the owner is active and enabled.
    void UpdateLink();
    /// An end Transform farther than the radius from where the link was added.
    bool EndpointsMoved() const;
    void UpdatePerFrame();
    void SetActivated(bool activated);
};
