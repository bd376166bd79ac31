// The navigation mesh beside raw Detour on the same baked level: a 100 x 100 m floor with 200
// pillars, cells of 0.2 m and tiles of 64 cells (8 x 8 tiles), each tile's polygon mesh as our
// block and as a Detour tile.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace
{
const int kPointCount = 10000;
const float kExtents[3] = {2, 4, 2};

struct Level
{
    NavMeshBakeResult baked;
    std::vector<float> points;

    Level()
    {
        uint32_t s = 4242;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        NavMeshBakeGeometry g;
        const float floorMin[3] = {0, -0.2f, 0}, floorMax[3] = {100, 0, 100};
        g.AddBox(floorMin, floorMax);
        for (int i = 0; i < 200; i++)
        {
            const float x = 2 + next() * 96, z = 2 + next() * 96, half = 0.3f + next() * 0.7f;
            const float pmin[3] = {x - half, 0, z - half}, pmax[3] = {x + half, 1 + next() * 3, z + half};
            g.AddBox(pmin, pmax);
        }
        NavMeshBakeSettings settings;
        settings.cellSize = 0.2f;
        settings.cellHeight = 0.2f;
        settings.tileSize = 64;
        std::string error;
        if (!BakeNavMesh(g, settings, true, &baked, &error) || baked.tiles.size() != 64)
        {
            std::fprintf(stderr, "NavMeshBenchmarks: the level did not bake into 64 tiles: %s\n", error.c_str());
            std::abort();
        }
        for (int i = 0; i < kPointCount; i++)
            points.insert(points.end(), {next() * 100, next() * 2 - 0.5f, next() * 100});
    }
};

const Level& GetLevel()
{
    static const Level level;
    return level;
}

struct OurMesh
{
    OurMesh() : blocks(), mesh(nav::CreateNavMesh())
    {
        mesh->init(GetLevel().baked.params);
        for (const BakedNavMeshTile& t : GetLevel().baked.tiles)
            blocks.push_back(t.data);
    }
    ~OurMesh() { nav::DestroyNavMesh(mesh); }
    void InsertAll(std::vector<nav::NavPolyRef>* refs)
    {
        for (std::vector<unsigned char>& b : blocks)
        {
            nav::NavPolyRef ref = 0;
            mesh->insertTile(b.data(), b.size(), 0, 1, &ref);
            if (refs)
                refs->push_back(ref);
        }
    }
    std::vector<std::vector<unsigned char>> blocks;
    nav::dtNavMesh* mesh;
};

struct DetourMesh
{
    DetourMesh() : mesh(dtAllocNavMesh()), query(dtAllocNavMeshQuery())
    {
        dtNavMeshParams params = {};
        params.tileWidth = params.tileHeight = GetLevel().baked.params.tileSize;
        params.maxTiles = 64;
        params.maxPolys = 1 << 12;
        mesh->init(&params);
        for (const BakedNavMeshTile& t : GetLevel().baked.tiles)
            blocks.push_back(t.detourData);
    }
    ~DetourMesh()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    void AddAll(std::vector<dtTileRef>* refs)
    {
        for (std::vector<unsigned char>& b : blocks)
        {
            dtTileRef ref = 0;
            mesh->addTile(b.data(), int(b.size()), 0, 0, &ref);
            if (refs)
                refs->push_back(ref);
        }
    }
    std::vector<std::vector<unsigned char>> blocks;
    ::dtNavMesh* mesh;
    dtNavMeshQuery* query;
};
} // namespace

void BM_FindNearestPoly(benchmark::State& state)
{
    OurMesh m;
    m.InsertAll(nullptr);
    const std::vector<float>& points = GetLevel().points;
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (int i = 0; i < kPointCount; i++)
        {
            float nearest[3];
            found += m.mesh->findNearestPoly(&points[i * 3], kExtents, nearest) != 0;
            benchmark::DoNotOptimize(nearest);
        }
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
// target: <= 1.2x
BENCHMARK(BM_FindNearestPoly)->Unit(benchmark::kMillisecond);

void BM_FindNearestPoly_Reference(benchmark::State& state)
{
    DetourMesh m;
    m.AddAll(nullptr);
    m.query->init(m.mesh, 2048);
    dtQueryFilter filter;
    const std::vector<float>& points = GetLevel().points;
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (int i = 0; i < kPointCount; i++)
        {
            dtPolyRef ref = 0;
            float nearest[3];
            m.query->findNearestPoly(&points[i * 3], kExtents, &filter, &ref, nearest);
            found += ref != 0;
            benchmark::DoNotOptimize(nearest);
        }
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
// reference: dtNavMeshQuery::findNearestPoly over the Detour tiles of the same poly meshes
BENCHMARK(BM_FindNearestPoly_Reference)->Unit(benchmark::kMillisecond);

void BM_AddRemoveTiles(benchmark::State& state)
{
    OurMesh m;
    std::vector<nav::NavPolyRef> refs;
    refs.reserve(64);
    for (auto _ : state)
    {
        refs.clear();
        m.InsertAll(&refs);
        for (nav::NavPolyRef r : refs)
            m.mesh->detachTile(r, nullptr, nullptr);
    }
    state.counters["tiles"] = double(refs.size());
}
// target: <= 1.3x
BENCHMARK(BM_AddRemoveTiles)->Unit(benchmark::kMillisecond);

void BM_AddRemoveTiles_Reference(benchmark::State& state)
{
    DetourMesh m;
    std::vector<dtTileRef> refs;
    refs.reserve(64);
    for (auto _ : state)
    {
        refs.clear();
        m.AddAll(&refs);
        for (dtTileRef r : refs)
            m.mesh->removeTile(r, nullptr, nullptr);
    }
    state.counters["tiles"] = double(refs.size());
}
// reference: dtNavMesh::addTile and removeTile of the same 64 Detour tiles
BENCHMARK(BM_AddRemoveTiles_Reference)->Unit(benchmark::kMillisecond);
