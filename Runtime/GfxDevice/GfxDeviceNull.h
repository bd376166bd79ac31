/*
 * Setters for matrices, viewport, scissor and flags store their value, and the matching getters
 * hand it back, so calling code sees consistent state although nothing is rendered. Drawing state,
 * shader and texture calls have empty bodies, while surface creation reports success and pixel
 * readback reports failure. Buffers and render targets do keep real data, handled in the source
 * file. The present and state object counters let a caller observe what was requested of the
 * device.
 */
#pragma once
// The device of renderer 4: draws nothing. Buffers are plain memory, state objects are
// interned by their descriptor bytes, frames open and close. Headless runs without GL and
// the tests of areas that need a device use it.
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"

// Owns the state objects it hands out and frees them in its destructor, so those pointers must not
// be used after the device is gone. Buffers are different: the caller returns each one through
// DeleteBuffer.
class GfxDeviceNull : public GfxDevice
{
public:
    GfxDeviceNull();
    ~GfxDeviceNull() override;

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override {}
    // Equal descriptors give the same pointer, so asking again for a known state allocates
    // nothing. The same holds for the three methods below.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The per-pass setters are defined out of line: a caller that sees an empty body turns the
    // virtual call into a type test and skips it, and would then time work no real device lets it skip.
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    // This flag and the forced cull mode go into fields inherited from the base class, unlike the
    // wireframe and sRGB flags, which are declared below.
    void SetInvertCulling(bool invert) override { m_InvertCulling = invert; }
    void SetForceCullMode(CullMode mode) override { m_ForcedCullMode = mode; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    void SetViewMatrix(const Matrix4x4f& matrix) override { m_View = matrix; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { m_Projection = matrix; }
    void GetWorldViewMatrix(Matrix4x4f& out) const override;
    void GetWorldMatrix(Matrix4x4f& out) const override { out = m_World; }
    void GetViewMatrix(Matrix4x4f& out) const override { out = m_View; }
    void GetProjectionMatrix(Matrix4x4f& out) const override { out = m_Projection; }
    // Returns the projection exactly as it was set, with no adjustment for an API's clip space, so
    // it equals GetProjectionMatrix.
    void GetDeviceProjectionMatrix(Matrix4x4f& out) const override { out = m_Projection; }
    void SetOddNegativeScale(bool odd) override { m_OddNegativeScale = odd; }
    bool GetOddNegativeScale() const { return m_OddNegativeScale; }

    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    // Setting a rectangle also turns the scissor on. DisableScissor clears just the flag, so
    // GetScissorRect still returns the last rectangle; check IsScissorEnabled before relying on
    // it.
    void SetScissorRect(const RectInt& rect) override
    {
        m_Scissor = rect;
        m_ScissorEnabled = true;
    }
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* textures) override {}
    void SetTextureParams(TextureID texture, TextureDimension dim, const GfxTextureSamplingParams& params) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override {}
    void SetShadersMainThread(const GpuProgramStages& stages, const ShaderPropertySheet* localProperties,
                              const ShaderPropertySheet* globalProperties) override;
    // Stays false even after SetShadersMainThread, since that call records nothing.
    bool IsShaderActive(ShaderType stage) const override { return false; }
    void DestroySubProgram(void* subProgram) override {}

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                      bool sourceStaysValid = false) override;
    // Gives a pointer straight into the buffer's bytes, or null when the range does not fit. The
    // buffer must first get its size from UpdateBuffer: a new one is empty, so any non-zero
    // request fails. Do not keep the pointer across another UpdateBuffer, which resizes the array.
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    // Nothing is left to do, as the writes already landed in the buffer itself; the byte count is
    // ignored.
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    /// The bytes of a buffer this device made.
    static const uint8_t* GetBufferData(const GfxBuffer* buffer);

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override {}
    void DiscardContents(RenderSurfaceBase* surface) override {}
    // Null for an index out of range and for a slot with no target bound.
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Targets.depth; }
    int GetActiveRenderTargetCount() const override { return m_Targets.colorCount; }
    // Colour and depth surfaces both use the plain base struct, so the flag makes no difference. A
    // surface type with extra fields would need its own size here.
    size_t RenderSurfaceStructMemorySize(bool colorSurface) const override { return sizeof(RenderSurfaceBase); }
    // Reports success without allocating anything, which is why DestroyRenderSurfacePlatform has
    // nothing to release.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override { return true; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override {}
    void SetRenderSurfaceHint(RenderSurfaceBase* surface, int mode, int value) override {}

    // The pixels are dropped here and in the other upload methods, so texture contents cannot be
    // read back from this device.
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, uint32_t dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                         int colorSpace) override
    {
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, uint32_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override
    {
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override
    {
    }
    void DeleteTexture(TextureID texture) override {}

    bool PresentsAtFrameEnd() const override { return true; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    // Counts calls to this method alone; it does not look at the flag that BeginFrame and EndFrame
    // set.
    void PresentFramePlatform() override { ++m_PresentCount; }
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    // Returns false and leaves the output memory untouched, so a caller must check the result
    // before reading the pixels. ReadbackImage does the same with its image.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override { return false; }
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        return false;
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override
    {
    }
    void BeforeDrawCall() override {}
    void RecreateDeviceObjects() override {}
    DynamicVBO* CreateDynamicVBO() override;

    int GetPresentCount() const { return m_PresentCount; }
    // Sums the four maps, so it counts distinct descriptors and not create calls: three requests
    // for one blend state add 1.
    size_t GetStateObjectCount() const;

private:
    // The comparator decides which descriptors count as the same: two that order neither before
    // the other share one entry. The map holds raw pointers and will not free them; the destructor
    // deletes them one by one.
    template <typename Desc, typename State>
    using StateMap = std::map<Desc, State*, GfxDescriptorLess<Desc>>;
    template <typename Desc, typename State>
    static State* Intern(StateMap<Desc, State>& map, const Desc& desc);

    StateMap<GfxBlendState, DeviceBlendState> m_BlendStates;
    StateMap<GfxDepthState, DeviceDepthState> m_DepthStates;
    StateMap<GfxStencilState, DeviceStencilState> m_StencilStates;
    StateMap<GfxRasterState, DeviceRasterState> m_RasterStates;

    Matrix4x4f m_World, m_View, m_Projection;
    RectInt m_Viewport, m_Scissor;
    // Starts out as the back buffer pair with a colour count of 1. Slots at or above the count are
    // kept null, so lookups by index need no check against the count.
    GfxRenderTargetSetup m_Targets;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_OddNegativeScale = false;
    bool m_ScissorEnabled = false;
    // Grows by one per present and is not reset by any method here, so compare two readings to
    // measure an interval.
    int m_PresentCount = 0;
};
