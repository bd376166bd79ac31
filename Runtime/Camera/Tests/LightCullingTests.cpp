/*
 * Checks which lights survive a camera's cull, in what order, and with which rectangle, fade and
 * flags. Most tests place lights around one standard viewer, run the complete light cull and read
 * the records and counters in the results' active lights. The rules for the main light, realtime
 * visibility and bake state are also called directly on bare light data. Lights are changed
 * through their writable data before the cull, and the results hold references to that data until
 * they are destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Camera/Tests/LightCullingSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Turns a look direction into a light rotation with +y as up. The callers here pass the horizontal
// directions +x and +z, which are well away from that axis.
Quaternionf Facing(const Vector3f& forward)
{
    Quaternionf q = Quaternionf::Identity();
    QuaternionFromLookDirection(forward, Vector3f(0, 1, 0), q);
    return q;
}
} // namespace

// Adds a standard viewer and a running job system to the camera fixture, for the culls that hand
// local lights to jobs.
class LightCullingTest : public CameraTest
{
protected:
    /// A 640 × 480 camera at the origin looking along +z, near 0.3, far 100.
    Camera& MakeViewer()
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, 0));
        TargetSize(camera, 640, 480);
        camera.SetFar(100.0f);
        // The target size is set first, so that an aspect taken from the target is 640 / 480.
        camera.ResetAspect();
        return camera;
    }

    void CullLightsFor(Camera& camera, CullResults& results) { CullCameraLights(camera, results); }

    // A member, so that it exists before the test body starts and outlives every CullResults
    // declared there.
    ScopedJobSystem m_Jobs{3};
};

TEST_F(LightCullingTest, DirectionalLightsNeedNoJobsAndTheMainLightComesFirst)
{
    Camera& camera = MakeViewer();
    Light& first = MakeLight(kLightDirectional);
    Light& second = MakeLight(kLightDirectional);
    Light& third = MakeLight(kLightDirectional);
    // Twice the intensity does not outweigh the factor of 16 that shadows give the second light.
    // The third light also stays behind the dimmer first one, since the main light alone is moved
    // to the front and the rest are not sorted by score.
    third.SetIntensity(2.0f);
    second.GetWritableLightData().m_Shadows.m_Type = 1;
    second.Precalc();
    {
        // The results live in their own scope so that the reference count can be checked again
        // after they are gone.
        CullResults results;
        CullLightsFor(camera, results);
        const ActiveLights& active = results.activeLights;
        ASSERT_EQ(active.records.size(), 3u);
        EXPECT_TRUE(active.hasMainLight);
        EXPECT_EQ(active.directionalCount, 3);
        EXPECT_TRUE(active.directionalShadows);
        EXPECT_EQ(active.records[0].lightData, &second.GetLightData()) << "16 times for its shadows";
        EXPECT_EQ(active.records[1].lightData, &first.GetLightData()) << "then manager order";
        EXPECT_EQ(active.records[2].lightData, &third.GetLightData());
        EXPECT_EQ(active.records[0].screenRect, Rectf(0, 0, 1, 1));
        EXPECT_TRUE(active.records[0].visible && active.records[0].shadowsInRange);
        // A directional light has no finite volume, so its bounds are infinite and its rectangle
        // is the whole viewport.
        EXPECT_TRUE(std::isinf(active.records[0].bounds.m_Extent.x));
        EXPECT_EQ(first.GetLightData().GetRefCount(), 2) << "the active light holds a reference";
    }
    EXPECT_EQ(first.GetLightData().GetRefCount(), 1) << "released with the results";

    LocalLightCullData none;
    JobGroupHandle fence;
    ShadowCullData data;
    SceneCullingParameters parameters;
    // With an empty set of local lights the call returns without touching the light pointer, which
    // is null here, and leaves the fence unset.
    ScheduleLightCullingJobs(fence, JobGroupHandle(), parameters, nullptr, none, data);
    EXPECT_FALSE(fence.IsValid()) << "no local lights, no jobs";
}

TEST_F(LightCullingTest, EqualScoresKeepTheEarlierLightAndNotImportantIsNeverMain)
{
    SharedLightData a, b, c;
    b.m_Color = ColorRGBAf(1, 1, 1, 1);
    const SharedLightData* equal[] = {&a, &b};
    // On a tie index 0 wins, so a later light has to score strictly higher to take over.
    EXPECT_EQ(FindMainLightIndex(equal, 2), 0);
    // An intensity of 8 would win on brightness, but a light marked not important is left out of
    // the contest. When it is the sole candidate the answer is -1, not index 0.
    c.m_RenderMode = kLightRenderNotImportant;
    c.m_Intensity = 8.0f;
    const SharedLightData* forced[] = {&c, &b};
    EXPECT_EQ(FindMainLightIndex(forced, 2), 1);
    EXPECT_EQ(FindMainLightIndex(forced, 1), -1);

    Camera& camera = MakeViewer();
    Light& lone = MakeLight(kLightDirectional);
    // The same rule through the whole cull: the light loses the main role, not its place in the
    // records.
    lone.GetWritableLightData().m_RenderMode = kLightRenderNotImportant;
    CullResults results;
    CullLightsFor(camera, results);
    EXPECT_FALSE(results.activeLights.hasMainLight);
    ASSERT_EQ(results.activeLights.records.size(), 1u) << "still active";
}

TEST_F(LightCullingTest, RealtimeVisibilityRejectsDarkEmptyBakedAndMaskedLights)
{
    struct Case
    {
        const char* what;
        // Each case alters a fresh default light in one respect, so a failure points at a single
        // rule. The lambdas capture nothing and so convert to plain function pointers.
        void (*change)(SharedLightData&);
        bool visible;
    };
    // The NaN cases matter because comparisons with NaN are false: a check written as "reject if
    // below the limit" would let them through. Range 0 rejects a point light but not a directional
    // one, which has no use for a range.
    const Case cases[] = {
        {"plain point", [](SharedLightData&) {}, true},
        {"intensity 0.0009", [](SharedLightData& d) { d.m_Intensity = 0.0009f; }, false},
        {"NaN intensity", [](SharedLightData& d) { d.m_Intensity = std::nanf(""); }, false},
        {"range 0", [](SharedLightData& d) { d.m_Range = 0.0f; }, false},
        {"NaN range", [](SharedLightData& d) { d.m_Range = std::nanf(""); }, false},
        {"NaN spot angle", [](SharedLightData& d) { d.m_Type = kLightSpot; d.m_SpotAngle = std::nanf(""); }, false},
        {"spot range 0.0005", [](SharedLightData& d) { d.m_Type = kLightSpot; d.m_Range = 0.0005f; }, false},
        {"baked only", [](SharedLightData& d) { d.m_Type = kLightBakedOnly; }, false},
        {"lightmapped, baked", [](SharedLightData& d) { d.m_ActuallyLightmapped = true; d.m_Lightmapping = 2; }, false},
        {"lightmapped, mixed", [](SharedLightData& d) { d.m_ActuallyLightmapped = true; d.m_Lightmapping = 1; }, true},
        {"other layers", [](SharedLightData& d) { d.m_CullingMask.m_Bits = 0xF0u; }, false},
        {"directional range 0", [](SharedLightData& d) { d.m_Type = kLightDirectional; d.m_Range = 0.0f; }, true},
    };
    for (const Case& c : cases)
    {
        SharedLightData light;
        c.change(light);
        // The camera's layers are 0x0F, so the light restricted to 0xF0 shares none with it: 0x0F
        // & 0xF0 = 0.
        EXPECT_EQ(IsLightRealtimeVisible(light, 0x0Fu), c.visible) << c.what;
    }
    // The bake state is 0 for realtime, 1 for mixed and 2 for baked. The lightmapping mode counts
    // once the light is actually lightmapped: mode 4 gives 2, then 0 when that flag is cleared.
    // The baked-only type gives 2 even without the flag.
    SharedLightData mixed;
    mixed.m_ActuallyLightmapped = true;
    mixed.m_Lightmapping = 1;
    EXPECT_EQ(GetLightBakeState(mixed), 1);
    mixed.m_Lightmapping = 4;
    EXPECT_EQ(GetLightBakeState(mixed), 2);
    mixed.m_ActuallyLightmapped = false;
    EXPECT_EQ(GetLightBakeState(mixed), 0);
    mixed.m_Type = kLightBakedOnly;
    EXPECT_EQ(GetLightBakeState(mixed), 2);
}

TEST_F(LightCullingTest, LightsJustBeyondTheFarPlaneFadeAndFartherOnesAreDropped)
{
    Camera& camera = MakeViewer();
    // The sphere starts at 103 - 2 = 101, 1 unit behind the far plane at 100. The fade falls to 0
    // over one range, so it is 1 - 1 / 2 = 0.5.
    Light& fading = MakeLight(kLightPoint, Vector3f(0, 0, 103));
    fading.GetWritableLightData().m_Range = 2.0f;
    fading.Precalc();
    // This sphere starts at 102.01, which is 2.01 behind the far plane and more than its range of
    // 2, so no record is made.
    Light& dropped = MakeLight(kLightPoint, Vector3f(0, 0, 104.01f));
    dropped.GetWritableLightData().m_Range = 2.0f;
    dropped.Precalc();
    CullResults results;
    CullLightsFor(camera, results);
    const ActiveLights& active = results.activeLights;
    ASSERT_EQ(active.records.size(), 1u);
    EXPECT_EQ(active.offScreenPointCount, 1);
    const ActiveLight& light = active.records[0];
    EXPECT_EQ(light.lightData, &fading.GetLightData());
    EXPECT_TRUE(light.offScreen);
    // An off-screen light keeps its record and position for the fade but has no screen area.
    EXPECT_FALSE(light.visible);
    EXPECT_NEAR(light.fade, 0.5f, 1e-4f);
    EXPECT_EQ(light.screenRect, Rectf(0, 0, 0, 0));
    EXPECT_EQ(light.positionAndRange, Vector4f(0, 0, 103, 2));
}

TEST_F(LightCullingTest, VisibleRectanglesAreTheProjectedVolumeAndAnEmptyOneDropsTheLight)
{
    Camera& camera = MakeViewer();
    Light& point = MakeLight(kLightPoint, Vector3f(1, 0.5f, 10));
    point.GetWritableLightData().m_Range = 2.0f;
    point.Precalc();
    // Its sphere reaches into the frustum, its pyramid lies wholly right of it.
    Light& beside = MakeLight(kLightSpot, Vector3f(8.5f, 0, 10), Facing(Vector3f(1, 0, 0)));
    beside.GetWritableLightData().m_Range = 2.0f;
    beside.Precalc();
    Light& spot = MakeLight(kLightSpot, Vector3f(-2, 0, 5), Facing(Vector3f(0, 0, 1)));
    spot.GetWritableLightData().m_Range = 4.0f;
    spot.Precalc();
    CullResults results;
    CullLightsFor(camera, results);
    const ActiveLights& active = results.activeLights;
    // Three lights were made. The one beside the view passes the sphere test and is dropped later
    // for its empty rectangle, so it must not turn up in the off-screen counters either.
    ASSERT_EQ(active.records.size(), 2u) << "the empty spot rectangle is dropped, not off-screen";
    EXPECT_EQ(active.visibleSpotCount, 1);
    EXPECT_EQ(active.visiblePointCount, 1);
    EXPECT_EQ(active.offScreenSpotCount + active.offScreenPointCount, 0);
    EXPECT_EQ(active.records[0].lightData, &spot.GetLightData()) << "spot lights before point lights";

    // Projects the corners and compares their extremes with the light's rectangle, stored as
    // minimum and size. Nothing is clamped to the viewport, so this suits volumes that lie wholly
    // in view.
    auto expectProjection = [&](const ActiveLight& light, const std::vector<Vector3f>& corners)
    {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (const Vector3f& c : corners)
        {
            const Vector3f v = camera.WorldToViewportPoint(c);
            minX = std::fmin(minX, v.x), maxX = std::fmax(maxX, v.x);
            minY = std::fmin(minY, v.y), maxY = std::fmax(maxY, v.y);
        }
        EXPECT_NEAR(light.screenRect.x, minX, 1e-4f);
        EXPECT_NEAR(light.screenRect.y, minY, 1e-4f);
        EXPECT_NEAR(light.screenRect.width, maxX - minX, 1e-4f);
        EXPECT_NEAR(light.screenRect.height, maxY - minY, 1e-4f);
        EXPECT_TRUE(light.visible);
    };
    std::vector<Vector3f> cube;
    // The three bits of i pick the low or high side per axis. The cube is the centre (1, 0.5, 10)
    // plus or minus the range 2, so x runs from -1 to 3.
    for (int i = 0; i < 8; ++i)
        cube.push_back(Vector3f(i & 1 ? 3.0f : -1.0f, i & 2 ? 2.5f : -1.5f, i & 4 ? 12.0f : 8.0f));
    expectProjection(active.records[1], cube);
    // The spot's volume is a pyramid from its position to a square at z = 5 + 4 = 9. A half angle
    // of 15 degrees over the range 4 gives a half side of about 1.07.
    const float half = 4.0f * std::tan(15.0f * 3.14159265f / 180.0f);
    expectProjection(active.records[0], {Vector3f(-2, 0, 5), Vector3f(-2 - half, -half, 9),
                                         Vector3f(-2 + half, -half, 9), Vector3f(-2 + half, half, 9),
                                         Vector3f(-2 - half, half, 9)});
    EXPECT_EQ(active.records[1].bounds, AABB(Vector3f(1, 0.5f, 10), Vector3f(2, 2, 2)));
    // The local index counts lights as they were made, so the dropped light still takes up index 1
    // and the spot keeps 2, although its record comes first.
    EXPECT_EQ(active.records[0].localIndex, 2);
}

TEST_F(LightCullingTest, AMixedLightWithoutRealtimeShadowsIsActiveButNotVisible)
{
    Camera& camera = MakeViewer();
    Light& mixed = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    // The direct light of this mixed light is left to its lightmap. It keeps a record with bake
    // state 1 but gets no rectangle.
    mixed.GetWritableLightData().m_ActuallyLightmapped = true;
    mixed.GetWritableLightData().m_Lightmapping = kLightmappingMixed;
    Light& shadowed = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    shadowed.GetWritableLightData().m_ActuallyLightmapped = true;
    shadowed.GetWritableLightData().m_Lightmapping = kLightmappingMixed;
    shadowed.GetWritableLightData().m_Shadows.m_Type = 1;
    CullResults results;
    CullLightsFor(camera, results);
    ASSERT_EQ(results.activeLights.records.size(), 2u);
    // The counter is settled before the mixed light loses its visible flag, so it can exceed the
    // number of records flagged visible: 2 against 1 here.
    EXPECT_EQ(results.activeLights.visiblePointCount, 2) << "counted where they were culled";
    const ActiveLight& a = results.activeLights.records[0];
    EXPECT_FALSE(a.visible);
    EXPECT_EQ(a.screenRect, Rectf(0, 0, 0, 0));
    EXPECT_EQ(a.bakeState, 1);
    const ActiveLight& b = results.activeLights.records[1];
    EXPECT_TRUE(b.visible) << "it still casts realtime shadows";
    EXPECT_TRUE(b.shadowsInRange);
}

TEST_F(LightCullingTest, AnEmptyLightManagerOnlyClearsTheFlags)
{
    Camera& camera = MakeViewer();
    CullResults results;
    // Both flags start out true, so finding them false shows that the cull resets them even when
    // there are no lights to look at.
    results.activeLights.hasMainLight = results.activeLights.directionalShadows = true;
    CullLightsFor(camera, results);
    EXPECT_FALSE(results.activeLights.hasMainLight);
    EXPECT_FALSE(results.activeLights.directionalShadows);
    EXPECT_TRUE(results.activeLights.records.empty());
    EXPECT_TRUE(results.shadowedLights.empty());
}
