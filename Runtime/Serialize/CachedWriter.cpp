/*
 * Cuts a stream of writes into fixed-size blocks borrowed one at a time from a sink. Attach takes
 * block 0, a write that fills the block releases it and acquires the next, and Finish gives the
 * sink the total length. Once a block cannot be had, the failure lasts until the next Attach:
 * later writes are dropped and Finish returns false.
 */
#include "Runtime/Serialize/CachedWriter.h"

void CachedWriter::Attach(CacheWriterBase* sink)
{
    m_Sink = sink;
    m_BlockSize = sink->GetBlockSize();
    m_Failed = false;
    m_Block = 0;
    m_BlockBegin = m_BlockEnd = nullptr;
    sink->AcquireBlock(0, &m_BlockBegin, &m_BlockEnd);
    if (!m_BlockBegin || size_t(m_BlockEnd - m_BlockBegin) < m_BlockSize)
    {
        m_Failed = true;
        // The empty range sends non-empty writes to WriteSlow, which stops on the failure flag.
        m_BlockEnd = m_BlockBegin;
    }
    m_Current = m_BlockBegin;
}

void CachedWriter::NextBlock()
{
    m_Sink->ReleaseBlock(size_t(m_Block));
    m_Block++;
    m_BlockBegin = m_BlockEnd = nullptr;
    m_Sink->AcquireBlock(size_t(m_Block), &m_BlockBegin, &m_BlockEnd);
    if (!m_BlockBegin || size_t(m_BlockEnd - m_BlockBegin) < m_BlockSize)
    {
        // Out of storage: drop the rest rather than write through a bad block.
        m_Failed = true;
        m_BlockBegin = m_BlockEnd = nullptr;
    }
    m_Current = m_BlockBegin;
}

void CachedWriter::WriteAcrossBlocks(const void* data, size_t count)
{
    if (count > m_BlockSize || m_Failed)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const size_t rest = size_t(m_BlockEnd - m_Current);
    // Strictly less: a write that exactly fills the block also moves on, so a working cursor keeps
    // at least one free byte.
    if (count < rest)
    {
        std::memcpy(m_Current, in, count);
        m_Current += count;
        return;
    }
    std::memcpy(m_Current, in, rest);
    NextBlock();
    if (m_Failed)
        return;
    std::memcpy(m_Current, in + rest, count - rest);
    m_Current += count - rest;
}

void CachedWriter::WriteSlow(const uint8_t* data, size_t count)
{
    while (count > 0 && !m_Failed)
    {
        const size_t rest = size_t(m_BlockEnd - m_Current);
        if (count < rest)
        {
            std::memcpy(m_Current, data, count);
            m_Current += count;
            return;
        }
        // With 256-byte blocks, 600 bytes written at position 100 go as 256 and 256 across two
        // boundaries, then 88 by the plain copy.
        const size_t piece = count < m_BlockSize ? count : m_BlockSize;
        WriteAcrossBlocks(data, piece);
        data += piece;
        count -= piece;
    }
}

void CachedWriter::Align()
{
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    // Position 5 gives 3 bytes; position 8 gives 4 & 3 = 0.
    const size_t pad = (4 - (GetPosition() & 3)) & 3;
    if (pad)
        Write(kZeros, pad);
}

bool CachedWriter::Finish()
{
    if (!m_Sink)
        return false;
    // Taken before m_Block becomes -1, because the position counts whole blocks from it.
    const size_t position = m_Failed ? 0 : GetPosition();
    if (m_Block >= 0 && !m_Failed)
        m_Sink->ReleaseBlock(size_t(m_Block));
    m_Block = -1;
    const bool finished = m_Sink->FinishWriting(position);
    m_Sink = nullptr;
    m_Current = m_BlockBegin = m_BlockEnd = nullptr;
    return finished && !m_Failed;
}
