/*
 * Serves resource calls either by calling the real device at once or by writing a command record
 * to be carried out later. Callers hold wrapper objects that are made here immediately; their
 * `real` pointer is set here on the direct path and left to the command's consumer on the recorded
 * one. Records carry the wrappers, while direct calls unwrap them first. A recorded delete leaves
 * the wrapper to its command, because earlier records in the stream may still point at it. Many
 * records point at a block on the stack, so Write has to finish with that block before the method
 * returns.
 */
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"

// ---------------------------------------------------------------------------------------
// Vertex declarations

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache() { Clear(); }

// Makes the wrapper only: no device call and no command happen here. GetVertexDeclaration of
// ThreadedResources asks for the real declaration when it first hands the wrapper out.
VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    ThreadedVertexDeclaration* declaration = ORVEX_NEW(ThreadedVertexDeclaration, kMemGfxThread)();
    declaration->layout = layout;
    return declaration;
}

// Frees the wrapper on the calling thread without a command, so no record still waiting may refer
// to it.
void ThreadedVertexDeclarationCache::DeleteVertexDeclaration(VertexDeclaration* declaration)
{
    ORVEX_DELETE(static_cast<ThreadedVertexDeclaration*>(declaration), kMemGfxThread);
}

// Looks the layout up in the cache, then asks for the real declaration once per wrapper. Later
// requests for the same wrapper stop at the `resolved` test and cost neither a command nor a
// device call.
VertexDeclaration* ThreadedResources::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    ThreadedVertexDeclaration* declaration =
        static_cast<ThreadedVertexDeclaration*>(m_Declarations.GetVertexDeclaration(layout));
    if (declaration == nullptr || declaration->resolved)
        return declaration;
    if (Threaded())
    {
        GfxCmdGetVertexDeclaration record;
        record.declaration = declaration;
        record.layout = &layout;
        m_Writer->Write(record);
    }
    else
        declaration->real = m_Real->GetVertexDeclaration(layout);
    // On the threaded path this means that the request is in the stream, not that `real` is
    // filled. That is enough, because a draw using the declaration is written after the request.
    declaration->resolved = true;
    return declaration;
}

// ---------------------------------------------------------------------------------------
// Buffers

GfxBuffer* ThreadedResources::CreateBuffer(GfxBufferTarget target)
{
    ThreadedBuffer* buffer = ORVEX_NEW(ThreadedBuffer, kMemGfxThread)(target);
    // The owner knows the wrapper from here until DeleteBuffer unregisters it, whichever path
    // creates the real buffer.
    m_Owner->RegisterBuffer(buffer);
    if (Serialized())
    {
        // Index buffers have their own command; a target of any other kind is created as a vertex
        // buffer, as on the direct path below.
        if (target == kGfxBufferTargetIndex)
        {
            GfxCmdCreateIndexBuffer record;
            record.buffer = buffer;
            m_Writer->Write(record);
        }
        else
        {
            GfxCmdCreateVertexBuffer record;
            record.buffer = buffer;
            m_Writer->Write(record);
        }
    }
    else
        buffer->real = target == kGfxBufferTargetIndex ? m_Real->CreateIndexBuffer() : m_Real->CreateVertexBuffer();
    return buffer;
}

void ThreadedResources::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size,
                                     const void* data, bool sourceStaysValid)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* wrapper = static_cast<ThreadedBuffer*>(buffer);
    // Mode and size are stored on the wrapper before the paths split, so the calling thread sees
    // the new size even while the command waits. BeginBufferWrite relies on this when it is asked
    // for the whole buffer.
    wrapper->SetMode(mode);
    wrapper->modeWord = modeWord;
    wrapper->SetBufferSize(size);
    if (!Serialized())
    {
        m_Real->UpdateBuffer(wrapper->real, mode, modeWord, size, data, sourceStaysValid);
        return;
    }
    // The last field tells an update without data from one with it: size 256 and null `data` gives
    // 256 and 0, so the size alone does not promise bytes.
    GfxUpdateBufferBlock block = {wrapper, int32_t(mode), modeWord, size, sourceStaysValid ? 1u : 0u,
                                  data != nullptr ? 1 : 0};
    GfxCmdUpdateBuffer record;
    record.block = &block;
    record.data = data;
    m_Writer->Write(record);
}

// On the serialized path this returns staging memory and records nothing; the bytes travel when
// EndBufferWrite is called. The block is not filled with the buffer's present contents, so the
// caller has to write each byte it later reports as written.
void* ThreadedResources::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (buffer == nullptr)
        return nullptr;
    ThreadedBuffer* wrapper = static_cast<ThreadedBuffer*>(buffer);
    if (!Serialized())
        return m_Real->BeginBufferWrite(wrapper->real, offset, size);
    // Offset 0 with size 0 asks for the whole buffer: after an update to 1024 bytes, 1024 are
    // staged. Offset 64 with size 0 is not widened.
    if (offset == 0 && size == 0)
        size = wrapper->GetBufferSize();
    // A second begin without an end drops the first block along with what was written to it, and
    // the pointer returned earlier becomes invalid.
    if (wrapper->staging != nullptr)
        ORVEX_FREE(kMemGfxThread, wrapper->staging);
    // A size of 0 still allocates one byte, so an empty request gets a block like the others.
    wrapper->staging = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemGfxThread, size != 0 ? size : 1, 32));
    wrapper->stagingOffset = offset;
    wrapper->stagingSize = size;
    return wrapper->staging;
}

// Sends the first `bytesWritten` bytes of the staging block, to land at the offset given to
// BeginBufferWrite. After a begin at offset 256 for 128 bytes, an end with 64 sends 64 bytes for
// offset 256. An end with 0 records nothing and just drops the staging.
void ThreadedResources::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* wrapper = static_cast<ThreadedBuffer*>(buffer);
    if (!Serialized())
    {
        m_Real->EndBufferWrite(wrapper->real, bytesWritten);
        return;
    }
    if (bytesWritten != 0 && wrapper->staging != nullptr)
    {
        GfxEndBufferWriteBlock block = {wrapper, wrapper->stagingOffset, bytesWritten};
        GfxCmdEndBufferWrite record;
        record.block = &block;
        record.data = wrapper->staging;
        m_Writer->Write(record);
    }
    // The record's data pointer leads into this block, so the free has to come after Write.
    ORVEX_FREE(kMemGfxThread, wrapper->staging);
    wrapper->staging = nullptr;
    wrapper->stagingOffset = 0;
    wrapper->stagingSize = 0;
}

void ThreadedResources::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                    const ShaderChannelBindings* bindings)
{
    // Tested before the paths split, so both refuse the same draws. The direct path depends on it,
    // as its local array has room for kGfxMaxStreamsPerDraw entries.
    if (streamCount > kGfxMaxStreamsPerDraw || streamCount < 0)
    {
        ErrorString("DrawBuffers: a draw passes at most 4 vertex streams");
        return;
    }
    ThreadedVertexDeclaration* wrapped = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (!Threaded())
    {
        // The caller's sources are const and name wrappers, so they are copied and the buffer
        // pointer alone is swapped for the real one.
        VertexStreamSource real[kGfxMaxStreamsPerDraw];
        for (int i = 0; i < streamCount; ++i)
        {
            real[i] = streams[i];
            real[i].buffer = ThreadedBuffer::RealOf(streams[i].buffer);
        }
        m_Real->DrawBuffers(ThreadedBuffer::RealOf(indexBuffer), real, streamCount, ranges, rangeCount,
                            wrapped ? wrapped->real : nullptr, bindings);
        return;
    }
    // Made whole from the bindings: a block made empty first would set its bindings up twice.
    static const ShaderChannelBindings kNoBindings;
    // The closing flag tells the consumer whether bindings were passed, since kNoBindings fills
    // the place when the pointer is null.
    const GfxDrawBuffersBlock block = {indexBuffer, streamCount, rangeCount, wrapped,
                                       bindings != nullptr ? *bindings : kNoBindings, bindings != nullptr ? 1u : 0u};
    GfxCmdDrawBuffers record;
    record.block = &block;
    record.streams = streams;
    record.ranges = ranges;
    m_Writer->Write(record);
}

// Unregisters the wrapper first, then frees its staging, then lets go of the real buffer. When
// serialized, the wrapper outlives this call and belongs to the delete command; the caller must
// not use it again on either path.
void ThreadedResources::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* wrapper = static_cast<ThreadedBuffer*>(buffer);
    m_Owner->UnregisterBuffer(wrapper);
    // The staging block is the main thread's: freed here on either path.
    if (wrapper->staging != nullptr)
        ORVEX_FREE(kMemGfxThread, wrapper->staging);
    // Cleared because the wrapper may live on until its command is carried out and must not keep a
    // pointer to freed memory.
    wrapper->staging = nullptr;
    if (Serialized())
    {
        GfxCmdDeleteBuffer record;
        record.buffer = wrapper;
        m_Writer->Write(record);
        return;
    }
    if (wrapper->real != nullptr)
        m_Real->DeleteBuffer(wrapper->real);
    ORVEX_DELETE(wrapper, kMemGfxThread);
}

// ---------------------------------------------------------------------------------------
// Skin-pose buffers

void* ThreadedResources::CreateGPUSkinPoseBuffer()
{
    // The returned pointer is the wrapper, and the other skin-pose calls cast it back to this
    // type. Create, update, delete and SkinOnGPU all branch on Threaded(); they have to keep the
    // same test, or a pose could be created on one path and used on the other.
    ThreadedGPUSkinPoseBuffer* buffer = ORVEX_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    if (Threaded())
    {
        GfxCmdCreateGPUSkinPoseBuffer record;
        record.buffer = buffer;
        m_Writer->Write(record);
    }
    else
        buffer->real = m_Real->CreateGPUSkinPoseBuffer();
    return buffer;
}

void ThreadedResources::UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount)
{
    ThreadedGPUSkinPoseBuffer* buffer = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (buffer == nullptr)
        return;
    // Stored before the split, so the wrapper holds the newest count on both paths.
    buffer->boneCount = boneCount;
    if (!Threaded())
    {
        m_Real->UpdateSkinPoseBuffer(buffer->real, bones, boneCount);
        return;
    }
    GfxCmdUpdateSkinPoseBuffer record;
    record.buffer = buffer;
    record.boneCount = boneCount;
    record.bones = bones;
    m_Writer->Write(record);
}

void ThreadedResources::DeleteGPUSkinPoseBuffer(void* poseBuffer)
{
    ThreadedGPUSkinPoseBuffer* buffer = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (buffer == nullptr)
        return;
    // The command takes over the wrapper here; freeing it as the direct path does would pull it
    // from under updates still in the stream.
    if (Threaded())
    {
        GfxCmdDeleteGPUSkinPoseBuffer record;
        record.buffer = buffer;
        m_Writer->Write(record);
        return;
    }
    if (buffer->real != nullptr)
        m_Real->DeleteGPUSkinPoseBuffer(buffer->real);
    ORVEX_DELETE(buffer, kMemGfxThread);
}

void ThreadedResources::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer,
                                  GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                                  bool flush)
{
    ThreadedGPUSkinPoseBuffer* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (!Threaded())
    {
        // The source is copied because it is const and its buffer has to be replaced. A null pose
        // is passed on as null.
        VertexStreamSource real = source;
        real.buffer = ThreadedBuffer::RealOf(source.buffer);
        m_Real->SkinOnGPU(real, ThreadedBuffer::RealOf(skinStream), pose ? pose->real : nullptr,
                          ThreadedBuffer::RealOf(destination), vertexCount, bonesPerVertex, channelMask, flush);
        return;
    }
    // The block is filled by position: source, skin stream, pose, destination, then the counts,
    // the mask and the flush flag. A change in the struct's field order has to be followed here.
    GfxSkinOnGPUBlock block = {source,      skinStream,     pose,        destination,
                               vertexCount, bonesPerVertex, channelMask, flush ? 1u : 0u};
    GfxCmdSkinOnGPU record;
    record.block = &block;
    m_Writer->Write(record);
}

// ---------------------------------------------------------------------------------------
// Render surfaces

RenderSurfaceBase* ThreadedResources::AllocRenderSurface(bool colorSurface)
{
    // The surface is raw aligned memory and no constructor runs, which is why DeallocRenderSurface
    // releases it with ORVEX_FREE under the same label instead of ORVEX_DELETE.
    ClientRenderSurface* surface =
        static_cast<ClientRenderSurface*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientRenderSurface), 16));
    // Zeroing stands in for a constructor. A field whose default is not zero has to be set after
    // it, as with the sample count of 1 and the 2D dimension.
    std::memset(static_cast<void*>(surface), 0, sizeof(ClientRenderSurface));
    surface->samples = 1;
    surface->dim = kTexDim2D;
    surface->colorSurface = colorSurface ? 1 : 0;
    if (Serialized())
    {
        GfxCmdAllocRenderSurface record;
        record.surface = surface;
        record.colorSurface = colorSurface;
        m_Writer->Write(record);
    }
    else
        surface->real = m_Real->AllocRenderSurface(colorSurface);
    return surface;
}

void ThreadedResources::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface);
    // When serialized, both the real surface and the wrapper's memory are left to the command, so
    // the wrapper is not freed here.
    if (Serialized())
    {
        GfxCmdDeallocRenderSurface record;
        record.surface = client;
        m_Writer->Write(record);
        return;
    }
    if (client->real != nullptr)
        m_Real->DeallocRenderSurface(client->real);
    ORVEX_FREE(kMemGfxDevice, client);
}

void ThreadedResources::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    ClientRenderSurface* dst = static_cast<ClientRenderSurface*>(destination);
    const ClientRenderSurface* src = static_cast<const ClientRenderSurface*>(source);
    // The casts limit the assignment to the base part. Assigning the whole wrapper would also copy
    // `real`, leaving two wrappers on one real surface. The copy happens at once, so the calling
    // thread can read the new description before the command is carried out.
    static_cast<RenderSurfaceBase&>(*dst) = static_cast<const RenderSurfaceBase&>(*src);
    if (Serialized())
    {
        GfxCmdCopyRenderSurfaceDesc record;
        record.destination = dst;
        record.source = const_cast<ClientRenderSurface*>(src);
        m_Writer->Write(record);
    }
    else
        m_Real->CopyRenderSurfaceDesc(dst->real, src->real);
}

// When serialized, true means that the command was written, not that the surface was created, so a
// later failure does not reach the caller through this result. The direct path returns the
// device's own answer.
bool ThreadedResources::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface);
    if (Serialized())
    {
        GfxCmdCreateColorRenderSurfacePlatform record;
        record.surface = client;
        record.format = format;
        m_Writer->Write(record);
        return true;
    }
    // Without a real surface there is nothing to create on. Otherwise the wrapper's base fields
    // overwrite those of the real surface first, so the device works from the description set on
    // the wrapper.
    if (client->real == nullptr)
        return false;
    *client->real = static_cast<const RenderSurfaceBase&>(*client);
    return m_Real->CreateColorRenderSurfacePlatform(client->real, format);
}

// Follows the same contract as the color version: true without waiting when serialized, and on the
// direct path the wrapper's description is copied to the real surface before the device call.
bool ThreadedResources::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface);
    if (Serialized())
    {
        GfxCmdCreateDepthRenderSurfacePlatform record;
        record.surface = client;
        record.format = depthFormat;
        m_Writer->Write(record);
        return true;
    }
    if (client->real == nullptr)
        return false;
    *client->real = static_cast<const RenderSurfaceBase&>(*client);
    return m_Real->CreateDepthRenderSurfacePlatform(client->real, depthFormat);
}

// Ends the platform side only. The wrapper stays allocated until DeallocRenderSurface, so this
// call has to come before that one.
void ThreadedResources::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (Serialized())
    {
        GfxCmdDestroyRenderSurfacePlatform record;
        record.surface = surface;
        m_Writer->Write(record);
    }
    else if (RenderSurfaceBase* real = ClientRenderSurface::RealOf(surface))
        m_Real->DestroyRenderSurfacePlatform(real);
}

void ThreadedResources::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // The record keeps the wrappers, since `real` may not be set yet when it is written; the
    // direct path can unwrap at once.
    if (Serialized())
    {
        GfxCmdResolveColorSurface record;
        record.source = source;
        record.destination = destination;
        m_Writer->Write(record);
    }
    else
        m_Real->ResolveColorSurface(ClientRenderSurface::RealOf(source), ClientRenderSurface::RealOf(destination));
}

void ThreadedResources::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Serialized())
    {
        GfxCmdResolveDepthIntoTexture record;
        record.color = color;
        record.depth = depth;
        m_Writer->Write(record);
    }
    else
        m_Real->ResolveDepthIntoTexture(ClientRenderSurface::RealOf(color), ClientRenderSurface::RealOf(depth));
}

void ThreadedResources::SetRenderSurfaceHint(RenderSurfaceBase* surface, int mode, int value)
{
    if (Serialized())
    {
        GfxCmdSetRenderSurfaceHint record;
        record.surface = surface;
        record.mode = mode;
        record.value = value;
        m_Writer->Write(record);
    }
    else
        m_Real->SetRenderSurfaceHint(ClientRenderSurface::RealOf(surface), mode, value);
}

void ThreadedResources::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                                              int width, int height)
{
    if (!Serialized())
    {
        m_Real->GrabIntoRenderTexture(ClientRenderSurface::RealOf(color), ClientRenderSurface::RealOf(depth), x, y,
                                      width, height);
        return;
    }
    // Six values travel in one block on the stack, with color before depth and position before
    // size.
    GfxGrabIntoRenderTextureBlock block = {color, depth, x, y, width, height};
    GfxCmdGrabIntoRenderTexture record;
    record.block = &block;
    m_Writer->Write(record);
}

void ThreadedResources::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!Serialized())
    {
        m_Real->SetRenderSurfaceName(ClientRenderSurface::RealOf(surface), name);
        return;
    }
    GfxCmdSetRenderSurfaceName record;
    record.object = surface;
    record.name = name;
    m_Writer->Write(record);
}

// The surface and its wrapper stay valid. A null surface is ignored on both paths, and on the
// direct path so is a wrapper that has no real surface.
void ThreadedResources::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (Serialized())
    {
        GfxCmdDiscardContents record;
        record.surface = surface;
        m_Writer->Write(record);
    }
    else if (RenderSurfaceBase* real = ClientRenderSurface::RealOf(surface))
        m_Real->DiscardContents(real);
}

// ---------------------------------------------------------------------------------------
// Compute programs and constant buffers

void* ThreadedResources::CreateComputeProgram(const uint8_t* code, size_t size)
{
    ClientComputeProgram* program = ORVEX_NEW(ClientComputeProgram, kMemGfxThread)();
    if (Serialized())
    {
        GfxCmdCreateComputeProgram record;
        record.program = program;
        record.size = size;
        record.code = code;
        m_Writer->Write(record);
        // Set only when the creation was recorded; a direct creation leaves the flag as it was.
        m_NotReusable = true;
    }
    else
        program->real = m_Real->CreateComputeProgram(code, size);
    return program;
}

// Takes the caller's handle by reference and sets it to null on both paths, so a repeated call
// with the same variable returns at the null test. Other copies of the handle are not cleared and
// must not be used.
void ThreadedResources::DestroyComputeProgram(void*& program)
{
    ClientComputeProgram* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (Serialized())
    {
        GfxCmdDestroyComputeProgram record;
        record.program = handle;
        m_Writer->Write(record);
    }
    else
    {
        if (handle->real != nullptr)
            m_Real->DestroyComputeProgram(handle->real);
        // Deleted here only on the direct path; a recorded destroy still needs the wrapper to find
        // the real program.
        ORVEX_DELETE(handle, kMemGfxThread);
    }
    program = nullptr;
}

void ThreadedResources::ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update)
{
    ClientComputeProgram* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!Serialized())
    {
        m_Real->ResolveComputeProgramResources(handle->real, resources, update);
        return;
    }
    // The block takes the address of `resources`, not its contents, so the caller has to keep the
    // object in place while the command may still use it.
    GfxResolveComputeBlock block = {handle, &resources, {0, 0}, update ? 1u : 0u, 0};
    GfxCmdResolveComputeProgramResources record;
    record.block = &block;
    m_Writer->Write(record);
}

// A null program is ignored; otherwise the three counts are passed on unchanged, and a zero is not
// filtered out here.
void ThreadedResources::DispatchComputeProgram(void* program, int x, int y, int z)
{
    ClientComputeProgram* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!Serialized())
    {
        m_Real->DispatchComputeProgram(handle->real, x, y, z);
        return;
    }
    GfxCmdDispatchComputeProgram record;
    record.program = handle;
    record.x = x;
    record.y = y;
    record.z = z;
    m_Writer->Write(record);
}

void ThreadedResources::ReservedComputeHook(void* program)
{
    ClientComputeProgram* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!Serialized())
    {
        m_Real->ReservedComputeHook(handle->real);
        return;
    }
    GfxCmdReservedComputeHook record;
    record.program = handle;
    m_Writer->Write(record);
}

namespace
{
// Guards the fixed arrays of kGfxMaxComputeConstantBuffers entries used by the three calls below.
// A call with too many is refused as a whole, not cut down: 17 buffers log an error and none is
// handled. Negative counts pass this test, so callers check for `count <= 0` first.
bool CheckConstantBufferCount(int count)
{
    if (count <= kGfxMaxComputeConstantBuffers)
        return true;
    ErrorString("Compute constant buffers: at most 16 a call");
    return false;
}
} // namespace

void ThreadedResources::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    if (count <= 0 || !CheckConstantBufferCount(count))
        return;
    // Handles reach the caller's array before any real buffer exists. A refused count returns
    // above and leaves that array untouched.
    ClientComputeConstantBuffer* handles[kGfxMaxComputeConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        handles[i] = ORVEX_NEW(ClientComputeConstantBuffer, kMemGfxThread)();
        // Has to be set before the record is written: the create record carries count and handles
        // but no sizes, so the wrapper is what brings the size along.
        handles[i]->size = int32_t(sizes[i]);
        buffers[i] = handles[i];
    }
    if (Serialized())
    {
        GfxCmdCreateComputeConstantBuffers record;
        record.count = count;
        for (int i = 0; i < count; ++i)
            record.handles[i] = handles[i];
        m_Writer->Write(record);
        return;
    }
    // The device fills a plain array of real pointers, which are then matched to the wrappers by
    // index.
    void* reals[kGfxMaxComputeConstantBuffers] = {};
    m_Real->CreateComputeConstantBuffers(count, sizes, reals);
    for (int i = 0; i < count; ++i)
        handles[i]->real = reals[i];
}

void ThreadedResources::DestroyComputeConstantBuffers(int count, void** buffers)
{
    if (count <= 0 || !CheckConstantBufferCount(count))
        return;
    if (Serialized())
    {
        GfxCmdDestroyComputeConstantBuffers record;
        record.count = count;
        for (int i = 0; i < count; ++i)
            record.handles[i] = static_cast<ClientComputeConstantBuffer*>(buffers[i]);
        m_Writer->Write(record);
    }
    else
    {
        void* reals[kGfxMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            ClientComputeConstantBuffer* handle = static_cast<ClientComputeConstantBuffer*>(buffers[i]);
            // The real pointer is saved before its wrapper is deleted, since the device call comes
            // after the loop. A null handle leaves null at its index, so the others keep their
            // places.
            reals[i] = handle ? handle->real : nullptr;
            ORVEX_DELETE(handle, kMemGfxThread);
        }
        m_Real->DestroyComputeConstantBuffers(count, reals);
    }
    // Both paths clear the caller's entries, as the wrappers are either deleted or handed to the
    // command.
    for (int i = 0; i < count; ++i)
        buffers[i] = nullptr;
}

void ThreadedResources::UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask,
                                                     const uint8_t* data, const uint32_t* sizes,
                                                     const uint32_t* offsets, const int32_t* bindings)
{
    if (count <= 0 || !CheckConstantBufferCount(count))
        return;
    if (!Serialized())
    {
        void* reals[kGfxMaxComputeConstantBuffers] = {};
        // Null handles stay null at their index, keeping `sizes`, `offsets` and `bindings` aligned
        // with the buffers.
        for (int i = 0; i < count; ++i)
            reals[i] = buffers[i] ? static_cast<ClientComputeConstantBuffer*>(buffers[i])->real : nullptr;
        m_Real->UpdateComputeConstantBuffers(count, reals, dirtyMask, data, sizes, offsets, bindings);
        return;
    }
    GfxCmdUpdateComputeConstantBuffers record;
    record.count = count;
    record.dirtyMask = dirtyMask;
    // Finds how many bytes of `data` the record must carry: the furthest end of any range, in
    // whatever order the ranges come. Offsets 0 and 256 with sizes 64 and 128 end at 64 and 384,
    // so 384 bytes go. The dirty mask is not consulted, so `data` has to reach the furthest end
    // even when that buffer is not marked.
    uint64_t end = 0;
    for (int i = 0; i < count; ++i)
    {
        record.handles[i] = static_cast<ClientComputeConstantBuffer*>(buffers[i]);
        record.sizes[i] = sizes[i];
        record.offsets[i] = offsets[i];
        record.bindings[i] = bindings[i];
        // Widened before adding, since an offset and a size that each fit 32 bits can have a sum
        // that does not.
        if (uint64_t(offsets[i]) + sizes[i] > end)
            end = uint64_t(offsets[i]) + sizes[i];
    }
    // Null data sends a length of 0, while the handles, sizes, offsets and bindings still go out.
    record.dataSize = data != nullptr ? end : 0;
    record.data = data;
    m_Writer->Write(record);
}
