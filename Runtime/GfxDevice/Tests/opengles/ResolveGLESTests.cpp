// The copy paths on FakeGL, by the calls they make: the display surface copies with
// glCopyTexSubImage2D, a half-float texture draws with the blit program, and a copy that
// needs the read-back path into a format other than RGBA8 is refused with an error.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ResolveGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Runs SurfaceOpsGLES::CopyToTexture on recorded GL calls and checks which copy path it takes. A
// test describes surfaces with Surface, makes one the active target through the framebuffer cache,
// clears the call log, copies and then looks at the calls by name. The copy is given only its
// destination, so its source is the setup activated beforehand. The cache, the blit program and
// the surface operations all work on the base fixture's api.
class ResolveGLESTest : public FakeGLDeviceTest
{
protected:
    void SetUp() override
    {
        FakeGLDeviceTest::SetUp();
        cache.InitBackBuffer(0, nullptr, nullptr);
        GLESRenderSurface* back = cache.BackBufferColor();
        back->width = back->height = 64;
        back->renderbuffer = 0;
    }
    // The blit program and the texture records go first, while the base fixture is still up.
    void TearDown() override
    {
        blit.Destroy(api);
        for (TextureID id : ids)
            ForgetTextureRecordGLES(id);
        FakeGLDeviceTest::TearDown();
    }
    // A non-zero id also gets a texture record, which TearDown forgets again through ids; id 0
    // gives a surface without a texture.
    GLESRenderSurface Surface(int id, TextureFormat format)
    {
        GLESRenderSurface s = {};
        s.textureID = TextureID(id);
        s.width = s.height = 64;
        s.depth = s.samples = 1;
        s.dim = kTexDim2D;
        s.colorSurface = 1;
        s.format = api.GetEnumTables().FormatOf(format, false);
        if (id != 0)
        {
            EnsureTextureRecordGLES(api, s.textureID, kTexDim2D);
            ids.push_back(s.textureID);
        }
        return s;
    }
    // Clears the log last, so that a test sees the calls of its copy and not those of the
    // activation. The setup holds the pointer, so the surface should outlive the copy.
    void Target(GLESRenderSurface* color)
    {
        FramebufferSetupGLES setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        cache.ActivateSetup(setup);
        cache.ApplyLoadActions();
        fake.ClearCalls();
    }

    // The order matters: ops is built from references to cache and blit, so both are declared
    // before it.
    FramebufferCacheGLES cache{api};
    BlitProgramGLES blit;
    SurfaceOpsGLES ops{api, cache, blit};
    std::vector<TextureID> ids;
};

TEST_F(ResolveGLESTest, DisplaySurfaceCopiesWithCopyTexSubImage)
{
    GLESRenderSurface destination = Surface(50, kTexFormatRGBA32);
    cache.ActivateSetupIndex(kGLESBackBufferSetup, false);
    cache.ApplyLoadActions();
    fake.ClearCalls();
    ops.CopyToTexture(&destination, 0, 0, 32, 32);
    // 3553 is GL_TEXTURE_2D in decimal; level 0, zero offsets on both sides and the 32 by 32 size
    // follow.
    EXPECT_EQ(fake.CallsTo("glCopyTexSubImage2D"),
              std::vector<std::string>{"glCopyTexSubImage2D(3553, 0, 0, 0, 0, 0, 32, 32)"});
    EXPECT_TRUE(fake.CallsTo("glDrawElements").empty());
}

TEST_F(ResolveGLESTest, HalfFloatTextureDrawsWithTheBlitProgram)
{
    GLESRenderSurface source = Surface(51, kTexFormatRGHalf), destination = Surface(52, kTexFormatRGBA32);
    Target(&source);
    ops.CopyToTexture(&destination, 0, 0, 64, 64);
    EXPECT_TRUE(fake.CallsTo("glCopyTexSubImage2D").empty());
    EXPECT_EQ(fake.CallsTo("glDrawElements").size(), 1u);
    // The blit must leave the cache's active framebuffer bound for drawing, or later draws would
    // land elsewhere.
    EXPECT_EQ(api.GetBoundFramebuffer(kGLESDrawFramebuffer), cache.ActiveFramebuffer());
}

TEST_F(ResolveGLESTest, ReadBackCopyIntoAnotherFormatThanRGBA8IsRefused)
{
    // With no framebuffer blit and a source that is a renderbuffer without a texture to sample,
    // reading the pixels back is what remains.
    Caps().hasFramebufferBlit = false;
    GLESRenderSurface source = Surface(0, kTexFormatRGBA32);
    source.renderbuffer = 77;
    GLESRenderSurface destination = Surface(53, kTexFormatRGHalf);
    Target(&source);
    ConsoleCapture console;
    ops.CopyToTexture(&destination, 0, 0, 64, 64);
    EXPECT_NE(console.GetText().find("Unsupported render texture format :" + std::to_string(destination.format)),
              std::string::npos)
        << console.GetText();
    EXPECT_TRUE(fake.CallsTo("glReadPixels").empty());
    EXPECT_TRUE(fake.CallsTo("glTexSubImage2D").empty());
    EXPECT_TRUE(fake.CallsTo("glTexImage2D").empty());

    // Into RGBA8 the same copy reads the pixels and uploads them.
    GLESRenderSurface rgba = Surface(54, kTexFormatRGBA32);
    source.format = api.GetEnumTables().FormatOf(kTexFormatRGHalf, false);
    ops.CopyToTexture(&rgba, 0, 0, 64, 64);
    // The log was not cleared since the refusal, which made no glReadPixels call, so the one
    // counted here belongs to the second copy.
    EXPECT_EQ(fake.CallsTo("glReadPixels").size(), 1u);
}
} // namespace
