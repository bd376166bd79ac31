/*
 * Checks what the navigation mesh accepts as a serialized tile block: its exact length, its two
 * byte orders and the range of the indices inside. The tests build a well-formed block from a
 * TileSpec, mostly through GridTile, alter or swap a part of it and pass it to the swap functions
 * or to insertTile. A refusal must leave the bytes and the tile count as they were. Offsets
 * written as numbers follow the order header, vertices, polygons, so a layout change has to be
 * carried into them by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace navtest;

namespace
{
// Copies in the machine's own byte order and needs no alignment; a foreign-order value has to be
// passed already reversed.
void Put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Adds a tile the way a loader hands one over and reports the status.
NavStatus Insert(dtNavMesh& mesh, const TileBlock& block, size_t size)
{
    return mesh.insertTile(block.data.get(), size, 0, 1, nullptr);
}
} // namespace

TEST(NavMeshTileFormat, TileWithoutBvTreeFollowsTheSizeRule)
{
    TileSpec spec = GridTile(0, 0, 1, 2);
    spec.bvTree = false;
    const TileBlock block = spec.Build();
    const NavMeshTileHeader& h = block.header();
    EXPECT_EQ(h.bvNodeCount, 0);
    // Four quads on 3 by 3 vertices: 72 for the header, then 108, 128, 48 and 64 bytes for
    // vertices, polygons, detail meshes and 8 detail triangles, 420 in all, with nothing added for
    // the tree.
    EXPECT_EQ(block.size, size_t(72 + 12 * 9 + 32 * 4 + 12 * 4 + 8 * 8));
    EXPECT_EQ(block.sections().bvTree, nullptr);
    MeshPtr mesh = NewMesh();
    EXPECT_EQ(Insert(*mesh, block, block.size), kNavSuccess);
}

TEST(NavMeshTileFormat, BlocksOneByteOffAreRefusedUntouched)
{
    const TileBlock block = GridTile(0, 0, 1, 2).Build();
    for (long delta : {-1L, 1L})
    {
        SCOPED_TRACE(delta);
        // Room for one byte more than the block, so the longer length stays inside the buffer.
        NavBlockPtr copy(static_cast<unsigned char*>(NavAlloc(block.size + 1)));
        std::memcpy(copy.get(), block.data.get(), block.size);
        copy.get()[block.size] = 0;
        // The spare byte is part of the snapshot, so a write just past the block would show up
        // too.
        const std::vector<unsigned char> before(copy.get(), copy.get() + block.size + 1);
        EXPECT_FALSE(dtNavMeshDataSwapEndian(copy.get(), block.size + delta));
        EXPECT_EQ(std::vector<unsigned char>(copy.get(), copy.get() + block.size + 1), before);
        MeshPtr mesh = NewMesh();
        EXPECT_EQ(mesh->insertTile(copy.get(), block.size + delta, 0, 1, nullptr), kNavFailure);
        EXPECT_EQ(mesh->tileCount(), 0);
    }
}

TEST(NavMeshTileFormat, HeaderSwapIsAToggleAndLeavesUnknownHeadersAlone)
{
    const TileBlock block = GridTile(3, -2, 1, 1).Build();
    std::vector<unsigned char> header(block.data.get(), block.data.get() + 72);
    const std::vector<unsigned char> native = header;
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(header.data()));
    EXPECT_EQ(header[0], 0x44); // "DNAV" in the other order
    EXPECT_EQ(header[7], 16);
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(header.data()));
    EXPECT_EQ(header, native);

    // Magic and version have to agree on one byte order, so the mixed pairs are refused;
    // 0x10000000 is 16 with its bytes reversed.
    struct Case
    {
        const char* what;
        uint32_t magic, version;
    } cases[] = {
        {"magic of neither order", 0x12345678, 16},
        {"native magic, version in the other order", kNavMeshMagic, 0x10000000},
        {"foreign magic, native version", kNavMeshForeignMagic, 16},
        {"native magic, version 15", kNavMeshMagic, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = native;
        Put32(&bytes[0], c.magic);
        Put32(&bytes[4], c.version);
        const std::vector<unsigned char> before = bytes;
        EXPECT_FALSE(dtNavMeshHeaderSwapEndian(bytes.data()));
        EXPECT_EQ(bytes, before);
    }
}

TEST(NavMeshTileFormat, DataSwapNeedsANativeHeaderAndRoundTrips)
{
    const TileBlock block = GridTile(1, 1, 1, 3).Build();
    std::vector<unsigned char> bytes = block.bytes();
    const std::vector<unsigned char> native = bytes;
    // Native to foreign: sections first, while the header is still native.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(bytes.data(), bytes.size()));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(bytes.data()));
    const std::vector<unsigned char> foreign = bytes;
    // The section counts now read reversed, so the swap must refuse rather than walk the block by
    // them.
    EXPECT_FALSE(dtNavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, foreign);
    // And back: header first.
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(bytes.data()));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, native);
    // A polygon's single-byte fields are not swapped: the first one's corner count, after the
    // header and 16 vertices, reads 4 in either order.
    EXPECT_EQ(foreign[72 + 12 * 16 + 28], 4);
    EXPECT_EQ(foreign[72 + 12 * 16 + 24], 0); // its flags, 1 << 0, swapped
    EXPECT_EQ(foreign[72 + 12 * 16 + 27], 1);
}

TEST(NavMeshTileFormat, CountsWhoseThirtyTwoBitSumWrapsAreRefused)
{
    const TileBlock block = GridTile(0, 0, 1, 2).Build();
    // 2^27 more polygons add 2^32 bytes: a 32-bit sum lands on the real length again.
    block.header().polyCount += 1 << 27;
    EXPECT_FALSE(dtNavMeshDataSwapEndian(block.data.get(), block.size));
    MeshPtr mesh = NewMesh();
    EXPECT_EQ(Insert(*mesh, block, block.size), kNavFailure);
    // Put back first, so that the negative triangle count alone causes the next two refusals.
    block.header().polyCount -= 1 << 27;
    block.header().detailTriCount = -1;
    EXPECT_FALSE(dtNavMeshDataSwapEndian(block.data.get(), block.size));
    EXPECT_EQ(Insert(*mesh, block, block.size), kNavFailure);
}

TEST(NavMeshTileFormat, DetailIndexAtVertCountIsTheFirstOwnDetailVertex)
{
    // One triangle; its detail mesh owns detail vertex 1 (vertex 0 belongs to nobody), raised.
    TileSpec spec;
    spec.tileSize = 4;
    spec.AddVert(0, 0, 0);
    spec.AddVert(0, 0, 4);
    spec.AddVert(4, 0, 0);
    spec.AddPoly({0, 1, 2}, {0, 0, 0});
    // Vertex 0 is a decoy at height 9: ignoring the mesh's base vertex would yield that height.
    spec.detailVerts = {9, 9, 9, 1, 2, 1};
    spec.detailMeshes = {1, 1, 0, 3};
    // Four values a triangle, the first three being corners. 0 to 2 are the polygon's own; 3
    // equals its corner count and so maps to detail vertex 1 + (3 - 3) = 1, the point (1, 2, 1)
    // where the three triangles meet.
    spec.detailTris = {0, 1, 3, 0, 1, 2, 3, 0, 2, 0, 3, 0};
    const TileBlock block = spec.Build();
    MeshPtr mesh = NewMesh(TestParams(4));
    ASSERT_EQ(Insert(*mesh, block, block.size), kNavSuccess);
    // Starts straight above the raised point, so the expected height is its 2 and not the 0 of the
    // flat polygon.
    const float centre[3] = {1, 5, 1}, extents[3] = {2, 10, 2};
    float nearest[3];
    ASSERT_NE(mesh->findNearestPoly(centre, extents, nearest), 0u);
    EXPECT_FLOAT_EQ(nearest[0], 1);
    EXPECT_FLOAT_EQ(nearest[1], 2);
    EXPECT_FLOAT_EQ(nearest[2], 1);
}

TEST(NavMeshTileFormat, ABorderCodeWithSideZeroIsNotAWall)
{
    MeshPtr mesh = NewMesh();
    const TileBlock a = GridTile(0, 0, 1, 1).Build(), b = GridTile(1, 0, 1, 1).Build();
    NavPolyRef ra, rb;
    // The border bit is set and the side in the low bits is 0; looking at the low bits alone would
    // confuse it with 0, an edge without a neighbour.
    ASSERT_EQ(a.sections().polys[0].neis[2], 0x8000);
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, &ra), kNavSuccess);
    ASSERT_EQ(mesh->insertTile(b.data.get(), b.size, 0, 1, &rb), kNavSuccess);
    const NavMeshLink* l = mesh->firstLinkOf(ra);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ref, rb);
    EXPECT_EQ(l->side, 0);
    EXPECT_EQ(l->edge, 2);
}

// Tiles whose indices leave their sections: each is refused before it is linked and nothing
// of it is read out of range (the sanitized build reads every byte that the mesh touches).
TEST(NavMeshTileFormat, TilesWithIndicesOutsideTheirSectionsAreRefused)
{
    // The grid has 9 vertices, 4 quads, 8 detail triangles and no separate detail vertices, and
    // several bad values sit just past those ranges. Triangle base 7 with two triangles ends at 9,
    // past 8; neighbour codes are the polygon index plus 1, so 5 is too high.
    struct Case
    {
        const char* what;
        // In the tree, a leaf holds a polygon index, so 4 is one too many, and a negative value is
        // a step over a subtree; INT_MIN cannot be negated in 32 bits without overflow.
        std::function<void(const TileBlock&)> corrupt;
    } cases[] = {
        {"corner index at vertCount", [](const TileBlock& b) { b.sections().polys[1].verts[2] = uint16_t(b.header().vertCount); }},
        {"two corners", [](const TileBlock& b) { b.sections().polys[0].vertCount = 2; }},
        {"seven corners", [](const TileBlock& b) { b.sections().polys[0].vertCount = 7; }},
        {"internal code above polyCount",
         [](const TileBlock& b) { b.sections().polys[0].neis[1] = uint16_t(b.header().polyCount + 1); }},
        {"border side 8", [](const TileBlock& b) { b.sections().polys[0].neis[0] = 0x8008; }},
        {"detail triangles past the array",
         [](const TileBlock& b) { b.sections().detailMeshes[3].triBase = uint32_t(b.header().detailTriCount - 1); }},
        {"detail vertices past the array", [](const TileBlock& b) { b.sections().detailMeshes[2].vertCount = 1; }},
        {"triangle index past the polygon's vertices", [](const TileBlock& b) { b.sections().detailTris[5] = 4; }},
        {"fewer detail meshes than polygons", [](const TileBlock& b) { b.header().detailMeshCount = 3; }},
        {"BV leaf at polyCount", [](const TileBlock& b) { b.sections().bvTree[b.header().bvNodeCount - 1].i = 4; }},
        {"BV escape beyond the nodes", [](const TileBlock& b) { b.sections().bvTree[0].i = -(b.header().bvNodeCount + 1); }},
        {"BV escape of INT_MIN", [](const TileBlock& b) { b.sections().bvTree[1].i = INT32_MIN; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TileBlock block = GridTile(0, 0, 1, 2).Build();
        c.corrupt(block);
        // A shorter detail-mesh section moves what follows: keep the size rule true.
        uint64_t size;
        // Three detail meshes make the block 12 bytes shorter by the rule. With a matching length,
        // the refusal has to come from the contents.
        ASSERT_TRUE(NavMeshTileDataSize(block.header(), &size));
        MeshPtr mesh = NewMesh();
        EXPECT_EQ(mesh->insertTile(block.data.get(), size_t(size), 0, 1, nullptr), kNavFailure);
        EXPECT_EQ(mesh->tileCount(), 0);
        const float centre[3] = {0.5f, 0, 0.5f}, extents[3] = {2, 2, 2};
        EXPECT_EQ(mesh->findNearestPoly(centre, extents, nullptr), 0u);
    }
}

TEST(NavMeshTileFormat, MagicAndVersionAreCheckedFirst)
{
    const TileBlock block = GridTile(0, 0, 1, 1).Build();
    MeshPtr mesh = NewMesh();
    // Magic and version have separate statuses, so one is restored before the other is broken.
    block.header().version = 15;
    EXPECT_EQ(Insert(*mesh, block, block.size), 0x80000002u);
    block.header().version = 16;
    block.header().magic = kNavMeshForeignMagic;
    EXPECT_EQ(Insert(*mesh, block, block.size), 0x80000001u);
    // Shorter than a header: nothing is read.
    EXPECT_EQ(Insert(*mesh, block, 71), kNavFailure);
}
