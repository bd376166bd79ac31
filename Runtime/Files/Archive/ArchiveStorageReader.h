#pragma once
// Opens one archive storage file of any layout, keeps its directory and answers reads of
// the uncompressed data stream at any position. Decoded blocks live in a cache shared by
// every thread: a block is decoded once however many readers want it at the same time.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystem/ThreadSharedObject.h"

class IDecompressor;

/// One decoded block, or one window of a streamed block.
struct ArchiveCachedBlock
{
    ArchiveCachedBlock();

    uint32_t blockIndex;  ///< UINT32_MAX when it holds nothing valid
    uint32_t windowStart; ///< offset in the block's uncompressed bytes of data[0]
    dynamic_array<uint8_t> data;
    std::atomic<int> users;
    std::atomic<int> busy; ///< decoding, or a reader owns this streamed window
    int stamp;
    void* streamState;
    uint32_t streamKind; ///< the kind whose decompressor made streamState
    dynamic_array<uint8_t> input;
    uint32_t inputConsumed;
    uint32_t compressedRead;
};

class ArchiveStorageReader : public ThreadSharedObject
{
public:
    static constexpr uint32_t kWindowSize = 131072;
    static constexpr int kDecompressorSlots = 5;
    /// A compressed directory never decodes into more than this.
    static constexpr uint64_t kMaxDirectorySize = 256ull * 1024 * 1024;

    ArchiveStorageReader();
    ~ArchiveStorageReader() override;

    /// kArchiveReadOk, kArchiveReadTruncated or kArchiveReadInvalid (also: not openable).
    int Open(const char* path);
    int Open(const FileEntryData& entry);

    /// Reads the uncompressed stream; false for a position at or past its end or on a
    /// decoding or file error. bytesRead counts in 64 bits.
    bool Read(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead);
    bool HasStreamedCompressedBlocks() const;

    const ArchiveNodes& GetNodes() const { return m_Nodes; }
    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlocksInfo& GetBlocksInfo() const { return m_Blocks; }
    bool AreNodesLoaded() const { return m_NodesLoaded.load(std::memory_order_acquire); }
    const EngineString& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const EngineString& prefix) { m_MountPrefix = prefix; }
    uint64_t GetUncompressedSize() const { return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back(); }
    /// How many times a block was decoded whole (each decode counts once).
    uint64_t GetWholeBlockDecodeCount() const { return m_WholeBlockDecodes.load(); }

private:
    int ReadArchive();
    int ReadCurrentDirectory();
    bool RawRead(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead);
    bool ReadFromBlock(uint32_t block, uint64_t offset, uint64_t length, uint8_t* destination, uint64_t* copied);
    ArchiveCachedBlock* FindCachedBlock(uint32_t block, uint64_t offset);
    /// retry: another reader holds the block already; look it up again.
    ArchiveCachedBlock* AcquireCachedBlock(uint32_t block, bool* failed, bool* retry);
    void ReleaseCachedBlock(ArchiveCachedBlock* cached);
    void ResetCachedBlock(ArchiveCachedBlock* cached, uint32_t block);
    int DecodeWholeBlock(ArchiveCachedBlock* cached);
    /// DecodeWholeBlock's size checks; 0 when the block may be decoded, with its
    /// decompressor (none for stored bytes).
    int CheckWholeBlock(uint32_t block, IDecompressor** decompressor);
    /// DecodeWholeBlock's results, into output sized for the whole block.
    int DecodeWholeBlockInto(uint32_t block, IDecompressor* decompressor, dynamic_array<uint8_t>& input,
                             uint8_t* output);
    static bool WantsWholeLz4Block(const ArchiveBlockInfo& info, uint64_t offset, uint64_t length);
    static constexpr int kDecodeBusy = 2;
    /// A whole LZ4 block decoded without the cache; kDecodeBusy when another thread is at it.
    int DecodeStraightInto(uint32_t block, uint8_t* destination);
    int DecodeNextWindow(ArchiveCachedBlock* cached);
    IDecompressor* GetDecompressor(uint32_t kind);
    void CollectLegacyNodes(uint64_t position, const void* bytes, uint64_t length);

    ArchiveStorageHeader m_Header;
    ArchiveBlocksInfo m_Blocks;
    ArchiveNodes m_Nodes;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_CompressedStarts;
    FileAccessor* m_Collector;
    Mutex m_CollectorMutex;
    std::atomic<bool> m_NodesLoaded;
    FileAccessor m_File;
    bool m_Locked;
    uint64_t m_DataOffset;
    uint64_t m_FileLength;
    uint64_t m_FilePosition;
    Mutex m_FileMutex;
    EngineString m_MountPrefix;
    bool m_SkipLzmaSize;
    dynamic_array<ArchiveCachedBlock*> m_CachedBlocks;
    Mutex m_CacheMutex;
    int m_UseCounter;
    IDecompressor* m_Decompressors[kDecompressorSlots];
    Mutex m_DecompressorMutex;
    std::atomic<uint64_t> m_WholeBlockDecodes;
    Mutex m_StraightInputMutex;
    dynamic_array<uint8_t> m_StraightInput;
};
