// The sky on the recording device: which geometry a sky shader is drawn with, pass by pass;
// the built-in box and sphere; where the sky is placed for a camera; its lighting; and the
// render settings' ambient probe reaching the forward loop's base passes.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"

namespace renderlooptest
{
namespace
{
/// Logs "Draw(first,count,stride)" beside the passes' "Apply" lines; keeps the SH vectors of
/// every sheet handed over.
class SkyRecordingDevice : public RecordingGfxDevice
{
public:
    // Writes one log line for each range, so a draw can be matched with the pass applied before
    // it. Only the first stream's stride is noted.
    void DrawBuffers(GfxBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int count,
                     VertexDeclaration*, const ShaderChannelBindings*) override
    {
        for (int i = 0; i < count; ++i)
            Log().push_back("Draw(" + std::to_string(ranges[i].firstVertex) + "," +
                            std::to_string(ranges[i].vertexCount) + "," + std::to_string(streams[0].stride) + ")");
        // Copied at the draw, because the sky restores both matrices before it returns and the
        // device would then show only the old ones.
        worldAtDraw = world;
        projectionAtDraw = projection;
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
        // A negative offset means that the sheet doesn't hold the vector; such sheets add nothing
        // to shAr.
        const int32_t offset = sheet.FindVectorProperty(FastPropertyName("orvex_SHAr").index);
        if (offset >= 0)
            shAr.push_back(sheet.GetVectorAt(offset));
    }
    // One entry for each sheet that carried the vector, in the order they were handed over.
    std::vector<Vector4f> shAr;
    Matrix4x4f worldAtDraw, projectionAtDraw;
};

// Gives the body of a shader with that many equal passes. The space after each pass lets results
// be joined, as in Passes(4) + Passes(1, "ForwardBase"), which gives five passes.
std::string Passes(int count, const char* lightMode = "Always")
{
    std::string body;
    for (int i = 0; i < count; ++i)
        body += std::string("Pass { Tags { \"LightMode\"=\"") + lightMode + "\" } } ";
    return body;
}

// The log expected from a sphere sky: each listed pass is applied and then draws all 5040
// vertices. The stride of 28 is 12 bytes of position, 4 of colour and 12 of texture coordinate.
std::vector<std::string> SphereDraws(const std::vector<int>& passes, const char* shader)
{
    std::vector<std::string> out;
    for (int p : passes)
    {
        out.push_back(std::string("Apply(") + shader + ":" + std::to_string(p) + ")");
        out.push_back("Draw(0,5040,28)");
    }
    return out;
}
} // namespace

// Swaps in the device above, so that sky draws can be read back from the log and from the built-in
// values. Render settings exist only in tests that call ActiveSettings, and the rest run without
// any.
class SkyboxTest : public RenderLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderLoopTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(Light)))
        {
            RegisterClass_Light();
            // The table has to know the new class before the class is initialised and its message
            // callbacks are resolved.
            Object::BuildDerivationTable();
            InitializeClass_Light();
            GetMessageHandler().ResolveCallbacks();
        }
        if (!Object::GetClassRTTI(ClassID(RenderSettings)))
        {
            RegisterClass_RenderSettings();
            Object::BuildDerivationTable();
        }
        // Tested apart from the registration, since the class may be registered already without
        // having been initialised; a missing probe manager is the sign of that.
        if (!GetReflectionProbesPtr())
            InitializeClass_RenderSettings();
    }
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // Follows the base SetUp, so this device takes the place of whichever one that left
        // active.
        SetGfxDevice(&sky);
    }
    void TearDown() override
    {
        // The geometry lives in this device's buffers.
        ReleaseSkyboxBuffers();
        if (settings)
        {
            // The manager slot is cleared first, so it never holds a destroyed object.
            SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
            DestroyObjectImmediate(settings);
        }
        RenderLoopTest::TearDown();
    }
    // Makes the settings and registers them as the active ones. Call it at most once in a test:
    // TearDown destroys only the object the member points to last.
    RenderSettings& ActiveSettings()
    {
        settings = static_cast<RenderSettings*>(
            Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerByIndex(ManagerContext::kRenderSettings, settings);
        return *settings;
    }
    // Keeps the apply and draw lines in their order and drops all other device calls, so tests
    // compare only which pass drew what.
    std::vector<std::string> DrawLog() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.rfind("Apply(", 0) == 0 || line.rfind("Draw(", 0) == 0)
                out.push_back(line);
        return out;
    }

    SkyRecordingDevice sky;
    // Null until ActiveSettings runs; TearDown uses this to tell whether there is something to
    // destroy.
    RenderSettings* settings = nullptr;
};

// Exactly six unlit passes select the box, one face to a pass. The other cases change the number
// of passes or make one lit, and all must get the sphere.
TEST_F(SkyboxTest, ASixPassUnlitShaderDrawsOneFacePerPassAndEveryOtherShaderTheSphere)
{
    Camera& camera = MakeCamera();
    Material& sixSided = MakeMaterialWith(MakeShader("Six", Passes(6)));
    Skybox::RenderForCamera(&sixSided, camera);
    std::vector<std::string> faces;
    for (int face = 0; face < 6; ++face)
    {
        faces.push_back("Apply(Six:" + std::to_string(face) + ")");
        // Face n starts at vertex 6n, so face 3 gives Draw(18,6,24). The stride of 24 is 12 bytes
        // of position, 4 of colour and 8 of texture coordinate.
        faces.push_back("Draw(" + std::to_string(6 * face) + ",6,24)");
    }
    EXPECT_EQ(DrawLog(), faces);

    struct Case
    {
        const char* name;
        std::string body;
        std::vector<int> drawn;
    };
    // The lit row also has six passes, so it shows that the count alone doesn't select the box.
    // The last row leaves out the shadow caster pass in the middle and keeps the original numbers
    // of the others.
    const Case cases[] = {
        {"Five", Passes(5), {0, 1, 2, 3, 4}},
        {"Seven", Passes(7), {0, 1, 2, 3, 4, 5, 6}},
        // A lit pass anywhere makes the shader a sphere sky; ForwardAdd passes are not drawn.
        {"Lit", Passes(4) + Passes(1, "ForwardBase") + Passes(1, "ForwardAdd"), {0, 1, 2, 3, 4}},
        {"Mixed", Passes(1, "Vertex") + Passes(1, "ShadowCaster") + Passes(1, "Always"), {0, 2}},
    };
    for (const Case& c : cases)
    {
        // Leaves only this shader's lines to compare.
        Log().clear();
        Material& material = MakeMaterialWith(MakeShader(c.name, c.body));
        Skybox::RenderForCamera(&material, camera);
        EXPECT_EQ(DrawLog(), SphereDraws(c.drawn, c.name)) << c.name;
    }
    EXPECT_EQ(GetSkyboxSphereVertexCount(), 5040);

    Log().clear();
    Skybox::RenderForCamera(nullptr, camera);
    EXPECT_TRUE(DrawLog().empty()) << "a null material draws nothing";
}

TEST_F(SkyboxTest, TheSkySitsAroundTheCameraWithItsFarPlaneAtInfinity)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    camera.SetNear(0.5f);
    camera.SetFar(200.0f);
    Material& material = MakeMaterialWith(MakeShader("One", Passes(1)));
    // A matrix the sky would never produce, set as both world and projection, so the checks at the
    // end can tell that the old state came back.
    Matrix4x4f before;
    before.SetTranslation(Vector3f(7, 7, 7));
    sky.SetWorldMatrix(before);
    sky.SetProjectionMatrix(before);
    for (bool orthographic : {false, true})
    {
        camera.SetOrthographic(orthographic);
        Skybox::RenderForCamera(&material, camera);
        const Matrix4x4f& world = sky.worldAtDraw;
        const Matrix4x4f& projection = sky.projectionAtDraw;
        // The scale is ten times the far distance of 200. The geometry would be beyond the far
        // plane under the camera's own projection, which is why that is replaced.
        EXPECT_FLOAT_EQ(world[0], 2000.0f) << "far · 10";
        EXPECT_FLOAT_EQ(world[10], 2000.0f);
        EXPECT_EQ(world.GetPosition(), Vector3f(1, 2, 3));
        Matrix4x4f expected;
        // The near plane used is 0.005, a hundredth of the camera's 0.5. An orthographic camera
        // starts from the default matrix instead, and only the three entries below are set.
        if (!orthographic)
            camera.GetNonObliqueProjectionMatrix(expected, 0.005f);
        // The limit of a perspective matrix as far goes to infinity would be -1 and -2 * near. The
        // small offset of 0.000001 keeps even the most distant point just short of the far plane:
        // depth tends to 0.999999 and not to 1.
        expected[10] = -0.999999f;
        expected[11] = -1.0f;
        expected[14] = -1.999999f * 0.005f;
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(projection[i], expected[i]) << (orthographic ? "orthographic " : "perspective ") << i;
        // Compared as bytes, so a matrix that was recomputed and not put back exactly would fail.
        EXPECT_EQ(std::memcmp(&sky.world, &before, sizeof(before)), 0) << "world restored";
        EXPECT_EQ(std::memcmp(&sky.projection, &before, sizeof(before)), 0) << "projection restored";
    }
}

TEST_F(SkyboxTest, TheSunLightsTheSkyExceptWhileAProbeRenders)
{
    RenderSettings& rs = ActiveSettings();
    BuiltinShaderParamValues& values = sky.GetBuiltinParamValues();
    // Starts from ones, so that the zeros expected below prove the vector was written.
    values.SetVectorParam(kShaderVecSHAr, Vector4f(1, 1, 1, 1));
    SetupSkyboxLighting();
    // Without a sun the direction falls back to -z; w = 0 marks a direction and not a position.
    EXPECT_EQ(values.GetVectorParam(kShaderVecWorldSpaceLightPos0), Vector4f(0, 0, -1, 0)) << "no sun";
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(values.GetVectorParam(kShaderVecSHAr), Vector4f(0, 0, 0, 0)) << "an all-zero probe";

    GameObject& sunObject = MakeGameObject("Sun");
    Light& sun = Add<Light>(sunObject);
    sun.GetWritableLightData().m_Type = kLightDirectional;
    sun.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun.SetIntensity(1.0f);
    sunObject.GetTransform().SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f)); // 90° about y
    rs.SetSun(&sun);
    // Comes after colour, intensity, type and rotation are set, so that the sun's derived values
    // are up to date when the sky reads them.
    sun.Precalc();
    SetupSkyboxLighting();
    const Vector4f color = values.GetVectorParam(kShaderVecLightColor0);
    EXPECT_GT(color.x, 0.0f) << "the sun's final colour";
    const Vector4f direction = values.GetVectorParam(kShaderVecWorldSpaceLightPos0);
    // The vector points towards the light. A quarter turn about y takes +z to +x, so (0, 0, -1)
    // becomes (-1, 0, 0).
    EXPECT_NEAR(direction.x, -1.0f, 1e-5f) << "the sun's rotation applied to (0, 0, −1)";
    EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
    EXPECT_EQ(direction.w, 0.0f);
    {
        // The probe counts as rendering for as long as this object lives, so the inner block
        // limits it to one call.
        ReflectionProbeRenderScope probe;
        SetupSkyboxLighting();
        EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0), Vector4f(0, 0, 0, 0));
    }
    // Runs again after the scope has ended and must bring back the very colour from before.
    SetupSkyboxLighting();
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0), color);
}

// Rebuilds the box from corners and compares it as bytes, then checks the sphere by its
// properties, and for both what reaches the vertex buffers.
TEST_F(SkyboxTest, TheBuiltInBoxAndSphere)
{
    SixSidedSkyboxVertex box[kSixSidedSkyboxVertexCount];
    BuildSixSidedSkyboxVertices(box);
    // Each face: top-left, top-right, bottom-right, top-left, bottom-right, bottom-left.
    const float corners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float uv[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    // Six 4-byte slots for each vertex: three for position, one for colour and two for texture
    // coordinates. With 36 vertices that makes 36 * 24 = 864 bytes.
    float expected[kSixSidedSkyboxVertexCount * 6];
    for (int v = 0; v < kSixSidedSkyboxVertexCount; ++v)
    {
        float* e = expected + v * 6;
        // Vertex 9, for example, is in face 1 at place 3; order[3] is 0, so it takes that face's
        // first corner, (1, 1, -1).
        std::memcpy(e, corners[v / 6][order[v % 6]], 12);
        const uint32_t white = 0xFFFFFFFFu;
        // The colour is copied as bits. Assigned as a number it would be converted to a float and
        // no longer match byte for byte.
        std::memcpy(e + 3, &white, 4);
        e[4] = uv[v % 6][0];
        e[5] = uv[v % 6][1];
    }
    static_assert(sizeof(expected) == 864);
    EXPECT_EQ(std::memcmp(box, expected, sizeof(expected)), 0) << "the table, byte for byte";

    // Forgets earlier uploads, so that the single one found below belongs to this request.
    sky.updates.clear();
    ASSERT_NE(GetSixSidedSkyboxVertexBuffer(), nullptr);
    ASSERT_EQ(sky.updates.size(), 1u);
    EXPECT_EQ(sky.updates[0].size, 864u);
    EXPECT_EQ(std::memcmp(sky.updates[0].words.data(), expected, 864), 0) << "uploaded as built";
    EXPECT_EQ(GetSixSidedSkyboxVertexBuffer(), GetSixSidedSkyboxVertexBuffer()) << "built once";

    dynamic_array<SkyboxSphereVertex> sphere(kMemTempAlloc);
    BuildSkyboxSphereVertices(sphere);
    ASSERT_EQ(sphere.size(), size_t(kSkyboxSphereVertexCount));
    int nearHorizon = 0;
    for (const SkyboxSphereVertex& v : sphere)
    {
        EXPECT_NEAR(Magnitude(v.position), 1.0f, 1e-5f);
        // The texture coordinate is the position itself, which on a unit sphere is also the
        // direction to look up.
        ASSERT_EQ(v.uv, v.position);
        ASSERT_EQ(v.color, ColorRGBA32(255, 255, 255, 255));
        // On a sphere covered evenly the band |y| < 0.25 holds a quarter of the area, by rights
        // some 1260 of the 5040 vertices. Demanding more than 1680 shows that the mesh is denser
        // there.
        nearHorizon += std::fabs(v.position.y) < 0.25f;
    }
    EXPECT_GT(nearHorizon, kSkyboxSphereVertexCount / 3) << "refined towards the horizon";

    sky.updates.clear();
    GetSkyboxSphereVertexBuffer();
    ASSERT_EQ(sky.updates.size(), 1u);
    // 5040 vertices of 28 bytes each.
    EXPECT_EQ(sky.updates[0].size, 141120u);
    ReleaseSkyboxBuffers();
    EXPECT_EQ(GetSkyboxSphereVertexCount(), 5040) << "kept after a release";
}

TEST_F(SkyboxTest, TheForwardLoopsBasePassesGetTheAmbientProbeInUse)
{
    RenderSettings& rs = ActiveSettings();
    const ColorRGBAf grey(0.2f, 0.2f, 0.2f, 1.0f);
    // Sky, equator and ground get one colour, so the ambient doesn't depend on direction.
    rs.SetAmbientColors(grey, grey, grey);
    rs.SetAmbientMode(RenderSettings::kAmbientFlat);
    // The probe is computed from the colours and mode here, so it has to follow both setters and
    // precede the read below.
    rs.ApplySettings();
    const float* probe = rs.GetAmbientProbeInUse().sh;
    // With a probe of zero the comparison further down would hold even if nothing had been passed
    // on.
    ASSERT_GT(probe[0], 0.0f);

    Material& material = MakeMaterialWith(MakeShader("Lit", Passes(1, "ForwardBase")));
    FakeRenderer renderer("r");
    renderer.materials = {&material};
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, renderer, Vector3f(0, 0, 5));
    // Set to zero, so that the value found after rendering must have been written by the loop.
    sky.GetBuiltinParamValues().SetVectorParam(kShaderVecLightModelAmbient, Vector4f(0, 0, 0, 0));
    loop.Render(1, results, nullptr, false);
    ASSERT_FALSE(sky.shAr.empty());
    // The constant term of the packed vector also takes in part of the second band, which is why
    // coefficient 6 is subtracted from coefficient 0.
    EXPECT_FLOAT_EQ(sky.shAr.back().w, probe[0] - probe[6]) << "the flat ambient in the red constant term";
    // The value is half of the grey of 0.2.
    EXPECT_FLOAT_EQ(sky.GetBuiltinParamValues().GetVectorParam(kShaderVecLightModelAmbient).x, 0.1f)
        << "the ambient built-ins are written for the camera";
}
} // namespace renderlooptest

namespace renderlooptest
{
// Applies the same light twice, first without render settings and then with a spot cookie in them,
// and watches which texture the shared pass context holds.
TEST_F(SkyboxTest, ASpotLightWithoutCookieTakesTheRenderSettingsSpotCookie)
{
    GameObject& lamp = MakeGameObject("Lamp");
    Light& light = Add<Light>(lamp);
    light.GetWritableLightData().m_Type = kLightSpot;
    light.Precalc();
    auto& cookie = Track(*static_cast<Texture2D*>(
        Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault)));
    ShaderPassContext& context = GetSharedPassContext();
    const int name = FastPropertyName("_LightTexture0").index;
    // Gives -1 if the context has no such property, so the first comparison works whether or not a
    // texture was bound earlier.
    const auto textureIDAt = [&] {
        const int32_t at = context.properties.FindTextureProperty(name);
        return at < 0 ? -1 : context.properties.GetTextureAt(at).textureID;
    };
    // The context is shared and may hold a texture from earlier work, so the first check is
    // against its present state and not against empty.
    const int before = textureIDAt();
    SetupLightCookieAndColor(light.GetLightData(), context, 1.0f);
    EXPECT_EQ(textureIDAt(), before) << "no render settings: nothing to bind";

    // Creates the settings only now; the call above had to run while none were active.
    ActiveSettings().SetSpotCookie(&cookie);
    SetupLightCookieAndColor(light.GetLightData(), context, 1.0f);
    EXPECT_EQ(textureIDAt(), cookie.GetTextureID().m_ID);
}
} // namespace renderlooptest

namespace renderlooptest
{
// Follows a setting through ApplySettings to the places it is read from: the reflection probe
// manager for the cubemap and the shared pass context for the halo.
TEST_F(SkyboxTest, ApplyingHandsTheChosenReflectionAndHaloTextureOver)
{
    if (!Object::GetClassRTTI(ClassID(Cubemap)))
    {
        RegisterClass_Cubemap();
        Object::BuildDerivationTable();
    }
    auto& custom = Track(*static_cast<Cubemap*>(Object::Produce(ClassID(Cubemap), 0, kMemBaseObject, kCreateObjectDefault)));
    auto& halo = Track(*static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault)));
    RenderSettings& rs = ActiveSettings();
    ReflectionProbes& probes = *GetReflectionProbesPtr();

    rs.SetDefaultReflection(1, &custom, nullptr, 0.5f);
    rs.SetHaloTexture(&halo);
    // Hands the values over, so it has to follow the setters; the same holds for the second change
    // below.
    rs.ApplySettings();
    EXPECT_EQ(probes.GetDefaultReflectionTextureID(), custom.GetInstanceID()) << "mode 1: the custom cubemap";
    const ReflectionProbeBlendInfo blend = probes.GetDefaultBlendInfo();
    EXPECT_EQ(blend.probes[0].textureID, custom.GetTextureID().m_ID);
    const Vector4f decode = probes.GetDefaultReflectionHDRDecode();
    EXPECT_EQ(blend.probes[0].hdrDecode[0], decode.x) << "the same decode values, scaled by the intensity";
    // An intensity of 0.5 halves the first decode value of the cubemap.
    EXPECT_FLOAT_EQ(decode.x, 0.5f * GetTextureDecodeVector(custom.GetUsageMode(), false).x);
    const int haloName = FastPropertyName("_HaloFalloff").index;
    const ShaderPassContext& context = GetSharedPassContext();
    ASSERT_GE(context.properties.FindTextureProperty(haloName), 0);
    EXPECT_EQ(context.properties.GetTextureAt(context.properties.FindTextureProperty(haloName)).textureID,
              halo.GetTextureID().m_ID);

    // The custom cubemap is passed again, so only the mode can be the reason it isn't used.
    rs.SetDefaultReflection(0, &custom, nullptr, 1.0f);
    rs.ApplySettings();
    EXPECT_NE(probes.GetDefaultReflectionTextureID(), custom.GetInstanceID())
        << "mode 0 takes the generated reflection, here none: the built-in black cube";
    // Looks at the second blend slot as well, where the earlier cubemap must not linger.
    EXPECT_NE(probes.GetDefaultBlendInfo().probes[1].textureID, custom.GetTextureID().m_ID);
}
} // namespace renderlooptest
