/*
 * Pins down how a NavMeshData asset is stored and read back. The fixture registers the class and
 * makes an asset; the tests fill it, write it to bytes, and compare those with a table built by
 * hand or read them into a second asset. Further tests look at the type tree, at an older layout
 * without heightmaps, and at tiles in the other byte order, which the swapping readers must turn
 * native. The last test covers the hook called when an asset is cleaned up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// The two log lines expected when a tile cannot be swapped, the header's first. They are compared
// as whole strings, spaces included.
const char* const kHeaderText = "!dtNavMeshHeaderSwapEndian (&data[0])";
const char* const kDataText = "!dtNavMeshDataSwapEndian (&data[0], data.size ())";

// Makes the class known before an asset is created. It is a fixture member, so it runs anew for
// each test and must cope with a class that is already registered.
struct RegisteredNavMeshData
{
    RegisteredNavMeshData()
    {
        InitializeObjectStatics();
        // Registers once: later tests find the RTTI in place and skip both steps. The derivation
        // table is built after the registration, so that it takes in the new class.
        if (!Object::GetClassRTTI(ClassID(NavMeshData)))
        {
            RegisterClass_NavMeshData();
            Object::BuildDerivationTable();
        }
    }
};

class NavMeshDataTest : public ProducedObjectsTest
{
    // Must stay above data: members are initialised in order of declaration, and Make needs the
    // class registered.
    RegisteredNavMeshData m_Classes;

protected:
    NavMeshData& data = Make<NavMeshData>();
};

/// The stored form without heightmaps, as an older layout holds it.
struct StoredWithoutHeightmaps
{
    EngineString name = "old";
    std::vector<NavMeshTileData> tiles;
    // Five different values, so a field read from the wrong place shows up; the fourth is
    // walkableClimb.
    nav::NavMeshParams params{1, 2, 3, 4, 5};
    std::vector<HeightMeshData> heightMeshes;
    std::vector<AutoOffMeshLinkData> links;
    // The strings matter more than the order, because the safe read matches fields by name.
    // m_Heightmaps would come after m_NavMeshParams and is simply not written.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(tiles, "m_NavMeshTiles");
        transfer.Transfer(params, "m_NavMeshParams");
        transfer.Transfer(heightMeshes, "m_HeightMeshes");
        transfer.Transfer(links, "m_OffMeshLinks");
    }
};

dynamic_array<uint8_t> ToArray(const std::vector<unsigned char>& bytes)
{
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

/// A tile block in the other byte order, as a big-endian file holds it.
std::vector<unsigned char> Foreign(std::vector<unsigned char> bytes)
{
    // The data goes first because its swap reads the counts from the header, which must still be
    // native. Turning a foreign tile native takes the opposite order: header, then data.
    EXPECT_TRUE(nav::dtNavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_TRUE(nav::dtNavMeshHeaderSwapEndian(bytes.data()));
    return bytes;
}

HeightMeshData OneTriangleMesh()
{
    HeightMeshData mesh;
    mesh.m_Vertices = {Vector3f(0, 1, 0), Vector3f(0, 1, 2), Vector3f(2, 1, 0)};
    mesh.m_Indices = {0, 1, 2};
    // Centre (1, 1, 1) and extent (1, 0, 1) cover x and z from 0 to 2 at y 1, the same box as the
    // node's min and max below.
    mesh.m_Bounds = AABB(Vector3f(1, 1, 1), Vector3f(1, 0, 1));
    HeightMeshBVNode node;
    node.min = Vector3f(0, 1, 0);
    node.max = Vector3f(2, 1, 2);
    node.i = 0;
    node.n = 1;
    mesh.m_Nodes = {node};
    return mesh;
}

// Puts the low byte first whatever the host's byte order: 5 becomes 05 00 00 00.
void AppendU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}
void AppendF32(Bytes& b, float f)
{
    uint32_t v;
    // Copies the bits of the float; a cast would convert the value instead.
    std::memcpy(&v, &f, 4);
    AppendU32(b, v);
}
} // namespace

// Spells out the stored bytes field by field, so a change of order, width or padding fails here
// even if writer and reader still agree with each other.
TEST_F(NavMeshDataTest, BinaryFormMatchesTheHandMadeTable)
{
    data.SetName("ab");
    data.SetNavMeshParams({6.4f, 2, 0.5f, 0.4f, 0.1f});
    data.GetNavMeshTiles().resize(2);
    // Five bytes are not a multiple of four, so the table must show padding; slot 0 stays empty to
    // show what a missing tile costs.
    data.GetNavMeshTiles()[1].m_MeshData = {1, 2, 3, 4, 5};
    HeightmapData heightmap;
    heightmap.position = Vector3f(7, 8, 9);
    data.GetHeightmaps().push_back(heightmap);
    data.GetHeightMeshes().push_back(OneTriangleMesh());
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 2, 3);
    link.m_End = Vector3f(4, 5, 6);
    link.m_Radius = 0.5f;
    // Two different bytes, so that their order shows in the table.
    link.m_LinkType = 0x0102;
    link.m_Area = 3;
    link.m_LinkDirection = 1;
    data.GetOffMeshLinks().push_back(link);

    Bytes expected;
    // A string is its length, its characters, then zeros up to a multiple of four: 2, 'a', 'b', 0,
    // 0.
    AppendU32(expected, 2);
    expected.insert(expected.end(), {'a', 'b', 0, 0});
    AppendU32(expected, 2);                          // tiles
    AppendU32(expected, 0);                          // the empty slot
    AppendU32(expected, 5);                          // five bytes, padded to eight
    expected.insert(expected.end(), {1, 2, 3, 4, 5, 0, 0, 0});
    for (float f : {6.4f, 2.0f, 0.5f, 0.4f, 0.1f})  // parameters
        AppendF32(expected, f);
    AppendU32(expected, 1);                          // heightmaps
    for (float f : {7.0f, 8.0f, 9.0f})
        AppendF32(expected, f);
    AppendU32(expected, 0);                          // m_FileID
    // m_PathID takes eight bytes, written here as two zero words.
    AppendU32(expected, 0), AppendU32(expected, 0);  // m_PathID
    AppendU32(expected, 1);                          // height meshes
    // Three vertices make the nine floats that follow; the indices after them are counted as 3 and
    // stored as 32-bit values.
    AppendU32(expected, 3);
    for (float f : {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 1.0f, 0.0f})
        AppendF32(expected, f);
    AppendU32(expected, 3);
    for (uint32_t i : {0u, 1u, 2u})
        AppendU32(expected, i);
    // The bounds are stored as centre and extent, not as minimum and maximum.
    for (float f : {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f})
        AppendF32(expected, f);
    // One node: its minimum and maximum corners, then two integers.
    AppendU32(expected, 1);
    for (float f : {0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 2.0f})
        AppendF32(expected, f);
    AppendU32(expected, 0), AppendU32(expected, 1);
    AppendU32(expected, 1);                          // links
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.5f})
        AppendF32(expected, f);
    // 0x0102 is stored as 02 01. With area and direction, one byte each, it fills four bytes, so
    // the link ends aligned without padding.
    expected.insert(expected.end(), {0x02, 0x01, 3, 1});
    EXPECT_EQ(Write(data), expected);

    NavMeshData& scratch = Make<NavMeshData>();
    // The table proves the write; this proves that reading gives back an asset that writes the
    // same bytes.
    ExpectByteExactRoundTrips(data, scratch);
    EXPECT_EQ(scratch.GetClassID(), 238);
}

TEST_F(NavMeshDataTest, AnAssetWithoutTilesWritesACountOfZeroAndReadsBackEmpty)
{
    // Starts with one slot, so the read has something to clear; an asset that was empty already
    // would prove nothing.
    data.GetNavMeshTiles().resize(1);
    const Bytes bytes = Write(data);
    NavMeshData& empty = Make<NavMeshData>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(empty), data));
    EXPECT_TRUE(data.GetNavMeshTiles().empty());
    // Name length 4, tile count 4, five float parameters 20, and 4 each for the counts of
    // heightmaps, height meshes and links: 40 bytes.
    EXPECT_EQ(Write(empty).size(), 4u + 4u + 20u + 12u);
    // One empty slot is not the same as no slots: it adds its own zero length, four bytes more.
    EXPECT_NE(bytes, Write(empty));
}

TEST_F(NavMeshDataTest, TypeTreeCarriesTheAlignAndVectorFlags)
{
    const TypeTree tree = TreeOf(data, "NavMeshData");
    const TypeTreeIterator root = tree.Root();
    std::vector<std::string> order;
    for (TypeTreeIterator child = root.FirstChild(); child; child = child.NextSibling())
        order.push_back(child.Name());
    // Order counts: the plain binary form holds no names, so a moved field would change the
    // meaning of stored data.
    EXPECT_EQ(order, (std::vector<std::string>{"m_Name", "m_NavMeshTiles", "m_NavMeshParams", "m_Heightmaps",
                                                "m_HeightMeshes", "m_OffMeshLinks"}));
    const TypeTreeIterator bytesArray = FindChildByPath(root, "m_NavMeshTiles.Array.data.m_MeshData.Array");
    ASSERT_TRUE(bytesArray);
    // The byte array itself has flag 0x4000, and the three levels around it have 0x8000. A path
    // step "Array.data" goes from a list to its element.
    EXPECT_TRUE(bytesArray.GetNode().m_MetaFlag & 0x4000);
    EXPECT_STREQ(FindChildByPath(bytesArray, "data").TypeName(), "UInt8");
    for (const char* path : {"m_NavMeshTiles.Array.data.m_MeshData", "m_NavMeshTiles.Array.data", "m_NavMeshTiles"})
        EXPECT_TRUE(FindChildByPath(root, path).GetNode().m_MetaFlag & 0x8000) << path;
    for (const char* path :
         {"m_Heightmaps.Array.data.position", "m_HeightMeshes.Array.data.m_Vertices.Array.data",
          "m_HeightMeshes.Array.data.m_Nodes.Array.data.min", "m_HeightMeshes.Array.data.m_Nodes.Array.data.max",
          "m_OffMeshLinks.Array.data.m_Start", "m_OffMeshLinks.Array.data.m_End"})
    {
        const TypeTreeIterator node = FindChildByPath(root, path);
        // Stops here if the path does not resolve, before the node is used.
        ASSERT_TRUE(node) << path;
        EXPECT_STREQ(node.TypeName(), "Vector3f") << path;
        EXPECT_TRUE(node.GetNode().m_MetaFlag & 0x200000) << path;
    }
    EXPECT_STREQ(FindChildByPath(root, "m_Heightmaps.Array.data.terrainData").TypeName(), "PPtr<Object>");
    EXPECT_STREQ(FindChildByPath(root, "m_HeightMeshes.Array.data.m_Bounds").TypeName(), "AABB");
    EXPECT_STREQ(FindChildByPath(root, "m_OffMeshLinks.Array.data.m_LinkType").TypeName(), "UInt16");
    EXPECT_STREQ(FindChildByPath(root, "m_NavMeshParams.cellSize").TypeName(), "float");
}

TEST_F(NavMeshDataTest, TreeDataWithoutHeightmapsKeepsThemAndReadsTheRest)
{
    // Has no heightmaps field, so the read must leave the asset's own list, empty here, and still
    // find the height meshes and links that come after the gap.
    StoredWithoutHeightmaps stored;
    stored.heightMeshes.push_back(OneTriangleMesh());
    stored.links.resize(2);
    // Set on the second link, so the value arrives in the right place only if the first link was
    // stepped over correctly.
    stored.links[1].m_Radius = 0.25f;
    ASSERT_TRUE(SafeReadFrom(stored, "NavMeshData", data));
    EXPECT_TRUE(data.GetHeightmaps().empty());
    ASSERT_EQ(data.GetHeightMeshes().size(), 1u);
    EXPECT_EQ(data.GetHeightMeshes()[0].m_Indices.size(), 3u);
    ASSERT_EQ(data.GetOffMeshLinks().size(), 2u);
    EXPECT_EQ(data.GetOffMeshLinks()[1].m_Radius, 0.25f);
    EXPECT_EQ(data.GetNavMeshParams().walkableClimb, 4.0f);
}

TEST_F(NavMeshDataTest, BigEndianTilesBecomeNativeInBothSwappingReads)
{
    const std::vector<unsigned char> native = navtest::GridTile(0, 0, 4, 2).Build().bytes();
    data.GetNavMeshTiles().resize(2);
    // The tile goes in foreign already. Its block is stored as single bytes, which a swapping
    // writer has no reason to reorder, so the test has to supply the swapped contents itself.
    data.GetNavMeshTiles()[0].m_MeshData = ToArray(Foreign(native));
    const Bytes swapped = Write<SwappedWriter>(data);
    const TypeTree tree = TreeOf(data, "NavMeshData");

    LogCapture log;
    // Both ways of reading swapped data must repair tiles: the streamed reader, which relies on
    // the layout, and the safe read, which follows the type tree.
    NavMeshData& streamed = Make<NavMeshData>();
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(swapped, streamed));
    NavMeshData& safe = Make<NavMeshData>();
    ASSERT_TRUE(SafeRead(tree, swapped, safe, true));
    // Also covers the empty slot: a tile without bytes is passed over without a log line.
    EXPECT_EQ(log.Count(), 0u);
    for (NavMeshData* read : {&streamed, &safe})
    {
        ASSERT_EQ(read->GetNavMeshTiles().size(), 2u);
        const dynamic_array<uint8_t>& tile = read->GetNavMeshTiles()[0].m_MeshData;
        EXPECT_EQ(std::vector<unsigned char>(tile.begin(), tile.end()), native);
        EXPECT_TRUE(read->GetNavMeshTiles()[1].m_MeshData.empty());
    }
}

TEST_F(NavMeshDataTest, DamagedSwappedTilesLogBothTextsAndKeepTheirBytes)
{
    std::vector<unsigned char> wrongVersion = Foreign(navtest::GridTile(0, 0, 4, 1).Build().bytes());
    wrongVersion[3] ^= 0x01; // the version's low byte, stored big-endian
    // Forty bytes of filler, which fail as a header. The other tile has the full length and a
    // wrong version.
    const std::vector<unsigned char> shortTile(40, 0x5A);
    for (const std::vector<unsigned char>& tile : {wrongVersion, shortTile})
    {
        // Replaces the whole list, so each round holds a single damaged tile.
        data.GetNavMeshTiles().assign(1, NavMeshTileData());
        data.GetNavMeshTiles()[0].m_MeshData = ToArray(tile);
        LogCapture log;
        NavMeshData& read = Make<NavMeshData>();
        // A damaged tile is logged but does not fail the read of the asset.
        ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(data), read));
        // One failed header brings both lines, once each and in this order.
        EXPECT_EQ(log.Get(), (std::vector<std::string>{kHeaderText, kDataText})) << tile.size();
        const dynamic_array<uint8_t>& kept = read.GetNavMeshTiles()[0].m_MeshData;
        // The bytes must come back as they were stored, not partly swapped.
        EXPECT_EQ(std::vector<unsigned char>(kept.begin(), kept.end()), tile);
    }
}

TEST_F(NavMeshDataTest, DestroyingAnAssetCallsTheUnloadHookFirst)
{
    // Static because the hook is set from a lambda without captures, which can still reach a
    // static local.
    static NavMeshData* s_Unloaded = nullptr;
    SetNavMeshDataUnloadFunction([](NavMeshData& asset) { s_Unloaded = &asset; });
    data.CleanupBeforeDestroy();
    // The hook is global, so it is taken out before the second cleanup and before other tests run.
    SetNavMeshDataUnloadFunction(nullptr);
    EXPECT_EQ(s_Unloaded, &data);
    data.CleanupBeforeDestroy(); // no manager: nothing happens
}
