// The OpenGL ES device on Mesa. BM_GLESEmptyFrame runs one empty 640x480 frame: BeginFrame,
// a full clear, EndFrame and PresentFrame, whose present callback reads the display back as
// the shell's present does. The reference makes the same GL calls raw on a framebuffer of
// the same storage: bind, clear, invalidate depth and stencil, glReadPixels. Both report the
// alpha of the first pixel they read.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
constexpr int kWidth = 640, kHeight = 480;

struct Bench
{
    GLContext* context = nullptr;
    GfxDeviceGLES* device = nullptr;
    std::vector<uint8_t> presented = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);

    static inline Bench* s_Running = nullptr; ///< for the shell's callbacks, set before the device starts

    Bench()
    {
        s_Running = this;
        if (!GLInitializeDisplay() || !(context = GLContext::Create(kGLContextAPIGLES3)) ||
            !GLContext::SetCurrent(context))
            return;
        OrvexShellFunctions shell = GetOrvexShellFunctions();
        shell.getEAGLContext = [] { return static_cast<void*>(s_Running->context); };
        shell.getContextGLES = shell.getEAGLContext;
        shell.presentCallback = [](const OrvexFrameStats*) { s_Running->ReadDisplay(); };
        OrvexRegisterShellFunctions(shell);
        InitializeGraphicsCaps();
        device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxLevelES3));
        if (!device)
            return;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        RenderSurfaceBase* color = device->CreateRenderColorSurface(TextureID(), kWidth, kHeight, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), kWidth, kHeight, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(color, depth);
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
    void ReadDisplay()
    {
        ApiLayerGLES& api = device->Api();
        api.BindFramebuffer(kGLESReadFramebuffer, device->Framebuffers().DefaultFramebuffer());
        api.gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, presented.data());
    }
};

void BM_GLESEmptyFrame(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench::Get().device;
    if (!device)
    {
        state.SkipWithError("no GL");
        return;
    }
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
    }
    state.counters["alpha0"] = double(Bench::Get().presented[3]);
}
BENCHMARK(BM_GLESEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_GLESEmptyFrame_Reference(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench::Get().device;
    if (!device)
    {
        state.SkipWithError("no GL");
        return;
    }
    GLESEntryPoints& gl = device->Api().gl;
    GLuint framebuffer = 0, renderbuffers[2] = {};
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glGenRenderbuffers(2, renderbuffers);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const GLenum discard[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepthf(1.0f);
    gl.glClearStencil(0);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, discard);
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    state.counters["alpha0"] = double(pixels[3]);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(2, renderbuffers);
    // The device's cached bindings no longer hold.
    device->InvalidateState();
}
BENCHMARK(BM_GLESEmptyFrame_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
