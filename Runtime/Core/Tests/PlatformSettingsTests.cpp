/*
 * Checks a key and value store that is kept in memory and backed by one text file in a chosen
 * folder. The first lookup loads the file, setters change only memory, and a sync writes it out.
 * Changing the folder drops the loaded values, which the tests use to force a fresh read. The
 * fixture gives each of its tests a temporary folder, so the user's own settings are not touched.
 */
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
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvex-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
        SetPlatformSettingsFolder(m_Root + "/prefs");
    }
    void TearDown() override
    {
        // Changing the folder can write unsaved values to the old one, so it comes before the
        // delete; the other way round, that write could bring the folder back.
        SetPlatformSettingsFolder("");
        std::string cmd = "rm -rf '" + m_Root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string File() const { return m_Root + "/prefs/PlatformSettings.txt"; }
    std::string m_Root;
};
} // namespace

// Values of every kind and awkward characters come back the same after a write and a
// fresh read of the file.
TEST_F(PlatformSettingsTest, ValuesPersistInTheFileWithTheirKinds)
{
    EXPECT_EQ(GetPlatformSetting("missing"), "");
    EXPECT_TRUE(SetPlatformSetting("name", "value"));
    // The file holds one key=value per line, so line breaks, backslashes and an equals sign in the
    // key must be escaped to survive.
    EXPECT_TRUE(SetPlatformSetting("odd=key\\", "line1\nline2\r=\\"));
    EXPECT_TRUE(SetPlatformSetting("name", "replaced"));
    EXPECT_TRUE(SetPlatformSetting("hash", "#i12"));
    EXPECT_TRUE(SetPlatformSetting("empty", ""));
    SetPlatformSettingValue("count", {kPlatformSettingInteger, "42"});
    SetPlatformSettingValue("ratio", {kPlatformSettingFloat, "1.5"});
    ASSERT_TRUE(SyncPlatformSettings());
    EXPECT_EQ(::access(File().c_str(), F_OK), 0);

    // Without this switch away and back, the lookups below would be answered from memory and prove
    // nothing about the file.
    SetPlatformSettingsFolder(m_Root + "/elsewhere");
    SetPlatformSettingsFolder(m_Root + "/prefs"); // read afresh
    EXPECT_EQ(GetPlatformSetting("name"), "replaced");
    EXPECT_EQ(GetPlatformSetting("odd=key\\"), "line1\nline2\r=\\");
    EXPECT_EQ(GetPlatformSetting("hash"), "#i12") << "a string that looks like a number stays a string";
    PlatformSettingValue value;
    // GetPlatformSetting returns an empty string for a missing key as well, so only
    // FindPlatformSetting can show that an empty value was stored.
    ASSERT_TRUE(FindPlatformSetting("empty", value));
    EXPECT_EQ(value.kind, kPlatformSettingString);
    EXPECT_EQ(value.text, "");
    ASSERT_TRUE(FindPlatformSetting("count", value));
    EXPECT_EQ(value.kind, kPlatformSettingInteger);
    EXPECT_EQ(value.text, "42");
    EXPECT_EQ(GetPlatformSetting("count"), "") << "a number is not a string";
    ASSERT_TRUE(FindPlatformSetting("ratio", value));
    EXPECT_EQ(value.kind, kPlatformSettingFloat);
    EXPECT_FALSE(FindPlatformSetting("missing", value));
}

// The file is read once; stores stay in memory until a sync writes them.
TEST_F(PlatformSettingsTest, ReadOnceAndWrittenOnSync)
{
    SetPlatformSetting("a", "1");
    EXPECT_NE(::access(File().c_str(), F_OK), 0) << "nothing written before the sync";
    ASSERT_TRUE(SyncPlatformSettings());
    // The line is added behind the store's back, after its values were loaded.
    FILE* f = std::fopen(File().c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("b=from outside\n", f);
    std::fclose(f);
    EXPECT_EQ(GetPlatformSetting("b"), "") << "the file is not read again";
    const std::string written = [&] {
        FILE* in = std::fopen(File().c_str(), "rb");
        char buffer[256] = {};
        std::fread(buffer, 1, sizeof buffer - 1, in);
        std::fclose(in);
        return std::string(buffer);
    }();
    ASSERT_TRUE(SyncPlatformSettings());
    EXPECT_EQ(written, "a=1\nb=from outside\n") << "a sync with nothing changed writes nothing";
}

TEST_F(PlatformSettingsTest, YesNoFlags)
{
    EXPECT_TRUE(SetPlatformBoolSetting("StatsDone", true));
    EXPECT_EQ(GetPlatformSetting("StatsDone"), "yes");
    EXPECT_TRUE(GetPlatformBoolSetting("StatsDone", false));
    SetPlatformBoolSetting("StatsDone", false);
    EXPECT_EQ(GetPlatformSetting("StatsDone"), "no");
    // The default is the opposite of the stored value, so the result must come from the store.
    EXPECT_FALSE(GetPlatformBoolSetting("StatsDone", true));

    SetPlatformSetting("maybe", "maybe");
    // Text other than "yes" or "no" gives the caller's default, which is why both defaults are
    // tried.
    EXPECT_TRUE(GetPlatformBoolSetting("maybe", true));
    EXPECT_FALSE(GetPlatformBoolSetting("maybe", false));
    SetPlatformSetting("upper", "YES");
    // The match is case-sensitive: "YES" is not recognised and falls back to false.
    EXPECT_FALSE(GetPlatformBoolSetting("upper", false));
    EXPECT_TRUE(GetPlatformBoolSetting("absent", true));
}

TEST_F(PlatformSettingsTest, DamagedLinesAreSkipped)
{
    // SetUp only names the prefs folder. The test writes the file itself, so it must create the
    // folder first.
    ASSERT_EQ(::mkdir((m_Root + "/prefs").c_str(), 0755), 0);
    FILE* f = std::fopen(File().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Each bad line is dropped alone: no separator, empty key, unknown escape, lone backslash, #
    // without a kind, unknown kind. The final line counts even without a line break.
    std::fputs("good=1\nno separator\n=nokey\nbad\\escape=x\ntrailing=\\\nkindless=#\nbadkind=#x1\nlast=2", f);
    std::fclose(f);
    // This first lookup loads the file, so the file has to be complete by now.
    EXPECT_EQ(GetPlatformSetting("good"), "1");
    EXPECT_EQ(GetPlatformSetting("last"), "2");
    EXPECT_EQ(GetPlatformSetting("trailing"), "");
    EXPECT_EQ(GetPlatformSetting(""), "");
    PlatformSettingValue value;
    // GetPlatformSetting would return an empty string for a value of another kind too, so
    // FindPlatformSetting is needed to show the entry is absent.
    EXPECT_FALSE(FindPlatformSetting("kindless", value));
    EXPECT_FALSE(FindPlatformSetting("badkind", value));
}

TEST_F(PlatformSettingsTest, UnwritableFolderFailsWithAnError)
{
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // the user's permissions are.
    std::string blocker = m_Root + "/blocker";
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    SetPlatformSettingsFolder(blocker + "/prefs");
    CapturedConsole console;
    // Storing touches only memory, so it succeeds; the sync is what reports the failure.
    EXPECT_TRUE(SetPlatformSetting("k", "v"));
    EXPECT_FALSE(SyncPlatformSettings());
    EXPECT_TRUE(console.Contains("Failed to write the platform settings file")) << console.GetText();
    EXPECT_EQ(GetPlatformSetting("k"), "v") << "kept in memory for the next try";
    SetPlatformSettingsFolder(m_Root + "/prefs"); // one more failed write, inside the capture
}

TEST(PlatformSettingsFolder, DefaultsUnderTheHomeConfigFolder)
{
    SetPlatformSettingsFolder("");
    const char* home = std::getenv("HOME");
    // Without a usable HOME there is no expected path to compare with, so the check is skipped.
    if (home && *home)
    {
        EXPECT_EQ(std::string(GetPlatformSettingsFolder().c_str()), std::string(home) + "/.config/orvex3d");
    }
}
