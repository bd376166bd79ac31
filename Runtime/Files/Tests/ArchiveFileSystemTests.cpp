/*
 * Writes small archives into a temporary folder and checks that file systems built on them answer
 * like a disk folder that refuses writes. One test goes through the engine's root file system,
 * where a mounted player data archive lies over a real folder; three hold an ArchiveFileSystem of
 * their own and pass entries to it directly; the last follows the bundle root as it is mounted and
 * unmounted. Offsets of nodes count in the uncompressed stream, so the same helper serves every
 * test. The root and the bundle file system are shared by the whole process, hence the order of
 * set-up and removal in the tests that use them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/CompressionTestSupport.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace codectest;
using namespace filetest;

namespace
{
struct NodeSpec
{
    std::string path;
    // Stored in the archive as given. The tests use 4 for serialized files, 1 for directories and
    // 0 for plain files.
    uint32_t flags;
    Bytes bytes;
};

/// Writes an archive of LZ4 chunks small enough that nodes cross blocks.
void WriteArchive(const std::string& path, const std::vector<NodeSpec>& nodes)
{
    // The writer wants its calls in this order: Begin, BeginBlock, the data with its nodes,
    // Finalize. The assertions return from the function on failure, which is why it must be void.
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), false, false));
    ASSERT_TRUE(writer.BeginBlock(kCompressionLz4, 5, 4096));
    // Nodes lie back to back in the uncompressed stream. With nodes of 10000 and 9000 bytes the
    // second starts at 10000, inside the third 4096-byte chunk, and ends at 19000 in the fifth.
    uint64_t offset = 0;
    for (const NodeSpec& node : nodes)
    {
        // A directory node has no bytes, so this is also called with size 0 and has to succeed
        // then too.
        ASSERT_TRUE(writer.Write(node.bytes.data(), node.bytes.size()));
        ASSERT_TRUE(writer.AddNode(node.path.c_str(), node.flags, offset, node.bytes.size()));
        offset += node.bytes.size();
    }
    ASSERT_TRUE(writer.Finalize(nullptr));
}

std::string ReadThroughRoot(const std::string& path)
{
    // Opening by path lets the root file system pick the handler, so the result shows what engine
    // code would get for that path.
    FileAccessor file;
    // Failures come back as marker texts instead of assertions, so the caller's comparison prints
    // which step went wrong.
    if (!file.Open(path.c_str(), kFileOpenRead, 0))
        return "<not opened>";
    std::string out(size_t(file.GetLength()), '\0');
    uint64_t read = 0;
    // An empty file skips the read and yields an empty string, which differs from both markers.
    if (!out.empty() && !file.Read(out.size(), &out[0], &read))
        return "<not read>";
    // Cut to the count reported, so a short read shows up as a shorter text and not as trailing
    // zeros.
    out.resize(size_t(read));
    return out;
}

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> Listed(FileSystemHandler& handler, const std::string& path, bool recursive, bool* result)
{
    FileEntryData entry;
    entry.SetPath(path.c_str());
    // Attached to the given handler itself, without a lookup in the root, so a handler that is not
    // mounted anywhere can be tested.
    handler.AttachEntry(entry);
    FileSystemEntryInfoList list;
    int context = 0;
    *result = handler.Enumerate(entry, list, recursive, &context, 0);
    // Collecting into a set makes the comparison independent of list order. The trailing slash
    // keeps a folder apart from a file of the same name.
    std::set<std::string> names;
    for (const FileSystemEntryInfo& info : list)
        names.insert(std::string(info.path) + (info.isDirectory ? "/" : ""));
    return names;
}

class ArchiveFileSystemTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since Path below depends on the temporary folder it
        // prepares.
        TempFolderTest::SetUp();
        m_Data = Path("Data");
        // A fatal failure here makes gtest skip the test body, so no test runs without the folder.
        ASSERT_EQ(mkdir(m_Data.c_str(), 0755), 0);
    }
    // Real folder on disk that also serves as the root path under which archive nodes appear.
    std::string m_Data;
};
}

TEST_F(ArchiveFileSystemTest, PlayerDataArchiveServesItsNodesThroughTheRoot)
{
    const Bytes managers = Patterned(10000, 1);
    const Bytes level = Noise(9000, 2);
    WriteArchive(m_Data + "/data.orvex3d", {{"globalgamemanagers", 4, managers}, {"level0", 4, level}});
    WriteRaw(m_Data + "/loose.txt", "on disk");

    // Other tests put their own opener in; this file's one is what the player installs.
    SetPlayerDataArchiveOpener(OpenPlayerDataArchive);
    // The first argument is the folder the nodes appear in, the second the archive. Node "level0"
    // thus answers to m_Data + "/level0" although the disk has no such file.
    MountPlayerDataArchive(m_Data.c_str(), (m_Data + "/data.orvex3d").c_str());
    ASSERT_TRUE(GetFileSystem().HasPlayerDataArchive());

    EXPECT_TRUE(FileEntryData((m_Data + "/globalgamemanagers").c_str()).Exists());
    EXPECT_FALSE(FileEntryData((m_Data + "/level1").c_str()).Exists());
    EXPECT_EQ(FileEntryData((m_Data + "/level0").c_str()).GetLength(), level.size());
    EXPECT_EQ(ReadThroughRoot(m_Data + "/globalgamemanagers"), Text(managers));
    EXPECT_EQ(ReadThroughRoot(m_Data + "/level0"), Text(level));
    // What the archive does not hold still comes from the disk.
    EXPECT_EQ(ReadThroughRoot(m_Data + "/loose.txt"), "on disk");

    // An opened node seeks and reads like a file, within its own bytes.
    FileAccessor file;
    ASSERT_TRUE(file.Open((m_Data + "/level0").c_str(), kFileOpenRead, 0));
    // The handler name proves that the bytes come from the archive and not from a file on disk.
    EXPECT_STREQ(file.GetEntry().m_Handler->GetHandlerName(), "Archive");
    // Node level0 has 9000 bytes. From 8000 a request for 2000 succeeds but delivers 1000,
    // stopping at the end of the node.
    EXPECT_TRUE(file.Seek(8000, kSeekBegin));
    uint8_t tail[2000];
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(sizeof(tail), tail, &read));
    EXPECT_EQ(read, 1000u);
    EXPECT_EQ(Bytes(tail, tail + 1000), Bytes(level.begin() + 8000, level.end()));
    // Seeking relative to the end and writing are both refused on an open node.
    EXPECT_FALSE(file.Seek(0, kSeekEnd));
    EXPECT_FALSE(file.Write(1, tail, &read));
    EXPECT_TRUE(file.Close());
}

TEST_F(ArchiveFileSystemTest, NodesAreReadOnlyAndAnsweredOnlyWhenPresent)
{
    WriteArchive(m_Data + "/a.orvex3d", {{"dir", 1, {}}, {"dir/file", 0, Patterned(100, 3)}});
    ArchiveFileSystem archives(m_Data.c_str());
    // A null prefix puts the nodes straight under the root given to the constructor, so "dir/file"
    // becomes m_Data + "/dir/file".
    ASSERT_TRUE(archives.MountArchive((m_Data + "/a.orvex3d").c_str(), nullptr));
    // The second mount fails even with another prefix, so it is the archive's path that counts.
    EXPECT_FALSE(archives.MountArchive((m_Data + "/a.orvex3d").c_str(), "again/")); // mounted once
    EXPECT_FALSE(archives.MountArchive((m_Data + "/missing.orvex3d").c_str(), nullptr));

    FileEntryData entry;
    entry.SetPath((m_Data + "/dir/file").c_str());
    archives.AttachEntry(entry);
    EXPECT_EQ(archives.GetLength(entry), 100u);
    EXPECT_FALSE(archives.IsDirectory(entry));
    for (FileOpenMode mode : {kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend})
        EXPECT_FALSE(archives.Open(entry, mode, 0));
    // A refused open must leave no file object behind in the entry.
    EXPECT_EQ(entry.m_File, nullptr);
    FileEntryData to;
    EXPECT_FALSE(archives.Move(entry, to));
    // The reason for the refusal is recorded in the entry, not just in the return value.
    EXPECT_EQ(entry.m_Error, kFileEntryUnsupported);

    EngineString parent;
    EXPECT_TRUE(archives.GetParentPath(entry.m_Path, parent));
    EXPECT_EQ(Str(parent), m_Data + "/dir");
    entry.SetPath("dir"); // relative: the key as it stands
    EXPECT_TRUE(archives.IsDirectory(entry));
    EXPECT_TRUE(archives.Exists(entry));
    entry.SetPath("/dir/nothing");
    EXPECT_FALSE(archives.Exists(entry));
    EXPECT_FALSE(archives.Open(entry, kFileOpenRead, 0));
    // No open on this entry has succeeded, so there is nothing to close and the call reports
    // failure.
    EXPECT_FALSE(archives.Close(entry));
    EXPECT_EQ(Str(archives.ToAbsolute("x")), m_Data + "/x");
}

TEST_F(ArchiveFileSystemTest, EnumerateListsChildrenInKeyOrder)
{
    // The name "ab" begins with "a" but is its sibling. A listing of "a" that compared prefixes
    // without the separator would wrongly include it.
    WriteArchive(m_Data + "/e.orvex3d", {{"a", 1, {}},
                                          {"a/b", 0, Patterned(10, 1)},
                                          {"a/c", 1, {}},
                                          {"a/c/d", 0, Patterned(10, 2)},
                                          {"ab", 0, Patterned(10, 3)},
                                          {"z.tmp", 0, Patterned(10, 4)}});
    ArchiveFileSystem archives(m_Data.c_str());
    ASSERT_TRUE(archives.MountArchive((m_Data + "/e.orvex3d").c_str(), nullptr));
    const std::string root = m_Data + "/";
    struct Case
    {
        std::string path;
        bool recursive;
        bool result;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {m_Data, false, true, {root + "a/", root + "ab", root + "z.tmp"}},
        {m_Data, true, true, {root + "a/", root + "a/b", root + "a/c/", root + "a/c/d", root + "ab", root + "z.tmp"}},
        {m_Data + "/a", false, true, {root + "a/b", root + "a/c/"}},
        {m_Data + "/a/", true, true, {root + "a/b", root + "a/c/", root + "a/c/d"}},
        {"a", false, true, {"a/b", "a/c/"}}, // a relative path lists relative names
        {m_Data + "/missing", false, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + (c.recursive ? " recursive" : ""));
        // Starts as the opposite of the expected value, so it matches only if the call really set
        // it.
        bool result = !c.result;
        EXPECT_EQ(Listed(archives, c.path, c.recursive, &result), c.names);
        EXPECT_EQ(result, c.result);
    }
    FileEntryData entry;
    entry.SetPath(m_Data.c_str());
    FileSystemEntryInfoList list;
    int context = 0;
    // Of the three children of the root, "a" falls out as a directory and "z.tmp" as a temporary
    // file, which leaves "ab".
    ASSERT_TRUE(archives.Enumerate(entry, list, false, &context, kEnumerateSkipTempFiles | kEnumerateSkipDirectories));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].path), root + "ab");
}

TEST_F(ArchiveFileSystemTest, LaterArchivesWinAndRemovalKeepsWhatOthersOwn)
{
    WriteArchive(Path("old.orvex3d"), {{"shared", 0, Bytes(10, 'o')}, {"old-only", 0, Bytes(5, 'x')}});
    WriteArchive(Path("new.orvex3d"), {{"shared", 0, Bytes(20, 'n')}});
    // The test owns one reference to each reader and gives it up with Release. Adding a reader to
    // a file system does not take that reference over.
    ArchiveStorageReader* older = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    ArchiveStorageReader* newer = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(older->Open(Path("old.orvex3d").c_str()), kArchiveReadOk);
    ASSERT_EQ(newer->Open(Path("new.orvex3d").c_str()), kArchiveReadOk);
    // Set before the reader is added, so that its node "shared" is entered under the key
    // "p/shared".
    older->SetMountPrefix("p/");
    newer->SetMountPrefix("p/");

    ArchiveFileSystem archives("archive:/");
    FileEntryData shared;
    shared.SetPath("archive:/p/shared");
    FileEntryData oldOnly;
    oldOnly.SetPath("archive:/p/old-only");
    // The length tells which archive answers: 10 bytes for the older one, 20 for the newer.
    auto sharedLength = [&] { return archives.GetLength(shared); };

    archives.AddArchive(older);
    archives.AddArchive(newer);
    archives.AddArchive(newer); // a second add changes nothing
    EXPECT_EQ(sharedLength(), 20u);

    // Removing the older archive must not take the newer one's node with it.
    archives.RemoveArchive(older);
    EXPECT_EQ(sharedLength(), 20u);
    // This node existed in the removed archive alone, so it goes away with it.
    EXPECT_FALSE(archives.Exists(oldOnly));

    // Removing the newer one gives the shared path back to the older one still added.
    archives.AddArchive(older);
    EXPECT_EQ(sharedLength(), 10u); // added last now
    archives.AddArchive(newer);
    // Both archives hold "shared" and the newer was added last. Taking it out must uncover the
    // older node again instead of leaving the path empty.
    archives.RemoveArchive(newer);
    EXPECT_EQ(sharedLength(), 10u);
    EXPECT_TRUE(archives.HasArchives());
    archives.RemoveArchive(older);
    EXPECT_FALSE(archives.Exists(shared));
    EXPECT_FALSE(archives.HasArchives());

    // An opened node keeps its reader alive after the archive is removed and released.
    archives.AddArchive(newer);
    ASSERT_TRUE(archives.Open(shared, kFileOpenRead, 0));
    archives.RemoveArchive(newer);
    // From here the open node holds the last reference to the reader. Without it the read below
    // would touch a destroyed object.
    newer->Release(kMemFile);
    char bytes[32];
    uint64_t read = 0;
    EXPECT_TRUE(archives.Read(shared, sizeof(bytes), bytes, &read));
    EXPECT_EQ(std::string(bytes, size_t(read)), std::string(20, 'n'));
    EXPECT_TRUE(archives.Close(shared));
    older->Release(kMemFile);
}

TEST_F(ArchiveFileSystemTest, AssetBundleRootIsMountedWhileBundlesAreAdded)
{
    const Bytes payload = Patterned(30000, 8);
    WriteArchive(Path("bundle.orvex3d"), {{"CAB-1234", 4, payload}});
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Open(Path("bundle.orvex3d").c_str()), kArchiveReadOk);
    // Together with the root "archive:/" this makes the node's full path
    // "archive:/bundle/CAB-1234".
    reader->SetMountPrefix("bundle/");

    AssetBundleFileSystem* bundles = GetAssetBundleFileSystem();
    EXPECT_EQ(bundles, GetAssetBundleFileSystem());
    EXPECT_STREQ(bundles->GetHandlerName(), "ArchiveRedirect");
    // The root is mounted by the first archive added, so before that the path below must not lead
    // to this handler.
    EXPECT_FALSE(bundles->IsMounted());
    EXPECT_NE(GetFileSystem().FindHandler("archive:/bundle/CAB-1234"), bundles);

    ASSERT_TRUE(bundles->AddArchive(reader));
    EXPECT_TRUE(bundles->IsMounted());
    EXPECT_EQ(GetFileSystem().FindHandler("archive:/bundle/CAB-1234"), bundles);
    {
        FileEntryData entry("archive:/bundle/CAB-1234");
        EXPECT_EQ(entry.m_Handler, bundles->GetArchiveFileSystem()); // handed over at attach
        EXPECT_TRUE(entry.Exists());
    }
    EXPECT_EQ(ReadThroughRoot("archive:/bundle/CAB-1234"), Text(payload));
    EXPECT_FALSE(FileEntryData("archive:/bundle/CAB-9999").Exists());
    // A relative path gets the root put in front; one that already starts with the root comes back
    // unchanged.
    EXPECT_EQ(Str(bundles->ToAbsolute("x/y")), "archive:/x/y");
    EXPECT_EQ(Str(bundles->ToAbsolute("archive:/x")), "archive:/x");

    FileEntryData plain;
    EXPECT_FALSE(bundles->ExistsWithOptions(plain, 0));
    EXPECT_EQ(plain.m_Error, kFileEntryUnsupported);

    // This was the last archive, so removing it also takes the handler out of the root and its
    // paths stop resolving.
    ASSERT_TRUE(bundles->RemoveArchive(reader));
    EXPECT_FALSE(bundles->IsMounted());
    EXPECT_NE(GetFileSystem().FindHandler("archive:/bundle/CAB-1234"), bundles);
    EXPECT_FALSE(FileEntryData("archive:/bundle/CAB-1234").Exists());
    reader->Release(kMemFile);
    // Done after the archive is removed and released, so that this process-wide object does not
    // carry over into later tests.
    DestroyAssetBundleFileSystem();
}
