#pragma once
// The editable polygon mesh a carved tile is rebuilt in: a tile's polygons are cut by carve
// footprints and the outside parts re-made as convex polygons of at most 6 corners. Positions
// are relative to the tile centre; convexity and areas are taken in the xz plane, with the
// winding of the baked tiles (cross below positive). Working memory only (TempAlloc).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"

namespace nav
{
/// (b.z - a.z)(c.x - a.x) - (b.x - a.x)(c.z - a.z): positive for a convex corner of the baked winding.
inline float DynamicMeshCross(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}

/// Welds positions closer than the tolerance: a 2048-bucket spatial hash with cells of 10 tolerances.
struct VertexWeldGrid
{
    static constexpr int kBucketCount = 2048;
    float tolerance = 0;
    dynamic_array<Vector3f>* vertices = nullptr;
    dynamic_array<int32_t> next{kMemTempAlloc};
    int32_t buckets[kBucketCount];

    static int Bucket(int ix, int iy, int iz);
    int Cell(float v) const;
    int FindOrAdd(const Vector3f& p);
    int Add(const Vector3f& p);
};

class DynamicMesh
{
public:
    struct Polygon
    {
        uint16_t neis[6]; ///< 0 none, else neighbour index + 1; entry e is edge e -> e + 1
        uint16_t verts[6];
        uint8_t vertCount;
        uint8_t carved; ///< 1 for a piece made by carving
    };
    /// One carve footprint over the detail surface: vertical planes (inside at distance <= 0)
    /// and the tile polygons it may cut.
    struct DetailHull
    {
        dynamic_array<Plane> planes{kMemTempAlloc};
        dynamic_array<int32_t> polygons{kMemTempAlloc};
    };
    typedef dynamic_array<Vector3f> Piece;
    typedef std::vector<Piece, stl_allocator<Piece, kMemTempAlloc, 16>> PieceList;

    explicit DynamicMesh(float tolerance);
    DynamicMesh(const DynamicMesh&) = delete;
    DynamicMesh& operator=(const DynamicMesh&) = delete;

    void Reserve(int vertexCount, int polygonCount);
    int AddVertex(const Vector3f& position);
    void AddPolygon(const uint16_t* vertexIndices, int count, int32_t source);
    void AddCarvedPolygon(const Piece& piece, int32_t source);
    bool CarveByHulls(const dynamic_array<DetailHull, 16>& hulls);
    void FinalizePolygons();
    Piece GetPolygonPositions(int polygon) const;

    const dynamic_array<Polygon>& GetPolygons() const { return m_Polygons; }
    const dynamic_array<Vector3f>& GetVertices() const { return m_Vertices; }
    dynamic_array<Vector3f>& GetVertices() { return m_Vertices; }
    const dynamic_array<int32_t>& GetSources() const { return m_Sources; }
    float GetTolerance() const { return m_Tolerance; }

    /// Keeps the part of corners inside every plane; codes get one byte per corner: k for part of
    /// the uncut polygon's edge k (corner k - 1 to k), 0x80 + p for a piece of plane p. Grows past
    /// its 32 fixed corners onto TempAlloc when a hull has many planes. False when nothing is left.
    bool ClipPolygonToHull(Piece& corners, const dynamic_array<Plane>& planes, dynamic_array<uint8_t>& codes) const;
    /// Triangles covering uncut polygon p outside the hull, given its inside part q and codes.
    void BuildRemainder(PieceList& out, const Piece& p, const Piece& q, const dynamic_array<uint8_t>& codes,
                        const dynamic_array<Plane>& planes) const;
    static void MergePieces(PieceList& pieces);
    static bool TryMergePieces(Piece& out, const Piece& a, const Piece& b);

    void RemoveDegeneratePolygons();
    void CollapsePolygon(int polygon);
    void RemoveRepeatedVertices();
    void ReplaceVertex(uint16_t from, uint16_t to);
    void CompactVertices();
    void ConnectPolygons();

    static constexpr uint16_t kUnsetEdge = 0xFFFF;
    /// Vertices a < b, the polygons on either side and their edge slots (kUnsetEdge when none).
    struct Edge
    {
        uint16_t vert[2];
        uint16_t poly[2];
        uint16_t slot[2];
    };
    void BuildEdges(dynamic_array<Edge>& edges) const;

private:
    Polygon MakePolygon(const Piece& piece);
    void RemovePolygonSwapLast(int polygon);

    dynamic_array<Polygon> m_Polygons{kMemTempAlloc};
    dynamic_array<Vector3f> m_Vertices{kMemTempAlloc};
    dynamic_array<int32_t> m_Sources{kMemTempAlloc};
    VertexWeldGrid m_Weld;
    float m_Tolerance;
};
typedef dynamic_array<DynamicMesh::DetailHull, 16> DetailHullList;
} // namespace nav
