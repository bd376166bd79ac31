/*
 * Backs index and vertex buffers with pooled GL buffers, choosing the usage class from the buffer
 * mode. Update uploads in one step; BeginWrite and EndWrite bracket a write that goes through a GL
 * mapping where supported and through a CPU copy otherwise. EnsureBuffer may swap the pooled
 * buffer, so a GL name fetched before a write can be stale after it.
 */
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

namespace
{
const int kUsageClassAtOnce = 3; ///< storage copied into by the GPU: allocated before any write
const int kStreamingMode = 2;
const GLbitfield kWriteAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
} // namespace

// Modes 0 to 2 give the static, dynamic and stream index classes; mode 3 and unknown modes fall
// back to dynamic.
int IndexBufferUsageMapperGLES::Map(int mode)
{
    static const int kClasses[4] = {4, 5, 6, 5};
    return mode >= 0 && mode < 4 ? kClasses[mode] : 5;
}

int VertexBufferUsageMapperGLES::Map(int mode)
{
    static const int kClasses[4] = {0, 1, 2, 3};
    return mode >= 0 && mode < 4 ? kClasses[mode] : 1;
}

template <typename Buffer, typename Mapper>
DrawBufferGLES<Buffer, Mapper>::DrawBufferGLES()
    : Buffer(std::is_same<Mapper, IndexBufferUsageMapperGLES>::value ? kGfxBufferTargetIndex : kGfxBufferTargetVertex),
      m_UsageClass(Mapper::Map(0)), m_Copy(kMemGfxDevice)
{
}

template <typename Buffer, typename Mapper>
DrawBufferGLES<Buffer, Mapper>::~DrawBufferGLES()
{
    ReleaseData();
}

template <typename Buffer, typename Mapper>
void DrawBufferGLES<Buffer, Mapper>::ReleaseData()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
}

// A replaced buffer's contents aren't carried over, so callers have to write again whatever they
// need.
template <typename Buffer, typename Mapper>
void DrawBufferGLES<Buffer, Mapper>::EnsureBuffer(uint32_t size)
{
    if (m_Data)
    {
        // Never overwrite what queued GPU work may still read: take a fresh buffer instead.
        if (m_Data->GetSize() < int(size) || m_Data->IsInUse())
            ReleaseData();
        else
        {
            if (m_UsageClass == kUsageClassAtOnce)
                m_Data->EnsureSize(int(size));
            return;
        }
    }
    m_Data = DataBufferPoolGLES::Get().Acquire(int(size), m_UsageClass, false);
    if (m_UsageClass == kUsageClassAtOnce)
        m_Data->EnsureSize(int(size));
}

// The GPU needs real storage to write into, which Acquire alone doesn't promise. Use the returned
// pointer, as the previous buffer may have gone back to the pool.
template <typename Buffer, typename Mapper>
DataBufferGLES* DrawBufferGLES<Buffer, Mapper>::EnsureGpuWritable()
{
    const uint32_t size = this->GetBufferSize();
    EnsureBuffer(size);
    if (!m_Data->HasStorage() || m_Data->GetSize() < int(size))
        m_Data->EnsureSize(int(size));
    return m_Data;
}

template <typename Buffer, typename Mapper>
void DrawBufferGLES<Buffer, Mapper>::Update(int mode, int modeWord, uint32_t size, const void* data)
{
    m_ModeWord = modeWord;
    if (mode != Mode())
    {
        this->SetMode(GfxBufferMode(mode));
        m_UsageClass = Mapper::Map(mode);
        // The old buffer belongs to the former mode's usage class, which can't change after
        // construction, so EnsureBuffer must fetch another.
        ReleaseData();
    }
    this->SetBufferSize(size);
    EnsureBuffer(size);
    m_Data->Upload(0, int(size), data);
}

template <typename Buffer, typename Mapper>
void* DrawBufferGLES<Buffer, Mapper>::BeginWrite(uint32_t offset, uint32_t size)
{
    // Size 0 asks for as many bytes as the whole buffer has.
    if (size == 0)
        size = this->GetBufferSize();
    m_Mapped = GetGraphicsCaps().gles.hasMapBufferRange;
    if (m_Mapped)
    {
        GLbitfield access = kWriteAccess;
        if (Mode() == kStreamingMode)
        {
            // Appending behind this frame's earlier writes must not wait for the GPU.
            if (offset != 0)
                access |= GL_MAP_UNSYNCHRONIZED_BIT;
            // Keeps the current buffer, so that appended ranges land in the same storage as the
            // earlier ones.
            if (!m_Data)
                EnsureBuffer(offset + size);
        }
        else
            EnsureBuffer(offset + size);
        m_WriteOffset = offset;
        void* mapping = m_Data->Map(int(offset), int(size), access);
        // Keeps EndWrite from flushing and unmapping a mapping that was never made; the caller
        // gets null.
        if (!mapping)
            m_Mapped = false;
        return mapping;
    }
    // Covers writes past the current size: 1000 bytes with offset 900 and size 200 need 1100.
    const size_t needed = std::max<size_t>(this->GetBufferSize(), size_t(offset) + size);
    if (m_Copy.size() < needed)
        m_Copy.resize_uninitialized(needed);
    m_WriteOffset = offset;
    return m_Copy.data() + offset;
}

template <typename Buffer, typename Mapper>
void DrawBufferGLES<Buffer, Mapper>::EndWrite(uint32_t bytesWritten)
{
    if (m_Mapped)
    {
        // The flush offset counts from the start of the mapping, not of the buffer: after mapping
        // at 256, writing 64 bytes flushes buffer bytes 256 to 319.
        m_Data->Flush(0, int(bytesWritten));
        m_Data->Unmap();
        m_Mapped = false;
        return;
    }
    if (m_WriteOffset + bytesWritten > m_Copy.size())
        return;
    EnsureBuffer(uint32_t(m_WriteOffset + bytesWritten));
    // Sends just the written range; the copy stays for later writes unless the mode is immutable.
    m_Data->Upload(int(m_WriteOffset), int(bytesWritten), m_Copy.data() + m_WriteOffset);
    if (Mode() == kGfxBufferModeImmutable)
        m_Copy = dynamic_array<uint8_t>(kMemGfxDevice);
}

// The member templates are defined in this source file, so other sources can link only against
// these two instantiations.
template class DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES>;
template class DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES>;

// The target decides which cast is valid. The result is 0 for a null buffer, and also before a
// data buffer or its storage exists.
uint32_t GetDrawBufferNameGLES(const GfxBuffer* buffer)
{
    if (!buffer)
        return 0;
    const DataBufferGLES* data = buffer->GetTarget() == kGfxBufferTargetIndex
                                     ? static_cast<const IndexBufferGLES*>(buffer)->GetDataBuffer()
                                     : static_cast<const VertexBufferGLES*>(buffer)->GetDataBuffer();
    return data ? data->GetName() : 0;
}
