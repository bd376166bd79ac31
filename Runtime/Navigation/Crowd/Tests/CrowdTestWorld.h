#pragma once
// Meshes for the crowd's tests: small grids and strips from the tile writer, and the chase
// arena (a 24 x 24 m floor with a wall and two posts) baked by the navmesh baker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdCorridor.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace crowdtest
{
using namespace navtest;

typedef std::vector<NavPolyRef> Refs;

inline Refs PathOf(const CrowdCorridor& c)
{
    return Refs(c.Path(), c.Path() + c.Count());
}

/// One tile of a mesh with a query of nodes search nodes.
struct World
{
    World(const TileSpec& spec, float tileSize, int nodes = 512)
        : set(TestParams(tileSize)), base(set.Add(spec)), query(CreateNavMeshQuery(set.mesh.get(), nodes))
    {
        EXPECT_NE(query, nullptr);
    }
    NavPolyRef poly(int i) const { return base + NavPolyRef(i); }
    dtNavMesh* mesh() const { return set.mesh.get(); }

    TileSet set;
    NavPolyRef base;
    QueryPtr query;
};

/// cells x cells squares of 1 m from the origin; cell(i, j) is the square at x i, z j.
struct GridWorld : World
{
    explicit GridWorld(int cells) : World(GridTile(0, 0, float(cells), cells), float(cells)), cells(cells) {}
    NavPolyRef cell(int i, int j) const { return poly(j * cells + i); }
    int cells;
};

/// A row of n squares along +x, walled around (see Strip).
struct RowWorld : World
{
    explicit RowWorld(int n, uint8_t area = 0, int nodes = 512)
        : World(Strip(std::vector<uint8_t>(size_t(n), area), false, float(n)), float(n), nodes)
    {
    }
};

/// The chase arena as the sample game lays it out, baked with the default agent.
struct ArenaWorld
{
    ArenaWorld()
    {
        NavMeshBakeGeometry g;
        AddChaseArenaGeometry(g);
        NavMeshBakeSettings settings;
        std::string error;
        EXPECT_TRUE(BakeNavMesh(g, settings, false, &baked, &error)) << error;
        mesh = NewMesh(baked.params);
        for (BakedNavMeshTile& t : baked.tiles)
            EXPECT_EQ(mesh->insertTile(t.data.data(), t.data.size(), 0, 1, nullptr), kNavSuccess);
        query.reset(CreateNavMeshQuery(mesh.get(), 4096));
    }
    NavPolyRef Nearest(float x, float z, float* point) const
    {
        const float p[3] = {x, 0, z}, extents[3] = {1, 2, 1};
        NavPolyRef ref = 0;
        query->findNearestPoly(p, extents, filter, &ref, point);
        return ref;
    }

    NavMeshBakeResult baked;
    MeshPtr mesh;
    QueryPtr query;
    dtQueryFilter filter;
};

/// Baked once per test program.
inline ArenaWorld& Arena()
{
    static ArenaWorld arena;
    return arena;
}

/// Makes every navigation reallocation fail while it lives.
struct FailingRealloc
{
    FailingRealloc()
    {
        SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr,
                             [](void*, size_t) -> void* { return nullptr; });
    }
    ~FailingRealloc() { SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

/// Makes every persistent navigation allocation fail while it lives.
struct FailingAlloc
{
    FailingAlloc()
    {
        SetNavAllocatorHooks([](size_t) -> void* { return nullptr; }, nullptr, nullptr, nullptr, nullptr);
    }
    ~FailingAlloc() { SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};
} // namespace crowdtest
