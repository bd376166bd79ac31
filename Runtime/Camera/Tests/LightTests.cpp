/*
 * Drives Light and its shared data record through the paths that change them: serialized reads,
 * consistency checks, derived vertex parameters, copy-on-write, the light manager's list,
 * transform moves, animation curves and halos. A typical test gets a light from MakeLight, writes
 * raw fields through GetWritableLightData, calls CheckConsistency or Precalc itself, and reads the
 * result back through GetLightData. Raw writes skip the clamping that setters such as SetIntensity
 * do, which lets the tests plant bad values. The colour space query, the animation module and the
 * render manager are global, so whoever installs one has to remove it again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "Runtime/Camera/Lighting/HaloManager.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Player/AnimationBindingInterface.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
/// A texture object of a chosen class (2D or cube) and size.
template <int kClassID> class FakeTextureObject : public Texture
{
public:
    // The class ID is a template parameter, so one body can stand for a 2D texture and for a cube
    // map; kClassIDStatic, which ProduceTexture reads, carries it.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(FakeTextureObject, Texture, kClassID, false)
    FakeTextureObject(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    // Dimension follows from the class ID: 4 for the cube map class, 2 otherwise.
    int GetDimension() const override { return kClassID == ClassID(Cubemap) ? 4 : 2; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    int GetGLWidth() const override { return width; }
    int GetGLHeight() const override { return height; }
    // Nothing is uploaded or unloaded, so the object needs no graphics device. Tests depend on its
    // class and size alone.
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }
    // These back both the data size and the GL size. ProduceTexture overwrites them after
    // construction, so 64 lasts only until then.
    int width = 64, height = 64;
};
typedef FakeTextureObject<ClassID(Texture2D)> Fake2D;
typedef FakeTextureObject<ClassID(Cubemap)> FakeCube;

// Registers T's class the first time it is asked for, then produces an object and sets its size.
// The caller owns the result and ends it with DestroyObjectImmediate.
template <class T> T* ProduceTexture(int width, int height)
{
    // Class registration outlives a single call, so an ID that already has RTTI is not registered
    // again.
    if (!Object::GetClassRTTI(T::kClassIDStatic))
    {
        Object::RegisterClass(T::kClassIDStatic, ClassID(Texture), "FakeTexture", int(sizeof(T)),
                              [](MemLabelIdentifier label, ObjectCreationMode mode) -> Object* {
                                  return ProduceObjectOfClass<T>(label, mode);
                              },
                              false);
        // Rebuilt after the registration so that the table takes in the new class below Texture.
        Object::BuildDerivationTable();
    }
    T* texture = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
    texture->width = width;
    texture->height = height;
    return texture;
}

// Kept at file scope because the query is a plain function pointer and can carry no state of its
// own. 0 is the resting value; a test sets 1 to pose as a linear project.
int s_ColorSpace = 0;
// Answers the colour space query with whatever s_ColorSpace holds at the time of the call, so a
// test can switch spaces without installing the query again. The second output is true in both
// cases.
bool ProjectColorSpace(int& active, bool& linear)
{
    active = s_ColorSpace;
    linear = true;
    return true;
}

/// Light data of older versions: the fields a conversion reads.
struct OldLight
{
    // Written into the stream by SetVersion, so one struct can pose as version 2, 5 or 6 and
    // trigger different conversions on the same fields.
    int version = 2;
    float spotAngle = 40.0f;
    float intensity = 0.5f;
    float indirect = 0.7f;
    // Fields that are not written here, such as the cookie size, are missing from the data the
    // light reads.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(spotAngle, "m_SpotAngle");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(indirect, "m_IndirectIntensity");
    }
};

/// An animation module keeping what registers with it.
struct RecordingAnimation : IAnimation
{
    // Keyed by the two ints given at registration. The pointers are borrowed: erasing an entry
    // frees nothing, and a second registration under the same key replaces the first.
    std::map<std::pair<int, int>, IAnimationBinding*> bindings;
    void RegisterBinding(int c, int i, IAnimationBinding* b) override { bindings[{c, i}] = b; }
    void UnregisterBinding(int c, int i) override { bindings.erase({c, i}); }
};

} // namespace

class LightTest : public CameraTest
{
protected:
    // Removes the query before the base teardown, so that no later test sees ProjectColorSpace or
    // a linear setting left over from this one.
    void TearDown() override
    {
        SetProjectColorSpaceQuery(nullptr);
        s_ColorSpace = 0;
        CameraTest::TearDown();
    }
};

// Writes a spot light, reads it into a light that starts as a point light, and then compares the
// type tree with a fixed text. The differing start type means a lost m_Type would show up.
TEST_F(LightTest, VersionSixRoundTripsThroughEveryReaderWithItsTree)
{
    Light& written = MakeLight(kLightSpot);
    SharedLightData& d = written.GetWritableLightData();
    d.m_Color = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    d.m_Intensity = 1.5f;
    d.m_Range = 7.0f;
    d.m_SpotAngle = 50.0f;
    d.m_CookieSize = 3.0f;
    d.m_Shadows.m_Type = 2;
    d.m_Shadows.m_Bias = 0.1f;
    d.m_DrawHalo = true;
    d.m_ActuallyLightmapped = true;
    d.m_RenderMode = 1;
    d.m_CullingMask.m_Bits = 0x00FF00FFu;
    d.m_Lightmapping = 1;
    Light& scratch = MakeLight(kLightPoint);
    ExpectRoundTripsByTree(written, scratch, "Light");
    EXPECT_EQ(scratch.GetLightData().m_CullingMask.m_Bits, 0x00FF00FFu);
    EXPECT_FLOAT_EQ(scratch.GetLightData().m_CookieSize, 3.0f);

    // Pins field order, type names, nesting, the flag column and the versions, 6 for Light and 2
    // for BitField. A changed layout fails here even if writer and reader still agree with each
    // other, which the round trip alone would not notice.
    const char* expected =
        "Base Light v6 8000\n"
        "  m_GameObject PPtr<GameObject> 10041\n"
        "    m_FileID int 10041\n"
        "    m_PathID SInt64 10041\n"
        "  m_Enabled UInt8 4101\n"
        "  m_Type int 800\n"
        "  m_Color ColorRGBA 800\n"
        "    r float 801\n"
        "    g float 801\n"
        "    b float 801\n"
        "    a float 801\n"
        "  m_Intensity float 0\n"
        "  m_Range float 800\n"
        "  m_SpotAngle float 800\n"
        "  m_CookieSize float 0\n"
        "  m_Shadows ShadowSettings 0\n"
        "    m_Type int 800\n"
        "    m_Resolution int 0\n"
        "    m_Strength float 0\n"
        "    m_Bias float 0\n"
        "    m_NormalBias float 0\n"
        "    m_NearPlane float 0\n"
        "  m_Cookie PPtr<Texture> 0\n"
        "    m_FileID int 1\n"
        "    m_PathID SInt64 1\n"
        "  m_DrawHalo bool 800\n"
        "  m_ActuallyLightmapped bool 804001\n"
        "  m_Flare PPtr<Flare> 0\n"
        "    m_FileID int 1\n"
        "    m_PathID SInt64 1\n"
        "  m_RenderMode int 0\n"
        "  m_CullingMask BitField v2 0\n"
        "    m_Bits unsigned int 400001\n"
        "  m_Lightmapping int 0\n"
        "  m_BounceIntensity float 0\n";
    EXPECT_EQ(Dump(TreeOf(written, "Light")), expected);
}

// Feeds the same light three streams in a row, so each read also has to replace what the previous
// one left behind.
TEST_F(LightTest, OlderVersionsConvertCookieSizeIntensityAndTheRenamedBounce)
{
    Light& light = MakeLight(kLightSpot);
    // The defaults give easy numbers: angle 40 becomes cookie size 80, and intensity 0.5 becomes
    // 1. No query is installed yet, and the project then counts as gamma.
    OldLight v2;
    ASSERT_TRUE(SafeReadFrom(v2, "Light", light));
    EXPECT_FLOAT_EQ(light.GetLightData().m_CookieSize, 80.0f) << "twice the spot angle";
    EXPECT_FLOAT_EQ(light.GetBounceIntensity(), 0.7f) << "\"m_IndirectIntensity\" fills m_BounceIntensity";
    EXPECT_FLOAT_EQ(light.GetLightData().m_Intensity, 1.0f) << "doubled in a gamma project";

    // Intensity 0.25 is first doubled to 0.5 and then taken from linear to gamma, because the
    // query now reports 1. The light still held cookie size 80 from the version 2 read, so the 10
    // expected below shows that neither the old value nor twice the angle is used.
    OldLight v5;
    v5.version = 5;
    v5.intensity = 0.25f;
    SetProjectColorSpaceQuery(&ProjectColorSpace);
    s_ColorSpace = 1;
    ASSERT_TRUE(SafeReadFrom(v5, "Light", light));
    EXPECT_FLOAT_EQ(light.GetLightData().m_Intensity, LinearToGammaSpace(0.5f)) << "linear project";
    EXPECT_FLOAT_EQ(light.GetLightData().m_CookieSize, 10.0f) << "version 5 keeps its own cookie size";

    // Same fields and same linear project as the version 5 read, so the version number alone
    // accounts for the intensity staying at 0.25.
    OldLight v6 = v5;
    v6.version = 6;
    ASSERT_TRUE(SafeReadFrom(v6, "Light", light));
    EXPECT_FLOAT_EQ(light.GetLightData().m_Intensity, 0.25f) << "current data is not converted";
}

// Plants values out of range through the writable record and expects CheckConsistency to pull them
// back to the nearest bound, or to a fallback where the setting is a choice.
TEST_F(LightTest, CheckConsistencyClampsEachSettingInTurn)
{
    Light& light = MakeLight(kLightSpot);
    struct Case
    {
        int lightmapping, expected;
    };
    // Only 1, 2 and 4 survive and anything else becomes 4. The case 3 matters because it lies
    // between valid values, so a plain range check would let it through.
    for (const Case c : {Case{3, 4}, Case{0, 4}, Case{8, 4}, Case{-1, 4}, Case{1, 1}, Case{2, 2}, Case{4, 4}})
    {
        light.GetWritableLightData().m_Lightmapping = c.lightmapping;
        light.CheckConsistency();
        EXPECT_EQ(light.GetLightData().m_Lightmapping, c.expected) << c.lightmapping;
    }
    struct AngleCase
    {
        float angle, expected;
    };
    // The spot angle is held within 1 to 179 degrees; 45 shows that a value inside the range is
    // left alone.
    for (const AngleCase c : {AngleCase{0.5f, 1.0f}, AngleCase{200.0f, 179.0f}, AngleCase{45.0f, 45.0f}})
    {
        light.GetWritableLightData().m_SpotAngle = c.angle;
        light.CheckConsistency();
        EXPECT_FLOAT_EQ(light.GetLightData().m_SpotAngle, c.expected) << c.angle;
    }
    // Several fields are wrong at once, so one call has to repair them all: type 7 becomes 3, bias
    // 11 becomes 10, a near plane of 0 becomes 0.1, and the negative sizes become 0.
    SharedLightData& d = light.GetWritableLightData();
    d.m_Type = 7;
    d.m_Range = -2.0f;
    d.m_CookieSize = -1.0f;
    d.m_Shadows.m_Bias = 11.0f;
    d.m_Shadows.m_NormalBias = -1.0f;
    d.m_Shadows.m_NearPlane = 0.0f;
    light.CheckConsistency();
    EXPECT_EQ(light.GetLightData().m_Type, 3);
    EXPECT_EQ(light.GetLightData().m_Range, 0.0f);
    EXPECT_EQ(light.GetLightData().m_CookieSize, 0.0f);
    EXPECT_EQ(light.GetLightData().m_Shadows.m_Bias, 10.0f);
    EXPECT_EQ(light.GetLightData().m_Shadows.m_NormalBias, 0.0f);
    EXPECT_FLOAT_EQ(light.GetLightData().m_Shadows.m_NearPlane, 0.1f);
    // The lower end of the type range: -1 goes to 0, not to the upper bound 3.
    light.GetWritableLightData().m_Type = -1;
    light.CheckConsistency();
    EXPECT_EQ(light.GetLightData().m_Type, 0);
}

// A point light takes a cube map, while directional and spot lights take a 2D texture, and for a
// spot light it must be square as well.
TEST_F(LightTest, CookiesOfTheWrongKindAreDroppedAndANonSquareSpotCookieIsReported)
{
    Fake2D* flat = ProduceTexture<Fake2D>(64, 64);
    Fake2D* wide = ProduceTexture<Fake2D>(256, 128);
    FakeCube* cube = ProduceTexture<FakeCube>(32, 32);
    struct Case
    {
        int type;
        Object* cookie;
        bool kept;
        bool logged;
    };
    // Each light type gets one refused and one accepted cookie. Only the 256 by 128 texture on a
    // spot light is expected to log the square message; the two cookies of the wrong kind go
    // without it.
    const Case cases[] = {{kLightPoint, flat, false, false}, {kLightPoint, cube, true, false},
                          {kLightDirectional, cube, false, false}, {kLightDirectional, flat, true, false},
                          {kLightSpot, wide, false, true}, {kLightSpot, flat, true, false}};
    for (const Case& c : cases)
    {
        Light& light = MakeLight(c.type);
        light.GetWritableLightData().m_Cookie.instanceID = c.cookie->GetInstanceID();
        // Made anew for each case, so a message from one light cannot satisfy the check for the
        // next.
        LogCapture log;
        light.CheckConsistency();
        // Runs after the check so that m_HasCookie is derived from the cookie that survived it.
        light.Precalc();
        EXPECT_EQ(light.GetLightData().m_Cookie.instanceID != 0, c.kept) << c.type;
        EXPECT_EQ(light.GetLightData().m_HasCookie, c.kept) << c.type;
        EXPECT_EQ(log.Contains("Spotlight cookies must be square (width and height must be equal)"), c.logged);
    }
    DestroyObjectImmediate(flat);
    DestroyObjectImmediate(wide);
    DestroyObjectImmediate(cube);
}

// Covers the setter's clamp to 0 through 8 and then the values Precalc derives, for a spot, a
// directional and a baked-only light and finally for an unknown type.
TEST_F(LightTest, IntensityIsClampedAndPrecalcDerivesTheVertexParameters)
{
    Light& light = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    light.SetIntensity(12.0f);
    EXPECT_EQ(light.GetLightData().m_Intensity, 8.0f);
    light.SetIntensity(-1.0f);
    EXPECT_EQ(light.GetLightData().m_Intensity, 0.0f);

    // Green 0.5 times intensity 0.5 gives 0.25, and that product is what gets converted to linear.
    // Alpha is scaled to 0.5 as well but not converted.
    light.SetIntensity(0.5f);
    light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const SharedLightData& d = light.GetLightData();
    // The default spot angle is 30 degrees and the half angle counts: the cotangent of 15 degrees
    // is 3.732 and its secant is 1.035.
    EXPECT_NEAR(d.m_SpotCotangent, 3.7320509f, 1e-5f) << "30 degrees";
    EXPECT_NEAR(d.m_SpotSecant, 1.0352762f, 1e-6f);
    EXPECT_FLOAT_EQ(d.m_LinearColor.g, GammaToLinearSpace(0.25f)) << "linear whatever the colour space";
    EXPECT_FLOAT_EQ(d.m_LinearColor.a, 0.5f);
    const VertexLightParams& v = d.m_VertexParams;
    EXPECT_EQ(v.type, kLightSpot);
    EXPECT_EQ(v.position, Vector4f(1, 2, 3, 1));
    EXPECT_EQ(v.spotDirection, Vector4f(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(v.color.g, 0.25f) << "gamma project: unconverted";
    // 25 divided by the squared range; the default range of 10 gives 0.25.
    EXPECT_FLOAT_EQ(v.quadAtten, 25.0f / 100.0f);
    EXPECT_FLOAT_EQ(v.spotAngle, 30.0f);

    // A directional light stores a direction with w = 0 in the position slot, so its place at (5,
    // 5, 5) has no effect. A spot angle of -1 marks a light without a cone.
    Light& sun = MakeLight(kLightDirectional, Vector3f(5, 5, 5));
    EXPECT_EQ(sun.GetLightData().m_VertexParams.position, Vector4f(0, 0, 1, 0)) << "the forward axis";
    EXPECT_EQ(sun.GetLightData().m_VertexParams.spotAngle, -1.0f);

    // MakeLight has already derived parameters for a point light of range 10. After the switch to
    // baked-only, Precalc updates type and range, yet quadAtten stays at 0.25, where a range of 2
    // would have given 25 / 4 = 6.25.
    Light& baked = MakeLight(kLightPoint, Vector3f(4, 0, 0));
    baked.GetWritableLightData().m_Type = kLightBakedOnly;
    baked.GetWritableLightData().m_Range = 2.0f;
    baked.Precalc();
    const VertexLightParams& b = baked.GetLightData().m_VertexParams;
    EXPECT_EQ(b.type, kLightBakedOnly);
    EXPECT_EQ(b.range, 2.0f);
    EXPECT_EQ(b.position, Vector4f(4, 0, 0, 1)) << "type 3 leaves the position as it was";
    EXPECT_FLOAT_EQ(b.quadAtten, 0.25f);

    // Type 9 goes straight to Precalc. CheckConsistency would have turned it into 3 and the
    // message would never be reached.
    LogCapture log;
    baked.GetWritableLightData().m_Type = 9;
    baked.Precalc();
    EXPECT_TRUE(log.Contains("Unsupported light type"));
}

// Light data is reference counted and copied on write: a setter that finds the record shared moves
// the light to a new one, so a job can go on reading the old values.
TEST_F(LightTest, AHeldRecordKeepsItsValuesWhileTheLightWritesAFreshOne)
{
    Light& light = MakeLight(kLightPoint);
    light.SetColor(ColorRGBAf(1, 0, 0, 1));
    // Adds a reference that the holder must give back with Release, using the label the record was
    // allocated with.
    SharedLightData* held = light.AcquireLightData();
    light.SetColor(ColorRGBAf(0, 0, 1, 1));
    EXPECT_NE(&light.GetLightData(), held);
    EXPECT_EQ(held->m_Color, ColorRGBAf(1, 0, 0, 1)) << "the job's copy";
    EXPECT_EQ(light.GetLightData().m_Color, ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(held->GetRefCount(), 1) << "the light gave its reference up";
    // The light has let go of this record, so this drops the last reference.
    held->Release(kMemVertexData);

    const SharedLightData* mine = &light.GetLightData();
    light.SetIntensity(2.0f);
    EXPECT_EQ(&light.GetLightData(), mine) << "an unshared record is written in place";
}

// List membership follows the enabled state, and list order decides between directional lights of
// equal brightness.
TEST_F(LightTest, TheManagerListsEnabledLightsInAddOrderAndFindsTheBrightestSun)
{
    Light& a = MakeLight(kLightDirectional);
    Light& b = MakeLight(kLightPoint);
    Light& c = MakeLight(kLightDirectional);
    Light& off = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Quaternionf::Identity(), false);
    std::vector<Light*> listed;
    GetLightManager().GetAllLights().ForEach([&](ListNode<Light>& node) { listed.push_back(node.GetData()); });
    EXPECT_EQ(listed, (std::vector<Light*>{&a, &b, &c}));
    EXPECT_FALSE(off.GetListNode().IsInList());

    EXPECT_EQ(FindBrightestDirectionalLight(false), &a) << "equal scores: the earlier light";
    c.SetIntensity(2.0f);
    EXPECT_EQ(FindBrightestDirectionalLight(false), &c);
    // With the argument true, a light whose culling mask is empty is passed over; with false the
    // mask plays no part and c still wins by intensity 2 against 1.
    c.GetWritableLightData().m_CullingMask.m_Bits = 0;
    EXPECT_EQ(FindBrightestDirectionalLight(true), &a) << "c lights no layer";
    EXPECT_EQ(FindBrightestDirectionalLight(false), &c);

    // a leaves the list for good, while b leaves and comes back, which moves it from before c to
    // after it.
    a.SetEnabled(false);
    b.SetEnabled(false);
    b.SetEnabled(true);
    listed.clear();
    GetLightManager().GetAllLights().ForEach([&](ListNode<Light>& node) { listed.push_back(node.GetData()); });
    EXPECT_EQ(listed, (std::vector<Light*>{&c, &b})) << "re-added at the tail";
    // None of these lights asks for a halo or a flare, so the handles stay at their empty values,
    // which differ: 0 for a halo and -1 for a flare.
    RefreshLightsForRenderSettings(0);
    EXPECT_EQ(c.GetHaloHandle(), 0);
    EXPECT_EQ(c.GetFlareHandle(), -1);
}

// Moving the transform updates both the stored matrix and the vertex parameters without a call to
// Precalc here. Once disabled, the light keeps its last position of 3 although the transform goes
// on to 9.
TEST_F(LightTest, MovingTheTransformMovesTheLightWhileItIsInTheManager)
{
    Light& light = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    Transform& transform = light.GetGameObject().GetTransform();
    transform.SetPosition(Vector3f(0, 3, 0));
    EXPECT_EQ(light.GetLightData().GetWorldPosition(), Vector3f(0, 3, 0));
    EXPECT_EQ(light.GetLightData().m_VertexParams.position, Vector4f(0, 3, 0, 1));
    light.SetEnabled(false);
    transform.SetPosition(Vector3f(0, 9, 0));
    EXPECT_EQ(light.GetLightData().GetWorldPosition(), Vector3f(0, 3, 0)) << "not refreshed outside the manager";
}

// Goes the way a curve does: a property name becomes a GenericBinding, BindValue turns that into a
// CurveTarget, and floats are then read and written through the target.
TEST_F(LightTest, TheAnimationBindingReadsAndWritesTheTwelveProperties)
{
    RecordingAnimation animation;
    SetIAnimation(&animation);
    // Cleaning up first makes the following initialization register the binding again, this time
    // with the recording module.
    CleanupClass_Light();
    InitializeClass_Light();
    const std::pair<int, int> lightBinding(108, 25);
    ASSERT_EQ(animation.bindings.size(), 1u);
    ASSERT_EQ(animation.bindings.count(lightBinding), 1u);
    // Borrowed from the Light class; CleanupClass_Light frees the binding, so it must not be used
    // after that call.
    const IAnimationBinding& binding = *animation.bindings[lightBinding];

    Light& light = MakeLight(kLightSpot);
    // Turns a property name into a binding and fails the test if the name is unknown. The
    // reference flag is set by hand so that a float property can also be offered as a reference
    // curve.
    auto bind = [&](const char* name, bool pptr = false)
    {
        GenericBinding generic;
        EXPECT_TRUE(binding.GenerateBinding(name, pptr, generic)) << name;
        generic.isPPtrCurve = pptr;
        return generic;
    };
    // Returns a target bound to the light. BindValue answers -1 when it refuses, and that fails
    // the test.
    auto bound = [&](const char* name)
    {
        CurveTarget target{nullptr, 25, nullptr, &light};
        EXPECT_NE(binding.BindValue(light, bind(name), target), -1) << name;
        return target;
    };

    // Writes by curve obey the same limits as other writes: range -3 becomes 0, intensity 20
    // becomes 8 and angle 500 becomes 179. Setting green leaves the other channels at 1.
    binding.SetFloatValue(bound("m_Range"), -3.0f);
    EXPECT_EQ(light.GetLightData().m_Range, 0.0f);
    binding.SetFloatValue(bound("m_Color.g"), 0.25f);
    EXPECT_EQ(light.GetLightData().m_Color, ColorRGBAf(1, 0.25f, 1, 1));
    binding.SetFloatValue(bound("m_Intensity"), 20.0f);
    EXPECT_EQ(binding.GetFloatValue(bound("m_Intensity")), 8.0f) << "through SetIntensity";
    binding.SetFloatValue(bound("m_SpotAngle"), 500.0f);
    EXPECT_EQ(binding.GetFloatValue(bound("m_SpotAngle")), 179.0f) << "checked for consistency";
    binding.SetFloatValue(bound("m_Shadows.m_Bias"), 0.3f);
    EXPECT_FLOAT_EQ(light.GetLightData().m_Shadows.m_Bias, 0.3f);
    binding.SetFloatValue(bound("m_DrawHalo"), 1.0f);
    EXPECT_EQ(binding.GetFloatValue(bound("m_DrawHalo")), 1.0f);

    // A name without a binding leaves the target unbound, and reading from such a target gives 0
    // instead of failing.
    GenericBinding unknown;
    EXPECT_FALSE(binding.GenerateBinding("m_Flare", false, unknown));
    CurveTarget unbound{nullptr, 25, nullptr, &light};
    EXPECT_EQ(binding.BindValue(light, unknown, unbound), -1);
    EXPECT_EQ(binding.GetFloatValue(unbound), 0.0f);
    CurveTarget target;
    // The result tells the kind of value: the bool property gives 100001 and the float property
    // 100002.
    EXPECT_EQ(binding.BindValue(light, bind("m_DrawHalo"), target), 100001);
    EXPECT_EQ(binding.BindValue(light, bind("m_CookieSize"), target), 100002);
    EXPECT_EQ(binding.BindValue(light, bind("m_CookieSize", true), target), -1) << "no reference curves";
    // Must come before the module is taken away, since unregistering goes through it.
    CleanupClass_Light();
    EXPECT_TRUE(animation.bindings.empty()) << "unregistered before it was freed";
    SetIAnimation(nullptr);
}

TEST_F(LightTest, ALightWithAHaloKeepsOneEntryWhileEnabled)
{
    // Another owner may already have made the render manager, so it is destroyed below only if it
    // was created here.
    const bool ownManager = GetRenderManagerPtr() == nullptr;
    if (ownManager)
        CreateRenderManager();
    ASSERT_NE(GetHaloManagerPtr(), nullptr) << "made with the render manager";
    const size_t before = GetHaloManagerPtr()->GetHalos().size();
    Light& light = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    // Writing the flag alone makes no halo; Precalc is what adds the entry and gives the light its
    // handle.
    light.GetWritableLightData().m_DrawHalo = true;
    light.Precalc();
    ASSERT_NE(light.GetHaloHandle(), 0);
    // New entries go to the end. The reference is good only until the light is disabled, which
    // removes the entry.
    const HaloEntry& entry = GetHaloManagerPtr()->GetHalos().back();
    EXPECT_EQ(entry.handle, light.GetHaloHandle());
    EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(entry.size, 0.5f * 10.0f) << "the default halo strength times the range";
    EXPECT_EQ(entry.layerMask, 1u);
    EXPECT_EQ(entry.color.r, ColorRGBA32(ColorRGBAf(LinearToGammaSpace(0.5f), 0, 0, 0)).r);
    // Disabling takes the entry out and resets the handle to 0, bringing the count back to what it
    // was before.
    light.SetEnabled(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_EQ(GetHaloManagerPtr()->GetHalos().size(), before);
    if (ownManager)
        DestroyRenderManager();
    EXPECT_EQ(GetHaloManagerPtr(), nullptr);
}
