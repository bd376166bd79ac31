/*
 * Exercises MoveFileOrDirectory and CopyFileOrDirectory within one handler and between two. The
 * fixture mounts one FaultyDisk for src and another for dst, so a move between them cannot be a
 * plain rename, although both folders lie in the same temporary folder. Tests arrange files with
 * raw helpers, switch on faults, move through the fixture's Move, and then read back the files,
 * the entry's error and the console. The faults make single steps of a move fail, which shows how
 * each is rolled back and what is reported.
 */
#include "Runtime/Files/FileMove.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystemPosix.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace filetest;

namespace
{
/// A second local disk for the paths under a prefix, with failures on demand.
class FaultyDisk : public LocalFileSystemPosix
{
public:
    explicit FaultyDisk(const std::string& prefix) : m_Prefix(prefix) {}

    std::string m_Prefix;
    // Full paths whose Delete fails; compared for equality, so a path below or above one is not
    // matched.
    std::set<std::string> m_FailDelete;
    std::set<std::string> m_FailMoveFrom;
    // Opens for reading fail under this prefix. It is separate from the write prefix so that a
    // test can break one side of a copy.
    std::string m_FailReadPrefix;
    std::string m_FailWritePrefix;
    bool m_MoveUnsupported = false;

    // Clears the faults but keeps m_Prefix, so a mounted disk goes on serving its folder.
    void Reset()
    {
        m_FailDelete.clear();
        m_FailMoveFrom.clear();
        m_FailReadPrefix.clear();
        m_FailWritePrefix.clear();
        m_MoveUnsupported = false;
    }

    // A plain byte prefix, so the disk for src also serves side paths such as src/tree.tmp.
    bool HandlesPath(const char* path) override { return std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    bool Delete(FileEntryData& entry, bool recursive) override
    {
        if (m_FailDelete.count(entry.m_Path))
        {
            // The error is left in the entry, where the caller of a failed move finds it.
            entry.m_Error = kFileEntryAccessDenied;
            return false;
        }
        return LocalFileSystemPosix::Delete(entry, recursive);
    }
    bool Move(FileEntryData& from, FileEntryData& to) override
    {
        if (m_MoveUnsupported)
        {
            // Tells the caller that renaming is not offered at all, unlike the
            // kFileEntryOtherError below, which stands for a rename that was tried and failed.
            from.m_Error = kFileEntryUnsupported;
            return false;
        }
        if (m_FailMoveFrom.count(from.m_Path))
        {
            from.m_Error = kFileEntryOtherError;
            return false;
        }
        return LocalFileSystemPosix::Move(from, to);
    }
    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override
    {
        // Modes other than kFileOpenRead count as writing.
        const std::string& prefix = mode == kFileOpenRead ? m_FailReadPrefix : m_FailWritePrefix;
        // An empty prefix would match each path, so it means that the fault is off.
        if (!prefix.empty() && std::strncmp(entry.m_Path, prefix.c_str(), prefix.size()) == 0)
        {
            entry.m_Error = kFileEntryAccessDenied;
            return false;
        }
        return LocalFileSystemPosix::Open(entry, mode, flags);
    }
};

// Returns 0 when the path cannot be examined, so a missing file compares unequal to a real inode.
ino_t InodeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Names relative to the folder: the extra 1 drops the slash, turning dst/f under dst into f. A set
// makes the comparison independent of directory order.
std::set<std::string> Listing(const std::string& folder)
{
    PathSet paths;
    GetFolderContentsAtPath(folder.c_str(), 0, paths);
    std::set<std::string> names;
    for (const EngineString& path : paths)
        names.insert(Str(path).substr(folder.size() + 1));
    return names;
}
} // namespace

class FileMoveTest : public TempFolderTest
{
public:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        mkdir(Path("src").c_str(), 0755);
        mkdir(Path("dst").c_str(), 0755);
        m_Source.reset(new FaultyDisk(Path("src")));
        m_Destination.reset(new FaultyDisk(Path("dst")));
        GetFileSystem().Mount(m_Source.get());
        GetFileSystem().Mount(m_Destination.get());
    }
    void TearDown() override
    {
        // The file system was given bare pointers, so both disks are unmounted while the fixture
        // still owns them.
        GetFileSystem().Unmount(m_Source.get());
        GetFileSystem().Unmount(m_Destination.get());
        TempFolderTest::TearDown();
    }
    // Takes names relative to the temporary folder. fromError receives whatever is left in the
    // source entry, which can be an error even when the move succeeds.
    bool Move(const std::string& from, const std::string& to, uint32_t flags, int* fromError = nullptr)
    {
        FileEntryData fromEntry(Path(from).c_str());
        FileEntryData toEntry(Path(to).c_str());
        bool result = MoveFileOrDirectory(fromEntry, toEntry, flags);
        if (fromError)
            *fromError = fromEntry.m_Error;
        return result;
    }

    std::unique_ptr<FaultyDisk> m_Source;
    std::unique_ptr<FaultyDisk> m_Destination;
};

TEST_F(FileMoveTest, MoveWithinOneHandlerIsOneRename)
{
    WriteRaw(Path("a"), "payload");
    // A rename keeps the inode, so finding the same number under the new name shows that nothing
    // was copied.
    ino_t inode = InodeOf(Path("a"));
    ASSERT_TRUE(Move("a", "b", 0));
    EXPECT_EQ(InodeOf(Path("b")), inode);
    EXPECT_FALSE(PathExists(Path("a")));
    EXPECT_EQ(Listing(m_Root), (std::set<std::string>{"b", "src", "dst"}));
}

TEST_F(FileMoveTest, MoveAcrossHandlersCopiesThenDeletesTheSource)
{
    WriteRaw(Path("src/f"), std::string(200000, 'z')); // more than one copy buffer
    int error = 0;
    ASSERT_TRUE(Move("src/f", "dst/f", 0, &error));
    // The refused rename leaves its error in the source entry, although the copy that followed
    // succeeded.
    EXPECT_EQ(error, kFileEntryCrossDevice);
    EXPECT_EQ(ReadRaw(Path("dst/f")), std::string(200000, 'z'));
    EXPECT_FALSE(PathExists(Path("src/f")));
}

TEST_F(FileMoveTest, DirectoryMoveAcrossHandlersGoesThroughTheSidePath)
{
    mkdir(Path("src/tree").c_str(), 0755);
    mkdir(Path("src/tree/sub").c_str(), 0755);
    WriteRaw(Path("src/tree/a"), "a");
    WriteRaw(Path("src/tree/sub/b"), "b");
    mkdir(Path("src/empty").c_str(), 0755);

    ASSERT_TRUE(Move("src/tree", "dst/tree", 0));
    EXPECT_EQ(ReadRaw(Path("dst/tree/a")), "a");
    EXPECT_EQ(ReadRaw(Path("dst/tree/sub/b")), "b");
    EXPECT_EQ(Listing(Path("src")), (std::set<std::string>{"empty"})); // neither tree nor tree.tmp

    // A side rename that the handler does not offer deletes the source itself.
    m_Source->m_MoveUnsupported = true;
    ASSERT_TRUE(Move("src/empty", "dst/empty", 0));
    EXPECT_TRUE(Listing(Path("src")).empty());
    EXPECT_TRUE(IsDirectoryCreated(Path("dst/empty").c_str()));
}

TEST_F(FileMoveTest, ReplacingMoveLeavesNoBackupBehind)
{
    WriteRaw(Path("src/f"), "new");
    WriteRaw(Path("dst/f"), "old");
    ASSERT_TRUE(Move("src/f", "dst/f", kFileMoveReplaceWithBackup));
    EXPECT_EQ(ReadRaw(Path("dst/f")), "new");
    EXPECT_EQ(Listing(Path("dst")), (std::set<std::string>{"f"}));
}

TEST_F(FileMoveTest, CopyingAnEmptyFileCreatesAnEmptyDestination)
{
    WriteRaw(Path("src/empty"), "");
    WriteRaw(Path("local-empty"), "");
    for (const char* target : {"dst/empty", "local-copy"}) // across handlers, and the handler's own Copy
    {
        // Picks the source to suit the target: dst/empty is copied from src/empty across handlers,
        // local-copy from local-empty within one.
        FileEntryData from(Path(target[0] == 'd' ? "src/empty" : "local-empty").c_str());
        FileEntryData to(Path(target).c_str());
        EXPECT_TRUE(CopyFileOrDirectory(from, to, 0)) << target;
        EXPECT_EQ(ReadRaw(Path(target)), "") << target;
    }
    // A default entry names no path and has no handler; both calls must answer false.
    FileEntryData unresolved;
    FileEntryData to(Path("x").c_str());
    EXPECT_FALSE(CopyFileOrDirectory(unresolved, to, 0));
    EXPECT_FALSE(MoveFileOrDirectory(unresolved, to, 0));
}

TEST_F(FileMoveTest, FailedMovesRollBackAndNameWhereTheDataIs)
{
    struct Case
    {
        const char* name;
        std::function<void(FileMoveTest&)> arrange;
        uint32_t flags;
        bool result;
        std::string message; ///< with FROM, TO and BAK for the paths
        // Contents after the move, where <missing> stands for a file that is not there.
        std::string destinationAfter;
        std::string sourceAfter;
    };
    const Case cases[] = {
        {"source delete and clean-up fail",
         [](FileMoveTest& t) {
             // The copy itself succeeds. The source then cannot be deleted, nor the copy removed,
             // so both places end up holding the new data.
             t.m_Source->m_FailDelete.insert(t.Path("src/f"));
             t.m_Destination->m_FailDelete.insert(t.Path("dst/f"));
         },
         0, false, "Unable to cleanup copied data after failed file move operation from 'FROM' to 'TO'.", "new",
         "new"},
        {"source delete fails, copy cleaned up",
         [](FileMoveTest& t) { t.m_Source->m_FailDelete.insert(t.Path("src/f")); }, 0, false, "", "<missing>", "new"},
        {"backup cannot be deleted",
         [](FileMoveTest& t) { t.m_Destination->m_FailDelete.insert(t.Path("dst/f.bak")); },
         kFileMoveReplaceWithBackup, true, "Unable to delete backup after file move operation from 'FROM' to 'TO'.",
         "new", "<missing>"},
        {"copy fails, backup put back",
         [](FileMoveTest& t) { t.m_Source->m_FailReadPrefix = t.Path("src/f"); }, kFileMoveReplaceWithBackup, false,
         // Nothing was copied, so the clean-up of the destination finds nothing to delete.
         "Unable to cleanup copied data after failed file move operation from 'FROM' to 'TO'.", "old", "new"},
        {"copy fails, backup cannot be put back",
         [](FileMoveTest& t) {
             t.m_Source->m_FailReadPrefix = t.Path("src/f");
             // The old file was set aside as dst/f.bak before the copy. With the rename back
             // refused, dst/f stays missing and the message has to say where the backup is.
             t.m_Destination->m_FailMoveFrom.insert(t.Path("dst/f.bak"));
         },
         kFileMoveReplaceWithBackup, false,
         "Error while rolling data back after failed file move operation from 'FROM' to 'TO'. Backup is located at "
         "'BAK'",
         "<missing>", "new"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Source->Reset();
        m_Destination->Reset();
        // Earlier cases can leave dst/f or dst/f.bak behind, so the folder is rebuilt for each
        // one.
        RemoveTree(Path("dst"));
        mkdir(Path("dst").c_str(), 0755);
        WriteRaw(Path("src/f"), "new");
        // Only the backup cases need something to replace; the others move to a free name.
        if (c.flags == kFileMoveReplaceWithBackup)
            WriteRaw(Path("dst/f"), "old");
        c.arrange(*this);

        ConsoleCapture console;
        EXPECT_EQ(Move("src/f", "dst/f", c.flags), c.result);
        // One pass over the message: the temporary folder's random name may hold a token.
        const std::pair<std::string, std::string> tokens[] = {
            {"FROM", Path("src/f")}, {"TO", Path("dst/f")}, {"BAK", Path("dst/f.bak")}};
        std::string expected;
        // No step in the loop header: each round advances by a whole token or by one character. In
        // 'FROM' the quote is copied, then FROM gives way to the path and at moves on by 4.
        for (size_t at = 0; at < c.message.size();)
        {
            const auto* token = std::find_if(std::begin(tokens), std::end(tokens), [&](const auto& t) {
                return c.message.compare(at, t.first.size(), t.first) == 0;
            });
            if (token != std::end(tokens))
            {
                expected += token->second;
                at += token->first.size();
            }
            else
                expected += c.message[at++];
        }
        // An empty message means that no report is expected, and the phrase searched for occurs in
        // each of the reports in the table.
        if (expected.empty())
            EXPECT_EQ(console.GetText().find("file move operation"), std::string::npos) << console.GetText();
        else
            EXPECT_TRUE(console.Contains(expected)) << console.GetText();
        EXPECT_EQ(ReadRaw(Path("dst/f")), c.destinationAfter);
        EXPECT_EQ(ReadRaw(Path("src/f")), c.sourceAfter);
    }
}

TEST_F(FileMoveTest, FailedDirectorySideDeleteCopiesTheDataBack)
{
    mkdir(Path("src/tree").c_str(), 0755);
    WriteRaw(Path("src/tree/a"), "a");
    // The source tree is renamed to this side path before it is deleted, so the failure comes
    // after the copy is complete.
    m_Source->m_FailDelete.insert(Path("src/tree.tmp"));

    int error = 0;
    EXPECT_FALSE(Move("src/tree", "dst/tree", 0, &error));
    EXPECT_EQ(error, kFileEntryAccessDenied);
    EXPECT_EQ(ReadRaw(Path("src/tree/a")), "a"); // rolled back from the copy
    // The side path could not be deleted, so the original data stays there beside the restored
    // tree.
    EXPECT_EQ(ReadRaw(Path("src/tree.tmp/a")), "a");

    // The roll-back copy fails too: the message points at the copy.
    RemoveTree(Path("dst/tree"));
    // Clears what the first attempt left; the delete fault stays on, so the second one gets just
    // as far.
    RemoveTree(Path("src/tree.tmp"));
    // The trailing slash limits the fault to files inside the tree, so the roll-back fails when it
    // writes a.
    m_Source->m_FailWritePrefix = Path("src/tree/");
    ConsoleCapture console;
    EXPECT_FALSE(Move("src/tree", "dst/tree", 0));
    std::string expected = "Error while rolling data back after failed file move operation from '" + Path("src/tree") +
                           "' to '" + Path("dst/tree") + "'. Backup is located at '" + Path("dst/tree") + "'";
    EXPECT_TRUE(console.Contains(expected)) << console.GetText();
    EXPECT_EQ(ReadRaw(Path("dst/tree/a")), "a");
}
