/*
 * Keeps the main display as two renderbuffers in one process-wide record and presents by reading
 * the colour back into CPU memory. Attaching makes the renderbuffers and hands them to the device,
 * each frame start compares their size with the screen's, and each present refreshes the stored
 * frame and its count. A context must be current before attaching. Contexts made elsewhere are
 * used but never released here.
 */
#include "Runtime/GfxDevice/opengles/ShellForwardingGLES.h"

#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
constexpr uint32_t kDisplayColorFormat = 3; // RGBA8

struct MainDisplay
{
    GLContext* made = nullptr; ///< the context made here when none was current
    // The layer whose context the two renderbuffers belong to; null while there are none.
    ApiLayerGLES* api = nullptr;
    GLESRenderSurface color = {};
    GLESRenderSurface depth = {};
    std::vector<uint8_t> frame;
    int frameWidth = 0, frameHeight = 0;
    // Counts only presents that stored a frame.
    uint64_t presents = 0;
};
MainDisplay g_Display;

// Fills in the record only; the caller adds format and renderbuffer. The backBuffer mark makes
// NeedsResolve ask GL for the sample count instead of using the record's.
GLESRenderSurface DisplaySurface(bool color, int width, int height)
{
    GLESRenderSurface s = {};
    s.width = width;
    s.height = height;
    s.depth = 1;
    s.samples = 1;
    s.dim = kTexDim2D;
    s.colorSurface = color ? 1 : 0;
    s.backBuffer = 1;
    return s;
}

void ReleaseDisplay(ApiLayerGLES& api)
{
    // Renderbuffer names mean something only in the context that made them, so they are deleted
    // only through that layer.
    if (g_Display.api == &api)
    {
        DeleteRenderbufferGLES(api, g_Display.color.renderbuffer);
        DeleteRenderbufferGLES(api, g_Display.depth.renderbuffer);
    }
    g_Display.api = nullptr;
    g_Display.color = g_Display.depth = GLESRenderSurface();
}
} // namespace

// A context that is already current wins and nothing is made. Otherwise one context is made and
// kept for later calls; if creation failed, the next call tries again.
bool ForwardInitMainGLESContext(int renderingAPI)
{
    if (GLContext::GetCurrent())
        return true;
    if (!GLInitializeDisplay())
        return false;
    if (!g_Display.made)
        g_Display.made = GLContext::Create(renderingAPI);
    return g_Display.made && GLContext::SetCurrent(g_Display.made);
}

// Each side falls back by itself: a screen 1280 wide with a height of 0 gives 1280 x 480.
void GetMainDisplaySizeGLES(int& width, int& height)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    width = screen && screen->GetWidth() > 0 ? screen->GetWidth() : 640;
    height = screen && screen->GetHeight() > 0 ? screen->GetHeight() : 480;
}

void ForwardAttachMainDisplayGLES(GfxDeviceGLES& device)
{
    ApiLayerGLES& api = device.Api();
    int width = 0, height = 0;
    GetMainDisplaySizeGLES(width, height);
    // New storage is needed for the first attach, for a different layer and for a changed size. In
    // every other case the existing surfaces are simply handed over again.
    const bool fresh = g_Display.api != &api || g_Display.color.width != width || g_Display.color.height != height;
    if (fresh)
    {
        if (g_Display.api == &api)
        {
            // A new size: the old storage goes with every framebuffer made of it.
            device.Framebuffers().DestroySurface(&g_Display.color, nullptr);
            device.Framebuffers().DestroySurface(&g_Display.depth, nullptr);
        }
        g_Display.api = &api;
        g_Display.color = DisplaySurface(true, width, height);
        g_Display.color.format = kDisplayColorFormat;
        g_Display.color.renderbuffer = CreateRenderbufferGLES(api, 1, kDisplayColorFormat, width, height);
        g_Display.depth = DisplaySurface(false, width, height);
        g_Display.depth.format = api.GetEnumTables().depthFormats[2];
        g_Display.depth.renderbuffer = CreateRenderbufferGLES(api, 1, g_Display.depth.format, width, height);
    }
    // The device receives pointers into the global record, so a new size changes the surfaces
    // behind the same addresses.
    device.SetBackBufferColorDepthSurface(&g_Display.color, &g_Display.depth);
    if (fresh)
    {
        // A new drawable shows opaque black until something draws into it.
        const GLuint previous = api.GetBoundFramebuffer(kGLESDrawFramebuffer);
        // The clear goes to the default framebuffer, so it waits until the device has its new
        // surfaces; the earlier draw binding then returns.
        api.BindFramebuffer(kGLESDrawFramebuffer, device.Framebuffers().DefaultFramebuffer());
        api.Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        api.BindFramebuffer(kGLESDrawFramebuffer, previous);
    }
}

// Acts only for the device whose layer owns the display, so a frame begun before the first attach
// makes nothing.
void ForwardBeginFrameGLES(GfxDeviceGLES& device)
{
    int width = 0, height = 0;
    GetMainDisplaySizeGLES(width, height);
    if (g_Display.api == &device.Api() && (g_Display.color.width != width || g_Display.color.height != height))
        ForwardAttachMainDisplayGLES(device);
}

// Takes its size from the cache's back buffer. If that is empty, the previous frame and the count
// stay as they are.
void ForwardPresentFrameGLES(GfxDeviceGLES& device)
{
    ApiLayerGLES& api = device.Api();
    FramebufferCacheGLES& cache = device.Framebuffers();
    const GLESRenderSurface* color = cache.BackBufferColor();
    const int width = color->width, height = color->height;
    if (width <= 0 || height <= 0)
        return;
    // Four bytes a pixel: 640 x 480 takes 1,228,800 bytes. An unchanged size reuses the memory.
    g_Display.frame.resize(size_t(width) * size_t(height) * 4);
    const GLuint previousRead = api.GetBoundFramebuffer(kGLESReadFramebuffer);
    api.BindFramebuffer(kGLESReadFramebuffer, cache.DefaultFramebuffer());
    api.gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, g_Display.frame.data());
    api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
    g_Display.frameWidth = width;
    g_Display.frameHeight = height;
    ++g_Display.presents;
    DumpPresentedFrame(g_Display.frame.data(), width, height);
}

// Does nothing unless a context was made here, so a context owned by the host stays current.
// Release follows the same rule.
void ForwardAcquireGLESContext()
{
    if (g_Display.made && GLContext::GetCurrent() != g_Display.made)
        GLContext::SetCurrent(g_Display.made);
}

void ForwardReleaseGLESContext()
{
    if (g_Display.made && GLContext::GetCurrent() == g_Display.made)
        GLContext::SetCurrent(nullptr);
}

// Always reports a usable context and never asks for device objects to be made anew.
bool ForwardCheckGLESContextState(bool& recreate)
{
    recreate = false;
    return true;
}

bool ForwardIsGLESContextValid() { return true; }

// Needs the layer's context current, as both steps delete GL objects. The stored frame and the
// present count survive.
void ForwardDestroyGLESDisplay(ApiLayerGLES& api)
{
    DestroyGLESBlitProgram(api);
    ReleaseDisplay(api);
}

// Returns the live buffer, not a copy: the next present overwrites it and may move it, so callers
// that keep a frame must copy it.
const std::vector<uint8_t>& GetPresentedFrameGLES(int& width, int& height)
{
    width = g_Display.frameWidth;
    height = g_Display.frameHeight;
    return g_Display.frame;
}

uint64_t GetPresentCountGLES() { return g_Display.presents; }
