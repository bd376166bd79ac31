// The forward lights of one object (which lights go per pixel, per vertex, into SH or become
// the main light), the built-in values each pass reads, and the additional-light draws of the
// forward loop under their scissor rectangles.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace renderlooptest
{
namespace
{
// Filled by aggregate initialisation, so a short list keeps the defaults: {kDir, kAuto, 10} has no
// cookie, {kDir, kAuto, 10, 0, true} has one.
struct LightDesc
{
    int type;
    int renderMode;
    float importance;
    int bakeState = 0;
    bool cookie = false;
    bool offScreen = false;
};

Vector4f Builtin(const char* name)
{
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex(name));
}

class ForwardLightsTest : public RenderLoopTest
{
protected:
    /// One active light for each description, listed for the object in the given order.
    void MakeLights(ActiveLights& active, dynamic_array<ObjectLightEntry>& list, const std::vector<LightDesc>& descs)
    {
        for (size_t i = 0; i < descs.size(); ++i)
        {
            const LightDesc& desc = descs[i];
            SharedLightData* data = ORVEX_NEW(SharedLightData, kMemVertexData)();
            data->m_Type = desc.type;
            data->m_Color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
            // Light i stands at (i, 2, 0), and the two matrices are set by hand as inverses of
            // each other. Tests tell lights apart by that x value, so a change to either line must
            // be mirrored in the other.
            data->m_LocalToWorld.SetTranslation(Vector3f(float(i), 2, 0));
            data->m_WorldToLocal.SetTranslation(Vector3f(-float(i), -2, 0));
            data->Precalc();
            data->m_HasCookie = desc.cookie; // no cookie texture stands behind it
            // The reference is used only until the next push_back, which may move the records.
            ActiveLight& light = active.records.push_back();
            light.lightData = data;
            light.type = desc.type;
            light.renderMode = desc.renderMode;
            light.bakeState = desc.bakeState;
            light.hasCookie = desc.cookie;
            light.offScreen = desc.offScreen;
            // Each light gets a quarter-wide column of the half starting at y 0.5: light 0 covers
            // x 0 to 0.25, light 1 covers 0.25 to 0.5. The scissor test rebuilds its rectangles
            // from these same numbers.
            light.screenRect = Rectf(0.25f * float(i), 0.5f, 0.25f, 0.5f);
            // The entry holds the record's index, so list order and record order agree as long as
            // the records start out empty.
            list.push_back(ObjectLightEntry{int32_t(i), desc.importance});
        }
    }
    // Rebuilds lights, list and node from scratch and collects a single block. The returned
    // reference points into m_Blocks and the block points into m_Active.records, so both go stale
    // with the next call.
    const ForwardLightsBlock& Collect(const std::vector<LightDesc>& descs, const ForwardLightSettings& settings,
                                      bool mainLight = false, bool litByOffScreen = false)
    {
        m_Active.records.clear();
        m_List.clear();
        m_Blocks.clear();
        MakeLights(m_Active, m_List, descs);
        m_Active.hasMainLight = mainLight;
        m_Node.renderer = &m_Renderer;
        m_Node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_Node.localAABB = m_Node.worldAABB;
        m_Node.litByOffScreenLight = litByOffScreen;
        CollectForwardLightsForObject(m_Blocks, m_List.data(), int(m_List.size()), m_Active, m_Node, settings);
        // Exactly one block must have been appended, sized for its own light count.
        EXPECT_EQ(m_Blocks.size(), ForwardLightsBlockSize(reinterpret_cast<const ForwardLightsBlock*>(m_Blocks.data())->GetLightCount()));
        return *reinterpret_cast<const ForwardLightsBlock*>(m_Blocks.data());
    }
    // Turns the block's light pointers back into record indices by subtracting the start of
    // m_Active.records. This works only for blocks collected from m_Active, not for lights a test
    // keeps in a local ActiveLights.
    std::vector<int> Indices(const ForwardLightsBlock& block, int first, int count) const
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(int(block.GetLights()[first + i] - m_Active.records.data()));
        return out;
    }

    FakeRenderer m_Renderer{"lit"};
    ActiveLights m_Active;
    dynamic_array<ObjectLightEntry> m_List{kMemTempAlloc};
    dynamic_array<uint8_t> m_Blocks{kMemTempAlloc};
    VisibleNode m_Node;
};

constexpr int kSpot = kLightSpot, kDir = kLightDirectional, kPoint = kLightPoint;
constexpr int kAuto = kLightRenderAuto, kImportant = kLightRenderImportant, kNotImportant = kLightRenderNotImportant;

TEST_F(ForwardLightsTest, LightsSplitIntoMainPixelVertexAndSH)
{
    // The fade is (last - next) / (previous - next + 0.001), where last is the final light that
    // fits, previous the one before it and next the first that does not. For importances 10, 8, 6
    // at a limit of 2 that is 2 / 4.001. The light at the limit then appears in both lists, as
    // index 1 does in the first case.
    const float blendOf10_8_6 = (8.0f - 6.0f) / (10.0f - 6.0f + 0.001f);
    struct Case
    {
        const char* what;
        std::vector<LightDesc> lights;
        uint8_t flags;
        int limit;
        // mainLight declares that culling already found a main light, which the cases expect to be
        // record 0. offScreen marks the node as lit by an off-screen light.
        bool mainLight, offScreen;
        int main; ///< list index of the main light, -1 none
        // List indices in the order the block stores them, pixel lights first and vertex lights
        // straight after.
        std::vector<int> pixel, vertex;
        // A value of 1 means no fading. The vertex fade follows the same formula as the blend:
        // with importances 6, 5, 4, 3, 2 and four vertex slots it is (3 - 2) / (4 - 2 + 0.001),
        // about 0.49975, so it is the neighbouring light that counts and not the strongest one.
        float blend, lastVertexFade;
        // True when no light was added to the SH, which leaves the ambient coefficients unchanged
        // byte for byte. The lightmapped case expects this too, since its leftover directional
        // light is dropped instead of being folded in.
        bool shIsAmbient;
    } cases[] = {
        {"limit 2, automatic 10 8 6 4 2",
         {{kPoint, kAuto, 10}, {kPoint, kAuto, 8}, {kPoint, kAuto, 6}, {kPoint, kAuto, 4}, {kPoint, kAuto, 2}},
         0, 2, false, false, -1, {0, 1}, {1, 2, 3, 4}, blendOf10_8_6, 1.0f, true},
        {"an important light behind the limit is per pixel; a not-important directional goes into SH",
         {{kPoint, kAuto, 10}, {kDir, kNotImportant, 9}, {kPoint, kAuto, 8}, {kPoint, kImportant, 5}},
         0, 1, false, false, -1, {0, 3}, {2}, 1.0f, (8.0f - 5.0f) / (9.0f - 5.0f + 0.001f), false},
        {"no additional pixel lights", {{kPoint, kImportant, 10}, {kPoint, kAuto, 8}},
         ForwardLightSettings::kNoAdditionalPixelLights, 4, false, false, -1, {}, {0, 1}, 1.0f, 1.0f, true},
        {"a lightmapped object drops the rest; no blend insertion",
         {{kPoint, kAuto, 10}, {kPoint, kAuto, 8}, {kPoint, kAuto, 6}, {kDir, kAuto, 4}},
         ForwardLightSettings::kLightmapped, 2, false, false, -1, {0, 1}, {}, blendOf10_8_6, 1.0f, true},
        {"past four vertex lights into SH",
         {{kPoint, kAuto, 6}, {kSpot, kAuto, 5}, {kPoint, kAuto, 4}, {kPoint, kAuto, 3}, {kSpot, kAuto, 2}},
         0, 0, false, false, -1, {}, {0, 1, 2, 3}, 1.0f, (3.0f - 2.0f) / (4.0f - 2.0f + 0.001f), false},
        {"a gap of 1000 gives no blend", {{kPoint, kAuto, 10}, {kPoint, kAuto, 8}, {kPoint, kNotImportant, -990}},
         0, 2, false, false, -1, {0, 1}, {2}, 1.0f, 1.0f, true},
        {"the vertex-lit path takes eight lights and no SH",
         std::vector<LightDesc>(12, LightDesc{kPoint, kAuto, 1}), ForwardLightSettings::kVertexLit, 0, false, false,
         -1, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 1.0f, 1.0f, false},
        {"the culled main light is skipped in the list; a directional cookie is per pixel",
         {{kDir, kAuto, 20}, {kDir, kAuto, 10, 0, true}}, 0, 4, true, false, 0, {1}, {}, 1.0f, 1.0f, true},
        {"behind the main light two vertex lights that both fit keep their full colour",
         {{kDir, kAuto, 20}, {kPoint, kAuto, 5}, {kPoint, kAuto, 5}}, 0, 0, true, false, 0, {}, {1, 2}, 1.0f, 1.0f,
         true},
        {"the first directional light without cookie becomes main", {{kPoint, kAuto, 20}, {kDir, kAuto, 10}}, 0, 4,
         false, false, 1, {0}, {}, 1.0f, 1.0f, true},
        {"off-screen lights are dropped", {{kPoint, kAuto, 10, 0, false, true}, {kPoint, kAuto, 8}}, 0, 4, false, true,
         -1, {1}, {}, 1.0f, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ForwardLightSettings settings;
        settings.flags = c.flags;
        settings.pixelLightLimit = c.limit;
        // Every coefficient is distinct and non-zero, from 0.01 to 0.27, so a copied ambient
        // cannot be mistaken for a cleared or shifted one.
        for (int i = 0; i < 27; ++i)
            settings.ambient[i] = 0.01f * float(i + 1);
        const ForwardLightsBlock& block = Collect(c.lights, settings, c.mainLight, c.offScreen);
        EXPECT_EQ(block.mainLight ? int(block.mainLight - m_Active.records.data()) : -1, c.main);
        EXPECT_EQ(Indices(block, 0, block.pixelCount), c.pixel);
        EXPECT_EQ(Indices(block, block.pixelCount, block.vertexCount), c.vertex);
        EXPECT_NEAR(block.blendFade, c.blend, 1e-6f);
        EXPECT_NEAR(block.lastVertexFade, c.lastVertexFade, 1e-6f);
        // The vertex-lit path must leave the SH at zero, without even the ambient term, so it is
        // checked apart from the ambient comparison.
        if (c.flags & ForwardLightSettings::kVertexLit)
            for (float v : block.sh)
                EXPECT_EQ(v, 0.0f);
        else
            EXPECT_EQ(std::memcmp(block.sh, settings.ambient, sizeof(block.sh)) == 0, c.shIsAmbient);
    }
    // Pins the formula to a literal, so an edit to the expression above cannot quietly move the
    // expected value.
    EXPECT_NEAR(blendOf10_8_6, 0.49988f, 1e-5f);
}

TEST_F(ForwardLightsTest, AttenuationFalloffReachesZeroAtTheRange)
{
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(0.0f), 1.0f);
    // The expected value is 1 / (1 + 25 * 0.64) = 1 / 17, so up to here the plain inverse curve
    // still holds.
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(0.64f), 1.0f / 17.0f);
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(2.0f), 0.0f);
    EXPECT_GT(LightAttenuationFalloff(0.8f), 0.0f);
    // The plain curve would give 1 / (1 + 25 * 0.8) = 1 / 21. The result has to be lower yet above
    // zero, because the falloff is already being drawn down to reach zero at 1.
    EXPECT_LT(LightAttenuationFalloff(0.8f), 1.0f / 21.0f);
}

TEST_F(ForwardLightsTest, VertexLitLightsFillEightSlotsWithSpotConesInViewSpace)
{
    ActiveLights active;
    dynamic_array<ObjectLightEntry> list(kMemTempAlloc);
    MakeLights(active, list, {{kSpot, kAuto, 1}, {kPoint, kAuto, 1}});
    active.records[0].lightData->m_SpotAngle = 90.0f;
    active.records[0].lightData->m_Range = 4.0f;
    // Precalc has to run again after the angle and range change, so that the values derived from
    // them follow.
    active.records[0].lightData->Precalc();
    active.records[1].fade = 0.5f;
    Matrix4x4f view;
    view.SetTranslation(Vector3f(0, 0, -10));
    GetGfxDevice().SetViewMatrix(view);
    ShaderPassContext& context = GetSharedPassContext();
    // Fills the diffuse slots with a value no light here produces, so the check on slots 2 to 7
    // proves they were overwritten.
    for (int i = 0; i < 8; ++i)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecLight0Diffuse + i, Vector4f(9, 9, 9, 9));

    const ActiveLight* lights[2] = {&active.records[0], &active.records[1]};
    SetupVertexLitLightsForRenderer(2, lights, context);
    // The 90 degree cone has a half angle of 45 degrees, and c22 is the cosine of half of that.
    // The attenuation holds the outer cosine in x and 1 / (c22 - c45), about 4.61, in y; z is 25 /
    // range² = 25 / 16 and w is range² = 16.
    const float c45 = std::cos(3.14159265f / 4), c22 = std::cos(3.14159265f / 8);
    const Vector4f atten = Builtin("orvex_LightAtten0");
    EXPECT_NEAR(atten.x, c45, 1e-5f);
    EXPECT_NEAR(atten.y, 1.0f / (c22 - c45), 1e-3f);
    EXPECT_NEAR(atten.z, 25.0f / 16.0f, 1e-5f);
    EXPECT_NEAR(atten.w, 16.0f, 1e-5f);
    // The light's world position (0, 2, 0) moves by the view translation of -10 along z.
    EXPECT_EQ(Builtin("orvex_LightPosition0"), Vector4f(0, 2, -10, 1)) << "view-space position";
    EXPECT_EQ(Builtin("orvex_SpotDirection0"), Vector4f(0, 0, -1, 0)) << "negated spot direction";
    EXPECT_EQ(Builtin("orvex_SpotDirection1"), Vector4f(0, 0, 1, 0));
    // No cosine is below -1, so a cone limit of -1 excludes no direction for the point light.
    EXPECT_EQ(Builtin("orvex_LightAtten1").x, -1.0f);
    // The record's fade of 0.5 scales red, green and blue, while the fourth component stays 1.
    const Vector4f faded = Builtin("orvex_LightColor1");
    EXPECT_EQ(faded, Vector4f(0.5f * active.records[1].lightData->m_VertexParams.color.r,
                              0.5f * active.records[1].lightData->m_VertexParams.color.g,
                              0.5f * active.records[1].lightData->m_VertexParams.color.b, 1.0f));
    // Unused slots are written too: black, with a fixed position of (0, 0, 1, 0), so nothing from
    // an earlier object remains.
    for (int i = 2; i < 8; ++i)
    {
        EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kShaderVecLight0Diffuse + i), Vector4f(0, 0, 0, 0));
        EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kShaderVecLight0Position + i), Vector4f(0, 0, 1, 0));
    }
    EXPECT_EQ(Builtin("orvex_VertexLightParams"), Vector4f(2, 0, 1, 0));
    // The low five bits of word 0 hold the light type keywords. One spot in the list is enough for
    // SPOT, although a point light is there as well.
    EXPECT_EQ(context.keywords.GetWord(0) & 0x1F, 1u) << "SPOT";

    // Passing only the second light leaves the point light, so the keyword must switch from bit 0
    // to bit 3 and not add to it.
    SetupVertexLitLightsForRenderer(1, lights + 1, context);
    EXPECT_EQ(context.keywords.GetWord(0) & 0x1F, 8u) << "POINT";
    // A count of zero goes with a null light array, and it clears the type keywords left by the
    // call before.
    SetupFixedFunctionLights(0, nullptr, context);
    EXPECT_EQ(context.keywords.GetWord(0) & 0x1F, 0u);
    EXPECT_EQ(Builtin("orvex_VertexLightParams"), Vector4f(0, 0, 1, 0));
}

TEST_F(ForwardLightsTest, PassLightSetsTypeKeywordsAndMatrixAndLeavesADirectionalWithoutCookieAlone)
{
    ActiveLights active;
    dynamic_array<ObjectLightEntry> list(kMemTempAlloc);
    MakeLights(active, list,
               {{kSpot, kAuto, 1}, {kDir, kAuto, 1}, {kDir, kAuto, 1, 0, true}, {kPoint, kAuto, 1}, {kPoint, kAuto, 1, 0, true}});
    ShaderPassContext& context = GetSharedPassContext();
    // One bit per kind in the order of the lights above: spot, directional, directional with
    // cookie, point, point with cookie. The same keyword set is reused through the loop, so each
    // call must also clear the bit of the previous kind.
    const uint64_t expected[5] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i)
    {
        SetLightTypeKeywords(*active.records[i].lightData, context.keywords);
        EXPECT_EQ(context.keywords.GetWord(0) & 0x1F, expected[i]) << i;
    }

    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const int matrixIndex = int(uint32_t(FastPropertyName("_LightMatrix0").index) & kBuiltinIndexMask);
    const int textureName = FastPropertyName("_LightTexture0").index;
    Matrix4x4f marker;
    // A recognisable matrix is planted first, so that leaving it alone can be told from writing an
    // identity or a zero matrix.
    marker.SetTranslation(Vector3f(7, 7, 7));
    values.SetMatrixParam(matrixIndex, marker);
    // The index is negative when the property is absent, hence the guards around each access to
    // the record.
    const int32_t textureAt = context.properties.FindTextureProperty(textureName);
    ShaderTextureRecord savedTexture{};
    if (textureAt >= 0)
        savedTexture = context.properties.GetTextureAt(textureAt);
    SharedLightData& directional = *active.records[1].lightData;
    directional.m_Intensity = 2.0f;
    directional.Precalc();
    SetupLightForPass(directional, context, 0.5f);
    EXPECT_EQ(std::memcmp(&values.GetMatrixParam(matrixIndex), &marker, sizeof(marker)), 0);
    // An assertion that stops the test, because the comparison below reads the record at the old
    // index.
    ASSERT_EQ(context.properties.FindTextureProperty(textureName), textureAt);
    if (textureAt >= 0) {
        EXPECT_EQ(std::memcmp(&savedTexture, &context.properties.GetTextureAt(textureAt), sizeof(savedTexture)), 0);
    }
    const Vector3f f = directional.GetForward();
    // A directional light passes the direction towards the light with w = 0, whereas the point
    // light below passes its position with w = 1.
    EXPECT_EQ(Builtin("_WorldSpaceLightPos0"), Vector4f(-f.x, -f.y, -f.z, 0));
    const ColorRGBAf& c = directional.m_VertexParams.color;
    // The pass fade of 0.5 scales alpha as well, unlike the vertex-lit colours, where the fourth
    // component stays 1.
    EXPECT_EQ(Builtin("_LightColor0"), Vector4f(0.5f * c.r, 0.5f * c.g, 0.5f * c.b, 0.5f * c.a));

    SharedLightData& point = *active.records[3].lightData;
    // Precalc is not called after this change, so the matrix check below depends on the pass setup
    // reading m_Range itself.
    point.m_Range = 4.0f;
    SetupLightForPass(point, context, 1.0f);
    EXPECT_EQ(Builtin("_WorldSpaceLightPos0"), Vector4f(3, 2, 0, 1));
    // The sample lies 4 units along z from the light at (3, 2, 0). Divided by the range of 4, it
    // lands at z = 1.
    const Vector3f atLight = values.GetMatrixParam(matrixIndex).MultiplyPoint3(Vector3f(3, 2, 4));
    EXPECT_NEAR(atLight.z, 1.0f, 1e-6f) << "range-scaled light space";

    SharedLightData& spot = *active.records[0].lightData;
    spot.m_Range = 2.0f;
    // Set directly and without Precalc: a cotangent of 1 is a half angle of 45 degrees, so tan(h)
    // is 1 as well.
    spot.m_SpotCotangent = 1.0f; // 90 degrees
    SetupLightForPass(spot, context, 1.0f);
    const Vector4f w = values.GetMatrixParam(matrixIndex).GetRow(3);
    // The factor on z is 2 * tan(h) / range = 2 * 1 / 2 = 1.
    EXPECT_NEAR(w.z, 2.0f * 1.0f / 2.0f, 1e-6f) << "w' = 2 tan(h) z in range units";
}

TEST_F(ForwardLightsTest, BaseVertexLightsFadeAtTheBlendAndTheLastLight)
{
    ActiveLights active;
    dynamic_array<ObjectLightEntry> list(kMemTempAlloc);
    MakeLights(active, list, {{kPoint, kAuto, 1}, {kPoint, kAuto, 1}, {kPoint, kAuto, 1}});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The block is built by hand here. Zeroed bytes give it a null main light, which the check for
    // a black _LightColor0 relies on.
    bytes.resize_initialized(ForwardLightsBlockSize(3), 0);
    auto& block = *reinterpret_cast<ForwardLightsBlock*>(bytes.data());
    // Light 0 is the pixel light, so the vertex lights start at the second pointer and light 1
    // fills vertex slot 0.
    block.pixelCount = 1;
    block.vertexCount = 2;
    block.blendFade = 0.25f;
    block.lastVertexFade = 0.5f;
    const ActiveLight* order[3] = {&active.records[0], &active.records[1], &active.records[2]};
    // The light pointers lie directly behind the block header, which is also why the buffer was
    // sized for three lights.
    std::memcpy(bytes.data() + sizeof(ForwardLightsBlock), order, sizeof(order));
    ShaderPassContext& context = GetSharedPassContext();

    SetupVertexLights(block, context);
    const ColorRGBAf& c = active.records[1].lightData->m_VertexParams.color;
    // The first vertex light is the one blended with the pixel pass, so it gets the remainder 1 -
    // blendFade = 0.75. The last one is scaled by lastVertexFade = 0.5.
    EXPECT_EQ(Builtin("orvex_LightColor0"), Vector4f(0.75f * c.r, 0.75f * c.g, 0.75f * c.b, 0.75f * c.a));
    EXPECT_EQ(Builtin("orvex_LightColor1").x, 0.5f * c.r);
    EXPECT_EQ(Builtin("orvex_LightColor2"), Vector4f(0, 0, 0, 0));
    // The x positions of the lights are packed into one vector: 1 and 2 from records 1 and 2, then
    // 0 for the two unused slots.
    EXPECT_EQ(Builtin("orvex_4LightPosX0"), Vector4f(1, 2, 0, 0));
    EXPECT_EQ(Builtin("orvex_4LightAtten0"), Vector4f(0.25f, 0.25f, 1, 1)) << "25 / range² with range 10";
    // Bit 24 is on while the block has vertex lights and must go off again when it has none.
    EXPECT_TRUE(context.keywords.GetWord(0) & (1ull << 24));
    EXPECT_EQ(Builtin("_LightColor0"), Vector4f(0, 0, 0, 0)) << "no main light";

    block.vertexCount = 0;
    SetupVertexLights(block, context);
    EXPECT_FALSE(context.keywords.GetWord(0) & (1ull << 24));
    EXPECT_EQ(Builtin("orvex_4LightPosX0"), Vector4f(1, 2, 0, 0)) << "the arrays keep their contents";
}

/// Puts scissor changes, with the light colour then in place, into the draw log.
class ScissorLoggingDevice : public RecordingGfxDevice
{
public:
    void SetScissorRect(const RectInt& r) override
    {
        RecordingGfxDevice::SetScissorRect(r);
        // The colour is read at the moment the scissor is set, so the log shows whether that
        // light's values were already in place.
        Log().push_back("Scissor(" + Args(r) + ") red " + Number(Builtin("_LightColor0").x));
    }
    void DisableScissor() override
    {
        RecordingGfxDevice::DisableScissor();
        Log().push_back("NoScissor");
    }
};

TEST_F(ForwardLightsTest, EachAdditionalPassDrawsOncePerPixelLightUnderItsScissor)
{
    ScissorLoggingDevice scissors;
    // The logging device has to be current before the loop renders, as the scissor calls and the
    // parameter reads both go through it.
    SetGfxDevice(&scissors);
    Shader& shader = MakeShader("Lit", "Pass { Tags { \"LightMode\"=\"ForwardBase\" } } "
                                       "Pass { Tags { \"LightMode\"=\"ForwardAdd\" } } "
                                       "Pass { Tags { \"LightMode\"=\"ForwardAdd\" } }");
    Material& material = MakeMaterialWith(shader, 3000);
    FakeRenderer renderer("r");
    renderer.materials = {&material};
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, renderer, Vector3f(0, 0, 5));
    dynamic_array<ObjectLightEntry> list(kMemTempAlloc);
    MakeLights(results.activeLights, list, {{kPoint, kImportant, 1002}, {kSpot, kImportant, 1001}});
    // Light 0 keeps a red of 1 and this one gets 0.5, so the red value in the log tells which
    // light was active. Precalc carries the new colour into m_VertexParams, from which the
    // expected text is taken.
    results.activeLights.records[1].lightData->m_Color = ColorRGBAf(0.5f, 0, 0, 1);
    results.activeLights.records[1].lightData->Precalc();
    results.objectLightEntries.assign(list.begin(), list.end());
    // The offsets bound each object's run in the entry list: object 0 owns entries 0 up to but not
    // including 2.
    results.objectLightOffsets.push_back(0);
    results.objectLightOffsets.push_back(2);
    // Deliberately different from the loop's render rectangle, so a scissor computed from the
    // wrong one shows up.
    scissors.SetViewport(RectInt{10, 20, 200, 100});
    loop.Render(1, results, nullptr, false);

    // Everything before the first Apply is setup and is skipped. After that only shader applies,
    // draws and scissor changes are kept; the search for "Scissor" matches "NoScissor" too.
    std::vector<std::string> calls;
    for (const std::string& entry : Log())
        if (!calls.empty() || entry.compare(0, 5, "Apply") == 0)
            if (entry.compare(0, 6, "Render") == 0 || entry.compare(0, 5, "Apply") == 0 || entry.find("Scissor") != std::string::npos)
            calls.push_back(entry);
    const RectInt viewport = RectfToRectInt(loop.GetRenderRectangle());
    ASSERT_FALSE(viewport == scissors.GetViewport()) << "the rectangles must differ to tell them apart";
    // Maps a light's normalised screenRect into the render rectangle. With a width of 200 starting
    // at x = 10, light 1 would begin at 10 + 0.25 * 200 = 60 and be 50 wide.
    auto rect = [&](int i) {
        Rectf r(0.25f * float(i) * float(viewport.width) + float(viewport.x), 0.5f * float(viewport.height) + float(viewport.y),
                0.25f * float(viewport.width), 0.5f * float(viewport.height));
        return RecordingGfxDevice::Args(RectfToRectInt(r));
    };
    const std::string red0 = RecordingGfxDevice::Number(results.activeLights.records[0].lightData->m_VertexParams.color.r);
    const std::string red1 = RecordingGfxDevice::Number(results.activeLights.records[1].lightData->m_VertexParams.color.r);
    std::vector<std::string> perLight;
    // Passes are the outer loop and lights the inner one: pass 1 draws light 0 then light 1 before
    // pass 2 starts. Within each draw the colour comes first, then the scissor, the apply, the
    // draw and the scissor's removal.
    for (int pass = 1; pass <= 2; ++pass)
        for (const auto& [i, red] : {std::pair{0, red0}, std::pair{1, red1}})
        {
            perLight.push_back("Scissor(" + rect(i) + ") red " + red);
            perLight.push_back("Apply(Lit:" + std::to_string(pass) + ")");
            perLight.push_back("Render(r,0)");
            perLight.push_back("NoScissor");
        }
    // The base pass draws once and without any scissor, ahead of all additional passes.
    std::vector<std::string> expected = {"Apply(Lit:0)", "Render(r,0)"};
    expected.insert(expected.end(), perLight.begin(), perLight.end());
    // The loop's own restore at its end.
    expected.push_back("NoScissor");
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(scissors.IsScissorEnabled());
}
} // namespace
} // namespace renderlooptest
