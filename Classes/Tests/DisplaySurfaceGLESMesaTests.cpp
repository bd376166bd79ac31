// The OpenGL ES display surface on Mesa, checked by the pixels its layer shows after present:
// the engine rendering straight into the screen's renderbuffer, a lower rendering size copied
// up with linear filtering, MSAA resolved into the screen or into the target, and a depth
// surface stood in for when there is no depth buffer. Every release may run twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <GLES2/gl2.h>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>

#include "Classes/Tests/MainDisplayOnContext.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Platform/Host/HostCoreVideo.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/Tests/Support/GLESDisplayTestDevice.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"

namespace
{
// The channels stand in the byte order of the layer's presented frame, four bytes to a pixel.
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    // The casts matter: a uint8_t sent to a stream prints as a character, which would make failure
    // messages unreadable.
    return out << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
}

constexpr Rgba kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255};

// Runs each test at the graphics level given as its parameter. A test builds a surface, draws
// through the engine's target, presents, and then reads the pixels the layer kept; TearDown
// releases whatever is still built.
class DisplaySurfaceGLESMesaTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp at once, but TearDown still runs. built is false then, so no
        // surface is released without a test bed.
        ASSERT_NE(context = AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        bed = std::make_unique<GLESDisplayTestBed>(GetParam(), GetParam() == kGfxLevelES2 ? 2 : 3);
        // At level ES2 each flag is then asked of the running context, so results there follow the
        // extensions Mesa offers; at the other level all three are simply set.
        GetSurfaceSupportFlags() = {};
        // The probe as the shell makes it once the device is up.
        if (GetParam() == kGfxLevelES2)
            GetSurfaceSupportFlags() = {uint8_t(OrvexHasGLESExtension("GL_EXT_discard_framebuffer")),
                                        uint8_t(OrvexHasGLESExtension("GL_APPLE_framebuffer_multisample")),
                                        uint8_t(OrvexHasGLESExtension("GL_OES_packed_depth_stencil"))};
        else
            GetSurfaceSupportFlags() = {1, 1, 1};
    }
    void TearDown() override
    {
        // The release draws on the test bed's GL entry points, so it has to come before the bed is
        // reset.
        if (built)
            Release();
        GetSurfaceSupportFlags() = {};
        bed.reset();
    }

    /// A surface of the screen size with the rendering size and samples, built as a rebuild does.
    void Build(int screen, int render, int samples, bool noDepth = false, bool videoCache = false)
    {
        layer.SetDrawableSize(screen, screen);
        // Starting from a blank surface forgets the names of an earlier one, so a test that builds
        // twice must call Release in between. It also clears flags set from outside, such as
        // screenshotAllowed.
        s = OrvexDisplaySurfaceGLES();
        s.layer = &layer;
        s.context = context;
        s.api = GetParam() == kGfxLevelES2 ? 2 : 3;
        s.systemWidth = s.systemHeight = uint32_t(screen);
        s.renderWidth = s.renderHeight = uint32_t(render);
        s.sampleCount = samples;
        s.noDepthStencil = noDepth ? 1 : 0;
        s.useVideoTextureCache = videoCache ? 1 : 0;
        // The order matters: the depth buffer is attached to a framebuffer made by the first two
        // steps, and the engine's wrappers take over GL names that must already exist.
        SetupSystemSurfaceGLES(&s);
        SetupTargetSurfaceGLES(&s);
        SetupDepthBufferGLES(&s);
        WrapEngineBuffersGLES(&s);
        // Set before the error check, so that TearDown still releases the surface when the check
        // fails.
        built = true;
        ASSERT_EQ(bed->api.gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    void Release()
    {
        // The second pass meets names that are already gone and must neither raise a GL error nor
        // bring anything back.
        for (int pass = 0; pass < 2; ++pass)
        {
            ReleaseSystemSurfaceGLES(&s);
            ReleaseTargetSurfaceGLES(&s);
            ReleaseDepthBufferGLES(&s);
            ReleaseEngineBuffersGLES(&s);
            EXPECT_EQ(bed->api.gl.glGetError(), GLenum(GL_NO_ERROR)) << "release pass " << pass;
        }
        // The seven names are joined with OR, so the result is 0 only when every one of them was
        // reset.
        EXPECT_EQ(s.systemFramebuffer | s.systemColorRenderbuffer | s.targetFramebuffer | s.targetColorTexture |
                      s.msaaFramebuffer | s.msaaColorRenderbuffer | s.depthRenderbuffer,
                  0u);
        built = false;
    }
    /// The engine's frame target, as the device binds it for drawing.
    void BindEngineTarget()
    {
        // engineColorBuffer may wrap the screen's renderbuffer, the smaller target or the
        // multisampled buffer. Binding through it lets the drawing helpers serve every kind of
        // Build.
        GfxRenderTargetSetup setup = {};
        setup.color[0] = s.engineColorBuffer;
        setup.depth = s.engineDepthBuffer;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        bed->device->SetRenderTargets(setup);
        bed->cache->ApplyLoadActions();
    }
    /// A checker of 2 x 2 cells over the rendering size: red at the bottom left.
    void DrawChecker()
    {
        BindEngineTarget();
        // The rendering size has to be even, or the last row and column would stay uncleared. At
        // size 8 each cell is 4 pixels wide: cells 0 and 3 have an even x + y and turn red, cells
        // 1 and 2 turn blue.
        const int half = int(s.renderWidth) / 2;
        // A clear fills the whole framebuffer unless the scissor limits it, so each cell is one
        // scissored clear and no shader is needed. It is switched off afterwards to keep later
        // clears and copies from being clipped.
        bed->api.Enable(kGLESCapScissorTest);
        for (int cell = 0; cell < 4; ++cell)
        {
            const int x = cell % 2, y = cell / 2;
            bed->api.gl.glScissor(x * half, y * half, half, half);
            const bool red = (x + y) % 2 == 0;
            bed->api.Clear(GL_COLOR_BUFFER_BIT, red ? ColorRGBAf(1, 0, 0, 1) : ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        }
        bed->api.Disable(kGLESCapScissorTest);
    }
    /// White over the bottom-left half (below the diagonal from top left to bottom right), on black.
    void DrawDiagonal()
    {
        // The shaders are written in version 300 es, so this helper works only on an OpenGL ES 3
        // context.
        BindEngineTarget();
        bed->api.Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GLESEntryPoints& gl = bed->api.gl;
        const char* vs = "#version 300 es\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fs = "#version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1.0); }\n";
        GLuint v = gl.glCreateShader(GL_VERTEX_SHADER), f = gl.glCreateShader(GL_FRAGMENT_SHADER);
        gl.glShaderSource(v, 1, &vs, nullptr);
        gl.glShaderSource(f, 1, &fs, nullptr);
        gl.glCompileShader(v);
        gl.glCompileShader(f);
        GLuint program = gl.glCreateProgram();
        gl.glAttachShader(program, v);
        gl.glAttachShader(program, f);
        // A binding takes effect at the next link, so it has to come before glLinkProgram.
        // Location 0 is the one the vertex pointer below fills.
        gl.glBindAttribLocation(program, 0, "p");
        gl.glLinkProgram(program);
        GLint linked = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE);
        // Depth, stencil, blending and culling are off so that every covered sample becomes plain
        // white. The clear above touched colour only, so the depth and stencil contents cannot be
        // relied on.
        bed->api.Disable(kGLESCapDepthTest);
        bed->api.Disable(kGLESCapStencilTest);
        bed->api.Disable(kGLESCapBlend);
        bed->api.SetCullMode(0);
        bed->api.UseProgram(program, false);
        const float triangle[] = {-1, -1, 1, -1, -1, 1};
        // With vertex array 0 and no array buffer bound, the pointer below is read as an address
        // in client memory; with a buffer bound it would count as an offset into it. The triangle
        // array must therefore live until the draw call.
        bed->api.BindVertexArray(0);
        bed->api.UnbindBuffer(kGLESBufferArray);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        gl.glDisableVertexAttribArray(0);
        // A program in use is only marked for deletion, so it is unbound first to be deleted at
        // once.
        bed->api.UseProgram(0, false);
        gl.glDeleteProgram(program);
        gl.glDeleteShader(v);
        gl.glDeleteShader(f);
    }
    /// Prepare and present; the layer's frame, bottom row first.
    void Present()
    {
        PreparePresentGLES(&s);
        PresentSurfaceGLES(&s);
        ASSERT_EQ(bed->api.gl.glGetError(), GLenum(GL_NO_ERROR));
        // Pixel uses systemWidth as the row length, so the presented frame must have the screen's
        // width and not the rendering width.
        ASSERT_EQ(layer.GetPresentedWidth(), int(s.systemWidth));
    }
    Rgba Pixel(int x, int y) const
    {
        // Row 0 is the bottom one. On a 16-pixel screen the pixel (2, 1) starts at byte (16 + 2) *
        // 4 = 72.
        const uint8_t* p = &layer.GetPresentedFrame()[(size_t(y) * s.systemWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    /// The 2 x 2 checker scaled to the screen: the inside of every cell has its colour.
    void ExpectCheckerBlocks()
    {
        const int cell = int(s.systemWidth) / 2;
        for (int y = 0; y < int(s.systemWidth); ++y)
            for (int x = 0; x < int(s.systemWidth); ++x)
            {
                const int cx = x % cell, cy = y % cell;
                // For a copy from 8 to 16 pixels, pixel 7 samples at 7.5 / 2 = 3.75, between the
                // texel centres 3.5 and 4.5 of two different cells, and blends. Pixel 6 samples at
                // 3.25, between two texels of the same cell, and stays pure, so one pixel of
                // margin is enough.
                if (cx == 0 || cx == cell - 1 || cy == 0 || cy == cell - 1)
                    continue; // the edges between cells blend under linear filtering
                const bool red = (x / cell + y / cell) % 2 == 0;
                ASSERT_EQ(Pixel(x, y), red ? kRed : kBlue) << x << "," << y;
            }
    }

    // TearDown leaves the context as it is, so each test has to delete its own GL objects.
    GLContext* context = nullptr;
    std::unique_ptr<GLESDisplayTestBed> bed;
    GLLayer layer;
    OrvexDisplaySurfaceGLES s = {};
    bool built = false;
};

GLESRenderSurface* GLES(RenderSurfaceBase* surface)
{
    // The cast is unchecked and holds only for surfaces made on the OpenGL ES side; null stays
    // null.
    return static_cast<GLESRenderSurface*>(surface);
}

TEST_P(DisplaySurfaceGLESMesaTest, AtScreenSizeTheEngineDrawsIntoTheScreenRenderbuffer)
{
    Build(16, 16, 0);
    EXPECT_EQ(s.targetFramebuffer, 0u);
    EXPECT_EQ(s.msaaFramebuffer, 0u);
    // The system wrappers serve the copy to the screen. With equal sizes there is no copy, so both
    // stay null.
    EXPECT_EQ(s.systemColorBuffer, nullptr);
    EXPECT_EQ(s.systemDepthBuffer, nullptr);
    ASSERT_NE(s.engineColorBuffer, nullptr);
    EXPECT_EQ(GLES(s.engineColorBuffer)->renderbuffer, s.systemColorRenderbuffer);
    EXPECT_EQ(bed->cache->GetFramebuffer(FramebufferSetupGLES{{GLES(s.engineColorBuffer)}, GLES(s.engineDepthBuffer), 1}),
              s.systemFramebuffer)
        << "the shell's framebuffer is the one registered for the pair";
    // The depth buffer hangs on the system framebuffer.
    GLint attached = 0;
    bed->api.BindFramebuffer(kGLESDrawFramebuffer, s.systemFramebuffer);
    bed->api.gl.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), s.depthRenderbuffer);

    DrawChecker();
    // Read after the drawing, because binding the engine's target counts as a setup too. Any
    // further one during Present would be a copy.
    const int blits = bed->device->renderTargetSetups;
    Present();
    EXPECT_EQ(bed->device->renderTargetSetups, blits) << "no copy to the screen";
    // Without a copy there is no filtering, so here even the pixels along the cell edges must be
    // exact.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Pixel(x, y), ((x / 8 + y / 8) % 2 == 0) ? kRed : kBlue) << x << "," << y;
}

TEST_P(DisplaySurfaceGLESMesaTest, ASmallerRenderingSizeIsCopiedUpAtPresent)
{
    Build(16, 8, 0);
    ASSERT_NE(s.targetColorTexture, 0u);
    ASSERT_NE(s.systemColorBuffer, nullptr);
    ASSERT_NE(s.systemDepthBuffer, nullptr);
    // The screen has no depth buffer of its own, yet the copy needs a depth surface to pair with
    // its colour, so a dummy stands in.
    EXPECT_EQ(s.systemDepthBuffer->flags, uint32_t(kGLESSurfaceDummy));
    EXPECT_EQ(s.resolvedColorBuffer, nullptr);
    EXPECT_EQ(s.engineColorBuffer->width, 8);
    EXPECT_EQ(s.systemColorBuffer->width, 16);
    GLint filter = 0;
    bed->api.BindTextureOnUnit(0, s.targetColorTexture, 2);
    bed->api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);

    DrawChecker();
    Present();
    ExpectCheckerBlocks();
}

TEST_P(DisplaySurfaceGLESMesaTest, ACacheBackedTargetDrawsLikeTheOrdinaryOneAndTheCacheOwnsItsTexture)
{
    Build(16, 8, 0);
    DrawChecker();
    Present();
    // A copy of the frame, since the next present overwrites the layer's own.
    const std::vector<uint8_t> ordinary = layer.GetPresentedFrame();
    Release();

    MainDisplayOnContext display(context);
    Build(16, 8, 0, false, true);
    ASSERT_NE(s.videoTextureCache, nullptr);
    ASSERT_NE(s.videoCacheTexture, nullptr);
    ASSERT_NE(s.videoPixelBuffer, nullptr);
    // Kept in a local because Release resets the surface's fields, while the texture is still
    // asked about afterwards.
    const GLuint name = GetGLTextureFromCVTextureCache(s.videoCacheTexture);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(s.targetColorTexture, name) << "the cache's texture is the target";
    EXPECT_EQ(GetNativeTextureFromCacheTexture(s.videoCacheTexture), uintptr_t(name));
    DrawChecker();
    Present();
    EXPECT_EQ(layer.GetPresentedFrame(), ordinary) << "the same frame as through an ordinary texture";

    // A holder besides the surface (a video texture would be one) keeps the cache's texture.
    void* texture = s.videoCacheTexture;
    void* cache = s.videoTextureCache;
    // These two references play the part of an outside holder, so Release drops only the surface's
    // own. Both are given back below: the texture's before the flush, to show that the name
    // outlives its last holder until then, and the cache's at the end, because the flush still
    // needs it.
    HostCFRetain(static_cast<HostCVObject*>(texture));
    HostCFRetain(static_cast<HostCVObject*>(cache));
    Release();
    EXPECT_TRUE(::glIsTexture(name)) << "not deleted with glDeleteTextures by the surface";
    ReleaseCVObject(texture);
    EXPECT_TRUE(::glIsTexture(name)) << "valid until the cache is flushed";
    FlushVideoTextureCache(cache);
    EXPECT_FALSE(::glIsTexture(name));
    ReleaseCVObject(cache);
}

TEST_P(DisplaySurfaceGLESMesaTest, CacheFailuresPrintTheirLineAndTheTargetIsAnOrdinaryTexture)
{
    MainDisplayOnContext display(context);
    struct Case
    {
        HostCVCall call;
        int32_t status;
        const char* line;
    } cases[] = {
        {kHostCVTextureCacheCreate, -6661, "Error at CVOpenGLESTextureCacheCreate: -6661\n"},
        {kHostCVTextureCreate, -6683, "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6683\n"},
    };
    // The first case fails when the cache is made, the second when a texture is made from a cache
    // that already exists. Either way all three video fields must end up null, so the second also
    // checks that the finished cache is dropped again.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Arms one failure for the next call of this kind, so it has to stand directly before the
        // Build that should meet it.
        HostCVFailNext(c.call, c.status);
        testing::internal::CaptureStdout();
        Build(16, 8, 0, false, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(s.videoTextureCache, nullptr);
        EXPECT_EQ(s.videoCacheTexture, nullptr);
        EXPECT_EQ(s.videoPixelBuffer, nullptr);
        ASSERT_NE(s.targetColorTexture, 0u);
        DrawChecker();
        Present();
        ExpectCheckerBlocks();
        // Unlike a texture owned by the cache, this one belongs to the surface and must be gone
        // right after Release, without any flush.
        const GLuint name = s.targetColorTexture;
        Release();
        EXPECT_FALSE(::glIsTexture(name)) << "an ordinary target is deleted with the surface";
    }
}

TEST(CVTextureCacheGLES, TheMetalGetterStopsOnOpenGLES)
{
    // The threadsafe style runs the test binary anew for the dying child instead of going on from
    // a bare fork, which matters in a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected text is a regular expression, hence the escaped parentheses. It names the API
    // check, so the stop must come from there and not from the null argument.
    EXPECT_DEATH(GetMetalTextureFromCVTextureCache(nullptr), "Assertion failed: OrvexSelectedRenderingAPI\\(\\) == apiMetal");
}

TEST_P(DisplaySurfaceGLESMesaTest, NoDepthStencilGivesADummyDepthSurface)
{
    Build(8, 8, 0, true);
    EXPECT_EQ(s.depthRenderbuffer, 0u);
    ASSERT_NE(s.engineDepthBuffer, nullptr);
    // Even without a renderbuffer the engine gets a depth surface of the rendering size, so colour
    // and depth can still be bound as a pair.
    EXPECT_EQ(s.engineDepthBuffer->flags, uint32_t(kGLESSurfaceDummy));
    EXPECT_EQ(s.engineDepthBuffer->width, 8);
    DrawChecker();
    Present();
    // Rendering and screen size are equal, so even the corner pixels are unblended.
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(7, 0), kBlue);
}

// ---- screenshots taken while the present is prepared ----

class ScreenshotFolder
{
public:
    ScreenshotFolder()
    {
        // mkdtemp writes the final name over the X's, so it needs a writable array and not a
        // string literal. The result points into that array and is copied into m_Path before the
        // array goes.
        char pattern[] = "/tmp/orvex-shot-XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~ScreenshotFolder()
    {
        // Names that were never written just make unlink fail, which is ignored. rmdir removes
        // only an empty folder, so a test that writes another file name must add it here.
        for (const char* name : {"/shot.png", "/one.png", "/two.png"})
            unlink((m_Path + name).c_str());
        rmdir(m_Path.c_str());
    }
    std::string File(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

/// The PNG's pixels with the bottom row first, as the layer keeps them; empty when unreadable.
std::vector<uint8_t> DecodePNG(const std::string& path, int& width, int& height)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngDecoder decoder;
    // A missing file reads as no bytes and gives the empty result, with width and height left
    // untouched. Tests use this to show that a file was not written.
    if (bytes.empty() || !decoder.OpenMemory(bytes.data(), bytes.size()))
        return {};
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (!decoder.Decode(pixels.data(), width * 4, 1, kTexFormatRGBA32))
        return {};
    return pixels;
}

// Adds what a screenshot needs to the surface fixture: the engine's files, a screen manager that
// knows the rendering size, and a drawn 16 by 16 checker. A test then only makes its request and
// presents.
class ScreenshotMesaTest : public DisplaySurfaceGLESMesaTest
{
protected:
    void SetUp() override
    {
        DisplaySurfaceGLESMesaTest::SetUp();
        CreateFileSystem(); // the writer writes through the engine's files
        InstallIPhoneScreenManager();
        ASSERT_TRUE(CreateScreenManager());
        SetIPhoneRenderingSize(16, 16);
        Build(16, 16, 0);
        // Has to follow Build, which starts from a blank surface and would clear it.
        s.screenshotAllowed = 1;
        DrawChecker();
    }
    void TearDown() override
    {
        // The writer must be finished before the folder member is destroyed, which happens after
        // TearDown. A request may still be pending, as when the surface refuses shots, and would
        // otherwise leak into the next test.
        WaitForScreenshotWriter();
        ClearPendingScreenshot();
        ReleaseScreenManager();
        ResetIPhoneScreenState();
        DisplaySurfaceGLESMesaTest::TearDown();
    }
    ScreenshotFolder folder;
};

TEST_P(ScreenshotMesaTest, ASuperSizedShotIsTwiceTheScreenAndAveragesToTheFrame)
{
    RequestScreenshot(folder.File("one.png"), 1);
    Present();
    // The file is complete only once the writer is done; the present merely takes the picture.
    WaitForScreenshotWriter();
    EXPECT_FALSE(IsScreenshotPending()) << "the present took the request";
    int width = 0, height = 0;
    const std::vector<uint8_t> one = DecodePNG(folder.File("one.png"), width, height);
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 16);
    EXPECT_EQ(one, layer.GetPresentedFrame()) << "the frame as presented";

    RequestScreenshot(folder.File("two.png"), 2);
    Present();
    WaitForScreenshotWriter();
    const std::vector<uint8_t> two = DecodePNG(folder.File("two.png"), width, height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    // The counter runs over both shots: one render for factor 1 and 2 * 2 = 4 for factor 2.
    EXPECT_EQ(bed->device->screenshots, 1 + 4) << "factor² renders";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Each frame pixel is compared with the mean of its 2 by 2 block in the large
                // shot: pixel (3, 5) takes columns 6 and 7 of rows 10 and 11. The margin of 2
                // absorbs rounding, including that of the integer division.
                int sum = 0;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        sum += two[(size_t(y * 2 + i) * 32 + size_t(x * 2 + j)) * 4 + size_t(c)];
                const int frame = layer.GetPresentedFrame()[(size_t(y) * 16 + size_t(x)) * 4 + size_t(c)];
                ASSERT_LE(std::abs(sum / 4 - frame), 2) << x << "," << y << " channel " << c;
            }
}

TEST_P(ScreenshotMesaTest, AtASmallerSizeTheShotIsTheEnginesFrameAndTheBlitTextureStandsForIt)
{
    // SetUp has already built a full-size surface. It is released before the smaller one replaces
    // it, and the permission and the manager's size are set anew to match.
    Release();
    Build(16, 8, 0);
    s.screenshotAllowed = 1;
    SetIPhoneRenderingSize(8, 8);
    DrawChecker();
    RequestScreenshot(folder.File("shot.png"), 1);
    Present();
    WaitForScreenshotWriter();
    int width = 0, height = 0;
    const std::vector<uint8_t> shot = DecodePNG(folder.File("shot.png"), width, height);
    ASSERT_EQ(width, 8) << "read from the target, before the copy to the screen";
    EXPECT_EQ(shot[0], 255) << "red at the bottom left";
    // Row 7 is the top row, and offset 2 is the blue channel: (7 * 8 + 0) * 4 + 2 = byte 226.
    EXPECT_EQ(shot[(7 * 8 + 0) * 4 + 2], 255) << "blue at the top left";
    ExpectCheckerBlocks();

    LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->GetDataWidth(), 8);
    ASSERT_NE(blit->GetTextureID(), 0);
    EXPECT_EQ(GetOrCreateTextureRecordGLES(TextureID(blit->GetTextureID()))->name, s.targetColorTexture)
        << "the blit source is the target's texture";
}

TEST_P(ScreenshotMesaTest, OnlyTheLastRequestIsWritten)
{
    // A factor of 20 is cut to 16. The second request then replaces this one before any present,
    // so one.png never appears.
    RequestScreenshot(folder.File("one.png"), 20);
    EXPECT_EQ(GetPendingScreenshotSuperSize(), 16) << "clamped";
    RequestScreenshot(folder.File("two.png"), 0);
    Present();
    WaitForScreenshotWriter();
    int width = 0, height = 0;
    EXPECT_TRUE(DecodePNG(folder.File("one.png"), width, height).empty());
    EXPECT_FALSE(DecodePNG(folder.File("two.png"), width, height).empty());
    EXPECT_EQ(width, 16) << "factor 0 is the screen's size";
}

TEST_P(ScreenshotMesaTest, ARefusedReadWritesNothingAndClearsTheRequest)
{
    bed->device->refuseScreenshots = true;
    // In place before the request, so that whatever the present or the writer logs is caught.
    ConsoleCapture console;
    RequestScreenshot(folder.File("shot.png"), 1);
    Present();
    WaitForScreenshotWriter();
    EXPECT_TRUE(console.Contains("Failed to capture screen shot"));
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_NE(access(folder.File("shot.png").c_str(), F_OK), 0);
}

TEST_P(ScreenshotMesaTest, AWriteFailureIsLoggedWithThePathAndThePlayerGoesOn)
{
    ConsoleCapture console;
    // The subfolder is never created, so the shot itself succeeds and only storing it fails.
    const std::string path = folder.File("missing/shot.png");
    RequestScreenshot(path, 1);
    Present();
    WaitForScreenshotWriter();
    EXPECT_TRUE(console.Contains("Failed to store screen shot: " + path)) << console.GetText();
    // A second present after the failed write must still reach the layer, which makes two in this
    // test.
    Present();
    EXPECT_EQ(layer.GetPresentCount(), 2u);
}

TEST_P(ScreenshotMesaTest, NoShotWhileTheSurfaceDoesNotAllowIt)
{
    // Overrides the permission given in SetUp. The present must then leave the request alone, and
    // TearDown clears it.
    s.screenshotAllowed = 0;
    RequestScreenshot(folder.File("shot.png"), 1);
    Present();
    EXPECT_TRUE(IsScreenshotPending()) << "left for a surface that allows it";
    EXPECT_EQ(bed->device->screenshots, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, DisplaySurfaceGLESMesaTest, ::testing::Values(kGfxLevelES2, kGfxLevelES3));
INSTANTIATE_TEST_SUITE_P(Levels, ScreenshotMesaTest, ::testing::Values(kGfxLevelES2, kGfxLevelES3));

// A fixture of its own, so that the multisampling tests can be instantiated for level ES3 alone;
// the diagonal's shaders would not compile at ES2.
class DisplaySurfaceGLESMesaMSAATest : public DisplaySurfaceGLESMesaTest
{
};

TEST_P(DisplaySurfaceGLESMesaMSAATest, FourSamplesAtScreenSizeResolveIntoTheScreen)
{
    Build(16, 16, 4);
    ASSERT_NE(s.msaaFramebuffer, 0u);
    // At equal sizes the samples resolve straight into the screen's framebuffer, so there is
    // neither a target nor a resolved wrapper in between.
    EXPECT_EQ(s.targetFramebuffer, 0u);
    EXPECT_EQ(s.resolvedColorBuffer, nullptr);
    EXPECT_EQ(GLES(s.engineColorBuffer)->renderbuffer, s.msaaColorRenderbuffer);
    EXPECT_EQ(s.engineColorBuffer->samples, 4);
    DrawDiagonal();
    Present();
    // Below the diagonal white, above it black, and samples of both along it.
    EXPECT_EQ(Pixel(13, 13), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(2, 2), (Rgba{255, 255, 255, 255}));
    int between = 0;
    // The edge runs through the centres of the pixels with x + y = 15, so each is only partly
    // covered and its resolved samples come out grey. Without multisampling every pixel would be
    // pure black or white and the count would be 0.
    for (int x = 0; x < 16; ++x)
    {
        const Rgba p = Pixel(x, 15 - x);
        between += p.r > 0 && p.r < 255;
    }
    EXPECT_GT(between, 8) << "the edge's pixels mix both colours";
}

TEST_P(DisplaySurfaceGLESMesaMSAATest, FourSamplesAtASmallerSizeResolveIntoTheTargetThenCopy)
{
    Build(16, 8, 4);
    ASSERT_NE(s.msaaFramebuffer, 0u);
    ASSERT_NE(s.targetFramebuffer, 0u);
    ASSERT_NE(s.resolvedColorBuffer, nullptr);
    // The copy up to the screen samples the resolved picture, so it must be known to the engine as
    // a texture.
    EXPECT_NE(s.resolvedColorBuffer->textureID.m_ID, 0);
    DrawChecker();
    Present();
    // The cells meet on whole pixel borders, 4 pixels each at size 8, so resolving mixes no
    // colours and the same check holds as without multisampling.
    ExpectCheckerBlocks();
}

INSTANTIATE_TEST_SUITE_P(Level2, DisplaySurfaceGLESMesaMSAATest, ::testing::Values(kGfxLevelES3));
} // namespace
