/*
 * Wraps GL buffer names in objects that make storage on demand and stamp writes and GPU uses with
 * the pool's frame counter. The use stamp drives recycling: Release parks a recently used buffer
 * in the in-flight list, AdvanceFrame later moves it to the free list of its usage class, and
 * Acquire or Evict takes it out of there. If AdvanceFrame stops running, nothing in flight becomes
 * free. A buffer's usage class fixes its GL hint and binding kind at construction. Constant
 * buffers bypass the pool: Write changes a CPU copy and Apply sends it to GL.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

namespace
{
DataBufferPoolGLES* g_Pool = nullptr;

// Indexed by usage class. The mappers of DrawBufferGLES hand out 0 to 3 for vertex and 4 to 6 for
// index data, so reordering entries changes their hints.
const GLenum kUsageHints[kDataBufferUsageClassCount] = {
    GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_STREAM_DRAW,  GL_STATIC_COPY,  GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
    GL_STREAM_DRAW,  GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
};

enum BindingRule
{
    kRuleVertex,
    kRuleIndex,
    kRuleOther,
};
// Must stay in step with kUsageHints, as both are read with the same class: 5 gives
// GL_DYNAMIC_DRAW and the index rule.
const BindingRule kRules[kDataBufferUsageClassCount] = {
    kRuleVertex, kRuleVertex, kRuleVertex, kRuleOther, kRuleIndex, kRuleIndex,
    kRuleIndex,  kRuleOther,  kRuleOther,  kRuleOther, kRuleOther,
};

ApiLayerGLES& Api()
{
    return *GetApiLayerGLES();
}

void DeleteBuffer(DataBufferGLES* buffer)
{
    ORVEX_DELETE(buffer, kMemGfxDevice);
}
} // namespace

GLenum DataBufferUsageHintGLES(int usageClass)
{
    return usageClass >= 0 && usageClass < kDataBufferUsageClassCount ? kUsageHints[usageClass] : GL_DYNAMIC_DRAW;
}

// Prefers the copy-write target for uploads, since binding an element array buffer would alter the
// current vertex array object. Index class 4 thus gets copy-write where copy buffers exist and
// exact targets aren't demanded, and the element array target otherwise.
uint32_t DataBufferBindingKindGLES(int usageClass)
{
    if (usageClass < 0 || usageClass >= kDataBufferUsageClassCount)
        return kDataBufferNoBindingKind;
    const CapsGLES& caps = GetGraphicsCaps().gles;
    const uint32_t upload = caps.hasCopyBuffer ? kGLESBufferCopyWrite : kGLESBufferArray;
    switch (kRules[usageClass])
    {
    case kRuleVertex: return caps.hasTargetExactBufferBinding ? uint32_t(kGLESBufferArray) : upload;
    case kRuleIndex:
        return caps.hasTargetExactBufferBinding || !caps.hasCopyBuffer ? uint32_t(kGLESBufferElementArray)
                                                                         : uint32_t(kGLESBufferCopyWrite);
    default: return upload;
    }
}

// ---- DataBufferGLES ----

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, int size, int usageClass, bool clear)
    : m_Pool(&pool), m_Size(size), m_UsageClass(usageClass), m_UsageHint(DataBufferUsageHintGLES(usageClass)),
      m_BindingKind(DataBufferBindingKindGLES(usageClass))
{
    if (usageClass < 0 || usageClass >= kDataBufferUsageClassCount)
        PrintConsole("ERROR: Invalid DataBufferGLES usage: %d", usageClass);
    // A fresh buffer has never been read by the GPU.
    m_UseFrame = pool.GetFrame() - (kDataBufferFramesInFlight + 1);
    // Without clear the name stays 0 until the first Allocate, so an acquired buffer may have a
    // size but no storage yet.
    if (clear && CanBind())
    {
        Allocate(size, nullptr);
        Api().ClearBuffer(m_Name, Kind());
    }
}

DataBufferGLES::~DataBufferGLES()
{
    // The name is 0 if storage was never made or ForgetName ran; then no GL call is made.
    // Otherwise the API layer must still exist here.
    if (m_Name != 0)
        Api().DeleteBuffer(m_Name);
}

// Respecifies the storage under the existing name, or creates the name on the first call. m_Size
// follows the new size, and MakeFree later files the buffer under it.
void DataBufferGLES::Allocate(int size, const void* data)
{
    if (!CanBind())
        return;
    if (m_Name != 0)
        Api().BufferData(m_Name, Kind(), size, data, m_UsageHint);
    else
        m_Name = Api().CreateBuffer(Kind(), size, data, m_UsageHint);
    m_Size = size;
    m_AllocationFrame = m_Pool->GetFrame();
    m_Allocated = true;
}

void DataBufferGLES::EnsureSize(int size)
{
    // Grows but never shrinks. Growing passes null data, so callers must not count on the earlier
    // contents.
    if (!m_Allocated || m_Size < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(int offset, int size, const void* data)
{
    if (!m_Allocated)
    {
        // A whole first upload needs one GL call. With m_Size 256, (0, 256) creates the buffer
        // from the data, while (64, 32) first allocates all 256 bytes below and then writes 32 of
        // them.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            m_WriteFrame = m_Pool->GetFrame();
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data && CanBind())
        Api().BufferSubData(m_Name, Kind(), offset, size, data);
    m_WriteFrame = m_Pool->GetFrame();
}

void DataBufferGLES::MarkWritten()
{
    m_WriteFrame = m_Pool->GetFrame();
}

void* DataBufferGLES::Map(int offset, int size, GLbitfield access)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    if (!CanBind())
        return nullptr;
    // Remembered for Unmap, which doesn't get the access bits and must not stamp a write after a
    // pure read.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return Api().MapRange(m_Name, Kind(), offset, size, access);
}

void DataBufferGLES::Flush(int offset, int size)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange && CanBind())
        Api().FlushMappedRange(m_Name, Kind(), offset, size);
}

void DataBufferGLES::Unmap()
{
    if (CanBind())
        Api().Unmap(m_Name, Kind());
    if (!m_ReadOnlyMapping)
        m_WriteFrame = m_Pool->GetFrame();
}

// Only the destination gets storage on demand; the source's name is used as it is, so the source
// must have been allocated before.
void DataBufferGLES::CopyFrom(const DataBufferGLES& source, int sourceOffset, int destinationOffset, int size)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    Api().CopyBufferRange(source.m_Name, m_Name, sourceOffset, destinationOffset, size);
    m_WriteFrame = m_Pool->GetFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_UseFrame = m_Pool->GetFrame();
}

bool DataBufferGLES::IsInUse() const
{
    // The unsigned difference stays right when the counter wraps. A buffer used in frame 10 counts
    // as in use through frame 13 and is idle from 14.
    return m_Pool->GetFrame() - m_UseFrame <= kDataBufferFramesInFlight;
}

void DataBufferGLES::Release()
{
    m_Pool->Release(this);
}

// ---- DataBufferPoolGLES ----

DataBufferPoolGLES& DataBufferPoolGLES::Get()
{
    if (!g_Pool)
        g_Pool = ORVEX_NEW(DataBufferPoolGLES, kMemGfxDevice)();
    return *g_Pool;
}

void DataBufferPoolGLES::Destroy()
{
    // Runs the pool's destructor, which deletes GL names, so call it while the API layer is alive.
    // A later Get starts an empty pool at frame 0.
    ORVEX_DELETE(g_Pool, kMemGfxDevice);
    g_Pool = nullptr;
}

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    for (DataBufferGLES* buffer : m_InFlight)
        DeleteBuffer(buffer);
    for (auto& map : m_Free)
        for (auto& entry : map)
            DeleteBuffer(entry.second);
}

DataBufferGLES* DataBufferPoolGLES::Acquire(int size, int usageClass, bool clear)
{
    if (usageClass >= 0 && usageClass < kDataBufferUsageClassCount)
    {
        auto& map = m_Free[usageClass];
        auto it = map.lower_bound(size);
        // The lower bound is the smallest buffer that fits; the limit keeps small requests from
        // tying up big ones. A request for 1000 bytes accepts 1000 to 1999. The 64-bit product
        // can't overflow for large sizes, and size 0 always leads to a new buffer.
        if (it != map.end() && int64_t(it->first) < 2 * int64_t(size))
        {
            DataBufferGLES* buffer = it->second;
            map.erase(it);
            if (clear)
                GetApiLayerGLES()->ClearBufferRange(buffer->GetName(),
                                                    GLESBufferKind(DataBufferBindingKindGLES(usageClass)), 0,
                                                    buffer->GetSize());
            return buffer;
        }
    }
    return ORVEX_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usageClass, clear);
}

void DataBufferPoolGLES::MakeFree(DataBufferGLES* buffer)
{
    const int usageClass = buffer->GetUsageClass();
    // An invalid class has no free list to index, so such a buffer is deleted instead of recycled.
    if (usageClass < 0 || usageClass >= kDataBufferUsageClassCount)
    {
        DeleteBuffer(buffer);
        return;
    }
    m_Free[usageClass].emplace(buffer->GetSize(), buffer);
}

void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (!buffer)
        return;
    // Same test as in AdvanceFrame: a buffer idle for four frames or more skips the in-flight list
    // and can be acquired again at once.
    if (m_Frame - buffer->GetUseFrame() > kDataBufferFramesInFlight)
        MakeFree(buffer);
    else
        m_InFlight.push_back(buffer);
}

void DataBufferPoolGLES::AdvanceFrame()
{
    ++m_Frame;
    for (size_t i = 0; i < m_InFlight.size();)
    {
        DataBufferGLES* buffer = m_InFlight[i];
        if (m_Frame - buffer->GetUseFrame() > kDataBufferFramesInFlight)
        {
            // Order doesn't matter here, so the last entry fills the gap. The index stays put
            // because the moved entry still has to be checked.
            m_InFlight[i] = m_InFlight.back();
            m_InFlight.pop_back();
            MakeFree(buffer);
        }
        else
            ++i;
    }
    if (m_Frame % 10 == 0)
        Evict();
}

void DataBufferPoolGLES::Evict()
{
    for (auto& map : m_Free)
        for (auto it = map.begin(); it != map.end();)
        {
            // Large idle buffers go first: 300,000 bytes and more survive only 9 frames.
            const float idle = float(m_Frame - it->second->GetUseFrame());
            // Size counts as extra idle time, capped at 50. A 30,000-byte buffer weighs about 5
            // and goes after some 54 idle frames, a tiny one after about 59, each at the next
            // tenth frame.
            const float weight = std::min(float(it->first) * 0.00016666666f, 50.0f);
            if (idle + weight >= 59.0f)
            {
                DeleteBuffer(it->second);
                it = map.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPoolGLES::ForgetAll()
{
    for (DataBufferGLES* buffer : m_InFlight)
    {
        // Must come before the delete: with the name at 0 the destructor leaves GL alone. Buffers
        // still held by their owners are in neither list and aren't touched.
        buffer->ForgetName();
        DeleteBuffer(buffer);
    }
    m_InFlight.clear();
    for (auto& map : m_Free)
    {
        for (auto& entry : map)
        {
            entry.second->ForgetName();
            DeleteBuffer(entry.second);
        }
        map.clear();
    }
}

bool DataBufferPoolGLES::IsFree(const DataBufferGLES* buffer) const
{
    for (const auto& map : m_Free)
        for (const auto& entry : map)
            if (entry.second == buffer)
                return true;
    return false;
}

// ---- ConstantBufferSetGLES ----

void ConstantBufferSetGLES::Add(int slot, int size)
{
    // The slot sits in the low 16 bits and the size in the high 16: slot 2 with 256 bytes gives
    // 0x01000002. The same slot may appear with several sizes, but an exact duplicate is ignored.
    const uint32_t key = Key(slot, size);
    if (std::find(m_Keys.begin(), m_Keys.end(), key) != m_Keys.end())
        return;
    Record record;
    record.shadow = static_cast<uint8_t*>(ORVEX_MALLOC(kMemGfxDevice, size_t(std::max(size, 1))));
    std::memset(record.shadow, 0, size_t(std::max(size, 1)));
    record.name = GetApiLayerGLES()->CreateBuffer(kGLESBufferUniform, size, record.shadow, GL_DYNAMIC_DRAW);
    record.dirty = true;
    // Records and keys are parallel arrays, so both must grow together; a position from Find
    // indexes either one.
    m_Records.push_back(record);
    m_Keys.push_back(key);
}

int ConstantBufferSetGLES::Find(int slot, int bindIndex, int size)
{
    const uint32_t key = Key(slot, size);
    const auto it = std::find(m_Keys.begin(), m_Keys.end(), key);
    if (it == m_Keys.end())
        return -1;
    const int position = int(it - m_Keys.begin());
    if (bindIndex >= 0)
        m_Records[size_t(position)].bindIndex = int16_t(bindIndex);
    return position;
}

void ConstantBufferSetGLES::Write(int position, int offset, const void* data, int length)
{
    Record& record = m_Records[size_t(position)];
    const int size = int(m_Keys[size_t(position)] >> 16);
    // Comparing with size - offset avoids overflow in offset + length. For size 64, offset 48
    // leaves 16 bytes, so a length of 32 is dropped whole, not cut short.
    if (offset < 0 || length <= 0 || offset > size || length > size - offset)
        return;
    uint8_t* target = record.shadow + offset;
    // Rewriting equal bytes leaves the record's dirty flag as it was, which spares Apply an
    // upload.
    if (std::memcmp(target, data, size_t(length)) != 0)
    {
        std::memcpy(target, data, size_t(length));
        record.dirty = true;
    }
}

void ConstantBufferSetGLES::Apply()
{
    ApiLayerGLES& api = *GetApiLayerGLES();
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        Record& record = m_Records[i];
        if (record.dirty)
            api.BufferSubData(record.name, kGLESBufferCopyWrite, 0, GLsizeiptr(m_Keys[i] >> 16), record.shadow);
        // Binding happens on every Apply, even for unchanged contents; a record stays unbound
        // until Find was given an index for it.
        if (record.bindIndex >= 0)
            api.BindUniformBuffer(record.bindIndex, record.name);
        record.dirty = false;
    }
}

void ConstantBufferSetGLES::Clear()
{
    std::fill(std::begin(m_BoundNames), std::end(m_BoundNames), 0u);
    ApiLayerGLES* api = GetApiLayerGLES();
    for (Record& record : m_Records)
    {
        ORVEX_FREE(kMemGfxDevice, record.shadow);
        // The CPU copies are freed in either case, but GL names only while an API layer exists,
        // since the destructor also comes through here.
        if (api)
            api->DeleteBuffer(record.name);
    }
    m_Records.clear();
    m_Keys.clear();
}
