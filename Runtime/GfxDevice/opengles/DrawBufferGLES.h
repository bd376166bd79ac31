#pragma once
// The OpenGL ES device's index and vertex buffers: their contents live in pooled
// DataBufferGLES objects, written through a mapped range where the context maps buffers and
// through a CPU copy where it cannot.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

class DataBufferGLES;

/// Usage mode of Update (0 to 3) to the pool's usage class.
struct IndexBufferUsageMapperGLES
{
    static int Map(int mode);
};
struct VertexBufferUsageMapperGLES
{
    static int Map(int mode);
};

template <typename Buffer, typename Mapper>
class DrawBufferGLES : public Buffer
{
public:
    DrawBufferGLES();
    /// Hands the GL buffer back to the pool.
    ~DrawBufferGLES() override;

    /// Null data only makes the storage.
    void Update(int mode, int modeWord, uint32_t size, const void* data);
    /// Size 0 means the whole buffer.
    void* BeginWrite(uint32_t offset, uint32_t size);
    void EndWrite(uint32_t bytesWritten);

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    /// A GL buffer with storage of the buffer's size, for the GPU to write (transform feedback).
    DataBufferGLES* EnsureGpuWritable();
    int GetUsageClass() const { return m_UsageClass; }
    int GetModeWord() const { return m_ModeWord; }
    bool HasCpuCopy() const { return m_Copy.capacity() != 0; }

private:
    int Mode() const { return int(this->GetMode()); }
    void EnsureBuffer(uint32_t size);
    void ReleaseData();

    DataBufferGLES* m_Data = nullptr;
    int m_UsageClass;
    int m_ModeWord = 0;
    dynamic_array<uint8_t> m_Copy;
    bool m_Mapped = false;
    uint64_t m_WriteOffset = 0;
};

typedef DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES> IndexBufferGLES;
typedef DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES> VertexBufferGLES;

/// The GL name behind a buffer of this device; 0 before its first write.
uint32_t GetDrawBufferNameGLES(const GfxBuffer* buffer);
