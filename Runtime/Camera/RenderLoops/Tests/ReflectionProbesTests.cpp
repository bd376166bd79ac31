// Reflection probes on the recording device: the blend of registered cube probes around a
// renderer, the request queue over several updates, the render-data pool, and the checks and
// state keeping of a camera render into a cube. The probe component is not part of the engine:
// a test probe fills the members the system reads and registers itself.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Camera/CubemapRendering.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderTextureLoopTest.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/SampleShaderLoading.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Testing/LogCapture.h"

namespace renderlooptest
{
namespace
{
/// A probe that registers with the system for its lifetime.
struct TestReflectionProbe : ReflectionProbe
{
    // Needs a running system, as the pointer is used without a test; SetUp creates one before any
    // probe is made.
    explicit TestReflectionProbe(GameObject& gameObject) : ReflectionProbe(gameObject)
    {
        GetReflectionProbesPtr()->AddProbe(*this);
    }
    // Here the system may be gone already, hence the test before unregistering.
    ~TestReflectionProbe()
    {
        if (ReflectionProbes* probes = GetReflectionProbesPtr())
            probes->RemoveProbe(*this);
    }
};

// Fixture with a fresh probe system for each test. Probes register themselves on construction,
// RebuildProbeData packs them into the array that blending reads, and Update or ProcessRequests
// works off the request queue. Textures and the camera that the system creates are handed to the
// base fixture's tracking, so they are destroyed with the other objects of the test.
class ReflectionProbesTest : public RenderTextureLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderTextureLoopTest::SetUpTestSuite();
        // Collects whether any class was new, so that the derivation table is rebuilt once at
        // most.
        bool registered = false;
        if (!Object::GetClassRTTI(ClassID(RenderSettings)))
            RegisterClass_RenderSettings(), registered = true;
        if (!Object::GetClassRTTI(ClassID(QualitySettings)))
            RegisterClass_QualitySettings(), registered = true;
        if (!Object::GetClassRTTI(ClassID(Cubemap)))
            RegisterClass_Cubemap(), registered = true;
        if (registered)
            Object::BuildDerivationTable();
        // Initializing the class is what brings up the probe system; if there is one, that has
        // been done.
        if (!GetReflectionProbesPtr())
            InitializeClass_RenderSettings();
    }
    void SetUp() override
    {
        RenderTextureLoopTest::SetUp();
        // Cameras cull on the job queue.
        DestroyJobSystem();
        CreateJobSystem(1);
        GraphicsCaps& caps = GetGraphicsCaps();
        // Without this capability a camera refuses to render into a cube.
        caps.hasRenderToCubemap = true;
        caps.hasRenderTextureMips = true;
        caps.shaderLevel = 30;
        quality = &Track(*static_cast<QualitySettings*>(
            Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault)));
        // Realtime probes must be enabled here, or requests stay in the queue without being worked
        // on.
        quality->GetCurrentMutable().realtimeReflectionProbes = true;
        SetManagerByIndex(ManagerContext::kQualitySettings, quality);
        settings = &Track(*static_cast<RenderSettings*>(
            Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerByIndex(ManagerContext::kRenderSettings, settings);
        // A fresh system per test: its hidden camera and pool belong to this test's objects.
        DestroyReflectionProbes();
        CreateReflectionProbes();
        // Fetched after the re-creation, since the earlier pointer belongs to the destroyed
        // system.
        system = GetReflectionProbesPtr();
    }
    // The order matters. Probes unregister while their system lives, the pool's textures are
    // passed to tracking before the pool goes away, and the manager slots are emptied before the
    // base destroys the managers. The job system goes last, after the objects that may use it.
    void TearDown() override
    {
        m_Probes.clear();
        // The pool records are read here for the last time. Their two textures are objects like
        // any other and are left to the base fixture to destroy.
        for (ReflectionProbeRenderData* data : system->GetRenderDataPool())
        {
            Track(*data->a);
            Track(*data->b);
        }
        DestroyReflectionProbes();
        // An empty system takes the old one's place, so that code running after this test still
        // finds one.
        CreateReflectionProbes();
        SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
        SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
        RenderTextureLoopTest::TearDown();
        DestroyJobSystem();
    }

    // The size is the full edge length: size 2 around the origin covers -1 to 1. New probes enter
    // the packed data with the next rebuild, not at once.
    TestReflectionProbe& AddProbe(const Vector3f& centre, const Vector3f& size, int importance = 1)
    {
        GameObject& gameObject = MakeGameObject("Probe");
        gameObject.GetTransform().SetPosition(centre);
        // Held by pointer, so the returned reference stays good when the vector grows.
        m_Probes.push_back(std::make_unique<TestReflectionProbe>(gameObject));
        TestReflectionProbe& probe = *m_Probes.back();
        probe.boxSize = size;
        probe.importance = importance;
        probe.resolution = 16;
        return probe;
    }
    // The probe sits at the origin in a box of 10. Nothing is requested yet; a test calls
    // RequestRender or sets the refresh mode.
    TestReflectionProbe& AddRealtimeProbe(int timeSlicing, int resolution = 16)
    {
        TestReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
        probe.mode = ReflectionProbe::kModeRealtime;
        probe.timeSlicingMode = timeSlicing;
        probe.resolution = resolution;
        return probe;
    }
    /// The hidden camera goes with this test's objects.
    void TrackProbeCamera()
    {
        // There is no camera until a probe has rendered. The game object is tracked, as it owns
        // the camera.
        if (Camera* camera = system->GetProbeCamera())
            m_Made.push_back(&camera->GetGameObject());
    }
    // Must run before m_Probes is cleared, because the probe holds the pointer to its texture. A
    // probe that never rendered has none.
    void TrackRealtimeTexture(ReflectionProbe& probe)
    {
        if (probe.realtimeTexture)
            Track(*probe.realtimeTexture);
    }

    QualitySettings* quality = nullptr;
    RenderSettings* settings = nullptr;
    ReflectionProbes* system = nullptr;
    // Destroying an element unregisters its probe, so clearing the vector also empties the
    // system's list.
    std::vector<std::unique_ptr<TestReflectionProbe>> m_Probes;
};

// Input for one AddProbe call; the size is the full edge length.
struct ProbeBox
{
    Vector3f centre, size;
    int importance;
    bool boxProjection;
};
struct BlendCase
{
    const char* what;
    std::vector<ProbeBox> probes;
    AABB renderer;
    int anchor; ///< packed index or -1
    // 1 blends between probes, 2 between probes and the skybox.
    int usage;
    int first;  ///< expected probe of entry 0
    int second; ///< expected probe of entry 1, -1 the skybox
    // Share of entry 0; entry 1 gets the rest.
    float weight;
};

// Order of the two entries: higher importance first, then the larger overlap with the renderer,
// then the nearer centre. An anchor probe skips all this and is taken alone. The cases below pin
// one rule each.
TEST_F(ReflectionProbesTest, TheBlendPicksOrdersAndWeighsTheProbesAroundTheRenderer)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8
    // The weight has three forms. If the first box lies inside the second, it is the first overlap
    // over the renderer's volume: 4 / 8. If the second lies inside the first, it is one minus the
    // second's share: 1 - 4 / 8. If neither does, the overlaps share: the boxes at x = -1 and x =
    // 1 overlap by 1 * 2 * 2 = 4 and 1 * 2 * 1 = 2, giving 4 / 6. A lone probe with usage 2 mixes
    // with the sky by its cover: 1 * 1 * 2 = 2 of 8 is 0.25.
    const BlendCase cases[] = {
        {"one probe, blend probes", {{{0, 0, 0}, {10, 10, 10}, 1, false}}, unit, -1, 1, 0, -1, 1.0f},
        {"a quarter covered, probes and skybox",
         {{{0, 0, 0}, {2, 2, 2}, 1, false}},
         AABB(Vector3f(1, 1, 0), Vector3f(1, 1, 1)), -1, 2, 0, -1, 0.25f},
        {"importance first whatever the overlap",
         {{{0, 0, 0}, {10, 10, 10}, 1, false}, {{1, 0, 0}, {2, 2, 2}, 2, false}}, unit, -1, 1, 1, 0, 4.0f / 8.0f},
        {"equal overlaps: the nearer centre first; it lies inside the other",
         {{{1.5f, 0, 0}, {3, 2, 2}, 1, false}, {{1, 0, 0}, {2, 2, 2}, 1, false}}, unit, -1, 1, 1, 0, 4.0f / 8.0f},
        {"the second inside the first", {{{1, 0, 0}, {4, 4, 4}, 1, false}, {{1, 0, 0}, {2, 2, 2}, 1, false}}, unit,
         -1, 1, 0, 1, 1.0f - 4.0f / 8.0f},
        {"neither inside the other",
         {{{-1, 0, 0}, {2, 2, 2}, 1, false}, {{1, 0, 0}, {2, 2, 1}, 1, false}}, unit, -1, 1, 0, 1, 4.0f / 6.0f},
        {"a touching box counts with the least volume",
         {{{2, 0, 0}, {2, 2, 2}, 1, false}}, unit, -1, 2, 0, -1, 0.00001f / 8.0f},
        {"an anchor probe stands alone without overlap", {{{100, 0, 0}, {2, 2, 2}, 1, false}}, unit, 0, 2, 0, -1, 1.0f},
    };
    for (const BlendCase& c : cases)
    {
        // Unregisters the probes of the case before.
        m_Probes.clear();
        for (const ProbeBox& box : c.probes)
            AddProbe(box.centre, box.size, box.importance).boxProjection = box.boxProjection;
        // Blending reads the packed array, so the probes just added do not count before this.
        system->RebuildProbeData();
        const ReflectionProbeBlendInfo sky = system->GetDefaultBlendInfo();
        const ReflectionProbeBlendInfo blend = system->GetBlendInfo(c.renderer, c.anchor, 1, c.usage);
        EXPECT_NEAR(blend.weight, c.weight, 1e-6f) << c.what;
        const int expected[2] = {c.first, c.second};
        for (int e = 0; e < 2; ++e)
        {
            const ReflectionProbeBlendEntry& entry = blend.probes[e];
            if (expected[e] < 0)
            {
                // An entry that stands for the sky must match the default record byte for byte.
                EXPECT_EQ(std::memcmp(&entry, &sky.probes[e], sizeof(entry)), 0) << c.what << ": entry " << e;
                continue;
            }
            const Vector3f centre = c.probes[size_t(expected[e])].centre;
            EXPECT_EQ(Vector3f(entry.boxCenter[0], entry.boxCenter[1], entry.boxCenter[2]), centre)
                << c.what << ": entry " << e;
            EXPECT_EQ(entry.probePosition[0], centre.x) << c.what;
        }
    }
}

TEST_F(ReflectionProbesTest, BoxProjectionGrowsTheEntryToContainTheRendererAndRenderersBlendThroughThem)
{
    AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2)).boxProjection = true;
    system->RebuildProbeData();
    // The renderer spans 0 to 2 in x and the probe's box -1 to 1. Together they span -1 to 2,
    // which is centre 0.5 and extent 1.5; y and z already fit and stay at 1.
    const AABB renderer(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    const ReflectionProbeBlendInfo blend = system->GetBlendInfo(renderer, -1, 1, 1);
    EXPECT_EQ(Vector3f(blend.probes[0].boxCenter[0], blend.probes[0].boxCenter[1], blend.probes[0].boxCenter[2]),
              Vector3f(0.5f, 0, 0));
    EXPECT_EQ(Vector3f(blend.probes[0].boxExtents[0], blend.probes[0].boxExtents[1], blend.probes[0].boxExtents[2]),
              Vector3f(1.5f, 1, 1));
    EXPECT_EQ(blend.probes[0].boxProjection, 1.0f);

    // A renderer anchored on the probe's GameObject takes that probe alone, wherever it is.
    FakeRenderer far("far");
    far.m_ReflectionProbeUsage = 1;
    // The anchor is the probe's own transform, which is how the lookup finds the probe.
    far.m_ProbeAnchor = &m_Probes[0]->GetTransform();
    ReflectionProbeBlendInfo anchored;
    // At x = 50 the bounds are far from the box, so a weight of 1 is due to the anchor alone.
    GetRendererReflectionProbes(far, AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)), system->GetDefaultBlendInfo(),
                                anchored);
    EXPECT_EQ(anchored.weight, 1.0f);
    EXPECT_EQ(anchored.probes[0].textureID, system->GetCubeProbeData()[0].textureID);
    {
        RenderNodeQueue queue;
        // The first node added gets index 0. It carries the anchor probe along, so the blend can
        // be worked out later without the renderer.
        ASSERT_EQ(far.AddAsRenderNode(queue, 1, 0, -1), 0);
        EXPECT_EQ(queue.GetNode(0).reflectionProbeData, 0) << "the anchor probe's packed index";
        EXPECT_EQ(queue.GetNode(0).reflectionProbeIndex, 1) << "and its importance";
    }
    // Same bounds without the anchor: now the missing overlap counts.
    far.m_ProbeAnchor = nullptr;
    GetRendererReflectionProbes(far, AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)), system->GetDefaultBlendInfo(),
                                anchored);
    const ReflectionProbeBlendInfo sky = system->GetDefaultBlendInfo();
    EXPECT_EQ(std::memcmp(&anchored, &sky, sizeof(anchored)), 0) << "no overlap: the sky";
}

TEST_F(ReflectionProbesTest, AnUnknownModeIsAnErrorAndPacksTheBlackCube)
{
    ReflectionProbe& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    // Not one of the modes the system knows.
    probe.mode = 7;
    LogCapture log;
    // The mode is looked at when the probe is packed, so the error appears here and not when it is
    // set.
    system->RebuildProbeData();
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
    // Without a default reflection the default record holds the black cube too.
    EXPECT_EQ(system->GetCubeProbeData()[0].textureID, system->GetDefaultBlendInfo().probes[0].textureID);
}

TEST_F(ReflectionProbesTest, TimeSlicedRequestsTakeOneUpdatePerQueueEntry)
{
    // With all faces at once a request is three queue entries, as the next test counts. Taking the
    // six faces one by one replaces the first entry with six: 6 + 2 = 8. One entry is worked off
    // per update.
    for (const auto& [slicing, updates] : {std::pair<int, int>{ReflectionProbe::kIndividualFaces, 8},
                                           std::pair<int, int>{ReflectionProbe::kAllFacesAtOnce, 3}})
    {
        m_Probes.clear();
        ReflectionProbe& probe = AddRealtimeProbe(slicing);
        // This mode makes Update queue the request by itself; the test never calls RequestRender.
        probe.refreshMode = 1;
        const int before = probe.GetTextureID();
        // Runs to one update before the last. Until then the probe must go on showing its old
        // texture and not a half-finished one.
        for (int update = 1; update < updates; ++update)
        {
            system->Update();
            EXPECT_EQ(probe.GetTextureID(), before) << slicing << " after update " << update;
        }
        system->Update();
        ASSERT_NE(probe.realtimeTexture, nullptr) << slicing;
        EXPECT_EQ(probe.GetTextureID(), probe.realtimeTexture->GetInstanceID()) << slicing;
        // The packed record has to follow the probe, as renderers take their texture from there.
        EXPECT_EQ(system->GetCubeProbeData()[0].textureID, probe.realtimeTexture->GetTextureID().m_ID);
        EXPECT_FALSE(probe.queued);
        // Has to happen inside the loop, because the next round destroys this probe.
        TrackRealtimeTexture(probe);
    }
    TrackProbeCamera();
}

TEST_F(ReflectionProbesTest, RequestsWaitWhileRealtimeProbesAreOff)
{
    ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kAllFacesAtOnce);
    probe.RequestRender(probe.timeSlicingMode, PPtr<RenderTexture>(), false);
    // The second request is answered with the frame of the first, so a caller can go on waiting
    // for the same result.
    EXPECT_EQ(probe.RequestRender(probe.timeSlicingMode, PPtr<RenderTexture>(), false), probe.lastRequestFrame);
    EXPECT_EQ(system->GetTimeSlicedRequestCount(), 3u) << "a queued probe is not queued again";
    quality->GetCurrentMutable().realtimeReflectionProbes = false;
    // Four attempts, more than the three entries would need, to show that none is used up while
    // probes are off.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(system->ProcessRequests());
    EXPECT_EQ(system->GetRealtimeProbesEnabledState(), 0);
    EXPECT_EQ(system->GetTimeSlicedRequestCount(), 3u);
    quality->GetCurrentMutable().realtimeReflectionProbes = true;
    // Three entries, one per call. The first two report false, and only the last one completes the
    // probe.
    EXPECT_FALSE(system->ProcessRequests());
    EXPECT_FALSE(system->ProcessRequests());
    EXPECT_TRUE(system->ProcessRequests()) << "the finishing stage ran";
    EXPECT_TRUE(probe.realtimeTextureValid);
    TrackRealtimeTexture(probe);
    TrackProbeCamera();
}

TEST_F(ReflectionProbesTest, TheRenderManagersOffscreenPassUpdatesTheProbes)
{
    ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kAllFacesAtOnce);
    probe.refreshMode = 1;
    // Three frames for the three queue entries: the offscreen pass is expected to update the
    // probes once per frame.
    for (int frame = 0; frame < 3; ++frame)
        RenderOffscreenCamerasForTest();
    EXPECT_TRUE(probe.realtimeTextureValid);
    TrackRealtimeTexture(probe);
    TrackProbeCamera();
}

// The camera hook takes a plain function, so what it sees is collected in a static.
std::vector<int>& PackedDuringRenders()
{
    static std::vector<int> s_Packed;
    return s_Packed;
}
// Notes which texture the first packed probe shows at the moment a face is about to be rendered.
// With no packed probe it notes -1.
void RecordPackedTexture(Camera&)
{
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    PackedDuringRenders().push_back(probes->GetCubeProbeData().empty() ? -1 : probes->GetCubeProbeData()[0].textureID);
}

TEST_F(ReflectionProbesTest, EveryBounceRendersFiltersAndFinishesSeeingTheLastResult)
{
    // One bounce and several: with 1 all faces see the black cube, with 3 the later rounds see a
    // result.
    for (int bounces : {1, 3})
    {
        m_Probes.clear();
        settings->SetReflectionSettings(128, bounces);
        ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kNoTimeSlicing);
        probe.RequestRender(probe.timeSlicingMode, PPtr<RenderTexture>(), false);
        // Differs from the first request in its last argument, yet must still be merged with it.
        probe.RequestRender(probe.timeSlicingMode, PPtr<RenderTexture>(), true);
        EXPECT_EQ(system->GetImmediateRequestCount(), 1u) << "one complete update per probe";
        PackedDuringRenders().clear();
        // Registered around the one Update and no longer, as the hook list is shared by the
        // process.
        GetRuntimeHooks().cameraBeforeRender.Register(&RecordPackedTexture);
        system->Update();
        GetRuntimeHooks().cameraBeforeRender.Unregister(&RecordPackedTexture);
        ASSERT_NE(probe.realtimeTexture, nullptr);
        const int black = system->GetDefaultBlendInfo().probes[0].textureID;
        const int realtime = probe.realtimeTexture->GetTextureID().m_ID;
        // If both IDs were equal, the face checks below could not tell the first bounce from the
        // others.
        ASSERT_NE(realtime, black);
        // Six faces for each bounce: 6 renders for one, 18 for three.
        ASSERT_EQ(PackedDuringRenders().size(), size_t(6 * bounces)) << bounces;
        // The first six faces are rendered while the probe is still packed with the black cube.
        // From face 6 on the result of the finished bounce must already be packed, or the bounces
        // would add nothing.
        for (size_t face = 0; face < PackedDuringRenders().size(); ++face)
            EXPECT_EQ(PackedDuringRenders()[face], face < 6 ? black : realtime) << bounces << " face " << face;
        EXPECT_FALSE(probe.needsRender);
        TrackRealtimeTexture(probe);
    }
    TrackProbeCamera();
}

TEST_F(ReflectionProbesTest, RenderDataOfOneKeyIsReused)
{
    ReflectionProbe& first = AddRealtimeProbe(ReflectionProbe::kNoTimeSlicing);
    ReflectionProbe& second = AddRealtimeProbe(ReflectionProbe::kNoTimeSlicing);
    ReflectionProbe& larger = AddRealtimeProbe(ReflectionProbe::kNoTimeSlicing, 32);
    // Both have the same size. The first gives its render data back when it is done, and the
    // second picks it up.
    for (ReflectionProbe* probe : {&first, &second})
        probe->RequestRender(probe->timeSlicingMode, PPtr<RenderTexture>(), false);
    system->Update();
    ASSERT_EQ(system->GetRenderDataPool().size(), 1u);
    // Marked free but kept: the record stays in the pool for the next request of its key.
    EXPECT_TRUE(system->GetRenderDataPool()[0]->free);
    EXPECT_TRUE(system->GetRenderDataPool()[0]->a->HasMipMap());
    EXPECT_EQ(system->GetRenderDataPool()[0]->a->GetDimension(), kTexDimCUBE);
    // Size 32 does not fit the record made for 16, so the pool grows to two.
    larger.RequestRender(larger.timeSlicingMode, PPtr<RenderTexture>(), false);
    system->Update();
    EXPECT_EQ(system->GetRenderDataPool().size(), 2u);
    for (ReflectionProbe* probe : {&first, &second, &larger})
        TrackRealtimeTexture(*probe);
    TrackProbeCamera();
}

/// Keeps "orvex_SpecCube0_BoxMin" of every sheet handed to the device.
class ProbeSheetDevice : public RecordingGfxDevice
{
public:
    // The base is called first, so that the ordinary recording goes on unchanged.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
        // A negative offset means that the sheet has no such property, as with sheets that carry
        // no probe data.
        const int32_t offset = sheet.FindVectorProperty(FastPropertyName("orvex_SpecCube0_BoxMin").index);
        if (offset >= 0)
            boxMin.push_back(sheet.GetVectorAt(offset));
    }
    // One value per sheet that had the property. The w component holds the blend weight.
    std::vector<Vector4f> boxMin;
};

class ReflectionProbeBlendTest : public ReflectionProbesTest
{
protected:
    /// Renders a renderer inside a probe and one that uses none on the path, and checks that
    /// each was handed its own blend.
    void ExpectEachRendererGetsItsBlend(int path, Shader& shader);
};

// Both renderers share one material, so a difference in the sheets can only come from their own
// probe data. A loop that kept the blend of the first renderer for the second would miss one of
// the two expected boxes.
void ReflectionProbeBlendTest::ExpectEachRendererGetsItsBlend(int path, Shader& shader)
{
    ProbeSheetDevice sheets;
    // The device is a local, so the fixture's own one must be put back before this function ends.
    SetGfxDevice(&sheets);
    // Box of 4 around z = 5: its lowest corner is (-2, -2, 3).
    AddProbe(Vector3f(0, 0, 5), Vector3f(4, 4, 4));
    system->RebuildProbeData();
    Material& material = MakeMaterialWith(shader);
    FakeRenderer inside("inside"), sky("sky");
    inside.materials = sky.materials = {&material};
    inside.m_ReflectionProbeUsage = 1;
    sky.m_ReflectionProbeUsage = 0;
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, inside, Vector3f(0, 0, 5));
    // Position (0, 0, 6) is inside the probe's box too; this renderer gets the sky because its
    // usage is 0.
    AddVisible(results, sky, Vector3f(0, 0, 6));
    loop.Render(path, results, nullptr, false);
    SetGfxDevice(&device);
    bool probe = false, infinite = false;
    for (const Vector4f& v : sheets.boxMin)
    {
        // Other sheets may be recorded in between, so one match anywhere is enough.
        probe |= v == Vector4f(-2, -2, 3, 1);
        infinite |= std::isinf(v.x) && v.x < 0 && v.w == 0.0f;
    }
    EXPECT_TRUE(probe) << "the probe's box with weight 1";
    EXPECT_TRUE(infinite) << "the sky's infinite box with weight 0";
}

TEST_F(ReflectionProbeBlendTest, TheForwardLoopHandsEachRendererItsBlend)
{
    // Path 1 is the forward path.
    ExpectEachRendererGetsItsBlend(1, MakeShader("Always", "Pass { Tags { \"LightMode\"=\"Always\" } }"));
}

TEST_F(ReflectionProbeBlendTest, TheLegacyNormalsSpecPassHandsEachRendererItsBlend)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasDeferredShading = true; // keeps the prepass passes
    caps.hasDepthTextures = true;
    // Path 2 is the prepass path. The shader needs the base and the final pass to be drawn in both
    // stages.
    ExpectEachRendererGetsItsBlend(2, MakeShader("Prepass", "Pass { Tags { \"LightMode\"=\"PrepassBase\" } } "
                                                         "Pass { Tags { \"LightMode\"=\"PrepassFinal\" } }"));
}

// ---- Camera::RenderToCubemap ----

class RenderToCubemapTest : public ReflectionProbesTest
{
protected:
    // With size 0 the cubemap is left without any storage, which one test uses on purpose.
    // Otherwise it gets six faces.
    Cubemap& MakeCubemap(int size, TextureFormat format)
    {
        Cubemap& cubemap =
            Track(*static_cast<Cubemap*>(Object::Produce(ClassID(Cubemap), 0, kMemBaseObject, kCreateObjectDefault)));
        if (size > 0) {
            EXPECT_TRUE(cubemap.InitTexture(size, size, format, 0, 6, 1));
        }
        return cubemap;
    }
    // Only describes the texture and does not create it; that is left to the code under test.
    RenderTexture& MakeRenderTexture(int dimension, int antiAliasing = 1)
    {
        auto& texture = Track(*static_cast<RenderTexture*>(
            Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault)));
        texture.SetWidth(16);
        texture.SetHeight(16);
        texture.SetDimension(dimension);
        texture.SetAntiAliasing(antiAliasing);
        return texture;
    }
};

TEST_F(RenderToCubemapTest, TexturesThatCannotTakeACubeAreRefusedWithTheirMessage)
{
    Camera& camera = MakeCamera();
    Cubemap& unreadable = MakeCubemap(16, kTexFormatARGB32);
    unreadable.SetIsReadable(false);
    Texture2D& flat =
        Track(*static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault)));
    // One row per reason to refuse. A flat texture and a null pointer share the last message.
    const struct
    {
        Texture* texture;
        const char* message;
    } cases[] = {
        {&unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {&MakeCubemap(16, kTexFormatRGBA32), "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {&MakeRenderTexture(kTexDim2D), "Render texture must be a cubemap"},
        {&flat, "A valid Cubemap texture or render texture must be provided"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // 63 has the bits of all six faces set, so the refusal cannot be due to the mask.
        EXPECT_FALSE(camera.RenderToCubemap(c.texture, 63)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // A proper cube this time: the missing capability alone must be enough to refuse it.
    GetGraphicsCaps().hasRenderToCubemap = false;
    EXPECT_FALSE(camera.RenderToCubemap(&MakeRenderTexture(kTexDimCUBE), 63)) << "a device without cube rendering";
}

TEST_F(RenderToCubemapTest, NoFacesStillRestoresTheCameraAndRefreshesACubemap)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    // Neither path 3 nor a field of view of 50 is what the faces are rendered with, so a missing
    // restore would show.
    camera.SetRenderingPath(3);
    camera.SetFov(50.0f);
    {
        // Accepted; with no size there is no temporary to render into.
        LogCapture log;
        // The return value is left open here. What counts is that the format is not complained
        // about.
        camera.RenderToCubemap(&MakeCubemap(0, kTexFormatARGB32), 0);
        EXPECT_FALSE(log.Contains("Unsupported cubemap format - needs to be ARGB32 or RGB24"));
    }
    Cubemap& cubemap = MakeCubemap(16, kTexFormatRGB24);
    // With an empty mask nothing is rendered, but the call still succeeds and does its closing
    // work.
    EXPECT_TRUE(camera.RenderToCubemap(&cubemap, 0));
    EXPECT_EQ(cubemap.GetStoredColorSpace(), 1);
    EXPECT_TRUE(cubemap.IsUploaded()) << "the faces went to the device";
    EXPECT_EQ(camera.GetRenderingPath(), 3);
    EXPECT_EQ(camera.GetFov(), 50.0f);
    // The camera had no target before, so the temporary must not stay attached to it.
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_EQ(GetRenderTexturePool().GetTakenCount(), 0u) << "the temporary went back";
}

// Camera state as a render sees it. The defaults of path and field of view are values no render
// here has.
struct SeenByCamera
{
    int path = -1;
    int antiAliasing = 0;
    float fov = 0;
    Matrix4x4f view;
};
std::vector<SeenByCamera>& Seen()
{
    static std::vector<SeenByCamera> s_Seen;
    return s_Seen;
}
// Has to read the camera from within the hook, since RenderToCubemap puts the path, the field of
// view and the target back afterwards. Without a target the anti-aliasing is noted as 0.
void RecordCamera(Camera& camera)
{
    SeenByCamera seen;
    seen.path = camera.GetRenderingPath();
    seen.antiAliasing = camera.GetTargetTexture() ? camera.GetTargetTexture()->GetAntiAliasing() : 0;
    seen.fov = camera.GetFov();
    seen.view = camera.GetWorldToCameraMatrix();
    Seen().push_back(seen);
}

TEST_F(RenderToCubemapTest, FacesRenderForwardThroughTheTemporaryWithTheTexturesAntiAliasing)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    // Needed for path 2 to hold; the assertion below makes sure of it. Otherwise the camera might
    // already be forward, and the expected path 1 would prove nothing.
    GetGraphicsCaps().hasDeferredShading = true;
    camera.SetRenderingPath(2);
    ASSERT_EQ(camera.CalculateRenderingPath(), 2);
    GetRuntimeHooks().cameraBeforeRender.Register(&RecordCamera);
    Seen().clear();
    RenderTexture& cube = MakeRenderTexture(kTexDimCUBE, 4);
    // Bit n selects face n: 1 | 16 is faces 0 and 4.
    EXPECT_TRUE(camera.RenderToCubemap(&cube, 1 | 16));
    Cubemap& cubemap = MakeCubemap(16, kTexFormatARGB32);
    // Bit value 2 is face 1, which makes the third render.
    EXPECT_TRUE(camera.RenderToCubemap(&cubemap, 2));
    GetRuntimeHooks().cameraBeforeRender.Unregister(&RecordCamera);
    ASSERT_EQ(Seen().size(), 3u);
    // The render texture asks for 4 samples and its two faces get them; the cubemap has no such
    // setting and gets 1.
    const int expectedAA[3] = {4, 4, 1};
    const int faces[3] = {0, 4, 1};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Seen()[i].path, 1) << i;
        EXPECT_EQ(Seen()[i].antiAliasing, expectedAA[i]) << i;
        EXPECT_EQ(Seen()[i].fov, 90.0f) << i;
        // The view must look along the face from the camera's own position, whatever way the
        // camera was turned.
        const Matrix4x4f expected = CubeFaceWorldToCamera(faces[i], Vector3f(1, 2, 3));
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(Seen()[i].view[k], expected[k]) << i << " element " << k;
    }
    EXPECT_EQ(camera.GetRenderingPath(), 2) << "the camera keeps its path";
}

TEST(CubeRoughnessLevel, FollowsTheLevelCurveAndEndsAtSeven)
{
    // x = (t/6)^1.9 * 2S; L = (E - 1) + (x - 2^E) / 2^E.
    const struct
    {
        int t, size;
        float level;
    } cases[] = {{1, 128, 2.0f + (8.50653f - 8.0f) / 8.0f}, {6, 128, 7.0f}, {7, 128, 7.0f}, {1, 2, 7.0f},
                 {1, 4, -1.0f}};
    // For t = 1 and size 128, x is about 8.5065, so E = 3 and L = 2 + 0.5065 / 8. For t = 6, x =
    // 256 gives exactly 7, and t = 7 would go beyond but is held at 7. With sizes 2 and 4, x is
    // below 1 (about 0.13 and 0.27), and the expected 7 and -1 are not on the curve.
    for (const auto& c : cases)
        EXPECT_NEAR(CubeRoughnessLevel(c.t, c.size), c.level, 1e-3f) << c.t << " of " << c.size;
}

// ---- The cube filters, with recording passes under the filter shaders' names ----

class CubeFiltersTest : public ReflectionProbesTest
{
protected:
    static void SetUpTestSuite()
    {
        ReflectionProbesTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(ScriptMapper)))
        {
            RegisterClass_ScriptMapper();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        // Comes first, since the base creates the objects and managers that this set-up adds to.
        ReflectionProbesTest::SetUp();
        // Immediate quads need a dynamic VBO.
        SetGfxDevice(&quadDevice);
        mapper = &Track(*static_cast<ScriptMapper*>(
            Object::Produce(ClassID(ScriptMapper), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
        for (const char* name : {"Hidden/CubeCopy", "Hidden/CubeBlur", "Hidden/CubeBlend"})
        {
            // One empty pass under the name the filters look up. The recorded work is what is
            // checked, not the pixels.
            Shader& shader = MakeShader(name, "Pass { }");
            mapper->GetShaders().Add(PPtr<Shader>(&shader), shader.GetShaderName());
        }
        // The filters keep their materials between calls. Ones left from an earlier test would be
        // built on shaders that are gone.
        ForgetCubeFilterMaterials();
    }
    // The filter materials are forgotten before the base destroys the shaders under them. The
    // fixture's device returns before the base tears down, as quadDevice is a member of this
    // class.
    void TearDown() override
    {
        ForgetCubeFilterMaterials();
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        RenderTexture::SetActive(nullptr);
        SetGfxDevice(&device);
        ReflectionProbesTest::TearDown();
    }
    // A cube without depth whose levels exist but are not generated automatically, so whatever is
    // in them was drawn by the filters. It is created at once, ready to be a source or a target.
    RenderTexture& MakeCube(int size)
    {
        auto& texture = Track(*static_cast<RenderTexture*>(
            Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault)));
        texture.SetWidth(size);
        texture.SetHeight(size);
        texture.SetDimension(kTexDimCUBE);
        texture.SetDepthFormat(0);
        texture.SetMipMap(true);
        texture.SetGenerateMips(false);
        EXPECT_TRUE(texture.Create());
        return texture;
    }
    /// "mip,face" of every quad drawn since the last call, with the pass applied before it.
    std::vector<std::string> Quads()
    {
        std::vector<std::string> quads;
        std::string target;
        // Keeps what follows the first comma, without the closing bracket: an entry
        // "SetRenderTargets(7,1,3)" leaves "1,3". A copied property sheet then counts as one quad
        // on the target set last.
        for (const std::string& entry : quadDevice.log)
            if (entry.rfind("SetRenderTargets(", 0) == 0)
                target = entry.substr(entry.find(',') + 1, entry.size() - entry.find(',') - 2);
            else if (entry == "SetShaderPropertiesCopied()")
                quads.push_back(target);
        // Reading also empties the log, so a call whose result is dropped serves as a reset.
        quadDevice.log.clear();
        quadDevice.calls.clear();
        return quads;
    }

    CpuMemoryDevice quadDevice;
    ScriptMapper* mapper = nullptr;
};

TEST_F(CubeFiltersTest, TheFilterStagesDrawTheirQuadsAndAnswerWhetherTheChainIsDone)
{
    RenderTexture& one = MakeCube(1);
    RenderTexture& oneB = MakeCube(1);
    RenderTexture& two = MakeCube(2);
    RenderTexture& twoB = MakeCube(2);
    RenderTexture& four = MakeCube(4);
    RenderTexture& fourB = MakeCube(4);
    const struct
    {
        const char* what;
        RenderTexture *a, *b;
        int options, firstMip, lastMip;
        bool finish;
        // -1 is kept for calls that cannot start at all, as the checks after the loop show.
        int result;
        // Six quads for each level drawn. In the longest case 6 + 6 + 18 + 12 = 42; passing one
        // texture as both A and B saves the level copy and leaves 36.
        size_t quads;
    } cases[] = {
        {"1 x 1 draws nothing", &one, &oneB, 1, 1, 1, false, 0, 0},
        {"first probe stage on 2 x 2: blur, copy back", &two, &twoB, 1, 1, 1, false, 1, 12},
        {"the same texture twice skips the copy back", &two, &two, 1, 1, 1, false, 0, 6},
        // Second stage of 4 x 4: B gets level 1 first (6), blur level 2 (6), complete B at
        // levels 0, 1, 2 (18), roughness levels 1 and 2 into A (12).
        {"second stage from level 2 with level 1 copied", &four, &fourB, 0, 2, -1, true, 1, 42},
        {"the same texture twice skips the level copy", &four, &four, 0, 2, -1, true, 1, 36},
    };
    for (const auto& c : cases)
    {
        // Drops what the creation of the cubes or the case before has logged.
        Quads();
        EXPECT_EQ(RenderReflectionCubemap(c.a, c.b, c.options, 63, c.firstMip, c.lastMip, c.finish), c.result)
            << c.what;
        EXPECT_EQ(Quads().size(), c.quads) << c.what;
    }
    // 63 & ~32 is 31, all faces but the last. Filtering needs the whole cube, so an incomplete
    // mask is turned down with 0 and not with an error.
    EXPECT_EQ(RenderReflectionCubemap(&four, &fourB, 0, 63 & ~32, 2, -1, true), 0) << "face 5 not selected";
    EXPECT_EQ(RenderReflectionCubemap(nullptr, &fourB, 0, 63, 1, 1, false), -1);
    SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
    // Taking the mapper away is not enough, because the filters would go on with the materials
    // they hold.
    ForgetCubeFilterMaterials();
    EXPECT_EQ(RenderReflectionCubemap(&four, &fourB, 0, 63, 1, 1, false), -1) << "no filter shaders";
    EXPECT_FALSE(CubemapBlend(&four, &four, &fourB, 1.0f));
}

TEST_F(CubeFiltersTest, ABlendDrawsEveryFaceOfEveryLevel)
{
    // Size 4 has the three levels 4, 2 and 1, which makes 3 * 6 = 18 quads.
    RenderTexture& source = MakeCube(4);
    RenderTexture& target = MakeCube(4);
    // Drops the entries from creating the cubes.
    Quads();
    EXPECT_TRUE(CubemapBlend(&source, &source, &target, 2.0f));
    std::vector<std::string> expected;
    // Levels outside, faces inside: the order of the quads is checked along with their number,
    // from "0,0" to "2,5".
    for (int mip = 0; mip < 3; ++mip)
        for (int face = 0; face < 6; ++face)
            expected.push_back(std::to_string(mip) + "," + std::to_string(face));
    EXPECT_EQ(Quads(), expected);
    // One apply for all 18 quads; between them the target and the property sheet change, not the
    // pass.
    EXPECT_EQ(Log(), std::vector<std::string>{"Apply(Hidden/CubeBlend:0)"}) << "the pass is applied once";
}

// ---- On Mesa: a camera at the origin of a box of six coloured walls ----

class CubemapMesaTest : public ReflectionProbesTest, protected MesaGLESDevice
{
protected:
    // Used for the device's surface as well as for the faces of the cubes.
    static constexpr int kSize = 64;
    static void SetUpTestSuite()
    {
        ReflectionProbesTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(ScriptMapper)))
        {
            RegisterClass_ScriptMapper();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        ReflectionProbesTest::SetUp();
        // If the device does not start, the set-up ends here with m_GLES still null, which
        // TearDown tests for.
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, kSize, kSize));
        // Both base classes have a member called device, so the Mesa one must be named in full.
        m_GLES = MesaGLESDevice::device;
        SetRenderLoopCameraHooks(true);
        mapper = &Track(*static_cast<ScriptMapper*>(
            Object::Produce(ClassID(ScriptMapper), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
        for (const char* file : {"Hidden-BlitCopy.shader", "Hidden-CubeCopy.shader", "Hidden-CubeBlur.shader",
                                 "Hidden-CubeBlend.shader"})
        {
            // Built after the device has started, since these are real shaders compiled for it.
            Shader& shader = BuildSampleShader(file);
            mapper->GetShaders().Add(PPtr<Shader>(&shader), shader.GetShaderName());
        }
        ForgetCubeFilterMaterials();
        ImageFilters::ForgetBlitCopyMaterial();
    }
    // The device must be the last thing to go: the active target, the pool's textures and the
    // tracked objects all have resources on it. The pool is emptied by hand, because its textures
    // would otherwise outlive the device.
    void TearDown() override
    {
        ForgetCubeFilterMaterials();
        ImageFilters::ForgetBlitCopyMaterial();
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        if (m_GLES)
        {
            RenderTexture::SetActive(nullptr);
            GetRenderTexturePool().Cleanup();
        }
        ReflectionProbesTest::TearDown();
        StopDevice();
    }

    Shader& BuildSampleShader(const char* fileName, bool doubleSided = false)
    {
        std::string text = ReadSampleShaderSource(fileName);
        // Writes the culling state into the first pass by replacing the six characters of its
        // opening with the same text plus one line.
        if (doubleSided)
            text.replace(text.find("Pass {"), 6, "Pass {\nCull Off");
        Shader& shader = Track(*static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault)));
        LoadBuiltShader(text, fileName, shader);
        return shader;
    }

    /// Six 4 x 4 walls two units out along each axis, wall i facing cube face i.
    void BuildRoom()
    {
        // Double-sided, because opposite walls share one turn and so only one of the two has its
        // front towards the camera.
        Shader& unlit = BuildSampleShader("Unlit-Color.shader", true);
        Mesh& quad = MakeMesh(1);
        const Vector3f corners[4] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        // Drops the helper's own geometry before the wall is put in.
        quad.Clear(false);
        quad.SetVertices(corners, 4);
        EXPECT_TRUE(quad.SetTriangles(triangles, 6, 0));
        quad.RecalculateBounds();
        const float quarter = float(M_PI) / 2.0f;
        // The quad lies in the xy plane. A quarter turn about y makes it stand across the x axis,
        // one about x across the y axis, and the z walls need none.
        const Vector3f turns[6] = {{0, quarter, 0}, {0, quarter, 0}, {quarter, 0, 0},
                                   {quarter, 0, 0}, {0, 0, 0},       {0, 0, 0}};
        // In cube face order, +x, -x, +y, -y, +z, -z, so that a wall's index is the face that has
        // to show it.
        const Vector3f directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int side = 0; side < 6; ++side)
        {
            Material& material = *Material::CreateMaterial(&unlit, 0);
            Track(material);
            material.SetColor(FastPropertyName("_Color").index, kWalls[side]);
            GameObject& wall = MakeGameObject("Wall");
            // Two units out with walls four units wide: the edges meet and the room has no gaps.
            wall.GetTransform().SetPosition(directions[side] * 2.0f);
            wall.GetTransform().SetRotation(EulerToQuaternion(turns[side]));
            Add<MeshFilter>(wall).SetMesh(&quad);
            MeshRenderer& renderer = Add<MeshRenderer>(wall);
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(0, &material);
            // The renderer has to pick up the mesh set on the filter just before, or it would have
            // nothing to draw.
            renderer.UpdateCachedMesh();
        }
    }
    Camera& MakeRoomCamera()
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, 0));
        camera.SetClearFlags(Camera::kSolidColor);
        // No wall is black, so a black texel means that a wall was not drawn.
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera.SetNear(0.1f);
        // The farthest points, the corners of the room, are about 3.5 away, well between the two
        // planes.
        camera.SetFar(10.0f);
        return camera;
    }
    /// The centre texel of a face level of a render texture.
    ColorRGBA32 CentreOf(RenderTexture& texture, int mip, int face)
    {
        // A level of side 4 is read at texel 2, a level of side 1 at texel 0. The lower bound
        // keeps the side from becoming 0.
        const int side = std::max(1, texture.GetDataWidth() >> mip);
        m_GLES->BeginFrame();
        // The readback takes its texel from the active target, so the wanted level and face are
        // bound first.
        RenderTexture::SetActive(&texture, mip, face, 0);
        ImageBuffer image(1, 1, kTexFormatRGBA32);
        EXPECT_TRUE(m_GLES->ReadbackImage(image, side / 2, side / 2, 1, 1, 0, 0));
        m_GLES->EndFrame();
        RenderTexture::SetActive(nullptr);
        const uint8_t* p = image.GetRowPtr(0);
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }
    // One step of 255 is allowed for rounding. Alpha is not compared.
    static void ExpectColor(const ColorRGBA32& got, const ColorRGBAf& expected, const std::string& what)
    {
        EXPECT_NEAR(got.r, expected.r * 255.0f, 1.0f) << what;
        EXPECT_NEAR(got.g, expected.g * 255.0f, 1.0f) << what;
        EXPECT_NEAR(got.b, expected.b * 255.0f, 1.0f) << what;
    }

    // Indexed by cube face. All six differ, so swapped or repeated faces are found.
    static inline const ColorRGBAf kWalls[6] = {{1, 0, 0, 1},       {0, 1, 0, 1},       {0, 0, 1, 1},
                                                {1, 1, 0, 1},       {0, 1, 1, 1},       {1, 0, 1, 1}};
    GfxDeviceGLES* m_GLES = nullptr;
    ScriptMapper* mapper = nullptr;
};

TEST_F(CubemapMesaTest, EachFaceOfACubeRenderTextureAndACubemapShowsItsWall)
{
    BuildRoom();
    Camera& camera = MakeRoomCamera();
    auto& cube = Track(*static_cast<RenderTexture*>(
        Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault)));
    cube.SetWidth(kSize);
    cube.SetHeight(kSize);
    cube.SetDimension(kTexDimCUBE);
    // The cube has no depth of its own.
    cube.SetDepthFormat(0);
    ASSERT_TRUE(cube.Create());
    ASSERT_TRUE(camera.RenderToCubemap(&cube, 63));
    for (int face = 0; face < 6; ++face)
        ExpectColor(CentreOf(cube, 0, face), kWalls[face], "render texture face " + std::to_string(face));

    Cubemap& cubemap =
        Track(*static_cast<Cubemap*>(Object::Produce(ClassID(Cubemap), 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_TRUE(cubemap.InitTexture(kSize, kSize, kTexFormatARGB32, 0, 6, 1));
    // Same room and camera as before, now with a cubemap whose pixels can be read on the CPU.
    ASSERT_TRUE(camera.RenderToCubemap(&cubemap, 63));
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBAf texel;
        // Reads the centre texel of level 0 from the cubemap itself, without going through the
        // device.
        ASSERT_TRUE(cubemap.GetPixels(kSize / 2, kSize / 2, 1, 1, 0, &texel, face));
        ExpectColor(ColorRGBA32(texel), kWalls[face], "cubemap face " + std::to_string(face));
    }
}

TEST_F(CubemapMesaTest, ARenderedProbeKeepsLevelZeroAndFillsEveryLowerLevel)
{
    BuildRoom();
    // Without time slicing a single Update renders, filters and finishes the probe.
    ReflectionProbe& probe = AddRealtimeProbe(ReflectionProbe::kNoTimeSlicing, 32);
    probe.hdr = false;
    // The probe brings its own clear and clip settings for the hidden camera; these are the ones
    // MakeRoomCamera uses.
    probe.clearFlags = Camera::kSolidColor;
    probe.backgroundColor = ColorRGBAf(0, 0, 0, 1);
    probe.nearClip = 0.1f;
    probe.farClip = 10.0f;
    probe.RequestRender(probe.timeSlicingMode, PPtr<RenderTexture>(), false);
    system->Update();
    TrackProbeCamera();
    ASSERT_NE(probe.realtimeTexture, nullptr);
    TrackRealtimeTexture(probe);
    RenderTexture& result = *probe.realtimeTexture;
    // Without levels the loop below would have nothing to read.
    ASSERT_TRUE(result.HasMipMap());
    for (int face = 0; face < 6; ++face)
        ExpectColor(CentreOf(result, 0, face), kWalls[face], "level 0 face " + std::to_string(face));
    // Lower levels are blurred over the walls: every one is drawn, none stays black.
    for (int mip = 1; (32 >> mip) > 0; ++mip)
    {
        // Face 0 looks at the red wall. Size 32 has the lower levels 16, 8, 4, 2 and 1, so this
        // runs for levels 1 to 5.
        const ColorRGBA32 centre = CentreOf(result, mip, 0);
        EXPECT_GT(centre.r + centre.g + centre.b, 0) << "level " << mip;
        // The blur brings in colour from the other walls, so the test asks for more red than green
        // and not for pure red.
        EXPECT_GT(centre.r, centre.g) << "level " << mip << " still mostly the red wall";
    }
}
} // namespace
} // namespace renderlooptest
