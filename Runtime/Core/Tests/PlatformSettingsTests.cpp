#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Core/CommandLine/PlatformSettings.h"
#include "Runtime/Core/Tests/CapturedConsole.h"

namespace
{
class PlatformSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvex-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
        SetPlatformSettingsFolder(m_Root + "/prefs");
    }
    void TearDown() override
    {
        SetPlatformSettingsFolder("");
        std::string cmd = "rm -rf '" + m_Root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string File() const { return m_Root + "/prefs/PlatformSettings.txt"; }
    std::string m_Root;
};
} // namespace

TEST_F(PlatformSettingsTest, StringsPersistInTheFile)
{
    EXPECT_EQ(GetPlatformSetting("missing"), "");
    EXPECT_TRUE(SetPlatformSetting("name", "value"));
    EXPECT_TRUE(SetPlatformSetting("odd=key\\", "line1\nline2\r=\\"));
    EXPECT_TRUE(SetPlatformSetting("name", "replaced"));
    EXPECT_EQ(GetPlatformSetting("name"), "replaced");
    EXPECT_EQ(GetPlatformSetting("odd=key\\"), "line1\nline2\r=\\");
    EXPECT_EQ(GetPlatformSetting("empty"), "");
    EXPECT_EQ(::access(File().c_str(), F_OK), 0);
}

TEST_F(PlatformSettingsTest, YesNoFlags)
{
    EXPECT_TRUE(SetPlatformBoolSetting("StatsDone", true));
    EXPECT_EQ(GetPlatformSetting("StatsDone"), "yes");
    EXPECT_TRUE(GetPlatformBoolSetting("StatsDone", false));
    SetPlatformBoolSetting("StatsDone", false);
    EXPECT_EQ(GetPlatformSetting("StatsDone"), "no");
    EXPECT_FALSE(GetPlatformBoolSetting("StatsDone", true));

    SetPlatformSetting("maybe", "maybe");
    EXPECT_TRUE(GetPlatformBoolSetting("maybe", true));
    EXPECT_FALSE(GetPlatformBoolSetting("maybe", false));
    SetPlatformSetting("upper", "YES");
    EXPECT_FALSE(GetPlatformBoolSetting("upper", false));
    EXPECT_TRUE(GetPlatformBoolSetting("absent", true));
}

TEST_F(PlatformSettingsTest, DamagedLinesAreSkipped)
{
    ASSERT_EQ(::mkdir((m_Root + "/prefs").c_str(), 0755), 0);
    FILE* f = std::fopen(File().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("good=1\nno separator\n=nokey\nbad\\escape=x\ntrailing=\\\nlast=2", f);
    std::fclose(f);
    EXPECT_EQ(GetPlatformSetting("good"), "1");
    EXPECT_EQ(GetPlatformSetting("last"), "2");
    EXPECT_EQ(GetPlatformSetting("trailing"), "");
    EXPECT_EQ(GetPlatformSetting(""), "");
}

TEST_F(PlatformSettingsTest, UnwritableFolderFailsWithAnError)
{
    std::string blocker = m_Root + "/blocker";
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    SetPlatformSettingsFolder(blocker + "/prefs");
    CapturedConsole console;
    EXPECT_FALSE(SetPlatformSetting("k", "v"));
    EXPECT_TRUE(console.Contains("Failed to write the platform settings file")) << console.GetText();
    EXPECT_EQ(GetPlatformSetting("k"), "");
}

TEST(PlatformSettingsFolder, DefaultsUnderTheHomeConfigFolder)
{
    SetPlatformSettingsFolder("");
    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        EXPECT_EQ(std::string(GetPlatformSettingsFolder().c_str()), std::string(home) + "/.config/orvex3d");
    }
}
