/*
 * Feeds shader text to ParseShaderDescription and compares the resulting tree of sub-shaders,
 * passes, states and programs with the text. Parse and ParsePass gather messages in errors, so a
 * test can check both the tree and what was reported, with its line. Some messages, such as syntax
 * errors, end the parse with a null result; others are given about text that is accepted, and the
 * tree is still built. A few tests call the channel binding, platform filter and property helpers
 * directly. The current shader name and the keyword and tag registries are global and outlive a
 * parse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/Lumeric/ShaderScanner.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

using namespace Lumeric;

namespace
{
// Lets unique_ptr release a description through DestroyParserShader instead of a plain delete.
struct ShaderDeleter
{
    void operator()(ParserShader* s) const { DestroyParserShader(s); }
};
typedef std::unique_ptr<ParserShader, ShaderDeleter> ShaderPtr;

// Copies the code by its range, so neither a missing terminator nor a zero byte inside changes the
// result.
std::string CodeOf(const ParserSubProgram& sp)
{
    return std::string(sp.code.begin(), sp.code.end());
}
// The lists own their sub-programs through unique_ptr; this overload saves the tests from
// dereferencing each entry, which must not be null.
std::string CodeOf(const std::unique_ptr<ParserSubProgram>& sp)
{
    return CodeOf(*sp);
}

// The null device's renderer type keeps every sub-program.
const int kKeepAll = 4;

class ShaderParser : public ::testing::Test
{
protected:
    // The caller owns the result, which is null when the parse failed. errors isn't cleared here,
    // so a test that parses again and looks at messages assigns a fresh ShaderErrors first.
    ShaderPtr Parse(const std::string& text, int renderer = kKeepAll)
    {
        return ShaderPtr(ParseShaderDescription(text.data(), text.size(), renderer, &errors));
    }
    /// A shader with one sub-shader and one pass holding the body.
    ShaderPtr ParsePass(const std::string& body, int renderer = kKeepAll)
    {
        return Parse("Shader \"T\" {\nSubShader {\nPass {\n" + body + "\n}\n}\n}", renderer);
    }
    // Null when the parse failed, an index is out of range or the pass is a grab or use pass. The
    // type check is what makes the cast valid.
    static ParserPass* FirstPass(const ShaderPtr& s, size_t subShader = 0, size_t pass = 0)
    {
        if (!s || s->subShaders.size() <= subShader || s->subShaders[subShader]->passes.size() <= pass)
            return nullptr;
        ParserBasePass* p = s->subShaders[subShader]->passes[pass].get();
        return p->type == kParserPassNormal ? static_cast<ParserPass*>(p) : nullptr;
    }
    // Returns the first entry with exactly this text, or null. The pointer leads into errors and
    // must not be used after errors is replaced.
    const ShaderErrorEntry* Find(const char* message) const
    {
        for (const ShaderErrorEntry& e : errors.GetEntries())
            if (e.message == message)
                return &e;
        return nullptr;
    }
    std::string Messages() const
    {
        std::string all;
        for (const ShaderErrorEntry& e : errors.GetEntries())
            all += std::string(e.message.c_str()) + " @" + std::to_string(e.line) + "\n";
        return all;
    }

    ShaderErrors errors;
};

TEST_F(ShaderParser, BuildsTheDescriptionOfAWholeShader)
{
    // The text starts with a UTF-8 byte order mark, which the scanner has to skip. Each literal
    // ends in a line break, so one source line is one line of shader text.
    const char* text =
        "\xEF\xBB\xBFShader \"Group/Name\" {\n"
        "Properties {\n"
        "  [hideininspector] [sRGB] [Header(Main Colour)] _Color (\"Tint\", Color) = (1, 0.5, 0.25)\n"
        "  _Vec (\"V\", Vector) = (1, 2, 3, 4)\n"
        "  _Cutoff (\"Alpha\", Range(0, 1)) = 0.5\n"
        "  _Scale (\"S\", Float) = 2\n"
        "  _Wide (\"W\", Int) = (5, 6, 7, 8)\n"
        "  _MainTex (\"Base\", 2D) = \"white\" { TexGen SphereMap Matrix [_M] LightmapMode 3D }\n"
        "  _Cube (\"C\", Cube) = \"\"\n"
        "}\n"
        "SubShader { LOD 200 Pass { } }\n"
        "Fallback \"Diffuse\", 1\n"
        "Dependency \"A\" = \"B\"\n"
        "CustomEditor \"Ed\"\n"
        "}\n";
    ShaderPtr s = Parse(text);
    ASSERT_TRUE(s) << Messages();
    EXPECT_EQ(s->name, "Group/Name");
    // The parser leaves the name in global state, where it can still be read after the parse.
    EXPECT_STREQ(GetCurrentShaderName(), "Group/Name");
    ASSERT_EQ(s->properties.size(), 7u);
    const ParserProperty& color = s->properties[0];
    EXPECT_EQ(color.type, kParserPropertyColor);
    // Attributes the parser knows turn into flag bits, whatever their case, and leave the list.
    // Just the unknown Header stays behind as text.
    EXPECT_EQ(color.flags, kParserPropertyHideInInspector | kParserPropertyGamma);
    ASSERT_EQ(color.attributes.size(), 1u);
    EXPECT_EQ(color.attributes[0], "Header(Main Colour)");
    EXPECT_EQ(color.description, "Tint");
    EXPECT_FLOAT_EQ(color.defaultValue[3], 1.0f); // three values: alpha 1
    EXPECT_EQ(s->properties[1].type, kParserPropertyVector);
    EXPECT_FLOAT_EQ(s->properties[1].defaultValue[3], 4.0f);
    const ParserProperty& range = s->properties[2];
    EXPECT_EQ(range.type, kParserPropertyRange);
    // The default goes into slot 0 and the upper limit of the range into slot 2, so the array
    // isn't four parts of one value as it is for a vector.
    EXPECT_FLOAT_EQ(range.defaultValue[0], 0.5f);
    EXPECT_FLOAT_EQ(range.defaultValue[2], 1.0f);
    EXPECT_EQ(s->properties[3].type, kParserPropertyFloat);
    EXPECT_FLOAT_EQ(s->properties[3].defaultValue[0], 2.0f);
    EXPECT_EQ(s->properties[4].type, kParserPropertyVector); // "float" with a vector default
    const ParserProperty& tex = s->properties[5];
    EXPECT_EQ(tex.type, kParserPropertyTexture);
    EXPECT_EQ(tex.textureDefaultName, "white");
    EXPECT_EQ(tex.textureDimension, 2); // the declaration's, not the body's 3D
    EXPECT_EQ(s->properties[6].textureDimension, 4);
    ASSERT_EQ(s->subShaders.size(), 1u);
    EXPECT_EQ(s->subShaders[0]->lod, 200);
    // The number after the comma is accepted and doesn't become part of the name.
    EXPECT_EQ(s->fallbackName, "Diffuse");
    ASSERT_EQ(s->dependencies.size(), 1u);
    EXPECT_EQ(s->dependencies[0].second, "B");
    EXPECT_EQ(s->customEditorName, "Ed");
    const ShaderErrorEntry* texgen = Find("Fixed function TexGen used; it doesn't do anything now");
    ASSERT_TRUE(texgen);
    EXPECT_TRUE(texgen->isWarning);
    EXPECT_EQ(texgen->line, 8);
    EXPECT_TRUE(Find("Fixed function texture matrix '_M' used; they don't do anything now"));
}

TEST_F(ShaderParser, PropertiesBlockMayBeEmptyOrMissing)
{
    // A shader without sub-shaders is valid for the parser. That nothing usable is left is
    // reported later, by the conversion.
    for (const char* text : {"Shader \"A\" { Properties { } }", "Shader \"A\" { }"})
    {
        ShaderPtr s = Parse(text);
        ASSERT_TRUE(s) << text;
        EXPECT_TRUE(s->properties.empty());
        EXPECT_TRUE(s->subShaders.empty());
    }
}

TEST_F(ShaderParser, SyntaxErrorsStopTheParseWithTheirLine)
{
    struct Case
    {
        const char* text;
        int line;
    };
    const Case cases[] = {
        // A state command after the last pass.
        {"Shader \"A\" {\nSubShader {\nPass { }\nCull Back\n}\n}", 5},
        // A braceless texture property leaves the scanner in TEXTURE: "Color" is no keyword.
        {"Shader \"A\" {\nProperties {\n_T (\"t\", 2D) = \"white\"\n_C (\"c\", Color) = (1,1,1,1)\n}\n}", 4},
        {"Shader \"A\" {\nSubShader {\n}\n}", 3}, // a sub-shader needs a pass
        {"Shader \"A\" {\nSubShader { Pass { ZTest [_Z] SetTexture [_T] } }\n}", 2},
        {"Shader \"A\" {", 1},
        {"", 1},
    };
    for (const Case& c : cases)
    {
        // The cases share one message text, so an entry left from the case before would be found
        // first, with the wrong line.
        errors = ShaderErrors();
        EXPECT_FALSE(Parse(c.text)) << c.text;
        const ShaderErrorEntry* e = Find("Parse error: syntax error");
        ASSERT_TRUE(e) << c.text << "\n" << Messages();
        EXPECT_EQ(e->line, c.line) << c.text;
    }
}

TEST_F(ShaderParser, AnUnclosedCommentReportsTheScannerThenTheParser)
{
    EXPECT_FALSE(Parse("Shader \"A\" {\n/* never closed\n\n"));
    ASSERT_EQ(errors.GetEntries().size(), 2u) << Messages();
    const ShaderErrorEntry* comment = Find("Parse error: Block comment not closed (EOF in comment)");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->line, 4);
    EXPECT_TRUE(Find("Parse error: syntax error"));
    EXPECT_STREQ(GetCurrentShaderName(), "A"); // kept after a failed parse too
}

TEST_F(ShaderParser, DeepNestingExhaustsTheStacks)
{
    std::string text = "Shader \"A\" {";
    // The blocks are never closed, so this text would fail anyway. What matters is the message:
    // the stack limit has to be hit before the end of the text turns into a syntax error.
    for (int i = 0; i < 4000; ++i)
        text += " Category {";
    ShaderPtr s = Parse(text);
    EXPECT_FALSE(s);
    EXPECT_TRUE(Find("Parse error: memory exhausted")) << Messages();

    // Well below the limit the stacks grow and the parse goes through.
    errors = ShaderErrors();
    text = "Shader \"A\" {";
    // Each level sets Cull Front and nests the next one, so the pass at the bottom shows that
    // state is still handed down through stacks that have been moved to larger memory.
    for (int i = 0; i < 1000; ++i)
        text += " Category { Cull Front";
    text += " SubShader { Pass { } }";
    for (int i = 0; i < 1000; ++i)
        text += " }";
    text += " }";
    s = Parse(text);
    ASSERT_TRUE(s) << Messages();
    EXPECT_FLOAT_EQ(FirstPass(s)->state.cull.value, 1.0f);
}

TEST_F(ShaderParser, ProgramTypesAndTheirErrors)
{
    // None of these mistakes ends the parse. An unknown type and a repeated one are reported, and
    // the pass is still built.
    ShaderPtr s = ParsePass("Program \"xp\" { SubProgram { \"a\" } }\n"
                            "Program \"vp\" { SubProgram { \"first\" } }\n"
                            "Program \"vp\" { SubProgram { \"second\" } SubProgram { \"third\" } }\n"
                            "Program \"fp\" { }");
    ASSERT_TRUE(s) << Messages();
    const ShaderErrorEntry* unknown = Find("Shader program had errors");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->line, 4);
    const ShaderErrorEntry* twice = Find("Shader program of type 'vp' already exists");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->line, 6);
    ParserPass* pass = FirstPass(s);
    ASSERT_TRUE(pass);
    ASSERT_TRUE(pass->programs[1]);
    // The later block replaces the earlier one although the repeat is reported: the list holds
    // "second" and "third", and "first" is gone.
    ASSERT_EQ(pass->programs[1]->size(), 2u);
    const ParserSubProgram& second = *(*pass->programs[1])[0];
    EXPECT_EQ(CodeOf(second), "second");
    ASSERT_TRUE(pass->programs[2]);
    // An empty block gives an empty list, while a type that isn't mentioned has no list. Code that
    // walks the programs has to handle both.
    EXPECT_TRUE(pass->programs[2]->empty());
    EXPECT_FALSE(pass->programs[0]);
    EXPECT_FALSE(pass->programs[3]);
}

TEST_F(ShaderParser, ChannelBindingsAreValidated)
{
    ShaderPtr s =
        ParsePass("BindChannels { Bind \"normal\", texcoord Bind \"color\", color Bind \"vertex\", vertex"
                  " Bind \"unknown\", attr0 }");
    ASSERT_TRUE(s) << Messages();
    const ShaderErrorEntry* e = Find("Invalid channel binding (1 to 3)");
    ASSERT_TRUE(e) << Messages();
    EXPECT_EQ(e->line, 0);
    const ParserChannelBindings& b = FirstPass(s)->state.channelBindings;
    EXPECT_EQ(b.slots[3], -1);
    EXPECT_EQ(b.slots[1], 2);
    EXPECT_EQ(b.slots[0], 0);
    EXPECT_EQ(b.slots[12], -1); // channel -1 fills the slot with -1 ...
    // Colour is slot 1 as a target but channel 2 as a source, so the masks differ: 0x3 here and
    // 0x5 below. The binding to attr0 leaves no bit in either of them.
    EXPECT_EQ(b.targetMask, (1u << 0) | (1u << 1));
    EXPECT_EQ(b.sourceMask, (1u << 0) | (1u << 2));
}

TEST(ParserChannelBindings, BindValidatesMergesAndIgnoresSlotsItHasNoRoomFor)
{
    ShaderErrors errors;
    struct Case
    {
        int channel, slot;
        bool accepted;
    };
    // The low slots accept only their own channel, and the numbers differ between the two sides:
    // channel 2 belongs to slot 1 and channel 1 to slot 2, so {1, 2} passes and {3, 2} doesn't.
    // Slot 12 takes channel 2 as well as -1. Slot -1 stands for no slot and is accepted, while 28
    // is refused.
    const Case cases[] = {
        {0, 0, true},  {2, 1, true},  {1, 2, true},  {3, 3, true},  {7, 11, true}, {-1, 12, true},
        {5, -1, true}, {1, 3, false}, {0, 1, false}, {2, 12, true}, {3, 2, false}, {4, 28, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidateChannelBinding(c.channel, c.slot, &errors), c.accepted)
            << c.channel << " " << c.slot;

    ParserChannelBindings b;
    b.Bind(-1, 20, true, &errors);
    // Channel -1 lands on bit 31, which is -1 modulo 32.
    EXPECT_EQ(b.sourceMask, 1u << 31);
    EXPECT_EQ(b.targetMask, 1u << 20);
    b.Bind(1, 40, false, nullptr); // outside the record, from binary data
    b.Bind(1, -7, false, nullptr);
    // Neither slot 40 nor slot -7 leaves a trace: the channel's source bit stays clear too, since
    // channel 1 would have added 0x2.
    EXPECT_EQ(b.sourceMask, 1u << 31);
    // Slot -1 is different from the other slots outside the record: the channel counts as read, so
    // its source bit is set, but no target bit is.
    b.Bind(6, -1, false, nullptr); // read without a slot
    EXPECT_EQ(b.sourceMask, (1u << 31) | (1u << 6));

    ParserChannelBindings other;
    other.Bind(3, 4, true, &errors);
    // Merging adds to what is there: bit 20 from the first binding stays set next to the new bit
    // 4.
    b.Merge(other);
    EXPECT_EQ(b.slots[4], 3);
    EXPECT_EQ(b.targetMask, (1u << 20) | (1u << 4));
    EXPECT_TRUE(b.sourceMask & (1u << 3));
}

TEST_F(ShaderParser, TextureStagesAndCombinerWords)
{
    // Body lines are separated only for reading; the stages are told apart by SetTexture, and the
    // last one shows that a stage needs no block of its own.
    ShaderPtr s = ParsePass("SetTexture [_MainTex] { combine texture * previous, texture }\n"
                            "SetTexture [_Detail] { combine texture * primary + constant Double"
                            " constantColor (1, 0, 0, 0.5) matrix [orvex_LightmapMatrix] }\n"
                            "SetTexture [_A] { combine one - texture lerp (texture alpha) previous Quad }\n"
                            "SetTexture [_B]");
    ASSERT_TRUE(s) << Messages();
    const std::vector<ParserTextureStage>& stages = FirstPass(s)->textureStages;
    ASSERT_EQ(stages.size(), 4u);
    EXPECT_EQ(stages[0].texture, GetPropertyIdByName("_MainTex"));
    // The top byte of a combiner word is the scale: 1 when none is written, 2 for Double and 4 for
    // Quad, as the words of the next two stages show.
    EXPECT_EQ(stages[0].colorCombiner, 0x01010100u);
    EXPECT_EQ(stages[0].alphaCombiner, 0x01050004u);
    EXPECT_EQ(stages[1].colorCombiner, 0x0201A302u);
    EXPECT_EQ(stages[1].hasConstantColor, 1);
    EXPECT_FLOAT_EQ(stages[1].constantColor.values[3].value, 0.5f);
    // This matrix name is recognised and sets a flag. Another name in the same place gives a
    // warning instead, as RemovedCombinersWarn checks.
    EXPECT_EQ(stages[1].usesLightmapMatrix, 1);
    EXPECT_EQ(stages[2].colorCombiner,
              0x04098500u); // scale 4, one-minus texture, lerp by texture alpha, previous
    // A stage without a combine gets default words. Its alpha word is the same as the one that a
    // plain "texture" gives in stage 0.
    EXPECT_EQ(stages[3].colorCombiner, 0x01010000u);
    EXPECT_EQ(stages[3].alphaCombiner, 0x01050004u);
    EXPECT_TRUE(errors.GetEntries().empty()) << Messages();
}

TEST_F(ShaderParser, RemovedCombinersWarn)
{
    const struct
    {
        const char* combine;
        const char* warning;
    } cases[] = {
        {"texture +- previous", "Support for SetTexture combiner +- has been removed"},
        {"texture dot3 previous", "Support for SetTexture combiner dot3 has been removed"},
        {"texture dot3rgba previous", "Support for SetTexture combiner dot3rgba has been removed"},
        {"texture * primary +- constant", "Support for SetTexture combiner *+- has been removed"},
        {"texture * primary - constant", "Support for SetTexture combiner *- has been removed"},
        {"texture matrix [_Other]",
         "Fixed function texture matrix '_Other' used; they don't do anything now"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that the warning found belongs to this text.
        errors = ShaderErrors();
        ShaderPtr s = ParsePass(std::string("SetTexture [_T] { combine ") + c.combine + " }");
        ASSERT_TRUE(s) << c.combine << "\n" << Messages();
        const ShaderErrorEntry* e = Find(c.warning);
        ASSERT_TRUE(e) << c.combine << "\n" << Messages();
        EXPECT_TRUE(e->isWarning);
        EXPECT_EQ(e->line, 4);
    }
    ShaderPtr s = ParsePass("SetTexture [_T] { combine texture * primary - constant }");
    ASSERT_TRUE(s);
    // The removed form is still stored as something that works: the low three bytes, 01A302, are
    // those of "texture * primary + constant" in the test above. Just the scale differs, 1 here
    // and 2 there because of Double.
    EXPECT_EQ(FirstPass(s)->textureStages[0].colorCombiner, 0x0101A302u);
}

TEST_F(ShaderParser, RenderStateCommands)
{
    // One long body shows that the commands can follow each other in any order the text likes,
    // with no separator, and that a literal and a property can stand in the same command, as in
    // Offset.
    ShaderPtr s =
        ParsePass("Name \"Base\" Blend SrcAlpha OneMinusSrcAlpha BlendOp Max Cull [_Cull] ZTest Off"
                  " ZWrite Off ColorMask RGB AlphaTest Greater 0.5 Offset -1, [_Units] Lighting On"
                  " SeparateSpecular On AlphaToMask On ColorMaterial AmbientAndDiffuse GpuProgramID 7"
                  " Color (0.1, 0.2, 0.3)");
    ASSERT_TRUE(s) << Messages();
    const ParserPass* p = FirstPass(s);
    // Pass names are stored in upper case, so whoever looks one up has to use upper case too.
    EXPECT_EQ(p->name, "BASE");
    EXPECT_FLOAT_EQ(p->state.srcBlend.value, 5);
    EXPECT_FLOAT_EQ(p->state.dstBlend.value, 10);
    // With one pair of factors the alpha pair gets a copy, and a single BlendOp fills both
    // operations in the same way.
    EXPECT_FLOAT_EQ(p->state.srcBlendAlpha.value, 5);
    EXPECT_FLOAT_EQ(p->state.dstBlendAlpha.value, 10);
    EXPECT_FLOAT_EQ(p->state.blendOp.value, 4);
    EXPECT_FLOAT_EQ(p->state.blendOpAlpha.value, 4);
    EXPECT_EQ(p->state.cull.propertyId, GetPropertyIdByName("_Cull"));
    // With a property reference the literal is reset to 0, so the default cull value of 2 doesn't
    // linger next to the ID.
    EXPECT_FLOAT_EQ(p->state.cull.value, 0);
    EXPECT_FLOAT_EQ(p->state.depthTest.value, 0);
    EXPECT_FLOAT_EQ(p->state.depthWrite.value, 0);
    // The mask is 8 + 4 + 2 = 14 for RGB. The bit left out, 1, is alpha, and the default of 15 has
    // them all.
    EXPECT_FLOAT_EQ(p->state.colorMask.value, 14);
    EXPECT_EQ(p->state.alphaTestFunction, 5);
    EXPECT_FLOAT_EQ(p->state.alphaTestReference.value, 0.5f);
    EXPECT_FLOAT_EQ(p->state.offsetFactor.value, -1);
    EXPECT_EQ(p->state.offsetUnits.propertyId, GetPropertyIdByName("_Units"));
    EXPECT_EQ(p->state.lighting, 1);
    EXPECT_EQ(p->state.separateSpecular, 1);
    EXPECT_FLOAT_EQ(p->state.alphaToMask.value, 1);
    EXPECT_EQ(p->state.colorMaterial, 2);
    EXPECT_EQ(p->state.gpuProgramId, 7);
    // A colour written with three values gets alpha 1. This isn't the default alpha of the state,
    // which DefaultsOfTheBottomState pins to another number.
    EXPECT_FLOAT_EQ(p->state.color.values[3].value, 1.0f);

    // Later commands overwrite earlier ones. Blend Off has to reset both pairs, including the
    // separate alpha pair set just before, or Zero SrcColor would survive in it.
    s = ParsePass("Blend One One, Zero SrcColor Blend Off BlendOp Sub, RevSub AlphaTest [_Fn] [_Ref]");
    ASSERT_TRUE(s) << Messages();
    p = FirstPass(s);
    // Off is stored as the factors 1 and 0, the same as One Zero, and not as a flag of its own.
    EXPECT_FLOAT_EQ(p->state.srcBlend.value, 1);
    EXPECT_FLOAT_EQ(p->state.dstBlend.value, 0);
    EXPECT_FLOAT_EQ(p->state.srcBlendAlpha.value, 1);
    EXPECT_FLOAT_EQ(p->state.dstBlendAlpha.value, 0);
    EXPECT_FLOAT_EQ(p->state.blendOp.value, 1);
    EXPECT_FLOAT_EQ(p->state.blendOpAlpha.value, 2);
    // The function has no place for a property ID, unlike the reference value next to it, so _Fn
    // isn't kept here.
    EXPECT_EQ(p->state.alphaTestFunction, 0); // a property reference gives 0
    EXPECT_EQ(p->state.alphaTestReference.propertyId, GetPropertyIdByName("_Ref"));
}

TEST_F(ShaderParser, DefaultsOfTheBottomState)
{
    ShaderPtr s = ParsePass("");
    ASSERT_TRUE(s) << Messages();
    const ParserRenderState& st = FirstPass(s)->state;
    // Compared bit by bit, because EXPECT_FLOAT_EQ accepts neighbouring values. 0x3F8CCCCD is the
    // float nearest to 1.1, so the default alpha of this colour is not 1 as it is for diffuse.
    uint32_t alphaBits;
    std::memcpy(&alphaBits, &st.color.values[3].value, 4);
    EXPECT_EQ(alphaBits, 0x3F8CCCCDu);
    EXPECT_FLOAT_EQ(st.diffuse.values[3].value, 1.0f);
    EXPECT_FLOAT_EQ(st.depthTest.value, 4);
    EXPECT_FLOAT_EQ(st.cull.value, 2);
    EXPECT_FLOAT_EQ(st.colorMask.value, 15);
    EXPECT_FLOAT_EQ(st.stencilReadMask.value, 255);
    EXPECT_FLOAT_EQ(st.stencilCompBack.value, 8);
    // -1 means that no fog mode was written, which stays distinct from the modes a Fog block can
    // set.
    EXPECT_EQ(st.fogMode, -1);
    EXPECT_EQ(st.gpuProgramId, -1);
    // Fog colour and density start as references to global properties, so a pass without a Fog
    // block follows them.
    EXPECT_EQ(st.fogColor.colorId, GetPropertyIdByName("orvex_FogColor"));
    EXPECT_EQ(st.fogDensity.propertyId, GetPropertyIdByName("orvex_FogDensity"));
    EXPECT_EQ(st.channelBindings.targetMask, 0u);
}

TEST_F(ShaderParser, FogMaterialAndStencilBlocksCopyTheirFieldsBack)
{
    // The three blocks gather their fields separately and hand them to the pass state when they
    // close, so each check below also shows that the copy includes that field.
    ShaderPtr s = ParsePass("Fog { Mode Linear Color (1, 0, 0, 1) Density 0.5 Range 2, [_End] }\n"
                            "Material { Diffuse [_Color] Ambient (0, 1, 0) Shininess 0.7 }\n"
                            "Stencil { Ref 3 ReadMask [_RM] Comp Equal Pass Replace ZFailBack IncrWrap"
                            " CompFront Less }");
    ASSERT_TRUE(s) << Messages();
    const ParserRenderState& st = FirstPass(s)->state;
    EXPECT_EQ(st.fogMode, 1);
    EXPECT_FLOAT_EQ(st.fogColor.values[0].value, 1);
    // The literal colour has to clear the reference to orvex_FogColor that the default holds. With
    // the ID left in place, the colour would still be tied to the property.
    EXPECT_EQ(st.fogColor.colorId, -1);
    EXPECT_FLOAT_EQ(st.fogDensity.value, 0.5f);
    EXPECT_FLOAT_EQ(st.fogStart.value, 2);
    EXPECT_EQ(st.fogEnd.propertyId, GetPropertyIdByName("_End"));
    EXPECT_EQ(st.diffuse.colorId, GetPropertyIdByName("_Color"));
    EXPECT_FLOAT_EQ(st.ambient.values[1].value, 1);
    EXPECT_FLOAT_EQ(st.shininess.value, 0.7f);
    EXPECT_FLOAT_EQ(st.stencilRef.value, 3);
    EXPECT_EQ(st.stencilReadMask.propertyId, GetPropertyIdByName("_RM"));
    EXPECT_FLOAT_EQ(st.stencilComp.value, 3);
    EXPECT_FLOAT_EQ(st.stencilPass.value, 2);
    EXPECT_FLOAT_EQ(st.stencilZFailBack.value, 6);
    // CompFront is a field of its own: Comp Equal gives 3 above and doesn't change it, whichever
    // of the two comes first in the text.
    EXPECT_FLOAT_EQ(st.stencilCompFront.value, 2);
}

TEST_F(ShaderParser, FallbackOffKeepsAFallbackName)
{
    // Both spellings are tried after two named fallbacks, so the test also shows that the last
    // name wins.
    for (const char* off : {"Off", "false"})
    {
        ShaderPtr s = Parse(std::string("Shader \"A\" { Fallback \"First\" Fallback \"Diffuse\" Fallback ") +
                            off + " }");
        ASSERT_TRUE(s) << Messages();
        // Off sets a flag and leaves the name alone. A reader of the description has to look at
        // fallbackOff before it uses the name.
        EXPECT_EQ(s->fallbackName, "Diffuse");
        EXPECT_EQ(s->fallbackOff, 1);
    }
}

TEST_F(ShaderParser, SubShaderStateReachesPassesAndKeepsItsTags)
{
    // Position matters in this text: a state command reaches the passes that come after it, not
    // the ones before. LOD 300 and Cull Front stand between the first two passes for that reason.
    ShaderPtr s = Parse("Shader \"A\" {\n"
                        "Category { ZWrite Off SubShader {\n"
                        "  Tags { \"Queue\" = \"Transparent\" RenderType = Opaque }\n"
                        "  Name \"Base\"\n"
                        "  Pass { Tags { \"QUEUE\" = \"Geometry\" \"LightMode\" = \"ForwardBase\" } Lod 5 }\n"
                        "  LOD 300 Cull Front\n"
                        "  Pass { Name \"second\" }\n"
                        "  GrabPass { \"_Grab\" Name \"grab\" Tags { \"A\" = \"B\" } }\n"
                        "  UsePass \"Other/PASS\"\n"
                        "} }\n"
                        "}");
    ASSERT_TRUE(s) << Messages();
    ASSERT_EQ(s->subShaders.size(), 1u);
    const ParserSubShader& sub = *s->subShaders[0];
    EXPECT_EQ(sub.lod, 300);
    // Tags of a pass don't travel upwards: the sub-shader keeps its own Queue value and gains no
    // LightMode from the pass.
    EXPECT_EQ(sub.tags.at(kShaderTagQueue), GetShaderTagID("Transparent"));
    EXPECT_EQ(sub.tags.count(kShaderTagLightMode), 0u);
    ASSERT_EQ(sub.passes.size(), 4u);
    const ParserPass* first = FirstPass(s, 0, 0);
    EXPECT_EQ(first->name, "BASE");
    // The sub-shader's tag wins. The pass asks for Geometry under the same key, since keys ignore
    // case, but Transparent stays. LightMode, which the sub-shader doesn't set, is added to the
    // pass.
    EXPECT_EQ(first->tags.at(kShaderTagQueue), GetShaderTagID("Transparent"));
    EXPECT_EQ(first->tags.at(kShaderTagLightMode), GetShaderTagID("ForwardBase"));
    EXPECT_EQ(first->tags.at(GetShaderTagID("RenderType")), GetShaderTagID("Opaque"));
    EXPECT_EQ(first->lod, 5);
    EXPECT_FLOAT_EQ(first->state.depthWrite.value, 0); // from the category
    // Cull Front comes later in the text, so this pass still has the default of 2.
    EXPECT_FLOAT_EQ(first->state.cull.value, 2);
    const ParserPass* second = FirstPass(s, 0, 1);
    EXPECT_EQ(second->name, "SECOND");
    EXPECT_FLOAT_EQ(second->state.cull.value, 1); // set between the passes
    EXPECT_EQ(second->lod, 300);
    const ParserGrabPass* grab = static_cast<const ParserGrabPass*>(sub.passes[2].get());
    ASSERT_EQ(grab->type, kParserPassGrab);
    EXPECT_EQ(grab->name, "GRAB");
    EXPECT_EQ(grab->textureName, "_Grab");
    // A grab pass takes only its own tags; Queue and RenderType of the sub-shader would make it
    // three.
    EXPECT_EQ(grab->tags.size(), 1u);
    const ParserUsePass* use = static_cast<const ParserUsePass*>(sub.passes[3].get());
    ASSERT_EQ(use->type, kParserPassUse);
    // Kept exactly as written. Splitting it into shader and pass name is left to the conversion.
    EXPECT_EQ(use->path, "Other/PASS");
}

TEST_F(ShaderParser, SubProgramsForOtherPlatformsAreParsedAndDropped)
{
    const int kD3D11 = 2;
    // One entry for another renderer, one for this one and one without a name. The last is kept
    // too, because a missing name restricts nothing.
    ShaderPtr s = ParsePass("Program \"vp\" {\n"
                            "SubProgram \"d3d9 \" { Keywords { \"A\" } \"skipped\" Vector 0 [_X] }\n"
                            "SubProgram \"d3d11 \" { \"kept\" }\n"
                            "SubProgram { \"unnamed\" }\n"
                            "}",
                            kD3D11);
    ASSERT_TRUE(s) << Messages();
    const ParserSubProgramList& list = *FirstPass(s)->programs[1];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(CodeOf(list[0]), "kept");
    EXPECT_EQ(CodeOf(list[1]), "unnamed");

    // A skipped body must still be well-formed.
    errors = ShaderErrors();
    // Vector lacks its index here. Dropping happens after the grammar has read the body, so the
    // mistake fails the whole parse even though the entry would have been thrown away.
    EXPECT_FALSE(ParsePass("Program \"vp\" { SubProgram \"d3d9 \" { Vector [_X] } }", kD3D11));
    EXPECT_TRUE(Find("Parse error: syntax error"));
}

TEST(ShaderPlatformFilter, KeepsNamesForTheRenderer)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const char* saved = caps.gles.shaderTag;
    struct Case
    {
        int renderer;
        const char* tag;
        const char* name;
        bool other;
    };
    // The trailing space is part of the match: it keeps "gles " from matching "gles3 " and the
    // other way round. A name may list several platforms, as "glcore gles " does. An empty tag
    // matches no GLES name instead of all of them, and renderer 4 keeps anything.
    const Case cases[] = {
        {11, "gles3 ", nullptr, false},
        {11, "gles3 ", "gles3 ", false},
        {11, "gles3 ", "gles ", true},
        {8, "gles ", "gles3 ", true},
        {8, "gles ", "gles ", false},
        {8, "", "gles ", true},
        {17, "glcore ", "glcore gles ", false},
        {0, "", "opengl", false},
        {0, "", "d3d9", true},
        {2, "", "d3d11_9x", false},
        {14, "", "xbox360", true},
        {4, "", "anything", false},
        {16, "", "metal", false},
    };
    for (const Case& c : cases)
    {
        // The tag is global state that the filter reads next to the renderer number, so it has to
        // be set before each call and put back after the loop.
        caps.gles.shaderTag = c.tag;
        EXPECT_EQ(IsSubProgramForOtherPlatform(c.renderer, c.name), c.other)
            << c.renderer << " " << (c.name ? c.name : "(none)");
    }
    caps.gles.shaderTag = saved;
}

TEST_F(ShaderParser, SubProgramItems)
{
    // The order of the items matters: a parameter belongs to the constant buffer declared last
    // before it, or to the global list if there was none yet. Moving a line here moves its
    // parameters to another list.
    ShaderPtr s =
        ParsePass("Program \"vp\" { SubProgram \"gles \" {\n"
                  "Keywords { \"FOG_LINEAR\" \"SHADOWS_OFF\" }\n"
                  "Bind \"normal\" texcoord\n"
                  "GpuProgramIndex 12\n"
                  "Float 0 [_A] Vector 16 [_B] Vector 32 [_C] 3 ScalarInt 48 [_D] VectorHalf 52 [_E] 2\n"
                  "Matrix 64 [_M] MatrixHalf 128 [_N] 3\n"
                  "ConstBuffer \"A\" 64 Vector 0 [_InA]\n"
                  "ConstBuffer \"B\" 32 Vector 0 [_InB] Matrix 16 [_MB] 2\n"
                  "BindCB \"A\" 1 SetBuffer 2 [_Buf]\n"
                  "SetTexture 0 [_MainTex] 2D 3 SetTexture 1 [_Cube] CUBE SetTexture [_Third] 3D\n"
                  "} }");
    ASSERT_TRUE(s) << Messages();
    const ParserSubProgram& sp = *(*FirstPass(s)->programs[1])[0];
    EXPECT_TRUE(sp.keywords.IsEnabled(GetShaderKeywordIndex("FOG_LINEAR")));
    EXPECT_TRUE(sp.keywords.IsEnabled(GetShaderKeywordIndex("SHADOWS_OFF")));
    EXPECT_EQ(sp.keywords.Count(), 2);
    EXPECT_EQ(sp.channelBindings.slots[3], 1); // recorded without validation
    EXPECT_EQ(sp.gpuProgramIndex, 12);
    ASSERT_EQ(sp.vectorParams.size(), 5u); // before the first constant buffer: global
    // Float is stored as a vector with one component. A Vector without a trailing number has four,
    // and _C shows the number overriding that.
    EXPECT_EQ(sp.vectorParams[0].dimension, 1);
    EXPECT_EQ(sp.vectorParams[1].dimension, 4);
    EXPECT_EQ(sp.vectorParams[2].dimension, 3);
    EXPECT_EQ(sp.vectorParams[3].dataType, 1);
    EXPECT_EQ(sp.vectorParams[4].dataType, 3);
    EXPECT_EQ(sp.vectorParams[4].dimension, 2);
    EXPECT_EQ(sp.vectorParams[4].index, 52);
    ASSERT_EQ(sp.matrixParams.size(), 2u);
    EXPECT_EQ(sp.matrixParams[0].rowCount, 4);
    EXPECT_EQ(sp.matrixParams[1].dataType, 3);
    EXPECT_EQ(sp.matrixParams[1].rowCount, 3);
    ASSERT_EQ(sp.constantBuffers.size(), 2u);
    EXPECT_EQ(sp.constantBuffers[0].name, "A");
    ASSERT_EQ(sp.constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(sp.constantBuffers[0].vectorParams[0].name, "_InA");
    EXPECT_TRUE(sp.constantBuffers[0].matrixParams.empty());
    EXPECT_EQ(sp.constantBuffers[1].size, 32);
    // Vector 0 [_InB] went to the second buffer alone. Both buffers have a parameter at offset 0,
    // so the offsets are relative to the buffer.
    ASSERT_EQ(sp.constantBuffers[1].vectorParams.size(), 1u);
    EXPECT_EQ(sp.constantBuffers[1].vectorParams[0].name, "_InB");
    EXPECT_EQ(sp.constantBuffers[1].matrixParams[0].rowCount, 2);
    ASSERT_EQ(sp.constantBufferBindings.size(), 1u);
    EXPECT_EQ(sp.constantBufferBindings[0].bindIndex, 1);
    ASSERT_EQ(sp.bufferParams.size(), 1u);
    EXPECT_EQ(sp.bufferParams[0].name, "_Buf");
    ASSERT_EQ(sp.textureParams.size(), 3u);
    EXPECT_EQ(sp.textureParams[0].samplerIndex, 3);
    // Without a sampler number the texture's own index is used, so _Cube at 1 gets sampler 1,
    // while _MainTex names sampler 3 itself.
    EXPECT_EQ(sp.textureParams[1].samplerIndex, 1);
    EXPECT_EQ(sp.textureParams[1].dimension, 4);
    // _Third gives no index at all and takes the next one, 2, after the two textures before it.
    // The sampler follows it.
    EXPECT_EQ(sp.textureParams[2].index, 2);
    EXPECT_EQ(sp.textureParams[2].samplerIndex, 2);
    EXPECT_EQ(sp.textureParams[2].dimension, 3);
}

TEST_F(ShaderParser, ProgramTextLongerThanTheTokenStackIsKeptWhole)
{
    // 70000 characters don't fit in the token stack, so the text has to move to larger memory
    // while it is collected. Comparing all of it would show a lost or doubled piece at the seam.
    // The empty string checks the other end of the range.
    const std::string code(70000, 'g');
    ShaderPtr s = ParsePass("Program \"vp\" { SubProgram { \"" + code + "\" } SubProgram { \"\" } }");
    ASSERT_TRUE(s) << Messages();
    const ParserSubProgramList& list = *FirstPass(s)->programs[1];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(CodeOf(list[0]), code);
    EXPECT_TRUE(list[1]->code.empty());
}

TEST(ParserProperty, AttributesBecomeFlagsIgnoringCase)
{
    const std::vector<EngineString> attributes = {
        "HIDEININSPECTOR", "perrendererdata", "NoScaleOffset", "normal", "Hdr",
        "gamma",           "Header(X)",       "Space"};
    // The first six names take one flag bit each, which together give 0x3F. The other two aren't
    // known and stay in the list in their old order.
    const ParserProperty p = InitParserProperty("_P", "d", kParserPropertyFloat, attributes);
    EXPECT_EQ(p.flags, 0x3Fu);
    ASSERT_EQ(p.attributes.size(), 2u);
    EXPECT_EQ(p.attributes[1], "Space");
    // A property that is no texture still has a dimension value, 5, so the dimension alone doesn't
    // tell that something is a texture.
    EXPECT_EQ(p.textureDimension, 5);
    // "SRGB" and "gamma" are two names for one flag.
    EXPECT_EQ(InitParserProperty("_P", "d", 0, {"SRGB"}).flags, kParserPropertyGamma);
}

/// Refuses every request after a number of them: the scanner's set-up must fail cleanly.
class FailingAllocator : public BaseAllocator
{
public:
    explicit FailingAllocator(int allowed) : BaseAllocator("FailingAllocator"), m_Allowed(allowed) {}
    // Counts down on each request and refuses once the count is used up. It goes on falling below
    // zero, so a later request can't succeed after one has failed.
    void* Allocate(size_t size, size_t) override { return m_Allowed-- > 0 ? std::malloc(size) : nullptr; }
    // Growing a block uses up a request as well. On a refusal realloc isn't called, so the old
    // block stays valid and the caller still has to free it.
    void* Reallocate(void* p, size_t size, size_t) override
    {
        return m_Allowed-- > 0 ? std::realloc(p, size) : nullptr;
    }
    void Deallocate(void* p) override { std::free(p); }
    bool OwnsPointer(const void*) override { return true; }
    size_t GetAllocationSize(const void*) override { return 0; }

private:
    int m_Allowed;
};

TEST_F(ShaderParser, ScannerAllocationFailuresFailTheParse)
{
    // The input copy, the scanner, its buffer stack and its buffer record, in turn.
    bool succeeded = false;
    // Each round allows one more request than the last, so the failure moves on to the next set-up
    // step. The limit of 8 just keeps the loop finite if no count turns out to be enough.
    for (int allowed = 0; allowed < 8 && !succeeded; ++allowed)
    {
        errors = ShaderErrors();
        FailingAllocator allocator(allowed);
        SetShaderScannerAllocator(&allocator);
        ShaderPtr s = ParsePass("Cull Off");
        // The allocator lives for one round, so the scanner must let go of it before it is
        // destroyed.
        SetShaderScannerAllocator(nullptr);
        if (s)
        {
            succeeded = true;
            // With fewer than four requests one of the four set-up steps must have failed, so a
            // success before that would mean that a failure went unnoticed.
            EXPECT_GE(allowed, 4);
            continue;
        }
        // A failed set-up ends with one message and no second one from the parser. The search from
        // position 0 tests that the text begins with the usual prefix; what follows it may differ
        // from step to step.
        ASSERT_EQ(errors.GetEntries().size(), 1u) << allowed;
        EXPECT_EQ(std::string(errors.GetEntries().begin()->message.c_str()).rfind("Parse error: ", 0), 0u)
            << Messages();
    }
    EXPECT_TRUE(succeeded);
}
} // namespace

namespace
{
TEST(ShaderParserModule, StartUpRebuildsTheRegistriesItNeeds)
{
    // Other tests in this process may have registered keywords and tags. Tearing down and starting
    // again brings both registries back to their fixed contents, which the counts below depend on.
    CleanupShaderParser();
    InitializeShaderParser();
    EXPECT_EQ(GetShaderKeywordCount(), int(kBuiltinShaderKeywordCount));
    EXPECT_STREQ(GetShaderTagName(kShaderTagQueue), "QUEUE");
    // The first ID after the fixed tags has no name yet. This has to be checked before the parse,
    // which is about to hand that ID out.
    EXPECT_STREQ(GetShaderTagName(kFixedShaderTagCount), "<unknown tag>");
    ShaderErrors errors;
    const char text[] = "Shader \"A\" { SubShader { Tags { \"Queue\" = \"Overlay\" } Pass { } } }";
    // The size leaves out the terminating zero of the array, so the parser gets only the text.
    ParserShader* s = ParseShaderDescription(text, sizeof(text) - 1, kKeepAll, &errors);
    ASSERT_TRUE(s);
    // "Overlay" isn't among the fixed tags, so it is registered during the parse and gets the
    // first free ID. The key Queue is fixed and keeps its constant.
    EXPECT_EQ(s->subShaders[0]->tags.at(kShaderTagQueue), kFixedShaderTagCount);
    DestroyParserShader(s);
}
} // namespace
