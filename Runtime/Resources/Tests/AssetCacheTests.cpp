/*
 * Checks the on-disk bundle cache: entry naming, info files, indexing, eviction, temporary folders
 * and moves into place. The fixture points the sandbox at a temporary Library folder, so the cache
 * code works on real files there; tests lay out entry folders by hand, run the cache over them and
 * then look at both the index and the disk. Where timing or locking matters, a child process or a
 * hook in the index walk holds things still. The sandbox and the hook are global state, which
 * TearDown puts back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "Platform/Host/HostSandbox.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Resources/AssetBundles/AssetCache.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"

namespace
{
constexpr int64_t kDay = 86400;

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Str(const EngineString& s)
{
    return std::string(s.c_str());
}

/// A temporary Library folder as the sandbox's, with the cache root below it.
class AssetCacheTest : public persisttest::PersistentFolderTest<persisttest::Probe<ClassID(TextAsset)>>
{
protected:
    // The sandbox is redirected before a caching folder is asked for, because GetCachingFolder
    // finds its place through it. The call with true also creates the folder that MakeEntry writes
    // into.
    void SetUp() override
    {
        PersistentFolderTest::SetUp();
        m_SavedSandbox = GetHostSandbox();
        HostSandboxFolders sandbox = m_SavedSandbox;
        sandbox.library = Path("Library").c_str();
        SetHostSandbox(sandbox);
        m_Shared = Path("Library/OrvexCache/Shared");
        ASSERT_TRUE(!GetCachingFolder("Shared", true).empty());
    }
    // The hook is static and would otherwise reach the caches of later tests. The saved sandbox
    // comes back before the base fixture takes down the temporary folder.
    void TearDown() override
    {
        AssetCache::SetIndexWalkHook(nullptr);
        SetHostSandbox(m_SavedSandbox);
        PersistentFolderTest::TearDown();
    }
    /// An entry folder with a data file of size bytes and, unless info is null, that info text.
    std::string MakeEntry(const std::string& name, size_t size, const char* info)
    {
        const std::string folder = m_Shared + "/" + name;
        mkdir(folder.c_str(), 0755);
        WriteText(folder + "/__data", std::string(size, 'd'));
        if (info)
            WriteText(folder + "/__info", info);
        return folder;
    }
    std::string MakeTimedEntry(const std::string& name, size_t size, int64_t time)
    {
        const std::string folder = MakeEntry(name, size, nullptr);
        // Uses the cache's own writer, so the info file has the real format and only the time is
        // chosen by the test.
        WriteCacheEntryInfo(folder.c_str(), {"__data"}, time);
        return folder;
    }

    HostSandboxFolders m_SavedSandbox;
    std::string m_Shared;
};
} // namespace

TEST_F(AssetCacheTest, EntryNamesDependOnTheFileNameAndVersionOnly)
{
    const Hash128 none;
    Hash128 v1, v2;
    // Each version sets a different half of the hash, so a name built from one half only would be
    // caught.
    v1.u64[0] = 1;
    v2.u64[1] = 2;
    const EngineString plain = AssetCache::GetEntryName("http://one.example/a/x.bundle", none);
    // Forty characters are the 20 bytes of a SHA-1 digest in hex. Scheme, host, folders and query
    // drop out, so all three plain addresses come down to "x.bundle".
    EXPECT_EQ(plain.size(), 40u);
    EXPECT_EQ(plain, AssetCache::GetEntryName("https://two.example/b/c/x.bundle", none));
    EXPECT_EQ(plain, AssetCache::GetEntryName("http://one.example/a/x.bundle?v=1", none));
    EXPECT_NE(AssetCache::GetEntryName("http://one.example/a/x.bundle", v1),
              AssetCache::GetEntryName("http://one.example/a/x.bundle", v2));
    EXPECT_NE(plain, AssetCache::GetEntryName("http://one.example/a/x.bundle", v1));
    // SHA-1 of the bare name.
    EXPECT_EQ(Str(AssetCache::GetEntryName("abc", none)), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_F(AssetCacheTest, EntryInfoFilesAreReadByTheirAcceptanceRules)
{
    const std::string folder = MakeEntry("probe", 1, nullptr);
    // The lines are -1, a time, a count and then the names. Once the time line has been read it is
    // handed out even if the rest is refused, as in the row with too few names; a fault before
    // that leaves 0. Without a list the names are not checked, but the count line must still be
    // there.
    const struct
    {
        std::string text;
        bool withList, ok;
        int64_t time;
        size_t names;
    } cases[] = {
        {"-1\n1234\n1\n__data\n", true, true, 1234, 1},
        {"-1\n1234\n1\n__data\n", false, true, 1234, 0},
        {"-1\n1234\n0\nextra\n", true, true, 1234, 1},   // count 0 with a further line
        {"-1\n1234\n2\n__data\n", true, false, 1234, 0}, // fewer names than the count
        {"-1\n1234\n1\n", true, false, 1234, 0},         // no name at all
        {"-1\n1234\n", false, false, 1234, 0},           // no count
        {"1\n1234\n1\n__data\n", true, false, 0, 0},     // not marked
        {"", true, false, 0, 0},
        {"-1", true, false, 0, 0},
        {"-1\n99999999999999999999999\n1\nx\n", true, false, 0, 0},
        {"-1\n12x4\n1\nx\n", true, false, 0, 0},
        {"-1\n1234\n2147483647\nx\n", true, false, 1234, 0}, // a huge count
        {std::string("\x01\xff\0\n\x80-", 6), true, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        WriteText(folder + "/__info", c.text);
        int64_t time = 0;
        std::vector<EngineString> names;
        EXPECT_EQ(ReadCacheEntryInfo(folder.c_str(), &time, c.withList ? &names : nullptr), c.ok);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(names.size(), c.names);
    }
    // What the writer writes is read back.
    EXPECT_GT(WriteCacheEntryInfo(folder.c_str(), {"__data", "second"}, 777), 0u);
    std::vector<EngineString> names;
    int64_t time = 0;
    ASSERT_TRUE(ReadCacheEntryInfo(folder.c_str(), &time, &names));
    EXPECT_EQ(time, 777);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Str(names[1]), "second");
}

TEST_F(AssetCacheTest, IndexDropsExpiredEntriesAndFilesDamagedOnesAsTimeless)
{
    const int64_t now = GetCurrentTimeSeconds();
    // The two ages lie on either side of the expiration period: 151 days must be dropped and 149
    // kept.
    const std::string old = MakeTimedEntry("old", 100, now - 151 * kDay);
    const std::string recent = MakeTimedEntry("recent", 200, now - 149 * kDay);
    const std::string megabyte(1024 * 1024, '7');
    const std::string hugeCount = "-1\n" + std::to_string(now) + "\n2147483647\n__data\n";
    // Empty, cut short, a count far beyond the names present, a megabyte without a line break, and
    // binary bytes. None may stop the walk or lose the entry.
    const char* damaged[] = {"", "-1", hugeCount.c_str(), megabyte.c_str(), "\x01\x02\xfe\n\n\x7f"};
    int64_t damagedBytes = 0;
    for (size_t i = 0; i < std::size(damaged); ++i)
    {
        MakeEntry("damaged" + std::to_string(i), 10 + i, damaged[i]);
        // An entry's size takes in its info file as well as its data: the second one counts 11 + 2
        // = 13 bytes. strlen serves here because none of the texts contains a zero byte.
        damagedBytes += int64_t(10 + i) + int64_t(std::strlen(damaged[i]));
    }
    MakeEntry("no-info", 5, nullptr);
    WriteText(m_Shared + "/loose-file", "not an entry");

    AssetCache cache("Shared");
    ASSERT_TRUE(cache.Open("Shared", true));
    cache.WaitForIndex();
    EXPECT_TRUE(cache.IsIndexComplete());
    EXPECT_FALSE(Exists(old)) << "deleted while indexing";
    EXPECT_TRUE(Exists(recent));

    const AssetCache::Index index = cache.GetIndex();
    int64_t counted = 0;
    size_t timeless = 0;
    for (const auto& [time, entry] : index)
    {
        EXPECT_NE(Str(entry.folder), old);
        counted += entry.size;
        // Time 0 marks an entry whose info could not be read. Real times go through 32 bits in the
        // index, so the expected value is cut the same way.
        if (time == 0)
            ++timeless;
        else
            EXPECT_EQ(time, int64_t(int32_t(now - 149 * kDay)));
    }
    // Seven entries: the five damaged ones, no-info and recent. The expired entry is deleted and
    // the loose file is not a folder, so neither counts. All but recent are timeless, which makes
    // six.
    EXPECT_EQ(index.size(), std::size(damaged) + 2);
    EXPECT_EQ(timeless, std::size(damaged) + 1);
    const int64_t recentBytes = 200 + int64_t(GetFileLength((recent + "/__info").c_str()));
    EXPECT_EQ(counted, damagedBytes + 5 + recentBytes);
    EXPECT_EQ(cache.GetUsedBytes(), counted);

    // The walk rewrote the cache info file: expiration, 1, the oldest entry's time (0).
    int64_t expiration = 0;
    EXPECT_TRUE(ReadCacheInfo(m_Shared.c_str(), expiration));
    EXPECT_EQ(expiration, int64_t(int32_t(cache.GetExpirationTime())));
}

TEST_F(AssetCacheTest, FreeSpaceEvictsOldestFirstInIndexOrderAndSkipsLockedEntries)
{
    AssetCache cache("Shared");
    cache.Open("Shared", false);
    // The entries of 40, 40 and 20 bytes fill the limit of 100 exactly, so asking for 0 more bytes
    // succeeds without evicting.
    cache.SetMaximumBytes(100);
    const std::string a = MakeEntry("a", 1, nullptr), b = MakeEntry("b", 1, nullptr),
                      c = MakeEntry("c", 1, nullptr);
    cache.AddEntry(a.c_str(), 40);
    cache.AddEntry(b.c_str(), 40);
    cache.AddEntry(c.c_str(), 20);
    cache.UpdateEntryTime(c.c_str(), 5); // c is now the most recent
    ASSERT_EQ(cache.GetUsedBytes(), 100);
    EXPECT_TRUE(cache.FreeSpace(0));

    // Every entry locked: nothing goes.
    std::vector<int> locks;
    for (const std::string& folder : {a, b, c})
    {
        // flock belongs to the opened file, not to the process, so a lock held through this
        // descriptor also blocks the cache's own attempt on a separate one.
        const int fd = open((folder + "/__data").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        locks.push_back(fd);
    }
    EXPECT_FALSE(cache.FreeSpace(10));
    EXPECT_TRUE(Exists(a) && Exists(b) && Exists(c));
    EXPECT_EQ(cache.GetIndex().size(), 3u);
    // Closing the descriptor releases its lock, which makes the entries evictable again.
    for (int fd : locks)
        close(fd);

    // Equal times (0) go in the order they were indexed: a before b.
    EXPECT_TRUE(cache.FreeSpace(30));
    EXPECT_FALSE(Exists(a));
    EXPECT_TRUE(Exists(b));
    EXPECT_EQ(cache.GetUsedBytes(), 60);
    // More than the whole limit can never fit. The call still evicts everything it can before it
    // reports false.
    EXPECT_FALSE(cache.FreeSpace(101));
    EXPECT_FALSE(Exists(b) || Exists(c));
    EXPECT_EQ(cache.GetUsedBytes(), 0);
}

TEST_F(AssetCacheTest, TempFoldersHeldByAnotherProcessSurviveTheCleanUp)
{
    const std::string temp = Path("Library/OrvexCache/Temp");
    const EngineString held = CreateCacheTempFolder();
    ASSERT_FALSE(held.empty());
    // rfind with position 0 looks only at the start, so this tests that the path begins with the
    // temporary root.
    EXPECT_EQ(Str(held).rfind(temp + "/", 0), 0u);
    EXPECT_EQ(Str(GetLastPathComponent(held)).size(), 32u);
    EXPECT_NE(held, CreateCacheTempFolder());
    const std::string unlocked = temp + "/unlocked", lockless = temp + "/lockless";
    mkdir(unlocked.c_str(), 0755);
    mkdir(lockless.c_str(), 0755);
    // The cases side by side: a lock file nobody holds, a folder without one, a folder whose lock
    // will be held, and a file that is no folder at all. Only the held one may survive.
    WriteText(unlocked + "/__lock", "");
    WriteText(lockless + "/__data", "x");
    WriteText(Str(held) + "/__lock", "");
    WriteText(temp + "/stray-file", "x");

    // The writer: a child that locks "__lock" and waits for the word to let go.
    int toParent[2], toChild[2];
    // One pipe tells the parent that the lock is held, the other tells the child to let go. Both
    // must exist before the fork so that the two processes share them.
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int fd = open((Str(held) + "/__lock").c_str(), O_RDWR);
        char ready = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(toParent[1], &ready, 1);
        char done;
        (void)!read(toChild[0], &done, 1);
        // _exit leaves without running the exit handlers and stream flushes the child inherited
        // from the test program.
        _exit(0);
    }
    char ready = 0;
    // Blocks until the child has its lock; a clean-up started earlier could delete the folder and
    // fail the test by chance.
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    CleanCacheTempFolders();
    const char done = 'q';
    (void)!write(toChild[1], &done, 1);
    int status = 0;
    // The child's exit closes its descriptor and so drops the lock. Waiting for it makes sure the
    // second clean-up finds the folder free.
    waitpid(child, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);

    EXPECT_TRUE(Exists(Str(held)));
    EXPECT_FALSE(Exists(unlocked));
    EXPECT_FALSE(Exists(lockless));
    EXPECT_FALSE(Exists(temp + "/stray-file"));
    CleanCacheTempFolders();
    EXPECT_FALSE(Exists(Str(held))) << "once the writer let go";
}

TEST_F(AssetCacheTest, TheIndexThreadStopsWhenTheCacheGoesMidWalk)
{
    for (int i = 0; i < 5; ++i)
        MakeTimedEntry("entry" + std::to_string(i), 1, GetCurrentTimeSeconds());
    // Static, so that the hook can reach it without a capture; it is reset because a repeated run
    // in the same process would keep the old count.
    static std::atomic<int> s_Visited;
    s_Visited = 0;
    AssetCache::SetIndexWalkHook(
        [](AssetCache& cache, const EngineString&)
        {
            s_Visited.fetch_add(1);
            // Held here until the owner starts destroying the cache.
            while (!cache.IsIndexComplete())
                std::this_thread::yield();
        });
    auto* cache = new AssetCache("Shared");
    cache->Open("Shared", true);
    // Waits until the walk is inside its first entry, so the delete arrives in mid-walk and not
    // before the thread has begun.
    while (s_Visited.load() == 0)
        std::this_thread::yield();
    // The destructor has to release the hook and wait for the thread. With five entries on disk, a
    // count of one shows that the walk did not go on to the next.
    delete cache;
    EXPECT_EQ(s_Visited.load(), 1) << "the walk ended at the entry it was on";
}

TEST_F(AssetCacheTest, CachingManagerOpensTheSharedCacheAndRefreshesItsInfo)
{
    WriteText(m_Shared + "/__info", "12345\n1\n0\n");
    int64_t expiration = 0;
    ASSERT_TRUE(ReadCacheInfo(m_Shared.c_str(), expiration));
    EXPECT_EQ(expiration, 12345);
    // An empty file, a time that is no number, a negative second line and a missing third line are
    // all refused. The last one is still on disk when the manager starts.
    for (const char* damaged : {"", "x\n1\n0\n", "5\n-1\n0\n", "5\n1\n"})
    {
        WriteText(m_Shared + "/__info", damaged);
        EXPECT_FALSE(ReadCacheInfo(m_Shared.c_str(), expiration)) << damaged;
    }

    CachingManager manager;
    EXPECT_TRUE(manager.GetCompressCachedBundles());
    manager.Initialize();
    EXPECT_TRUE(manager.IsReady());
    AssetCache* cache = manager.GetCurrentCache();
    ASSERT_NE(cache, nullptr);
    cache->WaitForIndex();
    EXPECT_EQ(cache->GetMaximumBytes(), INT64_MAX);
    const int64_t now = GetCurrentTimeSeconds();
    // now is read after Initialize, so the expiration may have been worked out a moment earlier;
    // five seconds of slack allow for that.
    EXPECT_GE(cache->GetExpirationTime(), now + AssetCache::kExpirationPeriod - 5);
    // The file was unreadable before, so a successful read shows that opening the cache wrote it
    // anew.
    EXPECT_TRUE(ReadCacheInfo(m_Shared.c_str(), expiration));
}

TEST_F(AssetCacheTest, MovingAnEntryIntoPlaceNeverReplacesOne)
{
    const std::string source = Path("Library/OrvexCache/Temp/assembled");
    ASSERT_TRUE(!GetCachingFolder("Temp/assembled", true).empty());
    WriteText(source + "/__data", "bytes");
    const std::string destination = m_Shared + "/entry";
    {
        LogCapture log;
        EXPECT_TRUE(MoveCacheFolder(source.c_str(), destination.c_str()));
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_TRUE(Exists(destination + "/__data"));
    // The first move took the source folder away, so it is made again for the second attempt.
    mkdir(source.c_str(), 0755);
    LogCapture log;
    // The destination now exists, so the move must fail with a message and leave the source where
    // it is.
    EXPECT_FALSE(MoveCacheFolder(source.c_str(), destination.c_str()));
    EXPECT_TRUE(log.Contains("Unable to move cache folder '" + source + "' to '" + destination +
                             "': destination exists"));
    EXPECT_TRUE(Exists(source));
}
