/*
 * Exercises the collected heap, its handles, the liveness walk, thread registration, and the start
 * and stop of the runtime. Heap tests record objects as hidden pointers with disappearing links,
 * which show what was reclaimed without holding it. Thread tests attach workers, let them allocate
 * and collect, and leave the checking of results to the main thread after they finish. The last
 * test stops the runtime and starts it again, so it also has to leave it running.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gc/gc.h>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
// Large enough that a few objects held by stray stack words stay under the limit of kObjects / 4,
// which is 50.
constexpr int kObjects = 200;

// Watches whether objects were collected without keeping them alive: the collector
// clears a link when its object goes. The links live in memory it does not scan.
struct Watch
{
    // Each entry is a disguised address, which must be revealed before use, and turns null when
    // its object is reclaimed.
    void* links[kObjects];
    uint32_t handle = 0;
};

// Kept out of line so that its plain pointers do not stay in the test's own frame. Only the first
// object gets a handle, so it is the one that must survive.
__attribute__((noinline)) void AllocateWatched(Watch* w, QuarnClass* klass)
{
    for (int i = 0; i < kObjects; ++i)
    {
        QuarnObject* obj = quarn_object_new(klass);
        w->links[i] = reinterpret_cast<void*>(GC_HIDE_POINTER(obj));
        // The collector keeps the address of the array element and writes null there later. The
        // Watch must therefore stay where it is until its remaining links are unregistered.
        GC_general_register_disappearing_link(&w->links[i], obj);
        if (i == 0)
            w->handle = quarn_gc_handle_new(obj, true);
    }
}

__attribute__((noinline)) void ScrubStack()
{
    volatile char scratch[16384];
    std::memset(const_cast<char*>(scratch), 0, sizeof scratch);
}

// Out of line, because the revealed pointer would act as a root if it stayed in the caller's
// frame.
__attribute__((noinline)) bool HandleHoldsFirst(const Watch& w)
{
    // A cleared link reveals as an address with its bits all set, not as null. A freed handle,
    // whose target is null, therefore never matches it.
    return quarn_gc_handle_target(w.handle) == GC_REVEAL_POINTER(reinterpret_cast<GC_hidden_pointer>(w.links[0]));
}

int CountAlive(const Watch& w)
{
    int alive = 0;
    for (void* link : w.links)
        alive += link != nullptr;
    return alive;
}
} // namespace

TEST(QuarnHeap, HandlesKeepTargetsAliveWhileUnreferencedObjectsAreCollected)
{
    const TestAssembly& t = GetTestAssembly();
    Watch* w = new Watch();
    AllocateWatched(w, t.animal);
    ScrubStack();
    quarn_gc_collect();
    quarn_gc_collect();
    ASSERT_NE(w->links[0], nullptr) << "the pinned handle's target survives";
    EXPECT_TRUE(HandleHoldsFirst(*w));
    // Stray words on the stack may keep a few alive; the collector is conservative there.
    EXPECT_LT(CountAlive(*w), kObjects / 4);

    quarn_gc_handle_free(w->handle);
    // The handle's target is null as soon as it is freed, without waiting for the collection
    // below.
    EXPECT_FALSE(HandleHoldsFirst(*w));
    ScrubStack();
    quarn_gc_collect();
    EXPECT_EQ(w->links[0], nullptr) << "collected once the handle is freed";
    // Links still set belong to objects that survived. If they stayed registered, the collector
    // could later write into the Watch after its deletion.
    for (void*& link : w->links)
        if (link)
            GC_unregister_disappearing_link(&link);
    delete w;
}

namespace
{
// Strings are pointer-free objects, which each thread takes from its own cache of what the
// collector handed out a block at a time.
__attribute__((noinline)) void AllocateWatchedStrings(Watch* w)
{
    for (int i = 0; i < kObjects; ++i)
    {
        QuarnString* s = quarn_string_new(("dropped " + std::to_string(i)).c_str());
        w->links[i] = reinterpret_cast<void*>(GC_HIDE_POINTER(s));
        GC_general_register_disappearing_link(&w->links[i], s);
    }
}

// Expects a string that is not null, since the converted text goes straight into std::string.
std::string Text(QuarnString* s)
{
    char* utf8 = quarn_string_to_utf8(s);
    std::string text = utf8;
    quarn_free(utf8);
    return text;
}
} // namespace

TEST(QuarnHeap, CachedSmallObjectsSurviveCollectionsAndDroppedOnesAreReclaimed)
{
    GetTestAssembly();
    // Kept strings, made between collections of every size the cache serves: none may be
    // handed out twice, which a cached object swept by the collector would be.
    const int kKept = 600;
    // The strings are held through a managed array, which the collector follows, so one handle on
    // the array keeps them all. A std::vector would put the references in memory it does not scan.
    QuarnArray* kept = quarn_array_new(quarn_corlib().stringClass, kKept);
    const uint32_t handle = quarn_gc_handle_new(kept, true);
    // Spreads the lengths from 1 to 122 characters: i = 27 gives "27" and 27 times 'b', i = 599
    // gives "599" and 119 times 'b'.
    auto text = [](int i) { return std::to_string(i) + std::string(size_t(i % 120), char('a' + i % 26)); };
    for (int i = 0; i < kKept; ++i)
    {
        kept->Data<QuarnString*>()[i] = quarn_string_new(text(i).c_str());
        // Collects twelve times, at i = 0, 50 and so on to 550, between allocations of differing
        // size.
        if (i % 50 == 0)
            quarn_gc_collect();
    }
    quarn_gc_collect();
    std::set<QuarnString*> seen;
    for (int i = 0; i < kKept; ++i)
    {
        QuarnString* s = kept->Data<QuarnString*>()[i];
        // Insertion fails when an address turns up twice, and the text check below finds a string
        // that was overwritten by a later one.
        EXPECT_TRUE(seen.insert(s).second) << i;
        EXPECT_EQ(Text(s), text(i)) << i;
    }

    // What is dropped goes at the next collection, while the kept ones stay.
    Watch* w = new Watch();
    AllocateWatchedStrings(w);
    // A new string at a kept string's address would mean that live memory was handed out again. A
    // link already cleared reveals to an address that is not in the set.
    for (void* link : w->links)
        EXPECT_FALSE(seen.count(static_cast<QuarnString*>(GC_REVEAL_POINTER(reinterpret_cast<GC_hidden_pointer>(link)))));
    ScrubStack();
    quarn_gc_collect();
    EXPECT_LT(CountAlive(*w), kObjects / 4);
    // Reads the kept strings once more, since the collection that reclaimed the dropped ones must
    // not have touched them.
    for (int i = 0; i < kKept; ++i)
        EXPECT_EQ(Text(kept->Data<QuarnString*>()[i]), text(i)) << i;
    for (void*& link : w->links)
        if (link)
            GC_unregister_disappearing_link(&link);
    delete w;
    quarn_gc_handle_free(handle);
}

// The cache takes its objects with collections held off for a moment; collections that fall
// due then must still run, so that garbage does not make the heap grow.
TEST(QuarnHeap, DroppedSmallObjectsDoNotGrowTheHeap)
{
    GetTestAssembly();
    quarn_gc_collect();
    // Measured just after a collection, so that garbage from earlier tests does not raise the
    // baseline.
    const size_t before = quarn_gc_heap_size();
    // A million strings at 48 bytes each would add about twice the 24 MB allowed below, so the
    // limit holds only if collections run during the loop.
    for (int i = 0; i < 1000000; ++i)
        quarn_string_new("a dropped string");
    EXPECT_LT(quarn_gc_heap_size(), before + 24 * 1024 * 1024) << "48 MB of garbage made";
}

// The allocation counter counts what was handed out, collected or not, and stands still
// while nothing is allocated.
TEST(QuarnHeap, TheAllocationCounterGrowsWithEveryAllocationOnly)
{
    GetTestAssembly();
    const size_t start = quarn_gc_allocated_bytes();
    for (int i = 0; i < 1000; ++i)
        quarn_string_new("a dropped string");
    quarn_gc_collect();
    const size_t after = quarn_gc_allocated_bytes();
    // The structure's size is a lower bound for one string, so the test asks for at least this
    // much and not for an exact figure.
    EXPECT_GE(after - start, size_t(1000) * sizeof(QuarnString)) << "collected bytes still count";
    EXPECT_EQ(quarn_gc_allocated_bytes(), after);
}

// A handle has to stand for one registration and not just for a slot. A stale copy of ha must give
// null even after hb has been handed out, or it would reach an object its holder never asked for.
TEST(QuarnHeap, FreedHandlesStayInvalidWhenTheirSlotIsReused)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnObject* a = quarn_object_new(t.animal);
    QuarnObject* b = quarn_object_new(t.animal);
    const uint32_t ha = quarn_gc_handle_new(a, false);
    quarn_gc_handle_free(ha);
    const uint32_t hb = quarn_gc_handle_new(b, false);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(quarn_gc_handle_target(ha), nullptr);
    EXPECT_EQ(quarn_gc_handle_target(hb), b);
    quarn_gc_handle_free(ha); // a second free of a stale handle must not free hb
    EXPECT_EQ(quarn_gc_handle_target(hb), b);
    quarn_gc_handle_free(hb);
    // Zero serves as "no handle": it is what Watch starts with, and the concurrent test frees
    // zeros in its first rounds.
    EXPECT_EQ(quarn_gc_handle_target(0), nullptr);
    EXPECT_EQ(quarn_gc_handle_target(0x00FFFFFF), nullptr);
}

namespace
{
struct Reported
{
    std::vector<int> batchSizes;
    std::set<QuarnObject*> objects;
};

// Called once for each batch. The sizes are kept apart from the objects, so that a test can check
// how the walk was split as well as what it found.
void Report(QuarnObject** objects, int count, void* user)
{
    auto* r = static_cast<Reported*>(user);
    r->batchSizes.push_back(count);
    for (int i = 0; i < count; ++i)
        r->objects.insert(objects[i]);
}

int g_Stopped, g_Restarted;
} // namespace

TEST(QuarnHeap, LivenessWalkFollowsFieldsArraysAndStatics)
{
    const TestAssembly& t = GetTestAssembly();
    auto* holder = reinterpret_cast<TestHolder*>(quarn_object_new(t.holder));
    auto* dog1 = reinterpret_cast<TestAnimal*>(quarn_object_new(t.dog));
    auto* dog2 = reinterpret_cast<TestAnimal*>(quarn_object_new(t.dog));
    auto* animal3 = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
    auto* unreachable = quarn_object_new(t.animal);
    holder->payload = dog1;
    // Slot 1 will hold a string and slot 2 stays null, so the walk has to leave out objects of
    // other classes and step over empty elements.
    holder->items = quarn_array_new(quarn_corlib().objectClass, 3);
    holder->items->Data<QuarnObject*>()[0] = dog2;
    holder->items->Data<QuarnObject*>()[1] = quarn_string_new("not an animal");
    dog2->friendRef = animal3;
    animal3->friendRef = dog2; // a cycle
    auto* staticDog = quarn_object_new(t.dog);
    QuarnStatics<TestStatics>(t.holder)->keep = staticDog;

    Reported r;
    g_Stopped = g_Restarted = 0;
    // The filter is the animal class, which lets dogs through as well, and the 2 is the largest
    // batch. The holder leads to three matches, reported as 2 and then 1. The stop callback runs
    // here and the restart callback in quarn_liveness_end, so each begin needs its end.
    QuarnLivenessState* s = quarn_liveness_begin(t.animal, 2, &Report, &r, [] { ++g_Stopped; }, [] { ++g_Restarted; });
    EXPECT_EQ(g_Stopped, 1);
    quarn_liveness_from_root(holder, s);
    EXPECT_EQ(r.objects, (std::set<QuarnObject*>{dog1, dog2, animal3}));
    EXPECT_EQ(r.batchSizes, (std::vector<int>{2, 1}));
    // dog1 was found from the holder already. The state remembers visited objects across roots, so
    // starting from it adds no batch.
    quarn_liveness_from_root(dog1, s);
    EXPECT_EQ(r.batchSizes.size(), 2u) << "objects already seen are not reported again";
    quarn_liveness_from_statics(s);
    // Tests membership and not the whole set, because the walk over statics may also report
    // objects held by other classes.
    EXPECT_TRUE(r.objects.count(staticDog));
    EXPECT_FALSE(r.objects.count(unreachable));
    quarn_liveness_end(s);
    EXPECT_EQ(g_Restarted, 1);
    // The static outlives the test and would keep the dog alive.
    QuarnStatics<TestStatics>(t.holder)->keep = nullptr;
}

TEST(QuarnThread, AttachFromASecondThread)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnThread* main = quarn_thread_current();
    ASSERT_NE(main, nullptr) << "start-up attaches the main thread";
    EXPECT_EQ(main->klass, quarn_corlib().threadClass);

    // Seeded with 1 here and in after, so that the null expected below must have been written by
    // the worker.
    QuarnThread* before = reinterpret_cast<QuarnThread*>(1);
    QuarnThread* attached = nullptr;
    QuarnThread* again = nullptr;
    QuarnThread* after = reinterpret_cast<QuarnThread*>(1);
    int32_t legs = 0;
    RunThreadsWhileParked(1, [&](int) {
        before = quarn_thread_current();
        attached = quarn_thread_attach(quarn_domain_current());
        // Attaching twice on one thread must give the same object, not a second registration.
        again = quarn_thread_attach(quarn_domain_current());
        // Managed work on this thread, collections included, while it is registered.
        auto* animal = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
        quarn_object_init(animal);
        quarn_gc_collect();
        // Copied out while the thread is attached, because the main thread checks it after the
        // worker has detached.
        legs = animal->legs;
        quarn_thread_detach(attached);
        after = quarn_thread_current();
    });
    EXPECT_EQ(before, nullptr);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(again, attached);
    EXPECT_NE(attached, main);
    EXPECT_NE(attached->managedId, main->managedId);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(legs, 4);
    EXPECT_EQ(quarn_thread_current(), main);
}

TEST(QuarnThread, AThreadEndingWhileAttachedIsDetached)
{
    const TestAssembly& t = GetTestAssembly();
    std::thread worker([&] {
        // The worker returns without detaching, so the end of the thread has to undo the
        // registration.
        quarn_thread_attach(quarn_domain_current());
        quarn_object_new(t.animal);
    });
    worker.join();
    quarn_gc_collect(); // would wait on the ended thread if it were still registered
    SUCCEED();
}

namespace
{
struct Fresh : QuarnObject
{
    QuarnObject* ref;
    int32_t n;
};
} // namespace

TEST(QuarnThread, ConcurrentSetUpAllocationHandlesAndCollections)
{
    GetTestAssembly();
    // Declared once per process: the class must not be set up before the threads race.
    static QuarnClass* fresh = QuarnDeclareClass<Fresh>(quarn_assembly_image(quarn_register_assembly("QuarnConcurrent.dll")),
                                                        "Tests", "Fresh")
                                   .Field("ref", &Fresh::ref)
                                   .Field("n", &Fresh::n);
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    int kept[kThreads] = {};
    // Set-up, allocations and handles race; each thread in turn collects while the others
    // wait parked.
    ParkedCollections collections(kThreads);
    RunThreadsWhileParked(kThreads, [&](int i) {
        QuarnThread* self = quarn_thread_attach(quarn_domain_current());
        uint32_t handles[8] = {};
        for (int r = 0; r < kRounds; ++r)
        {
            auto* obj = reinterpret_cast<Fresh*>(quarn_object_new(fresh));
            obj->n = r;
            obj->ref = quarn_object_new(fresh);
            uint32_t& h = handles[r % 8];
            // The eight slots form a ring: round 8 frees the handle made in round 0. After 500
            // rounds the objects of rounds 492 to 499 are left, which is why each thread must
            // count 8. In the first eight rounds the value freed is 0.
            quarn_gc_handle_free(h);
            h = quarn_gc_handle_new(obj, r % 2 == 0);
            // The threads meet in rounds 0, 100, 200, 300 and 400, and the collecting one is 0, 1,
            // 2, 3 and then 0 again. They must all run the same number of rounds, or some would
            // wait for a meeting that the others never join.
            if (r % 100 == 0)
                collections.Meet((r / 100) % kThreads == i);
        }
        for (uint32_t h : handles)
        {
            auto* obj = reinterpret_cast<Fresh*>(quarn_gc_handle_target(h));
            // ref is reachable only through obj, and its class is checked to notice memory that
            // was reused. Each thread writes its own element of kept, so no lock is needed.
            kept[i] += obj && obj->ref && obj->ref->klass == fresh;
            quarn_gc_handle_free(h);
        }
        quarn_thread_detach(self);
    });
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(kept[i], 8) << "thread " << i;
}

TEST(QuarnRuntime, DomainAndAssemblies)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnDomain* domain = quarn_domain_current();
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(quarn_domain_name(domain), "Quarn Root Domain");
    // The name is accepted with and without its extension, and both lead to the same image.
    EXPECT_EQ(quarn_assembly_image(quarn_domain_open_assembly(domain, "QuarnTests.dll")), t.image);
    EXPECT_EQ(quarn_assembly_image(quarn_domain_open_assembly(domain, "QuarnTests")), t.image);
    EXPECT_EQ(quarn_domain_open_assembly(domain, "Missing.dll"), nullptr);
    EXPECT_EQ(quarn_domain_open_assembly(domain, ""), nullptr);
    EXPECT_EQ(quarn_assembly_image(quarn_domain_open_assembly(domain, "mscorlib.dll")), quarn_corlib_image());
    EXPECT_EQ(quarn_init("Other"), domain) << "a second start is the first one";
    quarn_set_data_dir("/tmp/Data/Managed");
    EXPECT_STREQ(quarn_get_data_dir(), "/tmp/Data/Managed");
}

TEST(QuarnRuntime, ShutdownDetachesAndAStartAfterItWorksAgain)
{
    const TestAssembly& t = GetTestAssembly();
    quarn_shutdown();
    EXPECT_FALSE(quarn_is_initialized());
    EXPECT_EQ(quarn_domain_current(), nullptr);
    EXPECT_EQ(quarn_thread_current(), nullptr);
    EXPECT_EQ(quarn_thread_attach(nullptr), nullptr) << "no attaching while stopped";
    // Restarts under the name that the domain test expects, so that tests running after this one
    // find a working runtime.
    ASSERT_NE(quarn_init("Quarn Root Domain"), nullptr);
    EXPECT_NE(quarn_thread_current(), nullptr);
    EXPECT_EQ(quarn_class_from_name(t.image, "Tests", "Dog"), t.dog) << "declarations survive a restart";
}
