// The worker's dispatch: one table of handlers made from the command list, each reading its
// record through the record's Transfer and performing it on the real device.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

namespace
{
// What a handler works with while it performs one command. It lives on the stack of Handle for
// that command only, so no handler may keep a reference to it.
struct Ctx
{
    GfxDeviceWorker& worker;
    GfxDevice& device;
    GfxCommandReader& reader;
};

// Records carry the client's wrapper objects, while the device needs its own objects; these
// overloads translate between the two. The real pointer is filled in by the matching create
// command, so that command must come earlier in the stream than the first use. A null declaration
// or compute program translates to null.
RenderSurfaceBase* Real(RenderSurfaceBase* surface) { return ClientRenderSurface::RealOf(surface); }
GfxBuffer* Real(GfxBuffer* buffer) { return ThreadedBuffer::RealOf(buffer); }
VertexDeclaration* Real(ThreadedVertexDeclaration* declaration) { return declaration ? declaration->real : nullptr; }
void* Real(ClientComputeProgram* program) { return program ? program->real : nullptr; }

/// Releases now, then answers: the writer may reuse the record as soon as it wakes.
void ReleaseAndReply(Ctx& c)
{
    c.reader.Release();
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}

// ---- state -------------------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdInvalidateState&) { c.device.InvalidateState(); }
void Execute(Ctx& c, GfxCmdSetDeviceIntSetting& r) { c.device.SetDeviceIntSetting(r.value); }
void Execute(Ctx& c, GfxCmdClear& r) { c.device.Clear(r.flags, *r.color, r.depth, uint32_t(r.stencil)); }
void Execute(Ctx& c, GfxCmdSetInvertCulling& r) { c.device.SetInvertCulling(r.flag != 0); }
void Execute(Ctx& c, GfxCmdSetForceCullMode& r) { c.device.SetForceCullMode(CullMode(r.mode)); }
void Execute(Ctx& c, GfxCmdSetInvertProjectionMatrix& r) { c.device.SetInvertProjectionMatrix(r.flag != 0); }
void Execute(Ctx& c, GfxCmdBlendBarrier&) { c.device.BlendBarrier(); }
// The client made the state object and its descriptor; this fills in the device's half. No reply
// is sent, because later commands that use the state are read after this one and so find the
// pointer set.
void Execute(Ctx& c, GfxCmdCreateBlendState& r) { r.state->real = c.device.CreateBlendState(r.state->descriptor); }
void Execute(Ctx& c, GfxCmdCreateDepthState& r) { r.state->real = c.device.CreateDepthState(r.state->descriptor); }
void Execute(Ctx& c, GfxCmdCreateStencilState& r)
{
    r.state->real = c.device.CreateStencilState(r.state->descriptor);
}
void Execute(Ctx& c, GfxCmdCreateRasterState& r)
{
    r.state->real = c.device.CreateRasterState(r.state->descriptor);
}
// A null state is passed on as null. The real pointer is looked up when the command executes, not
// when it was recorded, which lets a client bind a state whose creation is still waiting in the
// stream.
void Execute(Ctx& c, GfxCmdSetBlendState& r) { c.device.SetBlendState(r.state ? r.state->real : nullptr); }
void Execute(Ctx& c, GfxCmdSetDepthState& r) { c.device.SetDepthState(r.state ? r.state->real : nullptr); }
void Execute(Ctx& c, GfxCmdSetStencilState& r)
{
    c.device.SetStencilState(r.state ? r.state->real : nullptr, r.reference);
}
void Execute(Ctx& c, GfxCmdSetRasterState& r) { c.device.SetRasterState(r.state ? r.state->real : nullptr); }
void Execute(Ctx& c, GfxCmdSetSRGBWrite& r) { c.device.SetSRGBWrite(r.flag != 0); }
void Execute(Ctx& c, GfxCmdSetWorldMatrix& r) { c.device.SetWorldMatrix(*r.matrix); }
void Execute(Ctx& c, GfxCmdSetViewMatrix& r) { c.device.SetViewMatrix(*r.matrix); }
void Execute(Ctx& c, GfxCmdSetProjectionMatrix& r) { c.device.SetProjectionMatrix(*r.matrix); }
void Execute(Ctx& c, GfxCmdSetLODFade& r) { c.device.SetLODFade(r.value); }
void Execute(Ctx& c, GfxCmdSetOddNegativeScale& r) { c.device.SetOddNegativeScale(r.flag); }
void Execute(Ctx& c, GfxCmdSetViewport& r) { c.device.SetViewport(*r.rect); }
void Execute(Ctx& c, GfxCmdSetScissorRect& r) { c.device.SetScissorRect(*r.rect); }
void Execute(Ctx& c, GfxCmdDisableScissor&) { c.device.DisableScissor(); }
void Execute(Ctx& c, GfxCmdSetTextures& r) { c.device.SetTextures(ShaderType(r.stage), r.count, r.textures); }
void Execute(Ctx& c, GfxCmdSetTextureParams& r)
{
    GfxTextureSamplingParams params;
    params.filterMode = r.filterMode;
    params.wrapMode = r.wrapMode;
    params.anisoLevel = r.anisoLevel;
    params.mipBias = r.mipBias;
    params.hasMipMap = r.hasMipMap;
    params.colorSpace = r.colorSpace;
    c.device.SetTextureParams(TextureID(int32_t(r.texture)), TextureDimension(r.dimension), params);
}
void Execute(Ctx& c, GfxCmdSetShaderPropertiesCopied& r)
{
    // The sheet is rebuilt from the bytes in the record and dies with this handler, hence the
    // copying call on the device. If the bytes cannot be read, the device keeps the properties it
    // had.
    ShaderPropertySheet sheet(kMemTempAlloc);
    if (sheet.ReadFromStream(r.sheet, uint32_t(r.size)))
        c.device.SetShaderPropertiesCopied(sheet);
}
void Execute(Ctx& c, GfxCmdSetShaderPropertiesShared& r)
{
    if (r.sheet == nullptr)
        return;
    // The command carries one reference to the shared sheet. It is dropped only after the device
    // call, since the release may be the last one.
    c.device.SetShaderPropertiesShared(*r.sheet);
    r.sheet->Release(kMemShader);
}
void Execute(Ctx& c, GfxCmdCreateGpuProgram& r)
{
    const GfxCreateGpuProgramBlock& b = *r.block;
    dynamic_array<char> source(kMemDynamicArray);
    // The text gets a terminating zero of its own, so the array is one longer than the source:
    // length 5 makes 6 bytes with the zero at index 5. A zero or negative length gives an empty
    // string, and b.source is then not read.
    const size_t length = b.sourceLength > 0 ? size_t(b.sourceLength) : 0;
    source.resize_uninitialized(length + 1);
    if (length != 0)
        std::memcpy(source.data(), b.source, length);
    source[length] = 0;
    GpuProgram* program = c.device.CreateGpuProgram(b.programType, source.data(), b.creationHolder);
    // The result goes to memory named by the waiting caller. It must be written before the signal,
    // because the caller reads it as soon as it wakes.
    if (b.result != nullptr)
        *b.result = program;
    std::atomic_thread_fence(std::memory_order_release);
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
void Execute(Ctx& c, GfxCmdSetShadersMainThread& r)
{
    // The static_cast below is valid only for a threadable device, so another kind is refused with
    // an error before anything is cast.
    if (!c.device.IsThreadable())
    {
        ErrorString("SetShadersMainThread replayed on a device a render thread cannot drive");
        return;
    }
    GpuProgramStages stages;
    // Programs, parameters and values are parallel arrays indexed by shader stage; the loop must
    // keep one index for all three.
    const uint8_t* values[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        stages.programs[i] = r.stages->programs[i];
        stages.params[i] = r.stages->params[i];
        values[i] = static_cast<const uint8_t*>(r.values[i]);
    }
    static_cast<GfxThreadableDevice&>(c.device).SetShadersThreadable(stages, values);
}
void Execute(Ctx& c, GfxCmdDestroySubProgram& r) { c.device.DestroySubProgram(r.subProgram); }
void Execute(Ctx& c, GfxCmdRegisterConstantBuffer& r) { c.device.RegisterConstantBuffer(r.nameID, r.size, nullptr); }

// ---- geometry jobs and batching ------------------------------------------------------------
void Execute(Ctx& c, GfxCmdCompleteAllGeometryJobs&)
{
    // The qualified name calls GfxDevice's own version even if the device's class overrides it.
    // Completion comes first: jobs still running would otherwise read instruction blocks that the
    // next line frees.
    c.device.GfxDevice::CompleteAllGeometryJobs();
    c.worker.FreeJobInstructions();
}
// Completing a single fence frees no instruction block; the blocks go together in the command that
// completes all jobs.
void Execute(Ctx& c, GfxCmdCompleteGeometryJob& r) { c.device.CompleteGeometryJobIndex(r.fenceIndex); }
void Execute(Ctx& c, GfxCmdScheduleGeometryJobs& r)
{
    // The instructions in the record last only as long as the stream's bytes, while the jobs run
    // on after this handler. They are therefore given the worker's copy. A count of zero or less
    // yields null and schedules nothing.
    GeometryJobInstruction* kept = c.worker.KeepJobInstructions(r.instructions, r.count);
    if (kept == nullptr)
        return;
    // The flag is raised for this one call and lowered straight after it, so that scheduling from
    // elsewhere is not affected by it.
    c.device.SetGeometryJobBuffersAreWrappers(true);
    c.device.ScheduleGeometryJobs(reinterpret_cast<GeometryJobFunc>(r.function), kept, r.count);
    c.device.SetGeometryJobBuffersAreWrappers(false);
}
void Execute(Ctx& c, GfxCmdScheduleDynamicVBOGeometryJobs& r)
{
    // The instructions are copied as for the other scheduling command and freed with the same
    // blocks, but the wrapper flag is left alone here.
    GeometryJobInstruction* kept = c.worker.KeepJobInstructions(r.instructions, r.count);
    if (kept == nullptr)
        return;
    c.device.ScheduleDynamicVBOGeometryJobs(reinterpret_cast<GeometryJobFunc>(r.function), kept, r.count,
                                            GfxPrimitiveType(r.topology), r.chunkOut);
}
void Execute(Ctx& c, GfxCmdBeginDynamicBatching& r)
{
    // The block is used in place, so the bindings pointer handed to the device points into the
    // record. It is null when the record says there are no bindings.
    const GfxBeginDynamicBatchingBlock& b = *r.block;
    c.device.BeginDynamicBatching(b.hasBindings ? &b.bindings : nullptr, b.channelMask, b.stride,
                                  Real(b.declaration), int(b.vertexCount), int(b.indexCount),
                                  GfxPrimitiveType(b.topology));
}
void Execute(Ctx& c, GfxCmdAddBatchStats& r) { c.device.AddBatchStats(r.triangles, r.vertices, r.draws); }
void Execute(Ctx& c, GfxCmdDynamicBatchMesh& r)
{
    const GfxDynamicBatchMeshBlock& b = *r.block;
    c.device.DynamicBatchMesh(b.entry, b.source, b.firstVertex, b.vertexCount, b.indices, b.indexCount,
                              b.fillFlags);
}
void Execute(Ctx& c, GfxCmdEndDynamicBatching& r) { c.device.EndDynamicBatching(TransformType(r.transformType)); }
void Execute(Ctx& c, GfxCmdAddDynamicBatchStats& r)
{
    c.device.AddDynamicBatchStats(r.triangles, r.vertices, r.draws);
}
void Execute(Ctx& c, GfxCmdAddSetPassCallStat&) { c.device.AddSetPassCallStat(); }
void Execute(Ctx&, GfxCmdReleaseSharedMeshData& r)
{
    // The command carries a reference that keeps the data alive for the commands recorded before
    // it. Stream order ensures that those have been performed by the time it is dropped. The two
    // handlers below work in the same way, each with its own memory label.
    if (r.data)
        r.data->Release(kMemVertexData);
}
void Execute(Ctx&, GfxCmdReleaseSharedTextureData& r)
{
    if (r.data)
        r.data->Release(kMemTexture);
}
void Execute(Ctx&, GfxCmdReleaseAsyncCommandArg& r)
{
    if (r.data)
        r.data->Release(kMemTempJobAlloc);
}
void Execute(Ctx& c, GfxCmdCreateGPUSkinPoseBuffer& r) { r.buffer->real = c.device.CreateGPUSkinPoseBuffer(); }
void Execute(Ctx& c, GfxCmdDeleteGPUSkinPoseBuffer& r)
{
    if (r.buffer == nullptr)
        return;
    // The wrapper is deleted here and not by the client, because commands earlier in the stream
    // may still point to it. If no real buffer was ever made, only the wrapper goes.
    if (r.buffer->real != nullptr)
        c.device.DeleteGPUSkinPoseBuffer(r.buffer->real);
    ORVEX_DELETE(r.buffer, kMemGfxThread);
}
void Execute(Ctx& c, GfxCmdUpdateSkinPoseBuffer& r)
{
    c.device.UpdateSkinPoseBuffer(r.buffer->real, static_cast<const Matrix4x4f*>(r.bones), r.boneCount);
}
void Execute(Ctx& c, GfxCmdSkinOnGPU& r)
{
    const GfxSkinOnGPUBlock& b = *r.block;
    // The source is copied because its buffer pointer has to be replaced by the real one, and the
    // record itself is read-only here.
    VertexStreamSource source = b.source;
    source.buffer = Real(source.buffer);
    c.device.SkinOnGPU(source, Real(b.skinStream), b.poseBuffer ? b.poseBuffer->real : nullptr, Real(b.destination),
                       b.vertexCount, b.bonesPerVertex, b.channelMask, b.flush != 0);
}

// ---- render surfaces -----------------------------------------------------------------------
template <bool Color>
void CreatePlatformSurface(Ctx& c, ClientRenderSurface* surface, int format)
{
    // The real surface must have been allocated by an earlier command; without it there is nothing
    // to create. When it exists, the next assignment overwrites its whole base part with the
    // client's description, so it has to run before the platform call works on the surface.
    RenderSurfaceBase* real = surface ? surface->real : nullptr;
    if (real == nullptr)
        return;
    *real = static_cast<const RenderSurfaceBase&>(*surface);
    bool ok = Color ? c.device.CreateColorRenderSurfacePlatform(real, format)
                    : c.device.CreateDepthRenderSurfacePlatform(real, format);
    if (!ok)
    {
        // After the copy the two surfaces are separate objects, so a failed creation is marked on
        // both.
        real->flags |= kSurfaceCreateNoPlatformObject;
        surface->flags |= kSurfaceCreateNoPlatformObject;
    }
}
void Execute(Ctx& c, GfxCmdCreateColorRenderSurfacePlatform& r) { CreatePlatformSurface<true>(c, r.surface, r.format); }
void Execute(Ctx& c, GfxCmdCreateDepthRenderSurfacePlatform& r) { CreatePlatformSurface<false>(c, r.surface, r.format); }
void Execute(Ctx& c, GfxCmdDestroyRenderSurfacePlatform& r)
{
    // A surface without a real counterpart is skipped, so destroying one that was never allocated
    // does nothing.
    if (RenderSurfaceBase* real = Real(r.surface))
        c.device.DestroyRenderSurfacePlatform(real);
}
void Execute(Ctx& c, GfxCmdDiscardContents& r)
{
    if (RenderSurfaceBase* real = Real(r.surface))
        c.device.DiscardContents(real);
}
void Execute(Ctx& c, GfxCmdSetRenderTargets& r)
{
    // A copy is needed because every translated slot is written back into the setup before it goes
    // to the device.
    GfxRenderTargetSetup setup = *r.setup;
    // Keeps the loop inside the colour array: a count of -1 becomes 0, and one above
    // kMaxSupportedRenderTargets becomes that limit.
    const int count = setup.colorCount < 0 ? 0
                      : setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                       : setup.colorCount;
    for (int i = 0; i < count; ++i)
    {
        // A slot with no real surface stands for the back buffer, so the device's own back buffer
        // surface takes its place. The depth slot below follows the same rule.
        RenderSurfaceBase* real = Real(setup.color[i]);
        setup.color[i] = real ? real : c.device.GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = Real(setup.depth);
    setup.depth = depth ? depth : c.device.GetBackBufferDepthSurface();
    c.device.SetRenderTargets(setup);
}
void Execute(Ctx& c, GfxCmdResolveColorSurface& r) { c.device.ResolveColorSurface(Real(r.source), Real(r.destination)); }
void Execute(Ctx& c, GfxCmdResolveDepthIntoTexture& r) { c.device.ResolveDepthIntoTexture(Real(r.color), Real(r.depth)); }
void Execute(Ctx& c, GfxCmdSetRenderSurfaceHint& r) { c.device.SetRenderSurfaceHint(Real(r.surface), r.mode, r.value); }

// ---- textures --------------------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdRegisterNativeTexture& r)
{
    // The native handle travels as an integer and is turned back into a pointer through uintptr_t,
    // which matches the pointer's width.
    c.device.RegisterNativeTexture(TextureID(int32_t(r.block->texture)),
                                   reinterpret_cast<void*>(uintptr_t(r.block->nativeTexture)));
}
void Execute(Ctx& c, GfxCmdUnregisterNativeTexture& r) { c.device.UnregisterNativeTexture(TextureID(int32_t(r.texture))); }
/// After an upload: a large texture must not keep the scratch array's size pinned.
void AfterUpload(Ctx& c)
{
    // Both steps end the life of the payload: it may lie in the stream or in the scratch array.
    // Call this only after the device has finished reading r.data.
    c.reader.Release();
    c.worker.FreeScratch();
}
void Execute(Ctx& c, GfxCmdUploadTexture2D& r)
{
    // The data pointer is good only until AfterUpload, so the device has to take what it needs
    // during this call. The same order holds in the other upload handlers.
    c.device.UploadTexture2D(TextureID(int32_t(r.texture)), TextureDimension(r.dimension),
                             static_cast<const uint8_t*>(r.data), uint32_t(r.dataSize), r.width, r.height, r.format,
                             r.mipCount, r.uploadFlags, r.usageMode, r.colorSpace);
    AfterUpload(c);
}
void Execute(Ctx& c, GfxCmdUploadTextureSubData2D& r)
{
    c.device.UploadTextureSubData2D(TextureID(int32_t(r.texture)), static_cast<const uint8_t*>(r.data),
                                    uint32_t(r.dataSize), r.mipLevel, r.x, r.y, r.width, r.height, r.format,
                                    r.colorSpace);
    AfterUpload(c);
}
void Execute(Ctx& c, GfxCmdUploadTextureCube& r)
{
    c.device.UploadTextureCube(TextureID(int32_t(r.texture)), static_cast<const uint8_t*>(r.data), uint32_t(r.dataSize),
                               uint32_t(r.faceDataSize), r.size, r.format, r.mipCount, r.uploadFlags, r.colorSpace);
    AfterUpload(c);
}
void Execute(Ctx& c, GfxCmdUploadTexture3D& r)
{
    c.device.UploadTexture3D(TextureID(int32_t(r.texture)), static_cast<const uint8_t*>(r.data), uint32_t(r.dataSize),
                             r.width, r.height, r.depth, r.format, r.mipCount, r.uploadFlags);
    AfterUpload(c);
}
void Execute(Ctx& c, GfxCmdDeleteTexture& r) { c.device.DeleteTexture(TextureID(int32_t(r.texture))); }
void Execute(Ctx& c, GfxCmdCreateSparseTexture& r)
{
    const GfxCreateSparseTextureBlock& b = *r.block;
    // The size starts as 1 by 1, so the caller gets defined values even if the device writes none.
    int32_t tile[2] = {1, 1};
    c.device.CreateSparseTexture(TextureID(int32_t(b.texture)), b.width, b.height, b.format, b.mipCount, b.colorSpace,
                                 tile);
    // The caller is blocked until the reply and owns this memory, so the size must be stored
    // before ReleaseAndReply wakes it.
    if (b.tileSize != nullptr)
    {
        b.tileSize[0] = tile[0];
        b.tileSize[1] = tile[1];
    }
    ReleaseAndReply(c);
}
void Execute(Ctx& c, GfxCmdUploadSparseTextureTile& r)
{
    c.device.UploadSparseTextureTile(TextureID(int32_t(r.texture)), r.tileX, r.tileY, r.mip,
                                     static_cast<const uint8_t*>(r.data), r.dataSize, r.stride);
    AfterUpload(c);
}

// ---- frame -----------------------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdBeginFrame&) { c.device.BeginFrame(); }
void Execute(Ctx& c, GfxCmdEndFrame&) { c.device.EndFrame(); }
void Execute(Ctx& c, GfxCmdPresentFrame& r)
{
    // One command covers both forms: the full present of the device, or just its platform part.
    // The signal is given after the present has returned, and only when the writer asked for it;
    // an unasked signal would stay in the semaphore and let a later wait through too early.
    if (r.head->fullPresent)
        c.device.PresentFrame();
    else
        c.device.PresentFramePlatform();
    if (r.head->signal)
        c.worker.Signal(GfxDeviceWorker::kSemaphorePresent);
}
void Execute(Ctx& c, GfxCmdHandleInvalidState& r)
{
    bool ok = c.device.HandleInvalidState();
    // The result is stored before the signal, since the waiting caller may read it at once and
    // then leave the scope that holds it.
    if (r.result)
        *r.result = ok;
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
void Execute(Ctx& c, GfxCmdFinishRendering&)
{
    // The reply follows the device call, so a caller that waits for it knows that the call has
    // returned.
    c.device.FinishRendering();
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
void Execute(Ctx& c, GfxCmdCPUFence&)
{
    // The release comes before the fence count is raised. A thread that wakes on the fence can
    // then count on the stream space up to this command being free for writing.
    c.reader.Release();
    c.worker.PassCPUFence();
}
void Execute(Ctx& c, GfxCmdImmediateVertex& r) { c.device.ImmediateVertex(r.x, r.y, r.z); }
void Execute(Ctx& c, GfxCmdImmediateNormal& r) { c.device.ImmediateNormal(r.x, r.y, r.z); }
void Execute(Ctx& c, GfxCmdImmediateColor& r) { c.device.ImmediateColor(r.r, r.g, r.b, r.alpha); }
void Execute(Ctx& c, GfxCmdImmediateTexCoordAll& r) { c.device.ImmediateTexCoordAll(r.x, r.y, r.z); }
void Execute(Ctx& c, GfxCmdImmediateTexCoord& r) { c.device.ImmediateTexCoord(r.unit, r.x, r.y, r.z); }
void Execute(Ctx& c, GfxCmdImmediateBegin& r) { c.device.ImmediateBegin(GfxPrimitiveType(r.head->type), r.bindings); }
void Execute(Ctx& c, GfxCmdImmediateEnd&) { c.device.ImmediateEnd(); }
void Execute(Ctx& c, GfxCmdCaptureScreenshot& r)
{
    const GfxCaptureScreenshotBlock& b = *r.block;
    // The pixels and the result both go to memory of the blocked caller, so both writes have to be
    // over before the reply.
    bool ok = c.device.CaptureScreenshot(b.left, b.bottom, b.width, b.height, b.destination);
    if (b.result)
        *b.result = ok;
    ReleaseAndReply(c);
}
void Execute(Ctx& c, GfxCmdReadbackImage& r)
{
    const GfxReadbackImageBlock& b = *r.block;
    // With a null image the device is not called and the result is false; the reply is still sent,
    // or the caller would wait for good.
    bool ok = b.image && c.device.ReadbackImage(*b.image, b.left, b.bottom, b.width, b.height, b.destX, b.destY);
    if (b.result)
        *b.result = ok;
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
void Execute(Ctx& c, GfxCmdGrabIntoRenderTexture& r)
{
    const GfxGrabIntoRenderTextureBlock& b = *r.block;
    c.device.GrabIntoRenderTexture(Real(b.color), Real(b.depth), b.x, b.y, b.width, b.height);
}
void Execute(Ctx& c, GfxCmdOnDeviceCreated& r)
{
    c.device.OnDeviceCreated(r.flag != 0);
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}

// ---- statistics ------------------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdBeginFrameStats&) { c.device.BeginFrameStats(); }
void Execute(Ctx& c, GfxCmdBeginStatsTiming&)
{
    c.device.BeginStatsTiming();
    // The wait time is counted from zero for each timing span, so that the subtraction in the
    // handler below covers this span alone.
    c.worker.GetCommandStream()->ResetReaderWaitTime();
}
void Execute(Ctx& c, GfxCmdEndStatsTiming&)
{
    // Timing is closed first and then corrected: if 10 units were timed and the reader waited for
    // 4 of them, adding -4 leaves 6. The wait is taken from the command stream even while a
    // display list is being replayed.
    c.device.EndStatsTiming();
    // Waiting for commands is not render-thread work.
    c.device.GetFrameStats().AddRenderThreadTime(-float(c.worker.GetCommandStream()->GetReaderWaitTime()));
}
void Execute(Ctx& c, GfxCmdSaveStats&) { c.device.SaveStats(); }
void Execute(Ctx& c, GfxCmdRestoreStats&) { c.device.RestoreStats(); }
// Copies the device's frame statistics under the worker's mutex, which is what GetLastFrameStats
// later hands out.
void Execute(Ctx& c, GfxCmdSynchronizeStats&) { c.worker.SnapshotStats(); }
void Execute(Ctx& c, GfxCmdSetGlobalDepthBias& r) { c.device.SetGlobalDepthBias(r.bias, r.slopeBias); }
void Execute(Ctx& c, GfxCmdSetWireframe& r) { c.device.SetWireframe(r.flag != 0); }
void Execute(Ctx& c, GfxCmdQuit&)
{
    // The loop ends after this handler returns. The reply does not mean that the thread is gone:
    // it still has to give up device ownership, and the destructor's join waits for that.
    c.worker.SetQuit();
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}

// ---- buffers and draws -----------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdCreateIndexBuffer& r) { r.buffer->real = c.device.CreateIndexBuffer(); }
void Execute(Ctx& c, GfxCmdCreateVertexBuffer& r) { r.buffer->real = c.device.CreateVertexBuffer(); }
void Execute(Ctx& c, GfxCmdDeleteBuffer& r)
{
    if (r.buffer == nullptr)
        return;
    // As with the pose buffers, the wrapper may only go once the commands before this one have
    // used it, so it is deleted here together with the real buffer.
    if (r.buffer->real != nullptr)
        c.device.DeleteBuffer(r.buffer->real);
    ORVEX_DELETE(r.buffer, kMemGfxThread);
}
void Execute(Ctx& c, GfxCmdUpdateBuffer& r)
{
    const GfxUpdateBufferBlock& b = *r.block;
    // Without data the device gets a null pointer instead of the record's data pointer. Only the
    // lowest bit of the flags is passed on: 3 gives true, 2 gives false.
    c.device.UpdateBuffer(Real(b.buffer), GfxBufferMode(b.mode), b.modeWord, uint32_t(b.size), b.hasData ? r.data : nullptr,
                          (b.updateFlags & 1) != 0);
}
void Execute(Ctx& c, GfxCmdEndBufferWrite& r)
{
    const GfxEndBufferWriteBlock& b = *r.block;
    GfxBuffer* real = Real(b.buffer);
    // A missing buffer counts as size 0, so a write of one byte or more to it is refused. For a
    // buffer of 256 bytes, offset 192 with size 64 ends at 256 and passes, while size 65 ends at
    // 257 and fails. Offset and size are also tested alone, so that a sum that wraps round cannot
    // slip through.
    const uint64_t s = real ? real->GetBufferSize() : 0;
    if (b.offset + b.size > s || b.offset > s || b.size > s)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    void* p = c.device.BeginBufferWrite(real, uint32_t(b.offset), uint32_t(b.size));
    // If the device gives no memory to write to, the data is dropped and no end call is made,
    // since no write was begun.
    if (p == nullptr)
        return;
    std::memcpy(p, r.data, size_t(b.size));
    c.device.EndBufferWrite(real, uint32_t(b.size));
}
void Execute(Ctx& c, GfxCmdGetVertexDeclaration& r)
{
    r.declaration->real = c.device.GetVertexDeclaration(*r.layout);
}
void Execute(Ctx& c, GfxCmdDrawBuffers& r)
{
    const GfxDrawBuffersBlock& b = *r.block;
    // The array below has a fixed size. A draw with too many streams is refused as a whole,
    // because a draw with some of its streams cut off would read wrong vertex data.
    if (b.streamCount > kGfxMaxStreamsPerDraw)
    {
        ErrorString("DrawBuffers: a draw passes at most 4 vertex streams");
        return;
    }
    VertexStreamSource streams[kGfxMaxStreamsPerDraw];
    for (int i = 0; i < b.streamCount; ++i)
    {
        // The entry is copied first and the buffer pointer is replaced in the copy, which leaves
        // the record's own array as it was.
        streams[i] = r.streams[i];
        streams[i].buffer = Real(streams[i].buffer);
    }
    c.device.DrawBuffers(Real(b.indexBuffer), streams, b.streamCount, r.ranges, b.rangeCount, Real(b.declaration),
                         b.hasBindings ? &b.bindings : nullptr);
}
void Execute(Ctx& c, GfxCmdDynamicVBOReleaseChunk& r)
{
    // The block is copied and not referenced: the streaming reads below move on through the same
    // stream, and its values are needed after them.
    const GfxDynamicVBOReleaseBlock b = *r.block;
    DynamicVBOChunkHandle handle = b.handle;
    DynamicVBO& vbo = c.device.GetDynamicVBO();
    // Fills the handle with the memory to write to. On failure both pointers are cleared, so that
    // nothing from the recorded handle is used as a destination.
    const bool ok = vbo.GetChunk(b.stride, b.usedVertices, b.usedIndices, int(b.topology), handle);
    if (!ok)
        handle.vertexPointer = handle.indexPointer = nullptr;
    // A chunk that could not be had still drains its bytes: the stream goes on after them.
    CrossThreadStreamBuffer& stream = c.reader.GetStream();
    // The vertices come first and the indices after them, and the reads have to keep that order.
    // With a stride of 32 and 100 vertices this takes 3200 bytes; 150 indices of 2 bytes then take
    // 300.
    stream.ReadStreamingData(handle.vertexPointer, b.stride * b.usedVertices, 4, kGfxStreamedPieceSize);
    if (b.usedIndices != 0)
        stream.ReadStreamingData(handle.indexPointer, 2 * b.usedIndices, 4, kGfxStreamedPieceSize);
    // A chunk is given back only if one was obtained; the counts tell how much of it was filled.
    if (ok)
        vbo.ReleaseChunk(handle, b.usedVertices, b.usedIndices);
}
void Execute(Ctx& c, GfxCmdDynamicVBODrawChunk& r)
{
    const GfxDynamicVBODrawBlock& b = *r.block;
    ShaderChannelBindings bindings;
    // The block holds the bindings as raw bytes. The check stops the build if the two sizes drift
    // apart, which would make the copy below read too much or too little.
    static_assert(sizeof(ShaderChannelBindings) == sizeof(b.bindings));
    std::memcpy(static_cast<void*>(&bindings), b.bindings, sizeof(bindings));
    DynamicVBODrawRange range;
    // The bytes are copied in either case; the flag only decides whether the device is given the
    // range or null.
    std::memcpy(&range, b.draw, sizeof(range));
    c.device.GetDynamicVBO().DrawChunk(b.handle, bindings, b.channelMask, Real(b.declaration),
                                       b.hasDrawParams ? &range : nullptr);
}
void Execute(Ctx& c, GfxCmdResetDynamicVBOFrame& r) { c.device.ResetDynamicVBOFrame(uint16_t(r.frame)); }
void Execute(Ctx& c, GfxCmdCallDisplayList& r)
{
    if (r.list == nullptr)
        return;
    // The patch values follow this command in the calling stream, so they must be read before
    // EnterDisplayList makes the list's reader current. EnterDisplayList takes over the list's
    // reference, also when it refuses the call, so its result needs no handling here.
    r.list->ApplyPatchValues(c.reader.GetStream());
    c.worker.EnterDisplayList(r.list);
}
// Ends the level on top of the stack. This changes the current reader, which makes the running
// loop build a new command reader for the stream it returns to.
void Execute(Ctx& c, GfxCmdEndDisplayList&) { c.worker.LeaveDisplayList(); }
void Execute(Ctx& c, GfxCmdAllocRenderSurface& r) { r.surface->real = c.device.AllocRenderSurface(r.colorSurface); }
void Execute(Ctx& c, GfxCmdCopyRenderSurfaceDesc& r)
{
    c.device.CopyRenderSurfaceDesc(Real(r.destination), Real(r.source));
}
void Execute(Ctx& c, GfxCmdDeallocRenderSurface& r)
{
    if (r.surface == nullptr)
        return;
    // The real surface goes first, as it can be reached only through the wrapper. The wrapper is
    // returned with ORVEX_FREE under kMemGfxDevice, so no destructor runs, unlike the buffer
    // wrappers; its allocation has to match.
    if (r.surface->real != nullptr)
        c.device.DeallocRenderSurface(r.surface->real);
    ORVEX_FREE(kMemGfxDevice, r.surface);
}
void Execute(Ctx& c, GfxCmdAcquireThreadOwnership&)
{
    // Ownership is taken and registered on the thread that executes the command. The reply comes
    // last, so the caller goes on only when both are done.
    c.device.AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
void Execute(Ctx& c, GfxCmdReleaseThreadOwnership&)
{
    // The device is given up before the reply, so the waiting thread can take it as soon as it
    // wakes.
    c.device.ReleaseThreadOwnership();
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
void Execute(Ctx& c, GfxCmdInvokeDeviceEventCallbacks& r) { c.device.InvokeDeviceEventCallbacks(r.eventType); }
void Execute(Ctx& c, GfxCmdInvokeExternalCallback& r)
{
    // The callback runs on the thread that executes commands and at this point in the stream.
    // Whatever userData points to must stay alive until then.
    c.device.InvokeExternalCallback(reinterpret_cast<GfxExternalCallback>(r.function), r.userData);
}

// ---- compute ---------------------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdSetComputeBufferData& r)
{
    c.device.SetComputeBufferData(ComputeBufferID(int32_t(r.id)), r.data, size_t(r.size));
}
void Execute(Ctx& c, GfxCmdGetComputeBufferData& r)
{
    // The destination belongs to the waiting caller and must be filled before the reply.
    c.device.GetComputeBufferData(ComputeBufferID(int32_t(r.id)), r.destination, size_t(r.size));
    ReleaseAndReply(c);
}
void Execute(Ctx& c, GfxCmdCopyComputeBufferCount& r)
{
    c.device.CopyComputeBufferCount(ComputeBufferID(int32_t(r.source)), ComputeBufferID(int32_t(r.destination)),
                                    r.offset);
}
void Execute(Ctx& c, GfxCmdSetRandomWriteTargetTexture& r)
{
    c.device.SetRandomWriteTargetTexture(r.index, TextureID(r.texture));
}
void Execute(Ctx& c, GfxCmdSetRandomWriteTargetBuffer& r)
{
    c.device.SetRandomWriteTargetBuffer(r.index, ComputeBufferID(r.buffer));
}
void Execute(Ctx& c, GfxCmdClearRandomWriteTargets&) { c.device.ClearRandomWriteTargets(); }
void Execute(Ctx& c, GfxCmdCreateComputeProgram& r)
{
    r.program->real = c.device.CreateComputeProgram(static_cast<const uint8_t*>(r.code), size_t(r.size));
}
void Execute(Ctx& c, GfxCmdDestroyComputeProgram& r)
{
    if (r.program == nullptr)
        return;
    // The real program is destroyed first; the wrapper that holds its pointer is deleted here
    // because earlier commands may still have used it.
    void* real = r.program->real;
    if (real != nullptr)
        c.device.DestroyComputeProgram(real);
    ORVEX_DELETE(r.program, kMemGfxThread);
}
void Execute(Ctx& c, GfxCmdResolveComputeProgramResources& r)
{
    const GfxResolveComputeBlock& b = *r.block;
    // Null resources skip the work but not the reply, without which the caller would never wake.
    if (b.resources != nullptr)
        c.device.ResolveComputeProgramResources(Real(b.program), *b.resources, b.update != 0);
    c.worker.Signal(GfxDeviceWorker::kSemaphoreReply);
}
// Limits a recorded count to the fixed arrays of the handlers below: -3 becomes 0, and a count
// above kGfxMaxComputeConstantBuffers becomes that limit.
int ClampedHandleCount(int count) { return count < 0 ? 0 : count > kGfxMaxComputeConstantBuffers ? kGfxMaxComputeConstantBuffers : count; }
void Execute(Ctx& c, GfxCmdCreateComputeConstantBuffers& r)
{
    const int n = ClampedHandleCount(r.count);
    uint32_t sizes[kGfxMaxComputeConstantBuffers] = {};
    void* reals[kGfxMaxComputeConstantBuffers] = {};
    // A null handle keeps its place with size 0, so that index i means the same buffer in the
    // sizes, the results and the handles.
    for (int i = 0; i < n; ++i)
        sizes[i] = r.handles[i] ? uint32_t(r.handles[i]->size) : 0;
    c.device.CreateComputeConstantBuffers(n, sizes, reals);
    for (int i = 0; i < n; ++i)
        if (r.handles[i])
            r.handles[i]->real = reals[i];
}
void Execute(Ctx& c, GfxCmdDestroyComputeConstantBuffers& r)
{
    const int n = ClampedHandleCount(r.count);
    void* reals[kGfxMaxComputeConstantBuffers] = {};
    for (int i = 0; i < n; ++i)
    {
        // The real pointers are collected before the wrappers are deleted, because the device call
        // comes after the loop. A null handle leaves a null in its slot.
        if (r.handles[i] == nullptr)
            continue;
        reals[i] = r.handles[i]->real;
        ORVEX_DELETE(r.handles[i], kMemGfxThread);
    }
    c.device.DestroyComputeConstantBuffers(n, reals);
}
void Execute(Ctx& c, GfxCmdCreateComputeBuffer& r)
{
    c.device.CreateComputeBuffer(ComputeBufferID(int32_t(r.id)), size_t(r.count), size_t(r.stride), r.flags);
}
void Execute(Ctx& c, GfxCmdDestroyComputeBuffer& r) { c.device.DestroyComputeBuffer(ComputeBufferID(int32_t(r.id))); }
void Execute(Ctx& c, GfxCmdUpdateComputeConstantBuffers& r)
{
    const int n = ClampedHandleCount(r.count);
    void* reals[kGfxMaxComputeConstantBuffers] = {};
    // Slots must not be closed up: the sizes, offsets and bindings go to the device unchanged and
    // are matched to the buffers by index.
    for (int i = 0; i < n; ++i)
        reals[i] = r.handles[i] ? r.handles[i]->real : nullptr;
    c.device.UpdateComputeConstantBuffers(n, reals, r.dirtyMask, static_cast<const uint8_t*>(r.data), r.sizes, r.offsets,
                                          r.bindings);
}
void Execute(Ctx& c, GfxCmdReservedComputeHook& r) { c.device.ReservedComputeHook(Real(r.program)); }
void Execute(Ctx& c, GfxCmdUpdateComputeResources& r)
{
    c.device.UpdateComputeResources(r.textureCount, r.textures, r.bufferCount, r.buffers, r.randomWriteCount,
                                    r.randomWrites);
}
void Execute(Ctx& c, GfxCmdDispatchComputeProgram& r) { c.device.DispatchComputeProgram(Real(r.program), r.x, r.y, r.z); }
void Execute(Ctx& c, GfxCmdDrawNullGeometry& r)
{
    c.device.DrawNullGeometry(GfxPrimitiveType(r.topology), r.vertexCount, r.instanceCount);
}
void Execute(Ctx& c, GfxCmdDrawNullGeometryIndirect& r)
{
    c.device.DrawNullGeometryIndirect(GfxPrimitiveType(r.topology), ComputeBufferID(r.argsBuffer),
                                      uint32_t(r.argsOffset));
}
void Execute(Ctx& c, GfxCmdDestroyGpuProgram& r) { c.device.DestroyGpuProgram(r.program); }
void Execute(Ctx& c, GfxCmdEnableDrawBuffer& r) { c.device.EnableDrawBuffer(r.buffer); }
void Execute(Ctx& c, GfxCmdForwardVREventA& r) { c.device.ForwardVREventA(r.argument); }
void Execute(Ctx& c, GfxCmdForwardVREventB& r) { c.device.ForwardVREventB(r.argument); }
void Execute(Ctx& c, GfxCmdForwardVREventC& r) { c.device.ForwardVREventC(r.argument); }
void Execute(Ctx& c, GfxCmdSwitchStream& r)
{
    // Commands after this one are read from the given stream until a command changes the reader
    // again. A null stream is ignored, and reading goes on where it was.
    if (r.stream != nullptr)
        c.worker.SwitchReader(r.stream);
}
void Execute(Ctx& c, GfxCmdReturnToMainStream&) { c.worker.SwitchReader(c.worker.GetCommandStream()); }

// ---- names and the rest ------------------------------------------------------------------------
void Execute(Ctx& c, GfxCmdSetTextureName& r) { c.device.SetTextureName(TextureID(int32_t(r.texture)), r.name); }
void Execute(Ctx& c, GfxCmdSetRenderSurfaceName& r) { c.device.SetRenderSurfaceName(Real(r.object), r.name); }
void Execute(Ctx& c, GfxCmdSetBufferName& r) { c.device.SetBufferName(Real(r.object), r.name); }
void Execute(Ctx& c, GfxCmdSetGpuProgramName& r) { c.device.SetGpuProgramName(r.object, r.name); }
void Execute(Ctx& c, GfxCmdSetActiveDisplay& r) { c.device.SetActiveDisplay(uint32_t(r.display)); }
void Execute(Ctx& c, GfxCmdProcessAsyncUploads& r) { c.device.ProcessAsyncUploads(r.timeSliceMS, r.bufferSizeMB); }
void Execute(Ctx& c, GfxCmdSyncAsyncUpload& r)
{
    c.device.SyncAsyncUpload(r.block->upload, uint32_t(r.block->fence), r.bufferSizeMB);
}
void Execute(Ctx& c, GfxCmdSetBackBufferColorDepthSurface& r)
{
    c.device.SetBackBufferColorDepthSurface(Real(r.color), Real(r.depth));
}

// ---- the table ---------------------------------------------------------------------------------
// The three parts of the context travel in registers: a context built by the loop would be
// stored and read back through memory on every command.
typedef void (*Handler)(GfxDeviceWorker&, GfxDevice&, GfxCommandReader&);

// Each record type gets its own instance of this function, and the overload of Execute is picked
// by that type at compile time. The record is read completely before it is performed. Its pointers
// may lead into the stream, so a release asked for by the record's marks comes after Execute;
// handlers that must free the bytes before they signal release them themselves.
template <typename Record>
void Handle(GfxDeviceWorker& worker, GfxDevice& device, GfxCommandReader& reader)
{
    Ctx c{worker, device, reader};
    Record record;
    reader.Read(record);
    Execute(c, record);
    if (Record::kMarks & kGfxMarkRelease)
        reader.Release();
}

// Maps a command id to its handler, by the id's distance from kGfxCommandFirst. The table is built
// at compile time, so it is ready before any thread starts. Ids missing from the command list keep
// a null entry, which RunOne reports.
struct HandlerTable
{
    Handler handlers[kGfxCommandCount] = {};
    constexpr HandlerTable()
    {
// Every line of the list needs a record named GfxCmd plus its name and an Execute overload for it,
// or the build fails. The id kGfxCommandFirst + 2 fills slot 2.
#define GFX_COMMAND(id, name, gate, marks) handlers[id - kGfxCommandFirst] = &Handle<GfxCmd##name>;
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND
    }
};
constexpr HandlerTable kHandlerTable;

// Shared by all workers of the process and used for reporting only. Relaxed access is enough, as
// no other data is ordered by it.
std::atomic<uint32_t> g_LastCommand{0};
} // namespace

// The loops live beside the table so that one command costs one dispatch.

uint32_t GfxDeviceWorker::GetLastCommand() { return g_LastCommand.load(std::memory_order_relaxed); }

namespace
{
inline void RunOne(GfxDeviceWorker& worker, GfxCommandReader& reader, CrossThreadStreamBuffer& stream)
{
    const uint32_t id = reader.ReadId();
    // The subtraction is unsigned, so an id below the first command wraps to a huge index and one
    // comparison covers both ends. If the first id were 10, id 9 would give 0xFFFFFFFF and id 12
    // would give 2.
    const uint32_t index = id - kGfxCommandFirst;
    const Handler handler = index < kGfxCommandCount ? kHandlerTable.handlers[index] : nullptr;
    if (handler != nullptr)
        handler(worker, *worker.GetRealDevice(), reader);
    else
        worker.OnUnhandledCommand(g_LastCommand.load(std::memory_order_relaxed), id, stream);
    // Stored after the command has run, so that OnUnhandledCommand still sees the id of the
    // command before the failing one.
    g_LastCommand.store(id, std::memory_order_relaxed);
}
} // namespace

void GfxDeviceWorker::RunCommand(CrossThreadStreamBuffer& stream)
{
    // The last argument tells the reader whether a display list is being replayed. The depth is
    // looked at again on each call, because the command before may have entered or left a list.
    GfxCommandReader reader(stream, m_Scratch, m_Depth > 0);
    RunOne(*this, reader, stream);
}

// One reader serves the commands of a stream until a command changes the current reader
// (a display-list call or end, a stream switch).

void GfxDeviceWorker::Run()
{
    while (!m_Quit)
    {
        // The reference remembers which stream the reader was built for. When a handler changes
        // m_CurrentReader, the comparison below fails and this loop starts again with the new
        // stream and the new depth. The quit flag is tested after every command, so nothing is
        // read past a quit.
        CrossThreadStreamBuffer& stream = *m_CurrentReader;
        GfxCommandReader reader(stream, m_Scratch, m_Depth > 0);
        do
            RunOne(*this, reader, stream);
        while (!m_Quit && m_CurrentReader == &stream);
    }
}

void GfxDeviceWorker::CallDisplayList(ThreadedDisplayList* list)
{
    if (list == nullptr)
        return;
    // The replay is over when the depth is back at this value, so a nested call does not end it
    // early. From depth 0 the list runs at 1, a list called from it at 2, and the loop stops on
    // the return to 0.
    const int callerDepth = m_Depth;
    // LeaveDisplayList drops one reference at the end of the list. This one is taken to balance
    // it, so the caller's own reference stays. A refused entry drops it too, which is why the
    // early return needs no release.
    list->Retain();
    if (!EnterDisplayList(list))
        return;
    while (m_Depth > callerDepth && !m_Quit)
    {
        CrossThreadStreamBuffer& stream = *m_CurrentReader;
        GfxCommandReader reader(stream, m_Scratch, m_Depth > 0);
        // Entering or leaving a list changes the current reader: the depth is looked at when
        // the reader changed.
        do
            RunOne(*this, reader, stream);
        while (!m_Quit && m_CurrentReader == &stream);
    }
}
