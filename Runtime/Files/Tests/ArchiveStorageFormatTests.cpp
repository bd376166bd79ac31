/*
 * Builds archive headers and directories byte by byte and checks how the format functions read,
 * measure and refuse them. Reading starts with ReadSignature, whose result decides which layout
 * follows: the current header, the legacy one whose single block is described in the header
 * itself, or the older one with a separate directory. Blocks and nodes are then read in sequence
 * from the same accessor. The tests keep two kinds of failure apart: truncated, for input that
 * ends too soon or counts more than its bytes could hold, and invalid, for values the reader
 * refuses.
 */
#include <gtest/gtest.h>

#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"

using namespace archivetest;

namespace
{
ByteWriter CurrentHeader(const char* signature, uint32_t version, uint64_t total, uint32_t compressed,
                         uint32_t uncompressed, uint32_t flags)
{
    ByteWriter w;
    // Field order of the current header. With the signature "OrvexFS" it takes 8 + 4 + 6 + 8 + 8 +
    // 4 + 4 + 4 = 46 bytes, string terminators included.
    w.Str(signature).U32(version).Str("5.x.x").Str("5.3.2f1").U64(total).U32(compressed).U32(uncompressed).U32(flags);
    return w;
}

int ReadCurrent(std::vector<uint8_t>& bytes, ArchiveStorageHeader& header)
{
    BytesAccessor in(bytes);
    // The signature is consumed first and stored in the header, and ReadHeader goes on from the
    // position after it. A signature that cannot be read ends the attempt with its own result.
    int result = ReadSignature(in.file, header);
    return result != kArchiveReadOk ? result : ReadHeader(in.file, header);
}
}

TEST(ArchiveStorageFormat, HeaderChecksAndRefusals)
{
    struct Case
    {
        const char* signature;
        uint32_t version, compressed, uncompressed, flags;
        int expected;
    };
    const Case cases[] = {
        {"OrvexFS", 6, 10, 20, 0x43, kArchiveReadOk},
        {"OrvexFS", 5, 10, 20, 0x41, kArchiveReadOk}, // older versions use the same fields
        {"OrvexFS", 7, 10, 20, 0x40, kArchiveReadInvalid},
        {"OrvexFS", 6, 10, 20, 0x200, kArchiveReadInvalid},
        {"OrvexFS", 6, 20, 10, 0x40, kArchiveReadInvalid}, // uncompressed below compressed
        {"OrvexZip", 6, 10, 20, 0x40, kArchiveReadInvalid},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = CurrentHeader(c.signature, c.version, 100, c.compressed, c.uncompressed, c.flags).bytes;
        ArchiveStorageHeader header;
        EXPECT_EQ(ReadCurrent(bytes, header), c.expected) << c.signature << " v" << c.version << " f" << c.flags;
    }
    // Every cut of a good header is a truncation, not a refusal.
    std::vector<uint8_t> good = CurrentHeader("OrvexFS", 6, 100, 10, 20, 0x40).bytes;
    // Starts at 8 because that is the whole signature with its terminator; the cuts run from there
    // up to 44 of 46 bytes.
    for (size_t cut = 8; cut < good.size(); cut += 3)
    {
        std::vector<uint8_t> part(good.begin(), good.begin() + cut);
        ArchiveStorageHeader header;
        EXPECT_EQ(ReadCurrent(part, header), kArchiveReadTruncated) << cut;
    }
}

TEST(ArchiveStorageFormat, HeaderSizesAndOffsets)
{
    ArchiveStorageHeader header; // defaults: "OrvexFS", "5.x.x", "5.3.2f1"
    // The three string lengths plus 27: three terminators, the 4-byte version, the 8-byte total
    // size and three 4-byte fields, 46 in all.
    EXPECT_EQ(GetHeaderSize(header), 7u + 5 + 7 + 27);
    header.m_CompressedDirectorySize = 50;
    header.m_TotalSize = 1000;
    // With no flags set the directory follows the header: it starts at 46 and ends at 96, where
    // the data begins.
    EXPECT_EQ(GetDirectoryOffset(header), int64_t(GetHeaderSize(header)));
    EXPECT_EQ(GetDataOffset(header), GetHeaderSize(header) + 50);
    EXPECT_EQ(GetDirectoryEnd(header), GetHeaderSize(header) + 50);
    header.m_Flags = kArchiveDirectoryAtEnd;
    // At the end of the file the directory starts at 1000 - 50 = 950, and the data moves up to
    // directly behind the header.
    EXPECT_EQ(GetDirectoryOffset(header), 950);
    EXPECT_EQ(GetDataOffset(header), GetHeaderSize(header));
    EXPECT_EQ(GetDirectoryEnd(header), 1000u);
    header.m_TotalSize = 0; // no total size recorded
    // Without a total size a directory at the end cannot be located, which is reported as -1, and
    // its end as 0.
    EXPECT_EQ(GetDirectoryOffset(header), -1);
    EXPECT_EQ(GetDirectoryEnd(header), 0u);

    SetWebSignature(header);
    // One byte more than before, because the signature counted is now the eight-letter one.
    EXPECT_EQ(GetHeaderSize(header), 8u + 5 + 7 + 27); // the bytes it occupies

    // Written and read back, a web-signature header counts its 9-byte signature.
    std::vector<uint8_t> bytes = CurrentHeader("OrvexWeb", 6, 300, 10, 20, 0x143).bytes;
    ArchiveStorageHeader read;
    ASSERT_EQ(ReadCurrent(bytes, read), kArchiveReadOk);
    // The reader puts the current signature in place of the web one, so later code sees one name.
    // The size must still count the bytes really read, here 47.
    EXPECT_EQ(read.m_Signature, "OrvexFS");
    EXPECT_EQ(read.m_Flags, 0x143u);
    EXPECT_EQ(GetHeaderSize(read), bytes.size());
    // Even when the file's flags forget the bit, the signature it came under decides.
    bytes = CurrentHeader("OrvexWeb", 6, 300, 10, 20, 0x43).bytes;
    // The same header object is read into again, so the reader has to overwrite what the first
    // pass left there.
    ASSERT_EQ(ReadCurrent(bytes, read), kArchiveReadOk);
    EXPECT_EQ(GetHeaderSize(read), bytes.size());
}

TEST(ArchiveStorageFormat, IsArchiveStorageReadsOnlyTheSignature)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool expected;
    };
    // A long run without a terminator must be refused as well, not taken for a signature.
    std::vector<uint8_t> endless(100000, 'O');
    Case cases[] = {
        {{}, false},
        {{'O', 'r', 'v', 'e', 'x', 'F', 'S'}, false}, // the NUL never comes
        {ByteWriter().Str("OrvexRaw").U32(3).bytes, true},
        {ByteWriter().Str("OrvexArchive").bytes, true},
        {ByteWriter().Str("orvexfs").bytes, false},
        {endless, false},
    };
    for (Case& c : cases)
    {
        // Only the signature has to be valid: "OrvexRaw" with nothing but a version after it still
        // counts as an archive, while lower-case letters do not match.
        BytesAccessor in(c.bytes);
        EXPECT_EQ(IsArchiveStorage(in.file), c.expected) << c.bytes.size();
    }
}

TEST(ArchiveStorageFormat, DirectoryRoundTripsThroughTheWritersAndRefusesHugeCounts)
{
    ArchiveBlocksInfo blocks;
    // The order is uncompressed size, compressed size, flags. The second block combines a
    // compression kind with the streamed bit in one field.
    blocks.blocks.push_back({131072, 40000, uint16_t(kCompressionLz4)});
    blocks.blocks.push_back({5000, 5000, uint16_t(kCompressionLzma | uint32_t(kArchiveBlockStreamed))});
    ArchiveNodes nodes;
    ArchiveNode& a = nodes.push_back();
    a.offset = 0x100000000ull; // 64-bit offsets survive
    a.size = 77;
    a.flags = kArchiveNodeSerializedFile;
    a.path = "CAB-1234";
    ArchiveNode& b = nodes.push_back();
    b.path = "dir/file.resS";
    b.flags = kArchiveNodeDirectory;

    uint64_t expectedSize = GetBlocksInfoSize(blocks) + GetNodesSize(nodes);
    // Blocks take 16 bytes, a 4-byte count and 10 per block. Nodes take a 4-byte count and 21 each
    // plus the path: two 8-byte numbers, 4 bytes of flags and a terminator. The sum is 107.
    EXPECT_EQ(expectedSize, 20u + 20 + 4 + (8 + 21) + (13 + 21));
    std::vector<uint8_t> bytes;
    {
        // Write through an accessor on a memory entry, then copy the bytes out.
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFileOpenReadWrite, nullptr, 0, false);
        FileAccessor out;
        ASSERT_TRUE(out.Open(entry, kFileOpenReadWrite, 0));
        ASSERT_TRUE(WriteBlocksInfo(out, blocks));
        ASSERT_TRUE(WriteNodes(out, nodes));
        ASSERT_EQ(out.GetLength(), expectedSize);
        bytes.resize(size_t(expectedSize));
        uint64_t read = 0;
        // Reads from position 0 explicitly, since the writes left the accessor at the end of the
        // data.
        ASSERT_TRUE(out.ReadAt(0, expectedSize, bytes.data(), &read));
    }

    ArchiveStorageHeader header;
    ArchiveBlocksInfo readBlocks;
    ArchiveNodes readNodes;
    BytesAccessor in(bytes);
    ASSERT_EQ(ReadBlocksInfo(in.file, header, readBlocks), kArchiveReadOk);
    // Continues where ReadBlocksInfo stopped. Had that call consumed a wrong number of bytes, the
    // node count would be read from the wrong place.
    ASSERT_EQ(ReadNodes(in.file, header, readNodes), kArchiveReadOk);
    ASSERT_EQ(readBlocks.blocks.size(), 2u);
    EXPECT_EQ(readBlocks.blocks[1].flags, kCompressionLzma | uint32_t(kArchiveBlockStreamed));
    EXPECT_EQ(readBlocks.blocks[0].compressedSize, 40000u);
    ASSERT_EQ(readNodes.size(), 2u);
    EXPECT_EQ(readNodes[0].offset, 0x100000000ull);
    EXPECT_EQ(readNodes[1].path, "dir/file.resS");

    // Counts that the bytes left could never hold fail as truncated, before any allocation.
    std::vector<uint8_t> hugeBlocks = ByteWriter().Zeros(16).U32(0xFFFFFFFF).Zeros(30).bytes;
    BytesAccessor blocksIn(hugeBlocks);
    EXPECT_EQ(ReadBlocksInfo(blocksIn.file, header, readBlocks), kArchiveReadTruncated);
    std::vector<uint8_t> hugeNodes = ByteWriter().U32(0x7FFFFFFF).Zeros(60).bytes;
    BytesAccessor nodesIn(hugeNodes);
    EXPECT_EQ(ReadNodes(nodesIn.file, header, readNodes), kArchiveReadTruncated);
    // The signature in the header selects the node layout. The web one leads to the legacy layout,
    // which needs the same check on the count.
    header.m_Signature = kArchiveSignatureWeb;
    BytesAccessor legacyIn(hugeNodes);
    EXPECT_EQ(ReadNodes(legacyIn.file, header, readNodes), kArchiveReadTruncated);
    // For this signature the function refuses at once with invalid, whatever the bytes hold.
    header.m_Signature = kArchiveSignatureArchive;
    BytesAccessor olderIn(hugeNodes);
    EXPECT_EQ(ReadNodes(olderIn.file, header, readNodes), kArchiveReadInvalid);
}

TEST(ArchiveStorageFormat, LegacyHeaderBecomesOneStreamedBlock)
{
    // Version 4+: hash and checksum present; version 3: total size and reserved word.
    auto legacy = [](const char* signature, uint32_t version, uint32_t first, uint32_t second) {
        ByteWriter w;
        w.Str(signature).U32(version).Str("5.x.x").Str("5.3.2f1");
        if (version >= 4)
            w.Zeros(20);
        // The second word, 112, is the header size. The last two are the pair counts; second is
        // the number of size pairs that follow.
        w.U32(0).U32(112).U32(first).U32(second);
        // Filler pairs come before the real one. Writing the condition as i + 1 < second keeps a
        // count of 0 from wrapping around, so no pair is written then.
        for (uint32_t i = 0; i + 1 < second; ++i)
            w.U32(1).U32(2);
        if (second)
            w.U32(1000).U32(5000);
        // The total size exists from version 2 on and the reserved word from version 3 on, so the
        // header's length depends on the version.
        if (version >= 2)
            w.U32(77777);
        if (version >= 3)
            w.U32(0);
        return w.bytes;
    };
    for (uint32_t version : {1u, 3u, 4u})
    {
        std::vector<uint8_t> bytes = legacy("OrvexWeb", version, 1, 2);
        BytesAccessor in(bytes);
        ArchiveStorageHeader header;
        ArchiveBlocksInfo blocks;
        ASSERT_EQ(ReadSignature(in.file, header), kArchiveReadOk);
        EXPECT_EQ(header.m_Signature, "OrvexWeb");
        ASSERT_EQ(ReadLegacyHeader(in.file, header, blocks), kArchiveReadOk) << version;
        // Ending exactly at the last byte proves that the optional fields of this version were all
        // consumed and no others.
        EXPECT_EQ(in.file.GetPosition(), bytes.size());
        ASSERT_EQ(blocks.blocks.size(), 1u);
        // Two pairs are stored, (1, 2) and (1000, 5000), and the block takes its sizes from the
        // last one.
        EXPECT_EQ(blocks.blocks[0].compressedSize, 1000u);
        EXPECT_EQ(blocks.blocks[0].uncompressedSize, 5000u);
        EXPECT_EQ(blocks.blocks[0].flags, kCompressionLzma | uint32_t(kArchiveBlockStreamed));
        EXPECT_EQ(header.m_Flags, 0u);
        // The data offset is the header size stored in the file, not the bytes parsed: for version
        // 1 those come to just 59.
        EXPECT_EQ(GetDataOffset(header), 112u);
        EXPECT_EQ(header.m_TotalSize, version >= 2 ? 77777u : 0u);
    }
    // With both counts at 0 there is no size pair to take from, yet one block is still made, with
    // size 0. The raw signature leaves out the compression kind.
    std::vector<uint8_t> raw = legacy("OrvexRaw", 3, 0, 0);
    BytesAccessor rawIn(raw);
    ArchiveStorageHeader header;
    ArchiveBlocksInfo blocks;
    ASSERT_EQ(ReadSignature(rawIn.file, header), kArchiveReadOk);
    ASSERT_EQ(ReadLegacyHeader(rawIn.file, header, blocks), kArchiveReadOk);
    EXPECT_EQ(blocks.blocks[0].flags, kArchiveBlockStreamed);
    EXPECT_EQ(blocks.blocks[0].compressedSize, 0u);

    // The first count, 3, exceeds the second, 2, a combination the reader reports as truncated.
    std::vector<uint8_t> crossed = legacy("OrvexWeb", 3, 3, 2);
    BytesAccessor crossedIn(crossed);
    ReadSignature(crossedIn.file, header);
    EXPECT_EQ(ReadLegacyHeader(crossedIn.file, header, blocks), kArchiveReadTruncated);

    // Claims 4294967295 size pairs and ends right there, so the count must be checked against the
    // remaining bytes.
    std::vector<uint8_t> huge = ByteWriter().Str("OrvexWeb").U32(3).Str("a").Str("b").U32(0).U32(9).U32(0).U32(0xFFFFFFFF).bytes;
    BytesAccessor hugeIn(huge);
    ReadSignature(hugeIn.file, header);
    EXPECT_EQ(ReadLegacyHeader(hugeIn.file, header, blocks), kArchiveReadTruncated);
}

TEST(ArchiveStorageFormat, LegacyNodeFlagsFollowTheExtension)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    };
    // No extension, ".assets" and ".sharedAssets" give 4, anything else here gives 0. Case
    // matters, and a dot in a folder name such as "dir.v" does not start an extension.
    const Case cases[] = {{"CAB-abc", 4},       {"level0.assets", 4},  {"shared.sharedAssets", 4},
                          {"a.resource", 0},     {"a.ASSETS", 0},       {"dir.v/name", 4},
                          {"dir/x.sharedassets", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetLegacyNodeFlags(c.path), c.flags) << c.path;

    // A count, then name, offset and size for each node. The flags are not in the data and come
    // from the names: "mainData" has no extension, "x.dll" has a different one.
    std::vector<uint8_t> bytes = ByteWriter().U32(2).Str("mainData").U32(10).U32(20).Str("x.dll").U32(30).U32(5).bytes;
    BytesAccessor in(bytes);
    ArchiveNodes nodes;
    ASSERT_EQ(ReadLegacyNodes(in.file, nodes), kArchiveReadOk);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].flags, 4u);
    EXPECT_EQ(nodes[1].offset, 30u);
    EXPECT_EQ(nodes[1].flags, 0u);
}

TEST(ArchiveStorageFormat, OlderLayoutDirectory)
{
    auto older = [](uint32_t version, uint64_t secondUncompressed) {
        ByteWriter w;
        // The number after the signature, 40, is where the header starts. The 21 bytes written so
        // far are padded with 19 zeros to reach it.
        w.Str("OrvexArchive").U64(40);
        w.Zeros(40 - w.Size());
        // at H = 40
        w.U32(version).Str("5.x.x").Str("5.3.2f1").Zeros(16).U32(0).U32(0);
        // Measured from the header start, and the field itself still has to be written, hence the
        // extra 4: 42 bytes so far make the directory begin at 46.
        uint32_t directory = uint32_t(w.Size() - 40 + 4);
        w.U32(directory);
        // at H + D
        w.U32(500).U32(1).U64(0).U64(300).U32(4).Str("level0");
        // Two blocks are described by three running offsets, 0, 200 and the parameter, so a
        // block's size is the difference of two neighbours.
        w.U32(2).U64(0).U64(200).U64(secondUncompressed);
        // The compressed side works the same way with 0, 120 and 220, where the last entry merely
        // marks the end. That gives 120 bytes of LZMA and 100 stored.
        w.U64(0).U32(kCompressionLzma).U32(1);
        w.U64(120).U32(kCompressionNone).U32(0);
        w.U64(220).U32(0).U32(0);
        return w.bytes;
    };
    std::vector<uint8_t> bytes = older(5, 300);
    BytesAccessor in(bytes);
    ArchiveStorageHeader header;
    ArchiveBlocksInfo blocks;
    ArchiveNodes nodes;
    ASSERT_EQ(ReadSignature(in.file, header), kArchiveReadOk);
    ASSERT_EQ(ReadOlderDirectory(in.file, header, blocks, nodes), kArchiveReadOk);
    EXPECT_EQ(header.m_Flags, kArchiveNodesInDirectory);
    // Taken from the first number of the directory, 500.
    EXPECT_EQ(GetDataOffset(header), 500u);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].path, "level0");
    ASSERT_EQ(blocks.blocks.size(), 2u);
    EXPECT_EQ(blocks.blocks[0].uncompressedSize, 200u);
    EXPECT_EQ(blocks.blocks[0].compressedSize, 120u);
    EXPECT_EQ(blocks.blocks[0].flags, kCompressionLzma | uint32_t(kArchiveBlockStreamed));
    // 300 - 200 = 100, equal to the compressed size 220 - 120, as it must be for a stored block.
    EXPECT_EQ(blocks.blocks[1].uncompressedSize, 100u);
    EXPECT_EQ(blocks.blocks[1].compressedSize, 100u);
    EXPECT_EQ(blocks.blocks[1].flags, 0u);

    // Only the version differs from the good bytes, so the refusal can have no other cause.
    std::vector<uint8_t> wrongVersion = older(4, 300);
    BytesAccessor wrongIn(wrongVersion);
    ReadSignature(wrongIn.file, header);
    EXPECT_EQ(ReadOlderDirectory(wrongIn.file, header, blocks, nodes), kArchiveReadInvalid);
    // Offsets that run backwards would make a block of nearly 2^64 bytes.
    std::vector<uint8_t> backwards = older(5, 100);
    BytesAccessor backIn(backwards);
    ReadSignature(backIn.file, header);
    EXPECT_EQ(ReadOlderDirectory(backIn.file, header, blocks, nodes), kArchiveReadInvalid);
}
