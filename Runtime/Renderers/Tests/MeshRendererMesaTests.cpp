// A mesh renderer end to end on Mesa: a unit cube turned 45 degrees about y, with a green
// "Unlit/Color" material built from the authored shader source, its MeshFilter and
// MeshRenderer read back from their stored form as a level gives them; the pending update
// registers it, and its render node drawn with the material's pass under a fixed view and
// projection shows green at the centre and the clear colour at the corners. Disabled, the
// next culling takes it out of the scene and a frame drawn from the scene shows no cube.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Renderers/Tests/RendererMesaFixture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace renderertest
{
namespace
{
/// The stored form of an object read back into a fresh one of its class, then awoken as
/// loaded: what a level file gives the player.
template <class T>
void StoreAndReload(T& object)
{
    const transfertest::Bytes bytes = transfertest::Write(object);
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, object));
}

class MeshRendererMesaTest : public RendererMesaTest
{
protected:
    Shader& BuildUnlitColor() { return BuildSampleShader("Unlit-Color.shader"); }

    /// Clears, then draws every render node of the scene's renderers with pass 0 of their
    /// first material; an orthographic view down -z of the square from -1 to 1. Batched, the
    /// nodes (sharing one material) go to the first node's batched-draw callback together and
    /// `batching` receives the dynamic-batching counters it added; `throughRenderers` hands the
    /// renderers instead to the first one's batch draw, as the batch renderer does.
    std::vector<uint8_t> DrawScene(GfxDeviceStats::BatchCounters* batching = nullptr, bool throughRenderers = false)
    {
        BeginDraw();
        if (throughRenderers)
        {
            DrawRendererBatch(*batching);
            return EndDraw();
        }

        RenderNodeQueue queue;
        std::vector<int> batchNodes;
        const ShaderChannelBindings* batchBindings = nullptr;
        RendererScene& scene = GetRendererScene();
        for (const SceneNode& sceneNode : scene.GetNodes())
        {
            auto* renderer = static_cast<Renderer*>(sceneNode.renderer);
            const int index = renderer->AddAsRenderNode(queue, 0, 0, -1);
            if (index < 0)
                continue;
            Material* material = renderer->GetMaterial(0);
            const ShaderChannelBindings* bindings = material ? material->SetPass(0, GetSharedPassContext()) : nullptr;
            EXPECT_NE(bindings, nullptr);
            if (!bindings)
                continue;
            if (batching)
            {
                batchBindings = bindings;
                batchNodes.push_back(index);
                continue;
            }
            const RenderNode& node = queue.GetNode(index);
            const int32_t* subsets = queue.GetCustomData<int32_t>(node.subsetIndicesOffset);
            node.singleDraw(queue, index, *bindings, subsets[0]);
        }
        if (batching && !batchNodes.empty())
        {
            const GfxDeviceStats::BatchCounters before = m_GLES->GetFrameStats().GetDynamicBatching();
            queue.GetNode(batchNodes[0]).batchDraw(queue, batchNodes.data(), int(batchNodes.size()), *batchBindings);
            const GfxDeviceStats::BatchCounters after = m_GLES->GetFrameStats().GetDynamicBatching();
            batching->batches = after.batches - before.batches;
            batching->batchedDraws = after.batchedDraws - before.batchedDraws;
        }
        queue.Cleanup();
        return EndDraw();
    }

    void DrawRendererBatch(GfxDeviceStats::BatchCounters& batching)
    {
        std::vector<BatchInstance> instances;
        const ShaderChannelBindings* bindings = nullptr;
        for (const SceneNode& sceneNode : GetRendererScene().GetNodes())
        {
            auto* renderer = static_cast<Renderer*>(sceneNode.renderer);
            const CachedTransformData& transform = renderer->GetCachedTransform();
            instances.push_back(BatchInstance{transform.worldMatrix, renderer, -1, 0, int32_t(transform.transformType)});
            bindings = renderer->GetMaterial(0)->SetPass(0, GetSharedPassContext());
        }
        ASSERT_NE(bindings, nullptr);
        const BatchDescription description{instances.data(), int(instances.size()), true};
        const GfxDeviceStats::BatchCounters before = m_GLES->GetFrameStats().GetDynamicBatching();
        instances[0].renderer->RenderBatch(&description, description.count, bindings);
        const GfxDeviceStats::BatchCounters after = m_GLES->GetFrameStats().GetDynamicBatching();
        batching.batches = after.batches - before.batches;
        batching.batchedDraws = after.batchedDraws - before.batchedDraws;
    }

    Mesh& MakeCube()
    {
        Mesh& cube = MakeMesh(1);
        const Vector3f corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                     {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                     {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
        const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                    3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        cube.Clear(false);
        cube.SetVertices(corners, 8);
        EXPECT_TRUE(cube.SetTriangles(faces, 36, 0));
        cube.RecalculateBounds();
        return cube;
    }

};

TEST_F(MeshRendererMesaTest, ATurnedGreenCubeIsDrawnThroughItsRenderNodeAndGoesWhenDisabled)
{
    Shader& shader = BuildUnlitColor();
    ASSERT_EQ(shader.GetShaderName(), "Unlit/Color");
    Material& material = Track(*Material::CreateMaterial(&shader, 0));
    const ColorRGBAf green(0, 1, 0, 1);
    material.SetColor(FastPropertyName("_Color").index, green);

    // A unit cube: its 45-degree turn about y makes it 1.41 wide, still inside the view.
    Mesh& cube = MakeCube();

    GameObject& gameObject = MakeGameObject("Cube");
    gameObject.GetTransform().SetRotation(Quaternionf(0, 0.382683432f, 0, 0.923879533f));
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    filter.SetMesh(&cube);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &material);
    StoreAndReload(filter);
    StoreAndReload(renderer);
    filter.AwakeAfterLoad(kDidLoadFromDisk);
    renderer.AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(renderer.GetCachedMesh(), &cube);

    EXPECT_FALSE(renderer.IsInScene());
    ProcessPendingRendererUpdates(false);
    ASSERT_TRUE(renderer.IsInScene());
    // The turned cube's world bounds reach x = +-0.707.
    const AABB& bounds = GetRendererScene().GetBounds()[size_t(renderer.GetSceneHandle())];
    EXPECT_NEAR(bounds.GetExtent().x, 0.7071f, 1e-3f);

    const std::vector<uint8_t> drawn = DrawScene();
    ExpectPixel(drawn, kSize / 2, kSize / 2, green, "centre");
    ExpectPixel(drawn, 0, 0, kClear, "corner");
    ExpectPixel(drawn, kSize - 1, kSize - 1, kClear, "corner");
    // Pixel columns at x = +-0.6 lie inside the turned cube (0.707) but outside an unturned one.
    ExpectPixel(drawn, int(kSize * 0.2f), kSize / 2, green, "turned edge");

    renderer.SetEnabled(false);
    ProcessPendingRendererUpdates(false);
    GetRendererScene().ApplyPendingRemovals();
    const std::vector<uint8_t> empty = DrawScene();
    ExpectPixel(empty, kSize / 2, kSize / 2, kClear, "centre after disabling");
}
class MeshRendererBatchTest : public MeshRendererMesaTest, public ::testing::WithParamInterface<float>
{
};

// The scale's x sign: batching draws in world space with the plain winding, so mirrored cubes
// are drawn one by one under their own transform.
INSTANTIATE_TEST_SUITE_P(Scales, MeshRendererBatchTest, ::testing::Values(0.25f, -0.25f));

TEST_P(MeshRendererBatchTest, RenderersSharingAMaterialBatchIntoOneDrawWithTheSamePixels)
{
    Shader& shader = BuildUnlitColor();
    Material& material = Track(*Material::CreateMaterial(&shader, 0));
    material.SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 0.5f, 0, 1));
    Mesh& cube = MakeCube();
    constexpr int kCount = 12;
    const bool mirrored = GetParam() < 0;
    for (int i = 0; i < kCount; ++i)
    {
        GameObject& gameObject = MakeGameObject("Cube");
        // Exact scales and offsets: the CPU and GPU transforms then agree to the bit.
        gameObject.GetTransform().SetLocalScale(Vector3f(GetParam(), 0.25f, 0.25f));
        gameObject.GetTransform().SetPosition(Vector3f(float(i % 4) * 0.5f - 0.75f, float(i / 4) * 0.5f - 0.5f, 0));
        MeshFilter& filter = Add<MeshFilter>(gameObject);
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
        filter.SetMesh(&cube);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(0, &material);
    }
    ProcessPendingRendererUpdates(false);
    ASSERT_EQ(GetRendererScene().GetNodes().size(), size_t(kCount));

    const std::vector<uint8_t> alone = DrawScene();
    int lit = 0;
    for (size_t i = 0; i < alone.size(); i += 4)
        lit += alone[i] > 128 ? 1 : 0;
    EXPECT_GT(lit, 100) << "the cubes are drawn";
    if (!mirrored)
    {
        GfxDeviceStats::BatchCounters batching;
        const std::vector<uint8_t> batched = DrawScene(&batching);
        EXPECT_EQ(batching.batches, 1);
        EXPECT_EQ(batching.batchedDraws, kCount);
        EXPECT_EQ(alone, batched);
    }
    GfxDeviceStats::BatchCounters batching;
    const std::vector<uint8_t> batched = DrawScene(&batching, true);
    EXPECT_EQ(batching.batches, mirrored ? 0 : 1);
    EXPECT_EQ(batching.batchedDraws, mirrored ? 0 : kCount);
    EXPECT_EQ(alone, batched);
}
} // namespace
} // namespace renderertest

namespace renderertest
{
namespace
{
/// An upright cylinder of radius 0.15 from y = -0.8 to 0.8 in rings of eight vertices: the lower
/// half follows bone 0 (at the bottom), the upper half bone 1 (at the middle).
Mesh& MakeTwoBoneCylinder(Mesh& mesh)
{
    constexpr int kSides = 8;
    const float rings[] = {-0.8f, -0.4f, -0.01f, 0.01f, 0.4f, 0.8f};
    constexpr int kRings = 6;
    std::vector<Vector3f> positions, normals;
    std::vector<BoneInfluence> weights;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSides; ++s)
        {
            const float a = 6.2831853f * float(s) / float(kSides);
            positions.emplace_back(0.15f * std::cos(a), rings[r], 0.15f * std::sin(a));
            normals.emplace_back(std::cos(a), 0.0f, std::sin(a));
            BoneInfluence w;
            w.weight[0] = 1;
            w.boneIndex[0] = rings[r] < 0 ? 0 : 1;
            weights.push_back(w);
        }
    std::vector<uint32_t> indices;
    for (int r = 0; r + 1 < kRings; ++r)
        for (int s = 0; s < kSides; ++s)
        {
            const uint32_t a = uint32_t(r * kSides + s), b = uint32_t(r * kSides + (s + 1) % kSides);
            indices.insert(indices.end(), {a, a + kSides, b, b, a + kSides, b + kSides});
        }
    mesh.Clear(false);
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    EXPECT_TRUE(mesh.SetTriangles(indices.data(), uint32_t(indices.size()), 0));
    mesh.SetBoneWeights(weights.data(), uint32_t(weights.size()));
    Matrix4x4f poses[2];
    poses[0].SetTranslation(Vector3f(0, 0.8f, 0)); // bone 0 stands at y = -0.8
    mesh.SetBindPoses(poses, 2);
    mesh.RecalculateBounds();
    return mesh;
}
} // namespace

// The bend shows where the bind pose does not: the upper half turned 90 degrees about z lies
// along -x, so a pixel left of the middle is covered only when bent and one of the two ends of
// the upright cylinder is left uncovered.
TEST_F(MeshRendererMesaTest, ASkinnedCylinderBendsAtItsSecondBoneAfterTheSkinningPass)
{
    Shader& shader = BuildUnlitColor();
    Material& material = Track(*Material::CreateMaterial(&shader, 0));
    const ColorRGBAf green(0, 1, 0, 1);
    material.SetColor(FastPropertyName("_Color").index, green);
    Mesh& cylinder = MakeTwoBoneCylinder(MakeMesh(1));

    GameObject& lower = MakeGameObject("Lower");
    lower.GetTransform().SetPosition(Vector3f(0, -0.8f, 0));
    GameObject& upper = MakeGameObject("Upper");
    GameObject& body = MakeGameObject("Body");
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(body);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &material);
    renderer.SetMesh(&cylinder);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(&lower.GetTransform());
    bones.push_back(&upper.GetTransform());
    renderer.SetBones(bones);
    StoreAndReload(renderer);
    renderer.AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(renderer.GetCachedMesh(), &cylinder);
    ProcessPendingRendererUpdates(false);
    ASSERT_TRUE(renderer.IsInScene());
    renderer.RendererBecameVisible(); // as culling reports it

    const auto covered = [&](const std::vector<uint8_t>& pixels, int x, int y) {
        return pixels[size_t((y * kSize + x) * 4 + 1)] > 200;
    };
    const int left = kSize / 4;          // x = -0.5
    const int middle = kSize / 2;
    const int nearBottom = kSize / 8;    // y = -0.75 or 0.75, whichever way rows run
    const int nearTop = kSize - 1 - kSize / 8;

    GetPlayerServices().updateAllSkinnedMeshes();
    const std::vector<uint8_t> rest = DrawScene();
    EXPECT_FALSE(covered(rest, left, middle)) << "bind pose";
    EXPECT_TRUE(covered(rest, middle, nearBottom) && covered(rest, middle, nearTop)) << "upright";

    upper.GetTransform().SetRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    GetPlayerServices().updateAllSkinnedMeshes();
    const std::vector<uint8_t> bent = DrawScene();
    EXPECT_TRUE(covered(bent, left, middle)) << "the upper half lies along -x";
    EXPECT_NE(covered(bent, middle, nearBottom), covered(bent, middle, nearTop)) << "one end stays";
    EXPECT_EQ(renderer.GetSkinFence(), 0u) << "drawing completed the skinning job";
}
} // namespace renderertest
