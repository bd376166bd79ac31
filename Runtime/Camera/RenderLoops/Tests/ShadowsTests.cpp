// Shadows: which lights may cast them, the culling sphere and fade, the caster culling jobs,
// the shadow-map job's cascades, sizes and formats, the cache, the keywords and matrices, the
// caster sort key, the screen-space collector's sub-shader and the deferred lights' maps.
#include <cmath>
#include <limits>
#include <list>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowKeywords.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"

namespace renderlooptest
{
namespace
{
// The scene-culled hook marks scene renderers visible: the tests' casters are intermediate ones.
constexpr int kCasterType = kSceneIntermediateRenderers;

// The shift works on a 64-bit one, so i may run from 0 to 63; Bit(5) is 0x20.
constexpr uint64_t Bit(int i) { return uint64_t(1) << i; }
// Positions of the keywords in word 0 of a ShaderKeywordSet, not masks: each one goes through
// Bit() before it is combined or compared.
constexpr int kOff = 5, kDepth = 6, kScreen = 7, kCube = 8, kSoft = 9, kSplit = 10, kNative = 11, kSingle = 12;

// Gives each test a device with generous capabilities, its own quality and graphics settings and a
// fresh job system. Tests change those settings first and build a scene afterwards. Everything the
// culling and shadow-map jobs point into is a member here, so it lives until TearDown has released
// the jobs and waited for the culling.
class ShadowTest : public RenderLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderLoopTest::SetUpTestSuite();
        // The lookup keeps a class from being registered twice when another suite in the same
        // process has already done it.
        if (!Object::GetClassRTTI(ClassID(QualitySettings)))
            RegisterClass_QualitySettings();
        if (!Object::GetClassRTTI(ClassID(GraphicsSettings)))
            RegisterClass_GraphicsSettings();
        // Comes after both registrations, so that the new classes are in the table before an
        // object is produced.
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // Replaces whatever job system is running with a fresh one; TearDown destroys it again, so
        // a later test doesn't inherit its workers.
        DestroyJobSystem();
        CreateJobSystem(2);
        // The capabilities are one global structure that is changed in place below, so a full copy
        // is taken first for TearDown to write back.
        m_Caps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = caps.hasRenderToCubemap = caps.hasShadows = caps.hasNativeShadowMap = true;
        caps.hasDepthTextures = true;
        caps.npotRenderTextureSupport = 2;
        // The largest map that the size table expects is 4096 across, which just fits this limit.
        caps.maxRenderTextureSize = 4096;
        caps.maxCubeMapSize = 1024;
        caps.videoMemoryMB = 1024;
        caps.isOpenGLES = caps.isOpenGLES2 = false;
        caps.shaderLevel = 30;
        // Each format gets the same mask, so the format a test ends up with doesn't depend on what
        // the device reported.
        for (uint16_t& mask : caps.supportsRenderTextureFormat)
            mask = 2;
        m_Quality = &Track(*static_cast<QualitySettings*>(
            Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault)));
        m_Quality->Reset();
        // Level 1 allows hard shadows only; tests that need soft ones raise it to 2.
        Quality().shadows = 1;
        // The expected spheres, fade bands and split distances below are worked out from this
        // distance of 20.
        Quality().shadowDistance = 20;
        // Projection 0 is the close fit; tests set 1 for the stable fit.
        Quality().shadowProjection = 0;
        // The functions under test take no settings argument and find this object through the
        // manager context, so a change made through Quality() reaches their next call.
        SetManagerByIndex(ManagerContext::kQualitySettings, m_Quality);
        m_Graphics = &Track(*static_cast<GraphicsSettings*>(
            Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kCreateObjectDefault)));
        m_Graphics->Reset();
        SetManagerByIndex(ManagerContext::kGraphicsSettings, m_Graphics);
    }
    void TearDown() override
    {
        // Each entry stands for one reference, so a job is released once here. This comes before
        // the settings and capabilities are taken away.
        for (ShadowMapJobHeader* job : m_Jobs)
            ReleaseShadowMapJob(job);
        m_Jobs.clear();
        // Culling jobs read the renderers, nodes and bounds held in m_Scenes, so they must have
        // finished before the fixture is destroyed.
        for (CullResults* results : m_Results)
            results->WaitForCulling();
        // The settings belong to this test alone, so the context must not keep pointers to them
        // for the next one.
        SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
        SetManagerByIndex(ManagerContext::kGraphicsSettings, nullptr);
        GetGraphicsCaps() = m_Caps;
        RenderLoopTest::TearDown();
        // Comes last, so that the base fixture's clean-up still has a job system to run on.
        DestroyJobSystem();
    }
    // Returns the current level by reference, so assignments through it change the level in place
    // and need no apply step.
    QualitySetting& Quality() { return m_Quality->GetCurrentMutable(); }
    // Besides the keywords, this decides the cascades: with it off, a quality level that asks for
    // four gets a single one.
    void UseScreenSpaceShadows(bool on) { m_Graphics->SetUseScreenSpaceShadows(on); }

    /// The sample camera: at (0, 0, -5) looking along +z, 60 degrees, near 0.3, far 100, 640 x 480.
    Camera& MakeViewer()
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, -5));
        camera.SetFov(60);
        camera.SetNear(0.3f);
        camera.SetFar(100);
        // The surface is a fixture member and not a local, so it outlives this call together with
        // the camera.
        m_Surface.width = 640;
        m_Surface.height = 480;
        RenderSurfaceBase* color = &m_Surface;
        camera.SetTargetSurfaces(nullptr, 1, &color, nullptr, nullptr);
        // Has to follow the surface and its size, because the aspect is taken from the target: 640
        // by 480 gives 4:3.
        camera.ResetAspect();
        return camera;
    }

    /// One shadowed light of the type over `count` casters in one renderer list, the
    /// cull results' records as the culling driver leaves them.
    struct Scene
    {
        // The scene only points to the results; the fixture keeps them in m_Results and waits for
        // them in TearDown.
        CullResults* results;
        // Held by pointer, so that the renderers stay where they are when this vector grows; the
        // nodes store their raw addresses.
        std::vector<std::unique_ptr<FakeRenderer>> renderers;
        // Runs parallel to bounds: entry i of both belongs to renderer i, and the caster lists
        // that culling produces hold this same index.
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
    };
    /// Kept until the test ends: the cull results and the jobs point into it.
    Scene& MakeScene(Camera& camera, int lightType, int count, int renderingPath = 1)
    {
        Scene& scene = m_Scenes.emplace_back();
        scene.results = &MakeResults();
        CullResults& results = *scene.results;
        for (int i = 0; i < count; ++i)
        {
            scene.renderers.push_back(std::make_unique<FakeRenderer>("caster"));
            SceneNode node;
            node.renderer = scene.renderers.back().get();
            scene.nodes.push_back(node);
            // Casters sit in a row at z = 2 with x from -2 to 2, seven units in front of the
            // sample camera and within the shadow distance. The row repeats after five, so caster
            // 5 has the box of caster 0, and large counts differ only in the flags a test sets.
            scene.bounds.push_back(AABB(Vector3f(float(i % 5) - 2.0f, 0, 2), Vector3f(0.5f, 0.5f, 0.5f)));
        }
        SceneCullingParameters& parameters = results.sceneCullingParameters;
        // The camera fills in the whole structure first; the path and the caster list are then
        // written over what it left.
        camera.FillSceneCullingParameters(parameters);
        parameters.renderingPath = renderingPath;
        // Takes raw pointers into the two vectors, so it must come after the loop that fills them,
        // and neither vector may grow afterwards.
        parameters.rendererLists[kCasterType] =
            RendererCullData{scene.bounds.data(), scene.nodes.data(), size_t(count)};
        results.shadowCullData = ORVEX_NEW(ShadowCullData, kMemTempAlloc)();
        // The matrices are taken from the camera at this moment; a later change to the camera
        // doesn't reach them.
        SetupShadowCullData(camera, camera.GetPosition(), results.replacement, parameters, *results.shadowCullData);

        SharedLightData* data = ORVEX_NEW(SharedLightData, kMemVertexData)();
        data->m_Type = lightType;
        data->m_Shadows.m_Type = 1;
        data->m_Range = 10;
        Matrix4x4f rotation;
        // The light stands two units in front of the sample camera and, unrotated, faces +z. The
        // casters at z = 2 are five units away, half of the light's range of 10.
        rotation.SetTranslationRotation(Vector3f(0, 0, -3), Quaternionf::Identity());
        data->m_LocalToWorld = rotation;
        InvertGeneralMatrix4x4(rotation, data->m_WorldToLocal);
        // Comes after the type, range and matrices are set, as it works from those fields.
        data->Precalc();
        ActiveLight& light = results.activeLights.records.push_back();
        light.lightData = data;
        light.type = lightType;
        light.visible = light.shadowsInRange = true;
        // A quarter of the view: half the 640 pixels across and half the 480 down. The sizes
        // expected for spot and point maps come from this rectangle.
        light.screenRect = Rectf(0, 0, 0.5f, 0.5f);
        // The box and the vector below repeat the position and range of 10 set on the light data,
        // so the hand-written record agrees with it.
        light.bounds = AABB(Vector3f(0, 0, -3), Vector3f(10, 10, 10));
        light.positionAndRange = Vector4f(0, 0, -3, 10);
        // Room for the one record is made before it is added, since growing the array later would
        // move records that others may point to.
        results.shadowedLights.reserve(1);
        AddShadowedLightRecords(results.activeLights, results.shadowedLights, 0, 1);
        return scene;
    }
    // Runs the preparation the light type needs and then asks for the job. A null result is passed
    // on and not kept; any other job goes into m_Jobs, so callers must not release it themselves.
    ShadowMapJobHeader* Create(Scene& scene, const MinMaxAABB& receivers)
    {
        CullResults& results = *scene.results;
        // MakeScene adds exactly one light, so record 0 is the light in question. Directional
        // lights have their casters culled by the scheduled jobs, the other types by
        // PrepareShadowedLights; either must come before the shadow-map job is created.
        if (results.activeLights.records[0].type == kLightDirectional)
            ScheduleShadowCullingForLights(1, results.sceneCullingParameters, results);
        else
            PrepareShadowedLights(0, 1, results);
        ShadowMapJobHeader* job = CreateShadowMapJob(results, results.activeLights.records[0], receivers);
        if (job)
            m_Jobs.push_back(job);
        return job;
    }
    // Encloses the whole row of casters, whose boxes span x -2.5 to 2.5, y -0.5 to 0.5 and z 1.5
    // to 2.5, so the receivers give no reason to refuse a job.
    static MinMaxAABB Receivers() { return MinMaxAABB(Vector3f(-3, -1, 1), Vector3f(3, 1, 3)); }

    RenderSurfaceBase m_Surface{};
    // The device's own capabilities as they were before SetUp changed them.
    GraphicsCaps m_Caps;
    QualitySettings* m_Quality = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    // Jobs that TearDown still has to release, one reference for each entry.
    std::vector<ShadowMapJobHeader*> m_Jobs;
    // A list, because adding a scene must not move the earlier ones: tests hold references to
    // them.
    std::list<Scene> m_Scenes;
};

TEST_F(ShadowTest, ShadowsNeedTheDeviceAndTheQualityLevelAndDirectionalLightsADistance)
{
    EXPECT_TRUE(AreShadowsEnabled(kLightDirectional));
    // A distance of 0 turns off directional shadows only; spot and point lights are still allowed
    // below.
    Quality().shadowDistance = 0;
    EXPECT_FALSE(AreShadowsEnabled(kLightDirectional));
    EXPECT_TRUE(AreShadowsEnabled(kLightSpot)) << "other lights may still cast";
    EXPECT_TRUE(AreShadowsEnabled(kLightPoint));
    Quality().shadowDistance = 20;
    Quality().shadows = 0;
    EXPECT_FALSE(AreShadowsEnabled(kLightSpot));
    Quality().shadows = 1;
    // The cube capability counts for the spot light too, although its map is not a cube.
    GetGraphicsCaps().hasRenderToCubemap = false;
    EXPECT_FALSE(AreShadowsEnabled(kLightSpot));
    GetGraphicsCaps().hasRenderToCubemap = true;

    EXPECT_FALSE(AreSoftShadowsEnabled()) << "hard shadows only";
    Quality().shadows = 2;
    EXPECT_TRUE(AreSoftShadowsEnabled());
    // The quality level still allows soft shadows here, so the device alone turns them off.
    GetGraphicsCaps().isOpenGLES2 = true;
    EXPECT_FALSE(AreSoftShadowsEnabled());
}

// Checks the sphere for the close fit and for both ends of the stable fit, then the fade that is
// derived from a radius.
TEST_F(ShadowTest, TheCullingSphereFollowsTheFitAndTheFadeBandIsTheLastFifth)
{
    Camera& camera = MakeViewer();
    Vector4f sphere;
    float distance = 0, radius = 0;
    // False means that no sphere applies, yet the outputs are still written: the camera position
    // with w = 0, and the plain shadow distance as both distance and radius.
    EXPECT_FALSE(camera.GetShadowCullingSphere(sphere, distance, radius)) << "close fit";
    EXPECT_EQ(sphere, Vector4f(0, 0, -5, 0));
    EXPECT_EQ(distance, 20.0f);
    EXPECT_EQ(radius, 20.0f);
    CullResults& results = MakeResults();
    ShadowCullData data;
    SetupShadowCullData(camera, camera.GetPosition(), results.replacement, results.sceneCullingParameters, data);
    EXPECT_EQ(data.cullingSphereRadius, 1e15f) << "the camera record's sphere is unbounded";
    EXPECT_FALSE(data.stableFit);

    Quality().shadowProjection = 1;
    camera.SetOrthographic(true);
    EXPECT_TRUE(camera.GetShadowCullingSphere(sphere, distance, radius));
    // The centre lies 0.4 * 20 = 8 units ahead of the camera, at z = 3, with radius 12. The far
    // side is at z = 15, exactly the shadow distance of 20 from the camera.
    EXPECT_NEAR(sphere.z, -5.0f + 0.4f * 20.0f, 1e-4f);
    EXPECT_EQ(sphere.w, 1.0f);
    EXPECT_NEAR(radius, 0.6f * 20.0f, 1e-4f);
    camera.SetOrthographic(false);
    // The widest angle moves the centre back onto the camera, and the radius grows to the full 20.
    // As in the orthographic case, offset and radius add up to the shadow distance.
    camera.SetFov(180);
    EXPECT_TRUE(camera.GetShadowCullingSphere(sphere, distance, radius));
    EXPECT_NEAR(sphere.z, -5.0f, 1e-4f) << "factor 0";
    EXPECT_NEAR(radius, 20.0f, 1e-4f);

    Vector4f fade;
    // A strength of 0.75 leaves 0.25 of the light in x. With radius 0 there is no band to divide
    // by, so z is 0 and w is 1, and distance * z + w is 1 everywhere.
    ComputeShadowFadeParams(camera, fade, 0.75f, 20.0f, 0.0f);
    EXPECT_EQ(fade.x, 0.25f);
    EXPECT_EQ(fade.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(fade.z, 0.0f);
    EXPECT_EQ(fade.w, 1.0f);
    // The band is a fifth of 20, thus 4 units wide, from 6 to 10. That gives z = 0.25 and w =
    // -1.5: at 6 the sum is 1.5 - 1.5 = 0, at 10 it is 2.5 - 1.5 = 1.
    ComputeShadowFadeParams(camera, fade, 1.0f, 20.0f, 10.0f);
    EXPECT_EQ(fade.y, 100.0f / 20.0f);
    EXPECT_FLOAT_EQ(fade.z, 1.0f / 4.0f) << "the band starts 4 units before the radius";
    EXPECT_FLOAT_EQ(10.0f * fade.z + fade.w, 1.0f);
    EXPECT_FLOAT_EQ(6.0f * fade.z + fade.w, 0.0f);
}

// The same camera is set up twice, before and after its projection is skewed. The camera's own
// matrix must follow the skew while the one for shadows stays as it was.
TEST_F(ShadowTest, AnObliqueProjectionIsCulledWithThePlainOne)
{
    Camera& camera = MakeViewer();
    CullResults& results = MakeResults();
    ShadowCullData plain, oblique;
    SetupShadowCullData(camera, camera.GetPosition(), results.replacement, results.sceneCullingParameters, plain);
    Matrix4x4f projection = camera.GetProjectionMatrix();
    // Changes only the row that yields clip-space depth, which tilts the near plane and leaves x,
    // y and w of a projected point alone.
    projection.Get(2, 0) = 0.3f; // an oblique near plane
    projection.Get(2, 1) = 0.2f;
    camera.SetProjectionMatrix(projection);
    SetupShadowCullData(camera, camera.GetPosition(), results.replacement, results.sceneCullingParameters, oblique);
    EXPECT_NE(oblique.cameraWorldToClip.Get(2, 0), plain.cameraWorldToClip.Get(2, 0));
    // Compared with a tolerance, because the plain projection is computed anew and not copied from
    // the first set.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(oblique.shadowWorldToClip[i], plain.shadowWorldToClip[i], 1e-4f) << i;
}

// Uses three casters: 0 is ordinary, 1 is lightmapped and 2 casts no shadow. Path 1 is forward and
// must keep only caster 0; path 3 must keep 0 and 1. Path 0 is vertex-lit and schedules nothing.
TEST_F(ShadowTest, CasterCullingDropsLightmappedCastersOfAMixedLightOnTheForwardPathOnly)
{
    Camera& camera = MakeViewer();
    for (int path : {1, 3})
    {
        Scene& scene = MakeScene(camera, kLightDirectional, 3, path);
        scene.renderers[1]->m_LightmapIndex = 2;
        scene.renderers[2]->m_CastShadows = 0;
        SharedLightData& light = *scene.results->activeLights.records[0].lightData;
        // The light must be baked in fact and also be set to the mixed mode for the rule to apply.
        // Both are set before scheduling, since the jobs may read them at once.
        light.m_ActuallyLightmapped = true;
        light.m_Lightmapping = kLightmappingMixed;
        ScheduleShadowCullingForLights(1, scene.results->sceneCullingParameters, *scene.results);
        ShadowCasterCullRecord& record = scene.results->shadowedLights[0];
        // The caster list is written by the jobs, so it must not be read before this fence has
        // completed.
        WaitForJobGroup(record.cullingFence);
        const IndexList& casters = record.casterLists[kCasterType];
        ASSERT_EQ(casters.size, path == 1 ? 1 : 2) << "path " << path;
        EXPECT_EQ(casters.indices[0], 0);
        // Lets all culling for this scene end before the next pass of the loop builds another.
        scene.results->WaitForCulling();
    }
    Scene& vertexLit = MakeScene(camera, kLightDirectional, 2, 0);
    ScheduleShadowCullingForLights(1, vertexLit.results->sceneCullingParameters, *vertexLit.results);
    // There is no fence to wait for, and so no caster list to inspect.
    EXPECT_FALSE(vertexLit.results->shadowedLights[0].cullingFence.IsValid()) << "no caster job on the vertex-lit path";
}

// The count gives three full ranges and a last one of seven nodes, so the result has to be joined
// from four parts, one of them short.
TEST_F(ShadowTest, CasterRangesOfManyNodesAreCombinedInOrder)
{
    Camera& camera = MakeViewer();
    Scene& scene = MakeScene(camera, kLightDirectional, 3 * kShadowCasterNodesPerRange + 7);
    // Turns off every even caster, so each range has gaps to close up and only odd indices may
    // remain.
    for (size_t i = 0; i < scene.renderers.size(); i += 2)
        scene.renderers[i]->m_CastShadows = 0;
    ScheduleShadowCullingForLights(1, scene.results->sceneCullingParameters, *scene.results);
    ShadowCasterCullRecord& record = scene.results->shadowedLights[0];
    WaitForJobGroup(record.cullingFence);
    const IndexList& casters = record.casterLists[kCasterType];
    // Rounding down is right for either parity: node 0 doesn't cast, so an odd total has one
    // caster fewer than non-casters.
    ASSERT_EQ(size_t(casters.size), scene.renderers.size() / 2);
    for (int i = 0; i < casters.size; ++i)
        ASSERT_EQ(casters.indices[i], 2 * i + 1) << i;
}

// Builds a new scene for each row and compares the job's layout. Sizes are those of the whole map:
// with two cascades 2048 by 1024 holds two tiles of 1024, with four 2048 by 2048 holds two rows of
// two.
TEST_F(ShadowTest, MapSizesFollowTheLightTypeResolutionCascadesAndBudget)
{
    struct Case
    {
        const char* what;
        int lightType, resolution, cascades;
        bool screenSpace;
        float videoMemoryMB;
        int width, height, cascadeCount, format;
    };
    // In the memory row 30 % of 16 MB is 4.8 MB: at two or four bytes a texel a 2048 map needs 8
    // or 16 MB, a 1024 map 2 or 4. For the last rows the rectangle is 320 pixels wide; 512 is the
    // next power of two above that, and 1024 the next above twice that, 640.
    const Case cases[] = {
        {"very high: shift 0", kLightDirectional, 3, 1, false, 1024, 4096, 4096, 1, 3},
        {"low: divided by 8", kLightDirectional, 0, 1, false, 1024, 512, 512, 1, 3},
        {"4 cascades without screen-space shadows", kLightDirectional, 3, 4, false, 1024, 4096, 4096, 1, 3},
        {"2 cascades side by side", kLightDirectional, 2, 2, true, 1024, 2048, 1024, 2, 3},
        {"4 cascades", kLightDirectional, 2, 4, true, 1024, 2048, 2048, 4, 3},
        {"below the large budget", kLightDirectional, 3, 1, false, 256, 2048, 2048, 1, 3},
        {"30 % of the video memory", kLightDirectional, 3, 1, false, 16, 1024, 1024, 1, 3},
        {"spot: twice its rectangle", kLightSpot, 3, 1, false, 1024, 1024, 1024, 1, 3},
        {"point: its rectangle, in a cube", kLightPoint, 3, 1, false, 1024, 512, 512, 1, 14},
    };
    Camera& camera = MakeViewer();
    for (const Case& c : cases)
    {
        // All four settings are written for each row, so no row depends on the one before it, and
        // they are in place before the scene is made.
        Quality().shadowResolution = c.resolution;
        Quality().shadowCascades = c.cascades;
        UseScreenSpaceShadows(c.screenSpace);
        GetGraphicsCaps().videoMemoryMB = c.videoMemoryMB;
        Scene& scene = MakeScene(camera, c.lightType, 2);
        ShadowMapJobHeader* job = Create(scene, Receivers());
        ASSERT_TRUE(job) << c.what;
        EXPECT_EQ(job->width, c.width) << c.what;
        EXPECT_EQ(job->height, c.height) << c.what;
        EXPECT_EQ(job->cascadeCount, c.cascadeCount) << c.what;
        EXPECT_EQ(job->format, c.format) << c.what;
        EXPECT_EQ(job->cube, c.lightType == kLightPoint) << c.what;
    }
}

// With near 0.3 and distance 20 the cascades share 19.7 units. A split of 0.25 ends the first at
// 0.3 + 4.925 = 5.225 and the second ends at 20.
TEST_F(ShadowTest, SplitsEndAtTheShadowDistanceWithTheTailGrowingByOnePercent)
{
    Camera& camera = MakeViewer();
    // Needed for a second cascade; without screen-space shadows the count falls back to one.
    UseScreenSpaceShadows(true);
    Quality().shadowCascades = 2;
    Quality().shadowCascade2Split = 0.25f;
    Scene& scene = MakeScene(camera, kLightDirectional, 1);
    ShadowMapJobHeader* job = Create(scene, Receivers());
    ASSERT_TRUE(job);
    EXPECT_FLOAT_EQ(job->splitDistances[0], 0.3f);
    EXPECT_FLOAT_EQ(job->splitDistances[1], 0.3f + 19.7f * 0.25f);
    EXPECT_FLOAT_EQ(job->splitDistances[2], 20.0f);
    // Past the last cascade in use the distances still rise by one percent a step, 20 * 1.01 =
    // 20.2, so the entries stay in ascending order. The last fraction is 1.01 squared, 1.0201.
    EXPECT_FLOAT_EQ(job->splitDistances[3], 20.2f);
    EXPECT_FLOAT_EQ(job->splitFractions[4], 1.0201f);
}

// Each refusal gets its own scene and only one thing wrong with it, so that a null job can be
// traced to that cause.
TEST_F(ShadowTest, NoJobWithoutReceiversCastersCubeRenderingOrMemory)
{
    Camera& camera = MakeViewer();
    Scene& empty = MakeScene(camera, kLightDirectional, 1);
    // A default-constructed box is the empty one.
    EXPECT_FALSE(Create(empty, MinMaxAABB())) << "empty receivers";
    Scene& none = MakeScene(camera, kLightDirectional, 1);
    // May be changed after the scene is built, because the casters are only culled inside Create.
    none.renderers[0]->m_CastShadows = 0;
    EXPECT_FALSE(Create(none, Receivers())) << "no casters";
    GetGraphicsCaps().hasRenderToCubemap = false;
    Scene& point = MakeScene(camera, kLightPoint, 1);
    EXPECT_FALSE(Create(point, Receivers())) << "a point light without cube rendering";
    // Put back so that the next refusal can only come from the memory budget.
    GetGraphicsCaps().hasRenderToCubemap = true;
    GetGraphicsCaps().videoMemoryMB = 0;
    Scene& starved = MakeScene(camera, kLightDirectional, 1);
    EXPECT_FALSE(Create(starved, Receivers())) << "too small after the memory budget";
}

// Builds the deferred list four times over one light: without a cached map, with one, with shadows
// off and with the light's shadow record removed. Each list is released before the next is built
// into the same variable.
TEST_F(ShadowTest, ADeferredLightTakesItsCachedMapElseAJobWhileTheQualityLevelHasShadows)
{
    Camera& camera = MakeViewer();
    Scene& scene = MakeScene(camera, kLightDirectional, 3);
    CullResults& results = *scene.results;
    // Done by hand, as the job is made by BuildDeferredLightList here and not by Create.
    ScheduleShadowCullingForLights(1, results.sceneCullingParameters, results);
    const ActiveLights& lights = results.activeLights;
    // The cache is keyed by this ID, so Add and Find must use the same one the list builder reads
    // from the light.
    const int32_t owner = lights.records[0].lightData->m_OwnerInstanceID;
    ShadowMapCache* cache = ShadowMapCache::Create();
    // A named local, because the job keeps the address of the box and not a copy, as the check on
    // receiverBounds shows.
    const MinMaxAABB receivers = Receivers();

    DeferredLightList list;
    BuildDeferredLightList(list, lights, &results, cache, receivers);
    ASSERT_EQ(list.count, 1);
    ShadowMapJobHeader* job = list.entries[0].shadowJob;
    ASSERT_TRUE(job) << "a shadowed light without a cached map gets a job";
    EXPECT_FALSE(list.entries[0].cachedShadowMap);
    EXPECT_EQ(job->receiverBounds, &receivers);
    // An extra reference, so that the job can still be looked at after the list has given up its
    // own.
    job->Retain();
    const int held = job->GetRefCount();
    ReleaseDeferredLightList(list);
    EXPECT_EQ(job->GetRefCount(), held - 1) << "the list drops its reference";
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(list.entries);
    // Hands the extra reference to TearDown, which releases it.
    m_Jobs.push_back(job);

    CachedShadowMap finished;
    finished.cascadeCount = 3;
    // The list entry will point at the map inside the cache, so the list has to be released before
    // the cache is emptied.
    cache->Add(finished, owner);
    BuildDeferredLightList(list, lights, &results, cache, receivers);
    EXPECT_EQ(list.entries[0].cachedShadowMap, cache->Find(owner)) << "a finished map is reused";
    EXPECT_FALSE(list.entries[0].shadowJob);
    ReleaseDeferredLightList(list);
    // With the entry gone, a missing job in the next two builds can't be explained by a cached
    // map.
    cache->ReleaseAll();

    Quality().shadows = 0;
    BuildDeferredLightList(list, lights, &results, cache, receivers);
    EXPECT_FALSE(list.entries[0].shadowJob) << "no shadows at this quality level";
    ReleaseDeferredLightList(list);
    // Put back so that the missing shadow record is the only reason left for the last list to hold
    // no job.
    Quality().shadows = 1;

    results.activeLights.records[0].shadowedLight = nullptr;
    BuildDeferredLightList(list, lights, &results, cache, receivers);
    EXPECT_FALSE(list.entries[0].shadowJob) << "a light that casts no shadow this frame";
    ReleaseDeferredLightList(list);
    ShadowMapCache::Destroy(cache);
}

// A second Add under the same key is ignored and doesn't replace the first, so the count stays 2
// and not 4. Pointers from Find end with ReleaseAll, which empties the cache before it is
// destroyed.
TEST_F(ShadowTest, TheCacheKeepsTheFirstEntryOfALight)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    CachedShadowMap first, second;
    first.cascadeCount = 2;
    second.cascadeCount = 4;
    cache->Add(first, 7);
    cache->Add(second, 7);
    ASSERT_TRUE(cache->Find(7));
    EXPECT_EQ(cache->Find(7)->cascadeCount, 2);
    EXPECT_FALSE(cache->Find(8));
    cache->ReleaseAll();
    EXPECT_EQ(cache->GetCount(), 0u);
    ShadowMapCache::Destroy(cache);
}

// Runs set and clear on one keyword word for each row and compares all of its bits, so a keyword
// set in error fails as surely as a missing one.
TEST_F(ShadowTest, KeywordsForEachKindOfLightAndSampling)
{
    struct Case
    {
        const char* what;
        int lightType, shadowType;
        bool screenSpace, softAllowed, stableFit, native, collects;
        // The word expected after set-up, without the two bits that must pass through untouched.
        uint64_t expected;
    };
    // Shadow type 1 is hard and 2 is soft. The last two rows differ only in whether screen-space
    // shadows are on: if they are, the native keyword goes as well.
    const Case cases[] = {
        {"hard directional map", 1, 1, false, true, false, true, false, Bit(kDepth) | Bit(kNative)},
        {"without native sampling", 1, 1, false, true, false, false, false, Bit(kDepth)},
        {"stable fit", 1, 1, false, true, true, true, false, Bit(kDepth) | Bit(kNative) | Bit(kSplit)},
        {"soft", 0, 2, false, true, false, true, false, Bit(kDepth) | Bit(kNative) | Bit(kSoft)},
        {"soft not allowed", 0, 2, false, false, false, true, false, Bit(kDepth) | Bit(kNative)},
        {"point", 2, 1, false, true, false, true, false, Bit(kCube)},
        {"map sampled through the screen keyword", 1, 1, true, true, false, true, false, Bit(kScreen) | Bit(kNative)},
        {"collected mask", 1, 1, true, true, false, true, true, Bit(kScreen)},
    };
    for (const Case& c : cases)
    {
        // These three are read from global state. Whether soft is allowed comes in as an argument,
        // so the soft row works although the quality level stays at hard shadows.
        Quality().shadowProjection = c.stableFit ? 1 : 0;
        GetGraphicsCaps().hasNativeShadowMap = c.native;
        UseScreenSpaceShadows(c.collects);
        ShaderKeywordSet keywords;
        // Starts with three bits set: the off keyword, which set-up must remove, and the
        // single-cascade bit and bit 0, which it must leave alone.
        keywords.SetWord(0, Bit(kOff) | Bit(kSingle) | 1);
        SetupShadowKeywords(keywords, c.lightType, c.shadowType, c.screenSpace, c.softAllowed);
        EXPECT_EQ(keywords.GetWord(0) & ~(Bit(kSingle) | 1), c.expected) << c.what;
        EXPECT_EQ(keywords.GetWord(0) & (Bit(kSingle) | 1), Bit(kSingle) | 1) << c.what << ": other bits stay";
        // Clearing turns the off keyword back on and drops the single-cascade bit. Bit 0 is no
        // light keyword and stays, so the word is 0x20 + 1 = 0x21 in each row.
        ClearLightKeywords(keywords);
        EXPECT_EQ(keywords.GetWord(0), Bit(kOff) | 1) << c.what;
    }
}

// The four matrices scale x by 1, 2, 4 and 8, so each can be told apart after the upload and the
// cascade scales have known values.
TEST_F(ShadowTest, ShadowMatricesMarkASingleCascadeAndScaleTheOthers)
{
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
        matrices[i].SetScaling(Vector3f(float(1 << i), 1, 1));
    const float splits[5] = {0.3f, 2, 5, 10, 20};
    // The w of each sphere is handed on unchanged as a squared radius: 4, 9, 16 and 25 stand for
    // radii 2 to 5.
    const Vector4f spheres[4] = {Vector4f(0, 0, 1, 4), Vector4f(0, 0, 2, 9), Vector4f(0, 0, 3, 16),
                                 Vector4f(0, 0, 4, 25)};
    ShaderKeywordSet keywords;
    SetShadowMatrices(matrices, 1, splits, spheres, keywords);
    EXPECT_TRUE(keywords.GetWord(0) & Bit(kSingle));
    SetShadowMatrices(matrices, 2, splits, spheres, keywords);
    // The keyword is removed again when the count is above one, so a set that is reused doesn't
    // keep the mark of an earlier light.
    EXPECT_FALSE(keywords.GetWord(0) & Bit(kSingle));
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_EQ(values.GetVectorParam(BuiltinVectorIndex("_LightSplitsNear")), Vector4f(0.3f, 2, 5, 10));
    // Near and far are the same five splits read one entry apart, so each cascade ends where the
    // next begins.
    EXPECT_EQ(values.GetVectorParam(BuiltinVectorIndex("_LightSplitsFar")), Vector4f(2, 5, 10, 20));
    EXPECT_EQ(values.GetVectorParam(BuiltinVectorIndex("orvex_ShadowSplitSqRadii")), Vector4f(4, 9, 16, 25));
    const Vector4f scales = values.GetVectorParam(BuiltinVectorIndex("orvex_ShadowCascadeScales"));
    // Scales are relative to the first cascade: 1/2 for the second and 1/8 for the fourth.
    EXPECT_NEAR(scales.y, 0.5f, 1e-5f);
    EXPECT_NEAR(scales.w, 0.125f, 1e-5f);
    // The fourth matrix is there although the calls asked for one and two cascades.
    EXPECT_EQ(values.GetMatrixParam(kShaderMatWorldToShadow + 3).Get(0, 0), 8.0f);
}

// The key is compared as one integer, so its highest fields decide first: two-sided, then the
// batch, then depth in the low 16 bits.
TEST_F(ShadowTest, TwoSidedCastersSortAfterEveryOneSidedBatchAndDepthOrdersWithinOne)
{
    const uint64_t twoSided = ShadowCasterSortKey(true, 1, 0, 0.0f);
    // Sets the smallest two-sided key used here against a one-sided key with its other fields at
    // their largest.
    EXPECT_GT(twoSided, ShadowCasterSortKey(false, 0x7FFFFFFF, 0xFFFF, 1.0f));
    EXPECT_LT(ShadowCasterSortKey(false, 5, 0, 0.2f), ShadowCasterSortKey(false, 5, 0, 0.7f));
    EXPECT_EQ(ShadowCasterSortKey(false, 5, 0, 2.0f), ShadowCasterSortKey(false, 5, 0, 1.0f)) << "depth clamped";
    // Depth from 0 to 1 is scaled to 0 to 16383, which is 14 bits. Values outside are clamped
    // first, so they can't spill into the batch fields.
    EXPECT_EQ(ShadowCasterSortKey(false, 5, 0, 1.0f) & 0xFFFF, 16383u);
    EXPECT_EQ(ShadowCasterSortKey(false, 5, 0, -1.0f) & 0xFFFF, 0u);
}

// A filter sub-shader counts only if it carries the tag and isn't the first; in all other cases
// index 0 is used.
TEST_F(ShadowTest, TheCollectorFiltersOnlySoftShadowsWithATaggedLaterSubShader)
{
    // The text closes the sub-shader that MakeShader opens around it and starts a second one, so
    // each shader here has indices 0 and 1.
    Shader& tagged = MakeShader("Collector", "Pass { } } SubShader { Tags { \"ShadowmapFilter\" = \"PCF_5x5\" } Pass { }");
    Shader& first = MakeShader("First", "Tags { \"ShadowmapFilter\" = \"PCF_5x5\" } Pass { } } SubShader { Pass { }");
    Shader& untagged = MakeShader("Untagged", "Pass { } } SubShader { Pass { }");
    // Has to allow soft shadows, or index 0 would be chosen for each shader whatever its tags.
    Quality().shadows = 2;
    EXPECT_EQ(ChooseShadowCollectorSubShader(tagged, 1), 0) << "hard shadows";
    EXPECT_EQ(ChooseShadowCollectorSubShader(tagged, 2), 1);
    EXPECT_EQ(ChooseShadowCollectorSubShader(first, 2), 0) << "tagged at index 0";
    EXPECT_EQ(ChooseShadowCollectorSubShader(untagged, 2), 0) << "none tagged";
    GetGraphicsCaps().isOpenGLES2 = true;
    EXPECT_EQ(ChooseShadowCollectorSubShader(tagged, 2), 0) << "soft shadows are off on the OpenGL ES 2 level";
}
} // namespace
} // namespace renderlooptest
