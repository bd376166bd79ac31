/*
 * Manages CPU-visible Metal buffers so that the CPU can write without waiting for the GPU.
 * Geometry buffers step through their sub-buffers at the first write of a frame. For constants, a
 * frame begins with StartFrame; each layout is then built by BeginBlock, ReserveStage per stage
 * and CloseLayout, after which the constants are written through StagePointer and CommitBlock
 * carries them on to the next block. NextBuffer compares each ring buffer's frame stamp with the
 * completed frame to decide whether its memory can be reused.
 */
#include "Runtime/GfxDevice/metal/BuffersMetal.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"

std::atomic<uint32_t>& MetalFrameCounter()
{
    static std::atomic<uint32_t> s_Frame{0};
    return s_Frame;
}

std::atomic<uint32_t>& MetalCompletedFrame()
{
    static std::atomic<uint32_t> s_Completed{0};
    return s_Completed;
}

// The caller owns the returned reference, which is why the callers here hand it to Adopt. A null
// device takes the same path as a failed allocation: a log message and null.
mtl::Buffer* NewMetalBuffer(mtl::Device* device, const void* bytes, size_t length)
{
    mtl::Buffer* buffer = nullptr;
    if (device)
        buffer = bytes ? device->NewBufferWithBytes(bytes, length, 0) : device->NewBufferWithLength(length, 0);
    if (!buffer)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Metal: failed to allocate a buffer of %zu bytes", length);
        ErrorString(message);
    }
    return buffer;
}

// ---- BufferMetal ---------------------------------------------------------------------------

void BufferMetal::RenewCurrent(mtl::Device* device)
{
    // Only the current slot changes; the other sub-buffers keep their memory and contents.
    m_Sub[m_Current].buffer = mtl::Ref<mtl::Buffer>::Adopt(NewMetalBuffer(device, nullptr, GetBufferSize()));
}

void BufferMetal::Update(mtl::Device* device, GfxBufferMode mode, int, uint32_t size, const void* data)
{
    m_Dynamic = mode != kGfxBufferModeImmutable;
    // A change of mode makes new buffers; the same mode again refills them in place when the
    // size stays (an immutable buffer too: updating it twice must not reallocate).
    const bool recreate = mode != GetMode();
    // A buffer that is not immutable gets the same data in all four sub-buffers, so each rotation
    // starts from valid contents.
    const int count = mode == kGfxBufferModeImmutable ? 1 : kSubBuffers;
    uint32_t length = 0;
    for (int i = 0; i < count; ++i)
    {
        SubBuffer& sub = m_Sub[i];
        if (!sub.buffer || recreate || sub.buffer->Length() != size)
            sub.buffer = mtl::Ref<mtl::Buffer>::Adopt(NewMetalBuffer(device, data, size));
        else if (data)
            std::memcpy(sub.buffer->Contents(), data, size);
        // A failed allocation leaves the buffer empty rather than claiming the size.
        length = sub.buffer ? uint32_t(sub.buffer->Length()) : 0;
    }
    SetBufferSize(length);
    if (mode == kGfxBufferModeImmutable)
        for (int i = 1; i < kSubBuffers; ++i)
            m_Sub[i].buffer.Reset();
    // Only slot 0 still has memory for an immutable buffer, so the index must return to it.
    if (!m_Dynamic)
        m_Current = 0;
    // Stored last, because the comparison above needs the previous mode.
    SetMode(mode);
}

void* BufferMetal::BeginWrite(uint32_t offset, uint32_t size, uint32_t frame)
{
    // Rotates once per frame, so later writes in the same frame land in the same sub-buffer.
    // Nothing is copied from the previous one: bytes outside the written range keep what this
    // sub-buffer held before.
    if (m_Dynamic && m_RotationFrame != frame)
    {
        m_RotationFrame = frame;
        m_Current = (m_Current + 1) % kSubBuffers;
    }
    SubBuffer& sub = m_Sub[m_Current];
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass the check.
    if (!sub.buffer || uint64_t(offset) + size > sub.buffer->Length())
        return nullptr;
    sub.lockedOffset = offset;
    sub.lockedSize = size;
    return static_cast<uint8_t*>(sub.buffer->Contents()) + offset;
}

void BufferMetal::EndWrite()
{
    m_Sub[m_Current].lockedOffset = -1;
    m_Sub[m_Current].lockedSize = -1;
}

// ---- ConstantBufferRingMetal ---------------------------------------------------------------

void ConstantBufferRingMetal::Empty()
{
    for (int i = 0; i < kBuffers; ++i)
    {
        m_Buffers[i].Reset();
        m_Stamps[i] = 0;
    }
    // StagePointer answers null until NextBuffer maps a buffer again.
    m_Mapped = nullptr;
    m_Current = 0;
    m_BlockStart = m_BlockSize = 0;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
}

void ConstantBufferRingMetal::NextBuffer()
{
    m_Current = (m_Current + 1) % kBuffers;
    const uint32_t frame = MetalFrameCounter().load(std::memory_order_relaxed);
    // A stale completed number only costs an extra buffer; the command buffers that use the
    // old one keep it alive.
    if (!m_Buffers[m_Current] || MetalCompletedFrame().load(std::memory_order_acquire) < m_Stamps[m_Current])
    {
        m_Buffers[m_Current] = mtl::Ref<mtl::Buffer>::Adopt(NewMetalBuffer(m_Device, nullptr, kBufferSize));
        if (m_Buffers[m_Current])
            m_Buffers[m_Current]->label = "ConstBuffer_" + std::to_string(frame);
    }
    // The stamp is the frame that took the buffer. With stamp 7, it is reused once the completed
    // frame reaches 7 and replaced while that is still 6.
    m_Stamps[m_Current] = frame;
    m_Mapped = m_Buffers[m_Current] ? static_cast<uint8_t*>(m_Buffers[m_Current]->Contents()) : nullptr;
    // Only the start is reset. The block size and stage offsets survive, because CloseLayout and
    // CommitBlock move a finished layout into the new buffer.
    m_BlockStart = 0;
}

void ConstantBufferRingMetal::StartFrame()
{
    NextBuffer();
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
    m_BlockSize = 0;
}

void ConstantBufferRingMetal::BeginBlock()
{
    // Steps past the previous block, whose size must still be known here, before the new layout
    // starts empty.
    m_BlockStart += m_BlockSize;
    m_BlockSize = 0;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
}

void ConstantBufferRingMetal::ReserveStage(int stage, uint32_t size)
{
    if (stage < 1 || stage > 5)
        return;
    // The stage starts where the block ends so far. Reserving 300 bytes and then 100 gives offsets
    // 0 and 512 and a block of 768.
    m_StageOffsets[stage] = m_BlockSize;
    // A block larger than a whole buffer cannot be placed; it is clamped so writes stay inside.
    const uint64_t next = (uint64_t(m_BlockSize) + size + 255) & ~uint64_t(255);
    m_BlockSize = uint32_t(next < kBufferSize ? next : kBufferSize);
}

void ConstantBufferRingMetal::CloseLayout()
{
    m_BlockSize = (m_BlockSize + 255) & ~255u;
    // The block moves whole to the next buffer and nothing is copied, so constants must be written
    // after this call.
    if (uint64_t(m_BlockStart) + m_BlockSize > kBufferSize)
        NextBuffer();
}

void ConstantBufferRingMetal::BindStage(int stage, mtl::RenderCommandEncoder* encoder) const
{
    if (!encoder)
        return;
    // The offset counts from the start of the buffer: a block at 768 with stage 2 at 512 binds
    // 1280. CommitBlock moves the block start, so a later call binds the copy.
    if (stage == 1)
        encoder->SetVertexBuffer(CurrentBuffer(), m_BlockStart + m_StageOffsets[1], 0);
    else
        encoder->SetFragmentBuffer(CurrentBuffer(), m_BlockStart + m_StageOffsets[2], 0);
}

void ConstantBufferRingMetal::CommitBlock()
{
    if (m_BlockSize == 0)
        return;
    const uint32_t oldStart = m_BlockStart;
    m_BlockStart += m_BlockSize;
    // Taken before NextBuffer changes m_Current, since the copy below still reads from this
    // buffer.
    mtl::Ref<mtl::Buffer> old = m_Buffers[m_Current];
    // With 768-byte blocks, a block committed at 523008 would be followed by one from 523776 to
    // 524544, past the 524288 bytes of the buffer, so the copy goes to offset 0 of the next one.
    if (uint64_t(m_BlockStart) + m_BlockSize > kBufferSize)
        NextBuffer();
    if (old && m_Mapped)
        std::memmove(m_Mapped + m_BlockStart, static_cast<uint8_t*>(old->Contents()) + oldStart, m_BlockSize);
}

uint8_t* ConstantBufferRingMetal::StagePointer(int stage) const
{
    if (!m_Mapped || stage < 1 || stage > 5)
        return nullptr;
    // Pointers from before a CommitBlock still address the old block, so they must be fetched
    // again for the next draw.
    return m_Mapped + m_BlockStart + m_StageOffsets[stage];
}
