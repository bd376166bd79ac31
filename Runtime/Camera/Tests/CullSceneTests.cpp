/*
 * Tests how a camera's culling parameters are derived and what a whole cull produces from them.
 * The fixture builds a renderer scene and an LOD manager, adds renderers at chosen depths, and
 * runs the cull steps in order, so a test can compare the visible nodes, type lists, messages and
 * LOD fades with what it placed. Callbacks are plain function pointers and report through static
 * variables, which SetUp and TearDown reset between tests. Several tests use worker threads, and
 * the expected order of results must still hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Objects/MessageHandler.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TestRendererComponent, Component)

void (*TestRendererComponent::s_OnWillRenderObject)(TestRendererComponent&) = nullptr;
// Null unless a test installs a callback; the handlers below then do nothing.
void (*TestRendererComponent::s_OnCameraMessage)(TestRendererComponent&, const char*) = nullptr;

namespace
{
// The cast holds because this handler is registered for the class ID of TestRendererComponent
// alone.
void OnWillRenderObjectHandler(Object* receiver, int, MessageData&)
{
    if (TestRendererComponent::s_OnWillRenderObject)
        TestRendererComponent::s_OnWillRenderObject(*static_cast<TestRendererComponent*>(receiver));
}
// The message is a template argument because the handler signature has no room for the name. Each
// message thus gets its own function, which passes its messageName on to the shared callback.
template <const MessageIdentifier& message>
void CameraMessageHandler(Object* receiver, int, MessageData&)
{
    if (TestRendererComponent::s_OnCameraMessage)
        TestRendererComponent::s_OnCameraMessage(*static_cast<TestRendererComponent*>(receiver), message.messageName);
}
} // namespace

// Must run before a test expects a TestRendererComponent to receive any of these four messages.
void RegisterTestRendererMessages()
{
    RegisterMessageHandler(TestRendererComponent::kClassIDStatic, kOnWillRenderObject,
                           &OnWillRenderObjectHandler, 0);
    RegisterMessageHandler(TestRendererComponent::kClassIDStatic, kPreCull, &CameraMessageHandler<kPreCull>, 0);
    RegisterMessageHandler(TestRendererComponent::kClassIDStatic, kPreRender, &CameraMessageHandler<kPreRender>, 0);
    RegisterMessageHandler(TestRendererComponent::kClassIDStatic, kPostRender, &CameraMessageHandler<kPostRender>, 0);
}

// ---- the camera's parameters --------------------------------------------------------------
using CameraCullingParametersTest = CameraTest;

TEST_F(CameraCullingParametersTest, PlanarLayerDistancesStartAtTheCameraAndZeroMeansTheFarPlane)
{
    // The camera is moved off the origin on purpose: at z = 0 a missing camera offset would go
    // unnoticed.
    Camera& camera = MakeCamera(Vector3f(0, 0, 5));
    TargetSize(camera, 640, 480);
    float distances[32] = {};
    distances[7] = 12.0f;
    camera.SetLayerCullDistances(distances);
    SceneCullingParameters parameters;
    camera.FillSceneCullingParameters(parameters);
    EXPECT_EQ(parameters.layerCullMode, kLayerCullPlanar);
    // Planar distances are measured along the view direction from the world origin, so the
    // camera's 5 is added. Layer 7 gives 5 + 12 = 17, and a layer left at zero gives 5 plus the
    // far distance.
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_FLOAT_EQ(parameters.layerCullDistances[layer], 5.0f + (layer == 7 ? 12.0f : camera.GetFar()))
            << layer;
    EXPECT_EQ(parameters.cullingPlaneCount, 6);
    EXPECT_EQ(parameters.cameraPixelHeight, 480);
    EXPECT_EQ(parameters.cullingMask, camera.GetCullingMask());
    EXPECT_TRUE(MathTest::Near(parameters.position, Vector3f(0, 0, 5)));

    camera.SetLayerCullSpherical(true);
    camera.FillSceneCullingParameters(parameters);
    EXPECT_EQ(parameters.layerCullMode, kLayerCullSpherical);
    // Spherical mode takes distances from the camera itself, so no offset is added and zero is not
    // replaced by the far distance.
    EXPECT_EQ(parameters.layerCullDistances[7], 12.0f);
    EXPECT_EQ(parameters.layerCullDistances[3], 0.0f) << "spherical distances stay as they are";
}

TEST_F(CameraCullingParametersTest, AnExplicitViewKeepsTheExtractedPlanesADerivedOneRebuildsNearAndFar)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    TargetSize(camera, 640, 480);
    camera.GetGameObject().GetTransform().SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.1f)));
    Plane extracted[6], planes[6];
    float offset = 0.0f;

    // The view still comes from the transform here, which is the case where near and far are
    // rebuilt from the camera's position and direction.
    const Matrix4x4f derivedClip = camera.GetWorldToClipMatrix();
    ExtractFrustumPlanes(derivedClip, extracted);
    camera.CalculateCullingPlanes(planes, derivedClip, offset, false, camera.GetFar());
    const Vector3f position(1, 2, 3);
    Matrix4x4f cameraToWorld;
    InvertGeneralMatrix4x4(camera.GetWorldToCameraMatrix(), cameraToWorld);
    // The camera looks down the negative z axis of its own space, hence the negated axis.
    const Vector3f forward = -Normalize(cameraToWorld.GetAxisZ());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(planes[i].distance, extracted[i].distance) << "side plane " << i;
    EXPECT_TRUE(MathTest::Near(planes[4].normal, forward));
    // The near plane is zero where dot(forward, p) equals the camera's own value plus the near
    // distance, so both are subtracted. The far plane faces the other way and has both signs
    // reversed.
    EXPECT_NEAR(planes[4].distance, -Dot(forward, position) - camera.GetNear(), 1e-4f);
    EXPECT_TRUE(MathTest::Near(planes[5].normal, -forward));
    EXPECT_NEAR(planes[5].distance, Dot(forward, position) + camera.GetFar(), 1e-4f);
    // The offset is the camera's position along the view direction, the amount that planar layer
    // distances start from.
    EXPECT_NEAR(offset, Dot(forward, position), 1e-5f);

    // An explicit matrix with some skew: the six planes stay exactly as extracted.
    Matrix4x4f view = camera.GetWorldToCameraMatrix();
    // The skew means the view axes are no longer perpendicular, so planes rebuilt from position
    // and direction would differ from the extracted ones.
    view.Get(0, 1) += 0.2f;
    camera.SetWorldToCameraMatrix(view);
    const Matrix4x4f explicitClip = camera.GetWorldToClipMatrix();
    ExtractFrustumPlanes(explicitClip, extracted);
    camera.CalculateCullingPlanes(planes, explicitClip, offset, false, camera.GetFar());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(planes[i].normal, extracted[i].normal) << i;
        EXPECT_EQ(planes[i].distance, extracted[i].distance) << i;
    }
    // With no rebuilt planes the offset is worked back from the extracted far plane, whose
    // distance is the offset plus the far distance.
    EXPECT_EQ(offset, extracted[5].distance - camera.GetFar());
    camera.CalculateCullingPlanes(planes, explicitClip, offset, true, camera.GetFar());
    EXPECT_NE(planes[5].distance, extracted[5].distance) << "force rebuilds them anyway";
}

// ---- a whole cull ---------------------------------------------------------------------------
namespace
{
// What the type hook saw. The calls are counted separately, so a second call is noticed even
// though it replaces the list.
struct HookRecord
{
    std::vector<BaseRenderer*> renderers;
    int calls = 0;
    Camera* camera = nullptr;
};
// Static because the hook is a plain function and cannot carry a pointer to the fixture.
HookRecord s_TypeSeven;
void RecordTypeSeven(BaseRenderer* const* renderers, int count, Camera& camera)
{
    ++s_TypeSeven.calls;
    // Copies the pointers, so the comparison can wait until the cull has finished.
    s_TypeSeven.renderers.assign(renderers, renderers + count);
    s_TypeSeven.camera = &camera;
}

// Sets up the scene and LOD manager on top of the camera fixture. One test calls TearDown and
// SetUp itself, so the two must work as a pair more than once on the same object.
class CullSceneTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateRendererScene();
        CreateLODGroupManager();
        s_TypeSeven = HookRecord();
        GetRuntimeHooks().rendererTypeCulled[7].Register(&RecordTypeSeven);
    }
    void TearDown() override
    {
        // Undoes the registration in SetUp; otherwise the next SetUp would add the same hook
        // again.
        GetRuntimeHooks().rendererTypeCulled[7].Unregister(&RecordTypeSeven);
        // The callback is static and would otherwise still be called in later tests.
        TestRendererComponent::s_OnWillRenderObject = nullptr;
        RendererScene& scene = GetRendererScene();
        // Takes the last handle each time, so removal never has to follow a renderer that moved to
        // another handle. The scene has to be empty before the renderers are destroyed, because it
        // holds plain pointers to them.
        while (scene.GetNodeCount())
            scene.RemoveRenderer(static_cast<SceneHandle>(scene.GetNodeCount() - 1));
        CameraTest::TearDown();
    }

    /// A renderer component on a GameObject of its own, in the scene at z.
    TestRendererComponent& AddComponentRenderer(float z, uint32_t messageMask)
    {
        auto* gameObject = static_cast<GameObject*>(
            Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform = static_cast<Transform*>(
            Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        auto* renderer = static_cast<TestRendererComponent*>(
            Object::Produce(TestRendererComponent::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(renderer);
        // Awake runs once both components are attached, and before the renderer enters the scene.
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        m_Made.push_back(gameObject);
        const SceneHandle handle =
            GetRendererScene().AddRenderer(renderer, 0, AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1)));
        // The mask belongs to the scene node, so it can be set only once AddRenderer has returned
        // the handle.
        GetRendererScene().SetMessageMask(handle, messageMask);
        return *renderer;
    }

    // Adds a renderer without a GameObject. Its cached transform is filled in by hand, and the
    // same bounds go to the scene, so both agree.
    QuietRenderer& AddQuiet(float z, uint8_t type = 1, uint32_t messageMask = 0)
    {
        m_Quiet.push_back(std::make_unique<QuietRenderer>(type));
        QuietRenderer& renderer = *m_Quiet.back();
        renderer.m_CachedTransform.worldMatrix.SetTranslation(Vector3f(0, 0, z));
        renderer.m_CachedTransform.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1));
        const SceneHandle handle =
            GetRendererScene().AddRenderer(&renderer, 0, renderer.m_CachedTransform.worldAABB);
        GetRendererScene().SetMessageMask(handle, messageMask);
        return renderer;
    }

    /// The steps of a camera cull up to and including CullScene.
    void Cull(Camera& camera, CullResults& results, int flags = 0)
    {
        // The order matters: preparing fills the scene parameters inside the results, gathering
        // builds the renderer lists from them, and CullScene reads both.
        CameraCullingParameters parameters;
        parameters.camera = &camera;
        parameters.cullingFlags = flags;
        camera.PrepareSceneCullingParameters(parameters, 1, results);
        camera.GatherRendererLists(parameters, results);
        CullScene(results.sceneCullingParameters, camera, results);
    }

    // Owned through pointers, so the references handed out and the pointers in the scene stay
    // valid while the vector grows.
    std::vector<std::unique_ptr<QuietRenderer>> m_Quiet;
};
} // namespace

TEST_F(CullSceneTest, OnWillRenderObjectReachesOnlyMarkedRenderersUnderTheRemovalLock)
{
    // Runs once without workers and once with three, and expects the same outcome from both.
    for (const int workers : {0, 3})
    {
        ScopedJobSystem jobs(workers);
        Camera& camera = MakeCamera(Vector3f(0, 0, 0));
        TargetSize(camera, 100, 100);
        TestRendererComponent& marked = AddComponentRenderer(10, 1u << 4);
        AddComponentRenderer(12, 0);                     // visible, no message
        AddComponentRenderer(-10, 1u << 4);              // behind the camera
        QuietRenderer& quiet = AddQuiet(20, 1, 1u << 4); // wants it, but has no GameObject

        std::vector<TestRendererComponent*> received;
        // Static because a lambda that converts to a plain function pointer cannot capture. They
        // are set again in each pass.
        static std::vector<TestRendererComponent*>* s_Received;
        static SceneHandle s_AddResult;
        static bool s_Locked;
        s_Received = &received;
        // Starts at a value other than -1, so the refusal checked below must come from the
        // callback.
        s_AddResult = 0;
        TestRendererComponent::s_OnWillRenderObject = [](TestRendererComponent& r)
        {
            s_Received->push_back(&r);
            s_Locked = GetRendererScene().IsRemovalLocked();
            s_AddResult = GetRendererScene().AddRendererWithBounds(r);
        };
        {
            CullResults results;
            Cull(camera, results);
            // The list holds both visible renderers that asked for the message, in scene order.
            // Only the one with a GameObject can receive it, so received has a single entry.
            EXPECT_EQ(results.onWillRenderObjectRenderers.size(), 2u);
            EXPECT_EQ(results.onWillRenderObjectRenderers[1], &quiet);
        }
        EXPECT_EQ(received, std::vector<TestRendererComponent*>{&marked});
        EXPECT_TRUE(s_Locked);
        EXPECT_EQ(s_AddResult, -1) << "the scene refuses additions while the message runs";
        // The lock must end with the cull, or the removals in TearDown would run against a locked
        // scene.
        EXPECT_FALSE(GetRendererScene().IsRemovalLocked());
        // Empties the scene between the passes, so the second does not see the first one's
        // renderers. The final SetUp is matched by the TearDown that the test framework calls.
        TearDown();
        SetUp();
    }
}

TEST_F(CullSceneTest, VisibleNodesCarryTheCachedTransformAndTypeHooksTheirRenderers)
{
    ScopedJobSystem jobs(3);
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    TargetSize(camera, 100, 100);
    // 1200 dynamic renderers (three node blocks), every fifth of renderer type 7.
    std::vector<BaseRenderer*> typeSeven, visible;
    for (int i = 0; i < 1200; ++i)
    {
        // Every third renderer is behind the camera, which leaves 800 of 1200 visible. Of the 240
        // with type 7, the 80 at multiples of 15 are hidden and 160 remain.
        const bool inside = i % 3 != 0;
        QuietRenderer& renderer =
            AddQuiet(inside ? 10.0f + i * 0.01f : -10.0f, i % 5 == 0 ? 7 : 1, i % 7 == 0 ? 16 : 0);
        if (inside)
        {
            visible.push_back(&renderer);
            if (i % 5 == 0)
                typeSeven.push_back(&renderer);
        }
    }
    // Marks the visible ones dirty, so the refresh count shows that the cull brings each transform
    // up to date once, even with several workers.
    for (BaseRenderer* r : visible)
        r->SetTransformDirty();

    CullResults results;
    Cull(camera, results, kCullLightsAndShadows);
    ASSERT_EQ(results.visibleNodes.size(), visible.size());
    for (size_t i = 0; i < visible.size(); ++i)
    {
        const VisibleNode& node = results.visibleNodes[i];
        // Workers handle separate blocks, yet the nodes must come out in the order the renderers
        // were added. A mismatch stops the test, as later checks would compare unrelated
        // renderers.
        ASSERT_EQ(node.renderer, visible[i]) << "visible-list order";
        EXPECT_EQ(node.worldAABB, visible[i]->GetCachedTransform().worldAABB);
        EXPECT_EQ(node.worldMatrix.m_Data[14], visible[i]->GetCachedTransform().worldMatrix.m_Data[14]);
        EXPECT_EQ(node.lodFade, 0.0f);
        EXPECT_EQ(static_cast<QuietRenderer*>(visible[i])->refreshes, 1)
            << "a dirty renderer is refreshed once";
        EXPECT_FALSE(visible[i]->m_CachedTransformDirty);
        EXPECT_TRUE(visible[i]->IsVisibleInScene()) << "the renderer scene's hook 25 ran";
    }
    EXPECT_EQ(s_TypeSeven.calls, 1);
    EXPECT_EQ(s_TypeSeven.renderers, typeSeven);
    EXPECT_EQ(s_TypeSeven.camera, &camera);
    EXPECT_TRUE(results.rendererTypeLists[1].empty()) << "no hook for type 1: no list";

    std::vector<BaseRenderer*> marked;
    // i counts the added renderers and v the visible ones. For i = 7 the visible ones before it
    // are 1, 2, 4 and 5, so v is 4.
    for (size_t i = 0, v = 0; i < 1200; ++i)
        if (i % 3 != 0)
        {
            if (i % 7 == 0)
                marked.push_back(visible[v]);
            ++v;
        }
    EXPECT_EQ(std::vector<BaseRenderer*>(results.onWillRenderObjectRenderers.begin(),
                                         results.onWillRenderObjectRenderers.end()),
              marked);
    EXPECT_FALSE(results.activeLights.hasMainLight);
    EXPECT_FALSE(results.activeLights.directionalShadows);
    EXPECT_EQ(results.cullingOutput.occlusionQuery, nullptr) << "no occlusion data: no query";
    EXPECT_EQ(results.cullingOutput.visible[0].reservedSize, 0) << "nothing is static";
    // One record exists even without LOD groups, and the parameters must point into the results'
    // own list, not at a temporary.
    ASSERT_EQ(results.lodDataRecords.size(), 1u);
    EXPECT_EQ(results.sceneCullingParameters.lodData, results.lodDataRecords.data());
}

TEST_F(CullSceneTest, ShadowedLightRecordsGoToLightsThatCastVisibleShadows)
{
    ActiveLights lights;
    SharedLightData* data[4];
    for (SharedLightData*& d : data)
        d = ORVEX_NEW(SharedLightData, kMemVertexData)();
    // Light 0 keeps its default shadow type and light 3 is made invisible below, so each fails a
    // different condition. Lights 1 and 2 pass with different shadow types.
    data[1]->m_Shadows.m_Type = 1;
    data[2]->m_Shadows.m_Type = 2;
    data[3]->m_Shadows.m_Type = 1;
    for (int i = 0; i < 4; ++i)
    {
        ActiveLight& light = lights.records.push_back();
        light.lightData = data[i];
        light.visible = i != 3;
        light.shadowsInRange = true;
    }
    CullResults results;
    // The lights are handed over in two half-open ranges, [0, 2) and [2, 4), so the second call
    // appends to a list that already has a record. If that moves the first record, the pointer in
    // light 1 must follow.
    AddShadowedLightRecords(lights, results.shadowedLights, 0, 2);
    AddShadowedLightRecords(lights, results.shadowedLights, 2, 4);
    ASSERT_EQ(results.shadowedLights.size(), 2u);
    EXPECT_EQ(results.shadowedLights[0].activeLightIndex, 1);
    EXPECT_EQ(results.shadowedLights[1].activeLightIndex, 2);
    EXPECT_EQ(lights.records[0].shadowedLight, nullptr) << "no shadow type";
    EXPECT_EQ(lights.records[1].shadowedLight, &results.shadowedLights[0]);
    EXPECT_EQ(lights.records[2].shadowedLight, &results.shadowedLights[1]) << "pointed at the moved record";
    EXPECT_EQ(lights.records[3].shadowedLight, nullptr) << "not visible";
    AllocateCullingList(results.shadowedLights[0].casterLists[1], 8); // freed with the results
}

TEST_F(CullSceneTest, LODMasksCullAndFadeTheGroupsRenderers)
{
    ScopedJobSystem jobs(2);
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    TargetSize(camera, 100, 100);
    LODGroupData group;
    group.levelCount = 2;
    group.cullLimit = 1e9f;
    group.levelLimits[0] = 1e6f;
    group.levelLimits[1] = 2e6f;
    const float band = 1.5e6f; // the camera is two thirds of the band away from the limit
    // Copies the bits of the float unchanged into the fade setting; an assignment could convert
    // the value instead.
    std::memcpy(&group.levelFadeSettings[0], &band, sizeof(band));
    group.referencePoint = Vector3f(0, 0, 10);
    FillLODGroups(*GetLODGroupManager(), {group});

    RendererScene& scene = GetRendererScene();
    QuietRenderer& level0 = AddQuiet(10);
    QuietRenderer& level1 = AddQuiet(11);
    QuietRenderer& level2 = AddQuiet(12); // a level the group does not show
    QuietRenderer& plain = AddQuiet(13);
    // The handles 0 to 2 follow the order of adding, as the scene starts empty. The second
    // argument is the group index and the third a mask with one bit per level: 1, 2 and 4 for
    // levels 0, 1 and 2.
    scene.SetLODData(0, 1, 1);
    scene.SetLODData(1, 1, 2);
    scene.SetLODData(2, 1, 4);

    CullResults results;
    Cull(camera, results);
    // Level 2 is in view but its bit is not among the group's shown levels, so it is dropped. The
    // plain renderer has no group and passes with a fade of 0.
    ASSERT_EQ(results.visibleNodes.size(), 3u);
    EXPECT_EQ(results.visibleNodes[0].renderer, &level0);
    EXPECT_EQ(results.visibleNodes[1].renderer, &level1);
    EXPECT_EQ(results.visibleNodes[2].renderer, &plain);
    const float g = results.lodDataRecords[0].fades[1];
    EXPECT_GT(g, 0.5f);
    // The two levels share the fade: with g near 0.67 the first gets about 0.67 and the second
    // about 0.33. The limits 0.9999 and 0.0001 keep a fading node away from exactly 0, which marks
    // a node that does not fade, and from exactly 1.
    EXPECT_FLOAT_EQ(results.visibleNodes[0].lodFade, std::min(g, 0.9999f));
    EXPECT_FLOAT_EQ(results.visibleNodes[1].lodFade, std::max(1.0f - g, 0.0001f));
    EXPECT_EQ(results.visibleNodes[2].lodFade, 0.0f);
    (void)level2;
    // TearDown does not touch the LOD groups, so the test puts the list back to a single default
    // entry itself.
    GetLODGroupManager()->GetGroups().resize_initialized(1, LODGroupData());
}
