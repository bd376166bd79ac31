// Flare slots and per-camera brightness, the visibility and fade pass with and without an
// occluding raycast, the texture-layout cells, the element colours and the quads a geometry
// job writes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/RaycastHit.h"

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

/// Hits (or misses) every ray, recording each.
class RecordingRaycast : public IRaycast
{
public:
    explicit RecordingRaycast(bool hits) : m_Hits(hits) {}
    int RaycastScreenRays(const std::vector<ScreenRay>&, ScreenRayHit*, int, bool, int, int, bool) override
    {
        return 0;
    }
    // Entry i of rays, masks and lengths describes the same call. The answer does not depend on
    // the layer mask, so even a new flare entry, whose mask is 0, can be occluded in the fade
    // tests. The hit record is left unwritten. The vectors have no lock, so this object suits jobs
    // called directly on the test's thread.
    bool Raycast(const Ray& ray, int layerMask, int, RaycastHit&, float maxDistance) override
    {
        rays.push_back(ray);
        masks.push_back(layerMask);
        lengths.push_back(maxDistance);
        return m_Hits;
    }
    void RaycastAll(const Ray&, int, int, std::vector<RaycastHit>&, float) override {}
    Orvex::GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    std::vector<Ray> rays;
    std::vector<int> masks;
    std::vector<float> lengths;

private:
    bool m_Hits;
};

// Swaps the process-wide raycast for the length of a scope; null takes it away. It does not own
// the object, which must outlive the scope.
class ScopedRaycast
{
public:
    // The previous pointer is read in the initialiser, before the body replaces it; the other
    // order would restore the new one.
    explicit ScopedRaycast(IRaycast* raycast) : m_Previous(GetIRaycast()) { SetIRaycast(raycast); }
    ~ScopedRaycast() { SetIRaycast(m_Previous); }

private:
    IRaycast* m_Previous;
};

/// The brightness of one visibility job's single flare after that many frames.
float RunFade(FlareEntry& entry, float start, const Vector3f& viewport, IRaycast* raycast, int frames,
              float farClip = 100)
{
    FlareVisibilityJobData job;
    float brightness = start;
    // The job writes through this pointer, so the local carries the brightness from one frame to
    // the next. The viewport position is given here and not derived from the entry.
    job.items[0] = {&entry, &brightness, viewport};
    job.count = 1;
    job.farClip = farClip;
    job.deltaTime = kFrame;
    job.raycast = raycast;
    for (int frame = 0; frame < frames; ++frame)
        FlareVisibilityJob(&job);
    return brightness;
}

TEST(FlareVisibility, AnOccludedFlareFadesOutAtHalfTheSpeedItFadesIn)
{
    FlareEntry entry;
    entry.position = Vector3f(0, 0, 10);
    RecordingRaycast always(true), never(false);
    const Vector3f centre(0.5f, 0.5f, 10);
    // Fade speed 3 at 60 frames per second: out in 40 frames, in in 20 (to float precision).
    EXPECT_NEAR(RunFade(entry, 1, centre, &always, 39), 0.025f, 1e-5f);
    // Coming in, a frame adds 3 / 60 = 0.05; going out it takes half that, 0.025. After 39 frames
    // 1 - 39 × 0.025 = 0.025 is left. The sum of rounded steps may miss the end by a little, so
    // the 40th frame is compared with a tolerance and the 41st, after the clamp, exactly.
    EXPECT_NEAR(RunFade(entry, 1, centre, &always, 40), 0.0f, 1e-6f);
    EXPECT_EQ(RunFade(entry, 1, centre, &always, 41), 0.0f) << "never below zero";
    EXPECT_NEAR(RunFade(entry, 0, centre, &never, 19), 0.95f, 1e-5f);
    EXPECT_NEAR(RunFade(entry, 0, centre, &never, 20), 1.0f, 1e-6f);
    EXPECT_EQ(RunFade(entry, 0, centre, &never, 21), 1.0f) << "never above one";
    EXPECT_EQ(RunFade(entry, 1, centre, nullptr, 30), 1.0f) << "without a raycast nothing is occluded";
}

TEST(FlareVisibility, TheViewportAndTheFarPlaneDecideTheTarget)
{
    struct Case
    {
        const char* what;
        // x and y are fractions of the view and z is the distance compared with the far plane,
        // here RunFade's default of 100. The edges 0 and 1 themselves count as outside.
        Vector3f viewport;
        bool directional;
        float expected;
    };
    const Case cases[] = {
        {"inside", {0.5f, 0.5f, 50}, false, 1},
        {"beyond the far plane", {0.5f, 0.5f, 150}, false, 0},
        {"directional ignores the far plane", {0.5f, 0.5f, 150}, true, 1},
        {"on the right edge", {1.0f, 0.5f, 50}, false, 0},
        {"on the left edge", {0.0f, 0.5f, 50}, false, 0},
        {"below the view", {0.5f, -0.1f, 50}, false, 0},
    };
    for (const Case& c : cases)
    {
        FlareEntry entry;
        entry.directional = c.directional;
        // Starting at 0.5 lets the brightness go either way. At 0.05 in and 0.025 out per frame
        // the ends are 10 and 20 frames off, so 30 frames reach the clamp and exact comparison
        // works. The null raycast leaves the viewport as the one deciding factor.
        EXPECT_EQ(RunFade(entry, 0.5f, c.viewport, nullptr, 30), c.expected) << c.what;
    }
}

TEST(FlareVisibility, OneRayPerVisibleFlareThroughTheLayersItDoesNotIgnore)
{
    RecordingRaycast raycast(false);
    FlareEntry point, sun, hidden;
    point.position = Vector3f(3, 4, 0);
    point.ignoreLayers = 6;
    sun.directional = true;
    // A directional entry keeps a direction in position, here of length 2 to show that the ray is
    // normalised.
    sun.position = Vector3f(0, -2, 0);
    FlareVisibilityJobData job;
    float b[3] = {0, 0, 0};
    job.items[0] = {&point, &b[0], Vector3f(0.5f, 0.5f, 5)};
    job.items[1] = {&sun, &b[1], Vector3f(0.5f, 0.5f, 5)};
    job.items[2] = {&hidden, &b[2], Vector3f(2, 0.5f, 5)};
    job.count = 3;
    job.farClip = 100;
    job.deltaTime = kFrame;
    job.raycast = &raycast;
    FlareVisibilityJob(&job);
    ASSERT_EQ(raycast.rays.size(), 2u) << "none for the flare outside the view";
    EXPECT_EQ(raycast.masks[0], ~6);
    EXPECT_EQ(raycast.rays[0].origin, Vector3f(0, 0, 0));
    // The point light lies at (3, 4, 0), so its distance is 5 and the unit direction (0.6, 0.8,
    // 0).
    EXPECT_NEAR(raycast.rays[0].direction.x, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(raycast.lengths[0], 5.0f) << "the distance to the light";
    EXPECT_EQ(raycast.rays[1].direction, Vector3f(0, 1, 0)) << "against the light's direction";
    // A directional light has no distance to stop at, so its ray gets a fixed long length.
    EXPECT_EQ(raycast.lengths[1], 10000.0f);
    EXPECT_EQ(raycast.masks[1], 0) << "a new entry ignores every layer";
}

// Two cameras, back to back, and a job system. A flare in front of the first is behind the second,
// so one flare brightens for one camera and stays dark for the other, which shows whether
// brightness is kept per camera.
class FlareManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Front = &MakeCamera();
        TargetSize(*m_Front, 100, 100);
        m_Back = &MakeCamera();
        // Half a turn about y, in radians.
        m_Back->GetGameObject().GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 3.14159265f, 0)));
    }
    /// A point flare 10 in front of the first camera, behind the second.
    int AddPointFlare(FlareManager& manager)
    {
        const int slot = manager.AddFlare();
        // The flare pointer is empty, since brightness is tracked without an asset. With a fade
        // speed of 3 and kFrame, a visible flare gains 0.05 per update.
        manager.UpdateFlare(slot, PPtr<Flare>(), Vector3f(0, 0, 10), false, ColorRGBAf(1, 1, 1, 1), 1, 6, 1, 3);
        return slot;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so worker threads exist
    // whenever a test updates a camera.
    ScopedJobSystem m_Jobs{2};
    Camera* m_Front = nullptr;
    Camera* m_Back = nullptr;
};

TEST_F(FlareManagerTest, EachCameraKeepsItsOwnBrightnessAndAFreedSlotRestartsAtZero)
{
    FlareManager manager;
    ScopedRaycast noPhysics(nullptr);
    EXPECT_EQ(AddPointFlare(manager), 0);
    manager.AddCamera(*m_Front);
    manager.AddCamera(*m_Back);
    EXPECT_EQ(AddPointFlare(manager), 1) << "appended: every camera's array grows";
    ASSERT_EQ(manager.GetBrightness(*m_Back)->size(), 2u);
    for (int frame = 0; frame < 10; ++frame)
    {
        manager.UpdateCamera(*m_Front, kFrame);
        manager.UpdateCamera(*m_Back, kFrame);
    }
    // Ten updates of 0.05 each.
    EXPECT_FLOAT_EQ((*manager.GetBrightness(*m_Front))[0], 0.5f);
    EXPECT_EQ((*manager.GetBrightness(*m_Back))[0], 0.0f) << "behind the second camera";

    manager.RemoveFlare(0);
    for (int frame = 0; frame < 4; ++frame)
        manager.UpdateCamera(*m_Front, kFrame);
    EXPECT_FLOAT_EQ((*manager.GetBrightness(*m_Front))[0], 0.5f) << "a free slot is not updated";
    // Slot 1 has had 10 + 4 = 14 updates, giving 0.7, while the freed slot 0 stays at its old
    // value until it is reused.
    EXPECT_FLOAT_EQ((*manager.GetBrightness(*m_Front))[1], 0.7f);
    EXPECT_EQ(manager.AddFlare(), 0) << "the free slot is taken again";
    EXPECT_EQ(manager.GetEntries().size(), 2u);
    // Taking a slot clears its brightness for each camera, or the new flare would start with the
    // old one's 0.5. Slot 0 is reused here without an UpdateFlare call.
    EXPECT_EQ((*manager.GetBrightness(*m_Front))[0], 0.0f);
    EXPECT_EQ((*manager.GetBrightness(*m_Back))[0], 0.0f);

    // Adding a camera that is already in restarts its fades but keeps the array as long as the
    // entry list, because a slot number indexes both.
    manager.AddCamera(*m_Front);
    EXPECT_EQ((*manager.GetBrightness(*m_Front))[1], 0.0f) << "emptied";
    EXPECT_EQ(manager.GetBrightness(*m_Front)->size(), 2u);
    manager.RemoveCamera(*m_Back);
    EXPECT_EQ(manager.GetBrightness(*m_Back), nullptr);
    manager.UpdateCamera(*m_Back, kFrame); // not added: nothing happens
}

TEST_F(FlareManagerTest, ManyFlaresRunInJobsOfTenWithEveryFlareFaded)
{
    FlareManager manager;
    ScopedRaycast noPhysics(nullptr);
    manager.AddCamera(*m_Front);
    for (int i = 0; i < 25; ++i)
        AddPointFlare(manager);
    // Leaves a hole in the middle of the slots. The flares after it must still write to their own
    // places and not move down by one.
    manager.RemoveFlare(7);
    manager.UpdateCamera(*m_Front, kFrame);
    const dynamic_array<float>& b = *manager.GetBrightness(*m_Front);
    // One update from zero gives 0.05. Slot 7 was freed before the first update and so stays at 0.
    for (int i = 0; i < 25; ++i)
        EXPECT_FLOAT_EQ(b[size_t(i)], i == 7 ? 0.0f : 0.05f) << i;
}

TEST(FlareTextureLayout, CellsOfEachLayout)
{
    // Half a texel of a 64 by 32 texture. Cells are drawn in by this much so that filtered
    // sampling does not pick up the neighbouring image.
    const Vector2f h(0.5f / 64, 0.5f / 32);
    struct Case
    {
        int layout, image;
        FlareTextureRect expected;
    };
    // Layout 3 is a grid of two by two and layout 5 one of four by four, counted row by row: image
    // 6 is column 6 % 4 = 2, row 6 / 4 = 1, so u runs from 0.5 to 0.75 and v from 0.25 to 0.5. In
    // layout 1, images 0 and 2 have no inset at their lower u and v edges, while image 6 is inset
    // on all four sides.
    const Case cases[] = {
        {0, 0, {h.x, 1 - h.x, h.y, 0.5f - h.y}},
        {0, 3, {h.x, 0.5f - h.x, 0.75f + h.y, 1 - h.y}},
        {1, 0, {0, 1 - h.x, 0, 0.5f - h.y}},
        {1, 2, {0, 0.5f - h.x, 0.75f, 1 - h.y}},
        {1, 6, {0.75f + h.x, 1 - h.x, 0.625f + h.y, 0.75f - h.y}},
        {2, 0, {h.x, 1 - h.x, h.y, 1 - h.y}},
        {3, 3, {0.5f + h.x, 1 - h.x, 0.5f + h.y, 1 - h.y}},
        {5, 6, {0.5f + h.x, 0.75f - h.x, 0.25f + h.y, 0.5f - h.y}},
    };
    for (const Case& c : cases)
    {
        const FlareTextureRect r = GetFlareTextureRect(c.layout, c.image, h);
        EXPECT_FLOAT_EQ(r.uMin, c.expected.uMin) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(r.uMax, c.expected.uMax) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(r.vMin, c.expected.vMin) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(r.vMax, c.expected.vMax) << c.layout << " " << c.image;
    }
}

TEST(FlareElementColor, BrightnessInGammaLightColourAndFade)
{
    FlareElement element;
    element.color = ColorRGBAf(1, 0.5f, 0, 1);
    const ColorRGBAf light(0.5f, 1, 1, 1);
    // The brightness is turned to gamma before it scales the colour, so 0.25 weighs more than a
    // quarter.
    const float g = LinearToGammaSpace(0.25f);
    const ColorRGBA32 plain = FlareElementColor(element, light, 0.25f, false);
    EXPECT_EQ(plain.r, ColorRGBA32(ColorRGBAf(g, 0, 0, 0)).r);
    EXPECT_EQ(plain.a, ColorRGBA32(ColorRGBAf(0, 0, 0, g)).a) << "alpha scales too";
    EXPECT_EQ(FlareElementColor(element, light, -1, false).r, 0) << "no light below zero";
    element.useLightColor = true;
    const ColorRGBA32 lit = FlareElementColor(element, light, 0.25f, false);
    // 1 × 0.5 in red and 0.5 × 1 in green both come to 0.5, byte 128. Brightness counts when the
    // light's colour is unused or when fade is set; here neither holds.
    EXPECT_EQ(lit.r, 128) << "element × light, no brightness without fade";
    EXPECT_EQ(lit.g, 128);
    element.fade = true;
    EXPECT_EQ(FlareElementColor(element, light, 0.25f, false).r, ColorRGBA32(ColorRGBAf(0.5f * g, 0, 0, 0)).r);
    element.fade = false;
    const ColorRGBA32 linear = FlareElementColor(element, light, 0.25f, true);
    EXPECT_EQ(linear.r, 55) << "the bytes converted to linear: 128 is 0.2158";
    EXPECT_EQ(linear.a, 255);
}

// Lays out 24 bytes in the order in which FlareGeometryJob fills its output: position, colour,
// texture coordinates. The order and sizes must follow the job, since the buffer is passed to it
// as raw memory.
struct Vertex
{
    Vector3f p;
    ColorRGBA32 c;
    float u, v;
};

std::vector<Vertex> Quad(const FlareGeometryItem& item)
{
    FlareGeometryJobData job;
    job.items[0] = item;
    job.count = 1;
    // One more than the quad needs. The vector starts zeroed, so the fifth vertex reveals a write
    // past the fourth.
    std::vector<Vertex> vertices(5);
    GeometryJobOutput output;
    output.vertexData = vertices.data();
    GeometryJobInstruction instruction;
    instruction.output = &output;
    instruction.jobData = &job;
    FlareGeometryJob(&instruction);
    return vertices;
}

TEST(FlareGeometry, FourVerticesAlongTheLineToTheCentreWithVFlipped)
{
    FlareElement element;
    element.size = 10;
    element.position = 0.5f;
    element.color = ColorRGBAf(1, 1, 1, 1);
    const Vector2f h(0, 0);
    FlareGeometryItem item{&element, 1, ColorRGBAf(1, 1, 1, 1), 3, Vector3f(2, 4, 5), h};
    // The item holds a pointer to the element, so changes made after it was built still reach the
    // job.
    element.imageIndex = 3;
    std::vector<Vertex> v = Quad(item);
    // Half-size 10 × 5 × 0.01; centre half-way to the view axis.
    const float a = 0.5f;
    // The centre is half of (2, 4), that is (1, 2), and the corners run from (0.5, 1.5) to (1.5,
    // 2.5) at the flare's own depth of 5.
    EXPECT_EQ(v[0].p, Vector3f(1 - a, 2 - a, 5));
    EXPECT_EQ(v[1].p, Vector3f(1 + a, 2 - a, 5));
    EXPECT_EQ(v[2].p, Vector3f(1 + a, 2 + a, 5));
    EXPECT_EQ(v[3].p, Vector3f(1 - a, 2 + a, 5));
    // Layout 3, image 3 covers 0.5 to 1 in both directions. The first vertex takes uMax, so u runs
    // backwards along the quad as well.
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[0].v, 0.5f) << "1 - vMin";
    EXPECT_EQ(v[1].u, 0.5f);
    EXPECT_EQ(v[2].v, 0.0f) << "1 - vMax";
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[4].p, Vector3f(0, 0, 0)) << "nothing past the quad";

    element.rotate = true;
    element.zoom = true;
    item.brightness = 0.5f;
    item.viewPosition = Vector3f(3, 4, 5);
    v = Quad(item);
    // Zoomed half-size 10 × 0.5 × 0.01, turned along (0.6, 0.8) and widened by 1.4.
    const float p = 0.6f * 1.4f * 0.05f, q = 0.8f * 1.4f * 0.05f;
    // The centre is (1.5, 2). The first corner lies from it against the direction, at (1.458,
    // 1.944), and the next ones follow by quarter turns, which puts a diagonal of the quad on the
    // line to the view's centre.
    EXPECT_NEAR(v[0].p.x, 1.5f - p, 1e-6f);
    EXPECT_NEAR(v[0].p.y, 2.0f - q, 1e-6f);
    EXPECT_NEAR(v[1].p.x, 1.5f + q, 1e-6f);
    EXPECT_NEAR(v[1].p.y, 2.0f - p, 1e-6f);
    EXPECT_NEAR(v[3].p.x, 1.5f - q, 1e-6f);
    EXPECT_NEAR(v[3].p.y, 2.0f + p, 1e-6f);
}
} // namespace

namespace
{
TEST_F(FlareManagerTest, AFlareLayerKeepsItsCameraInTheManagerWhileAdded)
{
    auto* layer =
        static_cast<FlareLayer*>(Object::Produce(ClassID(FlareLayer), 0, kMemBaseObject, kCreateObjectDefault));
    m_Front->GetGameObject().AddComponentInternal(layer);
    ASSERT_NE(GetFlareManagerPtr(), nullptr) << "made on first use";
    EXPECT_NE(GetFlareManager().GetBrightness(*m_Front), nullptr);
    layer->SetEnabled(false);
    EXPECT_EQ(GetFlareManager().GetBrightness(*m_Front), nullptr);
    layer->SetEnabled(true);
    EXPECT_NE(GetFlareManager().GetBrightness(*m_Front), nullptr);
    // The layer is enabled again at this point, so destruction alone has to take the camera out.
    DestroyObjectImmediate(layer);
    EXPECT_EQ(GetFlareManager().GetBrightness(*m_Front), nullptr);
    // The manager is shared by the whole process. Without this, later tests would inherit its
    // slots, and they expect numbering from 0.
    DestroyFlareManager();
}
} // namespace

// The flare asset is not in the engine's class set: this program provides it.
ORVEX_IMPLEMENT_OBJECT_CLASS(Flare, NamedObject)

namespace
{
TEST_F(FlareManagerTest, ALightWithAFlareHoldsASlotWhileItIsAdded)
{
    // Registration happens once per process, so a repeated run skips it. It must come before
    // Produce, and the derivation table is rebuilt to take in the new class.
    if (!Object::GetClassRTTI(Flare::kClassIDStatic))
    {
        RegisterClass_Flare();
        Object::BuildDerivationTable();
    }
    auto* flare = static_cast<Flare*>(Object::Produce(Flare::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
    Light& point = MakeLight(kLightPoint, Vector3f(1, 2, 3), Quaternionf::Identity(), false);
    // Written straight into the light's data while the light is disabled, so no slot is taken
    // until it is enabled.
    point.GetWritableLightData().m_Flare.instanceID = flare->GetInstanceID();
    point.GetGameObject().SetLayer(4);
    point.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
    point.SetIntensity(2);
    EXPECT_EQ(point.GetFlareHandle(), -1) << "disabled: no slot";
    point.SetEnabled(true);
    ASSERT_EQ(point.GetFlareHandle(), 0);
    const FlareEntry& entry = GetFlareManager().GetEntries()[0];
    EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
    EXPECT_FALSE(entry.directional);
    // Alpha is multiplied along with the rest: (1, 0.5, 0.25, 1) × 2.
    EXPECT_EQ(entry.color, ColorRGBAf(2, 1, 0.5f, 2)) << "colour × intensity";
    EXPECT_EQ(entry.layerMask, 1u << 4);
    EXPECT_EQ(entry.ignoreLayers, 6u);
    EXPECT_EQ(entry.fadeSpeed, 3.0f);
    EXPECT_EQ(entry.flare.GetInstanceID(), flare->GetInstanceID());

    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    sun.GetWritableLightData().m_Flare.instanceID = flare->GetInstanceID();
    // This light is already enabled when it gets its flare, so no enabling will pick up the
    // change; Precalc makes it take a slot.
    sun.Precalc();
    ASSERT_EQ(sun.GetFlareHandle(), 1);
    const FlareEntry& sunEntry = GetFlareManager().GetEntries()[1];
    EXPECT_TRUE(sunEntry.directional);
    // A quarter turn about y swings the forward axis from +z to +x. A directional light stores
    // that direction in place of a position.
    EXPECT_NEAR(sunEntry.position.x, 1.0f, 1e-5f) << "the forward axis";

    point.SetEnabled(false);
    EXPECT_EQ(point.GetFlareHandle(), -1);
    EXPECT_FALSE(GetFlareManager().GetEntries()[0].inUse);
    sun.GetWritableLightData().m_Flare.instanceID = 0;
    // With the ID at 0, the same call gives the slot back.
    sun.Precalc();
    EXPECT_EQ(sun.GetFlareHandle(), -1) << "no flare asset any more";
    point.SetEnabled(true);
    // Slots 0 and 1 are both free now, and the lower one is handed out.
    EXPECT_EQ(point.GetFlareHandle(), 0) << "the first free slot";
    DestroyObjectImmediate(flare);
    DestroyFlareManager();
}
} // namespace
