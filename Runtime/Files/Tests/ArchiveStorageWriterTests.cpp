/*
 * Writes archives with the writer and opens them with the reader, so the two have to agree on the
 * format. A round trip calls Begin, starts a block, feeds bytes through Write, names ranges with
 * AddNode and ends with Finalize; OpenReader then opens the path and ReadNode fetches a node's
 * bytes for comparison with the source. The fixture owns the opened readers and releases them in
 * TearDown. Further tests pin down refused calls with their console messages, an archive without
 * data, and output to the memory file system.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Tests/CompressionTestSupport.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace codectest;
using namespace filetest;

namespace
{
// Keeps each reader it opens, so a test that stops at a failed ASSERT does not leak one.
class ArchiveStorageWriterTest : public TempFolderTest
{
protected:
    /// Opens path with a fresh reader (released by TearDown).
    ArchiveStorageReader* OpenReader(const std::string& path, int* result = nullptr)
    {
        ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
        // Stored before Open, so a reader whose Open fails is released as well.
        m_Readers.push_back(reader);
        int r = reader->Open(path.c_str());
        if (result)
            *result = r;
        return reader;
    }
    void TearDown() override
    {
        // The readers go first, so the fixture no longer holds them when the base class tears
        // down.
        for (ArchiveStorageReader* reader : m_Readers)
            reader->Release(kMemFile);
        TempFolderTest::TearDown();
    }

    // Reads the whole node and cuts the result to the bytes delivered, so a short read fails the
    // caller's comparison. EXPECT is used because gtest's ASSERT macros need a function that
    // returns void.
    static Bytes ReadNode(ArchiveStorageReader* reader, const ArchiveNode& node)
    {
        ArchiveReadFile file(reader, node);
        Bytes out(size_t(node.size));
        uint64_t read = 0;
        EXPECT_TRUE(file.ReadAt(0, node.size, out.data(), &read));
        out.resize(size_t(read));
        return out;
    }

    std::vector<ArchiveStorageReader*> m_Readers;
};

/// Compressible, incompressible, compressible: 300000 bytes in all.
Bytes MixedStream()
{
    // The parts follow the 131072-byte chunk size the test writes with, so each one lands in a
    // block of its own.
    Bytes all = Patterned(131072, 1);
    Bytes noise = Noise(131072, 2);
    Bytes tail = Patterned(37856, 3);
    all.insert(all.end(), noise.begin(), noise.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// Checksums the bytes in one pass, to compare with what Finalize reports for the same stream fed
// in pieces.
uint32_t Crc(const Bytes& bytes)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), bytes.data(), bytes.size()));
}
}

TEST_F(ArchiveStorageWriterTest, ChunkedLz4RoundTripsThroughTheReaderInBothLayouts)
{
    const Bytes stream = MixedStream();
    struct Case
    {
        bool directoryAfterHeader;
        bool web;
        uint32_t flags;
    };
    // The last value is the header flags expected for that layout; it also keeps the three file
    // names apart.
    for (const Case& c : {Case{true, false, 0x40u}, Case{false, false, 0xC0u}, Case{false, true, 0x1C0u}})
    {
        SCOPED_TRACE(c.flags);
        const std::string path = Path("mixed" + std::to_string(c.flags) + ".orvex3d");
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Begin(path.c_str(), c.directoryAfterHeader, c.web));
        ASSERT_TRUE(writer.BeginBlock(kCompressionLz4, 5, 131072));
        // Uneven pieces: some fill the chunk buffer, one is a whole chunk on its own.
        ASSERT_TRUE(writer.Write(stream.data(), 1000));
        // 1000 + 130072 = 131072, which fills the first chunk exactly.
        ASSERT_TRUE(writer.Write(stream.data() + 1000, 130072));
        ASSERT_TRUE(writer.Write(stream.data() + 131072, 131072));
        // The remaining 37856 bytes do not fill a chunk and end up as a shorter last block.
        ASSERT_TRUE(writer.Write(stream.data() + 262144, stream.size() - 262144));
        ASSERT_TRUE(writer.AddNode("CAB-a", 4, 0, 100000));
        ASSERT_TRUE(writer.AddNode("CAB-b", 4, 100000, 150000)); // crosses two block boundaries
        // Starts inside the noise chunk and runs over the boundary at 262144 into the last one.
        ASSERT_TRUE(writer.AddNode("CAB-b.resS", 0, 250000, 50000));
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Finalize(&crc));
        // The checksum covers the stream before compression, not the bytes of the file.
        EXPECT_EQ(crc, Crc(stream));
        EXPECT_FALSE(PathExists(path + ".tmp"));

        int result = -2;
        ArchiveStorageReader* reader = OpenReader(path, &result);
        ASSERT_EQ(result, kArchiveReadOk);
        const ArchiveStorageHeader& header = reader->GetHeader();
        EXPECT_EQ(header.m_Flags, c.flags);
        EXPECT_EQ(header.m_TotalSize, ReadRaw(path).size());
        EXPECT_EQ(header.m_EngineVersion, "5.3.2f1");
        const auto& blocks = reader->GetBlocksInfo().blocks;
        ASSERT_EQ(blocks.size(), 3u);
        const uint32_t sizes[] = {131072, 131072, 37856};
        // Noise does not shrink under LZ4, so its chunk is stored raw and marked as such, although
        // the block was begun as LZ4.
        const uint32_t kinds[] = {kCompressionLz4, kCompressionNone, kCompressionLz4};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(blocks[i].uncompressedSize, sizes[i]);
            EXPECT_EQ(blocks[i].GetCompressionKind(), kinds[i]);
            EXPECT_FALSE(blocks[i].IsStreamed());
        }
        EXPECT_LT(blocks[0].compressedSize, blocks[0].uncompressedSize);
        EXPECT_EQ(blocks[1].compressedSize, blocks[1].uncompressedSize);

        ASSERT_EQ(reader->GetNodes().size(), 3u);
        uint64_t offset = 0;
        for (const ArchiveNode& node : reader->GetNodes())
        {
            // Nodes come back in the order they were added, each starting where the one before
            // ended.
            EXPECT_EQ(node.offset, offset);
            EXPECT_EQ(ReadNode(reader, node), Bytes(stream.begin() + node.offset, stream.begin() + node.offset + node.size))
                << node.path;
            offset += node.size;
        }
        EXPECT_EQ(reader->GetNodes()[2].flags, 0u);
    }
}

TEST_F(ArchiveStorageWriterTest, StreamedBlocksAreStoredAndFollowChunkedOnes)
{
    const Bytes first = Patterned(5000, 4);
    const Bytes second = Noise(70000, 5);
    const std::string path = Path("streamed.orvex3d");
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), false, false));
    // No compressor offers a stream: a compressed streamed block cannot be begun.
    EXPECT_FALSE(writer.BeginStreamedBlock(kCompressionLz4, 1));
    EXPECT_FALSE(writer.BeginStreamedBlock(kCompressionLzma, 1));
    // The two refusals above must leave the writer usable, so this still succeeds.
    ASSERT_TRUE(writer.BeginBlock(kCompressionLz4, 1, 131072));
    ASSERT_TRUE(writer.Write(first.data(), first.size()));
    // Beginning another block closes the LZ4 one, whose 5000 bytes are written out as a short
    // chunk.
    ASSERT_TRUE(writer.BeginStreamedBlock(kCompressionNone, 1));
    // Ten writes of 7000 bytes end up in one block: a streamed block is not cut at each write.
    for (size_t at = 0; at < second.size(); at += 7000)
        ASSERT_TRUE(writer.Write(second.data() + at, std::min<size_t>(7000, second.size() - at)));
    ASSERT_TRUE(writer.AddNode("all", 0, 0, first.size() + second.size()));
    ASSERT_TRUE(writer.Finalize(nullptr));

    ArchiveStorageReader* reader = OpenReader(path);
    const auto& blocks = reader->GetBlocksInfo().blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].flags, kCompressionLz4);
    EXPECT_EQ(blocks[1].flags, kArchiveBlockStreamed);
    EXPECT_EQ(blocks[1].uncompressedSize, second.size());
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ReadNode(reader, reader->GetNodes()[0]), expected);
}

TEST_F(ArchiveStorageWriterTest, EmptyBlockGivesAnArchiveWithoutBlocks)
{
    const std::string path = Path("empty.orvex3d");
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), true, false));
    ASSERT_TRUE(writer.BeginBlock(kCompressionLz4, 5, 131072));
    // Starts at 1 so that the 0 has to come from Finalize.
    uint32_t crc = 1;
    ASSERT_TRUE(writer.Finalize(&crc));
    EXPECT_EQ(crc, 0u); // CRC-32 of nothing
    int result = -2;
    ArchiveStorageReader* reader = OpenReader(path, &result);
    ASSERT_EQ(result, kArchiveReadOk);
    EXPECT_TRUE(reader->GetBlocksInfo().blocks.empty());
    EXPECT_TRUE(reader->GetNodes().empty());
    uint8_t byte;
    uint64_t read = 0;
    // The stream has no bytes, so even position 0 is at its end and the read fails.
    EXPECT_FALSE(reader->Read(0, 1, &byte, &read));
}

TEST_F(ArchiveStorageWriterTest, MisuseIsRefusedWithItsMessage)
{
    const std::string path = Path("misuse.orvex3d");
    {
        ConsoleCapture console;
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Begin(path.c_str(), false, false));
        uint8_t byte = 1;
        EXPECT_FALSE(writer.Write(&byte, 1));
        EXPECT_TRUE(console.Contains("BeginBlock must be called before adding any data to the archive '" + path +
                                     "'!"));
        // No block was ever begun, so finalizing fails too.
        EXPECT_FALSE(writer.Finalize(nullptr));
        EXPECT_TRUE(console.Contains("Unable to process final block of to archive file: '" + path + "'"));
    }
    {
        ConsoleCapture console;
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Begin(path.c_str(), false, false));
        EXPECT_TRUE(writer.AddNode("a", 0, 100, 100));
        EXPECT_TRUE(writer.AddNode("next", 0, 200, 100)); // touching is not overlapping
        EXPECT_TRUE(writer.AddNode("empty", 0, 150, 0));  // an empty range overlaps nothing
        // The range at 1000 is free; the repeated name alone gets this node refused.
        EXPECT_FALSE(writer.AddNode("a", 0, 1000, 1));
        EXPECT_TRUE(console.Contains("Node 'a' already exists in the archive"));
        // 150 to 160 lies inside 'a', which covers 100 to 200.
        EXPECT_FALSE(writer.AddNode("inner", 0, 150, 10));
        EXPECT_TRUE(console.Contains("Node 'inner' overlaps with existing node 'a' in the archive"));
        // A range that would wrap past the top of the stream still overlaps.
        EXPECT_TRUE(writer.AddNode("top", 0, 300, UINT64_MAX - 300));
        // UINT64_MAX - 1 + 10 wraps round to 8, so comparing plain end positions would put this
        // range before 'top' and miss the overlap.
        EXPECT_FALSE(writer.AddNode("wrap", 0, UINT64_MAX - 1, 10));
        EXPECT_TRUE(console.Contains("Node 'wrap' overlaps with existing node 'top' in the archive"));
        // The accepted ones are a, next, empty and top; a refused node leaves no entry.
        EXPECT_EQ(writer.GetNodes().size(), 4u);
    }
    for (bool directoryAfterHeader : {true, false})
    {
        ConsoleCapture console;
        ArchiveStorageWriter writer;
        const std::string missing = Path("no/such/folder.orvex3d");
        EXPECT_FALSE(writer.Begin(missing.c_str(), directoryAfterHeader, false));
        // With the directory after the header, Begin opens the temporary file, so the message
        // names that; otherwise it opens the target itself.
        const std::string opened = directoryAfterHeader ? missing + ".tmp" : missing;
        EXPECT_TRUE(console.Contains("Unable to open archive file for writing: '" + opened + "'"));
    }
}

TEST_F(ArchiveStorageWriterTest, WritesThroughTheMemoryFileSystem)
{
    // The converter and the fuzz target write under "mem:/": the temporary file and its
    // deletion must work there too.
    GetFileSystem().AcquireMemoryFileSystem();
    const Bytes stream = Patterned(200000, 9);
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Begin("mem:/bundle.orvex3d", true, false));
    ASSERT_TRUE(writer.BeginBlock(kCompressionLz4, 5, 65536));
    // A single write larger than the chunk size is split: 200000 = 3 * 65536 + 3392, hence the
    // four blocks expected below.
    ASSERT_TRUE(writer.Write(stream.data(), stream.size()));
    ASSERT_TRUE(writer.AddNode("CAB-mem", 4, 0, stream.size()));
    ASSERT_TRUE(writer.Finalize(nullptr));
    EXPECT_FALSE(FileEntryData("mem:/bundle.orvex3d.tmp").Exists());
    {
        int result = -2;
        ArchiveStorageReader* reader = OpenReader("mem:/bundle.orvex3d", &result);
        ASSERT_EQ(result, kArchiveReadOk);
        EXPECT_EQ(reader->GetBlocksInfo().blocks.size(), 4u);
        EXPECT_EQ(ReadNode(reader, reader->GetNodes()[0]), stream);
    }
    // The readers must go before the memory file system they read from is released; TearDown would
    // come too late.
    for (ArchiveStorageReader* reader : m_Readers)
        reader->Release(kMemFile);
    // Keeps TearDown from releasing the same readers a second time.
    m_Readers.clear();
    GetFileSystem().ReleaseMemoryFileSystem();
}
