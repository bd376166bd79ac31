/*
 * Stands in for a real graphics device so that tests can check which operations drawing code asked
 * for, in which order and with which values. Most overrides pass through Record, which adds to two
 * parallel lists, while setters for matrices, viewport, scissor and surfaces also keep the value
 * for the matching getter. Buffer updates go to a list of their own together with a copy of their
 * data. Buffers are real objects registered with the base class, so they have to be released
 * before this part of the object is gone.
 */
#pragma once
// A device that gives only the operations without a base body and records each call by
// name (calls) and with its arguments (log), and keeps the state a caller reads back:
// matrices, viewport, scissor, active surfaces and the built-in block of the base. The
// tests of every area that draws share it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

// Base is a template parameter, so its members are reached through this->; an unqualified name
// would not be looked up in the base class.
template <typename Base>
class RecordingDevice : public Base
{
public:
    std::vector<std::string> calls;
    /// "Name(arguments)" per call, in order; matrices print their 16 elements.
    std::vector<std::string> log;
    Matrix4x4f world, view, projection;
    RectInt viewport, scissor;
    bool scissorEnabled = false;
    RenderSurfaceBase* activeDepth = nullptr;
    // One buffer update as it was requested. The buffer pointer is not owned and may outlive its
    // target, so after a delete it serves only to tell buffers apart. The words are a copy, so
    // they keep the contents of that moment even if the caller reuses its memory.
    struct UpdateCall
    {
        GfxBuffer* buffer;
        uint32_t size;
        std::vector<int32_t> words;
        GfxBufferMode mode = kGfxBufferModeImmutable;
        // Takes the modeWord argument of UpdateBuffer.
        int hint = 0;
        bool sourceStaysValid = false;
    };
    std::vector<UpdateCall> updates;
    RenderSurfaceBase* activeColor = nullptr;

    // Done here and not left to the base destructor: once this body has finished, virtual calls no
    // longer reach the overrides of this class, DeleteBuffer among them.
    ~RecordingDevice() override { this->DestroyImmediateAndScratchBuffers(); }

    void Record(const char* name) { Record(name, std::string()); }
    // Both lists grow together, so calls[i] and log[i] describe the same call. A call without
    // arguments is logged with empty brackets, as in "BeginFrame()".
    void Record(const char* name, const std::string& arguments)
    {
        calls.emplace_back(name);
        log.push_back(std::string(name) + "(" + arguments + ")");
    }
    // The elements are written in the flat index order of the matrix, with a comma before each one
    // but the first.
    static std::string Args(const Matrix4x4f& m)
    {
        std::string out;
        for (int i = 0; i < 16; i++)
            out += (i ? "," : "") + Number(m[i]);
        return out;
    }
    static std::string Args(const RectInt& r)
    {
        return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height);
    }
    static std::string Number(float v)
    {
        char text[32];
        // %g gives six significant digits and drops trailing zeros: 1.0 prints as "1", 0.5 as
        // "0.5" and a third as "0.333333". Values that differ only beyond those digits therefore
        // look equal in the log.
        std::snprintf(text, sizeof(text), "%g", double(v));
        return text;
    }
    /// The log entries whose name is one of the given, in order.
    std::vector<std::string> LogOf(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            for (const char* name : names)
                if (entry.compare(0, std::strlen(name) + 1, std::string(name) + "(") == 0)
                    out.push_back(entry);
        return out;
    }
    int Count(const char* name) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == name;
        return n;
    }

    // Buffers are base operations; the recording device gives them memory so scratch
    // buffers can be watched.
    GfxBuffer* CreateVertexBuffer() override
    {
        // Allocated under the same memory label that DeleteBuffer frees with, and registered with
        // the base right away, so creation and deletion mirror each other.
        auto* buffer = ORVEX_NEW(GfxBuffer, kMemGfxDevice)(kGfxBufferTargetVertex);
        this->RegisterBuffer(buffer);
        Record("CreateVertexBuffer");
        return buffer;
    }
    // Adds to updates only and leaves calls and log alone, so buffer traffic does not disturb
    // tests that compare the call order.
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                      bool sourceStaysValid = false) override
    {
        UpdateCall call{buffer, size, {}, mode, modeWord, sourceStaysValid};
        // The words start as zero and stay so when data is null: a 16-byte update without data is
        // stored as four zero words.
        call.words.resize(size / 4);
        if (data)
            std::memcpy(call.words.data(), data, size);
        updates.push_back(call);
        buffer->SetBufferSize(size);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Unregistering takes the pointer, so it has to come before the object is destroyed.
        this->UnregisterBuffer(buffer);
        ORVEX_DELETE(buffer, kMemGfxDevice);
    }

    void Clear(uint32_t flags, const ColorRGBAf& c, float depth, uint32_t stencil) override
    {
        // The order is flags, red, green, blue, alpha, depth, stencil. Flags 7 with opaque black,
        // depth 1 and stencil 0 reads "Clear(7,0,0,0,1,1,0)".
        Record("Clear", std::to_string(flags) + "," + Number(c.r) + "," + Number(c.g) + "," + Number(c.b) + "," +
                            Number(c.a) + "," + Number(depth) + "," + std::to_string(stencil));
    }
    // The four state creators return null, so a caller holds no real state object. The matching
    // setters ignore the pointer they get and only note that they were called.
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { Record("CreateBlendState"); return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { Record("CreateDepthState"); return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { Record("CreateStencilState"); return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { Record("CreateRasterState"); return nullptr; }
    void SetBlendState(const DeviceBlendState*) override { Record("SetBlendState"); }
    void SetRasterState(const DeviceRasterState*) override { Record("SetRasterState"); }
    void SetDepthState(const DeviceDepthState*) override { Record("SetDepthState"); }
    void SetStencilState(const DeviceStencilState*, int) override { Record("SetStencilState"); }
    void SetSRGBWrite(bool) override { Record("SetSRGBWrite"); }
    bool GetSRGBWrite() override { return false; }
    void SetInvertCulling(bool) override { Record("SetInvertCulling"); }
    void SetForceCullMode(CullMode) override { Record("SetForceCullMode"); }
    void SetWireframe(bool) override { Record("SetWireframe"); }
    bool GetWireframe() const override { return false; }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; Record("SetWorldMatrix", Args(m)); }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; Record("SetViewMatrix", Args(m)); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; Record("SetProjectionMatrix", Args(m)); }
    // Multiplied on each request and not stored, so it follows whichever of the two matrices was
    // set last.
    void GetWorldViewMatrix(Matrix4x4f& out) const override { out = view * world; }
    void GetWorldMatrix(Matrix4x4f& out) const override { out = world; }
    void GetViewMatrix(Matrix4x4f& out) const override { out = view; }
    void GetProjectionMatrix(Matrix4x4f& out) const override { out = projection; }
    /// The OpenGL clip space is the device's own.
    void GetDeviceProjectionMatrix(Matrix4x4f& out) const override { out = projection; }
    // The flag is part of the recorded name here, so Count needs "SetOddNegativeScale(true)" in
    // full and finds nothing for the bare name. LogOf does accept the bare name, because the
    // bracket follows it directly.
    void SetOddNegativeScale(bool odd) override { Record(odd ? "SetOddNegativeScale(true)" : "SetOddNegativeScale(false)"); }
    void SetViewport(const RectInt& r) override { viewport = r; Record("SetViewport", Args(r)); }
    RectInt GetViewport() const override { return viewport; }
    void SetScissorRect(const RectInt& r) override
    {
        scissor = r;
        scissorEnabled = true;
        Record("SetScissorRect", Args(r));
    }
    // Only the flag is cleared; GetScissorRect goes on returning the last rectangle that was set.
    void DisableScissor() override { scissorEnabled = false; Record("DisableScissor"); }
    bool IsScissorEnabled() const override { return scissorEnabled; }
    RectInt GetScissorRect() const override { return scissor; }
    void SetTextures(ShaderType, int, const GfxTextureBinding*) override { Record("SetTextures"); }
    void SetTextureParams(TextureID, TextureDimension, const GfxTextureSamplingParams&) override { Record("SetTextureParams"); }
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override { Record("SetShaderPropertiesCopied"); }
    void SetShadersMainThread(const GpuProgramStages&, const ShaderPropertySheet*, const ShaderPropertySheet*) override
    {
        Record("SetShadersMainThread");
    }
    bool IsShaderActive(ShaderType) const override { return false; }
    void DestroySubProgram(void*) override { Record("DestroySubProgram"); }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        // Only the first colour surface is remembered. A setup without colours clears it, so a
        // depth-only target leaves GetActiveRenderTargetCount at 0 while the depth surface is
        // still reported.
        activeColor = setup.colorCount > 0 ? setup.color[0] : nullptr;
        activeDepth = setup.depth;
        Record("SetRenderTargets", std::to_string(setup.colorCount) + "," + std::to_string(setup.mipLevel) + "," +
                                       std::to_string(setup.cubemapFace));
    }
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override { Record("ResolveColorSurface"); }
    void DiscardContents(RenderSurfaceBase*) override { Record("DiscardContents"); }
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override { return index == 0 ? activeColor : nullptr; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return activeDepth; }
    // Reports at most 1, even when the setup named several colour surfaces; the full count is
    // found in the log.
    int GetActiveRenderTargetCount() const override { return activeColor ? 1 : 0; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceBase); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int) override { Record("CreateColorRenderSurfacePlatform"); return platformSucceeds; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int) override { Record("CreateDepthRenderSurfacePlatform"); return platformSucceeds; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { Record("DestroyRenderSurfacePlatform"); }
    void SetRenderSurfaceHint(RenderSurfaceBase*, int, int) override {}
    // The uploads have empty bodies and are not recorded, so neither calls nor log shows them.
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, uint32_t, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, uint32_t, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, uint32_t, uint32_t, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, uint32_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override { Record("DeleteTexture"); }
    bool PresentsAtFrameEnd() const override { return true; }
    void BeginFrame() override
    {
        // The frame flag belongs to the base class, and this override replaces the base operation,
        // so it must set the flag itself; EndFrame clears it again.
        this->SetInsideFrame(true);
        Record("BeginFrame");
    }
    void EndFrame() override
    {
        this->SetInsideFrame(false);
        Record("EndFrame");
    }
    void PresentFramePlatform() override { Record("PresentFramePlatform"); }
    bool IsValidState() override { return true; }
    void FinishRendering() override { Record("FinishRendering"); }
    // Reports failure and leaves the output memory untouched, as ReadbackImage does, so a test
    // cannot get pixels from this device.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageView&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) override {}
    void BeforeDrawCall() override { Record("BeforeDrawCall"); }
    void RecreateDeviceObjects() override { Record("RecreateDeviceObjects"); }
    DynamicVBO* CreateDynamicVBO() override { Record("CreateDynamicVBO"); return nullptr; }

    // Set to false to make both platform surface creators report failure; the attempts are still
    // recorded.
    bool platformSucceeds = true;
};

// The form for tests that need nothing beyond the plain device; a test with another device class
// can put the same recording on top of that one.
typedef RecordingDevice<GfxDevice> RecordingGfxDevice;
