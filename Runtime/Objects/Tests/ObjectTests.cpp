/*
 * Checks the packed flag word of an object, the class registry with its derivation table, creation
 * by class ID, and the event list each object carries. Classes are registered first, then the
 * derivation table is built, and only after that can Produce and the derivation queries give their
 * answers; the registry tests that need no derivation register a single class instead. Each test
 * starts with an empty registry and must delete its registered objects, since the fixture counts
 * leftovers at teardown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"

namespace
{
class ObjectFlagWordTest : public FreshObjectRegistryTest
{
};

TEST_F(ObjectFlagWordTest, ConstructorKeepsOnlyTheLabel)
{
    // Labels wider than 12 bits keep their low 12 bits; everything else starts clear.
    alignas(16) unsigned char storage[sizeof(TestGameObject)];
    // Constructing in place bypasses Produce, which shows the state the constructor alone leaves:
    // no class ID, no instance ID, no table entry. 0x1000 is bit 12, the first one above the label
    // field, and has to be dropped.
    Object* object =
        new (storage) TestGameObject(MemLabelIdentifier(0x1000 | kMemBaseObject), kCreateObjectDefault);
    EXPECT_EQ(object->GetFlagWord(), uint32_t(kMemBaseObject));
    EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(object->GetInstanceID(), 0);
    EXPECT_EQ(object->GetCachedClassID(), ClassID(Object));
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    // The storage is on the stack and the object was never registered, so only the destructor is
    // run; DeleteObject would also try to free the memory.
    object->~Object();
}

TEST_F(ObjectFlagWordTest, FieldsLandInTheirBitsAndLeaveTheOthersAlone)
{
    RegisterTestHierarchy();
    Object* object = Object::Produce(4, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    // Layout of the word: label in bits 0-11, hide flags in 14-19, the persistent flag in bit 20
    // and the class ID from bit 21 up. Class 4 therefore adds 0x800000.
    const uint32_t classBits = uint32_t(4) << 21;
    EXPECT_EQ(object->GetFlagWord(), classBits | uint32_t(kMemBaseObject));

    struct Case
    {
        int hideFlags;
        int storedHideFlags;
    };
    // Hide flags have six bits, so 0x7F and -1 are both stored as 0x3F, and 0x40 as 0. The cases
    // run on one object in turn: the 0 after 0x3D proves that old bits are cleared, not merely
    // added to.
    for (const Case& c : {Case{0x7F, 0x3F}, Case{0x3D, 0x3D}, Case{0x40, 0}, Case{-1, 0x3F}, Case{0, 0}})
    {
        object->SetHideFlags(c.hideFlags);
        EXPECT_EQ(object->GetHideFlags(), c.storedHideFlags) << c.hideFlags;
        EXPECT_EQ(object->GetFlagWord(),
                  classBits | uint32_t(kMemBaseObject) | uint32_t(c.storedHideFlags) << 14)
            << c.hideFlags;
    }

    // With all hide flags set, a persistent flag that spilled into its neighbour, or wiped it when
    // cleared, would change the word.
    object->SetHideFlags(0x3F);
    object->SetIsPersistent(true);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->GetFlagWord(), classBits | 1u << 20 | 0x3Fu << 14 | uint32_t(kMemBaseObject));
    object->SetIsPersistent(false);
    EXPECT_EQ(object->GetFlagWord(), classBits | 0x3Fu << 14 | uint32_t(kMemBaseObject));
    EXPECT_EQ(object->GetFlagWord() & 0x3000u, 0u) << "bits 12-13 are reserved";
    DeleteObject(object);
}

class ClassRegistryTest : public FreshObjectRegistryTest
{
};

TEST_F(ClassRegistryTest, DerivedClassRegistersItsMissingBasesFirst)
{
    EXPECT_EQ(Object::GetClassRTTI(18), nullptr);
    // Registering class 1 alone pulls in its base 18, and that one pulls in the root 0, so callers
    // need not care about the order.
    RegisterClass_TestGameObject();

    ASSERT_NE(Object::GetClassRTTI(18), nullptr);
    ASSERT_NE(Object::GetClassRTTI(0), nullptr);
    EXPECT_EQ(Object::GetSuperClassID(1), 18);
    EXPECT_EQ(Object::GetSuperClassID(18), 0);
    EXPECT_EQ(Object::GetSuperClassID(0), 0);
    EXPECT_EQ(Object::GetClassRTTI(1)->base, Object::GetClassRTTI(18));
    EXPECT_EQ(Object::GetClassRTTI(0)->base, nullptr);
    // The root has no factory and counts as abstract, so Produce can't create one.
    EXPECT_EQ(Object::GetClassRTTI(0)->factory, nullptr);
    EXPECT_TRUE(Object::GetClassRTTI(0)->isAbstract);
    EXPECT_STREQ(Object::ClassIDToString(18), "EditorExtension");
    EXPECT_STREQ(Object::ClassIDToString(0), "Object");
    EXPECT_EQ(Object::GetClassRTTI(1)->size, int(sizeof(TestGameObject)));
}

TEST_F(ClassRegistryTest, FirstRegistrationOfAnIDWins)
{
    RegisterClass_TestGameObject();
    Object::RegisterClass(1, 0, "Impostor", 8, nullptr, true);
    EXPECT_STREQ(Object::ClassIDToString(1), "TestGameObject");
    // The later registration is dropped as a whole: its name can't be looked up, and the abstract
    // flag it passed has no effect.
    EXPECT_EQ(Object::StringToClassID("Impostor"), -1);
    EXPECT_FALSE(Object::GetClassRTTI(1)->isAbstract);
}

TEST_F(ClassRegistryTest, UnregisteredLookupsGiveTheirNeutralAnswers)
{
    RegisterTestHierarchy();
    EXPECT_EQ(Object::StringToClassID(""), -1);
    EXPECT_EQ(Object::StringToClassID("NeverRegistered"), -1);
    EXPECT_EQ(Object::StringToClassID("testtransform"), -1) << "names compare byte for byte";
    EXPECT_EQ(Object::StringToClassID(EngineString("TestTransform")), 4);
    EXPECT_STREQ(Object::ClassIDToString(999), "");
    EXPECT_EQ(Object::GetClassRTTI(999), nullptr);
    // 0 is also the ID of the root, so this answer alone does not tell an unknown class from a
    // direct child of the root. GetClassRTTI does, by returning null.
    EXPECT_EQ(Object::GetSuperClassID(999), 0);
}

TEST_F(ClassRegistryTest, DerivationTableAnswersForRegisteredPairsOnly)
{
    RegisterTestHierarchy();
    struct Case
    {
        ClassIDType derived, base;
        bool expected;
    };
    const Case cases[] = {
        {4, 2, true},    {2, 4, false},   {114, 8, true},  {114, 2, true}, {114, 18, true}, {114, 0, true},
        {8, 114, false}, {1, 2, false},   {1, 18, true},   {4, 8, false},  {3, 3, false},   {3, 0, false},
        {0, 3, false},   {400, 0, false}, {0, 400, false}, {-1, 0, false}, {0, -1, false},
    };
    // An ID without a registered class gives false on either side, whether it is a gap such as 3,
    // a larger number such as 400, or negative. Even 3 from 3 is false, while a registered class
    // always derives from itself, as the next loop shows.
    for (const Case& c : cases)
        EXPECT_EQ(Object::IsDerivedFromClassID(c.derived, c.base), c.expected)
            << c.derived << " from " << c.base;
    for (ClassIDType id : {0, 1, 2, 4, 8, 18, 114})
        EXPECT_TRUE(Object::IsDerivedFromClassID(id, id)) << id;
}

TEST_F(ClassRegistryTest, FindAllDerivedClassesIsAscendingAndCanSkipAbstract)
{
    RegisterTestHierarchy();
    dynamic_array<int> all(kMemTempAlloc);
    Object::FindAllDerivedClasses(2, all, false);
    // The class asked for is part of its own result. Skipping abstract classes removes 8 below but
    // keeps its child 114.
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), (std::vector<int>{2, 4, 8, 114}));

    dynamic_array<int> concrete(kMemTempAlloc);
    Object::FindAllDerivedClasses(2, concrete, true);
    EXPECT_EQ(std::vector<int>(concrete.begin(), concrete.end()), (std::vector<int>{2, 4, 114}));

    dynamic_array<int> everything(kMemTempAlloc);
    Object::FindAllDerivedClasses(0, everything, true);
    EXPECT_EQ(std::vector<int>(everything.begin(), everything.end()), (std::vector<int>{1, 2, 4, 18, 114}));
}

TEST_F(ClassRegistryTest, ProduceGivesRegisteredObjectsOfConcreteClassesOnly)
{
    RegisterTestHierarchy();
    // 8 and 0 are registered but abstract, 999 and 3 are not registered. All give null, with or
    // without a requested instance ID, and none may leave an entry in the table.
    for (ClassIDType id : {8, 0, 999, 3})
    {
        EXPECT_EQ(Object::Produce(id, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << id;
        EXPECT_EQ(Object::Produce(id, 500, kMemBaseObject, kCreateObjectDefault), nullptr) << id;
    }
    EXPECT_EQ(GetLoadedObjectCount(), 0u);

    Object* object = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    // Run-time IDs are negative and even, which keeps them apart from the positive IDs of files.
    EXPECT_LT(object->GetInstanceID(), 0);
    EXPECT_EQ(object->GetInstanceID() % 2, 0);
    EXPECT_EQ(object->GetCachedClassID(), 1);
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(object->GetHideFlags(), 0);
    EXPECT_STREQ(object->GetClassName(), "TestGameObject");
    EXPECT_TRUE(object->IsDerivedFrom<EditorExtension>());
    EXPECT_FALSE(object->IsDerivedFrom<TestComponent>());
    EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
    DeleteObject(object);
}

TEST_F(ClassRegistryTest, ProduceWithAnInstanceIDRegistersAsTheModeSays)
{
    RegisterTestHierarchy();
    Object* normal = Object::Produce(4, 1000, kMemBaseObject, kCreateObjectDefault);
    Object* loading = Object::Produce(4, 1002, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* locked;
    {
        // This mode is for a caller that already holds the table lock, so the lock is taken around
        // the call and released before the lookups.
        ObjectTableLock lock;
        locked = Object::Produce(4, 1004, kMemBaseObject, kCreateObjectDefaultNoLockCheck);
    }
    for (Object* object : {normal, loading, locked})
    {
        ASSERT_NE(object, nullptr);
        // The class ID is set in every mode, including the one that leaves the table entry to the
        // loader.
        EXPECT_EQ(object->GetCachedClassID(), 4);
    }
    EXPECT_EQ(Object::IDToPointer(1000), normal);
    EXPECT_EQ(Object::IDToPointer(1002), nullptr) << "left for the loader";
    EXPECT_EQ(Object::IDToPointer(1004), locked);

    // The loader integrates it later.
    Object::RegisterInstanceID(loading);
    EXPECT_EQ(Object::IDToPointer(1002), loading);
    for (Object* object : {normal, loading, locked})
        DeleteObject(object);
}

class ObjectEventTest : public FreshObjectRegistryTest
{
protected:
    // One recorded callback, with its arguments in the order the event passes them.
    struct Call
    {
        void* userData;
        Object* sender;
        int eventType;
    };
    static inline std::vector<Call> s_Calls;

    static void Record(void* userData, Object* sender, int eventType)
    {
        s_Calls.push_back({userData, sender, eventType});
    }
    // Removes its own node while the list is still being walked, the hardest case for InvokeEvent.
    static void RecordAndRemoveSelf(void* userData, Object* sender, int eventType)
    {
        Record(userData, sender, eventType);
        sender->RemoveEvent(&RecordAndRemoveSelf, userData);
    }

    void SetUp() override
    {
        FreshObjectRegistryTest::SetUp();
        RegisterTestHierarchy();
        s_Calls.clear();
        m_Object = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    }
    void TearDown() override
    {
        // Must come before the base teardown, which would count the object as leaked. The destroy
        // event sent here may still reach recorded callbacks; SetUp clears those calls for the
        // next test.
        DeleteObject(m_Object);
        FreshObjectRegistryTest::TearDown();
    }

    Object* m_Object = nullptr;
    int m_Data[4] = {};
};

TEST_F(ObjectEventTest, NodesAreMatchedByCallbackAndUserData)
{
    // Callback and user data together identify a node, so the same function can be added twice and
    // each entry removed separately.
    m_Object->AddEvent(&Record, &m_Data[0]);
    m_Object->AddEvent(&Record, &m_Data[1]);
    EXPECT_TRUE(m_Object->HasEvent(&Record, &m_Data[0]));
    EXPECT_FALSE(m_Object->HasEvent(&Record, &m_Data[2]));
    EXPECT_FALSE(m_Object->HasEvent(&RecordAndRemoveSelf, &m_Data[0]));

    m_Object->RemoveEvent(&RecordAndRemoveSelf, &m_Data[0]); // no match: nothing happens
    m_Object->RemoveEvent(&Record, &m_Data[2]);
    EXPECT_TRUE(m_Object->HasEvent(&Record, &m_Data[0]));
    m_Object->RemoveEvent(&Record, &m_Data[0]);
    EXPECT_FALSE(m_Object->HasEvent(&Record, &m_Data[0]));
    EXPECT_TRUE(m_Object->HasEvent(&Record, &m_Data[1]));
}

TEST_F(ObjectEventTest, InvokeRunsNewestFirstAndToleratesSelfRemoval)
{
    m_Object->AddEvent(&Record, &m_Data[0]);
    m_Object->AddEvent(&RecordAndRemoveSelf, &m_Data[1]);
    m_Object->AddEvent(&RecordAndRemoveSelf, &m_Data[2]);
    m_Object->AddEvent(&Record, &m_Data[3]);

    m_Object->InvokeEvent(kObjectEventBecameVisible);
    ASSERT_EQ(s_Calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // The newest node runs first: user data 0, 1, 2, 3 were added in that order and are called
        // as 3, 2, 1, 0.
        EXPECT_EQ(s_Calls[i].userData, &m_Data[3 - i]);
        EXPECT_EQ(s_Calls[i].sender, m_Object);
        EXPECT_EQ(s_Calls[i].eventType, 0);
    }

    s_Calls.clear();
    m_Object->InvokeEvent(kObjectEventBecameInvisible);
    // The two self-removing nodes sat next to each other in the middle. Both ran in the first
    // round and are gone in the second, and the nodes around them are still linked.
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].userData, &m_Data[3]);
    EXPECT_EQ(s_Calls[1].userData, &m_Data[0]);
}

TEST_F(ObjectEventTest, DeletionSendsTheDestroyEventAndReleasesTheNodes)
{
    // A second object is used because teardown deletes m_Object, which must not be deleted twice.
    Object* other = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    other->AddEvent(&Record, &m_Data[0]);
    other->AddEvent(&RecordAndRemoveSelf, &m_Data[1]);
    DeleteObject(other);
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].eventType, kObjectEventWillDestroy);
    EXPECT_EQ(s_Calls[1].eventType, kObjectEventWillDestroy);
    // Newest first holds here too: the self-removing node runs first, and the older one still gets
    // its destroy event afterwards.
    EXPECT_EQ(s_Calls[1].userData, &m_Data[0]);
}
} // namespace
