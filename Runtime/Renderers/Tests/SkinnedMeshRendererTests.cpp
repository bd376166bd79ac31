// The skinned mesh renderer and its skinning pass on the null device: the stored form, the
// active list, bones and the animator, blend-shape weights and their animation binding, bounds
// and the player's per-frame entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/SkinJob.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

/// Stands in for the animator (class 95), which only has to be found in the parents.
class Animator : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(Animator, Component, 95, false)
    Animator(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
ORVEX_IMPLEMENT_OBJECT_CLASS(Animator, Component)

namespace renderertest
{
using namespace transfertest;

namespace
{
// CRC32 over the characters without the terminating zero. Bone names, skeleton nodes and
// blend-shape channels are all matched through this value, so the tests must build every such hash
// here.
uint32_t Hash(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

/// An animation system whose skeleton nodes are named by hash and posed by hand; its skin-matrix
/// job follows the animation module's contract.
struct RecordingAnimation : IAnimation
{
    // Maps the hash of a node's name to its index in pose.
    std::map<uint32_t, uint16_t> nodes;
    std::vector<Matrix4x4f> pose; ///< global pose per skeleton node
    // A single handle shared by whichever animator is asked about; callers receive its address, so
    // the recorder must outlive their use of it.
    JobGroupHandle handle;
    // Keyed by class ID and binding type. Registering the same pair twice replaces the first
    // entry, and the map does not own the bindings.
    std::map<std::pair<int, int>, IAnimationBinding*> bindings;

    void RegisterBinding(int c, int type, IAnimationBinding* b) override { bindings[{c, type}] = b; }
    void UnregisterBinding(int c, int type) override { bindings.erase({c, type}); }
    JobGroupHandle* GetAnimatorJobHandle(Object&) override { return &handle; }
    // Stops at the first hash without a node. The indices before it have been written by then, so
    // after a false result the output must not be used.
    bool GetSkeletonIndices(Object&, const uint32_t* hashes, int count, uint16_t* indices) override
    {
        for (int i = 0; i < count; ++i)
        {
            auto it = nodes.find(hashes[i]);
            if (it == nodes.end())
                return false;
            indices[i] = it->second;
        }
        return true;
    }
    JobFunc GetSkinMatrixFromAnimatorPose() override { return &SkinMatrices; }

    // The job function is a plain function that receives nothing but the job's data, so it reaches
    // the pose through this pointer. The fixture's SetUp points it at the current test's recorder.
    static RecordingAnimation* s_Current;
    // Writes one matrix per bone: inverse(root) * node, or the node's pose alone for a raw pose,
    // then times the bind pose if mesh data is given. With the root at z = 10 and a node at (3, 0,
    // 10), the result is a translation by (3, 0, 0).
    static void SkinMatrices(void* data)
    {
        auto* job = static_cast<AnimatorSkinMatrixJob*>(data);
        const std::vector<Matrix4x4f>& pose = s_Current->pose;
        Matrix4x4f rootInverse;
        InvertGeneralMatrix4x4(pose[job->rootSkeletonIndex], rootInverse);
        for (int i = 0; i < job->boneCount; ++i)
        {
            const Matrix4x4f& node = pose[job->skeletonIndices[i]];
            job->out[i] = job->rawPose ? node : rootInverse * node;
            // The bind pose goes on the right, so a vertex is first taken from mesh space into the
            // bone's space and then moved by the bone.
            if (job->sharedMeshData)
                job->out[i] = job->out[i] * job->sharedMeshData->bindPoses[size_t(i)];
        }
        // The job function releases its own job, so this has to be the last use of it.
        ReleaseAnimatorSkinMatrixJob(job);
    }
};
RecordingAnimation* RecordingAnimation::s_Current = nullptr;
} // namespace

/// A skinned renderer as older data stores it: the mesh under "m_LodMesh".
struct OldSkinned
{
    PPtr<GameObject> gameObject;
    PPtr<Mesh> lodMesh;
    // The names given here are what the safe reader matches against. All the other fields of a
    // skinned renderer are absent, which makes this an old and incomplete record as well.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};

// Adds the skinned mesh, bones and quality settings to the renderer fixture, along with an
// animation recorder. A test that needs the recorder as the animation module installs it with
// SetIAnimation; TearDown takes it out again.
class SkinnedRendererTest : public RendererTest
{
protected:
    static void SetUpTestSuite()
    {
        RendererTest::SetUpTestSuite();
        // The registered classes outlive the suite, so a second set-up in the same process must
        // not register them again.
        if (Object::GetClassRTTI(ClassID(Animator)))
            return;
        RegisterClass_Animator();
        RegisterClass_QualitySettings();
        // Rebuilt after both registrations, because the derivation table has to cover the classes
        // just added.
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        RendererTest::SetUp();
        RecordingAnimation::s_Current = &m_Animation;
    }
    void TearDown() override
    {
        // The animation module and the quality settings belong to this test, so the global
        // pointers to them are cleared before the base class tears down.
        SetIAnimation(nullptr);
        SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
        RendererTest::TearDown();
    }

    /// Four vertices (position, normal) and one triangle: 0 and 1 at y = 0 follow bone 0, 2 and 3
    /// at y = 1 follow bone 1; the bind poses are identities, bone names "Hips" and "Spine".
    Mesh& MakeSkinnedMesh()
    {
        Mesh& mesh = MakeMesh();
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh.SetVertices(positions, 4);
        mesh.SetNormals(normals, 4);
        // Only the first influence slot is set, with full weight, so each vertex follows exactly
        // one bone and the expected positions are plain translations.
        BoneInfluence weights[4];
        for (int i = 0; i < 4; ++i)
        {
            weights[i].weight[0] = 1;
            weights[i].boneIndex[0] = i < 2 ? 0 : 1;
        }
        mesh.SetBoneWeights(weights, 4);
        const Matrix4x4f poses[2];
        mesh.SetBindPoses(poses, 2);
        // In the order of the bind poses and of the vertices' bone indices; this order ties name,
        // pose and index together.
        const uint32_t names[2] = {Hash("Hips"), Hash("Spine")};
        mesh.SetBoneNameHashes(names, 2);
        mesh.RecalculateBounds();
        return mesh;
    }

    // A null mesh leaves the renderer without one, which suits the scratch objects that a test is
    // going to read stored data into.
    SkinnedMeshRenderer& MakeSkinned(Mesh* mesh, const char* name = "Body")
    {
        GameObject& gameObject = MakeGameObject(name);
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        renderer.SetMaterialCount(1);
        if (mesh)
            renderer.SetMesh(mesh);
        return renderer;
    }

    /// Bone transforms "Hips" and "Spine" under their own root; the second one moved by offset.
    dynamic_array<PPtr<Transform>> MakeBones(const Vector3f& offset)
    {
        // The entries must follow the mesh's bone order, Hips as bone 0 and Spine as bone 1. Hips
        // stays at the origin, so the offset moves just the two vertices at y = 1.
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        GameObject& hips = MakeGameObject("Hips");
        GameObject& spine = MakeGameObject("Spine");
        spine.GetTransform().SetPosition(offset);
        bones.push_back(&hips.GetTransform());
        bones.push_back(&spine.GetTransform());
        return bones;
    }

    /// The vertex positions the renderer's buffer holds once its job is complete.
    std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
    {
        // The skin job writes the buffer, so it has to be complete before the buffer is read.
        renderer.CompleteSkinFence();
        std::vector<Vector3f> out;
        GfxBuffer* buffer = renderer.GetSkinnedVertexBuffer();
        if (!buffer)
            return out;
        // The skinned buffer has the layout of the mesh's first vertex stream, where the position
        // comes first, so the mesh's stride steps through it.
        const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
        const auto* data = static_cast<const uint8_t*>(m_Device.BeginBufferWrite(buffer, 0, buffer->GetBufferSize()));
        // Steps over whole vertices only. A buffer that could not be mapped gives an empty result
        // instead of a read through null.
        for (uint32_t offset = 0; data && offset + stride <= buffer->GetBufferSize(); offset += stride)
        {
            Vector3f p;
            std::memcpy(&p, data + offset, sizeof(p));
            out.push_back(p);
        }
        return out;
    }

    // Resets the settings to their defaults, then overrides the blend weights of the current
    // level. TearDown clears the manager slot again.
    QualitySettings& InstallQuality(int blendWeights)
    {
        auto& quality = Track(*static_cast<QualitySettings*>(
            Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault)));
        quality.Reset();
        quality.GetCurrentMutable().blendWeights = blendWeights;
        SetManagerByIndex(ManagerContext::kQualitySettings, &quality);
        return quality;
    }

    // Lives as long as the test. SetUp only makes it the source of poses; it becomes the animation
    // module when a test calls SetIAnimation.
    RecordingAnimation m_Animation;
};

// Pins the stored layout first, then sends a filled renderer through the streamed and the
// tree-driven reader and compares the bytes written again, and finally reads a record that uses
// the old mesh name.
TEST_F(SkinnedRendererTest, StoredFormAndOldNames)
{
    SkinnedMeshRenderer& renderer = MakeSkinned(nullptr);
    const TypeTree tree = TreeOf(renderer, "SkinnedMeshRenderer");
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    const std::string dump = Dump(tree);
    // The comparison covers the dump from m_Quality for the length of this text, so the lines
    // nested under m_AABB are not checked.
    const char* const tail = "  m_Quality int 800\n"
                             "  m_UpdateWhenOffscreen bool 4800\n"
                             "  m_Mesh PPtr<Mesh> 0\n"
                             "    m_FileID int 1\n"
                             "    m_PathID SInt64 1\n"
                             "  m_Bones vector 4001\n"
                             "    Array Array 1\n"
                             "      size int 1\n"
                             "      data PPtr<Transform> 1\n"
                             "        m_FileID int 1\n"
                             "        m_PathID SInt64 1\n"
                             "  m_BlendShapeWeights vector 0\n"
                             "    Array Array 0\n"
                             "      size int 0\n"
                             "      data float 0\n"
                             "  m_RootBone PPtr<Transform> 0\n"
                             "    m_FileID int 1\n"
                             "    m_PathID SInt64 1\n"
                             "  m_AABB AABB 0\n";
    const size_t at = dump.find("  m_Quality int");
    ASSERT_NE(at, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(at, std::strlen(tail)), tail);
    EXPECT_NE(dump.find("  m_DirtyAABB bool 4001\n"), std::string::npos) << dump;

    // Every kind carries the fields; the safe reader takes "m_LodMesh" as the mesh.
    Mesh& mesh = MakeSkinnedMesh();
    renderer.SetMesh(&mesh);
    // Quality, the off-screen flag and the bones get values a fresh renderer does not have, so
    // that a reader skipping one of them fails the byte comparison.
    renderer.SetQuality(4);
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetBones(MakeBones(Vector3f(0, 0, 0)));
    SkinnedMeshRenderer& scratch = MakeSkinned(nullptr, "Scratch");
    const Bytes bytes = Write(renderer);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "streamed";
    SkinnedMeshRenderer& fromTree = MakeSkinned(nullptr, "FromTree");
    ASSERT_TRUE(SafeRead(TreeOf(renderer, "SkinnedMeshRenderer"), bytes, fromTree));
    EXPECT_EQ(Write(fromTree), bytes) << "tree-driven";
    EXPECT_EQ(scratch.GetQuality(), 4);
    EXPECT_EQ(scratch.GetBones().size(), 2u);
    OldSkinned old{&scratch.GetGameObject(), &mesh};
    SkinnedMeshRenderer& fromOld = MakeSkinned(nullptr, "Old");
    ASSERT_TRUE(SafeReadFrom(old, "SkinnedMeshRenderer", fromOld));
    EXPECT_EQ(fromOld.GetMesh(), &mesh);
}

// Both renderers share one mesh but are skinned into buffers of their own, so the moved bone of
// one must not show in the other.
TEST_F(SkinnedRendererTest, BonesDeformAndWithoutBonesOrAnimatorTheBindPoseIsDrawn)
{
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& bound = MakeSkinned(&mesh, "Bound");
    bound.SetBones(MakeBones(Vector3f(5, 0, 0)));
    SkinnedMeshRenderer& loose = MakeSkinned(&mesh, "Loose");
    // Becoming visible puts a renderer on the active list and marks it as needing a skin, and the
    // pass below works from that list.
    for (SkinnedMeshRenderer* r : {&bound, &loose})
        r->HandleBecameVisible();
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &processed);
    ASSERT_EQ(processed.size(), 2u);

    const std::vector<Vector3f> moved = SkinnedPositions(bound);
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[1], Vector3f(1, 0, 0)) << "bone 0 stays";
    // Vertex 3 rests at (1, 1, 0) and follows bone 1 alone, which stands at (5, 0, 0); with
    // identity bind poses it lands at (6, 1, 0).
    EXPECT_EQ(moved[3], Vector3f(6, 1, 0)) << "bone 1 moved by 5";
    const std::vector<Vector3f> rest = SkinnedPositions(loose);
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[3], Vector3f(1, 1, 0)) << "no bones, no animator: the bind pose";
    EXPECT_EQ(loose.GetAnimator(), nullptr);
}

// Four of the five renderers become visible, then three leave the active list by different routes:
// disabled, deactivated and no longer visible. Hidden never enters it, so the pass must report a
// single renderer.
TEST_F(SkinnedRendererTest, OnlyActiveListRenderersArePrepared)
{
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& visible = MakeSkinned(&mesh, "Visible");
    SkinnedMeshRenderer& hidden = MakeSkinned(&mesh, "Hidden");
    SkinnedMeshRenderer& disabled = MakeSkinned(&mesh, "Disabled");
    SkinnedMeshRenderer& inactive = MakeSkinned(&mesh, "Inactive");
    SkinnedMeshRenderer& gone = MakeSkinned(&mesh, "Gone");
    // The scene is filled first because the visibility calls below are meant for renderers that
    // are in it.
    ProcessPendingRendererUpdates(true);
    for (SkinnedMeshRenderer* r : {&visible, &disabled, &inactive, &gone})
    {
        ASSERT_TRUE(r->IsInScene());
        r->RendererBecameVisible(); // "OnBecameVisible" through the GameObject
        EXPECT_TRUE(r->IsInActiveList());
    }
    disabled.SetEnabled(false);
    inactive.GetGameObject().Deactivate(kNormalDeactivate);
    gone.RendererBecameInvisible();
    EXPECT_TRUE(visible.IsInActiveList());
    EXPECT_FALSE(hidden.IsInActiveList() || disabled.IsInActiveList() || inactive.IsInActiveList() ||
                 gone.IsInActiveList());
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &processed);
    ASSERT_EQ(processed.size(), 1u);
    EXPECT_EQ(processed[0], &visible);
    EXPECT_FALSE(visible.NeedsSkin()) << "the pass cleared it";
    EXPECT_TRUE(gone.NeedsSkin()) << "left for skinning on demand";
    // With false the pass takes the renderers that have cloth. None is active here, and the output
    // list is neither cleared nor extended.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false, &processed);
    EXPECT_EQ(processed.size(), 1u) << "the cloth pass has no renderer: the list stays as it was";

    // The player's entry is the pass: set up by the class's initialisation.
    ASSERT_NE(GetPlayerServices().updateAllSkinnedMeshes, nullptr);
    // Marks the renderer as needing a skin again. The earlier pass had cleared the flag, so
    // without this line the check after the player's call would hold even if that call did
    // nothing.
    visible.HandleBecameVisible();
    GetPlayerServices().updateAllSkinnedMeshes();
    EXPECT_FALSE(visible.NeedsSkin());
}

TEST_F(SkinnedRendererTest, QualityFromTheQualityLevelAndTransformType)
{
    InstallQuality(2);
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned(&mesh);
    renderer.SetBones(MakeBones(Vector3f(0, 0, 0)));
    // The caller owns the returned job. It is never run here, so the test frees it by hand.
    SkinJob* job = renderer.PrepareSkin(0, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->skinQuality, 2) << "m_Quality 0 takes the level's blendWeights";
    EXPECT_EQ(job->boneInfluences, mesh.GetBoneWeights(2));
    FreeSkinJob(job);
    renderer.UpdateTransformInfo();
    // The transform type depends on the quality: with two influences the renderer counts as
    // non-uniformly scaled, with one it does not, though no transform has changed in between.
    EXPECT_TRUE(renderer.GetCachedTransform().transformType & kNonUniformScaleTransform);
    renderer.SetQuality(1);
    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.GetCachedTransform().transformType & kNonUniformScaleTransform);
    renderer.SetQuality(3);
    job = renderer.PrepareSkin(0, nullptr);
    ASSERT_NE(job, nullptr);
    // A job is still made for a quality of 3, but it carries no influences, so callers must not
    // take a non-null job as proof that vertices will be deformed.
    EXPECT_EQ(job->boneInfluences, nullptr) << "a quality of 3 skins nothing";
    FreeSkinJob(job);
}

// Covers the weights themselves first and then the animation binding, which names a channel by
// hash and stores its index.
TEST_F(SkinnedRendererTest, BlendShapeWeightsGrowToTheChannelsAndRefusePastThem)
{
    Mesh& mesh = MakeSkinnedMesh();
    BlendShapeData shapes;
    for (int i = 0; i < 8; ++i)
    {
        MeshBlendShapeChannel channel;
        channel.name = "shape" + std::to_string(i);
        channel.nameHash = Hash(channel.name.c_str());
        shapes.channels.push_back(channel);
    }
    mesh.SetBlendShapes(shapes);
    SkinnedMeshRenderer& renderer = MakeSkinned(&mesh);
    ASSERT_EQ(renderer.GetBlendShapeChannelCount(), 8);
    // The weight list starts empty. Setting channel 5 grows it to the mesh's 8 channels in one
    // step, with the other weights at 0.
    renderer.SetBlendShapeChannelWeight(5, 40);
    ASSERT_EQ(renderer.GetBlendShapeWeights().size(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(renderer.GetBlendShapeChannelWeight(i), i == 5 ? 40.0f : 0.0f);
    LogCapture log;
    renderer.SetBlendShapeChannelWeight(8, 1);
    // The largest unsigned index appears as -1 in the message. It is refused by the same bounds
    // check as index 8, the first one past the end.
    renderer.SetBlendShapeChannelWeight(uint32_t(-1), 1);
    EXPECT_TRUE(log.Contains("Array index (8) is out of bounds (size=8)"));
    EXPECT_TRUE(log.Contains("Array index (-1) is out of bounds (size=8)"));
    EXPECT_EQ(renderer.GetBlendShapeChannelWeight(8), 0.0f);

    // The binding: "blendShape." names bind by hash; weight paths convert both ways.
    BlendshapePropertyBinding binding;
    GenericBinding generic;
    // The second argument asks for an object-reference curve, which blend shapes refuse because
    // their weights are floats.
    EXPECT_FALSE(binding.GenerateBinding("blendShape.shape3", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("material.shape3", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.shape3", false, generic));
    EXPECT_EQ(generic.attribute, Hash("shape3"));
    CurveTarget bound{nullptr, 20, &binding, &renderer};
    EXPECT_EQ(binding.BindValue(renderer, generic, bound), 100002);
    // The target's address field holds the channel index 3 rather than a pointer. The get and set
    // calls take the index from it, so it must not be dereferenced.
    EXPECT_EQ(bound.targetAddress, reinterpret_cast<void*>(3));
    binding.SetFloatValue(bound, 12);
    EXPECT_EQ(binding.GetFloatValue(bound), 12.0f);
    GenericBinding unknown;
    binding.GenerateBinding("blendShape.nothing", false, unknown);
    // No channel has this hash, so nothing is bound. The target keeps channel 3 from the bind
    // before, which is why the path conversion below still gives data[3].
    EXPECT_EQ(binding.BindValue(renderer, unknown, bound), -1);
    const EngineString attribute = binding.PropertyPathToAttribute(renderer, "m_BlendShapeWeights.Array.data[3]");
    EXPECT_EQ(attribute, "blendShape.shape3");
    EXPECT_EQ(binding.AttributeToPropertyPath(bound), "m_BlendShapeWeights.Array.data[3]");
    EXPECT_EQ(binding.PropertyPathToAttribute(renderer, "m_BlendShapeWeights.Array.data[8]"), "");
    EXPECT_EQ(binding.PropertyPathToAttribute(mesh, "m_BlendShapeWeights.Array.data[1]"), "") << "not a renderer";
}

// Each block breaks one precondition of skinning and expects a null job or an unbound animator.
// Only some of the refusals log a message.
TEST_F(SkinnedRendererTest, BadSkinsAreRefusedWithTheirMessages)
{
    LogCapture log;
    // A bone weight past the bind poses.
    Mesh& outOfRange = MakeSkinnedMesh();
    const Matrix4x4f onePose;
    // Leaves one bind pose while vertices 2 and 3 still use bone index 1, so the highest index is
    // no longer below the number of bones.
    outOfRange.SetBindPoses(&onePose, 1);
    SkinnedMeshRenderer& renderer = MakeSkinned(&outOfRange);
    renderer.SetBones(MakeBones(Vector3f(0, 0, 0)));
    EXPECT_EQ(renderer.PrepareSkin(0, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Bone influences do not match bones."));
    EXPECT_FALSE(renderer.SkinImmediately()) << "on-demand drawing is skipped";

    // Fewer m_Bones than bind poses: the matrices fail, not skinned this frame.
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& short_ = MakeSkinned(&mesh, "Short");
    dynamic_array<PPtr<Transform>> one = MakeBones(Vector3f(0, 0, 0));
    // Cut to one bone against the two bind poses of the mesh, so bone 1 has no transform to take a
    // matrix from.
    one.resize_uninitialized(1);
    short_.SetBones(one);
    EXPECT_EQ(short_.PrepareSkin(0, nullptr), nullptr);
    // Bone references that do not resolve are identities; none resolving fails.
    dynamic_array<PPtr<Transform>> dangling(kMemTempAlloc);
    // Two entries, as many as there are bind poses, so the refusal comes from neither reference
    // resolving and not from a wrong count.
    dangling.push_back(PPtr<Transform>::FromInstanceID(123456));
    dangling.push_back(PPtr<Transform>::FromInstanceID(123458));
    short_.SetBones(dangling);
    EXPECT_EQ(short_.PrepareSkin(0, nullptr), nullptr);

    // Bone names and bind poses that differ in number: never bound.
    Mesh& unnamed = MakeSkinnedMesh();
    // No names against two bind poses: the names could not be matched to bones by position.
    unnamed.SetBoneNameHashes(nullptr, 0);
    SetIAnimation(&m_Animation);
    SkinnedMeshRenderer& child = MakeSkinned(&unnamed, "Child"); // made first: destroyed before its parent
    GameObject& root = MakeGameObject("Root");
    Add<Animator>(root);
    // The animator is looked for in the parents, so the child needs this link for the binding to
    // get as far as the name check.
    child.GetGameObject().GetTransform().SetParent(&root.GetTransform());
    child.BindToAnimator();
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    EXPECT_EQ(child.GetAnimator(), nullptr);
}

// The renderer has no bone transforms here, so the deformation can come from the recorder's pose
// alone. The binding is made by the pass itself and later undone by the animator's event.
TEST_F(SkinnedRendererTest, AnimatorBindingSkinsFromThePoseAndEventThreeUnbinds)
{
    SetIAnimation(&m_Animation);
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned(&mesh, "Body"); // made first: destroyed before its parent
    GameObject& root = MakeGameObject("Root");
    Animator& animator = Add<Animator>(root);
    renderer.GetGameObject().GetTransform().SetParent(&root.GetTransform());
    // Skeleton: 0 the renderer ("Body", by its path from the animator), 1 Hips, 2 Spine.
    m_Animation.nodes = {{Hash("Body"), 0}, {Hash("Hips"), 1}, {Hash("Spine"), 2}};
    m_Animation.pose.resize(3);
    // The renderer's node and Hips stand at the same place, so relative to the root Hips is the
    // identity and Spine is a translation by (3, 0, 0).
    m_Animation.pose[0].SetTranslation(Vector3f(0, 0, 10));
    m_Animation.pose[1].SetTranslation(Vector3f(0, 0, 10));
    m_Animation.pose[2].SetTranslation(Vector3f(3, 0, 10));
    renderer.HandleBecameVisible();
    // No explicit BindToAnimator call is needed before this: the pass finds the animator and
    // resolves the bone names before it skins.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
    EXPECT_EQ(renderer.GetAnimator(), &animator);
    EXPECT_EQ(renderer.GetRootSkeletonIndex(), 0);
    ASSERT_EQ(renderer.GetSkeletonIndices().size(), 2u);
    EXPECT_EQ(renderer.GetSkeletonIndices()[1], 2);
    const std::vector<Vector3f> positions = SkinnedPositions(renderer);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[0], Vector3f(0, 0, 0)) << "relative to the renderer's node";
    // Vertex 3 rests at (1, 1, 0) and follows Spine, which is 3 along x from the root: (4, 1, 0).
    // The shared z of 10 cancels out.
    EXPECT_EQ(positions[3], Vector3f(4, 1, 0));

    // The event drops the animator and the skeleton indices together, since the indices mean
    // nothing for another skeleton.
    animator.InvokeEvent(kObjectEventAnimator);
    EXPECT_EQ(renderer.GetAnimator(), nullptr);
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
    // A skeleton without the bones: not bound, not skinned through the animator.
    m_Animation.nodes.erase(Hash("Spine"));
    // Spine has no node any more, so the lookup fails as a whole and the index for Hips is not
    // kept either.
    renderer.BindToAnimator();
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
}

TEST_F(SkinnedRendererTest, RootBoneMeshDeletionAndBounds)
{
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned(&mesh);
    // A reference that does not resolve, so that the fallback to the renderer's own transform is
    // used.
    renderer.SetRootBone(PPtr<Transform>::FromInstanceID(987654));
    EXPECT_EQ(&renderer.GetRootBoneTransform(), &renderer.GetGameObject().GetTransform())
        << "an unloaded root bone: the renderer's own transform";
    GameObject& rootBone = MakeGameObject("RootBone");
    rootBone.GetTransform().SetPosition(Vector3f(0, 7, 0));
    renderer.SetRootBone(&rootBone.GetTransform());
    EXPECT_EQ(&renderer.GetRootBoneTransform(), &rootBone.GetTransform());

    // Bounds from the bones once, relative to the root; then they follow the root only.
    renderer.SetBones(MakeBones(Vector3f(5, 0, 0)));
    // The bounds start out dirty, so this update computes them from the bones and stores them
    // relative to the root bone.
    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.IsAABBDirty());
    const AABB stored = renderer.GetStoredAABB();
    // Skinned vertices reach from x = 0 to 1 + 5 = 6 and from y = 0 to 1 in the world. The root
    // bone stands at y = 7, so the stored minimum in y is 0 - 7 = -7.
    EXPECT_NEAR(stored.GetMax().x, 6.0f, 1e-5f);
    EXPECT_NEAR(stored.GetMin().y, -7.0f, 1e-5f);
    EXPECT_NEAR(renderer.GetCachedTransform().worldAABB.GetMax().x, 6.0f, 1e-5f);
    Transform* spine = renderer.GetBones()[1];
    // Moving a bone does not make the bounds dirty; the stored box is reused until updating while
    // off-screen is switched on. Then the maximum becomes 1 + 50 = 51.
    spine->SetPosition(Vector3f(50, 0, 0));
    renderer.UpdateTransformInfo();
    EXPECT_NEAR(renderer.GetCachedTransform().worldAABB.GetMax().x, 6.0f, 1e-5f) << "the bones are not read again";
    renderer.SetUpdateWhenOffscreen(true);
    renderer.UpdateTransformInfo();
    EXPECT_NEAR(renderer.GetCachedTransform().worldAABB.GetMax().x, 51.0f, 1e-5f) << "recomputed every update";

    // A destroyed mesh: drawing and skinning do nothing until the mesh is resolved again.
    renderer.HandleBecameVisible();
    // The mesh is destroyed by hand below, so it is taken off the fixture's list first; otherwise
    // the fixture would be left with a pointer to a destroyed object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &mesh));
    DestroyObjectImmediate(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 0);
    EXPECT_EQ(renderer.PrepareSkin(0, nullptr), nullptr);
    RenderNodeQueue queue;
    // A result of -1 means that no node was added.
    EXPECT_EQ(renderer.AddAsRenderNode(queue, 0, 0, -1), -1);
}

// Drives a node by hand through its whole life of adding, drawing and cleaning up, without running
// the per-frame pass first, so the skinning has to happen when the node is made.
TEST_F(SkinnedRendererTest, RenderNodeDrawsTheSkinnedBufferAndIsNeverBatched)
{
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned(&mesh);
    renderer.HandleBecameVisible();
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, 0, 0, -1);
    ASSERT_GE(index, 0);
    EXPECT_FALSE(renderer.NeedsSkin()) << "skinned on demand";
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.rendererKind, kRendererSkinnedMesh);
    // Without a batch function the node can be drawn only through singleDraw, as fits vertices
    // that lie in a buffer of the renderer's own.
    EXPECT_EQ(node.batchDraw, nullptr);
    const MeshRenderingData& data = queue.GetNodeData<MeshRenderingData>(index);
    EXPECT_EQ(data.replacementFirstStream.buffer, renderer.GetSkinnedVertexBuffer());
    EXPECT_EQ(renderer.GetSkinFence(), 0u) << "the fence was completed before the node was made";
    ShaderChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    node.singleDraw(queue, index, bindings, 0);
    ASSERT_EQ(m_Device.drawn.size(), 1u);
    // One triangle gives three indices.
    EXPECT_EQ(m_Device.drawn[0].indexCount, 3u);
    node.cleanup(queue, index);

    // The direct path skins on demand too, and draws nothing without a mesh.
    renderer.HandleBecameVisible();
    renderer.Render(0, bindings);
    EXPECT_FALSE(renderer.NeedsSkin());
    ASSERT_EQ(m_Device.drawn.size(), 2u);
    // Has the effect of the mesh going away without destroying it. Render then returns without a
    // draw, so the count stays at 2.
    renderer.MeshDeleted();
    renderer.Render(0, bindings);
    EXPECT_EQ(m_Device.drawn.size(), 2u);
}

// Renderers with cloth go through the physics pass only: skinned into the cloth buffer and handed
// over; the simulated vertices come back into the vertex buffer with the cloth's bounds.
TEST_F(SkinnedRendererTest, ClothRenderersAreHandedToTheClothAndTakeItsResults)
{
    // Local to this test and not handled by the fixture's TearDown, so SetIPhysics(nullptr) has to
    // run before the end of the scope.
    RecordingPhysics physics;
    SetIPhysics(&physics);
    Mesh& mesh = MakeSkinnedMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned(&mesh);
    renderer.SetBones(MakeBones(Vector3f(2, 0, 0)));
    // The renderer needs just a non-null cloth pointer here, so the address of a local serves.
    int cloth = 0;
    renderer.SetCloth(&cloth);
    renderer.HandleBecameVisible();
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &processed);
    EXPECT_TRUE(processed.empty()) << "the per-frame pass leaves cloth renderers to physics";
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false, &processed);
    ASSERT_EQ(processed.size(), 1u);
    // The stride of 24 bytes is a position and a normal, three floats of four bytes each.
    ASSERT_EQ(physics.calls, std::vector<std::string>{"cloth n- stride 24"});
    // A copy, so that the vertices at the time of the hand-over can be examined apart from the
    // renderer's own buffer.
    const std::vector<uint8_t> skinned(renderer.GetClothSkinBuffer().begin(),
                                       renderer.GetClothSkinBuffer().end());
    ASSERT_EQ(skinned.size(), 4u * 24u);
    // The cloth receives the renderer's buffer itself and not a copy, so the buffer has to stay in
    // place until the results are uploaded.
    EXPECT_EQ(physics.clothVertices, renderer.GetClothSkinBuffer().data());
    float x3;
    // Reads the x of vertex 3, at byte 3 * 24 = 72: it rests at 1 and its bone has moved by 2,
    // which gives 3.
    std::memcpy(&x3, &skinned[3 * 24], 4);
    EXPECT_EQ(x3, 3.0f) << "skinned by the bones before the hand-over";

    SkinnedMeshRenderer* list[1] = {&renderer};
    const AABB clothBounds(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    // Takes one box per renderer, in the order of the list. The box replaces the stored bounds and
    // clears the dirty flag, so the bones do not overwrite it at the next update.
    SkinnedMeshRenderer::UploadClothResults(list, 1, &clothBounds);
    EXPECT_FALSE(renderer.IsAABBDirty());
    EXPECT_EQ(renderer.GetStoredAABB().m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(SkinnedPositions(renderer)[3], Vector3f(3, 1, 0)) << "the cloth's vertices in the buffer";
    SetIPhysics(nullptr);
}
TEST_F(SkinnedRendererTest, TheRenderersBindingsRegisterWithTheAnimationModuleAndLeaveBeforeTheyAreFreed)
{
    SetIAnimation(&m_Animation);
    // Class initialisation is what registers the bindings. Both classes are cleaned up and
    // initialised again now that the recorder is installed, so that their bindings reach it.
    CleanupClass_SkinnedMeshRenderer();
    InitializeClass_SkinnedMeshRenderer();
    CleanupClass_SpriteRenderer();
    InitializeClass_SpriteRenderer();
    const std::pair<int, int> blendShapes(ClassID(SkinnedMeshRenderer), 20), sprites(ClassID(SpriteRenderer), 23);
    EXPECT_EQ(m_Animation.bindings.count(blendShapes), 1u);
    ASSERT_EQ(m_Animation.bindings.count(sprites), 1u);
    const IAnimationBinding* sprite = m_Animation.bindings[sprites];
    ASSERT_NE(sprite, nullptr);

    // Object-reference curves on "m_Sprite" only, setting the renderer's sprite.
    GenericBinding generic;
    EXPECT_FALSE(sprite->GenerateBinding("m_Sprite", false, generic));
    EXPECT_FALSE(sprite->GenerateBinding("m_Color", true, generic));
    ASSERT_TRUE(sprite->GenerateBinding("m_Sprite", true, generic));
    // The curve kind is set by hand before binding, as the target is an object reference and not a
    // float.
    generic.isPPtrCurve = 1;
    SpriteRenderer& renderer = Add<SpriteRenderer>(MakeGameObject("Sprite"));
    CurveTarget bound{nullptr, 23, nullptr, &renderer};
    EXPECT_EQ(sprite->BindValue(renderer, generic, bound), int(ClassID(Sprite)));
    // A reference holds an instance ID, so 77 can be set and read back without a sprite of that ID
    // existing.
    sprite->SetPPtrValue(bound, 77);
    EXPECT_EQ(renderer.GetSprite().GetInstanceID(), 77);
    EXPECT_EQ(sprite->GetPPtrValue(bound), 77);

    CleanupClass_SkinnedMeshRenderer();
    CleanupClass_SpriteRenderer();
    EXPECT_TRUE(m_Animation.bindings.empty()) << "each unregistered before it was freed";
    // The recorder is taken out before the classes are initialised again. They are left ready for
    // later tests, and no binding is registered with a recorder that ends with this one.
    SetIAnimation(nullptr);
    InitializeClass_SkinnedMeshRenderer();
    InitializeClass_SpriteRenderer();
}
} // namespace renderertest
