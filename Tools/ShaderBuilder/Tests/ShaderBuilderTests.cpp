/*
 * Checks the shader builder from source text to loaded shader. The fixture tests build the sample
 * shaders, then read them back through a serialized file, through the binary reader or through the
 * fixture's loader, and compare the result with what was built. The plain tests feed short sources
 * written in place and look at the records, the rewritten text and the error messages. Record
 * indices follow the order of the sub-programs in the source, and many expectations depend on that
 * order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Managed/OrvexEngine/MaterialPropertyNames.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace
{
// A sample that cannot be opened comes back as empty text without a failure here, which is why
// callers assert on the result of the build.
std::string ReadSample(const char* name)
{
    std::ifstream in(std::string(ORVEX_SAMPLE_SHADERS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tree as text: type, name, size, level and flags of every node.
std::string Describe(const TypeTree& tree)
{
    std::string text;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        // The indentation carries the level, so two trees with the same nodes nested differently
        // do not compare equal, and a mismatch prints as a readable line-by-line difference.
        text += std::string(node.m_Level, ' ') + tree.GetString(node.m_TypeStrOffset) + " " +
                tree.GetString(node.m_NameStrOffset) + " " + std::to_string(node.m_ByteSize) + " " +
                std::to_string(node.m_MetaFlag) + (node.m_IsArray ? " array" : "") + "\n";
    }
    return text;
}

// The load test below expects exactly two variants, one for each GLSL version, in the first active
// pass of each of these. A shader with keyword variants there, such as Standard, does not fit the
// list and has its own test.
const char* const kAuthored[] = {"Internal-ErrorShader.shader", "Internal-Clear.shader",
                                 "Sprites-Default.shader"};

using ShaderBuilderFile = ShaderAssetFile;

// The builder's struct and the engine's Shader class each describe their fields in their own
// Transfer. A field added, renamed, resized or moved on one side only shows up here as a differing
// line.
TEST_F(ShaderBuilderFile, TheStoredLayoutIsTheShaderClassLayout)
{
    BuiltShader built;
    std::string error;
    ASSERT_TRUE(BuildShaderFromSource(ReadSample(kAuthored[0]), kAuthored[0], built, error)) << error;
    TypeTree stored;
    TypeTreeGenerator generator(stored, kReadWriteFromSerializedFile, &built.asset, sizeof(built.asset));
    // The root node is opened by hand because the struct is not an engine object; its type and
    // name have to match the root that the engine gives a Shader, or the first line already
    // differs.
    generator.BeginTransfer("Base", "Shader", &built.asset, 0);
    built.asset.Transfer(generator);
    generator.EndTransfer();
    TypeTree engine;
    BuildTypeTreeOfObject(Make<Shader>(), engine, kReadWriteFromSerializedFile);
    EXPECT_EQ(Describe(stored), Describe(engine));
}

// Each shader is read back twice: once through a file and the persistent manager, to see that it
// loads and is supported, and once straight through the binary reader, to compare the blob's
// bytes.
TEST_F(ShaderBuilderFile, AuthoredShadersLoadWithEveryRecordByteForByte)
{
    for (const char* name : kAuthored)
    {
        SCOPED_TRACE(name);
        BuiltShader built;
        std::string error;
        ASSERT_TRUE(BuildShaderFromSource(ReadSample(name), name, built, error)) << error;
        EXPECT_TRUE(built.asset.shaderIsBaked);
        // The GLSL moved into the blob; the text keeps only indices.
        EXPECT_EQ(built.asset.script.find("#version"), std::string::npos);
        EXPECT_NE(built.asset.script.find("GpuProgramIndex 0"), std::string::npos);
        ASSERT_FALSE(built.records.empty());
        for (const ShaderBlobRecord& record : built.records)
        {
            // Type 5 is the GLES sub-program and type 4 the GLES 3 one, the same numbers that the
            // GL check tells apart.
            EXPECT_TRUE(record.programType == 5 || record.programType == 4);
            EXPECT_TRUE(record.bindings.empty());
            EXPECT_EQ(record.blocks.size(), 1u);
        }

        const std::string path = m_Folder + "/" + name + ".assets";
        {
            // The hook guard and the writer live only in this block, so both are gone before the
            // file is loaded through the manager.
            persisttest::KeepPersistentHooks keep;
            SerializedFileWriter writer;
            writer.AddStruct(built.asset, 1, ClassID(Shader), "Shader");
            ASSERT_TRUE(writer.WriteFile(path.c_str()));
        }
        PPtr<Shader> reference;
        reference.SetInstanceID(m_Manager->PathAndLocalIDToInstanceID(path, 1));
        // Turning the reference into a pointer is what fetches the object, by the path and the
        // local ID 1 it was written under.
        Shader* shader = reference;
        ASSERT_TRUE(shader);
        m_Loaded.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_STREQ(shader->GetShaderName().c_str(), built.shaderName.c_str());
        Lumeric::Pass* pass = shader->GetActiveSubShaderPass(0);
        ASSERT_TRUE(pass);
        // Both stages have to offer the same two variants in the same order, GLES first and GLES 3
        // second, following the source.
        for (int slot : {kShaderVertex, kShaderFragment})
        {
            const Lumeric::Program* program = pass->state.GetProgram(slot);
            ASSERT_TRUE(program);
            ASSERT_EQ(program->GetVariantCount(), 2);
            EXPECT_EQ(program->GetSubProgram(0)->GetGpuProgramType(), 5);
            EXPECT_EQ(program->GetSubProgram(1)->GetGpuProgramType(), 4);
        }

        // The loaded form drops its blob once parsed: the records are compared as read.
        Shader& read = Make<Shader>();
        StoredShaderAsset copy = built.asset;
        ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(transfertest::Write(copy), read));
        for (size_t i = 0; i < built.records.size(); ++i)
        {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            ASSERT_TRUE(read.GetSubProgramData(int(i), data, length)) << i;
            const std::vector<uint8_t> expected = ShaderBlobBuilder::WriteRecord(built.records[i]);
            // The lengths are asserted before the bytes, because memcmp reads that many bytes from
            // both buffers and would run past the expected record if it were shorter.
            ASSERT_EQ(length, expected.size()) << i;
            EXPECT_EQ(std::memcmp(data, expected.data(), length), 0) << i;
        }
    }
}

TEST(ShaderBuilder, TheClearShaderHasEightPassesAndSpritesBlend)
{
    BuiltShader clear, sprites;
    std::string error;
    ASSERT_TRUE(BuildShaderFromSource(ReadSample("Internal-Clear.shader"), "clear", clear, error)) << error;
    // Two programs of two variants in each pass.
    EXPECT_EQ(clear.records.size(), 8u * 4u);
    ASSERT_TRUE(BuildShaderFromSource(ReadSample("Sprites-Default.shader"), "sprites", sprites, error))
        << error;
    EXPECT_EQ(sprites.shaderName, "Sprites/Default");
    // Render state is not moved into the blob: the blend line has to survive in the rewritten
    // text.
    EXPECT_NE(sprites.asset.script.find("Blend SrcAlpha OneMinusSrcAlpha"), std::string::npos);
}

// Material.color and Material.mainTexture of the engine API address these two names.
TEST_F(ShaderBuilderFile, TheLitAndSpriteShadersDeclareTheMainColourAndTexture)
{
    // The engine names are resolved against the defaults parsed from the built shader. An index of
    // zero or more means that the property was found, and the colour is looked up among the vector
    // properties.
    for (const char* file : {"Standard.shader", "Sprites-Default.shader"})
    {
        BuiltShader built;
        std::string error;
        ASSERT_TRUE(BuildShaderFromSource(ReadSample(file), file, built, error)) << error;
        const ShaderPropertySheet* defaults = LoadShader(built.asset).GetParsedShader()->GetDefaultProperties();
        ASSERT_NE(defaults, nullptr) << file;
        EXPECT_GE(defaults->FindVectorProperty(FastPropertyName(OrvexEngine::kMainColorPropertyName).index), 0) << file;
        EXPECT_GE(defaults->FindTextureProperty(FastPropertyName(OrvexEngine::kMainTexturePropertyName).index), 0)
            << file;
    }
}

// Counts the variants twice, per pass in the loaded shader and over the records of the build, so a
// variant lost in either place changes a number. Adding a keyword to Standard.shader means
// updating the table and the sum at the end.
TEST_F(ShaderBuilderFile, TheStandardShaderHasItsLightVariantsAndAShadowCaster)
{
    BuiltShader built;
    std::string error;
    ASSERT_TRUE(BuildShaderFromSource(ReadSample("Standard.shader"), "Standard.shader", built, error))
        << error;
    Shader& shader = LoadShader(built.asset);
    ASSERT_TRUE(shader.IsSupported());
    EXPECT_NE(shader.GetShadowCasterPass(), nullptr);
    const Lumeric::SubShader& sub = *shader.GetParsedShader()->subShaders[0];
    // The deferred-shading pass is left out on a device without deferred shading; the legacy
    // deferred passes stay.
    ASSERT_EQ(sub.passes.size(), 5u);
    // Passes are addressed by position, and the table below relies on 0 and 1 being the two
    // forward passes. The pass at index 2 has no light mode check here.
    EXPECT_EQ(sub.passes[0]->state.lightMode, kLightModeForwardBase);
    EXPECT_EQ(sub.passes[1]->state.lightMode, kLightModeForwardAdd);
    EXPECT_EQ(sub.passes[3]->state.lightMode, kLightModePrePassBase);
    EXPECT_EQ(sub.passes[4]->state.lightMode, kLightModePrePassFinal);
    // Every variant of both GLSL versions, each text with its own defines: the light variants, those
    // that receive a shadow on both versions, and the native-comparison ones of GLSL ES 3 only. The
    // passes that add the ambient have each of them in both colour spaces.
    const struct
    {
        int pass;
        // Only the number of entries is used in the sum; the names tell a reader which variants
        // are meant, the empty one being the variant without a light keyword.
        std::vector<std::string> lightKeywords;
        int shadowed;
        int nativeOnly;
        int colourSpaces;
    } expected[] = {{0, {"", "VERTEXLIGHT_ON"}, 2, 2, 2},
                    {1, {"DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SPOT"}, 4, 2, 1}};
    int variants = 0;
    for (const auto& e : expected)
    {
        const Lumeric::Program* program = sub.passes[size_t(e.pass)]->state.GetProgram(kShaderVertex);
        ASSERT_TRUE(program);
        // Light and shadowed variants count once for each GLSL version, native ones once, then
        // everything doubles for fog and again for a second colour space. Pass 0 gives ((2 + 2) *
        // 2 + 2) * 2 * 2 = 40 and pass 1 gives ((5 + 4) * 2 + 2) * 2 * 1 = 40.
        const int count = ((int(e.lightKeywords.size()) + e.shadowed) * 2 + e.nativeOnly) * 2 * e.colourSpaces;
        EXPECT_EQ(program->GetVariantCount(), count) << "with and without fog";
        variants += count;
    }
    int withText = 0;
    for (const ShaderBlobRecord& record : built.records)
    {
        // Records without text are passed over, so withText counts complete GLSL programs and not
        // the entries of both stages.
        if (record.code.empty())
            continue;
        ++withText;
        for (const std::string& keyword : record.keywords)
        {
            EXPECT_NE(record.code.find("#define " + keyword + " 1\n"), std::string::npos) << keyword;
            if (keyword == "SHADOWS_NATIVE") {
                // Searching backwards from position 0 can only match at the very start, so this
                // asks for a prefix: the version line has to come before everything else.
                EXPECT_EQ(record.code.rfind("#version 300 es", 0), 0u) << "native comparison needs GLSL ES 3";
            }
        }
        EXPECT_NE(record.code.find("#ifdef VERTEX"), std::string::npos);
    }
    // The forward passes bring 40 + 40 = 80, the shadow caster 4 and the deferred passes 4 + 1 + 4
    // = 9, so 93 records carry text.
    EXPECT_EQ(withText, variants + 2 * 2 + (2 * 2 + 1 + 2 * 2))
        << "the light variants, the shadow caster's depth and cube ones and the OpenGL ES 3 deferred passes' "
           "nine (the two that add the ambient in both colour spaces)";
}

// Covers where the defines go, with and without a version line, and that keywords are kept both in
// the record and in the rewritten text, next to the record's index.
TEST(ShaderBuilder, KeywordsBecomeDefinesAndStayInTheText)
{
    const std::string source =
        "Shader \"K\" { SubShader { Pass {\n"
        "Program \"vp\" { SubProgram \"gles \" { Keywords { \"FOG_LINEAR\" } "
        "\"#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n\" } }\n"
        "Program \"fp\" { SubProgram \"gles \" { Keywords { \"FOG_LINEAR\" } } }\n"
        "} } Fallback \"Unlit/Color\" }";
    BuiltShader built;
    std::string error;
    ASSERT_TRUE(BuildShaderFromSource(source, "k.shader", built, error)) << error;
    ASSERT_EQ(built.records.size(), 2u);
    // This text has no version line, so the define becomes its very first line.
    EXPECT_EQ(built.records[0].code.rfind("#define FOG_LINEAR 1\n#ifdef VERTEX", 0), 0u);
    // The fragment entry has no GLSL and stays empty, yet it still takes a record of its own,
    // index 1, and keeps its keywords.
    EXPECT_EQ(built.records[1].code, "");
    EXPECT_EQ(built.records[1].keywords, std::vector<std::string>{"FOG_LINEAR"});
    EXPECT_NE(built.asset.script.find("{ Keywords { \"FOG_LINEAR\" } GpuProgramIndex 1 }"),
              std::string::npos);
    EXPECT_EQ(built.dependencyNames, std::vector<std::string>{"Unlit/Color"});
    // GLSL takes nothing before its #version line.
    BuiltShader versionedBuilt;
    const std::string versioned =
        "Shader \"V\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles3 \" { "
        "Keywords { \"A\" \"B\" } \"#version 300 es\nvoid main() {}\" } } } } }";
    ASSERT_TRUE(BuildShaderFromSource(versioned, "v.shader", versionedBuilt, error)) << error;
    // The defines follow the version line in the order in which the keywords are listed.
    EXPECT_EQ(versionedBuilt.records[0].code, "#version 300 es\n#define A 1\n#define B 1\nvoid main() {}");
}

// A vertex variant without GLSL takes the first text given for its platform in the same Program
// block, with its own keyword defined. The records run in source order: 0 to 3 are the first
// vertex block, 4 and 5 the fragment block, and 6 the vertex block of the second pass.
TEST(ShaderBuilder, VertexVariantsWithoutTextShareTheFirstTextOfTheirPlatform)
{
    const std::string source =
        "Shader \"S\" { SubShader { Pass {\n"
        "Program \"vp\" {\n"
        "SubProgram \"gles \" { \"#version 100\n#ifdef VERTEX\nA\n#endif\n#ifdef FRAGMENT\n#endif\n\" }\n"
        "SubProgram \"gles3 \" { \"#version 300 es\nB\" }\n"
        "SubProgram \"gles \" { Keywords { \"POINT\" } }\n"
        "SubProgram \"gles3 \" { Keywords { \"POINT\" } }\n"
        "}\n"
        "Program \"fp\" { SubProgram \"gles \" { } SubProgram \"gles \" { Keywords { \"POINT\" } } }\n"
        "} Pass { Program \"vp\" { SubProgram \"gles3 \" { Keywords { \"SPOT\" } } } } } }";
    BuiltShader built;
    std::string error;
    ASSERT_TRUE(BuildShaderFromSource(source, "s.shader", built, error)) << error;
    ASSERT_EQ(built.records.size(), 7u);
    // Record 2 borrows the text of record 0 and record 3 that of record 1, so the two platforms
    // never mix. POINT is added to the borrowed copy, after its version line.
    EXPECT_EQ(built.records[2].code,
              "#version 100\n#define POINT 1\n#ifdef VERTEX\nA\n#endif\n#ifdef FRAGMENT\n#endif\n");
    EXPECT_EQ(built.records[3].code, "#version 300 es\n#define POINT 1\nB");
    // Fragment entries and a later Program block share nothing.
    EXPECT_EQ(built.records[5].code, "");
    EXPECT_EQ(built.records[6].code, "");
}

TEST(ShaderBuilder, BadSourcesAreRefusedWithFileAndLine)
{
    struct Case
    {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"Shader \"A\" {\nSubShader { Pass {\nZWrite Maybe } } }", "bad.shader(3): "},
        {"Shader \"A\" { SubShader { Pass {\nProgram \"vp\" { SubProgram \"gles \" { \"#ifdef "
         "VERTEX\n#endif\n\" } }\n} } }",
         "bad.shader(2): the GLSL text lacks its #ifdef VERTEX or #ifdef FRAGMENT block"},
        {"Shader \"A\" { SubShader { Pass {\nProgram \"vp\" { SubProgram \"gles \" { Bind \"vertex\" vertex "
         "} }\n} } }",
         "bad.shader(2): a GLES sub-program holds only its Keywords and its GLSL text"},
        {"Shader \"A\" { Properties { _C (\"C\", Color) = (1,1,1,1) } }", "bad.shader: no sub-shader"},
    };
    for (const Case& c : cases)
    {
        BuiltShader built;
        // A marker set beforehand shows that a refused source leaves the caller's result alone, as
        // the header promises.
        built.shaderName = "untouched";
        std::string error;
        EXPECT_FALSE(BuildShaderFromSource(c.source, "bad.shader", built, error)) << c.source;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(built.shaderName, "untouched");
    }
}
} // namespace
