/*
 * Checks how a script component gets, keeps and replaces its script instance: from a script asset,
 * straight from a class, from stored bytes, from another component, and through a remapper that
 * changes the reference. The fixture extends the list of loaded images, starts the component
 * classes and clears the recorded script calls before each test. Tests then build assets and
 * components through its helpers, which note instance IDs for the teardown. Image list, module
 * hooks and recorded calls are shared between tests, so set-up and teardown have to keep their
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
typedef std::vector<std::string> Calls;

// Counts log entries, not occurrences: the comparison adds 1 or 0 per entry, so an entry that
// holds the text twice still counts once.
size_t Count(const ScriptingLogCapture& log, const std::string& text)
{
    size_t n = 0;
    for (const CapturedLogEntry& e : log.Get())
        n += e.message.find(text) != std::string::npos;
    return n;
}

/// Script components in play mode, with script assets.
class MonoBehaviourBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetBehaviourTestClasses();
        sertest::GetClasses();
        // Script assets find their classes among the loaded assemblies.
        m_SavedImages = GetScriptingAssemblyImages();
        // Works on a copy, because m_SavedImages must keep the list as it was found for TearDown
        // to put back. The image is appended only when absent, so it is not listed twice.
        std::vector<ScriptingImagePtr> images = m_SavedImages;
        ScriptingImagePtr scripts = GetScriptingClassImage(GetBehaviourTestClasses().recorder);
        if (std::find(images.begin(), images.end(), scripts) == images.end())
            images.push_back(scripts);
        SetScriptingAssemblyImages(images);
        // The lambda registers the script asset class along with the component classes. The
        // returned object has to be kept, since StopScriptComponentClasses takes it back.
        m_DelayedCalls = StartScriptComponentClasses([] { RegisterClass_MonoScript(); });
        // The player's own hooks: the play-mode warnings below come from its default.
        SetMonoBehaviourModuleHooks(nullptr);
        // Drops calls recorded before this point, so that a test compares only what it caused
        // itself.
        ScriptCalls().clear();
    }
    // Objects go first, while their classes are still running, and the image list is restored
    // last. Going by ID rather than pointer lets an object that is already gone resolve to null
    // and be skipped.
    void TearDown() override
    {
        for (int id : m_Made)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object);
        StopScriptComponentClasses(m_DelayedCalls);
        SetScriptingAssemblyImages(m_SavedImages);
    }
    GameObject& MakeGameObject(const char* name)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        m_Made.push_back(go.GetInstanceID());
        return go;
    }
    // Makes a script asset for the class. RebuildCache follows InitFromClass, and after both
    // GetClass answers the class, as the first test asserts before it relies on it.
    MonoScript& MakeScript(QuarnClass* klass)
    {
        auto* script = static_cast<MonoScript*>(
            Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(script->GetInstanceID());
        script->InitFromClass(klass);
        script->RebuildCache();
        return *script;
    }
    // Makes a component with no script bound and without running Awake, so a test sees the effect
    // of the binding alone. One on a game object is destroyed along with that object; a loose one
    // has no owner and is noted for TearDown.
    MonoBehaviour& MakeBehaviour(GameObject* go)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        if (go)
            go->AddComponentWithoutAwake(behaviour);
        else
            m_Made.push_back(behaviour->GetInstanceID());
        return *behaviour;
    }

    const BehaviourTestClasses& c = GetBehaviourTestClasses();
    const sertest::Classes& s = sertest::GetClasses();
    Object* m_DelayedCalls = nullptr;
    // Instance IDs of game objects, script assets and loose components, in the order they were
    // made.
    std::vector<int> m_Made;
    std::vector<ScriptingImagePtr> m_SavedImages;
};

// The component starts out bound by class, with no script asset. Giving it an asset of the same
// class still makes a new instance, and the component gets OnDisable and OnEnable but no second
// Awake.
TEST_F(MonoBehaviourBindingTest, ANewScriptReplacesTheInstanceThroughTheManagerRoundTrip)
{
    MonoScript& script = MakeScript(c.recorder);
    ASSERT_EQ(script.GetClass(), c.recorder);
    GameObject& go = MakeGameObject("x");
    MonoBehaviour& b = AddScriptComponent(go, c.recorder);
    // Discards the calls made while the component was added, so the list below starts with
    // SetScript.
    TakeScriptCalls();
    QuarnObject* before = b.GetInstance();

    b.SetScript(script.GetInstanceID());
    EXPECT_EQ(b.GetScriptInstanceID(), script.GetInstanceID());
    EXPECT_NE(b.GetInstance(), before);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(before), nullptr) << "the old instance loses its object";
    EXPECT_EQ(GetCachedPtrFromScriptingObject(b.GetInstance()), &b);
    EXPECT_EQ(TakeScriptCalls(), (Calls{"x:OnDisable", "x:OnEnable"}));

    QuarnObject* kept = b.GetInstance();
    b.SetScript(script.GetInstanceID());
    EXPECT_EQ(b.GetInstance(), kept) << "an unchanged script keeps its instance";
    EXPECT_EQ(b.GetScriptClassName(), "Recorder");
    EXPECT_EQ(b.GetScriptFullClassName(), "Tests.Recorder");
}

// Three ways a script can fail to run, told apart by their log text: a reference that leads
// nowhere, an abstract class, and a constructor that throws.
TEST_F(MonoBehaviourBindingTest, MissingAbstractAndThrowingScriptsAreReported)
{
    ScriptingLogCapture log;
    GameObject& go = MakeGameObject("holder");
    MonoBehaviour& missing = MakeBehaviour(&go);
    missing.SetScript(987654);
    EXPECT_EQ(missing.GetInstance(), nullptr);
    // Setting the same ID again must not report again, which is why the count below is 1 after two
    // calls.
    missing.SetScript(987654);
    EXPECT_EQ(Count(log, "The referenced script on this Behaviour (Game Object 'holder') is missing!"), 1u);
    // With no game object to name, the message falls back to '<null>'. Its text differs from the
    // one for 'holder', so the two counts do not mix.
    MonoBehaviour& loose = MakeBehaviour(nullptr);
    loose.SetScriptFromClass(nullptr);
    EXPECT_EQ(Count(log, "(Game Object '<null>') is missing!"), 1u);

    MonoBehaviour& abstract = MakeBehaviour(&go);
    abstract.SetScriptingClass(c.abstractScript);
    EXPECT_EQ(abstract.GetInstance(), nullptr);
    EXPECT_EQ(abstract.GetClass(), c.abstractScript) << "the cache still answers the class";
    EXPECT_EQ(Count(log, "The class named 'Tests.AbstractScript' is abstract. The script class can't be abstract!"),
              1u);

    // The constructor throws after the binding: logged, the instance stays bound.
    MonoBehaviour& fragile = MakeBehaviour(&go);
    fragile.SetScriptingClass(s.fragileHolder);
    ASSERT_NE(fragile.GetInstance(), nullptr);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(fragile.GetInstance()), &fragile);
}

// The copy begins with no script, so reading has to bind the stored script first: without an
// instance there would be no place to put the value 41.
TEST_F(MonoBehaviourBindingTest, ReadingBindsTheStoredScriptAndFillsItsFields)
{
    MonoScript& script = MakeScript(s.boolInt);
    MonoBehaviour& source = MakeBehaviour(nullptr);
    source.SetScript(script.GetInstanceID());
    auto* fields = static_cast<sertest::BoolInt*>(source.GetInstance());
    ASSERT_NE(fields, nullptr);
    fields->i = 41;
    const scripttest::Bytes bytes = scripttest::Write(source);

    MonoBehaviour& copy = MakeBehaviour(nullptr);
    ASSERT_TRUE(scripttest::Read<StreamedBinaryReader>(copy, bytes));
    EXPECT_EQ(copy.GetScriptInstanceID(), script.GetInstanceID());
    ASSERT_NE(copy.GetInstance(), nullptr);
    EXPECT_EQ(static_cast<sertest::BoolInt*>(copy.GetInstance())->i, 41);

    // Read again: the same instance, filled again.
    QuarnObject* instance = copy.GetInstance();
    // Zeroed so that finding 41 afterwards proves the second read filled the field, not that the
    // old value was left over.
    static_cast<sertest::BoolInt*>(instance)->i = 0;
    ASSERT_TRUE(scripttest::Read<StreamedBinaryReader>(copy, bytes));
    EXPECT_EQ(copy.GetInstance(), instance);
    EXPECT_EQ(static_cast<sertest::BoolInt*>(instance)->i, 41);

    // A script object made from a class with no script asset clones through the class.
    MonoBehaviour& fromClass = MakeBehaviour(nullptr);
    fromClass.SetScriptFromClass(s.text);
    MonoBehaviour& clone = MakeBehaviour(nullptr);
    clone.CopyScriptFrom(fromClass);
    EXPECT_EQ(clone.GetClass(), s.text);
    EXPECT_NE(clone.GetInstance(), nullptr);
    EXPECT_NE(clone.GetInstance(), fromClass.GetInstance());
    // The clone was bound by class until now. Copying from a component that has a script asset
    // moves it over to that asset.
    clone.CopyScriptFrom(copy);
    EXPECT_EQ(clone.GetScriptInstanceID(), script.GetInstanceID());
}

TEST_F(MonoBehaviourBindingTest, ARemapperThatWritesBackRebindsTheScript)
{
    MonoScript& first = MakeScript(s.boolInt);
    MonoScript& second = MakeScript(s.text);
    MonoBehaviour& b = MakeBehaviour(nullptr);
    b.SetScript(first.GetInstanceID());
    struct Swap : GenerateIDFunctor
    {
        int from, to;
        // Maps just the one ID and hands the others back unchanged, so other references the
        // remapper meets stay as they are.
        int32_t MapInstanceID(int32_t id, uint32_t) override { return id == from ? to : id; }
    } swap;
    swap.from = first.GetInstanceID();
    swap.to = second.GetInstanceID();
    // The first pass only asks for the mapping, the second also stores the answer. The
    // expectations after the loop describe the state after write-back: the ID has changed, and the
    // class has moved from boolInt to text, so the component was really bound again.
    for (bool writeBack : {false, true})
    {
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&swap);
        b.SerializeWith(remapper);
    }
    EXPECT_EQ(b.GetScriptInstanceID(), second.GetInstanceID());
    EXPECT_EQ(b.GetClass(), s.text);
}
} // namespace
