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

    // Entries written by the platform itself with their kind tags.
    struct Case
    {
        const char* stored;
        int asInt;
        const char* asString;
    };
    for (const Case& c : {Case{"i42", 42, "d"}, Case{"i-5", -5, "d"}, Case{"b1", 1, "d"}, Case{"b0", 0, "d"},
                          Case{"f1.5", 9, "d"}, Case{"i", 9, "d"}, Case{"i12x", 9, "d"}, Case{"i4294967297", 1, "d"},
                          Case{"s", 9, ""}, Case{"sabc", 9, "abc"}})
    {
        SetPlatformSetting("kind", c.stored);
        EXPECT_EQ(PlayerPrefs::GetInt("kind", 9), c.asInt) << c.stored;
        EXPECT_EQ(PlayerPrefs::GetString("kind", "d"), c.asString) << c.stored;
    }
}

TEST_F(PlayerPrefsTest, ValuesKeepEveryCharacterAndSurviveSync)
{
    const std::string value = "a=b\nc\\d@e";
    PlayerPrefs::SetString("odd@key", value);
    PlayerPrefs::Sync();
    EXPECT_EQ(PlayerPrefs::GetString("odd_key"), value);
    EXPECT_EQ(PlayerPrefs::GetString("odd@key"), value);
}

TEST_F(PlayerPrefsTest, YesNoFlags)
{
    SetPlayerPrefsBool("StatsDone", true);
    EXPECT_TRUE(GetPlayerPrefsBool("StatsDone", false));
    SetPlayerPrefsBool("StatsDone", false);
    EXPECT_FALSE(GetPlayerPrefsBool("StatsDone", true));
    PlayerPrefs::SetString("StatsDone", "maybe");
    EXPECT_TRUE(GetPlayerPrefsBool("StatsDone", true));
    EXPECT_FALSE(GetPlayerPrefsBool("StatsDone", false));
}
} // namespace
