/*
 * Gives devices their shared base: default operations, many of them empty or returning null, and
 * the state that concrete devices have in common, such as statistics, built-in shader values,
 * buffer lists and immediate mode. Helpers such as the dynamic VBO and the scratch buffers are
 * made on first use and torn down by the destructor. The end of the code keeps two process-wide
 * pointers, the main device and an optional real device behind it, with the thread that owns the
 * latter. Lookups of the real device fall back to the main one when none is set.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/TextureIDMap.h"

namespace
{
// Process-wide: loading threads create textures too.
std::atomic<int32_t> g_TextureIDCounter{10};
// Incremented before use, so the first ID is 1 and 0 stays free to mean no buffer.
std::atomic<int32_t> g_ComputeBufferIDCounter{0};

// Null when no separate device stands behind the main one.
GfxDevice* g_RealDevice = nullptr;
std::atomic<std::thread::id> g_RealDeviceOwner{};

GfxBufferLink* NewListHead()
{
    return ORVEX_NEW(GfxBufferLink, kMemGfxDevice)();
}

// Walks the ring until it is back at the head, which is not counted, so the cost grows with the
// number of buffers.
int CountLinks(const GfxBufferLink* head)
{
    int n = 0;
    for (const GfxBufferLink* l = head->next; l != head; l = l->next)
        ++n;
    return n;
}
} // namespace

namespace gfxdevice_detail
{
// Outside the unnamed namespace, so that other source files can refer to it.
GfxDevice* g_MainDevice = nullptr;

void ReportMissingGfxDevice() { Assert(g_MainDevice != nullptr); }
} // namespace gfxdevice_detail
using gfxdevice_detail::g_MainDevice;

// ---------------------------------------------------------------------------------------
// Construction and destruction

GfxDevice::GfxDevice() : m_FenceIDs(kMemGfxDevice), m_GeometryJobs(kMemGfxDevice)
{
    m_BuiltinParamValues.Reset();
    m_Stats.ResetFrame();
    m_SavedStats.ResetFrame();
    for (int i = 0; i < kProgramSlotCount; ++i)
    {
        m_ProgramSlots[i] = ProgramSlot();
        // Points each current program at slot 0, so the pointers are not null before a program is
        // set.
        m_CurrentProgram[i] = &m_ProgramSlots[0];
    }
    // The derived part of the device does not exist yet; a virtual call made on it from this
    // constructor would reach the base version.
    m_ImmediateMode = ORVEX_NEW(ImmediateModeState, kMemGfxDevice)(*this);
    m_DynamicBatch = ORVEX_NEW(DynamicBatchState, kMemGfxDevice)();
    m_IndexBuffers = NewListHead();
    m_VertexBuffers = NewListHead();
}

// The order matters: running jobs may still write into device memory, so they are completed before
// anything is freed. A virtual call made here reaches the base version, and EndBufferWrite and
// DeleteBuffer have empty bodies there, so a concrete device has to finish its jobs and delete its
// buffers in its own destructor.
GfxDevice::~GfxDevice()
{
    // Concrete devices call this first; the base frees whatever they left.
    CompleteAllGeometryJobs();
    // Must follow the completion of the jobs, which may call GetDynamicVBO and would create the
    // object again.
    DeleteDynamicVBO();
    ORVEX_DELETE(m_DynamicBatch, kMemGfxDevice);
    DestroyImmediateAndScratchBuffers();
    for (GfxBufferLink* head : {m_IndexBuffers, m_VertexBuffers})
    {
        // Buffers outliving their device are unlinked, not freed: their owners still hold them.
        while (head->IsLinked())
            head->next->Unlink();
        // No buffer links to the head any more. A buffer destroyed later unlinks only from itself
        // and does not write through freed memory.
        ORVEX_DELETE(head, kMemGfxDevice);
    }
    m_IndexBuffers = m_VertexBuffers = nullptr;
}

// ---------------------------------------------------------------------------------------
// Life cycle and state reset

void GfxDevice::InvalidateState()
{
    m_InvertCulling = false;
    // Unknown matches no real mode, so the next cull mode that is set cannot be mistaken for the
    // current one.
    m_ForcedCullMode = kCullUnknown;
    // Null once DestroyImmediateAndScratchBuffers has run, which may be before the device is gone.
    if (m_ImmediateMode)
        m_ImmediateMode->ResetCurrentAttributes();
}

void GfxDevice::BeforeExternalCallback() { InvalidateState(); }
void GfxDevice::AfterExternalCallback() { InvalidateState(); }
int GfxDevice::GetAPILevel() const { return 0; }
void GfxDevice::SetDeviceIntSetting(int value) { m_DeviceIntSetting = value; }

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The matrix below is negated in place, so a repeated call with the same value must stop here;
    // a second negation would undo the first.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
}

void GfxDevice::BlendBarrier() {}
void GfxDevice::SetExtraStencilRefBits(uint32_t bits) { m_ExtraStencilRefBits = bits; }

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    SetWorldMatrix(matrix);
    // An odd number of negative scale axes mirrors the geometry and reverses its winding, so this
    // flag has to change together with the matrix.
    SetOddNegativeScale((type & kOddNegativeScaleTransform) != 0);
}

// The leading :: in the body selects the free function; without it the call would find this method
// and recurse.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY) const
{
    ::CalculateDeviceProjectionMatrix(m, usesOpenGLClipSpace, invertY);
}

void GfxDevice::SetLODFade(float fade)
{
    m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, CalculateLODFadeVector(fade));
}

// ---------------------------------------------------------------------------------------
// Shaders and programs

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const char* source, void* creationHolder)
{
    // The real device's renderer decides: a client records for the device behind it.
    const GfxDevice* real = GetRealGfxDeviceUnchecked();
    // With no real device set, `real` is the main device; this device's own renderer counts only
    // when there is neither.
    return CreateGpuProgramForRenderer(real ? real->GetRenderer() : GetRenderer(), GetGraphicsCaps(), programType,
                                       source, static_cast<GpuProgramCreationHolder*>(creationHolder));
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program)
        ORVEX_DELETE(program, kMemGfxDevice);
}

void GfxDevice::RegisterConstantBuffer(int nameID, int size, void* data) {}

// ---------------------------------------------------------------------------------------
// Buffers, geometry and batching

GfxBuffer* GfxDevice::CreateIndexBuffer() { return nullptr; }
GfxBuffer* GfxDevice::CreateVertexBuffer() { return nullptr; }
void GfxDevice::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                         bool sourceStaysValid) {}
// A null result makes ScheduleGeometryJobs hand its job an empty output and record no buffer, so
// no matching EndBufferWrite follows.
void* GfxDevice::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) { return nullptr; }
void GfxDevice::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) {}
void GfxDevice::DeleteBuffer(GfxBuffer* buffer) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsLayout& layout) { return nullptr; }
void GfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                            const ShaderChannelBindings* bindings)
{
}
void GfxDevice::AddBatchStats(int triangles, int vertices, int draws) { m_Stats.AddStaticBatch(triangles, vertices, draws); }
void GfxDevice::AddDynamicBatchStats(int triangles, int vertices, int draws)
{
    m_Stats.AddDynamicBatch(triangles, vertices, draws);
}
void GfxDevice::AddSetPassCallStat() { m_Stats.AddSetPassCall(); }

// This and the two functions below accept null and differ only in the memory label they pass to
// Release.
void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    if (data)
        data->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data)
        data->Release(kMemTexture);
}

void GfxDevice::ReleaseAsyncCommandArg(ThreadSharedObject* argument)
{
    if (argument)
        argument->Release(kMemGfxDevice);
}

void* GfxDevice::CreateGPUSkinPoseBuffer() { return nullptr; }
void GfxDevice::DeleteGPUSkinPoseBuffer(void* poseBuffer) {}
void GfxDevice::UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount) {}
void GfxDevice::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer,
                          GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask, bool flush)
{
}

// ---------------------------------------------------------------------------------------
// Render targets and surfaces

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                       int depth, TextureDimension dim, int format, uint32_t flags)
{
    // The description is filled in before the platform call, which receives nothing else but the
    // format. A platform failure does not give null: the surface comes back with
    // kSurfaceCreateNoPlatformObject set, so callers have to look at the flags.
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = depth;
    surface->dim = dim;
    surface->flags = flags;
    if (!CreateColorRenderSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateNoPlatformObject;
    return surface;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                       TextureDimension dim, int depthFormat, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    // Depth surfaces have a single slice; there is no parameter for it as there is for colour.
    surface->depth = 1;
    surface->dim = dim;
    surface->flags = flags;
    if (!CreateDepthRenderSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateNoPlatformObject;
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase** surface)
{
    // Back-buffer surfaces belong to the device, so a request to destroy one is ignored and the
    // caller's pointer keeps its value. Otherwise the pointer is set to null at the end.
    if (!surface || !*surface || (*surface)->backBuffer)
        return;
    // The platform part goes first because it is given the description that the next line frees.
    DestroyRenderSurfacePlatform(*surface);
    DeallocRenderSurface(*surface);
    *surface = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
void GfxDevice::ClearTargetDrawMarks() {}
void GfxDevice::ClearSurfaceDrawMark(RenderSurfaceBase* surface) {}

int GfxDevice::GetCurrentTargetWidth() const
{
    // Colour target 0 stands for the whole set of targets; without one the size is 0.
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface ? surface->width : 0;
}

int GfxDevice::GetCurrentTargetHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface ? surface->height : 0;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Copies the descriptions into surfaces the device owns. These are allocated once, so pointers
    // from GetBackBufferColorSurface and GetBackBufferDepthSurface stay the same when the back
    // buffer changes. A null argument leaves its side as it was.
    if (color)
    {
        if (!m_BackBufferColor)
            m_BackBufferColor = AllocRenderSurface(true);
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // Set after the copy, which overwrites the mark with the source's value. Without it
        // DestroyRenderSurface would free the device's own surface.
        m_BackBufferColor->backBuffer = 1;
    }
    if (depth)
    {
        if (!m_BackBufferDepth)
            m_BackBufferDepth = AllocRenderSurface(false);
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    // Colour and depth surfaces are different structures, so the size depends on the kind.
    const size_t size = RenderSurfaceStructMemorySize(colorSurface);
    // Raw memory, zeroed without running a constructor; DeallocRenderSurface likewise frees it
    // without a destructor. The surface structures therefore must not gain members that need
    // either.
    auto* surface = static_cast<RenderSurfaceBase*>(MallocWithLabel(size, 16, kMemGfxDevice, 0, "", __LINE__));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->colorSurface = colorSurface ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    FreeWithLabel(surface, kMemGfxDevice);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // The size follows the source's kind, so the destination must have been allocated as the same
    // kind; a larger source would write past its end. Every field is replaced, `backBuffer`
    // included.
    std::memcpy(static_cast<void*>(destination), source, RenderSurfaceStructMemorySize(source->colorSurface != 0));
}

bool GfxDevice::IsRenderTargetConfigValid(int width, int height) const
{
    // Only the upper limit is tested, with a size equal to the limit accepted.
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

// ---------------------------------------------------------------------------------------
// Textures

TextureID GfxDevice::CreateTextureID()
{
    // fetch_add returns the old value, so the first ID is 11, and two threads never get the same
    // one from a single step of the counter.
    return TextureID(g_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}

void GfxDevice::FreeTextureID(TextureID texture) {}

void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    GetTextureIDMap().Insert(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    GetTextureIDMap().Erase(texture);
}

void GfxDevice::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                    int colorSpace, int32_t tileSize[2])
{
    // A 1 by 1 tile leaves the caller with a size it can divide by, although nothing was created.
    tileSize[0] = 1;
    tileSize[1] = 1;
}

void GfxDevice::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                        int dataSize, int stride)
{
}

// ---------------------------------------------------------------------------------------
// Frame

void GfxDevice::PresentFrame() { PresentFramePlatform(); }

void GfxDevice::ResetDynamicVBOFrame(uint16_t frame)
{
    GetDynamicVBO().EndFrame(frame);
}

bool GfxDevice::HandleInvalidState() { return true; }
void GfxDevice::ReservedStateHook(int argument) {}
uint32_t GfxDevice::InsertCPUFence() { return 0; }
uint32_t GfxDevice::GetNextCPUFence() { return 0; }
void GfxDevice::WaitOnCPUFence(uint32_t fence) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}

// Immediate mode: every back-end shares the batch of ImmediateModeState.
void GfxDevice::ImmediateShape(int shape, float x, float y, float z, float size)
{
    DrawImmediateShape(*this, shape, x, y, z, size);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateMode->AddVertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateMode->current.normal = Vector3f(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateMode->current.color = Vector4f(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (Vector3f& t : m_ImmediateMode->current.texCoords)
        t = Vector3f(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // A unit out of range is ignored, which keeps the write inside the array.
    if (unit >= 0 && unit < ImmediateModeState::kTexCoordCount)
        m_ImmediateMode->current.texCoords[unit] = Vector3f(x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ShaderChannelBindings* bindings)
{
    m_ImmediateMode->Begin(type, bindings);
}

void GfxDevice::ImmediateEnd()
{
    m_ImmediateMode->End();
}

void GfxDevice::ReservedDrawHook(int argument) {}
void GfxDevice::OnDeviceCreated(bool callingFromRenderThread) {}

// ---------------------------------------------------------------------------------------
// Statistics

void GfxDevice::BeginFrameStats() { m_Stats.ResetFrame(); }
void GfxDevice::BeginStatsTiming() { m_Stats.BeginTiming(GetSecondsSinceStartup()); }
void GfxDevice::EndStatsTiming() { m_Stats.EndTiming(GetSecondsSinceStartup()); }
// There is one saved copy, so pairs of SaveStats and RestoreStats cannot be nested. Restoring
// discards what was counted in the frame statistics since the save.
void GfxDevice::SaveStats() { m_SavedStats.CopyFrameStatsFrom(m_Stats); }
void GfxDevice::RestoreStats() { m_Stats.CopyFrameStatsFrom(m_SavedStats); }
void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureName(TextureID texture, const char* name) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
void GfxDevice::SetBufferName(GfxBuffer* buffer, const char* name) {}
void GfxDevice::SetGpuProgramName(GpuProgram* program, const char* name) {}
void GfxDevice::FlushCommands() {}
int GfxDevice::GetDefaultRTFormat() const { return 0; }
int GfxDevice::GetDefaultHDRRTFormat() const { return 2; }
void* GfxDevice::GetNativeGfxDevice() { return nullptr; }
void* GfxDevice::GetNativeTexturePointer(TextureID texture) { return nullptr; }

void GfxDevice::InvokeDeviceEventCallbacks(int eventType)
{
    GetRuntimeHooks().gfxDeviceEvent.Invoke(eventType);
}

void GfxDevice::InvokeExternalCallback(GfxExternalCallback function, void* userData)
{
    // The callback may change API state behind the device's back, so cached state is dropped on
    // both sides of it. This happens even when `function` is null.
    BeforeExternalCallback();
    if (function)
        function(userData);
    AfterExternalCallback();
}

// ---------------------------------------------------------------------------------------
// Compute and random-write targets: empty in the base

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return ComputeBufferID(g_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID id) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) {}
void GfxDevice::SetRandomWriteTargetTexture(int index, TextureID texture) {}
void GfxDevice::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) {}
void GfxDevice::ClearRandomWriteTargets() {}
bool GfxDevice::HasRandomWriteTargets() const { return false; }
void* GfxDevice::CreateComputeProgram(const uint8_t* code, size_t size) { return nullptr; }
void GfxDevice::DestroyComputeProgram(void*& program) {}
void GfxDevice::ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update) {}
void GfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    // Null entries keep the caller from reading an uninitialised array.
    for (int i = 0; i < count; ++i)
        buffers[i] = nullptr;
}
void GfxDevice::DestroyComputeConstantBuffers(int count, void** buffers) {}
void GfxDevice::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) {}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID id) {}
void GfxDevice::SetComputeUniform(void* program, const ComputeShaderParam& uniform, size_t size, const void* data) {}
void GfxDevice::UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                             const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindings)
{
}
void GfxDevice::UpdateComputeResources(int textureCount, const GfxComputeTextureBinding* textures, int bufferCount,
                                       const GfxComputeBufferBinding* buffers, int randomWriteCount,
                                       const GfxComputeBufferBinding* randomWrites)
{
}
void GfxDevice::ReservedComputeHook(void* argument) {}
void GfxDevice::DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) {}
void GfxDevice::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) {}
void GfxDevice::EnableDrawBuffer(int buffer) {}

// No VR device interface is ever registered.
void GfxDevice::ForwardVREventA(void* argument) {}
void GfxDevice::ForwardVREventB(void* argument) {}
void GfxDevice::ForwardVREventC(void* argument) {}
int GfxDevice::ReservedFlagQuery() { return 1; }
int GfxDevice::GetDeviceHashKey() { return 0; }
int GfxDevice::ReservedZeroQuery() { return 0; }
int GfxDevice::SetActiveDisplay(uint32_t displayIndex) { return 0; }
void GfxDevice::ProcessAsyncUploads(int timeSliceMS, int bufferSizeMB)
{
    // The upload work is done by a registered hook; without one the call does nothing.
    if (GetGfxDeviceResourceHooks().processAsyncUploads)
        GetGfxDeviceResourceHooks().processAsyncUploads(*this, timeSliceMS, bufferSizeMB);
}

void GfxDevice::SyncAsyncUpload(void* upload, uint32_t fence, int bufferSizeMB)
{
    if (GetGfxDeviceResourceHooks().syncAsyncUpload)
        GetGfxDeviceResourceHooks().syncAsyncUpload(*this, upload, fence, bufferSizeMB);
}

void GfxDevice::CopyBuiltinShaderParams(const GfxDevice& other)
{
    m_BuiltinParamValues = other.m_BuiltinParamValues;
}

void GfxDevice::ExecuteAsync(GfxAsyncJobFunc function, void* userData, JobGroupHandle dependency)
{
    // The base runs the function on the calling thread and returns when it is done, so the
    // dependency has to be waited for here. Unlike InvokeExternalCallback, it requires a function
    // that is not null.
    if (dependency.IsValid())
        WaitForJobGroup(dependency);
    function(userData);
}

// ---------------------------------------------------------------------------------------
// Shared helpers of every device

GfxBuffer* GfxDevice::GetScratchVertexBuffer(int index, int vertexCount, uint32_t& stride)
{
    // Two 32-bit values per vertex. Set before the early return, so the caller has a stride even
    // when it gets no buffer. `index` is not checked and must lie within m_ScratchVertexBuffers.
    stride = 8;
    GfxBuffer*& buffer = m_ScratchVertexBuffers[index];
    if (!buffer)
        buffer = CreateVertexBuffer();
    if (!buffer)
        return nullptr;
    // Counts below 1 are treated as 1, so the buffer never has size 0.
    const uint32_t count = vertexCount < 1 ? 1 : uint32_t(vertexCount);
    // Each vertex holds the same data, so a buffer that is large enough serves any smaller count
    // without a new upload.
    if (buffer->GetBufferSize() >= count * 8)
        return buffer;
    // Rounds up to a power of two to make refills rare: 100 vertices give 128, or 1024 bytes, and
    // a later request for 120 needs 960 and reuses them.
    uint32_t rounded = 1;
    while (rounded < count)
        rounded <<= 1;
    dynamic_array<int32_t> elements(rounded * 2, 0, kMemTempAlloc);
    // Index 0 has its own pair of values; the other indices share the second pair.
    const int32_t first = index == 0 ? -1 : 0xFF0000;
    const int32_t second = index == 0 ? 0 : 255;
    for (uint32_t i = 0; i < rounded; ++i)
    {
        elements[i * 2] = first;
        elements[i * 2 + 1] = second;
    }
    // The size test above relies on this call recording the new size in the buffer. `elements` is
    // temporary and goes away on return.
    UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, rounded * 8, elements.data());
    return buffer;
}

uint32_t GfxDevice::NextDeviceSerial()
{
    static std::atomic<uint32_t> s_Serial{0};
    // Increments before returning, so the first serial is 1.
    return ++s_Serial;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    // Made on first use, not in the constructor, where a derived device's override could not be
    // reached. After DeleteDynamicVBO the next call makes a new one.
    if (!m_DynamicVBO)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::DeleteDynamicVBO()
{
    if (m_DynamicVBO)
        ORVEX_DELETE(m_DynamicVBO, kMemGfxDevice);
    m_DynamicVBO = nullptr;
}

void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    // Inserting before the head appends at the end of the ring. InsertBefore unlinks first, so
    // registering a buffer twice moves it and does not list it twice.
    GfxBufferLink* head = buffer->GetTarget() == kGfxBufferTargetIndex ? m_IndexBuffers : m_VertexBuffers;
    buffer->m_Link.InsertBefore(*head);
}

void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    // The link then points at itself, so a second call, or the one in ~GfxBuffer, changes nothing.
    buffer->m_Link.Unlink();
}

int GfxDevice::GetBufferCount(GfxBufferTarget target) const
{
    return CountLinks(target == kGfxBufferTargetIndex ? m_IndexBuffers : m_VertexBuffers);
}

void GfxDevice::DestroyImmediateAndScratchBuffers()
{
    if (m_ImmediateMode)
        ORVEX_DELETE(m_ImmediateMode, kMemGfxDevice);
    // Pointers are cleared here and in the loop below, so the base destructor can run this again
    // after a concrete device has already done so.
    m_ImmediateMode = nullptr;
    for (GfxBuffer*& buffer : m_ScratchVertexBuffers)
    {
        if (buffer)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// GfxThreadableDevice

void GfxThreadableDevice::SetShadersMainThread(const GpuProgramStages& stages,
                                               const ShaderPropertySheet* localProperties,
                                               const ShaderPropertySheet* globalProperties)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::SetRenderingFromWorkerThread(bool fromWorker) {}

// ---------------------------------------------------------------------------------------
// Registry

bool IsGfxDevice() { return g_MainDevice != nullptr; }
GfxDevice* GetGfxDeviceUnchecked() { return g_MainDevice; }
// Only replaces the pointer; the previous device is not deleted.
void SetGfxDevice(GfxDevice* device) { g_MainDevice = device; }

GfxDevice& GetRealGfxDevice()
{
    return g_RealDevice ? *g_RealDevice : GetGfxDevice();
}

GfxDevice* GetRealGfxDeviceUnchecked()
{
    // May return null, when neither device is set.
    return g_RealDevice ? g_RealDevice : g_MainDevice;
}

bool IsRealGfxDeviceThreadOwner()
{
    // With no separate real device there is nothing to hand between threads, so any thread passes.
    if (!g_RealDevice)
        return true;
    return g_RealDeviceOwner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealDevice = device;
    // The calling thread becomes the owner, until another thread calls SetRealGfxDeviceThreadOwner
    // for itself.
    SetRealGfxDeviceThreadOwner();
}

void SetRealGfxDeviceThreadOwner()
{
    // The release store pairs with the acquire load in IsRealGfxDeviceThreadOwner: a thread that
    // sees the new owner also sees what was written before the handover.
    g_RealDeviceOwner.store(std::this_thread::get_id(), std::memory_order_release);
}

void DestroyRealGfxDevice()
{
    // A device known only as the main one is not deleted here.
    if (!g_RealDevice)
        return;
    GfxDevice* device = g_RealDevice;
    // Both globals are cleared before the delete, so code that runs during destruction cannot
    // reach the dying device through them. A main device that is a different object stays set.
    g_RealDevice = nullptr;
    if (g_MainDevice == device)
        g_MainDevice = nullptr;
    ORVEX_DELETE(device, kMemGfxDevice);
}

// ---------------------------------------------------------------------------------------
// Free helpers

GfxDeviceResourceHooks& GetGfxDeviceResourceHooks()
{
    // Constructed on the first call, so hooks can be registered during static initialisation in
    // whatever order that happens.
    static GfxDeviceResourceHooks s_Hooks;
    return s_Hooks;
}

void ReloadDeviceResources(uint32_t flags)
{
    const GfxDeviceResourceHooks& hooks = GetGfxDeviceResourceHooks();
    if ((flags & kReloadTextures) && hooks.reloadAllTextures)
        hooks.reloadAllTextures();
    // Shaders only raise an error; the other flags are still handled.
    if (flags & kReloadShaders)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & kReloadRenderTextures) && hooks.releaseAllRenderTextures)
        hooks.releaseAllRenderTextures();
}

RectInt FlipRectVertically(const RectInt& rect, int targetHeight)
{
    // Moves the origin between the top and bottom edge. With targetHeight 100, y 10 and height 30,
    // t is 60 and u is 90, so the result has y 60 and height 30.
    const int t = targetHeight - rect.y - rect.height;
    const int u = targetHeight - rect.y;
    RectInt result = rect;
    // A negative height swaps t and u, so the edges are sorted: y 40 with height -30 gives the
    // same 60 to 90.
    const int lo = t < u ? t : u;
    const int hi = t > u ? t : u;
    // The low edge is clamped at 0 and the height shrinks with it: y 90 with height 30 spans -20
    // to 10 and becomes y 0, height 10. A rectangle entirely below 0 ends up with height 0.
    result.y = lo > 0 ? lo : 0;
    const int height = hi - result.y;
    result.height = height > 0 ? height : 0;
    return result;
}
