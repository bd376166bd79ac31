// Render textures on Mesa. BM_ReadPixelsIntoTexture reads the 256² active render texture
// into an ARGB32 Texture2D through Texture2D::ReadPixels and the device's read-back; the
// reference is a raw glReadPixels of the same rectangle into a buffer. Both report the sum
// of the bytes read, which the channel order does not change. BM_ReadPixelsIntoRGB24Texture
// is the same read into an RGB24 texture, the format screen captures (save thumbnails) take,
// beside the same raw read; its sum leaves out the alpha bytes the texture does not keep.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
constexpr int kSide = 256;

struct World
{
    GLContext* context = nullptr;
    TestShellGLES* shell = nullptr;
    GfxDeviceGLES* device = nullptr;
    RenderTexture* target = nullptr;
    Texture2D* copy = nullptr;
    Texture2D* rgbCopy = nullptr;

    World()
    {
        RegisterClass_RenderTexture();
        RegisterClass_Texture2D();
        Object::BuildDerivationTable();
        InitializeClass_Texture();
        InitializeClass_RenderTexture();
        if (!GLInitializeDisplay() || !(context = GLContext::Create(kGLContextAPIGLES3)) ||
            !GLContext::SetCurrent(context))
        {
            context = nullptr;
            return;
        }
        shell = new TestShellGLES(context);
        device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(2));
        if (!device)
        {
            context = nullptr;
            return;
        }
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        RenderSurfaceBase* color = device->CreateRenderColorSurface(TextureID(), kSide, kSide, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), kSide, kSide, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(color, depth);
        target = static_cast<RenderTexture*>(
            Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
        target->Reset();
        target->SetWidth(kSide);
        target->SetHeight(kSide);
        target->SetDepthFormat(0);
        target->AwakeAfterLoad(4);
        copy = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        copy->InitTexture(kSide, kSide, kTexFormatARGB32, 0, 1, -1);
        rgbCopy = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        rgbCopy->InitTexture(kSide, kSide, kTexFormatRGB24, 0, 1, -1);
        device->BeginFrame();
        RenderTexture::SetActive(target);
        device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    }
};

World& Shared()
{
    static World world;
    return world;
}

double ByteSum(const uint8_t* bytes, size_t count)
{
    return double(std::accumulate(bytes, bytes + count, uint64_t(0)));
}

/// Texture2D::ReadPixels of the whole rectangle into the texture, its bytes summed.
void ReadsInto(benchmark::State& state, Texture2D* World::*texture, size_t bytesPerPixel)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context");
    for (auto _ : state)
        (w.*texture)->ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0);
    const dynamic_array<uint8_t>& bytes = (w.*texture)->GetSharedTextureData()->GetData();
    state.counters["sum"] = ByteSum(bytes.data(), size_t(kSide) * kSide * bytesPerPixel);
}

void BM_ReadPixelsIntoTexture(benchmark::State& state)
{
    ReadsInto(state, &World::copy, 4);
}
BENCHMARK(BM_ReadPixelsIntoTexture)->Unit(benchmark::kMicrosecond);

/// Raw reads of the rectangle as RGBA bytes; the sum of every byte, or of the colour bytes.
void RawReads(benchmark::State& state, bool withAlpha)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context");
    // One read through the device binds the render texture's framebuffer for drawing; the
    // raw reads take it as their read framebuffer.
    w.copy->ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0);
    std::vector<uint8_t> buffer(size_t(kSide) * kSide * 4);
    const GLESEntryPoints& gl = w.device->Api().gl;
    GLint framebuffer = 0;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
    for (auto _ : state)
    {
        gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    double sum = ByteSum(buffer.data(), buffer.size());
    if (!withAlpha)
        for (size_t i = 3; i < buffer.size(); i += 4)
            sum -= buffer[i];
    state.counters["sum"] = sum;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, w.device->Api().GetBoundFramebuffer(kGLESReadFramebuffer));
}

void BM_ReadPixelsIntoTexture_Reference(benchmark::State& state)
{
    RawReads(state, true);
}
// reference: raw glReadPixels of the same rectangle
BENCHMARK(BM_ReadPixelsIntoTexture_Reference)->Unit(benchmark::kMicrosecond);

void BM_ReadPixelsIntoRGB24Texture(benchmark::State& state)
{
    ReadsInto(state, &World::rgbCopy, 3);
}
BENCHMARK(BM_ReadPixelsIntoRGB24Texture)->Unit(benchmark::kMicrosecond);

void BM_ReadPixelsIntoRGB24Texture_Reference(benchmark::State& state)
{
    RawReads(state, false);
}
// reference: raw glReadPixels of the same rectangle
BENCHMARK(BM_ReadPixelsIntoRGB24Texture_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
