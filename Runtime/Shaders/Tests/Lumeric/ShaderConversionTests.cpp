/*
 * Converts shader text to its runtime form and checks the passes, states, programs and default
 * properties that come out, and the messages given when something is dropped or refused. Convert
 * runs a text through CreateParsedShader, keeps the result until tear-down and gathers messages in
 * errors, which Find searches. Another group hands binary sub-program records from
 * ShaderBlobBuilder to ReadBinarySubProgram: whole records must read back field by field, damaged
 * ones must give null. Several tests change the global graphics caps or the current device and put
 * the old ones back at their end, because later tests share them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Shaders/Lumeric/ShaderConversion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/LumericTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"

using namespace Lumeric;

namespace
{
class ShaderConversion : public ShaderAssetTest
{
protected:
    // The parsed shaders go before the base fixture is torn down, because a UsePass conversion
    // holds a reference to a pass that belongs to a shader the fixture mapped.
    void TearDown() override
    {
        for (ParsedShader* parsed : m_Parsed)
            ORVEX_DELETE(parsed, kMemShader);
        m_Parsed.clear();
        ShaderAssetTest::TearDown();
    }
    /// The conversion of a text with the errors of the call in `errors`.
    ParsedShader* Convert(const std::string& text, Shader* shader = nullptr)
    {
        // The description is checked and freed on its own, whether or not a parsed shader came
        // back. A parsed shader is kept for TearDown, so tests must not delete it; null means that
        // the conversion failed.
        ParserShader* description = nullptr;
        ParsedShader* parsed =
            CreateParsedShader(text.data(), text.size(), m_Dependencies, false, &description, errors, 4, shader);
        if (description)
            DestroyParserShader(description);
        if (parsed)
            m_Parsed.push_back(parsed);
        return parsed;
    }
    // Matches the whole message text and returns the first hit, or null. The pointer leads into
    // errors, so it must not be used after errors is assigned anew or another conversion has run.
    const ShaderErrorEntry* Find(const std::string& message) const
    {
        for (const ShaderErrorEntry& e : errors.GetEntries())
            if (message == e.message.c_str())
                return &e;
        return nullptr;
    }
    std::string Messages() const
    {
        std::string all;
        for (const ShaderErrorEntry& e : errors.GetEntries())
            all += std::string(e.message.c_str()) + "\n";
        return all;
    }
    // Gives null when the conversion failed or left no sub-shader or pass, so a test can pass the
    // result of Convert straight in and assert once.
    static Pass* FirstPass(ParsedShader* parsed)
    {
        return parsed && !parsed->subShaders.empty() && !parsed->subShaders[0]->passes.empty()
                   ? parsed->subShaders[0]->passes[0]
                   : nullptr;
    }

    // Convert doesn't clear this. A test that converts more than once assigns a fresh ShaderErrors
    // in between, or Find could match a message of an earlier conversion.
    ShaderErrors errors;
    ShaderDependencyList m_Dependencies;
    std::vector<ParsedShader*> m_Parsed;
};

TEST_F(ShaderConversion, AFallbackNamingTheShaderItselfIsDropped)
{
    ParsedShader* parsed = Convert("Shader \"Self\" { SubShader { Pass { " + Programs() + " } } Fallback \"Self\" }");
    ASSERT_TRUE(parsed) << Messages();
    EXPECT_TRUE(parsed->fallbackName.empty());
    const ShaderErrorEntry* warning = Find("can't fallback to the same shader name 'Self'");
    ASSERT_TRUE(warning) << Messages();
    EXPECT_EQ(warning->line, 0);
    EXPECT_TRUE(warning->isWarning);
}

TEST_F(ShaderConversion, UsePassAppendsTheNamedPassesOfTheOtherShadersFirstSubShader)
{
    Shader& vertexLit = AddMappedShader("Shader \"Legacy Shaders/VertexLit\" { SubShader {\n"
                                        "Pass { Name \"Base\" " + Programs() + " }\n"
                                        "Pass { Name \"ShadowCaster\" Tags { \"LightMode\"=\"ShadowCaster\" } " +
                                        Programs() + " } } }");
    ASSERT_TRUE(vertexLit.IsSupported());
    Pass* caster = vertexLit.GetParsedShader()->subShaders[0]->passes[1];

    ParsedShader* parsed = Convert("Shader \"User\" { SubShader { UsePass \"Legacy Shaders/VertexLit/SHADOWCASTER\" } }");
    ASSERT_TRUE(parsed) << Messages();
    ASSERT_EQ(parsed->subShaders[0]->passes.size(), 1u);
    EXPECT_EQ(parsed->subShaders[0]->passes[0], caster);
    EXPECT_EQ(parsed->subShaders[0]->passCount, 1);
    // One reference for the shader that declares the pass and one for the shader that borrows it:
    // the Pass object is shared, not copied.
    EXPECT_EQ(caster->refCount, 2);
    // The lookup records what the shader depends on.
    EXPECT_EQ(m_Dependencies.size(), 1u);

    // Pass names are stored upper case: a lower-case pass part finds nothing, silently.
    errors = ShaderErrors();
    EXPECT_FALSE(Convert("Shader \"User\" { SubShader { UsePass \"Legacy Shaders/VertexLit/shadowcaster\" } }"));
    EXPECT_TRUE(Find("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"))
        << Messages();
    // Still the declaring shader and the first conversion, which lives until TearDown. The failed
    // lookup took no reference.
    EXPECT_EQ(caster->refCount, 2);
}

TEST_F(ShaderConversion, UsePassWithoutASeparatorIsAnErrorAndLongNamesAreKeptWhole)
{
    EXPECT_FALSE(Convert("Shader \"User\" { SubShader { UsePass \"NoSlash\" } }"));
    const ShaderErrorEntry* error = Find("UsePass: unable to separate shader/passname part in 'NoSlash'");
    ASSERT_TRUE(error) << Messages();
    EXPECT_EQ(error->line, -1);
    EXPECT_FALSE(error->isWarning);

    errors = ShaderErrors();
    // A separator alone is not enough: with nothing in front of it there is no shader name, and
    // the same error is given.
    EXPECT_FALSE(Convert("Shader \"User\" { SubShader { UsePass \"/PASS\" } }"));
    EXPECT_TRUE(Find("UsePass: unable to separate shader/passname part in '/PASS'")) << Messages();

    // 300 characters are there to overrun a fixed-size name buffer; a name cut short would not
    // find the mapped shader, and the conversion would fail.
    const std::string longName(300, 'n');
    AddMappedShader("Shader \"" + longName + "\" { SubShader { Pass { Name \"P\" " + Programs() + " } } }");
    errors = ShaderErrors();
    ParsedShader* parsed = Convert("Shader \"User\" { SubShader { UsePass \"" + longName + "/P\" } }");
    ASSERT_TRUE(parsed) << Messages();
    EXPECT_EQ(parsed->subShaders[0]->passes.size(), 1u);
}

TEST_F(ShaderConversion, ShadowCasterOffsetOneOneBecomesZeroBias)
{
    struct Case
    {
        const char* tags;
        const char* offset;
        float units;
        float factor;
    };
    // Offset takes the factor first and the units second, so "Offset 1, 2" gives units 2 and
    // factor 1. Just the exact pair 1, 1 in a shadow caster pass becomes zero; the same text under
    // another light mode, or under none, keeps both values.
    const Case cases[] = {
        {"Tags { \"LightMode\"=\"ShadowCaster\" }", "Offset 1, 1", 0, 0},
        {"Tags { \"LightMode\"=\"ShadowCaster\" }", "Offset 1, 2", 2, 1},
        {"Tags { \"LightMode\"=\"Always\" }", "Offset 1, 1", 1, 1},
        {"", "Offset 1, 1", 1, 1},
    };
    for (const Case& c : cases)
    {
        errors = ShaderErrors();
        Pass* pass = FirstPass(Convert(OnePass("Bias", std::string(c.tags) + " " + c.offset + " " + Programs())));
        ASSERT_TRUE(pass) << c.tags << c.offset << Messages();
        EXPECT_EQ(pass->state.raster[kRasterPairDepthBias].value, c.units) << c.tags << c.offset;
        EXPECT_EQ(pass->state.raster[kRasterPairSlopeBias].value, c.factor) << c.tags << c.offset;
        // -1 marks a literal value, with no property to look up.
        EXPECT_EQ(pass->state.raster[kRasterPairDepthBias].propertyId, -1);
    }
}

TEST_F(ShaderConversion, PassStateTagsAndPropertiesReachTheRuntimeForm)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.hasRenderTextures = true; // grab passes need them
    caps.npotRenderTextureSupport = 1;
    ParsedShader* parsed = Convert("Shader \"State\" {\n"
                                   "Properties { _Color (\"c\", Color) = (1,0.5,0.25,1) _Mask (\"m\", Float) = 3\n"
                                   "_Ref (\"r\", Float) = 2 _MainTex (\"t\", 2D) = \"white\" {} }\n"
                                   "SubShader { LOD 150 Pass { Lighting On AlphaToMask On Stencil { Ref [_Ref] }\n"
                                   "Cull [_Mask] " + Programs() + " } GrabPass { \"_Grabbed\" } } }");
    ASSERT_TRUE(parsed) << Messages();
    Pass* pass = FirstPass(parsed);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->GetTag(kShaderTagLightMode), kShaderTagVertex); // lighting without a light mode
    EXPECT_EQ(pass->state.blend[kBlendPairAlphaToMask].value, 1);
    EXPECT_EQ(pass->state.raster[kRasterPairCull].propertyId, GetPropertyIdByName("_Mask"));
    // A state bound to a property stores the property's ID and leaves the literal at 0.
    EXPECT_EQ(pass->state.raster[kRasterPairCull].value, 0);
    // The stencil reference property is listed here, while _Mask is not, although Cull reads it.
    ASSERT_EQ(pass->usedPropertyIds.size(), 1u);
    EXPECT_EQ(pass->usedPropertyIds[0], GetPropertyIdByName("_Ref"));
    // The conversion itself makes this first device state; nothing has been drawn yet.
    EXPECT_EQ(pass->state.GetDeviceStateEntries().size(), 1u);
    EXPECT_EQ(parsed->subShaders[0]->lod, 150);
    ASSERT_EQ(parsed->subShaders[0]->passes.size(), 2u);
    const Pass* grab = parsed->subShaders[0]->passes[1];
    EXPECT_EQ(grab->type, Pass::kPassGrab);
    EXPECT_EQ(grab->grabTextureName, GetPropertyIdByName("_Grabbed"));

    const ShaderPropertySheet* sheet = parsed->GetDefaultProperties();
    ASSERT_TRUE(sheet);
    EXPECT_GE(sheet->FindVectorProperty(GetPropertyIdByName("_Color")), 0);
    EXPECT_GE(sheet->FindFloatProperty(GetPropertyIdByName("_Mask")), 0);
    EXPECT_GE(sheet->FindTextureProperty(GetPropertyIdByName("_MainTex")), 0);
    caps = saved;
}

TEST_F(ShaderConversion, ThePassesFirstDeviceStatesReadTheGlobalValues)
{
    // Set before the conversion, because the pass builds its first device state from the shared
    // property sheet while it is being converted. A value set afterwards would come too late for
    // the entry checked below.
    GetSharedPassContext().properties.SetFloat(GetPropertyIdByName("_ConversionGlobalCull"), 0, 1.0f);
    ParsedShader* parsed = Convert("Shader \"Global\" { SubShader { Pass { Cull [_ConversionGlobalCull] " +
                                   Programs() + " } } }");
    ASSERT_TRUE(parsed) << Messages();
    Pass* pass = FirstPass(parsed);
    ASSERT_TRUE(pass);
    ASSERT_EQ(pass->state.GetDeviceStateEntries().size(), 1u);
    EXPECT_EQ(pass->state.GetDeviceStateEntries()[0].raster->sourceState.cullMode, 1);
}

TEST_F(ShaderConversion, NativeShadowVariantsAreSkippedOnlyOnRealDevicesWithoutNativeShadowMaps)
{
    ParserSubProgramList list;
    // Two variants that differ in one keyword, so the variant count alone tells whether
    // SHADOWS_NATIVE was dropped.
    for (const char* keyword : {"SHADOWS_OFF", "SHADOWS_NATIVE"})
    {
        list.emplace_back(new ParserSubProgram());
        list.back()->gpuProgramType = 4;
        list.back()->SetKeywords({EngineString(keyword)});
    }
    // The fixture's null device is still current here, so both variants stay.
    Program* onNull = CreateProgramForStage(list, kShaderVertex, -1, nullptr, nullptr);
    EXPECT_EQ(onNull->GetVariantCount(), 2);
    onNull->ReleaseAndDelete();

    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    // Level 1 refuses type 4 outright, as ProgramTypesOnARealDevice shows. Level 3 lets it
    // through, so hasNativeShadowMap alone decides the count below.
    caps.gles.featureLevel = 3;
    ProgramTestDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    for (bool native : {false, true})
    {
        caps.hasNativeShadowMap = native;
        Program* program = CreateProgramForStage(list, kShaderVertex, -1, nullptr, nullptr);
        EXPECT_EQ(program->GetVariantCount(), native ? 2 : 1);
        program->ReleaseAndDelete();
    }
    // device is a local, so the global pointer has to go back to the fixture's device before this
    // scope ends.
    SetGfxDevice(&m_Device);
    caps = saved;
}

TEST_F(ShaderConversion, ProgramTypesOnARealDevice)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.gles.featureLevel = 1; // ES 2: type 5 only
    ProgramTestDevice device(kGfxRendererOpenGLES20);
    SetGfxDevice(&device);
    ScriptingLogCapture log;
    EXPECT_TRUE(CheckGpuProgramTypeSupported(5, nullptr));
    // Type 4 is a known type that this level lacks, and that refusal is silent. Logging is kept
    // for numbers that are no program type at all.
    EXPECT_FALSE(CheckGpuProgramTypeSupported(4, nullptr));
    EXPECT_TRUE(log.Get().empty());
    for (int unrecognised : {0, 25, -3})
        EXPECT_FALSE(CheckGpuProgramTypeSupported(unrecognised, nullptr));
    // One message for each of the three numbers. No shader was passed, so the text carries a
    // placeholder instead of a name.
    ASSERT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(log.Get()[0].message, "Failed to create a shader variant in '<unknown shader>'. You probably have "
                                    "precompiled shader asset from an old Orvex version.");
    SetGfxDevice(&m_Device);
    caps = saved;
    EXPECT_TRUE(CheckGpuProgramTypeSupported(0, nullptr)); // the null device takes anything
}

TEST_F(ShaderConversion, NoSubShaderLeftWarnsUnlessFallbackIsOff)
{
    // The closing brace is left off so that each case can add its own ending.
    const std::string unusable = "Shader \"Empty\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } } } ";
    EXPECT_FALSE(Convert(unusable + "}"));
    EXPECT_TRUE(Find("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)")) << Messages();

    errors = ShaderErrors();
    // Passing a Shader object changes the wording of the warning, not the outcome: the conversion
    // still returns null.
    Shader& runtime = Make<Shader>();
    EXPECT_FALSE(Convert(unusable + "}", &runtime));
    const ShaderErrorEntry* warning =
        Find("Shader is not supported. Are you creating a fixed function shader using Material(string) constructor?");
    ASSERT_TRUE(warning) << Messages();
    EXPECT_EQ(warning->line, -1);

    errors = ShaderErrors();
    // With Fallback Off the result is null as before, but nothing is reported.
    EXPECT_FALSE(Convert(unusable + "Fallback Off }"));
    EXPECT_TRUE(errors.GetEntries().empty()) << Messages();
}

// ---------------------------------------------------------------------------------------
// Binary records

ShaderBlobRecord FullRecord()
{
    // One record with a sample of what the format can carry, including entries the reader has to
    // pass over: slot 40, buffer index 64 and resource kind 9. The tests below check counts
    // against it, so a new entry here changes their numbers.
    ShaderBlobRecord r;
    r.programType = 5;
    r.keywords = {"FOG_LINEAR", "SHADOWS_OFF"};
    r.code = "void main() {}"; // 14 bytes: padded
    // Bit 6, which none of the bindings below sets, so it can be told apart in sourceMask.
    r.extraChannelMask = 0x40;
    r.bindings = {{0, 0}, {2, 2}, {3, 40}};
    // The block without a name holds the global parameters. Those of a named block stay with that
    // constant buffer.
    ShaderBlobBlock global;
    global.parameters = {{"_Color", 0, 1, 4, false, 0}, {"_World", 0, 4, 4, true, 16}};
    ShaderBlobBlock cb;
    cb.name = "Block";
    cb.size = 20;
    cb.parameters = {{"_InBlock", 0, 1, 3, false, 0}};
    r.blocks = {global, cb};
    // For textures the last value packs two fields: the low byte is the dimension, and the upper
    // 24 bits, read as signed, are the sampler. 0xFFFFFF02 gives dimension 2 and sampler -1,
    // 0x00000304 gives dimension 4 and sampler 3.
    r.resources = {{"_MainTex", ShaderBlobResource::kTexture, 0, 0xFFFFFF02u},
                   {"_Cube", ShaderBlobResource::kTexture, 1, 0x00000304u},
                   {"Block", ShaderBlobResource::kConstantBuffer, 3, 0},
                   {"_Buf", ShaderBlobResource::kBuffer, 5, 0},
                   {"_Far", ShaderBlobResource::kBuffer, 64, 0},
                   {"_Odd", 9, 0, 0}};
    return r;
}

TEST_F(ShaderConversion, ABinaryRecordReadsEveryField)
{
    const std::vector<uint8_t> bytes = ShaderBlobBuilder::WriteRecord(FullRecord());
    EXPECT_EQ(PeekBinarySubProgramType(bytes.data(), bytes.data() + bytes.size()), 5u);
    std::unique_ptr<ParserSubProgram> sp = ReadBinarySubProgram(bytes.data(), bytes.data() + bytes.size());
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->gpuProgramType, 5);
    EXPECT_EQ(sp->gpuProgramIndex, -1);
    EXPECT_EQ(sp->keywords.Count(), 2);
    EXPECT_TRUE(sp->keywords.IsEnabled(GetShaderKeywordIndex("FOG_LINEAR")));
    EXPECT_EQ(std::string(sp->code.begin(), sp->code.end()), "void main() {}");
    EXPECT_EQ(sp->channelBindings.slots[2], 2);
    EXPECT_EQ(sp->channelBindings.targetMask, 0x5u); // slot 40 is ignored
    // 0x45 is bits 0 and 2 from the bindings plus bit 6 from extraChannelMask. The binding to slot
    // 40 is skipped as a whole, so its channel 3 leaves no bit here either.
    EXPECT_EQ(sp->channelBindings.sourceMask, 0x45u);
    ASSERT_EQ(sp->vectorParams.size(), 1u);
    ASSERT_EQ(sp->matrixParams.size(), 1u);
    EXPECT_EQ(sp->matrixParams[0].index, 16);
    ASSERT_EQ(sp->constantBuffers.size(), 1u);
    EXPECT_EQ(sp->constantBuffers[0].size, 20);
    ASSERT_EQ(sp->constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(sp->constantBuffers[0].vectorParams[0].dimension, 3);
    ASSERT_EQ(sp->textureParams.size(), 2u);
    EXPECT_EQ(sp->textureParams[0].dimension, 2);
    EXPECT_EQ(sp->textureParams[0].samplerIndex, -1);
    EXPECT_EQ(sp->textureParams[1].dimension, 4);
    EXPECT_EQ(sp->textureParams[1].samplerIndex, 3);
    // Of the six resources, two textures, one constant buffer and one buffer are kept. _Far and
    // _Odd are left out without failing the record.
    ASSERT_EQ(sp->constantBufferBindings.size(), 1u);
    EXPECT_EQ(sp->constantBufferBindings[0].bindIndex, 3);
    ASSERT_EQ(sp->bufferParams.size(), 1u); // index 64 is past the device's list
    EXPECT_EQ(sp->bufferParams[0].index, 5);

    // The sub-program made from it: bindings, the buffer's rounded size and bind index.
    SubProgram* sub = CreateSubProgram(*sp, nullptr, nullptr);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetChannels().targetMask, 0x5u);
    ASSERT_EQ(sub->GetParams().GetConstantBuffers().size(), 1u);
    // The record's 20 bytes become 32. The bind index comes from the constant buffer resource of
    // the same name, Block, at 3.
    EXPECT_EQ(sub->GetParams().GetConstantBuffers()[0].size, 32);
    EXPECT_EQ(sub->GetParams().GetConstantBuffers()[0].bindIndex, 3);
    EXPECT_EQ(sub->GetParams().GetTextureParams().size(), 2u);
    ORVEX_DELETE(sub, kMemShader);
}

TEST_F(ShaderConversion, EveryShortenedRecordIsRejected)
{
    // Cutting at every length from 0 up puts the end inside each field in turn, so a read that
    // isn't checked against the end would let a short record through.
    const std::vector<uint8_t> bytes = ShaderBlobBuilder::WriteRecord(FullRecord());
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(ReadBinarySubProgram(bytes.data(), bytes.data() + length)) << length;
    // Seven bytes are too few to hold the type, and the peek answers 0.
    EXPECT_EQ(PeekBinarySubProgramType(bytes.data(), bytes.data() + 7), 0u);
}

TEST_F(ShaderConversion, HostileRecordsAreRejectedBeforeTheyAllocate)
{
    // Takes the bytes by value, so base stays whole for the next case.
    auto patched = [](std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Without keywords, code, bindings, blocks or resources each count sits at a fixed place,
    // which the offsets below rely on. A single keyword would already move the fields behind it.
    ShaderBlobRecord plain;
    plain.programType = 4;
    const std::vector<uint8_t> base = ShaderBlobBuilder::WriteRecord(plain);
    // The untouched record has to read first, or the refusals below would prove nothing.
    ASSERT_TRUE(ReadBinarySubProgram(base.data(), base.data() + base.size()));
    // magic, keyword count, code length, binding count, block count, resource count
    const size_t offsets[] = {0, 20, 24, 32, 36, 40};
    for (size_t offset : offsets)
    {
        // 0xFFFFFFF0 is 16 short of 2^32, so adding 16 to it in 32 bits gives 0. A check that adds
        // or multiplies before it compares would accept such a count; it has to be compared with
        // what the remaining bytes can hold. For the magic it is just a wrong value.
        const std::vector<uint8_t> bad = patched(base, offset, 0xFFFFFFF0u);
        EXPECT_FALSE(ReadBinarySubProgram(bad.data(), bad.data() + bad.size())) << offset;
    }

    ShaderBlobRecord big;
    big.blocks = {ShaderBlobBlock(), ShaderBlobBlock()};
    // The first block is the global one, so the size is set on the second. The limit is inclusive:
    // 2^30 is accepted below and one more is refused. The size is only a number in the record,
    // with no data of that length behind it.
    big.blocks[1].size = (1u << 30) + 1;
    std::vector<uint8_t> bytes = ShaderBlobBuilder::WriteRecord(big);
    EXPECT_FALSE(ReadBinarySubProgram(bytes.data(), bytes.data() + bytes.size()));
    big.blocks[1].size = 1u << 30;
    bytes = ShaderBlobBuilder::WriteRecord(big);
    EXPECT_TRUE(ReadBinarySubProgram(bytes.data(), bytes.data() + bytes.size()));
}

TEST_F(ShaderConversion, BinaryIndicesReadTheAssetsBlobAndFallBackToTheParsedProgram)
{
    ShaderBlobBuilder builder;
    ShaderBlobRecord good;
    good.programType = 5;
    good.code = "binary";
    // Entries count up in the order they are added: 0 is the whole record and 1 the shortened one.
    // The GpuProgramIndex values in the script refer to them.
    builder.AddRecord(good);
    std::vector<uint8_t> cut = ShaderBlobBuilder::WriteRecord(good);
    cut.resize(24); // inside the code
    builder.AddEntry(cut);

    StoredShaderAsset stored;
    stored.script = "Shader \"Binary\" { SubShader { Pass {\n"
                    "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } }\n"
                    "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } } } } }";
    ASSERT_TRUE(stored.SetBlob(builder));
    ScriptingLogCapture log;
    Shader& shader = LoadShader(stored);
    ASSERT_TRUE(shader.IsSupported());
    Pass* pass = shader.GetActiveSubShaderPass(0);
    ASSERT_TRUE(pass);
    const SubProgram* vertex = pass->state.GetProgram(kShaderVertex)->GetSubProgram(0);
    const SubProgram* fragment = pass->state.GetProgram(kShaderFragment)->GetSubProgram(0);
    // The script states no type, so 5 can only have come from the blob.
    EXPECT_EQ(vertex->GetGpuProgramType(), 5);
    EXPECT_EQ(fragment->GetGpuProgramType(), 0); // the parsed one: no code, type 0
    // Just the shortened entry is reported, and only once. One unreadable entry doesn't stop the
    // shader from loading.
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].message, "Failed to load GpuProgram from binary shader data in 'Binary'.");
    EXPECT_TRUE(shader.GetSubProgramBlob().empty()); // released once parsed

    // Without the blob the entry is missing.
    StoredShaderAsset noBlob = stored;
    // The script still refers to entries 0 and 1, so the lookup itself now fails, which has a
    // message of its own.
    noBlob.compressedBlob.clear();
    ScriptingLogCapture missing;
    LoadShader(noBlob);
    ASSERT_FALSE(missing.Get().empty());
    for (const CapturedLogEntry& e : missing.Get())
        EXPECT_EQ(e.message, "Failed to find expected binary shader data in 'Binary'.");
}
} // namespace
