// The blit program on FakeGL: the source texts by level, the uv rectangle of a region, the
// scissor restored afterwards, and Create trying again after a failure.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

namespace
{
using BlitProgramGLESTest = FakeGLDeviceTest;

// rfind with position 0 tests for a beginning. The ES 2 text opens with an empty line where ES 3
// has its version directive.
TEST_F(BlitProgramGLESTest, SourcesCarryTheVersionAndMacrosOfTheLevel)
{
    const std::string es2 = BlitProgramGLES::VertexSource(kGfxLevelES2);
    EXPECT_EQ(es2.rfind("\n#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n", 0), 0u) << es2;
    const std::string es3 = BlitProgramGLES::VertexSource(kGfxLevelES3);
    EXPECT_EQ(es3.rfind("#version 300 es\n#define ATTRIBUTE_IN in\n", 0), 0u) << es3;
    // The second argument settles the alpha: with 0 the shader writes 1.0, with 1 it passes the
    // sampled alpha through.
    EXPECT_NE(BlitProgramGLES::FragmentSource(kGfxLevelES3, 0).find("FRAG_COLOR = vec4(c.rgb, 1.0);"),
              std::string::npos);
    EXPECT_NE(BlitProgramGLES::FragmentSource(kGfxLevelES3, 1).find("FRAG_COLOR = c;"), std::string::npos);
}

TEST_F(BlitProgramGLESTest, RegionSetsItsUVRectangleAndRestoresTheScissor)
{
    BlitProgramGLES blit;
    ASSERT_TRUE(blit.Create(api, 1));
    EXPECT_EQ(fake.CallsTo("glBindAttribLocation").size(), 1u);
    api.Enable(kGLESCapScissorTest);
    fake.ClearCalls();
    // Static, because a lambda that captures nothing is needed to convert to a plain function
    // pointer, and it can still reach a static.
    static float s_UV[4];
    const auto recordUniform = api.gl.glUniform4fv;
    api.gl.glUniform4fv = [](GLint, GLsizei, const GLfloat* v) { std::copy(v, v + 4, s_UV); };
    // Offsets and sizes are divided by the 256-texel source: 64 / 256 = 0.25, 32 / 256 = 0.125,
    // 128 / 256 = 0.5 and 64 / 256 = 0.25.
    blit.DrawRegion(api, 256, 256, 77, 64, 32, 128, 64, {0, 0, 32, 32});
    api.gl.glUniform4fv = recordUniform;
    EXPECT_EQ(std::vector<float>(s_UV, s_UV + 4), (std::vector<float>{0.25f, 0.125f, 0.5f, 0.25f}));
    EXPECT_EQ(fake.CallsTo("glDrawElements").size(), 1u);
    const std::vector<std::string> calls = fake.CallsExceptQueries();
    // The scissor is off for the draw and on again afterwards, with the box it had.
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& c) { return c.rfind("glDrawElements", 0) == 0; });
    ASSERT_NE(draw, calls.end());
    // std::find returns the end of its range on a miss, here draw itself, so inequality means the
    // disable came before the draw. 3089 is GL_SCISSOR_TEST.
    EXPECT_NE(std::find(calls.begin(), draw, "glDisable(3089)"), draw);
    EXPECT_NE(std::find(draw, calls.end(), "glEnable(3089)"), calls.end());
    EXPECT_EQ(fake.CallsTo("glScissor").size(), 1u);
    EXPECT_TRUE(api.IsEnabled(kGLESCapScissorTest));
    blit.Destroy(api);
    EXPECT_FALSE(blit.Exists());
}

TEST_F(BlitProgramGLESTest, CreateTriesAgainAfterAFailure)
{
    BlitProgramGLES blit;
    GLESEntryPoints saved = api.gl;
    // glCreateProgram reports failure with 0. The whole table was saved first and is put back, so
    // the second Create on the same object reaches the working function.
    api.gl.glCreateProgram = [] { return GLuint(0); };
    EXPECT_FALSE(blit.Create(api, 0));
    api.gl = saved;
    EXPECT_TRUE(blit.Create(api, 0));
    EXPECT_TRUE(blit.Exists());
    blit.Destroy(api);
}
} // namespace
