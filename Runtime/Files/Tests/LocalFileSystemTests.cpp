/*
 * Runs the local disk handler against real files, links, locks and folders, and checks both the
 * results and the error left in the entry. The tests mostly call the handler that the fixture's
 * file system owns, reached through Local(), so no other handler can answer in its place. Tests
 * that depend on the home folder create their own handler or set the folders record, because HOME
 * is process-wide and its value can be cached. ScopedEnvironment puts the old value back at the
 * end of the scope.
 */
#include "Runtime/Files/LocalFileSystemiPhone.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <thread>

#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace filetest;

namespace
{
/// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnvironment
{
public:
    // The name is kept as a pointer and used again in the destructor, so it has to outlive the
    // object. The old value is copied because setenv may invalidate the pointer that getenv
    // returned.
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        // Keeps an unset variable apart from one that is set but empty, so the destructor can
        // restore either state exactly.
        m_HadValue = old != nullptr;
        if (old)
            m_Old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::string m_Old;
    bool m_HadValue;
};
} // namespace

class LocalFileSystemTest : public TempFolderTest
{
protected:
    // The fixture builds a new file system for each test, so the reference must not be kept beyond
    // the test.
    LocalFileSystemPosix& Local() { return *GetFileSystem().GetLocalHandler(); }
    // Returns names relative to the listed folder, in a set because the order in which a directory
    // is read is not defined. The handler's own return value goes to result when the caller passes
    // one.
    std::set<std::string> List(const std::string& path, bool recursive, uint32_t filter, bool* result = nullptr)
    {
        FileSystemEntryInfoList list;
        FileEntryData entry(path.c_str());
        int context = 0;
        bool ok = Local().Enumerate(entry, list, recursive, &context, filter);
        if (result)
            *result = ok;
        std::set<std::string> names;
        // Cuts the folder and the slash after it: listing ".../d" turns ".../d/sub/inner" into
        // "sub/inner".
        for (const FileSystemEntryInfo& info : list)
            names.insert(std::string(info.path).substr(path.size() + 1));
        return names;
    }
};

TEST(LocalFileSystemErrnoTest, MapsErrnoToEntryErrors)
{
    struct Case
    {
        int error;
        // Written as plain numbers and not as enumerator names, so the test fixes the numeric
        // values too. EPERM and EACCES share one code, while ENOSPC, EISDIR and EIO all fall to
        // 14.
        int expected;
    } cases[] = {{0, 0}, {EPERM, 9}, {EACCES, 9}, {ENOENT, 1}, {EXDEV, 10}, {ENOSPC, 14}, {EISDIR, 14}, {EIO, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(FileEntryErrorFromErrno(c.error), c.expected) << c.error;
}

TEST_F(LocalFileSystemTest, OpenModes)
{
    // Read of a missing file: not found.
    FileEntryData missing(Path("missing").c_str());
    EXPECT_FALSE(Local().Open(missing, kFileOpenRead, 0));
    EXPECT_EQ(missing.m_Error, kFileEntryNotFound);

    // Read-write creates a missing file.
    FileEntryData created(Path("rw").c_str());
    ASSERT_TRUE(Local().Open(created, kFileOpenReadWrite, 0));
    EXPECT_TRUE(PathExists(Path("rw")));
    EXPECT_TRUE(Local().Close(created));
    EXPECT_TRUE(Local().Close(created)); // nothing open: true

    // Append writes at the end of an existing file.
    WriteRaw(Path("log"), "abc");
    FileEntryData log(Path("log").c_str());
    ASSERT_TRUE(Local().Open(log, kFileOpenAppend, 0));
    // The position is already at the end of "abc" before anything has been written.
    EXPECT_EQ(Local().GetPosition(log), 3u);
    uint64_t written = 0;
    EXPECT_TRUE(Local().Write(log, 2, "de", &written));
    Local().Close(log);
    EXPECT_EQ(ReadRaw(Path("log")), "abcde");

    // Write truncates.
    FileEntryData truncated(Path("log").c_str());
    // Opening and closing is enough to empty the file; no write is needed.
    ASSERT_TRUE(Local().Open(truncated, kFileOpenWrite, 0));
    Local().Close(truncated);
    EXPECT_EQ(ReadRaw(Path("log")), "");
}

TEST_F(LocalFileSystemTest, ReadAtEndOfFileIsFalseWithoutError)
{
    WriteRaw(Path("f"), "0123456789");
    FileEntryData entry(Path("f").c_str());
    ASSERT_TRUE(Local().Open(entry, kFileOpenRead, 0));
    char buffer[16];
    uint64_t read = 0;
    EXPECT_TRUE(Local().ReadAt(entry, 8, 16, buffer, &read)); // short, but no stream error
    EXPECT_EQ(read, 2u);
    // The position is now 10, the end of the file. The false result with a count of 0 and no error
    // is how a caller tells the end of the file from a failed read.
    EXPECT_FALSE(Local().Read(entry, 4, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(entry.m_Error, kFileEntryNoError);
    Local().Close(entry);

    // Has a path but was never opened. The calls fail or return 0 and do not open the file by
    // themselves.
    FileEntryData closed(Path("f").c_str());
    EXPECT_FALSE(Local().Read(closed, 4, buffer, &read));
    EXPECT_FALSE(Local().Seek(closed, 0, kSeekBegin));
    EXPECT_EQ(Local().GetPosition(closed), 0u);
}

TEST_F(LocalFileSystemTest, SeekOriginsAndUnknownOriginsSeekFromTheStart)
{
    WriteRaw(Path("f"), "0123456789");
    FileEntryData entry(Path("f").c_str());
    ASSERT_TRUE(Local().Open(entry, kFileOpenRead, 0));
    // The cases share one open entry, so their order counts: 4 from the start gives 4, 2 further
    // gives 6, and 3 back from the end of 10 bytes gives 7. Origins 0 and 4 are not known ones and
    // count from the start, giving 1 and 5.
    struct Case
    {
        int64_t offset;
        int origin;
        uint64_t expected;
    } cases[] = {{4, kSeekBegin, 4}, {2, kSeekCurrent, 6}, {-3, kSeekEnd, 7}, {1, 0, 1}, {5, 4, 5}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Local().Seek(entry, c.offset, SeekOrigin(c.origin)));
        EXPECT_EQ(Local().GetPosition(entry), c.expected) << c.origin;
    }
    Local().Close(entry);
}

TEST_F(LocalFileSystemTest, SetLengthSeesBufferedWritesAndLengthOfMissingFileIsZero)
{
    FileEntryData entry(Path("f").c_str());
    ASSERT_TRUE(Local().Open(entry, kFileOpenWrite, 0));
    uint64_t written = 0;
    Local().Write(entry, 6, "abcdef", &written);
    // The six bytes may still sit in the stream's buffer here. If they reached the disk after the
    // cut, the file would be longer than the expected "ab".
    EXPECT_TRUE(Local().SetLength(entry, 2));
    Local().Close(entry);
    EXPECT_EQ(ReadRaw(Path("f")), "ab");
    // The entry is closed by now, so the length has to come from its path.
    EXPECT_EQ(Local().GetLength(entry), 2u);
    FileEntryData missing(Path("missing").c_str());
    EXPECT_EQ(Local().GetLength(missing), 0u);
}

TEST_F(LocalFileSystemTest, ToAbsolute)
{
    ScopedEnvironment home("HOME", "/home/tester");
    LocalFileSystemPosix fresh; // the home folder is cached on first use
    // The current directory ends with a slash, and the joined path below must still contain just
    // one.
    GetFileSystem().SetCurrentDirectory("/data/");
    EXPECT_EQ(fresh.ToAbsolute("/abs/x"), "/abs/x");
    EXPECT_EQ(fresh.ToAbsolute("~/saves/a"), "/home/tester/saves/a");
    // The tilde is replaced as plain text; "~x" is not looked up as the home of a user called x.
    EXPECT_EQ(fresh.ToAbsolute("~x"), "/home/testerx");
    EXPECT_EQ(fresh.ToAbsolute("rel/y"), "/data/rel/y");
    // A null path is accepted and counts as not absolute.
    EXPECT_FALSE(fresh.IsAbsolute(nullptr));
}

TEST_F(LocalFileSystemTest, HomeFolderIsFilledOnceFromManyThreads)
{
    // Run under the thread sanitizer this shows the first fill of the cache is guarded.
    ScopedEnvironment home("HOME", "/home/tester");
    // A new handler has nothing cached, so the four threads compete for the first fill.
    LocalFileSystemPosix fresh;
    std::string results[4];
    std::thread threads[4];
    // The index is captured by value and each thread writes its own element, so the results need
    // no lock. They are read only after all threads have been joined.
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&fresh, &results, i] { results[i] = Str(fresh.ToAbsolute("~/a")); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& r : results)
        EXPECT_EQ(r, "/home/tester/a");
}

TEST_F(LocalFileSystemTest, GetParentPath)
{
    // Trailing slashes are dropped before the last part is cut: "/a/b/c//" becomes "/a/b/c" and
    // then "/a/b". Backslashes come back as slashes. "/a" succeeds with an empty parent, while
    // "noslash//" fails because its slashes are all trailing.
    struct Case
    {
        const char* path;
        bool ok;
        const char* parent;
    } cases[] = {
        {"/a/b/c//", true, "/a/b"}, {"a\\b\\c", true, "a/b"}, {"/a", true, ""}, {"noslash", false, "untouched"},
        {"noslash//", false, "untouched"},
    };
    for (const Case& c : cases)
    {
        // Preset in each round to show that a failed call leaves the output alone.
        EngineString parent("untouched");
        EXPECT_EQ(Local().GetParentPath(c.path, parent), c.ok) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
}

TEST_F(LocalFileSystemTest, DeleteOfLinkToDirectoryRemovesOnlyTheLink)
{
    mkdir(Path("target").c_str(), 0755);
    WriteRaw(Path("target/keep"), "k");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);

    FileEntryData link(Path("link").c_str());
    // The entry counts as a directory and as a link at once, because the directory question
    // follows the link. A recursive delete therefore has to test for the link first, or it would
    // empty the target folder.
    EXPECT_TRUE(link.IsDirectory());
    EXPECT_TRUE(Local().IsSymLink(link));
    EXPECT_TRUE(Local().Delete(link, true));
    EXPECT_FALSE(PathExists(Path("link")));
    EXPECT_EQ(ReadRaw(Path("target/keep")), "k");

    mkdir(Path("target/sub").c_str(), 0755);
    WriteRaw(Path("target/sub/x"), "x");
    FileEntryData target(Path("target").c_str());
    // Without the recursive flag a folder with contents is refused and stays as it is, so the next
    // call still has something to delete.
    EXPECT_FALSE(Local().Delete(target, false)); // not empty
    EXPECT_TRUE(Local().Delete(target, true));
    EXPECT_FALSE(PathExists(Path("target")));
}

TEST_F(LocalFileSystemTest, EnumerateFilters)
{
    mkdir(Path("d").c_str(), 0755);
    // The names sit close to the rules: "cvsx" merely starts like "CVS", and "Temp.TMP" has its
    // extension in upper case.
    for (const char* name : {".hidden", "CVS", "backup~", "cvsx", "plain", "Temp.TMP"})
        WriteRaw(Path("d/") + name, "x");
    mkdir(Path("d/sub").c_str(), 0755);
    mkdir(Path("d/.git").c_str(), 0755);
    WriteRaw(Path("d/sub/inner"), "x");

    typedef std::set<std::string> Names;
    // The version control filter drops ".hidden", "CVS", "backup~" and ".git" but keeps "cvsx".
    // The temporary file filter drops "Temp.TMP" and keeps "backup~". Hidden entries have flags of
    // their own: skipping files still leaves ".hidden", and the last case adds the hidden
    // directory flag to lose ".git" as well as "sub".
    struct Case
    {
        uint32_t filter;
        Names expected;
    } cases[] = {
        {0, {".hidden", "CVS", "backup~", "cvsx", "plain", "Temp.TMP", "sub", ".git"}},
        {kEnumerateSkipVersionControl, {"cvsx", "plain", "Temp.TMP", "sub"}},
        {kEnumerateSkipTempFiles, {".hidden", "CVS", "backup~", "cvsx", "plain", "sub", ".git"}},
        {kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories, {"CVS", "backup~", "cvsx", "plain", "Temp.TMP", "sub"}},
        {kEnumerateSkipFiles, {".hidden", "sub", ".git"}},
        {kEnumerateSkipDirectories | kEnumerateSkipHiddenDirectories, {".hidden", "CVS", "backup~", "cvsx", "plain", "Temp.TMP"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(Path("d"), false, c.filter), c.expected) << c.filter;

    // The filter holds at every level, and a subfolder is reported itself as well as its contents.
    Names recursive = List(Path("d"), true, kEnumerateSkipVersionControl);
    EXPECT_EQ(recursive, (Names{"cvsx", "plain", "Temp.TMP", "sub", "sub/inner"}));

    // Starts as true so that the false below can only come from the call.
    bool ok = true;
    EXPECT_TRUE(List(Path("nothing"), false, 0, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(LocalFileSystemTest, RecursiveEnumerateDoesNotFollowLinksToFolders)
{
    mkdir(Path("d").c_str(), 0755);
    mkdir(Path("d/sub").c_str(), 0755);
    WriteRaw(Path("d/sub/f"), "x");
    // The link points back to the folder being listed, so a walk that followed it would come round
    // to "sub/loop/sub" and on without end.
    ASSERT_EQ(symlink(Path("d").c_str(), Path("d/sub/loop").c_str()), 0);

    bool ok = false;
    std::set<std::string> names = List(Path("d"), true, 0, &ok);
    EXPECT_TRUE(ok);
    // The link is listed as an entry, but nothing below it is.
    EXPECT_EQ(names, (std::set<std::string>{"sub", "sub/f", "sub/loop"}));
}

TEST_F(LocalFileSystemTest, ResolveLink)
{
    WriteRaw(Path("real"), "r");
    ASSERT_EQ(symlink(Path("real").c_str(), Path("short").c_str()), 0);
    FileEntryData link(Path("short").c_str());
    FileEntryData resolved;
    ASSERT_TRUE(Local().ResolveLink(link, resolved));
    EXPECT_EQ(std::string(resolved.m_Path), Path("real"));

    // A path that is not a link resolves to itself and counts as success.
    FileEntryData plain(Path("real").c_str());
    ASSERT_TRUE(Local().ResolveLink(plain, resolved));
    EXPECT_EQ(std::string(resolved.m_Path), Path("real"));

    // 1101 characters with the slash. A target this long makes the call fail and not return a
    // shortened path.
    std::string longTarget = "/" + std::string(1100, 'x');
    ASSERT_EQ(symlink(longTarget.c_str(), Path("long").c_str()), 0);
    FileEntryData longLink(Path("long").c_str());
    EXPECT_FALSE(Local().ResolveLink(longLink, resolved));
}

TEST_F(LocalFileSystemTest, LocksAreAdvisoryAndNonBlocking)
{
    WriteRaw(Path("f"), "x");
    EXPECT_FALSE(IsFileLocked(Path("f").c_str()));

    int other = open(Path("f").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // flock locks belong to the open file description, so this separate open() conflicts with the
    // handler's own, just as another process would. LOCK_NB makes the call return at once if the
    // lock is taken.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(IsFileLocked(Path("f").c_str()));
    EXPECT_TRUE(IsFileLocked(m_Root.c_str())); // a locked file under the directory

    FileEntryData entry(Path("f").c_str());
    // Even a shared lock is refused while another holder has the exclusive one. The failed attempt
    // must not leave a file open in the entry, which the null m_File shows.
    EXPECT_FALSE(Local().Lock(entry, kFileLockShared, 0));
    EXPECT_EQ(entry.m_File, nullptr);
    flock(other, LOCK_UN);
    close(other);

    // The entry was not opened beforehand; Lock does that itself, and the release below closes the
    // file again.
    EXPECT_TRUE(Local().Lock(entry, kFileLockExclusive, 0));
    EXPECT_TRUE(IsFileLocked(Path("f").c_str()));
    EXPECT_TRUE(Local().Lock(entry, kFileLockRelease, 0));
    EXPECT_EQ(entry.m_File, nullptr);
    EXPECT_FALSE(IsFileLocked(Path("f").c_str()));
    EXPECT_FALSE(Local().Lock(entry, kFileLockRelease, 0)); // nothing held

    // A lock handed to an accessor is released when the accessor goes away.
    {
        FileAccessor holder;
        FileEntryData locking(Path("f").c_str());
        EXPECT_TRUE(locking.Lock(kFileLockExclusive, &holder));
        // The open file that carries the lock now belongs to the accessor. The entry no longer
        // refers to it, so the end of the accessor's life decides when the lock goes.
        EXPECT_EQ(locking.m_File, nullptr);
        EXPECT_TRUE(IsFileLocked(Path("f").c_str()));
    }
    EXPECT_FALSE(IsFileLocked(Path("f").c_str()));
}

TEST_F(LocalFileSystemTest, MoveRenamesAndReportsTheErrorOnTheSource)
{
    WriteRaw(Path("a"), "a");
    FileEntryData from(Path("a").c_str());
    FileEntryData to(Path("b").c_str());
    EXPECT_TRUE(Local().Move(from, to));
    EXPECT_EQ(ReadRaw(Path("b")), "a");
    // The first move took "a" away, so repeating it fails, and the reason is stored in the source
    // entry.
    EXPECT_FALSE(Local().Move(from, to));
    EXPECT_EQ(from.m_Error, kFileEntryNotFound);

    FileEntryData entry(Path("b").c_str());
    EXPECT_FALSE(Local().Reserved38(entry));
    EXPECT_EQ(entry.m_Error, kFileEntryUnsupported);
    // Non-zero options give false even though the file exists; with 0 the call works as a plain
    // existence check.
    EXPECT_FALSE(Local().ExistsWithOptions(entry, 1));
    EXPECT_TRUE(Local().ExistsWithOptions(entry, 0));
    EXPECT_FALSE(Local().GetModificationTime(entry).IsUnknown());
    FileEntryData gone(Path("a").c_str());
    // A missing file gives an unknown time.
    EXPECT_TRUE(Local().GetModificationTime(gone).IsUnknown());
}

TEST_F(LocalFileSystemTest, PosixFolders)
{
    LocalFileSystemPosix posix;
    {
        ScopedEnvironment home("HOME", "");
        // With HOME empty there is no place for either folder. The same object is asked again
        // below with a real HOME, which shows that the empty answer is not kept.
        EXPECT_EQ(posix.GetUserConfigFolder(), "");
        EXPECT_EQ(posix.GetCachesFolder(), "");
    }
    ScopedEnvironment home("HOME", m_Root.c_str());
    // Just the first level exists beforehand; the call below has to create "orvex3d" and "Caches"
    // itself.
    mkdir(Path(".config").c_str(), 0755);
    ConsoleCapture console;
    EXPECT_EQ(Str(posix.GetCachesFolder()), Path(".config/orvex3d/Caches"));
    EXPECT_TRUE(console.Contains("Creating user config folder: " + Path(".config/orvex3d") + "\n"));
    EXPECT_TRUE(IsDirectoryCreated(Path(".config/orvex3d/Caches").c_str()));
    // These two are relative and do not depend on HOME.
    EXPECT_EQ(posix.GetDataFolder(), "Data");
    EXPECT_EQ(posix.GetManagedFolder(), "Data/Managed");
}

TEST_F(LocalFileSystemTest, DeviceFoldersComeFromTheFoldersRecord)
{
    // Points HOME into the temporary folder, so directories created by the fallbacks disappear
    // with it.
    ScopedEnvironment home("HOME", m_Root.c_str());
    ApplicationFolders folders;
    // Just the bundle path is filled in. The caches and documents folders then fall back to places
    // under HOME, as the checks below show.
    folders.bundlePath = Path("Bundle").c_str();
    SetApplicationFolders(folders);
    LocalFileSystemiPhone& local = *GetFileSystem().GetLocalHandler();
    EXPECT_EQ(Str(local.GetDataFolder()), Path("Bundle/Data"));
    EXPECT_EQ(Str(local.GetManagedFolder()), Path("Bundle/Data/Managed"));
    EXPECT_EQ(Str(local.GetCachesFolder()), Path(".cache/orvex3d"));
    EXPECT_EQ(Str(GetPersistentDataFolder()), Path("Documents"));
    EXPECT_TRUE(IsDirectoryCreated(Path("Documents").c_str()));

    folders.documentsPath = Path("saves/deep").c_str();
    folders.cachesPath = Path("caches").c_str();
    folders.userConfigPath = Path("config").c_str();
    // The same handler has already answered from the old record. The new paths must show up at
    // once, so these folders cannot be cached across a change of the record.
    SetApplicationFolders(folders);
    EXPECT_EQ(Str(local.GetCachesFolder()), Path("caches"));
    EXPECT_EQ(Str(GetPersistentDataFolder()), Path("saves/deep"));
    ConsoleCapture console;
    EXPECT_EQ(Str(local.GetUserConfigFolder()), Path("config"));
    EXPECT_TRUE(IsDirectoryCreated(Path("config").c_str()));
    // The capture starts after the earlier calls, so the exact text shows that creating the folder
    // logs this one line.
    EXPECT_EQ(console.GetText(), "Creating user config folder: " + Path("config") + "\n");

    WriteRaw(Path("file"), "x");
    // A regular file stands where the parent folder would have to be, so the folder cannot be
    // created and the result is an empty path.
    folders.documentsPath = Path("file/documents").c_str();
    SetApplicationFolders(folders);
    EXPECT_EQ(GetPersistentDataFolder(), "");
    // The record is shared by the whole process, so it is put back to its default before other
    // tests run.
    SetApplicationFolders(ApplicationFolders());
    EXPECT_STREQ(GetSharedCacheFolderName(), "Shared");
}
