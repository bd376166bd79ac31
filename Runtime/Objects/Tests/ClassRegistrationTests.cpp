/*
 * Tests the list of per-class callbacks that engine start-up and clean-up walk, first with four
 * small test classes and then with the real generated list. The test callbacks write to s_Calls,
 * so the order of the register, initialise, post-initialise and clean-up passes can be compared as
 * text. The list is process-wide, which is why the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
std::vector<std::string> s_Calls;

void InitGameObject()
{
    s_Calls.push_back("init 1");
}
void CleanupGameObject()
{
    s_Calls.push_back("cleanup 1");
}
void InitBehaviour()
{
    s_Calls.push_back("init 8");
}
void PostInitBehaviour()
{
    s_Calls.push_back("post 8");
}
void CleanupBehaviour()
{
    s_Calls.push_back("cleanup 8");
}
void PostInitScript()
{
    s_Calls.push_back("post 114");
}

class ClassRegistrationTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override
    {
        FreshObjectRegistryTest::SetUp();
        s_Calls.clear();
        // Whatever an earlier user left in the list would run in these passes.
        CleanupAllClasses();
        // The clean-up just above may have run callbacks that write to s_Calls, so it is cleared a
        // second time.
        s_Calls.clear();
    }
    void TearDown() override
    {
        // Runs the clean-up callbacks of whatever the test entered and frees the list before the
        // base fixture takes down its registry.
        CleanupAllClasses();
        FreshObjectRegistryTest::TearDown();
    }

    /// Entered in an order of their own: the passes must not depend on it.
    static void EnterTestList()
    {
        // A null stands for a pass the class takes no part in. Between them the four entries cover
        // a class with every callback, two with some and one with none besides its registration.
        RegisterClassCallbacks(114, RegisterClass_TestScript, nullptr, PostInitScript, nullptr);
        RegisterClassCallbacks(8, RegisterClass_TestBehaviour, InitBehaviour, PostInitBehaviour,
                               CleanupBehaviour);
        RegisterClassCallbacks(1, RegisterClass_TestGameObject, InitGameObject, nullptr, CleanupGameObject);
        RegisterClassCallbacks(4, RegisterClass_TestTransform, nullptr, nullptr, nullptr);
    }
};

TEST_F(ClassRegistrationTest, PassesWalkTheEntriesByAscendingClassID)
{
    EnterTestList();
    EXPECT_EQ(GetRegisteredClassCallbackCount(), 4);
    RegisterAllClasses();
    InitializeAllClasses();
    PostInitializeAllClasses();
    CleanupAllClasses();
    // Entered as 114, 8, 1, 4 but called by ID within each pass. Class 4 has no callbacks to show,
    // and 114 appears only in the post pass. Clean-up also ascends; it does not reverse the
    // initialisation order.
    EXPECT_EQ(s_Calls,
              (std::vector<std::string>{"init 1", "init 8", "post 8", "post 114", "cleanup 1", "cleanup 8"}));
    EXPECT_EQ(GetRegisteredClassCallbackCount(), 0) << "clean-up frees the list";

    // Bases came first although GameObject's entry has the lowest ID, and the derivation
    // table was built from the result.
    EXPECT_EQ(Object::GetSuperClassID(1), 18);
    // Neither 18 nor 2 has an entry of its own in the test list, yet both can be found as bases.
    EXPECT_EQ(Object::GetSuperClassID(18), 0);
    EXPECT_TRUE(Object::IsDerivedFromClassID(114, 2));
    EXPECT_TRUE(Object::IsDerivedFromClassID(4, 0));
}

TEST_F(ClassRegistrationTest, RepeatedListLogsEachDuplicateOnceAndTheLastEntryWins)
{
    EnterTestList();
    LogRecorder log;
    EnterTestList();
    RegisterClassCallbacks(1, RegisterClass_TestGameObject, nullptr, nullptr, nullptr);
    // Four messages come from the repeated list and one from the extra entry for class 1, so five
    // messages hold only four different texts.
    ASSERT_EQ(log.Get().size(), 5u);
    for (const char* expected : {"ClassID: 114 is already registered. ClassID's have to be unique",
                                 "ClassID: 8 is already registered. ClassID's have to be unique",
                                 "ClassID: 1 is already registered. ClassID's have to be unique",
                                 "ClassID: 4 is already registered. ClassID's have to be unique"})
        EXPECT_NE(std::find(log.Get().begin(), log.Get().end(), expected), log.Get().end()) << expected;
    EXPECT_EQ(GetRegisteredClassCallbackCount(), 4);

    RegisterAllClasses();
    InitializeAllClasses();
    EXPECT_EQ(s_Calls, std::vector<std::string>{"init 8"}) << "GameObject's init was replaced by null";
}

TEST_F(ClassRegistrationTest, CleanupWithNothingRegisteredDoesNothing)
{
    CleanupAllClasses();
    InitializeAllClasses();
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(GetRegisteredClassCallbackCount(), 0);
}

// Walks every class the real list registers, as engine start-up would.
TEST_F(ClassRegistrationTest, EveryListedClassIsSoundlyRegistered)
{
    RunClassRegistrationList();
    const int entries = GetRegisteredClassCallbackCount();
    EXPECT_GT(entries, 0);
    RegisterAllClasses();

    dynamic_array<int> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Object), classes, false);
    // A base registered without its own entry would raise the number of classes; an entry whose
    // class never reached the table would lower it.
    EXPECT_EQ(int(classes.size()), entries + 1) << "every entry plus Object";

    std::set<std::string> names;
    for (int classID : classes)
    {
        SCOPED_TRACE(classID);
        const Object::RTTI* rtti = Object::GetClassRTTI(classID);
        ASSERT_NE(rtti, nullptr);
        EXPECT_EQ(rtti->classID, classID);
        EXPECT_LT(classID, kClassIDTableSize);
        EXPECT_TRUE(names.insert(rtti->className).second) << "names are unique";
        // Looking up a class by its name can only give back the same ID if no two classes share
        // that name.
        EXPECT_EQ(Object::StringToClassID(rtti->className), classID);
        EXPECT_TRUE(Object::IsDerivedFromClassID(classID, classID));
        if (classID == ClassID(Object))
        {
            EXPECT_EQ(rtti->base, nullptr);
            continue;
        }
        ASSERT_NE(rtti->base, nullptr) << rtti->className << " has an unregistered base";
        // Compares addresses: the base must be the very record the registry holds, not another one
        // with the same ID.
        EXPECT_EQ(Object::GetClassRTTI(rtti->base->classID), rtti->base);
        EXPECT_TRUE(Object::IsDerivedFromClassID(classID, rtti->base->classID));
        // Together with the check above this rules out two classes that each count as derived from
        // the other.
        EXPECT_FALSE(Object::IsDerivedFromClassID(rtti->base->classID, classID));

        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        // Producing an abstract class must give null, so the instance checks below apply to
        // concrete classes only.
        if (rtti->isAbstract)
        {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr) << rtti->className;
        // One ID comes from the class and the other is stored in the object; both must match the
        // ID it was produced with.
        EXPECT_EQ(object->GetClassID(), classID) << "the class answers its own ID";
        EXPECT_EQ(object->GetCachedClassID(), classID);
        DeleteObject(object);
    }

    // A second run of the list is refused entry by entry and changes nothing.
    LogRecorder log;
    RunClassRegistrationList();
    EXPECT_EQ(int(log.Get().size()), entries);
    EXPECT_EQ(GetRegisteredClassCallbackCount(), entries);
}
} // namespace
