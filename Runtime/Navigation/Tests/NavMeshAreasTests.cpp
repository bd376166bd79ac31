/*
 * Checks the table of 32 navigation areas, each with a name and a cost: its defaults, its stored
 * layout and its behaviour when the stored data is old, short, too long or damaged. Most tests
 * write a small stand-alone struct to bytes, read those into the NavMeshAreas manager and look at
 * the result, which lets them feed in lists the manager would not write itself. The last tests
 * cover cost lookups outside the table and access through the global manager slot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
/// The stored form, as older or other files hold it.
struct StoredAreas
{
    std::vector<NavMeshAreaData> areas;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(areas, "areas", 0x800);
    }
};

/// A layout from before the areas existed.
struct StoredWithoutAreas
{
    // Its name matches no field of the manager, so a tree-driven reader finds nothing to assign.
    float unrelated = 3;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(unrelated, "m_Unrelated");
    }
};

// The fixture is built anew for each test, but the class registration lasts for the process. The
// lookup keeps it from being registered twice, and the derivation table is rebuilt only when a
// class was added.
struct RegisteredAreas
{
    RegisteredAreas()
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(NavMeshAreas)))
        {
            RegisterClass_NavMeshAreas();
            Object::BuildDerivationTable();
        }
    }
};

class NavMeshAreasTest : public ProducedObjectsTest
{
    // Must stay above areas: members are initialized in the order of declaration, and Make needs
    // the class to be registered already.
    RegisteredAreas m_Classes;

protected:
    NavMeshAreas& areas = Make<NavMeshAreas>();
};

/// Loads a stored list into the manager through the streamed reader.
void Load(NavMeshAreas& areas, std::vector<NavMeshAreaData> list)
{
    StoredAreas stored;
    stored.areas = std::move(list);
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), areas));
}

void ExpectDefaults(const std::vector<NavMeshAreaData>& list)
{
    // Fatal on purpose, since the checks below index up to entry 31.
    ASSERT_EQ(list.size(), 32u);
    EXPECT_EQ(list[0].name, "Walkable");
    EXPECT_EQ(list[1].name, "Not Walkable");
    EXPECT_EQ(list[2].name, "Jump");
    EXPECT_EQ(list[2].cost, 2.0f);
    for (int i = 0; i < 32; i++)
    {
        if (i > 2)
        {
            EXPECT_EQ(list[i].name, "") << i;
        }
        if (i != 2)
        {
            EXPECT_EQ(list[i].cost, 1.0f) << i;
        }
    }
}
} // namespace

TEST_F(NavMeshAreasTest, ResetThenWriteGivesTheDefaultTable)
{
    areas.Reset();
    StoredAreas written;
    // Reads the manager's own output into the plain struct, which shows the whole table as it is
    // stored, including the number of entries.
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(areas), written));
    ExpectDefaults(written.areas);
    EXPECT_EQ(areas.GetClassID(), 126);
}

TEST_F(NavMeshAreasTest, LayoutIsVersionTwoWithAnAreasVector)
{
    const TypeTree tree = TreeOf(areas, "NavMeshAreas");
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    const TypeTreeIterator list = FindChildByPath(root, "areas");
    ASSERT_TRUE(list);
    EXPECT_STREQ(list.TypeName(), "vector");
    EXPECT_TRUE(list.GetNode().m_MetaFlag & 0x800);
    // The path goes through the vector's inner Array node to its element, whose children are the
    // fields of one area.
    const TypeTreeIterator data = FindChildByPath(root, "areas.Array.data");
    ASSERT_TRUE(data);
    EXPECT_STREQ(data.TypeName(), "NavMeshAreaData");
    EXPECT_STREQ(FindChildByPath(data, "name").TypeName(), "string");
    EXPECT_STREQ(FindChildByPath(data, "cost").TypeName(), "float");
}

TEST_F(NavMeshAreasTest, EveryTransferKindKeepsAll32Entries)
{
    std::vector<NavMeshAreaData> list;
    for (int i = 0; i < 32; i++)
        list.push_back({EngineString("Area ") + std::to_string(i).c_str() + EngineString(size_t(i), 'x'), 0.5f + i});
    Load(areas, list);
    NavMeshAreas& scratch = Make<NavMeshAreas>();
    ExpectByteExactRoundTrips(areas, scratch);
    for (int i = 0; i < 32; i++)
    {
        EXPECT_EQ(scratch.GetArea(i).name, areas.GetArea(i).name);
        EXPECT_EQ(scratch.GetAreaCost(i), 0.5f + i);
    }
}

// The old name "Default" in entry 0 is replaced on reading while its cost is kept. Both the
// streamed and the tree-driven reader have to do this.
TEST_F(NavMeshAreasTest, StoredDefaultNameBecomesWalkableWithItsCost)
{
    areas.Reset();
    StoredAreas stored;
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(areas), stored));
    stored.areas[0].name = "Default";
    stored.areas[0].cost = 4.5f;
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), areas));
    EXPECT_EQ(areas.GetArea(0).name, "Walkable");
    EXPECT_EQ(areas.GetAreaCost(0), 4.5f);
    ASSERT_TRUE(SafeReadFrom(stored, "NavMeshAreas", areas));
    EXPECT_EQ(areas.GetArea(0).name, "Walkable");
    EXPECT_EQ(areas.GetAreaCost(0), 4.5f);
}

TEST_F(NavMeshAreasTest, ShortOrMissingStoredListsKeepTheOtherAreas)
{
    areas.Reset();
    // Entries 0 to 4 stay default-constructed; only entry 5 carries values to recognize. The list
    // of three then overwrites entries 0 to 2 and must leave entry 5 as it was.
    std::vector<NavMeshAreaData> six(6);
    six[5] = {"Water", 7};
    Load(areas, six);
    StoredAreas three;
    three.areas = {{"A", 3}, {"B", 4}, {"C", 5}};
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(three), areas));
    EXPECT_EQ(areas.GetArea(2).name, "C");
    EXPECT_EQ(areas.GetAreaCost(1), 4.0f);
    EXPECT_EQ(areas.GetArea(5).name, "Water");
    EXPECT_EQ(areas.GetAreaCost(5), 7.0f);

    // A longer list fills the 32 areas and ignores the rest.
    StoredAreas forty;
    for (int i = 0; i < 40; i++)
        forty.areas.push_back({EngineString("L") + std::to_string(i).c_str(), float(i)});
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(forty), areas));
    EXPECT_EQ(areas.GetArea(31).name, "L31");

    // Tree-driven data without the field changes nothing.
    Load(areas, six);
    StoredWithoutAreas old;
    const TypeTree tree = TreeOf(old, "NavMeshAreas");
    const Bytes bytes = Write(old);
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader(0);
    // The reader is driven by hand here: Begin sets the tree and the bytes, BeginTransfer opens
    // the root node that areas.Transfer works in, and both are closed in reverse order.
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", "NavMeshAreas", nullptr, false);
    areas.Transfer(reader);
    reader.EndTransfer();
    reader.End();
    EXPECT_EQ(areas.GetArea(5).name, "Water");
    EXPECT_EQ(areas.GetArea(31).name, "L31");
}

TEST_F(NavMeshAreasTest, ACountBeyondTheBytesIsRefused)
{
    areas.Reset();
    Bytes bytes = Write(areas);
    // The 32 entries turn into 0x7F000020, over two billion.
    bytes[3] = 0x7F; // the count's high byte: far more entries than bytes
    NavMeshAreas& scratch = Make<NavMeshAreas>();
    // Gives the table known contents, so that finding "Jump" afterwards shows the refused read
    // left it alone.
    scratch.Reset();
    EXPECT_FALSE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(scratch.GetArea(2).name, "Jump");
}

// Both ends are tried: 32 is the first index past the table and -1 lies below it. Each logs one
// message, and 31 is still valid.
TEST_F(NavMeshAreasTest, CostOutsideTheAreasLogsAndGivesZero)
{
    areas.Reset();
    LogCapture log;
    EXPECT_EQ(areas.GetAreaCost(32), 0.0f);
    EXPECT_EQ(areas.GetAreaCost(-1), 0.0f);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Index out of bounds", "Index out of bounds"}));
    EXPECT_EQ(areas.GetAreaCost(31), 1.0f);
}

TEST_F(NavMeshAreasTest, TheManagerIsFoundInItsSlot)
{
    EXPECT_EQ(GetNavMeshAreas(), nullptr);
    SetManagerByIndex(ManagerContext::kNavMeshAreas, &areas);
    EXPECT_EQ(GetNavMeshAreas(), &areas);
    // Empties the slot again, so that no pointer to this test's object is left in the global
    // context.
    SetManagerByIndex(ManagerContext::kNavMeshAreas, nullptr);
}
