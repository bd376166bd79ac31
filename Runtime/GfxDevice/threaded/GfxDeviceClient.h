/*
 * Implements the GfxDevice interface on the calling side of a split renderer. An operation that is
 * serialized becomes a record that Submit hands to m_Writer, and m_Current picks which of the two
 * stream contexts is the target. Simple queries are answered from members such as the matrices,
 * the viewport and the active surfaces, which the setters have to keep up to date. State objects
 * come from fixed preset arrays or from maps keyed by descriptor. A client is constructed first
 * and attached to a real device afterwards; until that succeeds, the real device and worker
 * pointers are null.
 */
#pragma once
// The device the main thread talks to when rendering is split from it: every operation either
// calls the real device at once (direct) or becomes a command in a stream (serialized): the
// ring a render-thread worker drains, or the growable buffer of a display list being
// recorded. Everything callers read back is mirrored here, so queries never wait.
#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

// Declared only, since this header just passes the pointer around. Code that calls into the worker
// has to include the worker's own header.
class GfxDeviceWorker;

/// One stream the client writes: the ring (0) or the recording buffer (1).
struct ClientStreamContext
{
    // Each context owns its stream outright, so switching between ring and recording means moving
    // m_Current and never copies buffered commands.
    CrossThreadStreamBuffer stream;
    /// Where recorded parameter values lie, as parameter preparation notes them.
    dynamic_array<GpuProgramValuePatch> patches{kMemDynamicArray};
    // Starts false and is raised by MarkNotReusable on whichever context is current. A context is
    // used again for later recordings, so the flag has to be lowered before a new one, or an old
    // mark would carry over.
    bool notReusable = false;
    // This flag and the two fields below it exist once per context, so what is noted while
    // recording does not overwrite what was noted for the ring.
    bool shadersSet = false;
    // Indexed by ShaderType, one entry per stage, all false at the start.
    bool activeStages[kShaderTypeCount] = {};
    uint32_t extraStencilBits = 0;
};

/// Maps keyed by a descriptor's bytes, compared from the first to the last.
template <typename Descriptor>
struct ClientStateKeyLess
{
    // Gives std::map the strict ordering it needs: identical bytes make neither side less, so they
    // count as the same key. The order has no numeric meaning. On a little-endian machine a
    // leading 32-bit 256 (bytes 00 01 00 00) sorts before 1 (bytes 01 00 00 00).
    bool operator()(const Descriptor& a, const Descriptor& b) const
    {
        // Padding takes part in the comparison, so descriptors must be filled the same way
        // throughout, padding included, or equal settings end up as two entries. For the same
        // reason 0.0f and -0.0f are different keys although they compare equal as floats. A
        // descriptor must also hold plain values: a pointer would be compared by address, not by
        // content.
        return std::memcmp(&a, &b, sizeof(Descriptor)) < 0;
    }
};

// m_Current points into this object's own m_Contexts, so a memberwise copy would keep writing to
// the source's streams. Treat a client as fixed in place from construction to destruction.
class GfxDeviceClient : public GfxDevice
{
public:
    // These three counts size the preset arrays at the end of the class and bound the index taken
    // by the matching getter.
    static constexpr int kBlendPresetCount = 16;
    static constexpr int kDepthPresetCount = 18;
    static constexpr int kRasterPresetCount = 3;

    // Has to give m_Threaded, m_Serializing and m_Current their values, because those members have
    // no initializer of their own.
    GfxDeviceClient(bool threaded, uint32_t flags);
    ~GfxDeviceClient() override;

    /// Creates the real device through the worker and connects to it; false when none can be
    /// made. With no worker the client stays without a real device.
    bool AttachRealDevice(GfxDeviceRenderer renderer, bool realDeviceArgument);
    /// The same with a device made by the caller (owned from now on).
    bool AttachRealDevice(GfxDevice* device);

    // Kept apart from IsSerializing: this one tells whether rendering is split between threads,
    // the other whether operations are being turned into commands. Code choosing between a direct
    // call and a record needs the other one.
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serializing; }
    // Null until AttachRealDevice has succeeded, so callers that may run earlier have to check.
    // The same holds for GetWorker.
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    /// The stream commands go to now (the ring, or the recording buffer).
    CrossThreadStreamBuffer& GetCurrentStream() { return m_Current->stream; }
    // Reaches the ring even while a recording is current, unlike GetCurrentStream. Use it for work
    // that concerns the render thread itself and not the list being recorded.
    CrossThreadStreamBuffer& GetRingStream() { return m_Contexts[0].stream; }
    ClientStreamContext& GetCurrentContext() { return *m_Current; }
    // For commands that need more than a plain Submit. A caller writing through it directly gets
    // no wait from Submit and must call WaitForWorker itself where the command needs one.
    GfxCommandWriter& GetWriter() { return m_Writer; }
    /// Marks the current recording as one that must not be played twice.
    void MarkNotReusable() { m_Current->notReusable = true; }

    // The index is not checked: valid values run from 0 to the preset count less one, so 0 to 15
    // here, 0 to 17 for depth and 0 to 2 for raster. The references point into the client and live
    // as long as it does.
    const ClientBlendState& GetBlendPreset(int i) const { return m_BlendPresets[i]; }
    const ClientDepthState& GetDepthPreset(int i) const { return m_DepthPresets[i]; }
    const ClientRasterState& GetRasterPreset(int i) const { return m_RasterPresets[i]; }

    /// Writes a command into the current stream, publishing and waiting as its marks say.
    template <typename Record>
    void Submit(Record& record)
    {
        // The record has to be in the stream before any wait, since the wait is for the worker to
        // get through what was written. Waiting first would return with this command still to
        // come.
        m_Writer.Write(record);
        // The marks belong to the record type, so whether a command blocks is fixed at compile
        // time and not per call. A waiting record may point at the caller's locals, because Submit
        // does not return before WaitForWorker does. Memory that any other record points to has to
        // outlive this call.
        if (Record::kMarks & kGfxMarkWait)
            WaitForWorker();
    }
    void WaitForWorker();

    // Display lists
    bool StartRecordingDisplayList();
    // Pairs with StartRecordingDisplayList. The list comes back through the reference and success
    // through the return value, so look at the result before using the list.
    bool FinishRecordingDisplayList(GfxDisplayList*& list, const ShaderPropertySheet* properties);
    // An array parameter is really a pointer, so the compiler does not check its length; the
    // caller must supply kShaderTypeCount entries.
    void SetCurrentActiveStages(const bool stages[kShaderTypeCount]);

    // ---- the GfxDevice operations ----
    void InvalidateState() override;
    // This hook and the next do nothing here: no command is written and the real device is not
    // told through them.
    void BeforeExternalCallback() override {}
    void AfterExternalCallback() override {}
    int GetAPILevel() const override;
    void SetDeviceIntSetting(int value) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The state setters expect objects handed out by this client's own Create methods. A state
    // taken from the real device is a different type behind the same base pointer and must not be
    // passed here.
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    // The reference value travels beside the state and not inside it, so changing it from 1 to 2
    // needs no second state object.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetExtraStencilRefBits(uint32_t bits) override;
    void SetSRGBWrite(bool enable) override;
    // Answers from the mirror without asking the real device, so SetSRGBWrite has to update
    // m_SRGBWrite in every mode. GetWireframe depends on m_Wireframe in the same way.
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // The one matrix getter that is not a plain copy: the product is cached in mutable members, so
    // this const call can still write to the object.
    void GetWorldViewMatrix(Matrix4x4f& out) const override;
    void GetWorldMatrix(Matrix4x4f& out) const override { out = m_World; }
    void GetViewMatrix(Matrix4x4f& out) const override { out = m_View; }
    void GetProjectionMatrix(Matrix4x4f& out) const override { out = m_Projection; }
    // Separate from the projection as it was set. Code that needs the matrix in the device's own
    // conventions must read this one, and SetProjectionMatrix has to keep both in step.
    void GetDeviceProjectionMatrix(Matrix4x4f& out) const override { out = m_DeviceProjection; }
    void SetLODFade(float fade) override;
    void SetOddNegativeScale(bool odd) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    // Returns the stored rectangle whether or not scissoring is on, so ask IsScissorEnabled before
    // relying on it.
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int programType, const char* source, void* creationHolder) override;
    void SetShadersMainThread(const GpuProgramStages& stages, const ShaderPropertySheet* localProperties,
                              const ShaderPropertySheet* globalProperties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(void* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size, void* data) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                      bool sourceStaysValid) override;
    // Pairs with EndBufferWrite, which takes the number of bytes really written, so a caller may
    // ask for an upper bound here and report less at the end.
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings* bindings) override;
    void ScheduleGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions, int count) override;
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc jobFunction, GeometryJobInstruction* instructions, int count,
                                        GfxPrimitiveType topology, DynamicVBOChunkHandle* chunkOut) override;
    void CompleteGeometryJob(uint32_t fence) override;
    void CompleteAllGeometryJobs() override;
    void AddBatchStats(int triangles, int vertices, int draws) override;
    bool BeginDynamicBatching(const ShaderChannelBindings* bindings, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, int vertexCount, int indexCount,
                              GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const BatchRendererEntry& entry, const BatchVertexSource& source, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                          uint32_t fillFlags) override;
    void EndDynamicBatching(TransformType type) override;
    void AddDynamicBatchStats(int triangles, int vertices, int draws) override;
    void AddSetPassCallStat() override;
    void ReleaseSharedMeshData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseAsyncCommandArg(ThreadSharedObject* argument) override;
    void* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(void* poseBuffer) override;
    void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, uint32_t channelMask, bool flush) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    // This call and the next are dropped, not forwarded, so the client keeps no draw marks on its
    // surfaces.
    void ClearTargetDrawMarks() override {}
    void ClearSurfaceDrawMark(RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    // Gives the same size for colour and depth and ignores the argument. Storage for a surface
    // used with this client must be reserved by this value and not by the size of
    // RenderSurfaceBase, or the client's extra fields would run past its end.
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(ClientRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    bool IsRenderTargetConfigValid(int width, int height) const override;
    void SetRenderSurfaceHint(RenderSurfaceBase* surface, int mode, int value) override;

    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, uint32_t dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                         int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, uint32_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    // tileSize is written to, not read as input: it decays to a non-const pointer, and the caller
    // must provide room for two values.
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int32_t tileSize[2]) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int stride) override;

    bool PresentsAtFrameEnd() const override;
    void BeginFrame() override;
    void EndFrame() override;
    // Both present calls run the same body and differ only in the flag, so a change to how frames
    // are presented belongs in Present.
    void PresentFramePlatform() override { Present(false); }
    void PresentFrame() override { Present(true); }
    void ResetDynamicVBOFrame(uint16_t frame) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ReservedStateHook(int argument) override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ShaderChannelBindings* bindings) override;
    void ImmediateEnd() override;

    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override {}
    void OnDeviceCreated(bool callingFromRenderThread) override;

    void BeginFrameStats() override;
    void BeginStatsTiming() override;
    void EndStatsTiming() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;

    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void RecreateDeviceObjects() override {}
    void FlushCommands() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void InvokeDeviceEventCallbacks(int eventType) override;
    void InvokeExternalCallback(GfxExternalCallback function, void* userData) override;

    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    void* CreateComputeProgram(const uint8_t* code, size_t size) override;
    // Takes the caller's pointer by reference, so the call can change the variable itself. Other
    // copies of the handle are not touched and must not be used afterwards.
    void DestroyComputeProgram(void*& program) override;
    void ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update) override;
    // sizes and buffers run in parallel and both need count entries: for a count of 3, sizes[2]
    // belongs to buffers[2], where the third handle is returned.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers) override;
    void DestroyComputeConstantBuffers(int count, void** buffers) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets,
                                      const int32_t* bindings) override;
    void UpdateComputeResources(int textureCount, const GfxComputeTextureBinding* textures, int bufferCount,
                                const GfxComputeBufferBinding* buffers, int randomWriteCount,
                                const GfxComputeBufferBinding* randomWrites) override;
    void ReservedComputeHook(void* argument) override;
    void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void EnableDrawBuffer(int buffer) override;
    void ForwardVREventA(void* argument) override;
    void ForwardVREventB(void* argument) override;
    void ForwardVREventC(void* argument) override;
    int ReservedFlagQuery() override;
    // Reads the mirrored key, which is 0 until something has filled it in.
    int GetDeviceHashKey() override { return m_DeviceHashKey; }
    int SetActiveDisplay(uint32_t displayIndex) override;
    void ProcessAsyncUploads(int timeSliceMS, int bufferSizeMB) override;
    void SyncAsyncUpload(void* upload, uint32_t fence, int bufferSizeMB) override;
    void CopyBuiltinShaderParams(const GfxDevice& other) override;
    DynamicVBO* CreateDynamicVBO() override;

private:
    void Present(bool full);
    // Submit writes through m_Writer while GetCurrentStream goes through m_Current. The two have
    // to name the same stream, so the writer must be brought up to date whenever the current
    // context or the serializing mode changes.
    void UpdateWriter();
    void CreatePresets();
    // Neither Client nor Record can be deduced from the arguments, and Record comes last, so a
    // call has to spell out all three template arguments, Map included. Client must have a member
    // named descriptor whose type matches the map's key.
    template <typename Client, typename Map, typename Record>
    Client* FindOrCreateState(Map& map, const decltype(Client::descriptor)& descriptor);
    void PrepareStageValues(const GpuProgramParameters& params, const ShaderPropertySheet* local,
                            const ShaderPropertySheet* global, int baseOffset, bool recording);
    // The record type is a parameter so that naming commands for textures, surfaces, buffers and
    // programs can share one body.
    template <typename Record>
    void WriteName(Record& record, const char* name);

    uint32_t m_Flags;
    bool m_Threaded;
    bool m_Serializing;
    // A raw pointer even though the client owns the device: nothing is released just because this
    // member goes away, so teardown has to be explicit.
    GfxDevice* m_Real = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    ThreadedResources* m_Resources = nullptr;

    // Index 0 is the ring and index 1 the recording buffer. GetRingStream relies on this order.
    ClientStreamContext m_Contexts[2];
    // Has to point at one of the two contexts before the first command, since the accessors and
    // MarkNotReusable dereference it without a check.
    ClientStreamContext* m_Current;
    GfxCommandWriter m_Writer;
    int m_RecordingDepth = 0;

    // There is one set of matrices for the whole client and not one per context, so a matrix set
    // during a recording and one set outside it share the same members.
    Matrix4x4f m_World, m_View, m_Projection, m_DeviceProjection, m_ViewProjection;
    mutable Matrix4x4f m_WorldView;
    // Starts at 7, which is 1 + 2 + 4: the low three bits are all set, so nothing derived counts
    // as up to date before its first use. Mutable because a const getter clears what it has
    // recomputed.
    mutable uint32_t m_MatrixDirty = 7;

    RectInt m_Viewport;
    RectInt m_Scissor;
    // Has three values, not two. Only 1 reads as enabled; the initial -1 also reads as disabled,
    // yet differs from both on and off, so the first real setting is seen as a change.
    int m_ScissorState = -1;

    RenderSurfaceBase* m_ActiveColor[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    // Starts at 1 while every slot of m_ActiveColor is still null, so a count of 1 does not prove
    // that slot 0 holds a surface.
    int m_ActiveColorCount = 1;
    int m_ActiveCubeFace = -1;

    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_RandomWriteTargetsBound = false;
    bool m_PresentPending = false;
    uint32_t m_PresentCount = 0;
    uint32_t m_LastCPUFence = 0;
    int m_OwnershipNesting = 0;
    int m_DeviceHashKey = 0;
    double m_WriterWaitAtTimingStart = 0.0;

    ClientBlendState m_BlendPresets[kBlendPresetCount];
    // Depth has presets but no map below, and stencil has a map but no presets; blend and raster
    // have both. A new depth combination therefore needs a place in this array.
    ClientDepthState m_DepthPresets[kDepthPresetCount];
    ClientRasterState m_RasterPresets[kRasterPresetCount];
    // std::map does not move its elements when others are inserted, so a pointer to a cached state
    // stays good as more are added. A container that relocates its contents would leave earlier
    // state pointers dangling. Erasing an entry ends the life of its state.
    std::map<GfxBlendState, ClientBlendState, ClientStateKeyLess<GfxBlendState>> m_BlendStates;
    std::map<GfxStencilState, ClientStencilState, ClientStateKeyLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, ClientRasterState, ClientStateKeyLess<GfxRasterState>> m_RasterStates;

    // One buffer reused between calls, so its contents last only until the next user; nothing may
    // keep a pointer into it.
    dynamic_array<uint8_t> m_Scratch{kMemTempAlloc};
    // One buffer per shader stage, indexed by ShaderType, so preparing one stage leaves the values
    // of the others intact.
    dynamic_array<uint8_t> m_StageValues[kShaderTypeCount];
};

/// The client branch of CreateClientGfxDevice: a client and, unless kGfxCreateNoWorker, its
/// worker and real device (null when that cannot be made).
GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, uint32_t flags);
