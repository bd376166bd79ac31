#pragma once
// The graphics device over Metal: the engine's immediate-mode state model turned into Metal
// objects at draw time. Render passes open lazily from the current render-target setup,
// constants stream through a ring of shared buffers, and the frame functions below are what
// the engine's entry points call around each frame. One device per process; its Metal
// objects (device, queue, command buffer, encoder, current setup) are process-wide.
#include <cstdint>
#include <map>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/StateCachesMetal.h"

struct GraphicsCaps;
class GfxDeviceMetal;
class ImageBuffer;

/// A render surface with its Metal texture and a second one: the resolve texture of a
/// multisampled colour surface, the stencil texture of a depth surface.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    mtl::Texture* texture;
    mtl::Texture* secondTexture;
};

/// Stores a strong reference in a surface record's slot.
inline void AssignTexture(mtl::Texture*& slot, mtl::Texture* texture)
{
    if (texture)
        texture->Retain();
    if (slot)
        slot->Release();
    slot = texture;
}

/// Surface flag bits the device reads.
enum : uint32_t
{
    kSurfaceHasMips = 0x02,
    kSurfaceDummy = 0x40,
    kSurfaceGenerateMips = 0x80,
};

/// Fills the record with Metal's fixed capabilities.
void FillGraphicsCapsMetal(GraphicsCaps& caps);
/// The pixel format a texture of that format is uploaded as: its own, or RGBA8Unorm (sRGB
/// variant for colour-space 1) when the device cannot sample it and it is decoded first.
mtl::PixelFormat MetalUploadPixelFormat(int textureFormat, bool sRGB);
/// Whether an upload of the format decodes it on the CPU first.
bool MetalTextureNeedsDecompression(int textureFormat);

/// The copy of the engine's colour buffer into the system drawable at present; the engine's
/// entry points own one.
struct FinalBlitMetal
{
    mtl::Ref<mtl::Library> library;
    mtl::Ref<mtl::Function> vertexFunction;
    mtl::Ref<mtl::Function> fragmentFunction;
    mtl::Ref<mtl::Buffer> vertices; ///< four (x, y, u, v)
    mtl::Ref<mtl::Buffer> indices;  ///< six 16-bit
    mtl::Ref<mtl::RenderPipelineState> pipeline;
    mtl::PixelFormat pipelineFormat = mtl::PixelFormatInvalid;
    bool compiled = false;
    bool hasPipeline = false;
    RenderSurfaceBase* target = nullptr;
};
/// Builds what the blit needs for `target` (once, and the pipeline again only for a target of
/// another pixel format); false when the shader functions do not exist.
bool PrepareFinalBlitMetal(FinalBlitMetal& blit, GfxDeviceMetal& device, RenderSurfaceBase* target);
/// Draws the texture registered for `source` over the prepared target in a pass of its own.
void DrawFinalBlitMetal(FinalBlitMetal& blit, GfxDeviceMetal& device, TextureID source);

/// Blocks of the texture-record pool (each holds 255 records; never freed before shut-down).
size_t MetalTextureRecordBlockCount();

/// Null without a Metal device from the shell.
GfxDevice* CreateGfxDeviceMetal();

// Frame functions.
void MetalStartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void MetalEnsureCommandBuffer();
/// Takes the frame's command buffer out (+1 reference, the caller commits and releases it);
/// its completion handler records the frame number. Null when there is none.
mtl::CommandBuffer* MetalTakeFrameCommandBuffer();
void MetalSetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void MetalApplyRenderTargetSetup(const GfxRenderTargetSetup& setup);
void MetalEnsureRenderPass();
void MetalEndRenderPass();
/// The frame's command buffer (not retained), or null.
extern "C" void* OrvexCurrentMTLCommandBuffer();
/// The open render encoder, or null (tests read its calls).
mtl::RenderCommandEncoder* MetalCurrentRenderEncoder();

struct VertexDeclarationMetal : VertexDeclaration
{
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override;
};

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(mtl::Device* device);
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override
    {
        if (state != m_Blend)
            m_PipelineDirty = true;
        m_Blend = state;
    }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& out) const override;
    void GetWorldMatrix(Matrix4x4f& out) const override { out = m_World; }
    void GetViewMatrix(Matrix4x4f& out) const override;
    void GetProjectionMatrix(Matrix4x4f& out) const override { out = m_Projection; }
    void GetDeviceProjectionMatrix(Matrix4x4f& out) const override { out = m_DeviceProjection; }
    void SetOddNegativeScale(bool odd) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(void*) override {}
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void RegisterConstantBuffer(int, int, void*) override {}
    void SetShadersThreadable(const GpuProgramStages& stages, const uint8_t* const* paramBuffers) override;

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
    DynamicVBO* CreateDynamicVBO() override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void DiscardContents(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceMetal); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void SetRenderSurfaceHint(RenderSurfaceBase*, int, int) override {}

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

    bool PresentsAtFrameEnd() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override { SetInsideFrame(false); }
    void PresentFramePlatform() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void RecreateDeviceObjects() override {}
    void* GetNativeGfxDevice() override { return m_Device.Get(); }
    int ReservedZeroQuery() override { return 0; }
    int SetActiveDisplay(uint32_t) override { return 0; }

    // The frame functions' side of the device.
    void StartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void ApplyRenderTargetSetup(const GfxRenderTargetSetup& setup);
    void EnsureRenderPass();
    void EndRenderPass();
    ConstantBufferRingMetal& ConstantRing() { return m_Constants; }
    mtl::Device* MetalDevice() const { return m_Device.Get(); }
    StateCachesMetal& StateCaches() { return m_Caches; }

private:
    void BeginRenderPass(uint32_t clearFlags, const float clearColor[4], uint32_t clearStencil, float clearDepth);
    /// The full size of colour surface 0 at the setup's mip level.
    RectInt FullTargetRect() const;
    RectInt FlipForBackBuffer(const RectInt& rect) const;
    void SendViewportAndScissor();
    void SendScissor();
    void ApplyRasterState(mtl::RenderCommandEncoder* encoder);
    /// View × world, remade when either changed.
    const Matrix4x4f& WorldView() const;
    /// The per-draw matrices the stage's parameters use, into its block of the ring.
    void WriteBuiltinMatrices(int stage, const Matrix4x4f& worldView);

    /// The pipeline key of a draw: everything that can change the pipeline object.
    PipelineStateKeyMetal MakePipelineKey(const VertexStreamSource* streams, int streamCount,
                                          const VertexDeclaration* declaration, const ShaderChannelBindings* bindings,
                                          bool defaultStream) const;
    /// Finds the pipeline of a draw whose part of the key changed, and keeps that part.
    [[gnu::noinline]] void LookUpDrawPipeline(const VertexStreamSource* streams, int streamCount,
                                              const VertexDeclaration* declaration,
                                              const ShaderChannelBindings* bindings);
    /// True when a draw's part of the pipeline key equals the last one looked up.
    bool SamePipelineInputs(const VertexStreamSource* streams, int streamCount, const VertexDeclaration* declaration,
                            const ShaderChannelBindings* bindings) const;
    void ApplyDepthStencil(mtl::RenderCommandEncoder* encoder);
    void UploadTextureMetal(TextureID id, mtl::TextureType type, int format, const uint8_t* data, uint64_t dataSize,
                            uint64_t faceBytes, int width, int height, int depth, int mipCount, bool sRGB);
    bool BindTextureMetal(int stage, int unit, int samplerUnit, TextureID id);
    /// Makes the surface's texture; registers it under the surface's texture ID.
    void CreateSurfaceTextureMetal(RenderSurfaceMetal& surface, mtl::PixelFormat format);
    /// The region (bottom-left origin) of the surface's texture, rows top first, after the
    /// GPU finished what was encoded; false for a region outside the surface.
    bool ReadSurfacePixelsMetal(RenderSurfaceBase* surface, int x, int y, int width, int height,
                                ImageBuffer& out);
    /// Every texture record goes with the device.
    void DeleteAllTextures();

    static constexpr int kBoundTextureUnits = 32;
    int32_t m_BoundTextures[kShaderTypeCount][kBoundTextureUnits] = {};

    mtl::Ref<mtl::Device> m_Device;
    StateCachesMetal m_Caches;
    mtl::RenderPipelineState* m_Pipeline = nullptr; ///< the one the open encoder has
    /// The draw's part of the pipeline key the bound pipeline was found for. While no state
    /// of the device's part changed (the dirty mark) and a draw's part equals this, the key
    /// is neither made nor looked up.
    struct PipelineDrawInputs
    {
        const VertexDeclaration* declaration;
        int streamCount;
        uint8_t strides[4];
        bool hasBindings;
        bool defaultStream;
        ShaderChannelBindings bindings;
    };
    PipelineDrawInputs m_PipelineInputs = {};
    mtl::RenderPipelineState* m_KeyedPipeline = nullptr; ///< found for those inputs (null: none could be made)
    bool m_PipelineDirty = true;
    ConstantBufferRingMetal m_Constants;
    GpuProgram* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_Params[kShaderTypeCount] = {};
    uint32_t m_ConstantStages = 0; ///< bit per stage with a program, parameters and constants
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    int m_StencilRef = -1;
    std::map<GfxBlendState, DeviceBlendState, GfxDescriptorLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthState, GfxDescriptorLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilState, GfxDescriptorLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState, GfxDescriptorLess<GfxRasterState>> m_RasterStates;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    bool m_RebindTextures = true;
    struct StreamBinding
    {
        mtl::Buffer* buffer;
        int64_t offset;
    };
    StreamBinding m_Streams[4];
    VertexDeclarationCacheMetal m_VertexDeclarations;
    RectInt m_Viewport;
    RectInt m_Scissor;
    mtl::Ref<mtl::Buffer> m_DefaultStream;
    bool m_Wireframe = false;
    bool m_OddNegativeScale = false;
    bool m_SRGBWrite = false;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    Matrix4x4f m_DeviceProjection;
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_MatrixDirty = 0;
    int64_t m_RefreshedFrame = -1;
    RenderSurfaceMetal m_BackColor;
    RenderSurfaceMetal m_BackDepth;
};
