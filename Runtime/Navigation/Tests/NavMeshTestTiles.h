#pragma once
// Small tiles for the navigation tests, written with the tile writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshTileBuilder.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

namespace navtest
{
using namespace nav;

struct NavBlockFree
{
    void operator()(unsigned char* p) const { NavFree(p); }
};
typedef std::unique_ptr<unsigned char, NavBlockFree> NavBlockPtr;

struct TileBlock
{
    NavBlockPtr data;
    size_t size = 0;
    NavMeshTileHeader& header() const { return *reinterpret_cast<NavMeshTileHeader*>(data.get()); }
    NavMeshTileSections sections() const { return GetNavMeshTileSections(data.get(), header()); }
    std::vector<unsigned char> bytes() const { return std::vector<unsigned char>(data.get(), data.get() + size); }
};

/// Plain arrays of a tile, as the writer takes them.
struct TileSpec
{
    int x = 0, y = 0;
    float tileSize = 1;
    std::vector<float> verts;
    std::vector<uint16_t> polys; // 12 per polygon
    std::vector<uint8_t> areas;
    std::vector<uint32_t> detailMeshes;
    std::vector<float> detailVerts;
    std::vector<uint16_t> detailTris;
    bool bvTree = true;

    int AddVert(float vx, float vy, float vz)
    {
        verts.insert(verts.end(), {vx, vy, vz});
        return int(verts.size() / 3 - 1);
    }
    /// Corners and one edge code per corner.
    int AddPoly(std::vector<int> corners, std::vector<uint16_t> codes)
    {
        for (int i = 0; i < kNavMaxVertsPerPoly; i++)
            polys.push_back(i < int(corners.size()) ? uint16_t(corners[i]) : kNavNullIndex);
        for (int i = 0; i < kNavMaxVertsPerPoly; i++)
            polys.push_back(i < int(codes.size()) ? codes[i] : 0);
        areas.push_back(0);
        return int(areas.size() - 1);
    }

    TileBlock Build() const
    {
        NavMeshTileBuildParams p;
        p.x = x;
        p.y = y;
        p.bmin[0] = x * tileSize;
        p.bmin[2] = y * tileSize;
        p.bmax[0] = (x + 1) * tileSize;
        p.bmax[2] = (y + 1) * tileSize;
        p.bmin[1] = -10;
        p.bmax[1] = 10;
        p.cellSize = 0.01f;
        p.verts = verts.data();
        p.vertCount = int(verts.size() / 3);
        p.polys = polys.data();
        p.areas = areas.data();
        p.polyCount = int(areas.size());
        if (!detailMeshes.empty())
        {
            p.detailMeshes = detailMeshes.data();
            p.detailVerts = detailVerts.data();
            p.detailVertCount = int(detailVerts.size() / 3);
            p.detailTris = detailTris.data();
            p.detailTriCount = int(detailTris.size() / 4);
        }
        p.buildBvTree = bvTree;
        unsigned char* data = nullptr;
        TileBlock block;
        EXPECT_TRUE(BuildNavMeshTile(p, &data, &block.size));
        block.data.reset(data);
        return block;
    }
};

/// A tile of cells x cells square polygons at tile (x, y), heights from height(x, z); edges on
/// the tile border carry their side, inner edges their neighbour.
inline TileSpec GridTile(int x, int y, float tileSize, int cells,
                         const std::function<float(float, float)>& height = [](float, float) { return 0.0f; })
{
    TileSpec s;
    s.x = x;
    s.y = y;
    s.tileSize = tileSize;
    const float step = tileSize / cells;
    for (int j = 0; j <= cells; j++)
        for (int i = 0; i <= cells; i++)
        {
            const float vx = x * tileSize + i * step, vz = y * tileSize + j * step;
            s.AddVert(vx, height(vx, vz), vz);
        }
    auto vert = [&](int i, int j) { return j * (cells + 1) + i; };
    auto poly = [&](int i, int j) { return uint16_t(j * cells + i + 1); };
    for (int j = 0; j < cells; j++)
        for (int i = 0; i < cells; i++)
        {
            // Corners (x0,z0) (x0,z1) (x1,z1) (x1,z0): edges face -x, +z, +x, -z.
            const uint16_t w = i == 0 ? uint16_t(kNavExternalLink | 4) : poly(i - 1, j);
            const uint16_t n = j == cells - 1 ? uint16_t(kNavExternalLink | 2) : poly(i, j + 1);
            const uint16_t e = i == cells - 1 ? uint16_t(kNavExternalLink | 0) : poly(i + 1, j);
            const uint16_t sth = j == 0 ? uint16_t(kNavExternalLink | 6) : poly(i, j - 1);
            s.AddPoly({vert(i, j), vert(i, j + 1), vert(i + 1, j + 1), vert(i + 1, j)}, {w, n, e, sth});
        }
    return s;
}

/// A row of 1 x 1 squares along +x from the origin, one per area, joined edge to edge and walled
/// elsewhere, in a tile of tileSize; with island, a walled square of area 0 at x 5..6 as well.
inline TileSpec Strip(const std::vector<uint8_t>& areas, bool island = false, float tileSize = 8)
{
    TileSpec s;
    s.tileSize = tileSize;
    const int n = int(areas.size());
    for (int i = 0; i <= n; i++)
    {
        s.AddVert(float(i), 0, 0);
        s.AddVert(float(i), 0, 1);
    }
    for (int i = 0; i < n; i++)
    {
        const uint16_t west = i == 0 ? 0 : uint16_t(i), east = i == n - 1 ? 0 : uint16_t(i + 2);
        s.AddPoly({i * 2, i * 2 + 1, i * 2 + 3, i * 2 + 2}, {west, 0, east, 0});
        s.areas.back() = areas[i];
    }
    if (island)
    {
        const int v = s.AddVert(5, 0, 0);
        s.AddVert(5, 0, 1);
        s.AddVert(6, 0, 1);
        s.AddVert(6, 0, 0);
        s.AddPoly({v, v + 1, v + 2, v + 3}, {0, 0, 0, 0});
    }
    return s;
}

inline NavMeshParams TestParams(float tileSize = 1)
{
    NavMeshParams p;
    p.tileSize = tileSize;
    p.walkableHeight = 2;
    p.walkableRadius = 0.5f;
    p.walkableClimb = 0.4f;
    p.cellSize = 0.1f;
    return p;
}

/// A mesh made with the mesh's own creation and its default allocation.
struct MeshDeleter
{
    void operator()(dtNavMesh* m) const { DestroyNavMesh(m); }
};
typedef std::unique_ptr<dtNavMesh, MeshDeleter> MeshPtr;

inline MeshPtr NewMesh(const NavMeshParams& params = TestParams())
{
    MeshPtr mesh(CreateNavMesh());
    EXPECT_EQ(mesh->init(params), kNavSuccess);
    return mesh;
}

/// A mesh and the blocks of the tiles added to it, which must outlive their tiles.
struct TileSet
{
    explicit TileSet(const NavMeshParams& params = TestParams()) : mesh(NewMesh(params)) {}
    /// The tile's reference (its first polygon's).
    NavPolyRef Add(const TileSpec& spec, int surfaceID = 1)
    {
        blocks.push_back(spec.Build());
        NavPolyRef ref = 0;
        EXPECT_EQ(mesh->insertTile(blocks.back().data.get(), blocks.back().size, 0, surfaceID, &ref), kNavSuccess);
        return ref;
    }
    MeshPtr mesh;
    std::vector<TileBlock> blocks;
};

/// The targets of a reference's link list, in list order.
inline std::vector<NavPolyRef> LinkTargets(const dtNavMesh& mesh, NavPolyRef ref)
{
    std::vector<NavPolyRef> out;
    for (const NavMeshLink* l = mesh.firstLinkOf(ref); l; l = mesh.linkAt(l->next))
        out.push_back(l->ref);
    return out;
}

struct QueryDeleter
{
    void operator()(dtNavMeshQuery* q) const { DestroyNavMeshQuery(q); }
};
typedef std::unique_ptr<dtNavMeshQuery, QueryDeleter> QueryPtr;

/// A strip of squares (see Strip) with a query over it; poly(i) is square i, island the
/// walled square when there is one.
struct StripWorld
{
    explicit StripWorld(const std::vector<uint8_t>& areas, bool withIsland = false, int nodes = 256)
        : set(TestParams(8)), base(set.Add(Strip(areas, withIsland))), query(CreateNavMeshQuery(set.mesh.get(), nodes))
    {
        EXPECT_NE(query, nullptr);
    }
    NavPolyRef poly(int i) const { return base + NavPolyRef(i); }

    TileSet set;
    NavPolyRef base;
    QueryPtr query;
};
} // namespace navtest
