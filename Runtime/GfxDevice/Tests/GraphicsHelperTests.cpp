/*
 * Checks the helpers that clear with a quad, draw a textured quad, gather shader values per stage
 * and bind render targets. A recording device stands in for the GPU and keeps the calls, draws and
 * target setups, which the tests then read back. The clear tests use a real Shader object whose
 * parsed passes are swapped for ones that note their index. The fixture registers the device
 * before building the shader and destroys them in the opposite order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Stands in for a parsed pass: it notes the index it was applied with and returns its own channel
// bindings, which the draw is then expected to use. Each call also checks that the clear passes no
// state key and no extra properties.
class TestPass : public Lumeric::Pass
{
public:
    const ShaderChannelBindings* ApplyPass(uint32_t stateKey, const ShaderPropertySheet* extra,
                                           ShaderPassContext&, Shader*, int passIndex) override
    {
        applied.push_back(passIndex);
        EXPECT_EQ(stateKey, 0u);
        EXPECT_EQ(extra, nullptr);
        return &channels;
    }
    std::vector<int> applied;
    ShaderChannelBindings channels;
};

/// A shader made through the class registry from a source of `passCount` passes, whose passes
/// are then replaced by recording ones (the shader owns them).
class TestClearShader
{
public:
    explicit TestClearShader(int passCount)
    {
        // The class registry outlives a single test, so the class is registered just once. The
        // derivation table is rebuilt after that, before the first Shader is produced.
        if (!Object::GetClassRTTI(ClassID(Shader)))
        {
            RegisterClass_Shader();
            Object::BuildDerivationTable();
        }
        shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        std::string source = "Shader \"Clear\" { SubShader {\n";
        // Each pass has a minimal vertex and fragment program, enough for the parser to create the
        // passes that are replaced below.
        for (int i = 0; i < passCount; ++i)
            source += "Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } }\n";
        source += "} }";
        EXPECT_TRUE(shader->SetScript(source.c_str()));
        Lumeric::SubShader& sub = *shader->GetParsedShader()->subShaders[0];
        // Iterates by reference to the pointer, so that the assignment below changes the
        // sub-shader's own list.
        for (Lumeric::Pass*& pass : sub.passes)
        {
            // The parsed pass is let go before its pointer is overwritten, or it would leak.
            pass->Release();
            TestPass* test = ORVEX_NEW(TestPass, kMemShader)();
            // Gives the pass a channel, so that the source mask compared in the quad test comes
            // from a real binding.
            test->channels.Bind(kShaderChannelVertex, 0);
            pass = test;
            // These pointers do not own the passes and are valid only as long as the shader lives.
            passes.push_back(test);
        }
    }
    ~TestClearShader() { DeleteObject(shader); }
    // The destructor deletes the shader, so a copy would delete it twice.
    TestClearShader(const TestClearShader&) = delete;
    TestClearShader& operator=(const TestClearShader&) = delete;

    Shader* shader = nullptr;
    std::vector<TestPass*> passes;
};

class GraphicsHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Off by default here, so a clear of a partial viewport has to take the quad path.
        m_Caps->clearHonoursViewport = false;
        m_Device = new DrawRecordingDevice();
        SetGfxDevice(m_Device);
        m_Shader = std::make_unique<TestClearShader>(8);
    }
    void TearDown() override
    {
        // The shader goes first, while the device is still registered, because sub-programs have
        // the device destroy their programs.
        m_Shader.reset();
        SetGfxDevice(nullptr);
        delete m_Device;
    }
    void SetViewport(int width, int height)
    {
        RectInt r;
        r.width = width;
        r.height = height;
        m_Device->SetViewport(r);
    }

    ScopedTestCaps m_Caps;
    DrawRecordingDevice* m_Device = nullptr;
    std::unique_ptr<TestClearShader> m_Shader;
    ShaderPassContext m_Context;
};
} // namespace

TEST_F(GraphicsHelperTest, FullViewportsClearThroughTheDevicePartialOnesWithTheQuad)
{
    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    SetViewport(64, 64); // the null device's back buffer
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0, m_Context);
    // The 7 is the full set of clear flags as the device received it.
    EXPECT_EQ(m_Device->calls, (std::vector<std::string>{"Clear 7"}));
    EXPECT_TRUE(m_Device->draws.empty());

    // A partial viewport goes to the quad; without the built-in clear shader it draws nothing.
    SetViewport(32, 64);
    GraphicsHelper::Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0, m_Context);
    // Still one call, the one from the full clear: the device's own clear was not used for the
    // partial viewport.
    EXPECT_EQ(m_Device->calls.size(), 1u);
    EXPECT_TRUE(m_Device->draws.empty());
    GraphicsHelper::ClearWithQuad(m_Shader->shader, kGfxClearColor | kGfxClearDepth, color, m_Context);
    ASSERT_EQ(m_Device->draws.size(), 1u);
    // The flags serve as the pass index: colour is 1 and depth is 2, so both together pick pass 3.
    EXPECT_EQ(m_Shader->passes[3]->applied, std::vector<int>{3});

    // A device whose clear touches only the viewport clears partial viewports itself.
    m_Caps->clearHonoursViewport = true;
    GraphicsHelper::Clear(kGfxClearDepth, color, 1.0f, 0, m_Context);
    EXPECT_EQ(m_Device->calls.back(), "Clear 2");
    // Still the one draw from the quad above, so this clear went to the device alone.
    EXPECT_EQ(m_Device->draws.size(), 1u);
}

TEST_F(GraphicsHelperTest, TheClearQuadLiesOnTheFarPlaneAndLeavesTheDeviceAsItWas)
{
    Matrix4x4f projection, view, world;
    // Each matrix gets its own marked element, so restoring one into the place of another would
    // fail the comparisons at the end.
    projection.m_Data[0] = 3.0f;
    view.m_Data[12] = 4.0f;
    world.m_Data[13] = 5.0f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    // Wireframe is on beforehand because the quad must leave it on, whatever it does while
    // drawing.
    m_Device->SetWireframe(true);

    GraphicsHelper::ClearWithQuad(m_Shader->shader, 0, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), m_Context);
    EXPECT_EQ(m_Shader->passes[0]->applied, std::vector<int>{0}); // flags 0 still use pass 0
    ASSERT_EQ(m_Device->draws.size(), 1u);
    const auto& draw = m_Device->draws[0];
    EXPECT_EQ(draw.range.indexCount, 6u);
    EXPECT_EQ(draw.bindings.sourceMask, m_Shader->passes[0]->channels.sourceMask);
    // The corners run from the origin up the left side, across the top and down the right. Four
    // vertices and six indices make two triangles.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (size_t i = 0; i < 4; ++i)
    {
        // Byte offsets within a vertex: x, y and z at 0, 4 and 8, and the colour from 24, which
        // puts green at 28.
        EXPECT_EQ(draw.At<float>(i, 0), corners[i][0]);
        EXPECT_EQ(draw.At<float>(i, 4), corners[i][1]);
        EXPECT_EQ(draw.At<float>(i, 8), -100.0f);
        EXPECT_EQ(draw.At<float>(i, 28), 0.5f); // colour g
    }

    Matrix4x4f p, v, w;
    m_Device->GetProjectionMatrix(p);
    m_Device->GetViewMatrix(v);
    m_Device->GetWorldMatrix(w);
    EXPECT_EQ(std::memcmp(&p, &projection, sizeof(p)), 0);
    EXPECT_EQ(std::memcmp(&v, &view, sizeof(v)), 0);
    EXPECT_EQ(std::memcmp(&w, &world, sizeof(w)), 0);
    EXPECT_TRUE(m_Device->GetWireframe());
}

TEST_F(GraphicsHelperTest, AClearShaderWithoutEightPassesOrNoneAtAllDoesNothing)
{
    // With all flags set the index would be 7, one past the last of seven passes. The shader is
    // refused as a whole, so no pass is applied.
    TestClearShader seven(7);
    GraphicsHelper::ClearWithQuad(seven.shader, kGfxClearAll, ColorRGBAf(), m_Context);
    GraphicsHelper::ClearWithQuad(nullptr, kGfxClearAll, ColorRGBAf(), m_Context);
    for (const TestPass* pass : seven.passes)
        EXPECT_TRUE(pass->applied.empty());
    EXPECT_TRUE(m_Device->draws.empty());
}

TEST_F(GraphicsHelperTest, DrawQuadPutsTheTextureExtentsOnTheCorners)
{
    for (bool flip : {false, true})
    {
        m_Device->draws.clear();
        GraphicsHelper::DrawQuad(*m_Device, nullptr, flip, 0.75f, 0.5f);
        ASSERT_EQ(m_Device->draws.size(), 1u);
        const auto& draw = m_Device->draws[0];
        // Flipping swaps the vertical coordinate of the top and bottom corners; the horizontal one
        // stays as it is.
        const float top = flip ? 0.0f : 0.5f, bottom = flip ? 0.5f : 0.0f;
        // The columns are x, y, u and v. The extents 0.75 and 0.5 take the place of 1 at the far
        // edges, so only that part of the texture is shown.
        const float expected[4][4] = {{0, 0, 0, bottom}, {0, 1, 0, top}, {1, 1, 0.75f, top}, {1, 0, 0.75f, bottom}};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(draw.At<float>(i, 0), expected[i][0]);
            EXPECT_EQ(draw.At<float>(i, 4), expected[i][1]);
            EXPECT_EQ(draw.At<float>(i, 8), 0.1f);
            EXPECT_EQ(draw.At<float>(i, 40), expected[i][2]);
            EXPECT_EQ(draw.At<float>(i, 44), expected[i][3]) << flip << i;
            // Texture coordinates start at 40 and take 12 bytes per unit, so unit 3 starts at 76
            // and its v is at 80.
            EXPECT_EQ(draw.At<float>(i, 80), expected[i][3]); // every unit
        }
    }
}

TEST_F(GraphicsHelperTest, SetShadersPreparesEachStageAndPointsIntoTheFinalBuffer)
{
    Lumeric::SubProgram vertex, fragment;
    vertex.GetParams().AddVectorParam(0, 0, 4, "_HelperVertexValue", -1, nullptr);
    fragment.GetParams().AddVectorParam(0, 0, 4, "_HelperFragmentValue", -1, nullptr);
    // Indexed by shader type, with the vertex stage at 1 and the fragment stage at 2. The empty
    // stages must come back as null entries.
    Lumeric::SubProgram* const stages[kShaderTypeCount] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    ShaderPropertySheet material;
    // One value comes from the material and the other from the pass context, so both sources are
    // covered.
    material.SetVector(GetPropertyIdByName("_HelperVertexValue"), Vector4f(1, 2, 3, 4), 0);
    m_Context.properties.SetVector(GetPropertyIdByName("_HelperFragmentValue"), Vector4f(5, 6, 7, 8), 0);

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* params[kShaderTypeCount];
    const uint8_t* values[kShaderTypeCount];
    GraphicsHelper::SetShaders(buffer, programs, params, values, stages, material, m_Context);

    EXPECT_EQ(params[0], nullptr);
    EXPECT_EQ(values[3], nullptr);
    EXPECT_EQ(params[1], &vertex.GetParams());
    // The parameters were not made ready by the test, so SetShaders has to do it before it fills
    // the buffer.
    EXPECT_TRUE(vertex.GetParams().IsReady());
    ASSERT_NE(values[2], nullptr);
    // The buffer may move while it grows for a later stage. Pointers taken too early would then
    // fall outside these bounds.
    EXPECT_GE(values[1], buffer.data());
    EXPECT_LT(values[2], buffer.data() + buffer.size());
    float first[2];
    // The vector starts four bytes into each stage's block. Copying the bytes out avoids relying
    // on their alignment.
    std::memcpy(&first[0], values[1] + 4, 4);
    std::memcpy(&first[1], values[2] + 4, 4);
    EXPECT_EQ(first[0], 1.0f);
    EXPECT_EQ(first[1], 5.0f); // from the pass context's global properties
}

TEST_F(GraphicsHelperTest, ApplyRenderTargetsPassesLoadAndStoreActionsOnce)
{
    RenderSurfaceBase color = {}, depth = {};
    color.loadAction = 2;
    color.storeAction = 1;
    depth.loadAction = 1;
    depth.storeAction = 2;
    RenderSurfaceBase* colors[1] = {&color};
    // The two calls are the same on purpose. The surfaces keep the actions, and the first call
    // uses them up, so the second setup gets zeros while the targets themselves stay bound.
    ApplyRenderTargets(*m_Device, 1, colors, &depth, 3, 4, 9);
    ApplyRenderTargets(*m_Device, 1, colors, &depth, 3, 4, 9);
    ASSERT_EQ(m_Device->targetSetups.size(), 2u);
    const GfxRenderTargetSetup& a = m_Device->targetSetups[0];
    EXPECT_EQ(a.color[0], &color);
    // Slots past the colour count are null.
    EXPECT_EQ(a.color[1], nullptr);
    EXPECT_EQ(a.colorCount, 1);
    EXPECT_EQ(a.colorLoadAction[0], 2);
    EXPECT_EQ(a.colorStoreAction[0], 1);
    EXPECT_EQ(a.depthLoadAction, 1);
    EXPECT_EQ(a.depthStoreAction, 2);
    EXPECT_EQ(a.mipLevel, 3);
    EXPECT_EQ(a.cubemapFace, 4);
    EXPECT_EQ(a.flags, 9u);
    const GfxRenderTargetSetup& b = m_Device->targetSetups[1];
    EXPECT_EQ(b.colorLoadAction[0], 0);
    EXPECT_EQ(b.colorStoreAction[0], 0);
    EXPECT_EQ(b.depthLoadAction, 0);
    EXPECT_EQ(b.depth, &depth);
}

TEST_F(GraphicsHelperTest, SubProgramsHaveTheDeviceDestroyTheirProgram)
{
    struct Program : GpuProgram
    {
        void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
    };
    {
        Lumeric::SubProgram sub;
        sub.SetGpuProgram(ORVEX_NEW(Program, kMemGfxDevice)());
        // A sub-program without a program must not call the device, which is why exactly one call
        // is expected after the scope ends.
        Lumeric::SubProgram without;
    }
    EXPECT_EQ(m_Device->calls, (std::vector<std::string>{"DestroyGpuProgram"}));
}
