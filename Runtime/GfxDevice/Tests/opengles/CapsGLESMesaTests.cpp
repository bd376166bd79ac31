// The capability probes on Mesa's OpenGL ES at levels 1 and 2: what the driver reports, the
// console report, the texture formats, and the render-texture formats the try-create test
// finds. The level is set before Init, as the device does.
#include <gtest/gtest.h>

#include <string>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Runs the real capability probe on a live Mesa driver and checks the caps it fills in. SetUp
// acquires the shared surfaceless context before anything touches GL and resets the caps. Each
// test then starts a console capture, calls Init for one level, and reads the caps, the printed
// report and the GL error state. Init hands back a reference to the shared caps, so TearDown
// resets them, along with the command line, for whichever test runs next.
class CapsGLESMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        InitializeGraphicsCaps();
    }
    void TearDown() override
    {
        // Parsing a bare program name clears any options. The array is static because the parser
        // keeps the pointer after the call returns.
        static const char* const kNone[] = {"test"};
        ParseCommandLine(1, kNone);
        InitializeGraphicsCaps();
    }
    const GraphicsCaps& Init(int level)
    {
        api.Init(level);
        return GetGraphicsCaps();
    }
    ApiLayerGLES api;
};

TEST_F(CapsGLESMesaTest, LevelTwoReportsTheDriverAndItsLimits)
{
    ConsoleCapture console;
    const GraphicsCaps& caps = Init(kGfxLevelES3);
    const std::string version = caps.versionString.c_str();
    ASSERT_EQ(version.compare(0, 13, "OpenGL ES 3.2"), 0) << version;
    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), version);
    // "OpenGL ES 3.2" is 13 characters long, so starting at 14 also skips the space and leaves the
    // driver's own part, which begins with "Mesa ".
    EXPECT_EQ(std::string(caps.driverVersionString.c_str()), version.substr(14));
    EXPECT_EQ(std::string(caps.driverVersionString.c_str()).compare(0, 5, "Mesa "), 0);
    EXPECT_EQ(caps.gles.glesVersion, 3);
    EXPECT_EQ(caps.gles.majorVersion, 3);
    EXPECT_EQ(caps.gles.minorVersion, 2);

    const std::string text = console.GetText();
    // These four lines must be the very start of the captured text. Only their length is compared,
    // so whatever is printed after them may vary.
    const std::string head = "Renderer: " + std::string(caps.rendererString.c_str()) + "\nVendor:   " +
                             caps.vendorString.c_str() + "\nVersion:  " + version + "\nGLES:     3\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
    // The list is printed by the first device of the process, which may have been another test's.
    EXPECT_TRUE(api.QueryExtension("GL_EXT_debug_label"));
    EXPECT_LE(console.Count("GL_EXT_debug_label"), 1u);

    EXPECT_EQ(caps.shaderLevel, 40);
    EXPECT_EQ(caps.maxTextureSize, 16384);
    EXPECT_EQ(caps.maxTexUnits, 32) << "192 combined units, clamped";
    EXPECT_EQ(caps.gles.maxVertexAttributes, 11);
    EXPECT_TRUE(caps.gles.isPowerVR);
    EXPECT_FALSE(caps.hasComputeShaders) << "only the desktop compute names count";
    EXPECT_FALSE(caps.gles.hasDrawIndirect);
    EXPECT_EQ(caps.hasSparseTextures, 0);
    EXPECT_FALSE(caps.gles.hasVertexArrayObject);
    EXPECT_TRUE(caps.hasMultiSampleRenderTextures);
    EXPECT_EQ(std::string(caps.gles.shaderTag), "gles3 ");

    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatDXT1]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatDXT5]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatETC2_RGBA8]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatETC_RGB4]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatASTC_RGBA_8x8]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatPVRTC_RGBA4]);

    // Bit n stands for n samples: 2 + 4 + 16 = 22 means that format 0 renders with 1, 2 and 4
    // samples and that nothing higher is claimed.
    EXPECT_EQ(caps.supportsRenderTextureFormat[0], (1 << 1) | (1 << 2) | (1 << 4));
    EXPECT_TRUE(caps.SupportsRenderTextureSamples(0, true, 4)) << "RGBA8 has an sRGB partner that renders";
    EXPECT_TRUE(caps.SupportsRenderTextureFormat(2)) << "half-float colour buffers at ES 3";
    EXPECT_TRUE(caps.SupportsDepthFormatSamples(2, 4));
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CapsGLESMesaTest, LevelOneHasNoETC2AndNoMultisampledRenderTextures)
{
    ConsoleCapture console;
    const GraphicsCaps& caps = Init(kGfxLevelES2);
    EXPECT_EQ(caps.gles.featureLevel, kGfxLevelES2);
    EXPECT_EQ(caps.gles.majorVersion, 2);
    EXPECT_EQ(caps.shaderLevel, 30);
    EXPECT_TRUE(caps.isOpenGLES2);
    EXPECT_TRUE(console.Contains("GLES:     3\n")) << "the driver's own version number";
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatETC2_RGB]);
    EXPECT_FALSE(caps.hasMultiSampleRenderTextures);
    // Only the single-sample bit is left, in agreement with hasMultiSampleRenderTextures being
    // false.
    EXPECT_EQ(caps.supportsRenderTextureFormat[0], 1 << 1);
    EXPECT_EQ(std::string(caps.gles.shaderTag), "gles ");
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR)) << "the try-create test is clean at level 1 too";
}

TEST_F(CapsGLESMesaTest, ASixteenBitDisplaySurfaceGivesTheRGB565BackBuffer)
{
    ConsoleCapture console;
    GLuint framebuffer = 0, color = 0;
    // The back-buffer format comes from the framebuffer that is bound while Init runs, so a 5-6-5
    // renderbuffer is attached and bound first to play the display surface.
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    const GraphicsCaps& caps = Init(kGfxLevelES3);
    EXPECT_EQ(caps.gles.backBufferFormat, 4);
    // The context is shared with other tests, so the default framebuffer is bound again and both
    // objects are deleted before leaving.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &color);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace
