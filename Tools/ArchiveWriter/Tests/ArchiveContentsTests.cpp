/*
 * Runs ListArchive and ExtractArchive on small archives in a test folder and checks the exit
 * status, the printed text and the files left behind. Intact archives come from the engine's
 * writer through the fixture's Write. Damaged ones are either cut copies of those or a
 * HandArchive, whose byte positions are known and can be patched. The remaining tests cover node
 * names and links that would lead the extraction out of its folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Tools/ArchiveWriter/ArchiveContents.h"
#include "Tools/OrvexData/Tests/ToolTestSupport.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Holds no offset: both builders place the nodes one after another and work it out from the sizes.
struct HandNode
{
    std::string path;
    Bytes bytes;
};

// The product alone would repeat every 256 bytes; the shifted index changes the pattern every 512,
// so data taken from the wrong place shows. With seed 1, byte 0 is 1 and byte 512 is 0. Different
// seeds tell the nodes apart.
Bytes Patterned(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = uint8_t((i * 7 + seed) ^ (i >> 9));
    return b;
}

/// A current-layout archive of stored blocks and a stored directory after the header, laid
/// out by hand so that a test can damage a count or an offset at a known place.
struct HandArchive
{
    Bytes bytes;
    // Positions in bytes, for Patch32: the directory's block count and the high word of the first
    // node's offset.
    size_t blockCountAt = 0;
    size_t firstNodeOffsetAt = 0;

    // The directory is built first, because the header in front of it states its size.
    explicit HandArchive(const std::vector<HandNode>& nodes)
    {
        // The block count comes after these 16 bytes, which is the 16 added for blockCountAt
        // below.
        Bytes directory(16, 0), data;
        Put32(directory, 1);
        for (const HandNode& n : nodes)
            data.insert(data.end(), n.bytes.begin(), n.bytes.end());
        // Decoded size, then stored size: equal, since the single block is not compressed.
        Put32(directory, uint32_t(data.size()));
        Put32(directory, uint32_t(data.size()));
        directory.push_back(0);
        directory.push_back(0); // flags: stored
        Put32(directory, uint32_t(nodes.size()));
        // 34 here: 16 bytes, the block count, two sizes, two flag bytes and the node count. A node
        // begins with its 8-byte offset, so this is also where the first offset lies.
        const size_t nodesAt = directory.size();
        uint64_t offset = 0;
        for (const HandNode& n : nodes)
        {
            Put64(directory, offset);
            Put64(directory, n.bytes.size());
            Put32(directory, 4);
            directory.insert(directory.end(), n.path.begin(), n.path.end());
            directory.push_back(0);
            offset += n.bytes.size();
        }
        // Writes the header's first fields in their order: the signature, the format version 6 as
        // a number, then the player and engine versions, each string with its closing zero.
        for (const char* s : {"OrvexFS", "", "5.x.x", "5.3.2f1"})
        {
            if (!*s)
            {
                Put32(bytes, 6);
                continue;
            }
            bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        }
        // The 20 bytes are the fields still to come: the 8-byte total size and three 4-byte
        // values. The total includes the header, so it has to be known before they are written.
        const size_t headerSize = bytes.size() + 20;
        Put64(bytes, headerSize + directory.size() + data.size());
        Put32(bytes, uint32_t(directory.size()));
        Put32(bytes, uint32_t(directory.size()));
        Put32(bytes, kArchiveNodesInDirectory);
        // Taken while bytes holds exactly the header, so its size is where the directory will
        // start. After the insert below both positions would be wrong.
        blockCountAt = bytes.size() + 16;
        firstNodeOffsetAt = bytes.size() + nodesAt;
        bytes.insert(bytes.end(), directory.begin(), directory.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // The format stores numbers with the highest byte first: 0x01020304 becomes 01 02 03 04.
    static void Put32(Bytes& b, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(uint8_t(v >> shift));
    }
    static void Put64(Bytes& b, uint64_t v)
    {
        Put32(b, uint32_t(v >> 32));
        Put32(b, uint32_t(v));
    }
    // Overwrites four bytes in place, so the length and all other positions stay as they were.
    void Patch32(size_t at, uint32_t v)
    {
        Bytes b;
        Put32(b, v);
        std::memcpy(&bytes[at], b.data(), 4);
    }
};

// Fixture that writes, runs and reads back archives within the test's folder. The printed text
// ends up in m_Out and m_Err.
class ArchiveContentsTest : public ToolFolderTest
{
protected:
    /// Our writer's archive: LZ4 blocks of chunk bytes (or one stored streamed block).
    std::string Write(const char* name, const std::vector<HandNode>& nodes, bool atEnd, bool stored)
    {
        const std::string path = Path(name);
        ArchiveStorageWriter writer;
        EXPECT_TRUE(writer.Begin(path.c_str(), !atEnd, false));
        // The chunk is smaller than the packer's default, so that the samples' 50000 bytes spread
        // over several blocks.
        EXPECT_TRUE(stored ? writer.BeginStreamedBlock(kCompressionNone, 1)
                           : writer.BeginBlock(kCompressionLz4, 5, 16384));
        uint64_t offset = 0;
        for (const HandNode& n : nodes)
        {
            EXPECT_TRUE(writer.Write(n.bytes.data(), n.bytes.size()));
            EXPECT_TRUE(writer.AddNode(n.path.c_str(), GetLegacyNodeFlags(n.path.c_str()), offset, n.bytes.size()));
            offset += n.bytes.size();
        }
        uint32_t crc = 0;
        EXPECT_TRUE(writer.Finalize(&crc));
        return path;
    }
    // A file that cannot be opened gives no bytes, just like an empty one; use Exists where the
    // difference matters.
    static Bytes Load(const std::string& path)
    {
        Bytes bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb"))
        {
            // An int, so that the byte 0xFF is not taken for EOF.
            int c;
            while ((c = std::fgetc(f)) != EOF)
                bytes.push_back(uint8_t(c));
            std::fclose(f);
        }
        return bytes;
    }
    /// Runs list (folder null) or extract.
    int Run(const std::string& archive, const char* folder = nullptr, bool replace = false)
    {
        return Capture(
            [&](FILE* out, FILE* err)
            {
                return folder ? ExtractArchive(archive.c_str(), folder, replace, out, err)
                              : ListArchive(archive.c_str(), out, err);
            });
    }
    bool Printed(const std::string& text) const { return m_Out.find(text) != std::string::npos; }
};

// 50000 bytes in all: at 16384 a block, three full blocks and one of 848. The second node starts
// inside block 1 and ends in block 3, so reading it crosses blocks. The names cover no extension,
// another extension and "assets", which give flags 4, 0 and 4, and the last node is empty.
std::vector<HandNode> SampleNodes()
{
    return {{"level0", Patterned(20000, 1)}, {"sub/dir/res.resource", Patterned(30000, 2)}, {"empty.assets", {}}};
}
} // namespace

TEST_F(ArchiveContentsTest, ListShowsHeaderDirectoryBlocksAndNodesInBothPlacements)
{
    struct Case
    {
        bool atEnd, stored;
        const char* directory;
        const char* firstBlock;
    };
    // The first case looks at a full block, the second at the short last one, and the third at a
    // single streamed block whose stored and decoded sizes agree.
    for (const Case& c : {Case{false, false, "  directory: after the header at ", "    [0] lz4, 16384 bytes decoded, "},
                          Case{true, false, "  directory: at the end at ", "    [3] lz4, 848 bytes decoded, "},
                          Case{false, true, "  directory: after the header at ",
                               "    [0] stored, 50000 bytes decoded, 50000 bytes stored at "}})
    {
        SCOPED_TRACE(c.directory);
        const std::string path = Write("good.orvex3d", SampleNodes(), c.atEnd, c.stored);
        ASSERT_EQ(Run(path), 0) << m_Out << m_Err;
        for (const char* line : {"  open result 0\n",
                                 "  signature \"OrvexFS\", format version 6, player version \"5.x.x\", engine "
                                 "version \"5.3.2f1\"\n",
                                 c.directory, c.firstBlock, "  nodes: 3\n",
                                 "    [0] offset 0, size 20000, flags 0x4 (serialized file): \"level0\"\n",
                                 "    [1] offset 20000, size 30000, flags 0x0: \"sub/dir/res.resource\"\n",
                                 "    [2] offset 50000, size 0, flags 0x4 (serialized file): \"empty.assets\"\n"})
            EXPECT_TRUE(Printed(line)) << line << "\n" << m_Out;
        EXPECT_EQ(m_Err, "");
        if (c.stored)
            EXPECT_TRUE(Printed(", streamed\n")) << m_Out;
        else
            EXPECT_TRUE(Printed("  blocks: 4, 50000 bytes decoded\n")) << m_Out;
    }
}

TEST_F(ArchiveContentsTest, ExtractWritesEveryNodeAsTheReaderReturnsIt)
{
    const std::vector<HandNode> nodes = SampleNodes();
    const std::string path = Write("good.orvex3d", nodes, true, false);
    // Not made beforehand: the extraction has to create it, and sub/dir within it.
    const std::string folder = Path("out");
    ASSERT_EQ(Run(path, folder.c_str()), 0) << m_Err;
    for (const HandNode& n : nodes)
        EXPECT_EQ(Load(folder + "/" + n.path), n.bytes) << n.path;
    EXPECT_TRUE(Printed("extracted 3 of 3 nodes into " + folder + "\n")) << m_Out;

    // A second extraction replaces nothing unless asked to.
    FILE* f = std::fopen((folder + "/level0").c_str(), "wb");
    // Other content than the node's, so that an untouched file and a replaced one can be told
    // apart.
    std::fputs("kept", f);
    std::fclose(f);
    EXPECT_EQ(Run(path, folder.c_str()), 1);
    EXPECT_NE(m_Err.find("node \"level0\": already exists; add --force to replace it"), std::string::npos)
        << m_Err;
    EXPECT_EQ(Load(folder + "/level0"), Bytes({'k', 'e', 'p', 't'}));
    ASSERT_EQ(Run(path, folder.c_str(), true), 0) << m_Err;
    EXPECT_EQ(Load(folder + "/level0"), nodes[0].bytes);
}

// Each case is both listed and extracted, and both must fail. The first and last archives still
// open, so their damage is found at a block or node; the other three fail at the open.
TEST_F(ArchiveContentsTest, DamagedCopiesFailWithTheReasonAndLeaveNoPartialNode)
{
    const Bytes good = Load(Write("good.orvex3d", SampleNodes(), false, false));
    const Bytes goodAtEnd = Load(Write("end.orvex3d", SampleNodes(), true, false));
    HandArchive hugeCount(SampleNodes());
    // The directory holds one block entry, so this count reaches far beyond its end.
    hugeCount.Patch32(hugeCount.blockCountAt, 0x7FFFFFFF);
    HandArchive pastEnd(SampleNodes());
    // Moves the node past the 50000 bytes of data while the rest of the directory stays valid.
    pastEnd.Patch32(pastEnd.firstNodeOffsetAt + 4, 1000000); // node 0's offset, low word
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* listSays; // in what list prints (out or err)
        const char* extractSays;
        const char* damagedNode; // never left half written
    };
    // The first cut leaves the directory in front whole and loses data; the second takes 10 bytes
    // off a directory at the end. Extraction reports 0 bytes for the damaged nodes because each
    // fits in one copy chunk, so its first read already fails.
    for (const Case& c :
         {Case{"cut-data", Bytes(good.begin(), good.begin() + good.size() / 2), "damaged: block 2 ends at ",
               "node \"sub/dir/res.resource\": the data ends after 0 of 30000 bytes", "sub/dir/res.resource"},
          Case{"cut-directory", Bytes(goodAtEnd.begin(), goodAtEnd.end() - 10),
               "open result 1: the file ends before its directory does", "open result 1", "level0"},
          Case{"huge-count", hugeCount.bytes, "open result 1", "open result 1", "level0"},
          Case{"not-archive", Patterned(100, 9), "Unable to read header from archive file: ", "open result -1",
               "level0"},
          Case{"past-end", pastEnd.bytes, "damaged: node 0 ends past the 50000 bytes of data",
               "node \"level0\": the data ends after 0 of 20000 bytes", "level0"}})
    {
        SCOPED_TRACE(c.name);
        const std::string path = Save(c.bytes, c.name);
        EXPECT_EQ(Run(path), 1);
        EXPECT_NE((m_Out + m_Err).find(c.listSays), std::string::npos) << m_Out << m_Err;
        const std::string folder = Path(std::string(c.name) + "-out");
        EXPECT_EQ(Run(path, folder.c_str()), 1);
        EXPECT_NE(m_Err.find(c.extractSays), std::string::npos) << m_Out << m_Err;
        // The file is missing either because the open failed first or because ExtractNode removed
        // what it had begun.
        EXPECT_FALSE(Exists(folder + "/" + c.damagedNode));
    }
    // The hand-made layout itself reads cleanly: only the damage fails it.
    HandArchive sound(SampleNodes());
    EXPECT_EQ(Run(Save(sound.bytes, "sound")), 0) << m_Out << m_Err;
}

// Only a segment that is exactly ".." is refused: "..a", "a.." and "..." are ordinary names, and a
// backslash does not separate segments. "a/.." is refused although it would stay inside.
TEST(ArchiveNodePath, OnlyPathsBelowTheFolderAreSafe)
{
    for (const char* safe : {"a", "a/b.assets", "./a", "a/./b", "..a", "a..", "a/..b", "a//b", "...", "a\\..\\b"})
        EXPECT_TRUE(IsSafeNodePath(safe)) << safe;
    for (const char* unsafe : {"../x", "a/../../x", "a/..", "..", "/etc/x", "//x", "", ".", "./", "/"})
        EXPECT_FALSE(IsSafeNodePath(unsafe)) << unsafe;
}

TEST_F(ArchiveContentsTest, ExtractRefusesNodesThatLeaveTheFolderAndWritesNothing)
{
    // Where both "../x" and "a/../../x" would land when followed from the folder "out".
    const std::string outside = Path("x");
    for (const char* name : {"../x", "a/../../x", "/tmp/orvex_archive_absolute_x"})
    {
        SCOPED_TRACE(name);
        // Built with the writer directly, since the packing command turns such names down. The
        // harmless node comes first, so its absence afterwards shows that all names are tested
        // before any node is written.
        const std::string path = Write("hostile.orvex3d", {{"fine.assets", Patterned(10, 1)}, {name, Patterned(10, 2)}},
                                       false, false);
        const std::string folder = Path("out");
        EXPECT_EQ(Run(path, folder.c_str()), 1);
        EXPECT_NE(m_Err.find("node \"" + std::string(name) + "\" would leave " + folder + ": refused"),
                  std::string::npos)
            << m_Err;
        EXPECT_FALSE(Exists(outside));
        EXPECT_FALSE(Exists("/tmp/orvex_archive_absolute_x"));
        EXPECT_FALSE(Exists(folder + "/fine.assets"));
    }
}

TEST_F(ArchiveContentsTest, ExtractDoesNotWriteThroughALinkInTheFolder)
{
    const std::string folder = Path("out");
    const std::string elsewhere = Path("elsewhere");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    // One link stands in for a folder on the way and one for the file itself, as ExtractNode opens
    // these in different places. The second points to a file that does not exist, so a write
    // through it would create one.
    ASSERT_EQ(symlink(elsewhere.c_str(), (folder + "/sub").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere + "/file").c_str(), (folder + "/file").c_str()), 0);
    const std::string path = Write("links.orvex3d", {{"sub/x", Patterned(10, 1)}, {"file", Patterned(10, 2)}},
                                   false, false);
    // Run without replace, so the link called file is refused because the name exists. For sub,
    // mkdirat finds the name taken and the openat that follows rejects the link.
    EXPECT_EQ(Run(path, folder.c_str()), 1);
    EXPECT_FALSE(Exists(elsewhere + "/x"));
    EXPECT_FALSE(Exists(elsewhere + "/file"));
    EXPECT_NE(m_Err.find("node \"sub/x\": cannot make its folder"), std::string::npos) << m_Err;
}
