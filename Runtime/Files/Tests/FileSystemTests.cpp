/*
 * Tests how the file system picks a handler for a path and what entries do with the result. Stub
 * handlers claim paths by prefix and are mounted, counted or put into the root chain, and the
 * tests then compare handler pointers to see who answered. Stub factories stand in for the memory
 * file system and the player data archive. They are installed through global setters, so a test
 * that changes one also sets it back.
 */
#include "Runtime/Files/FileSystem.h"

#include <thread>

#include "Runtime/Files/LocalFileSystemiPhone.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace filetest;

namespace
{
// The handler made last by the factory below, kept so that the test can compare pointers.
StubHandler* g_CreatedMemoryHandler = nullptr;

FileSystemHandler* CreateStubMemoryHandler(const char* root)
{
    g_CreatedMemoryHandler = ORVEX_NEW(StubHandler, kMemFile)(root, "Memory");
    return g_CreatedMemoryHandler;
}

StubHandler* g_Archive = nullptr;
std::string g_ArchiveRoot;

// Stands in for the archive opener: the stub knows a single path, level0 in the data folder, so
// other names have to be found elsewhere.
FileSystemHandler* OpenStubArchive(const char* dataFolder, const char* archivePath)
{
    g_ArchiveRoot = dataFolder;
    g_Archive = ORVEX_NEW(StubHandler, kMemFile)(dataFolder, "Archive");
    g_Archive->m_Paths[std::string(dataFolder) + "/level0"] = false;
    return g_Archive;
}

FileSystemHandler* FailToOpenArchive(const char*, const char*)
{
    return nullptr;
}
} // namespace

class FileSystemTest : public TempFolderTest
{
};

TEST_F(FileSystemTest, ResolveEntryTurnsBackslashesIntoSlashesAndCutsLongPaths)
{
    FileEntryData entry("C:\\data\\level0");
    EXPECT_STREQ(entry.m_Path, "C:/data/level0");
    EXPECT_EQ(entry.m_Handler, GetFileSystem().GetLocalHandler());

    std::string longPath(3000, 'a');
    FileEntryData cut(longPath.c_str());
    // Of 3000 characters 1039 remain, and the path is still terminated.
    EXPECT_EQ(std::strlen(cut.m_Path), 1039u);
}

TEST_F(FileSystemTest, MountedHandlersAreAskedNewestFirstAndUnmountRemovesEveryCopy)
{
    StubHandler older("/x/");
    StubHandler newer("/x/y");
    FileSystem& fs = GetFileSystem();
    fs.Mount(&older);
    // Mounting null has no effect on the lookups below.
    fs.Mount(nullptr);
    fs.Mount(&newer);
    // Both prefixes match this path, so the answer depends on the order of mounting alone.
    EXPECT_EQ(fs.FindHandler("/x/y/z"), &newer);
    EXPECT_EQ(fs.FindHandler("/x/a"), &older);
    EXPECT_EQ(fs.FindHandler("/other"), fs.GetRootHandler());

    // The handler is asked with the path as given, before the backslash conversion.
    StubHandler backslashed("\\\\share");
    fs.Mount(&backslashed);
    FileEntryData entry("\\\\share\\file");
    EXPECT_EQ(entry.m_Handler, &backslashed);
    EXPECT_STREQ(entry.m_Path, "//share/file");
    fs.Unmount(&backslashed);

    // The handler is now mounted twice, and the single Unmount below must remove both.
    fs.Mount(&newer);
    fs.Unmount(&newer);
    EXPECT_EQ(fs.FindHandler("/x/y/z"), &older);
    fs.Unmount(&older);
    EXPECT_EQ(fs.FindHandler("/x/y/z"), fs.GetRootHandler());
}

TEST_F(FileSystemTest, AbsolutePathsAskMountedHandlersFirst)
{
    StubHandler archive("archive:/");
    FileSystem& fs = GetFileSystem();
    fs.Mount(&archive);
    EXPECT_TRUE(fs.IsAbsolute("archive:/CAB-1/x"));
    // An absolute path comes back unchanged; only a relative one is joined to the current
    // directory.
    EXPECT_EQ(fs.ToAbsolute("archive:/CAB-1/x"), "archive:/CAB-1/x");
    EXPECT_FALSE(fs.IsAbsolute("relative"));
    fs.SetCurrentDirectory("/data");
    EXPECT_EQ(fs.ToAbsolute("relative"), "/data/relative");
    fs.Unmount(&archive);
}

TEST_F(FileSystemTest, MemoryHandlerIsMountedExactlyWhileItHasUsers)
{
    DestroyFileSystem();
    // Set between destroying and creating the file system, because creation is when the factory is
    // picked up; restoring the real one afterwards leaves this instance with the stub.
    SetMemoryFileSystemFactory(CreateStubMemoryHandler);
    CreateFileSystem();
    // The roots of the tests after this one get the real handler again.
    SetMemoryFileSystemFactory(CreateMemoryFileSystem);
    FileSystem& fs = GetFileSystem();

    EXPECT_EQ(fs.FindHandler("mem:/a"), fs.GetRootHandler());
    EXPECT_EQ(fs.AcquireMemoryFileSystem(), g_CreatedMemoryHandler);
    fs.AcquireMemoryFileSystem();
    // The count goes 1, 2, 1 here, so the handler has to stay mounted until the next release.
    fs.ReleaseMemoryFileSystem();
    EXPECT_EQ(fs.FindHandler("mem:/a"), g_CreatedMemoryHandler);
    fs.ReleaseMemoryFileSystem();
    EXPECT_EQ(fs.FindHandler("mem:/a"), fs.GetRootHandler());

    // An unmatched release must not leave the count negative: the next user mounts again.
    fs.ReleaseMemoryFileSystem();
    // Had the count dropped to -1, this call would only bring it back to 0 and mount nothing.
    fs.AcquireMemoryFileSystem();
    EXPECT_EQ(fs.FindHandler("mem:/a"), g_CreatedMemoryHandler);
    fs.ReleaseMemoryFileSystem();
}

TEST_F(FileSystemTest, CurrentDirectoryReturnsThePreviousValueAndIsCut)
{
    FileSystem& fs = GetFileSystem();
    EXPECT_EQ(fs.SetCurrentDirectory("/a"), "");
    // Returns the value set before, while the new one is cut to 1039 characters like an entry's
    // path.
    EXPECT_EQ(fs.SetCurrentDirectory(std::string(2000, 'b').c_str()), "/a");
    EXPECT_EQ(fs.GetCurrentDirectory().size(), 1039u);
}

TEST_F(FileSystemTest, CopiedEntryNeverSharesTheOpenFile)
{
    WriteRaw(Path("f"), "abc");
    FileEntryData entry(Path("f").c_str());
    ASSERT_TRUE(entry.m_Adapter->Open(entry, kFileOpenRead, 0));
    // Set by hand to show that a copy starts without the error of its source.
    entry.m_Error = kFileEntryOtherError;
    FileEntryData copy(entry);
    EXPECT_EQ(copy.m_File, nullptr);
    EXPECT_EQ(copy.m_Error, kFileEntryNoError);
    EXPECT_EQ(copy.m_Handler, entry.m_Handler);
    EXPECT_STREQ(copy.m_Path, entry.m_Path);
    // Closed through the entry that opened it, since the copy has no file.
    entry.m_Adapter->Close(entry);
}

TEST_F(FileSystemTest, UnresolvedEntryAnswersFalseOrZero)
{
    // No path and no handler: each query has to answer without one.
    FileEntryData entry;
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.GetLength(), 0u);
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_FALSE(entry.Lock(kFileLockExclusive, nullptr));
}

TEST(FileEntryDataTest, GetFileName)
{
    struct Case
    {
        const char* path;
        // What follows the last slash or backslash, the whole path if there is neither, and empty
        // if the path ends in one.
        const char* name;
    } cases[] = {{"a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"}, {"dir/", ""}, {"a\\b", "b"}, {"a\\b/c", "c"}};
    for (const Case& c : cases)
    {
        FileEntryData entry;
        entry.SetPath(c.path);
        EXPECT_STREQ(entry.GetFileName(), c.name) << c.path;
    }
}

TEST_F(FileSystemTest, PlayerDataArchiveBecomesTheFirstChildOfTheRootChain)
{
    FileSystem& fs = GetFileSystem();
    std::string archivePath = Path("data.orvex3d");

    ConsoleCapture console;
    fs.MountPlayerDataArchive(m_Root.c_str(), archivePath.c_str()); // no archive file: silent
    EXPECT_EQ(console.GetText(), "");

    WriteRaw(archivePath, "x");
    SetPlayerDataArchiveOpener(FailToOpenArchive);
    fs.MountPlayerDataArchive(m_Root.c_str(), archivePath.c_str());
    EXPECT_TRUE(console.Contains("Failed to install Player data archive: " + archivePath + "!"));
    // After a failed opening the local handler is still the root, with no chain built around it.
    EXPECT_EQ(fs.GetRootHandler(), fs.GetLocalHandler());

    SetPlayerDataArchiveOpener(OpenStubArchive);
    fs.MountPlayerDataArchive(m_Root.c_str(), archivePath.c_str());
    // The opener is needed only during the mount, so it is cleared before a later test can run
    // into it.
    SetPlayerDataArchiveOpener(nullptr);
    ASSERT_TRUE(fs.HasPlayerDataArchive());
    EXPECT_STREQ(fs.GetRootHandler()->GetHandlerName(), "Chain");

    WriteRaw(Path("loose"), "loose");
    FileEntryData inArchive(Path("level0").c_str());
    // The entry resolves to the chain, and Open then replaces m_Handler with the child that opened
    // the file.
    ASSERT_TRUE(inArchive.m_Handler->Open(inArchive, kFileOpenRead, 0));
    EXPECT_EQ(inArchive.m_Handler, g_Archive);
    FileEntryData onDisk(Path("loose").c_str());
    // The archive stub does not know this name, so the chain moves on to the local handler.
    ASSERT_TRUE(onDisk.m_Handler->Open(onDisk, kFileOpenRead, 0));
    EXPECT_EQ(onDisk.m_Handler, fs.GetLocalHandler());
    onDisk.m_Adapter->Close(onDisk);

    fs.MountPlayerDataArchive(m_Root.c_str(), archivePath.c_str());
    EXPECT_TRUE(console.Contains("Player data archive is already mounted!"));
}

TEST_F(FileSystemTest, MountingWhileOtherThreadsResolveIsSafe)
{
    // Run under the thread sanitizer this shows the mounted list is guarded.
    StubHandler handler("/mounted");
    std::thread resolver([] {
        for (int i = 0; i < 2000; ++i)
        {
            FileEntryData entry("/mounted/x");
            (void)entry;
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        // The list changes constantly while the other thread walks it. Entries may resolve to the
        // stub or to the root, so the thread checks neither.
        GetFileSystem().Mount(&handler);
        GetFileSystem().Unmount(&handler);
    }
    // Joined before the handler leaves scope, because an entry in the thread may still refer to
    // it.
    resolver.join();
    EXPECT_EQ(GetFileSystem().FindHandler("/mounted/x"), GetFileSystem().GetRootHandler());
}
