// GUI texture drawing and flare drawing over a device whose dynamic buffer keeps what was
// written and records every draw: pixel snapping, the quad and the nine-slice grid, the
// padded-texture scale, every pass of the material; flare elements grouped into jobs of 64,
// fog, and one draw per run of equal texture.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderableTestSupport.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Testing/LogCapture.h"

// The flare asset is not in the engine's class set: this program provides it.
ORVEX_IMPLEMENT_OBJECT_CLASS(Flare, NamedObject)

namespace renderlooptest
{
namespace
{
// Overlays the raw bytes the drawing code writes: 12 for the position, 4 for the colour and 8 for
// the texture coordinates, which gives the stride of 24 the tests expect. Field order and sizes
// must stay in step with that writer.
struct GUIVertex
{
    Vector3f p;
    ColorRGBA32 c;
    float u, v;
};

/// Keeps the last chunk's bytes and one record; records each drawn range.
class CapturingVBO : public DynamicVBO
{
public:
    // Each call replaces the previous contents with zeros, so a test reads only the latest chunk.
    // The returned pointer lasts until the next call.
    void* AllocateVertices(uint32_t bytes, const DynamicVBOChunkHandle&) override
    {
        if (fail)
            return nullptr;
        vertices.assign(bytes, 0);
        return vertices.data();
    }
    void* AllocateIndices(uint32_t bytes, const DynamicVBOChunkHandle&) override
    {
        // Indices are 16 bits wide, so the byte count is halved to get the element count.
        indices.assign(bytes / 2, 0);
        return indices.data();
    }
    DynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunkHandle&, bool) override { return &record; }
    // Nothing is rendered. One entry goes into each of the three lists per call, so the same
    // position in `draws`, `masks` and `strides` describes the same draw. The lists keep growing
    // for the whole test.
    void DrawChunkRanges(const DynamicVBOChunkHandle&, const ShaderChannelBindings&, uint32_t channelMask,
                         VertexDeclaration*, const DrawBuffersRange& range, uint32_t stride) override
    {
        draws.push_back(range);
        masks.push_back(channelMask);
        strides.push_back(stride);
    }
    void FinishChunkWrites(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

    // Does no range check: `i` must lie inside the last chunk, and the reference dies with the
    // next AllocateVertices.
    const GUIVertex& Vertex(int i) const { return reinterpret_cast<const GUIVertex*>(vertices.data())[i]; }

    bool fail = false;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    DynamicVBOChunkRecord record;
    std::vector<DrawBuffersRange> draws;
    std::vector<uint32_t> masks, strides;
};

class CapturingDevice : public GfxDeviceNull
{
public:
    // The buffers are released here because, once the base destructor runs, overrides of this
    // class no longer take part in virtual calls.
    ~CapturingDevice() override { DestroyImmediateAndScratchBuffers(); }
    DynamicVBO* CreateDynamicVBO() override { return ORVEX_NEW(CapturingVBO, kMemGfxDevice)(); }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        // Recorded before forwarding, so `views` lists the matrices in the order they were set,
        // including the one that puts the old view back.
        views.push_back(matrix);
        GfxDeviceNull::SetViewMatrix(matrix);
    }
    // The cast relies on CreateDynamicVBO above being what supplies the device's dynamic buffer.
    CapturingVBO& VBO() { return static_cast<CapturingVBO&>(GetDynamicVBO()); }
    std::vector<Matrix4x4f> views;
};

class GUITextureTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        SetGfxDevice(&m_Capture);
        // The capabilities are global, so the whole structure is saved before one field changes,
        // and TearDown puts it back for later tests.
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().npotSupport = 2;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_Caps;
        RenderLoopTest::TearDown();
    }
    Texture2D& MakeTexture(int width, int height)
    {
        auto& texture =
            Track(*static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault)));
        // A failed initialisation is reported, but the test goes on with the returned texture,
        // since EXPECT does not stop it.
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1));
        return texture;
    }
    /// A material of `passes` recording passes with a "_MainTex" property.
    Material& MakeGUIMaterial(int passes)
    {
        // Two passes, for example, give "Pass { } Pass { } ", which the log later shows as
        // Test/GUI:0 and Test/GUI:1.
        std::string body;
        for (int i = 0; i < passes; ++i)
            body += "Pass { } ";
        return MakeMaterialWith(MakeShader("Test/GUI", body, "_MainTex (\"Texture\", 2D) = \"white\" {}"));
    }

    CapturingDevice m_Capture;
    GraphicsCaps m_Caps;
};

TEST_F(GUITextureTest, EdgesSnapToWholePixelsAndTheQuadTakesTheSourceRectangle)
{
    Texture2D& texture = MakeTexture(16, 16);
    Material& material = MakeGUIMaterial(1);
    // Each edge is rounded on its own by adding a half and flooring, so the width of 20.2 becomes
    // 31 - 10 = 21 pixels while the height stays 4 - (-1) = 5.
    DrawGUITexture(Rectf(10.4f, -0.6f, 20.2f, 5.0f), &texture, Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0, 0, 0,
                   ColorRGBA32(1, 2, 3, 4), &material);
    CapturingVBO& vbo = m_Capture.VBO();
    ASSERT_EQ(vbo.draws.size(), 1u);
    EXPECT_EQ(vbo.draws[0].indexCount, 6u);
    EXPECT_EQ(vbo.strides[0], 24u);
    EXPECT_EQ(vbo.masks[0], 13u);
    // Vertices run left to right, starting with the row of larger y, and the two triangles share
    // the edge between 1 and 2.
    EXPECT_EQ(std::vector<uint16_t>(vbo.indices.begin(), vbo.indices.begin() + 6),
              (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    // Left floor(10.9) = 10, right floor(31.1) = 31; top floor(-0.1) = -1, bottom floor(4.9) = 4.
    const float expected[4][4] = {{10, 4, 0.25f, 0.5f}, {31, 4, 0.75f, 0.5f}, {10, -1, 0.25f, 0.75f}, {31, -1, 0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        const GUIVertex& v = vbo.Vertex(i);
        // Exact comparison works because snapped positions are whole numbers and these texture
        // coordinates are exact binary fractions.
        EXPECT_EQ(v.p, Vector3f(expected[i][0], expected[i][1], 0)) << i;
        EXPECT_EQ(v.u, expected[i][2]) << i;
        EXPECT_EQ(v.v, expected[i][3]) << i;
        EXPECT_EQ(v.c.a, 4);
    }
    EXPECT_EQ(material.GetTexture(FastPropertyName("_MainTex").index), &texture);
}

TEST_F(GUITextureTest, BordersMakeANineSliceGridThatFoldsWhenTheyPassHalfTheRectangle)
{
    Texture2D& texture = MakeTexture(20, 10);
    Material& material = MakeGUIMaterial(1);
    // The borders are left 2, right 4, top 1 and bottom 3. The inner columns land at 2 and 20 - 4
    // = 16, the inner rows at 10 - 3 = 7 and 1.
    DrawGUITextureWithBorders(Rectf(0, 0, 20, 10), &texture, 2, 4, 1, 3, ColorRGBA32(255, 255, 255, 255), &material);
    CapturingVBO& vbo = m_Capture.VBO();
    ASSERT_EQ(vbo.draws.size(), 1u);
    // Sixteen shared vertices form nine cells of six indices each: 9 * 6 = 54.
    EXPECT_EQ(vbo.draws[0].indexCount, 54u);
    // Cells are stored row by row, so the centre is cell 4 and starts at index 4 * 6 = 24. Its
    // corners are 4 * row + column for rows and columns 1 and 2.
    EXPECT_EQ(std::vector<uint16_t>(vbo.indices.begin() + 24, vbo.indices.begin() + 30),
              (std::vector<uint16_t>{5, 9, 6, 6, 9, 10})) << "the centre cell";
    // Borders are divided by the texture size, not the rectangle: 2 / 20 = 0.1 and 16 / 20 = 0.8
    // across, 3 / 10 = 0.3 and 9 / 10 = 0.9 upwards. Here v grows as y shrinks.
    const float xs[4] = {0, 2, 16, 20}, us[4] = {0, 0.1f, 0.8f, 1};
    const float ys[4] = {10, 7, 1, 0}, vs[4] = {0, 0.3f, 0.9f, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUIVertex& v = vbo.Vertex(4 * row + column);
            EXPECT_EQ(v.p.x, xs[column]) << row << "," << column;
            EXPECT_EQ(v.p.y, ys[row]) << row << "," << column;
            EXPECT_FLOAT_EQ(v.u, us[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(v.v, vs[row]) << row << "," << column;
        }

    // Left and right borders of 15 on a 20-wide rectangle: the inner columns cross.
    DrawGUITextureWithBorders(Rectf(0, 0, 20, 10), &texture, 15, 15, 0, 1, ColorRGBA32(), &material);
    // The buffer now holds the second draw. Its right inner column is 20 - 15 = 5, left of the
    // other one at 15.
    EXPECT_EQ(vbo.Vertex(1).p.x, 15.0f);
    EXPECT_EQ(vbo.Vertex(2).p.x, 5.0f) << "nothing clamps the borders";
}

TEST_F(GUITextureTest, EveryPassDrawsTheChunkAndNothingIsDrawnWithoutATextureOrAChunk)
{
    Texture2D& texture = MakeTexture(8, 8);
    Material& twoPasses = MakeGUIMaterial(2);
    DrawGUITextureSimple(Rectf(0, 0, 8, 8), &texture, ColorRGBA32(), &twoPasses);
    CapturingVBO& vbo = m_Capture.VBO();
    EXPECT_EQ(vbo.draws.size(), 2u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Test/GUI:0)", "Apply(Test/GUI:1)"}));

    LogCapture log;
    DrawGUITextureSimple(Rectf(0, 0, 8, 8), nullptr, ColorRGBA32(), &twoPasses);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    // The null texture has already logged something, so the failed allocation is judged by whether
    // this count moves.
    const size_t logged = log.Count();
    // The buffer already exists, so the switch affects only the next allocation. The draw count of
    // 2 afterwards covers both rejected calls.
    vbo.fail = true;
    DrawGUITextureSimple(Rectf(0, 0, 8, 8), &texture, ColorRGBA32(), &twoPasses);
    EXPECT_EQ(vbo.draws.size(), 2u);
    EXPECT_EQ(log.Count(), logged) << "no chunk is silent";
}

TEST_F(GUITextureTest, ATextureStoredPaddedGetsItsShareOfTheDeviceTextureAsScale)
{
    // Set before the texture is made, replacing the fixture's value, so that creation and the
    // scale computation see the same capability.
    GetGraphicsCaps().npotSupport = 0;
    Texture2D& padded = MakeTexture(100, 60);
    ASSERT_EQ(padded.GetGLWidth(), 128);
    // The stored size is the next power of two, so 100 / 128 = 0.78125 and 60 / 64 = 0.9375.
    const Vector2f scale = GUITextureScale(padded);
    EXPECT_FLOAT_EQ(scale.x, 0.78125f);
    EXPECT_FLOAT_EQ(scale.y, 0.9375f);
    EXPECT_EQ(GUITextureScale(MakeTexture(64, 32)), Vector2f(1, 1)) << "powers of two";
    padded.SetLightmapFormat(6);
    EXPECT_EQ(GUITextureScale(padded), Vector2f(1, 1)) << "usage mode 6 is never padded";
    // The mode goes back to 0 before drawing, as mode 6 would make the material's scale 1 and hide
    // the padding.
    padded.SetLightmapFormat(0);

    Material& material = MakeGUIMaterial(1);
    DrawGUITextureSimple(Rectf(0, 0, 8, 8), &padded, ColorRGBA32(), &material);
    const Vector4f st = material.GetTextureScaleAndOffset(FastPropertyName("_MainTex").index);
    EXPECT_FLOAT_EQ(st.x, 0.78125f);
    EXPECT_FLOAT_EQ(st.y, 0.9375f);
    EXPECT_EQ(st.z, 0.0f);
}

// ---- flares ----

class FlareDrawTest : public GUITextureTest
{
protected:
    // Elements start as copies of a default element and then get size 1. The flare refers to the
    // caller's texture, and flares sharing one can fall into the same draw.
    Flare& MakeFlare(Texture2D& texture, int elements, bool useFog = false)
    {
        auto& flare = Track(*static_cast<Flare*>(Object::Produce(Flare::kClassIDStatic, 0, kMemBaseObject,
                                                                  kCreateObjectDefault)));
        flare.m_FlareTexture = &texture;
        flare.m_UseFog = useFog;
        flare.m_TextureLayout = 2;
        flare.m_Elements.resize_initialized(size_t(elements), FlareElement());
        for (FlareElement& element : flare.m_Elements)
            element.size = 1;
        return flare;
    }
    int AddFlare(FlareManager& manager, Flare& flare, const Vector3f& position)
    {
        // A slot is reserved first and filled second. The returned number also indexes the
        // brightness array passed to GroupElements.
        const int slot = manager.AddFlare();
        manager.UpdateFlare(slot, PPtr<Flare>(&flare), position, false, ColorRGBAf(1, 1, 1, 1), 1, 6, 1, 3);
        return slot;
    }
    // This hides the base class's static function of the same name, so that one is called
    // explicitly. Registration is skipped if the class is already known, and the derivation table
    // is rebuilt after it, before any flare is produced.
    static void SetUpTestSuite()
    {
        GUITextureTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(Flare::kClassIDStatic))
        {
            RegisterClass_Flare();
            Object::BuildDerivationTable();
        }
    }
};
TEST_F(FlareDrawTest, ElementsGoIntoJobsOfSixtyFourAndAnOversizedFlareDrawsItsFirstSixtyFourOnce)
{
    Texture2D& texture = MakeTexture(8, 8);
    FlareManager manager;
    Flare& big = MakeFlare(texture, 70);
    Flare& small = MakeFlare(texture, 10);
    // The order decides the grouping: 10 + 64 exceeds 64, so the big flare opens a second job, and
    // another 10 after its 64 opens a third.
    AddFlare(manager, small, Vector3f(0, 0, -5));
    AddFlare(manager, big, Vector3f(0, 0, -5));
    AddFlare(manager, small, Vector3f(0, 0, -5));
    const int dark = AddFlare(manager, small, Vector3f(0, 0, -5));
    const dynamic_array<float> brightness(4, 1.0f, kMemDefault);
    dynamic_array<float> lit = brightness;
    lit[size_t(dark)] = 0;
    // Four jobs are enough for four flares, because a flare is cut at 64 elements and so never
    // needs more than one job.
    std::vector<FlareGeometryJobData> jobs(4);
    const FlareEntry* drawn[4] = {};
    int drawnCount = 0;
    LogCapture log;
    int count = manager.GroupElements(lit, Matrix4x4f(), 0.6f, nullptr, false, jobs.data(), drawn, drawnCount);
    ASSERT_EQ(count, 3) << "10 | 64 | 10";
    EXPECT_EQ(jobs[0].count, 10);
    EXPECT_EQ(jobs[1].count, 64);
    EXPECT_EQ(jobs[2].count, 10);
    EXPECT_EQ(drawnCount, 3) << "the flare at brightness 0 is skipped";
    // Jobs point into the asset's own element array, so it must not be resized while they are in
    // use. Index 63 is the last one kept; 64 to 69 are dropped.
    EXPECT_EQ(jobs[1].items[63].element, &big.m_Elements[63]);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("more than 64 elements"));
    count = manager.GroupElements(lit, Matrix4x4f(), 0.6f, nullptr, false, jobs.data(), drawn, drawnCount);
    EXPECT_EQ(log.Count(), 1u) << "one warning per flare asset";
    (void)brightness;
}

TEST_F(FlareDrawTest, AFoggedFlareIsDimmedByTheFogAtItsViewDepth)
{
    if (!Object::GetClassRTTI(ClassID(RenderSettings)))
    {
        RegisterClass_RenderSettings();
        Object::BuildDerivationTable();
    }
    auto& settings = Track(*static_cast<RenderSettings*>(
        Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault)));
    // Reset comes first because it would overwrite the two settings below. The fog mode is left as
    // Reset sets it, and the expected value depends on it.
    settings.Reset();
    settings.SetUseFog(true);
    settings.SetFogDensity(0.05f);
    Texture2D& texture = MakeTexture(8, 8);
    FlareManager manager;
    AddFlare(manager, MakeFlare(texture, 1, true), Vector3f(0, 0, -10));
    AddFlare(manager, MakeFlare(texture, 1, false), Vector3f(0, 0, -10));
    const dynamic_array<float> brightness(2, 0.5f, kMemDefault);
    std::vector<FlareGeometryJobData> jobs(2);
    const FlareEntry* drawn[2] = {};
    int drawnCount = 0;
    ASSERT_EQ(manager.GroupElements(brightness, Matrix4x4f(), 0.6f, &settings, false, jobs.data(), drawn, drawnCount), 1);
    // Depth 10 times density 0.05 is 0.5, squared 0.25, so the brightness falls from 0.5 to about
    // 0.389.
    EXPECT_NEAR(jobs[0].items[0].brightness, 0.5f * std::exp(-0.25f), 1e-6f) << "exp(-(10 d)^2)";
    EXPECT_EQ(jobs[0].items[1].brightness, 0.5f) << "without use fog";
    EXPECT_EQ(jobs[0].items[0].viewPosition, Vector3f(0, 0, -10));
}
TEST_F(FlareDrawTest, FlaresDrawOneRunPerTextureInViewSpaceAndRestoreTheMatrices)
{
    if (!Object::GetClassRTTI(ClassID(ScriptMapper)))
    {
        RegisterClass_ScriptMapper();
        Object::BuildDerivationTable();
    }
    auto& mapper = Track(
        *static_cast<ScriptMapper*>(Object::Produce(ClassID(ScriptMapper), 0, kMemBaseObject, kCreateObjectDefault)));
    // The flare shader is looked up by name through this global manager, so the mapper must be
    // installed and hold the shader before RenderFlares runs.
    SetManagerByIndex(ManagerContext::kScriptMapper, &mapper);
    Shader& shader = MakeShader("Hidden/Internal-Flare", "Pass { }");
    mapper.GetShaders().Add(PPtr<Shader>(&shader), shader.GetShaderName());
    CreateRenderManagerForTest();
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    RenderSurfaceBase surface{};
    surface.width = surface.height = 100;
    RenderSurfaceBase* color = &surface;
    camera.SetTargetSurfaces(nullptr, 1, &color, nullptr, nullptr);
    SetCurrentCameraForTest(&camera);

    Texture2D& first = MakeTexture(8, 8);
    Texture2D& second = MakeTexture(8, 8);
    FlareManager manager;
    manager.AddCamera(camera);
    AddFlare(manager, MakeFlare(first, 2), Vector3f(0, 0, 5));
    AddFlare(manager, MakeFlare(first, 1), Vector3f(0, 0, 5));
    AddFlare(manager, MakeFlare(second, 3), Vector3f(0, 0, 5));
    manager.UpdateCamera(camera, 1.0f); // fully faded in at once
    Matrix4x4f view;
    view.SetTranslation(Vector3f(1, 2, 3));
    m_Capture.SetViewMatrix(view);
    // Dropping the matrix set just above leaves only the changes RenderFlares makes.
    m_Capture.views.clear();
    manager.RenderFlares();

    CapturingVBO& vbo = m_Capture.VBO();
    ASSERT_EQ(vbo.draws.size(), 2u) << "one draw per run of equal texture";
    // The first two flares share a texture and merge into 2 + 1 = 3 elements, each with 4 vertices
    // and 6 indices.
    EXPECT_EQ(vbo.draws[0].vertexCount, 12u);
    EXPECT_EQ(vbo.draws[0].indexCount, 18u);
    EXPECT_EQ(vbo.draws[1].vertexCount, 12u);
    // The offset is in bytes: 12 vertices of 24 bytes make 288.
    EXPECT_EQ(vbo.draws[1].baseVertex, 12u * 24u) << "the second run starts after the first";
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Hidden/Internal-Flare:0)", "Apply(Hidden/Internal-Flare:0)"}));
    EXPECT_GE(GetSharedPassContext().properties.FindTextureProperty(FastPropertyName("_FlareTexture").index), 0);
    ASSERT_EQ(m_Capture.views.size(), 2u);
    const auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) {
        return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
    };
    EXPECT_TRUE(same(m_Capture.views[0], Matrix4x4f())) << "the vertices are in view space";
    EXPECT_TRUE(same(m_Capture.views[1], view)) << "restored";
    const GUIVertex& corner = vbo.Vertex(0);
    // The camera sits at the origin, so a flare at world z 5 arrives at view z -5.
    EXPECT_NEAR(corner.p.z, -5.0f, 1e-5f) << "view space looks down -z";

    // The global pointer is cleared before the fixture disposes of the tracked mapper, so no later
    // test finds a dead object.
    SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
    DestroyRenderManagerForTest();
}
} // namespace
} // namespace renderlooptest
