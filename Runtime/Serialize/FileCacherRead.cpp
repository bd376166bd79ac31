/*
 * Serves file blocks from two buffers and reads ahead: acquiring a block also schedules the
 * following one into the other buffer when that is free. A caller locks a block with AcquireBlock
 * and gives it back with ReleaseBlock, which makes its buffer reusable. ReadUncached bypasses both
 * buffers through a request of its own and blocks until the data is there.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"

FileCacherRead::FileCacherRead(const char* path, size_t blockSize)
    : m_Path(path), m_BlockSize(blockSize), m_FileSize(size_t(GetFileLength(path)))
{
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemFile, blockSize, 16));
        // Set once here; ScheduleBlock fills in only the buffer, size and offset.
        slot.request.path = m_Path;
    }
    m_DirectRequest.path = m_Path;
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        // A read in flight still writes into the buffer, so it must end before the buffer is
        // freed.
        AsyncReadWait(slot.request);
        FreeWithLabel(slot.buffer, kMemFile);
    }
    AsyncReadCloseCachedFile(m_Path.c_str());
}

void FileCacherRead::ScheduleBlock(Slot& slot, size_t block)
{
    const size_t offset = block * m_BlockSize;
    // Past the end nothing is scheduled and slot.block stays -1, which AcquireBlock takes as "no
    // such block".
    if (offset >= m_FileSize)
        return;
    const size_t remaining = m_FileSize - offset;
    slot.block = int64_t(block);
    slot.request.buffer = slot.buffer;
    // The last block may be short: in a 1000-byte file with 256-byte blocks, block 3 starts at 768
    // and holds 232 bytes.
    slot.request.size = remaining < m_BlockSize ? remaining : m_BlockSize;
    slot.request.offset = offset;
    AsyncReadRequest(slot.request);
}

void FileCacherRead::AcquireBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    *begin = *end = nullptr;
    // The slot that holds the block; else the last one with no read in flight; else slot 0
    // once its read is done. A locked slot is never overwritten.
    int chosen = -1;
    for (int i = 0; i < 2; i++)
        if (m_Slots[i].block == int64_t(block))
            chosen = i;
    if (chosen < 0)
    {
        // With both slots idle, block 0 goes to slot 1 and block 1 to slot 0. Acquiring block 1
        // then finds it in slot 0 and, if block 0 was released, refills slot 1 with block 2.
        for (int i = 1; i >= 0; i--)
            if (!IsPending(m_Slots[i]) && !m_Slots[i].locked)
            {
                chosen = i;
                break;
            }
        if (chosen < 0)
        {
            chosen = m_Slots[0].locked ? 1 : 0;
            AsyncReadWait(m_Slots[chosen].request);
        }
        m_Slots[chosen].block = -1;
        ScheduleBlock(m_Slots[chosen], block);
    }
    Slot& slot = m_Slots[chosen];

    Slot& other = m_Slots[1 - chosen];
    if (!IsPending(other) && !other.locked && other.block != int64_t(block + 1))
    {
        other.block = -1;
        ScheduleBlock(other, block + 1);
    }

    if (slot.block != int64_t(block))
        return; // beyond the end of the file
    AsyncReadWait(slot.request);
    if (slot.request.status != kAsyncReadDone)
    {
        // Forgets the failed block, so a later request for it reads again.
        slot.block = -1;
        return;
    }
    slot.locked = true;
    *begin = slot.buffer;
    *end = slot.buffer + slot.request.size;
}

void FileCacherRead::ReleaseBlock(size_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == int64_t(block))
            slot.locked = false;
}

void FileCacherRead::ReadUncached(void* destination, size_t position, size_t size)
{
    size_t readable = size;
    // The position is tested first so that the subtraction cannot wrap. Reading 20 bytes at 90 of
    // a 100-byte file gives 10 readable bytes and 10 zeros.
    if (position > m_FileSize || size > m_FileSize - position)
    {
        ErrorString("m_FileSize - position < size");
        readable = position < m_FileSize ? m_FileSize - position : 0;
        std::memset(static_cast<uint8_t*>(destination) + readable, 0, size - readable);
    }
    if (readable == 0)
        return;
    m_DirectRequest.buffer = destination;
    m_DirectRequest.size = readable;
    m_DirectRequest.offset = position;
    AsyncReadRequest(m_DirectRequest);
    AsyncReadWait(m_DirectRequest);
    if (m_DirectRequest.status != kAsyncReadDone)
        std::memset(destination, 0, readable);
}
