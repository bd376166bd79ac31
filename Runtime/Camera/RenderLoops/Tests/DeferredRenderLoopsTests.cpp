// The deferred loops on the recording device: the stencil tables and states the lights read,
// the batching key, the path-shader check, and whole camera frames on both deferred paths
// with their command-buffer events, left-overs and light buffers.
#include "Runtime/Camera/RenderLoops/Tests/RenderTextureLoopTest.h"

#include <algorithm>

#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderEventCommandBuffers.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoops.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/Objects/ManagerContext.h"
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
    EXPECT_EQ(GetLightLayerStencilBits(~((1u << 5) | (1u << 30) | (1u << 7)), table), 4u)
        << "only excluded layers with a bit count";
    EXPECT_EQ(GetLightLayerStencilBits(0u, table), 15u);

    BuildLightLayerStencilTable(nullptr, 0, table);
    EXPECT_EQ(table.GetMask(), 0) << "no lights exclude nothing";
    EXPECT_EQ(table.GetExcludedCount(), 0);
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(table.GetLayerBit(layer), -1);
}

TEST(DeferredLightStencil, TheLightingDrawTestsItsBakeStateAndClearsAVolumeMark)
{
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
    b = a;
    b.subShaderWord = RenderObjectData::kOddNegativeScaleBit;
    EXPECT_NE(a, b);
}

// ---------------------------------------------------------------------------------------
// Whole frames

RenderingCommandBuffer s_EventBuffers[Camera::kCameraEventCount];
RecordingGfxDevice* s_Device = nullptr;

class DrawingRenderer : public FakeRenderer
{
public:
    using FakeRenderer::FakeRenderer;
    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        FakeRenderer::Render(subsetIndex, channels);
        s_Device->Record("Draw", name);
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
        buffers.execute = [](RenderingCommandBuffer& buffer, ShaderPassContext*) {
            s_Device->Record("Event", std::to_string(int(&buffer - s_EventBuffers)));
        };
        buffers.releaseAndDelete = [](RenderingCommandBuffer&) {};
        settings = &Track(*static_cast<GraphicsSettings*>(
            Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerByIndex(ManagerContext::kGraphicsSettings, settings);
        ForgetDeferredLoopMaterials();
    }
    void TearDown() override
    {
        ForgetDeferredLoopMaterials();
        SetManagerByIndex(ManagerContext::kGraphicsSettings, nullptr);
        s_Device = nullptr;
        RenderTextureLoopTest::TearDown();
        GetRenderingCommandBufferHooks() = RenderingCommandBufferHooks();
    }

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
        results.isValid = true;
        results.sceneCullingParameters.renderingPath = camera.GetRenderingPath();
        drawing.log.clear();
        camera.Render(results, GetSharedPassContext(), nullptr, kRenderFlagSetTarget);
        return drawing.LogOf({"Event", "Draw"});
    }
    static std::vector<std::string> Events(const std::vector<std::string>& log, std::initializer_list<int> among)
    {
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
        Object::FindObjectsOfType(ClassID(RenderTexture), textures, true);
        return std::any_of(textures.begin(), textures.end(),
                           [&](Object* t) { return std::string(t->GetName()) == name; });
    }

    KindDevice drawing;
    GraphicsSettings* settings = nullptr;
    DrawingRenderer deferredCube{"deferred"};
    DrawingRenderer forwardCube{"forward"};
};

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
    UsePathShaders(2, 1);
    Camera& camera = MakeDeferredCamera(3);
    camera.SetHDR(true);
    CullResults& results = MakeResults();
    AddScene(results);
    Log().clear();
    const std::vector<std::string> log = RenderFrame(camera, results);
    if (!camera.GetHDRActive())
        GTEST_SKIP() << "the device takes no HDR target here";
    const auto eight = std::find(log.begin(), log.end(), "Event(8)");
    ASSERT_NE(eight, log.end());
    ASSERT_NE(eight + 1, log.end());
    EXPECT_EQ(*(eight + 1), "Event(9)");
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Apply(Hidden/DeferredShading:1)"), 0) << "no final pass";
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Apply(Hidden/DeferredReflections:0)"), 1);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Apply(Hidden/DeferredReflections:1)"), 0) << "no composite";
}

TEST_F(DeferredLoopTest, AMissingDeferredShaderDrawsNothingAndLogsTheCheckEveryFrame)
{
    UsePathShaders(1);
    Camera& camera = MakeDeferredCamera(3);
    CullResults& results = MakeResults();
    AddScene(results);
    LogCapture log;
    const std::vector<std::string> first = RenderFrame(camera, results);
    RenderFrame(camera, results);
    EXPECT_EQ(std::count_if(log.Get().begin(), log.Get().end(),
                            [](const std::string& m) {
                                return m.find("This custom render path shader needs to have at least 2 passes.") !=
                                       std::string::npos;
                            }),
              2);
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
    EXPECT_EQ(Events(log, {4, 5, 6, 7, 8, 9, 21, 22}),
              (std::vector<std::string>{"Event(4)", "Event(5)", "Event(6)", "Event(7)", "Event(8)", "Event(9)"}));
    // Drawn twice, normals-spec pass and final pass; the forward-only object once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Draw(deferred)"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Draw(forward)"), 1);
    EXPECT_TRUE(RenderTextureNamed("Deferred NormalsSpec"));
    EXPECT_TRUE(RenderTextureNamed("Fake Light Buffer"));
    EXPECT_FALSE(RenderTextureNamed("Light Buffer"));
    const std::vector<std::string> clears = drawing.LogOf({"Clear"});
    EXPECT_NE(std::find(clears.begin(), clears.end(), "Clear(1,1,1,1,1,1,0)"), clears.end())
        << "the fake buffer is cleared white without HDR";
}

TEST_F(DeferredLoopTest, WithClearFlagsNothingOnlyTheGBufferColoursAreCleared)
{
    UsePathShaders();
    Camera& camera = MakeDeferredCamera(3);
    camera.SetClearFlags(4);
    CullResults& results = MakeResults();
    AddScene(results);
    RenderFrame(camera, results);
    const std::vector<std::string> clears = drawing.LogOf({"Clear"});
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
        GetRenderTexturePool().Cleanup();
        Camera& camera = MakeDeferredCamera(c.path);
        CullResults& results = MakeResults();
        AddScene(results);
        drawing.SetKind(c.kind); // after the shaders are made, which need level 30
        RenderFrame(camera, results);
        drawing.SetKind(kGfxRendererNull);
        EXPECT_TRUE(RenderTextureNamed(c.made)) << c.path << " " << c.kind;
        EXPECT_FALSE(RenderTextureNamed(c.notMade)) << c.path << " " << c.kind;
    }
}

TEST(CheckCustomRenderPathShader, NothingHappensWithoutAResolvingShader)
{
    BuiltinShaderSettings settings;
    Orvex::Material* slot = nullptr;
    LogCapture log;
    CheckCustomRenderPathShader(settings, slot, 2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
} // namespace renderlooptest
