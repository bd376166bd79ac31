/*
 * Bakes triangle geometry into navigation mesh tiles with Recast, and optionally into Detour tiles
 * and a height mesh. Geometry comes from AddBox or ReadBakeGeometry; BakeNavMesh checks it, runs
 * the Recast stages tile by tile and passes each tile's polygon and detail meshes to the tile
 * writers. The detail triangles of the tiles gather in one height mesh, which BuildHeightMeshTree
 * sorts under a bounding-box tree after the last tile. StoreBakeInNavMeshData then puts the result
 * into a NavMeshData. Failures while reading or baking return false with a message.
 */
#include "Tools/NavMeshBaker/NavMeshBaker.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshTileBuilder.h"

namespace
{
// Recast's edge directions of portal edges, as tile sides: x-, z+, x+, z-.
constexpr uint16_t kPortalSide[4] = {4, 2, 0, 6};

// Recast objects must go back through the free function of their own type. Holding them in
// RecastPtr releases them on each early return and continue in BakeNavMesh.
struct RecastFree
{
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

// Our tile from Recast's poly mesh and detail mesh: the detail mesh's copies of the polygon
// corners are left out, so local indices from the corner count on address the extra vertices.
bool WriteOurTile(const rcPolyMesh& pm, const rcPolyMeshDetail& dm, int tx, int ty, BakedNavMeshTile* out)
{
    // Recast keeps vertices as whole cells from bmin; this turns them into world positions. With
    // cs 0.25, a stored x of 10 lies 2.5 units from bmin[0].
    std::vector<float> verts(size_t(pm.nverts) * 3);
    for (int i = 0; i < pm.nverts; i++)
    {
        const unsigned short* v = &pm.verts[i * 3];
        verts[i * 3] = pm.bmin[0] + v[0] * pm.cs;
        verts[i * 3 + 1] = pm.bmin[1] + v[1] * pm.ch;
        verts[i * 3 + 2] = pm.bmin[2] + v[2] * pm.cs;
    }
    // Each polygon takes 12 entries: vertex indices from 0 and the neighbour of the edge at the
    // same slot from 6. Entries not written below stay 0, meaning no neighbour.
    std::vector<uint16_t> polys(size_t(pm.npolys) * 12, 0);
    std::vector<uint8_t> areas(size_t(pm.npolys));
    std::vector<uint32_t> meshes(size_t(pm.npolys) * 4);
    std::vector<float> detailVerts;
    std::vector<uint16_t> detailTris;
    for (int i = 0; i < pm.npolys; i++)
    {
        // A Recast polygon is nvp vertex indices followed by nvp edge entries, hence the stride of
        // nvp * 2 and the read at src[nvp + j].
        const unsigned short* src = &pm.polys[i * pm.nvp * 2];
        uint16_t* dst = &polys[size_t(i) * 12];
        int corners = 0;
        for (int j = 0; j < nav::kNavMaxVertsPerPoly; j++)
        {
            const bool used = j < pm.nvp && src[j] != RC_MESH_NULL_IDX;
            dst[j] = used ? src[j] : nav::kNavNullIndex;
            if (!used)
                continue;
            corners++;
            // Three kinds of edge: a null entry becomes 0; the 0x8000 bit marks a tile border,
            // whose low four bits give the side; anything else is a polygon index, stored plus one
            // so that 0 stays free. Polygon 4 is stored as 5, and direction 1 becomes the external
            // flag with side 2. A border value whose direction is not 0–3 becomes 0.
            const unsigned short n = src[pm.nvp + j];
            if (n == RC_MESH_NULL_IDX)
                dst[6 + j] = 0;
            else if (n & 0x8000)
                dst[6 + j] = (n & 0xF) < 4 ? uint16_t(nav::kNavExternalLink | kPortalSide[n & 0xF]) : 0;
            else
                dst[6 + j] = uint16_t(n + 1);
        }
        // Recast's default walkable area becomes 0. Other areas keep their number up to a cap of
        // 31, so 5 stays 5 and 40 becomes 31.
        areas[i] = pm.areas[i] == RC_WALKABLE_AREA ? 0 : uint8_t(pm.areas[i] < 31 ? pm.areas[i] : 31);
        const unsigned int* m = &dm.meshes[i * 4];
        // The detail vertices begin with copies of the corners. With 9 vertices and 5 corners, 4
        // are extra and copying starts at m[0] + 5. The comparison keeps the unsigned subtraction
        // from wrapping.
        const uint32_t extra = m[1] > unsigned(corners) ? m[1] - unsigned(corners) : 0;
        // Both start offsets must be taken before this polygon's data is appended. They count
        // vertices and triangles, not array elements, hence the divisions by 3 and 4.
        meshes[size_t(i) * 4] = uint32_t(detailVerts.size() / 3);
        meshes[size_t(i) * 4 + 1] = extra;
        meshes[size_t(i) * 4 + 2] = uint32_t(detailTris.size() / 4);
        meshes[size_t(i) * 4 + 3] = m[3];
        detailVerts.insert(detailVerts.end(), &dm.verts[(m[0] + corners) * 3], &dm.verts[(m[0] + corners + extra) * 3]);
        for (unsigned t = 0; t < m[3]; t++)
            for (int k = 0; k < 4; k++)
                detailTris.push_back(dm.tris[(m[2] + t) * 4 + k]);
    }
    // The parameters only point into the vectors above, so these must not be resized or destroyed
    // before BuildNavMeshTile returns.
    nav::NavMeshTileBuildParams p;
    p.x = tx;
    p.y = ty;
    std::memcpy(p.bmin, pm.bmin, sizeof(p.bmin));
    std::memcpy(p.bmax, pm.bmax, sizeof(p.bmax));
    p.cellSize = pm.cs;
    p.verts = verts.data();
    p.vertCount = pm.nverts;
    p.polys = polys.data();
    p.areas = areas.data();
    p.polyCount = pm.npolys;
    p.detailMeshes = meshes.data();
    p.detailVerts = detailVerts.data();
    p.detailVertCount = int(detailVerts.size() / 3);
    p.detailTris = detailTris.data();
    p.detailTriCount = int(detailTris.size() / 4);
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    size_t size = 0;
    if (!nav::BuildNavMeshTile(p, &data, &size))
        return false;
    out->data.assign(data, data + size);
    nav::NavFree(data);
    return true;
}

// Passes Recast's arrays to Detour directly, without the conversion WriteOurTile does, since
// Detour's builder reads that layout. The tile bytes are copied into out->detourData and Detour's
// buffer is released with dtFree.
bool WriteDetourTile(const rcPolyMesh& pm, const rcPolyMeshDetail& dm, const NavMeshBakeSettings& s, int tx, int ty,
                     BakedNavMeshTile* out)
{
    // Detour's default query filter skips polygons whose flags share no bit with its include mask,
    // so a flag of 0 would make a polygon unreachable.
    std::vector<unsigned short> flags(size_t(pm.npolys), 1);
    dtNavMeshCreateParams p;
    // Zeroing leaves the fields not set below, such as the off-mesh connection count, at zero.
    std::memset(&p, 0, sizeof(p));
    p.verts = pm.verts;
    p.vertCount = pm.nverts;
    p.polys = pm.polys;
    p.polyAreas = pm.areas;
    p.polyFlags = flags.data();
    p.polyCount = pm.npolys;
    p.nvp = pm.nvp;
    p.detailMeshes = dm.meshes;
    p.detailVerts = dm.verts;
    p.detailVertsCount = dm.nverts;
    p.detailTris = dm.tris;
    p.detailTriCount = dm.ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentClimb;
    p.tileX = tx;
    p.tileY = ty;
    std::memcpy(p.bmin, pm.bmin, sizeof(p.bmin));
    std::memcpy(p.bmax, pm.bmax, sizeof(p.bmax));
    p.cs = pm.cs;
    p.ch = pm.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size))
        return false;
    out->detourData.assign(data, data + size);
    dtFree(data);
    return true;
}
/// The detail triangles of one tile, in world space, appended to the height mesh.
void AppendDetailTriangles(const rcPolyMeshDetail& dmesh, HeightMeshData& mesh)
{
    for (int m = 0; m < dmesh.nmeshes; m++)
    {
        const unsigned int* d = &dmesh.meshes[m * 4];
        // Triangle indices are local to their detail sub-mesh, so they are shifted by the vertices
        // already present: with 10 there, local index 2 becomes 12. This must be read before the
        // vertices are added.
        const int32_t base = int32_t(mesh.m_Vertices.size());
        for (unsigned int v = 0; v < d[1]; v++)
        {
            const float* p = &dmesh.verts[(d[0] + v) * 3];
            mesh.m_Vertices.push_back(Vector3f(p[0], p[1], p[2]));
        }
        for (unsigned int t = 0; t < d[3]; t++)
        {
            const unsigned char* tri = &dmesh.tris[(d[2] + t) * 4];
            // Only three of the four bytes are indices; the fourth holds edge flags and is left
            // out.
            for (int k = 0; k < 3; k++)
                mesh.m_Indices.push_back(base + tri[k]);
        }
    }
}

// Builds the tree by reordering triangle numbers in order, leaving boxes and the mesh's indices
// alone. Nodes are appended depth first, and leaves refer to ranges of order, so the caller must
// rewrite the index array to match once Build has finished.
struct TreeBuild
{
    HeightMeshData& mesh;
    std::vector<int32_t> order; // triangle numbers, reordered as the leaves take them
    std::vector<MinMaxAABB> boxes;
    int leafSize;

    MinMaxAABB BoxOf(size_t first, size_t end) const
    {
        MinMaxAABB box;
        for (size_t k = first; k < end; k++)
        {
            // boxes is indexed by triangle number, not by position in the range, so the lookup has
            // to go through order.
            box.Encapsulate(boxes[size_t(order[k])].m_Min);
            box.Encapsulate(boxes[size_t(order[k])].m_Max);
        }
        return box;
    }

    // Handles the half-open range [first, end) and writes a node ahead of its children. Five
    // triangles with leafSize 2 split into (0,2) and (2,5), and the latter into (2,3) and (3,5).
    // That makes five nodes: the root, a leaf, an inner node and two leaves. leafSize must be at
    // least 1, or a single triangle would be split without end.
    void Build(size_t first, size_t end)
    {
        const MinMaxAABB box = BoxOf(first, end);
        // The node is remembered by index because the recursive calls append to m_Nodes, which may
        // move its storage.
        const size_t at = mesh.m_Nodes.size();
        HeightMeshBVNode node;
        node.min = box.m_Min;
        node.max = box.m_Max;
        mesh.m_Nodes.push_back(node);
        if (end - first <= size_t(leafSize))
        {
            // A leaf stores its first triangle, zero or more, and its count. Inner nodes store a
            // negative i, which tells the two apart.
            mesh.m_Nodes[at].i = int32_t(first);
            mesh.m_Nodes[at].n = int32_t(end - first);
            return;
        }
        const Vector3f size(box.m_Max.x - box.m_Min.x, box.m_Max.y - box.m_Min.y, box.m_Max.z - box.m_Min.z);
        // Splits along the longest side of the box; on a tie x wins over y, and y over z.
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
        auto centre = [&](int32_t t) {
            const MinMaxAABB& b = boxes[size_t(t)];
            // Minimum plus maximum is twice the centre, which sorts the same way without halving.
            return axis == 0 ? b.m_Min.x + b.m_Max.x : axis == 1 ? b.m_Min.y + b.m_Max.y : b.m_Min.z + b.m_Max.z;
        };
        const size_t middle = first + (end - first) / 2;
        // Only the halves need separating, not a full sort. Cutting at the middle count, not a
        // middle coordinate, leaves neither half empty even when the centres coincide.
        std::nth_element(order.begin() + long(first), order.begin() + long(middle), order.begin() + long(end),
                         [&](int32_t a, int32_t b) { return centre(a) < centre(b); });
        Build(first, middle);
        Build(middle, end);
        // Set only after both children are written, when the distance to the end is the subtree's
        // size including this node. In the five-node example the root gets -5 and the inner node
        // at index 2 gets -3.
        mesh.m_Nodes[at].i = -int32_t(mesh.m_Nodes.size() - at); // the subtree is skipped when missed
    }
};
} // namespace

// Replaces the nodes and bounds and permutes m_Indices in place of the old order; vertices are not
// moved. A mesh without triangles gets bounds but no nodes.
void BuildHeightMeshTree(HeightMeshData& mesh, int leafSize)
{
    const size_t triangles = mesh.m_Indices.size() / 3;
    mesh.m_Nodes.clear();
    MinMaxAABB all;
    for (const Vector3f& v : mesh.m_Vertices)
        all.Encapsulate(v);
    mesh.m_Bounds = mesh.m_Vertices.empty() ? AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)) : AABB(all);
    if (triangles == 0)
        return;
    // Raises leafSize to at least 1, which Build needs in order to end.
    TreeBuild build{mesh, {}, {}, std::max(leafSize, 1)};
    for (size_t t = 0; t < triangles; t++)
    {
        MinMaxAABB box;
        for (int k = 0; k < 3; k++)
            box.Encapsulate(mesh.m_Vertices[size_t(mesh.m_Indices[3 * t + k])]);
        build.order.push_back(int32_t(t));
        build.boxes.push_back(box);
    }
    build.Build(0, triangles);
    // Rewrites the triangles in leaf order, so that a leaf's i and n name consecutive triangles. A
    // second array is needed because the old indices are still being read in shuffled order.
    dynamic_array<int32_t> indices;
    indices.reserve(mesh.m_Indices.size());
    for (int32_t t : build.order)
        for (int k = 0; k < 3; k++)
            indices.push_back(mesh.m_Indices[size_t(t) * 3 + k]);
    mesh.m_Indices = std::move(indices);
}

// Appends eight corners and twelve triangles, so boxes can be added one after another. The facing
// matters: Recast marks a triangle walkable by the upward part of its normal, so a top face turned
// inward would not become floor.
void NavMeshBakeGeometry::AddBox(const float* bmin, const float* bmax)
{
    const int base = int(verts.size() / 3);
    // The bits of k choose minimum or maximum for x, y and z in turn: corner 5, binary 101, is
    // maximum x, minimum y, maximum z.
    for (int k = 0; k < 8; k++)
        verts.insert(verts.end(), {k & 1 ? bmax[0] : bmin[0], k & 2 ? bmax[1] : bmin[1], k & 4 ? bmax[2] : bmin[2]});
    // Each face as four corners and its outward axis; the triangles are turned to face out.
    const int faces[6][5] = {{0, 4, 6, 2, 0}, {1, 3, 7, 5, 0}, {0, 1, 5, 4, 1}, {2, 6, 7, 3, 1},
                             {0, 2, 3, 1, 2}, {4, 5, 7, 6, 2}};
    const float sign[6] = {-1, 1, -1, 1, -1, 1};
    for (int f = 0; f < 6; f++)
    {
        const float* a = &verts[size_t(base + faces[f][0]) * 3];
        const float* b = &verts[size_t(base + faces[f][1]) * 3];
        const float* c = &verts[size_t(base + faces[f][2]) * 3];
        const float e0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
        // Compares the normal's sign on the face's axis with the outward sign. For the first face,
        // corners 0, 4 and 6 give a negative x and the sign is -1, so the product is positive and
        // the order stays.
        const bool flip = n[faces[f][4]] * sign[f] < 0;
        const int q[4] = {base + faces[f][0], base + faces[f][1], base + faces[f][2], base + faces[f][3]};
        if (flip)
            tris.insert(tris.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
        else
            tris.insert(tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
}

// Adds a 24×24 floor whose top lies at y = 0, a wall 12 long and 0.5 thick across its middle, and
// two 1×1 pillars; wall and pillars are 2 high. Each row holds a minimum corner and then a maximum
// corner, which is why box + 3 is passed as the second argument.
void AddChaseArenaGeometry(NavMeshBakeGeometry& geometry)
{
    const float boxes[4][6] = {{-72, -0.2f, -12, -48, 0, 12},
                               {-66, 0, -0.25f, -54, 2, 0.25f},
                               {-64.5f, 0, -5.5f, -63.5f, 2, -4.5f},
                               {-56.5f, 0, 4.5f, -55.5f, 2, 5.5f}};
    for (const float* box : boxes)
        geometry.AddBox(box, box + 3);
}

// Clears the result first and fills it as tiles finish, so after a false return it may still hold
// the tiles completed before the failure. Use it only when true is returned.
bool BakeNavMesh(const NavMeshBakeGeometry& g, const NavMeshBakeSettings& s, bool withDetourTiles,
                 NavMeshBakeResult* result, std::string* error)
{
    result->tiles.clear();
    result->heightMesh = HeightMeshData();
    // The comparisons on the float settings are written negated so that NaN, which fails any
    // ordering test, is refused too.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || s.tileSize < 8 || s.tileSize > 1024 || !(s.agentRadius >= 0) ||
        !(s.agentHeight > 0) || !(s.agentClimb >= 0) || !(s.agentSlope >= 0 && s.agentSlope < 90))
    {
        *error = "bake settings out of range";
        return false;
    }
    const int nv = int(g.verts.size() / 3), nt = int(g.tris.size() / 3);
    if (g.verts.size() % 3 || g.tris.size() % 3 || nt == 0)
    {
        *error = "the geometry has no triangles";
        return false;
    }
    // Recast reads vertices straight through these indices, so a bad one has to be stopped here.
    for (int i : g.tris)
        if (i < 0 || i >= nv)
        {
            *error = "a triangle names a vertex that is not there";
            return false;
        }
    float bmin[3], bmax[3];
    rcCalcBounds(g.verts.data(), nv, bmin, bmax);
    const float tileWorld = s.tileSize * s.cellSize;
    result->params = {tileWorld, s.agentHeight, s.agentRadius, s.agentClimb, s.cellSize};
    // floor and not a plain cast, because coordinates may be negative: with 16-unit tiles, x = -72
    // gives -4.5 and belongs to tile -5, while truncation would name tile -4.
    const int tx0 = int(std::floor(bmin[0] / tileWorld)), tx1 = int(std::floor(bmax[0] / tileWorld));
    const int ty0 = int(std::floor(bmin[2] / tileWorld)), ty1 = int(std::floor(bmax[2] / tileWorld));
    if (int64_t(tx1 - tx0 + 1) * (ty1 - ty0 + 1) > 65536)
    {
        *error = "the geometry spans more than 65536 tiles";
        return false;
    }

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Height and radius round up and climb rounds down, so that cell rounding does not let an
    // agent through where it would not fit or step. With cells 0.2 high, a climb of 0.5 is 2.5
    // cells and becomes 2.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    // Recast takes this length in cells, so the division makes it about 12 world units whatever
    // the cell size.
    cfg.maxEdgeLen = int(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = nav::kNavMaxVertsPerPoly;
    cfg.tileSize = s.tileSize;
    // Each tile is built with a margin of neighbouring geometry, so that erosion and regions at
    // its edge take account of what lies beyond. A radius of 2 cells gives a border of 5, and a
    // 64-cell tile a grid of 74.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = 1.0f * cfg.ch;

    rcContext ctx(false);
    // Triangles start as area 0, unwalkable, and only those within the slope limit are marked.
    // This does not depend on the tile, so it is done once before the loop.
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, g.tris.data(), nt, areas.data());
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++)
        {
            cfg.bmin[0] = tx * tileWorld - cfg.borderSize * cfg.cs;
            // Tiles share the full height range of the geometry, so their quantised heights count
            // from the same base; only x and z vary.
            cfg.bmin[1] = bmin[1];
            cfg.bmin[2] = ty * tileWorld - cfg.borderSize * cfg.cs;
            cfg.bmax[0] = (tx + 1) * tileWorld + cfg.borderSize * cfg.cs;
            cfg.bmax[1] = bmax[1];
            cfg.bmax[2] = (ty + 1) * tileWorld + cfg.borderSize * cfg.cs;
            RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
            if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) ||
                !rcRasterizeTriangles(&ctx, g.verts.data(), nv, g.tris.data(), areas.data(), nt, *solid,
                                      cfg.walkableClimb))
            {
                *error = "rasterising the triangles failed";
                return false;
            }
            // The filters edit the spans of the solid heightfield, so they have to run before the
            // compact one is built from it.
            rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
            rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
            rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
            RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
            // The order within this condition matters: erosion must come before the distance
            // field, and rcBuildRegions needs that field to be there.
            if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
                !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
                !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
            {
                *error = "building the regions failed";
                return false;
            }
            RecastPtr<rcContourSet> contours(rcAllocContourSet());
            if (!contours ||
                !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
            {
                *error = "building the contours failed";
                return false;
            }
            // A tile with nothing walkable is no error; it is left out, so the result can hold
            // fewer tiles than the grid has.
            if (contours->nconts == 0)
                continue;
            RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
            RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
            if (!pmesh || !dmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh) ||
                !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
            {
                *error = "building the polygon mesh failed";
                return false;
            }
            if (pmesh->npolys == 0)
                continue;
            // Recast lifts every detail vertex one cell above the span tops the polygon corners
            // already stand on; taken out, the detail triangles and the height mesh lie on the
            // polygons instead of a cell above them.
            for (int v = 0; v < dmesh->nverts; v++)
                dmesh->verts[v * 3 + 1] -= cfg.ch;
            BakedNavMeshTile tile;
            tile.x = tx;
            tile.y = ty;
            // Runs after the heights were lowered, so both tile formats and the height mesh use
            // the same detail surface.
            if (!WriteOurTile(*pmesh, *dmesh, tx, ty, &tile) ||
                (withDetourTiles && !WriteDetourTile(*pmesh, *dmesh, s, tx, ty, &tile)))
            {
                *error = "writing the tile failed";
                return false;
            }
            result->tiles.push_back(std::move(tile));
            if (s.heightMesh)
                AppendDetailTriangles(*dmesh, result->heightMesh);
        }
    // The tree reorders the triangles of the whole mesh, so it is built once, after the last tile
    // has been appended.
    if (s.heightMesh)
        BuildHeightMeshTree(result->heightMesh);
    return true;
}

// Replaces the tiles and height meshes in data. Tile bytes are copied but the height mesh is moved
// out, so result.heightMesh should not be used afterwards. A bake without height triangles stores
// no height mesh. Detour tiles are not stored.
void StoreBakeInNavMeshData(NavMeshBakeResult& result, NavMeshData& data)
{
    data.SetNavMeshParams(result.params);
    data.GetNavMeshTiles().clear();
    for (const BakedNavMeshTile& tile : result.tiles)
    {
        NavMeshTileData stored;
        stored.m_MeshData.assign(tile.data.data(), tile.data.data() + tile.data.size());
        data.GetNavMeshTiles().push_back(std::move(stored));
    }
    data.GetHeightMeshes().clear();
    if (!result.heightMesh.m_Indices.empty())
        data.GetHeightMeshes().push_back(std::move(result.heightMesh));
}

// Reads "v x y z" and "f a b c ..." lines, skipping blank lines and those starting with #; another
// keyword is an error. It appends to g without clearing it, and after a failure the lines already
// read stay there.
bool ReadBakeGeometry(const std::string& text, NavMeshBakeGeometry* g, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        number++;
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "v")
        {
            float x, y, z;
            if (!(words >> x >> y >> z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            {
                *error = "line " + std::to_string(number) + ": a vertex needs three numbers";
                return false;
            }
            g->verts.insert(g->verts.end(), {x, y, z});
        }
        else if (kind == "f")
        {
            std::vector<int> face;
            std::string word;
            while (words >> word)
            {
                // "a/b/c" forms name the vertex first.
                char* end = nullptr;
                // strtol stops at the slash, so "7/2/3" gives 7, stored as 6 because file indices
                // start at 1. The vertex must already have been read, and zero or negative indices
                // are refused.
                const long index = std::strtol(word.c_str(), &end, 10);
                if (end == word.c_str() || index < 1 || index > long(g->verts.size() / 3))
                {
                    *error = "line " + std::to_string(number) + ": face index '" + word + "' names no vertex";
                    return false;
                }
                face.push_back(int(index - 1));
            }
            if (face.size() < 3)
            {
                *error = "line " + std::to_string(number) + ": a face needs three corners";
                return false;
            }
            // Cuts the face into a fan around its first corner: corners 0, 1, 2, 3 give (0, 1, 2)
            // and (0, 2, 3). This suits convex faces and keeps their winding.
            for (size_t k = 1; k + 1 < face.size(); k++)
                g->tris.insert(g->tris.end(), {face[0], face[k], face[k + 1]});
        }
        else
        {
            *error = "line " + std::to_string(number) + ": unknown line '" + kind + "'";
            return false;
        }
    }
    // Text without faces still succeeds here; BakeNavMesh is what refuses geometry with no
    // triangles.
    return true;
}
