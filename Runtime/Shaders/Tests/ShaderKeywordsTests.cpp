/*
 * Checks the registry that gives shader keyword names their indices, and the keyword sets built on
 * those indices. The registry is shared by the whole process and asking for an unknown name adds
 * it, so the fixture rebuilds it around each test; new names then count up from 31. Sets are made
 * from indices with SetOf or parsed from text, and turn back into names in byte order. The last
 * test fills the registry and checks what happens to names beyond its limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Every test starts from the registry as the module start-up leaves it.
class ShaderKeywords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanupShaderKeywords();
        InitializeShaderKeywords();
    }
    // Rebuilds the registry again so that names added by a test do not shift the indices seen by
    // other suites in the process.
    void TearDown() override
    {
        CleanupShaderKeywords();
        InitializeShaderKeywords();
    }
};

ShaderKeywordSet SetOf(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int k : keywords)
        set.Enable(k);
    return set;
}
} // namespace

TEST_F(ShaderKeywords, BuiltinsHaveFixedIndicesAndNewNamesFollow)
{
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(GetShaderKeywordIndex("SHADOWS_DEPTH"), kShaderKeywordShadowsDepth);
    EXPECT_EQ(GetShaderKeywordIndex("SHADOWS_CUBE"), kShaderKeywordShadowsCube);
    EXPECT_EQ(GetShaderKeywordIndex("SHADOWS_NATIVE"), kShaderKeywordShadowsNative);
    EXPECT_EQ(GetShaderKeywordIndex("FOG_EXP"), 21);
    EXPECT_EQ(GetShaderKeywordIndex("LOD_FADE_CROSSFADE"), 30);
    EXPECT_STREQ(GetShaderKeywordName(28), "ORVEX_HDR_ON");
    EXPECT_EQ(GetShaderKeywordCount(), kBuiltinShaderKeywordCount);

    // The built-ins take 0 to 30, so the first new name gets 31. Asking again finds the same entry
    // and adds nothing.
    EXPECT_EQ(GetShaderKeywordIndex("MY_KEYWORD"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("MY_KEYWORD"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("my_keyword"), 32); // names are case-sensitive
    EXPECT_EQ(GetShaderKeywordCount(), 33);
    EXPECT_STREQ(GetShaderKeywordName(31), "MY_KEYWORD");

    // Below the range, the first free index, the last possible index and one past it: all give an
    // empty string, not null.
    for (int unregistered : {-1, 33, 127, 128})
        EXPECT_STREQ(GetShaderKeywordName(unregistered), "") << unregistered;
}

TEST_F(ShaderKeywords, FromStringSkipsEmptyPieces)
{
    struct Case
    {
        const char* text;
        ShaderKeywordSet expected;
    };
    // Parsing registers unknown names, so NEW_ONE becomes 31, and its second mention sets the same
    // bit again.
    const Case cases[] = {
        {"  FOG_EXP ", SetOf({21})},
        {"", SetOf({})},
        {"   ", SetOf({})},
        {"FOG_LINEAR  SPOT", SetOf({0, 20})},
        {"NEW_ONE FOG_EXP2 NEW_ONE", SetOf({22, 31})},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ShaderKeywordSet::FromString(c.text) == c.expected) << '"' << c.text << '"';

    // Longer texts are split in a temporary block instead of on the stack.
    std::string longText(3000, ' ');
    // The one keyword follows 3000 spaces and is followed by 10 more, so 3026 characters must
    // yield just index 25.
    longText += "SOFTPARTICLES_ON";
    longText += std::string(10, ' ');
    EXPECT_TRUE(ShaderKeywordSet::FromString(longText.c_str()) == SetOf({25}));
}

TEST_F(ShaderKeywords, NamesComeOutInByteOrder)
{
    // The old text must be replaced, not appended to, and an empty set must clear it too.
    EngineString text = "stale";
    // By index FOG_LINEAR (20) would come before FOG_EXP (21); by bytes E sorts before L.
    ShaderKeywordSet::ToString(SetOf({21, 20}), text);
    EXPECT_EQ(text, "FOG_EXP FOG_LINEAR");
    ShaderKeywordSet::ToString(SetOf({}), text);
    EXPECT_EQ(text, "");

    GetShaderKeywordIndex("AAA_FIRST"); // index 31, sorts before every built-in
    dynamic_array<const char*> names;
    // The underscore (0x5F) sorts after the capital letters (0x41 to 0x5A), which puts _EMISSION
    // last.
    ShaderKeywordSet::ToNames(SetOf({31, 0, 23}), names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0], "AAA_FIRST");
    EXPECT_STREQ(names[1], "SPOT");
    EXPECT_STREQ(names[2], "_EMISSION");
}

TEST_F(ShaderKeywords, The129thKeywordSharesIndex127AndIsLoggedOnce)
{
    // Fills indices 31 to 127 with K1031 to K1127. Four digits in every name make byte order agree
    // with number order.
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(GetShaderKeywordIndex(("K" + std::to_string(1000 + i)).c_str()), i);

    // A message logged once is remembered, so the memory is cleared first; otherwise an earlier
    // run in this process could keep the message back.
    ClearLogMessageOnceSet();
    LogCapture log;
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), 127);
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), 127);
    EXPECT_EQ(GetShaderKeywordCount(), kMaxShaderKeywords);
    ASSERT_EQ(log.Count(), 1u);

    std::string expected = "Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be "
                           "ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
                           "Keywords used in project now:";
    // Registry order is byte order: "DIRECTIONAL" ... "K1031" ... "_EMISSION".
    expected += " DIRECTIONAL DIRECTIONAL_COOKIE";
    EXPECT_EQ(log.Get()[0].compare(0, expected.size(), expected), 0) << log.Get()[0];
    EXPECT_NE(log.Get()[0].find(" K1127 LIGHTMAP_OFF"), std::string::npos);
    const std::string tail = " VERTEXLIGHT_ON _EMISSION";
    EXPECT_EQ(log.Get()[0].compare(log.Get()[0].size() - tail.size(), tail.size(), tail), 0);

    // The message contains the keyword's name, so a different name makes a new message and the
    // count rises to 2.
    EXPECT_EQ(GetShaderKeywordIndex("ANOTHER_ONE"), 127);
    EXPECT_EQ(log.Count(), 2u);
}
