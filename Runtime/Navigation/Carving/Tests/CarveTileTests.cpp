/*
 * Cuts box shapes out of a small baked grid tile with CarveNavMeshTile and checks the status and
 * bytes that come back. CarveGrid and CarveBox make the input, Carve runs the call and hands the
 * output block to a Carved, and the tests read header, polygons and detail data from that block.
 * Header and sections can be read only once there is a block, so the tests that use them assert
 * the built status first. The last test also swaps the nav allocator hook for a counter and has to
 * take it out again before it carves for real.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace nav;
using navtest::TileBlock;
using navtest::TileSpec;

namespace
{
constexpr float kTileSize = 4, kWalkableHeight = 2, kWalkableRadius = 0.25f;
// Tile (1, 2): x 4..8, z 8..12, four 2 x 2 squares.
constexpr float kX0 = 4, kZ0 = 8;

/// Four flat squares; with centreVertex each gets a detail vertex at its centre and four triangles.
TileSpec CarveGrid(bool centreVertex)
{
    // Without the centre vertex the grid is used as GridTile makes it, and the tests rely on its
    // squares having no detail vertices of their own.
    TileSpec s = navtest::GridTile(1, 2, kTileSize, 2);
    if (centreVertex)
    {
        for (int p = 0; p < 4; p++)
        {
            // Squares are numbered along x first. Square 3 gives i = 1 and j = 1, so its centre is
            // (4 + 2 + 1, 0, 8 + 2 + 1) = (7, 0, 11).
            const int i = p % 2, j = p / 2;
            s.detailVerts.insert(s.detailVerts.end(), {kX0 + 2 * i + 1, 0, kZ0 + 2 * j + 1});
            // One detail vertex and four triangles per square, so square p starts at vertex p and
            // triangle 4 * p. These bases must follow the order in which the loop appends.
            s.detailMeshes.insert(s.detailMeshes.end(), {uint32_t(p), 1, uint32_t(4 * p), 4});
            // Index 4 is the first one past the four corners and so means the centre vertex. The
            // modulo closes the ring with the triangle (4, 3, 0). The flag sits in the bits of the
            // second edge, k to k + 1, which is the one on the square's outline.
            for (uint16_t k = 0; k < 4; k++)
                s.detailTris.insert(s.detailTris.end(), {4, k, uint16_t((k + 1) % 4), uint16_t(1 << 2)});
        }
    }
    return s;
}

/// With diamond, turned 45 degrees about y.
CarveShape CarveBox(const Vector3f& centre, const Vector3f& half, bool diamond = false)
{
    CarveShape s;
    s.kind = kCarveShapeBox;
    s.centre = centre;
    s.extents = half;
    // The square root of one half keeps the turned axes at unit length, so the extents along them
    // stay true sizes.
    const float r = std::sqrt(0.5f);
    s.xAxis = diamond ? Vector3f(r, 0, r) : Vector3f(1, 0, 0);
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = diamond ? Vector3f(-r, 0, r) : Vector3f(0, 0, 1);
    // The bounds must enclose the turned box. Half extents of 0.3 in x and z become 2 * 0.3 *
    // 0.707 = 0.424 along both world axes for a diamond.
    const Vector3f extent = GetBoxHalfExtents(half, s.xAxis, s.yAxis, s.zAxis);
    s.bounds = MinMaxAABB(centre - extent, centre + extent);
    return s;
}

// Status and output block of one carve. The block owns the bytes, so anything taken from header()
// or sections() is valid only while this object lives.
struct Carved
{
    int32_t status = -1;
    TileBlock block;
    const NavMeshTileHeader& header() const { return block.header(); }
    NavMeshTileSections sections() const { return block.sections(); }
};

// Runs one carve with the shared agent and tile sizes. A bakedSize of 0 stands for the whole baked
// block.
Carved Carve(const TileBlock& baked, std::vector<CarveShape> shapes, size_t bakedSize = 0)
{
    Carved out;
    // Both outputs start with junk values, so a caller that later finds null and 0 knows the carve
    // wrote them itself and did not just leave them alone.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(1);
    uint32_t size = 7;
    out.status = CarveNavMeshTile(&bytes, &size, baked.data.get(), bakedSize ? bakedSize : baked.size,
                                  int(shapes.size()), shapes.data(), kWalkableHeight, kWalkableRadius, kTileSize);
    // Ownership passes to the block here, whatever the status was.
    out.block.data.reset(bytes);
    out.block.size = size;
    return out;
}

// Corner positions of a polygon as x, y, z triples in winding order. Comparing positions avoids
// comparing vertex indices, which can differ between the baked and the carved tile.
std::vector<float> Corners(const NavMeshTileSections& s, const NavMeshPoly& p)
{
    std::vector<float> v;
    for (int k = 0; k < p.vertCount; k++)
        v.insert(v.end(), s.verts + 3 * p.verts[k], s.verts + 3 * p.verts[k] + 3);
    return v;
}

/// The output polygon whose corners are exactly the baked polygon's, or -1.
int SamePolygon(const Carved& carved, const TileBlock& baked, int polygon)
{
    // The match is exact: same corner count, same first corner, same order and equal floats. A
    // polygon that was cut, or whose corners moved slightly, is not found.
    const std::vector<float> want = Corners(baked.sections(), baked.sections().polys[polygon]);
    for (int i = 0; i < carved.header().polyCount; i++)
        if (Corners(carved.sections(), carved.sections().polys[i]) == want)
            return i;
    return -1;
}

// Counts calls of CountingAlloc. It is shared state, so a test has to set it to zero before it
// measures.
int allocations = 0;
void* CountingAlloc(size_t size)
{
    allocations++;
    return MallocWithLabel(size, 16, kMemAI, kAllocateOptionNone, __FILE__, __LINE__);
}
} // namespace

// The box stands in the middle of square 0, whose sides are 1 away from its centre, so the cut is
// a hole inside that square and has to be split into several convex pieces around it.
TEST(CarveTile, AHoleIsCutAndTheTileStaysAValidNeighbourlyTile)
{
    const TileBlock baked = CarveGrid(false).Build();
    const Carved carved =
        Carve(baked, {CarveBox(Vector3f(kX0 + 1, 0.5f, kZ0 + 1), Vector3f(0.3f, 0.5f, 0.3f), true)});
    ASSERT_EQ(carved.status, kCarveTileBuilt);
    ASSERT_NE(carved.block.data, nullptr);
    const NavMeshTileHeader& h = carved.header();
    const NavMeshTileHeader& b = baked.header();
    // The comparison runs over three neighbouring members, 12 + 12 + 4 bytes, so it depends on
    // them staying next to each other in this order in the header.
    EXPECT_EQ(std::memcmp(h.bmin, b.bmin, sizeof(h.bmin) * 2 + sizeof(float)), 0); // bmin, bmax, bvQuantFactor
    EXPECT_EQ(h.x, 1);
    EXPECT_EQ(h.y, 2);
    EXPECT_EQ(h.layer, b.layer);
    // The carved tile carries no bounding volume nodes, even though the quantisation factor above
    // is kept.
    EXPECT_EQ(h.bvNodeCount, 0);
    EXPECT_GT(h.polyCount, 4);
    uint64_t expected = 0;
    // The size computed from the header's counts must equal the block's size, which shows that the
    // counts and the written sections agree.
    ASSERT_TRUE(NavMeshTileDataSize(h, &expected));
    EXPECT_EQ(expected, carved.block.size);
    EXPECT_TRUE(NavMeshTileIndicesValid(h, carved.sections()));

    const NavMeshTileSections s = carved.sections();
    // The hole point is the centre of the box and must lie in no polygon. The ring point, 0.2 in
    // from the corner of the same square, must still be covered, or carving would have removed the
    // whole square.
    const float hole[3] = {kX0 + 1, 0, kZ0 + 1}, ring[3] = {kX0 + 0.2f, 0, kZ0 + 0.2f};
    int clipped = 0;
    bool ringCovered = false;
    for (int i = 0; i < h.polyCount; i++)
    {
        const NavMeshPoly& p = s.polys[i];
        const std::vector<float> v = Corners(s, p);
        EXPECT_FALSE(PointInConvexPolygon2D(hole, v.data(), p.vertCount)) << i;
        ringCovered = ringCovered || PointInConvexPolygon2D(ring, v.data(), p.vertCount);
        EXPECT_EQ(p.flags, 1u << p.area);
        const NavMeshPolyDetail& d = s.detailMeshes[i];
        // The flat squares count 4 corners and 0 detail vertices. A piece with four corners
        // matches that count whether it was cut or not, so it lands in the other branch.
        if (p.vertCount != 4)
        {
            // Another corner count than the flat source's: a clipped surface of its own vertices.
            EXPECT_GT(d.vertCount, 0) << i;
            clipped++;
            // Each triangle takes four entries, three indices and the flags. Indices below
            // vertCount would mean polygon corners, so this requires the clipped surface to use
            // its own detail vertices throughout.
            for (int t = 0; t < d.triCount; t++)
                for (int k = 0; k < 3; k++)
                    EXPECT_GE(s.detailTris[4 * (d.triBase + t) + k], p.vertCount);
        }
        else
        {
            ASSERT_EQ(d.vertCount, 0) << i;
            ASSERT_EQ(d.triCount, 2) << i;
            // Each edge has two flag bits. 0x5 marks the first and second edge of one triangle,
            // 0x14 the second and third of the other, which leaves the diagonal between them
            // unmarked.
            EXPECT_EQ(s.detailTris[4 * d.triBase + 3], 0x5);
            EXPECT_EQ(s.detailTris[4 * d.triBase + 7], 0x14);
        }
    }
    EXPECT_GT(clipped, 0);
    EXPECT_TRUE(ringCovered);

    // The mesh takes it and links it to a neighbour tile.
    navtest::TileSet set(navtest::TestParams(kTileSize));
    // Tile (0, 2) ends at x = 4, where the carved tile begins, so the two share a border.
    set.Add(navtest::GridTile(0, 2, kTileSize, 2));
    TileBlock copy;
    // The mesh works on the block it is given, so it gets a copy and the carved bytes stay as they
    // were for the checks.
    copy.data.reset(static_cast<unsigned char*>(NavAlloc(carved.block.size)));
    std::memcpy(copy.data.get(), carved.block.data.get(), carved.block.size);
    NavPolyRef ref = 0;
    ASSERT_EQ(set.mesh->insertTile(copy.data.get(), carved.block.size, 0, 1, &ref), kNavSuccess);
    const dtMeshTile* tile = set.mesh->findTile(1, 1, 2);
    ASSERT_NE(tile, nullptr);
    int crossLinks = 0;
    // Follows each polygon's link list to its end. Links between polygons of the same tile have no
    // side, so only those that cross the border are counted.
    for (int i = 0; i < tile->header->polyCount; i++)
        for (const NavMeshLink* l = set.mesh->linkAt(tile->polyLinks[i]); l; l = set.mesh->linkAt(l->next))
            crossLinks += l->side != kNavLinkNoSide;
    EXPECT_GT(crossLinks, 0);
    unsigned char* data = nullptr;
    size_t size = 0;
    // Detaching returns the very pointer that was inserted, so copy still owns the block. It also
    // has to happen here: copy is destroyed before set, and the mesh would otherwise hold a freed
    // block.
    EXPECT_EQ(set.mesh->detachTile(set.mesh->tileRefBase(tile), &data, &size), kNavSuccess);
    EXPECT_EQ(data, copy.data.get());
}

// Covers both ways a source with a detail vertex can come out: a cut piece whose corner count
// equals the source's total gets a plain fan, and an untouched square keeps its detail data byte
// for byte.
TEST(CarveTile, SourcesWithDetailVerticesKeepTheirBytesOrGetTheFanWhenTheCountsMatch)
{
    const TileBlock baked = CarveGrid(true).Build();
    // A diamond at the tile's centre cuts a triangle off the inner corner of each square.
    const Carved carved =
        Carve(baked, {CarveBox(Vector3f(kX0 + 2, 0.5f, kZ0 + 2), Vector3f(0.3f, 0.5f, 0.3f), true)});
    ASSERT_EQ(carved.status, kCarveTileBuilt);
    const NavMeshTileSections s = carved.sections(), bs = baked.sections();
    int fans = 0;
    for (int i = 0; i < carved.header().polyCount; i++)
    {
        const NavMeshPoly& p = s.polys[i];
        const NavMeshPolyDetail& d = s.detailMeshes[i];
        if (p.vertCount == 5) // the source's 4 corners and 1 detail vertex
        {
            // Cutting one corner off turns 4 corners into 5. That equals 4 + 1 of the source, so
            // no detail vertices are stored and the fan has 5 - 2 = 3 triangles.
            EXPECT_EQ(d.vertCount, 0);
            EXPECT_EQ(d.triCount, 3);
            fans++;
        }
    }
    EXPECT_EQ(fans, 4) << "each square loses a corner and becomes a pentagon";
    // Nothing of the four squares is left untouched; a box at one square's centre leaves the others.
    const Carved one = Carve(baked, {CarveBox(Vector3f(kX0 + 1, 0.5f, kZ0 + 1), Vector3f(0.2f, 0.5f, 0.2f))});
    ASSERT_EQ(one.status, kCarveTileBuilt);
    // Square 0 is the one being cut, so the loop starts at 1.
    for (int k = 1; k < 4; k++)
    {
        // The polygon is looked up by position because its index in the output need not be its
        // baked one.
        const int i = SamePolygon(one, baked, k);
        ASSERT_GE(i, 0) << k;
        const NavMeshPolyDetail& d = one.sections().detailMeshes[i];
        const NavMeshPolyDetail& bd = bs.detailMeshes[k];
        ASSERT_EQ(d.vertCount, bd.vertCount);
        ASSERT_EQ(d.triCount, bd.triCount);
        // Vertices and triangles are reached through each tile's own base, since the bases may
        // differ. A detail vertex is 3 floats or 12 bytes, a triangle 4 values of 2 bytes.
        EXPECT_EQ(std::memcmp(one.sections().detailVerts + 3 * d.vertBase, bs.detailVerts + 3 * bd.vertBase, 12 * d.vertCount), 0);
        EXPECT_EQ(std::memcmp(one.sections().detailTris + 4 * d.triBase, bs.detailTris + 4 * bd.triBase, 8 * d.triCount), 0);
    }
}

// The box is centred on x = 4, the tile's own bound, so it splits the border edge of square 0 into
// two shorter ones. With the uncut edge of the square behind it that makes three edges on the
// bound.
TEST(CarveTile, NewBorderEdgesOnATileBoundBecomePortalsOfTheirSide)
{
    const TileBlock baked = CarveGrid(false).Build();
    // Cuts square 0 across the tile's -x bound.
    const Carved carved = Carve(baked, {CarveBox(Vector3f(kX0, 0.5f, kZ0 + 1), Vector3f(0.2f, 0.5f, 0.2f))});
    ASSERT_EQ(carved.status, kCarveTileBuilt);
    const NavMeshTileSections s = carved.sections();
    int onBound = 0, newOnes = 0;
    for (int i = 0; i < carved.header().polyCount; i++)
    {
        const NavMeshPoly& p = s.polys[i];
        for (int j = 0; j < p.vertCount; j++)
        {
            const float* a = s.verts + 3 * p.verts[j];
            const float* b = s.verts + 3 * p.verts[(j + 1) % p.vertCount];
            // The comparison is exact, so a corner that drifted off the bound would be skipped and
            // the counts below would come out too low.
            if (a[0] != kX0 || b[0] != kX0)
                continue;
            // The high bit 0x8000 marks a portal to another tile and the 4 is the side, here -x.
            EXPECT_EQ(p.neis[j], 0x8004) << i << " " << j;
            onBound++;
            // Baked corners lie at z offsets 0, 2 and 4, where the remainder is 0. An end made by
            // the cut, at an offset of 0.5 for example, leaves a remainder and marks the edge as
            // new.
            newOnes += std::fmod(a[2] - kZ0, 2.0f) != 0 || std::fmod(b[2] - kZ0, 2.0f) != 0;
        }
    }
    EXPECT_GE(onBound, 3);
    EXPECT_GE(newOnes, 2);
}

// Separates two answers without output: a tile that no shape cuts is to be restored, a block that
// fails validation is to be removed.
TEST(CarveTile, ShapesThatCutNothingOrBlocksThatAreNotTilesProduceNoBytes)
{
    const TileBlock baked = CarveGrid(false).Build();
    // The baked tile is built before the hook goes in, so its own allocations are not counted.
    SetNavAllocatorHooks(&CountingAlloc, nullptr, nullptr, nullptr, nullptr);
    allocations = 0;
    CarveShape sphere = CarveBox(Vector3f(kX0 + 1, 0.5f, kZ0 + 1), Vector3f(0.3f, 0.5f, 0.3f));
    // Everything but the kind equals a box that would cut the square, so the kind alone decides
    // this case.
    sphere.kind = 7;
    // The surface is at y = 0 and the agent height is 2. The box at 2.5 has its bottom at 2.3: the
    // search reaches down 2.83 and finds the square, the carve volume stops at 0.3 and misses it.
    // The box at 5 ends at 4.8, beyond even the search.
    struct Case
    {
        const char* name;
        std::vector<CarveShape> shapes;
    } misses[] = {
        {"no shapes", {}},
        {"beside the tile", {CarveBox(Vector3f(20, 0.5f, 20), Vector3f(0.3f, 0.5f, 0.3f))}},
        {"another kind", {sphere}},
        // The search box reaches 1.415 agent heights down, the carve volume only one.
        {"hanging above the surface", {CarveBox(Vector3f(kX0 + 1, 2.5f, kZ0 + 1), Vector3f(0.3f, 0.2f, 0.3f))}},
        {"far above it", {CarveBox(Vector3f(kX0 + 1, 5, kZ0 + 1), Vector3f(0.3f, 0.2f, 0.3f))}},
        {"below it", {CarveBox(Vector3f(kX0 + 1, -1, kZ0 + 1), Vector3f(0.3f, 0.2f, 0.3f))}},
    };
    for (const Case& k : misses)
    {
        const Carved c = Carve(baked, k.shapes);
        EXPECT_EQ(c.status, kCarveTileRestore) << k.name;
        EXPECT_EQ(c.block.data, nullptr) << k.name;
        EXPECT_EQ(c.block.size, 0u) << k.name;
    }
    EXPECT_EQ(allocations, 0);
    // The hook comes off before the next carve, which is expected to produce a tile. That box has
    // its bottom at 1.9, so one agent height below it is -0.1, just under the surface.
    SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    // Hanging lower, the carve volume reaches the surface.
    EXPECT_EQ(Carve(baked, {CarveBox(Vector3f(kX0 + 1, 2.1f, kZ0 + 1), Vector3f(0.3f, 0.2f, 0.3f))}).status,
              kCarveTileBuilt);

    // This shape cuts the intact tile, so a refusal below must come from the damaged block and not
    // from a miss.
    const std::vector<CarveShape> hole = {CarveBox(Vector3f(kX0 + 1, 0.5f, kZ0 + 1), Vector3f(0.3f, 0.5f, 0.3f))};
    std::vector<unsigned char> wrongMagic = baked.bytes(), badCorner = baked.bytes();
    wrongMagic[0] ^= 1;
    // The polygons follow 72 bytes and then 12 bytes, three floats, for each vertex. Corner 1 of
    // the first polygon gets index 900, far past the vertices of a grid of four squares.
    reinterpret_cast<NavMeshPoly*>(badCorner.data() + 72 + 12 * baked.header().vertCount)->verts[1] = 900;
    struct Damaged
    {
        const char* name;
        const unsigned char* bytes;
        size_t size;
    } damaged[] = {
        {"wrong magic", wrongMagic.data(), wrongMagic.size()},
        {"a byte short", baked.data.get(), baked.size - 1},
        {"a corner past the vertices", badCorner.data(), badCorner.size()},
        {"shorter than a header", baked.data.get(), 40},
    };
    for (const Damaged& k : damaged)
    {
        unsigned char* bytes = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(CarveNavMeshTile(&bytes, &size, k.bytes, k.size, 1, hole.data(), kWalkableHeight, kWalkableRadius,
                                   kTileSize),
                  kCarveTileRemove)
            << k.name;
        EXPECT_EQ(bytes, nullptr);
    }
}
