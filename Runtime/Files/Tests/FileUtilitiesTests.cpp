/*
 * Checks the path-based helper functions and the File object against real files. The
 * FileUtilitiesTest cases prepare a state with the raw helpers, call the engine function and
 * compare its result with what is on disk. FileTest also replaces the wait between open attempts
 * with a function that counts and returns at once, so retries take no real time and a file can be
 * made to appear at a chosen attempt. The counter and its settings are globals shared by the
 * callback and the tests, so SetUp resets the counts before each test.
 */
#include "Runtime/Files/FileUtilities.h"

#include <sys/stat.h>

#include "Runtime/Files/File.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace filetest;

class FileUtilitiesTest : public TempFolderTest
{
};

TEST_F(FileUtilitiesTest, ExistenceQueriesTellFilesFromDirectories)
{
    WriteRaw(Path("file"), "x");
    mkdir(Path("dir").c_str(), 0755);
    // The queries check the kind as well as the presence: a directory is not a created file, and a
    // file is not a created directory.
    EXPECT_TRUE(IsFileCreated(Path("file").c_str()));
    EXPECT_FALSE(IsFileCreated(Path("dir").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(Path("dir").c_str()));
    EXPECT_FALSE(IsDirectoryCreated(Path("file").c_str()));
    EXPECT_FALSE(IsFileCreated(Path("none").c_str()));

    // Relative paths are taken against the root's current directory.
    GetFileSystem().SetCurrentDirectory(m_Root.c_str());
    EXPECT_TRUE(IsFileCreated("file"));
    EXPECT_EQ(GetFileLength(Path("file").c_str()), 1u);
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x"));
}

TEST_F(FileUtilitiesTest, CreateDirectory)
{
    WriteRaw(Path("file"), "x");
    mkdir(Path("dir").c_str(), 0755);
    ConsoleCapture console;
    // An existing directory counts as success. A file of that name is a failure, yet neither case
    // logs anything.
    EXPECT_TRUE(CreateDirectory(Path("dir").c_str()));
    EXPECT_FALSE(CreateDirectory(Path("file").c_str()));
    EXPECT_EQ(console.GetText(), "");

    EXPECT_TRUE(CreateDirectory(Path("new").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(Path("new").c_str()));

    EXPECT_FALSE(CreateDirectory(Path("missing/child").c_str())); // one level only
    // The capture has been running since before the first call, so the exact comparison also shows
    // that creating "new" logged nothing.
    EXPECT_EQ(console.GetText(), "CreateDirectory '" + Path("missing/child") + "' failed: \n");
}

TEST_F(FileUtilitiesTest, WholeFileTransfers)
{
    // Preset so that the next check can show that a failed read leaves the output string alone.
    EngineString text("untouched");
    EXPECT_FALSE(ReadStringFromFile(text, Path("missing").c_str()));
    EXPECT_EQ(text, "untouched");

    WriteRaw(Path("empty"), "");
    // An empty file is a successful read and replaces the old text with an empty one.
    EXPECT_TRUE(ReadStringFromFile(text, Path("empty").c_str()));
    EXPECT_EQ(text, "");

    // The length is given because the constructor would otherwise stop at the zero byte: 4 for
    // "line", 1 for the zero, 8 for "with nul", 13 in all.
    const std::string bytes("line\0with nul", 13);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), Path("bytes").c_str()));
    EXPECT_TRUE(ReadStringFromFile(text, Path("bytes").c_str()));
    EXPECT_EQ(Str(text), bytes);
    ASSERT_TRUE(WriteBytesToFile("ab", 2, Path("bytes").c_str())); // truncates
    EXPECT_EQ(ReadRaw(Path("bytes")), "ab");
    // The parent folder is not created on the way, so the write fails.
    EXPECT_FALSE(WriteBytesToFile("ab", 2, Path("missing/file").c_str()));

    char buffer[4] = {};
    // The last two arguments are the offset and the byte count: one byte from offset 1 of "ab" is
    // 'b'.
    EXPECT_TRUE(ReadFromFile(Path("bytes").c_str(), buffer, 1, 1));
    EXPECT_EQ(buffer[0], 'b');
    // Fewer bytes than asked is a failure, not a half-filled success.
    EXPECT_FALSE(ReadFromFile(Path("bytes").c_str(), buffer, 0, 4));
    EXPECT_FALSE(ReadFromFile(Path("missing").c_str(), buffer, 0, 1));
}

TEST_F(FileUtilitiesTest, DeleteAndListFolders)
{
    mkdir(Path("d").c_str(), 0755);
    mkdir(Path("d/sub").c_str(), 0755);
    WriteRaw(Path("d/sub/f"), "x");
    WriteRaw(Path("d/.hidden"), "x");
    PathSet paths;
    EXPECT_TRUE(GetFolderContentsAtPath(Path("d").c_str(), kEnumerateSkipHiddenFiles, paths));
    // ".hidden" is dropped by the filter, and "d/sub/f" is absent because the listing covers one
    // level only.
    EXPECT_EQ(paths, PathSet{EngineString(Path("d/sub").c_str())});
    // A folder that does not exist is still reported as true, so the result cannot be used as an
    // existence check.
    EXPECT_TRUE(GetFolderContentsAtPath(Path("none").c_str(), 0, paths));

    // The folder still holds a subfolder and files, so this covers removal of a whole tree. The
    // second call finds nothing and returns false.
    EXPECT_TRUE(DeleteFileOrDirectory(Path("d").c_str()));
    EXPECT_FALSE(PathExists(Path("d")));
    EXPECT_FALSE(DeleteFileOrDirectory(Path("d").c_str()));
}

namespace
{
int g_Waits = 0;
std::string g_CreateOnWait;
// The wait number at which the file is written. The counter is raised before the comparison and is
// at least 1 by then, so 0 means that no file is created.
int g_CreateAtWait = 0;

// Stands in for the real sleep and checks the requested pause of 0.2 seconds on each call.
void CountingWait(double seconds)
{
    EXPECT_DOUBLE_EQ(seconds, 0.2);
    if (++g_Waits == g_CreateAtWait)
        WriteRaw(g_CreateOnWait, "late");
}

class FileTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        g_Waits = 0;
        g_CreateAtWait = 0;
        SetFileRetryWaitFunction(CountingWait);
    }
    void TearDown() override
    {
        // The wait function is global state, so it must not stay installed after this fixture:
        // later tests would go on counting here.
        SetFileRetryWaitFunction(nullptr);
        TempFolderTest::TearDown();
    }
};
} // namespace

TEST_F(FileTest, OpenRetriesOnlyWithTheRetryFlag)
{
    File file;
    EXPECT_FALSE(file.Open(Path("late").c_str(), kFileOpenRead, 0));
    EXPECT_EQ(g_Waits, 0);
    EXPECT_FALSE(file.IsOpen());

    EXPECT_FALSE(file.Open(Path("late").c_str(), kFileOpenRead, kFileFlagRetryOpen));
    // A wait lies between two attempts and none follows the last one, hence four waits for five
    // attempts.
    EXPECT_EQ(g_Waits, 4); // five attempts in all

    // The file appears during the third wait: the fourth attempt opens it.
    g_Waits = 0;
    g_CreateOnWait = Path("late");
    g_CreateAtWait = 3;
    ASSERT_TRUE(file.Open(Path("late").c_str(), kFileOpenRead, kFileFlagRetryOpen));
    EXPECT_EQ(g_Waits, 3);
    EXPECT_TRUE(file.IsOpen());
    // CountingWait writes the text "late", which is four bytes long.
    EXPECT_EQ(file.GetLength(), 4u);
}

TEST_F(FileTest, PositionFollowsReadsAndWrites)
{
    WriteRaw(Path("f"), "0123456789");
    File file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenRead, 0));
    char buffer[8] = {};
    // Reads "456" from offset 4, which leaves the position at 4 + 3 = 7. The next read asks for 8
    // bytes but gets the 3 that remain, and the position stops at 10.
    EXPECT_EQ(file.ReadAt(4, buffer, 3), 3u);
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_EQ(file.Read(buffer, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_TRUE(file.Close());
    // Closing a file that is already closed succeeds, and reading from it gives 0 bytes.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.Read(buffer, 1), 0u);

    ASSERT_TRUE(file.Open(Path("w").c_str(), kFileOpenWrite, 0));
    EXPECT_TRUE(file.Write("abc", 3));
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadRaw(Path("w")), "abc");
}

TEST_F(FileTest, LockIsReleasedWhenTheFileCloses)
{
    WriteRaw(Path("f"), "x");
    {
        // The inner scope ends the object's life while it still holds a lock, without an explicit
        // Close.
        File file;
        ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenRead, 0));
        EXPECT_TRUE(file.Lock(kFileLockExclusive));
        EXPECT_TRUE(IsFileLocked(Path("f").c_str()));
        EXPECT_TRUE(file.Lock(kFileLockRelease));
        EXPECT_FALSE(IsFileLocked(Path("f").c_str()));
        // Taken again after the release so that the end of the scope has a lock to give up.
        EXPECT_TRUE(file.Lock(kFileLockExclusive));
    }
    EXPECT_FALSE(IsFileLocked(Path("f").c_str()));
}
