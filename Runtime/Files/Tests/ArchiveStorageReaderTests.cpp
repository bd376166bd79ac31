/*
 * Builds archives byte by byte in memory and checks that the reader returns the stream they were
 * made from, or refuses them when damaged. Except for the legacy web layout, which is assembled by
 * hand, block and node lists go through MakeArchive into one byte vector, OpenReader opens it, and
 * what ReadAll returns is compared with the joined raw data, so positions are offsets into the
 * uncompressed stream. Threaded tests share one reader. The tests that damage an archive patch
 * bytes at offsets worked out from the layout MakeArchive writes, so a change there must be
 * carried into them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/Tests/CompressionTestSupport.h"

using namespace archivetest;
using namespace codectest;

namespace
{
struct BlockSpec
{
    Bytes data;
    // A kCompression value; MakeArchive ORs it with the streamed bit into the block's 16-bit
    // flags.
    uint32_t kind;
    bool streamed;
};

// A named range of the uncompressed stream, free to start and end in the middle of a block.
struct NodeSpec
{
    uint64_t offset, size;
    const char* path;
};

// Both LZ4 kinds share one encoder because they differ in effort, not in format. A kind not named
// here is stored as it is, so its two sizes are equal.
Bytes EncodeBlock(const BlockSpec& b)
{
    if (b.kind == kCompressionLzma)
        return LzmaEncode(b.data);
    if (b.kind == kCompressionLz4 || b.kind == kCompressionLz4HC)
        return Lz4Encode(b.data);
    return b.data;
}

/// A current-layout archive; directoryKind 0 or 2, optionally at the end of the file.
Bytes MakeArchive(const std::vector<BlockSpec>& blocks, const std::vector<NodeSpec>& nodes, uint32_t directoryKind,
                  bool atEnd)
{
    ByteWriter data, directory;
    directory.Zeros(16).U32(uint32_t(blocks.size()));
    for (const BlockSpec& b : blocks)
    {
        Bytes encoded = EncodeBlock(b);
        // Raw size, encoded size, then 16-bit flags: 10 bytes per block.
        directory.U32(uint32_t(b.data.size())).U32(uint32_t(encoded.size()));
        directory.U16(uint16_t(b.kind | (b.streamed ? uint32_t(kArchiveBlockStreamed) : 0u)));
        data.Raw(encoded);
    }
    directory.U32(uint32_t(nodes.size()));
    for (const NodeSpec& n : nodes)
        directory.U64(n.offset).U64(n.size).U32(4).Str(n.path);
    Bytes storedDirectory = directoryKind == kCompressionLz4 ? Lz4Encode(directory.bytes) : directory.bytes;

    const uint32_t flags = directoryKind | kArchiveNodesInDirectory | (atEnd ? uint32_t(kArchiveDirectoryAtEnd) : 0u);
    ByteWriter header;
    header.Str("OrvexFS").U32(6).Str("5.x.x").Str("5.3.2f1");
    // The total counts its own 8 bytes and the 12 of the three fields behind it, neither of which
    // is written yet: 26 + 8 + 12 = 46 bytes of header, then directory and data.
    uint64_t total = header.Size() + 8 + 12 + storedDirectory.size() + data.Size();
    header.U64(total).U32(uint32_t(storedDirectory.size())).U32(uint32_t(directory.Size())).U32(flags);
    if (atEnd)
        header.Raw(data.bytes).Raw(storedDirectory);
    else
        header.Raw(storedDirectory).Raw(data.bytes);
    return header.bytes;
}

/// An opened reader over bytes that outlive it.
struct OpenReader
{
    explicit OpenReader(Bytes& bytes) : reader(ORVEX_NEW(ArchiveStorageReader, kMemFile)())
    {
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, bytes.data(), bytes.size(), false);
        result = reader->Open(entry);
    }
    ~OpenReader() { reader->Release(kMemFile); }
    // Returns just the bytes the reader reports, so a short read shows up as a smaller vector; ok
    // carries the reader's verdict separately.
    Bytes ReadAll(uint64_t position, uint64_t length, bool* ok = nullptr)
    {
        Bytes out(static_cast<size_t>(length), 0);
        uint64_t read = 0;
        bool r = reader->Read(position, length, out.data(), &read);
        if (ok)
            *ok = r;
        out.resize(size_t(read));
        return out;
    }
    ArchiveStorageReader* reader;
    int result;
};

// The uncompressed stream the archive stands for. A block starts at the sum of the raw sizes
// before it.
Bytes Concat(const std::vector<BlockSpec>& blocks)
{
    Bytes all;
    for (const BlockSpec& b : blocks)
        all.insert(all.end(), b.data.begin(), b.data.end());
    return all;
}

// 424000 bytes in all, with blocks starting at 0, 70000, 73000, 123000 and 423000. Tests repeat
// these starts as literal numbers, so a size changed here must change there too.
std::vector<BlockSpec> MixedBlocks()
{
    return {{Patterned(70000, 1), kCompressionLz4, false},
            {Noise(3000, 2), kCompressionNone, false},
            {Patterned(50000, 3), kCompressionLzma, false},
            {Patterned(300000, 4), kCompressionLzma, true}, // three windows
            {Noise(1000, 5), kCompressionLz4HC, false}};    // incompressible: stored size = raw size
}
}

TEST(ArchiveStorageReader, ReadsTheStreamThroughEveryBlockKindAndLayout)
{
    std::vector<BlockSpec> blocks = MixedBlocks();
    Bytes expected = Concat(blocks);
    struct Layout
    {
        uint32_t directoryKind;
        bool atEnd;
    };
    for (Layout layout : {Layout{0, false}, Layout{kCompressionLz4, false}, Layout{kCompressionLz4, true}})
    {
        // Node b covers 69990 to 73010: 10 bytes of the first block, all 3000 of the second and 10
        // of the third.
        Bytes bytes = MakeArchive(blocks, {{0, 100, "a"}, {69990, 3020, "b"}}, layout.directoryKind, layout.atEnd);
        OpenReader open(bytes);
        ASSERT_EQ(open.result, kArchiveReadOk) << layout.directoryKind << layout.atEnd;
        ASSERT_TRUE(open.reader->AreNodesLoaded());
        ASSERT_EQ(open.reader->GetNodes().size(), 2u);
        EXPECT_TRUE(open.reader->HasStreamedCompressedBlocks());
        EXPECT_EQ(open.reader->GetUncompressedSize(), expected.size());
        EXPECT_EQ(open.ReadAll(0, expected.size()), expected);

        // Spanning three blocks, inside the streamed block out of order, at and past the end.
        const uint64_t across = 69000;
        // Bytes 69000 to 129000: the last 1000 of the first block, the next two whole, and 6000 of
        // the streamed one.
        Bytes span = open.ReadAll(across, 60000);
        EXPECT_TRUE(std::equal(span.begin(), span.end(), expected.begin() + across));
        const uint64_t streamStart = 70000 + 3000 + 50000;
        // The first read starts far into the block, the second goes back to its beginning, and the
        // third straddles offset 131072 with 5 bytes before it and 8995 after.
        for (uint64_t at : {streamStart + 250000, streamStart + 10, streamStart + 131072 - 5})
        {
            Bytes piece = open.ReadAll(at, 9000);
            ASSERT_EQ(piece.size(), 9000u);
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.begin() + at)) << at;
        }
        bool ok = true;
        // Ten bytes remain, so asking for 100 gives 10 and success. Starting exactly at the end is
        // a failure instead, while a read of no bytes succeeds.
        EXPECT_TRUE(open.ReadAll(expected.size() - 10, 100, &ok).size() == 10 && ok);
        open.ReadAll(expected.size(), 1, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(open.ReadAll(5, 0, &ok).empty());
        EXPECT_TRUE(ok);
    }
}

TEST(ArchiveStorageReader, ArchiveReadFileIsClippedToItsNode)
{
    std::vector<BlockSpec> blocks = MixedBlocks();
    Bytes expected = Concat(blocks);
    Bytes bytes = MakeArchive(blocks, {{69990, 3020, "b"}}, 0, false);
    OpenReader open(bytes);
    ASSERT_EQ(open.result, kArchiveReadOk);
    // Positions in the file count from the node's start, so file position 3000 is stream position
    // 72990.
    ArchiveReadFile* file = ORVEX_NEW(ArchiveReadFile, kMemFile)(open.reader, open.reader->GetNodes()[0]);
    EXPECT_EQ(file->GetLength(), 3020u);
    Bytes out(5000);
    uint64_t read = 0;
    // The node has 20 bytes left here, so the read is cut although the stream goes on. They
    // straddle the block boundary at 73000, 10 on each side.
    ASSERT_TRUE(file->ReadAt(3000, 5000, out.data(), &read));
    EXPECT_EQ(read, 20u);
    EXPECT_EQ(0, std::memcmp(out.data(), expected.data() + 69990 + 3000, 20));
    EXPECT_EQ(file->GetPosition(), 3020u);
    EXPECT_FALSE(file->ReadAt(3021, 1, out.data(), &read));
    EXPECT_FALSE(file->Seek(0, kSeekEnd)); // the target equals the size
    EXPECT_TRUE(file->Seek(3019, kSeekBegin));
    EXPECT_FALSE(file->Seek(3020, kSeekBegin));
    // The distance counts back from the end: 1 gives position 3019, the last byte, so the next
    // read returns 1 byte.
    ASSERT_TRUE(file->Seek(1, kSeekEnd));
    ASSERT_TRUE(file->Read(10, out.data(), &read));
    EXPECT_EQ(read, 1u);
    EXPECT_FALSE(file->Write(1, out.data(), &read));
    ORVEX_DELETE(file, kMemFile); // gives its reference back
}

TEST(ArchiveStorageReader, HostileDirectoriesAndBlocksFailCleanly)
{
    std::vector<BlockSpec> blocks = {{Patterned(5000, 1), kCompressionLz4, false}};
    Bytes good = MakeArchive(blocks, {{0, 10, "a"}}, 0, false);
    Bytes lzma = MakeArchive({{Patterned(5000, 1), kCompressionLzma, false}}, {{0, 10, "a"}}, 0, false);
    // Signature 8, version 4, the two strings 6 and 8, total size 8, then stored size, raw size
    // and flags at 4 each: 46 bytes.
    const size_t headerSize = 8 + 4 + 6 + 8 + 8 + 12;
    // The first block's entry follows the count: raw size at countAt + 4, encoded size at countAt
    // + 8, flags at countAt + 12.
    const size_t countAt = headerSize + 16;
    // High byte first, to match ByteWriter.
    auto patch32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    // The total is 8 bytes wide. Clearing its low half at totalAt + 4 makes it 0, since the high
    // half of so small a total is 0 already.
    const size_t totalAt = headerSize - 20;
    // open is the expected result of Open; readFails counts only when that is kArchiveReadOk, as
    // no read is tried otherwise.
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> patch;
        int open;
        bool readFails;
        const Bytes* base = nullptr; // else good
    };
    const Case cases[] = {
        {"block count 2^32-1", [&](Bytes& b) { patch32(b, countAt, 0xFFFFFFFF); }, kArchiveReadTruncated, false},
        {"directory kind 9", [&](Bytes& b) { b[headerSize - 1] = 9; }, kArchiveReadInvalid, false},
        {"LZ4 directory larger than the file",
         [&](Bytes& b) {
             // The directory in good is uncompressed, so the OR sets its kind and keeps the other
             // flag bits. The stored and raw sizes then both claim far more than the file holds.
             b[headerSize - 1] |= kCompressionLz4;
             patch32(b, headerSize - 12, 0x7FFFFFF0);
             patch32(b, headerSize - 8, 0x7FFFFFF0);
         },
         kArchiveReadTruncated, false},
        {"block of kind 7", [&](Bytes& b) { b[countAt + 4 + 9] = 7; }, kArchiveReadOk, true},
        {"LZ4 block claiming 4 GiB", [&](Bytes& b) { patch32(b, countAt + 4, 0xFFFFFFF0); }, kArchiveReadOk, true},
        {"block past the recorded total size", [&](Bytes& b) { patch32(b, countAt + 8, 0x10000000); },
         kArchiveReadInvalid, false},
        {"block past the file, no total size recorded",
         [&](Bytes& b) {
             // The same oversized block as in the case above, but without a total to compare with,
             // Open accepts it and the read has to fail.
             patch32(b, countAt + 8, 0x10000000);
             patch32(b, totalAt + 4, 0);
         },
         kArchiveReadOk, true},
        {"whole LZMA block claiming more than its bytes decode into",
         [&](Bytes& b) { patch32(b, countAt + 4, 0x0FFFFFF0); }, kArchiveReadOk, true, &lzma},
        {"whole LZMA block claiming 4 GiB", [&](Bytes& b) { patch32(b, countAt + 4, 0xFFFFFFF0); }, kArchiveReadOk,
         true, &lzma},
    };
    for (const Case& c : cases)
    {
        // Each case damages its own copy, so the base archives stay intact for the next one.
        Bytes bytes = c.base ? *c.base : good;
        c.patch(bytes);
        OpenReader open(bytes);
        EXPECT_EQ(open.result, c.open) << c.what;
        if (open.result == kArchiveReadOk)
        {
            bool ok = true;
            open.ReadAll(0, 100, &ok);
            EXPECT_EQ(!ok, c.readFails) << c.what;
            // Refused before the claim sized a buffer, not after a decode into one.
            if (c.base == &lzma)
            {
                EXPECT_EQ(open.reader->GetWholeBlockDecodeCount(), 0u) << c.what;
            }
        }
    }
    // 60 bytes hold the 46-byte header and 14 bytes of directory, ending before the block count at
    // 62.
    Bytes truncated(good.begin(), good.begin() + 60);
    OpenReader cut(truncated);
    EXPECT_EQ(cut.result, kArchiveReadTruncated);
}

TEST(ArchiveStorageReader, ThreadsReadingOneLzmaBlockDecodeItOnce)
{
    std::vector<BlockSpec> blocks = {{Patterned(1 << 20, 8), kCompressionLzma, false}};
    Bytes bytes = MakeArchive(blocks, {}, 0, false);
    OpenReader open(bytes);
    ASSERT_EQ(open.result, kArchiveReadOk);
    std::vector<std::thread> threads;
    // int rather than bool: vector<bool> packs its elements into shared words, so threads setting
    // different elements would race.
    std::vector<int> intact(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            Bytes out(blocks[0].data.size());
            uint64_t read = 0;
            intact[t] = open.reader->Read(0, out.size(), out.data(), &read) && out == blocks[0].data;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(intact, std::vector<int>(4, 1));
    EXPECT_EQ(open.reader->GetWholeBlockDecodeCount(), 1u);
}

TEST(ArchiveStorageReader, WholeLz4BlocksReadStraightOrCachedGiveTheSameBytes)
{
    // Two LZ4 blocks; the second is read in part first, so its whole read finds it cached.
    std::vector<BlockSpec> blocks = {{Patterned(70000, 1), kCompressionLz4, false},
                                     {Patterned(60000, 2), kCompressionLz4HC, false}};
    Bytes bytes = MakeArchive(blocks, {}, 0, false);
    OpenReader open(bytes);
    ASSERT_EQ(open.result, kArchiveReadOk);
    // A partial read, from 100 bytes into the second block, which starts at 70000.
    EXPECT_EQ(open.ReadAll(70000 + 100, 50), Bytes(blocks[1].data.begin() + 100, blocks[1].data.begin() + 150));
    EXPECT_EQ(open.ReadAll(70000, 60000), blocks[1].data);
    EXPECT_EQ(open.ReadAll(0, 70000), blocks[0].data);
    EXPECT_EQ(open.ReadAll(0, 130000), Concat(blocks));

    // Threads reading whole blocks at once: one decodes straight in, the others go
    // through the cache; every copy is intact.
    std::vector<std::thread> threads;
    std::vector<int> intact(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                // Even and odd threads start on different blocks and swap every round, so both
                // blocks stay in demand.
                const BlockSpec& block = blocks[size_t(round + t) % 2];
                Bytes out(block.data.size());
                uint64_t read = 0;
                const uint64_t at = &block == &blocks[0] ? 0 : 70000;
                if (!open.reader->Read(at, out.size(), out.data(), &read) || out != block.data)
                    return;
            }
            // Reached only when all 20 rounds matched; a failed round returns early and leaves 0.
            intact[size_t(t)] = 1;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(intact, std::vector<int>(4, 1));
}

TEST(ArchiveStorageReader, CorruptLz4BlockIsRefusedWholeAndInPart)
{
    BlockSpec block{Patterned(70000, 1), kCompressionLz4, false};
    Bytes bytes = MakeArchive({block}, {}, 0, false);
    // The data area ends the file: runs of 0xFF there make literal lengths that overrun it.
    const size_t encoded = Lz4Encode(block.data).size();
    // The block's first encoded byte is kept and the rest overwritten. Header and directory lie
    // before the data, so Open still succeeds and the damage shows only when reading.
    std::fill(bytes.end() - ptrdiff_t(encoded) + 1, bytes.end(), uint8_t(0xFF));
    OpenReader open(bytes);
    ASSERT_EQ(open.result, kArchiveReadOk);
    for (uint64_t length : {uint64_t(70000), uint64_t(100)})
    {
        bool ok = true;
        EXPECT_TRUE(open.ReadAll(0, length, &ok).empty()) << length;
        EXPECT_FALSE(ok) << length;
    }
}

TEST(ArchiveStorageReader, LegacyWebBundleCollectsItsNodesFromTheStream)
{
    // The stream: the legacy node list, then the node bytes.
    Bytes payload = Patterned(40000, 6);
    ByteWriter stream;
    stream.U32(1).Str("CAB-legacy").U32(0).U32(uint32_t(payload.size()));
    const uint32_t nodeOffset = uint32_t(stream.Size());
    // The node's offset field sits behind the 4-byte count and the 11 bytes of path, at 15. It is
    // filled in afterwards because its value is the length of the finished list, 23.
    for (int i = 0; i < 4; ++i)
        stream.bytes[4 + 11 + i] = uint8_t(nodeOffset >> (24 - 8 * i));
    stream.Raw(payload);
    Bytes packed = LzmaEncode(stream.bytes);
    // 5 property bytes, the 8-byte size of the old LZMA file header, the raw stream.
    Bytes lzmaFile(packed.begin(), packed.begin() + 5);
    ByteWriter size;
    size.U64(stream.Size());
    // ByteWriter puts the high byte first, while the LZMA file header stores its size low byte
    // first.
    std::reverse(size.bytes.begin(), size.bytes.end());
    lzmaFile.insert(lzmaFile.end(), size.bytes.begin(), size.bytes.end());
    lzmaFile.insert(lzmaFile.end(), packed.begin() + 5, packed.end());

    ByteWriter w;
    w.Str("OrvexWeb").U32(3).Str("5.x.x").Str("5.3.2f1");
    const size_t headerSizeAt = w.Size() + 4;
    w.U32(0).U32(0).U32(1).U32(1).U32(uint32_t(lzmaFile.size())).U32(uint32_t(stream.Size())).U32(0).U32(0);
    const uint32_t dataOffset = uint32_t(w.Size());
    // The data offset is known only once the header is complete: 27 bytes up to the end of the
    // strings plus eight 4-byte fields give 59.
    for (int i = 0; i < 4; ++i)
        w.bytes[headerSizeAt + i] = uint8_t(dataOffset >> (24 - 8 * i));
    w.Raw(lzmaFile);

    OpenReader open(w.bytes);
    ASSERT_EQ(open.result, kArchiveReadOk);
    EXPECT_FALSE(open.reader->AreNodesLoaded());
    // The 8 size bytes are not part of the block as the reader records it; the 5 property bytes
    // are.
    EXPECT_EQ(open.reader->GetBlocksInfo().blocks[0].compressedSize, lzmaFile.size() - 8);
    // Small first reads: the collector gathers them until the list parses.
    Bytes head = open.ReadAll(0, 6);
    // Six bytes reach only the count and two letters of the path.
    EXPECT_FALSE(open.reader->AreNodesLoaded());
    // Goes on where the first read stopped; bytes 6 to 36 take in the end of the list at 23.
    Bytes more = open.ReadAll(6, 30);
    ASSERT_TRUE(open.reader->AreNodesLoaded());
    ASSERT_EQ(open.reader->GetNodes().size(), 1u);
    const ArchiveNode& node = open.reader->GetNodes()[0];
    EXPECT_EQ(node.path, "CAB-legacy");
    EXPECT_EQ(node.flags, kArchiveNodeSerializedFile);
    EXPECT_EQ(open.ReadAll(node.offset, node.size), payload);
}
