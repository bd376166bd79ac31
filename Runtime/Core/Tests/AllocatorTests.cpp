/*
 * Exercises the engine's allocators through their public calls: the default allocator with its
 * registries and per-thread block cache, the TLSF pool, the pooled heap, the stack allocator and
 * the thread-safe linear allocator. Three small system layers come first; passed as template
 * arguments, they let a test refuse memory, choose the address region or count the blocks taken.
 * Their state is static and therefore shared by the tests in a process, so a test sets what it
 * depends on before use. Typical tests take blocks through allocation, queries, reallocation and
 * release, and then compare the counters with exact values.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/BlockHeader.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/OrvexDefaultAllocator.h"
#include "Runtime/Core/Allocator/OwnershipRegistry.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Allocator/ThreadBlockCache.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Allocator/tlsf.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// System memory that fails on request, to reach the heap's exhaustion paths without
// exhausting the machine.
struct FlakySystem
{
    // Number of coming Malloc calls to refuse. Each refusal counts it down, so 1 fails a single
    // call and lets the retry through. Realloc ignores it.
    static inline int s_FailNext = 0;
    static void* Malloc(size_t size)
    {
        if (s_FailNext > 0)
        {
            s_FailNext--;
            return nullptr;
        }
        return std::malloc(size);
    }
    static void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
    static void Free(void* p) { std::free(p); }
};

// System memory in chosen 4 GiB regions (each the start of a region of its own, taken
// from one reservation), to reach the registry's region limit with a handful of blocks.
// Node memory can be refused on request.
struct RegionSystem
{
    // Regions 0 to 6. The region limit test fills 0 to 5; region 6 is left to the failed
    // reallocation test, which needs a region where nothing was registered before.
    static constexpr int kRegions = 7;
    static constexpr size_t kRegionBytes = 64 * 1024;
    // The region that Malloc draws from. It is a plain int, so set it only while no other thread
    // allocates from this layer.
    static inline int s_Region = 0;
    static inline int s_FailCalloc = 0;
    static char* Region(int k)
    {
        // The initialiser runs once, on the first call. The mapping is not undone, so the region
        // addresses stay the same for the rest of the process.
        static char* base = [] {
            // One region more than is used, because aligning the start can lose almost 4 GiB: 8
            // regions, or 32 GiB of addresses, are reserved to get 7 aligned ones.
            size_t span = size_t(kRegions + 1) << 32;
            // PROT_NONE and MAP_NORESERVE claim addresses only, so the large span costs no memory.
            void* m = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            // A failed reservation is remembered as null, and the tests that use regions stop at
            // their check of Region(0).
            if (m == MAP_FAILED)
                return static_cast<char*>(nullptr);
            // Adding 2^32 - 1 and clearing the low 32 bits rounds up to a 4 GiB boundary:
            // 0x7f0012340000 becomes 0x7f0100000000, while an aligned address stays as it is.
            char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m) + (size_t(1) << 32) - 1) &
                                                    ~((uintptr_t(1) << 32) - 1));
            // Only the first 64 KiB of each region can be read and written; touching anything
            // beyond still faults.
            for (int i = 0; i < kRegions; i++)
                mprotect(aligned + (size_t(i) << 32), kRegionBytes, PROT_READ | PROT_WRITE);
            return aligned;
        }();
        return base ? base + (size_t(k) << 32) : nullptr;
    }
    static void* Malloc(size_t size)
    {
        // Bytes handed out per region. Nothing lowers these counts, so the 64 KiB of a region have
        // to last for all the tests that use it, repeated runs included.
        static size_t used[kRegions];
        size_t& u = used[s_Region];
        // Sizes become multiples of 16, for example 123 becomes 128, and regions start on a 4 GiB
        // boundary, so each returned address is a multiple of 16.
        size = (size + 15) & ~size_t(15);
        if (!Region(s_Region) || u + size > kRegionBytes)
            return nullptr;
        u += size;
        // u already includes this block, so size is taken off again to get its start.
        return Region(s_Region) + u - size;
    }
    static void* Calloc(size_t count, size_t size)
    {
        if (s_FailCalloc > 0)
        {
            s_FailCalloc--;
            return nullptr;
        }
        return std::calloc(count, size);
    }
    static void Free(void* p)
    {
        // Both kinds of memory arrive here: nodes from std::calloc and blocks from the mapping.
        // The address decides which it is, since std::free must not be given a mapped address.
        // Region(kRegions) is just the end of the last region.
        if (p < Region(0) || p >= Region(kRegions))
            std::free(p); // registry nodes; region blocks are never reused
    }
};

// The system's malloc with a count of the blocks taken and not yet given back (registry
// nodes, which come and go through the same Free, are not counted).
struct CountingSystem
{
    // Blocks the allocators hold from the system. A block waiting in a thread's cache still
    // counts, because it has not come back through Free; the cache tests rely on this.
    static inline std::atomic<int> s_Live{0};
    static std::set<void*>& Blocks()
    {
        // Created on first use. Both users hold s_Mutex while they touch the set.
        static std::set<void*> blocks;
        return blocks;
    }
    static inline std::mutex s_Mutex;
    static void* Malloc(size_t size)
    {
        void* p = std::malloc(size);
        std::lock_guard<std::mutex> lock(s_Mutex);
        Blocks().insert(p);
        s_Live++;
        return p;
    }
    static void* Calloc(size_t count, size_t size) { return std::calloc(count, size); }
    static void Free(void* p)
    {
        {
            // The address is erased before std::free. In the other order another thread could get
            // the same address from malloc and insert it, and this erase would then remove the new
            // entry.
            std::lock_guard<std::mutex> lock(s_Mutex);
            if (Blocks().erase(p))
                s_Live--;
        }
        std::free(p);
    }
};

// Compared with the whole captured log entry, so it has to match the logged text character by
// character.
const char* const kSixteenGigabytes = "Using memoryadresses from more that 16GB of memory";

typedef DynamicHeapAllocator<LowLevelAllocator> Heap;
const size_t kMiB = 1024 * 1024;
} // namespace

// ---- default allocator and its registry ----------------------------------------------
TEST(DefaultAllocator, PaddedHeaderAndRegistryNodesComeAndGo)
{
    OrvexDefaultAllocator<LowLevelAllocator> a("TEST_DEFAULT");
    // A new allocator has no registry nodes; they appear with the first block.
    ASSERT_EQ(a.GetOverheadBytes(), 0u);
    void* p = a.Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(a.GetAllocationSize(p), 100u);
    EXPECT_TRUE(a.OwnsPointer(p));
    // The address lies inside the block, but only the exact start of a block counts as owned.
    EXPECT_FALSE(a.OwnsPointer(static_cast<char*>(p) + 16));
    // The padding before the header is filled and its length stored before the header.
    size_t padding = BlockHeader::Padding(p);
    ASSERT_GE(padding, 4u);
    EXPECT_EQ(static_cast<unsigned char*>(BlockHeader::SystemBlock(p))[0], 0xAA);
    // 23 bytes around the 100 requested ones, plus one node on each of the four registry levels,
    // which the first block has to create.
    EXPECT_EQ(a.GetOverheadBytes(), 23 + AllocationRegistry::kLevel1Bytes + AllocationRegistry::kLevel2Bytes +
                                        AllocationRegistry::kLevel3Bytes + AllocationRegistry::kLeafBytes);
    EXPECT_EQ(a.GetUsedBytes(), 100u);
    // 100 + 23. The registry's nodes count as overhead but not as reserved bytes.
    EXPECT_EQ(a.GetReservedBytes(), 123u);

    a.Deallocate(p);
    EXPECT_EQ(a.GetOverheadBytes(), 0u); // emptied nodes were released
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_EQ(a.GetAllocationCount(), 0u);
    // The peak is not lowered by the release.
    EXPECT_EQ(a.GetPeakUsedBytes(), 100u);
}

TEST(DefaultAllocator, ReallocateKeepsBytesAcrossAlignments)
{
    OrvexDefaultAllocator<LowLevelAllocator> a("TEST_DEFAULT");
    struct Case
    {
        size_t size, align, newSize, newAlign;
    };
    // In order: grow, shrink, grow while dropping a wide alignment, shrink while gaining one, and
    // shrink while dropping one.
    for (Case c : {Case{32, 16, 4000, 16}, Case{4000, 16, 32, 16}, Case{64, 64, 500, 16}, Case{500, 16, 64, 128},
                   Case{300, 256, 20, 16}})
    {
        unsigned char* p = static_cast<unsigned char*>(a.Allocate(c.size, c.align));
        // The values repeat after 256 bytes, so a copy shifted by less than that is noticed.
        for (size_t i = 0; i < c.size; i++)
            p[i] = static_cast<unsigned char>(i);
        unsigned char* q = static_cast<unsigned char*>(a.Reallocate(p, c.newSize, c.newAlign));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.newAlign, 0u);
        EXPECT_EQ(a.GetAllocationSize(q), c.newSize);
        EXPECT_TRUE(a.OwnsPointer(q));
        // Only the smaller size is preserved: going from 4000 to 32 bytes leaves 32 bytes to
        // compare.
        for (size_t i = 0; i < std::min(c.size, c.newSize); i++)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i));
        a.Deallocate(q);
    }
    EXPECT_EQ(a.GetAllocationCount(), 0u);
    EXPECT_EQ(a.GetOverheadBytes(), 0u);
}

// Threads allocate and free in their own heaps while others ask about long-lived blocks;
// blocks are also released on threads other than their allocator's.
TEST(DefaultAllocator, StressConcurrentOwnershipQueries)
{
    OrvexDefaultAllocator<LowLevelAllocator> a("TEST_DEFAULT");
    std::vector<void*> longLived;
    // 64 blocks of 16 to 2536 bytes, kept until the reader has finished, so a query about them has
    // one right answer throughout the run.
    for (int i = 0; i < 64; i++)
        longLived.push_back(a.Allocate(16 + i * 40, 16));
    const int kThreads = 4;
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::vector<void*>> handedOver(kThreads);
    std::thread reader([&] {
        // A stack address that no allocator handed out: reporting it as owned counts as wrong.
        int local;
        while (!stop.load(std::memory_order_acquire))
        {
            for (void* p : longLived)
                if (!a.OwnsPointer(p))
                    wrong++;
            if (a.OwnsPointer(&local))
                wrong++;
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            std::vector<void*> live;
            for (int i = 0; i < 3000; i++)
            {
                size_t size = 16 + (i * 53 + t * 17) % 3000;
                // Every seventh block asks for 64-byte alignment, so blocks with wide and with
                // ordinary padding are mixed in one batch.
                void* p = a.Allocate(size, (i % 7 == 0) ? 64 : 16);
                live.push_back(p);
                if (live.size() == 24)
                {
                    // 16 is the smallest size requested above, so a smaller answer means a damaged
                    // header or a wrong block.
                    for (void* q : live)
                        if (!a.OwnsPointer(q) || a.GetAllocationSize(q) < 16)
                            wrong++;
                    // Even entries are released with Deallocate and odd ones with
                    // DeallocateIfOwned, so both ways out run against the reader's queries.
                    for (size_t k = 0; k < live.size(); k += 2)
                        a.Deallocate(live[k]);
                    for (size_t k = 1; k < live.size(); k += 2)
                        if (!a.DeallocateIfOwned(live[k]))
                            wrong++;
                    live.clear();
                }
            }
            handedOver[(t + 1) % kThreads] = live;
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::thread> releasers;
    for (int t = 0; t < kThreads; t++)
        releasers.emplace_back([&, t] {
            for (void* p : handedOver[t])
                a.Deallocate(p);
        });
    for (std::thread& t : releasers)
        t.join();
    // The reader has to be joined before the long-lived blocks are released, because it counts an
    // unowned one as wrong. The check of the tally also comes after the join, when nobody adds to
    // it.
    stop.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    for (void* p : longLived)
        a.Deallocate(p);
    EXPECT_EQ(a.GetAllocationCount(), 0u);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_EQ(a.GetReservedBytes(), 0u);
    EXPECT_EQ(a.GetOverheadBytes(), 0u); // every registry node came back
}

// Blocks far apart in memory, and blocks released on one thread and allocated on another:
// the peak is the largest amount ever in use at once, not a sum of partial peaks.
TEST(DefaultAllocator, PeakIsTheTrueMaximumOfUsedBytes)
{
    OrvexDefaultAllocator<LowLevelAllocator> a("TEST_DEFAULT");
    const size_t kLarge = 1 << 20; // mapped by the system apart from the heap
    a.Deallocate(a.Allocate(4096, 16));
    a.Deallocate(a.Allocate(kLarge, 16));
    // The 4096-byte block was released before the large one was taken, so the peak is 1 MiB and
    // not 1 MiB + 4096.
    EXPECT_EQ(a.GetPeakUsedBytes(), kLarge);

    // Another thread holds the same amount, but only after this one let go. Adding up each
    // thread's own peak would give 2 MiB here.
    std::thread([&] { a.Deallocate(a.Allocate(kLarge, 16)); }).join();
    std::thread([&] {
        // Two halves held together come to 1 MiB again, which equals the old peak and does not
        // raise it.
        void* x = a.Allocate(kLarge / 2, 16);
        void* y = a.Allocate(kLarge / 2, 16);
        a.Deallocate(x);
        a.Deallocate(y);
    }).join();
    EXPECT_EQ(a.GetPeakUsedBytes(), kLarge);

    void* big = a.Allocate(kLarge, 16);
    void* more = a.Allocate(100, 16);
    // Now both blocks are held at once: 1048576 + 100 = 1048676 bytes, a new maximum that has to
    // remain after both are released.
    EXPECT_EQ(a.GetUsedBytes(), kLarge + 100);
    EXPECT_EQ(a.GetPeakUsedBytes(), kLarge + 100);
    a.Deallocate(big);
    a.Deallocate(more);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_EQ(a.GetPeakUsedBytes(), kLarge + 100);
}

// Each thread has at most its own batch live: the peak lies between the largest batch
// and the sum of all of them, and nothing stays counted.
TEST(DefaultAllocator, StressConcurrentPeakStaysWithinTheThreadsBatches)
{
    OrvexDefaultAllocator<LowLevelAllocator> a("TEST_DEFAULT");
    const int kThreads = 4, kBatch = 20;
    std::vector<std::thread> threads;
    size_t largest = 0, sum = 0;
    for (int t = 0; t < kThreads; t++)
    {
        // The batches are 20 blocks of 32, 128, 224 and 320 bytes: 640, 2560, 4480 and 6400 bytes.
        // That makes largest 6400 and sum 14080.
        size_t batch = kBatch * size_t(32 + 96 * t);
        largest = std::max(largest, batch);
        sum += batch;
        // t is captured by value, because the loop goes on changing it while the thread runs.
        threads.emplace_back([&a, t] {
            void* blocks[kBatch];
            for (int i = 0; i < 3000; i++)
            {
                // The whole batch is taken before any of it is released, so each thread does reach
                // its full batch; this is what makes largest a valid lower bound.
                for (void*& b : blocks)
                    b = a.Allocate(32 + 96 * t, 16);
                for (void* b : blocks)
                    a.Deallocate(b);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_GE(a.GetPeakUsedBytes(), largest);
    EXPECT_LE(a.GetPeakUsedBytes(), sum);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_EQ(a.GetAllocationCount(), 0u);
}

// Used bytes live in per-thread slots: whenever the threads stand still, they add up to
// exactly the bytes held, whether the blocks came fresh or from a thread's cache and
// whether they were released on the thread that took them or on another.
TEST(DefaultAllocator, StressConcurrentThreadSlotsSumExactly)
{
    OrvexDefaultAllocator<LowLevelAllocator> a("TEST_DEFAULT");
    const int kThreads = 4, kBatch = 16, kRounds = 6;
    // Sized before the threads start. Workers write separate rows and read each other's rows only
    // after a meeting, so the array needs no lock of its own.
    std::vector<std::vector<void*>> held(kThreads, std::vector<void*>(kBatch));
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0, generation = 0;
    // A barrier for 5 parties that can be used again and again. The last to arrive resets the
    // count and starts a new generation. The others wait for the generation to change, not for a
    // count, so neither a spurious wakeup nor a thread that arrives early for the next meeting
    // lets anyone through too soon.
    auto meet = [&] { // every worker and the checker
        std::unique_lock<std::mutex> lock(m);
        int g = generation;
        if (++arrived == kThreads + 1)
        {
            arrived = 0;
            generation++;
            cv.notify_all();
        }
        else
            cv.wait(lock, [&] { return generation != g; });
    };
    // Sizes run from 16 to 241 bytes and depend on thread and index, so a batch credited to the
    // wrong owner changes the sums.
    auto size = [](int t, int i) { return size_t(16 + 40 * t + 7 * i); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; r++)
            {
                for (int i = 0; i < kBatch; i++)
                    held[t][i] = a.Allocate(size(t, i), 16);
                // Between this meeting and the next no worker allocates or releases, and the
                // checker can read exact totals.
                meet(); // held: checked
                meet(); // each releases another thread's batch
                // The offset moves on each round: with four threads, rounds 0 and 4 release the
                // thread's own batch and the other rounds one taken by another thread. Both kinds
                // of release are covered.
                for (void* p : held[(t + r) % kThreads])
                    EXPECT_TRUE(a.DeallocateIfOwned(p));
                meet(); // released: checked
                // Keeps the next round's allocations back until the checker has seen zero.
                meet();
            }
        });
    // 64 blocks: 1024 bytes for the common 16, 3840 for the part that depends on t and 3360 for
    // the part that depends on i, 8224 in total.
    size_t all = 0;
    for (int t = 0; t < kThreads; t++)
        for (int i = 0; i < kBatch; i++)
            all += size(t, i);
    // The checker has to meet four times per round, just as the workers do. A meeting added or
    // removed on one side only would leave the test hanging.
    for (int r = 0; r < kRounds; r++)
    {
        meet();
        EXPECT_EQ(a.GetUsedBytes(), all) << r;
        EXPECT_GE(a.GetPeakUsedBytes(), all) << r;
        meet();
        meet();
        EXPECT_EQ(a.GetUsedBytes(), 0u) << r;
        meet();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(a.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, ClassesCoverEverySizeTightly)
{
    uint32_t previous = 0;
    for (size_t size = 1; size <= ThreadBlockCache::kMaxCachedSize; size++)
    {
        uint32_t c = ThreadBlockCache::ClassOf(size);
        ASSERT_LT(c, ThreadBlockCache::kClassCount) << size;
        ASSERT_GE(ThreadBlockCache::ClassBytes(c), size) << size;
        // Class 0 has no class below it, and c - 1 would wrap because c is unsigned.
        if (c)
        {
            // The class below must be too small for the size, so c is the tightest fit and not
            // merely a sufficient one.
            ASSERT_LT(ThreadBlockCache::ClassBytes(c - 1), size) << size;
        }
        // From one size to the next the class may stay or rise by one. This rules out skipped
        // classes and any step back.
        ASSERT_TRUE(c == previous || c == previous + 1) << size;
        previous = c;
    }
    EXPECT_EQ(ThreadBlockCache::ClassOf(ThreadBlockCache::kMaxCachedSize + 1), ThreadBlockCache::kNoClass);
}

#ifdef ORVEX_POISON_CACHED_BLOCKS
// The leak checker follows no pointer kept in poisoned memory: a cached block's links stay
// readable, its user bytes poisoned.
TEST(ThreadBlockCache, CachedBlocksKeepTheirLinksVisibleToTheLeakChecker)
{
    // The blocks pushed below come from std::malloc to match the std::free that the cache is
    // given.
    ThreadBlockCache cache(&std::free);
    const uint32_t thread = AllocatorThreadIndex::Current();
    const uint32_t c = ThreadBlockCache::ClassOf(64);
    void* blocks[3];
    for (void*& b : blocks)
    {
        // The lead bytes come first, where the cache keeps its links, and the 64 user bytes
        // follow.
        b = std::malloc(ThreadBlockCache::kLeadBytes + 64);
        ASSERT_TRUE(cache.Push(thread, c, b, nullptr));
    }
    for (void* b : blocks)
    {
        // Null means that no byte of the lead is poisoned. The two checks after it cover the first
        // and the last of the 64 user bytes.
        EXPECT_EQ(__asan_region_is_poisoned(b, ThreadBlockCache::kLeadBytes), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(b) + ThreadBlockCache::kLeadBytes));
        EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(b) + ThreadBlockCache::kLeadBytes + 63));
    }
    void* note = nullptr;
    void* popped = cache.Pop(thread, c, note);
    // Last in, first out: blocks[2] was pushed last.
    ASSERT_EQ(popped, blocks[2]);
    // A popped block belongs to the caller again, so the test has to free it.
    std::free(popped);
}
#endif

// A released block is no longer owned or counted, and the thread's next request of its
// class gets it back without the system; other threads, other classes, padded blocks and
// sizes past the classes go to the system.
TEST(DefaultAllocator, ReleasedBlocksServeTheThreadsNextRequestOfTheirClass)
{
    // The counter is shared by the tests on this layer, so it is set to a known start.
    CountingSystem::s_Live = 0;
    // Declared outside the inner scope, because this block is meant to outlive the allocator.
    void* wide = nullptr;
    {
        OrvexDefaultAllocator<CountingSystem> a("TEST_DEFAULT");
        void* p = a.Allocate(100, 16);
        a.Deallocate(p);
        EXPECT_FALSE(a.OwnsPointer(p));
        EXPECT_EQ(a.GetAllocationCount(), 0u);
        EXPECT_EQ(a.GetUsedBytes(), 0u);
        // Released for the allocator, but still held from the system's point of view: the block
        // sits in this thread's cache.
        EXPECT_EQ(CountingSystem::s_Live, 1);

        void* q = a.Allocate(112, 16); // the same class
        EXPECT_EQ(q, p);
        EXPECT_TRUE(a.OwnsPointer(q));
        // The reused block reports the new request of 112 bytes, not the 100 it was first taken
        // for.
        EXPECT_EQ(a.GetAllocationSize(q), 112u);
        EXPECT_EQ(BlockHeader::Padding(q), 8u);
        std::memset(q, 0x5A, 112); // the whole class is usable
        EXPECT_EQ(CountingSystem::s_Live, 1);

        void* other = nullptr;
        // The other thread has a cache of its own with nothing in it, so its request takes a
        // second block from the system.
        std::thread([&] { other = a.Allocate(100, 16); }).join();
        EXPECT_NE(other, q);
        // One byte more than the 112 that the class holds, so this belongs to a larger class and
        // takes the third system block.
        void* larger = a.Allocate(113, 16);
        EXPECT_NE(larger, q);
        EXPECT_EQ(CountingSystem::s_Live, 3);
        // Puts q back into the cache, so it is available when the 64-aligned request below passes
        // it over.
        a.Deallocate(q);
        wide = a.Allocate(100, 64);
        EXPECT_NE(wide, q); // a wider alignment needs more room than the class
        void* huge = a.Allocate(ThreadBlockCache::kMaxCachedSize + 1, 16);
        int live = CountingSystem::s_Live;
        a.Deallocate(huge);
        // Too large for any class, so the release goes straight through to the system.
        EXPECT_EQ(CountingSystem::s_Live, live - 1);
        a.Deallocate(other);
        a.Deallocate(larger);
        EXPECT_EQ(a.GetAllocationCount(), 1u); // the 64-aligned block
        EXPECT_EQ(a.GetUsedBytes(), 100u);
        // 100 + 23 for the block still allocated. The cached blocks count neither as used nor as
        // reserved.
        EXPECT_EQ(a.GetReservedBytes(), 123u);
    }
    EXPECT_EQ(CountingSystem::s_Live, 1); // the block left allocated; the cached ones came back
    // The allocator is gone, so the test finds the start of the system's block through the header
    // and returns it by hand.
    CountingSystem::Free(BlockHeader::SystemBlock(wide));
}

// What a thread keeps is bounded per class, and an exiting thread gives its blocks back.
TEST(DefaultAllocator, ThreadsKeepFewReleasedBlocksAndReturnThemAtExit)
{
    CountingSystem::s_Live = 0;
    OrvexDefaultAllocator<CountingSystem> a("TEST_DEFAULT");
    // The work runs on a thread of its own, so that the thread's exit can be observed.
    std::thread([&] {
        std::vector<void*> blocks;
        for (uint32_t i = 0; i < ThreadBlockCache::kMaxPerClass + 10; i++)
            blocks.push_back(a.Allocate(64, 16));
        for (void* p : blocks)
            a.Deallocate(p);
        // kMaxPerClass + 10 blocks were released. The cache kept as many as the class may hold,
        // and the other 10 went back to the system.
        EXPECT_EQ(CountingSystem::s_Live, int(ThreadBlockCache::kMaxPerClass));
        // 16 KiB blocks until the thread's byte budget is spent.
        blocks.clear();
        const size_t big = 16384;
        // Asks for 10 blocks more than the byte budget could hold, so the budget is certain to be
        // reached if the class limit is not.
        for (size_t i = 0; i < ThreadBlockCache::kMaxBytesPerThread / big + 10; i++)
            blocks.push_back(a.Allocate(big, 16));
        for (void* p : blocks)
            a.Deallocate(p);
        // The 64-byte blocks are still cached, so they are taken off to leave only the 16 KiB
        // ones.
        size_t kept = size_t(CountingSystem::s_Live) - ThreadBlockCache::kMaxPerClass;
        EXPECT_LE(kept * big + ThreadBlockCache::kMaxPerClass * 64, ThreadBlockCache::kMaxBytesPerThread);
        // Strictly fewer than the budget divided by 16 KiB, because the 64-byte blocks already use
        // up part of the same budget.
        EXPECT_LT(kept, ThreadBlockCache::kMaxBytesPerThread / big);
        EXPECT_GT(kept, 0u);
    }).join();
    // The allocator still exists here, so it was the thread's exit and not the destructor that
    // returned the blocks.
    EXPECT_EQ(CountingSystem::s_Live, 0);
    EXPECT_EQ(a.GetAllocationCount(), 0u);
}

TEST(DefaultAllocator, SixthRegionIsReportedAndStillServed)
{
    // Without the address reservation there is nothing to allocate from, and the test stops.
    ASSERT_NE(RegionSystem::Region(0), nullptr);
    OrvexDefaultAllocator<RegionSystem> a("TEST_DEFAULT", 5);
    ConsoleCapture console;
    LogCapture log;
    std::vector<void*> blocks;
    for (int region = 0; region < 5; region++)
    {
        RegionSystem::s_Region = region;
        blocks.push_back(a.Allocate(100, 16));
    }
    // Five regions fit the five roots given to the constructor, so nothing is logged so far.
    EXPECT_EQ(log.Count(), 0u);
    RegionSystem::s_Region = 5;
    blocks.push_back(a.Allocate(100, 16));
    blocks.push_back(a.Allocate(100, 16));
    ASSERT_EQ(log.Count(), 1u); // once for the region
    EXPECT_EQ(log.Get()[0], kSixteenGigabytes);
    // The sixth region got no root, yet the loop below finds its blocks owned like the others.
    EXPECT_EQ(a.GetRegistryRootCount(), 5u);
    for (void* p : blocks)
    {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(a.OwnsPointer(p));
    }
    // Five blocks in the first regions and two in the sixth, 100 bytes each.
    EXPECT_EQ(a.GetAllocationCount(), 7u);
    EXPECT_EQ(a.GetUsedBytes(), 700u);
    for (void* p : blocks)
        EXPECT_TRUE(a.DeallocateIfOwned(p));
    EXPECT_FALSE(a.OwnsPointer(blocks.back()));
    EXPECT_EQ(a.GetAllocationCount(), 0u);
    EXPECT_EQ(a.GetOverheadBytes(), 0u);
    RegionSystem::s_Region = 0;
}

// The old block stays valid, counted and owned until the new one is registered.
TEST(DefaultAllocator, ReallocateKeepsTheOldBlockWhenTheNewOneCannotBeRegistered)
{
    ASSERT_NE(RegionSystem::Region(0), nullptr);
    OrvexDefaultAllocator<RegionSystem> a("TEST_DEFAULT", 5);
    RegionSystem::s_Region = 0;
    char* p = static_cast<char*>(a.Allocate(64, 16));
    std::memset(p, 7, 64);
    RegionSystem::s_Region = 6; // a fresh region: its first registry node is refused
    // Refuses a single node. The second Reallocate below makes the same request and succeeds,
    // which also shows that the failure left nothing behind that gets in its way.
    RegionSystem::s_FailCalloc = 1;
    EXPECT_EQ(a.Reallocate(p, 200, 16), nullptr);
    EXPECT_TRUE(a.OwnsPointer(p));
    // The last byte of the old block: the failed call must not have changed its contents.
    EXPECT_EQ(p[63], 7);
    EXPECT_EQ(a.GetUsedBytes(), 64u);
    EXPECT_EQ(a.GetAllocationCount(), 1u);

    char* q = static_cast<char*>(a.Reallocate(p, 200, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[63], 7);
    // Ownership has moved on: p is dropped once q is registered, and the used bytes go from 64 to
    // 200 instead of adding up to 264.
    EXPECT_FALSE(a.OwnsPointer(p));
    EXPECT_EQ(a.GetUsedBytes(), 200u);
    a.Deallocate(q);
    RegionSystem::s_Region = 0;
}

TEST(OwnershipRegistry, FiveRootsThenASideRegistry)
{
    OwnershipRegistry r(5);
    // Addresses are only recorded, never touched.
    auto at = [](uint64_t region, uint64_t low) { return reinterpret_cast<const void*>((region << 32) | low); };
    for (uint64_t region = 1; region <= 5; region++)
        EXPECT_EQ(r.Register(at(region, 0x1230)), OwnershipRegistry::kRegistered);
    // The sixth region finds the five roots taken. The result differs only for the first block of
    // such a region, so a caller can report it once per region.
    EXPECT_EQ(r.Register(at(6, 0x1230)), OwnershipRegistry::kRegisteredPastTheRoots);
    EXPECT_EQ(r.Register(at(6, 0x1240)), OwnershipRegistry::kRegistered); // the region is known now
    EXPECT_EQ(r.Register(at(7, 0x10)), OwnershipRegistry::kRegisteredPastTheRoots);
    EXPECT_EQ(r.GetRootCount(), 5u);
    EXPECT_EQ(r.GetRegionsPastTheRoots(), 2u);
    EXPECT_TRUE(r.Contains(at(6, 0x1240)));
    // A known region is not enough: this address in it was not registered.
    EXPECT_FALSE(r.Contains(at(6, 0x1250)));
    // The same low bits were registered in region 6 only, so a match must take the region into
    // account.
    EXPECT_FALSE(r.Contains(at(5, 0x1240)));
    // Five in the roots, two in region 6 and one in region 7.
    EXPECT_EQ(r.TakeCensus().blocks, 8u);

    for (uint64_t region = 1; region <= 5; region++)
        EXPECT_TRUE(r.Unregister(at(region, 0x1230)));
    EXPECT_TRUE(r.Unregister(at(6, 0x1230)));
    EXPECT_TRUE(r.Unregister(at(6, 0x1240)));
    EXPECT_TRUE(r.Unregister(at(7, 0x10)));
    // Removing the same address a second time is refused.
    EXPECT_FALSE(r.Unregister(at(7, 0x10)));
    OwnershipRegistry::Census c = r.TakeCensus();
    EXPECT_EQ(c.blocks, 0u);
    EXPECT_EQ(c.nodeBytes, 0u);
}

TEST(IphoneNewLabelAllocator, ReallocateKeepsOrMovesTheBlock)
{
    IphoneNewLabelAllocator a("TEST_NEW");
    char* p = static_cast<char*>(a.Allocate(100, 16));
    std::memset(p, 5, 100);
    // Shrinking from 100 to 50 bytes leaves the block where it is.
    EXPECT_EQ(a.Reallocate(p, 50, 16), p);
    char* q = static_cast<char*>(a.Reallocate(p, 5000, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    // Byte 99 lies beyond the 50 bytes of the shrink, yet it has to arrive in the new block: the
    // move copies more than the size last asked for.
    EXPECT_EQ(q[99], 5);
    EXPECT_FALSE(a.OwnsPointer(p));
    EXPECT_TRUE(a.OwnsPointer(q));
    // At least, not exactly: the reported size may be larger than the request.
    EXPECT_GE(a.GetAllocationSize(q), 5000u);
    a.Deallocate(q);
    EXPECT_EQ(a.GetOverheadBytes(), 0u);
}

TEST(AllocationRegistry, ManyRegionsBeyondTheFiveRoots)
{
    AllocationRegistry r;
    // The registry adjusts this counter by reference as nodes come and go. Ending at 0 therefore
    // shows that the nodes were given back.
    size_t overhead = 0;
    // Addresses are only recorded, never touched.
    for (uint64_t region = 1; region <= 40; region++)
    {
        const void* p = reinterpret_cast<const void*>((region << 32) | 0x1230);
        ASSERT_EQ(r.Register(p, overhead), AllocationRegistry::kRegistered);
    }
    // One root per region, with no limit at five as in the ownership registry above.
    EXPECT_EQ(r.GetRootCount(), 40u);
    for (uint64_t region = 1; region <= 40; region++)
    {
        EXPECT_TRUE(r.Contains(reinterpret_cast<const void*>((region << 32) | 0x1230)));
        EXPECT_FALSE(r.Contains(reinterpret_cast<const void*>((region << 32) | 0x1240)));
    }
    EXPECT_FALSE(r.Contains(reinterpret_cast<const void*>(uint64_t(41) << 32 | 0x1230)));
    for (uint64_t region = 1; region <= 40; region++)
        r.Unregister(reinterpret_cast<const void*>((region << 32) | 0x1230), overhead);
    EXPECT_EQ(overhead, 0u);
}

// ---- TLSF -------------------------------------------------------------------------------
TEST(Tlsf, MinimumPoolSize)
{
    EXPECT_EQ(tlsf_min_pool_size(), 6576u);
    // 8192 bytes held as 64-bit words, so that the pool starts at an address aligned to 8.
    std::vector<uint64_t> memory(8192 / 8);
    {
        ConsoleCapture console;
        // One byte below the minimum is refused with null and a message.
        EXPECT_EQ(tlsf_create_with_pool(memory.data(), 6575), nullptr);
        EXPECT_EQ(console.GetText(), "tlsf_create: Pool size must be at least 6576 bytes.\n");
    }
    tlsf_t t = tlsf_create_with_pool(memory.data(), 6576);
    ASSERT_NE(t, nullptr);
    void* p = tlsf_malloc(t, 24);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(tlsf_malloc(t, 8), nullptr); // the one block is taken
    tlsf_free(t, p);
    // tlsf_check returns 0 when it finds nothing inconsistent in the pool.
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, AllocateAlignReallocAndCoalesce)
{
    std::vector<uint64_t> memory(256 * 1024 / 8);
    tlsf_t t = tlsf_create_with_pool(memory.data(), memory.size() * 8);
    ASSERT_NE(t, nullptr);
    std::vector<void*> blocks;
    // 8 sizes with 4 alignments each give 32 blocks, about 100 KiB of the 256 KiB pool, so none of
    // these requests should fail.
    for (size_t size : {1, 24, 100, 255, 256, 1000, 4096, 20000})
        for (size_t align : {8, 16, 64, 512})
        {
            void* p = tlsf_memalign(t, align, size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            EXPECT_GE(tlsf_block_size(p), size);
            // Writes the full requested size. Should a block overlap the bookkeeping of its
            // neighbour, tlsf_check has a chance to notice.
            std::memset(p, 0x5A, size);
            blocks.push_back(p);
        }
    EXPECT_EQ(tlsf_check(t), 0);
    // Free every other block, then grow the survivors: in place where a free neighbour allows.
    for (size_t i = 0; i < blocks.size(); i += 2)
        tlsf_free(t, blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
    {
        // Starts from the block's real size and not from the request, so adding 64 is true growth
        // even where the block was larger than asked.
        blocks[i] = tlsf_realloc(t, blocks[i], tlsf_block_size(blocks[i]) + 64);
        ASSERT_NE(blocks[i], nullptr);
        // Only byte 0 is compared, because the smallest blocks had just one byte written.
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[0], 0x5A);
    }
    EXPECT_EQ(tlsf_check(t), 0);
    for (size_t i = 1; i < blocks.size(); i += 2)
        tlsf_free(t, blocks[i]);
    EXPECT_EQ(tlsf_check(t), 0);
    // Everything coalesced: one block covers almost the whole pool again (the request is
    // rounded up to its size class, hence the slack).
    void* whole = tlsf_malloc(t, memory.size() * 8 - tlsf_size() - 8192);
    EXPECT_NE(whole, nullptr);
    EXPECT_EQ(tlsf_malloc(t, 0), nullptr);
}

// ---- heap -------------------------------------------------------------------------------
TEST(DynamicHeapAllocator, PoolAndLargeBlockRules)
{
    Heap heap(kMiB, 256, false, "TEST_HEAP");
    // A quarter-pool-plus request is served by the front pool when it fits there.
    void* small = heap.Allocate(1000, 16);
    ASSERT_EQ(heap.GetPoolCount(), 1u);
    void* fits = heap.Allocate(300000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1u);
    EXPECT_EQ(heap.GetLargeBlockCount(), 0u);
    // With these the pool holds 1000 + 3 * 300000 = 901000 of 1048576 bytes. About 147000 are
    // left, too few for a fourth request of this size.
    void* fits2 = heap.Allocate(300000, 16);
    void* fits3 = heap.Allocate(300000, 16);
    EXPECT_EQ(heap.GetLargeBlockCount(), 0u);
    // The front pool is now too full: no new pool is made for it, it becomes a large block.
    void* large = heap.Allocate(300000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1u);
    EXPECT_EQ(heap.GetLargeBlockCount(), 1u);
    // A large block reports exactly the size requested.
    EXPECT_EQ(heap.GetAllocationSize(large), 300000u);
    // Bigger than the pool: always large.
    void* huge = heap.Allocate(2 * kMiB, 16);
    EXPECT_EQ(heap.GetLargeBlockCount(), 2u);
    EXPECT_TRUE(heap.OwnsPointer(huge));
    // As with the default allocator, an address inside the block is not its owner's handle.
    EXPECT_FALSE(heap.OwnsPointer(static_cast<char*>(huge) + 16));
    // A small request that the full pool can't hold opens a second pool.
    void* more = heap.Allocate(200000, 16);
    // 200000 is below a quarter of the pool, 262144, so the heap opens another pool instead of
    // making a large block.
    EXPECT_EQ(heap.GetPoolCount(), 2u);
    EXPECT_TRUE(heap.ValidateHeap());

    for (void* p : {small, fits, fits2, fits3, large, huge, more})
        EXPECT_TRUE(heap.DeallocateIfOwned(p));
    // Emptied pools are returned as well, so nothing remains reserved.
    EXPECT_EQ(heap.GetPoolCount(), 0u);
    EXPECT_EQ(heap.GetLargeBlockCount(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    int local;
    EXPECT_FALSE(heap.DeallocateIfOwned(&local));
}

TEST(DynamicHeapAllocator, LastBlockReturnsThePool)
{
    Heap heap(kMiB, 256, true, "TEST_HEAP");
    void* a = heap.Allocate(64, 16);
    void* b = heap.Allocate(64, 16);
    // The first small request reserves a whole pool, and the second is served from it.
    EXPECT_EQ(heap.GetReservedBytes(), kMiB);
    heap.Deallocate(a);
    // One block is still live, so the pool has to stay.
    EXPECT_EQ(heap.GetReservedBytes(), kMiB);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, SizeClassesReallocAndAlignment)
{
    Heap heap(kMiB, 256, false, "TEST_HEAP");
    void* p = heap.Allocate(33, 16); // rounds to the 34..-byte class: a multiple of 2
    EXPECT_GE(heap.GetAllocationSize(p), 48u);
    unsigned char* q = static_cast<unsigned char*>(heap.Allocate(100, 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 128, 0u);
    for (int i = 0; i < 100; i++)
        q[i] = static_cast<unsigned char>(i);
    q = static_cast<unsigned char*>(heap.Reallocate(q, 5000, 16));
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(q[i], i);
    // 3 MiB cannot fit a 1 MiB pool, so the contents move out of the pool into a large block.
    q = static_cast<unsigned char*>(heap.Reallocate(q, 3 * kMiB, 16)); // to a large block
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.GetLargeBlockCount(), 1u);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(q[i], i);
    // Size 0 releases the block and returns null, as the large block count shows next.
    EXPECT_EQ(heap.Reallocate(q, 0, 16), nullptr);
    EXPECT_EQ(heap.GetLargeBlockCount(), 0u);
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    {
        ConsoleCapture console;
        // Anything above 8 bytes added for bookkeeping or alignment would wrap around to a tiny
        // size. The heap has to notice this and return null.
        EXPECT_EQ(heap.Allocate(SIZE_MAX - 8, 16), nullptr);
        EXPECT_TRUE(console.Contains("Size overflow in allocator."));
    }
}

TEST(DynamicHeapAllocator, PoolRequestHalvesWhenTheSystemRefuses)
{
    DynamicHeapAllocator<FlakySystem> heap(kMiB, 256, false, "TEST_HEAP");
    // Refuses only the first request for a pool. The heap then tries half of it, so 512 KiB end up
    // reserved.
    FlakySystem::s_FailNext = 1;
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedBytes(), kMiB / 2);
    heap.Deallocate(p);
}

// ---- stack ------------------------------------------------------------------------------
TEST(StackAllocator, UnwindsPastFreedBlocks)
{
    StackAllocator s(4096, "TEST_STACK");
    char* a = static_cast<char*>(s.Allocate(100, 16));
    char* b = static_cast<char*>(s.Allocate(100, 16));
    char* c = static_cast<char*>(s.Allocate(100, 16));
    ASSERT_TRUE(s.InBlock(a) && s.InBlock(b) && s.InBlock(c));
    EXPECT_EQ(s.GetUsedBytes(), 300u);
    // 16 bytes for each of the three blocks.
    EXPECT_EQ(s.GetOverheadBytes(), 48u);
    // b is not on top, so its space cannot be reused until c above it goes as well.
    s.Deallocate(b);
    EXPECT_TRUE(s.OwnsPointer(c));
    s.Deallocate(c);
    // Top is back at A: the next block starts where B started.
    char* d = static_cast<char*>(s.Allocate(100, 16));
    EXPECT_EQ(d, b);
    s.Deallocate(d);
    s.Deallocate(a);
    EXPECT_TRUE(s.IsEmpty());
    // An empty stack starts over at its first address.
    EXPECT_EQ(s.Allocate(10, 16), a);
}

TEST(StackAllocator, ReallocateInPlaceOrMove)
{
    StackAllocator s(4096, "TEST_STACK");
    char* a = static_cast<char*>(s.Allocate(100, 16));
    std::memset(a, 7, 100);
    EXPECT_EQ(s.Reallocate(a, 1000, 16), a); // the top grows in place
    char* b = static_cast<char*>(s.Allocate(100, 16));
    EXPECT_GE(b, a + 1000); // the free space moved with the grown top
    EXPECT_EQ(s.Reallocate(a, 50, 16), a); // shrinking never moves
    char* moved = static_cast<char*>(s.Reallocate(a, 400, 16)); // not the top: copied
    EXPECT_NE(moved, a);
    // First and last byte of the 50 that the block had after shrinking.
    EXPECT_EQ(moved[0], 7);
    EXPECT_EQ(moved[49], 7);
    // Past the block end: the block goes to TempJobAlloc and comes back to it.
    char* big = static_cast<char*>(s.Reallocate(moved, 8000, 16));
    EXPECT_FALSE(s.InBlock(big));
    EXPECT_EQ(big[0], 7);
    EXPECT_GT(s.GetOverflowBytes(), 0u);
    s.Deallocate(big);
    s.Deallocate(b);
    EXPECT_EQ(s.GetOverflowBytes(), 0u);
    // The two moves released a and moved themselves, so b was the last block in the stack.
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StackAllocator, GrowsAtPerFrameUpdateAfterOverflow)
{
    StackAllocator s(64 * 1024, "TEST_STACK");
    // 100 KiB cannot fit the 64 KiB block, so the request is served from elsewhere and recorded as
    // overflow.
    void* overflow = s.Allocate(100 * 1024, 16);
    ASSERT_FALSE(s.InBlock(overflow));
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempJobAlloc)->OwnsPointer(overflow));
    EXPECT_GE(s.GetOverflowPeak(), 100u * 1024);
    s.PerFrameUpdate(); // still held: no growth
    EXPECT_EQ(s.GetBlockSize(), 64u * 1024);
    s.Deallocate(overflow);
    s.PerFrameUpdate();
    // The 64 KiB block and 100 KiB of overflow make 164 KiB, which the table below maps to 256
    // KiB.
    EXPECT_EQ(s.GetBlockSize(), 256u * 1024);
    EXPECT_EQ(s.GetReservedBytes(), 256u * 1024);
    // The update also resets the peak, so the next one finds no new overflow and leaves the size
    // alone.
    EXPECT_EQ(s.GetOverflowPeak(), 0u);
    s.PerFrameUpdate();
    EXPECT_EQ(s.GetBlockSize(), 256u * 1024);

    struct Case
    {
        size_t required, grown;
    };
    // The small cases round up to a power of two, 3 to 4 for instance. Those from 2 MiB on round
    // up to a whole MiB, so 2 MiB + 1 gives 3 MiB.
    for (Case c : {Case{1, 1}, Case{3, 4}, Case{164 * 1024, 256 * 1024}, Case{2 * kMiB, 2 * kMiB},
                   Case{2 * kMiB + 1, 3 * kMiB}, Case{5 * kMiB + 7, 6 * kMiB}})
        EXPECT_EQ(StackAllocator::GrownBlockSize(c.required), c.grown) << c.required;
}

TEST(TLSAllocator, SecondInstanceLogsTheError)
{
    // Capturing has to start before the allocator is made, because its constructor writes the
    // message.
    ConsoleCapture console;
    TLSAllocator<StackAllocator> second("SECOND");
    EXPECT_TRUE(console.Contains("Only one instance of the TLS allocator is allowed because of TLS implementation"));
}

// ---- linear allocator ---------------------------------------------------------------------
TEST(ThreadsafeLinearAllocator, LargeRequestsOverflow)
{
    const size_t kBlock = 4096;
    ThreadsafeLinearAllocator a(kBlock, 4, "TEST_LINEAR");
    // 4064 bytes still fit a 4096-byte block. One byte more, 4065 below, overflows.
    void* fits = a.Allocate(kBlock - 16 - 15 - 1, 16);
    EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(fits), 0);
    void* over = a.Allocate(kBlock - 16 - 15, 16);
    // Index -1 marks an allocation that lies in no block.
    EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(over), -1);
    EXPECT_EQ(a.GetOverflowCount(), 1);
    EXPECT_TRUE(a.OwnsPointer(over));
    EXPECT_EQ(a.GetAllocationSize(over), kBlock - 31);
    a.Deallocate(over);
    EXPECT_EQ(a.GetOverflowCount(), 0);
    EXPECT_FALSE(a.OwnsPointer(over));
    a.Deallocate(fits);
    int local;
    EXPECT_FALSE(a.DeallocateIfOwned(&local));
}

// Blocks filled with runs of their own (200 bytes) and with a thread's chunks (8 bytes).
TEST(ThreadsafeLinearAllocator, FullBlocksOverflowUntilOneDrains)
{
    const size_t kBlock = 1024;
    const int kBlocks = 64;
    for (size_t size : {size_t(200), size_t(8)})
    {
        SCOPED_TRACE(size);
        ThreadsafeLinearAllocator a(kBlock, kBlocks, "TEST_LINEAR");
        std::vector<std::vector<void*>> byBlock(kBlocks);
        void* overflow = nullptr;
        // Runs until an allocation has no block index, which happens once none of the 64 blocks
        // has room for it.
        while (!overflow)
        {
            void* p = a.Allocate(size, 16);
            int index = ThreadsafeLinearAllocator::BlockIndexOf(p);
            if (index < 0)
                overflow = p;
            else
                byBlock[index].push_back(p);
        }
        EXPECT_EQ(a.GetBlockCount(), kBlocks);
        // No block is left to allocate from, so even the 8 bytes requested below overflow.
        EXPECT_EQ(a.GetCurrentBlock(), -1);
        EXPECT_EQ(a.GetReservedBytes(), kBlock * kBlocks);
        void* small = a.Allocate(8, 16);
        EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(small), -1);

        for (void* p : byBlock[17])
            a.Deallocate(p);
        // Block 17 has drained and becomes the current one, although its neighbours are still
        // full.
        EXPECT_EQ(a.GetCurrentBlock(), 17);
        void* reused = a.Allocate(size, 16);
        EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(reused), 17);
        // Allocation in the drained block starts again from its beginning and returns the same
        // first address.
        EXPECT_EQ(reused, byBlock[17][0]);
        a.Deallocate(overflow);
        a.Deallocate(small);
        EXPECT_EQ(a.GetOverflowCount(), 0);
    }
}

// A thread's chunk is used again as soon as it empties; one a thread leaves behind at its
// exit drains once the other threads have released what it allocated.
TEST(ThreadsafeLinearAllocator, ChunksStartOverAndExitingThreadsGiveTheirsBack)
{
    ThreadsafeLinearAllocator a(4096, 4, "TEST_LINEAR");
    void* p = a.Allocate(64, 16);
    a.Deallocate(p);
    void* again = a.Allocate(64, 16);
    EXPECT_EQ(again, p);
    a.Deallocate(again);
    // The baseline is measured and not taken as 0, since only the other thread's share matters
    // below.
    const size_t usedBefore = a.GetUsedBytes();

    std::vector<void*> blocks;
    // The thread ends before any of its blocks is released, so its chunk is left without an owner.
    std::thread([&] {
        for (int i = 0; i < 10; i++)
            blocks.push_back(a.Allocate(20, 16));
    }).join();
    // The chunk still counts as used while its ten blocks are live.
    EXPECT_GT(a.GetUsedBytes(), usedBefore);
    for (void* b : blocks)
        a.Deallocate(b);
    EXPECT_EQ(a.GetUsedBytes(), usedBefore);
}

TEST(ThreadsafeLinearAllocator, ReallocateAndMarkers)
{
    ThreadsafeLinearAllocator a(4096, 2, "TEST_LINEAR");
    char* p = static_cast<char*>(a.Allocate(64, 16));
    std::memset(p, 3, 64);
    EXPECT_EQ(a.Reallocate(p, 32, 16), p);
    char* q = static_cast<char*>(a.Reallocate(p, 128, 64));
    EXPECT_NE(q, p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    // Byte 63 lies past the 32 bytes of the shrink but is still carried over to the new block.
    EXPECT_EQ(q[63], 3);
    uint32_t marker;
    // Each allocation has a marker in the four bytes before it.
    std::memcpy(&marker, q - 4, 4);
    EXPECT_EQ(marker, ThreadsafeLinearAllocator::kLiveMarker);
    // The move released p, but its memory still belongs to the allocator, so the changed marker
    // can be read.
    std::memcpy(&marker, p - 4, 4);
    EXPECT_EQ(marker, ThreadsafeLinearAllocator::kFreedMarker);
    a.Deallocate(q);
}

TEST(ThreadsafeLinearAllocator, StressConcurrentAllocateAndFree)
{
    ThreadsafeLinearAllocator a(8192, 8, "TEST_LINEAR");
    const int kThreads = 4;
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> live;
            for (int i = 0; i < 4000; i++)
            {
                size_t size = 16 + (i * 37 + t * 11) % 700;
                unsigned char* p = static_cast<unsigned char*>(a.Allocate(size, 16));
                // Each thread writes its own value, 1 to 4, so overlapping blocks show up as a
                // foreign byte.
                std::memset(p, t + 1, size);
                live.push_back(p);
                if (live.size() > 12 || i % 5 == 0)
                {
                    for (unsigned char* q : live)
                    {
                        size_t n = a.GetAllocationSize(q);
                        for (size_t k = 0; k < n; k++)
                            if (q[k] != t + 1)
                            {
                                corrupted++;
                                // One fault per block is enough for the tally.
                                break;
                            }
                        a.Deallocate(q);
                    }
                    live.clear();
                }
            }
            for (unsigned char* q : live)
                a.Deallocate(q);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(corrupted.load(), 0);
    // The counters are read after the join, when they can no longer change.
    EXPECT_EQ(a.GetOverflowCount(), 0);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
}
