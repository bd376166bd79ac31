/*
 * Checks how the rect, anchors and local position of a RectTransform depend on each other and on
 * the parent. The tests build small hierarchies with MakeUI, change a property through a setter,
 * and compare the resulting rect, position or list of dimension notifications. Those notifications
 * travel through the message handler: a callback registered for class 108 writes the name of the
 * notified GameObject to s_Dimensions, which is why MakeUI gives its objects a component of that
 * class. Tests that read the list clear it just before the change they measure, so that building
 * the hierarchy leaves nothing in it.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

namespace
{
std::vector<std::string> s_Dimensions;

void OnDimensions(Object* receiver, int, MessageData&)
{
    s_Dimensions.push_back(static_cast<Component*>(receiver)->GetGameObject().GetName());
}

class RectTransformTest : public ComponentRuleTest
{
protected:
    void SetUp() override
    {
        ComponentRuleTest::SetUp();
        // The derivation table is built after the class is registered, so that it takes in
        // RectTransform. In the same way the handler for class 108 is registered before
        // ResolveCallbacks runs.
        RegisterClass_RectTransform();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_RectTransform();
        RegisterMessageHandler(108, kOnRectTransformDimensionsChange, OnDimensions, 0);
        GetMessageHandler().ResolveCallbacks();
        s_Dimensions.clear();
    }

    /// A GameObject whose Transform became a RectTransform, with a recorder of dimension changes.
    RectTransform& MakeUI(const char* name, Transform* parent = nullptr)
    {
        GameObject& go = Make(name);
        // The component replaces the plain Transform, so GetTransform() is read only after this
        // call; a reference taken earlier would point to the replaced one. EXPECT is used because
        // gtest's ASSERT macros need a function that returns void.
        EXPECT_NE(AddComponentWithRequirements(go, ClassID(RectTransform), nullptr, nullptr), nullptr);
        AddUnchecked(go, 108);
        auto& rect = static_cast<RectTransform&>(go.GetTransform());
        if (parent)
            rect.SetParent(parent);
        return rect;
    }
};

// x and y are the lower corner measured from the pivot, so a centred rect of 200 by 100 is
// expected at -100, -50.
void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST_F(RectTransformTest, AddingOneReplacesThePlainTransform)
{
    GameObject& go = Make("Panel");
    GameObject& kid = Make("Kid");
    // The child is attached before the swap, so the parent check below shows that existing
    // children are handed over to the new component.
    kid.GetTransform().SetParent(&go.GetTransform());
    Component* added = AddComponentWithRequirements(go, ClassID(RectTransform), nullptr, nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ClassesOf(go), (std::vector<std::string>{"RectTransform"}));
    EXPECT_EQ(&go.GetTransform(), added);
    EXPECT_EQ(kid.GetTransform().GetParent(), added);

    LogRecorder log;
    DestroyObjectImmediate(added);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Can't destroy RectTransform component of 'Panel'. If you want to destroy the game "
                             "object, please call 'Destroy' on the game object instead. Destroying the RectTransform "
                             "component is not allowed."}));
}

TEST_F(RectTransformTest, RectFollowsTheParentRect)
{
    RectTransform& parent = MakeUI("Parent");
    parent.SetSizeDelta(Vector2f(200.0f, 100.0f));
    ExpectRect(parent.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);

    RectTransform& child = MakeUI("Child", &parent);
    // The anchors start out at a single point, so the parent's 200 by 100 adds nothing and the
    // default size of 100 by 100 remains, centred on the pivot.
    ExpectRect(child.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));

    // Stretched over the parent.
    child.SetAnchorMin(Vector2f(0.0f, 0.0f));
    child.SetAnchorMax(Vector2f(1.0f, 1.0f));
    // The size is the anchor span times the parent size, plus the size delta: 1 * 200 + 0 and 1 *
    // 100 + 0. With the default delta of 100 the child would be 300 by 200.
    child.SetSizeDelta(Vector2f(0.0f, 0.0f));
    ExpectRect(child.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);

    // The parent grows: the stretched child follows and hears of it before the parent.
    s_Dimensions.clear();
    parent.SetSizeDelta(Vector2f(300.0f, 100.0f));
    EXPECT_FLOAT_EQ(child.GetRect().width, 300.0f);
    EXPECT_EQ(s_Dimensions, (std::vector<std::string>{"Child", "Parent"}));
}

TEST_F(RectTransformTest, NotificationsArriveDeepestFirstAndStopAtUnchangedChildren)
{
    RectTransform& root = MakeUI("Root");
    RectTransform& mid = MakeUI("Mid", &root);
    RectTransform& leaf = MakeUI("Leaf", &mid);
    RectTransform& fixed = MakeUI("Fixed", &root); // default anchors: keeps its size
    // This child would change size if Fixed did. Its absence from the expected list, along with
    // that of Fixed, shows that the walk goes no further below a rect that stayed the same.
    MakeUI("UnderFixed", &fixed).SetAnchorMax(Vector2f(1.0f, 1.0f));
    for (RectTransform* r : {&mid, &leaf})
    {
        r->SetAnchorMin(Vector2f(0.0f, 0.0f));
        r->SetAnchorMax(Vector2f(1.0f, 1.0f));
    }
    s_Dimensions.clear();
    root.SetSizeDelta(Vector2f(50.0f, 70.0f));
    EXPECT_EQ(s_Dimensions, (std::vector<std::string>{"Leaf", "Mid", "Root"}));
}

TEST_F(RectTransformTest, SettersTolerateTinyDifferences)
{
    struct Case
    {
        Vector2f current;
        Vector2f next;
        // False means that the setter must ignore the new value and leave both the anchored and
        // the local position as they were.
        bool changes;
    };
    // Near zero the threshold lies between 7.9e-5 and 8.1e-5. At 1.0e6 the relative tolerance
    // comes to 1, so a step of 0.5 is ignored and a step of 2 is taken.
    const Case cases[] = {
        {{0.0f, 0.0f}, {7.9e-5f, 0.0f}, false},
        {{0.0f, 0.0f}, {0.0f, -7.9e-5f}, false},
        {{0.0f, 0.0f}, {8.1e-5f, 0.0f}, true},
        {{1.0e6f, 0.0f}, {1.0e6f + 0.5f, 0.0f}, false}, // relative tolerance 1e-6 of the magnitude
        {{1.0e6f, 0.0f}, {1.0e6f + 2.0f, 0.0f}, true},
    };
    RectTransform& rect = MakeUI("Tolerant");
    for (const Case& c : cases)
    {
        rect.SetAnchoredPosition(c.current);
        // The start value passes through the same tolerance and could be dropped if the previous
        // case left a value close to it, so the case goes on only if it was really stored.
        ASSERT_EQ(rect.GetAnchoredPosition(), c.current);
        const Vector3f before = rect.GetLocalPosition();
        rect.SetAnchoredPosition(c.next);
        EXPECT_EQ(rect.GetAnchoredPosition() == c.next, c.changes) << c.next.x << "," << c.next.y;
        EXPECT_EQ(rect.GetLocalPosition() != before, c.changes);
    }
    EXPECT_TRUE(Vector2NearlyEqual(Vector2f(1.0f, 1.0f), Vector2f(1.0f + 5e-5f, 1.0f)));
    EXPECT_FALSE(Vector2NearlyEqual(Vector2f(1.0f, 1.0f), Vector2f(1.0f, 1.001f)));
}

TEST_F(RectTransformTest, MovingTheLocalPositionMovesTheAnchoredPosition)
{
    RectTransform& parent = MakeUI("Parent");
    RectTransform& child = MakeUI("Child", &parent);
    child.SetAnchoredPosition(Vector2f(10.0f, 20.0f));
    const Rectf rect = child.GetRect();
    s_Dimensions.clear();
    child.SetLocalPosition(child.GetLocalPosition() + Vector3f(5.0f, -3.0f, 2.0f));
    // 10 + 5 and 20 - 3. The z offset of 2 has no counterpart in the two-dimensional anchored
    // position.
    EXPECT_EQ(child.GetAnchoredPosition(), Vector2f(15.0f, 17.0f));
    EXPECT_EQ(child.GetRect(), rect);
    EXPECT_TRUE(s_Dimensions.empty());
}

TEST_F(RectTransformTest, UnderAPlainTransformTheParentRectIsEmptyAtTheOrigin)
{
    GameObject& plain = Make("Plain");
    plain.GetTransform().SetLocalPosition(Vector3f(40.0f, 40.0f, 0.0f));
    RectTransform& child = MakeUI("Child");
    child.SetParent(&plain.GetTransform(), 0); // local values kept: the rect alone decides x and y
    // Over a parent with a size this would stretch the child. An empty parent rect adds 1 * 0, so
    // the default 100 by 100 remains.
    child.SetAnchorMax(Vector2f(1.0f, 1.0f));
    ExpectRect(child.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(RectTransformTest, ReparentingKeepsWorldPositionAndSize)
{
    RectTransform& a = MakeUI("A");
    a.SetSizeDelta(Vector2f(200.0f, 100.0f));
    RectTransform& b = MakeUI("B");
    b.SetSizeDelta(Vector2f(400.0f, 300.0f));
    b.SetAnchoredPosition(Vector2f(30.0f, 40.0f));
    b.SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    RectTransform& child = MakeUI("Child", &a);
    child.SetAnchorMin(Vector2f(0.0f, 0.0f));
    // The rect is 1 * 200 + 100 = 300 wide and 0.5 * 100 + 100 = 150 high. Under B the same
    // anchors and size delta would give 500 by 250, so reparenting has to adjust the values to
    // keep the size.
    child.SetAnchorMax(Vector2f(1.0f, 0.5f));
    child.SetAnchoredPosition(Vector2f(7.0f, -9.0f));
    const Vector3f world = child.GetPosition();
    const Rectf rect = child.GetRect();

    ASSERT_TRUE(child.SetParent(&b, kWorldPositionStays));
    const Vector3f after = child.GetPosition();
    EXPECT_NEAR(after.x, world.x, 1e-3f);
    EXPECT_NEAR(after.y, world.y, 1e-3f);
    EXPECT_NEAR(child.GetRect().width, rect.width, 1e-3f);
    EXPECT_NEAR(child.GetRect().height, rect.height, 1e-3f);
}
} // namespace
