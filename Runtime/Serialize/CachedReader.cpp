/*
 * Moves a bounded cursor over a block source, holding one block at a time. Attach comes first and
 * Detach last, because the current block stays acquired between them. The slow read paths check
 * the whole range before CopyRange or a direct read moves bytes. Once m_Failed is set, it stays
 * set until the next Attach and makes later range checks fail.
 */
#include "Runtime/Serialize/CachedReader.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

void CachedReader::Attach(CacheReaderBase* source, size_t position, size_t size)
{
    m_Source = source;
    m_BlockSize = source->GetBlockSize();
    m_Length = source->GetLength();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    m_Failed = false;
    // Tells MoveTo that no block is held. A block left from an earlier Attach is not released
    // here, so Detach must come first.
    m_Block = -1;
    if (position > m_Length)
    {
        // Nothing of the range exists: report it now and leave the cursor empty.
        CheckRange(position, 0);
        MoveTo(m_Length);
        m_Current = m_BlockEnd;
        return;
    }
    MoveTo(position);
    // Only the first block is cut at the maximum; later blocks keep their full size.
    const size_t blockStart = size_t(m_Block) * m_BlockSize;
    // With 256-byte blocks, position 300 and size 100 end at 400, so block 1 is cut to 144 bytes.
    // In-block reads then cannot run past the object without a range check.
    if (m_MaximumPosition >= blockStart && m_MaximumPosition - blockStart < size_t(m_BlockEnd - m_BlockBegin))
        m_BlockEnd = m_BlockBegin + (m_MaximumPosition - blockStart);
}

size_t CachedReader::Detach()
{
    // Nothing is attached, or Detach has already run.
    if (m_Block < 0)
        return 0;
    const size_t position = GetPosition();
    // Align and in-block skips move the cursor unchecked, so an overrun they caused is caught
    // here.
    CheckRange(position, 0);
    m_Source->ReleaseBlock(size_t(m_Block));
    m_Block = -1;
    m_Current = m_BlockBegin = m_BlockEnd = nullptr;
    return position;
}

void CachedReader::ReportOutOfBounds()
{
    ErrorString(FormatString("The file '%s' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]",
                             m_Source ? m_Source->GetSourceName() : "")
                    .c_str());
}

bool CachedReader::CheckRange(size_t position, size_t count)
{
    // Silent after the first failure, so one corruption does not flood the log.
    if (m_Failed)
        return false;
    bool ok = true;
    // Written as differences: counts come from the data and may be anything.
    if (position > m_Length || count > m_Length - position)
    {
        ReportOutOfBounds();
        ok = false;
    }
    if (position > m_MaximumPosition || count > m_MaximumPosition - position)
    {
        ReportOutOfBounds();
        ok = false;
    }
    if (position < m_MinimumPosition)
    {
        ReportOutOfBounds();
        ok = false;
    }
    if (!ok)
        m_Failed = true;
    return ok;
}

void CachedReader::MoveTo(size_t position)
{
    size_t block = position / m_BlockSize;
    // The end of the source belongs to its last block. With length 512 and 256-byte blocks,
    // position 512 gives block 2, which does not exist; block 1 is used and the cursor lands on
    // its end.
    if (m_Length > 0 && block * m_BlockSize >= m_Length)
        block = (m_Length - 1) / m_BlockSize;
    // Staying in the same block acquires nothing, which also preserves the cut end set by Attach.
    if (int32_t(block) != m_Block)
    {
        if (m_Block >= 0)
            m_Source->ReleaseBlock(size_t(m_Block));
        m_Block = int32_t(block);
        m_BlockBegin = m_BlockEnd = nullptr;
        m_Source->AcquireBlock(block, &m_BlockBegin, &m_BlockEnd);
        if (!m_BlockBegin)
        {
            // An empty source: keep the position arithmetic on a real (empty) range.
            static uint8_t s_Empty[4];
            m_BlockBegin = m_BlockEnd = s_Empty;
        }
    }
    m_Current = m_BlockBegin + (position - block * m_BlockSize);
}

void CachedReader::CopyRange(uint8_t* destination, size_t position, size_t count)
{
    while (count > 0)
    {
        MoveTo(position);
        // The cursor may lie beyond the end of a short block, which counts as nothing available.
        const size_t available = m_Current < m_BlockEnd ? size_t(m_BlockEnd - m_Current) : 0;
        if (available == 0)
        {
            // The source delivered less than its length promised (a failed file read).
            if (!m_Failed)
            {
                ReportOutOfBounds();
                m_Failed = true;
            }
            std::memset(destination, 0, count);
            return;
        }
        const size_t n = available < count ? available : count;
        std::memcpy(destination, m_Current, n);
        m_Current += n;
        destination += n;
        position += n;
        count -= n;
    }
}

void CachedReader::ReadSlow(void* destination, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    // The whole count is checked first, so a read that does not fit yields zeros throughout and
    // leaves the cursor in place.
    if (!m_Source || m_Block < 0 || !CheckRange(GetPosition(), count))
    {
        std::memset(out, 0, count);
        return;
    }
    size_t position = GetPosition();
    if (count <= m_BlockSize)
    {
        CopyRange(out, position, count);
        return;
    }
    // Finish the partial block, take all whole blocks in one direct read, then the rest.
    const size_t offset = position % m_BlockSize;
    if (offset != 0)
    {
        const size_t n = m_BlockSize - offset;
        CopyRange(out, position, n);
        out += n;
        position += n;
        count -= n;
    }
    // With 256-byte blocks, position 200 and count 700: 56 bytes finish block 0, 512 are read
    // directly, and 132 come from block 3.
    const size_t whole = count / m_BlockSize * m_BlockSize;
    if (whole > 0 && !m_Failed)
    {
        m_Source->ReadUncached(out, position, whole);
        out += whole;
        position += whole;
        count -= whole;
    }
    // CopyRange can fail even after the range check, when the source delivers too little; the rest
    // is then zeroed.
    if (m_Failed)
    {
        std::memset(out, 0, count);
        return;
    }
    // The direct read does not move the cursor. CopyRange repositions it for a remainder, and an
    // exact fit needs MoveTo.
    if (count > 0)
        CopyRange(out, position, count);
    else
        MoveTo(position);
}

void CachedReader::ReadAcrossBlocks(void* destination, size_t count)
{
    if (!m_Source || m_Block < 0 || !CheckRange(GetPosition(), count))
    {
        std::memset(destination, 0, count);
        return;
    }
    CopyRange(static_cast<uint8_t*>(destination), GetPosition(), count);
}

void CachedReader::ReadAtSlow(void* destination, size_t position, size_t count)
{
    if (!m_Source || m_Block < 0 || !CheckRange(position, count))
    {
        std::memset(destination, 0, count);
        return;
    }
    CopyRange(static_cast<uint8_t*>(destination), position, count);
}

void CachedReader::Skip(size_t count)
{
    // The first comparison guards the subtraction, since Align can leave the cursor past the
    // block's end.
    if (m_Current <= m_BlockEnd && count <= size_t(m_BlockEnd - m_Current))
    {
        m_Current += count;
        return;
    }
    SetPosition(GetPosition() + count);
}

void CachedReader::SetPosition(size_t position)
{
    if (m_Block < 0)
        return;
    const size_t blockStart = size_t(m_Block) * m_BlockSize;
    // The block's end counts as inside, so moving there acquires nothing; the next read crosses
    // over.
    if (position >= blockStart && position - blockStart <= size_t(m_BlockEnd - m_BlockBegin))
    {
        m_Current = m_BlockBegin + (position - blockStart);
        return;
    }
    // A refused position leaves the cursor where it was, with the failed flag set.
    if (CheckRange(position, 0))
        MoveTo(position);
}
