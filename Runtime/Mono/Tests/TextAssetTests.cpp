/*
 * Checks the stored form of a TextAsset by writing it to bytes and reading it back. The three
 * strings follow each other as name, content and path, each a four-byte length, the characters and
 * zeros up to the next multiple of four. The tests build or alter such bytes by hand, so their
 * offsets depend on that order and padding.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/TextAsset.h"

using namespace scripttest;

namespace
{
class TextAssetTest : public ScriptAssetTest
{
protected:
    void RegisterClasses() override { RegisterClass_TextAsset(); }
};

// Lowest byte first: 14 becomes 14, 0, 0, 0.
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

TEST_F(TextAssetTest, StringsAreLengthPrefixedAndPaddedToFour)
{
    TextAsset& asset = Make<TextAsset>();
    EXPECT_EQ(asset.GetScriptClassName(), "");
    asset.SetName("Notes");
    // The length is given because the text contains zeros; without it the string would end after
    // "a".
    const EngineString content("a\0b\0c", 5);
    EXPECT_TRUE(asset.SetScript(content));
    asset.SetPathName("Assets/n.bytes");

    const Bytes bytes = Write(asset);
    std::vector<uint8_t> expected;
    AppendU32(expected, 5);
    expected.insert(expected.end(), {'N', 'o', 't', 'e', 's', 0, 0, 0});
    AppendU32(expected, 5);
    expected.insert(expected.end(), {'a', 0, 'b', 0, 'c', 0, 0, 0});
    AppendU32(expected, 14);
    for (char c : std::string("Assets/n.bytes"))
        expected.push_back(uint8_t(c));
    // The path's 14 characters need two zeros to reach 16.
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Every reading kind gives the same bytes back, zeros included.
    TextAsset& streamed = Make<TextAsset>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(streamed, bytes));
    TextAsset& safe = Make<TextAsset>();
    ASSERT_TRUE(ReadWithTree(safe, TreeOf(asset), bytes));
    for (TextAsset* read : {&streamed, &safe})
    {
        EXPECT_STREQ(read->GetName(), "Notes");
        EXPECT_EQ(read->GetScript(), content);
        EXPECT_EQ(read->GetPathName(), "Assets/n.bytes");
    }
}

TEST_F(TextAssetTest, TypeTreeAndByteSwappedRead)
{
    TextAsset& asset = Make<TextAsset>();
    asset.SetScript("hello");
    const TypeTree tree = TreeOf(asset);
    EXPECT_STREQ(tree.Root().TypeName(), "TextAsset");
    const TypeTreeNode* script = FindField(tree, "m_Script");
    ASSERT_NE(script, nullptr);
    // The routine's flags, and the alignment mark that its Align after each string adds.
    EXPECT_EQ(script->m_MetaFlag & ~uint32_t(kMetaFlagAlignBytes), 0x4000001u);
    EXPECT_TRUE(script->m_MetaFlag & kMetaFlagAlignBytes);
    const TypeTreeNode* path = FindField(tree, "m_PathName");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->m_MetaFlag & ~uint32_t(kMetaFlagAlignBytes), 1u);
    EXPECT_TRUE(path->m_MetaFlag & kMetaFlagAlignBytes);

    // The other byte order: only the three lengths turn round.
    Bytes swapped = Write(asset);
    // The name is empty, so its length at 0 is followed directly by the content's length at 4.
    // "hello" fills 8 to 12 and is padded to 16, where the path's length stands.
    for (size_t at : {size_t(0), size_t(4), size_t(16)})
        std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    TextAsset& read = Make<TextAsset>();
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(read, swapped));
    EXPECT_EQ(read.GetScript(), "hello");
    EXPECT_EQ(read.GetPathName(), "");
}

TEST_F(TextAssetTest, DamagedLengthLeavesEmptyText)
{
    TextAsset& asset = Make<TextAsset>();
    asset.SetScript("hello");
    Bytes bytes = Write(asset);
    bytes[4] = 0xFF; // the content's length now runs far past the object
    // With both bytes changed the length reads 0x7F0000FF, still positive as a signed number, so
    // it fails for its size and not its sign.
    bytes[7] = 0x7F;
    TextAsset& read = Make<TextAsset>();
    EXPECT_FALSE(Read<StreamedBinaryReader>(read, bytes));
    EXPECT_TRUE(read.GetScript().empty());
}
