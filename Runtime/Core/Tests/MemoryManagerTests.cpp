/*
 * Tests the memory manager from outside: where each label leads, how odd sizes, alignments,
 * overflow, failure and wrong labels are handled, and how a thread gains and loses its temporary
 * stack. Blocks are requested through the label functions or the global operators, and the
 * allocators are then asked who really owns them. The manager is shared by the whole process, so
 * allocation counts are compared with an earlier reading and the custom allocator is removed
 * again. Thread state is tested on short-lived threads, and the teardown by the main thread runs
 * in a child process.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// An allocator that refuses everything: drives the out-of-memory path.
class RefusingAllocator : public BaseAllocator
{
public:
    RefusingAllocator() : BaseAllocator("REFUSING") {}
    void* Allocate(size_t, size_t) override
    {
        // Counted so that a test can tell a refused request from one that never arrived.
        m_Calls++;
        return nullptr;
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    // Owns nothing, so a search for the owner of a pointer never ends at this allocator.
    bool OwnsPointer(const void*) override { return false; }
    size_t GetAllocationSize(const void*) override { return 0; }
    int m_Calls = 0;
};

// The label must have an allocator, as the result is used without a check. A removed custom label
// would yield null here.
const char* AllocatorNameOf(MemLabelIdentifier label)
{
    return GetMemoryManager().GetAllocator(label)->GetName();
}
} // namespace

TEST(MemoryManager, RoutesEveryLabelToItsAllocator)
{
    struct Route
    {
        MemLabelIdentifier label;
        const char* allocator;
    };
    const Route routes[] = {
        {kMemTempLabels, "ALLOC_DEFAULT"},    {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"}, {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemDefault, "ALLOC_DEFAULT"},       {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemDynamicGeometry, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},        {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},          {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX"},           {kMemParticles, "ALLOC_DEFAULT"},
        {kMemProfiler, "ALLOC_PROFILER"},     {kMemMemoryProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemString, "ALLOC_DEFAULT"},
        {kMemEditorMetric, "ALLOC_DEFAULT"},
    };
    for (const Route& r : routes)
        EXPECT_STREQ(AllocatorNameOf(r.label), r.allocator) << "label " << r.label;

    // The table names only some labels. Counting over the full range catches an unlisted label
    // that has strayed from the default allocator: 13 may differ, no more and no fewer.
    int special = 0;
    for (int l = 0; l < kMemLabelCount; l++)
        if (std::strcmp(AllocatorNameOf(MemLabelIdentifier(l)), "ALLOC_DEFAULT") != 0)
            special++;
    EXPECT_EQ(special, 1 + 1 + 1 + 1 + 6 + 3); // temp thread, job, new/delete, game object, gfx, profiler

    MemoryManager& m = GetMemoryManager();
    // The order of registration is part of the check. The per-thread temporary allocator serves a
    // label without being in this list, and the fallback is kept apart as well.
    const char* registered[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete",
                                "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"};
    ASSERT_EQ(m.GetRegisteredAllocatorCount(), 6);
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(m.GetRegisteredAllocator(i)->GetName(), registered[i]);
    EXPECT_STREQ(m.GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
    EXPECT_LE(MemoryManager::ArenaUsed(), MemoryManager::kStaticArenaSize);
}

TEST(MemoryManager, LabelNames)
{
    EXPECT_STREQ(GetMemoryLabelName(kMemTempLabels), "TempLabels");
    EXPECT_STREQ(GetMemoryLabelName(kMemNewDelete), "NewDelete");
    // A reserved number has a name of its own. Numbers outside the table, negative ones included,
    // give "Custom" instead of indexing past its ends.
    EXPECT_STREQ(GetMemoryLabelName(102), "(reserved)");
    EXPECT_STREQ(GetMemoryLabelName(kMemEditorMetric), "EditorMetric");
    EXPECT_STREQ(GetMemoryLabelName(121), "Custom");
    EXPECT_STREQ(GetMemoryLabelName(-1), "Custom");
}

TEST(MemoryManager, SizeZeroAndAlignmentRules)
{
    MemoryManager& m = GetMemoryManager();
    // A request for 0 bytes is served as 1 byte, so the result is a real block that must be freed
    // like any other.
    void* one = MallocWithLabel(0, 16, kMemDefault, 0, "", __LINE__);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(m.GetAllocator(kMemDefault)->GetAllocationSize(one), 1u);
    FreeWithLabel(one, kMemDefault);

    // C++ requires a non-null result even for size 0. Here the block also has to offer at least 4
    // bytes.
    void* four = ::operator new(0);
    ASSERT_NE(four, nullptr);
    EXPECT_TRUE(m.GetAllocator(kMemNewDelete)->OwnsPointer(four));
    EXPECT_GE(m.GetAllocator(kMemNewDelete)->GetAllocationSize(four), 4u);
    ::operator delete(four);

    struct Case
    {
        size_t asked, expected;
    };
    // Alignments below 16 are raised to 16, larger ones are honoured as asked. Four labels are
    // tried because each leads to a different allocator.
    for (Case c : {Case{1, 16}, Case{4, 16}, Case{16, 16}, Case{32, 32}, Case{64, 64}, Case{256, 256}})
        for (MemLabelIdentifier label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete})
        {
            // 24 is not a multiple of 16, so blocks packed back to back would not be aligned by
            // chance.
            void* p = MallocWithLabel(24, c.asked, label, 0, "", __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u) << "label " << label << " align " << c.asked;
            FreeWithLabel(p, label);
        }
}

TEST(MemoryManager, OverflowIsLoggedAndReturnsNullEvenWithMayFail)
{
    ConsoleCapture console;
    // Adding any bookkeeping to SIZE_MAX would wrap to a small number and yield a block far too
    // short. The option silences an out-of-memory failure, but not this one.
    EXPECT_EQ(MallocWithLabel(SIZE_MAX, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    EXPECT_TRUE(console.Contains("Overflow in memory allocator"));

    // A second capture, so that the message from the first call cannot satisfy the check below.
    ConsoleCapture again;
    void* p = MallocWithLabel(8, 16, kMemDefault, 0, "", __LINE__);
    // A size 100 below the maximum must count as overflow too, so the check has to include what
    // the allocator adds to the request.
    EXPECT_EQ(ReallocWithLabel(p, SIZE_MAX - 100, 16, kMemDefault, 0, "", __LINE__), nullptr);
    EXPECT_TRUE(again.Contains("Overflow in memory allocator"));
    FreeWithLabel(p, kMemDefault); // untouched by the failed reallocation
}

TEST(MemoryManager, OutOfMemoryReportText)
{
    MemoryManager& m = GetMemoryManager();
    TempString text;
    m.FormatOutOfMemoryReport(text, 100, 16, kMemNewDelete, 42, "File.cpp");
    const std::string s(text.c_str());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It stops at "used: " because the figures after it depend on what is allocated
    // at the moment.
    EXPECT_EQ(s.rfind("Could not allocate memory: System out of memory!\n"
                      "Trying to allocate: 100B with 16 alignment. MemoryLabel: NewDelete\n"
                      "Allocation happend at: Line:42 in File.cpp\n"
                      "Memory overview\n\n[ ALLOC_DEFAULT ] used: ",
                      0),
              0u);
    EXPECT_NE(s.find("[ ALLOC_PROFILER ] used: "), std::string::npos);
    EXPECT_NE(s.find("B | peak: "), std::string::npos);
    EXPECT_EQ(s.find("ALLOC_FALLBACK"), std::string::npos); // only registered allocators

    // Through a refusing custom allocator: report without may-fail, silence with it.
    RefusingAllocator refusing;
    // The allocator lives in this test's frame, so its label has to be removed before the test
    // ends.
    MemLabelIdentifier custom = m.AddCustomAllocator(&refusing);
    ASSERT_GE(int(custom), int(kMemFirstCustomLabel));
    {
        ConsoleCapture console;
        EXPECT_EQ(MallocWithLabel(77, 16, custom, 0, "", 9), nullptr);
        EXPECT_TRUE(console.Contains("Trying to allocate: 77B with 16 alignment. MemoryLabel: Custom\n"));
        // An empty file name leaves nothing between "in " and the line end.
        EXPECT_TRUE(console.Contains("Allocation happend at: Line:9 in \n"));
    }
    {
        ConsoleCapture console;
        EXPECT_EQ(MallocWithLabel(77, 16, custom, kAllocateOptionReturnNullIfOutOfMemory, "", 9), nullptr);
        EXPECT_EQ(console.GetText(), "");
    }
    // One call for each request: a refusal is not retried on the same allocator.
    EXPECT_EQ(refusing.m_Calls, 2);
    m.RemoveCustomAllocator(custom);
    // The label of a removed allocator leads to null and not to the default allocator.
    EXPECT_EQ(m.GetAllocator(custom), nullptr);
}

TEST(MemoryManager, WrongLabelReleaseFindsTheOwner)
{
    MemoryManager& m = GetMemoryManager();
    BaseAllocator* gameObject = m.GetAllocator(kMemBaseObject);
    // Other code may hold blocks here, so only the change in the count has a meaning.
    uint32_t before = gameObject->GetAllocationCount();
    void* p = MallocWithLabel(40, 16, kMemBaseObject, 0, "", __LINE__);
    EXPECT_EQ(gameObject->GetAllocationCount(), before + 1);
    EXPECT_EQ(m.FindAllocatorOwningPointer(p), gameObject);
    // The label names the wrong allocator on purpose. The count falling back to its old value
    // shows that the block went to its real owner.
    FreeWithLabel(p, kMemDefault);
    EXPECT_EQ(gameObject->GetAllocationCount(), before);

    // A temporary label on a block of another allocator is not a licence to corrupt it.
    void* q = MallocWithLabel(40, 16, kMemGeometry, 0, "", __LINE__);
    BaseAllocator* gfx = m.GetAllocator(kMemGeometry);
    uint32_t gfxCount = gfx->GetAllocationCount();
    // The job allocator does not own this block, so the release has to be passed on to the
    // graphics one, whose count drops by one.
    FreeWithLabel(q, kMemTempJobAlloc);
    EXPECT_EQ(gfx->GetAllocationCount(), gfxCount - 1);
}

TEST(MemoryManager, ReallocateAcrossLabelsMovesTheBlock)
{
    MemoryManager& m = GetMemoryManager();
    struct Case
    {
        MemLabelIdentifier from, to;
        size_t oldSize, newSize;
    };
    // Covers growing and shrinking, and moves both into and out of the temporary allocators.
    const Case cases[] = {
        {kMemDefault, kMemBaseObject, 64, 200},   {kMemBaseObject, kMemGeometry, 200, 64},
        {kMemNewDelete, kMemProfiler, 100, 300},  {kMemTempAlloc, kMemDefault, 48, 96},
        {kMemTempJobAlloc, kMemTexture, 80, 40},  {kMemDefault, kMemTempAlloc, 32, 64},
    };
    for (const Case& c : cases)
    {
        unsigned char* p = static_cast<unsigned char*>(MallocWithLabel(c.oldSize, 16, c.from, 0, "", __LINE__));
        ASSERT_NE(p, nullptr);
        // The values of i * 7 modulo 256 repeat only after 256 steps and the largest block has 200
        // bytes, so no two bytes are equal and a shifted copy is noticed.
        for (size_t i = 0; i < c.oldSize; i++)
            p[i] = static_cast<unsigned char>(i * 7);
        unsigned char* q = static_cast<unsigned char*>(ReallocWithLabel(p, c.newSize, 16, c.to, 0, "", __LINE__));
        ASSERT_NE(q, nullptr);
        // For a temporary target the thread's own allocator may vouch for the block instead.
        EXPECT_EQ(m.FindAllocatorOwningPointer(q) == m.GetAllocator(c.to) ||
                      (c.to == kMemTempAlloc && m.GetThreadTempAllocator()->OwnsPointer(q)),
                  true)
            << c.from << " -> " << c.to;
        // Only the smaller of the two sizes is preserved: 64 bytes survive both the move from 64
        // to 200 and the one from 200 to 64. Bytes beyond that are not checked.
        size_t kept = c.oldSize < c.newSize ? c.oldSize : c.newSize;
        for (size_t i = 0; i < kept; i++)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << c.from << " -> " << c.to << " byte " << i;
        FreeWithLabel(q, c.to);
    }
    // Reallocating to 0 returns null, unlike MallocWithLabel, which turns 0 into a block of 1
    // byte.
    EXPECT_EQ(ReallocWithLabel(MallocWithLabel(8, 16, kMemDefault, 0, "", 0), 0, 16, kMemDefault, 0, "", 0), nullptr);
}

TEST(MemoryManager, TempAllocOnAnUnattachedThreadUsesTempJob)
{
    MemoryManager& m = GetMemoryManager();
    // Each flag starts at the value that fails, so a step the thread never reached cannot pass.
    bool usable = true, ownedByJob = false, nullAfter = false;
    std::thread t([&] {
        // The thread has not called AttachThread, so it has no stack of its own to serve temporary
        // requests.
        usable = m.GetThreadTempAllocator()->IsUsableOnThread();
        void* p = MallocWithLabel(100, 16, kMemTempAlloc, 0, "", __LINE__);
        ownedByJob = m.GetAllocator(kMemTempJobAlloc)->OwnsPointer(p);
        // The block lives in the job allocator although the label says temporary, so both the
        // reallocation and the release must find it there.
        p = ReallocWithLabel(p, 200, 16, kMemTempAlloc, 0, "", __LINE__);
        FreeWithLabel(p, kMemTempAlloc);
        // Set last, so it tells that the two calls above have returned.
        nullAfter = true;
    });
    t.join();
    EXPECT_FALSE(usable);
    EXPECT_TRUE(ownedByJob);
    EXPECT_TRUE(nullAfter);
}

TEST(MemoryManager, ThreadAttachAndDetachGiveAndTakeTheStack)
{
    MemoryManager& m = GetMemoryManager();
    size_t blockSize = 0;
    bool usableAfterDetach = true, stackServed = false, bigToJob = false;
    std::thread t([&] {
        // Size 0 asks for the default, which the check after the join puts at 65536 bytes.
        m.AttachThread(0);
        StackAllocator* stack = m.GetThreadTempAllocator()->GetThreadAllocator();
        blockSize = stack ? stack->GetBlockSize() : 0;
        void* p = MallocWithLabel(64, 16, kMemTempAlloc, 0, "", __LINE__);
        stackServed = stack && stack->InBlock(p);
        FreeWithLabel(p, kMemTempAlloc);
        // More than the 64 KiB stack holds: TempJobAlloc serves it, and takes it back.
        void* big = MallocWithLabel(100000, 16, kMemTempAlloc, 0, "", __LINE__);
        bigToJob = stack && !stack->InBlock(big) && m.GetAllocator(kMemTempJobAlloc)->OwnsPointer(big);
        FreeWithLabel(big, kMemTempAlloc);
        // The stack keeps account of the bytes that were served elsewhere on its behalf, and the
        // release must bring that figure back to 0.
        bigToJob = bigToJob && stack->GetOverflowBytes() == 0;
        // Resized only after both blocks are freed, when nothing points into the old stack.
        m.SetThreadTempAllocatorSize(262144);
        // A wrong size is passed on as a block size of 1, which makes the 65536 check after the
        // join fail.
        if (stack && stack->GetBlockSize() != 262144)
            blockSize = 1;
        m.DetachThread();
        usableAfterDetach = m.GetThreadTempAllocator()->IsUsableOnThread();
    });
    t.join();
    EXPECT_EQ(blockSize, 65536u);
    EXPECT_TRUE(stackServed);
    EXPECT_TRUE(bigToJob);
    EXPECT_FALSE(usableAfterDetach);
    EXPECT_TRUE(m.IsRoutingActive()); // only the main thread tears the manager down
    // Runs on the main thread, whose own stack of at least 1 MiB must be unaffected by the
    // worker's resize and detach.
    EXPECT_EQ(m.GetThreadTempAllocator()->GetThreadAllocator()->GetBlockSize() >= 1024u * 1024u, true);
}

TEST(MemoryManager, MainThreadDetachFallsBackAndToleratesStaleBlocks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child re-runs only this test
    // Detaching the main thread ends routing for the whole process, so it happens in a child and
    // the verdict comes back as the exit code. std::_Exit leaves without running static
    // destructors, which would otherwise run with the manager already taken down.
    EXPECT_EXIT(
        {
            MemoryManager& m = GetMemoryManager();
            void* stale = MallocWithLabel(64, 16, kMemDefault, 0, "", __LINE__);
            m.DetachThread();
            bool ok = !m.IsRoutingActive() && m.GetRegisteredAllocatorCount() == 0 &&
                      m.GetAllocator(kMemDefault) == m.GetFallbackAllocator();
            void* p = MallocWithLabel(64, 16, kMemDefault, 0, "", __LINE__);
            ok = ok && m.GetFallbackAllocator()->OwnsPointer(p);
            FreeWithLabel(p, kMemDefault);
            FreeWithLabel(stale, kMemDefault); // its allocator is gone: left alone
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MemoryManager, GlobalOperatorsUseNewDelete)
{
    BaseAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    EXPECT_NE(dynamic_cast<IphoneNewLabelAllocator*>(newDelete), nullptr);
    int* single = new int(5);
    int* array = new int[10];
    // An alignment above what plain new guarantees makes the compiler choose the aligned form of
    // operator new, so that overload is covered too.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* wide = new Wide;
    int* quiet = new (std::nothrow) int(1);
    EXPECT_TRUE(newDelete->OwnsPointer(single));
    EXPECT_TRUE(newDelete->OwnsPointer(array));
    EXPECT_TRUE(newDelete->OwnsPointer(wide));
    EXPECT_TRUE(newDelete->OwnsPointer(quiet));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete single;
    delete[] array;
    delete wide;
    delete quiet;
    // A released address must no longer count as owned, so the answer cannot rest on the address
    // range alone.
    EXPECT_FALSE(newDelete->OwnsPointer(single));
}

TEST(ScopedTempBuffer, StaysOnTheStackBelowTheLimitElseTakesTempAlloc)
{
    // 1999 is the largest size kept inside the object and 2000 the first that is not. The two
    // address checks prove that the buffer lies within the object itself.
    ScopedTempBuffer small(1999);
    EXPECT_TRUE(small.IsOnStack());
    EXPECT_GE(static_cast<uint8_t*>(small.Get()), reinterpret_cast<uint8_t*>(&small));
    EXPECT_LT(static_cast<uint8_t*>(small.Get()), reinterpret_cast<uint8_t*>(&small) + sizeof(small));
    // Fills the full requested size, so that a buffer even one byte short would be overrun and
    // could be caught by a memory checker.
    std::memset(small.Get(), 0xAB, 1999);

    ScopedTempBuffer large(2000);
    EXPECT_FALSE(large.IsOnStack());
    MemoryManager& m = GetMemoryManager();
    // The block must come from the temporary allocator of this thread, not from the default one.
    EXPECT_EQ(m.FindAllocatorOwningPointer(large.Get()), m.GetAllocator(kMemTempAlloc));
    std::memset(large.Get(), 0xCD, 2000);
}
