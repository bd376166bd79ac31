#pragma once
// A writing cursor over a block sink: writes that stay inside the current block are a
// bounds test and a memcpy; the sink is asked only for the next block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CacheWriterBase.h"

class CachedWriter
{
public:
    CachedWriter() = default;
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    /// Block 0 becomes current.
    void Attach(CacheWriterBase* sink);

    void Write(const void* data, size_t count)
    {
        // An empty array hands over a null pointer, which memcpy must not see.
        if (count == 0)
            return;
        if (count < size_t(m_BlockEnd - m_Current))
        {
            std::memcpy(m_Current, data, count);
            m_Current += count;
        }
        else
            WriteSlow(static_cast<const uint8_t*>(data), count);
    }
    template <class T>
    void Write(const T& value)
    {
        Write(&value, sizeof(T));
    }
    /// A piece of at most one block that may reach into the next block; larger pieces are ignored.
    void WriteAcrossBlocks(const void* data, size_t count);
    /// Zero bytes up to the next multiple of 4.
    void Align();
    size_t GetPosition() const { return size_t(m_Current - m_BlockBegin) + size_t(m_Block) * m_BlockSize; }
    /// Releases the block and completes the sink with the final position; false when the
    /// sink could not supply a block on the way.
    bool Finish();
    bool HasFailed() const { return m_Failed; }

private:
    void WriteSlow(const uint8_t* data, size_t count);
    void NextBlock();

    uint8_t* m_Current = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_Block = -1;
    CacheWriterBase* m_Sink = nullptr;
    size_t m_BlockSize = 0;
    bool m_Failed = false;
};
