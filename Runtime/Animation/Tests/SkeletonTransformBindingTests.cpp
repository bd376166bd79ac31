/*
 * Checks how the nodes of an avatar skeleton are matched to a live Transform hierarchy by path
 * hash, and how poses are written through the matches. Each avatar is a list of path hash and
 * parent index pairs, optionally followed by the node indices of its human bones. One kind of
 * binding holds a Transform per node and a pose; the other records children of the root instead. A
 * test stores its binding in the fixture, which releases it before the base world is torn down, so
 * a test that replaces it must destroy the old one first.
 */
#include "Runtime/Animation/Binding/SkeletonTransformBinding.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Tests/KinevoBindingWorld.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

using namespace kinevo;
using namespace kinevobinding;

namespace
{
class SkeletonTransformBindingTest : public KinevoBindingTest
{
protected:
    void TearDown() override
    {
        // The binding goes first because its memory comes from the base fixture's allocator. The
        // path hash test creates none, and the call then gets a null pointer.
        DestroySkeletonTransformBinding(m_Binding, m_Allocator);
        KinevoBindingTest::TearDown();
    }
    Transform& Child(Transform& parent, const char* name) { return MakeChild(parent.GetGameObject(), name).GetTransform(); }

    SkeletonTransformBinding* m_Binding = nullptr;
};
} // namespace

TEST_F(SkeletonTransformBindingTest, PathHashesFollowTheHierarchyInDepthFirstOrder)
{
    Transform& root = MakeGameObject("Root").GetTransform();
    Transform& body = Child(root, "Body");
    Child(body, "Arm");
    Child(root, "Tail");
    dynamic_array<CollectedTransform> collected(kMemTempAlloc);
    CollectHierarchyTransforms(root, 0xFFFFFFFFu, collected, nullptr, true);
    ASSERT_EQ(collected.size(), 4u);
    // Paths leave out the root's own name, and the root's empty path hashes to 0. Arm comes before
    // Tail because Body's subtree is finished first.
    const uint32_t expected[] = {0, Hash("Body"), Hash("Body/Arm"), Hash("Tail")};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(collected[i].pathHash, expected[i]) << i;
        EXPECT_EQ(collected[i].node, -1);
    }
}

TEST_F(SkeletonTransformBindingTest, TheFirstHumanIndexBindsItsAncestorsAndTheFirstTransformOfANodeWins)
{
    // Nodes: 0 root, 1 Hips, 2 Hips/Spine, 3 Hips/Spine/Head, 4 Hips/Leg, 5 Tail.
    AvatarConstant* avatar = MakeAvatar({{0, -1},
                                         {Hash("Hips"), 0},
                                         {Hash("Hips/Spine"), 1},
                                         {Hash("Hips/Spine/Head"), 2},
                                         {Hash("Hips/Leg"), 1},
                                         {Hash("Tail"), 0}},
                                        {3, 4, -1});
    Transform& root = MakeGameObject("Root").GetTransform();
    Transform& hips = Child(root, "Hips");
    Transform& spine = Child(hips, "Spine");
    Transform& head = Child(spine, "Head");
    Transform& leg = Child(hips, "Leg");
    Transform& twin = Child(root, "Hips"); // the same path as the first Hips, met later
    Child(root, "Tail");
    hips.SetLocalPosition(Vector3f(1, 2, 3));
    twin.SetLocalPosition(Vector3f(9, 9, 9));

    m_Binding = CreateSkeletonTransformBinding(root, avatar, m_Allocator);
    ASSERT_NE(m_Binding, nullptr);
    ASSERT_EQ(m_Binding->nodeCount, 6u);
    // Human index 3 binds Head and, through its parents, Spine, Hips and the root; index 4 binds
    // Leg, and -1 is skipped. Tail stays null although a matching Transform exists, since no human
    // index leads to it.
    const Transform* expected[] = {&root, &hips, &spine, &head, &leg, nullptr};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_Binding->nodeTransforms[i], expected[i]) << "node " << i;
    EXPECT_EQ(m_Binding->changeBits, 3);
    EXPECT_EQ(m_Binding->rootObjectID, root.GetGameObject().GetInstanceID());
    ASSERT_NE(m_Binding->pose, nullptr);
    // The pose starts from the local values of the bound Transform: 1 and 3 come from the first
    // Hips, where the twin would give 9.
    EXPECT_EQ(m_Binding->pose->m_X[1].t.x, 1);
    EXPECT_EQ(m_Binding->pose->m_X[1].t.z, 3);
    EXPECT_EQ(m_Binding->pose->m_X[1].q.w, 1);

    // Released here because TearDown frees just the binding that m_Binding holds at the end.
    DestroySkeletonTransformBinding(m_Binding, m_Allocator);
    m_Binding = CreateSkeletonTransformBinding(root, MakeAvatar({{0, -1}}), m_Allocator);
    EXPECT_EQ(m_Binding->changeBits, 0) << "no human indices: nothing to bind";
}

TEST_F(SkeletonTransformBindingTest, PoseWritesSkipADestroyedBoneAndNormaliseRotations)
{
    AvatarConstant* avatar = MakeAvatar({{0, -1}, {Hash("Hips"), 0}, {Hash("Hips/Leg"), 1}}, {2});
    Transform& root = MakeGameObject("Root").GetTransform();
    Transform& hips = Child(root, "Hips");
    GameObject& leg = MakeChild(hips.GetGameObject(), "Leg");
    m_Binding = CreateSkeletonTransformBinding(root, avatar, m_Allocator);
    ASSERT_EQ(m_Binding->nodeTransforms[2], &leg.GetTransform());
    // Flushes the changes made by building the hierarchy, so the pending flags checked at the end
    // come from the pose write alone.
    root.SendPendingChanges();

    // Destroying the bone clears its entry in the live binding, and the write below has to step
    // over that null.
    DestroyObjectImmediate(&leg);
    EXPECT_EQ(m_Binding->nodeTransforms[2], nullptr);
    EXPECT_EQ(m_Binding->nodeTransforms[1], &hips);

    SkeletonPose* pose = AllocateSkeletonPose(*avatar->m_AvatarSkeleton, m_Blobs);
    // Node i gets x = i, a rotation of length 2 and scale 5. Hips, node 1, must therefore end at x
    // = 1 with w brought back from 2 to 1.
    for (uint32_t i = 0; i < pose->m_Count; ++i)
        pose->m_X[i] = {{float(i), 0, 0, 0}, {0, 0, 0, 2}, {5, 5, 5, 1}};
    WriteSkeletonPoseToTransforms(*m_Binding, *pose, 1);
    EXPECT_EQ(root.GetLocalPosition().x, 0) << "before the first node";
    EXPECT_EQ(hips.GetLocalPosition().x, 1);
    EXPECT_NEAR(hips.GetLocalRotation().w, 1.0f, 1e-6f);
    EXPECT_EQ(hips.GetLocalScale().x, 1) << "scale is not written";
    EXPECT_EQ(hips.GetPendingChanges(), uint32_t(kPositionChanged | kRotationChanged));
}

TEST_F(SkeletonTransformBindingTest, OptimizedModeKeepsDirectChildrenThatStandForNodes)
{
    AvatarConstant* avatar = MakeAvatar({{0, -1}, {Hash("Hips"), 0}, {Hash("Prop"), 0}});
    Transform& root = MakeGameObject("Root").GetTransform();
    GameObject& body = MakeChild(root.GetGameObject(), "Body");
    Mesh& mesh = MakeMesh();
    // Body's own path names no node; this root bone hash is what ties it to node 1.
    mesh.SetRootBoneNameHash(Hash("Hips"));
    Add<SkinnedMeshRenderer>(body).SetMesh(&mesh);
    Transform& prop = Child(root, "Prop");
    Child(root, "Extra");
    Child(prop, "Prop"); // a grandchild is never a record

    m_Binding = CreateSkeletonRendererBinding(root, avatar, m_Allocator);
    ASSERT_NE(m_Binding, nullptr);
    EXPECT_EQ(m_Binding->nodeCount, 0u);
    EXPECT_EQ(m_Binding->pose, nullptr);
    // Body counts through its mesh and Prop through its path. Extra has neither, and the deeper
    // Prop is not a direct child.
    ASSERT_EQ(m_Binding->rendererCount, 2u);
    EXPECT_EQ(m_Binding->renderers[0].child, &body.GetTransform());
    EXPECT_EQ(m_Binding->renderers[0].pathNode, -1);
    EXPECT_EQ(m_Binding->renderers[0].rootBoneNode, 1) << "the skinned renderer's root bone";
    EXPECT_EQ(m_Binding->renderers[1].child, &prop);
    EXPECT_EQ(m_Binding->renderers[1].rootBoneNode, 2) << "no renderer: its own path";
}
