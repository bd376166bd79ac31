#pragma once
// Single-producer, single-consumer byte stream between two threads (the render-thread command
// stream, the batch-delete queue). Three modes:
//   kModeThreaded  ring buffer of a writer thread and a reader thread; each side spins a
//                  short while, then sleeps on its semaphore when it runs out of space or data;
//   kModeReadOnly  external memory of fixed size, read within its size, never waits;
//   kModeGrowable  one thread writes then reads; the buffer grows, never waits.
// The inline read and write only bump a position; the other side learns about it through
// SubmitWrites and ReleaseReadData, which are a release store and a look at the other side's
// waiting flag unless that side sleeps. Values are laid out at multiples of 4 bytes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Semaphore;

class alignas(64) CrossThreadStreamBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    /// Called with true before a side sleeps and with false and its total waiting time after.
    typedef void (*WaitCallback)(bool entering, double totalWaitSeconds);
    /// Called while the reader spins; true when it did some work.
    typedef bool (*IdleCallback)();

    static constexpr uint32_t kDefaultGrowStep = 8192;
    /// Pauses a side spins for data or space before it sleeps (a few microseconds).
    static constexpr uint32_t kDefaultSpinCount = 2000;
    static constexpr uint32_t kStreamingMarker = 1234;

    CrossThreadStreamBuffer();
    CrossThreadStreamBuffer(Mode mode, uint32_t size);
    ~CrossThreadStreamBuffer();
    CrossThreadStreamBuffer(const CrossThreadStreamBuffer&) = delete;
    CrossThreadStreamBuffer& operator=(const CrossThreadStreamBuffer&) = delete;

    void Create(Mode mode, uint32_t size);
    void CreateFromMemory(const void* memory, uint32_t size);
    void Release();
    void ResetPositions();

    Mode GetMode() const { return m_Mode; }
    uint32_t GetCurrentSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Size; }
    uint8_t* GetBuffer() const { return m_Buffer; }
    uint32_t GetMaxNonStreamingSize() const { return m_Size / 2; }
    /// The writer's own position (its thread only), an offset into the buffer.
    uint32_t GetWritePosition() const { return m_Writer.position; }
    /// The reader's own position (its thread only), an offset into the buffer.
    uint32_t GetReadPosition() const { return m_Reader.position; }
    /// How far the reader may read without a wait (its thread only): the end of a fixed-memory
    /// stream, or in a ring what the writer had published when the reader last looked.
    uint32_t GetReadLimit() const { return m_Mode == kModeReadOnly ? m_Size : m_Reader.limit; }
    /// For a reader that walked the bytes below the read limit itself: where it got to.
    void SetReadPosition(uint32_t position)
    {
        if (m_Mode != kModeGrowable && position <= GetReadLimit())
            m_Reader.position = position;
    }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    /// The reader's thread only: it alone adds to the total.
    void ResetReaderWaitTime() { m_ReaderWaitTime = 0.0; }

    void SetWriterWaitCallback(WaitCallback callback) { m_WriterWaitCallback = callback; }
    void SetReaderWaitCallback(WaitCallback callback) { m_ReaderWaitCallback = callback; }
    void SetReaderIdleCallback(IdleCallback callback) { m_ReaderIdleCallback = callback; }

    // ---- writer side ----
    /// Space for size bytes at the given alignment; null when it can never fit (logged).
    void* GetWriteDataPointer(size_t size, size_t alignment)
    {
        uint32_t position, end;
        if (!ComputeRange(m_Writer.position, size, alignment, position, end))
            return OversizedRequest(size);
        if (end > m_Writer.limit && !HandleWriteOverflow(position, end))
            return nullptr;
        m_Writer.position = end;
        return m_Buffer + position;
    }
    /// Asks for the free bytes the given distance past the write position early, to be
    /// written: in a ring they were last read on another core, long ago.
    void PrefetchWriteAhead(uint32_t distance) const
    {
        if (m_Writer.position + distance < m_Writer.limit)
            __builtin_prefetch(m_Buffer + m_Writer.position + distance, 1);
    }
    template <typename T>
    bool WriteValueType(const T& value)
    {
        void* p = GetWriteDataPointer(sizeof(T), alignof(T));
        if (p == nullptr)
            return false;
        std::memcpy(p, &value, sizeof(T));
        return true;
    }
    void SubmitWrites()
    {
        m_WriterPublished.store(m_Writer.wrapTotal + m_Writer.position, std::memory_order_release);
        PublishFence();
        if (m_ReaderWaiting.load(std::memory_order_relaxed) != 0)
            WakeReader();
    }
    /// Moves the request to the start on wrap-around and waits (threaded) or grows (growable)
    /// until [position, end) is free; false when it cannot be served.
    bool HandleWriteOverflow(uint32_t& position, uint32_t& end);
    /// A block of any size in chunks of at most chunkSize bytes, each followed by a marker.
    /// A ring cuts the chunk to half its size so that a chunk and its framing always fit.
    bool WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // ---- reader side ----
    /// The next size bytes; valid until the read data is released. Null when not available
    /// and the mode cannot wait for them (logged).
    const void* GetReadDataPointer(size_t size, size_t alignment)
    {
        uint32_t position, end;
        if (!ComputeRange(m_Reader.position, size, alignment, position, end))
            return OversizedRequest(size);
        if (end > m_Reader.limit && !HandleReadOverflow(position, end))
            return nullptr;
        m_Reader.position = end;
        return m_Buffer + position;
    }
    /// Reads a value; a zero value when none is available.
    template <typename T>
    T ReadValueType()
    {
        T value;
        const void* p = GetReadDataPointer(sizeof(T), alignof(T));
        if (p != nullptr)
            std::memcpy(&value, p, sizeof(T));
        else
            std::memset(&value, 0, sizeof(T));
        return value;
    }
    /// Asks for the published bytes the given distance past the read position early: in a ring
    /// they were written on another core, and a command handed over per line costs a transfer
    /// each. Bytes not yet published are left alone, the writer may be writing them.
    void PrefetchReadAhead(uint32_t distance) const
    {
        if (m_Reader.position + distance < m_Reader.limit)
            __builtin_prefetch(m_Buffer + m_Reader.position + distance);
    }
    void ReleaseReadData()
    {
        m_ReaderPublished.store(m_Reader.wrapTotal + m_Reader.position, std::memory_order_release);
        PublishFence();
        if (m_WriterWaiting.load(std::memory_order_relaxed) != 0)
            WakeWriter();
    }
    bool HandleReadOverflow(uint32_t& position, uint32_t& end);
    /// Mirrors WriteStreamingData; copies into destination unless it is null.
    bool ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

private:
    struct Side
    {
        uint32_t position;
        uint32_t limit;
        uint32_t wrapTotal;
    };

    /// Aligns the position (alignments above 4) and rounds the size to max(alignment, 4).
    /// False when the request cannot be represented with 32-bit positions.
    static bool ComputeRange(uint32_t current, size_t size, size_t alignment, uint32_t& position, uint32_t& end)
    {
        size_t unit = alignment > 4 ? alignment : 4;
        size_t start = alignment > 4 ? (current + alignment - 1) & ~(alignment - 1) : current;
        if (size > 0x7fffffffu)
            return false;
        size_t stop = start + ((size + unit - 1) & ~(unit - 1));
        if (stop > 0x7fffffffu)
            return false;
        position = static_cast<uint32_t>(start);
        end = static_cast<uint32_t>(stop);
        return true;
    }
    /// Orders a publication before the look at the waiting flag. With the process-wide barrier
    /// a side about to sleep issues, the publishing side needs none of its own.
    static void PublishFence()
    {
        if (s_AsymmetricFence.load(std::memory_order_relaxed))
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    /// The sleeping side's half: afterwards every publication made before it is visible, or
    /// the publisher's look at the waiting flag comes after it and sees the flag.
    static void SleeperFence();
    static void EnableAsymmetricFence();
    void WakeReader();
    void WakeWriter();
    void* OversizedRequest(size_t size);
    uint32_t EffectiveChunkSize(uint32_t chunkSize) const;
    bool FitsBuffer(uint32_t position, uint32_t end, const char* side);
    void WaitOnSemaphore(Semaphore* semaphore, WaitCallback callback, double& total);
    void ResetState();

    static std::atomic<bool> s_AsymmetricFence;

    // Set up once, then only read by both sides.
    Mode m_Mode;
    uint8_t* m_Buffer;
    uint32_t m_Size;
    uint32_t m_GrowStep;
    uint32_t m_SpinCount;
    bool m_OwnsBuffer;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    WaitCallback m_WriterWaitCallback;
    WaitCallback m_ReaderWaitCallback;
    IdleCallback m_ReaderIdleCallback;
    // Each line below is written by one side only. The published positions change with every
    // publication; the waiting flags only when a side sleeps, so that the other side's look at
    // them on every publication stays a hit in its own cache.
    alignas(64) std::atomic<uint32_t> m_ReaderPublished; ///< reader wrap total + reader position
    alignas(64) std::atomic<uint32_t> m_WriterPublished; ///< writer wrap total + writer position
    alignas(64) std::atomic<int32_t> m_ReaderWaiting;
    alignas(64) std::atomic<int32_t> m_WriterWaiting;
    alignas(64) Side m_Reader;
    double m_ReaderWaitTime;
    alignas(64) Side m_Writer;
    double m_WriterWaitTime;
};
