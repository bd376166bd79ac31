// OrvexEngine.Object and OrvexEngine.Component through the engine API's members.
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"

namespace
{
QuarnString* Text(const char* text)
{
    return NewScriptingStringFromUTF8(text);
}
std::string Utf8(QuarnString* text)
{
    return ScriptingStringToUTF8(text);
}
} // namespace

// A second name for the shared fixture: TEST_F takes the suite name as written, so these tests are
// reported as ObjectCallsTest while the fixture class is still InternalCallTest.
typedef InternalCallTest ObjectCallsTest;

TEST_F(ObjectCallsTest, NamesHideFlagsAndText)
{
    GameObject& g = Make("Crate");
    auto* w = Wrap<OrvexEngine::Object>(g);
    EXPECT_EQ(Utf8(OrvexEngine::Object_get_name(w)), "Crate");
    OrvexEngine::Object_set_name(w, Text("Barrel"));
    EXPECT_STREQ(g.GetName(), "Barrel");
    OrvexEngine::Object_set_name(w, nullptr);
    EXPECT_STREQ(g.GetName(), "") << "a null name is empty text";

    // 33 is 32 + 1, so bits 0 and 5 of the value are set; stored 14 places higher they become the
    // bits 14 and 19 named below. A field that cut off the upper bit would read back as 1.
    OrvexEngine::Object_set_hideFlags(w, 33);
    EXPECT_EQ(OrvexEngine::Object_get_hideFlags(w), 33) << "bits 14 and 19 of the flag word";
    OrvexEngine::Object_set_hideFlags(w, 0);

    OrvexEngine::Object_set_name(w, Text("Barrel"));
    EXPECT_EQ(Utf8(OrvexEngine::Object_ToString(w)), "Barrel (OrvexEngine.GameObject)");
    auto* dead = reinterpret_cast<OrvexEngine::Object*>(DeadGameObject());
    EXPECT_EQ(Utf8(OrvexEngine::Object_ToString(dead)), "null") << "ToString does not resolve";
    EXPECT_EQ(Utf8(OrvexEngine::Object_ToString(nullptr)), "null");
}

// RaisedBy gives the exception's type, a colon, a space and the message, or empty text when
// nothing is raised. The expected "NullReferenceException: " therefore means an exception with an
// empty message.
TEST_F(ObjectCallsTest, DeadOrNullWrappersRaiseTheEmptyNullReferenceException)
{
    auto* dead = reinterpret_cast<OrvexEngine::Object*>(DeadGameObject());
    // Each row keeps its call until the loop runs it, so a raise ends that row and the next one
    // still runs.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"get_name", [&] { OrvexEngine::Object_get_name(dead); }},
        {"set_name", [&] { OrvexEngine::Object_set_name(dead, Text("x")); }},
        {"get_hideFlags", [&] { OrvexEngine::Object_get_hideFlags(dead); }},
        {"set_hideFlags", [&] { OrvexEngine::Object_set_hideFlags(dead, 1); }},
        {"Internal_CloneSingle", [&] { OrvexEngine::Object_Instantiate(dead); }},
        {"Internal_InstantiateSingle",
         [&] {
             OrvexEngine::Object_Instantiate(dead, OrvexEngine::Vector3{},
                                             OrvexEngine::Quaternion{0, 0, 0, 1});
         }},
        {"get_name of null", [&] { OrvexEngine::Object_get_name(nullptr); }},
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedBy(call.second), "NullReferenceException: ") << call.first;

    // The calls that do not resolve take such wrappers quietly.
    for (auto* quiet : {dead, static_cast<OrvexEngine::Object*>(nullptr)})
    {
        EXPECT_EQ(RaisedBy([&] { OrvexEngine::Object_Destroy(quiet, 0); }), "");
        EXPECT_EQ(RaisedBy([&] { OrvexEngine::Object_DestroyObject(quiet, 1); }), "");
        EXPECT_EQ(RaisedBy([&] { OrvexEngine::Object_DestroyImmediate(quiet, true); }), "");
        EXPECT_EQ(RaisedBy([&] { OrvexEngine::Object_DontDestroyOnLoad(quiet); }), "");
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ObjectCallsTest, CloneAppendsCloneEachTimeAndInstantiatePlaces)
{
    GameObject& g = Make("Part");
    GameObject& child = Make("Wheel");
    child.GetTransform().SetParent(&g.GetTransform());

    auto* copy = OrvexEngine::Object_Instantiate(Wrap<OrvexEngine::Object>(g));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Utf8(OrvexEngine::Object_get_name(copy)), "Part(Clone)");
    auto* copyOfCopy = OrvexEngine::Object_Instantiate(copy);
    EXPECT_EQ(Utf8(OrvexEngine::Object_get_name(copyOfCopy)), "Part(Clone)(Clone)") << "never trimmed";
    auto& copied = *static_cast<GameObject*>(
        GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(copy)));
    EXPECT_EQ(copied.GetTransform().GetChildrenCount(), 1) << "the hierarchy comes along";

    // A component is copied with its GameObject, and the component's copy comes back.
    auto* placed =
        OrvexEngine::Object_Instantiate(Wrap<OrvexEngine::Object>(g.GetTransform()),
                                        OrvexEngine::Vector3{1, 2, 3}, OrvexEngine::Quaternion{0, 0, 0, 1});
    // The result wraps a Transform, the type that was passed in, and not the GameObject; the cast
    // depends on that.
    auto* placedTransform = static_cast<Transform*>(
        GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(placed)));
    ASSERT_NE(placedTransform, nullptr);
    EXPECT_NE(placedTransform, &g.GetTransform());
    EXPECT_EQ(placedTransform->GetPosition(), Vector3f(1, 2, 3));
    // The source here is g, still named "Part", and not one of the earlier copies, so a single
    // suffix is expected.
    EXPECT_STREQ(placedTransform->GetGameObject().GetName(), "Part(Clone)");
    // The clones come from Instantiate and not from Make, so the test destroys them itself.
    for (OrvexEngine::Object* made : {copy, copyOfCopy})
        DestroyObjectImmediate(GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(made)));
    DestroyObjectImmediate(&placedTransform->GetGameObject());
}

TEST_F(ObjectCallsTest, DestroyAndInstanceIDs)
{
    GameObject& a = Make("a");
    // Read while the object lives: after DestroyImmediate the reference a is dangling, and the
    // checks use this number and the wrapper instead.
    const int id = a.GetInstanceID();
    EXPECT_FALSE(OrvexEngine::Object_DoesObjectWithInstanceIDExist(0));
    EXPECT_TRUE(OrvexEngine::Object_DoesObjectWithInstanceIDExist(id));

    auto* wrapper = Wrap<OrvexEngine::Object>(a);
    OrvexEngine::Object_DestroyImmediate(wrapper, true);
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the asset flag changes nothing for a scene object";
    EXPECT_FALSE(OrvexEngine::Object_DoesObjectWithInstanceIDExist(id));
    EXPECT_EQ(RaisedBy([&] { OrvexEngine::Object_Destroy(wrapper, 0); }), "") << "already gone: nothing";

    GameObject& b = Make("b");
    OrvexEngine::Object_Destroy(Wrap<OrvexEngine::Object>(b), 5.0f);
    // Nothing between the two lines advances the game's time, so the delay of 5 cannot have passed
    // and the ID still resolves.
    EXPECT_NE(Object::IDToPointer(b.GetInstanceID()), nullptr) << "a delayed destruction waits";
}

typedef InternalCallTest ComponentCallsTest;

TEST_F(ComponentCallsTest, TransformAndGameObject)
{
    GameObject& g = Make("g");
    auto* transform = Wrap<OrvexEngine::Component>(g.GetTransform());
    // The two sides have different static types, Transform and Component, so both are cast to
    // void* to compare identity: the call must return the very wrapper it was given.
    EXPECT_EQ(reinterpret_cast<void*>(OrvexEngine::Component_get_transform(transform)),
              reinterpret_cast<void*>(transform))
        << "the cached wrapper itself";
    EXPECT_EQ(reinterpret_cast<void*>(OrvexEngine::Component_get_gameObject(transform)),
              GetOrCreateScriptingWrapper(&g));

    // A component that no GameObject holds.
    auto* loose =
        static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    auto* looseWrapper = Wrap<OrvexEngine::Component>(*loose);
    EXPECT_EQ(RaisedBy([&] { OrvexEngine::Component_get_transform(looseWrapper); }),
              "OrvexException: The component is not attached to any game object!");
    EXPECT_EQ(OrvexEngine::Component_get_gameObject(looseWrapper), nullptr);
    // "Untagged" is a tag that exists, so the raise comes from the missing GameObject and not from
    // the tag.
    EXPECT_EQ(RaisedBy([&] { OrvexEngine::Component_CompareTag(looseWrapper, Text("Untagged")); }),
              "OrvexException: The component is not attached to any game object!")
        << "the other calls give the same answer instead of a crash";
    DestroyObjectImmediate(loose);
}

TEST_F(ComponentCallsTest, TransformOfAGameObjectWithoutOneIsNull)
{
    // What a damaged level can leave: the Transform's entry refused, a script listed first.
    GameObject& g = Make("g");
    MonoBehaviour& script = AddScriptComponent(g, TestScriptClass());
    GameObject::Container& list = g.GetComponentContainerInternal();
    // Copies of the entries, not references, so they stay valid while the list is changed and can
    // be put back at the end.
    const GameObject::ComponentPair transformEntry = list[0], scriptEntry = list[1];
    list.pop_back();
    list[0] = scriptEntry;
    // Both getters must notice that the first entry is not a Transform and answer null; taking
    // entry 0 on faith would hand out the script as one.
    EXPECT_EQ(OrvexEngine::GameObject_get_transform(Wrap<OrvexEngine::GameObject>(g)), nullptr);
    EXPECT_EQ(OrvexEngine::Component_get_transform(Wrap<OrvexEngine::Component>(script)), nullptr);
    // Puts the list back in its first order before the test ends, so that g holds its Transform
    // again by the time it is cleaned up.
    list[0] = transformEntry;
    list.push_back(scriptEntry);
}

TEST_F(ComponentCallsTest, LookupsAndTags)
{
    GameObject& g = Make("g");
    auto* transform = Wrap<OrvexEngine::Component>(g.GetTransform());
    auto* self = reinterpret_cast<void*>(transform);
    ScriptingObjectPtr transformType = GetScriptingSystemTypeOfClass(QuarnClassOf<OrvexEngine::Transform>);
    EXPECT_EQ(reinterpret_cast<void*>(OrvexEngine::Component_GetComponent(transform, Text("Transform"))),
              self);
    EXPECT_EQ(OrvexEngine::Component_GetComponent(transform, Text("Camera")), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(OrvexEngine::Component_GetComponent(transform, transformType)), self)
        << "the fast path";

    // Plays the caller's memory for the fast path. The call gets the address of end and writes its
    // answer to the pointer just before it, result, so the order of these two fields matters.
    struct
    {
        // A non-null start value, so that the null found later proves a write took place.
        void* result = reinterpret_cast<void*>(1);
        void* end = nullptr;
    } slot;
    auto* dead = reinterpret_cast<OrvexEngine::Component*>(DeadTransform());
    EXPECT_EQ(
        RaisedBy(
            [&]
            { OrvexEngine::Component_GetComponentFastPath(dead, transformType, QuarnIntPtr{&slot.end}); }),
        "NullReferenceException: ");
    EXPECT_EQ(slot.result, nullptr) << "the slot before P is cleared first";

    // Four cases: the object's own tag, a defined tag it does not have, a name that is no tag, and
    // null. The first two answer, the last two raise.
    const struct
    {
        const char* tag;
        const char* raised;
        bool result;
    } tags[] = {
        {"Untagged", "", true},
        {"Player", "", false},
        {"Nope", "OrvexException: Tag: Nope is not defined.", false},
        {nullptr, "NullReferenceException: Tag: tag name is null.", false},
    };
    for (const auto& row : tags)
    {
        // A raise skips the assignment in the lambda, so the false expected in the raising rows is
        // this start value.
        bool result = false;
        EXPECT_EQ(RaisedBy(
                      [&] {
                          result =
                              OrvexEngine::Component_CompareTag(transform, row.tag ? Text(row.tag) : nullptr);
                      }),
                  row.raised)
            << (row.tag ? row.tag : "null");
        EXPECT_EQ(result, row.result) << (row.tag ? row.tag : "null");
    }
    EXPECT_EQ(RaisedBy([&] { OrvexEngine::Component_CompareTag(dead, Text("Untagged")); }),
              "NullReferenceException: ");
}

TEST_F(ComponentCallsTest, MessagesWithoutReceiversAreQuiet)
{
    GameObject& g = Make("g");
    auto* transform = Wrap<OrvexEngine::Component>(g.GetTransform());
    EXPECT_EQ(RaisedBy(
                  [&]
                  {
                      // The object has no script, so nothing can handle the message. Both option
                      // values, 0 here and 1 below, must end the same way.
                      OrvexEngine::Component_SendMessage(transform, Text("Nobody"), nullptr, 0);
                      OrvexEngine::Component_SendMessageUpwards(transform, Text("Nobody"), nullptr, 1);
                      OrvexEngine::Component_BroadcastMessage(transform, Text("Nobody"), nullptr, 1);
                  }),
              "");
    EXPECT_TRUE(Logged().empty()) << "the options are not acted on: no missing-receiver error";
}

TEST_F(ObjectCallsTest, FindObjectsOfTypeLeavesOutInactiveSceneObjectsUnlessAssetsAreAsked)
{
    Make("a");
    Make("b");
    Make("sleeping", false);
    ScriptingObjectPtr transformType = GetScriptingSystemTypeOfClass(QuarnClassOf<OrvexEngine::Transform>);
    // One Transform per GameObject, so the count is that of the objects: 2 active ones here, and 3
    // once the sleeping one is let in. Exact counts need a world with no other Transform in it.
    EXPECT_EQ(GetScriptingArrayLength(OrvexEngine::Object_FindObjectsOfType(transformType)), 2);
    EXPECT_EQ(GetScriptingArrayLength(OrvexEngine::Object_FindSceneObjectsOfType(transformType)), 2);
    EXPECT_EQ(GetScriptingArrayLength(OrvexEngine::Object_FindObjectsOfTypeIncludingAssets(transformType)),
              3);
}

TEST_F(ObjectCallsTest, TheOlderFindsAreMarkedObsoleteWithWhatToUseInstead)
{
    const struct
    {
        const char* method;
        const char* message;
    } rows[] = {
        {"FindSceneObjectsOfType", "use Object.FindObjectsOfType instead."},
        {"FindObjectsOfTypeIncludingAssets", "use Resources.FindObjectsOfTypeAll instead."},
        {"FindObjectsOfType", nullptr},
    };
    QuarnClass* obsolete = quarn_corlib().obsoleteAttributeClass;
    for (const auto& row : rows)
    {
        const QuarnMethod* method = quarn_class_method_from_name(QuarnClassOf<OrvexEngine::Object>, row.method, 1);
        ASSERT_NE(method, nullptr) << row.method;
        QuarnArray* marks = quarn_method_get_custom_attributes(method, obsolete, false);
        ASSERT_EQ(quarn_array_length(marks), row.message ? 1 : 0) << row.method;
        // Nothing more to read: the array is empty, and element 0 does not exist.
        if (!row.message)
            continue;
        // The array holds object references, so the address of element 0 points at a pointer, and
        // one dereference gives the attribute.
        auto* mark = *static_cast<QuarnObsoleteAttribute**>(quarn_array_element_address(marks, sizeof(void*), 0));
        EXPECT_EQ(Utf8(mark->message), row.message);
        // Not an error, so by the .NET meaning of the flag, scripts that use the method still
        // compile, with a warning.
        EXPECT_FALSE(mark->error);
    }
}
