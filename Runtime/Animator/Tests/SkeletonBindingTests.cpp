// The avatar root search: path-hash registers, match counting and the choice among candidates.
#include "Runtime/Animator/SkeletonBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <latch>
#include <utility>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinJob.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Gives the finished hash, the form in which a skeleton stores its IDs. The search passes
// unfinished registers from parent to child, and those have to go through CRC32End before they can
// be compared with this.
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
        // Allocated from the fixture's blob allocator, so the returned reference stays good for
        // the whole test.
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
    // Children are attached in the order of the calls, and the tests on comparison counts and on
    // the first best candidate depend on that order.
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

// A register is a CRC that has not been finished, so it can be extended: the one for Hips plus a
// slash and Spine equals the one for the whole path, without hashing Hips again. No slash is added
// after the empty path of the root.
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
    // The child's unfinished register comes back too, ready for searching its own children.
    EXPECT_EQ(out, spine);
    // Any start wraps round to every child; a child's own name is not its path.
    EXPECT_EQ(FindChildByPathHash(root, CRC32Begin(), Crc("Hips"), out, 7), &hipsT);
    EXPECT_EQ(FindChildByPathHash(hipsT, hips, Crc("Spine"), out, 0), nullptr);
    // Spine has no children, so there is nothing to compare and the answer is null.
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

    // The counter runs on from test to test, so only the difference between two readings means
    // anything.
    uint64_t before = GetPathHashComparisonCount();
    // The skeleton has eight nodes, and the root is not counted: seven matches, for seven
    // comparisons.
    EXPECT_EQ(CountSkeletonMatches(inOrder, skeleton, 0, CRC32Begin()), 7);
    EXPECT_EQ(GetPathHashComparisonCount() - before, 7u);

    // Reversed children are still all found, at a higher cost; a stray child and a missing
    // node only lower the count.
    Transform& reversed = Root("Reversed");
    Transform& c = Child(reversed, "C");
    Child(reversed, "Stray");
    // Together with C this leaves B and A2 missing. The matches are A, A1, A3, C and C1, hence 5.
    Transform& a2 = Child(reversed, "A");
    for (const char* name : {"A3", "A1"})
        Child(a2, name);
    Child(c, "C1");
    before = GetPathHashComparisonCount();
    EXPECT_EQ(CountSkeletonMatches(reversed, skeleton, 0, CRC32Begin()), 5);
    // Only a lower bound is checked, as the exact cost depends on how the search goes through the
    // children.
    EXPECT_GT(GetPathHashComparisonCount() - before, 5u);
}

TEST_F(SkeletonBindingTest, ExposedMatchesCountDirectChildrenByTheirOwnNames)
{
    kinevo::Skeleton& skeleton = MakeSkeleton({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}});
    // Hashes of the nodes' own names, in node order, unlike the skeleton's IDs, which hash the
    // whole path. The root's entry is 0.
    const uint32_t names[] = {0, Crc("Hips"), Crc("Spine")};
    Transform& root = Root("Animator");
    Child(Child(root, "Hips"), "Deep"); // grandchildren do not count
    // Spine hangs directly below the root here, although the skeleton has it below Hips. It still
    // counts, because the parent plays no part in this kind of match.
    Child(root, "Spine");
    Child(root, "Other");
    EXPECT_EQ(CountExposedMatches(root, skeleton, names, 3), 2);
    // A stored name array shorter than the skeleton: the nodes past it have no name.
    EXPECT_EQ(CountExposedMatches(root, skeleton, names, 2), 1);
    // A missing name array is allowed when its count is zero, and then nothing matches.
    EXPECT_EQ(CountExposedMatches(root, skeleton, nullptr, 0), 0);
}

TEST_F(SkeletonBindingTest, TheBestCandidateIsTheFirstWithTheMostMatches)
{
    kinevo::Skeleton& skeleton =
        MakeSkeleton({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Hips/Spine/Head", 2}});
    const uint32_t names[] = {0, Crc("Hips"), Crc("Spine"), Crc("Head")};

    // Animator / Model / Hips / Spine / Head beside a weaker Animator / Partial / Hips.
    Transform& animator = Root("Animator");
    // Partial comes first but has a single match. Model has three, with Hips, Spine and Head, so
    // the number of matches has to win over the order.
    Child(Child(animator, "Partial"), "Hips");
    Transform& model = Child(animator, "Model");
    Child(Child(Child(model, "Hips"), "Spine"), "Head");
    // The result is the parent of Hips, the Transform that stands for node 0, not Hips itself.
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, animator, true), &model);

    // Two equal rigs: the one earlier in pre-order wins, in both modes.
    Transform& twins = Root("Twins");
    Transform& first = Child(twins, "First");
    Transform& second = Child(twins, "Second");
    // Both rigs get the same two matches, so only their order can decide.
    for (Transform* rig : {&first, &second})
        Child(Child(*rig, "Hips"), "Spine");
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, twins, true), &first);
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, twins, false), &first);

    // Nothing matches: no root (the Animator then uses its own Transform).
    Transform& stranger = Root("Stranger");
    // The inner child's own name contains a slash, so seen from Pelvis it reads like the path of
    // node 2. That must not make Pelvis a root.
    Child(Child(stranger, "Pelvis"), "Hips/Spine");
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 4, stranger, true), nullptr);
    // A Transform without children cannot match anything either.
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
        RegisterClass_Mesh();
        RegisterClass_Renderer();
        RegisterClass_SkinnedMeshRenderer();
        // Built after the registrations above, so that the classes added here are in the table.
        Object::BuildDerivationTable();
        InitializeClass_Animator();
        GetMessageHandler().ResolveCallbacks();
        SetIAnimation(&m_Animation);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is taken back before the
        // member goes.
        SetIAnimation(nullptr);
        CleanupClass_Animator();
        // The game objects go before the assets, so the Animators are destroyed while their
        // avatars still exist.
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
        // The name matters: the mismatch error quotes it, and kMismatchOfRig expects Rig.
        avatar->SetName(name);
        m_Assets.push_back(avatar->GetInstanceID());
        kinevo::memory::ChainedAllocator& blobs = avatar->GetBlobAllocator();
        auto* constant = kinevo::NewBlobRecord<kinevo::AvatarConstant>(blobs);
        kinevo::Skeleton* skeleton = kinevo::AllocateSkeleton(3, 0, blobs);
        const char* paths[] = {"", "Hips", "Hips/Spine"};
        for (uint32_t i = 0; i < 3; ++i)
        {
            skeleton->m_ID[i] = Crc(paths[i]);
            // Makes a chain with the parents -1, 0 and 1.
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        }
        constant->m_AvatarSkeleton.Set(skeleton);
        avatar->SetAvatarConstant(constant, 0);
        return *avatar;
    }
    // The avatar and the hierarchy flag are both set before AwakeAfterLoad. Passing false for the
    // flag gives an optimized Animator, one whose bones have no Transforms.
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

// The start of the error, with the avatar's name filled in. Tests look for it at position 0 of a
// message and leave open what follows.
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
    // The interface hands out the address of the Animator's own handle, not a copy.
    EXPECT_EQ(animation->GetAnimatorJobHandle(animator), &animator.GetPendingJob());
    EXPECT_TRUE(animation->GetSkeletonIndices(animator, hashes, 2, indices));
    // The results follow the order of the hashes that were asked for, not the order of the nodes.
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 1);
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), &AnimatedPoseSkinning);

    // The interface object stays in place, but its answers must now be those of an uninitialised
    // class.
    CleanupClass_Animator();
    // No node has the index 9, so finding it again below shows that the default answer does not
    // write to the array.
    indices[0] = 9;
    EXPECT_EQ(animation->GetAnimatorJobHandle(animator), nullptr);
    EXPECT_FALSE(animation->GetSkeletonIndices(animator, hashes, 2, indices));
    EXPECT_EQ(indices[0], 9);
    // With nothing to look up, even the default answers true.
    EXPECT_TRUE(animation->GetSkeletonIndices(animator, hashes, 0, indices));
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), nullptr) << "the skin hook goes with the class";
    // Initialised again so that the CleanupClass_Animator call in TearDown has something to undo.
    InitializeClass_Animator();
    EXPECT_EQ(animation->GetSkinMatrixFromAnimatorPose(), &AnimatedPoseSkinning);
}

TEST_F(AnimatorServicesTest, SkeletonIndicesStopAtTheFirstMissingHashAndOnlyOptimizedAnimatorsAnswer)
{
    Avatar& avatar = MakeAvatar();
    Animator& optimized = MakeAnimator(&avatar, false);
    // The middle hash belongs to no node, so the entries before it, at it and after it can be told
    // apart.
    const uint32_t hashes[] = {Crc("Hips/Spine"), Crc("Hips/Tail"), Crc("Hips")};
    // The skeleton has three nodes, so a 7 that is still there was not written by the lookup.
    uint16_t indices[3] = {7, 7, 7};
    {
        LogCapture log;
        EXPECT_FALSE(PathHashesToSkeletonIndices(optimized, hashes, 3, indices));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0].rfind(kMismatchOfRig, 0), 0u) << log.Get()[0];
    }
    EXPECT_EQ(indices[0], 2) << "written before the miss";
    // 65535, the largest value of a uint16_t, marks a bone without a node.
    EXPECT_EQ(indices[1], 65535);
    EXPECT_EQ(indices[2], 7) << "nothing after the miss";
    EXPECT_TRUE(PathHashesToSkeletonIndices(optimized, hashes, 0, indices));

    // An Animator with a transform hierarchy has real bones: no indices, nothing logged.
    Animator& hierarchy = MakeAnimator(&avatar, true);
    LogCapture log;
    indices[0] = 7;
    EXPECT_FALSE(PathHashesToSkeletonIndices(hierarchy, hashes, 1, indices));
    // Such an Animator refuses even an empty request, whereas the optimized one above accepts it.
    EXPECT_FALSE(PathHashesToSkeletonIndices(hierarchy, hashes, 0, indices));
    EXPECT_EQ(indices[0], 7);
    EXPECT_EQ(log.Count(), 0u);

    // Without an avatar the bindings' own empty constant has no nodes at all.
    Animator& bare = MakeAnimator(nullptr, false);
    // Bindings without nodes miss at the first hash, which writes the marker and logs once, with
    // NULL in place of the avatar's name.
    EXPECT_FALSE(PathHashesToSkeletonIndices(bare, hashes, 1, indices));
    EXPECT_EQ(indices[0], 65535);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0].rfind("The input bones do not match the skeleton of the Avatar(NULL).", 0), 0u);
}

// ---- skinning from the Animator's pose --------------------------------------------------------

namespace
{
// The matrix is stored by columns, so element c * 4 + r is row r of column c. The bottom row is
// dropped and the fourth component is set to 0, so this fits only matrices that end in the row 0,
// 0, 0, 1.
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

// The tolerance is absolute and applies to each element by itself. The name of the case goes into
// the message because callers run this in loops.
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
        // The two bones differ in rotation, position and scale, so mixing them up or losing the
        // scale of the second shows in the results.
        m_Nodes[1] = TRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 0, 0.5f)), Vector3f(1, 1, 1));
        m_Nodes[2] = TRS(Vector3f(-2, 0, 4), EulerToQuaternion(Vector3f(1.2f, 0, 0)), Vector3f(2, 2, 2));
        // Node 0 is left out; the tests set it through SetRoot.
        for (int i = 1; i < 3; ++i)
            m_Pose->m_X[i] = Affine(m_Nodes[i]);
        // The job keeps a pointer to the fixture's array, so a test can change an index later
        // without setting the job up again.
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
    // Bone 0 is node 2 and bone 1 is node 1. With the two swapped, code that used the bone's
    // number as its node would fail.
    uint16_t m_Indices[2] = {2, 1};
    Matrix4x4f m_Out[2];
    AnimatorSkinMatrixJob m_Job;
    AnimatedPoseSource m_Source;
};
} // namespace

// The expected matrix is the inverse of the root's rigid frame times the node. Scale and shear of
// the root are left out of that frame, so they must not reach the bones.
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
    // Adds 0.3 times the first column to the second. Making the second axis perpendicular to the
    // first again removes exactly that part, so the expected frame is the one without shear.
    for (int r = 0; r < 3; ++r)
        sheared[4 + r] += 0.3f * sheared[r]; // the second axis leans towards the first
    Matrix4x4f flat;                         // no axes at all, only a position
    // Clears the twelve elements of the three axis columns and leaves the position column alone.
    // With no axis to build a rotation from, the frame falls back to the identity rotation at the
    // same position.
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
        // The expectation inverts the frame with the general routine, so it does not assume that
        // the matrix is rigid.
        InvertGeneralMatrix4x4(c.frame, inverse);
        ExpectNear(m_Out[0], inverse * m_Nodes[2], c.what);
        ExpectNear(m_Out[1], inverse * m_Nodes[1], c.what);
        EXPECT_EQ(m_Out[0][15], 1.0f);
    }

    // Raw poses are the nodes as they stand; bind poses multiply on the right.
    m_Job.rawPose = true;
    // The root still holds the degenerate case from the loop. It has no effect here, because raw
    // poses are not made relative to it.
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    ExpectNear(m_Out[0], m_Nodes[2], "raw");
    m_Job.rawPose = false;
    // With an identity root the frame drops out, which leaves just the node times the bind pose.
    SetRoot(Matrix4x4f());
    SharedMeshData mesh(kMemVertexData);
    // Bind poses are stored by bone, not by node: the first one belongs to bone 0, which is node
    // 2.
    mesh.bindPoses.push_back(TRS(Vector3f(0, -1, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    mesh.bindPoses.push_back(TRS(Vector3f(0, -2, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    m_Job.sharedMeshData = &mesh;
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    ExpectNear(m_Out[0], m_Nodes[2] * mesh.bindPoses[0], "bind pose 0");
    ExpectNear(m_Out[1], m_Nodes[1] * mesh.bindPoses[1], "bind pose 1");
    // The mesh is local to this test, so the job must not keep its address.
    m_Job.sharedMeshData = nullptr;
}

TEST_F(AnimatedPoseSkinningTest, WithoutThisFramesPoseTheDefaultPoseServesAndWithoutAnyTheBonesAreIdentities)
{
    // The avatar: the same three nodes in a chain, its default pose moving each by one along x.
    kinevo::Skeleton* skeleton = kinevo::AllocateSkeleton(3, 0, m_Blobs);
    // Takes its number of transforms from the skeleton, so the skeleton has to be allocated first.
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
    // The stale root lies far from the default pose, so using the old frame by mistake would show
    // in the results.
    SetRoot(TRS(Vector3f(9, 9, 9), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    {
        LogCapture log;
        ComputeAnimatedPoseSkinning(m_Source, m_Job);
        // Falling back to the default pose is a normal case and logs nothing.
        EXPECT_EQ(log.Count(), 0u);
    }
    // Along x the three nodes stand at 1, 2 and 3. Relative to node 0, node 2 is therefore at 3 -
    // 1 = 2, and node 1 below at 2 - 1 = 1.
    ExpectNear(m_Out[0], TRS(Vector3f(2, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)),
               "node 2 from node 0");
    ExpectNear(m_Out[1], TRS(Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)),
               "node 1 from node 0");

    // A workspace without a matrix pose, or an index no node has.
    m_Source.pose = nullptr;
    LogCapture log;
    // The avatar with its default pose is still set, so the missing matrix pose alone is enough to
    // end in identity bones and the message.
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    EXPECT_TRUE(log.Contains(kNoAnimatedPoseMessage));
    ExpectNear(m_Out[0], Matrix4x4f(), "no pose");
    m_Source.pose = m_Pose;
    m_Source.poseReady = true;
    SetRoot(Matrix4x4f());
    // Reaches the job through the pointer stored in SetUp.
    m_Indices[1] = 65535;
    ComputeAnimatedPoseSkinning(m_Source, m_Job);
    // Node 2 still has the matrix from SetUp, so working out the default pose earlier did not
    // overwrite the workspace. The unknown index affects its own bone alone.
    ExpectNear(m_Out[0], m_Nodes[2], "a known node");
    ExpectNear(m_Out[1], Matrix4x4f(), "no such node");
}

// ---- a skinned renderer below an optimized Animator ---------------------------------------------

namespace
{
// Position and rotation are relative to the parent. In kRig a parent stands before its children,
// and building the Transforms in one forward loop depends on that.
struct RigNode
{
    const char* name;
    int32_t parent;
    Vector3f position;
    Vector3f euler; ///< radians
};
// A generic avatar of 20 nodes; node 0 is the Animator, node 1 the renderer's own object.
const RigNode kRig[] = {
    {"", -1, {0, 0, 0}, {0, 0, 0}},
    {"Body", 0, {0, 0.1f, 0}, {0, 0, 0}},
    {"Hips", 0, {0, 1, 0}, {0, 0.1f, 0}},
    {"Spine", 2, {0, 0.3f, 0.05f}, {0.05f, 0, 0}},
    {"Chest", 3, {0, 0.3f, 0}, {0, 0, 0.02f}},
    {"Neck", 4, {0, 0.25f, 0}, {0, 0, 0}},
    {"Head", 5, {0, 0.1f, 0.02f}, {-0.1f, 0, 0}},
    {"LArm", 4, {0.2f, 0.2f, 0}, {0, 0, 1.3f}},
    {"LFore", 7, {0, 0.3f, 0}, {0, 0, 0}},
    {"LHand", 8, {0, 0.25f, 0}, {0, 0.2f, 0}},
    {"RArm", 4, {-0.2f, 0.2f, 0}, {0, 0, -1.3f}},
    {"RFore", 10, {0, 0.3f, 0}, {0, 0, 0}},
    {"RHand", 11, {0, 0.25f, 0}, {0, -0.2f, 0}},
    {"LLeg", 2, {0.1f, -0.05f, 0}, {0, 0, 3.1f}},
    {"LKnee", 13, {0, 0.45f, 0}, {0, 0, 0}},
    {"LFoot", 14, {0, 0.45f, 0}, {1.4f, 0, 0}},
    {"RLeg", 2, {-0.1f, -0.05f, 0}, {0, 0, 3.1f}},
    {"RKnee", 16, {0, 0.45f, 0}, {0, 0, 0}},
    {"RFoot", 17, {0, 0.45f, 0}, {1.4f, 0, 0}},
    {"Tail", 2, {0, 0, -0.1f}, {-2, 0, 0}},
};
constexpr int kRigNodes = int(sizeof(kRig) / sizeof(kRig[0]));
// kBoneNodes and kBends refer to nodes by their number, so a change to the table has to be checked
// against them too.
static_assert(kRigNodes == 20, "the rig's node count");
// The node of each bone. Neck, hands, feet and Tail are no bones, so bone and node numbers drift
// apart: bone 3 is node 6, the Head. Its parent Neck still has to count when its position is
// worked out.
const int kBoneNodes[12] = {2, 3, 4, 6, 7, 8, 10, 11, 13, 14, 16, 17};
constexpr int kBones = 12;
/// What the clip bends: Spine forwards, the left forearm and the right knee.
const std::pair<int, Vector3f> kBends[3] = {{3, {0.4f, 0, 0}}, {8, {0, 0, 1.1f}}, {17, {-0.9f, 0, 0}}};

// Puts the names of the parents in front, up to but not including node 0, whose name is empty.
// Node 4 gives Hips/Spine/Chest, and node 0 gives the empty path.
std::string RigPath(int node)
{
    std::string path = kRig[node].name;
    for (int p = kRig[node].parent; p > 0; p = kRig[p].parent)
        path = std::string(kRig[p].name) + "/" + path;
    return path;
}

/// A node's local rotation, bent by the clip or not.
Quaternionf RigRotation(int node, bool bent)
{
    // The bend is multiplied on the right, so it turns about the node's own axes after its rest
    // rotation. A node without an entry in kBends comes out the same whether bent is set or not.
    Quaternionf q = EulerToQuaternion(kRig[node].euler);
    if (bent)
        for (const auto& bend : kBends)
            if (bend.first == node)
                q = Normalize(q * EulerToQuaternion(bend.second));
    return q;
}

// Uses the same positions and rotations as PoseHierarchy, which keeps the avatar's poses and the
// bone Transforms comparable. Starting from the identity leaves the scale at one.
kinevo::xform RigXForm(int node, bool bent)
{
    const Vector3f& t = kRig[node].position;
    const Quaternionf q = RigRotation(node, bent);
    kinevo::xform x = kinevo::math::IdentityXForm();
    x.t = {t.x, t.y, t.z, 0};
    x.q = {q.x, q.y, q.z, q.w};
    return x;
}

// The order is that of the bones. A count below kBones gives a list that is too short for the
// mesh, which the mismatch test needs.
std::vector<uint32_t> RigBoneHashes(int count = kBones)
{
    std::vector<uint32_t> hashes;
    for (int k = 0; k < count; ++k)
        hashes.push_back(Crc(RigPath(kBoneNodes[k]).c_str()));
    return hashes;
}

class SkinnedRigTest : public AnimatorServicesTest
{
protected:
    Avatar& MakeRigAvatar()
    {
        auto* avatar =
            static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName("Rig");
        m_Assets.push_back(avatar->GetInstanceID());
        kinevo::memory::ChainedAllocator& blobs = avatar->GetBlobAllocator();
        auto* constant = kinevo::NewBlobRecord<kinevo::AvatarConstant>(blobs);
        kinevo::Skeleton* skeleton = kinevo::AllocateSkeleton(kRigNodes, 0, blobs);
        kinevo::SkeletonPose* pose = kinevo::AllocateSkeletonPose(*skeleton, blobs);
        // Also sets the count in the constant. The names are optional in a skeleton test, but here
        // the array has one entry per node.
        kinevo::ResizeOffsetPtrArray(constant->m_SkeletonNameIDArray, constant->m_SkeletonNameIDCount,
                                     kRigNodes, blobs);
        for (int i = 0; i < kRigNodes; ++i)
        {
            // The skeleton's ID hashes the whole path, while the name array below hashes the
            // node's own name. Both kinds of match need their own form.
            skeleton->m_ID[i] = Crc(RigPath(i).c_str());
            skeleton->m_Node[i].m_ParentId = kRig[i].parent;
            constant->m_SkeletonNameIDArray[i] = Crc(kRig[i].name);
            pose->m_X[i] = RigXForm(i, false);
        }
        constant->m_AvatarSkeleton.Set(skeleton);
        // One pose record serves as both the skeleton pose and the default pose.
        constant->m_AvatarSkeletonPose.Set(pose);
        constant->m_DefaultPose.Set(pose);
        avatar->SetAvatarConstant(constant, 0);
        return *avatar;
    }

    /// Twelve vertices, one per bone, and bind poses from the rig's default pose relative to Body;
    /// bone names as given, else the bones' paths.
    Mesh& MakeRigMesh(std::vector<uint32_t> hashes = RigBoneHashes())
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(mesh->GetInstanceID());
        Vector3f positions[kBones];
        BoneInfluence weights[kBones];
        uint32_t indices[kBones];
        for (int k = 0; k < kBones; ++k)
        {
            positions[k] = Vector3f(0.1f * float(k), 1, 0);
            // The two weights add up to 1. Vertex k follows bone k and the next one, and vertex 11
            // wraps round to bone 0, so each bone moves two vertices.
            weights[k].weight[0] = 0.75f;
            weights[k].boneIndex[0] = k;
            weights[k].weight[1] = 0.25f;
            weights[k].boneIndex[1] = (k + 1) % kBones;
            indices[k] = uint32_t(k);
        }
        mesh->SetVertices(positions, kBones);
        mesh->SetSubMeshCount(1, false);
        mesh->SetTriangles(indices, kBones, 0);
        mesh->SetBoneWeights(weights, kBones);
        // BuildHierarchyRig has to run first if these are to be the rig's real bind poses. Without
        // it they keep their initial value, which is enough for a test that looks only at their
        // number.
        mesh->SetBindPoses(m_BindPoses, kBones);
        // The number of hashes comes from the caller and may differ from the number of bind poses.
        mesh->SetBoneNameHashes(hashes.data(), uint32_t(hashes.size()));
        mesh->RecalculateBounds();
        return *mesh;
    }

    Animator& AddRigAnimator(GameObject& gameObject, Avatar& avatar, bool hierarchy)
    {
        auto* animator =
            static_cast<Animator*>(AddComponent(gameObject, ClassID(Animator), nullptr, nullptr, nullptr));
        animator->SetAvatar(&avatar);
        animator->SetHasTransformHierarchy(hierarchy);
        animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return *animator;
    }

    SkinnedMeshRenderer& AddRenderer(Transform& body, Mesh& mesh)
    {
        auto* renderer = static_cast<SkinnedMeshRenderer*>(
            AddComponent(body.GetGameObject(), ClassID(SkinnedMeshRenderer), nullptr, nullptr, nullptr));
        renderer->SetMaterialCount(1);
        renderer->SetMesh(&mesh);
        return *renderer;
    }

    /// The rig with its bone Transforms, its renderer skinned from them; bind poses taken here.
    void BuildHierarchyRig(Avatar& avatar)
    {
        GameObject& top = MakeGameObject("HierarchyRig");
        // Placed and turned unlike the optimized rig, so equal skin matrices show that the
        // position in the world does not matter.
        top.GetTransform().SetPosition(Vector3f(-3, 1, 0));
        top.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 0.4f, 0)));
        m_Nodes[0] = &top.GetTransform();
        for (int i = 1; i < kRigNodes; ++i)
            m_Nodes[i] = &Child(*m_Nodes[kRig[i].parent], kRig[i].name);
        // The rest pose has to be in place before the bind poses are taken from the world matrices
        // below.
        PoseHierarchy(false);
        Matrix4x4f body = m_Nodes[1]->GetLocalToWorldMatrix();
        for (int k = 0; k < kBones; ++k)
        {
            Matrix4x4f inverseBone;
            InvertGeneralMatrix4x4(m_Nodes[kBoneNodes[k]]->GetLocalToWorldMatrix(), inverseBone);
            // Leads from the Body's space into the bone's space. At rest, the bone's world matrix
            // times this gives the Body's world matrix again, so the unbent mesh keeps its shape.
            m_BindPoses[k] = inverseBone * body;
        }
        m_HierarchyAnimator = &AddRigAnimator(top, avatar, true);
        // The mesh is made after the loop above, because MakeRigMesh hands m_BindPoses to it.
        m_HierarchyRenderer = &AddRenderer(*m_Nodes[1], MakeRigMesh());
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // Bone k of the renderer has to be the node that bind pose k was taken from, hence the
        // same array in the same order.
        for (int node : kBoneNodes)
            bones.push_back(m_Nodes[node]);
        m_HierarchyRenderer->SetBones(bones);
    }
    void PoseHierarchy(bool bent)
    {
        // Node 0 is skipped, as it is the rig's top object and keeps its place in the world. The
        // values are set outright, not added, so a test can switch between bent and rest as often
        // as it likes.
        for (int i = 1; i < kRigNodes; ++i)
        {
            m_Nodes[i]->SetLocalPosition(kRig[i].position);
            m_Nodes[i]->SetLocalRotation(RigRotation(i, bent));
        }
    }

    /// What the Animator's write step leaves for an evaluated frame: local matrices (node 0 the
    /// Animator's world frame) turned global, and the ready flag.
    static void WriteEvaluatedPose(const Animator& animator, bool bent)
    {
        const AvatarBindingSet& set = animator.GetAvatarBindings();
        // The pose can be written only once the Animator has built its bindings and the workspace
        // has a matrix pose. A failure returns from this helper, not from the test that called it.
        ASSERT_TRUE(set.built && set.workspace && !set.workspace->m_AvatarMatrixPose.IsNull());
        kinevo::MatrixPose& pose = *set.workspace->m_AvatarMatrixPose;
        for (int i = 1; i < kRigNodes; ++i)
            kinevo::math::XFormToMatrix(RigXForm(i, bent), pose.m_X[i]);
        // Has to be set before the conversion below, which carries node 0's world frame on to the
        // nodes under it.
        pose.m_X[0] = Affine(animator.GetGameObject().GetTransform().GetLocalToWorldMatrix());
        kinevo::LocalToGlobalMatrixPose(*set.avatar->m_AvatarSkeleton, pose, pose);
        // Raised last, when the pose is complete. Skinning takes the flag as leave to use this
        // pose instead of the default one.
        set.memory->m_SkeletonPoseOutputReady = true;
    }

    /// The skin matrices of the renderer's next skin job, once its matrix job is done.
    static std::vector<Matrix4x4f> SkinMatrices(SkinnedMeshRenderer& renderer,
                                                JobGroupHandle* matrixJob = nullptr)
    {
        std::vector<Matrix4x4f> out;
        SkinJob* job = renderer.PrepareSkin(SkinnedMeshRenderer::kSkinNoVertexBuffer, nullptr);
        // No job gives an empty list, which the size check in ExpectSameSkin turns into a failure.
        if (!job)
            return out;
        if (matrixJob)
            *matrixJob = job->animatorJob;
        // The matrices may still be in the making on another thread, so they are read only after
        // the wait. A renderer that has no such job leaves the handle invalid.
        if (job->animatorJob.IsValid())
            WaitForJobGroup(job->animatorJob);
        // Copied out, because the job and its arrays are given up in the next step.
        out.assign(job->skinMatrices, job->skinMatrices + job->boneCount);
        FreeSkinJob(job);
        return out;
    }
    static void ExpectSameSkin(const std::vector<Matrix4x4f>& actual, const std::vector<Matrix4x4f>& expected,
                               const char* what)
    {
        // Without the size checks, an empty list would be read past its end in the loop below.
        ASSERT_EQ(actual.size(), size_t(kBones)) << what;
        ASSERT_EQ(expected.size(), size_t(kBones)) << what;
        for (int k = 0; k < kBones; ++k)
            ExpectNear(actual[size_t(k)], expected[size_t(k)], what);
    }

    // Calls the update step directly, with a list that holds just this Animator, so no frame has
    // to be run.
    static void RunUpdateStep(Animator& animator)
    {
        dynamic_array<DirectorBinding> bindings(kMemTempAlloc);
        bindings.push_back(DirectorBinding{nullptr, &animator, 0, nullptr, 0});
        Animator::UpdateStepCallback(bindings);
    }

    // Null until BuildHierarchyRig has run, so PoseHierarchy may not be called before it.
    Transform* m_Nodes[kRigNodes] = {};
    Matrix4x4f m_BindPoses[kBones];
    Animator* m_HierarchyAnimator = nullptr;
    SkinnedMeshRenderer* m_HierarchyRenderer = nullptr;
};
} // namespace

TEST_F(SkinnedRigTest, AnOptimizedAnimatorSkinsItsRendererAsItsBoneTransformsWould)
{
    Avatar& avatar = MakeRigAvatar();
    BuildHierarchyRig(avatar);

    GameObject& top = MakeGameObject("OptimizedRig");
    top.GetTransform().SetPosition(Vector3f(4, 0, 2));
    top.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0.2f, -0.7f, 0)));
    // The name ties this object to node 1 of the avatar; the root index checked below depends on
    // it.
    Transform& body = Child(top.GetTransform(), "Body");
    // Node 1 has this position in the avatar as well, so the renderer's object and its node
    // describe the same frame.
    body.SetLocalPosition(kRig[1].position);
    Animator& animator = AddRigAnimator(top, avatar, false);
    SkinnedMeshRenderer& renderer = AddRenderer(body, MakeRigMesh());

    // An evaluated frame with the clip's bends.
    PoseHierarchy(true);
    WriteEvaluatedPose(animator, true);
    // Taken from real Transforms, so the reference does not go through the code for optimized
    // Animators.
    const std::vector<Matrix4x4f> bent = SkinMatrices(*m_HierarchyRenderer);
    ExpectSameSkin(SkinMatrices(renderer), bent, "evaluated");
    EXPECT_EQ(renderer.GetAnimator(), &animator);
    EXPECT_EQ(renderer.GetRootSkeletonIndex(), 1) << "Body";

    // Culled: the update step leaves no evaluated pose, and the default pose is skinned.
    RunUpdateStep(animator);
    EXPECT_FALSE(animator.GetAvatarBindings().memory->m_SkeletonPoseOutputReady);
    // The default pose has no bends, so the reference rig has to go back to rest before the
    // comparison.
    PoseHierarchy(false);
    ExpectSameSkin(SkinMatrices(renderer), SkinMatrices(*m_HierarchyRenderer), "culled");
}

TEST_F(SkinnedRigTest, TheSkinJobRunsAfterTheAnimatorsJobAndTheNextUpdateWaitsForIt)
{
    // A job system that is already running is used as it is; only one created here is destroyed at
    // the end.
    const bool ownJobSystem = GetJobQueue() == nullptr;
    if (ownJobSystem)
        CreateJobSystem(2);
    Avatar& avatar = MakeRigAvatar();
    BuildHierarchyRig(avatar);
    GameObject& top = MakeGameObject("OptimizedRig");
    Transform& body = Child(top.GetTransform(), "Body");
    body.SetLocalPosition(kRig[1].position);
    Animator& animator = AddRigAnimator(top, avatar, false);
    SkinnedMeshRenderer& renderer = AddRenderer(body, MakeRigMesh());
    // Binds the renderer to its Animator first, so the call tested below has only the skin job
    // left to schedule.
    ASSERT_FALSE(SkinMatrices(renderer).empty()); // bound, from the default pose

    // The Animator's evaluation, held back by the test: it writes the bent pose when let go.
    struct Evaluation
    {
        // Holds the evaluation until the test has looked at the handles, so the order of the jobs
        // does not depend on timing.
        std::latch release{1};
        const Animator* animator;
        // Written by the job and read by the test's thread, hence atomic.
        std::atomic<bool> done{false};
    } evaluation;
    evaluation.animator = &animator;
    // The evaluation is scheduled into the Animator's pending handle, where PrepareSkin finds it
    // as the job to run after.
    ScheduleJob(
        animator.GetPendingJob(),
        [](void* data)
        {
            auto* e = static_cast<Evaluation*>(data);
            e->release.wait();
            WriteEvaluatedPose(*e->animator, true);
            // Set after the pose is written, so a true value means that the pose is complete.
            e->done = true;
        },
        &evaluation);

    // Must come back while the evaluation is still held. If it waited for that job, the test would
    // hang here, because the latch is opened further down.
    SkinJob* job = renderer.PrepareSkin(SkinnedMeshRenderer::kSkinNoVertexBuffer, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(evaluation.done) << "scheduled, not run";
    EXPECT_EQ(animator.GetPendingJob().group, job->animatorJob.group)
        << "the Animator now waits for the skin job";
    EXPECT_EQ(animator.GetPendingJob().version, job->animatorJob.version);
    // The latch has to open before the update step, which would otherwise wait for a job that
    // cannot finish.
    evaluation.release.count_down();
    RunUpdateStep(animator);
    EXPECT_TRUE(evaluation.done);
    EXPECT_FALSE(animator.GetPendingJob().IsValid()) << "the update waited for it";
    // The update step has already waited for the skin job, so the matrices are complete here.
    std::vector<Matrix4x4f> skinned(job->skinMatrices, job->skinMatrices + job->boneCount);
    if (job->animatorJob.IsValid())
        WaitForJobGroup(job->animatorJob);
    FreeSkinJob(job);
    PoseHierarchy(true);
    // Had the skin job run before the evaluation, it would have used the default pose, and the
    // bent reference would not match.
    ExpectSameSkin(skinned, SkinMatrices(*m_HierarchyRenderer), "the skin job read the evaluated pose");
    if (ownJobSystem)
        DestroyJobSystem();
}

TEST_F(SkinnedRigTest, MismatchedBonesAreReportedAndLeaveTheRendererUnbound)
{
    Avatar& avatar = MakeRigAvatar();
    GameObject& top = MakeGameObject("OptimizedRig");
    Transform& body = Child(top.GetTransform(), "Body");
    Transform& other = Child(top.GetTransform(), "Other");
    AddRigAnimator(top, avatar, false);

    // More bone names than bind poses: the renderer's own check, before any animator is asked.
    std::vector<uint32_t> hashes = RigBoneHashes(kBones - 1);
    SkinnedMeshRenderer* renderer = nullptr;
    {
        LogCapture log;
        // Eleven names meet the mesh's twelve bind poses. The renderer reports that itself and
        // stays without an Animator, so the avatar's message must not appear.
        renderer = &AddRenderer(body, MakeRigMesh(hashes));
        renderer->BindToAnimator();
        EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
        EXPECT_FALSE(log.Contains(kMismatchOfRig));
        EXPECT_EQ(renderer->GetAnimator(), nullptr);
    }

    // A bone the avatar does not have: the avatar's error, once, and no mapping.
    hashes.push_back(Crc("Hips/Wing"));
    // The added name brings the list to twelve, so the count check passes and the lookup in the
    // avatar is reached. The new capture starts without the first renderer's messages.
    LogCapture log;
    SkinnedMeshRenderer& second = AddRenderer(other, MakeRigMesh(hashes));
    second.BindToAnimator();
    size_t mismatches = 0;
    // Counts by the start of the message, so other log lines do not disturb the result.
    for (const std::string& message : log.Get())
        mismatches += message.rfind(kMismatchOfRig, 0) == 0 ? 1 : 0;
    EXPECT_EQ(mismatches, 1u);
    // The eleven bones before the unknown one do exist in the avatar, but a partial mapping is not
    // kept.
    EXPECT_TRUE(second.GetSkeletonIndices().empty());
}
