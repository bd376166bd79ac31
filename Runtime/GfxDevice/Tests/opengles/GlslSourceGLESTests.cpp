// Cutting a GLSL one-string source into stage texts, and the default precision of OpenGL ES
// 2.0 fragment texts.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/Tests/opengles/GlslTestShaders.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

namespace
{
// Cuts short GLSL sources, one read from disk and the rest written inline, into stage texts, then
// puts default precision into fragment texts. SplitGlslSourceGLES returns one text per stage, and
// the first three tests compare those texts by prefix, suffix or whole value.
// PatchFragmentTextGLES is checked by the last test alone, through a table of inputs and exact
// outputs. The tests share no state, so their order does not matter.
TEST(GlslSourceGLESTest, TheCommonTextStartsEveryStageAndNestedBlocksStay)
{
    const GlslStageTextsGLES texts = SplitGlslSourceGLES(ReadGlslTestShader("nested100.glsl").c_str());
    // Searching backwards from position 0 can match only at position 0, so this is a starts-with
    // check.
    EXPECT_EQ(texts.vertex.rfind("#define SHARED 1\n", 0), 0u) << texts.vertex;
    EXPECT_EQ(texts.fragment.rfind("#define SHARED 1\n", 0), 0u) << texts.fragment;
    // The inner #endif must not close the stage block: a cut at the first #endif would lose the
    // end of this text.
    EXPECT_NE(texts.vertex.find("#if SHARED\nattribute vec4 _glesVertex;\n#endif"), EngineString::npos)
        << texts.vertex;
    EXPECT_EQ(texts.fragment.find("_glesVertex"), EngineString::npos);
    EXPECT_EQ(texts.vertex.find("gl_FragColor"), EngineString::npos);
    EXPECT_EQ(texts.vertex.back(), '}') << "trimmed";
    EXPECT_TRUE(texts.geometry.empty() && texts.hull.empty() && texts.domain.empty());
}

TEST(GlslSourceGLESTest, OptionalStagesTakeTheCommonTextOnlyWithTextOfTheirOwn)
{
    const GlslStageTextsGLES texts = SplitGlslSourceGLES(
        "common;\n#ifdef VERTEX\nv;\n#endif\n#ifdef FRAGMENT\nf;\n#endif\n#ifdef GEOMETRY\ng;\n#endif\n"
        "#ifdef HULL\n\n#endif\n#ifdef DOMAIN\n d;\n#endif\n");
    // The size check comes before the subtraction, which would wrap around for a text shorter than
    // its expected ending.
    auto commonThen = [](const EngineString& text, const char* own) {
        return text.rfind("common;\n", 0) == 0 && text.size() > std::strlen(own) &&
               text.compare(text.size() - std::strlen(own), EngineString::npos, own) == 0;
    };
    EXPECT_TRUE(commonThen(texts.vertex, "\nv;")) << texts.vertex;
    EXPECT_TRUE(commonThen(texts.fragment, "\nf;")) << texts.fragment;
    EXPECT_TRUE(commonThen(texts.geometry, "\ng;")) << texts.geometry;
    EXPECT_EQ(texts.hull, "") << "two characters of its own are not enough";
    // The space before "d;" survives, so joining a stage's own text to the common text does not
    // strip its indentation.
    EXPECT_TRUE(commonThen(texts.domain, "\n d;")) << texts.domain;
}

TEST(GlslSourceGLESTest, BrokenSourcesLeaveTheTextWhereItWas)
{
    // An unterminated block stays in the common text; no block at all gives only common text.
    const GlslStageTextsGLES open = SplitGlslSourceGLES("#ifdef VERTEX\nvoid main() {}\n");
    // The final line break goes even though no block was cut out.
    EXPECT_EQ(open.vertex, "#ifdef VERTEX\nvoid main() {}");
    EXPECT_EQ(open.fragment, open.vertex);
    const GlslStageTextsGLES none = SplitGlslSourceGLES("#ifdef FRAGMENT\nf;\n#endif");
    EXPECT_EQ(none.vertex, "");
    // Nothing precedes the block here, so the common text is empty and the fragment text is just
    // its own line.
    EXPECT_EQ(none.fragment, "f;");
    EXPECT_EQ(SplitGlslSourceGLES("").vertex, "");
}

TEST(GlslSourceGLESTest, Level1FragmentTextsGetTheDefaultPrecisionAfterTheirDirectives)
{
    struct Case
    {
        const char* text;
        int level;
        bool high;
        const char* expected;
    };
    // The precision line goes after the leading directives, and blank lines before #version stay.
    // "#define A 1" has no line break at its end, so one is added first. Texts that already
    // declare a precision, and texts at kGfxLevelES3, come back unchanged.
    const Case cases[] = {
        {"#version 100\n#extension GL_OES_standard_derivatives : enable\nvoid main() {}", kGfxLevelES2, false,
         "#version 100\n#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvoid main() {}"},
        {"  \n#version 100\nvoid main() {}", kGfxLevelES2, true, "  \n#version 100\nprecision highp float;\nvoid main() {}"},
        {"void main() {}", kGfxLevelES2, false, "precision mediump float;\nvoid main() {}"},
        {"#define A 1", kGfxLevelES2, false, "#define A 1\nprecision mediump float;\n"},
        {"precision mediump float;\nvoid main() {}", kGfxLevelES2, false, "precision mediump float;\nvoid main() {}"},
        {"#version 100\nprecision highp float;\n", kGfxLevelES2, false, "#version 100\nprecision highp float;\n"},
        {"void main() {}", kGfxLevelES3, false, "void main() {}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatchFragmentTextGLES(c.text, c.level, c.high), c.expected) << c.text;
}
} // namespace
