/*
 * Builds one archive file out of a header, data blocks and a directory that lists the blocks and
 * nodes. Begin opens the output, BeginBlock or BeginStreamedBlock opens a block, Write feeds it,
 * AddNode names ranges of the uncompressed stream, and Finalize closes the last block and writes
 * the rest. Chunked data passes through a buffer and is compressed per chunk, while streamed data
 * goes straight to the output. Both paths update the same CRC, byte totals and block list, from
 * which Finalize derives the directory, the header and the length check. The header is written
 * last because its sizes are known only then.
 */
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace
{
// The format must hold exactly one %s, which receives the path.
void LogWriterError(const char* format, const EngineString& path)
{
    ErrorString(FormatString(format, path.c_str()).c_str());
}

// A short write counts as a failure, so callers need not compare lengths themselves. Zero bytes
// succeed without touching the file.
bool WriteAll(FileAccessor& file, const void* data, uint64_t length)
{
    if (length == 0)
        return true;
    uint64_t written = 0;
    return file.Write(length, data, &written) && written == length;
}
}

ArchiveStorageWriter::ArchiveStorageWriter()
    : m_Output(nullptr), m_DataBytesWritten(0), m_UncompressedBytes(0), m_Crc(CRC32Begin()), m_Level(kDefaultLevel),
      m_ChunkSize(0), m_Compressor(nullptr), m_StreamState(nullptr), m_ChunkBuffer(kMemDynamicArray),
      m_CompressionBuffer(kMemDynamicArray), m_CurrentBlock{0, 0, 0}, m_BlockOpen(false),
      m_DirectoryAfterHeader(false)
{
}

// Closing here does not finish the archive: without a successful Finalize the header is never
// written and the output stays incomplete.
ArchiveStorageWriter::~ArchiveStorageWriter()
{
    DropCompressor();
    if (m_Output)
    {
        m_Output->Close();
        ORVEX_DELETE(m_Output, kMemFile);
    }
}

void ArchiveStorageWriter::DropCompressor()
{
    // The stream state has to go first, since only the compressor that created it can destroy it.
    if (m_Compressor && m_StreamState)
        m_Compressor->DestroyStream(m_StreamState);
    m_StreamState = nullptr;
    ORVEX_DELETE(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

EngineString ArchiveStorageWriter::TemporaryPath() const
{
    return m_Path + ".tmp";
}

// GetHeaderSize works from m_Header, so the flags and signature must be settled before this call.
// Finalize writes the real header into the same space and counts the same size in its length
// check.
bool ArchiveStorageWriter::ReserveHeader(const char* path)
{
    // The data follows the space the header takes; the header itself is written last.
    if (!m_Output->SetLength(GetHeaderSize(m_Header)) || !m_Output->Seek(0, kSeekEnd))
    {
        LogWriterError("Unable to reserve header in the archive file: '%s'", EngineString(path));
        return false;
    }
    return true;
}

// Drops whatever an earlier, unfinished archive left behind and starts the totals, lists and CRC
// afresh, so one writer can be used for several archives in turn. The compressor is left alone;
// BeginBlock decides whether it can be reused.
bool ArchiveStorageWriter::Begin(const char* path, bool directoryAfterHeader, bool webSignature)
{
    if (m_Output)
    {
        m_Output->Close();
        ORVEX_DELETE(m_Output, kMemFile);
        m_Output = nullptr;
    }
    m_Path = path ? path : "";
    m_NodeNames.clear();
    m_Blocks = ArchiveBlocksInfo();
    m_Nodes.clear();
    m_DataBytesWritten = 0;
    m_UncompressedBytes = 0;
    m_ChunkBuffer.clear();
    m_BlockOpen = false;
    m_DirectoryAfterHeader = directoryAfterHeader;
    m_Header = ArchiveStorageHeader();
    m_Header.m_Flags = directoryAfterHeader ? 0 : uint32_t(kArchiveDirectoryAtEnd);
    if (webSignature)
        SetWebSignature(m_Header);
    m_Crc = CRC32Begin();

    // With the directory after the header the data goes to a side file first: the
    // directory's size is known only once every block is written.
    EngineString opened = directoryAfterHeader ? TemporaryPath() : m_Path;
    m_Output = ORVEX_NEW(FileAccessor, kMemFile)();
    if (!m_Output->Open(opened.c_str(), kFileOpenWrite, 0))
    {
        LogWriterError("Unable to open archive file for writing: '%s'", opened);
        return false;
    }
    // The side file gets no header space: its data starts at byte 0, which lets CopyTemporaryData
    // append the whole file as it is.
    return directoryAfterHeader || ReserveHeader(m_Path.c_str());
}

// Closes the previous block if one is open, then sets the compression for the chunks that follow.
// One call can yield many block records, because each chunk of up to chunkSize bytes becomes a
// record of its own.
bool ArchiveStorageWriter::BeginBlock(uint32_t kind, uint32_t level, uint32_t chunkSize)
{
    if (m_BlockOpen && !EndBlock())
        return false;
    // Cleared before the checks below, so a failure leaves no block open and Write refuses data.
    m_BlockOpen = false;
    if (chunkSize == 0)
    {
        LogWriterError("Chunk size must not be 0 for the archive '%s'!", m_Path);
        return false;
    }
    // A compressor of the same kind is kept for the next block. One that holds a stream state, or
    // is of another kind, is replaced.
    if (m_StreamState || (m_Compressor && m_Compressor->GetKind() != kind))
        DropCompressor();
    m_Level = level;
    m_ChunkSize = chunkSize;
    if (kind != kCompressionNone && !m_Compressor)
    {
        m_Compressor = CreateCompressor(kind, kMemFile);
        if (!m_Compressor)
            return false;
    }
    if (kind == kCompressionNone)
        DropCompressor();
    m_CurrentBlock = {0, 0, uint16_t(kind & kArchiveBlockCompressionMask)};
    m_BlockOpen = true;
    return true;
}

// Opens a block whose bytes bypass the chunk buffer. If the compressor cannot be made or cannot
// create a stream, the call fails with no block open.
bool ArchiveStorageWriter::BeginStreamedBlock(uint32_t kind, uint32_t level)
{
    if (m_BlockOpen && !EndBlock())
        return false;
    m_BlockOpen = false;
    // A stream state belongs to one block: never carried over to the next.
    DropCompressor();
    m_Level = level;
    m_ChunkSize = 0;
    if (kind != kCompressionNone)
    {
        m_Compressor = CreateCompressor(kind, kMemFile);
        if (!m_Compressor || !m_Compressor->CreateStream(&m_StreamState, int(level)))
        {
            DropCompressor();
            return false;
        }
    }
    m_CurrentBlock = {0, 0, uint16_t(kArchiveBlockStreamed | (kind & kArchiveBlockCompressionMask))};
    m_BlockOpen = true;
    return true;
}

// Splits the input into pieces of m_ChunkSize whatever the sizes of the calls. A last partial
// piece waits in m_ChunkBuffer for the next Write or for EndBlock.
bool ArchiveStorageWriter::Write(const void* data, uint64_t length)
{
    if (!m_BlockOpen)
    {
        LogWriterError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path);
        return false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (m_CurrentBlock.IsStreamed())
    {
        if (!m_ChunkBuffer.empty())
        {
            LogWriterError("Compression buffer must not be used for the streamed block!", m_Path);
            return false;
        }
        return WriteStream(in, length);
    }
    while (length > 0)
    {
        const uint64_t room = m_ChunkSize - m_ChunkBuffer.size();
        const uint32_t piece = uint32_t(std::min<uint64_t>(length, room));
        // With a chunk size of 100, a write of 30 is buffered. A following write of 250 first
        // gives 70 to fill and flush the buffer, then 100 go straight from the caller's memory,
        // and the last 80 are buffered.
        if (m_ChunkBuffer.empty() && piece == m_ChunkSize)
        {
            // A whole chunk is compressed straight from the caller's bytes.
            if (!WriteChunk(in, piece))
                return false;
        }
        else
        {
            const size_t at = m_ChunkBuffer.size();
            m_ChunkBuffer.resize_uninitialized(at + piece);
            std::memcpy(m_ChunkBuffer.data() + at, in, piece);
            if (m_ChunkBuffer.size() == m_ChunkSize)
            {
                if (!WriteChunk(m_ChunkBuffer.data(), uint32_t(m_ChunkBuffer.size())))
                    return false;
                m_ChunkBuffer.clear();
            }
        }
        in += piece;
        length -= piece;
    }
    return true;
}

bool ArchiveStorageWriter::WriteChunk(const uint8_t* data, uint32_t length)
{
    // EndBlock arrives here with an empty buffer when the data ended exactly on a chunk boundary;
    // no empty block is recorded then.
    if (length == 0)
        return true;
    // Taken over the uncompressed bytes, so the result does not depend on the compression kind or
    // level.
    m_Crc = UpdateCRC32(m_Crc, data, length);
    const uint8_t* out = data;
    uint32_t outLength = length;
    uint32_t kind = kCompressionNone;
    if (m_Compressor)
    {
        // The output buffer is no larger than the input, and only a smaller result is used. A
        // chunk of 1000 bytes that compresses to 600 is stored compressed; one that fails or still
        // needs 1000 is stored as it came.
        m_CompressionBuffer.resize_uninitialized(length);
        size_t produced = length;
        if (m_Compressor->Compress(data, length, m_CompressionBuffer.data(), &produced, int(m_Level)) &&
            produced < length)
        {
            out = m_CompressionBuffer.data();
            outLength = uint32_t(produced);
            kind = m_Compressor->GetKind();
        }
    }
    if (!WriteAll(*m_Output, out, outLength))
    {
        LogWriterError("Failed to write compressed chunk to the archive '%s'!", m_Path);
        return false;
    }
    m_DataBytesWritten += outLength;
    m_UncompressedBytes += length;
    // The kind bits are set per chunk, so a chunk that did not shrink is marked as uncompressed
    // even between compressed neighbours. The other flags come from the open block.
    const uint16_t flags = uint16_t((m_CurrentBlock.flags & ~kArchiveBlockCompressionMask) | kind);
    m_Blocks.blocks.push_back(ArchiveBlockInfo{length, outLength, flags});
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    return true;
}

bool ArchiveStorageWriter::WriteStream(const uint8_t* data, uint64_t length)
{
    // Only stored streamed blocks get here (no compressor offers stream operations).
    while (length > 0)
    {
        // A block record counts in 32 bits: a longer stream continues in a new block.
        if (m_CurrentBlock.uncompressedSize == UINT32_MAX)
            AppendCurrentBlock();
        // If the block is 10 bytes short of UINT32_MAX and 25 bytes arrive, the first pass writes
        // 10 and fills it. The second pass records that block and puts the remaining 15 into a new
        // one.
        const uint32_t piece = uint32_t(std::min<uint64_t>(length, UINT32_MAX - m_CurrentBlock.uncompressedSize));
        m_Crc = UpdateCRC32(m_Crc, data, piece);
        if (!WriteAll(*m_Output, data, piece))
        {
            LogWriterError("Failed to write compressed stream to the archive '%s'!", m_Path);
            return false;
        }
        m_CurrentBlock.uncompressedSize += piece;
        m_CurrentBlock.compressedSize += piece;
        m_DataBytesWritten += piece;
        m_UncompressedBytes += piece;
        data += piece;
        length -= piece;
    }
    return true;
}

// Records the streamed block and zeroes only its sizes. The flags stay, so a continuation block is
// marked as streamed too. A block that received no bytes leaves no record.
void ArchiveStorageWriter::AppendCurrentBlock()
{
    if (m_CurrentBlock.uncompressedSize == 0 && m_CurrentBlock.compressedSize == 0)
        return;
    m_Blocks.blocks.push_back(m_CurrentBlock);
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
}

// Flushes the partial chunk, which becomes a block shorter than the chunk size, or records the
// streamed block. It leaves m_BlockOpen set; the callers clear it.
bool ArchiveStorageWriter::EndBlock()
{
    if (!m_BlockOpen)
    {
        LogWriterError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path);
        return false;
    }
    if (m_CurrentBlock.IsStreamed())
    {
        AppendCurrentBlock();
        return true;
    }
    bool ok = WriteChunk(m_ChunkBuffer.data(), uint32_t(m_ChunkBuffer.size()));
    m_ChunkBuffer.clear();
    return ok;
}

// Offset and size refer to the uncompressed stream, not to positions in the file. Names must be
// unique and ranges must not overlap.
bool ArchiveStorageWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    EngineString name(path ? path : "");
    if (!m_NodeNames.insert(name).second)
    {
        ErrorString(FormatString("Node '%s' already exists in the archive", name.c_str()).c_str());
        return false;
    }
    // Saturated: a range that would wrap still ends at the top of the stream.
    const uint64_t end = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    for (const ArchiveNode& node : m_Nodes)
    {
        const uint64_t nodeEnd = node.size > UINT64_MAX - node.offset ? UINT64_MAX : node.offset + node.size;
        // Ranges are half open: 0 to 100 and 100 to 150 may touch, since 100 < 100 is false. An
        // empty node at 50 inside 0 to 100 passes as well, because its start equals its end.
        if (std::max(offset, node.offset) < std::min(end, nodeEnd))
        {
            ErrorString(FormatString("Node '%s' overlaps with existing node '%s' in the archive", name.c_str(),
                                     node.path.c_str())
                            .c_str());
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = name;
    m_Nodes.push_back(node);
    return true;
}

// Serialises the block list and then the nodes into memory, compresses the result if that helps,
// and writes it at the output's current position. It must run after the last block is recorded. It
// also fills in the header fields that depend on the directory.
bool ArchiveStorageWriter::WriteDirectory()
{
    const uint64_t size = GetBlocksInfoSize(m_Blocks) + GetNodesSize(m_Nodes);
    // The header keeps both directory sizes in 32 bits.
    if (size > UINT32_MAX)
        return false;
    uint8_t* directory = static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kMemTempAlloc, size_t(size)));
    if (!directory)
        return false;
    bool ok;
    {
        // The inner scope destroys the memory accessor before the buffer it writes to is
        // compressed and freed.
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFileOpenReadWrite, directory, size, false);
        FileAccessor memory;
        // Ending exactly at the computed size confirms that the size functions and the write
        // functions agree.
        ok = memory.Open(entry, kFileOpenReadWrite, 0) && WriteBlocksInfo(memory, m_Blocks) &&
             WriteNodes(memory, m_Nodes) && memory.GetPosition() == size;
    }
    const uint8_t* stored = directory;
    uint64_t storedSize = size;
    uint8_t* compressed = nullptr;
    uint32_t kind = kCompressionNone;
    if (ok)
    {
        if (ICompressor* compressor = CreateCompressor(kCompressionLz4HC, kMemTempAlloc))
        {
            compressed = static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kMemTempAlloc, size_t(size)));
            size_t produced = size_t(size);
            if (compressed && compressor->Compress(directory, size_t(size), compressed, &produced, 5) &&
                produced < size)
            {
                stored = compressed;
                storedSize = produced;
                kind = kCompressionLz4HC;
            }
            ORVEX_DELETE(compressor, kMemTempAlloc);
        }
        ok = WriteAll(*m_Output, stored, storedSize);
    }
    if (compressed)
        ORVEX_FREE(kMemTempAlloc, compressed);
    ORVEX_FREE(kMemTempAlloc, directory);
    if (!ok)
        return false;
    // Replaces the low seven bits with the compression actually used and the marker for nodes in
    // the directory. Higher bits set by Begin are kept.
    m_Header.m_Flags = (m_Header.m_Flags & ~0x7Fu) | kArchiveNodesInDirectory | kind;
    m_Header.m_CompressedDirectorySize = uint32_t(storedSize);
    m_Header.m_UncompressedDirectorySize = uint32_t(size);
    m_Header.m_TotalSize = storedSize + GetHeaderSize(m_Header) + m_DataBytesWritten;
    return true;
}

// Appends the side file after the header space and directory, then deletes it. On a mismatch it is
// left on disk.
bool ArchiveStorageWriter::CopyTemporaryData()
{
    const EngineString temporary = TemporaryPath();
    FileAccessor in;
    if (!in.Open(temporary.c_str(), kFileOpenRead, 0))
    {
        LogWriterError("Unable to open temporary archive file for reading: '%s'", temporary);
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(ORVEX_MALLOC(kMemTempAlloc, size_t(kCopyPieceSize)));
    uint64_t copied = 0;
    while (true)
    {
        uint64_t read = 0;
        if (!in.Read(kCopyPieceSize, buffer, &read) || read == 0)
            break;
        if (!WriteAll(*m_Output, buffer, read))
            break;
        copied += read;
    }
    ORVEX_FREE(kMemTempAlloc, buffer);
    // The loop ends the same way on end of file, a read error or a failed write, so the byte count
    // decides whether the copy was complete.
    if (copied != m_DataBytesWritten)
    {
        LogWriterError("Copying data failed when creating archive file: '%s'", m_Path);
        return false;
    }
    in.Close();
    GetFileSystem().Delete(temporary.c_str(), false);
    return true;
}

// Needs an open block, so an archive for which no block was begun is refused. The CRC is handed
// out only when every step has succeeded, and crc may be null.
bool ArchiveStorageWriter::Finalize(uint32_t* crc)
{
    if (!m_Output || !EndBlock())
    {
        LogWriterError("Unable to process final block of to archive file: '%s'", m_Path);
        return false;
    }
    m_BlockOpen = false;
    if (m_DirectoryAfterHeader)
    {
        // The side file must be closed before CopyTemporaryData opens it again for reading.
        if (!m_Output->Close())
        {
            LogWriterError("Failed to close temporary archive file: '%s'", TemporaryPath());
            return false;
        }
        ORVEX_DELETE(m_Output, kMemFile);
        m_Output = ORVEX_NEW(FileAccessor, kMemFile)();
        if (!m_Output->Open(m_Path.c_str(), kFileOpenWrite, 0))
        {
            LogWriterError("Unable to open final archive file for writing: %s", m_Path);
            return false;
        }
        if (!ReserveHeader(m_Path.c_str()))
            return false;
    }
    // Read only after EndBlock, whose final partial chunk still updates the CRC.
    const uint32_t result = CRC32End(m_Crc);
    // The directory lands right behind the data in one layout, and between the reserved header and
    // the data in the other, where the copy follows.
    if (!WriteDirectory())
    {
        LogWriterError("Unable to write directory to archive file: '%s'", m_Path);
        return false;
    }
    if (m_DirectoryAfterHeader && !CopyTemporaryData())
        return false;
    if (!m_Output->Seek(0, kSeekBegin))
    {
        LogWriterError("Unable to seek archive file: '%s'", m_Path);
        return false;
    }
    if (!WriteHeader(*m_Output, m_Header))
    {
        LogWriterError("Unable to write header to archive file: '%s'", m_Path);
        return false;
    }
    // The sum is the same for both layouts: a 64-byte header, 1000 bytes of data and a 200-byte
    // directory must give 1264.
    const uint64_t expected = GetHeaderSize(m_Header) + m_DataBytesWritten + m_Header.m_CompressedDirectorySize;
    const uint64_t length = m_Output->GetLength();
    if (length != expected)
    {
        ErrorString(FormatString("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                                 (unsigned long long)expected, (unsigned long long)length)
                        .c_str());
        return false;
    }
    // The accessor is deleted even when closing fails, so a second Finalize without a new Begin is
    // refused.
    const bool closed = m_Output->Close();
    ORVEX_DELETE(m_Output, kMemFile);
    m_Output = nullptr;
    if (!closed)
    {
        LogWriterError("Failed to close archive file: '%s'", m_Path);
        return false;
    }
    if (crc)
        *crc = result;
    return true;
}
