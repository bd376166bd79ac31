#pragma once
// Spreading items appended over several calls across batches of a fixed capacity (for
// example instances over fixed-size job or buffer batches).
#include <cstddef>

#include "Runtime/Core/Containers/dynamic_array.h"

/// Where the next item goes: the current batch and how many items it already holds.
struct BatchAppendState
{
    size_t batchCapacity;
    size_t batchIndex = 0;
    size_t itemsInBatch = 0;
};

/// A piece of one call's items that lands in one batch, starting at offset inside it.
struct BatchItemRange
{
    size_t offset;
    size_t count;
};

struct AppendedBatchRanges
{
    size_t firstRange;
    size_t rangeCount;
};

/// Appends one range per batch touched to ranges and that batch's number to batchIndices;
/// a full batch starts the next one. Items of a call go to the ranges in order. A capacity
/// of 0 holds nothing: the call logs an error and appends nothing.
AppendedBatchRanges AppendItemsToBatches(BatchAppendState& state, size_t itemCount,
                                         dynamic_array<BatchItemRange>& ranges, dynamic_array<size_t>& batchIndices);

/// The rendering code's name: items of one list cut into entries that fill fixed-size
/// blocks, never spanning two lists; answers the list's first entry and entry count.
inline AppendedBatchRanges AppendItemRangesToBlocks(BatchAppendState& state, size_t itemCount,
                                                    dynamic_array<BatchItemRange>& entries,
                                                    dynamic_array<size_t>& entryToBlock)
{
    return AppendItemsToBatches(state, itemCount, entries, entryToBlock);
}
