#pragma once
// The graphics device of the OpenGL ES 2 and 3 contexts: every device operation becomes
// calls of the API layer and its state cache. It owns what GL has no object for: the
// interned render-state objects, the matrices and the built-in matrices derived from them,
// viewport and scissor, the current program, the vertex declarations and the uniform-buffer
// set. Start-up creates it directly, so it runs on the main thread.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

/// Depth state: write flag, the engine's compare function (0 = no depth test) and GL's.
struct DeviceDepthStateGLES : DeviceDepthState
{
    uint8_t depthWrite;
    uint8_t compare;
    uint16_t glCompare;
};
/// Raster state: cull mode, depth bias and slope-scaled bias as given.
struct DeviceRasterStateGLES : DeviceRasterState
{
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Life cycle and state reset
    void InvalidateState() override;
    void BeforeExternalCallback() override;
    void AfterExternalCallback() override;
    int GetAPILevel() const override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    void BlendBarrier() override;

    // Render state
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    // Matrices
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& out) const override;
    void GetWorldMatrix(Matrix4x4f& out) const override { out = m_State.world; }
    void GetViewMatrix(Matrix4x4f& out) const override;
    void GetProjectionMatrix(Matrix4x4f& out) const override { out = m_State.projection; }
    void GetDeviceProjectionMatrix(Matrix4x4f& out) const override { out = m_State.projection; }
    void SetOddNegativeScale(bool odd) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled; }
    RectInt GetScissorRect() const override { return m_State.scissor; }

    // Programs and shader properties
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(void* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size, void* data) override;
    void SetShadersThreadable(const GpuProgramStages& stages, const uint8_t* const* paramBuffers) override;
    void SetRenderingFromWorkerThread(bool) override {}

    // Buffers and drawing
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                      bool sourceStaysValid = false) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings* bindings) override;
    void BeforeDrawCall() override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    DynamicVBO* CreateDynamicVBO() override;

    // Render targets and surfaces
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(GLESRenderSurface); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceHint(RenderSurfaceBase*, int, int) override {}
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void EnableDrawBuffer(int buffer) override;

    // Textures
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
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int32_t tileSize[2]) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int stride) override;
    void* GetNativeTexturePointer(TextureID texture) override;

    // Frame, threads and validity
    bool PresentsAtFrameEnd() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFramePlatform() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void OnDeviceCreated(bool callingFromRenderThread) override;
    void RecreateDeviceObjects() override;
    /// Transform-feedback skinning: null without GPU skinning (the renderer skins on the CPU).
    void* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(void* poseBuffer) override;
    void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, void* poseBuffer, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, uint32_t channelMask, bool flush) override;
    /// Eight image or storage-buffer slots, bound again before every draw.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    /// GLSL compute source of `size` bytes; null without compute shaders or when it does not
    /// compile or link.
    void* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) override;
    void ResolveComputeProgramResources(void* program, ComputeShaderResources& resources, bool update) override;
    void SetComputeUniform(void* program, const ComputeShaderParam& uniform, size_t size, const void* data) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers) override;
    void DestroyComputeConstantBuffers(int count, void** buffers) override;
    void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindings) override;
    /// Compute buffers: storage buffers by compute-buffer ID, stamped when the GPU writes them.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void UpdateComputeResources(int textureCount, const GfxComputeTextureBinding* textures, int bufferCount,
                                const GfxComputeBufferBinding* buffers, int randomWriteCount,
                                const GfxComputeBufferBinding* randomWrites) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    /// A compute buffer as storage buffer at the binding, with its atomic counter when both
    /// counter values are set; GLSL programs bind their buffer records through it.
    void BindComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset, bool resetCounter,
                           bool markUsed, bool markWritten);
    int ReservedZeroQuery() override { return 0; }
    int SetActiveDisplay(uint32_t) override { return 0; }

    // Labels
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    /// Initialisation at an API level (GfxDeviceLevelGLES); always true once a context exists.
    virtual bool Init(int level);
    /// A word of the current context's framebuffer cache; the engine does not read it.
    virtual uint32_t GetFramebufferCacheWord();
    /// GL_LINE_SMOOTH at the desktop levels; nothing at ES levels.
    virtual void SetLineSmooth(bool enable);

    /// Where the API layer loads its entry points; the system library unless set before Init.
    ApiLayerGLES& Api() { return m_Api; }
    const DeviceStateGLES& State() const { return m_State; }
    DeviceStateGLES& State() { return m_State; }
    ContextCacheGLES* Contexts() { return m_Contexts; }
    /// The current context's framebuffers.
    FramebufferCacheGLES& Framebuffers() const;
    ConstantBufferSetGLES& ConstantBuffers() { return m_ConstantBuffers; }
    const DeviceBlendStateGLES* CurrentBlendState() const { return m_State.blendState; }
    const DeviceRasterStateGLES* CurrentRasterState() const { return m_State.rasterState; }
    const DeviceDepthStateGLES* CurrentDepthState() const { return m_State.depthState; }
    size_t StateObjectCount() const;

    /// The clear of the framebuffer cache and of the shell's back-buffer blit: write-enabled
    /// state variants, then the GL clear of the bound target.
    /// What a full-screen copy draws with: no blending, all channels, no depth or stencil
    /// test, no culling; the next state change re-applies what differs.
    void SetStatesForBlit();
    void ClearBoundTarget(bool color, bool depth, bool stencil, const ColorRGBAf& value, float depthValue,
                          int stencilValue);

private:
    template <typename Key, typename State>
    using StateMap = std::map<Key, State*, GfxDescriptorLess<Key>>;

    void ResetDeviceState(bool invalidateApi);
    void ApplyFrontFace();
    void ApplyBlendState(const DeviceBlendStateGLES* state);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    void ApplyRasterState(const DeviceRasterStateGLES* state);
    void UpdateSRGBWrite();
    void EnableWritesForClear(uint32_t clearFlags);
    const DeviceBlendStateGLES* BlendVariant(const DeviceBlendStateGLES* state, uint32_t writeMask);
    const DeviceDepthStateGLES* DepthVariant(const GfxDepthState& desc);
    const DeviceRasterStateGLES* RasterVariant(const GfxRasterState& desc);
    void BindTextureUnit(int unit, GLuint name, int dimension, int samplerKind);
    TextureRecordGLES* RecordForUpload(TextureID texture, int dimension);
    void UploadMatrix(const BuiltinMatrixParamSlot& slot, const Matrix4x4f& matrix);
    FramebufferSetupGLES SetupOf(const GfxRenderTargetSetup& setup) const;

    // Lazy memory barriers: kinds are indices into kGLESMemoryBarrier.
    void BarrierIfDue(uint64_t writeStamp, int kind);
    void PendBarrier(uint64_t writeStamp, int kind);
    void FlushBarriers();
    void BindRandomWriteTargets();
    /// A render texture bound for random writes on an image unit, when its format allows.
    void BindRandomWriteImage(TextureID id, int unit);
    DataBufferGLES* AtomicCounterBuffer(int binding);
    /// Hands every compute and atomic-counter buffer back to the pool and forgets the records.
    void ReleaseComputeBuffers();
    /// After a context loss: the pool forgets every dead name, compute buffers get new storage.
    void ForgetBuffersAfterContextLoss();
    struct ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;

    ContextCacheGLES* m_Contexts = nullptr;
    ApiLayerGLES m_Api;
    DeviceStateGLES m_State;
    ConstantBufferSetGLES m_ConstantBuffers;
    VertexDeclarationCacheGLES m_VertexDeclarations;
    int m_Level = 0;
    /// The raster state as last set, before the bias and forced-cull variants.
    const DeviceRasterStateGLES* m_RequestedRasterState = nullptr;
    dynamic_array<uint8_t> m_ValueBuffer;
    bool m_Initialised = false;

    uint64_t m_BarrierCounter = 1;
    uint64_t m_LastBarrier[kGLESBarrierKindCount] = {};
    uint32_t m_PendingBarriers = 0;
    uint32_t m_NeededBarriers = kGLESDrawBarriers;
    std::map<int32_t, struct ComputeBufferGLES*> m_ComputeBuffers;
    DataBufferGLES* m_AtomicCounterBuffers[kGLESMaxAtomicCounterBindings] = {};

    StateMap<GfxBlendState, DeviceBlendStateGLES> m_BlendStates;
    StateMap<GfxDepthState, DeviceDepthStateGLES> m_DepthStates;
    StateMap<GfxStencilState, DeviceStencilStateGLES> m_StencilStates;
    StateMap<GfxRasterState, DeviceRasterStateGLES> m_RasterStates;
};

/// The primitives a range of `count` indices (or vertices) draws in the topology.
int PrimitiveCountGLES(GfxPrimitiveType topology, int count);
