// The blit program on Mesa: a four-colour 2x2 texture drawn into a 64x64 target reads back as
// four exact quadrants at both levels, and an enabled scissor keeps its rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Draws with BlitProgramGLES on a real driver and compares every pixel of the target, once for
// each level the suite is given. The fixture needs its steps in order: the shared GL context,
// fresh capabilities, Init at the level, then the context cache made current for the layer.
// TearDown destroys the cache while the layer is still alive.
class BlitProgramGLESMesaTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        InitializeGraphicsCaps();
        ConsoleCapture quiet;
        int level = GetParam();
        api.Init(level);
        contexts.MakeContextCurrent(api, &contexts);
    }
    void TearDown() override
    {
        contexts.Destroy(api);
        // No pointer to this fixture's state may stay published once its members are gone.
        PublishDeviceStateGLES(nullptr);
        InitializeGraphicsCaps();
    }
    ApiLayerGLES api;
    ContextCacheGLES contexts;
};

TEST_P(BlitProgramGLESMesaTest, FourTexelsBecomeFourQuadrants)
{
    GLESEntryPoints& gl = api.gl;
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint source = 0, target = 0, framebuffer = 0;
    gl.glGenTextures(1, &source);
    api.BindTextureOnUnit(0, source, 2);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Nearest filtering keeps the four colours unmixed, which the exact comparison relies on. The
    // default minifying filter also expects mipmaps, and this texture has a single level.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glGenTextures(1, &target);
    api.BindTextureOnUnit(0, target, 2);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
    // glReadPixels takes its pixels from the read binding, so the target is bound there as well as
    // for drawing.
    api.BindFramebuffer(kGLESReadFramebuffer, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_TRUE(api.CheckFramebufferStatus());

    BlitProgramGLES blit;
    ASSERT_TRUE(blit.Create(api, 1));
    gl.glViewport(0, 0, 64, 64);
    api.Enable(kGLESCapScissorTest);
    // A box this small would cut off nearly the whole quad if the blit drew with the scissor on.
    // Box and enable flag are both checked after the draw.
    gl.glScissor(1, 2, 3, 4);
    blit.DrawRegion(api, 2, 2, source, 0, 0, 2, 2, {0, 0, 64, 64});
    GLint scissor[4] = {};
    gl.glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_TRUE(gl.glIsEnabled(GL_SCISSOR_TEST));

    std::vector<uint8_t> pixels(64 * 64 * 4);
    gl.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Each texel covers 32 by 32 pixels: pixel (40, 10) gives (10 / 32) * 2 + 40 / 32 = 1,
            // the green texel.
            const int texel = (y / 32) * 2 + x / 32;
            const uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
            ASSERT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(texels + texel * 4, texels + texel * 4 + 4))
                << x << "," << y;
        }
    blit.Destroy(api);
    api.DeleteFramebuffer(framebuffer, 0);
    api.DeleteTexture(source);
    api.DeleteTexture(target);
}

INSTANTIATE_TEST_SUITE_P(Levels, BlitProgramGLESMesaTest, ::testing::Values(int(kGfxLevelES2), int(kGfxLevelES3)));
} // namespace
