#pragma once
// GL buffer objects of the OpenGL ES device and the pool that recycles them. A buffer the GPU
// may still read is never overwritten: its owner releases it and takes another from the pool,
// which hands it out again once more than three frames have passed since its last use.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class DataBufferPoolGLES;

enum
{
    kDataBufferUsageClassCount = 11,
    /// A buffer first written in this many frames after its last GPU use is safe to overwrite.
    kDataBufferFramesInFlight = 3,
};

/// The binding kind of an invalid usage class: such a buffer is never bound.
constexpr uint32_t kDataBufferNoBindingKind = 0xDEADDEADu;

/// GL usage hint and upload binding kind of a usage class (0 to 10).
GLenum DataBufferUsageHintGLES(int usageClass);
uint32_t DataBufferBindingKindGLES(int usageClass);

class DataBufferGLES
{
public:
    /// An invalid usage class is reported and takes GL_DYNAMIC_DRAW. With clear set the
    /// storage is made and zeroed at once (only where buffers can be cleared).
    DataBufferGLES(DataBufferPoolGLES& pool, int size, int usageClass, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void Allocate(int size, const void* data);
    void EnsureSize(int size);
    /// Null data only stamps the write; a whole upload into missing storage allocates it with the data.
    void Upload(int offset, int size, const void* data);
    void MarkWritten();
    void* Map(int offset, int size, GLbitfield access);
    void Flush(int offset, int size);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, int sourceOffset, int destinationOffset, int size);
    void MarkUsed();
    bool IsInUse() const;
    /// Hands the buffer back to its pool, which owns it from then on.
    void Release();

    GLuint GetName() const { return m_Name; }
    int GetSize() const { return m_Size; }
    int GetUsageClass() const { return m_UsageClass; }
    GLenum GetUsageHint() const { return m_UsageHint; }
    bool HasStorage() const { return m_Allocated; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetWriteFrame() const { return m_WriteFrame; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    /// Leaves the GL buffer to die with its context (context loss).
    void ForgetName() { m_Name = 0; }

private:
    bool CanBind() const { return m_BindingKind != kDataBufferNoBindingKind; }
    GLESBufferKind Kind() const { return GLESBufferKind(m_BindingKind); }

    DataBufferPoolGLES* m_Pool;
    GLuint m_Name = 0;
    int m_Size;
    int m_UsageClass;
    GLenum m_UsageHint;
    uint32_t m_BindingKind;
    bool m_Allocated = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_WriteFrame = 0;
    uint32_t m_UseFrame = 0;
};

class DataBufferPoolGLES
{
public:
    /// The process's pool, made on first use.
    static DataBufferPoolGLES& Get();
    /// Deletes every pooled buffer and the pool itself (device shutdown).
    static void Destroy();

    /// The smallest free buffer of the class with at least size and under twice size bytes,
    /// else a new one (whose storage comes with its first allocation).
    DataBufferGLES* Acquire(int size, int usageClass, bool clear);
    void Release(DataBufferGLES* buffer);
    /// Once per device frame: frees what the GPU is done with; every tenth frame evicts.
    void AdvanceFrame();
    /// After a context loss: every pooled buffer is freed without deleting its dead GL name.
    void ForgetAll();

    uint32_t GetFrame() const { return m_Frame; }
    size_t InFlightCount() const { return m_InFlight.size(); }
    size_t FreeCount(int usageClass) const { return m_Free[usageClass].size(); }
    bool IsFree(const DataBufferGLES* buffer) const;

    DataBufferPoolGLES() = default;
    ~DataBufferPoolGLES();
    DataBufferPoolGLES(const DataBufferPoolGLES&) = delete;
    DataBufferPoolGLES& operator=(const DataBufferPoolGLES&) = delete;

private:
    void MakeFree(DataBufferGLES* buffer);
    void Evict();

    uint32_t m_Frame = 0;
    std::vector<DataBufferGLES*> m_InFlight;
    std::multimap<int, DataBufferGLES*> m_Free[kDataBufferUsageClassCount];
};

/// The uniform buffers behind shader constant buffers, with CPU copies so that only changed
/// contents are uploaded.
class ConstantBufferSetGLES
{
public:
    ConstantBufferSetGLES() = default;
    ~ConstantBufferSetGLES() { Clear(); }
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    void Add(int slot, int size);
    /// The position of the buffer, or -1; a bind index of 0 or more is remembered.
    int Find(int slot, int bindIndex, int size);
    void Write(int position, int offset, const void* data, int length);
    /// Uploads the changed buffers and binds those with a bind index.
    void Apply();
    void Clear();

    size_t Count() const { return m_Keys.size(); }
    bool IsDirty(int position) const { return m_Records[size_t(position)].dirty; }
    GLuint GetName(int position) const { return m_Records[size_t(position)].name; }
    const uint8_t* GetShadow(int position) const { return m_Records[size_t(position)].shadow; }

private:
    struct Record
    {
        uint8_t* shadow = nullptr;
        GLuint name = 0;
        int16_t bindIndex = -1;
        bool dirty = false;
    };
    static uint32_t Key(int slot, int size) { return uint32_t(slot & 0xFFFF) | (uint32_t(size) << 16); }

    std::vector<uint32_t> m_Keys;
    std::vector<Record> m_Records;
    GLuint m_BoundNames[16] = {};
};
