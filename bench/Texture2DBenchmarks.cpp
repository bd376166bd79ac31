// Texture2D on Mesa. BM_Texture2DUpload is Apply (mips rebuilt, then the upload through the
// device) of a 1024² RGBA32 texture with its whole chain, the device's uploads going through
// the GLES texture functions; the reference builds the same chain with CreateMipMap and sends
// every level with a raw glTexImage2D. BM_GetPixels32 reads level 0 of the same texture as
// 32-bit colours; the reference is a memcpy of its bytes. Each pair reports the same hash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/GL/GLContext.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageOperations.h"
#include "bench/BenchTextureUploadGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
constexpr int kSide = 1024;

uint64_t Mix(const uint8_t* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i += 509)
        h = (h ^ p[i]) * 1099511628211ull;
    return h % 1000003;
}

void Paint(uint8_t* pixels, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        pixels[i] = uint8_t((i * 7) ^ (i >> 12));
}

struct World
{
    GLContext* context = nullptr;
    ApiLayerGLES api;
    GLESTextureUploadDevice* device = nullptr;
    Texture2D* texture = nullptr;

    World()
    {
        RegisterClass_Texture2D();
        Object::BuildDerivationTable();
        InitializeClass_Texture();
        if (!(device = StartBenchTextureUploadDevice(api)))
            return;
        context = BenchContextGLES();
        texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(kSide, kSide, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1, -1);
        Paint(texture->GetSharedTextureData()->GetData().data(), size_t(kSide) * kSide * 4);
    }
};

World& Shared()
{
    static World world;
    return world;
}

void BM_Texture2DUpload(benchmark::State& state)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context");
    for (auto _ : state)
    {
        w.texture->Apply(true, false);
        w.api.gl.glFinish();
    }
    const SharedTextureData& data = *w.texture->GetSharedTextureData();
    state.counters["hash"] = double(Mix(data.GetData().data(), size_t(data.GetImageSize())));
}
BENCHMARK(BM_Texture2DUpload)->Unit(benchmark::kMillisecond);

void BM_Texture2DUpload_Reference(benchmark::State& state)
{
    World& w = Shared();
    if (!w.context)
        return state.SkipWithError("no OpenGL ES context");
    const SharedTextureData& source = *w.texture->GetSharedTextureData();
    std::vector<uint8_t> chain(source.GetData().begin(), source.GetData().end());
    const GLESEntryPoints& gl = w.api.gl;
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    const int levels = CalculateMipMapCount3D(kSide, kSide, 1);
    for (auto _ : state)
    {
        CreateMipMap(chain.data(), kSide, kSide, 1, kTexFormatRGBA32);
        size_t offset = 0;
        for (int level = 0; level < levels; ++level)
        {
            const int side = std::max(kSide >> level, 1);
            gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            chain.data() + offset);
            offset += size_t(side) * side * 4;
        }
        gl.glFinish();
    }
    gl.glDeleteTextures(1, &name);
    state.counters["hash"] = double(Mix(chain.data(), size_t(source.GetImageSize())));
}
// reference: CreateMipMap and one raw glTexImage2D per level
BENCHMARK(BM_Texture2DUpload_Reference)->Unit(benchmark::kMillisecond);

void BM_GetPixels32(benchmark::State& state)
{
    World& w = Shared();
    std::vector<ColorRGBA32> colors(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        w.texture->GetPixels32(0, colors.data(), int(colors.size()));
        benchmark::ClobberMemory();
    }
    state.counters["hash"] = double(Mix(reinterpret_cast<const uint8_t*>(colors.data()), colors.size() * 4));
}
BENCHMARK(BM_GetPixels32)->Unit(benchmark::kMicrosecond);

void BM_GetPixels32_Reference(benchmark::State& state)
{
    World& w = Shared();
    std::vector<ColorRGBA32> colors(size_t(kSide) * kSide);
    const uint8_t* level = w.texture->GetSharedTextureData()->GetData().data();
    for (auto _ : state)
    {
        std::memcpy(colors.data(), level, colors.size() * 4);
        benchmark::ClobberMemory();
    }
    state.counters["hash"] = double(Mix(reinterpret_cast<const uint8_t*>(colors.data()), colors.size() * 4));
}
// reference: a memcpy of the level's bytes
BENCHMARK(BM_GetPixels32_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
