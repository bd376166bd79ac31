// The real player on the sample bundle: level0's three lights as the engine's readers loaded
// them, and light culling of the "Main Camera" over them, run while the level is up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Tests/LightCullingSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Takes a copy of the engine's light state in the middle of a sample player run and checks it
// after the player has returned. The script's memory entry raises a notification, whose observer
// calls Look while level0 is still loaded. Look first lists the manager's lights, then culls for
// the first camera it finds. It fills active, visible, rects and projected together, so one index
// means the same light in all four. The test then compares each lamp's culled rectangle with a
// projection worked out separately.
struct SeenLight
{
    std::string name;
    int type = -1;
    ColorRGBAf color;
    float range = 0.0f, intensity = 0.0f;
    Vector3f forward;
};

struct Seen
{
    std::vector<SeenLight> managed; ///< in manager order
    bool culled = false;
    bool hasMainLight = false;
    std::vector<std::string> active; ///< names in active-light order
    std::vector<bool> visible;
    std::vector<Rectf> rects;
    std::vector<Rectf> projected; ///< the camera's projection of each point light's cube
};

// Bounds the cube of half side r in viewport space by projecting its eight corners. The three low
// bits of i pick the signs: i = 5 (binary 101) gives +r, -r, +r. The box bounds the cube only
// while all the corners lie in front of the camera.
Rectf ProjectCube(const Camera& camera, const Vector3f& centre, float r)
{
    // Starts inside out, so the first corner replaces all four bounds.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner = centre + Vector3f(i & 1 ? r : -r, i & 2 ? r : -r, i & 4 ? r : -r);
        const Vector3f v = camera.WorldToViewportPoint(corner);
        minX = std::fmin(minX, v.x), maxX = std::fmax(maxX, v.x);
        minY = std::fmin(minY, v.y), maxY = std::fmax(maxY, v.y);
    }
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

// An early return leaves culled false and the later vectors empty, which the test's ASSERT lines
// turn into a failure before anything is indexed.
void Look(Seen& seen)
{
    LightManager* manager = GetLightManagerPtr();
    if (!manager)
        return;
    manager->GetAllLights().ForEach(
        [&](ListNode<Light>& node)
        {
            const Light& light = *node.GetData();
            const SharedLightData& d = light.GetLightData();
            seen.managed.push_back(SeenLight{light.GetGameObject().GetName(), d.m_Type, d.m_Color, d.m_Range,
                                             d.m_Intensity, d.GetForward()});
        });
    dynamic_array<Object*> cameras;
    Object::FindObjectsOfType(ClassID(Camera), cameras, true);
    if (cameras.empty())
        return;
    Camera& camera = *static_cast<Camera*>(cameras[0]);
    CullResults results;
    // Culls into a local result here, so the check does not rest on what a drawn frame left
    // behind.
    CullCameraLights(camera, results);
    seen.culled = true;
    seen.hasMainLight = results.activeLights.hasMainLight;
    for (const ActiveLight& active : results.activeLights.records)
    {
        // The active record carries light data, not the Light, so the name is found through the
        // owner's instance ID. The "?" keeps the four vectors the same length when no object has
        // that ID.
        Object* owner = Object::IDToPointer(active.lightData->m_OwnerInstanceID);
        seen.active.push_back(owner ? static_cast<Light*>(owner)->GetGameObject().GetName() : "?");
        seen.visible.push_back(active.visible);
        seen.rects.push_back(active.screenRect);
        // A light that is not a point light gets the whole viewport as a filler that keeps the
        // indices aligned; the test compares rectangles from index 1 on, past the sun.
        seen.projected.push_back(active.type == kLightPoint
                                     ? ProjectCube(camera, active.lightData->GetWorldPosition(), active.lightData->m_Range)
                                     : Rectf(0, 0, 1, 1));
    }
}

TEST(SampleLights, LevelZerosSunComesFirstAndBothLampsAreSeenWhereTheCameraProjectsThem)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) { Look(seen); });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "5 memory\n7 quit\n", 100);
    // The observer holds a reference to the local seen, so it is removed before the test returns.
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(seen.managed.size(), 3u) << "the start-up callbacks made the light manager";
    EXPECT_EQ(seen.managed[0].name, "Sun");
    EXPECT_EQ(seen.managed[0].type, kLightDirectional);
    EXPECT_EQ(seen.managed[0].color, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(seen.managed[0].intensity, 1.0f);
    // The expected direction is (1, -1, 1) made unit length: each part is about 0.577 in size, and
    // the three squares of 1/3 add up to 1.
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(seen.managed[0].forward.x, third, 1e-4f);
    EXPECT_NEAR(seen.managed[0].forward.y, -third, 1e-4f);
    EXPECT_NEAR(seen.managed[0].forward.z, third, 1e-4f);
    EXPECT_EQ(seen.managed[1].name, "Red Lamp");
    EXPECT_EQ(seen.managed[1].color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(seen.managed[1].range, 0.68f);
    EXPECT_EQ(seen.managed[1].intensity, 6.0f);
    EXPECT_EQ(seen.managed[2].name, "Blue Lamp");
    EXPECT_EQ(seen.managed[2].color, ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(seen.managed[2].type, kLightPoint);

    ASSERT_TRUE(seen.culled);
    EXPECT_TRUE(seen.hasMainLight);
    // Stops the test on a mismatch, since the loop and the last two checks take index 1 as red and
    // 2 as blue.
    ASSERT_EQ(seen.active, (std::vector<std::string>{"Sun", "Red Lamp", "Blue Lamp"}));
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_TRUE(seen.visible[i]) << i;
        // The projection of the light's range cube, cut to the screen: the red lamp's reaches
        // past the left edge.
        const Rectf& r = seen.rects[i];
        const Rectf& p = seen.projected[i];
        // Cuts the projection to the 0 to 1 viewport: x = -0.1 with width 0.4 would give left 0,
        // right 0.3 and width 0.3.
        const float left = std::fmax(p.x, 0.0f), bottom = std::fmax(p.y, 0.0f);
        const float right = std::fmin(p.x + p.width, 1.0f), top = std::fmin(p.y + p.height, 1.0f);
        // These three checks show that the bottom, top and right edges need no cut, so only the
        // left edge can differ from the raw projection.
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y + p.height, 1.0f);
        EXPECT_LT(p.x + p.width, 1.0f);
        EXPECT_NEAR(r.x, left, 1e-4f) << i;
        EXPECT_NEAR(r.y, bottom, 1e-4f) << i;
        EXPECT_NEAR(r.width, right - left, 1e-4f) << i;
        EXPECT_NEAR(r.height, top - bottom, 1e-4f) << i;
    }
    // Both stand before the lit cube left of the centre, red before its left face.
    EXPECT_LT(seen.rects[2].x + seen.rects[2].width * 0.5f, 0.5f) << "blue left of the centre";
    // Compares right edges because red's left edge may be cut at 0, which would also shift its
    // centre.
    EXPECT_LT(seen.rects[1].x + seen.rects[1].width, seen.rects[2].x + seen.rects[2].width) << "red left of blue";
}
} // namespace
