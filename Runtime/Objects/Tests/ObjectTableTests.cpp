/*
 * Checks the table that maps instance IDs to live objects: how run-time IDs are handed out, how
 * lookups and typed references find or load an object, and what deletion leaves behind. A fake
 * persistent manager is plugged in through function hooks and logs each requested read and each
 * forgotten ID in static vectors, which shows whether a call reached the file side. A dereference
 * tries the table first and turns to the file only for an ID that is not loaded. Tests must delete
 * what they create, because the fixture counts the remaining objects at teardown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"

namespace
{
// The run-time counter is process-wide and only decreases, so its start is checked in a
// freshly started copy of the test program.
[[noreturn]] void CheckRuntimeIDsFromAFreshCounter()
{
    // Braced initialisers are evaluated left to right, so the array keeps the order of allocation.
    // The counter moves down by 2 each time: -12, -14, -16.
    const int first[3] = {AllocateRuntimeInstanceID(), AllocateRuntimeInstanceID(),
                          AllocateRuntimeInstanceID()};
    ReserveLowInstanceIDs();
    const int afterReserve = AllocateRuntimeInstanceID();
    // The first reservation moved the counter from -16 past the low range, so the next ID was
    // -10002. This second one finds it already there and changes nothing, hence -10004.
    ReserveLowInstanceIDs();
    const int afterSecondReserve = AllocateRuntimeInstanceID();
    const bool ok = first[0] == -12 && first[1] == -14 && first[2] == -16 && afterReserve == -10002 &&
                    afterSecondReserve == -10004;
    // The exit code carries the result, since this runs in a child process whose variables the
    // parent can't read.
    std::exit(ok ? 0 : 1);
}

TEST(RuntimeInstanceIDDeathTest, CounterStartsBelowTheReservedIDsAndCanReserveTheLowRange)
{
    // The threadsafe style runs the test program again for the child instead of only forking, so
    // the counter there has not been used by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckRuntimeIDsFromAFreshCounter(), ::testing::ExitedWithCode(0), "");
}

/// A stand-in persistent manager: IDs 1000..1999 belong to a file and load on demand.
struct FakePersistentManager
{
    // The hooks are plain functions without a context argument, so the records they share with the
    // tests have to be static.
    static inline std::vector<int> s_Reads;
    static inline std::vector<std::pair<int, int>> s_Unpersisted;
    static inline Object* s_Pending = nullptr;

    static Object* ReadObject(int instanceID)
    {
        // Logged before the range check, so a request for an ID that no file holds shows up too.
        s_Reads.push_back(instanceID);
        if (instanceID < 1000 || instanceID >= 2000)
            return nullptr;
        // The default mode enters the object in the table under the requested ID, so a later
        // lookup finds it there and does not read again.
        Object* object = Object::Produce(4, instanceID, kMemBaseObject, kCreateObjectDefault);
        object->SetIsPersistent(true);
        return object;
    }
    static bool IsObjectAvailable(int instanceID) { return instanceID >= 1000 && instanceID < 2000; }
    static Object* GetReadPendingObject(int instanceID)
    {
        return s_Pending && s_Pending->GetInstanceID() == instanceID ? s_Pending : nullptr;
    }
    static void MakeObjectUnpersistent(int instanceID, int mode)
    {
        s_Unpersisted.push_back({instanceID, mode});
    }

    FakePersistentManager()
    {
        // Static records outlive a test, so each new manager starts by emptying them.
        s_Reads.clear();
        s_Unpersisted.clear();
        s_Pending = nullptr;
        PersistentObjectHooks hooks;
        hooks.readObject = &ReadObject;
        hooks.isObjectAvailable = &IsObjectAvailable;
        hooks.getReadPendingObject = &GetReadPendingObject;
        hooks.makeObjectUnpersistent = &MakeObjectUnpersistent;
        SetPersistentObjectHooks(&hooks);
    }
    ~FakePersistentManager() { SetPersistentObjectHooks(nullptr); }
};

class ObjectTableTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override
    {
        FreshObjectRegistryTest::SetUp();
        RegisterTestHierarchy();
    }
    static Object* Make(ClassIDType classID)
    {
        return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the hooks stay
    // installed for the whole life of the test.
    FakePersistentManager m_Persistent;
};

TEST_F(ObjectTableTest, TableStartsWithItsFixedBucketCountAndMarkers)
{
    InstanceIDToObjectMap* table = GetInstanceIDToObjectMap();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->bucket_count(), 0x20000u);
    // The map uses these two keys to mark free and erased buckets, so no object may carry them.
    // Run-time IDs start at -12 and go down, which keeps them clear of both.
    EXPECT_EQ(table->empty_key(), -1);
    EXPECT_EQ(table->deleted_key(), -2);
    // The markers are never looked up as objects.
    EXPECT_EQ(Object::IDToPointer(-1), nullptr);
    EXPECT_EQ(Object::IDToPointer(-2), nullptr);
}

TEST_F(ObjectTableTest, DeletedRunTimeObjectIsGoneAndNeverReloaded)
{
    Object* object = Make(4);
    const int id = object->GetInstanceID();
    // The reference stores the ID, not the address, so after the deletion it gives null instead of
    // a dangling pointer.
    PPtr<TestTransform> ref = PPtr<TestTransform>::FromInstanceID(id);
    EXPECT_EQ(static_cast<TestTransform*>(ref), object);
    EXPECT_TRUE(DoesObjectWithInstanceIDExist(id));

    DeleteObject(object);
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(id));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(static_cast<TestTransform*>(ref), nullptr);
    EXPECT_EQ(static_cast<TestTransform*>(PPtr<TestTransform>()), nullptr);
    EXPECT_TRUE(FakePersistentManager::s_Reads.empty()) << "0 and negative IDs never reach the file";
    EXPECT_TRUE(FakePersistentManager::s_Unpersisted.empty()) << "a run-time object belongs to no file";
}

TEST_F(ObjectTableTest, FileBackedReferenceLoadsOnDemandOnce)
{
    PPtr<TestTransform> ref = PPtr<TestTransform>::FromInstanceID(1500);
    EXPECT_TRUE(DoesObjectWithInstanceIDExist(1500)) << "available from its file";
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(2500));
    // The conversion to a pointer is what triggers the read. Neither making the reference nor the
    // existence checks above do: the log holds a single 1500 and no 2500.
    TestTransform* loaded = ref;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 1500);
    EXPECT_EQ(static_cast<TestTransform*>(ref), loaded);
    EXPECT_EQ(FakePersistentManager::s_Reads, std::vector<int>{1500});

    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(2500)), nullptr);
    // A failed read is logged like a good one, and the caller simply gets null.
    EXPECT_EQ(FakePersistentManager::s_Reads, (std::vector<int>{1500, 2500}));

    DeleteObject(loaded);
    ASSERT_EQ(FakePersistentManager::s_Unpersisted.size(), 1u);
    // The second value is the mode: DeleteObject passes 1, while DestroyInstanceIDSilently passes
    // 0.
    EXPECT_EQ(FakePersistentManager::s_Unpersisted[0], std::make_pair(1500, 1));
}

TEST_F(ObjectTableTest, ReferenceOfTheWrongClassDereferencesToNull)
{
    Object* gameObject = Make(1);
    // Any ID can be put into a typed reference; the class is compared only on dereference. Class 1
    // derives from 18 but not from 2, so the result is null although the object is alive.
    PPtr<TestComponent> asComponent = PPtr<TestComponent>::FromInstanceID(gameObject->GetInstanceID());
    EXPECT_EQ(static_cast<TestComponent*>(asComponent), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(gameObject)), gameObject);

    Object* script = Make(114);
    PPtr<TestComponent> base = PPtr<TestComponent>::FromInstanceID(script->GetInstanceID());
    EXPECT_EQ(static_cast<TestComponent*>(base), script) << "a derived class is a match";
    EXPECT_STREQ(PPtr<TestComponent>::GetTypeString(), "PPtr<TestComponent>");
    DeleteObject(gameObject);
    DeleteObject(script);
}

TEST_F(ObjectTableTest, ThreadSafeLookupFallsBackToPendingReadsOnly)
{
    // This mode leaves the object out of the table, so only the pending-read hook can find it.
    Object* pending = Object::Produce(4, 1200, kMemBaseObject, kCreateObjectFromNonMainThread);
    FakePersistentManager::s_Pending = pending;
    EXPECT_EQ(Object::IDToPointerThreadSafe(1200, true), pending);
    // 1300 is available from the file, yet the true argument limits the lookup to the table and
    // pending reads. With false, the same ID is loaded below.
    EXPECT_EQ(Object::IDToPointerThreadSafe(1300, true), nullptr);
    EXPECT_TRUE(FakePersistentManager::s_Reads.empty()) << "never starts a read";

    Object* loaded = Object::IDToPointerThreadSafe(1300, false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(FakePersistentManager::s_Reads, std::vector<int>{1300});
    // It was never entered in the table, so only its memory has to be released.
    DeleteObjectMemoryOnly(pending);
    DeleteObject(loaded);
}

TEST_F(ObjectTableTest, RegisteringAnIDTwiceKeepsTheFirstObject)
{
    Object* first = Object::Produce(4, 1100, kMemBaseObject, kCreateObjectDefault);
    Object* second = Object::Produce(4, 1100, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(Object::IDToPointer(1100), first);
    EXPECT_EQ(GetLoadedObjectCount(), 1u);
    // The table entry for 1100 belongs to the first object, so the duplicate gives back its memory
    // alone.
    DeleteObjectMemoryOnly(second);
    DeleteObject(first);
}

TEST_F(ObjectTableTest, FindObjectsOfTypeListsDerivedObjectsByAscendingID)
{
    Object* a = Make(4);
    Object* b = Make(1);
    Object* c = Make(114);
    Object* d = Object::Produce(4, 1700, kMemBaseObject, kCreateObjectDefault);

    dynamic_array<Object*> components(kMemTempAlloc);
    Object::FindObjectsOfType(2, components, true);
    // Run-time IDs decrease, so the newest object sorts first: c, then a, then the positive 1700.
    // The object b is missing because class 1 does not derive from class 2.
    EXPECT_EQ(std::vector<Object*>(components.begin(), components.end()), (std::vector<Object*>{c, a, d}));

    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(0, ids, true);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()),
              (std::vector<int>{c->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID(), 1700}));

    int loadedIDs[] = {a->GetInstanceID(), 1800, d->GetInstanceID(), 0};
    {
        ObjectTableLock lock;
        // The caller holds the table lock for this call. Entries whose object is loaded become 0;
        // 1800 stays because it is available from the file but not in memory.
        Object::ClearLoadedIDs(loadedIDs, 4);
    }
    EXPECT_EQ(loadedIDs[0], 0);
    EXPECT_EQ(loadedIDs[1], 1800);
    EXPECT_EQ(loadedIDs[2], 0);
    for (Object* object : {a, b, c, d})
        DeleteObject(object);
}

TEST_F(ObjectTableTest, UnregistrationCleansUpOutsideTheTableAndReleasesTheWrapper)
{
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static std::vector<uint32_t> s_Freed;
    s_Freed.clear();
    ObjectScriptingHooks hooks;
    hooks.newGCHandle = [](void*) -> uint32_t { return 77; };
    hooks.freeGCHandle = [](uint32_t handle) { s_Freed.push_back(handle); };
    SetObjectScriptingHooks(&hooks);

    TestScript::s_Cleanups = 0;
    TestScript::s_Destructed = 0;
    Object* object = Make(114);
    const int id = object->GetInstanceID();
    // The wrapper must outlive the object, because deletion writes to it: both its ID and its
    // pointer are reset.
    ScriptingWrapperHeader wrapper = {nullptr, nullptr, id, object};
    object->SetCachedScriptingObject(&wrapper);
    EXPECT_EQ(object->GetScriptingGCHandle(), 77u);

    DeleteObject(object);
    // The hooks may go only after the deletion, which still needs freeGCHandle to give back handle
    // 77.
    SetObjectScriptingHooks(nullptr);
    EXPECT_EQ(TestScript::s_Cleanups, 1);
    // During cleanup the object still knows its ID but can no longer be found by it: it leaves the
    // table first, then cleans up, and is destructed last.
    EXPECT_EQ(TestScript::s_CleanupSawID, id);
    EXPECT_FALSE(TestScript::s_CleanupFoundInTable);
    EXPECT_EQ(TestScript::s_Destructed, 1);
    EXPECT_EQ(wrapper.instanceID, 0);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    EXPECT_EQ(s_Freed, std::vector<uint32_t>{77});
}

TEST_F(ObjectTableTest, DestroyInstanceIDSilentlyForgetsWithoutRecordingADestruction)
{
    Object* loaded = PPtr<Object>::FromInstanceID(1400);
    ASSERT_NE(loaded, nullptr);
    DestroyInstanceIDSilently(1400);
    DestroyInstanceIDSilently(1401); // not loaded: only the file forgets it
    EXPECT_EQ(Object::IDToPointer(1400), nullptr);
    // Both calls reach the file side with mode 0, whether or not the object was loaded.
    EXPECT_EQ(FakePersistentManager::s_Unpersisted, (std::vector<std::pair<int, int>>{{1400, 0}, {1401, 0}}));
    // Deleting null is allowed and does nothing.
    DeleteObject(nullptr);
}

TEST_F(ObjectTableTest, DestroyImmediateForbiddenIsSavedAndRestoredByCallers)
{
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    // The flag is a plain switch without a nesting count, so a caller restores the value it found
    // instead of writing false.
    const bool saved = IsDestroyImmediateForbidden();
    SetDestroyImmediateForbidden(true);
    EXPECT_TRUE(IsDestroyImmediateForbidden());
    SetDestroyImmediateForbidden(saved);
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

// The loading thread registers under the lock while the main thread creates and deletes.
TEST_F(ObjectTableTest, ConcurrentRegistrationAndDeletionKeepTheTableConsistent)
{
    constexpr int kPerThread = 2000;
    std::vector<Object*> loaded(kPerThread);
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kPerThread; ++i)
            {
                // This mode does not register the object, so the loader does it in a separate
                // step. The vector has its full size beforehand and each slot is written once, so
                // the vector itself needs no lock.
                loaded[i] =
                    Object::Produce(4, 100000 + 2 * i, kMemBaseObject, kCreateObjectFromNonMainThread);
                Object::RegisterInstanceID(loaded[i]);
            }
        });
    // Every object made here is deleted at once and has a negative ID, so it can't collide with
    // the loader's IDs from 100000 up, and exactly 2000 objects remain.
    for (int i = 0; i < kPerThread; ++i)
        DeleteObject(Make(1));
    // The loader's slots may be read only after the join.
    loader.join();

    EXPECT_EQ(GetLoadedObjectCount(), size_t(kPerThread));
    for (int i = 0; i < kPerThread; ++i)
    {
        EXPECT_EQ(Object::IDToPointer(100000 + 2 * i), loaded[i]);
        DeleteObject(loaded[i]);
    }
}
} // namespace
