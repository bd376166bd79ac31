// OpenGL ES buffers and textures on Mesa. BM_TextureUploadGLES sends level 0 of a 1024x1024
// RGBA32 texture through UploadTextureGLES; the reference sends the same bytes with one raw
// glTexSubImage2D ("memcpy ms" is the time a plain copy of those bytes takes, for scale).
// BM_DynamicVertexBufferWrite writes 64 KiB a frame through a mode-2 vertex buffer; the
// reference maps, copies, flushes and unmaps the same bytes raw. BM_ReadbackImage reads a
// 512x512 RGBA32 render surface into an RGBA32 image of the same width through the surface
// read-back; the reference is the raw glReadPixels of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ResolveGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Measures three transfer paths between memory and GL objects: texture upload, streamed vertex
// writes and surface read-back. All of them run on one ES 3 context that Shared builds on first
// use, with its API layer and a block of source bytes. A benchmark must check that context before
// anything else, since the read-back target is built on the same layer and issues GL calls in its
// constructor. The upload and vertex benchmarks release what they create, while the read-back
// target stays for both read-back runs.
constexpr int kSide = 1024;
// 1024 * 1024 * 4 = 4,194,304 bytes. The vertex benchmarks take their 64 KiB from the start of the
// same block.
constexpr size_t kTextureBytes = size_t(kSide) * kSide * 4;
constexpr size_t kVertexBytes = 64 * 1024;

struct Context
{
    GLContext* context = nullptr;
    ApiLayerGLES api;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kTextureBytes);

    Context()
    {
        // The steps run in order and stop at the first failure. Whichever one fails, context ends
        // up null, which is the one sign of failure the benchmarks test.
        if (!GLInitializeDisplay() || !(context = GLContext::Create(kGLContextAPIGLES3)) || !GLContext::SetCurrent(context))
        {
            context = nullptr;
            return;
        }
        int level = 2;
        api.Init(level);
        api.SetCaching(true);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7);
    }
    // Returns a bare name without storage; the caller sets up the storage and deletes the texture.
    GLuint NewTexture()
    {
        GLuint name = 0;
        api.gl.glGenTextures(1, &name);
        return name;
    }
};

Context& Shared()
{
    static Context context;
    return context;
}

void BM_TextureUploadGLES(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.context)
        return state.SkipWithError("no OpenGL ES context");
    TextureUnitsGLES units;
    const GLuint name = c.NewTexture();
    for (auto _ : state)
    {
        // Nothing before the loop gives this texture storage, whereas the reference allocates its
        // own ahead of the timing. Later iterations upload into the same name again.
        benchmark::DoNotOptimize(UploadTextureGLES(c.api, units, name, 2, kTexFormatRGBA32, c.pixels.data(),
                                                   c.pixels.size(), 0, kSide, kSide, 1, false));
        // Without the wait, an iteration could end while the driver still had the transfer queued.
        c.api.gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes));
    // The name is const, so the delete call gets a copy it can modify.
    GLuint doomed = name;
    c.api.DeleteTexture(doomed);
}

void BM_TextureUploadGLES_Reference(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.context)
        return state.SkipWithError("no OpenGL ES context");
    GLuint name = c.NewTexture();
    const GLESEntryPoints& gl = c.api.gl;
    gl.glBindTexture(GL_TEXTURE_2D, name);
    // One immutable level is allocated here, so the loop times the transfer alone.
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
    for (auto _ : state)
    {
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, c.pixels.data());
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes));
    // The vector zeroes its bytes on construction, so the first touch of the memory happens before
    // the clock starts. DoNotOptimize then keeps the copy from being dropped as unused.
    std::vector<uint8_t> copy(kTextureBytes);
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), c.pixels.data(), kTextureBytes);
    benchmark::DoNotOptimize(copy.data());
    state.counters["memcpy ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The loop bound the texture raw, so it is unbound raw too before the layer deletes the name.
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    c.api.DeleteTexture(name);
}

void BM_DynamicVertexBufferWrite(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.context)
        return state.SkipWithError("no OpenGL ES context");
    if (!GetGraphicsCaps().gles.hasMapBufferRange)
        return state.SkipWithError("no buffer range mapping");
    {
        // The inner scope destroys the buffer before the pool is torn down below it.
        VertexBufferGLES buffer;
        // Sets the size without any contents; every iteration then writes the full range.
        buffer.Update(2, 0, uint32_t(kVertexBytes), nullptr);
        for (auto _ : state)
        {
            void* target = buffer.BeginWrite(0, uint32_t(kVertexBytes));
            std::memcpy(target, c.pixels.data(), kVertexBytes);
            buffer.EndWrite(uint32_t(kVertexBytes));
        }
    }
    DataBufferPoolGLES::Destroy();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes));
}

void BM_DynamicVertexBufferWrite_Reference(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.context)
        return state.SkipWithError("no OpenGL ES context");
    const GLESEntryPoints& gl = c.api.gl;
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(kVertexBytes), nullptr, GL_STREAM_DRAW);
    // Invalidating the range tells the driver that the old bytes are not needed, so it does not
    // have to preserve them. With explicit flushing, written bytes count only once
    // glFlushMappedBufferRange covers them, which is why the loop flushes the whole range before
    // unmapping.
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
    for (auto _ : state)
    {
        void* target = gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kVertexBytes), access);
        std::memcpy(target, c.pixels.data(), kVertexBytes);
        gl.glFlushMappedBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kVertexBytes));
        gl.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes));
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    gl.glDeleteBuffers(1, &name);
}
} // namespace

constexpr int kReadSide = 512;

// A 512x512 colour surface, cleared once to a known colour and then only read. The cache and the
// blit program are declared before ops because ops is constructed from both, and members are built
// in declaration order.
struct ReadbackTarget
{
    FramebufferCacheGLES cache;
    BlitProgramGLES blit;
    SurfaceOpsGLES ops;
    GLESRenderSurface color = {};
    std::vector<uint8_t> image = std::vector<uint8_t>(size_t(kReadSide) * kReadSide * 4);

    explicit ReadbackTarget(ApiLayerGLES& api) : cache(api), ops(api, cache, blit)
    {
        cache.InitBackBuffer(-1, nullptr, nullptr);
        color.textureID = TextureID(7001);
        color.width = color.height = kReadSide;
        color.depth = color.samples = 1;
        color.dim = kTexDim2D;
        color.colorSurface = 1;
        CreateColorSurfaceStorageGLES(api, color, api.GetEnumTables().FormatOf(kTexFormatRGBA32, false));
        FramebufferSetupGLES setup;
        setup.color[0] = &color;
        setup.colorCount = 1;
        // Makes the surface the active framebuffer, so the clear below lands in it. It is left
        // active, and the raw reference later asks the cache for that same framebuffer.
        cache.ActivateSetup(setup);
        // Red 0.2 is stored as 0.2 * 255 = 51, the value both read-back benchmarks look for in the
        // first byte.
        cache.Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
    }
};

ReadbackTarget& SharedReadback()
{
    // Shared finishes construction before this target does, so at exit the target is destroyed
    // first, while the API layer it refers to still exists.
    static ReadbackTarget target(Shared().api);
    return target;
}

void BM_ReadbackImage(benchmark::State& state)
{
    if (!Shared().context)
        return state.SkipWithError("no OpenGL ES context");
    ReadbackTarget& t = SharedReadback();
    // A view over the target's own image with rows of 512 * 4 = 2,048 bytes, so the read-back
    // writes straight into that vector.
    const ImageView view(kReadSide, kReadSide, kReadSide * 4, kTexFormatRGBA32, t.image.data());
    for (auto _ : state)
    {
        t.ops.Readback(view, 0, 0, kReadSide, kReadSide, 0, 0);
        benchmark::DoNotOptimize(t.image.data());
    }
    // Checked after the loop, so it costs no measured time; a mismatch marks the whole run as
    // failed.
    if (t.image[0] != 51)
        state.SkipWithError("the read-back missed the surface");
}

void BM_ReadbackImage_Reference(benchmark::State& state)
{
    if (!Shared().context)
        return state.SkipWithError("no OpenGL ES context");
    ReadbackTarget& t = SharedReadback();
    Shared().api.BindFramebuffer(kGLESReadFramebuffer, t.cache.ActiveFramebuffer());
    for (auto _ : state)
    {
        Shared().api.gl.glReadPixels(0, 0, kReadSide, kReadSide, GL_RGBA, GL_UNSIGNED_BYTE, t.image.data());
        benchmark::DoNotOptimize(t.image.data());
    }
    // glReadPixels returns no status and leaves the image alone on failure, so the GL error is
    // checked along with the pixel.
    if (Shared().api.gl.glGetError() != GL_NO_ERROR || t.image[0] != 51)
        state.SkipWithError("the raw read missed the surface");
}

BENCHMARK(BM_TextureUploadGLES)->Unit(benchmark::kMicrosecond);
// reference: one raw glTexSubImage2D of the same bytes
BENCHMARK(BM_TextureUploadGLES_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicVertexBufferWrite)->Unit(benchmark::kMicrosecond);
// reference: a raw map, copy, flush and unmap of the same bytes
BENCHMARK(BM_DynamicVertexBufferWrite_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadbackImage)->Unit(benchmark::kMicrosecond);
// reference: raw glReadPixels of the same surface
BENCHMARK(BM_ReadbackImage_Reference)->Unit(benchmark::kMicrosecond);
