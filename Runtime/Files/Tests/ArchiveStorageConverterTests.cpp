/*
 * Feeds archives piece by piece to ArchiveStorageConverter, as a download would, and checks the
 * archive it writes. Write hands over bytes; once the header and directory are there the converter
 * calls the listener, which names the output, and Finish completes the file and reports a CRC.
 * Convert runs this cycle and records what happened, unthreaded or with a worker thread. Input
 * blocks that already suit the wanted output are copied as they are, others are decoded and
 * written anew, and the tests tell the two apart by IsCopying, the CRC and the output bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/Tests/CompressionTestSupport.h"
#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace archivetest;
using namespace codectest;
using namespace filetest;

namespace
{
struct Listener : IArchiveStorageConverterListener
{
    std::string path;
    // Compression wanted for the output. Whether it fits the input's blocks decides between
    // copying and decoding.
    uint32_t kind = kCompressionLz4;
    bool acceptOpen = true;
    // Atomic because in threaded runs the worker calls back while the test's thread polls opened.
    std::atomic<int> opened{0}, nodesRead{0};

    bool OnReaderOpened(ArchiveStorageConverter& converter) override
    {
        ++opened;
        // The output has to be set during this callback. Returning false, by choice or because
        // SetOutput failed, ends the conversion.
        return acceptOpen && converter.SetOutput(path.c_str(), kind, 131072);
    }
    bool OnNodesRead(ArchiveStorageConverter& converter) override
    {
        ++nodesRead;
        // By the time of this call the directory has been parsed, so the nodes must be available.
        return converter.GetNodes() != nullptr;
    }
};

struct Conversion
{
    std::vector<int> results; ///< one per Write
    bool finished = false;
    // Starts at 1 so that an expected CRC of 0 proves Finish stored a value.
    uint32_t crc = 1;
    bool copied = false;
};

/// openFirst (threaded): the rest is written only once the worker has opened the reader,
/// so that the producer really meets the ring's limit.
Conversion Convert(const Bytes& input, size_t piece, bool threaded, Listener& listener, bool openFirst = false)
{
    Conversion out;
    ArchiveStorageConverter converter(&listener, threaded);
    // The last piece is shorter when the size does not divide evenly. Writing goes on after a
    // failed call, so results also shows that a failure lasts.
    for (size_t at = 0; at < input.size(); at += piece)
    {
        out.results.push_back(converter.Write(input.data() + at, std::min(piece, input.size() - at)));
        // Waits after the first piece only. That piece must hold enough for the reader to open,
        // because nothing more is written until it does and the loop would not end otherwise.
        while (openFirst && at == 0 && listener.opened == 0)
            std::this_thread::yield();
    }
    // Asked before Finish, while the conversion is still in its running state.
    out.copied = converter.IsCopying();
    out.finished = converter.Finish(&out.crc);
    return out;
}

uint32_t Crc(const Bytes& bytes)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), bytes.data(), bytes.size()));
}

Bytes ReadNode(ArchiveStorageReader* reader, const ArchiveNode& node)
{
    // Reads through the reader's blocks, so the bytes returned are the node's uncompressed
    // content.
    ArchiveReadFile file(reader, node);
    Bytes out(size_t(node.size));
    uint64_t read = 0;
    file.ReadAt(0, node.size, out.data(), &read);
    // The result of ReadAt is not looked at; a failed or short read makes the returned bytes
    // shorter, and the caller's comparison fails.
    out.resize(size_t(read));
    return out;
}

Bytes ReadFile(const std::string& path)
{
    std::string raw = ReadRaw(path);
    return Bytes(raw.begin(), raw.end());
}

/// An archive of our own writer in LZ4 chunks (stored where they do not shrink).
Bytes WriteLz4Archive(const std::string& path, const Bytes& stream, bool directoryAfterHeader,
                      uint32_t chunkSize = 65536)
{
    ArchiveStorageWriter writer;
    // The flag places the directory right after the header, where a converter can start early, or
    // at the end of the file, where it has to wait.
    EXPECT_TRUE(writer.Begin(path.c_str(), directoryAfterHeader, false));
    EXPECT_TRUE(writer.BeginBlock(kCompressionLz4, 5, chunkSize));
    EXPECT_TRUE(writer.Write(stream.data(), stream.size()));
    // Splits the stream at byte 1000 into two nodes, so the stream must be longer than that.
    EXPECT_TRUE(writer.AddNode("CAB-first", 4, 0, 1000));
    EXPECT_TRUE(writer.AddNode("CAB-rest", 4, 1000, stream.size() - 1000));
    EXPECT_TRUE(writer.Finalize(nullptr));
    return ReadFile(path);
}

class ArchiveStorageConverterTest : public TempFolderTest
{
};
}

TEST_F(ArchiveStorageConverterTest, LegacyLzmaDownloadBecomesLz4ChunksInPieces)
{
    Bytes stream;
    const Bytes first = Patterned(200000, 11), second = Noise(70000, 12);
    // Also hands back the uncompressed stream, which the CRC and the block sizes are checked
    // against.
    const Bytes input = MakeLegacyWeb({{"CAB-main", first}, {"CAB-main.resS", second}}, &stream);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
        Listener listener;
        listener.path = Path(threaded ? "t.orvex3d" : "u.orvex3d");
        // An odd piece size keeps the pieces from lining up with the structures inside the input.
        Conversion c = Convert(input, 3001, threaded, listener);
        ASSERT_TRUE(c.finished);
        // LZMA data cannot pass unchanged into an LZ4 archive, so it has to be decoded.
        EXPECT_FALSE(c.copied);
        for (int r : c.results)
            EXPECT_NE(r, ArchiveStorageConverter::kFailed);
        EXPECT_EQ(listener.opened, 1);
        EXPECT_EQ(listener.nodesRead, 1);
        // When decoding, the CRC covers the uncompressed stream, not the bytes of either file.
        EXPECT_EQ(c.crc, Crc(stream));

        ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Open(listener.path.c_str()), kArchiveReadOk);
        EXPECT_EQ(reader->GetHeader().m_Flags, 0xC0u);
        const auto& blocks = reader->GetBlocksInfo().blocks;
        // The two files alone make 270000 bytes, so two full chunks of 131072 leave at least 7856
        // for a third.
        ASSERT_EQ(blocks.size(), 3u); // 131072 + 131072 + the rest of the stream
        EXPECT_EQ(blocks[0].flags, kCompressionLz4);
        EXPECT_EQ(blocks[2].uncompressedSize, stream.size() - 2 * 131072);
        ASSERT_EQ(reader->GetNodes().size(), 2u);
        // The legacy directory stores no flags for its nodes; this one is derived from the name,
        // which has no extension.
        EXPECT_EQ(reader->GetNodes()[0].flags, kArchiveNodeSerializedFile);
        EXPECT_EQ(ReadNode(reader, reader->GetNodes()[0]), first);
        EXPECT_EQ(ReadNode(reader, reader->GetNodes()[1]), second);
        reader->Release(kMemFile);
    }
}

TEST_F(ArchiveStorageConverterTest, Lz4DownloadIsCopiedByteForByte)
{
    const Bytes stream = Patterned(150000, 13);
    // With the directory after the header the converter knows the block layout early and can copy
    // blocks as they arrive.
    const Bytes input = WriteLz4Archive(Path("source.orvex3d"), stream, true);
    for (bool threaded : {false, true})
    {
        Listener listener;
        listener.path = Path("copy.orvex3d");
        Conversion c = Convert(input, 7777, threaded, listener);
        ASSERT_TRUE(c.finished);
        if (!threaded) // a worker may not have opened the reader yet when the writes end
        {
            EXPECT_TRUE(c.copied);
        }
        // No uncompressed stream is produced when copying, and the CRC reported is 0.
        EXPECT_EQ(c.crc, 0u);
        EXPECT_EQ(ReadFile(listener.path), input);
    }
    // Stored output wanted: the LZ4 blocks are decoded into one stored streamed block.
    Listener stored;
    stored.path = Path("stored.orvex3d");
    // The input's LZ4 blocks do not match this kind, which rules out copying.
    stored.kind = kCompressionNone;
    Conversion c = Convert(input, 4096, false, stored);
    ASSERT_TRUE(c.finished);
    EXPECT_FALSE(c.copied);
    EXPECT_EQ(c.crc, Crc(stream));
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Open(stored.path.c_str()), kArchiveReadOk);
    ASSERT_EQ(reader->GetBlocksInfo().blocks.size(), 1u);
    EXPECT_EQ(reader->GetBlocksInfo().blocks[0].flags, kArchiveBlockStreamed);
    // The second node starts 1000 bytes into the stream, so this also checks that offsets survive
    // the change of block layout.
    EXPECT_EQ(ReadNode(reader, reader->GetNodes()[1]), Bytes(stream.begin() + 1000, stream.end()));
    reader->Release(kMemFile);
}

TEST_F(ArchiveStorageConverterTest, DirectoryAtTheEndWaitsForTheWholeDownload)
{
    const Bytes stream = Noise(90000, 14);
    const Bytes input = WriteLz4Archive(Path("end.orvex3d"), stream, false);
    Listener listener;
    listener.path = Path("end-copy.orvex3d");
    ArchiveStorageConverter converter(&listener, false);
    // One byte short of the end, the directory is still incomplete. The converter must report that
    // it needs more, without opening the reader or showing progress.
    EXPECT_EQ(converter.Write(input.data(), input.size() - 1), ArchiveStorageConverter::kNeedsData);
    EXPECT_EQ(listener.opened, 0);
    EXPECT_EQ(converter.GetProgress(), 0.0f);
    // The last byte completes the directory, and this single call opens the reader and works
    // through everything that was held back.
    EXPECT_EQ(converter.Write(input.data() + input.size() - 1, 1), ArchiveStorageConverter::kAccepted);
    EXPECT_EQ(converter.GetArchiveSize(), input.size());
    EXPECT_EQ(converter.GetProgress(), 1.0f);
    EXPECT_GE(converter.GetOutputSizeEstimate(), input.size());
    uint32_t crc = 1;
    ASSERT_TRUE(converter.Finish(&crc));
    EXPECT_EQ(ReadFile(listener.path), input);
}

TEST_F(ArchiveStorageConverterTest, UnusableDownloadsFailInsteadOfWaiting)
{
    const Bytes stream = Patterned(20000, 15);
    // The total size is what locates a directory at the end. Its offset 26 is 8 + 4 + 6 + 8:
    // signature, version and two version strings, with their terminators.
    Bytes noTotal = WriteLz4Archive(Path("nototal.orvex3d"), stream, false);
    // Total size (u64 after "OrvexFS", the version and the two version strings) cleared.
    std::fill(noTotal.begin() + 26, noTotal.begin() + 34, 0);
    // A signature the format code knows, but with a directory layout the converter refuses.
    ByteWriter older;
    older.Str("OrvexArchive").U64(21).U32(5).Str("5.x.x").Str("5.3.2f1").Zeros(40);
    ByteWriter unknown;
    unknown.Str("NotAnArchive").Zeros(40);
    ByteWriter truncated;
    truncated.Raw(WriteLz4Archive(Path("cut.orvex3d"), stream, true));
    // The directory follows the header and stays whole, so the archive opens normally and the loss
    // shows only when Finish finds data missing.
    truncated.bytes.resize(truncated.Size() - 100);

    struct Case
    {
        const char* name;
        Bytes input;
        // True when an unthreaded Write already reports the failure, false when it takes Finish to
        // find it.
        bool failsWhileWriting;
    };
    const Case cases[] = {{"directory at the end, no total", noTotal, true},
                          {"older layout", older.bytes, true},
                          {"unknown signature", unknown.bytes, true},
                          {"cut short", truncated.bytes, false}};
    for (const Case& c : cases)
    {
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (threaded ? " threaded" : ""));
            Listener listener;
            listener.path = Path("out.orvex3d");
            Conversion result = Convert(c.input, 1000, threaded, listener);
            EXPECT_FALSE(result.finished);
            // With a worker the failure may come after the last Write was accepted, so there the
            // test relies on Finish alone.
            if (c.failsWhileWriting && !threaded)
            {
                EXPECT_EQ(result.results.back(), ArchiveStorageConverter::kFailed);
            }
        }
    }

    // A listener that refuses the archive fails the conversion at once.
    Listener refusing;
    refusing.acceptOpen = false;
    ArchiveStorageConverter converter(&refusing, false);
    const Bytes good = WriteLz4Archive(Path("good.orvex3d"), stream, true);
    EXPECT_EQ(converter.Write(good.data(), good.size()), ArchiveStorageConverter::kFailed);
    // A failed converter stays failed: later writes are refused and Finish reports it again.
    EXPECT_EQ(converter.Write(good.data(), 1), ArchiveStorageConverter::kFailed);
    EXPECT_FALSE(converter.Finish(nullptr));
}

TEST_F(ArchiveStorageConverterTest, ThreadedConversionOfLargeDownloadsNeverStalls)
{
    // More than the ring holds at once passes through: the producer waits for the worker
    // and goes on as blocks are released. One LZ4 block larger than the ring must not
    // leave the worker waiting for bytes the waiting producer cannot hand over.
    Bytes big = Noise(700000, 16);
    const Bytes soft = Patterned(400000, 17);
    // Together 1100000 bytes, the first part noise and the rest a pattern.
    big.insert(big.end(), soft.begin(), soft.end());
    struct Case
    {
        const char* name;
        // A size of 1 << 21 is 2097152, more than the whole stream, which therefore becomes a
        // single block. With 65536 it takes 17 chunks.
        uint32_t chunkSize;
        uint32_t kind;
        bool copied;
    };
    for (const Case& c : {Case{"many stored chunks copied", 65536, kCompressionLz4, true},
                          Case{"one large block decoded", 1 << 21, kCompressionNone, false}})
    {
        SCOPED_TRACE(c.name);
        const Bytes input = WriteLz4Archive(Path("big.orvex3d"), big, true, c.chunkSize);
        Listener listener;
        listener.path = Path("big-out.orvex3d");
        listener.kind = c.kind;
        // The first piece of 50000 bytes covers header and directory, so waiting for the reader to
        // open comes to an end.
        Conversion result = Convert(input, 50000, true, listener, true);
        ASSERT_TRUE(result.finished);
        ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Open(listener.path.c_str()), kArchiveReadOk);
        EXPECT_EQ(ReadNode(reader, reader->GetNodes()[1]), Bytes(big.begin() + 1000, big.end()));
        reader->Release(kMemFile);
        // A copied archive must equal its input byte for byte. The decoded one has other blocks,
        // so only its node content is compared.
        if (c.copied)
        {
            EXPECT_EQ(ReadFile(listener.path), input);
        }
    }
}
