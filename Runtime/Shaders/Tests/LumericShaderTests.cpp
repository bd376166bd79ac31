/*
 * Exercises shader passes, sub-shaders and parsed shaders on a test device, from dropping
 * unsupported passes and reading tags to choosing sub-shaders, taking over fallbacks, grabbing the
 * screen and hashing passes. MakePass builds a pass, MakeSubShader takes over the passes given to
 * it, and a ParsedShader takes over its sub-shaders, so deleting the outermost object releases
 * what it holds. Passes are reference-counted and can be shared between sub-shaders. Tag ids, the
 * current shader name, the name lookup and the device are global state, which the fixture resets
 * around its tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/LumericTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

using namespace Lumeric;

namespace
{
class LumericShader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // Tag ids are global, so they are cleared here to make the numbering repeatable; one test
        // below expects ids 0 and 1.
        CleanupShaderTagIDs();
        InitShaderStateOnce();
        SetCurrentShaderName("Test/Shader");
    }
    void TearDown() override
    {
        SetCurrentShaderName("");
        SetShaderNameLookup(nullptr);
        CleanupShaderTagIDs();
        SetGfxDevice(nullptr);
    }

    static void Tag(ShaderTagMap& tags, const char* name, const char* value)
    {
        tags[GetShaderTagID(name)] = GetShaderTagID(value);
    }
    /// A normal pass with vertex and fragment programs, or without them when unsupported.
    static Pass* MakePass(const char* lightMode, bool supported = true, const char* name = "P")
    {
        Pass* pass = ORVEX_NEW(Pass, kMemShader)();
        pass->name = name;
        if (lightMode)
            Tag(pass->tags, "LightMode", lightMode);
        if (supported)
            for (int slot : {kShaderVertex, kShaderFragment})
            {
                Program* program = new Program(1, slot);
                program->AddSubProgram(MakeVariant(Keywords({})));
                pass->state.SetProgram(slot, program);
                // The pass state holds its own reference by now, so this gives up just the one
                // from new; releasing before SetProgram would destroy the program.
                program->ReleaseAndDelete();
            }
        pass->ParseLightMode();
        return pass;
    }
    static SubShader* MakeSubShader(std::initializer_list<Pass*> passes, int lod = 0)
    {
        SubShader* sub = ORVEX_NEW(SubShader, kMemShader)();
        for (Pass* p : passes)
            sub->passes.push_back(p);
        // passCount is a separate field that adding to passes does not update, so it is set by
        // hand.
        sub->passCount = int(passes.size());
        sub->lod = lod;
        return sub;
    }

    ProgramTestDevice m_Device;
};

TEST_F(LumericShader, AnUnsupportedPassTakesItsRenderPathWithIt)
{
    Pass* always = MakePass("Always");
    // Both programs are missing, yet the single warning names the vertex one. This pass takes the
    // supported ForwardBase pass with it, as they share a render path.
    Pass* add = MakePass("ForwardAdd", false, "ADD");
    Pass* base = MakePass("FORWARDBASE");
    Pass* caster = MakePass("shadowcaster");
    SubShader* sub = MakeSubShader({base, caster, add, always});
    sub->shadowCasterPass = 1;
    ScriptingLogCapture log;
    EXPECT_TRUE(sub->RemoveUnsupportedPasses());
    ASSERT_EQ(sub->passCount, 2);
    EXPECT_EQ(sub->passes[0], caster);
    EXPECT_EQ(sub->passes[1], always);
    // The base pass went with its path, so the caster moved up.
    EXPECT_EQ(sub->shadowCasterPass, 0);
    EXPECT_EQ(log.ConsoleText(), "WARNING: Shader Unsupported: 'Test/Shader' - Pass 'ADD' has no vertex shader\n");
    ORVEX_DELETE(sub, kMemShader);
}

TEST_F(LumericShader, AnEssentialPassFailsTheWholeSubShader)
{
    // The cast lets the braced list deduce const char*; a bare nullptr has another type and would
    // not compile beside the strings.
    for (const char* lightMode : {static_cast<const char*>(nullptr), "Vertex", "VertexLM"})
    {
        SubShader* sub = MakeSubShader({MakePass("Always"), MakePass(lightMode, false), MakePass("ForwardBase")});
        ScriptingLogCapture log;
        EXPECT_FALSE(sub->RemoveUnsupportedPasses());
        EXPECT_EQ(sub->passCount, 3);
        EXPECT_EQ(sub->passes.size(), 3u);
        ORVEX_DELETE(sub, kMemShader);
    }
    // ForwardAdd is not essential by itself, but dropping it leaves no pass, which also fails. The
    // text is searched for, not compared whole, so other warnings may stand beside the summary.
    SubShader* lost = MakeSubShader({MakePass("ForwardAdd", false)});
    ScriptingLogCapture log;
    EXPECT_FALSE(lost->RemoveUnsupportedPasses());
    EXPECT_NE(log.ConsoleText().find("WARNING: Shader Unsupported: 'Test/Shader' - All passes removed\n"),
              std::string::npos);
    ORVEX_DELETE(lost, kMemShader);
}

TEST_F(LumericShader, TagEvaluation)
{
    SubShader* always = MakeSubShader({MakePass("Always"), MakePass(nullptr)});
    always->EvaluateTags();
    // 5 is bits 0 and 2: passes tied to no lighting path serve render paths 0 and 2.
    EXPECT_EQ(always->renderPathMask, 5u);
    EXPECT_EQ(always->usesLightingPaths, 0);

    SubShader* forward = MakeSubShader({MakePass("ForwardBase"), MakePass("ForwardAdd"), MakePass("Deferred")});
    // An arbitrary value still sets forwardAddNeedsShadowVariants, so the presence of the tag
    // counts, not its text.
    Tag(forward->passes[1]->tags, "ShadowSupport", "whatever");
    forward->EvaluateTags();
    EXPECT_EQ(forward->renderPathMask, (1u << 2) | (1u << 4));
    EXPECT_EQ(forward->usesLightingPaths, 1);
    EXPECT_EQ(forward->hasForwardAddPass, 1);
    EXPECT_EQ(forward->forwardAddNeedsShadowVariants, 1);

    struct Case
    {
        const char* value;
        int castsShadows;
    };
    // "true" turns casting off in either letter case, while "yes" leaves it at 1.
    for (const Case& c : {Case{"true", 0}, Case{"TRUE", 0}, Case{"yes", 1}})
    {
        SubShader* sub = MakeSubShader({MakePass("Always")});
        Tag(sub->tags, "ForceNoShadowCasting", c.value);
        sub->EvaluateTags();
        EXPECT_EQ(sub->castsShadows, c.castsShadows) << c.value;
        ORVEX_DELETE(sub, kMemShader);
    }
    ORVEX_DELETE(always, kMemShader);
    ORVEX_DELETE(forward, kMemShader);
}

TEST_F(LumericShader, LightModesParseWithoutRegardToCase)
{
    Pass* pass = MakePass("shadowCASTER");
    EXPECT_EQ(pass->state.lightMode, kLightModeShadowCaster);
    EXPECT_EQ(pass->tags.begin()->first, 0);
    EXPECT_EQ(pass->tags.begin()->second, 1);
    Tag(pass->tags, "RequireOptions", "SoftVegetation");
    ScriptingLogCapture log;
    // Replaces shadowCASTER. An unknown mode resets lightMode to 0 and logs once, while
    // RequireOptions is still read in the same call.
    Tag(pass->tags, "LightMode", "Sideways");
    pass->ParseLightMode();
    EXPECT_EQ(pass->state.lightMode, 0);
    EXPECT_TRUE(pass->softVegetation);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].message, "Invalid lightMode: Sideways");
    pass->Release();
}

TEST(LumericQueue, ParsesNamesAndOffsets)
{
    struct Case
    {
        const char* text;
        bool ok;
        int queue;
    };
    // Names match in any case and the offset is added to the base, such as 4000 - 1 = 3999 for
    // overlay-1. A space before the sign and text after the digits are ignored, so "Background
    // +5x" is 1000 + 5. A sign without digits fails, as do letters right after the name, and a sum
    // out of range is clamped to the int32 limits. A failed parse leaves the output at -7.
    const Case cases[] = {
        {"Geometry", true, 2000},   {"overlay-1", true, 3999},      {"Geometry+1", true, 2001},
        {"Transparent-10", true, 2990}, {"alphatest", true, 2450},  {"Background +5x", true, 1005},
        {"Geometry+", false, -7},   {"Transparentish", false, -7},  {"Opaque", false, -7},
        {"Overlay99999999999999999999", true, INT32_MAX}, {"Background-99999999999", true, INT32_MIN},
    };
    for (const Case& c : cases)
    {
        int32_t queue = -7;
        EXPECT_EQ(ParseQueue(c.text, queue), c.ok) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}

TEST_F(LumericShader, ActiveSubShaderFollowsTheLevelOfDetail)
{
    ParsedShader shader;
    shader.subShaders.push_back(MakeSubShader({MakePass("ForwardBase")}, 300));
    shader.subShaders.push_back(MakeSubShader({MakePass("Vertex")}, 200));
    // 300 exceeds the limit of 250, so the second sub-shader is chosen; it serves path 0, while
    // path 2, served just by the first, gets -1.
    shader.SetMaximumLOD(250);
    EXPECT_EQ(shader.activeSubShader, 1);
    EXPECT_EQ(shader.renderPathSubShader[0], 1);
    EXPECT_EQ(shader.renderPathSubShader[2], -1);
    shader.SetMaximumLOD(-1);
    EXPECT_EQ(shader.activeSubShader, 0);
    EXPECT_EQ(shader.renderPathSubShader[2], 0);
    // A later path loses its sub-shader to a better one serving an earlier path.
    EXPECT_EQ(shader.renderPathSubShader[0], 1);
    shader.SetMaximumLOD(100);
    // Nothing fits under 100. activeSubShader falls back to 0 all the same, so it is the path
    // entries of -1 that tell that no sub-shader qualifies.
    EXPECT_EQ(shader.activeSubShader, 0);
    for (int path = 0; path < kRenderPathCount; ++path)
        EXPECT_EQ(shader.renderPathSubShader[path], -1);
}

TEST_F(LumericShader, APasslessSubShaderNeverQualifies)
{
    ParsedShader shader;
    shader.subShaders.push_back(MakeSubShader({}, 0));
    shader.subShaders.push_back(MakeSubShader({MakePass("Always")}, 100));
    shader.RecomputeActiveSubShader();
    EXPECT_EQ(shader.activeSubShader, 1);
    EXPECT_EQ(shader.renderPathSubShader[0], 1);
}

TEST_F(LumericShader, ActiveTagsGiveQueueProjectorAndBatching)
{
    struct Case
    {
        const char* queue;
        const char* batching;
        int expectQueue;
        int expectBatching;
        size_t errors;
    };
    // In the second case the queue has a sign without digits, so it falls back to 2000 and logs.
    // DisableBatching gives 0 for false, 1 for true and 2 for LodFading.
    for (const Case& c : {Case{"overlay-1", "LodFading", 3999, 2, 0}, Case{"Geometry+", "true", 2000, 1, 2},
                          Case{"Transparent", "false", 3000, 0, 0}})
    {
        ParsedShader shader;
        SubShader* sub = MakeSubShader({MakePass("Always")});
        Tag(sub->tags, "Queue", c.queue);
        Tag(sub->tags, "DisableBatching", c.batching);
        Tag(sub->tags, "IgnoreProjector", "True");
        shader.subShaders.push_back(sub);
        ScriptingLogCapture log;
        shader.RecomputeActiveSubShader();
        EXPECT_EQ(shader.queue, c.expectQueue) << c.queue;
        EXPECT_EQ(shader.disableBatching, c.expectBatching) << c.batching;
        EXPECT_EQ(shader.ignoreProjector, 1);
        // The sub-shader's evaluation and the shader's each log once.
        ASSERT_EQ(log.Get().size(), c.errors) << c.queue;
        if (c.errors)
        {
            EXPECT_EQ(log.Get()[0].message, "Undefined Queue: 'Geometry+'");
        }
        EXPECT_EQ(shader.GetSubShaderQueue(0), c.errors ? 2000 : c.expectQueue);
    }
}

TEST_F(LumericShader, FallbacksShareTheirPassesAndMissingOnesAreReported)
{
    // Static, so the lambda can use it without a capture and still convert to a plain function
    // pointer.
    static ParsedShader* s_Fallback = nullptr;
    ParsedShader fallback;
    Pass* shared = MakePass("Always");
    fallback.subShaders.push_back(MakeSubShader({shared}, 150));
    Tag(fallback.subShaders[0]->tags, "Queue", "Transparent");
    fallback.subShaders[0]->EvaluateTags();
    s_Fallback = &fallback;
    // Two ways to fail are modelled: "Broken" returns true but hands out a null shader, other
    // unknown names return false.
    SetShaderNameLookup([](const char* name, const void*, bool, ParsedShader** out) {
        *out = std::strcmp(name, "Fallback") == 0 ? s_Fallback : nullptr;
        return std::strcmp(name, "Fallback") == 0 || std::strcmp(name, "Broken") == 0;
    });

    ScriptingLogCapture log;
    ParsedShader* shader = new ParsedShader();
    shader->fallbackName = "Fallback";
    shader->dependencies.push_back({"OtherPass", "Missing"});
    shader->ResolveFallback(nullptr, false);
    shader->ResolveDependencies(nullptr, false, nullptr);
    ASSERT_EQ(shader->subShaders.size(), 1u);
    EXPECT_EQ(shader->subShaders[0]->passes[0], shared);
    EXPECT_EQ(shared->refCount, 2);
    EXPECT_EQ(shader->subShaders[0]->lod, 150);
    // The level of detail is taken over but the queue is not: it stays -1 although the fallback's
    // own tags were evaluated with Transparent.
    EXPECT_EQ(shader->subShaders[0]->queue, -1);
    EXPECT_EQ(log.ConsoleText(), "Shader 'Test/Shader': dependency 'OtherPass' shader 'Missing' not found\n");
    delete shader;
    EXPECT_EQ(shared->refCount, 1);

    for (const char* name : {"Nowhere", "Broken"})
    {
        ScriptingLogCapture missing;
        ParsedShader other;
        other.fallbackName = name;
        other.ResolveFallback(nullptr, false);
        EXPECT_TRUE(other.subShaders.empty());
        EXPECT_EQ(missing.ConsoleText(), std::string("Shader 'Test/Shader': ") +
                                             (name[0] == 'N' ? "fallback shader 'Nowhere' not found\n"
                                                             : "failed to set fallback shader 'Broken'\n"));
    }
}

TEST_F(LumericShader, CollectPassesNamedMatchesExactly)
{
    SubShader* source = MakeSubShader({MakePass("Always", true, "BASE"), MakePass("Always", true, "BASE2"),
                                       MakePass("Always", true, "BASE")});
    SubShader* target = MakeSubShader({});
    // BASE2 shares the prefix but is not taken. Matches are added in source order with a reference
    // each, and the target's passCount is not touched.
    source->CollectPassesNamed(EngineString("BASE"), *target);
    ASSERT_EQ(target->passes.size(), 2u);
    EXPECT_EQ(target->passCount, 0);
    EXPECT_EQ(target->passes[1], source->passes[2]);
    EXPECT_EQ(source->passes[0]->refCount, 2);
    ORVEX_DELETE(target, kMemShader);
    ORVEX_DELETE(source, kMemShader);
}

TEST(LumericShaderErrors, OrderedErrorsFirstWithoutDuplicates)
{
    ShaderErrors errors;
    // The two flags mark a warning and an entry that outlives ClearParseErrors. Warnings sort
    // after errors whatever their number: this one has 1 and ends last, while among the errors 2
    // comes before 7. The repeated "a" is stored once.
    errors.AddError("late warning", 1, true, false);
    errors.AddError("b", 7, false, true);
    errors.AddError("a", 7, false, false);
    errors.AddError("a", 7, false, false);
    errors.AddError("first", 2, false, false);
    std::vector<std::string> order;
    for (const ShaderErrorEntry& e : errors.GetEntries())
        order.push_back(e.message.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "a", "b", "late warning"}));
    EXPECT_TRUE(errors.HasErrors());
    errors.ClearParseErrors();
    ASSERT_EQ(errors.GetEntries().size(), 1u);
    EXPECT_EQ(errors.GetEntries().begin()->message, "b");
    ShaderErrors warnings;
    warnings.AddError("w", 0, true, false);
    EXPECT_FALSE(warnings.HasErrors());
}

// Stands in for the grab-pass backend and writes texture requests, names, grabs and releases as
// text to log, so a test can compare whole call sequences. The sign and filter calls leave no
// trace there.
class RecordingGrabBackend : public GrabPassBackend
{
public:
    bool GetCurrentCamera(GrabPassCamera& out) override
    {
        out = camera;
        return hasCamera;
    }
    bool GetActiveRenderTextureSize(int&, int&) override { return false; }
    Texture* GetTemporary(int width, int height, int depth, int color) override
    {
        textures.push_back(std::make_unique<FakeTexture>(100 + int(textures.size()), 2, width, height));
        log.push_back("get " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(depth) +
                      " " + std::to_string(color));
        return textures.back().get();
    }
    // Logs without freeing: textures owns them until the backend goes, so pointers held elsewhere
    // stay valid.
    void ReleaseTemporary(Texture*) override { log.push_back("release"); }
    void SetName(Texture*, const char* name) override { log.push_back(name); }
    void GrabPixels(Texture*, int x, int y, int w, int h) override
    {
        log.push_back("grab " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                      std::to_string(h));
    }
    void FixTexelSizeYSign(Texture*, bool) override {}
    void SetBilinearFilter(Texture*) override {}

    GrabPassCamera camera;
    bool hasCamera = true;
    std::vector<std::unique_ptr<FakeTexture>> textures;
    std::vector<std::string> log;
};

TEST_F(LumericShader, NamedGrabsCopyOncePerLoopUnnamedOnesEveryTime)
{
    RecordingGrabBackend backend;
    backend.camera.screenViewport = Rectf(0, 0, 639.6f, 480.2f);
    // Edges are rounded, not the width: 10.4 gives 10 and 10.4 + 100.2 = 110.6 gives 111, so the
    // width is 101. Vertically 0.6 gives 1 and 50.6 gives 51, leaving 50. The viewport rounds to
    // 640x480.
    backend.camera.renderRect = Rectf(10.4f, 0.6f, 100.2f, 50.0f);
    SetGrabPassBackend(&backend);
    Pass named, unnamed;
    named.type = unnamed.type = Pass::kPassGrab;
    named.grabTextureName = GetPropertyIdByName("_TestGrab");
    ShaderPassContext context;
    for (int i = 0; i < 2; ++i)
        named.ApplyPass(0, nullptr, context, nullptr);
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"get 640x480 2 7", "GrabPass Temp", "grab 10,1 101x50"}));
    EXPECT_GE(context.properties.FindTextureProperty(named.grabTextureName), 0);

    backend.log.clear();
    backend.camera.hdr = true;
    // Without a name each call grabs again, and the second releases the previous texture first.
    // hdr changes the last number of the request from 7 to 9.
    for (int i = 0; i < 2; ++i)
        unnamed.ApplyPass(0, nullptr, context, nullptr);
    EXPECT_EQ(backend.log, (std::vector<std::string>{"get 640x480 2 9", "GrabPass Temp", "grab 10,1 101x50",
                                                     "release", "get 640x480 2 9", "GrabPass Temp",
                                                     "grab 10,1 101x50"}));
    EXPECT_GE(context.properties.FindTextureProperty(GetPropertyIdByName("_GrabTexture")), 0);

    backend.log.clear();
    ReleaseGrabPassTextures();
    EXPECT_EQ(backend.log, (std::vector<std::string>{"release", "release"}));
    // A new loop grabs the named texture again.
    named.ApplyPass(0, nullptr, context, nullptr);
    EXPECT_EQ(backend.log.size(), 5u);
    // Forgetting drops the textures without a release, so the release call after it has nothing to
    // do.
    ForgetGrabPassTextures();
    backend.log.clear();
    ReleaseGrabPassTextures();
    EXPECT_TRUE(backend.log.empty());

    // With neither a camera nor an active render texture there is no size to grab, so the pass
    // does nothing.
    backend.hasCamera = false;
    named.ApplyPass(0, nullptr, context, nullptr);
    EXPECT_TRUE(backend.log.empty());
    // The backend is a local, so the global pointer to it must be cleared before it dies.
    SetGrabPassBackend(nullptr);
}

TEST_F(LumericShader, PassValueHashFollowsPassKeywordsAndVariant)
{
    Pass* a = MakePass("Always");
    Pass* b = MakePass("Always");
    const uint32_t base = ComputePassValueHash(*a, Keywords({}), nullptr, nullptr, nullptr);
    EXPECT_EQ(ComputePassValueHash(*a, Keywords({}), nullptr, nullptr, nullptr), base);
    // The pass has just the {} variant, so both requests pick the same one; the keywords
    // themselves must enter the hash.
    EXPECT_NE(ComputePassValueHash(*a, Keywords({3}), nullptr, nullptr, nullptr), base);
    EXPECT_NE(ComputePassValueHash(*b, Keywords({}), nullptr, nullptr, nullptr), base);
    // The lookups made the variants' device programs.
    EXPECT_NE(a->state.GetProgram(kShaderVertex)->GetSubProgram(0)->GetGpuProgram(), nullptr);

    ParsedShader shader;
    Pass* grab = ORVEX_NEW(Pass, kMemShader)();
    grab->type = Pass::kPassGrab;
    shader.subShaders.push_back(MakeSubShader({a, grab}));
    shader.subShaders.push_back(MakeSubShader({b}));
    shader.PrepareDeviceStates(7, nullptr, nullptr);
    // A repeat with the same arguments adds no entry. Both sub-shaders are covered, not just the
    // active one, and the grab pass is skipped.
    shader.PrepareDeviceStates(7, nullptr, nullptr);
    EXPECT_EQ(a->state.GetDeviceStateEntries().size(), 1u);
    EXPECT_EQ(b->state.GetDeviceStateEntries().size(), 1u);
    EXPECT_TRUE(grab->state.GetDeviceStateEntries().empty());
}

TEST_F(LumericShader, GrabPassesNeedRenderTextures)
{
    // The caps are global and returned by reference, so a copy is kept and put back at the end for
    // later tests.
    GraphicsCaps saved = GetGraphicsCaps();
    Pass grab;
    grab.type = Pass::kPassGrab;
    GetGraphicsCaps().hasRenderTextures = true;
    // Render textures alone do not suffice: a grab pass also needs support for sizes that are not
    // powers of two.
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    EXPECT_FALSE(grab.IsSupported());
    GetGraphicsCaps().npotRenderTextureSupport = 1;
    EXPECT_TRUE(grab.IsSupported());
    Pass use;
    use.type = Pass::kPassUse;
    EXPECT_FALSE(use.IsSupported());
    GetGraphicsCaps() = saved;
}
} // namespace
