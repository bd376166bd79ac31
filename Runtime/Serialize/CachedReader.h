#pragma once
// A reading cursor over a block source, bounded to one object's byte range. Reads inside
// the current block are a bounds test and a memcpy; only crossing a block boundary asks
// the source. Reads outside the range log the corruption message, set the failed flag and
// yield zeros from then on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CacheReaderBase.h"

class CachedReader
{
public:
    CachedReader() = default;
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    /// Binds the cursor to [position, position + size] of the source and moves to position.
    void Attach(CacheReaderBase* source, size_t position, size_t size);
    /// Checks the final position, releases the block and returns the position.
    size_t Detach();

    void Read(void* destination, size_t count)
    {
        if (m_Current <= m_BlockEnd && count <= size_t(m_BlockEnd - m_Current))
        {
            std::memcpy(destination, m_Current, count);
            m_Current += count;
        }
        else
            ReadSlow(destination, count);
    }
    template <class T>
    void Read(T& value)
    {
        Read(&value, sizeof(T));
    }
    /// The next count bytes in place, the cursor moved past them, when they lie in the
    /// current block (a read of them would take Read's in-block path); else null and
    /// nothing moves.
    const uint8_t* TakeInBlock(size_t count)
    {
        if (m_Current > m_BlockEnd || count > size_t(m_BlockEnd - m_Current))
            return nullptr;
        const uint8_t* bytes = m_Current;
        m_Current += count;
        return bytes;
    }
    /// The position is a multiple of 4 (Align would not move it).
    bool IsAligned() const { return ((m_Current - m_BlockBegin) & 3) == 0; }
    /// A read of at most one block that may leave the current block.
    void ReadAcrossBlocks(void* destination, size_t count);
    /// Reads sizeof(T) bytes at an absolute position, moving the cursor there.
    template <class T>
    void ReadAt(T* destination, size_t position)
    {
        const size_t blockStart = m_Block >= 0 ? size_t(m_Block) * m_BlockSize : 0;
        if (m_Block >= 0 && position >= blockStart && position + sizeof(T) <= blockStart + size_t(m_BlockEnd - m_BlockBegin))
        {
            m_Current = m_BlockBegin + (position - blockStart);
            std::memcpy(destination, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            ReadAtSlow(destination, position, sizeof(T));
    }

    void Skip(size_t count);
    /// Moves to the next multiple of 4.
    void Align()
    {
        const size_t offset = size_t(m_Current - m_BlockBegin);
        m_Current = m_BlockBegin + ((offset + 3) & ~size_t(3));
    }
    size_t GetPosition() const { return size_t(m_Current - m_BlockBegin) + size_t(m_Block) * m_BlockSize; }
    /// Moves to an absolute position (checked like a read of nothing when it leaves the block).
    void SetPosition(size_t position);

    /// The range check of a read of count bytes at position; logs each failed test once
    /// and sets the failed flag. Always false once the flag is set.
    bool CheckRange(size_t position, size_t count);
    /// CheckRange at the current position: lets readers refuse sizes before allocating.
    bool CheckReadable(size_t count) { return CheckRange(GetPosition(), count); }
    /// Whether a read of count bytes from here would get them all; reports nothing.
    bool CanRead(size_t count) const
    {
        const size_t position = GetPosition();
        const size_t limit = m_Length < m_MaximumPosition ? m_Length : m_MaximumPosition;
        return !m_Failed && position >= m_MinimumPosition && position <= limit && count <= limit - position;
    }

    bool HasFailed() const { return m_Failed; }
    CacheReaderBase* GetSource() const { return m_Source; }
    size_t GetMinimumPosition() const { return m_MinimumPosition; }
    size_t GetMaximumPosition() const { return m_MaximumPosition; }

private:
    void ReadSlow(void* destination, size_t count);
    void ReadAtSlow(void* destination, size_t position, size_t count);
    /// Copies a range that passed the range check, block by block from position.
    void CopyRange(uint8_t* destination, size_t position, size_t count);
    /// Makes the block of position current (the last block for the end of the source).
    void MoveTo(size_t position);
    void ReportOutOfBounds();

    uint8_t* m_Current = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    int32_t m_Block = -1;
    size_t m_BlockSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    size_t m_Length = 0; ///< the source's length, asked once at Attach
    bool m_Failed = false;
};
