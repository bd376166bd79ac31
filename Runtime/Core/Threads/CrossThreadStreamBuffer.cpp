#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"

#include <cstdio>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Runtime/Core/Log/LogAssert.h"
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/AtomicPair.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
// Positions are 32-bit running totals that wrap after 4 GB of traffic; their difference is
// small (within a few buffer sizes), so it is taken modulo 2^32 and read as signed.
uint32_t ClampedDistance(uint32_t a, uint32_t b, uint32_t size)
{
    int32_t d = static_cast<int32_t>(a - b);
    if (d <= 0)
        return 0;
    return static_cast<uint32_t>(d) < size ? static_cast<uint32_t>(d) : size;
}

void SignalIfWaiting(std::atomic<int32_t>& flag, Semaphore* semaphore)
{
    int32_t expected = 1;
    if (semaphore != nullptr && flag.compare_exchange_strong(expected, 0))
        semaphore->Signal();
}

// A side that ran dry looks at the other's position only every so many pauses: the other
// side publishes after every few commands, and a look after each would pull that line, and
// the line of records being written, across to this core every time.
constexpr uint32_t kPausesBetweenPolls = 32;

constexpr uint32_t kReadAheadOnArrival = 1024;

// A reader that ran dry reads again once the writer is this far ahead or has stopped: right
// behind it, every line the writer is still filling would be pulled across and written
// again, one transfer each way per publication.
constexpr uint32_t kReadBehindDistance = 2048;
/// Polls a reader holds back for at most: a writer that trickles is still followed.
constexpr uint32_t kMaxHeldBackPolls = 64;

uint32_t PauseBetweenPolls(uint32_t budget)
{
    uint32_t n = budget < kPausesBetweenPolls ? budget : kPausesBetweenPolls;
    for (uint32_t i = 0; i < n; ++i)
        CpuPause();
    return n;
}

bool IsValidAlignment(uint32_t alignment)
{
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}
} // namespace

std::atomic<bool> CrossThreadStreamBuffer::s_AsymmetricFence{false};

void CrossThreadStreamBuffer::EnableAsymmetricFence()
{
    // Once, before the first ring is used: a publisher that saw the flag set and a sleeper
    // that did not would otherwise have no fence between them.
    static const bool s_Registered = [] {
        bool registered = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        if (registered)
            s_AsymmetricFence.store(true, std::memory_order_seq_cst);
        return registered;
    }();
    (void)s_Registered;
}

void CrossThreadStreamBuffer::SleeperFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (s_AsymmetricFence.load(std::memory_order_relaxed))
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

CrossThreadStreamBuffer::CrossThreadStreamBuffer()
    : m_ReaderPublished(0), m_WriterPublished(0), m_ReaderWaiting(0), m_WriterWaiting(0)
{
    ResetState();
}

CrossThreadStreamBuffer::CrossThreadStreamBuffer(Mode mode, uint32_t size)
    : m_ReaderPublished(0), m_WriterPublished(0), m_ReaderWaiting(0), m_WriterWaiting(0)
{
    ResetState();
    Create(mode, size);
}

CrossThreadStreamBuffer::~CrossThreadStreamBuffer()
{
    Release();
}

void CrossThreadStreamBuffer::ResetState()
{
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_Size = 0;
    m_GrowStep = kDefaultGrowStep;
    m_SpinCount = kDefaultSpinCount;
    m_OwnsBuffer = false;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_WriterWaitTime = 0.0;
    m_ReaderWaitTime = 0.0;
    m_WriterWaitCallback = nullptr;
    m_ReaderWaitCallback = nullptr;
    m_ReaderIdleCallback = nullptr;
    m_Reader = Side{0, 0, 0};
    m_Writer = Side{0, 0, 0};
    m_ReaderPublished.store(0);
    m_WriterPublished.store(0);
}

void CrossThreadStreamBuffer::Create(Mode mode, uint32_t size)
{
    Release();
    m_Mode = mode;
    if (size != 0)
    {
        m_Buffer = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemUtility, size, 64));
        m_OwnsBuffer = true;
    }
    m_Size = size;
    ResetPositions();
    if (mode == kModeThreaded)
    {
        EnableAsymmetricFence();
        m_WriterSemaphore = ORVEX_NEW(Semaphore, kMemUtility)();
        m_ReaderSemaphore = ORVEX_NEW(Semaphore, kMemUtility)();
    }
}

void CrossThreadStreamBuffer::CreateFromMemory(const void* memory, uint32_t size)
{
    Release();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(memory));
    m_Size = size;
    ResetPositions();
    m_Reader.limit = size;
    m_WriterPublished.store(size);
    m_Writer.limit = 0;
}

void CrossThreadStreamBuffer::Release()
{
    if (m_OwnsBuffer)
        ORVEX_FREE(kMemUtility, m_Buffer);
    ORVEX_DELETE(m_WriterSemaphore, kMemUtility);
    ORVEX_DELETE(m_ReaderSemaphore, kMemUtility);
    ResetState();
}

void CrossThreadStreamBuffer::ResetPositions()
{
    m_Reader = Side{0, 0, 0};
    m_Writer = Side{0, m_Size, 0};
    m_ReaderPublished.store(0);
    m_WriterPublished.store(0);
}

void* CrossThreadStreamBuffer::OversizedRequest(size_t size)
{
    char message[128];
    std::snprintf(message, sizeof(message), "CrossThreadStreamBuffer: a request of %zu bytes exceeds the stream's limit",
                  size);
    ErrorString(message);
    return nullptr;
}

bool CrossThreadStreamBuffer::FitsBuffer(uint32_t position, uint32_t end, const char* side)
{
    if (m_Buffer != nullptr && end - position <= m_Size)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message), "CrossThreadStreamBuffer: %s of %u bytes does not fit the buffer of %u bytes",
                  side, end - position, m_Size);
    ErrorString(message);
    return false;
}

void CrossThreadStreamBuffer::WaitOnSemaphore(Semaphore* semaphore, WaitCallback callback, double& total)
{
    if (callback != nullptr)
        callback(true, total);
    uint64_t start = GetPlatformTicks();
    semaphore->Wait();
    total += TicksToSeconds(GetPlatformTicks() - start);
    if (callback != nullptr)
        callback(false, total);
}

void CrossThreadStreamBuffer::WakeReader() { SignalIfWaiting(m_ReaderWaiting, m_ReaderSemaphore); }

void CrossThreadStreamBuffer::WakeWriter() { SignalIfWaiting(m_WriterWaiting, m_WriterSemaphore); }

bool CrossThreadStreamBuffer::HandleWriteOverflow(uint32_t& position, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        if (end <= m_Size)
        {
            m_Writer.limit = m_Size;
            return true;
        }
        // Grow by at least the step and always far enough to hold the request.
        uint32_t needed = end - m_Size;
        uint64_t newSize = static_cast<uint64_t>(m_Size) + (needed > m_GrowStep ? needed : m_GrowStep);
        if (newSize > 0x7fffffffu)
            return OversizedRequest(end - position) != nullptr;
        void* grown = ORVEX_REALLOC_ALIGNED(kMemUtility, m_Buffer, static_cast<size_t>(newSize), 16);
        if (grown == nullptr)
            return false;
        m_Buffer = static_cast<uint8_t*>(grown);
        m_OwnsBuffer = true;
        m_Size = static_cast<uint32_t>(newSize);
        m_Writer.limit = m_Size;
        return true;
    }
    if (m_Mode != kModeThreaded)
    {
        ErrorString("CrossThreadStreamBuffer: a read-only stream cannot be written");
        return false;
    }
    if (!FitsBuffer(position, end, "a write"))
        return false;

    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.wrapTotal += m_Size;
    }
    bool published = false;
    uint32_t spins = 0;
    for (;;)
    {
        uint32_t readerPublished = m_ReaderPublished.load(std::memory_order_acquire);
        uint32_t limit = ClampedDistance(readerPublished + m_Size, m_Writer.wrapTotal, m_Size);
        m_Writer.limit = limit;
        if (limit >= end)
            return true;
        if (!published)
        {
            // Publish what is complete before waiting: a reader waiting for those bytes while
            // the writer waits for space would otherwise wait forever.
            SubmitWrites();
            published = true;
        }
        if (spins < m_SpinCount)
        {
            spins += PauseBetweenPolls(m_SpinCount - spins);
            continue;
        }
        m_WriterWaiting.fetch_add(1, std::memory_order_seq_cst);
        SleeperFence();
        if (m_ReaderPublished.load(std::memory_order_seq_cst) != readerPublished)
            SignalIfWaiting(m_WriterWaiting, m_WriterSemaphore); // the wait below returns at once
        SignalIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
        WaitOnSemaphore(m_WriterSemaphore, m_WriterWaitCallback, m_WriterWaitTime);
    }
}

bool CrossThreadStreamBuffer::HandleReadOverflow(uint32_t& position, uint32_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // Nothing more can arrive: the data must lie within what was written.
        uint32_t available = m_Mode == kModeGrowable ? m_Writer.position : m_Size;
        if (m_Buffer != nullptr && end <= available)
        {
            m_Reader.limit = available;
            return true;
        }
        char message[160];
        std::snprintf(message, sizeof(message),
                      "CrossThreadStreamBuffer: read of %u bytes at %u exceeds the %u bytes available", end - position,
                      position, available);
        ErrorString(message);
        return false;
    }
    if (!FitsBuffer(position, end, "a read"))
        return false;

    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.wrapTotal += m_Size;
    }
    uint32_t spins = 0;
    uint32_t seen = 0;
    uint32_t heldBack = 0;
    for (;;)
    {
        uint32_t writerPublished = m_WriterPublished.load(std::memory_order_acquire);
        uint32_t limit = ClampedDistance(writerPublished, m_Reader.wrapTotal, m_Size);
        m_Reader.limit = limit;
        const bool writerStopped = heldBack != 0 && writerPublished == seen;
        seen = writerPublished;
        if (limit >= end &&
            (limit - position >= kReadBehindDistance || writerStopped || heldBack++ >= kMaxHeldBackPolls))
        {
            // The first lines of what just arrived at once rather than one miss after another.
            uint32_t stop = limit - position < kReadAheadOnArrival ? limit : position + kReadAheadOnArrival;
            for (uint32_t line = position & ~63u; line < stop; line += 64)
                __builtin_prefetch(m_Buffer + line);
            return true;
        }
        if (limit >= end)
        {
            PauseBetweenPolls(kPausesBetweenPolls);
            continue;
        }
        if (spins < m_SpinCount)
        {
            if (m_ReaderIdleCallback != nullptr && m_ReaderIdleCallback())
                spins = 0;
            else
                spins += PauseBetweenPolls(m_SpinCount - spins);
            continue;
        }
        m_ReaderWaiting.fetch_add(1, std::memory_order_seq_cst);
        SleeperFence();
        if (m_WriterPublished.load(std::memory_order_seq_cst) != writerPublished)
            SignalIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
        SignalIfWaiting(m_WriterWaiting, m_WriterSemaphore);
        WaitOnSemaphore(m_ReaderSemaphore, m_ReaderWaitCallback, m_ReaderWaitTime);
    }
}

uint32_t CrossThreadStreamBuffer::EffectiveChunkSize(uint32_t chunkSize) const
{
    // In a ring a larger chunk could need space that the reader still holds (the size word,
    // the previous chunk) and both sides would wait forever; both sides cut it the same way.
    if (m_Mode == kModeThreaded && chunkSize > GetMaxNonStreamingSize() && GetMaxNonStreamingSize() != 0)
        return GetMaxNonStreamingSize();
    return chunkSize;
}

bool CrossThreadStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (!IsValidAlignment(alignment) || chunkSize == 0)
    {
        ErrorString("CrossThreadStreamBuffer: streamed block needs a power-of-two alignment and a chunk size");
        return false;
    }
    chunkSize = EffectiveChunkSize(chunkSize);
    if (!WriteValueType<uint32_t>(size))
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t offset = 0;
    while (offset < size)
    {
        uint32_t chunk = size - offset < chunkSize ? size - offset : chunkSize;
        uint8_t* p = static_cast<uint8_t*>(GetWriteDataPointer(chunk, alignment));
        if (p == nullptr)
            return false;
        std::memcpy(p, source + offset, chunk);
        // Padding is cleared so that the stream's bytes do not depend on old contents.
        size_t unit = alignment > 4 ? alignment : 4;
        size_t padded = (chunk + unit - 1) & ~(unit - 1);
        std::memset(p + chunk, 0, padded - chunk);
        if (!WriteValueType<uint32_t>(kStreamingMarker))
            return false;
        SubmitWrites();
        offset += chunk;
    }
    SubmitWrites();
    return true;
}

bool CrossThreadStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (!IsValidAlignment(alignment) || chunkSize == 0)
    {
        ErrorString("CrossThreadStreamBuffer: streamed block needs a power-of-two alignment and a chunk size");
        return false;
    }
    chunkSize = EffectiveChunkSize(chunkSize);
    if (GetReadDataPointer(sizeof(uint32_t), alignof(uint32_t)) == nullptr) // the size word
        return false;
    // Released before the first chunk as after every other: what the caller read before the block
    // plus half the ring could exceed the ring, leaving the writer waiting for that space forever.
    ReleaseReadData();
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t offset = 0;
    while (offset < size)
    {
        uint32_t chunk = size - offset < chunkSize ? size - offset : chunkSize;
        const void* p = GetReadDataPointer(chunk, alignment);
        if (p == nullptr)
            return false;
        if (target != nullptr)
            std::memcpy(target + offset, p, chunk);
        if (GetReadDataPointer(sizeof(uint32_t), alignof(uint32_t)) == nullptr) // the marker
            return false;
        ReleaseReadData();
        offset += chunk;
    }
    return true;
}
