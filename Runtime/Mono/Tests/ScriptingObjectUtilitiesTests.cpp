/*
 * Checks the native side of object operations offered to scripts: component searches, result
 * lists, event handler collection, messages, destruction, searches by type and creation of
 * scriptable objects. The tests build small hierarchies with test scripts, call the functions and
 * compare managed instance pointers or the calls the scripts recorded. TakeScriptCalls reads that
 * record and empties it, so a comparison covers what happened since the one before. A second
 * fixture adds a MonoManager, two class registrations and the test scripts' image for the tests
 * that need engine components or registered scripts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/CoroutineTestScripts.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"

namespace
{
typedef std::vector<std::string> Calls;

bool Logged(const ScriptingLogCapture& log, const std::string& text)
{
    // Compares whole messages, so a text that is merely part of an entry does not count.
    for (const CapturedLogEntry& entry : log.Get())
        if (entry.message == text)
            return true;
    return false;
}

std::vector<ScriptingObjectPtr> Elements(ScriptingObjectPtr array)
{
    std::vector<ScriptingObjectPtr> out;
    // The searches return their array as a plain object pointer, and the cast is valid for arrays
    // only. The loop walks the full array length, so unused null slots are included, unlike in
    // Entries below, which stops at the list's size.
    auto* a = reinterpret_cast<ScriptingArrayPtr>(array);
    for (int32_t i = 0; i < GetScriptingArrayLength(a); ++i)
        out.push_back(GetScriptingArrayObjectElement(a, i));
    return out;
}

class ScriptObjectUtilitiesTest : public CoroutineTest
{
protected:
    // The active argument sets the child's own flag. A child created active is still inactive in
    // the hierarchy while a parent is off.
    GameObject& Child(const char* name, GameObject& parent, bool active = true)
    {
        GameObject& child = MakeGameObject(name, active);
        child.GetTransform().SetParent(&parent.GetTransform());
        return child;
    }
    ScriptingObjectPtr TypeOf(QuarnClass* klass) { return GetScriptingSystemTypeOfClass(klass); }
    // No result list is set, so the matches come back in a new array. With recursive set,
    // direction 0 searches down through the children and 1 goes up through the parents.
    std::vector<ScriptingObjectPtr> Search(GameObject& from, QuarnClass* klass, bool recursive, int direction,
                                           bool includeInactive)
    {
        ComponentSearchOptions options;
        options.gameObject = &from;
        options.type = TypeOf(klass);
        options.recursive = recursive;
        options.direction = direction;
        options.includeInactive = includeInactive;
        return Elements(ScriptingGetComponents(options));
    }
};

TEST_F(ScriptObjectUtilitiesTest, ResultListIsFilledInPlaceOrGivenANewArray)
{
    GameObject& g = MakeGameObject("g");
    std::vector<ScriptingObjectPtr> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back(AddScript(g, k.runner).GetInstance());

    // Three matches meet a list of 8 slots and one of 2. The first keeps its array, while the
    // second is too small and gets a new one.
    for (int slots : {8, 2})
    {
        SCOPED_TRACE(slots);
        auto* list = static_cast<TestComponentList*>(quarn_object_new(k.componentList));
        list->items = NewScriptingArray(c.component, sizeof(void*), slots);
        for (int i = 0; i < slots; ++i)
            SetScriptingArrayElement(list->items, i, instances[0]); // stale contents
        list->size = slots;
        list->version = 41;
        ScriptingArrayPtr before = list->items;

        ComponentSearchOptions options;
        options.gameObject = &g;
        options.type = TypeOf(k.runner);
        options.resultList = list;
        // Null, because the matches go into the list. Filling it raises the version by one in
        // total, from 41 to 42, and not by one per element.
        EXPECT_EQ(ScriptingGetComponents(options), nullptr);
        EXPECT_EQ(list->size, 3);
        EXPECT_EQ(list->version, 42);
        EXPECT_EQ(list->items == before, slots >= 3);
        std::vector<ScriptingObjectPtr> expected = instances;
        // For 8 slots this expects three instances and five nulls, so stale entries past the new
        // size must be cleared and can't keep objects alive. For 2 slots it expects an array of
        // exactly three.
        expected.resize(size_t(std::max(slots, 3)), nullptr);
        EXPECT_EQ(Elements(list->items), expected);
    }
}

TEST_F(ScriptObjectUtilitiesTest, SearchDirectionsAndInactiveRules)
{
    // root (active) > middle (own flag off) > leaf (own flag on)
    GameObject& root = MakeGameObject("root");
    GameObject& middle = Child("middle", root, false);
    GameObject& leaf = Child("leaf", middle);
    ScriptingObjectPtr r = AddScript(root, k.runner).GetInstance();
    ScriptingObjectPtr r2 = AddScript(root, k.runner).GetInstance();
    ScriptingObjectPtr m = AddScript(middle, k.runner).GetInstance();
    ScriptingObjectPtr l = AddScript(leaf, k.runner).GetInstance();

    typedef std::vector<ScriptingObjectPtr> Found;
    // Middle is off, and the downward search then drops its whole subtree, including leaf, whose
    // own flag is on.
    EXPECT_EQ(Search(root, k.runner, true, 0, false), (Found{r, r2}));
    EXPECT_EQ(Search(root, k.runner, true, 0, true), (Found{r, r2, m, l}));
    // Leaf is found here although its parent is off. Below the start, the search tests an object's
    // own flag and not its state in the hierarchy.
    EXPECT_EQ(Search(middle, k.runner, true, 0, false), (Found{m, l}))
        << "the start is searched, active or not";
    EXPECT_EQ(Search(middle, k.runner, false, 0, false), (Found{m}));
    // Going up, the state in the hierarchy counts instead: leaf is left out although its own flag
    // is on, because middle makes it inactive. The start has no exemption in this direction.
    EXPECT_EQ(Search(leaf, k.runner, true, 1, false), (Found{r, r2}))
        << "inactive levels are skipped going up";
    // Nearest level first, and within root the two scripts keep their component order.
    EXPECT_EQ(Search(leaf, k.runner, true, 1, true), (Found{l, m, r, r2}));

    ComponentSearchOptions first;
    first.gameObject = &root;
    first.type = TypeOf(k.runner);
    first.firstOnly = true;
    // With firstOnly the result is the component itself and not an array holding it. The fast path
    // has to agree with this general search.
    EXPECT_EQ(ScriptingGetComponents(first), r);
    EXPECT_EQ(ScriptingGetComponentFastPath(root, TypeOf(k.runner)), r);
}

TEST_F(ScriptObjectUtilitiesTest, InterfaceAndNameSearches)
{
    GameObject& g = MakeGameObject("g");
    AddScript(g, k.runner);
    ScriptingObjectPtr pingable = AddScript(g, k.pingable).GetInstance();
    // The runner on the same object does not implement the interface, so it must be missing from
    // the result.
    EXPECT_EQ(Search(g, k.pingableInterface, false, 0, false), std::vector<ScriptingObjectPtr>{pingable});

    EXPECT_EQ(ScriptingGetComponentByName(g, "Tests.Pingable"), pingable);
    // The runner was added before the other script, so it is the first match for the shared engine
    // base class.
    EXPECT_EQ(ScriptingGetComponentByName(g, "MonoBehaviour"), Search(g, k.runner, false, 0, false)[0])
        << "an engine component class name finds that class";
    // An unknown or empty name gives null without raising, whereas the null type below raises a
    // managed exception.
    EXPECT_EQ(ScriptingGetComponentByName(g, "Tests.Nothing"), nullptr);
    EXPECT_EQ(ScriptingGetComponentByName(g, ""), nullptr);

    try
    {
        ComponentSearchOptions none;
        none.gameObject = &g;
        ScriptingGetComponents(none);
        ADD_FAILURE() << "a null type raises";
    }
    catch (const QuarnExceptionWrapper& e)
    {
        EXPECT_EQ(ScriptingStringToUTF8(quarn_exception_message(e.GetException())), "Type cannot be null.");
    }
}

TEST_F(ScriptObjectUtilitiesTest, ManyMatchesKeepComponentOrder)
{
    GameObject& g = MakeGameObject("g");
    std::vector<ScriptingObjectPtr> instances;
    // Instances are noted in the order they are added, and the search has to return that same
    // order. Comparing the whole vector catches a swapped, doubled or lost element.
    for (int i = 0; i < 20; ++i)
        instances.push_back(AddScript(g, k.runner).GetInstance());
    EXPECT_EQ(Search(g, k.runner, false, 0, false), instances);
}

/// A list holding one stale entry and room for one more: appends go after it and grow it.
TestComponentList* ListWithOneEntry(QuarnClass* listClass, QuarnClass* elementClass, ScriptingObjectPtr entry)
{
    auto* list = static_cast<TestComponentList*>(quarn_object_new(listClass));
    list->items = NewScriptingArray(elementClass, sizeof(void*), 2);
    SetScriptingArrayElement(list->items, 0, entry);
    list->size = 1;
    return list;
}

std::vector<ScriptingObjectPtr> Entries(TestComponentList* list)
{
    // Reads up to the list's size, since slots beyond it are spare room and not entries.
    std::vector<ScriptingObjectPtr> out;
    for (int32_t i = 0; i < list->size; ++i)
        out.push_back(GetScriptingArrayObjectElement(list->items, i));
    return out;
}

TEST_F(ScriptObjectUtilitiesTest, EventHandlersAreAppendedInComponentOrder)
{
    GameObject& root = MakeGameObject("root");
    GameObject& middle = Child("middle", root);
    GameObject& g = Child("g", middle);
    ScriptingObjectPtr stale = AddScript(root, k.runner).GetInstance();
    ScriptingObjectPtr first = AddScript(g, k.pingable).GetInstance();
    AddScript(g, k.runner);
    // Added as disabled. It implements the interface, so its enabled state is the one reason for
    // it to be skipped.
    AddScript(g, k.pingable, false);
    ScriptingObjectPtr second = AddScript(g, k.pingable).GetInstance();
    ScriptingObjectPtr third = AddScript(g, k.pingable).GetInstance();

    // The list has two slots, one of them taken. Three appended handlers make four entries, so the
    // array has to grow while the old entry stays in front.
    TestComponentList* handlers = ListWithOneEntry(k.componentList, c.component, stale);
    ScriptingCollectEventHandlers(g, k.pingableInterface, handlers);
    EXPECT_EQ(Entries(handlers), (std::vector<ScriptingObjectPtr>{stale, first, second, third}))
        << "implementers only, the disabled one skipped, in component order";
    // The helper leaves the version as the new list has it, and three appends bring it to 3.
    // Appending counts one step per handler, while the type search above counts one for the whole
    // fill.
    EXPECT_EQ(handlers->version, 3);

    // Switches off the parent and leaves g's own flag on, so the collection must look at the state
    // in the hierarchy. The list then keeps its old entry, as this function appends and does not
    // clear.
    middle.SetActive(false);
    TestComponentList* none = ListWithOneEntry(k.componentList, c.component, stale);
    ScriptingCollectEventHandlers(g, k.pingableInterface, none);
    EXPECT_EQ(Entries(none), std::vector<ScriptingObjectPtr>{stale}) << "an object inactive in the hierarchy has none";
}

TEST_F(ScriptObjectUtilitiesTest, ComponentsImplementingReplaceTheListAsTheTypeSearchFillsIt)
{
    // The object is inactive and one implementer is disabled, yet both matches are expected,
    // because the last argument of ScriptingGetComponentsImplementing is left at its default.
    GameObject& g = MakeGameObject("g", false);
    AddScript(g, k.runner);
    ScriptingObjectPtr disabled = AddScript(g, k.pingable, false).GetInstance();
    ScriptingObjectPtr enabled = AddScript(g, k.pingable).GetInstance();
    ScriptingObjectPtr stale = AddScript(MakeGameObject("other"), k.runner).GetInstance();

    // Three stale entries in a list of room four: the two matches replace them, the third goes.
    auto* list = static_cast<TestComponentList*>(quarn_object_new(k.componentList));
    list->items = NewScriptingArray(c.component, sizeof(void*), 4);
    for (int32_t i = 0; i < 3; ++i)
        SetScriptingArrayElement(list->items, i, stale);
    list->size = 3;
    ScriptingGetComponentsImplementing(g, k.pingableInterface, list);
    EXPECT_EQ(Entries(list), (std::vector<ScriptingObjectPtr>{disabled, enabled}))
        << "disabled components and inactive objects count, in component order";
    // The cross-check passes includeInactive as true, which is what makes the general search give
    // the same answer as the default call above.
    EXPECT_EQ(Entries(list), Search(g, k.pingableInterface, false, 0, true));
    EXPECT_EQ(GetScriptingArrayObjectElement(list->items, 2), nullptr) << "the old tail is cleared";
    EXPECT_GT(list->version, 0);

    g.SetActive(true);
    // The last argument restricts the result to enabled scripts on an active object. The list is
    // replaced again, so with no match it ends up empty and does not keep the earlier result.
    ScriptingGetComponentsImplementing(g, k.pingableInterface, list, true);
    EXPECT_EQ(Entries(list), std::vector<ScriptingObjectPtr>{enabled}) << "only active and enabled behaviours";
    g.SetActive(false);
    ScriptingGetComponentsImplementing(g, k.pingableInterface, list, true);
    EXPECT_TRUE(Entries(list).empty()) << "none on an inactive object";
}

TEST_F(ScriptObjectUtilitiesTest, ComponentsImplementingFollowAddedAndRemovedComponents)
{
    GameObject& g = MakeGameObject("g");
    ScriptingObjectPtr first = AddScript(g, k.pingable).GetInstance();
    auto* list = static_cast<TestComponentList*>(quarn_object_new(k.componentList));
    // Asked the same way the event dispatch asks: one cache answers both.
    TestComponentList* handlers = ListWithOneEntry(k.componentList, c.component, first);
    // Asked before any component changes, so that an answer is already cached. The checks below
    // then fail if adding or destroying a component leaves the cached answer in use.
    ScriptingCollectEventHandlers(g, k.pingableInterface, handlers);
    ScriptingGetComponentsImplementing(g, k.pingableInterface, list, true);
    ASSERT_EQ(Entries(list), std::vector<ScriptingObjectPtr>{first});

    AddScript(g, k.runner);
    ScriptingObjectPtr second = AddScript(g, k.pingable).GetInstance();
    ScriptingGetComponentsImplementing(g, k.pingableInterface, list, true);
    EXPECT_EQ(Entries(list), (std::vector<ScriptingObjectPtr>{first, second})) << "an added component is found";

    // The managed pointer is first resolved to its native component, which is what gets destroyed.
    // Afterwards the first pointer serves only as a value that must be absent from the list.
    DestroyObjectImmediate(ResolveScriptingWrapper<Component>(first));
    ScriptingGetComponentsImplementing(g, k.pingableInterface, list, true);
    EXPECT_EQ(Entries(list), std::vector<ScriptingObjectPtr>{second}) << "a removed component is not";
}

TEST_F(ScriptObjectUtilitiesTest, SendMessageRules)
{
    GameObject& idle = MakeGameObject("idle", false);
    AddScript(idle, k.runner);
    // The result tells whether a script received the message. The script has the method, so false
    // here comes from the object being inactive.
    EXPECT_FALSE(Scripting::SendMessage(idle, "Ping", nullptr));
    EXPECT_TRUE(TakeScriptCalls().empty());

    GameObject& g = MakeGameObject("g");
    AddScript(g, k.runner, false);
    EXPECT_TRUE(Scripting::SendMessage(g, std::string("Ping"), nullptr));
    EXPECT_EQ(TakeScriptCalls(), Calls{"g:Ping"}) << "a disabled script is called too";
    EXPECT_FALSE(Scripting::SendMessage(g, "Missing", nullptr));

    // The first receiver destroys the object: the second is never reached.
    GameObject& doomed = MakeGameObject("doomed");
    AddScript(doomed, k.runner);
    AddScript(doomed, k.runner);
    // The call that destroyed the object still counts as received. The remaining receivers must be
    // dropped, because the second script is gone together with its object.
    EXPECT_TRUE(Scripting::SendMessage(doomed, "Die", nullptr));
    EXPECT_EQ(TakeScriptCalls(), Calls{"doomed:Die"});

    // Two classes with a method of one name each reach their own, asked in turn; case counts.
    GameObject& both = MakeGameObject("both");
    MonoBehaviour& runner = AddScript(both, k.runner);
    MonoBehaviour& pingable = AddScript(both, k.pingable);
    // The second round asks again after the other class has looked up the same name. A lookup
    // remembered by name alone would then hand one class the other's method. The lower-case "ping"
    // exists on the runner but not on the other class.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(runner.FindMethod("Ping"), FindScriptingMethodInHierarchy(k.runner, "Ping", -1, 0));
        EXPECT_EQ(pingable.FindMethod("Ping"), FindScriptingMethodInHierarchy(k.pingable, "Ping", -1, 0));
        EXPECT_NE(runner.FindMethod("Ping"), pingable.FindMethod("Ping"));
        EXPECT_EQ(runner.FindMethod("ping"), FindScriptingMethodInHierarchy(k.runner, "ping", -1, 0));
        EXPECT_FALSE(pingable.FindMethod("ping"));
    }
}

TEST_F(ScriptObjectUtilitiesTest, BroadcastAndUpwards)
{
    GameObject& root = MakeGameObject("root");
    GameObject& a = Child("a", root);
    GameObject& b = Child("b", a);
    GameObject& off = Child("off", root, false);
    for (GameObject* g : {&root, &a, &b, &off})
        AddScript(*g, k.runner);
    // The start object gets the message too, ahead of its children. The inactive child has a
    // script as well but records no call.
    EXPECT_TRUE(Scripting::BroadcastMessage(root, "Ping", nullptr));
    EXPECT_EQ(TakeScriptCalls(), (Calls{"root:Ping", "a:Ping", "b:Ping"}));
    // Runs from the start object towards the root, the reverse of the broadcast along this chain.
    EXPECT_TRUE(Scripting::SendMessageUpwards(b, "Ping", nullptr));
    EXPECT_EQ(TakeScriptCalls(), (Calls{"b:Ping", "a:Ping", "root:Ping"}));
    EXPECT_FALSE(Scripting::BroadcastMessage(off, "Ping", nullptr));
}

TEST_F(ScriptObjectUtilitiesTest, BroadcastVisitsDepthFirstAndSkipsWhatReceiversDestroyed)
{
    GameObject& root = MakeGameObject("root");
    GameObject& a = Child("a", root);
    GameObject& a1 = Child("a1", a);
    GameObject& c = Child("c", root);
    for (GameObject* g : {&a, &a1, &c})
        AddScript(*g, k.runner);
    // The root has no script here, so the true result comes from its descendants alone.
    EXPECT_TRUE(Scripting::BroadcastMessage(root, "Ping", nullptr));
    EXPECT_EQ(TakeScriptCalls(), (Calls{"a:Ping", "a1:Ping", "c:Ping"})) << "a child's subtree before its sibling";

    // a destroys itself with a1 under it; the broadcast goes on to c.
    const int a1ID = a1.GetInstanceID();
    EXPECT_TRUE(Scripting::BroadcastMessage(root, "Die", nullptr));
    EXPECT_EQ(TakeScriptCalls(), (Calls{"a:Die", "c:Die"}));
    // Checked through the ID noted before the broadcast, because the reference to a1 no longer
    // refers to a live object.
    EXPECT_EQ(Object::IDToPointer(a1ID), nullptr);
    EXPECT_EQ(root.GetTransform().GetChildrenCount(), 0);
}

TEST_F(ScriptObjectUtilitiesTest, DestroyWithoutDelayDisablesOneLevelDown)
{
    GameObject& root = MakeGameObject("root");
    GameObject& child = Child("child", root);
    GameObject& grandchild = Child("grandchild", child);
    MonoBehaviour& r = AddScript(root, k.runner);
    MonoBehaviour& c1 = AddScript(child, k.runner);
    MonoBehaviour& g1 = AddScript(grandchild, k.runner);
    // The scripts are read after this call, so the objects still exist at that point, with those
    // on the root and its direct child already disabled. The grandchild shows that the disabling
    // does not go deeper.
    Scripting::DestroyObjectFromScripting(root.GetInstanceID(), 0.0f);
    EXPECT_FALSE(r.GetEnabled());
    EXPECT_FALSE(c1.GetEnabled());
    EXPECT_TRUE(g1.GetEnabled());
    Scripting::DestroyObjectFromScripting(0, 0.0f); // nothing
}

TEST_F(ScriptObjectUtilitiesTest, EngineClassOfManagedClasses)
{
    // Script classes map to 114 even when they carry an engine class's name. The collider gives
    // 56, the same ID from which EngineClassSearches below produces one, and a class with no
    // engine base gives -1.
    EXPECT_EQ(ScriptingClassToEngineClassID(k.runner), 114);
    EXPECT_EQ(ScriptingClassToEngineClassID(k.transformNamed), 114) << "script-ness decides, not the name";
    EXPECT_EQ(ScriptingClassToEngineClassID(c.collider), 56);
    EXPECT_EQ(ScriptingClassToEngineClassID(k.routine), -1);
}

TEST_F(ScriptObjectUtilitiesTest, FindAllObjectsOfTypeByMode)
{
    MonoBehaviour& on = AddScript(MakeGameObject("on"), k.runner);
    MonoBehaviour& off = AddScript(MakeGameObject("off", false), k.runner);
    auto found = [this](int mode)
    {
        std::vector<ScriptingObjectPtr> all = Elements(FindAllObjectsOfType(TypeOf(k.runner), mode));
        // Sorted by address, as is the expected pair below, so the test does not depend on the
        // order in which objects are found.
        std::sort(all.begin(), all.end());
        return all;
    };
    std::vector<ScriptingObjectPtr> both{on.GetInstance(), off.GetInstance()};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(found(1), std::vector<ScriptingObjectPtr>{on.GetInstance()}) << "inactive objects are left out";
    EXPECT_EQ(found(0), both);

    ScriptingLogCapture log;
    // A null type is logged and answered with null here, while the component search raises an
    // exception for it.
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 0), nullptr);
    EXPECT_TRUE(Logged(log, "FindAllObjectsOfType: Invalid Type"));
    EXPECT_EQ(FindAllObjectsOfType(TypeOf(k.routine), 0), nullptr);
    EXPECT_TRUE(Logged(
        log, "FindAllObjectsOfType: The type has to be derived from OrvexEngine.Object. Type is Routine."));
}

TEST_F(ScriptObjectUtilitiesTest, ScriptableObjectWithoutScriptAndTrackedReferences)
{
    ScriptingLogCapture log;
    EXPECT_EQ(CreateScriptableObjectByName("Nothing"), nullptr);
    EXPECT_TRUE(
        Logged(log, "Instance of Nothing couldn't be created because there is no script with that name."));

    // The function receives just the record's address and leaves its handle in this first field. A
    // record tracked this way therefore needs the handle at its start, set to 0 until a companion
    // exists.
    struct Record
    {
        ScriptingGCHandle handle = 0;
    } record;
    ScriptingObjectPtr companion = GetOrCreateTrackedReference(&record, k.routine);
    ASSERT_NE(companion, nullptr);
    // The companion holds a pointer back to its record at byte 16 of the managed object, so this
    // check depends on the field layout of that class.
    EXPECT_EQ(*reinterpret_cast<Record**>(reinterpret_cast<char*>(companion) + 16), &record);
    // A second request returns the same companion and does not create another one for the record.
    EXPECT_EQ(GetOrCreateTrackedReference(&record, k.routine), companion);
    EXPECT_EQ(GetOrCreateTrackedReference(nullptr, k.routine), nullptr);
    FreeScriptingGCHandle(record.handle);
}
/// With the scripting manager's class tables and script registry.
class ScriptObjectUtilitiesManagerTest : public ScriptObjectUtilitiesTest
{
protected:
    void SetUp() override
    {
        ScriptObjectUtilitiesTest::SetUp();
        // Scripts find their classes through the assembly list: the test scripts join it.
        m_SavedImages = GetScriptingAssemblyImages();
        std::vector<ScriptingImagePtr> images = m_SavedImages;
        images.push_back(c.scripts);
        SetScriptingAssemblyImages(images);
        RegisterClass_MonoManager();
        RegisterClass_MonoScript();
        // Built after both classes are registered, so that the table covers them, and before the
        // manager is produced from its class ID. The manager then rebuilds its class tables from
        // the assembly list extended above.
        Object::BuildDerivationTable();
        m_Manager = static_cast<MonoManager*>(
            Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->RebuildClassIDToScriptingClass();
    }
    // Undoes SetUp in reverse: objects first, then the manager, then the assembly list, and the
    // base fixture last. The images stay listed until the objects that use their classes are gone.
    void TearDown() override
    {
        DestroyAll();
        for (Object* object : m_Extra)
            DeleteObject(object);
        DeleteObject(m_Manager);
        SetScriptingAssemblyImages(m_SavedImages);
        ScriptObjectUtilitiesTest::TearDown();
    }
    // Takes over an object that belongs to no game object and deletes it in TearDown, so a test
    // must not delete it as well. Returning the argument lets a call be wrapped in place.
    Object* Keep(Object* object)
    {
        m_Extra.push_back(object);
        return object;
    }
    MonoManager* m_Manager = nullptr;
    std::vector<Object*> m_Extra;
    std::vector<ScriptingImagePtr> m_SavedImages;
};

TEST_F(ScriptObjectUtilitiesManagerTest, EngineClassSearches)
{
    GameObject& g = MakeGameObject("g");
    AddScript(g, k.runner);
    auto* collider = static_cast<Component*>(Object::Produce(56, 0, kMemBaseObject, kCreateObjectDefault));
    g.AddComponentWithoutAwake(collider);
    // The wrapper is made here so that its pointer is known. The three searches below must return
    // this same wrapper and not the runner that sits on the same object.
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(collider);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingGetComponentFastPath(g, TypeOf(c.collider)), wrapper);
    EXPECT_EQ(Search(g, c.collider, false, 0, false), std::vector<ScriptingObjectPtr>{wrapper});
    EXPECT_EQ(ScriptingGetComponentByName(g, "Collider"), wrapper);
}

TEST_F(ScriptObjectUtilitiesManagerTest, ScriptableObjectsByNameAndByType)
{
    // Registering both classes makes them known by name. The runner is then found but refused for
    // its base class, which logs a different message from the unknown name tested earlier.
    Keep(CreateMonoScriptForClass(k.runner));
    Keep(CreateMonoScriptForClass(c.scriptable));
    ScriptingLogCapture log;
    EXPECT_EQ(CreateScriptableObjectByName("CoroutineRunner"), nullptr);
    EXPECT_TRUE(
        Logged(log, "Instance of CoroutineRunner couldn't be created. The the script class needs to derive "
                    "from ScriptableObject."));

    ScriptingObjectPtr byName = CreateScriptableObjectByName("Scriptable");
    ASSERT_NE(byName, nullptr);
    // The native object behind the wrapper has no other owner in this test, so it is handed to the
    // fixture for deletion.
    Keep(GetCachedPtrFromScriptingObject(byName));
    EXPECT_EQ(GetScriptingObjectClass(byName), c.scriptable);
    ScriptingObjectPtr byType = CreateScriptableObjectFromType(TypeOf(c.scriptable), true);
    ASSERT_NE(byType, nullptr);
    Keep(GetCachedPtrFromScriptingObject(byType));
    // Awake comes before OnEnable for both objects. Nothing stands before the colon, where the
    // calls of scripts on game objects carry the object's name.
    EXPECT_EQ(TakeScriptCalls(), (Calls{":Awake", ":OnEnable", ":Awake", ":OnEnable"})) << "reset and awoken";
    EXPECT_EQ(CreateScriptableObjectFromType(nullptr, true), nullptr);

    // Made with the managed new: the existing object gets its native side, with a warning.
    ScriptingObjectPtr made = NewScriptingObject(c.scriptable);
    // The wrapper exists without a native side at this point. The call creates that side and binds
    // it to this wrapper, and the checks below follow the link in both directions.
    CreateNativeScriptableObjectForWrapper(made);
    EXPECT_TRUE(Logged(log, "Tests.Scriptable must be instantiated using the ScriptableObject.CreateInstance "
                            "method instead of new Scriptable."));
    Object* native = GetCachedPtrFromScriptingObject(made);
    ASSERT_NE(native, nullptr);
    Keep(native);
    EXPECT_EQ(static_cast<MonoBehaviour*>(native)->GetInstance(), made);
    EXPECT_EQ(TakeScriptCalls(), (Calls{":Awake", ":OnEnable"}));
    // Repeating the call must keep the first native object, since a second one would replace it in
    // the wrapper.
    CreateNativeScriptableObjectForWrapper(made);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(made), native) << "a bound wrapper is left alone";
}
} // namespace
