// The OpenGL ES device on Mesa. BM_GLESEmptyFrame runs one empty 640x480 frame: BeginFrame,
// a full clear, EndFrame and PresentFrame, whose display read-back copies the frame out. The
// reference makes the same GL calls raw on a framebuffer of the same storage: bind, clear,
// invalidate depth and stencil, glReadPixels. Both report the first pixel they read.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellForwardingGLES.h"

namespace
{
GfxDeviceGLES* Device()
{
    static GfxDeviceGLES* device = [] {
        InitializeGraphicsCaps();
        auto* made = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxLevelES3));
        if (made)
        {
            SetGfxDevice(made);
            SetRealGfxDevice(made);
        }
        return made;
    }();
    return device;
}

void BM_GLESEmptyFrame(benchmark::State& state)
{
    GfxDeviceGLES* device = Device();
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
    int width = 0, height = 0;
    const std::vector<uint8_t>& frame = GetPresentedFrameGLES(width, height);
    state.counters["pixel0"] = frame.empty() ? -1.0 : double(frame[3]);
}
BENCHMARK(BM_GLESEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_GLESEmptyFrame_Reference(benchmark::State& state)
{
    GfxDeviceGLES* device = Device();
    if (!device)
    {
        state.SkipWithError("no GL");
        return;
    }
    GLESEntryPoints& gl = device->Api().gl;
    int width = 0, height = 0;
    GetMainDisplaySizeGLES(width, height);
    GLuint framebuffer = 0, renderbuffers[2] = {};
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glGenRenderbuffers(2, renderbuffers);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const GLenum discard[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepthf(1.0f);
    gl.glClearStencil(0);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, discard);
        gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    state.counters["pixel0"] = double(pixels[3]);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(2, renderbuffers);
    // The device's cached bindings no longer hold.
    device->InvalidateState();
}
BENCHMARK(BM_GLESEmptyFrame_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
