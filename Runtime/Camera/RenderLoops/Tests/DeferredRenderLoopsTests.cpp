// The deferred loops on the recording device: the stencil tables and states the lights read,
// the batching key, the path-shader check, and whole camera frames on both deferred paths
// with their command-buffer events, left-overs and light buffers.
#include "Runtime/Camera/RenderLoops/Tests/RenderTextureLoopTest.h"

#include <algorithm>

#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderEventCommandBuffers.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoops.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace renderlooptest
{
namespace
{
// ---------------------------------------------------------------------------------------
// Stencil tables and states

TEST(LightLayerStencilTable, TheFirstFourExcludedLayersGetBitsThreeToZeroAndTheFifthNone)
{
    // Five lights each leaving out one layer (2, 5, 9, 17, 30); one with mask 0 sees all.
    const uint32_t masks[] = {~(1u << 2), ~(1u << 5), ~(1u << 9), ~(1u << 17), ~(1u << 30), 0u};
    LightLayerStencilTable table;
    // Each light adds the layers its mask leaves out, except that the 0 in the last place adds
    // none. Read literally, it would exclude all 32 layers.
    BuildLightLayerStencilTable(masks, 6, table);
    EXPECT_EQ(uint32_t(table.GetMask()), (1u << 2) | (1u << 5) | (1u << 9) | (1u << 17) | (1u << 30));
    EXPECT_EQ(table.GetExcludedCount(), 5);
    EXPECT_EQ(table.GetLayerBit(2), 8);
    EXPECT_EQ(table.GetLayerBit(5), 4);
    EXPECT_EQ(table.GetLayerBit(9), 2);
    EXPECT_EQ(table.GetLayerBit(17), 1);
    EXPECT_EQ(table.GetLayerBit(30), -1) << "counted, but no bit left";
    EXPECT_EQ(table.GetLayerBit(0), -1);

    EXPECT_EQ(GetLightLayerStencilBits(~0u, table), 0u);
    // Three layers are left out here: 5 owns bit 4, 30 is in the table without a bit, and 7 is not
    // in the table, so 4 is the whole result.
    EXPECT_EQ(GetLightLayerStencilBits(~((1u << 5) | (1u << 30) | (1u << 7)), table), 4u)
        << "only excluded layers with a bit count";
    // Unlike in the table's set-up, a mask of 0 is taken literally here: it leaves out all the
    // layers and gathers 8 + 4 + 2 + 1 = 15.
    EXPECT_EQ(GetLightLayerStencilBits(0u, table), 15u);

    // The same table is filled again on purpose, to show that nothing of the five layers above
    // survives a rebuild.
    BuildLightLayerStencilTable(nullptr, 0, table);
    EXPECT_EQ(table.GetMask(), 0) << "no lights exclude nothing";
    EXPECT_EQ(table.GetExcludedCount(), 0);
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(table.GetLayerBit(layer), -1);
}

TEST(DeferredLightStencil, TheLightingDrawTestsItsBakeStateAndClearsAVolumeMark)
{
    // The read mask is 0x80 plus the layer bits, plus 0x10 for a marked volume and 0x40 for bake
    // state 1. The reference is 0x80 plus the extra bits and the mark, but without the layer bits,
    // so a pixel carrying one of them fails the equal test. In the last case the reference is 0xC0
    // under a read mask of 0x80, so the 0x40 does not take part in the comparison.
    struct Case
    {
        int bakeState;
        uint32_t layerBits;
        bool marked;
        uint32_t extra;
        uint8_t readMask, writeMask;
        uint8_t op;
        int reference;
    };
    const Case cases[] = {
        {0, 0, false, 0, 0x80, 0xFF, kStencilOpKeep, 0x80},
        {0, 0, true, 0, 0x90, 0x10, kStencilOpZero, 0x90},
        {1, 0, false, 0x40, 0xC0, 0xFF, kStencilOpKeep, 0xC0},
        {2, 0x0A, false, 0, 0x8A, 0xFF, kStencilOpKeep, 0x80},
        {2, 0, false, 0x40, 0x80, 0xFF, kStencilOpKeep, 0xC0},
    };
    for (const Case& c : cases)
    {
        const GfxStencilState s = MakeLightStencilState(c.bakeState, c.layerBits, c.marked);
        EXPECT_EQ(s.stencilEnable, 1);
        EXPECT_EQ(s.readMask, c.readMask) << c.bakeState;
        EXPECT_EQ(s.writeMask, c.writeMask) << c.bakeState;
        EXPECT_EQ(s.stencilFuncFront, kFuncEqual);
        EXPECT_EQ(s.stencilFuncBack, kFuncEqual);
        // A marked volume zeroes on pass, fail and depth fail alike, so the mark is gone after the
        // draw whatever the tests said. The write mask 0x10 keeps the other bits out of it.
        for (uint8_t op : {s.stencilPassOpFront, s.stencilFailOpBack, s.stencilZFailOpFront})
            EXPECT_EQ(op, c.op) << c.bakeState;
        EXPECT_EQ(LightStencilReference(c.extra, c.layerBits, c.marked), c.reference) << c.bakeState;
    }
}

// ---------------------------------------------------------------------------------------
// Batching key

TEST(RenderObjectBatchKey, FadesCompareBySignClassAndSixteenthSteps)
{
    struct Case
    {
        float a, b;
        bool equal;
    };
    // Positive fades are equal within a sixteenth: 0.5 and 0.55 give 8 and 8.8, both step 8, while
    // 0.5625 gives 9. Zero is a class of its own, so 0 and 0.01 differ although both lie in step
    // 0. Negative fades must agree almost exactly: a gap of 0.0000005 passes and one of 0.01 does
    // not.
    const Case cases[] = {{0.0f, 0.0f, true},     {0.0f, 0.01f, false},     {0.5f, 0.55f, true},
                          {0.5f, 0.5625f, false}, {-0.5f, -0.5000005f, true}, {-0.5f, -0.51f, false},
                          {-0.1f, 0.1f, false}};
    for (const Case& c : cases)
    {
        RenderObjectBatchKey a, b;
        a.lodFade = c.a;
        b.lodFade = c.b;
        EXPECT_EQ(a == b, c.equal) << c.a << " " << c.b;
    }
    RenderObjectBatchKey a, b;
    b.lightmapIndices = 1;
    EXPECT_NE(a, b);
    // Makes the two equal again, so that the scale bit alone can cause the next difference.
    b = a;
    b.subShaderWord = RenderObjectData::kOddNegativeScaleBit;
    EXPECT_NE(a, b);
}

// ---------------------------------------------------------------------------------------
// Whole frames

RenderingCommandBuffer s_EventBuffers[Camera::kCameraEventCount];
// The way from captureless hooks and renderers to the fixture's recording device. It is valid from
// SetUp to TearDown.
RecordingGfxDevice* s_Device = nullptr;

// Puts its draw into the device's log between the events, and with render settings present also
// the fog switch as it stands at that moment. A loop that turns fog off and on again around some
// draws is seen only by looking during the draw.
class DrawingRenderer : public FakeRenderer
{
public:
    using FakeRenderer::FakeRenderer;
    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        FakeRenderer::Render(subsetIndex, channels);
        s_Device->Record("Draw", name);
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            s_Device->Record("DrawFog", name + (settings->GetUseFog() ? " fogged" : " clear"));
    }
};

/// Answers as the device of a renderer kind.
class KindDevice : public CpuMemoryDevice
{
public:
    void SetKind(GfxDeviceRenderer kind) { SetRenderer(kind); }
};

class DeferredLoopTest : public RenderTextureLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderTextureLoopTest::SetUpTestSuite();
        // The class registry outlives a suite, so the class is registered once, by whichever suite
        // comes first. The derivation table has to be rebuilt after that to include it.
        if (!Object::GetClassRTTI(ClassID(GraphicsSettings)))
        {
            RegisterClass_GraphicsSettings();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        RenderTextureLoopTest::SetUp();
        // The screen rectangles of the lights and passes are immediate-mode quads.
        SetGfxDevice(&drawing);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredShading = true; // keeps "Deferred" passes and makes path 2 available
        caps.hasDeferredLighting = true; // the forced capability of path 3
        caps.hasDepthTextures = true;
        caps.hasDeferredHDR = true;
        SetRenderLoopCameraHooks(true);
        s_Device = &drawing;
        RenderingCommandBufferHooks& buffers = GetRenderingCommandBufferHooks();
        // The event number is the buffer's distance from the start of the static array; nothing is
        // replayed.
        buffers.execute = [](RenderingCommandBuffer& buffer, ShaderPassContext*) {
            s_Device->Record("Event", std::to_string(int(&buffer - s_EventBuffers)));
        };
        // The cameras let go of their listed buffers when they are destroyed, and these are static
        // array elements that must not be deleted.
        buffers.releaseAndDelete = [](RenderingCommandBuffer&) {};
        settings = &Track(*static_cast<GraphicsSettings*>(
            Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerByIndex(ManagerContext::kGraphicsSettings, settings);
        // The loops hold on to the materials they make from the path shaders. Dropping them here
        // and in TearDown keeps a test from drawing with a material of another test's shader.
        ForgetDeferredLoopMaterials();
    }
    void TearDown() override
    {
        ForgetDeferredLoopMaterials();
        // The manager slot is a plain pointer to an object the fixture tracks, so it is emptied
        // before the base teardown.
        SetManagerByIndex(ManagerContext::kGraphicsSettings, nullptr);
        s_Device = nullptr;
        RenderTextureLoopTest::TearDown();
        // Last, because the base teardown destroys the cameras and still needs the release that
        // does nothing.
        GetRenderingCommandBufferHooks() = RenderingCommandBufferHooks();
    }

    // Makes the three path shaders with the given pass counts and stores their instance IDs in the
    // graphics settings. One pass for deferred shading fails the loop's check; one pass for the
    // reflections merely leaves out the composite. The legacy shader has 2 in all the tests.
    void UsePathShaders(int deferredPasses = 2, int reflectionPasses = 2)
    {
        const auto passes = [](int n) {
            std::string body;
            for (int i = 0; i < n; ++i)
                body += "Pass { } ";
            return body;
        };
        settings->m_Deferred.m_Shader.instanceID =
            MakeShader("Hidden/DeferredShading", passes(deferredPasses)).GetInstanceID();
        settings->m_DeferredReflections.m_Shader.instanceID =
            MakeShader("Hidden/DeferredReflections", passes(reflectionPasses)).GetInstanceID();
        settings->m_LegacyDeferred.m_Shader.instanceID = MakeShader("Hidden/LegacyDeferred", passes(2)).GetInstanceID();
    }
    /// A renderer drawn by both deferred paths and one drawn forward only.
    void AddScene(CullResults& results)
    {
        // One pass for each way of being drawn: "Deferred" for path 3, "PrepassBase" and
        // "PrepassFinal" for path 2, and "ForwardBase" for the forward loop. The second shader has
        // the last kind alone, which makes its object a left-over on both deferred paths.
        Shader& surface = MakeShader("Surface", "Pass { Tags { \"LightMode\"=\"ForwardBase\" } } "
                                                "Pass { Tags { \"LightMode\"=\"Deferred\" } } "
                                                "Pass { Tags { \"LightMode\"=\"PrepassBase\" } } "
                                                "Pass { Tags { \"LightMode\"=\"PrepassFinal\" } }");
        Shader& forwardOnly = MakeShader("ForwardOnly", "Pass { Tags { \"LightMode\"=\"ForwardBase\" } }");
        deferredCube.materials = {&MakeMaterialWith(surface)};
        forwardCube.materials = {&MakeMaterialWith(forwardOnly)};
        AddVisible(results, deferredCube, Vector3f(0, 0, 0));
        AddVisible(results, forwardCube, Vector3f(1, 0, 0));
    }
    Camera& MakeDeferredCamera(int path)
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, -5));
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetRenderingPath(path);
        for (int event = 0; event < Camera::kCameraEventCount; ++event)
            camera.GetEventCommandBuffers().GetBuffers(event).push_back(&s_EventBuffers[event]);
        return camera;
    }
    std::vector<std::string> RenderFrame(Camera& camera, CullResults& results)
    {
        // The results are filled by hand and no culling ran, so the valid mark and the path have
        // to be set here. The path is read back from the camera so that the two agree.
        results.isValid = true;
        results.sceneCullingParameters.renderingPath = camera.GetRenderingPath();
        // Making the scene may have recorded calls too; from here on the log belongs to this one
        // frame.
        drawing.log.clear();
        camera.Render(results, GetSharedPassContext(), nullptr, kRenderFlagSetTarget);
        return drawing.LogOf({"Event", "Draw"});
    }
    static std::vector<std::string> Events(const std::vector<std::string>& log, std::initializer_list<int> among)
    {
        // Keeps the order of the log, not that of the list. Whole lines are compared, so asking
        // for 2 does not pick up 21.
        std::vector<std::string> out;
        for (const std::string& line : log)
            for (int e : among)
                if (line == "Event(" + std::to_string(e) + ")")
                    out.push_back(line);
        return out;
    }
    static bool RenderTextureNamed(const char* name)
    {
        dynamic_array<Object*> textures;
        // Searches the live objects, and textures resting in the pool are among them. A test that
        // expects a name to be absent after an earlier frame must clean up the pool first.
        Object::FindObjectsOfType(ClassID(RenderTexture), textures, true);
        return std::any_of(textures.begin(), textures.end(),
                           [&](Object* t) { return std::string(t->GetName()) == name; });
    }

    KindDevice drawing;
    GraphicsSettings* settings = nullptr;
    DrawingRenderer deferredCube{"deferred"};
    DrawingRenderer forwardCube{"forward"};
};

// The order asserted puts 21 and 22 between 5 and 6, so the expected list is not ascending.
TEST_F(DeferredLoopTest, DeferredShadingRunsItsEventsInOrderAndDrawsTheLeftOverForward)
{
    UsePathShaders();
    Camera& camera = MakeDeferredCamera(3);
    CullResults& results = MakeResults();
    AddScene(results);
    const std::vector<std::string> log = RenderFrame(camera, results);
    EXPECT_EQ(Events(log, {4, 5, 21, 22, 6, 7, 8, 9}),
              (std::vector<std::string>{"Event(4)", "Event(5)", "Event(21)", "Event(22)", "Event(6)", "Event(7)",
                                        "Event(8)", "Event(9)"}));
    // The G-buffer draw between events 4 and 5; the object without a deferred sub-shader is
    // drawn by the forward loop of the left-overs, after the final pass.
    const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    // A draw missing from the log gets the log's length as its position, which is less than no
    // other, so its comparison as the earlier one fails.
    EXPECT_LT(at("Event(4)"), at("Draw(deferred)"));
    EXPECT_LT(at("Draw(deferred)"), at("Event(5)"));
    EXPECT_LT(at("Event(9)"), at("Draw(forward)"));
    EXPECT_LT(at("Draw(forward)"), at("Event(11)"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Draw(forward)"), 1);
    EXPECT_TRUE(RenderTextureNamed("Deferred GBuffer"));
    EXPECT_TRUE(RenderTextureNamed("Deferred Reflections"));
}

TEST_F(DeferredLoopTest, WithHDREventsEightAndNineRunBackToBackAndOneReflectionPassGivesNoComposite)
{
    // A single reflection pass leaves index 0 for the reflections and no index 1 for the
    // composite.
    UsePathShaders(2, 1);
    Camera& camera = MakeDeferredCamera(3);
    camera.SetHDR(true);
    CullResults& results = MakeResults();
    AddScene(results);
    // This is the list of applied passes, apart from the device's log. Path-shader passes are
    // looked for here, since they make no "Draw" line.
    Log().clear();
    const std::vector<std::string> log = RenderFrame(camera, results);
    if (!camera.GetHDRActive())
        GTEST_SKIP() << "the device takes no HDR target here";
    const auto eight = std::find(log.begin(), log.end(), "Event(8)");
    ASSERT_NE(eight, log.end());
    ASSERT_NE(eight + 1, log.end());
    // The log holds just events and object draws, so being neighbours says that no object was
    // drawn between the two. That no final pass ran either is checked on the applied passes below.
    EXPECT_EQ(*(eight + 1), "Event(9)");
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Apply(Hidden/DeferredShading:1)"), 0) << "no final pass";
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Apply(Hidden/DeferredReflections:0)"), 1);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Apply(Hidden/DeferredReflections:1)"), 0) << "no composite";
}

TEST_F(DeferredLoopTest, AMissingDeferredShaderDrawsNothingAndLogsTheCheckEveryFrame)
{
    // The shader exists but has one pass where the loop asks for 2, so the check turns it down.
    UsePathShaders(1);
    Camera& camera = MakeDeferredCamera(3);
    CullResults& results = MakeResults();
    AddScene(results);
    LogCapture log;
    const std::vector<std::string> first = RenderFrame(camera, results);
    // The second frame is there for the count: two messages from two frames show that this one is
    // not limited to once per text.
    RenderFrame(camera, results);
    EXPECT_EQ(std::count_if(log.Get().begin(), log.Get().end(),
                            [](const std::string& m) {
                                return m.find("This custom render path shader needs to have at least 2 passes.") !=
                                       std::string::npos;
                            }),
              2);
    // The loop ends before its first event, so neither the G-buffer nor the events around the
    // lighting run.
    EXPECT_TRUE(Events(first, {4, 5, 6, 7, 8, 9}).empty());
    EXPECT_EQ(std::count(first.begin(), first.end(), "Draw(deferred)"), 0);
}

TEST_F(DeferredLoopTest, TheLegacyLoopRunsItsEventsInOrderAndWithoutLightsUsesTheWhiteFakeBuffer)
{
    UsePathShaders();
    Camera& camera = MakeDeferredCamera(2);
    CullResults& results = MakeResults();
    AddScene(results);
    const std::vector<std::string> log = RenderFrame(camera, results);
    // Events 21 and 22 are asked for as well, so their absence from the result says that the
    // legacy loop does not run them.
    EXPECT_EQ(Events(log, {4, 5, 6, 7, 8, 9, 21, 22}),
              (std::vector<std::string>{"Event(4)", "Event(5)", "Event(6)", "Event(7)", "Event(8)", "Event(9)"}));
    // Drawn twice, normals-spec pass and final pass; the forward-only object once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Draw(deferred)"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Draw(forward)"), 1);
    EXPECT_TRUE(RenderTextureNamed("Deferred NormalsSpec"));
    EXPECT_TRUE(RenderTextureNamed("Fake Light Buffer"));
    // Names are compared whole, so "Fake Light Buffer" does not answer for "Light Buffer".
    EXPECT_FALSE(RenderTextureNamed("Light Buffer"));
    const std::vector<std::string> clears = drawing.LogOf({"Clear"});
    EXPECT_NE(std::find(clears.begin(), clears.end(), "Clear(1,1,1,1,1,1,0)"), clears.end())
        << "the fake buffer is cleared white without HDR";
}

TEST_F(DeferredLoopTest, WithClearFlagsNothingOnlyTheGBufferColoursAreCleared)
{
    UsePathShaders();
    Camera& camera = MakeDeferredCamera(3);
    // Flag value 4 is the camera setting that clears nothing.
    camera.SetClearFlags(4);
    CullResults& results = MakeResults();
    AddScene(results);
    RenderFrame(camera, results);
    const std::vector<std::string> clears = drawing.LogOf({"Clear"});
    // The first number is the mask of what is cleared: 1 for colour alone, 7 for colour, depth and
    // stencil together. The G-buffer colours are cleared all the same, while a 7 would wipe the
    // depth the camera was told to keep.
    EXPECT_NE(std::find(clears.begin(), clears.end(), "Clear(1,0,0,0,0,1,0)"), clears.end());
    EXPECT_EQ(std::find(clears.begin(), clears.end(), "Clear(7,0,0,0,0,1,0)"), clears.end())
        << "the camera's depth and stencil stay";
}

TEST_F(DeferredLoopTest, TheDepthCopyIsMadeOnOpenGLES3AndTheBasePassDepthOnOpenGLES2)
{
    UsePathShaders();
    struct Case
    {
        int path;
        GfxDeviceRenderer kind;
        const char* made;
        const char* notMade;
    };
    const Case cases[] = {{3, kGfxRendererOpenGLES3x, "Deferred Depth", "Deferred BasePassDepth"},
                          {2, kGfxRendererOpenGLES3x, "Deferred Depth", "Deferred BasePassDepth"},
                          {2, kGfxRendererOpenGLES20, "Deferred BasePassDepth", "Deferred Depth"}};
    for (const Case& c : cases)
    {
        // Textures of the previous case would still be found by name and spoil the check on the
        // one that must not be made.
        GetRenderTexturePool().Cleanup();
        Camera& camera = MakeDeferredCamera(c.path);
        CullResults& results = MakeResults();
        AddScene(results);
        drawing.SetKind(c.kind); // after the shaders are made, which need level 30
        RenderFrame(camera, results);
        // Back before the next round, whose shaders are again made under the recording device's
        // usual kind.
        drawing.SetKind(kGfxRendererNull);
        EXPECT_TRUE(RenderTextureNamed(c.made)) << c.path << " " << c.kind;
        EXPECT_FALSE(RenderTextureNamed(c.notMade)) << c.path << " " << c.kind;
    }
}

TEST_F(DeferredLoopTest, TheLeftOversOfDeferredShadingAloneAreDrawnWithoutFog)
{
    if (!Object::GetClassRTTI(ClassID(RenderSettings)))
    {
        RegisterClass_RenderSettings();
        Object::BuildDerivationTable();
    }
    auto& fog = Track(*static_cast<RenderSettings*>(
        Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault)));
    fog.Reset();
    fog.SetFogMode(RenderSettings::kFogExp2);
    fog.SetUseFog(true);
    SetManagerByIndex(ManagerContext::kRenderSettings, &fog);
    UsePathShaders();
    // The deferred object is drawn in the G-buffer with the setting still on, and on path 3 the
    // forward left-over then sees it off. The legacy path leaves the setting alone through both
    // draws of the deferred object and the left-over.
    struct Case
    {
        int path;
        std::vector<std::string> draws;
    } cases[] = {{3, {"DrawFog(deferred fogged)", "DrawFog(forward clear)"}},
                 {2, {"DrawFog(deferred fogged)", "DrawFog(deferred fogged)", "DrawFog(forward fogged)"}}};
    for (const Case& c : cases)
    {
        Camera& camera = MakeDeferredCamera(c.path);
        CullResults& results = MakeResults();
        AddScene(results);
        RenderFrame(camera, results);
        EXPECT_EQ(drawing.LogOf({"DrawFog"}), c.draws) << c.path;
        // The switch is turned off in the shared settings object, so a loop that forgot to turn it
        // back on would change the frames after it.
        EXPECT_TRUE(fog.GetUseFog()) << "restored after path " << c.path;
    }
    // The settings object belongs to the fixture's tracked objects, so the manager must not keep
    // pointing at it once the test ends.
    SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
}

// ---------------------------------------------------------------------------------------
// A legacy-deferred frame on the OpenGL ES device over the recording GL library

class LegacyDeferredGLESTest : public DeferredLoopTest
{
protected:
    /// The device from here on, once the shaders are made on the recording one.
    void StartGLES()
    {
        // Init fills the global capabilities with what it probes, so the ones the loops were set
        // up with are saved first.
        const GraphicsCaps loopCaps = GetGraphicsCaps();
        // Answers for the device's integer queries while it starts; they must be in place before
        // Init.
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
        gles = NewGfxDevice<GfxDeviceGLES>();
        gles->Api().SetProcSource(fake.Source());
        {
            // Swallows what the device logs while starting.
            LogCapture quiet;
            ASSERT_TRUE(gles->Init(kGfxLevelES3));
        }
        // The loop's own capabilities over what the device probed; tiled GPUs invalidate.
        const bool invalidate = GetGraphicsCaps().gles.hasInvalidateFramebuffer;
        // Everything goes back except the invalidation capability, which stays as probed. Without
        // it the device would have no reason to invalidate and the test would pass without testing
        // anything, hence the assertion that follows.
        GetGraphicsCaps() = loopCaps;
        GetGraphicsCaps().gles.hasInvalidateFramebuffer = invalidate;
        ASSERT_TRUE(invalidate);
        SetGfxDevice(gles);
        SetRealGfxDevice(gles);
        // Events go into the GL call list, so that the list shows what each invalidation follows.
        GetRenderingCommandBufferHooks().execute = [](RenderingCommandBuffer& buffer, ShaderPassContext*) {
            FakeGL::Active().Record("Event(" + std::to_string(int(&buffer - s_EventBuffers)) + ")");
        };
    }
    void TearDown() override
    {
        // The render textures made on the device go with the fixture's objects, before it.
        DeferredLoopTest::TearDown();
        // Null when the test failed before StartGLES made the device.
        if (gles)
        {
            // Both globals are emptied before the delete, so neither is left pointing at a
            // destroyed device.
            SetRealGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            ORVEX_DELETE(gles, kMemGfxDevice);
        }
    }

    FakeGL fake;
    TestShellGLES shell{nullptr};
    GfxDeviceGLES* gles = nullptr;
};

TEST_F(LegacyDeferredGLESTest, NoAttachmentIsInvalidatedBeforeTheFinalPassHasReadIt)
{
    UsePathShaders();
    Camera& camera = MakeDeferredCamera(2);
    CullResults& results = MakeResults();
    AddScene(results);
    // RenderFrame is not used because the calls of interest go to the GL list, so its settings are
    // made here by hand: the valid mark and the camera's path 2.
    results.isValid = true;
    results.sceneCullingParameters.renderingPath = 2;
    // A failed assertion inside StartGLES leaves just that function; this wrapper makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(StartGLES());
    // Drops the calls made while the device started, so the list holds the frame alone.
    fake.ClearCalls();
    camera.Render(results, GetSharedPassContext(), nullptr, kRenderFlagSetTarget);
    const std::vector<std::string>& calls = fake.Calls();
    const auto at = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line); };
    ASSERT_NE(at("Event(4)"), calls.end());
    ASSERT_NE(at("Event(9)"), calls.end()) << "the final pass ran";
    // The normals-spec target and the camera's depth and stencil are read by the lights, the
    // light buffer by the final pass, and the depth by the final pass and the left-overs.
    std::vector<std::string> early;
    // rfind at position 0 is a test for a prefix, so the arguments do not matter. The two
    // assertions above make sure that both ends of the range exist.
    for (auto call = at("Event(4)"); call != at("Event(9)"); ++call)
        if (call->rfind("glInvalidateFramebuffer", 0) == 0)
            early.push_back(*call);
    // Compared as a list and not by its size, so a failure prints the offending calls.
    EXPECT_EQ(early, std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// The camera's depth textures ahead of the loops

class CameraDepthTexturesTest : public DeferredLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        DeferredLoopTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(ScriptMapper)))
        {
            RegisterClass_ScriptMapper();
            Object::BuildDerivationTable();
        }
        if (!Object::GetClassRTTI(ClassID(QualitySettings)))
        {
            RegisterClass_QualitySettings();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        // The base comes first: it installs its own execute hook, which is replaced further down.
        DeferredLoopTest::SetUp();
        // The depth-normals shader as the built-in resources give it, supported here.
        mapper = &Track(*static_cast<ScriptMapper*>(
            Object::Produce(ClassID(ScriptMapper), 0, kMemBaseObject, kCreateObjectDefault)));
        Shader& depthNormals = MakeShader("Hidden/Camera-DepthNormalTexture", "Pass { }");
        // The depth-normals shader is found by name through the mapper, so it is entered under its
        // own name.
        mapper->GetShaders().Add(&depthNormals, depthNormals.GetShaderName());
        SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
        quality = &Track(*static_cast<QualitySettings*>(
            Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault)));
        quality->Reset();
        SetManagerByIndex(ManagerContext::kQualitySettings, quality);
        // Each event with the texture then drawn into, and each clear.
        GetRenderingCommandBufferHooks().execute = [](RenderingCommandBuffer& buffer, ShaderPassContext*) {
            // Asked while the event runs, so the entry tells which texture the event would draw
            // into at that moment.
            const RenderTexture* active = RenderTexture::GetActive(0);
            s_Device->Record("Event", std::to_string(int(&buffer - s_EventBuffers)) + " " +
                                          (active ? active->GetName() : "back buffer"));
        };
    }
    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        DeferredLoopTest::TearDown();
    }
    std::vector<std::string> DepthTextureLog(Camera& camera, CullResults& results)
    {
        RenderFrame(camera, results);
        std::vector<std::string> out;
        // The prefixes for 1 and 2 also match events such as 10 or 21, and clears are taken until
        // eight lines are held. The result is therefore meant to be read from its start, where the
        // depth textures come.
        for (const std::string& line : drawing.LogOf({"Event", "Clear"}))
            if (line.rfind("Event(0", 0) == 0 || line.rfind("Event(1", 0) == 0 || line.rfind("Event(2", 0) == 0 ||
                line.rfind("Event(3", 0) == 0 || (line.rfind("Clear(7,", 0) == 0 && out.size() < 8))
                out.push_back(line);
        return out;
    }

    ScriptMapper* mapper = nullptr;
    QualitySettings* quality = nullptr;
};

TEST_F(CameraDepthTexturesTest, ModeThreeDrawsTheDepthThenTheDepthNormalsTextureEachClearedAndBetweenItsEvents)
{
    Camera& camera = MakeDeferredCamera(1);
    // Mode 3 joins 1, the depth texture, with 2, the depth-normals texture.
    camera.SetDepthTextureMode(3);
    CullResults& results = MakeResults();
    AddScene(results);
    const std::vector<std::string> log = DepthTextureLog(camera, results);
    const std::vector<std::string> expected = {"Clear(7,1,1,1,1,1,0)",
                                               "Event(0 Camera DepthTexture)",
                                               "Event(1 Camera DepthTexture)",
                                               "Clear(7,0.5,0.5,1,1,1,0)",
                                               "Event(2 Camera DepthNormalsTexture)",
                                               "Event(3 Camera DepthNormalsTexture)"};
    // Fatal on purpose: the next line steps that far into the log and must not run past its end.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(expected.size())), expected);
}

TEST_F(CameraDepthTexturesTest, ADeferredCameraMakesNoDepthNormalsTextureOfItsOwn)
{
    UsePathShaders();
    Camera& camera = MakeDeferredCamera(2);
    camera.SetDepthTextureMode(2);
    CullResults& results = MakeResults();
    AddScene(results);
    RenderFrame(camera, results);
    EXPECT_FALSE(RenderTextureNamed("Camera DepthNormalsTexture"));
    EXPECT_TRUE(Events(drawing.LogOf({"Event"}), {2, 3}).empty());
}

TEST_F(CameraDepthTexturesTest, ScreenSpaceShadowsAskForDepthUnlessTheReplacementShaderHasNoLitPasses)
{
    // Screen-space shadows need this switch, shadows in the quality settings and the device
    // capability together. With one of them missing, no case would ask for the depth texture.
    settings->SetUseScreenSpaceShadows(true);
    quality->GetCurrentMutable().shadows = 2;
    GetGraphicsCaps().hasShadows = true;
    // The two shaders differ in the "ForwardBase" tag alone, which is what makes a pass count as
    // lit here.
    Shader& lit = MakeShader("Lit", "Pass { Tags { \"LightMode\"=\"ForwardBase\" } }");
    Shader& unlit = MakeShader("Unlit", "Pass { }");
    struct Case
    {
        Shader* replacement;
        bool depth;
    } cases[] = {{nullptr, true}, {&lit, true}, {&unlit, false}};
    for (const Case& c : cases)
    {
        // The first two cases leave a depth texture in the pool, which the third would otherwise
        // find by name.
        GetRenderTexturePool().Cleanup();
        Camera& camera = MakeDeferredCamera(1);
        CullResults& results = MakeResults();
        AddScene(results);
        // One entry in the list is enough for the camera to ask for depth; the index -1 refers to
        // no active light.
        results.shadowedLights.emplace_back().activeLightIndex = -1;
        results.replacement.shader = c.replacement;
        RenderFrame(camera, results);
        EXPECT_EQ(RenderTextureNamed("Camera DepthTexture"), c.depth)
            << (c.replacement ? c.replacement->GetShaderName().c_str() : "no replacement");
    }
}

TEST(CheckCustomRenderPathShader, NothingHappensWithoutAResolvingShader)
{
    // Settings as constructed lead to no shader, and then the check returns without a message and
    // leaves the material slot null. A shader that is found but has too few passes is the case
    // that logs.
    BuiltinShaderSettings settings;
    Orvex::Material* slot = nullptr;
    LogCapture log;
    CheckCustomRenderPathShader(settings, slot, 2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
} // namespace renderlooptest
