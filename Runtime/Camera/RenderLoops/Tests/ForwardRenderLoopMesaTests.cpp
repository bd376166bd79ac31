// The forward loop on Mesa: mesh renderers with materials of the authored unlit shader drawn
// by a camera's render loop through the OpenGL ES device into a pooled 64 x 64 render
// texture, read back. The test sets the projection itself; the view comes from the camera.
#include <memory>

#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/Tests/HaloTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/SampleShaderLoading.h"

namespace renderlooptest
{
namespace
{
// Draws quads and halos on a real OpenGL ES 3 device and compares pixels read back with colours
// worked out by hand. A test edits sample shader source, builds it and adds quads; Render turns
// their renderers into cull results and runs a camera's loop inside DrawIntoTarget, which owns the
// pooled target, the frame and the readback. The halo test skips the camera and passes its own
// drawing to DrawIntoTarget. The device pointer is shared by these steps and also tells the
// teardown whether the device ever started.
constexpr int kSize = 64;

class ForwardLoopMesaTest : public RenderLoopTest, protected MesaGLESDevice
{
protected:
    // The class registration outlives one suite, and the halo suite calls this again, so the RTTI
    // lookup keeps it from happening twice. The derivation table is rebuilt afterwards because it
    // has to take in the new class.
    static void SetUpTestSuite()
    {
        RenderLoopTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(RenderTexture)))
        {
            RegisterClass_RenderTexture();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // A fatal failure while starting the device returns from here with m_GLES still null, and
        // TearDown then leaves out the steps that need a device.
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, kSize, kSize));
        m_GLES = MesaGLESDevice::device;
        InitializeClass_Texture();
        InitializeClass_RenderTexture();
        // Takes over the camera's clear and ignores both arguments: opaque black, depth 1, stencil
        // 0. The expected colours of the blending tests are worked out over this black.
        GetRenderLoopCameraHooks().clearTarget = [](Camera&, bool) {
            GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        };
    }
    void TearDown() override
    {
        if (m_GLES)
        {
            // The active target is dropped before the pool is emptied, so the pool does not clean
            // up a texture that is still being rendered to.
            RenderTexture::SetActive(nullptr);
            GetRenderTexturePool().Cleanup();
        }
        RenderLoopTest::TearDown();
        if (m_GLES)
        {
            // The static class state was set up after the device started, so it is taken down
            // under the same guard and before StopDevice.
            CleanupClass_RenderTexture();
            CleanupClass_Texture();
        }
        StopDevice();
    }

    /// The authored unlit colour shader, double-sided; transparent with alpha blending and no
    /// depth writes when asked.
    Shader& BuildUnlit(bool transparent)
    {
        std::string text = ReadSampleShader("Unlit-Color.shader");
        // Replaces the first occurrence only. The assertion leaves just this lambda when the text
        // is not found: the test is marked failed, while BuildUnlit carries on with the text as it
        // was.
        const auto replace = [&](const std::string& from, const std::string& to) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        // The render state goes straight after the brace of the first pass. Without culling, the
        // quad shows whichever way its triangles wind.
        replace("Pass {", transparent ? "Pass {\nCull Off Blend SrcAlpha OneMinusSrcAlpha ZWrite Off" : "Pass {\nCull Off");
        if (transparent)
        {
            replace("\"Unlit/Color\"", "\"Test/Transparent\"");
            // The queue tag is what moves the shader into the transparent phase, where objects are
            // drawn far to near; blending state alone would not change the order.
            replace("\"RenderType\" = \"Opaque\"", "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"");
        }
        return BuildShader(text, "Unlit-Color.shader");
    }
    static std::string ReadSampleShader(const std::string& fileName) { return ReadSampleShaderSource(fileName); }
    /// The source through the shader builder, loaded as the player loads it.
    Shader& BuildShader(const std::string& text, const char* fileName)
    {
        Shader& shader = Track(*static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault)));
        LoadBuiltShader(text, fileName, shader);
        return shader;
    }

    /// A unit quad in the xy plane at the position, drawn with a material of that colour.
    MeshRenderer& AddQuad(Shader& shader, const ColorRGBAf& color, const Vector3f& position)
    {
        Material& material = *Material::CreateMaterial(&shader, 0);
        Track(material);
        material.SetColor(FastPropertyName("_Color").index, color);
        // The mesh is built by the first call and shared by the later quads of a test, so quads
        // differ only in position and material, and a change to the mesh reaches all of them.
        if (!m_Quad)
        {
            m_Quad = &MakeMesh(1);
            const Vector3f corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
            const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
            m_Quad->Clear(false);
            m_Quad->SetVertices(corners, 4);
            EXPECT_TRUE(m_Quad->SetTriangles(triangles, 6, 0));
            m_Quad->RecalculateBounds();
        }
        GameObject& gameObject = MakeGameObject("Quad");
        gameObject.GetTransform().SetPosition(position);
        MeshFilter& filter = Add<MeshFilter>(gameObject);
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
        filter.SetMesh(m_Quad);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(0, &material);
        // The renderer takes its mesh from the filter here, so this follows SetMesh. Anyone who
        // changes the mesh later calls it again, as the ambient test does after adding normals.
        renderer.UpdateCachedMesh();
        return renderer;
    }

    /// One camera render of the renderers into a pooled render texture; its pixels.
    std::vector<uint8_t> Render(const std::vector<MeshRenderer*>& renderers)
    {
        CullResults& results = MakeResults();
        for (MeshRenderer* renderer : renderers)
        {
            // Brings the cached transform up to date with the position AddQuad set, before the
            // next lines copy it into the node.
            renderer->RefreshIfDirty();
            VisibleNode& node = results.visibleNodes.emplace_back();
            // Assigns only the transform part that the node inherits; the other fields keep their
            // initial values except the renderer set below.
            static_cast<CachedTransformData&>(node) = renderer->GetCachedTransform();
            node.renderer = renderer;
        }
        Camera& camera = MakeCamera(Vector3f(0, 0, -5)); // looking along +z at the quads
        RenderLoop& loop = MakeLoop(camera);
        Matrix4x4f projection;
        // Two units across 64 pixels make 32 pixels per unit, so a unit quad at the origin covers
        // pixels 16 to 48. With the camera at z = -5, quads at z = 0 and z = 1 are 5 and 6 units
        // away, inside the 0.1 to 10 range.
        projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        return DrawIntoTarget(projection, [&](RenderTexture* target) {
            EXPECT_EQ(loop.GetTexture(1), target);
            loop.Render(1, results, nullptr, false);
        });
    }

    /// The draw into a pooled render texture under the projection; its pixels, row 0 at the bottom.
    template <class Draw>
    std::vector<uint8_t> DrawIntoTarget(const Matrix4x4f& projection, Draw draw)
    {
        RenderTexture* target = GetRenderTexturePool().GetTempBuffer(kSize, kSize, 2, 0, 0, 0, 1);
        EXPECT_NE(target, nullptr);
        // Sized and zeroed up front, so a caller that gets no target still receives a full black
        // image and its pixel indices stay in range.
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        if (!target)
            return pixels;
        m_GLES->BeginFrame();
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target));
        // The projection is set once the target is active and just before the draw, so it is the
        // one in force when the callback runs.
        m_GLES->SetProjectionMatrix(projection);
        draw(target);
        ImageBuffer image(kSize, kSize, kTexFormatRGBA32);
        // The pixels are fetched while the target is still active and the frame is still open.
        EXPECT_TRUE(m_GLES->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        m_GLES->EndFrame();
        // Copied row by row through GetRowPtr, so the result is tightly packed even if the image
        // pads its rows.
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&pixels[size_t(y * kSize * 4)], image.GetRowPtr(y), kSize * 4);
        // Deactivated before it goes back to the pool, so a later user of the pool does not
        // receive a texture that is still bound.
        RenderTexture::SetActive(nullptr);
        GetRenderTexturePool().ReleaseTempBuffer(target);
        return pixels;
    }
    // Compares red, green and blue and ignores alpha. The tolerance is in steps of 0 to 255: an
    // expected 0.6 means 153, and pixel (32, 32) starts at byte (32 * 64 + 32) * 4 = 8320.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const ColorRGBAf& expected,
                            float tolerance, const char* what)
    {
        const uint8_t* p = &pixels[size_t((y * kSize + x) * 4)];
        const float channels[3] = {expected.r, expected.g, expected.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], channels[c] * 255.0f, tolerance) << what << " at " << x << "," << y << " channel " << c;
    }

    GfxDeviceGLES* m_GLES = nullptr;
    Mesh* m_Quad = nullptr;
};

TEST_F(ForwardLoopMesaTest, AnOpaqueUnlitQuadShowsItsColour)
{
    Shader& shader = BuildUnlit(false);
    const ColorRGBAf color(0.2f, 0.6f, 0.8f, 1.0f);
    MeshRenderer& quad = AddQuad(shader, color, Vector3f(0, 0, 0));
    const std::vector<uint8_t> pixels = Render({&quad});
    ExpectPixel(pixels, kSize / 2, kSize / 2, color, 1.0f, "quad");
    // Pixel (2, 2) lies outside the quad's 16 to 48 span and so shows the clear colour.
    ExpectPixel(pixels, 2, 2, ColorRGBAf(0, 0, 0, 1), 1.0f, "cleared corner");
}

TEST_F(ForwardLoopMesaTest, TwoTransparentQuadsBlendFarThenNear)
{
    Shader& shader = BuildUnlit(true);
    // Listed near first: the transparent order puts the far one first.
    MeshRenderer& nearQuad = AddQuad(shader, ColorRGBAf(0, 1, 0, 0.5f), Vector3f(0.25f, 0, 0));
    // The projection is orthographic, so the extra unit of depth changes the order and not the
    // size. The far quad covers columns 8 to 40 and the near one 24 to 56, overlapping from 24 to
    // 40. Drawn the other way round, the overlap would be (0.5, 0.25, 0).
    MeshRenderer& farQuad = AddQuad(shader, ColorRGBAf(1, 0, 0, 0.5f), Vector3f(-0.25f, 0, 1));
    const std::vector<uint8_t> pixels = Render({&nearQuad, &farQuad});
    // The overlap at x = 0: red at half over black, then green at half over that.
    ExpectPixel(pixels, kSize / 2, kSize / 2, ColorRGBAf(0.25f, 0.5f, 0, 1), 2.0f, "overlap");
    // Columns 16 and 48 each lie in one quad only, so each shows its colour at half strength over
    // black.
    ExpectPixel(pixels, kSize / 2 - 16, kSize / 2, ColorRGBAf(0.5f, 0, 0, 1), 2.0f, "far only");
    ExpectPixel(pixels, kSize / 2 + 16, kSize / 2, ColorRGBAf(0, 0.5f, 0, 1), 2.0f, "near only");
}
class HaloMesaTest : public ForwardLoopMesaTest
{
protected:
    static void SetUpTestSuite()
    {
        ForwardLoopMesaTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(ScriptMapper)))
        {
            RegisterClass_ScriptMapper();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        ForwardLoopMesaTest::SetUp();
        m_Mapper = &Track(*static_cast<ScriptMapper*>(
            Object::Produce(ClassID(ScriptMapper), 0, kMemBaseObject, kCreateObjectDefault)));
        // PrepareHalos adds the halo shader to this mapper under its name, so the mapper has to be
        // the installed manager before a halo is drawn.
        SetManagerByIndex(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The slot is emptied first, so it does not point at the mapper while the base fixture
        // tears down.
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        ForwardLoopMesaTest::TearDown();
    }
    /// The authored halo shader under its name, and the built-in halo texture's disc as
    /// "_HaloFalloff".
    void PrepareHalos()
    {
        Shader& shader = BuildShader(ReadSampleShader("Internal-Halo.shader"), "Internal-Halo.shader");
        m_Mapper->GetShaders().Add(PPtr<Shader>(&shader), shader.GetShaderName());
        Texture2D& falloff = Track(
            *static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault)));
        // Alpha8 is one byte per texel, which is why the loop below can index with y * 64 + x. A
        // failure here leaves only this helper, hence the caller's ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(falloff.InitTexture(64, 64, kTexFormatAlpha8, 0, 1, -1));
        uint8_t* texels = falloff.GetSharedTextureData()->GetData().data();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                texels[y * 64 + x] = BuiltinHaloTexel(x, y);
        falloff.SetWrapMode(1);
        // The loop wrote to the CPU copy; the device sees the disc only after this upload.
        falloff.UploadTexture(false);
        // Goes into the shared pass properties instead of a material, because the halo material
        // comes from the drawer and is not at hand yet.
        GetSharedPassContext().properties.SetTexture(FastPropertyName("_HaloFalloff").index, &falloff);
    }

    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(HaloMesaTest, AHaloIsBrightestAtItsCentreAndManyDrawInOneCall)
{
    ASSERT_NO_FATAL_FAILURE(PrepareHalos());
    HaloDrawer halos;
    // Four units ahead of a camera at the origin, looking down -z in view space.
    const ColorRGBA32 colour(255, 200, 100, 255);
    halos.Add(1, Vector3f(0, 0, -4), colour, 1.0f);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    int jobs = 0;
    const std::vector<uint8_t> pixels = DrawIntoTarget(projection, [&](RenderTexture*) {
        // No camera loop runs here, so the clear hook is not called and the callback clears the
        // target itself.
        GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        jobs = halos.Draw();
    });
    if (Object* material = halos.GetMaterial())
        Track(*material);
    EXPECT_EQ(jobs, 1);
    // Starting at -1 lets even a black image pick a pixel, (0, 0), which then fails the centre
    // check. Among equals the first one scanned wins.
    int brightest = -1, bestX = 0, bestY = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* p = &pixels[size_t((y * kSize + x) * 4)];
            if (p[0] + p[1] + p[2] > brightest)
            {
                brightest = p[0] + p[1] + p[2];
                bestX = x;
                bestY = y;
            }
        }
    // The screen centre falls between pixels 31 and 32, so either may be the brightest.
    EXPECT_NEAR(bestX, kSize / 2, 1);
    EXPECT_NEAR(bestY, kSize / 2, 1);
    ExpectPixel(pixels, kSize / 2, kSize / 2, ColorRGBAf(1.0f, 200 / 255.0f, 100 / 255.0f, 1), 24.0f, "centre");
    // The disc's rim is 1 / (4 tan 30°) of the half screen out, about 14 pixels: dimming outwards.
    const auto sum = [&](int x) {
        const uint8_t* p = &pixels[size_t(((kSize / 2) * kSize + x) * 4)];
        return p[0] + p[1] + p[2];
    };
    // Offsets 7 and 12 are about halfway out and just inside the rim; 18 is past it, where the
    // clear colour must be untouched.
    EXPECT_LT(sum(kSize / 2 + 7), sum(kSize / 2));
    EXPECT_LT(sum(kSize / 2 + 12), sum(kSize / 2 + 7));
    ExpectPixel(pixels, kSize / 2 + 18, kSize / 2, ColorRGBAf(0, 0, 0, 1), 0.0f, "beyond the rim");
    ExpectPixel(pixels, 1, 1, ColorRGBAf(0, 0, 0, 1), 0.0f, "outside");

    // 65 halos: two geometry jobs, still one draw of all their vertices.
    halos.Add(64, Vector3f(0, 0, -4), colour, 1.0f);
    // The first halo is still held after its draw, so 64 more make 65. Differences of the counters
    // leave out the draws made before.
    const GfxDeviceStats::DrawCounters before = GetGfxDevice().GetFrameStats().GetDraw();
    GfxDeviceStats::DrawCounters after;
    // Only the counters matter this time: the pixels are dropped and nothing is cleared. The
    // second reading is taken right after the draw, before the readback.
    DrawIntoTarget(projection, [&](RenderTexture*) {
        jobs = halos.Draw();
        after = GetGfxDevice().GetFrameStats().GetDraw();
    });
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(after.drawCalls - before.drawCalls, 1);
    EXPECT_EQ(after.drawVertices - before.drawVertices, 65 * 21);
}

TEST_F(ForwardLoopMesaTest, TheRenderSettingsAmbientBrightensALitQuad)
{
    std::string text = ReadSampleShader("Standard.shader");
    // Double-sided, and the albedo the colour alone: no texture is bound here.
    for (size_t at = text.find("Pass {"); at != std::string::npos; at = text.find("Pass {", at + 1))
        text.insert(at + 6, "\nCull Off");
    // The same sample is written in two GLSL dialects. The search may restart at the beginning
    // each time because the replacement does not contain the searched text.
    for (const char* sample : {"texture2D(_MainTex, xlv_TEXCOORD0) * _Color", "texture(_MainTex, xlv_TEXCOORD0) * _Color"})
        for (size_t at = text.find(sample); at != std::string::npos; at = text.find(sample))
            text.replace(at, std::strlen(sample), "_Color");
    Shader& shader = BuildShader(text, "Standard.shader");
    MeshRenderer& quad = AddQuad(shader, ColorRGBAf(1, 1, 1, 1), Vector3f(0, 0, 0));
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    m_Quad->SetNormals(normals, 4);
    // The normals were added after AddQuad had cached the mesh, so the renderer has to take it
    // again.
    quad.UpdateCachedMesh();
    if (!Object::GetClassRTTI(ClassID(RenderSettings)))
    {
        RegisterClass_RenderSettings();
        Object::BuildDerivationTable();
    }
    auto* settings =
        static_cast<RenderSettings*>(Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    SetManagerByIndex(ManagerContext::kRenderSettings, settings);
    uint8_t lit[2][3];
    for (int pass = 0; pass < 2; ++pass)
    {
        // The first pass, with black ambient, is the baseline for whatever else the shader adds;
        // the second uses 0.2.
        const float grey = pass == 0 ? 0.0f : 0.2f;
        settings->SetAmbientColors(ColorRGBAf(grey, grey, grey, 1), ColorRGBAf(grey, grey, grey, 1),
                                   ColorRGBAf(grey, grey, grey, 1));
        // The new colours are applied before each render; setting them on the object comes first.
        settings->ApplySettings();
        // No light: the shader's one light is black, from the front.
        m_GLES->GetBuiltinParamValues().SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(0, 0, -1, 0));
        const std::vector<uint8_t> pixels = Render({&quad});
        std::memcpy(lit[pass], &pixels[size_t(((kSize / 2) * kSize + kSize / 2) * 4)], 3);
    }
    // The manager slot is cleared before the object is destroyed, so it is not left pointing at
    // freed settings.
    SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
    DestroyObjectImmediate(settings);
    for (int c = 0; c < 3; ++c)
    {
        // Ambient 0.2 is about 0.033 in linear space, or roughly 8.4 of 255, so a gain of 4 is
        // well clear of rounding.
        EXPECT_GE(lit[1][c], lit[0][c] + 4) << "channel " << c << ": flat ambient 0.2 over black";
        // The shader adds albedo × the ambient SH, which the settings build from the linearised
        // sky colour in either colour space.
        EXPECT_NEAR(lit[1][c], GammaToLinearSpace(0.2f) * 255.0f, 2.0f) << "channel " << c;
    }
}
} // namespace
} // namespace renderlooptest
