// The avatar root search: path-hash registers, match counting and the choice among candidates.
#include "Runtime/Animator/SkeletonBinding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
uint32_t Crc(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

class SkeletonBindingTest : public BehaviourTest
{
protected:
    /// Nodes of {path, parent}; node 0 is the root with the empty path.
    kinevo::Skeleton& MakeSkeleton(std::initializer_list<std::pair<const char*, int32_t>> nodes)
    {
        kinevo::Skeleton* skeleton = kinevo::AllocateSkeleton(uint32_t(nodes.size()), 0, m_Blobs);
        uint32_t i = 0;
        for (const auto& node : nodes)
        {
            skeleton->m_ID[i] = Crc(node.first);
            skeleton->m_Node[i].m_ParentId = node.second;
            ++i;
        }
        return *skeleton;
    }
    Transform& Root(const char* name) { return MakeGameObject(name).GetTransform(); }
    Transform& Child(Transform& parent, const char* name)
    {
        GameObject& child = MakeGameObject(name);
        m_Made.pop_back(); // destroyed with its parent
        child.GetTransform().SetParent(&parent);
        return child.GetTransform();
    }

    kinevo::memory::ChainedAllocator m_Blobs{4096};
};
} // namespace

TEST_F(SkeletonBindingTest, RegistersCarryThePathFromParentToChild)
{
    const uint32_t hips = AppendPathHash(CRC32Begin(), "Hips");
    const uint32_t spine = AppendPathHash(hips, "Spine");
    const uint32_t head = AppendPathHash(spine, "Head");
    EXPECT_EQ(CRC32End(hips), Crc("Hips"));
    EXPECT_EQ(CRC32End(spine), Crc("Hips/Spine"));
    EXPECT_EQ(CRC32End(head), Crc("Hips/Spine/Head"));

    Transform& root = Root("Animator");
    Transform& hipsT = Child(root, "Hips");
    Transform& spineT = Child(hipsT, "Spine");
    Child(root, "Tail");
    uint32_t out = 0;
    EXPECT_EQ(FindChildByPathHash(hipsT, hips, Crc("Hips/Spine"), out, 0), &spineT);
    EXPECT_EQ(out, spine);
    // Any start wraps round to every child; a child's own name is not its path.
    EXPECT_EQ(FindChildByPathHash(root, CRC32Begin(), Crc("Hips"), out, 7), &hipsT);
    EXPECT_EQ(FindChildByPathHash(hipsT, hips, Crc("Spine"), out, 0), nullptr);
    EXPECT_EQ(FindChildByPathHash(spineT, spine, Crc("Hips/Spine/Head"), out, 0), nullptr);
}

TEST_F(SkeletonBindingTest, ChildrenInSkeletonOrderCostOneComparisonEach)
{
    kinevo::Skeleton& skeleton = MakeSkeleton(
        {{"", -1}, {"A", 0}, {"A/A1", 1}, {"A/A2", 1}, {"A/A3", 1}, {"B", 0}, {"C", 0}, {"C/C1", 6}});
    Transform& inOrder = Root("InOrder");
    Transform& a = Child(inOrder, "A");
    for (const char* name : {"A1", "A2", "A3"})
        Child(a, name);
    Child(inOrder, "B");
    Child(Child(inOrder, "C"), "C1");

    uint64_t before = GetPathHashComparisonCount();
    EXPECT_EQ(CountSkeletonMatches(inOrder, skeleton, 0, CRC32Begin()), 7);
    EXPECT_EQ(GetPathHashComparisonCount() - before, 7u);

    // Reversed children are still all found, at a higher cost; a stray child and a missing
    // node only lower the count.
    Transform& reversed = Root("Reversed");
    Transform& c = Child(reversed, "C");
    Child(reversed, "Stray");
    Transform& a2 = Child(reversed, "A");
    for (const char* name : {"A3", "A1"})
        Child(a2, name);
    Child(c, "C1");
    before = GetPathHashComparisonCount();
    EXPECT_EQ(CountSkeletonMatches(reversed, skeleton, 0, CRC32Begin()), 5);
    EXPECT_GT(GetPathHashComparisonCount() - before, 5u);
}

TEST_F(SkeletonBindingTest, ExposedMatchesCountDirectChildrenByTheirOwnNames)
{
    kinevo::Skeleton& skeleton = MakeSkeleton({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}});
    const uint32_t names[] = {0, Crc("Hips"), Crc("Spine")};
    Transform& root = Root("Animator");
    Child(Child(root, "Hips"), "Deep"); // grandchildren do not count
    Child(root, "Spine");
    Child(root, "Other");
    EXPECT_EQ(CountExposedMatches(root, skeleton, names, 3), 2);
    // A stored name array shorter than the skeleton: the nodes past it have no name.
    EXPECT_EQ(CountExposedMatches(root, skeleton, names, 2), 1);
    EXPECT_EQ(CountExposedMatches(root, skeleton, nullptr, 0), 0);
}

TEST_F(SkeletonBindingTest, TheBestCandidateIsTheFirstWithTheMostMatches)
{
    kinevo::Skeleton& skeleton =
        MakeSkeleton({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Hips/Spine/Head", 2}});
    const uint32_t names[] = {0, Crc("Hips"), Crc("Spine"), Crc("Head")};

    // Animator / Model / Hips / Spine / Head beside a weaker Animator / Partial / Hips.
    Transform& animator = Root("Animator");
    Child(Child(animator, "Partial"), "Hips");
    Transform& model = Child(animator, "Model");
    Child(Child(Child(model, "Hips"), "Spine"), "Head");
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, animator, true), &model);

    // Two equal rigs: the one earlier in pre-order wins, in both modes.
    Transform& twins = Root("Twins");
    Transform& first = Child(twins, "First");
    Transform& second = Child(twins, "Second");
    for (Transform* rig : {&first, &second})
        Child(Child(*rig, "Hips"), "Spine");
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, twins, true), &first);
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, twins, false), &first);

    // Nothing matches: no root (the Animator then uses its own Transform).
    Transform& stranger = Root("Stranger");
    Child(Child(stranger, "Pelvis"), "Hips/Spine");
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, stranger, true), nullptr);
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, Root("Alone"), false), nullptr);
}

// ---- the Animator's services ----------------------------------------------------------------

namespace
{
class AnimatorServicesTest : public SkeletonBindingTest
{
protected:
    void SetUp() override
    {
        SkeletonBindingTest::SetUp();
        RegisterClass_Animator();
        RegisterClass_Avatar();
        Object::BuildDerivationTable();
        InitializeClass_Animator();
        GetMessageHandler().ResolveCallbacks();
        SetIAnimation(&m_Animation);
    }
    void TearDown() override
    {
        SetIAnimation(nullptr);
        DestroyAll();
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object);
        SkeletonBindingTest::TearDown();
    }

    /// Nodes: 0 the root, 1 Hips, 2 Hips/Spine.
    Avatar& MakeAvatar(const char* name = "Rig")
    {
        auto* avatar =
            static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName(name);
        m_Assets.push_back(avatar->GetInstanceID());
        kinevo::memory::ChainedAllocator& blobs = avatar->GetBlobAllocator();
        auto* constant = kinevo::NewBlobRecord<kinevo::AvatarConstant>(blobs);
        kinevo::Skeleton* skeleton = kinevo::AllocateSkeleton(3, 0, blobs);
        const char* paths[] = {"", "Hips", "Hips/Spine"};
        for (uint32_t i = 0; i < 3; ++i)
        {
            skeleton->m_ID[i] = Crc(paths[i]);
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        }
        constant->m_AvatarSkeleton.Set(skeleton);
        avatar->SetAvatarConstant(constant, 0);
        return *avatar;
    }
    Animator& MakeAnimator(Avatar* avatar, bool hierarchy)
    {
        GameObject& gameObject = MakeGameObject("Animator");
        auto* animator =
            static_cast<Animator*>(AddComponent(gameObject, ClassID(Animator), nullptr, nullptr, nullptr));
        animator->SetAvatar(avatar);
        animator->SetHasTransformHierarchy(hierarchy);
        animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return *animator;
    }

    KinevoAnimation m_Animation;
    std::vector<int> m_Assets;
};

const std::string kMismatchOfRig = "The input bones do not match the skeleton of the Avatar(Rig).\nPlease "
                                   "check if the Avatar is generated in "
                                   "optimized mode";
} // namespace

TEST_F(AnimatorServicesTest, TheInitialisedClassAnswersThroughTheInterfaceAndItsCleanupRestoresTheDefaults)
{
    Animator& animator = MakeAnimator(&MakeAvatar(), false);
    IAnimation* animation = GetIAnimation();
    const uint32_t hashes[] = {Crc("Hips/Spine"), Crc("Hips")};
    uint16_t indices[2] = {0, 0};
    EXPECT_EQ(animation->GetAnimatorJobHandle(animator), &animator.GetPendingJob());
    EXPECT_TRUE(animation->GetSkeletonIndices(animator, hashes, 2, indices));
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 1);
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), &AnimatedPoseSkinning);

    CleanupClass_Animator();
    indices[0] = 9;
    EXPECT_EQ(animation->GetAnimatorJobHandle(animator), nullptr);
    EXPECT_FALSE(animation->GetSkeletonIndices(animator, hashes, 2, indices));
    EXPECT_EQ(indices[0], 9);
    EXPECT_TRUE(animation->GetSkeletonIndices(animator, hashes, 0, indices));
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), nullptr) << "the skin hook goes with the class";
    InitializeClass_Animator();
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), &AnimatedPoseSkinning);
}

TEST_F(AnimatorServicesTest, SkeletonIndicesStopAtTheFirstMissingHashAndOnlyOptimizedAnimatorsAnswer)
{
    Avatar& avatar = MakeAvatar();
    Animator& optimized = MakeAnimator(&avatar, false);
    const uint32_t hashes[] = {Crc("Hips/Spine"), Crc("Hips/Tail"), Crc("Hips")};
    uint16_t indices[3] = {7, 7, 7};
    {
        LogCapture log;
        EXPECT_FALSE(PathHashesToSkeletonIndices(optimized, hashes, 3, indices));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0].rfind(kMismatchOfRig, 0), 0u) << log.Get()[0];
    }
    EXPECT_EQ(indices[0], 2) << "written before the miss";
    EXPECT_EQ(indices[1], 65535);
    EXPECT_EQ(indices[2], 7) << "nothing after the miss";
    EXPECT_TRUE(PathHashesToSkeletonIndices(optimized, hashes, 0, indices));

    // An Animator with a transform hierarchy has real bones: no indices, nothing logged.
    Animator& hierarchy = MakeAnimator(&avatar, true);
    LogCapture log;
    indices[0] = 7;
    EXPECT_FALSE(PathHashesToSkeletonIndices(hierarchy, hashes, 1, indices));
    EXPECT_FALSE(PathHashesToSkeletonIndices(hierarchy, hashes, 0, indices));
    EXPECT_EQ(indices[0], 7);
    EXPECT_EQ(log.Count(), 0u);
}

// ---- skinning from the Animator's pose --------------------------------------------------------

namespace
{
kinevo::AffineMatrix Affine(const Matrix4x4f& m)
{
    kinevo::AffineMatrix out;
    for (int c = 0; c < 4; ++c)
        out.m_Col[c] = {m[c * 4 + 0], m[c * 4 + 1], m[c * 4 + 2], 0};
    return out;
}

Matrix4x4f TRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    return m;
}

void ExpectNear(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
}

class AnimatedPoseSkinningTest : public ::testing::Test
{
protected:
    /// A global pose of three nodes (root, bone a, bone b) and a job over bones {2, 1}.
    void SetUp() override
    {
        m_Pose = kinevo::NewBlobRecord<kinevo::MatrixPose>(m_Blobs);
        m_Pose->m_Count = 3;
        m_Pose->m_X.Set(kinevo::NewBlobArray<kinevo::AffineMatrix>(3, m_Blobs));
        m_Nodes[1] = TRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 0, 0.5f)), Vector3f(1, 1, 1));
        m_Nodes[2] = TRS(Vector3f(-2, 0, 4), EulerToQuaternion(Vector3f(1.2f, 0, 0)), Vector3f(2, 2, 2));
        for (int i = 1; i < 3; ++i)
            m_Pose->m_X[i] = Affine(m_Nodes[i]);
        m_Job.skeletonIndices = m_Indices;
        m_Job.boneCount = 2;
        m_Job.out = m_Out;
        m_Source.pose = m_Pose;
        m_Source.poseReady = true;
    }
    void SetRoot(const Matrix4x4f& root) { m_Pose->m_X[0] = Affine(root); }

    kinevo::memory::ChainedAllocator m_Blobs{4096};
    kinevo::MatrixPose* m_Pose = nullptr;
    Matrix4x4f m_Nodes[3];
    uint16_t m_Indices[2] = {2, 1};
    Matrix4x4f m_Out[2];
    AnimatorSkinMatrixJob m_Job;
    AnimatedPoseSource m_Source;
};
} // namespace

TEST_F(AnimatedPoseSkinningTest, BonesAreExpressedInTheRootsRigidFrame)
{
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.8f, 0.3f, -0.4f));
    const Vector3f at(5, -1, 2);
    struct Case
    {
        const char* what;
        Matrix4x4f root;
        Matrix4x4f frame; ///< the rigid frame the bones end up relative to
    };
    Matrix4x4f sheared = TRS(at, turn, Vector3f(1, 1, 1));
    for (int r = 0; r < 3; ++r)
        sheared[4 + r] += 0.3f * sheared[r]; // the second axis leans towards the first
    Matrix4x4f flat;                         // no axes at all, only a position
    for (int i = 0; i < 12; ++i)
        flat[i] = 0;
    flat.SetTranslation(at);
    const Case cases[] = {
        {"rigid", TRS(at, turn, Vector3f(1, 1, 1)), TRS(at, turn, Vector3f(1, 1, 1))},
        {"scaled", TRS(at, turn, Vector3f(3, 3, 3)), TRS(at, turn, Vector3f(1, 1, 1))},
        {"sheared", sheared, TRS(at, turn, Vector3f(1, 1, 1))},
        {"degenerate", flat, TRS(at, Quaternionf::Identity(), Vector3f(1, 1, 1))},
    };
    for (const Case& c : cases)
    {
        SetRoot(c.root);
        ComputeAnimatedPoseSkinning(m_Source, m_Job);
        Matrix4x4f inverse;
        InvertGeneralMatrix4x4(c.frame, inverse);
        ExpectNear(m_Out[0], inverse * m_Nodes[2], c.what);
        ExpectNear(m_Out[1], inverse * m_Nodes[1], c.what);
        EXPECT_EQ(m_Out[0][15], 1.0f);
    }

    // Raw poses are the nodes as they stand; bind poses multiply on the right.
    m_Job.rawPose = true;
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    ExpectNear(m_Out[0], m_Nodes[2], "raw");
    m_Job.rawPose = false;
    SetRoot(Matrix4x4f());
    SharedMeshData mesh(kMemVertexData);
    mesh.bindPoses.push_back(TRS(Vector3f(0, -1, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    mesh.bindPoses.push_back(TRS(Vector3f(0, -2, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    m_Job.sharedMeshData = &mesh;
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    ExpectNear(m_Out[0], m_Nodes[2] * mesh.bindPoses[0], "bind pose 0");
    ExpectNear(m_Out[1], m_Nodes[1] * mesh.bindPoses[1], "bind pose 1");
    m_Job.sharedMeshData = nullptr;
}

TEST_F(AnimatedPoseSkinningTest, WithoutThisFramesPoseTheDefaultPoseServesAndWithoutAnyTheBonesAreIdentities)
{
    // The avatar: the same three nodes in a chain, its default pose moving each by one along x.
    kinevo::Skeleton* skeleton = kinevo::AllocateSkeleton(3, 0, m_Blobs);
    kinevo::SkeletonPose* defaults = kinevo::AllocateSkeletonPose(*skeleton, m_Blobs);
    for (uint32_t i = 0; i < 3; ++i)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        defaults->m_X[i] = kinevo::math::IdentityXForm();
        defaults->m_X[i].t = {1, 0, 0, 0};
    }
    kinevo::AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(skeleton);
    avatar.m_DefaultPose.Set(defaults);
    m_Source.avatar = &avatar;
    m_Source.poseReady = false; // the workspace still holds an older frame
    SetRoot(TRS(Vector3f(9, 9, 9), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    {
        LogCapture log;
        ComputeAnimatedPoseSkinning(m_Source, m_Job);
        EXPECT_EQ(log.Count(), 0u);
    }
    ExpectNear(m_Out[0], TRS(Vector3f(2, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)),
               "node 2 from node 0");
    ExpectNear(m_Out[1], TRS(Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)),
               "node 1 from node 0");

    // A workspace without a matrix pose, or an index no node has.
    m_Source.pose = nullptr;
    LogCapture log;
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    EXPECT_TRUE(log.Contains(kNoAnimatedPoseMessage));
    ExpectNear(m_Out[0], Matrix4x4f(), "no pose");
    m_Source.pose = m_Pose;
    m_Source.poseReady = true;
    SetRoot(Matrix4x4f());
    m_Indices[1] = 65535;
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    ExpectNear(m_Out[0], m_Nodes[2], "a known node");
    ExpectNear(m_Out[1], Matrix4x4f(), "no such node");
}
