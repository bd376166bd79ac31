#pragma once
// NavMeshData: the baked navigation asset of a scene. It holds the tile blocks as they were
// baked, the bake parameters, the exact-ground height meshes and heightmaps, and the baked
// off-mesh links. Loading it does nothing; the manager inserts its arrays in place, so they
// must neither change nor move while it is loaded.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Graphics/Mesh/MeshSerializeTraits.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

template <>
struct SerializeTraits<nav::NavMeshParams>
{
    template <class TransferFunction>
    static void Transfer(nav::NavMeshParams& p, TransferFunction& transfer)
    {
        transfer.Transfer(p.tileSize, "tileSize");
        transfer.Transfer(p.walkableHeight, "walkableHeight");
        transfer.Transfer(p.walkableRadius, "walkableRadius");
        transfer.Transfer(p.walkableClimb, "walkableClimb");
        transfer.Transfer(p.cellSize, "cellSize");
    }
};
template <> struct SerializeTypeName<nav::NavMeshParams> { static const char* Get() { return "NavMeshParams"; } };

namespace navdata
{
constexpr uint32_t kMetaFlagVectorNode = 0x200000;

/// An array field whose elements carry meta flags of their own (vector nodes), which the
/// generic array declaration cannot give; the other kinds transfer it as any array.
template <class TransferFunction, class Array>
void TransferArray(TransferFunction& transfer, Array& data, const char* name, uint32_t elementFlags,
                   bool alignAfter = false)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer(name, "vector", &data, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        typename ArrayTransferTraits<Array>::Element element{};
        transfer.Transfer(element, "data", elementFlags);
        transfer.EndArrayTransfer();
        if (alignAfter)
            transfer.Align(); // marks the "Array" node
        transfer.EndTransfer();
    }
    else
    {
        transfer.Transfer(data, name);
        if (alignAfter)
            transfer.Align();
    }
}

/// Turns a tile block read from data of the other byte order into native order; the bytes are
/// kept whatever happens, and the manager's checks refuse a block left wrong.
void ConvertSwappedTile(dynamic_array<uint8_t>& data);
} // namespace navdata

struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData{kMemDynamicArray};

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        navdata::TransferArray(transfer, m_MeshData, "m_MeshData", 0, true);
        if constexpr (!std::is_same_v<TransferFunction, TypeTreeGenerator>)
            if (transfer.IsReading() && transfer.ConvertEndianess())
                navdata::ConvertSwappedTile(m_MeshData);
    }
};

struct HeightmapData
{
    Vector3f position = Vector3f(0, 0, 0);
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position", navdata::kMetaFlagVectorNode);
        transfer.Transfer(terrainData, "terrainData");
    }
};

struct HeightMeshBVNode
{
    Vector3f min = Vector3f(0, 0, 0);
    Vector3f max = Vector3f(0, 0, 0);
    /// A leaf's first triangle when 0 or more; an inner node's negated escape distance.
    int32_t i = 0;
    int32_t n = 0;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", navdata::kMetaFlagVectorNode);
        transfer.Transfer(max, "max", navdata::kMetaFlagVectorNode);
        transfer.Transfer(i, "i");
        transfer.Transfer(n, "n");
    }
};

struct HeightMeshData
{
    dynamic_array<Vector3f> m_Vertices{kMemDynamicArray};
    dynamic_array<int32_t> m_Indices{kMemDynamicArray};
    dynamic_array<HeightMeshBVNode> m_Nodes{kMemDynamicArray};
    AABB m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    static const char* GetTypeString() { return "HeightMeshData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        navdata::TransferArray(transfer, m_Vertices, "m_Vertices", navdata::kMetaFlagVectorNode);
        transfer.Transfer(m_Indices, "m_Indices");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Nodes, "m_Nodes");
    }
};

struct AutoOffMeshLinkData
{
    Vector3f m_Start = Vector3f(0, 0, 0);
    Vector3f m_End = Vector3f(0, 0, 0);
    float m_Radius = 0;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start", navdata::kMetaFlagVectorNode);
        transfer.Transfer(m_End, "m_End", navdata::kMetaFlagVectorNode);
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_LinkType, "m_LinkType");
        transfer.Transfer(m_Area, "m_Area");
        transfer.Transfer(m_LinkDirection, "m_LinkDirection");
    }
};

class NavMeshData : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(NavMeshData, NamedObject)

    template <class T>
    using AIVector = std::vector<T, stl_allocator<T, kMemAI, 16>>;
    typedef AIVector<NavMeshTileData> TileList;
    typedef dynamic_array<HeightmapData> HeightmapList;
    typedef AIVector<HeightMeshData> HeightMeshList;
    typedef AIVector<AutoOffMeshLinkData> OffMeshLinkList;

    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override {}

    const nav::NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    void SetNavMeshParams(const nav::NavMeshParams& params) { m_NavMeshParams = params; }
    TileList& GetNavMeshTiles() { return m_NavMeshTiles; }
    HeightmapList& GetHeightmaps() { return m_Heightmaps; }
    HeightMeshList& GetHeightMeshes() { return m_HeightMeshes; }
    OffMeshLinkList& GetOffMeshLinks() { return m_OffMeshLinks; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    nav::NavMeshParams m_NavMeshParams;
    TileList m_NavMeshTiles;
    HeightmapList m_Heightmaps;
    HeightMeshList m_HeightMeshes;
    OffMeshLinkList m_OffMeshLinks;
};

template <class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // Only the terrain references point at other objects.
        for (HeightmapData& heightmap : m_Heightmaps)
            transfer.Transfer(heightmap.terrainData, "terrainData");
        return;
    }
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
}

/// What destroying an asset calls first, so that no navigation structure outlives the bytes it
/// points into; the navigation manager installs it while it exists (null: nothing to unload).
typedef void NavMeshDataUnloadFunction(NavMeshData& data);
void SetNavMeshDataUnloadFunction(NavMeshDataUnloadFunction* function);

void RegisterClass_NavMeshData();
