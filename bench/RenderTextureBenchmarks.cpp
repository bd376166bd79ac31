// Render textures on Mesa. BM_ReadPixelsIntoTexture reads the 256² active render texture
// into an ARGB32 Texture2D through Texture2D::ReadPixels and the device's read-back; its
// reference does the same work by hand: the same glReadPixels into a buffer laid out as the
// texture's image (same row pitch, same offset from a 64-byte boundary), then a scalar loop
// that turns each pixel into A,R,G,B. The fixture checks once that the two give the same
// bytes. BM_ReadPixelsIntoTextureRGBA32 reads into an RGBA32 texture's image, where nothing
// is converted, beside a raw glReadPixels into a buffer. BM_ReadPixelsIntoRGB24Texture is
// the read into an RGB24 texture, the format screen captures (save thumbnails) take, beside
// the same raw read; its sum leaves out the alpha bytes the texture does not keep.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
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
    Texture2D* rgbaCopy = nullptr;
    bool referenceAgrees = false;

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
        RenderSurfaceBase* color =
            device->CreateRenderColorSurface(TextureID(), kSide, kSide, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceBase* depth =
            device->CreateRenderDepthSurface(TextureID(), kSide, kSide, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(color, depth);
        target = static_cast<RenderTexture*>(
            Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
        target->Reset();
        target->SetWidth(kSide);
        target->SetHeight(kSide);
        target->SetDepthFormat(0);
        target->AwakeAfterLoad(4);
        copy = static_cast<Texture2D*>(
            Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        copy->InitTexture(kSide, kSide, kTexFormatARGB32, 0, 1, -1);
        rgbCopy = static_cast<Texture2D*>(
            Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        rgbCopy->InitTexture(kSide, kSide, kTexFormatRGB24, 0, 1, -1);
        rgbaCopy = static_cast<Texture2D*>(
            Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        rgbaCopy->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1, -1);
        device->BeginFrame();
        RenderTexture::SetActive(target);
        referenceAgrees = ReferenceAgrees();
        device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
        if (!referenceAgrees)
            std::fprintf(stderr, "BM_ReadPixelsIntoTexture_Reference differs from the texture's image\n");
    }

    // A picture of 16-pixel blocks, each its own colour with four unlike channels, read by both
    // sides; a uniform clear would hide a pixel put in the wrong place.
    bool ReferenceAgrees();
};

/// A buffer of bytes that starts as far past a 64-byte boundary as `like` does.
struct AlignedLike
{
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* bytes = nullptr;

    AlignedLike(const uint8_t* like, size_t size) : storage(new uint8_t[size + 128])
    {
        const uintptr_t start = (uintptr_t(storage.get()) + 63) & ~uintptr_t(63);
        bytes = reinterpret_cast<uint8_t*>(start + uintptr_t(like) % 64);
    }
};

/// The device's read framebuffer set to what its draw framebuffer is, for raw reads; one read
/// through the device first binds the render texture's framebuffer for drawing.
struct RawReadBinding
{
    const GLESEntryPoints& gl;
    GfxDeviceGLES& device;

    RawReadBinding(GfxDeviceGLES& d, Texture2D& readThrough) : gl(d.Api().gl), device(d)
    {
        readThrough.ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0);
        GLint framebuffer = 0;
        gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
    }
    ~RawReadBinding()
    {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, device.Api().GetBoundFramebuffer(kGLESReadFramebuffer));
    }
};

/// The reference's read: RGBA bytes into rows of rowBytes, each pixel then written as
/// A,R,G,B by a plain loop.
void ReadAsARGBByHand(const GLESEntryPoints& gl, uint8_t* image, int rowBytes)
{
    gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, image);
    for (int row = 0; row < kSide; ++row)
    {
        uint8_t* p = image + size_t(row) * size_t(rowBytes);
        for (int i = 0; i < kSide; ++i, p += 4)
        {
            uint32_t rgba;
            std::memcpy(&rgba, p, 4);
            const uint32_t argb = rgba << 8 | rgba >> 24;
            std::memcpy(p, &argb, 4);
        }
    }
}

bool World::ReferenceAgrees()
{
    const GLESEntryPoints& gl = device->Api().gl;
    // The device binds the render texture's framebuffer for drawing at its first read.
    copy->ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0);
    GLint box[4] = {};
    gl.glGetIntegerv(GL_SCISSOR_BOX, box);
    gl.glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < kSide; y += 16)
        for (int x = 0; x < kSide; x += 16)
        {
            gl.glScissor(x, y, 16, 16);
            gl.glClearColor(float(x) / kSide, float(y) / kSide, float(x ^ y) / kSide,
                            float(x + 3) / (kSide + 3));
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glScissor(box[0], box[1], box[2], box[3]);

    copy->ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0);
    const dynamic_array<uint8_t>& measured = copy->GetSharedTextureData()->GetData();
    const int rowBytes = copy->GetSharedTextureData()->GetImage(0, 0).GetRowBytes();
    const size_t size = size_t(rowBytes) * kSide;
    AlignedLike reference(measured.data(), size);
    {
        RawReadBinding binding(*device, *copy);
        ReadAsARGBByHand(gl, reference.bytes, rowBytes);
    }
    return rowBytes == kSide * 4 && std::memcmp(reference.bytes, measured.data(), size) == 0;
}

World& Shared()
{
    static World world;
    return world;
}

double ByteSum(const uint8_t* bytes, size_t count)
{
    return double(std::accumulate(bytes, bytes + count, uint64_t(0)));
}

/// The shared world, or null once the benchmark has been told why it cannot run.
World* Ready(benchmark::State& state)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context"), nullptr;
    if (!w.referenceAgrees)
        return state.SkipWithError("the hand-written ARGB32 read differs from Texture2D::ReadPixels"),
               nullptr;
    return &w;
}

/// Texture2D::ReadPixels of the whole rectangle into the texture, its bytes summed.
void ReadsInto(benchmark::State& state, Texture2D* World::*texture, size_t bytesPerPixel)
{
    World* w = Ready(state);
    if (!w)
        return;
    for (auto _ : state)
        (w->*texture)->ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0);
    const dynamic_array<uint8_t>& bytes = (w->*texture)->GetSharedTextureData()->GetData();
    state.counters["sum"] = ByteSum(bytes.data(), size_t(kSide) * kSide * bytesPerPixel);
}

void BM_ReadPixelsIntoTexture(benchmark::State& state)
{
    ReadsInto(state, &World::copy, 4);
}
// target: <= 1.1x
BENCHMARK(BM_ReadPixelsIntoTexture)->Unit(benchmark::kMicrosecond);

void BM_ReadPixelsIntoTexture_Reference(benchmark::State& state)
{
    World* w = Ready(state);
    if (!w)
        return;
    const dynamic_array<uint8_t>& like = w->copy->GetSharedTextureData()->GetData();
    const int rowBytes = kSide * 4;
    AlignedLike image(like.data(), size_t(rowBytes) * kSide);
    RawReadBinding binding(*w->device, *w->copy);
    for (auto _ : state)
    {
        ReadAsARGBByHand(binding.gl, image.bytes, rowBytes);
        benchmark::DoNotOptimize(image.bytes);
    }
    state.counters["sum"] = ByteSum(image.bytes, size_t(rowBytes) * kSide);
}
// reference: the same glReadPixels into a buffer laid out as the image, then a scalar loop to A,R,G,B
BENCHMARK(BM_ReadPixelsIntoTexture_Reference)->Unit(benchmark::kMicrosecond);

/// Raw reads of the rectangle as RGBA bytes; the sum of every byte, or of the colour bytes.
void RawReads(benchmark::State& state, bool withAlpha)
{
    World* w = Ready(state);
    if (!w)
        return;
    std::vector<uint8_t> buffer(size_t(kSide) * kSide * 4);
    RawReadBinding binding(*w->device, *w->copy);
    for (auto _ : state)
    {
        binding.gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    double sum = ByteSum(buffer.data(), buffer.size());
    if (!withAlpha)
        for (size_t i = 3; i < buffer.size(); i += 4)
            sum -= buffer[i];
    state.counters["sum"] = sum;
}

// Texture2D::ReadPixels takes no RGBA32 texture, so this is the read-back it makes once its
// checks pass, into the image it would take: the device's own work on the bare read path.
void BM_ReadPixelsIntoTextureRGBA32(benchmark::State& state)
{
    World* w = Ready(state);
    if (!w)
        return;
    for (auto _ : state)
    {
        ImageView image;
        w->rgbaCopy->GetWriteImageReference(image, 0, 0);
        w->device->ReadbackImage(image, 0, 0, kSide, kSide, 0, 0);
    }
    const dynamic_array<uint8_t>& bytes = w->rgbaCopy->GetSharedTextureData()->GetData();
    state.counters["sum"] = ByteSum(bytes.data(), size_t(kSide) * kSide * 4);
}
// target: <= 1.1x
BENCHMARK(BM_ReadPixelsIntoTextureRGBA32)->Unit(benchmark::kMicrosecond);

void BM_ReadPixelsIntoTextureRGBA32_Reference(benchmark::State& state)
{
    RawReads(state, true);
}
// reference: raw glReadPixels of the same rectangle
BENCHMARK(BM_ReadPixelsIntoTextureRGBA32_Reference)->Unit(benchmark::kMicrosecond);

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
