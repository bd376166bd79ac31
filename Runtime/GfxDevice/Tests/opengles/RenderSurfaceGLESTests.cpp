// Render-surface storage on FakeGL: textures with their level chain, renderbuffers (with the
// separate stencil renderbuffer where packed depth-stencil is missing), dummies that get
// nothing, wrapped display surfaces, and the display-format lookup.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Runs the surface storage functions against a recording GL and checks both the fields they fill
// in and the calls they make. Surface builds a description without storage; a test then adjusts
// its flags or samples and passes it to a create function, so those changes must come before that
// call. Texture IDs handed out are collected in ids, and TearDown forgets their records before the
// base fixture shuts down.
class RenderSurfaceGLESTest : public FakeGLDeviceTest
{
protected:
    void TearDown() override
    {
        for (TextureID id : ids)
            ForgetTextureRecordGLES(id);
        FakeGLDeviceTest::TearDown();
    }
    GLESRenderSurface Surface(int id, bool color, int width = 64, int height = 32)
    {
        GLESRenderSurface s = TestSurfaceGLES(id, color, width, height);
        // ID 0 stands for a surface without a texture, which leaves no texture record to forget.
        if (id != 0)
            ids.push_back(s.textureID);
        return s;
    }
    // Entry 2 has a stencil part: the renderbuffer test gets a second renderbuffer from it when
    // packed depth-stencil is off.
    uint32_t DepthStencilFormat() const { return api.GetEnumTables().depthFormats[2]; }

    std::vector<TextureID> ids;
};

TEST_F(RenderSurfaceGLESTest, TextureSurfacesGetStorageOfTheirLevelChain)
{
    const uint32_t rgba8 = api.GetEnumTables().FormatOf(kTexFormatRGBA32, false);
    GLESRenderSurface plain = Surface(40, true), mipped = Surface(41, true);
    mipped.flags = kGLESSurfaceMipMaps;
    CreateColorSurfaceStorageGLES(api, plain, rgba8);
    CreateColorSurfaceStorageGLES(api, mipped, rgba8);
    EXPECT_EQ(plain.format, rgba8);
    // A 64 by 32 surface halves through widths 64, 32, 16, 8, 4, 2 and 1, which makes 7 levels;
    // without the mip flag it gets 1. 3553 is GL_TEXTURE_2D and 32856 is GL_RGBA8.
    EXPECT_EQ(fake.CallsTo("glTexStorage2D"),
              (std::vector<std::string>{"glTexStorage2D(3553, 1, 32856, 64, 32)",
                                        "glTexStorage2D(3553, 7, 32856, 64, 32)"}));
    EXPECT_TRUE(fake.CallsTo("glGenRenderbuffers").empty());
    EXPECT_FALSE(fake.CallsTo("glTexParameteri").empty()); // clamp and bilinear
}

TEST_F(RenderSurfaceGLESTest, DepthRenderbuffersGetASeparateStencilWithoutPackedDepthStencil)
{
    GetGraphicsCaps().hasDepthCubemaps = true;
    Caps().maxSamples = 4;
    struct Case
    {
        bool packed;
        size_t renderbuffers;
    };
    for (const Case c : {Case{false, 2}, Case{true, 1}})
    {
        Caps().hasPackedDepthStencil = c.packed;
        // Both rounds use the same fake, so the log is emptied to keep the first round's storage
        // calls out of the second count.
        fake.ClearCalls();
        GLESRenderSurface depth = Surface(0, false);
        depth.samples = 64; // lowered to the context's maximum
        CreateDepthSurfaceStorageGLES(api, depth, DepthStencilFormat());
        EXPECT_EQ(depth.samples, Caps().maxSamples);
        EXPECT_NE(depth.renderbuffer, 0u);
        EXPECT_EQ(depth.stencilRenderbuffer != 0, !c.packed);
        // The expected entry point follows the lowered sample count: 64 becomes 4 here, so the
        // multisample call is the one counted.
        const std::vector<std::string> storage = fake.CallsTo(depth.samples > 1 ? "glRenderbufferStorageMultisample"
                                                                                  : "glRenderbufferStorage");
        ASSERT_EQ(storage.size(), c.renderbuffers) << c.packed;
        if (!c.packed)
        {
            // Depth storage is allocated first, so the stencil renderbuffer's call is the second
            // one.
            EXPECT_NE(storage[1].find(std::to_string(GL_STENCIL_INDEX8)), std::string::npos) << storage[1];
        }
    }
}

TEST_F(RenderSurfaceGLESTest, DummiesGetNoStorage)
{
    SurfaceDescriptionGLES description;
    description.width = 16;
    description.height = 8;
    description.backBuffer = 1;
    GLESRenderSurface surface = Surface(0, true);
    CreateDummySurfaceGLES(&surface, true, description);
    EXPECT_EQ(surface.flags, uint32_t(kGLESSurfaceDummy));
    EXPECT_EQ(surface.width, 16);
    EXPECT_EQ(surface.backBuffer, 1);
    // The dummy flag set above makes this return without allocating; queries are left out of the
    // check because they change nothing.
    CreateColorSurfaceStorageGLES(api, surface, 3);
    EXPECT_TRUE(fake.CallsExceptQueries().empty());

    fake.ClearCalls();
    // A renderbuffer name, 9, is passed in, but the dummy flag wins and the surface does not take
    // it.
    CreateExternalSurfaceGLES(api, &surface, true, kTexDim2D, TextureID(), 9, GL_RGBA8, kGLESSurfaceDummy,
                              description);
    EXPECT_EQ(surface.renderbuffer, 0u);
}

TEST_F(RenderSurfaceGLESTest, WrappedDisplaySurfacesTakeTheFormatOfTheirInternalFormat)
{
    SurfaceDescriptionGLES description;
    description.width = 320;
    description.height = 200;
    description.samples = 8;
    Caps().maxSamples = 4;
    GLESRenderSurface surface = {};
    // The surface takes over name 12 instead of generating a renderbuffer, and its 8 samples are
    // lowered to the maximum of 4.
    CreateExternalSurfaceGLES(api, &surface, true, kTexDim2D, TextureID(), 12, GL_RGB565, 0, description);
    EXPECT_EQ(surface.renderbuffer, 12u);
    EXPECT_EQ(surface.format, 15u);
    EXPECT_EQ(surface.width, 320);
    EXPECT_EQ(surface.samples, 4);

    const EnumTablesGLES& tables = api.GetEnumTables();
    // Each pair is a GL internal format and the index expected from the format tables. The unknown
    // value 0x1234 falls back to 3, the same index as GL_RGBA8.
    const std::pair<GLenum, uint32_t> cases[] = {
        {GL_RGB8, 1},     {GL_SRGB8_ALPHA8, 4},          {GL_R16F, 19},  {GL_RG16F, 20}, {GL_RGBA32F, 25},
        {GL_DEPTH24_STENCIL8, 30}, {GL_DEPTH_COMPONENT16, 29}, {GL_RGBA8, 3}, {0x1234, 3},
    };
    for (const auto& [internal, format] : cases)
        EXPECT_EQ(FormatOfInternalFormatGLES(tables, internal), format) << internal;
}

TEST_F(RenderSurfaceGLESTest, ChannelLayoutsCoverByChannelsAndAlpha)
{
    const EnumTablesGLES& tables = api.GetEnumTables();
    const ChannelLayoutGLES rgba = ChannelLayoutOfGLES(api, tables.FormatOf(kTexFormatRGBA32, false));
    const ChannelLayoutGLES rgb = ChannelLayoutOfGLES(api, 1); // RGB8
    const ChannelLayoutGLES alpha = {0, true}; // Alpha8 is a red format at ES 3
    ASSERT_TRUE(rgba.Known() && rgb.Known());
    // Covering works in one direction: RGBA has all that RGB needs, but RGB lacks the alpha that
    // both RGBA and the alpha-only layout ask for.
    EXPECT_TRUE(rgba.Covers(rgb));
    EXPECT_FALSE(rgb.Covers(rgba));
    EXPECT_TRUE(rgba.Covers(alpha));
    EXPECT_FALSE(rgb.Covers(alpha));
    // An index with no layout must report itself as unknown, so callers can tell it from a real
    // one.
    EXPECT_FALSE(ChannelLayoutOfGLES(api, 999).Known());
}
} // namespace
