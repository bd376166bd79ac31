/*
 * Checks the build settings object: its defaults, the data derived when it awakes, scene and hash
 * lookups, and its stored form. Most tests fill the public fields directly and then query or
 * serialise them. Level names and the numeric version are derived, so they follow the fields only
 * after AwakeAfterLoad. The serialisation tests write one object and read it into a second, then
 * feed older and damaged data to the readers.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"

using namespace settingstest;

namespace
{
// Builds a hash with chosen values in bytes 0 and 15 and zeros between, so that a test can make
// two keys differ at the front or only at the very end.
Hash128 HashOf(uint8_t first, uint8_t last = 0)
{
    Hash128 h;
    uint8_t bytes[16] = {first, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last};
    std::memcpy(h.u64, bytes, 16);
    return h;
}

class BuildSettingsTest : public SettingsTest
{
protected:
    // Made anew for each test, since the fixture is constructed per test; changes to it do not
    // carry over.
    BuildSettings& settings = Make<BuildSettings>();
};
} // namespace

TEST_F(BuildSettingsTest, FreshSettingsHaveTheConstructorDefaults)
{
    EXPECT_TRUE(settings.scenes.empty());
    EXPECT_EQ(settings.m_Version, "1.6.0");
    EXPECT_EQ(settings.GetVersionCode(), ParseVersionNumber("1.6.0"));
    EXPECT_TRUE(settings.hasShadows && settings.usesOnMouseEvents && settings.enableDynamicBatching);
    EXPECT_FALSE(settings.hasClusterRendering);
    EXPECT_EQ(settings.GetLevelName(0), "");
}

TEST_F(BuildSettingsTest, AwakeNamesTheLevelsAndParsesTheVersion)
{
    settings.scenes = {"Assets/A.scene", "Assets/B.scene", "Assets/C.scene"};
    settings.m_Version = "5.3.2f1";
    EXPECT_EQ(settings.GetLevelName(1), "") << "no names before the awake";
    // Three scenes give the names level0 to level2, made from the index and not from the scene
    // paths. Index 3 is one past the end and, like -1, answers an empty string.
    settings.AwakeAfterLoad(3);
    EXPECT_EQ(settings.GetLevelName(0), "level0");
    EXPECT_EQ(settings.GetLevelName(2), "level2");
    EXPECT_EQ(settings.GetLevelName(3), "");
    EXPECT_EQ(settings.GetLevelName(-1), "");
    // The version packs into hex digits: 05, 3 and 2 for 5.3.2, then 8001 for the f1 suffix.
    EXPECT_EQ(settings.GetVersionCode(), 0x05328001u);
    settings.m_Version = "";
    // An empty version must reset the code to 0 and not leave the one parsed by the previous
    // awake.
    settings.AwakeAfterLoad(3);
    EXPECT_EQ(settings.GetVersionCode(), 0u);
}

TEST_F(BuildSettingsTest, FindSceneIndexByName)
{
    // Scenes 0 and 1 share the file name A, so the bare name finds the first and "Sub/A" is needed
    // for the second. The last path has a dot in its folder, which must not be taken for the start
    // of an extension.
    settings.scenes = {"Assets/A.scene", "Assets/Sub/A.scene", "Intro", "Assets/Levels/Main.scene", "x.y/z"};
    struct Case
    {
        const char* name;
        int index;
    };
    // Matching ignores case and takes the path without the leading "Assets/" and without the
    // extension, or just the file name. Spelling out either of those parts finds nothing, hence -1
    // for "Assets/A" and "A.scene".
    for (Case c : {Case{"A", 0}, {"a", 0}, {"Sub/A", 1}, {"sub/a", 1}, {"Assets/A", -1}, {"A.scene", -1},
                   {"Intro", 2}, {"INTRO", 2}, {"Main", 3}, {"Levels/Main", 3}, {"z", 4}, {"Missing", -1}})
        EXPECT_EQ(settings.FindSceneIndexByName(c.name), c.index) << c.name;
}

TEST_F(BuildSettingsTest, HashLookupsBisectTheSortedMaps)
{
    // Assigned directly, so the entries must already be in ascending key order for the bisection.
    // Key 5 falls between two entries and 21 lies past the last; both must give the empty hash and
    // not a neighbour's.
    settings.runtimeClassHashes.entries = {{1, HashOf(1)}, {4, HashOf(4)}, {20, HashOf(20)}};
    EXPECT_EQ(settings.FindRuntimeClassHash(4), HashOf(4));
    EXPECT_EQ(settings.FindRuntimeClassHash(5), Hash128());
    EXPECT_EQ(settings.FindRuntimeClassHash(21), Hash128());

    // Keys order by bytes 0-7 first: a key differing only in byte 15 sorts after.
    settings.scriptHashes.Insert(HashOf(2, 9), HashOf(7));
    // The keys arrive in descending order, so the ascending order checked below is the work of
    // Insert. The key with 200 in byte 15 still comes first, because its byte 0 is 1 against 2.
    settings.scriptHashes.Insert(HashOf(2), HashOf(8));
    settings.scriptHashes.Insert(HashOf(1, 200), HashOf(9));
    ASSERT_EQ(settings.scriptHashes.entries.size(), 3u);
    EXPECT_EQ(settings.scriptHashes.entries[0].first, HashOf(1, 200));
    EXPECT_EQ(settings.scriptHashes.entries[1].first, HashOf(2));
    EXPECT_EQ(settings.FindScriptHash(HashOf(2, 9)), HashOf(7));
    EXPECT_EQ(settings.FindScriptHash(HashOf(3)), Hash128());
}

TEST_F(BuildSettingsTest, StreamLayoutAndRoundTrips)
{
    settings.scenes = {"Assets/A.scene", "ab"};
    settings.hasSoftShadows = false;
    settings.m_Version = "5.3.2f1";
    settings.runtimeClassHashes.entries = {{4, HashOf(4, 1)}};
    settings.scriptHashes.entries = {{HashOf(1), HashOf(2)}};
    settings.m_GraphicsAPIs = {16, 11, 8};

    // Counts and lengths take four bytes, low byte first. The scene count is at 0, the first
    // length at 4 and its text at 8 to 21, which leaves 22 and 23 as padding and puts the second
    // length at 24.
    const Bytes bytes = Write(settings);
    // scenes: count, "Assets/A.scene" (14 bytes, padded to 16), "ab" (padded to 4).
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[4], 14);
    EXPECT_EQ(bytes[8 + 14], 0) << "padding after the first scene";
    EXPECT_EQ(bytes[24], 2);
    EXPECT_EQ(bytes[28], 'a');
    // preloadedPlugins (empty) at 32, seven bools at 36, padding to 44, version length at 44.
    EXPECT_EQ(bytes[36], 1);
    EXPECT_EQ(bytes[37], 0) << "hasSoftShadows";
    EXPECT_EQ(bytes[42], 0) << "hasClusterRendering";
    EXPECT_EQ(bytes[44], 7);
    // version (7 + 1 pad), token (empty), class map (count, int, 16 bytes), script map
    // (count, 32 bytes), API list (count, 3 ints).
    EXPECT_EQ(bytes.size(), 48u + 8 + 4 + (4 + 20) + (4 + 32) + (4 + 12));

    BuildSettings& copy = Make<BuildSettings>();
    ExpectByteExactRoundTrips(settings, copy);
    EXPECT_EQ(copy.scenes, settings.scenes);
    EXPECT_EQ(copy.FindRuntimeClassHash(4), HashOf(4, 1));
    EXPECT_EQ(copy.m_GraphicsAPIs, (std::vector<int32_t>{16, 11, 8}));
}

TEST_F(BuildSettingsTest, TreeNamesTheMapsAndAlignsEveryScene)
{
    const TypeTree tree = TreeOf(settings, "BuildSettings");
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    TypeTreeIterator scenes = root.FirstChild();
    EXPECT_STREQ(scenes.Name(), "scenes");
    EXPECT_STREQ(scenes.TypeName(), "vector");
    // The element description is two levels below the vector, as the second child there. The
    // alignment flag has to be on this node, because each string is padded separately and not just
    // the list as a whole.
    const TypeTreeIterator element = scenes.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(element.TypeName(), "string");
    EXPECT_TRUE(element.GetNode().m_MetaFlag & kMetaFlagAlignBytes);

    TypeTreeIterator classHashes;
    // Searched by name, so the test does not depend on where the map stands among the fields.
    for (TypeTreeIterator it = root.FirstChild(); !it.IsNull(); it = it.NextSibling())
        if (std::strcmp(it.Name(), "runtimeClassHashes") == 0)
            classHashes = it;
    ASSERT_FALSE(classHashes.IsNull());
    EXPECT_STREQ(classHashes.TypeName(), "map");
    const TypeTreeIterator pair = classHashes.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(pair.TypeName(), "pair");
    EXPECT_STREQ(pair.FirstChild().TypeName(), "int");
    EXPECT_STREQ(pair.FirstChild().NextSibling().TypeName(), "Hash128");
    EXPECT_STREQ(pair.FirstChild().NextSibling().FirstChild().Name(), "bytes[0]");
}

namespace
{
/// An older stored form: scenes and a version only.
struct OldBuildSettings
{
    std::vector<std::string> scenes{"Assets/Old.scene"};
    std::string m_Version = "4.6.1f1";
    template <class T>
    void Transfer(T& transfer)
    {
        TransferAlignedStringList(transfer, scenes, "scenes");
        transfer.Transfer(m_Version, "m_Version");
        transfer.Align();
    }
};
} // namespace

TEST_F(BuildSettingsTest, SafeReadOfAnOlderLayoutKeepsTheDefaultsOfMissingFields)
{
    OldBuildSettings stored;
    ASSERT_TRUE(SafeReadFrom(stored, "BuildSettings", settings));
    // The read fills only stored fields. The awake is still needed to derive the level name and
    // version code checked next.
    settings.AwakeAfterLoad(3);
    EXPECT_EQ(settings.scenes, stored.scenes);
    EXPECT_EQ(settings.GetLevelName(0), "level0");
    EXPECT_EQ(settings.GetVersionCode(), ParseVersionNumber("4.6.1f1"));
    EXPECT_TRUE(settings.hasShadows);
    EXPECT_TRUE(settings.m_GraphicsAPIs.empty());
}

TEST_F(BuildSettingsTest, CorruptStreamsFailCleanly)
{
    settings.scenes = {"Assets/A.scene"};
    Bytes bytes = Write(settings);
    BuildSettings& copy = Make<BuildSettings>();
    Bytes huge = bytes;
    // Byte 3 is the high byte of the count, so one scene becomes 0x7F000001. The reader must
    // refuse it before allocating, and the list stays empty.
    huge[3] = 0x7F; // scene count beyond the data
    EXPECT_FALSE(Read<StreamedBinaryReader>(huge, copy));
    EXPECT_TRUE(copy.scenes.empty());
    Bytes negative = bytes;
    // Sets the sign bit, so the count is negative when read as a signed number.
    negative[3] = 0x80;
    EXPECT_FALSE(Read<StreamedBinaryReader>(negative, copy));
    // The stream ends with the four-byte count of the empty API list; cutting three bytes leaves
    // one byte of it, so the failure comes at the last field.
    bytes.resize(bytes.size() - 3);
    EXPECT_FALSE(Read<StreamedBinaryReader>(bytes, copy));
}
