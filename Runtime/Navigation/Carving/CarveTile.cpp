// Rebuilding one baked tile with the carve shapes cut out, inside a carve job.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Carving/CarveHull.h"
#include "Runtime/Navigation/Carving/DetailMesh.h"
#include "Runtime/Navigation/Carving/DynamicMesh.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

namespace nav
{
namespace
{
/// The portal code of a border edge a -> b lying on one of the tile's bounds, else 0 (wall).
uint16_t CarvedBorderPortal(const float* a, const float* b, const NavMeshTileHeader& h)
{
    auto on = [](const float* p, const float* q, int axis, float bound) {
        return std::fabs(p[axis] - bound) <= 0.01f && std::fabs(q[axis] - bound) <= 0.01f;
    };
    // These tests expect polygons that run clockwise with x right and z up, where an edge on the
    // high x side runs toward lower z. An edge running the other way along the same bound stays a
    // wall.
    if (b[2] < a[2] && on(a, b, 0, h.bmax[0]))
        return 0x8000;
    if (b[0] > a[0] && on(a, b, 2, h.bmax[2]))
        return 0x8002;
    if (b[2] > a[2] && on(a, b, 0, h.bmin[0]))
        return 0x8004;
    if (b[0] < a[0] && on(a, b, 2, h.bmin[2]))
        return 0x8006;
    return 0;
}

float CarvedEdgeDistanceSqrXZ(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = dx * dx + dz * dz;
    // A zero-length edge takes t = 0, so the distance is measured to a and nothing is divided by
    // zero.
    float t = len > 0 ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / len : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + dx * t - p.x, ez = a.z + dz * t - p.z;
    return ex * ex + ez * ez;
}

/// Edge flags of a clipped triangle: an edge is on the polygon's boundary when both its ends lie
/// on one polygon edge.
uint16_t ClippedEdgeFlags(const uint32_t* masks, const uint16_t* tri)
{
    // Each triangle edge owns two bits, and edge k sets bit 2k. Masks 1, 3 and 4 share a bit only
    // between the first two vertices, which gives flags 1.
    uint16_t flags = 0;
    for (int k = 0; k < 3; k++)
        if (masks[tri[k]] & masks[tri[(k + 1) % 3]])
            flags |= uint16_t(1u << (2 * k));
    return flags;
}

// Frees the clipped meshes on each way out of CarveNavMeshTile, including a return after only some
// of them were made.
struct ClippedMeshesScope
{
    dynamic_array<ClippedDetailMesh*> meshes{kMemTempAlloc};
    ~ClippedMeshesScope() { FreeClippedDetailMeshes(meshes); }
};
} // namespace

// Works in positions relative to the tile centre. The baked tile becomes a DetailMesh for surface
// heights and a DynamicMesh for the polygons, each shape adds its hulls, the mesh is cut by them,
// and the result is written as a new block in world space. Having no shapes, a false answer from
// CarveByHulls or a result too big for the format leads to kCarveTileRestore; baked bytes that
// fail the checks lead to kCarveTileRemove.
int32_t CarveNavMeshTile(unsigned char** bytes, uint32_t* size, const unsigned char* baked, size_t bakedSize,
                         int shapeCount, const CarveShape* shapes, float walkableHeight, float walkableRadius,
                         float tileSize)
{
    *bytes = nullptr;
    *size = 0;
    if (shapeCount <= 0 || !shapes)
        return kCarveTileRestore;
    if (!baked || bakedSize < sizeof(NavMeshTileHeader))
        return kCarveTileRemove;
    // Copied out so that the fields can be read whatever the alignment of the baked bytes.
    NavMeshTileHeader header;
    std::memcpy(&header, baked, sizeof(header));
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
        return kCarveTileRemove;
    // The baked block may be one the navigation mesh never accepted: check it as the mesh would.
    uint64_t expected = 0;
    if (!NavMeshTileDataSize(header, &expected) || expected != bakedSize)
        return kCarveTileRemove;
    const NavMeshTileSections tile = GetNavMeshTileSections(const_cast<unsigned char*>(baked), header);
    // The code below indexes vertices and detail records straight from the tile's own numbers, so
    // bad indices have to be turned away first.
    if (!NavMeshTileIndicesValid(header, tile))
        return kCarveTileRemove;

    const Vector3f c(0.5f * (header.bmin[0] + header.bmax[0]), 0.5f * (header.bmin[1] + header.bmax[1]),
                     0.5f * (header.bmin[2] + header.bmax[2]));
    // The weld distance scales with the tile: a size of 256 gives 0.015625.
    const float tolerance = tileSize * 0.00006103515625f;

    DetailMesh detail;
    BuildDetailMesh(detail, header, tile, c);

    DetailHullList hulls(kMemTempAlloc);
    CarvePlanes planes(kMemTempAlloc);
    for (int s = 0; s < shapeCount; s++)
    {
        const CarveShape& shape = shapes[s];
        planes.clear();
        bool built = false;
        if (shape.kind == kCarveShapeBox)
            built = BuildBoxCarveHull(planes, shape, c, walkableHeight, walkableRadius);
        else if (shape.kind == kCarveShapeCapsule)
            built = BuildCapsuleCarveHull(planes, shape, c, walkableHeight, walkableRadius);
        if (!built)
            continue;
        const Vector3f grow(1.415f * walkableRadius, 1.415f * walkableHeight, 1.415f * walkableRadius);
        const Vector3f boxMin = shape.bounds.m_Min - c - grow;
        Vector3f boxMax = shape.bounds.m_Max - c + grow;
        // Takes back the growth at the top: the search box reaches more than an agent's height
        // below the shape but ends at its top.
        boxMax.y = shape.bounds.m_Max.y - c.y;
        BuildDetailHulls(hulls, planes, MinMaxAABB(boxMin, boxMax), detail, header, tile);
    }

    DynamicMesh mesh(tolerance);
    mesh.Reserve(header.vertCount, header.polyCount);
    for (int32_t i = 0; i < header.vertCount; i++)
        mesh.AddVertex(Vector3f(tile.verts[3 * i], tile.verts[3 * i + 1], tile.verts[3 * i + 2]) - c);
    // The baked index goes in as the polygon's source, which is how its area, heights and detail
    // records are found again after cutting.
    for (int32_t i = 0; i < header.polyCount; i++)
        mesh.AddPolygon(tile.polys[i].verts, tile.polys[i].vertCount, i);
    if (!mesh.CarveByHulls(hulls))
        return kCarveTileRestore;
    // Indices and edge codes are 16 bits (polygon codes 15): a tile that outgrows them keeps its
    // baked bytes rather than truncated indices.
    if (mesh.GetVertices().size() > 0xFFFF || mesh.GetPolygons().size() > 0x7FFF)
        return kCarveTileRestore;

    // New vertices lie on the plane of their source's corners: take their heights from the surface.
    {
        // Vertices used by no carved polygon keep -1 and with it their baked height. A vertex
        // shared by several carved polygons takes the source of the last one.
        dynamic_array<int32_t> vertexSource(mesh.GetVertices().size(), -1, kMemTempAlloc);
        for (size_t i = 0; i < mesh.GetPolygons().size(); i++)
        {
            const DynamicMesh::Polygon& poly = mesh.GetPolygons()[i];
            if (poly.carved)
                for (int k = 0; k < poly.vertCount; k++)
                    vertexSource[poly.verts[k]] = mesh.GetSources()[i];
        }
        dynamic_array<Vector3f>& vertices = mesh.GetVertices();
        for (size_t v = 0; v < vertices.size(); v++)
            if (vertexSource[v] >= 0)
                vertices[v].y = PickDetailPolyHeight(detail, vertexSource[v], vertices[v]);
    }

    mesh.FinalizePolygons();
    const dynamic_array<DynamicMesh::Polygon>& polys = mesh.GetPolygons();
    const dynamic_array<Vector3f>& verts = mesh.GetVertices();
    const dynamic_array<int32_t>& sources = mesh.GetSources();

    ClippedMeshesScope clipped;
    if (!ClipDetailMeshes(clipped.meshes, mesh, detail, c, tolerance))
        return kCarveTileRestore;

    // Summed in 64 bits so that the totals cannot wrap before the limit checks. A carved polygon
    // without a clipped mesh adds no vertices and vertCount - 2 triangles, the size of a fan.
    uint64_t detailVerts = 0, detailTris = 0;
    for (size_t i = 0; i < polys.size(); i++)
    {
        const DynamicMesh::Polygon& poly = polys[i];
        const ClippedDetailMesh* cm = clipped.meshes[i];
        if (!poly.carved)
        {
            detailVerts += tile.detailMeshes[sources[i]].vertCount;
            detailTris += tile.detailMeshes[sources[i]].triCount;
        }
        else if (cm)
        {
            // Detail records and triangle indices are 16 bits.
            if (cm->vertices.size() + poly.vertCount > 0xFFFF || cm->triangles.size() / 3 > 0xFFFF)
                return kCarveTileRestore;
            detailVerts += cm->vertices.size();
            detailTris += cm->triangles.size() / 3;
        }
        else
            detailTris += uint64_t(poly.vertCount - 2);
    }
    if (detailVerts > 0x7FFFFFFF || detailTris > 0x7FFFFFFF)
        return kCarveTileRestore;

    NavMeshTileHeader out = header;
    out.polyCount = int32_t(polys.size());
    out.vertCount = int32_t(verts.size());
    out.detailMeshCount = out.polyCount;
    out.detailVertCount = int32_t(detailVerts);
    out.detailTriCount = int32_t(detailTris);
    // The new block is written without BV nodes, and the header has to say so before the size and
    // the sections are taken from it.
    out.bvNodeCount = 0;
    uint64_t total = 0;
    if (!NavMeshTileDataSize(out, &total) || total > 0xFFFFFFFFu)
        return kCarveTileRestore;
    unsigned char* block = static_cast<unsigned char*>(NavAlloc(size_t(total)));
    if (!block)
        return kCarveTileBuilt;
    // Zeroes what is not written later, such as the unused vertex and neighbour slots of a
    // polygon.
    std::memset(block, 0, size_t(total));
    std::memcpy(block, &out, sizeof(out));
    const NavMeshTileSections s = GetNavMeshTileSections(block, out);

    for (size_t v = 0; v < verts.size(); v++)
    {
        const Vector3f w = verts[v] + c;
        std::memcpy(s.verts + 3 * v, w.GetPtr(), sizeof(float) * 3);
    }
    for (size_t i = 0; i < polys.size(); i++)
    {
        const DynamicMesh::Polygon& poly = polys[i];
        NavMeshPoly& dst = s.polys[i];
        std::copy(poly.verts, poly.verts + poly.vertCount, dst.verts);
        std::copy(poly.neis, poly.neis + poly.vertCount, dst.neis);
        dst.vertCount = poly.vertCount;
        dst.area = tile.polys[sources[i]].area;
        // Area 5 gives flag 0x20. Areas from 32 up get no flag, since shifting a 32-bit value that
        // far is undefined.
        dst.flags = dst.area < 32 ? 1u << dst.area : 0u;
        // Edges without a neighbour become a portal or stay a wall. The test reads world positions
        // from the new block, so its vertices have to be written before this loop.
        for (int j = 0; j < poly.vertCount; j++)
            if (dst.neis[j] == 0)
                dst.neis[j] = CarvedBorderPortal(s.verts + 3 * size_t(poly.verts[j]),
                                           s.verts + 3 * size_t(poly.verts[(j + 1) % poly.vertCount]), out);
    }

    uint32_t nextVert = 0, nextTri = 0;
    dynamic_array<uint32_t> masks(kMemTempAlloc);
    for (size_t i = 0; i < polys.size(); i++)
    {
        const DynamicMesh::Polygon& poly = polys[i];
        const ClippedDetailMesh* cm = clipped.meshes[i];
        NavMeshPolyDetail& dst = s.detailMeshes[i];
        dst.vertBase = nextVert;
        dst.triBase = nextTri;
        if (!poly.carved)
        {
            // Triangle indices count from the polygon's own first corner, so an untouched
            // polygon's data is copied as it is even though its bases change.
            const NavMeshPolyDetail& src = tile.detailMeshes[sources[i]];
            dst.vertCount = src.vertCount;
            dst.triCount = src.triCount;
            std::memcpy(s.detailVerts + 3 * size_t(nextVert), tile.detailVerts + 3 * size_t(src.vertBase),
                        12 * size_t(src.vertCount));
            std::memcpy(s.detailTris + 4 * size_t(nextTri), tile.detailTris + 4 * size_t(src.triBase),
                        kNavDetailTriSize * size_t(src.triCount));
        }
        else if (cm)
        {
            dst.vertCount = uint16_t(cm->vertices.size());
            dst.triCount = uint16_t(cm->triangles.size() / 3);
            masks.resize_initialized(cm->vertices.size(), 0);
            for (size_t v = 0; v < cm->vertices.size(); v++)
            {
                const Vector3f& p = cm->vertices[v];
                std::memcpy(s.detailVerts + 3 * (size_t(nextVert) + v), p.GetPtr(), 12);
                masks[v] = 0;
                // Sets one bit per polygon edge within 0.01 of the vertex; a vertex at a corner
                // gets the bits of both edges. The clipped vertices are already in world space, so
                // the corners are moved there too.
                for (int e = 0; e < poly.vertCount; e++)
                    if (CarvedEdgeDistanceSqrXZ(p, verts[poly.verts[e]] + c,
                                               verts[poly.verts[(e + 1) % poly.vertCount]] + c) < 0.0001f)
                        masks[v] |= 1u << e;
            }
            for (size_t t = 0; t < dst.triCount; t++)
            {
                const uint16_t* tri = cm->triangles.data() + 3 * t;
                uint16_t* w = s.detailTris + 4 * (size_t(nextTri) + t);
                // The polygon's corners take the first indices and the clipped vertices follow:
                // index 0 in a polygon of 4 corners becomes 4.
                for (int k = 0; k < 3; k++)
                    w[k] = uint16_t(poly.vertCount + tri[k]);
                w[3] = ClippedEdgeFlags(masks.data(), tri);
            }
        }
        else
        {
            dst.vertCount = 0;
            dst.triCount = uint16_t(poly.vertCount - 2);
            // A fan around corner 0, with the same flag bits as ClippedEdgeFlags. The edge
            // opposite corner 0 is on the boundary in each triangle, and the first and last
            // triangles add one side each. A quad gives (0, 1, 2) with 5 and (0, 2, 3) with 0x14.
            for (int k = 0; k < dst.triCount; k++)
            {
                uint16_t* w = s.detailTris + 4 * (size_t(nextTri) + size_t(k));
                w[0] = 0;
                w[1] = uint16_t(k + 1);
                w[2] = uint16_t(k + 2);
                w[3] = uint16_t(4 | (k == 0 ? 1 : 0) | (k == dst.triCount - 1 ? 0x10 : 0));
            }
        }
        nextVert += dst.vertCount;
        nextTri += dst.triCount;
    }
    *bytes = block;
    *size = uint32_t(total);
    return kCarveTileBuilt;
}
} // namespace nav
