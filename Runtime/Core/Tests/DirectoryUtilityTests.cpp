/*
 * Runs the folder helpers against the real file system and checks the UUID generator and the
 * seconds value they are grouped with. Each DirectoryTest gets its own new folder under /tmp,
 * builds its paths below it and deletes the whole tree at the end. The tests check both the
 * returned result and, where it matters, what exists on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/CommandLine/DirectoryUtility.h"
#include "Runtime/Core/Tests/CapturedConsole.h"
#include "Runtime/Core/Utilities/DateTime.h"

namespace
{
bool IsDir(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns void because ASSERT_NE requires it. A failure ends only this helper, and the calling
// test continues.
void Touch(const std::string& p)
{
    FILE* f = std::fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

class DirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/orvex-dir-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + m_Root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string m_Root;
};
} // namespace

TEST_F(DirectoryTest, CreatesMissingParents)
{
    // An empty path and a folder that already exists both count as success.
    EXPECT_TRUE(CreateDirectoryRecursive(""));
    EXPECT_TRUE(CreateDirectoryRecursive(m_Root.c_str()));
    EngineString deep((m_Root + "/a/b/c").c_str());
    EXPECT_TRUE(CreateDirectoryRecursive(deep));
    EXPECT_TRUE(IsDir(m_Root + "/a/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive((m_Root + "/a/b/c/").c_str()));
}

TEST_F(DirectoryTest, FailsOverFiles)
{
    Touch(m_Root + "/file");
    EXPECT_FALSE(CreateDirectoryRecursive((m_Root + "/file").c_str()));
    EXPECT_FALSE(CreateDirectoryRecursive((m_Root + "/file/sub").c_str()));
    EXPECT_FALSE(CreateDirectoryRecursive((m_Root + "/file/sub/deeper").c_str()));
    EXPECT_FALSE(IsDir(m_Root + "/file/sub"));
}

TEST_F(DirectoryTest, RelativePathIsCreatedBelowTheCurrentFolder)
{
    // Passing null makes getcwd allocate the result, which is freed below. The current folder is
    // shared by the whole process, so it is put back before the results are checked and before
    // TearDown deletes m_Root.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(::chdir(m_Root.c_str()), 0);
    bool single = CreateDirectoryRecursive("one");
    bool nested = CreateDirectoryRecursive("two/three");
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
    EXPECT_TRUE(single);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(IsDir(m_Root + "/one"));
    EXPECT_TRUE(IsDir(m_Root + "/two/three"));
}

TEST_F(DirectoryTest, TemporaryCacheFolderHasAUuidName)
{
    EngineString base((m_Root + "/").c_str());
    EngineString a = CreateTemporaryCacheFolder(base, 100);
    EngineString b = CreateTemporaryCacheFolder(base, 100);
    // The 16 UUID bytes become 32 hex digits without dashes. They are appended directly to base,
    // which is why base ends in a slash.
    ASSERT_EQ(a.size(), base.size() + 32);
    EXPECT_NE(a, b);
    EXPECT_TRUE(IsDir(a.c_str()));
    std::string name(a.c_str() + base.size());
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
}

TEST_F(DirectoryTest, TemporaryCacheFolderWarnsOnEveryFailedAttempt)
{
    CapturedConsole console;
    // The parent folder is absent and is not created on the way, so all three attempts fail, each
    // with its own warning.
    EngineString base((m_Root + "/missing/").c_str());
    EXPECT_EQ(CreateTemporaryCacheFolder(base, 3), "");
    EXPECT_EQ(console.Count("Failed to create temporary cache directory '" + m_Root + "/missing/"), 3u)
        << console.GetText();
}

TEST(GenerateRandomUUID, IsVersion4AndFresh)
{
    unsigned char a[16], b[16];
    GenerateRandomUUID(a);
    GenerateRandomUUID(b);
    // The high half of byte 6 holds the version, and the top two bits of byte 8 must be binary 10;
    // the other bits are free to vary.
    EXPECT_EQ(a[6] >> 4, 4);
    EXPECT_EQ(a[8] & 0xC0, 0x80);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
}

TEST(DateTime, SplitsTheSecondsValue)
{
    DateTime unknown;
    EXPECT_TRUE(unknown.IsUnknown());
    // The value splits into its upper 16 bits, 0x1234, and its lower 32 bits, 0x56789ABC;
    // ToSeconds joins them again.
    DateTime d = DateTime::FromSeconds(0x123456789ABCLL);
    EXPECT_EQ(d.highSeconds, 0x1234);
    EXPECT_EQ(d.zero, 0);
    EXPECT_EQ(d.lowSeconds, 0x56789ABCu);
    EXPECT_EQ(d.ToSeconds(), 0x123456789ABCLL);
    EXPECT_FALSE(d.IsUnknown());
    EXPECT_EQ(DateTime::FromSeconds(1700000000), DateTime::FromSeconds(1700000000));
}
