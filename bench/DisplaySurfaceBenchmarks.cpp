// The OpenGL ES display surface's present on Mesa. BM_PresentFrame prepares and presents a
// 640x480 display surface at screen size (resolve step, discards, and the present's read-back
// into the layer's frame); the reference is the raw glReadPixels of the same framebuffer into
// a buffer of the same size. Both print the first pixel read, which must be the clear colour.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Classes/Orvex/GlesHelper.h"
#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

namespace
{
constexpr int kWidth = 640, kHeight = 480;

/// Keeps render surfaces of the OpenGL ES size; nothing else of a device is needed here.
class SurfaceRecordDevice : public GfxDeviceNull
{
public:
    SurfaceRecordDevice() { SetRenderer(kGfxRendererOpenGLES3x); }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(GLESRenderSurface); }
};

struct Display
{
    GLContext* context = nullptr;
    ApiLayerGLES api;
    ContextCacheGLES contexts;
    std::unique_ptr<FramebufferCacheGLES> cache;
    GLLayer layer{kWidth, kHeight};
    OrvexDisplaySurfaceGLES surface = {};
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);

    Display()
    {
        if (!GLInitializeDisplay() || !(context = GLContext::Create(kGLContextAPIGLES3)) || !GLContext::SetCurrent(context))
        {
            context = nullptr;
            return;
        }
        InitializeGraphicsCaps();
        int level = 2;
        api.Init(level);
        api.SetCaching(true);
        contexts.MakeContextCurrent(api, &contexts);
        cache = std::make_unique<FramebufferCacheGLES>(api);
        cache->InitBackBuffer(-1, nullptr, nullptr);
        contexts.Current()->framebufferCache = cache.get();
        PublishContextCacheGLES(&contexts);
        GfxDevice* device = NewGfxDevice<SurfaceRecordDevice>();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        GetSurfaceSupportFlags() = {1, 1, 1};

        surface.layer = &layer;
        surface.context = context;
        surface.api = 3;
        surface.systemWidth = surface.renderWidth = kWidth;
        surface.systemHeight = surface.renderHeight = kHeight;
        SetupSystemSurfaceGLES(&surface);
        SetupTargetSurfaceGLES(&surface);
        SetupDepthBufferGLES(&surface);
        WrapEngineBuffersGLES(&surface);
        api.BindFramebuffer(kGLESDrawFramebuffer, surface.systemFramebuffer);
        api.gl.glViewport(0, 0, kWidth, kHeight);
        api.Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    }
};

Display& Shared()
{
    static Display display;
    return display;
}

void BM_PresentFrame(benchmark::State& state)
{
    Display& d = Shared();
    if (!d.context)
        return state.SkipWithError("no OpenGL ES context");
    for (auto _ : state)
    {
        PreparePresentGLES(&d.surface);
        PresentSurfaceGLES(&d.surface);
        benchmark::DoNotOptimize(d.layer.GetPresentedFrame().data());
    }
    state.counters["first red"] = d.layer.GetPresentedFrame().empty() ? -1 : d.layer.GetPresentedFrame()[0];
}

void BM_PresentFrame_Reference(benchmark::State& state)
{
    Display& d = Shared();
    if (!d.context)
        return state.SkipWithError("no OpenGL ES context");
    d.api.BindFramebuffer(kGLESReadFramebuffer, d.surface.systemFramebuffer);
    d.api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        d.api.gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
        benchmark::DoNotOptimize(d.pixels.data());
    }
    state.counters["first red"] = d.pixels[0];
}

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);
// reference: raw glReadPixels of the same framebuffer
BENCHMARK(BM_PresentFrame_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
