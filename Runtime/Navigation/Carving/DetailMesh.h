#pragma once
// A tile's detail surface as the carved tile rebuild reads it: per polygon its corners and own
// detail vertices relative to the tile centre, the baked triangles, and a small box tree over
// the triangles of polygons with more than 6. From it come the carve footprints over the
// surface, heights of points on a polygon, and the clipped surface of each carved polygon.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Navigation/Carving/DynamicMesh.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

namespace nav
{
struct DetailPolyRecord
{
    uint32_t firstVertex;
    uint32_t vertexCount; ///< corners plus own detail vertices
    uint32_t firstTriangle;
    uint32_t triangleCount;
    uint32_t firstNode;
    uint32_t nodeCount; ///< 0 without a tree
};

struct DetailBVNode
{
    Vector3f min, max;
    int32_t index; ///< leaf: local triangle index; inner: minus the nodes below it
};

struct DetailBVItem
{
    Vector3f min, max;
    int32_t triangle;
};

struct DetailMesh
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> triangles{kMemTempAlloc}; ///< four per triangle, as in the tile
    dynamic_array<DetailPolyRecord> polygons{kMemTempAlloc};
    dynamic_array<DetailBVNode> nodes{kMemTempAlloc};
};

/// The detail mesh of a tile whose block passed the size rule and the index checks.
void BuildDetailMesh(DetailMesh& mesh, const NavMeshTileHeader& header, const NavMeshTileSections& tile,
                     const Vector3f& c);
void BuildDetailBVTree(dynamic_array<DetailBVNode>& nodes, DetailBVItem* items, int first, int end);

class QueryDetailBVTreeCallback
{
public:
    static constexpr int kBatchSize = 32;
    virtual ~QueryDetailBVTreeCallback() {}
    /// Absolute triangle indices, at most kBatchSize.
    virtual void Process(const DetailMesh& mesh, const DetailPolyRecord& poly, const int* triangles, int count) = 0;
};

/// Triangles whose boxes overlap the box in x and z (bounds included); y is not tested.
void QueryDetailBVTree(const DetailMesh& mesh, const DetailPolyRecord& poly, const Vector3f& boxMin,
                       const Vector3f& boxMax, QueryDetailBVTreeCallback& callback);

/// The height of p on the polygon's detail triangles near it: under p, else at the nearest
/// triangle edge; p.y when no triangle is within 0.1 in x and z.
float PickDetailPolyHeight(const DetailMesh& mesh, int polygon, const Vector3f& p);

/// A 64-bucket spatial hash over a vertex list it appends to.
struct DetailVertexWeld
{
    float tolerance = 0;
    dynamic_array<Vector3f>* vertices = nullptr;
    dynamic_array<int32_t> next{kMemTempAlloc};
    int32_t buckets[64];

    void Reset(float t, dynamic_array<Vector3f>& list);
    int FindOrAdd(const Vector3f& p);
};

namespace detailclip
{
/// -1 all inside (out untouched), 1 all outside (out untouched), 0 clipped into out.
int ClipPolygonByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Plane& plane);
/// Keeps the part inside every plane; empties the polygon when nothing is left.
void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes,
                         dynamic_array<Vector3f>& scratch);
/// The vertical plane through a and b with its normal to the right of a -> b; zero when they meet.
Plane VerticalEdgePlane(float ax, float az, float bx, float bz);
} // namespace detailclip

/// Appends one obstacle's footprints: its carve planes clip the triangles of the polygons whose
/// detail bounds meet the search box, per group of such polygons joined by interior edges.
void BuildDetailHulls(DetailHullList& hulls, const dynamic_array<Plane>& planes, const MinMaxAABB& searchBox,
                      const DetailMesh& mesh, const NavMeshTileHeader& header, const NavMeshTileSections& tile);

struct ClippedDetailMesh
{
    int32_t polygon = 0;
    dynamic_array<Vector3f> vertices{kMemTempAlloc}; ///< world space once complete
    dynamic_array<uint16_t> triangles{kMemTempAlloc}; ///< three per triangle
};

/// One entry per mesh polygon: the source's detail surface inside each carved polygon whose
/// vertex count differs from its source's corners plus detail vertices, else null. Entries are
/// allocated with TempAlloc; free them with FreeClippedDetailMeshes. False when memory ran out.
bool ClipDetailMeshes(dynamic_array<ClippedDetailMesh*>& out, const DynamicMesh& dynamicMesh, const DetailMesh& mesh,
                      const Vector3f& c, float t);
void FreeClippedDetailMeshes(dynamic_array<ClippedDetailMesh*>& meshes);
} // namespace nav
