#pragma once
// Writes an archive storage file of the current layout: the caller pours the uncompressed
// data stream through blocks, names the nodes, and Finalize writes the block table, the
// node list and the header and reports the CRC-32 of the data stream.
//
// Order of calls: Begin; any number of BeginBlock / BeginStreamedBlock, each followed by
// Writes (a new block ends the previous one); AddNode at any time after Begin; Finalize once.
// Every failure is logged with the archive path. Not thread-safe.
#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/FileAccessor.h"

class ICompressor;

class ArchiveStorageWriter
{
public:
    static constexpr uint32_t kDefaultLevel = 5;
    static constexpr uint32_t kStreamPieceSize = 131072;
    static constexpr uint64_t kCopyPieceSize = 32768;

    ArchiveStorageWriter();
    ~ArchiveStorageWriter();
    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    /// directoryAfterHeader: [header][directory][blocks] through a ".tmp" file; otherwise
    /// [header][blocks][directory] written in place. web: the "OrvexWeb" signature.
    bool Begin(const char* path, bool directoryAfterHeader, bool webSignature);
    /// Data is cut into blocks of chunkSize bytes; a chunk that does not shrink is stored.
    bool BeginBlock(uint32_t kind, uint32_t level, uint32_t chunkSize);
    /// One block that takes the data as it comes; only kind 0 can be written here.
    bool BeginStreamedBlock(uint32_t kind, uint32_t level);
    bool Write(const void* data, uint64_t length);
    /// Fails for a path added before or a range that overlaps an earlier node's.
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    /// crc may be null.
    bool Finalize(uint32_t* crc);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlocksInfo& GetBlocksInfo() const { return m_Blocks; }
    const ArchiveNodes& GetNodes() const { return m_Nodes; }
    uint64_t GetUncompressedBytes() const { return m_UncompressedBytes; }

private:
    bool EndBlock();
    bool WriteChunk(const uint8_t* data, uint32_t length);
    bool WriteStream(const uint8_t* data, uint64_t length);
    void AppendCurrentBlock();
    bool ReserveHeader(const char* path);
    bool WriteDirectory();
    bool CopyTemporaryData();
    void DropCompressor();
    EngineString TemporaryPath() const;

    EngineString m_Path;
    FileAccessor* m_Output;
    std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFile>> m_NodeNames;
    ArchiveStorageHeader m_Header;
    ArchiveBlocksInfo m_Blocks;
    ArchiveNodes m_Nodes;
    uint64_t m_DataBytesWritten;
    uint64_t m_UncompressedBytes;
    uint32_t m_Crc;
    uint32_t m_Level;
    uint32_t m_ChunkSize;
    ICompressor* m_Compressor;
    void* m_StreamState;
    dynamic_array<uint8_t> m_ChunkBuffer;
    dynamic_array<uint8_t> m_CompressionBuffer;
    ArchiveBlockInfo m_CurrentBlock;
    bool m_BlockOpen;
    bool m_DirectoryAfterHeader;
};
