/*
 * Keeps one navmesh link in step with two Transforms by removing and re-adding it. UpdatePerFrame
 * decides when, UpdateLink makes the exchange, and the positions AddLink leaves behind are what
 * EndpointsMoved measures from on later frames.
 */
#include "Runtime/Navigation/OffMeshLinkComponent.h"

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

void OffMeshLinkComponent::RemoveLink()
{
    if (m_LinkRef != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->RemoveOffMeshLink(m_LinkRef);
    m_LinkRef = 0;
}

// Overwrites m_LinkRef, so any earlier link has to be removed first, as UpdateLink does.
void OffMeshLinkComponent::AddLink()
{
    const Orvex::Transform* start = m_Start;
    const Orvex::Transform* end = m_End;
    NavMeshManager* manager = GetNavMeshManager();
    if (!start || !end || m_Area == kNotWalkableArea || !manager)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    m_LinkRef = manager->AddOffMeshLink(startPosition, endPosition, m_BiDirectional, m_Area, uint32_t(m_InstanceID));
    // Positions are recorded for a refused link too; otherwise EndpointsMoved could ask for a new
    // attempt each frame with nothing moved.
    if (m_LinkRef == 0)
    {
        m_LastStartPosition = startPosition;
        m_LastEndPosition = endPosition;
        return;
    }
    manager->SetOffMeshLinkCostOverride(m_LinkRef, m_CostOverride);
    manager->SetOffMeshLinkActivated(m_LinkRef, m_Activated);
    manager->GetOffMeshLinkEndpoints(m_LinkRef, m_LastStartPosition, m_LastEndPosition, m_Radius);
}

void OffMeshLinkComponent::UpdateLink()
{
    // Returning here leaves m_NeedsUpdate set, so the request waits until the owner is active and
    // enabled.
    const GameObject* go = m_GameObject;
    if (!go || !go->IsActive() || !m_Enabled)
        return;
    RemoveLink();
    AddLink();
    m_NeedsUpdate = false;
}

bool OffMeshLinkComponent::EndpointsMoved() const
{
    const Orvex::Transform* start = m_Start;
    const Orvex::Transform* end = m_End;
    if (!start || !end)
        return false;
    // With a radius of 0.5 a move of 0.6 counts (0.36 > 0.25) and one of 0.4 does not.
    const float radiusSqr = m_Radius * m_Radius;
    return SqrMagnitude(start->GetPosition() - m_LastStartPosition) > radiusSqr ||
           SqrMagnitude(end->GetPosition() - m_LastEndPosition) > radiusSqr;
}

void OffMeshLinkComponent::UpdatePerFrame()
{
    if (m_NeedsUpdate || (m_AutoUpdatePositions && EndpointsMoved()))
        UpdateLink();
}

// Without a link the flag is only stored, and the next AddLink applies it.
void OffMeshLinkComponent::SetActivated(bool activated)
{
    m_Activated = activated;
    if (m_LinkRef != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshLinkActivated(m_LinkRef, activated);
}
