#pragma once
// Splitting item counts over the job queue's workers.
#include <cstddef>

struct BlockRange
{
    size_t startIndex;
    size_t rangeSize;
    size_t rangesTotal;
};

/// 1 with no workers; else min(2 × workers + 2, ceil(items ÷ minItemsPerJob)), at most 16.
int CalculateJobCountForItems(size_t itemCount, size_t minItemsPerJob, int workerCount);
/// The same for the global queue's workers.
int CalculateJobCountForItems(size_t itemCount, size_t minItemsPerJob);
/// Fills ranges (room for 16) with equal blocks, the last taking the rest; returns the count.
int SplitIntoBlockRanges(BlockRange* ranges, size_t itemCount, size_t minItemsPerJob, int workerCount);
int SplitIntoBlockRanges(BlockRange* ranges, size_t itemCount, size_t minItemsPerJob);
