/*
 * Runs the shader asset through its life: parsing script text, falling back when the text or its
 * programs are unusable, answering tag queries, unpacking the stored program blob, and being
 * written back. Most tests get a shader from script text through MakeShader; the storage tests
 * fill a StoredShaderAsset and pass its bytes through the transfer helpers. Repairs after failed
 * program variants go in two steps, a static queue and a later call that works it off, so a test
 * must make both calls before it looks at the result. The last test loads a shader from a file
 * instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace Lumeric;

namespace
{
// TEST_F uses the fixture's name as the suite name, so this alias makes the tests report as
// ShaderAsset.
typedef ShaderAssetTest ShaderAsset;

TEST_F(ShaderAsset, AShaderWithoutUsableSubShadersFallsToTheDefaultForm)
{
    ScriptingLogCapture log;
    // The pass has a vertex program but no fragment program, which leaves the shader without a
    // usable sub-shader.
    Shader& shader = MakeShader(OnePass("NoFragment", "Program \"vp\" { SubProgram { \"v\" } }"));
    EXPECT_FALSE(shader.IsSupported());
    // The pointers are compared: the shader points at the shared default form, while its name
    // still comes from its own script.
    EXPECT_EQ(shader.GetParsedShader(), Shader::GetDefaultParsedShader());
    EXPECT_STREQ(shader.GetName(), "NoFragment");
    const std::string console = log.ConsoleText();
    EXPECT_NE(console.find("ERROR: Shader NoFragment - Has No SubShaders - Setting to default shader.\n"),
              std::string::npos)
        << console;
    bool logged = false;
    // Other entries may be captured too, so the error is searched for by text and type, not
    // expected at a fixed place.
    for (const CapturedLogEntry& e : log.Get())
        logged = logged || (e.message == "No valid subshaders in 'NoFragment'.shader" && e.type == kLogTypeError);
    EXPECT_TRUE(logged);
}

TEST_F(ShaderAsset, AFailedParseIsUnsupported)
{
    ScriptingLogCapture log;
    Shader& shader = MakeShader("Shader \"Broken\" { SubShader { Pass { Cull Sideways } } }");
    EXPECT_FALSE(shader.IsSupported());
    // The warning names 'Broken', so the name is already known when the bad Cull value makes the
    // parse fail.
    EXPECT_NE(log.ConsoleText().find("WARNING: Shader Unsupported: 'Broken' - Setting to default shader.\n"),
              std::string::npos)
        << log.ConsoleText();

    // Setting a good text makes it its own shader again.
    EXPECT_TRUE(shader.SetScript(OnePass("Fixed", Programs()).c_str()));
    EXPECT_TRUE(shader.IsSupported());
    EXPECT_EQ(shader.GetShaderName(), "Fixed");
    EXPECT_EQ(shader.GetScriptClassName(), "Fixed");
}

TEST_F(ShaderAsset, ShadowCastersAndTagQueries)
{
    // Sub-shader 0 forbids shadow casting. Sub-shader 1 allows it and has a pass with the
    // ShadowCaster light mode.
    Shader& shader = MakeShader("Shader \"Casters\" {\n"
                                "SubShader { Tags { \"ForceNoShadowCasting\"=\"True\" \"RenderType\"=\"Opaque\" }\n"
                                "Pass { " + Programs() + " } }\n"
                                "SubShader { Tags { \"RenderType\"=\"Cutout\" } Pass { " + Programs() + " }\n"
                                "Pass { Tags { \"LightMode\"=\"ShadowCaster\" } " + Programs() + " } } }");
    ASSERT_TRUE(shader.IsSupported());
    // Without an index the search goes past sub-shader 0, although that is the active one, and
    // returns the caster of sub-shader 1.
    Pass* wide = shader.GetShadowCasterPass();
    ASSERT_TRUE(wide);
    int index = -1;
    // The index is written even when no pass is found: here it goes from -1 to 0 with a null
    // result.
    EXPECT_EQ(shader.GetShadowCasterPass(0, index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(shader.GetShadowCasterPass(1, index), wide);
    EXPECT_EQ(index, 1);

    const int32_t renderType = GetShaderTagID("RenderType");
    EXPECT_EQ(shader.FindSubShaderIndexWithTag(renderType, GetShaderTagID("Cutout")), 1);
    EXPECT_EQ(shader.FindSubShaderIndexWithTag(renderType, GetShaderTagID("Transparent")), -1);
    // Both sub-shaders have a RenderType. The answer is Opaque because the tag is read from the
    // active sub-shader, number 0.
    EXPECT_EQ(shader.GetTag(renderType, true), GetShaderTagID("Opaque"));
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderAsset, BatchingModes)
{
    struct Case
    {
        // Text placed inside the Tags block; an empty one leaves the sub-shader without a batching
        // tag.
        const char* tag;
        // Expected answers for the arguments 0 and 0.5.
        bool atZero;
        bool atHalf;
    };
    // True disables batching for both arguments. LODFading depends on the value: 0 still batches,
    // 0.5 does not.
    const Case cases[] = {{"", false, false}, {"\"DisableBatching\"=\"True\"", true, true},
                          {"\"DisableBatching\"=\"LODFading\"", false, true}};
    for (const Case& c : cases)
    {
        Shader& shader = MakeShader("Shader \"B\" { SubShader { Tags { " + std::string(c.tag) + " } Pass { " +
                                    Programs() + " } } }");
        EXPECT_EQ(shader.IsBatchingDisabled(0.0f), c.atZero) << c.tag;
        EXPECT_EQ(shader.IsBatchingDisabled(0.5f), c.atHalf) << c.tag;
    }
}

TEST_F(ShaderAsset, TheBlobIsDecompressedOnReadAndItsTableIsBoundsChecked)
{
    ShaderBlobBuilder builder;
    // The entries differ in length and content, so length 2 and first byte 4 can come from entry 1
    // alone.
    builder.AddEntry({1, 2, 3});
    builder.AddEntry({4, 5});
    StoredShaderAsset stored;
    stored.script = OnePass("Blob", Programs());
    ASSERT_TRUE(stored.SetBlob(builder));

    Shader& shader = Make<Shader>();
    StoredShaderAsset copy = stored;
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(transfertest::Write(copy), shader));
    // The shader keeps the unpacked bytes, so the size to compare with is the decompressed one.
    ASSERT_EQ(shader.GetSubProgramBlob().size(), stored.decompressedSize);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(shader.GetSubProgramData(1, data, length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(data[0], 4);
    // With two entries the valid indices are 0 and 1; the first index past them and a negative one
    // are both refused.
    EXPECT_FALSE(shader.GetSubProgramData(2, data, length));
    EXPECT_FALSE(shader.GetSubProgramData(-1, data, length));

    // Table entries past the blob, a count past it, and offsets that wrap.
    std::vector<uint8_t> blob = builder.Build();
    // Looks up one entry straight in a block of bytes, so that damaged tables can be tried without
    // a shader.
    auto entry = [](const std::vector<uint8_t>& b, int i) {
        const uint8_t* d;
        uint32_t l;
        return GetShaderBlobEntry(b.data(), b.size(), i, d, l);
    };
    EXPECT_TRUE(entry(blob, 0));
    std::vector<uint8_t> bad = blob;
    // A table entry takes 8 bytes, and 0x20000000 * 8 is 2^32, which wraps to 0 in 32 bits. A
    // bounds check done in 32 bits would let this count through.
    const uint32_t hugeCount = 0x20000000u;
    std::memcpy(bad.data(), &hugeCount, 4);
    EXPECT_FALSE(entry(bad, 0));
    bad = blob;
    // The two words of entry 0 add up to 0x10 in 32 bits, a sum that looks as if it lay inside the
    // blob.
    const uint32_t wrap[2] = {0xFFFFFFF0u, 0x20u};
    std::memcpy(bad.data() + 4, wrap, 8);
    EXPECT_FALSE(entry(bad, 0));
    // Two bytes cannot even hold the 4-byte count, so the lookup has to check the size before it
    // reads the count.
    EXPECT_FALSE(entry(std::vector<uint8_t>{1, 0}, 0));
}

TEST_F(ShaderAsset, ADamagedBlobIsDropped)
{
    ShaderBlobBuilder builder;
    builder.AddEntry(std::vector<uint8_t>(64, 7));
    StoredShaderAsset stored;
    ASSERT_TRUE(stored.SetBlob(builder));
    const uint32_t size = stored.decompressedSize;
    struct Case
    {
        uint32_t claimed;
        bool kept;
    };
    // The claimed size must match exactly: one byte less or more is refused, and so are sizes far
    // beyond the real 32-bit value.
    const Case cases[] = {{size, true}, {size - 1, false}, {size + 1, false},
                          {uint32_t(stored.compressedBlob.size() * 255 + 17), false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> out;
        EXPECT_EQ(DecompressShaderBlob(stored.compressedBlob.data(), stored.compressedBlob.size(), c.claimed, out),
                  c.kept)
            << c.claimed;
        // A refused blob leaves the output empty, with no partly unpacked bytes in it.
        EXPECT_EQ(out.size(), c.kept ? size : 0u) << c.claimed;
    }
}

TEST_F(ShaderAsset, WritingGivesABakedShaderWithoutBlob)
{
    ShaderBlobBuilder builder;
    builder.AddEntry({9, 9, 9, 9});
    StoredShaderAsset stored;
    stored.name = "Asset";
    stored.script = OnePass("Written", Programs());
    // Stored as not baked, so the true found after writing must come from the write and not from
    // this asset.
    stored.shaderIsBaked = false;
    ASSERT_TRUE(stored.SetBlob(builder));
    Shader& shader = LoadShader(stored);
    EXPECT_FALSE(shader.IsShaderBaked());

    const transfertest::Bytes written = transfertest::Write(shader);
    StoredShaderAsset back;
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(written, back));
    // The script survives the round trip. The blob does not: its size is written as 0 and its
    // bytes as an empty array.
    EXPECT_EQ(back.script, stored.script);
    EXPECT_EQ(back.decompressedSize, 0u);
    EXPECT_TRUE(back.compressedBlob.empty());
    EXPECT_TRUE(back.shaderIsBaked);

    Shader& reread = Make<Shader>();
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(written, reread));
    EXPECT_TRUE(reread.IsShaderBaked());
    EXPECT_TRUE(reread.GetSubProgramBlob().empty());
}

TEST_F(ShaderAsset, RepairsDropFailedSubShadersAndKeepTheActiveIndexInside)
{
    // The LOD limit of 200 set below rules out sub-shader 0 with its LOD of 500, so sub-shader 1
    // with LOD 100 becomes active.
    Shader& shader = MakeShader("Shader \"Repair\" { SubShader { LOD 500 Pass { " + Programs() +
                                " } } SubShader { LOD 100 Pass { " + Programs() + " } } }");
    shader.SetMaximumLOD(200);
    // The reference is used across the first repair, which therefore has to edit this ParsedShader
    // in place rather than replace it.
    ParsedShader& parsed = *shader.GetParsedShader();
    ASSERT_EQ(parsed.activeSubShader, 1);
    // The active sub-shader's pass loses its programs, as when every variant failed.
    parsed.subShaders[1]->passes[0]->state.SetProgram(kShaderVertex, new Program(0, kShaderVertex));
    // Queueing changes nothing yet; the sub-shaders are dropped in ProcessPendingRepairs. A null
    // shader in the queue must do no harm.
    Shader::QueueVariantFailure(&shader);
    Shader::QueueVariantFailure(nullptr);
    Shader::ProcessPendingRepairs();
    ASSERT_EQ(parsed.subShaders.size(), 1u);
    // The old active index 1 would now be past the end. The sub-shader that is left becomes active
    // although its LOD of 500 is above the limit.
    EXPECT_EQ(parsed.activeSubShader, 0);
    // Render paths keep sub-shader indices of their own, and these must not go on pointing at the
    // removed number 1 either.
    for (int path = 0; path < kRenderPathCount; ++path)
        EXPECT_LT(parsed.renderPathSubShader[path], 1) << path;
    EXPECT_TRUE(shader.IsSupported());

    // Takes the programs from the last sub-shader as well. After the next repair the test no
    // longer reads parsed, since the shader has moved to another form.
    parsed.subShaders[0]->passes[0]->state.SetProgram(kShaderVertex, new Program(0, kShaderVertex));
    Shader::QueueVariantFailure(&shader);
    Shader::ProcessPendingRepairs(); // emptied: queued for, and moved to, the error form
    EXPECT_FALSE(shader.IsSupported());
    Shader::ProcessPendingRepairs(); // nothing queued
}

TEST_F(ShaderAsset, ThreadedAwakeMarksTheShaderForParsing)
{
    Shader& shader = Make<Shader>();
    EXPECT_FALSE(shader.IsSupported());
    shader.AwakeAfterLoadThreaded();
    EXPECT_TRUE(shader.NeedsParsing());
    // The parsed form is still null: the threaded step sets the mark and leaves the parsing for
    // later.
    EXPECT_EQ(shader.GetParsedShader(), nullptr);
}
} // namespace

namespace
{
TEST_F(ShaderAssetFile, AShaderWithGLSLRecordsLoadsThroughThePersistentManager)
{
    // Two GLSL texts are stored, one for each language version, and both program slots below end
    // up with two variants.
    Shader* shader = LoadGlslShaderFromFile("#version 100\nvoid main() {}", "#version 300 es\nvoid main() {}");
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetShaderName(), "Stored/Unlit");
    EXPECT_TRUE(shader->GetSubProgramBlob().empty());
    Lumeric::Pass* pass = shader->GetActiveSubShaderPass(0);
    ASSERT_TRUE(pass);
    for (int slot : {kShaderVertex, kShaderFragment})
    {
        const Lumeric::Program* program = pass->state.GetProgram(slot);
        ASSERT_TRUE(program);
        ASSERT_EQ(program->GetVariantCount(), 2);
        // The order of the variants matters: in both slots type 5 comes first and type 4 second.
        EXPECT_EQ(program->GetSubProgram(0)->GetGpuProgramType(), 5);
        EXPECT_EQ(program->GetSubProgram(1)->GetGpuProgramType(), 4);
        EXPECT_EQ(program->GetSubProgram(0)->GetChannels().targetMask, 1u);
    }
}
} // namespace
