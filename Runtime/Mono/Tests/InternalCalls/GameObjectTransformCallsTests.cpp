// OrvexEngine.GameObject and OrvexEngine.Transform through the engine API's members.
#include <cmath>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"

namespace M = OrvexEngine;

namespace
{
QuarnString* Text(const char* text)
{
    return NewScriptingStringFromUTF8(text);
}
// Takes a const void* so that any managed wrapper type passes without a cast at the call.
// FindByPath also hands it the results of lookups that should fail, and those rows pass when it
// yields null.
Object* Native(const void* wrapper)
{
    return GetCachedPtrFromScriptingObject(static_cast<ScriptingObjectPtr>(const_cast<void*>(wrapper)));
}
// The tolerance is an absolute 1e-4 per component, since rotated and rescaled values pick up float
// rounding. The checks are non-fatal, so a miss in x still lets y and z report.
void ExpectNear(const M::Vector3& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}
} // namespace

// gtest names a suite after the identifier given to TEST_F, so the alias puts these tests in a
// suite of their own on the shared InternalCallTest fixture.
typedef InternalCallTest GameObjectCallsTest;

TEST_F(GameObjectCallsTest, CreationLayersAndActivity)
{
    M::GameObject* unnamed = M::GameObject_ctor(nullptr);
    auto* made = static_cast<GameObject*>(Native(unnamed));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "New Game Object");
    EXPECT_EQ(Native(M::GameObject_get_transform(unnamed)), made->GetTransformPtr())
        << "already has its Transform";
    DestroyObjectImmediate(made);

    GameObject& parent = Make("parent");
    GameObject& child = Make("child");
    child.GetTransform().SetParent(&parent.GetTransform());
    auto* c = Wrap<M::GameObject>(child);
    // 31 is the highest layer and is stored. 32 and -1 are refused with one log entry each, so the
    // layer read back is still 31 and the log holds the message twice.
    for (int layer : {31, 32, -1})
        M::GameObject_set_layer(c, layer);
    EXPECT_EQ(M::GameObject_get_layer(c), 31);
    EXPECT_EQ(Logged(),
              std::vector<std::string>(
                  2, "A game object can only be in one layer. The layer needs to be in the range [0...31]"));

    // Only the parent is switched off. The child keeps its own flag, so activeSelf stays true,
    // while activeInHierarchy also depends on the parent and follows it down and up again.
    M::GameObject_SetActive(Wrap<M::GameObject>(parent), false);
    EXPECT_TRUE(M::GameObject_get_activeSelf(c));
    EXPECT_FALSE(M::GameObject_get_activeInHierarchy(c));
    M::GameObject_SetActive(Wrap<M::GameObject>(parent), true);
    EXPECT_TRUE(M::GameObject_get_activeInHierarchy(c));

    M::GameObject* dead = DeadGameObject();
    // std::function gives the differently typed lambdas one element type to loop over. The
    // expected text ends in a colon and a space because the exception carries no message.
    for (auto call : std::vector<std::function<void()>>{[&] { M::GameObject_get_layer(dead); },
                                                        [&] { M::GameObject_SetActive(dead, true); },
                                                        [&] { M::GameObject_get_tag(dead); },
                                                        [&] { M::GameObject_get_transform(dead); }})
        EXPECT_EQ(RaisedBy(call), "NullReferenceException: ");
}

TEST_F(GameObjectCallsTest, TagsAndFinding)
{
    GameObject& player = Make("Player1");
    GameObject& sleeper = Make("Sleeper", false);
    auto* p = Wrap<M::GameObject>(player);
    EXPECT_EQ(ScriptingStringToUTF8(M::GameObject_get_tag(p)), "Untagged");
    M::GameObject_set_tag(p, Text("Player"));
    // The inactive object carries the same tag, so the lookups below can return a single match out
    // of two tagged objects only by skipping it.
    M::GameObject_set_tag(Wrap<M::GameObject>(sleeper), Text("Player"));
    EXPECT_EQ(ScriptingStringToUTF8(M::GameObject_get_tag(p)), "Player");

    EXPECT_EQ(Native(M::GameObject_FindGameObjectWithTag(Text("Player"))), &player)
        << "the inactive one is not found";
    QuarnArray* all = M::GameObject_FindGameObjectsWithTag(Text("Player"));
    ASSERT_EQ(GetScriptingArrayLength(all), 1);
    EXPECT_EQ(Native(GetScriptingArrayObjectElement(all, 0)), &player);
    QuarnArray* none = M::GameObject_FindGameObjectsWithTag(Text("Finish"));
    ASSERT_NE(none, nullptr) << "no match is an empty array";
    EXPECT_EQ(GetScriptingArrayLength(none), 0);
    EXPECT_EQ(M::GameObject_FindGameObjectWithTag(Text("Untagged")), nullptr) << "tag 0 is on no tagged list";

    const struct
    {
        const char* tag;
        const char* raised;
    } errors[] = {
        {nullptr, "NullReferenceException: Tag: tag name is null."},
        {"Nope", "OrvexException: Tag: Nope is not defined."},
    };
    // Each bad tag goes through the setter and both lookups, which must agree on the exception.
    // Null and undefined tags are told apart by type: NullReferenceException against
    // OrvexException.
    for (const auto& row : errors)
    {
        QuarnString* tag = row.tag ? Text(row.tag) : nullptr;
        EXPECT_EQ(RaisedBy([&] { M::GameObject_set_tag(p, tag); }), row.raised);
        EXPECT_EQ(RaisedBy([&] { M::GameObject_FindGameObjectWithTag(tag); }), row.raised);
        EXPECT_EQ(RaisedBy([&] { M::GameObject_FindGameObjectsWithTag(tag); }), row.raised);
    }

    // The native setter takes a raw number, so it can leave an id with no tag name behind it.
    // Reading such a tag raises instead of returning a string.
    player.SetTag(12345);
    EXPECT_EQ(RaisedBy([&] { M::GameObject_get_tag(p); }), "OrvexException: GameObject has undefined tag!");
}

// Root holds Arm. A leading slash ties the path to the top level, so /Root is found and /Arm is
// not, because Arm has a parent. Without the slash a name also matches below the top level: Arm
// alone finds the child, as does the full path Root/Arm.
TEST_F(GameObjectCallsTest, FindByPath)
{
    GameObject& root = Make("Root");
    GameObject& arm = Make("Arm");
    arm.GetTransform().SetParent(&root.GetTransform());
    const struct
    {
        const char* path;
        GameObject* found;
    } rows[] = {
        {"Root", &root},   {"/Root", &root}, {"Root/Arm", &arm}, {"Arm", &arm},
        {"/Arm", nullptr}, {"", nullptr},    {"Leg", nullptr},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Native(M::GameObject_Find(Text(row.path))), row.found) << row.path;
}

TEST_F(GameObjectCallsTest, ComponentsAddedAndLookedUp)
{
    GameObject& g = Make("g");
    auto* w = Wrap<M::GameObject>(g);
    ScriptingObjectPtr transformType = GetScriptingSystemTypeOfClass(QuarnClassOf<M::Transform>);
    EXPECT_EQ(Native(M::GameObject_GetComponent(w, transformType)), g.GetTransformPtr());
    // Nothing has been parented to g or above it, so these two succeed because the search in
    // either direction includes the object itself.
    EXPECT_EQ(Native(M::GameObject_GetComponentInChildren(w, transformType)), g.GetTransformPtr());
    EXPECT_EQ(Native(M::GameObject_GetComponentInParent(w, transformType)), g.GetTransformPtr());
    QuarnArray* array =
        M::GameObject_GetComponentsInternal(w, transformType, true, false, true, false, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(array), 1);
    EXPECT_EQ(RaisedBy([&] { M::GameObject_GetComponent(w, nullptr); }),
              "ArgumentException: Type cannot be null.");

    ScriptingObjectPtr scriptType = GetScriptingSystemTypeOfClass(TestScriptClass());
    M::Component* script = M::GameObject_AddComponent(w, scriptType);
    ASSERT_NE(script, nullptr) << ::testing::PrintToString(Logged());
    EXPECT_EQ(GetScriptingObjectClass(reinterpret_cast<ScriptingObjectPtr>(script)), TestScriptClass());
    EXPECT_EQ(g.GetComponentCount(), 2);

    EXPECT_EQ(M::GameObject_AddComponent(w, nullptr), nullptr);
    EXPECT_EQ(M::GameObject_AddComponent(w, GetScriptingSystemTypeOfClass(QuarnClassOf<M::Vector3>)),
              nullptr);
    // AddComponent answers a bad type with null and a log entry, where GetComponent raises on a
    // null type. Comparing the whole log also shows that the lookups and the successful
    // AddComponent above logged nothing.
    EXPECT_EQ(Logged(), (std::vector<std::string>{"AddComponent asking for invalid type",
                                                  "AddComponent asking for \"Vector3\" which is not a Orvex "
                                                  "engine type."}));
}

typedef InternalCallTest TransformCallsTest;

TEST_F(TransformCallsTest, PoseRoundTrips)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child");
    auto* p = Wrap<M::Transform>(parent.GetTransform());
    auto* c = Wrap<M::Transform>(child.GetTransform());
    M::Transform_set_position(p, M::Vector3{10, 0, 0});
    M::Transform_set_localScale(p, M::Vector3{2, 2, 2});
    M::Transform_SetParent(c, p, false);
    M::Transform_set_localPosition(c, M::Vector3{1, 2, 3});
    ExpectNear(M::Transform_get_localPosition(c), 1, 2, 3, "local position");
    // The parent's scale of 2 and offset of 10 give 10 + 2 * 1 = 12, 2 * 2 = 4 and 2 * 3 = 6. The
    // world setter below runs this backwards: (10 - 10) / 2 = 0 and 2 / 2 = 1.
    ExpectNear(M::Transform_get_position(c), 12, 4, 6, "world position through the parent");
    M::Transform_set_position(c, M::Vector3{10, 0, 2});
    ExpectNear(M::Transform_get_localPosition(c), 0, 0, 1, "world position set through the parent");
    ExpectNear(M::Transform_get_localScale(p), 2, 2, 2, "scale");

    // The child now sits at world (10, 0, 2) with an inherited scale of 2 and no rotation. A point
    // takes scale and offset, 10 + 2 * 1 = 12; a vector takes the scale alone, 2 * 1 = 2; a
    // direction takes neither and keeps its length of 1.
    ExpectNear(M::Transform_TransformPoint(c, M::Vector3{1, 0, 0}), 12, 0, 2, "TransformPoint");
    ExpectNear(M::Transform_InverseTransformPoint(c, M::Vector3{12, 0, 2}), 1, 0, 0, "InverseTransformPoint");
    ExpectNear(M::Transform_TransformVector(c, M::Vector3{1, 0, 0}), 2, 0, 0,
               "TransformVector: scaled, not moved");
    ExpectNear(M::Transform_TransformDirection(c, M::Vector3{1, 0, 0}), 1, 0, 0,
               "TransformDirection: no scale");
    ExpectNear(M::Transform_InverseTransformDirection(c, M::Vector3{0, 1, 0}), 0, 1, 0,
               "InverseTransformDirection");
    const M::Matrix4x4 toWorld = M::Transform_get_localToWorldMatrix(c);
    EXPECT_FLOAT_EQ(toWorld.m03, 10);
    EXPECT_FLOAT_EQ(toWorld.m00, 2);
    EXPECT_FLOAT_EQ(M::Transform_get_worldToLocalMatrix(c).m00, 0.5f);

    // Parent changes: false keeps the local values, true the world pose.
    M::Transform_SetParent(c, nullptr, true);
    ExpectNear(M::Transform_get_position(c), 10, 0, 2, "world kept");
    // Parenting with false leaves the local (10, 0, 2) and lets the world position jump to 10 + 2
    // * 10 = 30 and 2 * 2 = 4. Those are the numbers set_parent has to preserve below.
    M::Transform_SetParent(c, p, false);
    ExpectNear(M::Transform_get_localPosition(c), 10, 0, 2, "local kept");
    M::Transform_set_parent(c, nullptr);
    EXPECT_EQ(M::Transform_get_parent(c), nullptr);
    ExpectNear(M::Transform_get_position(c), 30, 0, 4, "set_parent keeps the world pose");
}

TEST_F(TransformCallsTest, RotationsAndEulerAngles)
{
    GameObject& g = Make("g");
    auto* t = Wrap<M::Transform>(g.GetTransform());
    // Rotations are stored at unit length: {0, 3, 0, 4} has length 5 and becomes 0.6 and 0.8. The
    // all-zero quaternion cannot be scaled to length 1 and is stored as the identity.
    const struct
    {
        M::Quaternion in;
        M::Quaternion stored;
    } rotations[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
    };
    for (const auto& row : rotations)
    {
        M::Transform_set_localRotation(t, row.in);
        const M::Quaternion q = M::Transform_get_localRotation(t);
        EXPECT_NEAR(q.x, row.stored.x, 1e-6f);
        EXPECT_NEAR(q.y, row.stored.y, 1e-6f);
        EXPECT_NEAR(q.z, row.stored.z, 1e-6f);
        EXPECT_NEAR(q.w, row.stored.w, 1e-6f);
    }

    M::Transform_set_localEulerAngles(t, M::Vector3{0, -90, 0});
    ExpectNear(M::Transform_get_localEulerAngles(t), 0, 270, 0, "-90 reads back as 270");
    // An angle a hair below zero through rounding, lifted by a full turn, would read as about 360.
    // ExpectNear knows nothing of wrap-around, so it would reject that.
    M::Transform_set_localEulerAngles(t, M::Vector3{0, 0, 0});
    ExpectNear(M::Transform_get_localEulerAngles(t), 0, 0, 0, "0 reads back as 0, not 360");

    M::Transform_set_rotation(t, M::Quaternion{0, 0.7071068f, 0, 0.7071068f});
    const M::Quaternion world = M::Transform_get_rotation(t);
    EXPECT_NEAR(world.y, 0.7071068f, 1e-5f);

    // LookAt: the own position changes nothing; an up vector along the direction still turns.
    M::Transform_LookAt(t, M::Transform_get_position(t), M::Vector3{0, 1, 0});
    EXPECT_NEAR(M::Transform_get_rotation(t).y, 0.7071068f, 1e-5f);
    // The direction runs along the up vector, which leaves the roll undefined, so only the forward
    // axis is checked.
    M::Transform_LookAt(t, M::Vector3{0, 5, 0}, M::Vector3{0, 1, 0});
    ExpectNear(M::Transform_TransformDirection(t, M::Vector3{0, 0, 1}), 0, 1, 0,
               "forward onto the direction");
    M::Transform_LookAt(t, M::Vector3{0, 0, -3}, M::Vector3{0, 1, 0});
    ExpectNear(M::Transform_TransformDirection(t, M::Vector3{0, 0, 1}), 0, 0, -1, "a plain LookAt");
}

TEST_F(TransformCallsTest, HierarchyNavigation)
{
    GameObject& root = Make("Root");
    GameObject& a = Make("A");
    // B is inactive, yet the root, parent and path lookups below must still reach it, unlike the
    // tag lookups, which skip inactive objects.
    GameObject& b = Make("B", false);
    a.GetTransform().SetParent(&root.GetTransform());
    b.GetTransform().SetParent(&a.GetTransform());
    auto* r = Wrap<M::Transform>(root.GetTransform());
    auto* ta = Wrap<M::Transform>(a.GetTransform());
    auto* tb = Wrap<M::Transform>(b.GetTransform());

    // These checks compare managed wrappers, not native objects, so they hold only while one
    // native Transform keeps mapping to the same wrapper.
    EXPECT_EQ(M::Transform_get_root(r), r) << "a root is its own root";
    EXPECT_EQ(M::Transform_get_root(tb), r);
    EXPECT_EQ(M::Transform_get_parent(tb), ta);
    EXPECT_EQ(M::Transform_get_childCount(r), 1);
    EXPECT_EQ(M::Transform_GetChild(r, 0), ta);
    for (int index : {1, -1})
        EXPECT_EQ(RaisedBy([&] { M::Transform_GetChild(r, index); }),
                  "OrvexException: Transform child out of bounds")
            << index;

    // Paths are relative to the starting Transform. A slash goes down one level and two dots go up
    // one, which gives null above a root. B from Root is null because a bare name is matched
    // against direct children, unlike GameObject_Find, which found the nested Arm by name alone.
    const struct
    {
        M::Transform* from;
        const char* path;
        M::Transform* found;
    } paths[] = {
        {r, "", r}, {r, "A", ta}, {r, "A/B", tb}, {tb, "..", ta}, {r, "..", nullptr}, {r, "B", nullptr},
    };
    for (const auto& row : paths)
        EXPECT_EQ(M::Transform_Find(row.from, Text(row.path)), row.found) << row.path;

    EXPECT_TRUE(M::Transform_IsChildOf(tb, r));
    EXPECT_TRUE(M::Transform_IsChildOf(r, r));
    EXPECT_FALSE(M::Transform_IsChildOf(r, tb));
    EXPECT_EQ(RaisedBy([&] { M::Transform_IsChildOf(r, nullptr); }), "NullReferenceException: ");

    GameObject& second = Make("Second");
    second.GetTransform().SetParent(&root.GetTransform());
    M::Transform_SetAsFirstSibling(Wrap<M::Transform>(second.GetTransform()));
    EXPECT_EQ(&root.GetTransform().GetChild(0), second.GetTransformPtr());

    M::Transform* dead = DeadTransform();
    for (auto call :
         std::vector<std::function<void()>>{[&] { M::Transform_get_position(dead); },
                                            [&] { M::Transform_set_localScale(dead, M::Vector3{}); },
                                            [&] { M::Transform_get_childCount(dead); },
                                            [&] { M::Transform_LookAt(dead, {}, {}); }})
        EXPECT_EQ(RaisedBy(call), "NullReferenceException: ");
}

TEST_F(TransformCallsTest, ManagedRotationBodiesUnderATiltedParent)
{
    GameObject& parent = Make("Tilted");
    GameObject& child = Make("Child");
    child.GetTransform().SetParent(&parent.GetTransform());
    auto* p = Wrap<M::Transform>(parent.GetTransform());
    auto* t = Wrap<M::Transform>(child.GetTransform());
    // A turn of 90 degrees about x carries y onto z and z onto -y, and leaves x where it is. The
    // axes expected below follow from this.
    M::Transform_set_rotation(p, M::Quaternion_Euler(90, 0, 0));
    M::Transform_set_localRotation(t, M::Quaternion_get_identity());

    // Self: about the child's own y, which the tilt has laid along world z.
    M::Transform_Rotate(t, M::Vector3{0, 90, 0});
    ExpectNear(M::Transform_get_localEulerAngles(t), 0, 90, 0, "a quarter turn about local y");
    ExpectNear(M::Transform_get_up(t), 0, 0, 1, "the local y axis stays put");

    // World: about world y, whatever the parent's tilt.
    M::Transform_set_localRotation(t, M::Quaternion_get_identity());
    M::Transform_Rotate(t, M::Vector3{0, 90, 0}, M::kSpaceWorld);
    // The left factor is applied last: first the parent's tilt, then the yaw about world y.
    const M::Quaternion expected =
        M::Quaternion_op_Multiply(M::Quaternion_Euler(0, 90, 0), M::Quaternion_Euler(90, 0, 0));
    const M::Quaternion world = M::Transform_get_rotation(t);
    // q and -q describe the same rotation, so the dot product may come out as 1 or -1; the
    // absolute value accepts both.
    EXPECT_NEAR(std::fabs(M::Quaternion_Dot(world, expected)), 1.0f, 1e-5f);
    // The tilt leaves x alone and the yaw takes it to -z. Forward goes to -y in the tilt, which
    // lies on the yaw axis and so does not move again.
    ExpectNear(M::Transform_get_right(t), 0, 0, -1, "x turned about world y");
    ExpectNear(M::Transform_get_forward(t), 0, -1, 0, "z still follows the tilt");

    M::Transform_set_eulerAngles(t, M::Vector3{0, 45, 0});
    ExpectNear(M::Transform_get_eulerAngles(t), 0, 45, 0, "Euler angles in world space");
}

TEST_F(TransformCallsTest, ParentSetKeepsTheWorldPositionAndLookAtUsesWorldUp)
{
    GameObject& parent = Make("Parent");
    GameObject& child = Make("Child");
    auto* p = Wrap<M::Transform>(parent.GetTransform());
    auto* t = Wrap<M::Transform>(child.GetTransform());
    M::Transform_set_position(p, M::Vector3{1, 2, 3});
    M::Transform_set_position(t, M::Vector3{5, 0, 0});
    // Without a third argument the world position is kept, so the child's local position becomes
    // (5 - 1, 0 - 2, 0 - 3) = (4, -2, -3).
    M::Transform_SetParent(t, p);
    ExpectNear(M::Transform_get_position(t), 5, 0, 0, "SetParent(parent) keeps the world position");
    M::Transform_set_parent(t, nullptr);
    ExpectNear(M::Transform_get_position(t), 5, 0, 0, "so does the parent property");
    EXPECT_EQ(M::Transform_get_parent(t), nullptr);
    EXPECT_TRUE(Logged().empty()) << "only a RectTransform warns";

    M::Transform_set_rotation(t, M::Quaternion_Euler(0, 0, 30));
    // The child stands at (5, 0, 0), so the target lies along +z. Called without an up vector,
    // LookAt uses (0, 1, 0); had the 30 degree roll survived, the up axis would read about (-0.5,
    // 0.87, 0).
    M::Transform_LookAt(t, M::Vector3{5, 0, 10});
    ExpectNear(M::Transform_get_up(t), 0, 1, 0, "rolled back onto (0, 1, 0)");
}

TEST_F(TransformCallsTest, ARectTransformsParentSetWarnsAndReparents)
{
    GameObject& parent = Make("Canvas", true, "RectTransform");
    GameObject& panel = Make("Panel", true, "RectTransform");
    ASSERT_TRUE(panel.GetTransform().IsDerivedFrom(ClassID(RectTransform)));
    auto* p = Wrap<M::Transform>(parent.GetTransform());
    auto* r = Wrap<M::Transform>(panel.GetTransform());
    M::Transform_set_position(p, M::Vector3{1, 2, 3});
    M::Transform_set_position(r, M::Vector3{5, 0, 0});
    M::Transform_set_parent(r, p);
    EXPECT_EQ(Native(M::Transform_get_parent(r)), &parent.GetTransform());
    ExpectNear(M::Transform_get_position(r), 5, 0, 0, "re-parented keeping the world position");
    EXPECT_EQ(Logged(), std::vector<std::string>{"A RectTransform's parent is set through the parent property, which "
                                                 "keeps its world position: SetParent with worldPositionStays false "
                                                 "keeps its layout and scale instead."});
    M::Transform_set_parent(r, nullptr);
    EXPECT_EQ(M::Transform_get_parent(r), nullptr);
    // The log accumulates: the entry compared above is still in it, so the second set, to a null
    // parent, brings the count to 2.
    EXPECT_EQ(Logged().size(), 2u) << "every set warns";
}

TEST_F(TransformCallsTest, WorldCornersAreTheLocalCornersAsTheTransformConvertsThem)
{
    GameObject& parent = Make("Canvas", true, "RectTransform");
    GameObject& panel = Make("Panel", true, "RectTransform");
    panel.GetTransform().SetParent(&parent.GetTransform());
    auto& rect = static_cast<RectTransform&>(panel.GetTransform());
    // Width 40 with pivot 0.25 puts the left edge at -0.25 * 40 = -10 and the right edge at 30;
    // height 20 with pivot 0.5 runs from -10 to 10. The local corners checked at the end come from
    // these.
    rect.SetSizeDelta(Vector2f(40, 20));
    rect.SetPivot(Vector2f(0.25f, 0.5f));
    parent.GetTransform().SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 0.5f)));
    parent.GetTransform().SetLocalScale(Vector3f(2, 3, 1));
    parent.GetTransform().SetLocalPosition(Vector3f(7, -1, 4));
    auto* r = Wrap<M::RectTransform>(rect);
    QuarnArray* local = quarn_array_new(QuarnClassOf<M::Vector3>, 4);
    QuarnArray* world = quarn_array_new(QuarnClassOf<M::Vector3>, 5);
    world->Data<M::Vector3>()[4] = M::Vector3{9, 9, 9};
    M::RectTransform_GetLocalCorners(r, local);
    M::RectTransform_GetWorldCorners(r, world);
    for (int i = 0; i < 4; ++i)
    {
        const M::Vector3 expected = M::Transform_TransformPoint(r, local->Data<M::Vector3>()[i]);
        const M::Vector3 got = world->Data<M::Vector3>()[i];
        // The floats are compared for exact equality, so GetWorldCorners must round just as
        // Transform_TransformPoint does. A mathematically equal formula evaluated in another order
        // can fail here.
        EXPECT_EQ(std::vector<float>({got.x, got.y, got.z}), std::vector<float>({expected.x, expected.y, expected.z}))
            << "corner " << i;
    }
    EXPECT_EQ(local->Data<M::Vector3>()[0].x, -10) << "bottom left first";
    EXPECT_EQ(local->Data<M::Vector3>()[2].y, 10) << "top right third";
    EXPECT_EQ(world->Data<M::Vector3>()[4].x, 9) << "past the fourth corner nothing is written";
}

TEST_F(TransformCallsTest, ChildEnumerationReadsTheCountAfresh)
{
    GameObject& root = Make("Root");
    std::vector<GameObject*> children;
    for (const char* name : {"A", "B", "C"})
    {
        children.push_back(&Make(name));
        children.back()->GetTransform().SetParent(&root.GetTransform());
    }
    auto* r = Wrap<M::Transform>(root.GetTransform());
    auto* e = static_cast<M::TransformEnumerator*>(M::Transform_GetEnumerator(r));
    // The enumerator starts before the first child, so MoveNext has to be called before Current is
    // read.
    EXPECT_EQ(e->currentIndex, -1);
    ASSERT_TRUE(M::TransformEnumerator_MoveNext(e));
    EXPECT_EQ(M::TransformEnumerator_get_Current(e), Wrap<M::Transform>(children[0]->GetTransform()));
    ASSERT_TRUE(M::TransformEnumerator_MoveNext(e));

    // Two children leave mid-walk: the index (1) has reached the new count.
    children[2]->GetTransform().SetParent(nullptr);
    // This leaves A as the only child. A count remembered from the start would be 3 and let the
    // walk go on to index 2, where no child is left.
    children[1]->GetTransform().SetParent(nullptr);
    EXPECT_FALSE(M::TransformEnumerator_MoveNext(e));

    // Reset puts the index back before the first child, so the same enumerator can walk the
    // shortened list: A once, then the end.
    M::TransformEnumerator_Reset(e);
    EXPECT_TRUE(M::TransformEnumerator_MoveNext(e));
    EXPECT_EQ(M::TransformEnumerator_get_Current(e), Wrap<M::Transform>(children[0]->GetTransform()));
    EXPECT_FALSE(M::TransformEnumerator_MoveNext(e));
}
