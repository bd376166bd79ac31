/*
 * Builds the blob by appending blocks to one growing buffer and keeping a stack of the open ones,
 * whose top receives the next values. A pointer is written before its target exists: its offset is
 * computed from where the next block will start, so that block must be pushed next, with the same
 * alignment. Array sharing then may redirect the offset and cut the new data off again.
 */
#include "Runtime/Serialize/RelativeBlobWriter.h"

bool IsWideOffsetPlatform(int platform)
{
    return platform == -2 || platform == 19 || platform == 24 || platform == 25;
}

RelativeBlobWriter::RelativeBlobWriter(uint32_t flags, Buffer& output, int targetPlatform)
    : TransferBase(flags), m_Output(output), m_TargetPlatform(targetPlatform),
      m_SwapBytes((flags & kSwapEndianess) != 0), m_WideOffsets(IsWideOffsetPlatform(targetPlatform)),
      m_Blocks(kMemSerialization)
{
}

void RelativeBlobWriter::PushBlock(size_t size, const void* source, size_t alignment)
{
    const uint64_t start = AlignUp(m_Output.size(), alignment);
    // The gap and the block itself start as zeros.
    m_Output.resize_initialized(size_t(start + size), 0, true);
    // Blocks keep byte positions, since a later resize may move the buffer.
    Block block = {start, 0, source, size};
    m_Blocks.push_back(block);
    // Structures nested in this one now sit inline at its cursor, until a non-null pointer turns
    // the switch on again.
    m_AllocateNext = false;
}

void RelativeBlobWriter::PopBlock()
{
    Assert(!m_Blocks.empty());
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

void RelativeBlobWriter::WriteRelativeOffset(uint64_t position, int64_t value)
{
    const size_t width = GetOffsetSize();
    Assert(position + width <= m_Output.size());
    if (position + width > m_Output.size())
        return;
    if (m_WideOffsets)
    {
        int64_t stored = value;
        if (m_SwapBytes)
            SwapEndianBytes(stored);
        std::memcpy(m_Output.data() + position, &stored, 8);
    }
    else
    {
        int32_t stored = int32_t(value);
        if (m_SwapBytes)
            SwapEndianBytes(stored);
        std::memcpy(m_Output.data() + position, &stored, 4);
    }
}

void RelativeBlobWriter::TransferRelativePointer(bool nonNull, RelativePointerRecord& record, size_t alignment)
{
    m_AllocateNext = nonNull;
    if (m_Blocks.empty())
    {
        record = {0xFFFFF, 0xFFFFF, 0xFFFFF};
        return;
    }
    Block& top = m_Blocks.back();
    // The offset sits at its own width, as the structure has it in memory.
    top.cursor = AlignUp(top.cursor, GetOffsetSize());
    const uint64_t target = AlignUp(m_Output.size(), alignment);
    const uint64_t position = top.start + top.cursor;
    // With 20 bytes in the buffer, alignment 8 and the pointer at 4, the target is 24 and the
    // stored offset 20.
    WriteRelativeOffset(position, nonNull ? int64_t(target - position) : 0);
    if (nonNull)
        record = {position, target, uint64_t(m_Output.size())};
    else
        record = {0xFFFFF, 0xFFFFF, 0xFFFFF};
    top.cursor += GetOffsetSize();
}

void RelativeBlobWriter::ShareWithEarlierRun(const RelativePointerRecord& record, size_t alignment)
{
    const uint64_t size = m_Output.size() - record.target;
    const uint8_t* data = m_Output.data();
    // The bound keeps a candidate wholly before the new run, so it can't match itself.
    for (uint64_t at = 0; at + size <= record.target; at += alignment)
    {
        if (std::memcmp(data + at, data + record.target, size_t(size)) != 0)
            continue;
        // Negative when the earlier run lies before the pointer: run at 16, pointer at 40, offset
        // -24.
        WriteRelativeOffset(record.position, int64_t(at) - int64_t(record.position));
        // The recorded length predates the alignment gap, so the padding goes too.
        m_Output.resize_uninitialized(size_t(record.length));
        return;
    }
}
