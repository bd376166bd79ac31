// The avatar root search: path-hash registers, match counting and the choice among candidates.
#include "Runtime/Animator/SkeletonBinding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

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
