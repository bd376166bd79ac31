/*
 * Checks how items are spread over fixed-capacity batches when they arrive in several calls. The
 * state remembers the current batch and its fill, while each call appends its ranges and matching
 * batch indices to two parallel arrays.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/BatchAppend.h"
#include "Runtime/Core/Tests/CapturedConsole.h"

TEST(JobBatchAppendTests, ItemsFillBatchesInOrderAcrossCalls)
{
    struct Expected
    {
        size_t batch, offset, count;
    };
    struct Call
    {
        // A range is expected for each batch the call touches, so adding no items expects none.
        size_t items;
        std::vector<Expected> ranges;
    };
    // Capacity 4; the state carries over from call to call.
    const Call calls[] = {
        {3, {{0, 0, 3}}},
        {0, {}},
        {1, {{0, 3, 1}}},                         // exactly fills batch 0
        {1, {{1, 0, 1}}},                         // a full batch starts the next one
        {10, {{1, 1, 3}, {2, 0, 4}, {3, 0, 3}}},  // spans three batches
    };
    BatchAppendState state{4};
    dynamic_array<BatchItemRange> ranges;
    dynamic_array<size_t> batches;
    for (const Call& call : calls)
    {
        const size_t before = ranges.size();
        AppendedBatchRanges appended = AppendItemsToBatches(state, call.items, ranges, batches);
        // The arrays are not cleared between calls, so the result points at where this call's
        // ranges begin.
        EXPECT_EQ(appended.firstRange, before);
        ASSERT_EQ(appended.rangeCount, call.ranges.size()) << call.items << " items";
        ASSERT_EQ(ranges.size(), batches.size());
        size_t total = 0;
        for (size_t i = 0; i < appended.rangeCount; ++i)
        {
            const size_t r = appended.firstRange + i;
            EXPECT_EQ(batches[r], call.ranges[i].batch);
            EXPECT_EQ(ranges[r].offset, call.ranges[i].offset);
            EXPECT_EQ(ranges[r].count, call.ranges[i].count);
            total += ranges[r].count;
        }
        EXPECT_EQ(total, call.items);
    }
    // Fifteen items in total: three full batches of 4, and 3 items in batch 3.
    EXPECT_EQ(state.batchIndex, 3u);
    EXPECT_EQ(state.itemsInBatch, 3u);
}

TEST(JobBatchAppendTests, ZeroCapacityPlacesNothing)
{
    CapturedConsole console;
    // With no room in a batch, no number of batches could hold the items, so the call must report
    // this and return without adding ranges.
    BatchAppendState state{0};
    dynamic_array<BatchItemRange> ranges;
    dynamic_array<size_t> batches;
    AppendedBatchRanges appended = AppendItemsToBatches(state, 5, ranges, batches);
    EXPECT_EQ(appended.rangeCount, 0u);
    EXPECT_EQ(ranges.size(), 0u);
    EXPECT_TRUE(console.Contains("batch capacity is 0"));
}
