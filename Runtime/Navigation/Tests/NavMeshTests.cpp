/*
 * Exercises the nav mesh directly: tile insertion and removal, reference validity, box and
 * nearest-polygon searches, off-mesh links, allocator hooks and parameter comparison. A typical
 * test builds a tile block, inserts it under a surface ID and follows the returned reference
 * through lookups and link lists. The mesh works on the block's bytes in place, and the test keeps
 * ownership unless it inserts with kNavTileFreeData. The allocator tests swap hooks that are
 * shared by all nav mesh code, so a guard object puts the defaults back when they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace navtest;

namespace
{
// Records the size of each visit call as well as the references, so a test can see how results are
// split into batches and not just how many there are.
struct BatchCounter final : dtQueryCallback
{
    void visit(const dtMeshTile*, const NavMeshPoly* const*, const NavPolyRef* refs, int count) override
    {
        batches.push_back(count);
        for (int i = 0; i < count; i++)
            seen.push_back(refs[i]);
    }
    // One entry per visit call, so an empty list means the visitor was not called at all.
    std::vector<int> batches;
    std::vector<NavPolyRef> seen;
};

// Makes a link whose fixed values, such as user ID 77 and cost override -1, are read back by the
// tests below. Zero-initializing first leaves no member undefined if the struct has more than are
// set here.
OffMeshLinkParams LinkBetween(const float* start, const float* end, uint32_t direction)
{
    OffMeshLinkParams p = {};
    for (int k = 0; k < 3; k++)
    {
        p.start[k] = start[k];
        p.end[k] = end[k];
    }
    p.radius = 0.5f;
    p.costOverride = -1;
    p.direction = direction;
    p.flags = 1;
    p.userId = 77;
    return p;
}
} // namespace

TEST(NavMesh, TileCellsAreKeyedBySurface)
{
    MeshPtr mesh = NewMesh();
    const TileBlock first = GridTile(0, 0, 1, 1).Build(), again = GridTile(0, 0, 1, 2).Build();
    const TileBlock neighbour = GridTile(1, 0, 1, 1).Build();
    NavPolyRef firstRef, otherRef, neighbourRef;
    ASSERT_EQ(mesh->insertTile(first.data.get(), first.size, 0, 1, &firstRef), kNavSuccess);
    // Surface 1 already fills this cell, so the second block is refused and the first tile stays.
    EXPECT_EQ(mesh->insertTile(again.data.get(), again.size, 0, 1, nullptr), 0x80000000u);
    // Comparing addresses shows that the tile uses the caller's block itself and not a copy.
    EXPECT_EQ(mesh->findTile(1, 0, 0)->header, &first.header());
    EXPECT_EQ(mesh->tileCount(), 1);

    // The same cell under surface 2 is a tile of its own; its neighbour under surface 2 links
    // to it and not to surface 1's tile.
    ASSERT_EQ(mesh->insertTile(again.data.get(), again.size, 0, 2, &otherRef), kNavSuccess);
    ASSERT_EQ(mesh->insertTile(neighbour.data.get(), neighbour.size, 0, 2, &neighbourRef), kNavSuccess);
    EXPECT_EQ(mesh->findTileRef(2, 0, 0), otherRef);
    // A 1 x 1 grid has no inner edges, so anything in this list would be a link to another tile.
    EXPECT_TRUE(LinkTargets(*mesh, firstRef).empty());
    for (NavPolyRef t : LinkTargets(*mesh, neighbourRef))
        EXPECT_EQ(mesh->tileFromRef(t), mesh->tileFromRef(otherRef));
    // The surface 2 tile at (0, 0) is split 2 x 2, so two of its polygons lie along the shared
    // border at x = 1. The neighbour's single polygon gets one link to each.
    EXPECT_EQ(LinkTargets(*mesh, neighbourRef).size(), 2u);
    dtMeshTile* atCell[4];
    EXPECT_EQ(mesh->collectTilesAt(0, 0, atCell, 4), 2);
}

// A reference carries a salt beside the slot index. Removing a tile changes the slot's salt, so
// old references fail even though the next tile takes the same slot.
TEST(NavMesh, RemovedTileReferencesStayInvalidAfterTheSlotIsReused)
{
    MeshPtr mesh = NewMesh();
    // The second tile lies in another cell, so what is reused is the slot and not the position.
    const TileBlock a = GridTile(0, 0, 1, 1).Build(), b = GridTile(5, 5, 1, 1).Build();
    NavPolyRef ra, rb;
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, &ra), kNavSuccess);
    unsigned char* back = nullptr;
    size_t backSize = 0;
    // The tile was inserted without kNavTileFreeData, so detaching hands the caller's own block
    // and size back.
    ASSERT_EQ(mesh->detachTile(ra, &back, &backSize), kNavSuccess);
    EXPECT_EQ(back, a.data.get());
    EXPECT_EQ(backSize, a.size);
    ASSERT_EQ(mesh->insertTile(b.data.get(), b.size, 0, 1, &rb), kNavSuccess);
    EXPECT_EQ(NavRefTileIndex(rb), NavRefTileIndex(ra));
    EXPECT_FALSE(mesh->isValidRef(ra));
    EXPECT_TRUE(mesh->isValidRef(rb));
    const dtMeshTile* t;
    const NavMeshPoly* p;
    EXPECT_EQ(mesh->resolveRef(ra, &t, &p), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(mesh->tileFromRef(ra), nullptr);
    EXPECT_EQ(mesh->firstLinkOf(ra), nullptr);
    EXPECT_EQ(mesh->polyFlagsOf(ra), 0u);
    // Room for six corners of three floats, the most a polygon can have.
    float verts[18];
    EXPECT_EQ(mesh->polyOutline(ra, verts, nullptr, 0), 0);
    EXPECT_EQ(mesh->detachTile(ra, nullptr, nullptr), 0x80000008u);
    // Zero and a reference that was never handed out are refused with the same status as the stale
    // one.
    EXPECT_EQ(mesh->detachTile(0, nullptr, nullptr), 0x80000008u);
    EXPECT_EQ(mesh->detachTile(NavPolyRef(1) << 47, nullptr, nullptr), 0x80000008u);
}

// Each detach moves the slot's salt on by one. Inserting 65536 times into one slot runs through
// all nonzero 16-bit values and returns to 1, with 0 skipped.
TEST(NavMesh, SlotSaltsWrapPastZero)
{
    MeshPtr mesh = NewMesh();
    const TileBlock a = GridTile(0, 0, 1, 1).Build();
    NavPolyRef ref = 0;
    for (int i = 0; i < 65536; i++)
    {
        ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, &ref), kNavSuccess);
        ASSERT_NE(NavRefSalt(ref), 0u);
        // The last pass keeps its tile, so the 65536 inserts have only 65535 detaches between
        // them.
        if (i == 65535)
            break;
        ASSERT_EQ(mesh->detachTile(ref, nullptr, nullptr), kNavSuccess);
    }
    EXPECT_EQ(NavRefSalt(ref), 1u); // 1, 2, ..., 65535, then 1 again
}

TEST(NavMesh, OwnedTilesAreFreedByTheMesh)
{
    MeshPtr mesh = NewMesh();
    TileBlock a = GridTile(0, 0, 1, 2).Build();
    NavPolyRef ref;
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, kNavTileFreeData, 1, &ref), kNavSuccess);
    // The mesh owns the block from here on, so the smart pointer must let go or the memory would
    // be freed twice. Releasing only after the insert has succeeded keeps the block owned if the
    // assertion fails.
    a.data.release();
    // Starts with values that are neither null nor zero, so the checks below prove that detachTile
    // writes both outputs. An owned tile's data is freed and not handed back.
    unsigned char* back = reinterpret_cast<unsigned char*>(1);
    size_t size = 1;
    ASSERT_EQ(mesh->detachTile(ref, &back, &size), kNavSuccess);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(size, 0u);
    // One more owned tile is freed with the mesh itself.
    TileBlock b = GridTile(0, 0, 1, 2).Build();
    ASSERT_EQ(mesh->insertTile(b.data.get(), b.size, kNavTileFreeData, 1, nullptr), kNavSuccess);
    b.data.release();
}

TEST(NavMesh, BoxVisitsOutsideTheTilesOrWithoutTilesFindNothing)
{
    MeshPtr empty = NewMesh();
    BatchCounter none;
    const float centre[3] = {0.5f, 0, 0.5f}, extents[3] = {100, 100, 100};
    // A search over a mesh without tiles is a success that visits nothing, not an error.
    EXPECT_EQ(empty->visitPolysInBox(centre, extents, &none), kNavSuccess);
    EXPECT_TRUE(none.batches.empty());
    EXPECT_EQ(empty->findNearestPoly(centre, extents, nullptr), 0u);

    MeshPtr mesh = NewMesh();
    const TileBlock a = GridTile(0, 0, 1, 2).Build();
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, nullptr), kNavSuccess);
    // This box spans -6 to -4 along x, clear of the tile at 0 to 1.
    const float far[3] = {-5, 0, 0.5f}, small[3] = {1, 1, 1};
    BatchCounter outside;
    mesh->visitPolysInBox(far, small, &outside);
    EXPECT_TRUE(outside.batches.empty());
    // Filled with 9 so that the reset to zero on a miss can be seen.
    float nearest[3] = {9, 9, 9};
    EXPECT_EQ(mesh->findNearestPoly(far, small, nearest), 0u);
    EXPECT_EQ(nearest[0], 0);
    // Inside the tile's cell but above its bounds.
    const float above[3] = {0.5f, 50, 0.5f};
    // The tile's bounds end at y = 10, while this box spans 49 to 51.
    BatchCounter high;
    mesh->visitPolysInBox(above, small, &high);
    EXPECT_TRUE(high.batches.empty());
}

// Visitors receive at most 32 polygons per call, so 40 hits need one full batch and a remainder of
// 8. Both search paths, with and without the tree, have to split them alike.
TEST(NavMesh, FortyOverlappingPolygonsArriveAsThirtyTwoAndEight)
{
    for (bool tree : {true, false})
    {
        SCOPED_TRACE(tree ? "BV tree" : "no BV tree");
        TileSpec spec;
        spec.bvTree = tree;
        // Every pass adds the same triangle with vertices of its own. The query box spans 0.2 to
        // 0.4 in x and z, which lies inside the triangle, so all 40 are hit.
        for (int i = 0; i < 40; i++)
        {
            const int v = spec.AddVert(0.1f, 0, 0.1f);
            spec.AddVert(0.1f, 0, 0.9f);
            spec.AddVert(0.9f, 0, 0.1f);
            spec.AddPoly({v, v + 1, v + 2}, {0, 0, 0});
        }
        const TileBlock block = spec.Build();
        MeshPtr mesh = NewMesh();
        ASSERT_EQ(mesh->insertTile(block.data.get(), block.size, 0, 1, nullptr), kNavSuccess);
        BatchCounter visitor;
        const float centre[3] = {0.3f, 0, 0.3f}, extents[3] = {0.1f, 0.1f, 0.1f};
        mesh->visitPolysInBox(centre, extents, &visitor);
        EXPECT_EQ(visitor.batches, (std::vector<int>{32, 8}));
    }
}

TEST(NavMesh, NearestPolygonIsTheSameWithAndWithoutTheTree)
{
    const auto slope = [](float x, float z) { return 0.25f * x + 0.1f * z; };
    MeshPtr withTree = NewMesh(TestParams(4)), without = NewMesh(TestParams(4));
    const TileBlock a = GridTile(0, 0, 4, 5, slope).Build();
    TileSpec plain = GridTile(0, 0, 4, 5, slope);
    plain.bvTree = false;
    const TileBlock b = plain.Build();
    ASSERT_EQ(withTree->insertTile(a.data.get(), a.size, 0, 1, nullptr), kNavSuccess);
    ASSERT_EQ(without->insertTile(b.data.get(), b.size, 0, 1, nullptr), kNavSuccess);
    // A fixed seed repeats the same 200 points on each run with a given C library.
    std::srand(7);
    for (int i = 0; i < 200; i++)
    {
        // Over the tile and within 0.3 of its surface, so that the nearest polygon is the one
        // below and no polygon outside the box could be nearer.
        const float x = float(std::rand() % 390) / 100.0f + 0.05f, z = float(std::rand() % 390) / 100.0f + 0.05f;
        // The height offset runs from -0.3 to 0.29 around the slope.
        const float centre[3] = {x, slope(x, z) + float(std::rand() % 60) / 100.0f - 0.3f, z};
        const float extents[3] = {0.6f, 2, 0.6f};
        float pa[3], pb[3];
        const NavPolyRef ra = withTree->findNearestPoly(centre, extents, pa);
        const NavPolyRef rb = without->findNearestPoly(centre, extents, pb);
        ASSERT_EQ(NavRefIndex(ra), NavRefIndex(rb)) << centre[0] << " " << centre[2];
        // Index 0 belongs to the first polygon too, so a miss has to be compared separately from
        // the index.
        ASSERT_EQ(ra == 0, rb == 0);
        if (ra)
        {
            EXPECT_FLOAT_EQ(pa[1], pb[1]);
            // On the surface: y follows the slope where the point lies on it.
            EXPECT_NEAR(pa[1], slope(pa[0], pa[2]), 1e-4f);
        }
    }
}

// The change counter starts at 1 and moves once for each successful change to a link. Failed calls
// leave it alone.
TEST(NavMesh, OffMeshLinksNeedATileAndKeepTheChangeCounter)
{
    MeshPtr mesh = NewMesh();
    const float s[3] = {0.5f, 0, 0.5f}, e[3] = {1.5f, 0, 0.5f};
    const uint32_t before = mesh->offMeshChangeCount();
    EXPECT_EQ(before, 1u);
    // Without a tile there is no polygon to attach to, so the result is 0 and the counter does not
    // move.
    EXPECT_EQ(mesh->addOffMeshLink(LinkBetween(s, e, 0)), 0u);
    EXPECT_EQ(mesh->offMeshChangeCount(), before);

    const TileBlock a = GridTile(0, 0, 1, 1).Build();
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, nullptr), kNavSuccess);
    const NavPolyRef link = mesh->addOffMeshLink(LinkBetween(s, e, 0));
    ASSERT_NE(link, 0u);
    EXPECT_EQ(NavRefKind(link), kNavPolyKindOffMesh);
    EXPECT_EQ(mesh->offMeshChangeCount(), before + 1);
    EXPECT_TRUE(mesh->isValidRef(link));
    uint32_t id = 0;
    EXPECT_EQ(mesh->offMeshLinkUserId(link, &id), kNavSuccess);
    EXPECT_EQ(id, 77u);

    // A negative cost is stored as -1, whatever its size: -3 is read back as -1.
    EXPECT_EQ(mesh->setOffMeshLinkCost(link, -3), kNavSuccess);
    EXPECT_EQ(mesh->offMeshLinkFromRef(link)->costOverride, -1);
    EXPECT_EQ(mesh->setOffMeshLinkCost(link, 2.5f), kNavSuccess);
    EXPECT_EQ(mesh->offMeshLinkFromRef(link)->costOverride, 2.5f);
    EXPECT_EQ(mesh->setOffMeshLinkFlags(link, 8), kNavSuccess);
    EXPECT_EQ(mesh->polyFlagsOf(link), 8u);
    // Four changes so far: the add, two cost updates and one flag update.
    EXPECT_EQ(mesh->offMeshChangeCount(), before + 4);

    ASSERT_EQ(mesh->removeOffMeshLink(link), kNavSuccess);
    EXPECT_EQ(mesh->offMeshChangeCount(), before + 5);
    EXPECT_FALSE(mesh->isValidRef(link));
    EXPECT_EQ(mesh->removeOffMeshLink(link), 0x80000008u);
    EXPECT_EQ(mesh->setOffMeshLinkCost(link, 1), 0x80000008u);
    // A slot that was never handed out is no link either.
    const NavPolyRef unused = NavPolyRef(3) | (NavPolyRef(1) << 16) | (NavPolyRef(1) << 48);
    EXPECT_EQ(mesh->removeOffMeshLink(unused), 0x80000008u);
}

TEST(NavMesh, OffMeshLinkEndpointsComeInTravelOrder)
{
    TileSet set;
    dtNavMesh* mesh = set.mesh.get();
    // The tiles cover x 0 to 1 and 3 to 4. They share no border, so the off-mesh link is the only
    // connection between them.
    const NavPolyRef ra = set.Add(GridTile(0, 0, 1, 1)), rb = set.Add(GridTile(3, 0, 1, 1));
    const float s[3] = {0.5f, 0.1f, 0.5f}, e[3] = {3.5f, 0.1f, 0.5f};
    const NavPolyRef link = mesh->addOffMeshLink(LinkBetween(s, e, 1));
    float start[3], end[3];
    // The first argument is the polygon the traveller comes from. Coming from rb, the link's end
    // is returned as the start, so x goes from 3.5 to 0.5.
    ASSERT_EQ(mesh->offMeshLinkEndpoints(rb, link, start, end), kNavSuccess);
    EXPECT_EQ(start[0], 3.5f);
    EXPECT_EQ(end[0], 0.5f);
    ASSERT_EQ(mesh->offMeshLinkEndpoints(ra, link, start, end), kNavSuccess);
    EXPECT_EQ(start[0], 0.5f);
    // The start was given at height 0.1 and is snapped onto the flat tile at height 0.
    EXPECT_EQ(mesh->offMeshLinkFromRef(link)->snappedStart[1], 0);
    // The tile has a single polygon, so rb + 1 is at neither end of the link.
    EXPECT_EQ(mesh->offMeshLinkEndpoints(rb + 1, link, start, end), kNavFailure);
    // Adding 1 at bit 48 changes the salt, which makes the link reference itself invalid and adds
    // the parameter flag to the failure.
    EXPECT_EQ(mesh->offMeshLinkEndpoints(ra, link + (NavPolyRef(1) << 48), start, end), kNavFailure | kNavInvalidParam);
}

namespace
{
// The hooks are plain functions without a context argument, so the counts live in file statics. A
// test must zero them before it counts.
int s_Allocs = 0, s_Frees = 0;
void* CountingAlloc(size_t size)
{
    s_Allocs++;
    // std::aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up:
    // 20 bytes become 32.
    return std::aligned_alloc(16, (size + 15) & ~size_t(15));
}
void CountingFree(void* p)
{
    s_Frees++;
    std::free(p);
}
void* CountingRealloc(void* p, size_t size)
{
    // Only growth from null counts as a new allocation. Resizing an existing block still leaves
    // one block to free, so the two counts stay balanced.
    s_Allocs += p ? 0 : 1;
    return std::realloc(p, size);
}
// Refuses to grow the link pool from 8 to 16 entries.
void* CappedRealloc(void* p, size_t size) { return size == sizeof(NavMeshLink) * 16 ? nullptr : std::realloc(p, size); }

// Restores the default hooks on scope exit, also when an ASSERT returns early. Declare it before
// any mesh or block, so that those are destroyed first and freed through the hooks that allocated
// them.
struct HooksRestored
{
    ~HooksRestored() { SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};
} // namespace

TEST(NavMesh, AllMemoryGoesThroughTheInstalledHooks)
{
    HooksRestored restore;
    SetNavAllocatorHooks(CountingAlloc, CountingFree, nullptr, nullptr, CountingRealloc);
    s_Allocs = s_Frees = 0;
    {
        MeshPtr mesh = NewMesh();
        const TileBlock a = GridTile(0, 0, 1, 3).Build();
        ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, nullptr), kNavSuccess);
    }
    EXPECT_GT(s_Allocs, 3); // mesh, lookup, tile pool, link pool, first-link array, the block
    // The inner scope has destroyed both the mesh and the block, so each counted allocation must
    // have been freed by now.
    EXPECT_EQ(s_Allocs, s_Frees);
}

// When the link pool cannot grow, inserting the tile still succeeds and the links that find no
// room are left out.
TEST(NavMesh, AFailedLinkAllocationDropsOnlyThatLink)
{
    HooksRestored restore;
    SetNavAllocatorHooks(CountingAlloc, CountingFree, nullptr, nullptr, CappedRealloc);
    MeshPtr mesh = NewMesh();
    // 3 x 3 cells: 24 interior links, of which the pool can hold 8.
    const TileBlock a = GridTile(0, 0, 1, 3).Build();
    NavPolyRef ref;
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, &ref), kNavSuccess);
    int links = 0;
    for (int i = 0; i < 9; i++)
        links += int(LinkTargets(*mesh, ref | NavPolyRef(i)).size());
    // The 3 x 3 grid has 12 inner edges with a link each way. The pool stops at 8 entries, so 16
    // of the 24 links are missing.
    EXPECT_EQ(links, 8);
    // Detaching must also work on a tile whose link lists are incomplete.
    EXPECT_EQ(mesh->detachTile(ref, nullptr, nullptr), kNavSuccess);
}

// Parameters match when they differ only by rounding. A climb difference of 5e-6 passes and a
// radius difference of 1e-3 does not, while a cell size of 0.3 against 0.1 has no effect.
TEST(NavMesh, ParameterCompatibilityIgnoresTheCellSize)
{
    NavMeshParams a = TestParams(), b = TestParams();
    b.cellSize = 0.3f;
    b.walkableClimb += 5e-6f;
    EXPECT_TRUE(AreNavMeshParamsCompatible(a, b));
    b.walkableRadius += 1e-3f;
    EXPECT_FALSE(AreNavMeshParamsCompatible(a, b));
}
