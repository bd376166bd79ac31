/*
 * Drives a TagManager through lookups, registration and a binary round trip, and checks the
 * numbers it gives to tags, layers and sorting layers. Test data starts as a StoredTags, which
 * Write turns into bytes and Read feeds to the manager; one Transfer method serves both
 * directions, so the reverse trip shows what the manager itself writes. The fixture produces a
 * fresh manager per test, after its class is registered and the derivation table is built.
 * LogRecorder captures the messages expected for refused names and bad indices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
/// The stored form of a TagManager, written field by field as a file would hold it.
struct StoredTags
{
    std::vector<std::string> tags;
    std::vector<std::string> layers;
    std::vector<SortingLayerEntry> sortingLayers;

    // The order has to match that of the manager's own fields, which the type tree test pins down
    // as tags, layers, m_SortingLayers.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

template <class T>
dynamic_array<uint8_t> Write(T& value)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter sink(out);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    value.Transfer(writer);
    // Finish comes before the return so that whatever the cached writer still holds reaches the
    // array behind the sink.
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return out;
}

template <class T>
void Read(const dynamic_array<uint8_t>& bytes, T& value)
{
    MemoryCacheReader source(bytes);
    StreamedBinaryReader reader;
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    value.Transfer(reader);
    reader.GetCachedReader().Detach();
}

class TagManagerTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override
    {
        FreshObjectRegistryTest::SetUp();
        RegisterClass_TagManager();
        Object::BuildDerivationTable();
        m_Tags = static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        // The manager is deleted before the base fixture's teardown, the reverse of the order in
        // SetUp.
        DeleteObject(m_Tags);
        FreshObjectRegistryTest::TearDown();
    }
    void Load(StoredTags& stored) { Read(Write(stored), *m_Tags); }

    TagManager* m_Tags = nullptr;
};
} // namespace

TEST_F(TagManagerTest, BuiltinTagsAndLayers)
{
    struct Case
    {
        int number;
        const char* name;
    };
    for (Case c : {Case{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"},
                   {6, "Player"}, {7, "GameController"}})
    {
        EXPECT_EQ(m_Tags->StringToTag(c.name), c.number);
        EXPECT_EQ(m_Tags->TagToString(c.number), c.name);
    }
    for (Case c : {Case{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}})
    {
        EXPECT_EQ(m_Tags->StringToLayer(c.name), c.number);
        EXPECT_EQ(m_Tags->LayerToString(c.number), c.name);
    }
    EXPECT_EQ(m_Tags->TagToString(4), "");
    EXPECT_EQ(m_Tags->StringToTag("Nope"), -1);
    EXPECT_EQ(m_Tags->StringToLayer("Nope"), -1);
    EXPECT_EQ(m_Tags->LayerToString(3), "");

    // Recording starts here, so the two expected messages come from 32 and -1. Slot 3 above is
    // within range and merely unnamed.
    LogRecorder log;
    EXPECT_EQ(m_Tags->LayerToString(32), "");
    EXPECT_EQ(m_Tags->LayerToString(-1), "");
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0], "Layer index out of bounds");
}

TEST_F(TagManagerTest, UserTagsNumberFrom20000AndDuplicatesKeepTheFirstEntry)
{
    StoredTags stored;
    // The empty entry takes no number, so Pickup follows Enemy directly at 20001 and Player gets
    // 20002. Looking up the name Player still gives 6, because the built-in tag had it first.
    stored.tags = {"Enemy", "", "Pickup", "Player"};
    LogRecorder log;
    Load(stored);
    EXPECT_EQ(m_Tags->StringToTag("Enemy"), 20000);
    EXPECT_EQ(m_Tags->StringToTag("Pickup"), 20001);
    EXPECT_EQ(m_Tags->StringToTag("Player"), 6) << "the built-in keeps its number";
    EXPECT_EQ(m_Tags->TagToString(20002), "Player") << "the user tag still takes its number";
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Default GameObject Tag: Player already registered"});

    // Written back: exactly the user tags, in number order.
    StoredTags written;
    Read(Write(*m_Tags), written);
    EXPECT_EQ(written.tags, (std::vector<std::string>{"Enemy", "Pickup", "Player"}));
    // The stored layer list was empty, yet the manager writes its full 32 slots, built-in names
    // included.
    EXPECT_EQ(written.layers.size(), 32u);
    EXPECT_EQ(written.layers[4], "Water");
}

TEST_F(TagManagerTest, LayersFromDataFillOnlyUserSlots)
{
    StoredTags stored;
    // Forty names meet 32 slots: L0 to L7 fall on reserved slots, L8 to L31 are taken and L32 to
    // L39 are dropped. Slot 7 stays empty although the data names it.
    for (int i = 0; i < 40; i++)
        stored.layers.push_back("L" + std::to_string(i));
    Load(stored);
    EXPECT_EQ(m_Tags->LayerToString(0), "Default") << "built-in names in the data are ignored";
    EXPECT_EQ(m_Tags->LayerToString(7), "");
    EXPECT_EQ(m_Tags->LayerToString(8), "L8");
    EXPECT_EQ(m_Tags->LayerToString(31), "L31");
    EXPECT_EQ(m_Tags->StringToLayer("L32"), -1);

    LogRecorder log;
    m_Tags->RegisterLayer(8, "Other");
    EXPECT_EQ(m_Tags->LayerToString(8), "L8");
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Default GameObject BitMask for name: Other already registered"});
}

TEST_F(TagManagerTest, SortingLayersOrderAroundTheDefault)
{
    StoredTags stored;
    // A sorting layer's value is its index minus that of the default entry: A is 0 - 1 = -1,
    // Default is 0 and B is 2 - 1 = 1. An unknown ID also gives 0, so it takes
    // IsValidSortingLayerID to tell it from the default.
    stored.sortingLayers = {{"A", 7}, {"Default", 0}, {"B", 9}};
    Load(stored);
    EXPECT_EQ(m_Tags->GetDefaultSortingLayerIndex(), 1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(9), 1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(7), -1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(0), 0);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(1234), 0);
    EXPECT_TRUE(m_Tags->IsValidSortingLayerID(0));
    EXPECT_TRUE(m_Tags->IsValidSortingLayerID(7));
    EXPECT_FALSE(m_Tags->IsValidSortingLayerID(8));

    // Without a unique-ID-0 entry, "Default" goes in front.
    stored.sortingLayers = {{"A", 7}, {"B", 9}};
    Load(stored);
    // Three entries and not six: the second load replaced the list of the first. Default now sits
    // at index 0, which puts B at 2 - 0 = 2.
    ASSERT_EQ(m_Tags->GetSortingLayers().size(), 3u);
    EXPECT_EQ(m_Tags->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(9), 2);
    EXPECT_EQ(m_Tags->StringToTag("Enemy"), -1) << "every read starts from a reset";
}

// The stored tree must describe what the streamed kinds write, so that files read back
// through it (older versions included) find every field.
TEST_F(TagManagerTest, TypeTreeDeclaresTagsLayersAndSortingLayers)
{
    TypeTree tree(kMemTypeTree);
    BuildTypeTreeOfObject(*m_Tags, tree, kReadWriteFromSerializedFile);
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    std::vector<std::string> fields;
    // Level 1 holds the direct fields of the root. The entry type is nested deeper, so the second
    // loop looks at nodes of all levels.
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
        if (tree.GetNode(i).m_Level == 1)
            fields.push_back(tree.GetString(tree.GetNode(i).m_NameStrOffset));
    EXPECT_EQ(fields, (std::vector<std::string>{"tags", "layers", "m_SortingLayers"}));
    bool sawEntry = false;
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
        sawEntry |= std::string(tree.GetString(tree.GetNode(i).m_TypeStrOffset)) == "SortingLayerEntry";
    EXPECT_TRUE(sawEntry);
}
