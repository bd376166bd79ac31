#pragma once
// The Metal device's buffer memory: every buffer is shared CPU-visible memory written
// without waiting for the GPU. Dynamic geometry rotates through four Metal buffers, one
// step per frame; shader constants go through a ring of four large buffers in which each
// draw gets its own 256-byte aligned block, copied forward from the draw before.
#include <atomic>
#include <cstdint>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

/// The frame numbers the buffers judge GPU progress by: the device's frame counter and the
/// number of the last frame the GPU finished (written by the completion handler's thread).
std::atomic<uint32_t>& MetalFrameCounter();
std::atomic<uint32_t>& MetalCompletedFrame();

/// Makes a shared Metal buffer (options 0) from bytes or empty; reports a failed allocation
/// (which answers null) on the log.
mtl::Buffer* NewMetalBuffer(mtl::Device* device, const void* bytes, size_t length);

class BufferMetal : public GfxBuffer
{
public:
    static constexpr int kSubBuffers = 4;
    struct SubBuffer
    {
        mtl::Ref<mtl::Buffer> buffer;
        int64_t lockedOffset = -1;
        int64_t lockedSize = -1;
    };

    explicit BufferMetal(GfxBufferTarget target) : GfxBuffer(target) {}
    virtual ~BufferMetal() = default;
    /// Replaces the current sub-buffer by a new empty Metal buffer of the buffer's size.
    virtual void RenewCurrent(mtl::Device* device);

    void Update(mtl::Device* device, GfxBufferMode mode, int modeWord, uint32_t size, const void* data);
    /// Null when the current sub-buffer has no memory.
    void* BeginWrite(uint32_t offset, uint32_t size, uint32_t frame);
    void EndWrite();

    mtl::Buffer* Current() const { return m_Sub[m_Current].buffer.Get(); }
    const SubBuffer& Sub(int i) const { return m_Sub[i]; }
    int CurrentIndex() const { return m_Current; }
    bool IsDynamic() const { return m_Dynamic; }

private:
    SubBuffer m_Sub[kSubBuffers];
    bool m_Dynamic = false;
    int m_Current = 0;
    uint32_t m_RotationFrame = ~0u;
};

class ConstantBufferRingMetal
{
public:
    static constexpr uint32_t kBufferSize = 0x80000;
    static constexpr int kBuffers = 4;

    void SetDevice(mtl::Device* device) { m_Device = device; }
    /// Releases all four buffers and zeroes the stamps.
    void Empty();

    void NextBuffer();
    void StartFrame();
    void EndFrame() {}
    void BeginBlock();
    void ReserveStage(int stage, uint32_t size);
    void CloseLayout();
    void BindStage(int stage, mtl::RenderCommandEncoder* encoder) const;
    void CommitBlock();

    /// Where a stage's constants of the current block are written; null without a buffer.
    uint8_t* StagePointer(int stage) const;
    uint32_t BlockStart() const { return m_BlockStart; }
    uint32_t BlockSize() const { return m_BlockSize; }
    uint32_t StageOffset(int stage) const { return m_StageOffsets[stage]; }
    int CurrentIndex() const { return m_Current; }
    mtl::Buffer* CurrentBuffer() const { return m_Buffers[m_Current].Get(); }
    uint32_t Stamp(int i) const { return m_Stamps[i]; }

private:
    mtl::Device* m_Device = nullptr;
    uint32_t m_BlockStart = 0;
    uint32_t m_StageOffsets[6] = {};
    uint32_t m_BlockSize = 0;
    mtl::Ref<mtl::Buffer> m_Buffers[kBuffers];
    uint8_t* m_Mapped = nullptr;
    int m_Current = 0;
    uint32_t m_Stamps[kBuffers] = {};
};
