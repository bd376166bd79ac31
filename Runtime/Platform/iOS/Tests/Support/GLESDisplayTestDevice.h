#pragma once
// What the display-surface tests stand on until the OpenGL ES device exists: an API layer
// (on Mesa's shared context or on FakeGL), one context record with its framebuffer cache
// published as the device's, and a device that keeps GLES-sized surface records, binds
// render targets through that cache and reads screenshots from the bound read framebuffer.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Testing/ConsoleCapture.h"

class GLESDisplayTestDevice : public GfxDeviceNull
{
public:
    GLESDisplayTestDevice(ApiLayerGLES& api, FramebufferCacheGLES& cache) : m_Api(api), m_Cache(cache)
    {
        SetRenderer(kGfxRendererOpenGLES3x);
    }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(GLESRenderSurface); }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        GfxDeviceNull::SetRenderTargets(setup);
        FramebufferSetupGLES gles;
        for (int i = 0; i < setup.colorCount && i < 8; ++i)
            gles.color[i] = static_cast<GLESRenderSurface*>(setup.color[i]);
        gles.colorCount = uint32_t(setup.colorCount);
        gles.depth = static_cast<GLESRenderSurface*>(setup.depth);
        m_Cache.ActivateSetup(gles);
        ++renderTargetSetups;
    }
    void DeleteTexture(TextureID texture) override
    {
        ForgetTextureRecordGLES(texture);
        ++deletedTextures;
    }
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        if (refuseScreenshots)
            return false;
        m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
        ++screenshots;
        return true;
    }
    void SetSRGBWrite(bool enable) override { srgbWrites.push_back(enable); }

    int renderTargetSetups = 0;
    int deletedTextures = 0;
    int screenshots = 0;
    bool refuseScreenshots = false;
    std::vector<bool> srgbWrites;

private:
    ApiLayerGLES& m_Api;
    FramebufferCacheGLES& m_Cache;
};

/// The layer initialised at a level, the context record with its cache, the device as the
/// real one and the shell's API answer; everything undone at the end.
class GLESDisplayTestBed
{
public:
    GLESDisplayTestBed(int level, int shellAPI, const GLESProcSource* fake = nullptr)
    {
        InitializeGraphicsCaps();
        if (fake)
            api.SetProcSource(*fake);
        {
            ConsoleCapture quiet;
            int l = level;
            api.Init(l);
        }
        contexts.MakeContextCurrent(api, &contexts);
        cache = std::make_unique<FramebufferCacheGLES>(api);
        cache->InitBackBuffer(-1, nullptr, nullptr);
        contexts.Current()->framebufferCache = cache.get();
        PublishContextCacheGLES(&contexts);
        device = NewGfxDevice<GLESDisplayTestDevice>(api, *cache);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        s_ShellAPI = shellAPI;
        OrvexShellFunctions shell = GetOrvexShellFunctions();
        m_SavedShell = shell;
        shell.selectedRenderingAPI = [] { return s_ShellAPI; };
        OrvexRegisterShellFunctions(shell);
    }
    ~GLESDisplayTestBed()
    {
        OrvexRegisterShellFunctions(m_SavedShell);
        DestroyGLESBlitProgram(api);
        PublishContextCacheGLES(nullptr);
        DestroyRealGfxDevice();
        contexts.Current()->framebufferCache = nullptr;
        cache.reset();
        contexts.Destroy(api);
        PublishDeviceStateGLES(nullptr);
        InitializeGraphicsCaps();
    }

    ApiLayerGLES api;
    ContextCacheGLES contexts;
    std::unique_ptr<FramebufferCacheGLES> cache;
    GLESDisplayTestDevice* device = nullptr;

private:
    static inline int s_ShellAPI = 3;
    OrvexShellFunctions m_SavedShell;
};
