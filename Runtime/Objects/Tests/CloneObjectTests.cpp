/*
 * Tests cloning of GameObjects: what is copied, where references in the copy point, and how the
 * copies are awoken. LinkComponent carries one value and one reference through serialization and
 * logs each awake call in s_Awoken. The tests build small hierarchies, clone them, and compare
 * instance IDs to tell a remapped reference from a kept one.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

/// A component with a value and one reference, serialized.
class LinkComponent : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(LinkComponent, Component, 133, false)
    LinkComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Records the name and the awake mode, such as "A:4", so a test can check order, number and
    // mode of the calls together.
    void AwakeAfterLoad(int mode) override { s_Awoken.push_back(std::string(GetName()) + ":" + std::to_string(mode)); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        // The reference must pass through Transfer: the remapping tests rely on cloning seeing it
        // as serialized data.
        transfer.Transfer(m_Target, "m_Target");
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    int m_Value = 0;
    PPtr<Object> m_Target;
    static inline std::vector<std::string> s_Awoken;
};

ORVEX_IMPLEMENT_OBJECT_CLASS(LinkComponent, Component)
ORVEX_IMPLEMENT_STREAMED_SERIALIZE_WITH(LinkComponent)

namespace
{
class CloneTest : public ComponentRuleTest
{
protected:
    // The order matters: both classes are registered before the derivation table is built, and the
    // message handler exists before RectTransform is initialised. Callbacks are resolved last.
    void SetUp() override
    {
        ComponentRuleTest::SetUp();
        RegisterClass_LinkComponent();
        RegisterClass_RectTransform();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_RectTransform();
        GetMessageHandler().ResolveCallbacks();
        LinkComponent::s_Awoken.clear();
    }
    // Clones do not come from Make, so their IDs are entered in the fixture's m_Made list here.
    // The cast is unchecked: for a cloned component, pass its GameObject.
    GameObject& Track(Object* copy)
    {
        auto& gameObject = *static_cast<GameObject*>(copy);
        m_Made.push_back(gameObject.GetInstanceID());
        return gameObject;
    }
    // Expects the link in slot 1, behind the Transform, so it must be the first component a test
    // adds.
    static LinkComponent& LinkOf(GameObject& go) { return static_cast<LinkComponent&>(go.GetComponentAtIndex(1)); }
};

TEST_F(CloneTest, TreeReferencesPointIntoTheCopyAndOutsideOnesStay)
{
    GameObject& outside = Make("Outside");
    GameObject& root = Make("Root");
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    a.GetTransform().SetParent(&root.GetTransform());
    b.GetTransform().SetParent(&root.GetTransform());
    a.GetTransform().SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    auto& linkA = static_cast<LinkComponent&>(AddUnchecked(a, 133));
    auto& linkB = static_cast<LinkComponent&>(AddUnchecked(b, 133));
    linkA.m_Value = 7;
    linkA.m_Target = &linkB;    // a sibling's component: remapped
    linkB.m_Target = &outside;  // outside the tree: kept
    // Drops whatever building the sources recorded, leaving only the calls caused by the clone.
    LinkComponent::s_Awoken.clear();

    GameObject& copy = Track(CloneObject(root));
    // Only the root's name gets the suffix; the child checked below is still plain "A".
    EXPECT_STREQ(copy.GetName(), "Root(Clone)");
    Transform& t = copy.GetTransform();
    ASSERT_EQ(t.GetChildrenCount(), 2);
    GameObject& copyA = t.GetChild(0).GetGameObject();
    GameObject& copyB = t.GetChild(1).GetGameObject();
    EXPECT_NE(&copyA, &a);
    EXPECT_STREQ(copyA.GetName(), "A");
    EXPECT_EQ(t.GetChild(0).GetParent(), &t);
    EXPECT_EQ(t.GetChild(0).GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(LinkOf(copyA).m_Value, 7);
    // The copy of A must point at the copy of B's link, although B is a sibling and not a child of
    // A.
    EXPECT_EQ(LinkOf(copyA).m_Target.GetInstanceID(), LinkOf(copyB).GetInstanceID());
    EXPECT_EQ(LinkOf(copyB).m_Target.GetInstanceID(), outside.GetInstanceID());
    EXPECT_EQ(&LinkOf(copyA).GetGameObject(), &copyA);
    // The sources are untouched.
    EXPECT_EQ(linkA.m_Target.GetInstanceID(), linkB.GetInstanceID());
    EXPECT_EQ(root.GetTransform().GetChildrenCount(), 2);
    // Every copy awoken once, as created at run time, by ascending source ID (run-time IDs count down).
    EXPECT_EQ(LinkComponent::s_Awoken, (std::vector<std::string>{"B:4", "A:4"}));
    EXPECT_TRUE(copy.IsActive());
}

TEST_F(CloneTest, CloningAComponentCopiesItsWholeGameObject)
{
    GameObject& go = Make("Holder");
    auto& link = static_cast<LinkComponent&>(AddUnchecked(go, 133));
    // The target is the component's own GameObject, which lies inside the copied set, so the copy
    // must refer to its own holder.
    link.m_Target = &go;
    go.SetActive(false);
    // Cloning a component returns the matching component of the new GameObject, not the GameObject
    // itself.
    auto* copy = static_cast<LinkComponent*>(CloneObject(link));
    ASSERT_NE(copy, nullptr);
    GameObject& copyGo = Track(&copy->GetGameObject());
    EXPECT_EQ(copy->m_Target.GetInstanceID(), copyGo.GetInstanceID());
    EXPECT_FALSE(copyGo.IsActive()); // the active flag is the source's
    EXPECT_STREQ(copyGo.GetName(), "Holder(Clone)");
}

TEST_F(CloneTest, InstantiatePlacesTheRootAtTheWorldPose)
{
    GameObject& parent = Make("Parent");
    GameObject& go = Make("Ui");
    ASSERT_NE(AddComponentWithRequirements(go, ClassID(RectTransform), nullptr, nullptr), nullptr);
    // Fetched after the component was added, because only then is the GameObject's transform a
    // RectTransform.
    auto& rect = static_cast<RectTransform&>(go.GetTransform());
    rect.SetSizeDelta(Vector2f(30.0f, 40.0f));
    // The source gets a parent so that the null parent of the copy below proves something.
    go.GetTransform().SetParent(&parent.GetTransform());
    GameObject& copy =
        Track(InstantiateObjectAndAwake(go, Vector3f(5.0f, 6.0f, 7.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    auto& copyRect = static_cast<RectTransform&>(copy.GetTransform());
    EXPECT_EQ(copyRect.GetSizeDelta(), Vector2f(30.0f, 40.0f));
    EXPECT_EQ(copyRect.GetParent(), nullptr); // the copied root has no parent
    const Vector3f p = copyRect.GetPosition();
    // The size is copied and compared exactly, while the position is allowed a small rounding
    // error.
    EXPECT_NEAR(p.x, 5.0f, 1e-4f);
    EXPECT_NEAR(p.y, 6.0f, 1e-4f);
    EXPECT_NEAR(p.z, 7.0f, 1e-4f);
}
} // namespace
