/*
 * Holds the two steps of the asset that need more than plain data transfer: turning tile bytes of
 * the other byte order into native order, and running the installed unload function ahead of
 * destruction.
 */
#include "Runtime/Navigation/NavMeshData.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NavMeshData, NamedObject)

namespace
{
NavMeshDataUnloadFunction* s_UnloadFunction = nullptr;
}

void SetNavMeshDataUnloadFunction(NavMeshDataUnloadFunction* function)
{
    s_UnloadFunction = function;
}

void navdata::ConvertSwappedTile(dynamic_array<uint8_t>& data)
{
    if (data.empty())
        return;
    // Both conversions read a whole header: a shorter block is left for the load to refuse.
    const bool holdsHeader = data.size() >= sizeof(nav::NavMeshTileHeader);
    if (!holdsHeader || !nav::dtNavMeshHeaderSwapEndian(&data[0]))
        ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
    // Runs even when the header conversion failed, so a block too short for a header logs both
    // errors. Failures are only logged.
    if (!holdsHeader || !nav::dtNavMeshDataSwapEndian(&data[0], data.size()))
        ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
}

NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_NavMeshParams{0, 0, 0, 0, 0}
{
}

void NavMeshData::CleanupBeforeDestroy()
{
    // Must come before the base cleanup, while the tile arrays are still intact.
    if (s_UnloadFunction)
        s_UnloadFunction(*this);
    Super::CleanupBeforeDestroy();
}

ORVEX_INSTANTIATE_TRANSFER(NavMeshData)
