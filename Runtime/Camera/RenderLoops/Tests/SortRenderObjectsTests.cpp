// The parallel sort of pass entries gives std::sort's order with and without workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/SortRenderObjects.h"

namespace
{
// Each pass names its object by index, and the order reads its keys through a pointer to objects,
// so that vector must not be resized while an order built on it is in use.
struct Entries
{
    std::vector<RenderObjectData> objects;
    std::vector<ForwardPassEntry> passes;
};

/// Few distinct keys, so that most comparisons run deep into the order.
Entries MakeEntries(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    Entries e;
    e.objects.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        RenderObjectData& o = e.objects[i];
        o.queue = int16_t(2000 + random() % 3);
        o.lightmapIndices = random() % 4;
        o.sortDistance = -float(random() % 1000);
        o.secondarySortValue = uint16_t(random() % 2);
        e.passes.push_back(ForwardPassEntry{nullptr, int32_t(i),
                                            uint32_t(random() % 2) | (random() % 2 ? uint32_t(ForwardPassEntry::kFirstPassOfObject) : 0u)});
    }
    // Until here passes[i] names object i; the shuffle separates input position from index. Each
    // object has exactly one pass, so objectIndex alone identifies an entry when results are
    // compared.
    std::shuffle(e.passes.begin(), e.passes.end(), random);
    return e;
}

TEST(SortRenderObjectsParallel, EqualsStdSortWithAndWithoutWorkers)
{
    // A job queue that already exists is kept, and the worker count then changes only the seed and
    // the failure message.
    const bool ownJobSystem = GetJobQueue() == nullptr;
    for (int workers : {0, 3})
    {
        if (ownJobSystem)
            CreateJobSystem(workers);
        // Covers the empty array and both sides of 64, the count from which AllowedJobCount grants
        // a job: 31 stays under it, 66 is just over.
        for (size_t count : {size_t(0), size_t(31), size_t(66), size_t(1000), size_t(10000), size_t(100000)})
        {
            Entries e = MakeEntries(count, uint32_t(count + workers));
            const ForwardOpaqueOrder order{e.objects.data(), true};
            std::vector<ForwardPassEntry> expected = e.passes;
            std::sort(expected.begin(), expected.end(), order);
            JobGroupHandle fence;
            SortRenderObjectsParallel(e.passes.data(), e.passes.size(), order, fence);
            // The sort works in place and may still be reading order, so the passes must not be
            // compared before the fence is done.
            WaitForJobGroup(fence);
            ASSERT_EQ(e.passes.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(e.passes[i].objectIndex, expected[i].objectIndex) << count << " entries, " << workers
                                                                            << " workers, at " << i;
        }
        if (ownJobSystem)
            DestroyJobSystem();
    }
}

// The packed keys order as the opaque order does, signed fields and equal leading keys included.
TEST(SortRenderObjectsParallel, PackedOpaqueKeysSortAsTheOpaqueOrder)
{
    std::mt19937 random(7);
    Entries e;
    constexpr size_t kCount = 3000;
    e.objects.resize(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        RenderObjectData& o = e.objects[i];
        o.layering = 0x80008000u + random() % 2;
        // Queues run from -2 to 2 and batch indices from -1 to 1. Packed as plain unsigned bits,
        // -1 would sort after 1.
        o.queue = int16_t(int(random() % 5) - 2);
        o.lightmapIndices = random() % 3;
        o.staticBatchIndex = int32_t(random() % 3) - 1;
        o.sortDistance = -float(random() % 50) * 0.25f;
        o.secondarySortValue = uint16_t(random() % 3);
        e.passes.push_back(ForwardPassEntry{nullptr, int32_t(i),
                                            uint32_t(random() % 2) | (random() % 2 ? uint32_t(ForwardPassEntry::kFirstPassOfObject) : 0u)});
    }
    for (bool distance : {false, true})
    {
        std::vector<ForwardPassEntry> expected = e.passes;
        std::sort(expected.begin(), expected.end(), ForwardOpaqueOrder{e.objects.data(), distance});
        std::vector<ForwardOpaqueSortKey> keys;
        // Each key carries its entry along, which lets the sorted keys be checked against entries
        // sorted by the full order.
        for (const ForwardPassEntry& entry : e.passes)
            keys.push_back(MakeForwardOpaqueSortKey(e.objects[size_t(entry.objectIndex)], entry, distance));
        std::sort(keys.begin(), keys.end(), ForwardOpaqueKeyOrder());
        for (size_t i = 0; i < kCount; ++i)
            ASSERT_EQ(keys[i].entry.objectIndex, expected[i].objectIndex) << "distance " << distance << " at " << i;
    }
}

TEST(SortRenderObjectsParallel, SortsWithoutAJobQueueAndThroughTheHeapWhenTheBudgetRunsOut)
{
    ASSERT_EQ(renderobjectsort::AllowedJobCount(63), 0);
    ASSERT_EQ(renderobjectsort::AllowedJobCount(64), 1);
    ASSERT_EQ(renderobjectsort::AllowedJobCount(1u << 20), 4);
    // Equal keys everywhere but the last: every partition is lopsided.
    std::vector<int> values(5000, 7);
    values.back() = 1;
    renderobjectsort::Context<int, std::less<int>> context(std::less<int>(), 0);
    // A budget of 2 is too small for 5000 values: even perfect halving would leave runs of 1250
    // after two rounds.
    context.Sort(values.data(), ptrdiff_t(values.size()), 2);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // The only 1 must travel from the last place to the first. A sort that lost it and left
    // nothing but sevens would still pass the check above.
    EXPECT_EQ(values.front(), 1);
}
} // namespace
