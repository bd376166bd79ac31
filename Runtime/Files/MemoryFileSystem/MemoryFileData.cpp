/*
 * Implements three kinds of byte storage that are read and written by absolute position, each
 * guarding its content with its own mutex. The first keeps a table of block pointers in which null
 * stands for zeros, the second one contiguous array that may refer to a caller's buffer, and the
 * third a sliding window of a stream. In the first two, Lock leaves the mutex held until Unlock,
 * so the calls must be paired. In the ring, Write extends the window at its end, Read copies from
 * it, and ReleaseConsumed moves its start forward and can wake a waiting producer.
 */
#include "Runtime/Files/MemoryFileSystem/MemoryFileData.h"

#include <algorithm>
#include <cstring>

// ---- MultiBlocksMemoryFileData ----

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize)
    : m_Label(label), m_BlockSize(blockSize ? blockSize : 8192), m_Blocks(label), m_Size(0)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
    {
        if (block)
            ORVEX_FREE(m_Label, block);
    }
}

// Clips the request to the size and copies block by block. With 8192-byte blocks, 100 bytes at
// position 8150 are 42 from the end of block 0 and 58 from the start of block 1.
uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t length, void* destination)
{
    AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    length = std::min(length, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    while (copied < length)
    {
        uint64_t at = position + copied;
        uint64_t index = at / m_BlockSize;
        uint64_t offset = at % m_BlockSize;
        uint64_t chunk = std::min(length - copied, m_BlockSize - offset);
        // SetSize can raise the size without adding slots, so the index may lie past the table as
        // well as meet a null slot.
        uint8_t* block = index < m_Blocks.size() ? m_Blocks[size_t(index)] : nullptr;
        if (block)
            std::memcpy(out + copied, block + offset, size_t(chunk));
        else
            std::memset(out + copied, 0, size_t(chunk));
        copied += chunk;
    }
    return copied;
}

// Stores either the whole range or nothing. A position past the end is allowed, and the bytes
// skipped over read as zeros.
uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t length, const void* source)
{
    AutoLock lock(m_Mutex);
    if (length == 0)
        return 0;
    // An end beyond 64 bits wraps round to a value below position and would size the table far too
    // small.
    if (position + length < position)
        return 0;
    // An end on a block boundary gets a spare slot: 8192 / 8192 + 1 = 2. The spare stays null and
    // costs only a pointer.
    uint64_t needed = (position + length) / m_BlockSize + 1;
    if (needed > m_Blocks.size())
    {
        m_Blocks.resize_initialized(size_t(needed), nullptr);
        if (m_Blocks.size() < needed)
            return 0;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < length)
    {
        uint64_t at = position + written;
        size_t index = size_t(at / m_BlockSize);
        uint64_t offset = at % m_BlockSize;
        uint64_t chunk = std::min(length - written, m_BlockSize - offset);
        // Bound by reference, so that a block allocated below lands in the table.
        uint8_t*& block = m_Blocks[index];
        if (!block)
        {
            block = static_cast<uint8_t*>(ORVEX_MALLOC(m_Label, size_t(m_BlockSize)));
            // The rest of a fresh block must read as zeros, like a block never written.
            std::memset(block, 0, size_t(m_BlockSize));
        }
        std::memcpy(block + offset, in + written, size_t(chunk));
        written += chunk;
    }
    // Overwriting bytes in the middle must not shorten the content.
    m_Size = std::max(m_Size, position + written);
    return length;
}

// Growing only raises m_Size and allocates nothing; shrinking frees the blocks that lie wholly
// past the new end.
void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    AutoLock lock(m_Mutex);
    // Rounds up to keep a partly used block: with 8192-byte blocks, size 10000 keeps 2, size 8192
    // keeps 1 and size 0 keeps none.
    size_t keep = size_t((size + m_BlockSize - 1) / m_BlockSize);
    for (size_t i = keep; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i])
            ORVEX_FREE(m_Label, m_Blocks[i]);
    }
    if (keep < m_Blocks.size())
        m_Blocks.resize_initialized(keep, nullptr);
    // Bytes cut off inside the last kept block must not come back if the file grows again.
    if (size < m_Size && size % m_BlockSize && keep > 0 && keep <= m_Blocks.size() && m_Blocks[keep - 1])
    {
        // For size 10000 the offset is 1808, and the remaining 6384 bytes of the block are
        // cleared.
        uint64_t offset = size % m_BlockSize;
        std::memset(m_Blocks[keep - 1] + offset, 0, size_t(m_BlockSize - offset));
    }
    m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    AutoLock lock(m_Mutex);
    return m_Size;
}

// Content that fits in one block is handed out in place, so changes made through the pointer reach
// the store. Larger content is gathered into a temporary copy, and changes to that are lost at
// Unlock. An empty store yields null but still returns true with the mutex held, so Unlock is due
// then too.
bool MultiBlocksMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    if (m_Size == 0)
    {
        *data = nullptr;
        return true;
    }
    if (m_Size <= m_BlockSize)
    {
        // A sized file that was never written has no first block yet.
        if (m_Blocks.empty())
            m_Blocks.resize_initialized(1, nullptr);
        if (!m_Blocks[0])
        {
            m_Blocks[0] = static_cast<uint8_t*>(ORVEX_MALLOC(m_Label, size_t(m_BlockSize)));
            std::memset(m_Blocks[0], 0, size_t(m_BlockSize));
        }
        *data = m_Blocks[0];
        return true;
    }
    void* whole = ORVEX_MALLOC(m_Label, size_t(m_Size));
    // Read takes m_Mutex a second time on this thread, which relies on the mutex being recursive.
    Read(0, m_Size, whole);
    *data = whole;
    return true;
}

void MultiBlocksMemoryFileData::Unlock(void* data)
{
    // Only the temporary copy differs from the first block, so only it is freed. The comparison
    // needs the mutex, since another thread could otherwise change the table.
    if (data && (m_Blocks.empty() || data != m_Blocks[0]))
        ORVEX_FREE(m_Label, data);
    m_Mutex.Unlock();
}

// ---- SingleBlockMemoryFileData ----

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelIdentifier label, void* buffer, uint64_t size,
                                                     bool takeOwnership)
    : m_Label(label), m_Bytes(label), m_OwnedExternal(nullptr)
{
    if (buffer && size)
    {
        uint8_t* bytes = static_cast<uint8_t*>(buffer);
        m_Bytes.assign_external(bytes, bytes + size);
        if (takeOwnership)
            m_OwnedExternal = buffer;
    }
    else if (size)
    {
        m_Bytes.reserve(size_t(size));
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    // Kept apart from m_Bytes, which may have moved to an allocation of its own when a write
    // outgrew the caller's buffer.
    if (m_OwnedExternal)
        ORVEX_FREE(m_Label, m_OwnedExternal);
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t length, void* destination)
{
    AutoLock lock(m_Mutex);
    if (position >= m_Bytes.size())
        return 0;
    uint64_t n = std::min<uint64_t>(length, m_Bytes.size() - position);
    std::memcpy(destination, m_Bytes.data() + position, size_t(n));
    return n;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t length, const void* source)
{
    AutoLock lock(m_Mutex);
    if (length == 0 || position + length < position)
        return 0;
    // The capacity test keeps an array without memory from passing for a borrowed buffer. A buffer
    // taken over by the store goes to the other branch and may grow.
    if (!m_Bytes.owns_data() && !m_OwnedExternal && m_Bytes.capacity() > 0)
    {
        // A caller's buffer never grows: the write is clipped to it.
        uint64_t capacity = m_Bytes.capacity();
        if (position >= capacity)
            return 0;
        length = std::min(length, capacity - position);
    }
    else
    {
        uint64_t end = position + length;
        if (end > m_Bytes.capacity())
        {
            // At least doubling spares a run of small appends a copy each time: from capacity
            // 1000, a write ending at 1001 reserves 2000 and one ending at 5000 reserves 5000.
            m_Bytes.reserve(size_t(std::max<uint64_t>(end, uint64_t(m_Bytes.capacity()) * 2)));
            if (m_Bytes.capacity() < end)
                return 0;
        }
        // A gap between the old end and position is filled with zeros.
        if (end > m_Bytes.size())
            m_Bytes.resize_initialized(size_t(end), 0);
    }
    std::memcpy(m_Bytes.data() + position, source, size_t(length));
    return length;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    AutoLock lock(m_Mutex);
    m_Bytes.resize_initialized(size_t(size), 0);
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    AutoLock lock(m_Mutex);
    return m_Bytes.size();
}

// Hands out the live array without a copy. The mutex stays held because a write on another thread
// could move the array.
bool SingleBlockMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    *data = m_Bytes.empty() ? nullptr : m_Bytes.data();
    return true;
}

void SingleBlockMemoryFileData::Unlock(void* data)
{
    m_Mutex.Unlock();
}

// ---- RingBufferMemoryFileData ----

RingBufferMemoryFileData::RingBufferMemoryFileData(MemLabelIdentifier label, uint64_t blockSize)
    : m_Label(label), m_BlockSize(blockSize ? blockSize : 65536), m_ActiveBlocks(label), m_FreeBlocks(label),
      m_BaseOffset(0), m_BytesHeld(0), m_NonBlocking(true), m_ShuttingDown(false), m_Semaphore(nullptr)
{
    m_ActiveBlocks.reserve(8);
    m_FreeBlocks.reserve(8);
    PlatformSemaphore::Create(m_Semaphore);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    m_ShuttingDown = true;
    m_NonBlocking = true;
    PlatformSemaphore::Signal(m_Semaphore);
    for (uint8_t* block : m_ActiveBlocks)
        ORVEX_FREE(m_Label, block);
    for (uint8_t* block : m_FreeBlocks)
        ORVEX_FREE(m_Label, block);
    PlatformSemaphore::Destroy(m_Semaphore);
}

// Finds the place of position in the window, adding blocks as needed, and sets piece to what fits
// in that block. With 65536-byte blocks and a base of 65536, position 140000 is in block 1 at
// offset 8928, leaving room for 56608 bytes. Null means that position lies before the window.
uint8_t* RingBufferMemoryFileData::Reserve(uint64_t position, uint64_t wanted, uint64_t& piece)
{
    AutoLock lock(m_Mutex);
    // Re-checked after every wake: a signal may be left over from an earlier release.
    while (!m_NonBlocking && m_BytesHeld > kMaxHeldBlocks * m_BlockSize)
    {
        // ReleaseConsumed needs the mutex to lower m_BytesHeld, so it cannot stay held during the
        // wait. With 65536-byte blocks, waiting starts above 458752 held bytes.
        m_Mutex.Unlock();
        if (!m_NonBlocking)
            PlatformSemaphore::Wait(m_Semaphore);
        m_Mutex.Lock();
    }
    if (position < m_BaseOffset)
        return nullptr;
    uint64_t index = (position - m_BaseOffset) / m_BlockSize;
    uint64_t offset = (position - m_BaseOffset) % m_BlockSize;
    piece = std::min(wanted, m_BlockSize - offset);
    while (index >= m_ActiveBlocks.size())
    {
        uint8_t* block;
        if (!m_FreeBlocks.empty())
        {
            // Its old bytes are not cleared; Read stops at the counted end and does not reach
            // them.
            block = m_FreeBlocks.back();
            m_FreeBlocks.pop_back();
        }
        else
        {
            block = static_cast<uint8_t*>(ORVEX_MALLOC(m_Label, size_t(m_BlockSize)));
        }
        m_ActiveBlocks.push_back(block);
    }
    return m_ActiveBlocks[size_t(index)] + offset;
}

// Counts each piece as it lands, so the consumer can read it before the whole call is done. The
// count ignores position, so writes must continue exactly where GetSize ends. The result is short
// if position has fallen before the window.
uint64_t RingBufferMemoryFileData::Write(uint64_t position, uint64_t length, const void* source)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < length)
    {
        uint64_t piece = 0;
        uint8_t* target = Reserve(position + written, length - written, piece);
        if (!target)
            break;
        // The producer owns the bytes past base + held: nobody reads them until counted.
        std::memcpy(target, in + written, size_t(piece));
        m_Mutex.Lock();
        m_BytesHeld += piece;
        m_Mutex.Unlock();
        written += piece;
    }
    return written;
}

// Returns what the window holds, possibly less than asked. Nothing is consumed, so the same range
// can be read again until it is released.
uint64_t RingBufferMemoryFileData::Read(uint64_t position, uint64_t length, void* destination)
{
    AutoLock lock(m_Mutex);
    if (position < m_BaseOffset || length == 0)
        return 0;
    uint64_t end = m_BaseOffset + m_BytesHeld;
    if (position >= end)
        return 0;
    length = std::min(length, end - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    while (copied < length)
    {
        uint64_t at = position + copied - m_BaseOffset;
        size_t index = size_t(at / m_BlockSize);
        uint64_t offset = at % m_BlockSize;
        if (index >= m_ActiveBlocks.size())
            break;
        uint64_t chunk = std::min(length - copied, m_BlockSize - offset);
        std::memcpy(out + copied, m_ActiveBlocks[index] + offset, size_t(chunk));
        copied += chunk;
    }
    return copied;
}

void RingBufferMemoryFileData::ReleaseConsumed(uint64_t position)
{
    AutoLock lock(m_Mutex);
    size_t moved = 0;
    // The strict comparison keeps a block that ends exactly at position: from base 0 with
    // 65536-byte blocks, 131072 releases one block and 131073 two, if that much is held.
    while (m_BaseOffset + m_BlockSize < position && moved < m_ActiveBlocks.size() && m_BytesHeld >= m_BlockSize)
    {
        m_FreeBlocks.push_back(m_ActiveBlocks[moved]);
        ++moved;
        m_BaseOffset += m_BlockSize;
        m_BytesHeld -= m_BlockSize;
    }
    if (moved == 0)
        return;
    size_t remaining = m_ActiveBlocks.size() - moved;
    // Closes up the table so that slot 0 is again the block at m_BaseOffset, as the index
    // arithmetic in Reserve and Read expects.
    std::memmove(m_ActiveBlocks.data(), m_ActiveBlocks.data() + moved, remaining * sizeof(uint8_t*));
    m_ActiveBlocks.resize_uninitialized(remaining);
    if (!m_NonBlocking)
        PlatformSemaphore::Signal(m_Semaphore);
}

void RingBufferMemoryFileData::SetBlocking(bool blocking)
{
    // No reset of the semaphore: the other side may be signalling it right now, and the
    // producer re-checks its condition after every wake, so a signal left over is harmless.
    if (blocking)
    {
        if (!m_ShuttingDown)
            m_NonBlocking = false;
    }
    else
    {
        // Set before the signal, or a woken producer could still see blocking mode and go back to
        // waiting.
        m_NonBlocking = true;
        PlatformSemaphore::Signal(m_Semaphore);
    }
}

// The end of the stream, released bytes included: ReleaseConsumed moves bytes from the held count
// to the base, so the sum stays the same.
uint64_t RingBufferMemoryFileData::GetSize()
{
    AutoLock lock(m_Mutex);
    return m_BaseOffset + m_BytesHeld;
}
