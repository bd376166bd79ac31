// Resolve, copy and read-back on Mesa's OpenGL ES 3: a cleared 4-sample surface copied whole
// into a texture, a half-float texture copied through the blit program, and read-backs that
// convert through a temporary buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/ResolveGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Clears, copies and reads back real surfaces on a Mesa context and compares the resulting bytes.
// SetUp builds the API layer, the framebuffer cache and, on top of both, the surface operations. A
// test takes surfaces from Surface, makes one current with Target, clears it and then calls ops,
// which works on the current target and takes no source argument, so Target has to come first.
// Pixels reads a surface back for ExpectAll.
class ResolveGLESMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        InitializeGraphicsCaps();
        // Lives until SetUp returns, so it spans the API start-up and everything built after it.
        ConsoleCapture quiet;
        int level = kGfxLevelES3;
        api.Init(level);
        contexts.MakeContextCurrent(api, &contexts);
        cache = std::make_unique<FramebufferCacheGLES>(api);
        cache->InitBackBuffer(-1, nullptr, nullptr);
        ops = std::make_unique<SurfaceOpsGLES>(api, *cache, blit);
    }
    void TearDown() override
    {
        // Surfaces go first, while the cache, the API layer and the context state they were made
        // with still exist. Slots without a texture or renderbuffer are skipped.
        for (GLESRenderSurface& s : surfaces)
            if (s.textureID.IsValid() || s.renderbuffer)
                cache->DestroySurface(&s, nullptr);
        blit.Destroy(api);
        contexts.Destroy(api);
        PublishDeviceStateGLES(nullptr);
        InitializeGraphicsCaps();
    }
    GLESRenderSurface* Surface(int id, uint32_t format, int samples, int width = 64, int height = 64)
    {
        // Slots come from a fixed array, so returned pointers stay valid for the whole test, but
        // one test can take at most four surfaces.
        GLESRenderSurface& s = surfaces[count++];
        s = GLESRenderSurface();
        s.textureID = TextureID(id);
        s.width = width;
        s.height = height;
        s.depth = 1;
        s.samples = samples;
        s.dim = kTexDim2D;
        s.colorSurface = 1;
        // Storage is created last because it depends on the size, samples and texture ID set
        // above; ID 0 with 4 samples yields a renderbuffer.
        CreateColorSurfaceStorageGLES(api, s, format);
        return &s;
    }
    void Target(GLESRenderSurface* color)
    {
        FramebufferSetupGLES setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        cache->ActivateSetup(setup);
        // Pending load actions run now, so they cannot land on top of what the test draws next.
        cache->ApplyLoadActions();
    }
    std::vector<uint8_t> Pixels(GLESRenderSurface* surface)
    {
        api.BindFramebuffer(kGLESReadFramebuffer, cache->FramebufferForSurface(surface));
        // Four bytes per pixel keep each row a multiple of four, so GL's default pack alignment
        // adds no padding between rows.
        std::vector<uint8_t> pixels(size_t(surface->width * surface->height) * 4);
        api.gl.glReadPixels(0, 0, surface->width, surface->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    CapsGLES& Caps() { return GetGraphicsCaps().gles; }
    uint32_t Format(TextureFormat f) const { return api.GetEnumTables().FormatOf(f, false); }

    // Members are destroyed in reverse order, so ops and cache go before the API layer and blit
    // program they were built from.
    ApiLayerGLES api;
    ContextCacheGLES contexts;
    BlitProgramGLES blit;
    std::unique_ptr<FramebufferCacheGLES> cache;
    std::unique_ptr<SurfaceOpsGLES> ops;
    GLESRenderSurface surfaces[4];
    int count = 0;
};

void ExpectAll(const std::vector<uint8_t>& pixels, std::vector<uint8_t> rgba)
{
    // Stops at the first wrong pixel and prints its index; the assertion leaves only this helper,
    // and the calling test goes on.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + long(i), pixels.begin() + long(i) + 4), rgba) << i / 4;
}

TEST_F(ResolveGLESMesaTest, MultisampledSurfaceCopiedWholeResolvesIntoTheTexture)
{
    ASSERT_GT(Caps().maxSamples, 1);
    GLESRenderSurface* msaa = Surface(0, Format(kTexFormatRGBA32), 4);
    GLESRenderSurface* destination = Surface(9001, Format(kTexFormatRGBA32), 1);
    ASSERT_NE(msaa->renderbuffer, 0u);
    ASSERT_TRUE(ops->NeedsResolve(msaa, destination));
    Target(msaa);
    cache->Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    ops->CopyToTexture(destination, 0, 0, 64, 64);
    // The clear colour times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153 and 1.0 gives 255.
    ExpectAll(Pixels(destination), {51, 102, 153, 255});
}

TEST_F(ResolveGLESMesaTest, HalfFloatTextureIntoRGBA8DrawsWithTheBlitProgram)
{
    GLESRenderSurface* rg16f = Surface(9002, Format(kTexFormatRGHalf), 1);
    GLESRenderSurface* destination = Surface(9003, Format(kTexFormatRGBA32), 1);
    Target(rg16f);
    cache->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    ops->CopyToTexture(destination, 0, 0, 64, 64);
    // The program exists only once a copy has needed it, which shows that this copy was drawn.
    EXPECT_TRUE(blit.Exists());
    // 0.5 times 255 is 127.5, stored as 128. The source has no blue or alpha, which sample as 0
    // and 1.
    ExpectAll(Pixels(destination), {255, 128, 0, 255});
}



TEST_F(ResolveGLESMesaTest, ReadbackConvertsThroughATemporaryBuffer)
{
    GLESRenderSurface* color = Surface(9004, Format(kTexFormatRGBA32), 1, 128, 128);
    Target(color);
    cache->Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);

    // The image is wider than the rectangle read, and the filler 7 reveals writes past it. Rows
    // are 1024 bytes apart, while the rectangle fills only the first 400 of each.
    std::vector<uint8_t> wide(256 * 100 * 4, 7);
    ASSERT_TRUE(ops->Readback(ImageView(256, 100, 256 * 4, kTexFormatRGBA32, wide.data()), 0, 0, 100, 100, 0, 0));
    for (int y = 0; y < 100; ++y)
    {
        const uint8_t* row = &wide[size_t(y) * 256 * 4];
        ASSERT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{51, 102, 153, 204})) << y;
        ASSERT_EQ(std::vector<uint8_t>(row + 99 * 4, row + 100 * 4), (std::vector<uint8_t>{51, 102, 153, 204}));
        ASSERT_EQ(row[100 * 4], 7) << "beyond the rectangle";
    }

    std::vector<uint8_t> alpha(100 * 100, 0);
    ASSERT_TRUE(ops->Readback(ImageView(100, 100, 100, kTexFormatAlpha8, alpha.data()), 0, 0, 100, 100, 0, 0));
    // Only alpha is kept, one byte per pixel: 0.8 times 255 is 204.
    for (uint8_t a : alpha)
        ASSERT_EQ(a, 204);

    std::vector<uint8_t> bgra(100 * 100 * 4);
    // A BGRA32 destination is refused with false rather than filled in the wrong channel order.
    EXPECT_FALSE(ops->Readback(ImageView(100, 100, 400, kTexFormatBGRA32, bgra.data()), 0, 0, 100, 100, 0, 0));
}
} // namespace

namespace
{
TEST_F(ResolveGLESMesaTest, TileLoadActionsClearToOpaqueBlackAndAFullClearReplacesThem)
{
    ASSERT_TRUE(Caps().hasClearOnLoad);
    GLESRenderSurface* color = Surface(9005, Format(kTexFormatRGBA32), 1);
    Target(color);
    // White first, so the black read below can come only from the load action.
    cache->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    color->loadAction = 2;
    // Resetting lets the target's load action, set directly on the surface, take effect again
    // although the target has not changed.
    cache->ResetForFrame();
    cache->ApplyLoadActions();
    ExpectAll(Pixels(color), {0, 0, 0, 255});

    color->loadAction = 2;
    cache->ResetForFrame();
    // No ApplyLoadActions call comes before this: the full clear itself uses up the pending action
    // and sets it to 0, so no later black clear can wipe the colour.
    cache->Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    ExpectAll(Pixels(color), {51, 102, 153, 255});
    EXPECT_EQ(color->loadAction, 0);
}
} // namespace
