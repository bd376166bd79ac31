/*
 * Serves reads at any position of an archive's uncompressed data by mapping the position to blocks
 * and decoding those it touches. Open parses the directory through ReadArchive and builds prefix
 * sums of the block sizes, on which Read depends. ReadFromBlock then takes bytes straight from the
 * file, decodes a whole LZ4 block into the caller's buffer, or uses a cached block holding a
 * decoded block or a moving window of a stream. Readers on several threads share that cache: users
 * keeps a cached block from being re-targeted, and busy marks the one thread that may change its
 * contents.
 */
#include "Runtime/Files/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Compression/LzmaDecompressor.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace
{
constexpr uint32_t kNoBlock = UINT32_MAX;

// The acquire pairs with the release in ClearBusy, so the next holder sees the data the previous
// one wrote. It does not wait: a block held elsewhere gives false.
bool TryTakeBusy(ArchiveCachedBlock* cached)
{
    int expected = 0;
    return cached->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void ClearBusy(ArchiveCachedBlock* cached)
{
    cached->busy.exchange(0, std::memory_order_release);
}
}

// kNoBlock keeps FindCachedBlock from matching the new block, while users and busy at 0 leave it
// free to be claimed.
ArchiveCachedBlock::ArchiveCachedBlock()
    : blockIndex(kNoBlock), windowStart(UINT32_MAX), data(kMemDynamicArray), users(0), busy(0), stamp(0),
      streamState(nullptr), streamKind(0), input(kMemDynamicArray), inputConsumed(0), compressedRead(0)
{
}

ArchiveStorageReader::ArchiveStorageReader()
    : m_UncompressedStarts(kMemDynamicArray), m_CompressedStarts(kMemDynamicArray), m_Collector(nullptr),
      m_NodesLoaded(false), m_Locked(false), m_DataOffset(0), m_FileLength(0), m_FilePosition(0),
      m_SkipLzmaSize(false), m_CachedBlocks(kMemFile), m_UseCounter(0), m_Decompressors(), m_WholeBlockDecodes(0),
      m_StraightInput(kMemDynamicArray)
{
}

// Reads must have ended before this runs: the cached blocks are deleted without the cache mutex
// and without a look at users or busy.
ArchiveStorageReader::~ArchiveStorageReader()
{
    ORVEX_DELETE(m_Collector, kMemFile);
    for (ArchiveCachedBlock* cached : m_CachedBlocks)
    {
        // A stream is destroyed through the decompressor of its own kind, so this loop has to come
        // before the decompressors are deleted.
        if (cached->streamState)
        {
            if (IDecompressor* decompressor = GetDecompressor(cached->streamKind))
                decompressor->DestroyStream(cached->streamState);
        }
        ORVEX_DELETE(cached, kMemFile);
    }
    for (IDecompressor*& decompressor : m_Decompressors)
        ORVEX_DELETE(decompressor, kMemFile);
    FileEntryData& entry = m_File.GetEntry();
    if (m_Locked && entry.m_Handler)
        entry.m_Handler->Lock(entry, kFileLockRelease, 0);
    m_File.Close();
}

int ArchiveStorageReader::Open(const char* path)
{
    FileEntryData entry(path);
    return Open(entry);
}

int ArchiveStorageReader::Open(const FileEntryData& entry)
{
    if (!m_File.Open(entry, kFileOpenRead, 0))
    {
        ErrorString(FormatString("Unable to open archive file: %s", entry.GetPath()).c_str());
        m_File.Close();
        return kArchiveReadInvalid;
    }
    // Recorded before ReadArchive, because ReadCurrentDirectory checks the directory's size
    // against it.
    m_FileLength = m_File.GetLength();
    int result = ReadArchive();
    // Only invalid content is logged. A truncated archive goes back without a message, and the
    // caller can tell the two apart by the result.
    if (result == kArchiveReadInvalid)
        ErrorString(FormatString("Unable to read header from archive file: %s", entry.GetPath()).c_str());
    if (result != kArchiveReadOk)
    {
        m_File.Close();
        return result;
    }
    FileEntryData& opened = m_File.GetEntry();
    if (opened.m_Handler)
        m_Locked = opened.m_Handler->Lock(opened, kFileLockExclusive, 0);

    const size_t count = m_Blocks.blocks.size();
    // One extra entry marks the end, so block i covers the range from entry i up to entry i + 1.
    // Blocks of 100, 0 and 150 bytes give 0, 100, 100, 250. The sums come after ReadArchive
    // because it may still shorten the first block's compressed size.
    m_UncompressedStarts.resize_initialized(count + 1, 0);
    m_CompressedStarts.resize_initialized(count + 1, 0);
    for (size_t i = 0; i < count; ++i)
    {
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + m_Blocks.blocks[i].uncompressedSize;
        m_CompressedStarts[i + 1] = m_CompressedStarts[i] + m_Blocks.blocks[i].compressedSize;
    }
    return kArchiveReadOk;
}

int ArchiveStorageReader::ReadArchive()
{
    // A signature that is cut short also ends up as invalid here, although ReadSignature tells the
    // two cases apart.
    if (ReadSignature(m_File, m_Header) != kArchiveReadOk)
        return kArchiveReadInvalid;
    int result;
    if (m_Header.IsOlder() || m_Header.IsSignature(kArchiveSignatureRaw))
    {
        result = ReadOlderDirectory(m_File, m_Header, m_Blocks, m_Nodes);
        m_NodesLoaded = result == kArchiveReadOk;
    }
    else if (m_Header.IsSignature(kArchiveSignatureWeb))
    {
        // The node list sits inside the LZMA stream: it is collected from the first reads.
        result = ReadLegacyHeader(m_File, m_Header, m_Blocks);
        m_NodesLoaded = false;
    }
    else
    {
        result = ReadCurrentDirectory();
    }
    if (result != kArchiveReadOk)
        return result;

    // Computed only now, since the branches above fill the header fields it is derived from.
    m_DataOffset = GetDataOffset(m_Header);
    if (!m_File.Seek(int64_t(m_DataOffset), kSeekBegin))
        return kArchiveReadTruncated;
    m_FilePosition = m_File.GetPosition();

    if (m_Header.IsSignature(kArchiveSignatureWeb) && !m_Blocks.blocks.empty() &&
        m_Blocks.blocks[0].compressedSize >= 9)
    {
        // RawRead hides the 8-byte size field of the web stream, so the block's compressed size
        // shrinks by the same 8 and stays in step with the positions RawRead takes: 1000 bytes in
        // the file become 992. The minimum of 9 keeps the result above zero.
        m_SkipLzmaSize = true;
        m_Blocks.blocks[0].compressedSize -= 8;
    }
    // The blocks' claims are held against the archive's own: their compressed bytes lie
    // inside the size the header records for the whole file (the file itself may still be
    // arriving), so that no claim sizes a buffer for bytes the archive cannot hold.
    if (m_Header.IsSignature(kArchiveSignatureFS) && m_Header.m_TotalSize != 0)
    {
        uint64_t compressed = 0;
        for (const ArchiveBlockInfo& block : m_Blocks.blocks)
            compressed += block.compressedSize;
        // The first test keeps the subtraction from wrapping. With a total of 1000 and data at
        // 100, the blocks may claim at most 900 compressed bytes between them.
        if (m_DataOffset > m_Header.m_TotalSize || compressed > m_Header.m_TotalSize - m_DataOffset)
            return kArchiveReadInvalid;
    }
    return kArchiveReadOk;
}

// Reads the header, then the directory either in place or through a decompressed copy.
// m_NodesLoaded becomes true even when the header announces no node list, so Read does not go
// looking for one in the data.
int ArchiveStorageReader::ReadCurrentDirectory()
{
    int result = ReadHeader(m_File, m_Header);
    if (result != kArchiveReadOk)
        return result;
    int64_t directoryOffset = GetDirectoryOffset(m_Header);
    if (directoryOffset < 0 || !m_File.Seek(directoryOffset, kSeekBegin))
        return kArchiveReadTruncated;

    const uint32_t kind = m_Header.m_Flags & kArchiveCompressionMask;
    if (kind == kCompressionNone)
    {
        result = ReadBlocksInfo(m_File, m_Header, m_Blocks);
        if (result == kArchiveReadOk && (m_Header.m_Flags & kArchiveNodesInDirectory))
            result = ReadNodes(m_File, m_Header, m_Nodes);
        m_NodesLoaded = result == kArchiveReadOk;
        return result;
    }

    // This decompressor belongs to the call and has to be deleted on each way out; the slots
    // behind GetDecompressor are not touched.
    IDecompressor* decompressor = CreateDecompressor(kind, kMemTempAlloc);
    if (!decompressor)
        return kArchiveReadInvalid;
    const uint64_t compressedSize = m_Header.m_CompressedDirectorySize;
    const uint64_t uncompressedSize = m_Header.m_UncompressedDirectorySize;
    // Both sizes come from the file: the compressed one must be there to read, and the
    // uncompressed one is bounded before it sizes a buffer.
    if (uint64_t(directoryOffset) + compressedSize > m_FileLength)
    {
        ORVEX_DELETE(decompressor, kMemTempAlloc);
        return kArchiveReadTruncated;
    }
    const bool lz4 = kind == kCompressionLz4 || kind == kCompressionLz4HC;
    // An LZ4 input byte yields at most about 255 output bytes, so 100 compressed bytes admit 100 *
    // 255 + 16 = 25516. Without such bounds a few bytes of file could ask for a huge buffer.
    if (uncompressedSize > kMaxDirectorySize || (lz4 && uncompressedSize > compressedSize * 255 + 16) ||
        (kind == kCompressionLzma && uncompressedSize > compressedSize * LzmaDecompressor::kMaxExpansion))
    {
        ORVEX_DELETE(decompressor, kMemTempAlloc);
        return kArchiveReadInvalid;
    }
    // The extra byte keeps the request above zero when a size is 0, so a null result can be read
    // as a failed allocation.
    uint8_t* compressed = static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kMemTempAlloc, size_t(compressedSize) + 1));
    uint8_t* directory = static_cast<uint8_t*>(ORVEX_MALLOC_NULL(kMemTempAlloc, size_t(uncompressedSize) + 1));
    result = kArchiveReadOk;
    uint64_t read = 0;
    if (!compressed || !directory)
        result = kArchiveReadInvalid;
    else if (!m_File.Read(compressedSize, compressed, &read) || read != compressedSize)
        result = kArchiveReadTruncated;
    else
    {
        size_t sourceLength = size_t(compressedSize);
        size_t produced = size_t(uncompressedSize);
        // A directory that decodes to another length than the header states is treated like a
        // failed decode, since its tables could not be relied on to be complete.
        if (!decompressor->Decompress(compressed, &sourceLength, directory, &produced) || produced != uncompressedSize)
            result = kArchiveReadTruncated;
    }
    ORVEX_DELETE(decompressor, kMemTempAlloc);
    if (compressed)
        ORVEX_FREE(kMemTempAlloc, compressed);
    if (result == kArchiveReadOk)
    {
        // The table readers want an accessor, so the buffer is wrapped as a memory file. The
        // accessor ends with this scope, before the buffer is freed below.
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, directory, uncompressedSize, false);
        FileAccessor in;
        in.Open(entry, kFileOpenRead, 0);
        result = ReadBlocksInfo(in, m_Header, m_Blocks);
        if (result == kArchiveReadOk && (m_Header.m_Flags & kArchiveNodesInDirectory))
            result = ReadNodes(in, m_Header, m_Nodes);
        m_NodesLoaded = result == kArchiveReadOk;
    }
    if (directory)
        ORVEX_FREE(kMemTempAlloc, directory);
    return result;
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const ArchiveBlockInfo& block : m_Blocks.blocks)
    {
        if (block.GetCompressionKind() != kCompressionNone && block.IsStreamed())
            return true;
    }
    return false;
}

// Makes one decompressor per kind on first use and keeps it until the destructor. The mutex covers
// the slot only: the object itself is used outside it, possibly by several readers at once, each
// with its own buffers or stream state. Callers must test for null, which a kind without a slot
// gives.
IDecompressor* ArchiveStorageReader::GetDecompressor(uint32_t kind)
{
    if (kind >= kDecompressorSlots)
        return nullptr;
    AutoLock lock(m_DecompressorMutex);
    if (!m_Decompressors[kind])
        m_Decompressors[kind] = CreateDecompressor(kind, kMemFile);
    return m_Decompressors[kind];
}

// position counts compressed bytes from the data offset. A read that comes short is a success with
// a smaller *bytesRead; false means that the file access failed.
bool ArchiveStorageReader::RawRead(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead)
{
    AutoLock lock(m_FileMutex);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    if (m_SkipLzmaSize)
    {
        // The 5 property bytes are served as they are; the 8-byte size after them never is.
        if (position <= 4 && length > 0)
        {
            // A read across the hidden field is split. Position 3 with length 10 takes 2 bytes
            // here and goes on at position 5, which the shift below turns into 13 for the other 8.
            uint64_t n = std::min<uint64_t>(length, 5 - position);
            uint64_t got = 0;
            if (!m_File.ReadAt(m_DataOffset + position, n, out, &got))
                return false;
            m_FilePosition += got;
            total += got;
            position += got;
            length -= got;
            out += got;
            // Going on after a shortfall would put later bytes where the missing ones belong.
            if (got < n)
            {
                *bytesRead = total;
                return true;
            }
        }
        position += 8;
    }
    uint64_t got = 0;
    if (length > 0 && !m_File.ReadAt(m_DataOffset + position, length, out, &got))
        return false;
    m_FilePosition += got;
    *bytesRead = total + got;
    return true;
}

// An error in a later block fails the whole read with *bytesRead at 0, even if earlier blocks were
// already copied. A position at or past the end fails too, whatever the length.
bool ArchiveStorageReader::Read(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead)
{
    *bytesRead = 0;
    const size_t count = m_Blocks.blocks.size();
    if (count == 0 || position >= m_UncompressedStarts[count])
        return false;
    if (length == 0)
        return true;
    // upper_bound finds the first start beyond position, and the entry before it is the block.
    // With starts 0, 100, 100, 250, position 100 gives index 3 and so block 2, passing over the
    // empty block 1.
    size_t block = size_t(std::upper_bound(m_UncompressedStarts.begin(), m_UncompressedStarts.end(), position) -
                          m_UncompressedStarts.begin()) - 1;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0; // 64-bit: one read may pass 4 GiB
    for (; block < count && total < length; ++block)
    {
        // Only the first block is entered midway. With starts 0, 100, 250, a read of 50 bytes at
        // 80 takes 20 bytes from block 0 at offset 80 and 30 from block 1 at offset 0.
        uint64_t offset = total == 0 ? position - m_UncompressedStarts[block] : 0;
        uint64_t inBlock = m_Blocks.blocks[block].uncompressedSize - offset;
        uint64_t wanted = std::min(length - total, inBlock);
        // An empty block between others adds nothing and must not end the loop.
        if (wanted == 0)
            continue;
        uint64_t copied = 0;
        if (!ReadFromBlock(uint32_t(block), offset, wanted, out + total, &copied))
            return false;
        total += copied;
        // A block that came short (its bytes have not all arrived) must not be followed
        // by the next block's start: the stream would get a hole.
        if (copied < wanted)
            break;
    }
    if (total > 0 && !AreNodesLoaded())
        CollectLegacyNodes(position, destination, total);
    *bytesRead = total;
    return true;
}

// A streamed block whose bytes have not all arrived gives a success with a smaller *copied. A
// compressed block that is decoded whole fails instead, as a part of it cannot be used.
bool ArchiveStorageReader::ReadFromBlock(uint32_t block, uint64_t offset, uint64_t length, uint8_t* destination,
                                         uint64_t* copied)
{
    *copied = 0;
    const ArchiveBlockInfo& info = m_Blocks.blocks[block];
    // An offset into an uncompressed block is also an offset into its stored bytes, so the cache
    // is not needed.
    if (info.GetCompressionKind() == kCompressionNone)
        return RawRead(m_CompressedStarts[block] + offset, length, destination, copied);

    ArchiveCachedBlock* cached = nullptr;
    // Goes round again only when AcquireCachedBlock asks for a retry, because another reader has
    // taken up the same block in the meantime. FindCachedBlock can then join that decode.
    while (!cached)
    {
        cached = FindCachedBlock(block, offset);
        if (cached)
            break;
        if (WantsWholeLz4Block(info, offset, length))
        {
            // LZ4 decodes faster than a cached copy is made and copied out again, so a read of
            // a whole block nobody holds goes straight into the caller's bytes.
            int result = DecodeStraightInto(block, destination);
            if (result != kDecodeBusy)
            {
                *copied = result == 0 ? length : 0;
                return result == 0;
            }
        }
        bool failed = false, retry = false;
        cached = AcquireCachedBlock(block, &failed, &retry);
        if (!cached && !retry)
            return !failed;
    }
    bool error = false;
    uint64_t done = 0;
    while (done < length)
    {
        // A block decoded whole has windowStart 0 and all its bytes in data, so one copy serves
        // it. For a stream, windows are decoded one after another until one covers this offset;
        // those before it are passed over.
        uint64_t at = offset + done;
        uint64_t windowEnd = uint64_t(cached->windowStart) + cached->data.size();
        if (at >= cached->windowStart && at < windowEnd)
        {
            uint64_t n = std::min(length - done, windowEnd - at);
            std::memcpy(destination + done, cached->data.data() + (at - cached->windowStart), size_t(n));
            done += n;
            continue;
        }
        if (!info.IsStreamed())
            break;
        int result = DecodeNextWindow(cached);
        if (result != 0)
        {
            // 1 means that the compressed bytes ran out, and what was copied so far counts as a
            // success. Negative results fail the read.
            error = result < 0;
            break;
        }
        // An empty window marks the end of the block; without this exit the loop would not finish.
        if (cached->data.empty())
            break;
    }
    ReleaseCachedBlock(cached);
    *copied = done;
    return !error;
}

// Partial reads are left to the cache, where the rest of the decoded block can serve later reads.
bool ArchiveStorageReader::WantsWholeLz4Block(const ArchiveBlockInfo& info, uint64_t offset, uint64_t length)
{
    const uint32_t kind = info.GetCompressionKind();
    return offset == 0 && length == info.uncompressedSize && !info.IsStreamed() &&
           (kind == kCompressionLz4 || kind == kCompressionLz4HC);
}

int ArchiveStorageReader::DecodeStraightInto(uint32_t block, uint8_t* destination)
{
    // Another thread decoding straight in holds the input: this one goes through the cache.
    if (!m_StraightInputMutex.TryLock())
        return kDecodeBusy;
    IDecompressor* decompressor = nullptr;
    // The check comes first, so a block with impossible sizes is refused before anything is
    // written to destination. The mutex stays held through the decode because m_StraightInput is
    // shared between straight reads.
    int result = CheckWholeBlock(block, &decompressor);
    if (result == 0)
        result = DecodeWholeBlockInto(block, decompressor, m_StraightInput, destination);
    m_StraightInputMutex.Unlock();
    return result;
}

// A block returned from here is already counted in users, and a streamed one is also held busy.
// The caller owes it a ReleaseCachedBlock.
ArchiveCachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint64_t offset)
{
    const bool streamed = m_Blocks.blocks[block].IsStreamed();
    AutoLock lock(m_CacheMutex);
    for (ArchiveCachedBlock* cached : m_CachedBlocks)
    {
        if (cached->blockIndex != block)
            continue;
        if (!streamed)
        {
            // Counted as a user before the cache mutex is left, so that nobody re-targets
            // the block while this reader waits for its decoding to end.
            cached->users.fetch_add(1);
            // The mutex must be free during the wait, because a decoder that fails takes it before
            // it clears busy. After this point the method returns either way, as the list may have
            // grown and the loop could not go on over it.
            m_CacheMutex.Unlock();
            while (cached->busy.load(std::memory_order_acquire) != 0)
                Thread::Sleep(0.01);
            m_CacheMutex.Lock();
            // A failed decode sets blockIndex to kNoBlock. The count is given back, and the caller
            // goes on to try the block itself.
            if (cached->blockIndex != block)
            {
                cached->users.fetch_sub(1);
                return nullptr;
            }
            cached->stamp = m_UseCounter++;
            return cached;
        }
        // A streamed block has one reader at a time, since its window moves during the read. When
        // it is held, the search goes on to another window of the same block.
        if (TryTakeBusy(cached))
        {
            // Streams only run forward, so an offset before the window cannot be served. The end
            // itself is included because the next window starts there: a window over bytes 0 to 99
            // serves offset 100 by decoding on, while 101 does not match.
            if (cached->windowStart <= offset && offset <= uint64_t(cached->windowStart) + cached->data.size())
            {
                cached->users.fetch_add(1);
                cached->stamp = m_UseCounter++;
                return cached;
            }
            ClearBusy(cached);
        }
    }
    return nullptr;
}

// Claims a cached block, points it at the wanted one and decodes either all of it or the first
// window. A null result comes with either *failed or *retry set.
ArchiveCachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, bool* failed, bool* retry)
{
    ArchiveCachedBlock* chosen = nullptr;
    const bool streamed = m_Blocks.blocks[block].IsStreamed();
    {
        AutoLock lock(m_CacheMutex);
        // Another reader may have started on this block since FindCachedBlock looked:
        // share its decode instead of decoding the block a second time.
        if (!streamed)
        {
            for (ArchiveCachedBlock* cached : m_CachedBlocks)
            {
                if (cached->blockIndex == block)
                {
                    *retry = true;
                    return nullptr;
                }
            }
        }
        for (ArchiveCachedBlock* cached : m_CachedBlocks)
        {
            if (cached->users.load() != 0 || !TryTakeBusy(cached))
                continue;
            if (cached->users.load() != 0)
            {
                ClearBusy(cached);
                continue;
            }
            // busy stays held on the best candidate while the rest are compared, and is given back
            // as soon as one with a lower stamp turns up.
            if (!chosen || cached->stamp < chosen->stamp)
            {
                if (chosen)
                    ClearBusy(chosen);
                chosen = cached;
            }
            else
            {
                ClearBusy(cached);
            }
        }
        // Nothing is idle, so the cache grows by one block, which stays until the destructor.
        if (!chosen)
        {
            chosen = ORVEX_NEW(ArchiveCachedBlock, kMemFile)();
            chosen->busy = 1;
            chosen->stamp = m_UseCounter++;
            m_CachedBlocks.push_back(chosen);
        }
        // Done before the mutex is left: a reader looking for this block then finds it marked busy
        // and waits for the result.
        ResetCachedBlock(chosen, block);
        chosen->users = 1;
    }

    // Decoding runs without the cache mutex, so readers of other blocks are not held up.
    int result = streamed ? DecodeNextWindow(chosen) : DecodeWholeBlock(chosen);
    // A stream that lacks input is kept with whatever its first window holds, because its decoding
    // can be resumed later.
    if (result < 0 || (result == 1 && !streamed))
    {
        AutoLock lock(m_CacheMutex);
        // Cleared before busy is, since the readers waiting in FindCachedBlock look at blockIndex
        // as soon as busy falls and must not take this block for a decoded one.
        chosen->blockIndex = kNoBlock;
        chosen->users.fetch_sub(1);
        ClearBusy(chosen);
        *failed = true;
        return nullptr;
    }
    if (!streamed)
        ClearBusy(chosen); // readers share it from now on
    return chosen;
}

void ArchiveStorageReader::ReleaseCachedBlock(ArchiveCachedBlock* cached)
{
    // Worked out before the user count drops. After that an unstreamed block may be re-targeted,
    // and blockIndex would speak for another block.
    const bool streamed = cached->blockIndex != kNoBlock && m_Blocks.blocks[cached->blockIndex].IsStreamed();
    {
        AutoLock lock(m_CacheMutex);
        cached->stamp = int(GetSecondsSinceStartup());
    }
    cached->users.fetch_sub(1);
    if (streamed)
        ClearBusy(cached);
}

// The caller holds busy on the block and the cache mutex. GetDecompressor takes the decompressor
// mutex inside, so code holding that one must not go for the cache mutex.
void ArchiveStorageReader::ResetCachedBlock(ArchiveCachedBlock* cached, uint32_t block)
{
    const ArchiveBlockInfo& info = m_Blocks.blocks[block];
    const uint32_t kind = info.GetCompressionKind();
    // The state belongs to the kind that made it, so it survives only a move to another streamed
    // block of the same kind.
    if (cached->streamState && (!info.IsStreamed() || kind != cached->streamKind))
    {
        if (IDecompressor* old = GetDecompressor(cached->streamKind))
            old->DestroyStream(cached->streamState);
        cached->streamState = nullptr;
    }
    cached->blockIndex = block;
    cached->windowStart = 0;
    cached->data.clear();
    if (info.IsStreamed() && kind != kCompressionNone)
    {
        if (IDecompressor* decompressor = GetDecompressor(kind))
        {
            // The stream's output bounds its decoder's window: what the block claims, and
            // no more than its compressed bytes can decode into.
            const uint64_t output = std::min<uint64_t>(
                info.uncompressedSize, uint64_t(info.compressedSize) * LzmaDecompressor::kMaxExpansion);
            if (decompressor->CreateStream(&cached->streamState, output))
                cached->streamKind = kind;
        }
    }
    cached->input.clear();
    cached->inputConsumed = 0;
    cached->compressedRead = 0;
    cached->stamp = m_UseCounter++;
}

int ArchiveStorageReader::DecodeWholeBlock(ArchiveCachedBlock* cached)
{
    const uint32_t block = cached->blockIndex;
    IDecompressor* decompressor = nullptr;
    // A refusal returns before data is resized, so the sizes in the table cannot cause an
    // allocation until they have been checked.
    if (int refused = CheckWholeBlock(block, &decompressor))
        return refused;
    cached->data.resize_uninitialized(m_Blocks.blocks[block].uncompressedSize);
    cached->windowStart = 0;
    return DecodeWholeBlockInto(block, decompressor, cached->input, cached->data.data());
}

// Answers 0 when the block can be decoded, 1 when its compressed bytes reach past the present end
// of the file, and -1 when its sizes or its kind cannot be used. A result of 0 with a null
// decompressor means the bytes are stored as they are.
int ArchiveStorageReader::CheckWholeBlock(uint32_t block, IDecompressor** decompressor)
{
    const ArchiveBlockInfo& info = m_Blocks.blocks[block];
    const uint32_t kind = info.GetCompressionKind();
    // Equal sizes mean stored bytes, whatever kind the flags name.
    const bool stored = kind == kCompressionNone || info.compressedSize == info.uncompressedSize;
    *decompressor = stored ? nullptr : GetDecompressor(kind);
    if (!stored && !*decompressor)
        return -1;
    // Sizes from the table are checked before they size anything: the compressed bytes
    // must lie inside the file, and LZ4 cannot expand beyond its format's ratio.
    // The file may still grow (a download read while it arrives): ask for its length now.
    const uint64_t start = m_DataOffset + m_CompressedStarts[block];
    if (start + info.compressedSize > m_File.GetLength())
        return 1;
    // The product needs 64 bits: 1000 compressed bytes allow 255016, but 17 million times 255 is
    // already more than 32 bits hold.
    if (!stored && kind != kCompressionLzma && uint64_t(info.uncompressedSize) > uint64_t(info.compressedSize) * 255 + 16)
        return -1;
    // LZMA's ratio is far larger, but bounded too; a whole block is also bounded as a
    // directory is (large LZMA blocks are streamed in windows instead).
    if (!stored && (info.uncompressedSize > kMaxDirectorySize ||
                    (kind == kCompressionLzma &&
                     info.uncompressedSize > uint64_t(info.compressedSize) * LzmaDecompressor::kMaxExpansion)))
        return -1;
    return 0;
}

// CheckWholeBlock must have passed, and output must have room for uncompressedSize bytes. Each
// caller brings its own input buffer, so a cached and a straight decode can run side by side.
int ArchiveStorageReader::DecodeWholeBlockInto(uint32_t block, IDecompressor* decompressor,
                                               dynamic_array<uint8_t>& input, uint8_t* output)
{
    const ArchiveBlockInfo& info = m_Blocks.blocks[block];
    // Counts attempts, including those that fail below.
    m_WholeBlockDecodes.fetch_add(1);
    uint64_t got = 0;
    if (!decompressor)
    {
        if (!RawRead(m_CompressedStarts[block], info.uncompressedSize, output, &got))
            return -2;
        return got == info.uncompressedSize ? 0 : 1;
    }
    input.resize_uninitialized(info.compressedSize);
    if (!RawRead(m_CompressedStarts[block], info.compressedSize, input.data(), &got))
        return -2;
    if (got != info.compressedSize)
        return 1;
    size_t sourceLength = info.compressedSize;
    size_t produced = info.uncompressedSize;
    // produced goes in as the room available and comes back as the bytes written. A smaller amount
    // fails, as the tail of output would be left unset.
    if (!decompressor->Decompress(input.data(), &sourceLength, output, &produced) ||
        produced != info.uncompressedSize)
        return -1;
    return 0;
}

// Replaces the window with the one after it, for a caller that holds busy. It can be called again
// after a result of 1: windowStart moves on by what was really produced, and the input position is
// kept in the cached block.
int ArchiveStorageReader::DecodeNextWindow(ArchiveCachedBlock* cached)
{
    const ArchiveBlockInfo& info = m_Blocks.blocks[cached->blockIndex];
    IDecompressor* decompressor = GetDecompressor(info.GetCompressionKind());
    if (!decompressor || !cached->streamState)
        return -1;
    cached->windowStart += uint32_t(cached->data.size());
    // The last window takes what is left of the block. At the end of the block the length is 0 and
    // data becomes empty, which ReadFromBlock takes as its sign to stop.
    const uint32_t windowLength = std::min(info.uncompressedSize - cached->windowStart, kWindowSize);
    cached->data.resize_uninitialized(windowLength);
    if (windowLength == 0)
        return 0;
    uint32_t produced = 0;
    int result = 0;
    while (produced < windowLength)
    {
        // New input is fetched only when the old is used up, so refilling the buffer loses
        // nothing.
        if (cached->inputConsumed == cached->input.size() && cached->compressedRead < info.compressedSize)
        {
            uint32_t n = std::min(info.compressedSize - cached->compressedRead, kWindowSize);
            cached->input.resize_uninitialized(n);
            uint64_t got = 0;
            if (!RawRead(m_CompressedStarts[cached->blockIndex] + cached->compressedRead, n, cached->input.data(), &got))
            {
                result = -2;
                break;
            }
            cached->input.resize_uninitialized(size_t(got));
            cached->inputConsumed = 0;
            // got can be below n while the file is still arriving. Counting what really came makes
            // the next fetch start at the first missing byte.
            cached->compressedRead += uint32_t(got);
        }
        size_t unconsumed = cached->input.size() - cached->inputConsumed;
        // finish tells the decoder that no more input follows. It also lets the loop call it with
        // nothing left to feed, so that it can hand out bytes it still holds.
        const bool finish = cached->compressedRead == info.compressedSize &&
                            cached->windowStart + windowLength == info.uncompressedSize;
        if (unconsumed == 0 && !finish)
        {
            result = 1;
            break;
        }
        size_t in = unconsumed;
        size_t out = windowLength - produced;
        if (!decompressor->DecompressStream(cached->streamState, cached->input.data() + cached->inputConsumed, &in,
                                            cached->data.data() + produced, &out, finish))
        {
            result = -1;
            break;
        }
        // Without progress on either side the loop would repeat the same call for ever.
        if (in == 0 && out == 0)
        {
            result = 1;
            break;
        }
        cached->inputConsumed += uint32_t(in);
        produced += uint32_t(out);
    }
    // Cut to the bytes really decoded, because the next call adds this size to windowStart.
    cached->data.resize_uninitialized(produced);
    return result;
}

// Looks for the node list of a legacy web archive in the decoded data that callers happen to read.
// A parse that fails is not an error; the next read brings another try.
void ArchiveStorageReader::CollectLegacyNodes(uint64_t position, const void* bytes, uint64_t length)
{
    AutoLock lock(m_CollectorMutex);
    // Tested again under the mutex, since another reader may have completed the list after Read
    // looked.
    if (AreNodesLoaded())
        return;
    // If the first read already covers the whole list, it is parsed from the caller's bytes and no
    // copy is made. The local list keeps a failed parse away from m_Nodes.
    if (position == 0 && !m_Collector)
    {
        FileEntryData entry =
            CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, const_cast<void*>(bytes), length, false);
        FileAccessor in;
        ArchiveNodes nodes(kMemFile);
        if (in.Open(entry, kFileOpenRead, 0) && ReadNodes(in, m_Header, nodes) == kArchiveReadOk)
        {
            m_Nodes = std::move(nodes);
            m_NodesLoaded = true;
            return;
        }
    }
    if (!m_Collector)
    {
        m_Collector = ORVEX_NEW(FileAccessor, kMemFile)();
        FileEntryData entry = CreateMemoryFileEntry(kMemFile, kFileOpenReadWrite, nullptr, 0, false);
        m_Collector->Open(entry, kFileOpenReadWrite, 0);
    }
    if (position < m_Collector->GetLength())
        return;
    // Reads out of order leave a gap the collector cannot hold: the bytes land at its end.
    m_Collector->Seek(int64_t(position), kSeekBegin);
    uint64_t written = 0;
    m_Collector->Write(length, bytes, &written);
    ArchiveNodes nodes(kMemFile);
    // Each addition is followed by a fresh parse from byte 0, because the earlier attempts kept no
    // state.
    if (m_Collector->Seek(0, kSeekBegin) && ReadNodes(*m_Collector, m_Header, nodes) == kArchiveReadOk)
    {
        // The list is in place before the flag goes up, as Read consults AreNodesLoaded without
        // holding this mutex.
        m_Nodes = std::move(nodes);
        m_NodesLoaded = true;
        ORVEX_DELETE(m_Collector, kMemFile);
        m_Collector = nullptr;
    }
}
