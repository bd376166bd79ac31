/*
 * Fills the area table with its defaults, answers cost lookups and merges loaded entries into the
 * table.
 */
#include "Runtime/Navigation/NavMeshAreas.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NavMeshAreas, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(NavMeshAreas)

NavMeshAreas::NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void NavMeshAreas::Reset()
{
    Super::Reset();
    // Runs before the named areas are set, or it would undo the cost of 2 for Jump.
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
}

float NavMeshAreas::GetAreaCost(int index) const
{
    if (index < 0 || index >= kAreaCount)
    {
        ErrorString("Index out of bounds");
        return 0;
    }
    return m_Areas[index].cost;
}

// Entries past the 32nd are ignored. The rename runs even if nothing was stored.
void NavMeshAreas::ApplyRead(const std::vector<NavMeshAreaData>& areas, bool stored)
{
    if (stored)
        for (size_t i = 0; i < areas.size() && i < size_t(kAreaCount); i++)
            m_Areas[i] = areas[i];
    // Older data called area 0 "Default".
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}

NavMeshAreas* GetNavMeshAreas()
{
    // The cast is unchecked and relies on this slot holding a NavMeshAreas.
    return static_cast<NavMeshAreas*>(GetManagerByIndex(ManagerContext::kNavMeshAreas));
}
