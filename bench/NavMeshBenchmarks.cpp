// The navigation mesh and its query beside raw Detour on the same baked level: a 100 x 100 m
// floor with 200 pillars, cells of 0.2 m and tiles of 64 cells (8 x 8 tiles), each tile's
// polygon mesh as our block and as a Detour tile; the height query over the sample arena; and
// the crowd's velocity sampling beside Detour's obstacle avoidance on the same neighbourhoods;
// the whole crowd update over jobs beside Detour's crowd on one thread; and an asset's load
// into the navigation manager and out again beside Detour's mesh set-up of the same tiles; the
// agents' Transform write-back in its slices beside one plain loop of Transform writes.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Navigation/Crowd/CrowdAvoidance.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/AgentTestWorld.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace
{
// Shared by the nearest-polygon and the height benchmarks as the number of queries in one pass,
// and so also as the items counted per iteration.
const int kPointCount = 10000;
// Half extents of the search box around a query point: 2 m to each side and 4 m up and down. Both
// libraries are given the same box, so they look at the same region of the level.
const float kExtents[3] = {2, 4, 2};

// Pillars and query points come from one generator with a fixed seed, pillars first. One more or
// one fewer draw in the pillar loop would therefore move each later pillar and all the query
// points, and numbers from before and after such a change could not be compared.
struct Level
{
    NavMeshBakeResult baked;
    std::vector<float> points;

    Level()
    {
        uint32_t s = 4242;
        // A linear congruential step whose unsigned product wraps at 32 bits. The shift keeps the
        // upper 24 bits, which a float holds exactly, and dividing by 2^24 gives a value from 0 up
        // to but not including 1; the largest is 16777215 / 16777216.
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        NavMeshBakeGeometry g;
        // The slab reaches from -0.2 to 0, so its top is the walking surface at height 0, where
        // the pillars stand.
        const float floorMin[3] = {0, -0.2f, 0}, floorMax[3] = {100, 0, 100};
        g.AddBox(floorMin, floorMax);
        for (int i = 0; i < 200; i++)
        {
            // Centres lie between 2 and 98 and half widths between 0.3 and 1, so the outermost
            // pillar faces are at 1 and 99 and the pillars never widen the 100 m footprint that
            // fixes the number of tiles.
            const float x = 2 + next() * 96, z = 2 + next() * 96, half = 0.3f + next() * 0.7f;
            const float pmin[3] = {x - half, 0, z - half}, pmax[3] = {x + half, 1 + next() * 3, z + half};
            g.AddBox(pmin, pmax);
        }
        NavMeshBakeSettings settings;
        settings.cellSize = 0.2f;
        settings.cellHeight = 0.2f;
        // A tile of 64 cells of 0.2 m is 12.8 m wide. 100 / 12.8 is about 7.8, which rounds up to
        // 8 tiles a side, hence the 64 that the check below insists on.
        settings.tileSize = 64;
        settings.heightMesh = true; // for the asset loads
        std::string error;
        // Stopping here keeps the benchmarks from timing an incomplete level. The meshes below are
        // sized for 64 tiles and both sides of a comparison take them from this one result.
        if (!BakeNavMesh(g, settings, true, &baked, &error) || baked.tiles.size() != 64)
        {
            std::fprintf(stderr, "NavMeshBenchmarks: the level did not bake into 64 tiles: %s\n", error.c_str());
            std::abort();
        }
        // Heights run from -0.5 to 1.5, so points fall below, on and above the floor, and some
        // land inside pillars. The braces fix the order of the three draws as x, y, z.
        for (int i = 0; i < kPointCount; i++)
            points.insert(points.end(), {next() * 100, next() * 2 - 0.5f, next() * 100});
    }
};

// The bake runs at the first call and is kept for the process. Benchmarks reach it from their
// set-up, ahead of the timed loop, so its cost stays out of the results.
const Level& GetLevel()
{
    static const Level level;
    return level;
}

// Holds its own copy of the tile blocks, because the shared level is const while insertion is
// handed a writable pointer. The destructor body destroys the mesh before the members go, so the
// blocks are still alive at that point.
struct OurMesh
{
    OurMesh() : blocks(), mesh(nav::CreateNavMesh())
    {
        mesh->init(GetLevel().baked.params);
        for (const BakedNavMeshTile& t : GetLevel().baked.tiles)
            blocks.push_back(t.data);
    }
    ~OurMesh() { nav::DestroyNavMesh(mesh); }
    // Appends one reference per block, in the order of the baked tiles, and does not clear the
    // list first; a caller that reuses its list has to empty it. Null means the references are not
    // wanted.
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

// Allocates the query but leaves its init to the user, since the node count differs by benchmark:
// 2048 for nearest-polygon lookups, kSearchNodes for paths, and none at all where just tiles are
// added and removed.
struct DetourMesh
{
    DetourMesh() : mesh(dtAllocNavMesh()), query(dtAllocNavMeshQuery())
    {
        // Zeroing also puts the origin at 0, 0, 0, where the level's floor begins.
        dtNavMeshParams params = {};
        params.tileWidth = params.tileHeight = GetLevel().baked.params.tileSize;
        params.maxTiles = 64;
        // Detour packs salt, tile and polygon into one reference. With 32-bit references, 64 tiles
        // take 6 bits and 4096 polygons take 12, which leaves 14 for the salt; its init refuses
        // fewer than 10. Raising either limit eats into that margin.
        params.maxPolys = 1 << 12;
        mesh->init(&params);
        for (const BakedNavMeshTile& t : GetLevel().baked.tiles)
            blocks.push_back(t.detourData);
    }
    ~DetourMesh()
    {
        // The query keeps a pointer to the mesh, so it is freed first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    // Tiles are added without the flag that hands over their memory, so Detour works inside these
    // blocks and never frees them. The blocks must stay in place while the mesh uses them, and
    // after a removal the same block can be added again.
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

// Tiles go in before the loop, so a pass times nothing but the lookups.
void BM_FindNearestPoly(benchmark::State& state)
{
    OurMesh m;
    m.InsertAll(nullptr);
    const std::vector<float>& points = GetLevel().points;
    int found = 0;
    for (auto _ : state)
    {
        // Starting from zero on each pass makes the counter the hits of a single pass, whatever
        // number of iterations the library chooses, so it can be held against the reference's
        // counter.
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

// Repeats the lookups of BM_FindNearestPoly with the same points and box. The query has to be
// bound to the mesh by init before it can be asked anything.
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
            // The reference decides, not the returned status: Detour reports success with a
            // reference of 0 when no polygon lies in the box.
            found += ref != 0;
            benchmark::DoNotOptimize(nearest);
        }
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
// reference: dtNavMeshQuery::findNearestPoly over the Detour tiles of the same poly meshes
BENCHMARK(BM_FindNearestPoly_Reference)->Unit(benchmark::kMillisecond);

// Each iteration ends with the mesh emptied again, so the next one starts from the same state and
// inserts the same 64 blocks. Insertion and removal are timed together.
void BM_AddRemoveTiles(benchmark::State& state)
{
    OurMesh m;
    std::vector<nav::NavPolyRef> refs;
    // Room for all 64 references up front keeps the vector from allocating inside the timed loop.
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
        // References must come from the current pass: Detour changes a tile slot's salt on
        // removal, so those of the pass before no longer name a tile.
        refs.clear();
        m.AddAll(&refs);
        for (dtTileRef r : refs)
            m.mesh->removeTile(r, nullptr, nullptr);
    }
    state.counters["tiles"] = double(refs.size());
}
// reference: dtNavMesh::addTile and removeTile of the same 64 Detour tiles
BENCHMARK(BM_AddRemoveTiles_Reference)->Unit(benchmark::kMillisecond);

namespace
{
const int kPairCount = 1000;
const int kSearchNodes = 4096;
// Capacity of every path, corner, flag and reference buffer below, and the limit passed along with
// them. The two must change together, or a call could be told of more room than its buffer has.
const int kMaxPath = 1024;

/// 1,000 seeded start and end points on the level, each on a polygon of both meshes.
struct PathPairs
{
    std::vector<float> starts, ends;
    // Draws two random floor points at a time and keeps them when both find a polygon. A pair is
    // kept or dropped as a whole, so starts and ends stay parallel: pair i occupies floats 3i to
    // 3i + 2 in each.
    PathPairs()
    {
        OurMesh ours;
        ours.InsertAll(nullptr);
        // Created with 0 where the path benchmarks pass kSearchNodes; here it serves
        // nearest-polygon lookups and no path search.
        nav::dtNavMeshQuery* q = nav::CreateNavMeshQuery(ours.mesh, 0);
        uint32_t s = 99;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        const nav::dtQueryFilter filter;
        // The vector counts floats, three to a point, so the loop runs until it holds 3000 of
        // them.
        while (int(starts.size()) < kPairCount * 3)
        {
            float a[3] = {next() * 100, 0, next() * 100}, b[3] = {next() * 100, 0, next() * 100};
            float pa[3], pb[3];
            nav::NavPolyRef ra = 0, rb = 0;
            q->findNearestPoly(a, kExtents, filter, &ra, pa);
            q->findNearestPoly(b, kExtents, filter, &rb, pb);
            // A rejected pair is simply replaced, because the generator has already moved on and
            // the next round draws new points.
            if (!ra || !rb)
                continue;
            // The projected points are stored, not the random ones, so each later search begins
            // and ends on the mesh itself.
            starts.insert(starts.end(), pa, pa + 3);
            ends.insert(ends.end(), pb, pb + 3);
        }
        // The query was created on the local mesh, so it goes before that mesh is destroyed at the
        // end of the constructor.
        nav::DestroyNavMeshQuery(q);
    }
};

const PathPairs& GetPairs()
{
    static const PathPairs pairs;
    return pairs;
}

// Turns the shared pairs into polygon references of its own mesh once, in the constructor, so that
// Find times the search and not the lookups. The order matters: tiles first, then the query, then
// the lookups that fill from and to.
struct OurPaths
{
    OurMesh m;
    nav::dtNavMeshQuery* query;
    nav::dtQueryFilter filter;
    std::vector<nav::NavPolyRef> from, to;
    OurPaths()
    {
        m.InsertAll(nullptr);
        query = nav::CreateNavMeshQuery(m.mesh, kSearchNodes);
        const PathPairs& p = GetPairs();
        for (int i = 0; i < kPairCount; i++)
        {
            nav::NavPolyRef a = 0, b = 0;
            query->findNearestPoly(&p.starts[i * 3], kExtents, filter, &a, nullptr);
            query->findNearestPoly(&p.ends[i * 3], kExtents, filter, &b, nullptr);
            from.push_back(a);
            to.push_back(b);
        }
    }
    // Runs while the mesh member still exists, as members are destroyed after this body.
    ~OurPaths() { nav::DestroyNavMeshQuery(query); }
    // A running total over calls to Find; the benchmark sets it back to zero at the start of each
    // pass.
    int iterations = 0;
    // One whole search through the sliced interface: begin, continue, finish, copy. The path
    // buffer must have room for kMaxPath references. The return value is the number of polygons
    // left in count after the copy.
    int Find(int i, nav::NavPolyRef* path)
    {
        const PathPairs& p = GetPairs();
        int count = 0, done = 0;
        query->beginPathSearch(from[i], to[i], &p.starts[i * 3], &p.ends[i * 3], filter);
        // A limit of about a billion steps is in effect no limit, so a single slice is meant to
        // carry the search to its end. The steps actually taken come back in done.
        query->continuePathSearch(1 << 30, &done);
        iterations += done;
        query->finishPathSearch(&count);
        // The count goes in as finishPathSearch reported it and may come back changed, which is
        // why it is returned after this call and not before.
        query->copyPath(path, &count, kMaxPath);
        return count;
    }
};

// Counterpart of OurPaths on Detour: the same pairs, the same box and the same node count, with
// references looked up in its own mesh because those of the other mesh mean nothing here.
struct DetourPaths
{
    DetourMesh m;
    dtQueryFilter filter;
    std::vector<dtPolyRef> from, to;
    DetourPaths()
    {
        m.AddAll(nullptr);
        m.query->init(m.mesh, kSearchNodes);
        const PathPairs& p = GetPairs();
        for (int i = 0; i < kPairCount; i++)
        {
            dtPolyRef a = 0, b = 0;
            float pt[3];
            m.query->findNearestPoly(&p.starts[i * 3], kExtents, &filter, &a, pt);
            m.query->findNearestPoly(&p.ends[i * 3], kExtents, &filter, &b, pt);
            from.push_back(a);
            to.push_back(b);
        }
    }
    int iterations = 0;
    // Same steps as OurPaths::Find, except that Detour's finalize call both ends the search and
    // writes the path, so no separate copy follows.
    int Find(int i, dtPolyRef* path)
    {
        const PathPairs& p = GetPairs();
        int count = 0, done = 0;
        m.query->initSlicedFindPath(from[i], to[i], &p.starts[i * 3], &p.ends[i * 3], &filter);
        m.query->updateSlicedFindPath(1 << 30, &done);
        iterations += done;
        m.query->finalizeSlicedFindPath(path, &count, kMaxPath);
        return count;
    }
};
} // namespace

// The mesh and the pairs do not change between passes, so the totals left by the last pass stand
// for all of them. They sit beside the reference's totals to show whether both sides did a similar
// amount of searching.
void BM_FindPath(benchmark::State& state)
{
    OurPaths paths;
    // One buffer for all searches, allocated before the loop so that no allocation is timed.
    std::vector<nav::NavPolyRef> path(kMaxPath);
    int64_t polys = 0;
    for (auto _ : state)
    {
        polys = 0;
        paths.iterations = 0;
        for (int i = 0; i < kPairCount; i++)
            polys += paths.Find(i, path.data());
    }
    state.counters["polys"] = double(polys);
    state.counters["iterations"] = double(paths.iterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}
// target: <= 1.2x
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond);

// Reports the same two counters under the same names as BM_FindPath, so a difference in path
// length or in search steps is visible next to the difference in time.
void BM_FindPath_Reference(benchmark::State& state)
{
    DetourPaths paths;
    std::vector<dtPolyRef> path(kMaxPath);
    int64_t polys = 0;
    for (auto _ : state)
    {
        polys = 0;
        paths.iterations = 0;
        for (int i = 0; i < kPairCount; i++)
            polys += paths.Find(i, path.data());
    }
    state.counters["polys"] = double(polys);
    state.counters["iterations"] = double(paths.iterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}
// reference: Detour's sliced search (initSlicedFindPath, updateSlicedFindPath, finalizeSlicedFindPath), same nodes and costs
BENCHMARK(BM_FindPath_Reference)->Unit(benchmark::kMillisecond);

// Times just the corner step. The corridors it works on are found once beforehand and reused by
// every pass.
void BM_FindPathCorners(benchmark::State& state)
{
    OurPaths paths;
    std::vector<std::vector<nav::NavPolyRef>> corridors(kPairCount);
    for (int i = 0; i < kPairCount; i++)
    {
        corridors[i].resize(kMaxPath);
        // The corridor first gets full capacity so Find can write into it, then shrinks to what
        // was returned: a path of 12 polygons leaves 12 entries. The stored size later serves as
        // the corridor's length.
        corridors[i].resize(size_t(paths.Find(i, corridors[i].data())));
    }
    const PathPairs& p = GetPairs();
    // Three floats per corner, while flags and references take one entry each, all for the same
    // kMaxPath corners.
    std::vector<float> corners(kMaxPath * 3);
    std::vector<uint8_t> flags(kMaxPath);
    std::vector<nav::NavPolyRef> refs(kMaxPath);
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (int i = 0; i < kPairCount; i++)
        {
            int count = 0;
            paths.query->findPathCorners(&p.starts[i * 3], &p.ends[i * 3], corridors[i].data(),
                                         int(corridors[i].size()), corners.data(), flags.data(), refs.data(), &count,
                                         kMaxPath);
            total += count;
        }
    }
    state.counters["corners"] = double(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}
// target: <= 1.2x
BENCHMARK(BM_FindPathCorners)->Unit(benchmark::kMillisecond);

// Corridors come from Detour's own search, since its references are needed here. With the options
// left at their default, findStraightPath reports the corners alone and no extra points where the
// path crosses polygon edges.
void BM_FindPathCorners_Reference(benchmark::State& state)
{
    DetourPaths paths;
    std::vector<std::vector<dtPolyRef>> corridors(kPairCount);
    for (int i = 0; i < kPairCount; i++)
    {
        corridors[i].resize(kMaxPath);
        corridors[i].resize(size_t(paths.Find(i, corridors[i].data())));
    }
    const PathPairs& p = GetPairs();
    std::vector<float> corners(kMaxPath * 3);
    std::vector<unsigned char> flags(kMaxPath);
    std::vector<dtPolyRef> refs(kMaxPath);
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (int i = 0; i < kPairCount; i++)
        {
            int count = 0;
            paths.m.query->findStraightPath(&p.starts[i * 3], &p.ends[i * 3], corridors[i].data(),
                                            int(corridors[i].size()), corners.data(), flags.data(), refs.data(),
                                            &count, kMaxPath);
            total += count;
        }
    }
    state.counters["corners"] = double(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}
// reference: dtNavMeshQuery::findStraightPath over the Detour corridors of the same pairs
BENCHMARK(BM_FindPathCorners_Reference)->Unit(benchmark::kMillisecond);

namespace
{
/// The sample's chase arena: a 24 x 24 m floor, a wall across its middle and two posts, baked
/// with its height mesh and as Detour tiles, and probes just above the floor.
struct Arena
{
    NavMeshBakeResult baked;
    std::vector<Vector3f> probes;

    Arena()
    {
        NavMeshBakeGeometry g;
        AddChaseArenaGeometry(g);
        NavMeshBakeSettings settings;
        settings.heightMesh = true;
        std::string error;
        // An empty height mesh counts as a failed bake too, because the ground height benchmark
        // would then have nothing to query.
        if (!BakeNavMesh(g, settings, true, &baked, &error) || baked.heightMesh.m_Indices.empty())
        {
            std::fprintf(stderr, "NavMeshBenchmarks: the arena did not bake: %s\n", error.c_str());
            std::abort();
        }
        uint32_t s = 777;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        // Probes cover x from -71 to -49 and z from -11 to 11, all at height 0.2.
        for (int i = 0; i < kPointCount; i++)
            probes.push_back(Vector3f(-71 + next() * 22, 0.2f, -11 + next() * 22));
    }
};

// Baked once at the first call and shared by the height benchmarks and by the agent world, which
// takes a copy.
const Arena& GetArena()
{
    static const Arena arena;
    return arena;
}
} // namespace

void BM_HeightMeshGroundHeight(benchmark::State& state)
{
    const Arena& arena = GetArena();
    // Declared before the query, so the list whose address the query is given outlives it.
    const NavMeshData::HeightMeshList meshes = {arena.baked.heightMesh};
    HeightMeshQuery query;
    query.Init(1.05f * arena.baked.params.walkableClimb, arena.baked.params.cellSize);
    query.AddSurface(1, nullptr, &meshes);
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const Vector3f& probe : arena.probes)
        {
            // The query takes its point as something it may change, so each probe is copied and
            // the shared arena stays the same for the next pass.
            Vector3f p = probe;
            found += query.GetGroundHeight(p);
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
// target: <= 1.0x
BENCHMARK(BM_HeightMeshGroundHeight)->Unit(benchmark::kMillisecond);

// Sets up its own mesh because DetourMesh is tied to the level's tiles. The blocks are lent to
// Detour without ownership and live until the function returns, after the mesh is freed.
void BM_HeightMeshGroundHeight_Reference(benchmark::State& state)
{
    const Arena& arena = GetArena();
    ::dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    dtNavMeshParams params = {};
    params.tileWidth = params.tileHeight = arena.baked.params.tileSize;
    params.maxTiles = 64;
    params.maxPolys = 1 << 12;
    mesh->init(&params);
    std::vector<std::vector<unsigned char>> blocks;
    for (const BakedNavMeshTile& t : arena.baked.tiles)
        blocks.push_back(t.detourData);
    for (std::vector<unsigned char>& b : blocks)
        mesh->addTile(b.data(), int(b.size()), 0, 0, nullptr);
    query->init(mesh, 2048);
    dtQueryFilter filter;
    // Much tighter than kExtents, as a ground height is wanted right at the probe. Around a probe
    // at 0.2 the box reaches from -0.22 to 0.62, which takes in a floor at height 0.
    const float extents[3] = {0.1f, 0.42f, 0.1f};
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const Vector3f& probe : arena.probes)
        {
            const float p[3] = {probe.x, probe.y, probe.z};
            dtPolyRef ref = 0;
            // The height starts as the probe's own, so it has a defined value even when no polygon
            // is found.
            float nearest[3], height = p[1];
            query->findNearestPoly(p, extents, &filter, &ref, nearest);
            // The left side is tested first, so the height is asked for only when there is a
            // polygon, and a probe counts when both steps succeed.
            found += ref != 0 && dtStatusSucceed(query->getPolyHeight(ref, p, &height));
            benchmark::DoNotOptimize(height);
        }
    }
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    state.counters["found"] = found;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
// reference: dtNavMeshQuery::findNearestPoly then getPolyHeight over the Detour tiles of the same bake
BENCHMARK(BM_HeightMeshGroundHeight_Reference)->Unit(benchmark::kMillisecond);

namespace
{
// The two sizes that follow fix the arrays in each agent and also the pools of Detour's query.
// They have to agree, because Detour silently ignores circles and segments beyond its pool.
const int kAvoidingAgents = 1000;
const int kNeighbours = 6;
const int kWalls = 8;

/// Agents of a dense crowd, each with its neighbours (position, velocity, radius) and the
/// walls of its local boundary, as the crowd hands them to the sampler.
struct AvoidanceScene
{
    struct Agent
    {
        // Position, current velocity and desired velocity, each as x, y, z. Heights stay 0, since
        // the scene is flat.
        float pos[3], vcur[3], vdes[3], speed, radius;
        float neighbours[kNeighbours][7]; // position, velocity, radius
        // Two end points of three floats each.
        float walls[kWalls][6];
    };
    std::vector<Agent> agents;

    AvoidanceScene()
    {
        uint32_t s = 9001;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kAvoidingAgents; i++)
        {
            Agent a = {};
            a.pos[0] = next() * 50;
            a.pos[2] = next() * 50;
            a.radius = 0.4f + next() * 0.2f;
            const float heading = next() * 6.2831853f;
            // Speeds run from 1 to 3.5, and the desired velocity has exactly this length because
            // it is a unit direction times the speed. The samplers get the same value as their top
            // speed.
            a.speed = 1.0f + next() * 2.5f;
            a.vdes[0] = std::cos(heading) * a.speed;
            a.vdes[2] = std::sin(heading) * a.speed;
            // Each axis is scaled by its own factor between 0.5 and 1, so the current velocity is
            // slower than the desired one and usually turned a little: a desired (2, 2) with
            // factors 0.5 and 1 becomes (1, 2).
            a.vcur[0] = a.vdes[0] * (0.5f + next() * 0.5f);
            a.vcur[2] = a.vdes[2] * (0.5f + next() * 0.5f);
            for (float* n : a.neighbours)
            {
                // Neighbours sit 1 to 4 m away while two radii add up to between 0.8 and 1.2, so
                // some near ones already overlap the agent and the samplers meet that case as
                // well.
                const float angle = next() * 6.2831853f, distance = 1.0f + next() * 3.0f, turn = next() * 6.2831853f;
                const float speed = next() * 3.0f;
                const float values[7] = {a.pos[0] + std::cos(angle) * distance, 0, a.pos[2] + std::sin(angle) * distance,
                                         std::cos(turn) * speed, 0, std::sin(turn) * speed, 0.4f + next() * 0.2f};
                std::copy(values, values + 7, n);
            }
            for (float* w : a.walls)
            {
                const float angle = next() * 6.2831853f, distance = 0.5f + next() * 2.5f, length = 0.5f + next() * 2.0f;
                const float cx = a.pos[0] + std::cos(angle) * distance, cz = a.pos[2] + std::sin(angle) * distance;
                // Across the line of sight, so most walls face the agent.
                const float dx = -std::sin(angle) * length * 0.5f, dz = std::cos(angle) * length * 0.5f;
                // The ends lie half a length to either side of the wall's centre. With angle 0,
                // distance 1 and length 2 the half step is (0, 1), so the wall runs from (x + 1, z
                // + 1) to (x + 1, z - 1), square to the line from the agent.
                const float values[6] = {cx + dx, 0, cz + dz, cx - dx, 0, cz - dz};
                std::copy(values, values + 6, w);
            }
            agents.push_back(a);
        }
    }
};

const AvoidanceScene& GetAvoidanceScene()
{
    static const AvoidanceScene scene;
    return scene;
}
} // namespace

// Loads each agent's six circles and eight walls into one sampler and picks a velocity. Loading is
// part of the timed work here and in the reference.
void BM_AvoidanceSample(benchmark::State& state)
{
    const AvoidanceScene& scene = GetAvoidanceScene();
    nav::CrowdAvoidanceParams sets[nav::kCrowdAvoidanceTypes];
    nav::GetDefaultCrowdAvoidanceParams(sets);
    nav::CrowdAvoidance sampler;
    float hash = 0;
    int64_t evaluated = 0;
    for (auto _ : state)
    {
        // The sum of the chosen velocities is a fingerprint of one pass: it keeps the results in
        // use and shows when a change to the sampler alters its choices.
        hash = 0;
        evaluated = 0;
        for (const AvoidanceScene::Agent& a : scene.agents)
        {
            sampler.Reset(a.pos, a.radius, 2);
            // Each neighbour is seven floats in a row, so n is the position, n + 3 the velocity
            // and n[6] the radius.
            for (const float* n : a.neighbours)
                sampler.AddCircle(n, n + 3, n[6], 0.5f);
            for (const float* w : a.walls)
                sampler.AddSegment(w);
            float out[3];
            evaluated += sampler.SampleVelocity(a.vcur, a.vdes, out, sets[3], a.speed, 2);
            hash += out[0] + out[2];
        }
        benchmark::DoNotOptimize(hash);
    }
    state.counters["hash"] = hash;
    state.counters["evaluated"] = double(evaluated);
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvoidingAgents);
}
// target: <= 1.2x
BENCHMARK(BM_AvoidanceSample)->Unit(benchmark::kMillisecond);

void BM_AvoidanceSample_Reference(benchmark::State& state)
{
    const AvoidanceScene& scene = GetAvoidanceScene();
    dtObstacleAvoidanceQuery* query = dtAllocObstacleAvoidanceQuery();
    // The pools are just large enough for one agent, which is why the query is reset for each
    // agent below.
    query->init(kNeighbours, kWalls);
    dtObstacleAvoidanceParams params = {};
    params.velBias = 0.7f;
    params.weightDesVel = 0.2f;
    params.weightCurVel = 0.1f;
    params.weightSide = 0; // our penalty has no side term
    params.weightToi = 2.0f;
    params.horizTime = 2.0f;
    // Read by Detour's grid sampling, not by the adaptive sampling used here.
    params.gridSize = 33;
    // Seven directions on two rings plus the centre make 15 candidates, repeated for three
    // refinements, so at most 45 velocities are tried per agent.
    params.adaptiveDivs = 7;
    params.adaptiveRings = 2;
    params.adaptiveDepth = 3;
    float hash = 0;
    for (auto _ : state)
    {
        hash = 0;
        for (const AvoidanceScene::Agent& a : scene.agents)
        {
            query->reset();
            // The scene holds one velocity per neighbour, so it is passed both as the current and
            // as the desired one.
            for (const float* n : a.neighbours)
                query->addCircle(n, n[6], n + 3, n + 3);
            for (const float* w : a.walls)
                query->addSegment(w, w + 3);
            float out[3];
            query->sampleVelocityAdaptive(a.pos, a.radius, a.speed, a.vcur, a.vdes, out, &params);
            hash += out[0] + out[2];
        }
        benchmark::DoNotOptimize(hash);
    }
    dtFreeObstacleAvoidanceQuery(query);
    state.counters["hash"] = hash;
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvoidingAgents);
}
// reference: dtObstacleAvoidanceQuery::sampleVelocityAdaptive with the same circles, walls and parameters
BENCHMARK(BM_AvoidanceSample_Reference)->Unit(benchmark::kMillisecond);

namespace
{
// 100 steps of a thirtieth of a second simulate about 3.3 seconds of walking.
const int kCrowdSteps = 100;
const float kCrowdDt = 1.0f / 30.0f;
const float kCrowdRadius = 0.5f;

/// Start and goal of each crowd agent on the level's floor, in our polygons' projection.
struct CrowdRoutes
{
    std::vector<float> starts, goals;
    // Picks start and goal together and keeps them if both project onto the mesh, so that route i
    // is at the same place in both lists. Raw points stay 2 m in from the floor's edge.
    explicit CrowdRoutes(int agents)
    {
        OurMesh m;
        m.InsertAll(nullptr);
        nav::dtNavMeshQuery* q = nav::CreateNavMeshQuery(m.mesh, 64);
        const nav::dtQueryFilter filter;
        uint32_t s = 777;
        auto next = [&s]()
        {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1u << 24);
        };
        const float extents[3] = {1, 1.5f, 1};
        while (int(starts.size()) < agents * 3)
        {
            float a[3] = {2 + next() * 96, 0, 2 + next() * 96}, b[3] = {2 + next() * 96, 0, 2 + next() * 96};
            float pa[3], pb[3];
            nav::NavPolyRef ra = 0, rb = 0;
            q->findNearestPoly(a, extents, filter, &ra, pa);
            q->findNearestPoly(b, extents, filter, &rb, pb);
            if (!ra || !rb)
                continue;
            starts.insert(starts.end(), pa, pa + 3);
            goals.insert(goals.end(), pb, pb + 3);
        }
        nav::DestroyNavMeshQuery(q);
    }
};

// The routes are built for the count given at the first call, and later calls get the same object
// whatever they ask for. Both crowd benchmarks therefore have to be registered with the same
// number of agents, now 500.
const CrowdRoutes& GetCrowdRoutes(int agents)
{
    static const CrowdRoutes routes(agents);
    return routes;
}

// Ground coordinates only. Summed over the agents it gives one number for where the crowd ended
// up, to tell whether a change altered the movement.
float CrowdHash(const float* p)
{
    return p[0] + p[2];
}
} // namespace

// Each iteration builds a fresh crowd, steps it and tears it down, with the clock running for the
// steps alone. Real time is what gets reported, because the processor time of the main thread
// would leave out work done on job threads.
void BM_CrowdUpdate(benchmark::State& state)
{
    // Created only when none exists, since another benchmark in the same process may have made it
    // already.
    if (!GetJobQueue())
        CreateJobSystem();
    const int agents = int(state.range(0));
    const CrowdRoutes& routes = GetCrowdRoutes(agents);
    OurMesh m;
    m.InsertAll(nullptr);
    float hash = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto crowd = std::make_unique<nav::CrowdManager>();
        crowd->Init(4);
        // Divisions, rings and depth for slots 1 to 4. Slot 3 is written when i is 2 and gets 7, 2
        // and 3, the numbers the reference puts into its own slot 3; the agents below ask for type
        // 3.
        const uint8_t sets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; i++)
        {
            // Starts from slot 0 so that the weights and the other settings carry over and just
            // the sampling density differs.
            nav::CrowdAvoidanceParams p = crowd->GetObstacleAvoidanceParams(0);
            p.divisions = sets[i][0];
            p.rings = sets[i][1];
            p.depth = sets[i][2];
            crowd->SetObstacleAvoidanceParams(i + 1, p);
        }
        crowd->InitNavMesh(m.mesh, nullptr, 4096, kCrowdRadius);
        nav::CrowdAgentParams params = {};
        params.radius = kCrowdRadius;
        params.height = 2;
        params.maxAcceleration = 8;
        params.maxSpeed = 3.5f;
        params.walkableMask = 0xFFFFFFFFu;
        params.priority = 50;
        params.updateFlags = nav::kCrowdUpdateAvoidance | nav::kCrowdUpdateAutoBraking;
        params.avoidanceType = 3;
        for (int i = 0; i < agents; i++)
        {
            // Filled in by AddAgent and needed at once to give that agent its destination.
            int32_t h = -1;
            crowd->AddAgent(h, &routes.starts[size_t(i) * 3], params);
            crowd->SetAgentDestination(h, &routes.goals[size_t(i) * 3]);
        }
        state.ResumeTiming();
        for (int step = 0; step < kCrowdSteps; step++)
            crowd->Update(kCrowdDt);
        state.PauseTiming();
        hash = 0;
        for (int i = 0; i < agents; i++)
            hash += CrowdHash(crowd->GetAgent(i)->position);
        // Destroyed while the clock is stopped, so the teardown is not measured. The clock has to
        // run again before the iteration ends, as the library expects.
        crowd.reset();
        state.ResumeTiming();
    }
    state.counters["hash"] = hash;
    state.counters["jobs"] = double(nav::CrowdJobCount(agents, GetWorkerJobQueueThreadCount()));
    // One item is one agent moved by one step: 100 steps of 500 agents make 50,000 items per
    // iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCrowdSteps * agents);
}
// target: <= 1.0x
BENCHMARK(BM_CrowdUpdate)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrowdUpdate_Reference(benchmark::State& state)
{
    const int agents = int(state.range(0));
    const CrowdRoutes& routes = GetCrowdRoutes(agents);
    DetourMesh m;
    m.AddAll(nullptr);
    float hash = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        dtCrowd* crowd = dtAllocCrowd();
        crowd->init(agents, kCrowdRadius, m.mesh);
        dtObstacleAvoidanceParams avoidance = {};
        avoidance.velBias = 0.7f;
        avoidance.weightDesVel = 0.2f;
        avoidance.weightCurVel = 0.1f;
        avoidance.weightSide = 0; // our penalty has no side term
        avoidance.weightToi = 2.0f;
        avoidance.horizTime = 2.0f;
        avoidance.gridSize = 33;
        avoidance.adaptiveDivs = 7;
        avoidance.adaptiveRings = 2;
        avoidance.adaptiveDepth = 3;
        crowd->setObstacleAvoidanceParams(3, &avoidance);
        dtCrowdAgentParams params = {};
        params.radius = kCrowdRadius;
        params.height = 2;
        params.maxAcceleration = 8;
        params.maxSpeed = 3.5f;
        // 0.5 + 3.5 * 2 gives 7.5 m, the radius plus the way an agent covers at full speed within
        // the two second horizon.
        params.collisionQueryRange = kCrowdRadius + 3.5f * 2.0f;
        params.pathOptimizationRange = kCrowdRadius * 30;
        params.separationWeight = 0.7f;
        params.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS |
                             DT_CROWD_OPTIMIZE_TOPO;
        params.obstacleAvoidanceType = 3;
        // The goals are looked up again through the crowd's own query because requestMoveTarget
        // needs a Detour reference, and it refuses a reference of 0.
        const dtNavMeshQuery* query = crowd->getNavMeshQuery();
        for (int i = 0; i < agents; i++)
        {
            const int idx = crowd->addAgent(&routes.starts[size_t(i) * 3], &params);
            dtPolyRef ref = 0;
            float nearest[3];
            query->findNearestPoly(&routes.goals[size_t(i) * 3], crowd->getQueryHalfExtents(),
                                   crowd->getFilter(0), &ref, nearest);
            crowd->requestMoveTarget(idx, ref, nearest);
        }
        state.ResumeTiming();
        for (int step = 0; step < kCrowdSteps; step++)
            crowd->update(kCrowdDt, nullptr);
        state.PauseTiming();
        hash = 0;
        // A new crowd fills its slots from the first one up and has room for exactly this many
        // agents, so indices 0 to agents - 1 are the agents added above.
        for (int i = 0; i < agents; i++)
            hash += CrowdHash(crowd->getAgent(i)->npos);
        dtFreeCrowd(crowd);
        state.ResumeTiming();
    }
    state.counters["hash"] = hash;
    state.SetItemsProcessed(int64_t(state.iterations()) * kCrowdSteps * agents);
}
// reference: dtCrowd::update on the Detour tiles of the same bake, the same agents, radii, speeds and avoidance parameters, on one thread
BENCHMARK(BM_CrowdUpdate_Reference)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
/// The 100 x 100 m level as a NavMeshData asset with its height mesh.
NavMeshData& GetLevelAsset()
{
    // The set-up runs once, at the first call, and the asset is kept for the rest of the process.
    static NavMeshData* s_Data = [] {
        InitializeObjectStatics();
        // Registration is skipped if the class is already known, for instance from another
        // benchmark. The derivation table is rebuilt after a new class is added and before an
        // object of it is produced.
        if (!Object::GetClassRTTI(ClassID(NavMeshData)))
        {
            RegisterClass_NavMeshData();
            Object::BuildDerivationTable();
        }
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
        // Storing the bake takes a result it may change, so it gets a copy and the shared level
        // stays usable by the other benchmarks.
        NavMeshBakeResult copy = GetLevel().baked;
        StoreBakeInNavMeshData(copy, *data);
        return data;
    }();
    return *s_Data;
}
} // namespace

void BM_NavMeshLoad(benchmark::State& state)
{
    // Building the asset happens here, before the loop, so an iteration covers just loading it
    // into the manager and unloading it.
    NavMeshData& data = GetLevelAsset();
    NavMeshManager manager;
    int tiles = 0;
    for (auto _ : state)
    {
        if (manager.LoadData(data) == 0)
            state.SkipWithError("the level did not load");
        // Reporting an error does not leave the loop body, so a failed load still gets here; the
        // null test covers a manager without a mesh.
        tiles = manager.GetNavMesh() ? manager.GetNavMesh()->tileCount() : 0;
        // Leaves the manager without the data again, so each iteration loads from the same state.
        manager.UnloadData(data);
    }
    state.counters["tiles"] = tiles;
    state.counters["heightMeshes"] = double(data.GetHeightMeshes().size());
}
// target: <= 1.3x
BENCHMARK(BM_NavMeshLoad)->Unit(benchmark::kMillisecond);

// Makes and frees a whole mesh per iteration, while the tile blocks are copied once beforehand and
// lent to each mesh in turn.
void BM_NavMeshLoad_Reference(benchmark::State& state)
{
    std::vector<std::vector<unsigned char>> blocks;
    for (const BakedNavMeshTile& t : GetLevel().baked.tiles)
        blocks.push_back(t.detourData);
    dtNavMeshParams params = {};
    params.tileWidth = params.tileHeight = GetLevel().baked.params.tileSize;
    params.maxTiles = 64;
    params.maxPolys = 1 << 12;
    int tiles = 0;
    for (auto _ : state)
    {
        ::dtNavMesh* mesh = dtAllocNavMesh();
        mesh->init(&params);
        tiles = 0;
        // Adds 1 for each tile that Detour accepts, so the counter reads 64 when the entire level
        // went in.
        for (std::vector<unsigned char>& b : blocks)
            tiles += dtStatusSucceed(mesh->addTile(b.data(), int(b.size()), 0, 0, nullptr));
        dtFreeNavMesh(mesh);
    }
    state.counters["tiles"] = tiles;
}
// reference: dtNavMesh::init and addTile of the same 64 Detour tiles without ownership, then the mesh freed
BENCHMARK(BM_NavMeshLoad_Reference)->Unit(benchmark::kMillisecond);

// ---- the agents' write-back ----------------------------------------------------------------------

namespace
{
/// The arena's bake as the asset the agent world loads.
void FillArena(NavMeshData& data)
{
    // A copy again, for the same reason as with the level: the arena is shared with the height
    // benchmarks.
    NavMeshBakeResult copy = GetArena().baked;
    StoreBakeInNavMeshData(copy, data);
}

/// count agents spread over the arena in the object model of the player, with the job queue's
/// workers sized as the player sizes them (from the processors the process may run on, so a
/// run pinned to one core has no worker spinning beside the main thread); every agent turned
/// and placed by one write-back, so later ones write the same values again.
struct AgentCrowd
{
    agenttest::AgentWorld world;
    std::vector<NavMeshAgent*> agents;
    explicit AgentCrowd(int count)
        : world(CalculateWorkerCount(GetCpuCount()), &FillArena)
    {
        // Rows of 40 agents, 0.55 m apart in x and 0.85 m in z. Agent 41 stands at (-70.45, 0.2,
        // -10.15). With 1000 agents there are 25 rows, ending at x -49.55 and z 9.4.
        for (int i = 0; i < count; i++)
            agents.push_back(&world.MakeAgent(Vector3f(-71.0f + float(i % 40) * 0.55f, 0.2f, -11.0f + float(i / 40) * 0.85f)));
        world.Manager().WriteBackAgents(0.02f);
    }
};
} // namespace

void BM_AgentWriteBack(benchmark::State& state)
{
    AgentCrowd crowd(int(state.range(0)));
    for (auto _ : state)
        crowd.world.Manager().WriteBackAgents(0.02f);
    state.counters["slices"] = crowd.world.Manager().LastWriteBackSliceCount();
}
// target: <= 1.0x
BENCHMARK(BM_AgentWriteBack)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_AgentWriteBack_Reference(benchmark::State& state)
{
    AgentCrowd crowd(int(state.range(0)));
    const nav::CrowdManager& manager = crowd.world.Crowd();
    MessageHandler& handler = GetMessageHandler();
    // A setter that is handed the value it holds sends nothing: every other pass writes the
    // crowd's values nudged by a millimetre and a milliradian, so that every call notifies.
    float nudge = 0.0f;
    for (auto _ : state)
    {
        // The first pass uses 0.001 and so differs from the values written during set-up, the
        // second goes back to 0, and so on in turn.
        nudge = nudge == 0.0f ? 1e-3f : 0.0f;
        // The agents' own handler muted as in the write-back, so both reach the same listeners.
        handler.SetMessageCallbackBit(ClassID(NavMeshAgent), kTransformChanged.messageIndex, false);
        for (NavMeshAgent* agent : crowd.agents)
        {
            Transform& transform = agent->GetGameObject().GetTransform();
            // A turn about the y axis is stored as the sine and cosine of half its angle: a
            // heading of 90 degrees gives 0.7071 for both y and w.
            const float half = 0.5f * (agent->GetCachedHeading() + nudge);
            transform.SetPosition(Vector3f(manager.GetAgent(agent->GetCrowdHandle())->position) + Vector3f(nudge, 0, 0));
            transform.SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        }
        // Switched back on at the end of each pass, so the handler is muted just for the loop's
        // own writes and is active again when the benchmark is over.
        handler.SetMessageCallbackBit(ClassID(NavMeshAgent), kTransformChanged.messageIndex, true);
    }
}
// reference: one loop on one thread, Transform::SetPosition and SetRotation with notification for
// each agent, to the crowd position and the agent's heading
BENCHMARK(BM_AgentWriteBack_Reference)->Arg(1000)->Unit(benchmark::kMicrosecond);
