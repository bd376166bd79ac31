#pragma once
// The byte format of the render-thread command stream: a command is its 32-bit id followed by
// its record. Each record is described once, by a Transfer function over one of the two
// archives below (GfxCommandRecords.h), so the writer and the reader step over the same items
// and the same alignment gaps: nothing in the stream marks where a record ends.
//
// Items: 4-byte values at the current position; pointers, 64-bit integers and 8-aligned
// blocks after rounding the position up to 8; payloads inline (padded to 4), as a pointer, or
// streamed in pieces of 4,096 bytes, each followed by the marker 1234.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"

enum GfxCommandGate : uint8_t
{
    kGfxGateS,  ///< serializing
    kGfxGateT,  ///< threaded
    kGfxGateTS, ///< either
    kGfxGateR,  ///< threaded, always into the ring
    kGfxGateX,  ///< written by the stream's own machinery
};

enum GfxCommandMarks : uint8_t
{
    kGfxMarkPublish = 1, ///< the writer publishes after the record
    kGfxMarkWait = 2,    ///< the writer then waits for the worker's reply
    kGfxMarkRelease = 4, ///< the worker releases the read position afterwards
};

/// The short names the command list uses for gates and marks.
namespace gfxcmd
{
constexpr uint8_t P = kGfxMarkPublish;
constexpr uint8_t W = kGfxMarkWait;
constexpr uint8_t L = kGfxMarkRelease;
constexpr GfxCommandGate S = kGfxGateS;
constexpr GfxCommandGate T = kGfxGateT;
constexpr GfxCommandGate TS = kGfxGateTS;
constexpr GfxCommandGate R = kGfxGateR;
constexpr GfxCommandGate X = kGfxGateX;

constexpr uint8_t MarksOf(uint32_t id)
{
    switch (id)
    {
#define GFX_COMMAND(id, name, gate, marks) \
    case id:                               \
        return uint8_t(marks);
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND
    }
    return 0;
}
} // namespace gfxcmd

enum GfxCommandId : uint32_t
{
#define GFX_COMMAND(id, name, gate, marks) kGfxCmd##name = id,
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10163;
constexpr uint32_t kGfxCommandCount = kGfxCommandLast - kGfxCommandFirst + 1;
constexpr uint32_t kGfxCommandRingSize = 8u * 1024u * 1024u;
constexpr uint32_t kGfxStreamedPieceSize = 4096;
constexpr int kGfxMaxStreamsPerDraw = 4;
constexpr int kGfxMaxComputeConstantBuffers = 16;

struct GfxCommandInfo
{
    uint32_t id;
    const char* name;
    GfxCommandGate gate;
    uint8_t marks;
};

/// Every command the stream carries, in id order.
extern const GfxCommandInfo kGfxCommandInfos[];
extern const int kGfxCommandInfoCount;
/// The entry of an id, or null for an id no writer produces.
const GfxCommandInfo* FindGfxCommandInfo(uint32_t id);

/// Writes records into a stream: the client's ring or a display list's growable buffer.
class GfxCommandWriter
{
public:
    static constexpr bool kReading = false;
    static constexpr uint32_t kPrefetchDistance = 1024;

    explicit GfxCommandWriter(CrossThreadStreamBuffer& stream, bool recording = false)
        : m_Stream(&stream), m_Recording(recording)
    {
    }
    CrossThreadStreamBuffer& GetStream() const { return *m_Stream; }
    bool IsRecording() const { return m_Recording; }
    void Publish() { m_Stream->SubmitWrites(); }

    /// The id, the record and the publication its marks ask for. The wait is the caller's:
    /// only the client knows the worker it waits for.
    template <typename Record>
    void Write(Record& record)
    {
        WriteId(Record::kId);
        record.Transfer(*this);
        if (Record::kMarks & kGfxMarkPublish)
            Publish();
    }
    void WriteId(uint32_t id)
    {
        m_Stream->PrefetchWriteAhead(kPrefetchDistance);
        Put(&id, 4, 4);
    }

    void I32(int32_t& v) { Put(&v, 4, 4); }
    void U32(uint32_t& v) { Put(&v, 4, 4); }
    void F32(float& v) { Put(&v, 4, 4); }
    void B8(bool& v)
    {
        uint32_t word = v ? 1u : 0u;
        Put(&word, 4, 4);
    }
    void U64(uint64_t& v) { Put(&v, 8, 8); }
    template <typename T>
    void P64(T*& p)
    {
        uint64_t word = reinterpret_cast<uintptr_t>(p);
        Put(&word, 8, 8);
    }
    /// Four bytes of padding the record spells out.
    void Pad4()
    {
        uint32_t zero = 0;
        Put(&zero, 4, 4);
    }
    /// [n]: the bytes of *p at the current position (zeros for null).
    template <typename T>
    void Bytes(const T*& p)
    {
        PutOrZero(p, sizeof(T), 4);
    }
    /// [n]a8
    template <typename T>
    void BlockA8(const T*& p)
    {
        PutOrZero(p, sizeof(T), 8);
    }
    /// [n]a8 of a record whose payload follows: the reader keeps a copy (see there).
    template <typename T>
    void KeptBlockA8(const T*& p)
    {
        BlockA8(p);
    }
    /// count elements one after another, the block at the given alignment.
    template <typename T>
    void Array(const T*& items, uint32_t count, uint32_t alignment)
    {
        if (count == 0)
            return;
        const size_t size = size_t(count) * sizeof(T);
        uint8_t* p = static_cast<uint8_t*>(m_Stream->GetWriteDataPointer(size, alignment));
        if (p == nullptr)
            return;
        // Mostly one or two elements (a draw's streams and ranges): copies of a known size
        // rather than a call to memcpy of a counted one.
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(p + size_t(i) * sizeof(T), &items[i], sizeof(T));
        const size_t padded = (size + 3) & ~size_t(3);
        if (padded != size)
            std::memset(p + size, 0, padded - size);
    }
    /// The common payload choice: pointer, streamed above half the ring, else inline.
    void Data(const void*& data, uint64_t size, bool pointerForm);
    /// The forms that are always streamed (compute data and code).
    void Streamed(const void*& data, uint64_t size);
    /// Inline only: a fixed part of the record whose length an earlier item gave.
    void InlineBytes(const void*& data, uint64_t size);
    /// A name's length field (length + 1, 0 for null) and, separately, its text.
    void NameLength(int32_t& field, const char* text)
    {
        field = text ? int32_t(std::strlen(text) + 1) : 0;
        I32(field);
    }
    void NameText(const char*& text, int32_t field);

private:
    // Inline, so that an item of a known size is a store rather than a call to memcpy.
    [[gnu::always_inline]] void Put(const void* source, size_t size, size_t alignment)
    {
        void* p = m_Stream->GetWriteDataPointer(size, alignment);
        if (p == nullptr)
            return;
        std::memcpy(p, source, size);
        size_t padded = (size + 3) & ~size_t(3);
        if (padded != size)
            std::memset(static_cast<uint8_t*>(p) + size, 0, padded - size);
    }
    [[gnu::always_inline]] void PutOrZero(const void* source, size_t size, size_t alignment)
    {
        void* p = m_Stream->GetWriteDataPointer(size, alignment);
        if (p == nullptr)
            return;
        if (source != nullptr)
            std::memcpy(p, source, size);
        else
            std::memset(p, 0, size);
    }

    CrossThreadStreamBuffer* m_Stream;
    bool m_Recording;
};

/// Reads records where they lie; pointers it hands out stay valid until the next release.
/// Streamed payloads land in the scratch array.
class GfxCommandReader
{
public:
    static constexpr bool kReading = true;
    static constexpr uint32_t kRingPrefetchDistance = 1024;

    /// inlineOnly: a display list's bytes, where every payload is inline. A fixed-memory
    /// stream, and the part of a ring already known to be published, are read through a
    /// cursor of the reader's own, handed back before the stream is used directly.
    GfxCommandReader(CrossThreadStreamBuffer& stream, dynamic_array<uint8_t>& scratch, bool inlineOnly)
        : m_Stream(&stream), m_Scratch(&scratch), m_InlineOnly(inlineOnly),
          m_Cursored(stream.GetMode() != CrossThreadStreamBuffer::kModeGrowable)
    {
        Load();
    }
    ~GfxCommandReader() { Sync(); }
    GfxCommandReader(const GfxCommandReader&) = delete;
    GfxCommandReader& operator=(const GfxCommandReader&) = delete;

    /// The stream itself, its position brought up to date, for whoever reads it directly.
    CrossThreadStreamBuffer& GetStream()
    {
        Sync();
        return *m_Stream;
    }
    /// A display list's bytes stay put while they are read: nothing to hand back.
    void Release()
    {
        if (m_InlineOnly)
            return;
        if (m_Base != nullptr)
            m_Stream->SetReadPosition(m_Position);
        m_Stream->ReleaseReadData();
    }

    template <typename Record>
    void Read(Record& record)
    {
        record.Transfer(*this);
    }
    uint32_t ReadId()
    {
        // A long list streams from memory, the ring from the writer's core: the bytes a few
        // commands ahead are asked for early.
        const uint32_t distance = m_InlineOnly ? 384 : kRingPrefetchDistance;
        if (m_Base != nullptr && (m_InlineOnly || m_Position + distance < m_End))
            __builtin_prefetch(m_Base + m_Position + distance);
        return Value<uint32_t>();
    }

    void I32(int32_t& v) { v = Value<int32_t>(); }
    void U32(uint32_t& v) { v = Value<uint32_t>(); }
    void F32(float& v) { v = Value<float>(); }
    void B8(bool& v) { v = (Value<uint32_t>() & 0xFF) != 0; }
    void U64(uint64_t& v) { v = Value<uint64_t>(); }
    template <typename T>
    void P64(T*& p)
    {
        p = reinterpret_cast<T*>(static_cast<uintptr_t>(Value<uint64_t>()));
    }
    void Pad4() { Take(4, 4); }
    template <typename T>
    void Bytes(const T*& p)
    {
        p = static_cast<const T*>(Take(sizeof(T), 4));
    }
    template <typename T>
    void BlockA8(const T*& p)
    {
        p = static_cast<const T*>(Take(sizeof(T), 8));
    }
    /// Copied out of the stream: the payload that follows releases the read position, and
    /// the writer may then reuse the bytes before it.
    template <typename T>
    void KeptBlockA8(const T*& p)
    {
        static_assert(sizeof(T) <= sizeof(m_Kept));
        const void* source = Take(sizeof(T), 8);
        if (source != nullptr)
            source = std::memcpy(m_Kept, source, sizeof(T));
        p = static_cast<const T*>(source);
    }
    template <typename T>
    void Array(const T*& items, uint32_t count, uint32_t alignment)
    {
        items = count != 0 ? static_cast<const T*>(Take(size_t(count) * sizeof(T), alignment)) : nullptr;
    }
    void Data(const void*& data, uint64_t size, bool pointerForm);
    void Streamed(const void*& data, uint64_t size);
    void InlineBytes(const void*& data, uint64_t size);
    void NameLength(int32_t& field, const char*) { I32(field); }
    void NameText(const char*& text, int32_t field);

private:
    /// The stream's own rule: the position rounded up for alignments above 4, the size to
    /// a multiple of the larger of the alignment and 4.
    [[gnu::always_inline]] const void* Take(size_t size, size_t alignment)
    {
        if (m_Base != nullptr)
        {
            const size_t unit = alignment > 4 ? alignment : 4;
            const size_t start = alignment > 4 ? (m_Position + alignment - 1) & ~(alignment - 1) : m_Position;
            const size_t end = start + ((size + unit - 1) & ~(unit - 1));
            if (size <= m_End && end <= m_End)
            {
                m_Position = uint32_t(end);
                return m_Base + start;
            }
            Sync(); // the stream waits for what is not yet published, or reports what does not fit
        }
        const void* p = m_Stream->GetReadDataPointer(size, alignment);
        Load();
        return p;
    }
    template <typename T>
    [[gnu::always_inline]] T Value()
    {
        T value;
        if (const void* p = Take(sizeof(T), alignof(T)))
            std::memcpy(&value, p, sizeof(T));
        else
            std::memset(&value, 0, sizeof(T));
        return value;
    }
    void Sync()
    {
        if (m_Base != nullptr)
            m_Stream->SetReadPosition(m_Position);
        m_Base = nullptr;
    }
    /// The cursor from the stream's own positions, after the stream moved them itself.
    [[gnu::always_inline]] void Load()
    {
        if (!m_Cursored || m_Stream->GetBuffer() == nullptr)
            return;
        m_Base = m_Stream->GetBuffer();
        m_Position = m_Stream->GetReadPosition();
        m_End = m_Stream->GetReadLimit();
    }

    CrossThreadStreamBuffer* m_Stream;
    dynamic_array<uint8_t>* m_Scratch;
    bool m_InlineOnly;
    bool m_Cursored;
    const uint8_t* m_Base = nullptr;
    uint32_t m_Position = 0;
    uint32_t m_End = 0;
    alignas(16) uint8_t m_Kept[32];
};
