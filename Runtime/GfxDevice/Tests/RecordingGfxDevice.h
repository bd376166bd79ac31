#pragma once
// A device that gives only the operations without a base body and records each call by
// name, so the base behaviour can be watched from outside.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

template <typename Base>
class RecordingDevice : public Base
{
public:
    std::vector<std::string> calls;
    struct UpdateCall
    {
        GfxBuffer* buffer;
        uint32_t size;
        std::vector<int32_t> words;
    };
    std::vector<UpdateCall> updates;
    RenderSurfaceBase* activeColor = nullptr;

    ~RecordingDevice() override { this->DestroyImmediateAndScratchBuffers(); }

    void Record(const char* name) { calls.emplace_back(name); }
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
        auto* buffer = ORVEX_NEW(GfxBuffer, kMemGfxDevice)(kGfxBufferTargetVertex);
        this->RegisterBuffer(buffer);
        Record("CreateVertexBuffer");
        return buffer;
    }
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data) override
    {
        UpdateCall call{buffer, size, {}};
        call.words.resize(size / 4);
        if (data)
            std::memcpy(call.words.data(), data, size);
        updates.push_back(call);
        buffer->SetBufferSize(size);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        this->UnregisterBuffer(buffer);
        ORVEX_DELETE(buffer, kMemGfxDevice);
    }

    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override { Record("Clear"); }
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
    void SetWorldMatrix(const Matrix4x4f&) override { Record("SetWorldMatrix"); }
    void SetViewMatrix(const Matrix4x4f&) override { Record("SetViewMatrix"); }
    void SetProjectionMatrix(const Matrix4x4f&) override { Record("SetProjectionMatrix"); }
    void GetWorldViewMatrix(Matrix4x4f&) const override {}
    void GetWorldMatrix(Matrix4x4f&) const override {}
    void GetViewMatrix(Matrix4x4f&) const override {}
    void GetProjectionMatrix(Matrix4x4f&) const override {}
    void GetDeviceProjectionMatrix(Matrix4x4f&) const override {}
    void SetOddNegativeScale(bool odd) override { Record(odd ? "SetOddNegativeScale(true)" : "SetOddNegativeScale(false)"); }
    void SetViewport(const RectInt&) override { Record("SetViewport"); }
    RectInt GetViewport() const override { return RectInt(); }
    void SetScissorRect(const RectInt&) override { Record("SetScissorRect"); }
    void DisableScissor() override { Record("DisableScissor"); }
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt(); }
    void SetTextures(ShaderType, int, const GfxTextureBinding*) override { Record("SetTextures"); }
    void SetTextureParams(TextureID, TextureDimension, const GfxTextureSamplingParams&) override { Record("SetTextureParams"); }
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override { Record("SetShaderPropertiesCopied"); }
    void SetShadersMainThread(const GpuProgramStages&, const ShaderPropertySheet*, const ShaderPropertySheet*) override
    {
        Record("SetShadersMainThread");
    }
    bool IsShaderActive(ShaderType) const override { return false; }
    void DestroySubProgram(void*) override { Record("DestroySubProgram"); }
    void SetRenderTargets(const GfxRenderTargetSetup&) override { Record("SetRenderTargets"); }
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override { Record("ResolveColorSurface"); }
    void DiscardContents(RenderSurfaceBase*) override { Record("DiscardContents"); }
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override { return index == 0 ? activeColor : nullptr; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return nullptr; }
    int GetActiveRenderTargetCount() const override { return activeColor ? 1 : 0; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceBase); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int) override { Record("CreateColorRenderSurfacePlatform"); return platformSucceeds; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int) override { Record("CreateDepthRenderSurfacePlatform"); return platformSucceeds; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { Record("DestroyRenderSurfacePlatform"); }
    void SetRenderSurfaceHint(RenderSurfaceBase*, int, int) override {}
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, uint32_t, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, uint32_t, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, uint32_t, uint32_t, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, uint32_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override { Record("DeleteTexture"); }
    bool PresentsAtFrameEnd() const override { return true; }
    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override { Record("EndFrame"); }
    void PresentFramePlatform() override { Record("PresentFramePlatform"); }
    bool IsValidState() override { return true; }
    void FinishRendering() override { Record("FinishRendering"); }
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageView&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) override {}
    void BeforeDrawCall() override { Record("BeforeDrawCall"); }
    void RecreateDeviceObjects() override { Record("RecreateDeviceObjects"); }
    DynamicVBO* CreateDynamicVBO() override { Record("CreateDynamicVBO"); return nullptr; }

    bool platformSucceeds = true;
};

typedef RecordingDevice<GfxDevice> RecordingGfxDevice;
