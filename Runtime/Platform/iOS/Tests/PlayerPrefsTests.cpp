/*
 * Checks how PlayerPrefs keeps its values in the platform settings: key spelling, reads by kind,
 * persistence and yes/no flags. Values are written through PlayerPrefs or straight into the
 * platform settings and read back through either layer. The fixture points the settings at a
 * folder of the test's own for the length of each test.
 */
#include <gtest/gtest.h>

#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Core/CommandLine/PlatformSettings.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"

namespace
{
class PlayerPrefsTest : public HostTestFolder
{
protected:
    void SetUp() override
    {
        // The base runs first here and last in TearDown, so the settings use the test folder only
        // while the fixture has it set up.
        HostTestFolder::SetUp();
        SetPlatformSettingsFolder(m_Root);
    }
    void TearDown() override
    {
        SetPlatformSettingsFolder("");
        HostTestFolder::TearDown();
    }
};

TEST_F(PlayerPrefsTest, AtAndUnderscoreNameOneEntry)
{
    // Each '@' in a key becomes '_', so "score@level@1" and "score_level@1" both name
    // score_level_1, and the second write replaces the first.
    EXPECT_TRUE(PlayerPrefs::SetString("score@level@1", "10"));
    EXPECT_EQ(PlayerPrefs::GetString("score_level_1"), "10");
    EXPECT_TRUE(PlayerPrefs::SetString("score_level@1", "12"));
    EXPECT_EQ(PlayerPrefs::GetString("score@level_1"), "12");
    EXPECT_EQ(PlayerPrefsKey("@a@@"), "_a__");
}

TEST_F(PlayerPrefsTest, ReadsOfAnotherKindGiveTheDefault)
{
    PlayerPrefs::SetString("text", "1");
    EXPECT_EQ(PlayerPrefs::GetInt("text", 7), 7) << "a string is not a number";
    EXPECT_EQ(PlayerPrefs::GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(PlayerPrefs::GetInt("missing", -3), -3);

    // Entries the platform itself wrote, of every kind.
    struct Case
    {
        PlatformSettingKind kind;
        const char* text;
        int asInt;
        const char* asString;
    };
    // Integers and booleans read as int, but "1.5" as a float, an empty text and "12x" give the
    // default 9: the whole text must be a number. 4294967297 is 2^32 + 1 and keeps its low 32
    // bits, 1. GetString returns only string entries, and an empty string counts as present, so it
    // does not fall back to "d".
    for (const Case& c : {Case{kPlatformSettingInteger, "42", 42, "d"}, Case{kPlatformSettingInteger, "-5", -5, "d"},
                          Case{kPlatformSettingBoolean, "1", 1, "d"}, Case{kPlatformSettingBoolean, "0", 0, "d"},
                          Case{kPlatformSettingFloat, "1.5", 9, "d"}, Case{kPlatformSettingInteger, "", 9, "d"},
                          Case{kPlatformSettingInteger, "12x", 9, "d"},
                          Case{kPlatformSettingInteger, "4294967297", 1, "d"}, Case{kPlatformSettingString, "", 9, ""},
                          Case{kPlatformSettingString, "abc", 9, "abc"}})
    {
        SetPlatformSettingValue("kind", {c.kind, c.text});
        EXPECT_EQ(PlayerPrefs::GetInt("kind", 9), c.asInt) << char(c.kind) << c.text;
        EXPECT_EQ(PlayerPrefs::GetString("kind", "d"), c.asString) << char(c.kind) << c.text;
    }
}

TEST_F(PlayerPrefsTest, ValuesKeepEveryCharacterAndSurviveSync)
{
    // An equals sign, a newline and a backslash would upset a plain key=value line if written raw.
    // The '@' must survive too, since only keys are rewritten.
    const std::string value = "a=b\nc\\d@e";
    PlayerPrefs::SetString("odd@key", value);
    PlayerPrefs::Sync();
    // Moving to another folder and back forces a reload, so the reads below cannot be answered
    // from memory.
    SetPlatformSettingsFolder(m_Root + "/elsewhere");
    SetPlatformSettingsFolder(m_Root); // read back from the file
    EXPECT_EQ(PlayerPrefs::GetString("odd_key"), value);
    EXPECT_EQ(PlayerPrefs::GetString("odd@key"), value);
}

TEST_F(PlayerPrefsTest, YesNoFlags)
{
    // Each read passes the opposite of the stored flag as its default, so a flag that was not
    // stored would show.
    SetPlayerPrefsBool("StatsDone", true);
    EXPECT_TRUE(GetPlayerPrefsBool("StatsDone", false));
    SetPlayerPrefsBool("StatsDone", false);
    EXPECT_FALSE(GetPlayerPrefsBool("StatsDone", true));
    // A text that is neither yes nor no counts as no answer, and the caller's default decides.
    PlayerPrefs::SetString("StatsDone", "maybe");
    EXPECT_TRUE(GetPlayerPrefsBool("StatsDone", true));
    EXPECT_FALSE(GetPlayerPrefsBool("StatsDone", false));
}

// The yes/no settings of the platform layer and of PlayerPrefs are one store in one
// encoding: a flag written through either reads the same through the other.
TEST_F(PlayerPrefsTest, FlagsWrittenThroughEitherLayerReadThroughTheOther)
{
    SetPlatformBoolSetting("StatsDone", true);
    EXPECT_TRUE(GetPlayerPrefsBool("StatsDone", false));
    EXPECT_EQ(PlayerPrefs::GetString("StatsDone"), "yes");
    SetPlayerPrefsBool("StatsDone", false);
    EXPECT_FALSE(GetPlatformBoolSetting("StatsDone", true));
    PlayerPrefs::SetString("Name", "text");
    EXPECT_EQ(GetPlatformSetting("Name"), "text");
}
} // namespace
