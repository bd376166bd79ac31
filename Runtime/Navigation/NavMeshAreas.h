#pragma once
// The names and traversal costs of the 32 navigation areas, loaded with the global managers.
// Agents copy the costs into their query filters when they are created.
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

struct NavMeshAreaData
{
    EngineString name;
    float cost = 1.0f;

    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshAreas : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(NavMeshAreas, GlobalGameManager)

    static constexpr int kAreaCount = 32;

    NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;

    /// "Index out of bounds" and 0 outside 0..31.
    float GetAreaCost(int index) const;
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    /// Copies the stored entries that name an area (a shorter list keeps the rest), then renames.
    void ApplyRead(const std::vector<NavMeshAreaData>& areas, bool stored);

    NavMeshAreaData m_Areas[kAreaCount];
};

template <class TransferFunction>
void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas", 0x800);
    if (!transfer.IsReading())
        return;
    // The tree-driven reader leaves the areas alone when the stored data has none.
    bool stored = true;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        stored = transfer.DidReadLastProperty();
    ApplyRead(areas, stored);
}

/// The manager of the loaded global managers, null when there is none.
NavMeshAreas* GetNavMeshAreas();
void RegisterClass_NavMeshAreas();
