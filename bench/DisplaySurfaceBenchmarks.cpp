// The OpenGL ES display surface's present on Mesa. BM_PresentFrame prepares and presents a
// 640x480 display surface at screen size (resolve step, discards, and the present's read-back
// into the layer's frame); the reference is the raw glReadPixels of the same framebuffer into
// a buffer of the same size. Both print the first pixel read, which must be the clear colour.
// BM_CacheTextureFromPixelBuffer makes an OpenGL ES texture of a 1280x720 BGRA pixel buffer
// through the CoreVideo cache, binds it, releases it and flushes the cache; the reference makes,
// fills from the same bytes and deletes a texture with the GL calls alone. Both print the texel
// read back from the last texture, which must be the buffer's first pixel.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Platform/Host/HostCoreVideo.h"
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

constexpr int kVideoWidth = 1280, kVideoHeight = 720;
constexpr GLenum kBGRA = 0x80E1; // GL_BGRA_EXT

/// A BGRA pixel buffer with a first pixel of (B 10, G 20, R 30, A 255), and a cache over the
/// display's GL.
struct VideoFrame
{
    void* cache = nullptr;
    HostPixelBuffer* buffer = nullptr;
    GLuint readFramebuffer = 0;

    explicit VideoFrame(Display& d)
    {
        HostGLTextureFunctions gl;
        gl.genTextures = d.api.gl.glGenTextures;
        gl.bindTexture = d.api.gl.glBindTexture;
        gl.texImage2D = d.api.gl.glTexImage2D;
        gl.deleteTextures = d.api.gl.glDeleteTextures;
        gl.getIntegerv = d.api.gl.glGetIntegerv;
        HostGLESTextureCache* c = nullptr;
        HostCVOpenGLESTextureCacheCreate(d.context, gl, &c);
        cache = static_cast<HostCVObject*>(c);
        buffer = static_cast<HostPixelBuffer*>(static_cast<HostCVObject*>(CreatePixelBufferForCache(kVideoWidth, kVideoHeight)));
        buffer->Lock();
        auto* bytes = static_cast<uint8_t*>(buffer->BaseAddress());
        for (size_t i = 0; i < size_t(kVideoWidth) * kVideoHeight * 4; ++i)
            bytes[i] = uint8_t(i % 4 == 3 ? 255 : 10 * (i % 4 + 1) + i / 4 % 7);
        buffer->Unlock();
        d.api.gl.glGenFramebuffers(1, &readFramebuffer);
    }
};

const VideoFrame& SharedFrame(Display& d)
{
    static VideoFrame frame(d);
    return frame;
}

/// The first texel of the texture, read through a framebuffer of its own ("r,g,b,a").
std::string FirstTexel(Display& d, GLuint framebuffer, GLuint texture)
{
    d.api.BindFramebuffer(kGLESReadFramebuffer, framebuffer);
    d.api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    uint8_t p[4] = {};
    d.api.gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

void BM_CacheTextureFromPixelBuffer(benchmark::State& state)
{
    Display& d = Shared();
    if (!d.context)
        return state.SkipWithError("no OpenGL ES context");
    const VideoFrame& frame = SharedFrame(d);
    std::string texel;
    for (auto _ : state)
    {
        void* texture = CreateTextureFromPixelBuffer(frame.cache, frame.buffer, kVideoWidth, kVideoHeight);
        const GLuint name = GetGLTextureFromCVTextureCache(texture);
        d.api.gl.glBindTexture(GL_TEXTURE_2D, name);
        if (texel.empty())
            texel = FirstTexel(d, frame.readFramebuffer, name);
        d.api.gl.glBindTexture(GL_TEXTURE_2D, 0);
        ReleaseCVObject(texture);
        FlushVideoTextureCache(frame.cache);
    }
    state.SetLabel(texel);
}

void BM_CacheTextureFromPixelBuffer_Reference(benchmark::State& state)
{
    Display& d = Shared();
    if (!d.context)
        return state.SkipWithError("no OpenGL ES context");
    const VideoFrame& frame = SharedFrame(d);
    std::string texel;
    for (auto _ : state)
    {
        GLuint name = 0;
        d.api.gl.glGenTextures(1, &name);
        d.api.gl.glBindTexture(GL_TEXTURE_2D, name);
        d.api.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kVideoWidth, kVideoHeight, 0, kBGRA, GL_UNSIGNED_BYTE,
                              frame.buffer->Memory()->Contents());
        if (texel.empty())
            texel = FirstTexel(d, frame.readFramebuffer, name);
        d.api.gl.glBindTexture(GL_TEXTURE_2D, 0);
        d.api.gl.glDeleteTextures(1, &name);
    }
    state.SetLabel(texel);
}

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);
// reference: raw glReadPixels of the same framebuffer
BENCHMARK(BM_PresentFrame_Reference)->Unit(benchmark::kMicrosecond);
// target: <= 1.15x
BENCHMARK(BM_CacheTextureFromPixelBuffer)->Unit(benchmark::kMicrosecond);
// reference: glGenTextures, glTexImage2D of the same bytes with GL_BGRA_EXT, glDeleteTextures
BENCHMARK(BM_CacheTextureFromPixelBuffer_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
