/*
 * Cuts one call's items into ranges that fill batches in turn, with the fill position kept in the
 * caller's state between calls.
 */
#include "Runtime/Core/Jobs/BatchAppend.h"

#include "Runtime/Core/Log/LogAssert.h"

AppendedBatchRanges AppendItemsToBatches(BatchAppendState& state, size_t itemCount,
                                         dynamic_array<BatchItemRange>& ranges, dynamic_array<size_t>& batchIndices)
{
    AppendedBatchRanges result = {ranges.size(), 0};
    if (itemCount == 0)
        return result;
    if (state.batchCapacity == 0)
    {
        ErrorString("AppendItemsToBatches: batch capacity is 0, no item can be placed");
        return result;
    }
    while (itemCount > 0)
    {
        // A full batch is left only when another item arrives. With capacity 10 and 7 items in
        // batch 0, appending 15 gives {7, 3}, {0, 10} and {0, 2} in batches 0, 1 and 2.
        if (state.itemsInBatch >= state.batchCapacity)
        {
            ++state.batchIndex;
            state.itemsInBatch = 0;
        }
        const size_t room = state.batchCapacity - state.itemsInBatch;
        const size_t count = itemCount < room ? itemCount : room;
        ranges.push_back(BatchItemRange{state.itemsInBatch, count});
        batchIndices.push_back(state.batchIndex);
        state.itemsInBatch += count;
        itemCount -= count;
        ++result.rangeCount;
    }
    return result;
}
