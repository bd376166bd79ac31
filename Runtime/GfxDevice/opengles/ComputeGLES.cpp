// The OpenGL ES device's compute buffers, atomic counters, compute uniforms, indirect null
// draws and the lazy memory barriers that order GPU writes before later reads: each resource
// keeps the barrier counter value after which it counts as written, each barrier kind the
// counter value of its last issue, and a reader meeting a newer write pends the kind's bit.
#include <algorithm>
#include <climits>
#include <string>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Shaders/ComputeShaderResources.h"

// One compute buffer, allocated on its own and held by pointer in m_ComputeBuffers. The pool
// buffer behind it can be swapped, by an upload or after context loss, while the record and its ID
// stay; so callers keep the ID, never the GL name.
struct ComputeBufferGLES
{
    DataBufferGLES* buffer = nullptr;
    // Binding and byte offset of this buffer's counter inside a shared atomic counter buffer.
    // BindComputeBuffer stores only range-checked values, so any binding that is not negative can
    // index m_AtomicCounterBuffers; -1 means no counter was ever bound.
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    // Count and stride outlive the storage: their product gives the size to allocate again after
    // the context is lost.
    uint64_t count = 0;
    uint64_t stride = 0;
    uint32_t flags = 0;
    // Barrier counter value that a barrier kind's last issue must reach before a read of that kind
    // sees the latest write. 0 means nothing to wait for, since no last-issue value is below it.
    uint64_t writeStamp = 0;
};

namespace
{
constexpr int kComputeConstantUsageClass = 8;
constexpr int kComputeBufferUsageClass = 9;
constexpr int kAtomicCounterUsageClass = 10;
// Room for 256 counters of 4 bytes per binding; the highest offset that BindComputeBuffer accepts
// is 1020.
constexpr int kAtomicCounterBufferBytes = 1024;
/// A buffer read as indirect draw arguments also needs the command barrier.
constexpr uint32_t kComputeBufferIndirectArgs = 256;
constexpr int kGLESStageCompute = 5;
// Value types that choose a setter in SetComputeUniform; whatever is neither float nor int goes to
// the unsigned setters.
constexpr int kComputeValueFloat = 0;
constexpr int kComputeValueInt = 1;

// Heap wrapper that carries a GL program name through the void* handles callers hold.
// CreateComputeProgram allocates it, and DestroyComputeProgram frees it together with the program.
struct ComputeProgramGLES
{
    GLuint program = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------
// Compute programs

void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!GetGraphicsCaps().hasComputeShaders || !code || size == 0)
        return nullptr;
    // The code comes with a size and no promise of a terminator, while CreateShader takes a C
    // string; the copy supplies the ending zero.
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = m_Api.CreateShader(kGLESStageCompute, source.c_str());
    if (!m_Api.CheckShader(shader))
        return nullptr;
    GLuint program = m_Api.CreateComputeProgram(shader);
    // A linked program keeps its own executable, so the shader object is not needed past this
    // point, whether or not the link succeeded.
    m_Api.DeleteShader(shader);
    // A handle to a program that failed to link would only be rejected by GL at dispatch.
    if (!m_Api.CheckProgram(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return nullptr;
    }
    ComputeProgramGLES* handle = ORVEX_NEW(ComputeProgramGLES, kMemGfxDevice)();
    handle->program = program;
    return handle;
}

// Takes the handle by reference and clears it, so a second call with the same variable does
// nothing.
void GfxDeviceGLES::DestroyComputeProgram(void*& program)
{
    if (!program)
        return;
    auto* handle = static_cast<ComputeProgramGLES*>(program);
    m_Api.DeleteProgram(handle->program);
    ORVEX_DELETE(handle, kMemGfxDevice);
    program = nullptr;
}

// Buffers, images and textures must be bound before this call, because binding is what pends the
// barriers flushed here. The flush also advances the counter to the value those binds stamped on
// written resources, which marks them as written by this dispatch.
void GfxDeviceGLES::DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    if (!program)
        return;
    m_Api.SelectProgram(static_cast<ComputeProgramGLES*>(program)->program, false, 0);
    // Must come before the flush, which issues only pending bits that are also in this mask.
    m_NeededBarriers = kGLESDispatchBarriers;
    FlushBarriers();
    m_Api.gl.glDispatchCompute(GLuint(threadGroupsX), GLuint(threadGroupsY), GLuint(threadGroupsZ));
}

// ---------------------------------------------------------------------------------------
// Barriers

void GfxDeviceGLES::BarrierIfDue(uint64_t writeStamp, int kind)
{
    if (m_LastBarrier[kind] >= writeStamp)
        return;
    m_Api.gl.glMemoryBarrier(kGLESMemoryBarrier[kind]);
    m_LastBarrier[kind] = m_BarrierCounter++;
    // glMemoryBarrier covers all earlier writes, not one buffer's, so a pending request of this
    // kind is met as well.
    m_PendingBarriers &= ~kGLESMemoryBarrier[kind];
}

// Only records that a barrier is wanted. Several binds asking for the same kind before one draw or
// dispatch then cost a single glMemoryBarrier call in FlushBarriers.
void GfxDeviceGLES::PendBarrier(uint64_t writeStamp, int kind)
{
    if (m_LastBarrier[kind] < writeStamp)
        m_PendingBarriers |= kGLESMemoryBarrier[kind];
}

// Example: at counter 5 a bind stamps a written buffer 6, and the flush before the dispatch moves
// the counter to 6. A later read finds a last issue below 6 and pends its kind; the next flush
// that needs this kind records at least 6, and further reads of that write pend nothing.
void GfxDeviceGLES::FlushBarriers()
{
    // Every draw or dispatch closes an epoch, even one with nothing to wait for: a write
    // stamped during it (counter + 1) is covered by the next barrier issued after it.
    if (m_PendingBarriers == 0)
    {
        ++m_BarrierCounter;
        return;
    }
    // Pending kinds that this draw or dispatch does not need stay pending for a later flush
    // instead of being dropped.
    const uint32_t issue = m_PendingBarriers & m_NeededBarriers;
    if (issue != 0)
    {
        m_Api.gl.glMemoryBarrier(issue);
        for (int kind = 0; kind < kGLESBarrierKindCount; ++kind)
            if (issue & kGLESMemoryBarrier[kind])
                m_LastBarrier[kind] = m_BarrierCounter;
        m_PendingBarriers &= ~issue;
    }
    ++m_BarrierCounter;
    m_NeededBarriers = kGLESDrawBarriers;
}

// ---------------------------------------------------------------------------------------
// Compute buffers

namespace
{
// Storage allocated without data has undefined contents, so it is zeroed through a write mapping.
// A failed mapping still returns the buffer, just not zeroed. Zero bytes skip the mapping, since
// GL rejects one of zero length. The caller owns the result and must Release it.
DataBufferGLES* NewZeroedComputeStorage(int bytes)
{
    DataBufferGLES* buffer = DataBufferPoolGLES::Get().Acquire(bytes, kComputeBufferUsageClass, false);
    buffer->Allocate(bytes, nullptr);
    if (bytes > 0)
    {
        if (void* memory = buffer->Map(0, bytes, GL_MAP_WRITE_BIT))
        {
            std::memset(memory, 0, size_t(bytes));
            buffer->Unmap();
        }
    }
    return buffer;
}
} // namespace

ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    const auto it = m_ComputeBuffers.find(id.m_ID);
    return it == m_ComputeBuffers.end() ? nullptr : it->second;
}

// Creating under an ID already in use replaces the old buffer, but a refused request returns
// before that and leaves the old one in place.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!GetGraphicsCaps().hasComputeShaders)
        return;
    // GL buffer sizes here are ints: a larger request is refused rather than wrapped.
    if (stride != 0 && count > size_t(INT_MAX) / stride)
    {
        ErrorString(FormatString("Compute buffer of %zu elements of %zu bytes is too large", count, stride).c_str());
        return;
    }
    const int bytes = int(count * stride);
    DestroyComputeBuffer(id);
    ComputeBufferGLES* record = ORVEX_NEW(ComputeBufferGLES, kMemGfxDevice)();
    record->buffer = NewZeroedComputeStorage(bytes);
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    m_ComputeBuffers[id.m_ID] = record;
}

// Gives the storage back to the pool and frees the record. The atomic counter buffer is left
// alone: it belongs to its binding, and other compute buffers may keep counters in it.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    const auto it = m_ComputeBuffers.find(id.m_ID);
    if (it == m_ComputeBuffers.end())
        return;
    it->second->buffer->Release();
    ORVEX_DELETE(it->second, kMemGfxDevice);
    m_ComputeBuffers.erase(it);
}

// Storage that is in use or too small is exchanged for another pool buffer rather than written, so
// work still using it is not disturbed. Only when the same storage is kept can an earlier GPU
// write matter, hence the barrier on that path alone.
void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (!record || size > size_t(INT_MAX))
        return;
    const int bytes = int(size);
    if (record->buffer->IsInUse() || record->buffer->GetSize() < bytes)
    {
        record->buffer->Release();
        record->buffer = DataBufferPoolGLES::Get().Acquire(bytes, kComputeBufferUsageClass, false);
    }
    else
        BarrierIfDue(record->writeStamp, kGLESBarrierBufferUpdate);
    record->buffer->Upload(0, bytes, data);
    // Uses the counter itself, not counter + 1 as for shader writes: the upload has been issued
    // already, so the very next flush can cover it.
    record->writeStamp = m_BarrierCounter;
    PendBarrier(record->writeStamp, kGLESBarrierBufferUpdate);
}

// Leaves the destination untouched when the buffer is unknown, the request exceeds the storage or
// the mapping fails; the caller gets no error code. The barrier comes before the mapping so that
// shader writes are visible in the mapped memory.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (!record || !destination || size > size_t(record->buffer->GetSize()))
        return;
    BarrierIfDue(record->writeStamp, kGLESBarrierBufferUpdate);
    const void* memory = record->buffer->Map(0, int(size), GL_MAP_READ_BIT);
    if (!memory)
        return;
    std::memcpy(destination, memory, size);
    record->buffer->Unmap();
}

// The count is not stored in the source buffer but in the atomic counter buffer of the binding it
// was last bound with, so the copy reads from there. A source never bound with a counter has
// nothing to copy.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ComputeBufferGLES* from = FindComputeBuffer(source);
    ComputeBufferGLES* to = FindComputeBuffer(destination);
    if (!from || !to || from->counterBinding < 0)
        return;
    // The counter buffer has no stamp of its own. The source's stamp serves for it, as a written
    // bind sets that stamp in the same call that binds the counter.
    BarrierIfDue(from->writeStamp, kGLESBarrierBufferUpdate);
    BarrierIfDue(from->writeStamp, kGLESBarrierAtomicCounter);
    BarrierIfDue(to->writeStamp, kGLESBarrierBufferUpdate);
    // Can be null although the source remembers a binding, because a context loss drops the
    // counter buffers but not the bindings in the records.
    DataBufferGLES* counters = m_AtomicCounterBuffers[from->counterBinding];
    // The 4-byte counter must lie inside both buffers.
    if (counters && from->counterOffset + 4 <= counters->GetSize() && int64_t(offset) + 4 <= to->buffer->GetSize())
        to->buffer->CopyFrom(*counters, from->counterOffset, int(offset), 4);
}

// Frees the records as well as the storage, so every compute buffer ID is unknown afterwards.
// Counter buffers are nulled and would be made again by the next bind that needs one.
void GfxDeviceGLES::ReleaseComputeBuffers()
{
    for (auto& entry : m_ComputeBuffers)
    {
        entry.second->buffer->Release();
        ORVEX_DELETE(entry.second, kMemGfxDevice);
    }
    m_ComputeBuffers.clear();
    for (DataBufferGLES*& buffer : m_AtomicCounterBuffers)
    {
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
}

void GfxDeviceGLES::ForgetBuffersAfterContextLoss()
{
    // The names died with the context: the pool frees only the records. Each compute buffer
    // then gets new zeroed storage of its size; its contents were lost with the context.
    for (DataBufferGLES*& buffer : m_AtomicCounterBuffers)
    {
        if (buffer)
        {
            buffer->ForgetName();
            buffer->Release();
        }
        buffer = nullptr;
    }
    for (auto& entry : m_ComputeBuffers)
    {
        entry.second->buffer->ForgetName();
        entry.second->buffer->Release();
    }
    // Must sit between the two loops: the old buffers have to be back in the pool to be forgotten
    // with it, and the new storage must be acquired after that, so that no buffer with a dead name
    // is handed out again.
    DataBufferPoolGLES::Get().ForgetAll();
    for (auto& entry : m_ComputeBuffers)
    {
        ComputeBufferGLES& record = *entry.second;
        record.buffer = NewZeroedComputeStorage(int(record.count * record.stride));
        // The new storage was filled by the CPU and no shader has written it, so stamps from the
        // old contents must not ask for barriers.
        record.writeStamp = 0;
    }
}

// Made on first use and then kept for the binding, shared by all compute buffers whose counters
// sit at different offsets in it. The index is not checked here; BindComputeBuffer tests the range
// before calling.
DataBufferGLES* GfxDeviceGLES::AtomicCounterBuffer(int binding)
{
    DataBufferGLES*& buffer = m_AtomicCounterBuffers[binding];
    if (!buffer)
    {
        // When buffer clearing is supported, the pool is told so through the last argument and
        // nothing more is done here; otherwise the storage is allocated and cleared by hand.
        const bool clearable = GetGraphicsCaps().gles.hasClearBuffer;
        buffer = DataBufferPoolGLES::Get().Acquire(kAtomicCounterBufferBytes, kAtomicCounterUsageClass, clearable);
        if (!clearable)
        {
            buffer->Allocate(kAtomicCounterBufferBytes, nullptr);
            m_Api.ClearBufferRange(buffer->GetName(), kGLESBufferAtomicCounter, 0, kAtomicCounterBufferBytes);
        }
    }
    return buffer;
}

// Shared by draws and dispatches. An unknown ID or a binding out of range binds nothing, the
// counter included; a counter binding or offset out of range, such as -1, skips only the counter.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset,
                                      bool resetCounter, bool markUsed, bool markWritten)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (!record || binding < 0 || binding >= kGLESMaxStorageBufferBindings)
        return;
    m_Api.BindStorageBuffer(binding, record->buffer->GetName());
    if (markUsed)
        record->buffer->MarkUsed();
    // Compares with the stamp of earlier work, so it must come before the new stamp is set below.
    // In the other order the stamp would be newer than any barrier, and every written bind would
    // ask for one.
    PendBarrier(record->writeStamp, kGLESBarrierStorage);
    if (record->flags & kComputeBufferIndirectArgs)
        PendBarrier(record->writeStamp, kGLESBarrierCommand);
    if (markWritten)
    {
        // The write happens in the draw or dispatch after the next flush, so it gets the value the
        // counter will have then. A barrier recorded by that flush is one lower and does not count
        // as covering the write.
        record->writeStamp = m_BarrierCounter + 1;
        record->buffer->MarkWritten();
    }
    if (counterBinding >= 0 && counterBinding < kGLESMaxAtomicCounterBindings && counterOffset >= 0 &&
        counterOffset + 4 <= kAtomicCounterBufferBytes)
    {
        record->counterBinding = counterBinding;
        record->counterOffset = counterOffset;
        DataBufferGLES* counters = AtomicCounterBuffer(counterBinding);
        if (resetCounter)
            m_Api.ClearBufferRange(counters->GetName(), kGLESBufferAtomicCounter, counterOffset, 4);
        m_Api.BindAtomicCounterBuffer(counterBinding, counters->GetName());
    }
}

// Binds level 0 of a render texture, with all its layers, as a write-only image. An ID of 0, an
// unknown texture or one without a GL name is skipped silently; an unsupported format is skipped
// with a warning.
void GfxDeviceGLES::BindRandomWriteImage(TextureID id, int unit)
{
    if (id.m_ID == 0)
        return;
    auto* record = static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(id));
    if (!record || record->name == 0)
        return;
    // The texture library knows which render texture an ID belongs to; without it no format
    // is known and none is supported.
    const auto formatOf = GetGfxDeviceResourceHooks().renderTextureFormatOf;
    const int format = formatOf ? formatOf(id) : -1;
    // The range test must come first, as the format indexes the support table. The -1 used when no
    // format is known ends here too.
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGraphicsCaps().supportsRandomWriteFormat[format])
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    const EnumTablesGLES& tables = m_Api.GetEnumTables();
    const GLFormatRecordGLES& glFormat = tables.formats[tables.FormatOfRenderTexture(format, false)];
    PendBarrier(record->writeStamp, kGLESBarrierImageAccess);
    record->writeStamp = m_BarrierCounter + 1;
    m_Api.gl.glBindImageTexture(GLuint(unit), record->name, 0, GL_TRUE, 0, GL_WRITE_ONLY, glFormat.internalFormat);
}

// Binds the random-write slots of a draw. A texture in a slot wins over a buffer in the same slot,
// and a negative maximum index means no slot is bound.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    const GpuProgramParameters* params = m_State.programParams;
    for (int slot = 0; slot <= m_State.randomWriteMaxIndex; ++slot)
    {
        if (m_State.randomWriteTextures[slot] != 0)
        {
            BindRandomWriteImage(TextureID(m_State.randomWriteTextures[slot]), slot);
            continue;
        }
        if (m_State.randomWriteBuffers[slot] == 0)
            continue;
        // Without a parameter entry for the slot these stay at -1, and BindComputeBuffer then
        // leaves the counter out.
        int counterBinding = -1, counterOffset = -1;
        if (params && size_t(slot) < params->GetBufferParams().size())
        {
            const GpuProgramBufferParam& param = params->GetBufferParams()[size_t(slot)];
            counterBinding = param.words[0];
            counterOffset = param.words[1];
        }
        // Here the counter is reset at each bind, whereas UpdateComputeResources passes false and
        // lets counts carry on from one dispatch to the next.
        BindComputeBuffer(ComputeBufferID(m_State.randomWriteBuffers[slot]), slot, counterBinding, counterOffset,
                          true, false, true);
    }
    FlushBarriers();
}

// Binds a kernel's inputs and outputs and pends the barriers they need; the flush in
// DispatchComputeProgram issues them. Read buffers go before written ones, so a buffer in both
// lists is first compared with its earlier stamp, not with the one this dispatch gives it.
void GfxDeviceGLES::UpdateComputeResources(int textureCount, const GfxComputeTextureBinding* textures,
                                           int bufferCount, const GfxComputeBufferBinding* buffers,
                                           int randomWriteCount, const GfxComputeBufferBinding* randomWrites)
{
    if (!GetGraphicsCaps().hasComputeShaders)
        return;
    for (int i = 0; i < textureCount; ++i)
    {
        const TextureRecordGLES* record =
            textures[i].texture.m_ID != 0 ? static_cast<const TextureRecordGLES*>(GetTextureIDMap().Find(textures[i].texture)) : nullptr;
        if (!record || textures[i].unit < 0 || textures[i].unit >= kGLESMaxTextureUnits)
            continue;
        PendBarrier(record->writeStamp, kGLESBarrierTextureFetch);
        BindTextureUnit(textures[i].unit, record->name, int(record->dimension), textures[i].samplerKind);
    }
    for (int i = 0; i < bufferCount; ++i)
        BindComputeBuffer(ComputeBufferID(buffers[i].id), buffers[i].bindPoint, buffers[i].counterBinding,
                          buffers[i].counterOffset, false, true, false);
    for (int i = 0; i < randomWriteCount; ++i)
    {
        const GfxComputeBufferBinding& entry = randomWrites[i];
        // A set top bit names an image on the unit the other bits give.
        if (entry.bindPoint < 0)
        {
            // The top bit makes the signed bind point negative, and masking it off leaves the
            // unit: 0x80000003 selects image unit 3.
            BindRandomWriteImage(TextureID(entry.id), int(uint32_t(entry.bindPoint) & 0x7FFFFFFFu));
            continue;
        }
        BindComputeBuffer(ComputeBufferID(entry.id), entry.bindPoint, entry.counterBinding, entry.counterOffset,
                          false, false, true);
    }
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    ComputeBufferGLES* record = FindComputeBuffer(argsBuffer);
    if (!record)
        return;
    // GL reads the arguments as commands: a dispatch that wrote them must be seen first.
    PendBarrier(record->writeStamp, kGLESBarrierCommand);
    // Set ahead of the draw's preparation because FlushBarriers filters pending bits by this mask
    // and returns it to the plain draw set after issuing any.
    m_NeededBarriers = kGLESIndirectDrawBarriers;
    BeforeDrawCall();
    m_Api.BindDrawIndirectBuffer(record->buffer->GetName());
    m_Api.DrawArraysIndirect(topology, argsOffset);
}

// ---------------------------------------------------------------------------------------
// Constant buffers of kernels

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    const bool compute = GetGraphicsCaps().hasComputeShaders;
    for (int i = 0; i < count; ++i)
        buffers[i] = compute && sizes[i] <= uint32_t(INT_MAX)
                         ? DataBufferPoolGLES::Get().Acquire(int(sizes[i]), kComputeConstantUsageClass, false)
                         : nullptr;
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, void** buffers)
{
    for (int i = 0; i < count; ++i)
    {
        if (buffers[i])
            static_cast<DataBufferGLES*>(buffers[i])->Release();
        buffers[i] = nullptr;
    }
}

// Uploads the blocks whose dirty bit is set and binds every usable block, dirty or not. With a
// mask of 5, blocks 0 and 2 are uploaded from their own offsets in the shared data. A null buffer,
// a binding out of range or an oversized block is passed over.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                                 const uint32_t* sizes, const uint32_t* offsets,
                                                 const int32_t* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        auto* buffer = static_cast<DataBufferGLES*>(buffers[i]);
        if (!buffer || bindings[i] < 0 || bindings[i] >= kGLESMaxUniformBufferBindings || sizes[i] > uint32_t(INT_MAX))
            continue;
        // The mask has 32 bits, and shifting by 32 or more would be undefined, so the index is
        // tested first.
        if (i < 32 && (dirtyMask & (1u << i)))
        {
            // The GPU may still read the old contents: they are never overwritten.
            if (buffer->IsInUse())
            {
                buffer->Release();
                buffer = DataBufferPoolGLES::Get().Acquire(int(sizes[i]), kComputeConstantUsageClass, false);
                // The caller's array owns the buffer, so the replacement must be stored there;
                // otherwise it would keep a pointer that has already been released.
                buffers[i] = buffer;
            }
            buffer->Upload(0, int(sizes[i]), data + offsets[i]);
        }
        m_Api.BindUniformBuffer(bindings[i], buffer->GetName());
        buffer->MarkUsed();
    }
}

// ---------------------------------------------------------------------------------------
// Resources

namespace
{
/// The layout keeps a vector as one row of n columns; compute uniforms count a vector's
/// components in rows (one column), matrices as they are.
ComputeShaderParam ParamOf(const GpuProgramValueParam& value)
{
    // A three-component vector arrives with 3 columns and leaves as 3 rows by 1 column, which
    // makes SetComputeUniform pick the 3-component setter.
    if (!value.isMatrix)
        return {value.nameID, value.dataType, value.location, value.arraySize, value.cols, 1};
    return {value.nameID, value.dataType, value.location, value.arraySize, value.rows, value.cols};
}

// Shifts the later entries down instead of swapping in the last one, so two tables that run in
// parallel stay matched when the same index is removed from both. The index must be inside the
// table.
template <typename T>
void RemoveAt(dynamic_array<T>& table, size_t index)
{
    for (size_t i = index + 1; i < table.size(); ++i)
        table[i - 1] = table[i];
    table.pop_back();
}

ComputeShaderResource* FindByName(dynamic_array<ComputeShaderResource>& table, int nameID)
{
    for (ComputeShaderResource& entry : table)
        if (entry.nameID == nameID)
            return &entry;
    return nullptr;
}
} // namespace

// Reflects the linked program into the kernel's resource tables. Without update, the texture,
// sampler, buffer and image tables are rebuilt from the program; with it, entries already there
// are matched by name and given the program's bind points. Constant buffer bindings are rebuilt
// either way.
void GfxDeviceGLES::ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update)
{
    if (!program)
        return;
    const GLuint name = static_cast<const ComputeProgramGLES*>(program)->program;
    m_Api.SelectProgram(name, false, 0);
    GpuProgramParameters params;
    ReflectProgramParametersGLES(name, params, nullptr);

    resources.constantBuffers.clear();
    if (!update)
    {
        resources.textures.clear();
        resources.samplers.clear();
        resources.buffers.clear();
        resources.images.clear();
    }
    for (const GpuProgramValueParam& value : params.GetValueParams())
        resources.uniforms.push_back(ParamOf(value));
    for (const GpuProgramConstantBuffer& block : params.GetConstantBuffers())
    {
        ComputeShaderCB* description = nullptr;
        for (ComputeShaderCB& cb : resources.cbDescriptions)
            if (cb.nameID == block.nameID)
                description = &cb;
        // A description already present keeps its byte size, and its members are filled in only if
        // it has none, so kernels that share a block by name share one description.
        if (!description)
        {
            description = &resources.cbDescriptions.emplace_back();
            description->nameID = block.nameID;
            description->byteSize = block.size;
        }
        if (description->members.empty())
            for (const GpuProgramValueParam& member : block.valueParams)
                description->members.push_back(ParamOf(member));
        resources.constantBuffers.push_back({block.nameID, -1, block.bindIndex, -1, -1});
    }
    for (const GpuProgramBufferParam& buffer : params.GetBufferParams())
    {
        if (buffer.nameID < 0)
            continue;
        if (!update)
        {
            resources.buffers.push_back({buffer.nameID, -1, buffer.bindIndex, buffer.words[0], buffer.words[1]});
            continue;
        }
        // A name may sit in either table, so images are searched when buffers has no match.
        // Entries the program does not reflect keep their old bind point.
        ComputeShaderResource* entry = FindByName(resources.buffers, buffer.nameID);
        if (!entry)
            entry = FindByName(resources.images, buffer.nameID);
        if (!entry)
            continue;
        entry->bindPoint = buffer.bindIndex;
        if (buffer.bindIndex >= 0)
        {
            entry->counterBind = buffer.words[0];
            entry->counterOffset = buffer.words[1];
        }
    }
    for (const GpuProgramImageParam& image : params.GetImageParams())
    {
        if (!update)
            resources.images.push_back({image.nameID, -1, image.unit, -1, -1});
        else if (ComputeShaderResource* entry = FindByName(resources.images, image.nameID))
            entry->bindPoint = image.unit;
    }
    const auto& reflected = params.GetTextureParams();
    if (!update)
    {
        for (const GpuProgramTextureParam& texture : reflected)
        {
            resources.textures.push_back({texture.nameID, -1, texture.textureIndex, -1, -1});
            resources.samplers.push_back({kGLESNoSamplerKind, 0});
        }
        return;
    }
    // Entries the resolve appended hold the name in their first word, so that is the one
    // matched: a kernel resolved twice keeps its textures.
    for (size_t i = resources.textures.size(); i-- > 0;)
    {
        ComputeShaderResource& entry = resources.textures[i];
        const GpuProgramTextureParam* match = nullptr;
        for (const GpuProgramTextureParam& texture : reflected)
            if (texture.nameID == entry.nameID)
                match = &texture;
        if (match)
        {
            // Replaces only the low 16 bits, which hold the texture unit, and keeps the high half:
            // 0x00020005 matched to unit 3 becomes 0x00020003.
            entry.bindPoint = int32_t((uint32_t(entry.bindPoint) & 0xFFFF0000u) | (uint32_t(match->textureIndex) & 0xFFFFu));
            if (i < resources.samplers.size())
                resources.samplers[i].unit = match->textureIndex;
            continue;
        }
        // The program does not use this texture, so the entry goes, along with the sampler at the
        // same index; removing just one would pair later textures with the wrong samplers.
        RemoveAt(resources.textures, i);
        if (i < resources.samplers.size())
            RemoveAt(resources.samplers, i);
    }
}

// ---------------------------------------------------------------------------------------
// Compute uniforms

void GfxDeviceGLES::SetComputeUniform(void* program, const ComputeShaderParam& uniform, size_t size, const void* data)
{
    if (!program || !data)
        return;
    const int expected = uniform.rows * uniform.cols * uniform.arraySize;
    const int given = int(std::min<size_t>(size / 4, INT_MAX));
    if (given > expected)
        WarningString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                             "The excess data is being discarded.",
                             given, expected).c_str());
    else if (given < expected)
    {
        ErrorString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could "
                           "not set uniform.",
                           given, expected).c_str());
        return;
    }
    const GLuint name = static_cast<const ComputeProgramGLES*>(program)->program;
    const GLint location = uniform.location;
    const GLsizei count = uniform.arraySize;
    const int r = uniform.rows, c = uniform.cols;
    // Rows and columns index the setter tables below, so anything outside 1 to 4 must stop here.
    if (r < 1 || r > 4 || c < 1 || c > 4)
        return;
    GLESEntryPoints& gl = m_Api.gl;
    if (uniform.valueType == kComputeValueFloat)
    {
        const auto* values = static_cast<const GLfloat*>(data);
        if (c == 1)
        {
            decltype(gl.glProgramUniform1fv) setters[] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv,
                                                          gl.glProgramUniform3fv, gl.glProgramUniform4fv};
            setters[r - 1](name, location, count, values);
        }
        else if (r > 1)
        {
            // Indexed by columns, then rows: glProgramUniformMatrix{c}x{r}fv.
            decltype(gl.glProgramUniformMatrix2fv) setters[3][3] = {
                {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
                {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
                {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv}};
            // Matrices start at two columns and two rows, hence the offsets: 4 columns by 3 rows
            // gives [2][1], glProgramUniformMatrix4x3fv. GL_FALSE means the data is already in
            // column order.
            setters[c - 2][r - 2](name, location, count, GL_FALSE, values);
        }
    }
    else if (uniform.valueType == kComputeValueInt)
    {
        // GLSL ES has no integer matrices, so the row count alone chooses the setter, here and in
        // the unsigned case.
        decltype(gl.glProgramUniform1iv) setters[] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv,
                                                      gl.glProgramUniform3iv, gl.glProgramUniform4iv};
        setters[r - 1](name, location, count, static_cast<const GLint*>(data));
    }
    else
    {
        decltype(gl.glProgramUniform1uiv) setters[] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv,
                                                       gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
        setters[r - 1](name, location, count, static_cast<const GLuint*>(data));
    }
}
