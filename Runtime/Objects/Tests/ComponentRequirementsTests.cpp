/*
 * Checks which components may be added to a GameObject or removed from it, and what text a refusal
 * gives. Most tests take a GameObject from Make, call one of the free rule functions, then compare
 * the error text and the component list read by ClassesOf. Component classes appear as numeric
 * IDs; the fixture's SetUp gives them names and bases, so 54 is Rigidbody and 59 is HingeJoint,
 * derived from Joint (57). AddUnchecked sets up states without passing the rules. The script tests
 * add class 114 together with a fake script class, whose fields steer the answers of the scripting
 * hooks.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

namespace
{
using Names = std::vector<std::string>;

TEST_F(ComponentRuleTest, RulesAreInheritedByDerivedClassesAndSorted)
{
    // The vector is built from iterators of two separate calls, which works only while both calls
    // return the same underlying list.
    EXPECT_EQ(std::vector<int>(GetRequiredComponents(59).begin(), GetRequiredComponents(59).end()),
              (std::vector<int>{54}));
    // The list of Collider2D (53) must come out in ascending ID order: 54 Rigidbody, 56 Collider,
    // 57 Joint. The comparison goes element by element, so the same IDs in another order would
    // fail.
    EXPECT_EQ(std::vector<int>(GetConflictingComponents(53).begin(), GetConflictingComponents(53).end()),
              (std::vector<int>{54, 56, 57}));
    // BoxCollider2D derives from Collider2D and carries its rules.
    EXPECT_EQ(GetConflictingComponents(61).size(), 3u);
    EXPECT_EQ(std::vector<int>(GetRequiredComponents(61).begin(), GetRequiredComponents(61).end()),
              (std::vector<int>{4}));
    EXPECT_TRUE(GetRequiredComponents(ClassID(GameObject)).empty());
    EXPECT_TRUE(AllowsMultipleComponents(59));
    EXPECT_FALSE(AllowsMultipleComponents(54));
    // An ID below zero or far above the registered ones gets a plain false, so a caller may ask
    // before it has checked the ID.
    EXPECT_FALSE(AllowsMultipleComponents(-1));
    EXPECT_FALSE(AllowsMultipleComponents(100000));
}

// Asking for a HingeJoint on a GameObject without a Rigidbody adds both. The returned pointer is
// the joint that was asked for, not the body added on its behalf.
TEST_F(ComponentRuleTest, HingeJointBringsItsRigidbodyFirst)
{
    GameObject& go = Make("Door");
    EngineString error;
    Component* joint = AddComponentWithRequirements(go, 59, nullptr, &error);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetCachedClassID(), 59);
    // The list keeps the order of adding, so this also proves that the body was in place before
    // the joint.
    EXPECT_EQ(ClassesOf(go), (Names{"Transform", "Rigidbody", "HingeJoint"}));
    EXPECT_TRUE(error.empty());

    // A second joint reuses the body; the body is not added twice.
    ASSERT_NE(AddComponentWithRequirements(go, 59, nullptr, &error), nullptr);
    EXPECT_EQ(ClassesOf(go), (Names{"Transform", "Rigidbody", "HingeJoint", "HingeJoint"}));
}

TEST_F(ComponentRuleTest, RequirementsChainAcrossLevels)
{
    // FlareLayer needs a Camera, which in turn needs a Transform; the GameObject has none.
    auto* go = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName("Bare");
    // This GameObject did not come from Make, so its ID must be recorded by hand for DestroyAll to
    // free it at tear-down.
    m_Made.push_back(go->GetInstanceID());
    ASSERT_NE(AddComponentWithRequirements(*go, 124, nullptr, nullptr), nullptr);
    // The deepest requirement comes first: Transform for the Camera, Camera for the FlareLayer,
    // then the class that was asked for.
    EXPECT_EQ(ClassesOf(*go), (Names{"Transform", "Camera", "FlareLayer"}));
}

// Each case gets its own GameObject and expects three things of a refused add: a null result, the
// exact text and an unchanged component list.
TEST_F(ComponentRuleTest, RefusalsLeaveTheGameObjectUnchanged)
{
    struct Case
    {
        const char* name;
        // Added on top of the Transform that Make provides, which is why the second transform case
        // can leave this empty.
        std::vector<ClassIDType> existing;
        ClassIDType added;
        const char* message;
    };
    // Conflicts are found through base classes. Collider2D (53) lists Joint (57), so BoxCollider2D
    // (61) and HingeJoint (59) clash although neither is named in that rule, and the text still
    // gives the concrete class on both sides.
    const Case cases[] = {
        {"conflict with existing", {61}, 54,
         "Can't add component 'Rigidbody' to Thing because it conflicts with the existing 'BoxCollider2D' derived "
         "component!"},
        {"joint conflicts too", {61}, 59,
         "Can't add component 'HingeJoint' to Thing because it conflicts with the existing 'BoxCollider2D' derived "
         "component!"},
        {"second rigidbody", {54}, 54,
         "Can't add component 'Rigidbody' to Thing because such a component is already added to the game object!"},
        {"second light", {108}, 108,
         "Can't add component 'Light' to Thing because such a component is already added to the game object!"},
        {"second transform", {}, 4,
         "Can't add component 'Transform' to Thing because such a component is already added to the game object!"},
        {"not a component", {}, ClassID(GameObject),
         "Can't add component because 'GameObject' is not derived from Component."},
        {"abstract", {}, 57,
         "Cannot add component of type 'Joint' because it is abstract. Add component of type that is derived from "
         "'Joint' instead."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& go = Make("Thing");
        for (ClassIDType id : c.existing)
            AddUnchecked(go, id);
        // Taken after the setup, so that the later comparison covers the refused add alone.
        const Names before = ClassesOf(go);
        EngineString error;
        EXPECT_EQ(AddComponentWithRequirements(go, c.added, nullptr, &error), nullptr);
        EXPECT_EQ(error, c.message);
        // This matters most for the HingeJoint case: the Rigidbody it requires must not stay
        // behind when the joint itself is refused.
        EXPECT_EQ(ClassesOf(go), before);
        // Without an error text the refusal is the same, just silent.
        EXPECT_EQ(AddComponentWithRequirements(go, c.added, nullptr, nullptr), nullptr);
    }
}

// AudioSource (82) and BoxCollider (65) may occur more than once on a GameObject, unlike the
// Rigidbody and Light of the refusal cases.
TEST_F(ComponentRuleTest, SeveralOfAllowedClassesCanBeAdded)
{
    GameObject& go = Make("Speakers");
    for (ClassIDType id : {82, 82, 65, 65})
        EXPECT_NE(AddComponentWithRequirements(go, id, nullptr, nullptr), nullptr) << id;
    EXPECT_EQ(ClassesOf(go), (Names{"Transform", "AudioSource", "AudioSource", "BoxCollider", "BoxCollider"}));
}

// These refusals come from the state of the GameObject, not from the class rules: a Light would
// otherwise fit on both objects.
TEST_F(ComponentRuleTest, StateRefusals)
{
    GameObject& prefab = Make("Generated");
    prefab.SetIsPersistent(true);
    // Persistence and hide flags 8 are set together here; neither is tested alone.
    prefab.SetHideFlags(8);
    EngineString error;
    EXPECT_EQ(AddComponentWithRequirements(prefab, 108, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'Light' to Generated because the game object is a generated prefab and can "
                     "only be modified through an AssetPostprocessor.");
    // Reset so that DestroyAll meets a non-persistent GameObject at tear-down.
    prefab.SetIsPersistent(false);

    GameObject& dying = Make("Dying");
    // PrepareForDestroy does not free the object, so the reference stays usable for the add that
    // must be refused.
    dying.PrepareForDestroy();
    EXPECT_EQ(AddComponentWithRequirements(dying, 108, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component to object that is being destroyed.");
}

// A new component is also checked against those queued in the same request. The GameObject holds
// just a Transform, so the conflict can come only from the Rigidbody in the pending list.
TEST_F(ComponentRuleTest, ConflictWithinOneRequest)
{
    GameObject& go = Make("Mixed");
    ComponentsToAdd output(kMemTempAlloc), pending(kMemTempAlloc);
    pending.push_back(ComponentToAdd{54, nullptr});
    EngineString error;
    EXPECT_FALSE(CanAddComponent(go, 61, nullptr, output, pending, &error));
    // The text lacks the word existing, because the Rigidbody is queued and not yet on the
    // GameObject.
    EXPECT_EQ(error, "Can't add component 'BoxCollider2D' to Mixed because it conflicts with the 'Rigidbody' derived "
                     "component!");
    // A refused class must not reach the output list, or the caller could go on to add it.
    EXPECT_TRUE(output.empty());
}

TEST_F(ComponentRuleTest, AbstractRequirementNamesItsConcreteClasses)
{
    GameObject& go = Make("Needy");
    EngineString error;
    // The ID passed is the required class itself. A missing Rigidbody is no obstacle, because 54
    // is concrete and can be created on demand.
    EXPECT_TRUE(CheckRequiredComponents(go, 54, error));
    EXPECT_FALSE(CheckRequiredComponents(go, 53, error));
    // Collider2D is abstract and cannot be created for the user, so the text offers its concrete
    // classes. CircleCollider2D (58) comes before BoxCollider2D (61) although SetUp registers 61
    // first.
    EXPECT_EQ(error, "Adding component failed. Add required component of type 'CircleCollider2D' or 'BoxCollider2D' "
                     "to the game object 'Needy' first.");
}

// AddComponent makes its own refusals when called directly, worded differently from those of
// AddComponentWithRequirements for the same two classes.
TEST_F(ComponentRuleTest, DirectAddRefusesASecondPlainTransform)
{
    GameObject& go = Make("Twice");
    EngineString error;
    EXPECT_EQ(AddComponent(go, 4, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add a Transform component because one is already added.");
    // Joint is registered without a factory, so there is nothing that could produce it.
    EXPECT_EQ(AddComponent(go, 57, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component because the component 'Joint' can't be produced.");
    EXPECT_EQ(ClassesOf(go), (Names{"Transform"}));
}

// A name may carry its namespace, as in OrvexEngine.BoxCollider, or stand alone, as Light does
// further down.
TEST_F(ComponentRuleTest, AddByName)
{
    GameObject& go = Make("Named");
    EngineString error;
    Component* box = AddComponentByName(go, "OrvexEngine.BoxCollider", &error);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCachedClassID(), 65);
    EXPECT_EQ(AddComponentByName(go, "Nope", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Nope' doesn't exist!");
    EXPECT_EQ(AddComponentByName(go, "GameObject", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because 'GameObject' is not derived from Component.");

    // AddComponentsByName is given no error text to fill, so its refusals have to be read from the
    // log.
    LogRecorder log;
    // The null pointer ends the list and must stay last.
    const char* const names[] = {"Light", "Nope", nullptr};
    AddComponentsByName(go, names);
    EXPECT_EQ(log.Get(), (Names{"Can't add component because class 'Nope' doesn't exist!"}));
    EXPECT_EQ(ClassesOf(go), (Names{"Transform", "BoxCollider", "Light"}));
}

TEST_F(ComponentRuleTest, RemovalChecks)
{
    GameObject& go = Make("Body");
    ASSERT_NE(AddComponentWithRequirements(go, 59, nullptr, nullptr), nullptr);
    // Index 1 is the Rigidbody that the joint brought along; index 0 is the Transform and index 2
    // the joint.
    Component& body = go.GetComponentAtIndex(1);
    EngineString error;
    EXPECT_FALSE(CanRemoveComponent(body, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    AddUnchecked(go, 59);
    EXPECT_FALSE(CanRemoveComponent(body, &error));
    // Each dependent component is named, not each class, so two joints give the same name twice.
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint, HingeJoint depends on it");

    // With a second body of the same class one of them may go.
    AddUnchecked(go, 54);
    EXPECT_TRUE(CanRemoveComponent(body, &error));
    // A check that succeeds also clears the text left by the refusal before it.
    EXPECT_TRUE(error.empty());

    EXPECT_FALSE(CanRemoveComponent(go.GetComponentAtIndex(0), &error));
    EXPECT_EQ(error, "Can't destroy Transform component of 'Body'. If you want to destroy the game object, please "
                     "call 'Destroy' on the game object instead. Destroying the transform component is not allowed.");
    EXPECT_TRUE(CanRemoveComponent(go.GetComponentAtIndex(2), &error)); // a joint: nothing needs it

    Component* loose = static_cast<Component*>(Object::Produce(108, 0, kMemBaseObject, kCreateObjectDefault));
    error = "untouched";
    EXPECT_FALSE(CanRemoveComponent(*loose, &error));
    // A component without a GameObject is refused without a text, so a false result does not
    // guarantee a fresh message.
    EXPECT_EQ(error, "untouched");
    // The component is attached to no GameObject, so DestroyAll would not find it.
    DeleteObject(loose);
}

// ---- script components ----

class ScriptRuleTest : public ComponentRuleTest
{
protected:
    // Player and Helper derive from MonoBehaviour, and Boss derives from Player. The hooks follow
    // these base pointers and compare addresses, so two fake classes with the same name would
    // still be different classes.
    FakeScriptClass m_Behaviour{"MonoBehaviour", "OrvexEngine", nullptr};
    // This one is a shared static object, because the hook for engine class 108 returns it. A
    // field changed here would keep its value in later tests.
    FakeScriptClass& m_Engine = ManagedLightClass();
    FakeScriptClass m_Player{"Player", "", &m_Behaviour};
    FakeScriptClass m_Boss{"Boss", "", &m_Player};
    FakeScriptClass m_Helper{"Helper", "", &m_Behaviour};
};

TEST_F(ScriptRuleTest, RequiredTypesAddEngineAndScriptComponentsFirst)
{
    // The null entry must be skipped. The other two cover both kinds of requirement: m_Engine
    // leads to the engine component Light, m_Helper to another script component.
    m_Player.required = {nullptr, &m_Engine, &m_Helper};
    GameObject& go = Make("Hero");
    EngineString error;
    // Class 114 says only that a script component is wanted; the handle says which script.
    Component* script = AddComponentWithRequirements(go, 114, AsHandle(&m_Player), &error);
    ASSERT_NE(script, nullptr) << error;
    EXPECT_EQ(static_cast<RuleScript*>(script)->m_Class, &m_Player);
    // Both scripts show the same class name, so the order is settled by m_Class: index 2 is the
    // Helper and index 3 the Player.
    EXPECT_EQ(ClassesOf(go), (Names{"Transform", "Light", "RuleScript", "RuleScript"}));
    EXPECT_EQ(static_cast<RuleScript&>(go.GetComponentAtIndex(2)).m_Class, &m_Helper);

    // Present now: a second Player script adds nothing else.
    ASSERT_NE(AddComponentWithRequirements(go, 114, AsHandle(&m_Player), nullptr), nullptr);
    // Four components from the first add plus one new Player make 5; the Light and the Helper are
    // found and reused.
    EXPECT_EQ(go.GetComponentCount(), 5);

    EXPECT_FALSE(CanRemoveComponent(go.GetComponentAtIndex(0), &error)); // still the Transform rule
}

TEST_F(ScriptRuleTest, RequiredScriptWithoutScriptObjectIsSkipped)
{
    // The findScriptOfClass hook now returns null for Helper. The requirement is dropped without
    // failing the add, which leaves the Transform and the Player, 2 components.
    m_Helper.hasScript = false;
    m_Player.required = {&m_Helper};
    GameObject& go = Make("Hero");
    ASSERT_NE(AddComponentWithRequirements(go, 114, AsHandle(&m_Player), nullptr), nullptr);
    EXPECT_EQ(go.GetComponentCount(), 2);
}

TEST_F(ScriptRuleTest, SingleInstanceRefusals)
{
    // The hook looks for this flag along the base chain, so setting it on Player covers Boss as
    // well.
    m_Player.singleInstance = true;
    GameObject& go = Make("Hero");
    ASSERT_NE(AddComponentWithRequirements(go, 114, AsHandle(&m_Player), nullptr), nullptr);
    EngineString error;
    EXPECT_EQ(AddComponentWithRequirements(go, 114, AsHandle(&m_Player), &error), nullptr);
    EXPECT_EQ(error, "Can't add 'Player' to Hero because a 'Player' is already added to the game object!");

    GameObject& other = Make("Villain");
    ASSERT_NE(AddComponentWithRequirements(other, 114, AsHandle(&m_Boss), nullptr), nullptr);
    EXPECT_EQ(AddComponentWithRequirements(other, 114, AsHandle(&m_Player), &error), nullptr);
    // Boss derives from the single-instance Player and so takes its place. The text has a second
    // sentence here because the class found differs from the class asked for.
    EXPECT_EQ(error, "Can't add 'Player' to Villain because a 'Boss' is already added to the game object!\nA "
                     "GameObject can only contain one 'Player' component.");
    // An unrelated script is unaffected.
    EXPECT_NE(AddComponentWithRequirements(other, 114, AsHandle(&m_Helper), nullptr), nullptr);
}

TEST_F(ScriptRuleTest, ScriptCheckMessages)
{
    struct Case
    {
        int check;
        bool editor;
        const char* message;
    };
    // Code -2 appears twice because its text depends on the editor flag: an editor script is told
    // about its folder, another one about its base class.
    const Case cases[] = {
        {-3, true, "Can't add script behaviour Player. The scripts file name does not match the name of the class "
                   "defined in the script!"},
        {-2, true, "Can't add script behaviour Player because it is an editor script. To attach a script it needs to "
                   "be outside the 'Editor' folder."},
        {-5, false, "Can't add script behaviour Player. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour Player. The script class can't be abstract!"},
        {-1, false, "Script Player has not finished compilation yet. Please wait until compilation of the script has "
                    "finished and try again."},
        {-6, false, "Can't add script behaviour Player. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour Player. The script needs to derive from MonoBehaviour!"},
    };
    GameObject& go = Make("Hero");
    for (const Case& c : cases)
    {
        // The same fake class is changed for each case; the hooks read its fields when they are
        // called, so nothing has to be registered again.
        m_Player.typeCheck = c.check;
        m_Player.editorScript = c.editor;
        EngineString error;
        EXPECT_EQ(AddComponentWithRequirements(go, 114, AsHandle(&m_Player), &error), nullptr);
        EXPECT_EQ(error, c.message);
    }
    // One GameObject serves all the cases, so a count of 1, the Transform alone, shows that none
    // of them left a component behind.
    EXPECT_EQ(go.GetComponentCount(), 1);
}

TEST_F(ScriptRuleTest, ScriptComponentsMatchTheirClassHierarchy)
{
    GameObject& go = Make("Hero");
    ASSERT_NE(AddComponentWithRequirements(go, 114, AsHandle(&m_Player), nullptr), nullptr);
    EngineString error;
    EXPECT_TRUE(CanRemoveComponent(go.GetComponentAtIndex(1), &error));
    // The chain of the attached script is Player, then MonoBehaviour. The base therefore matches,
    // while Helper, a sibling on the same base, does not.
    EXPECT_TRUE(ComponentMatchesScriptClass(go.GetComponentAtIndex(1), AsHandle(&m_Behaviour)));
    EXPECT_FALSE(ComponentMatchesScriptClass(go.GetComponentAtIndex(1), AsHandle(&m_Helper)));
}
} // namespace
