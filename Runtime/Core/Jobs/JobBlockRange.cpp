/*
 * Turns an item count into a job count and then into contiguous ranges that cover each item once.
 * The overloads without a worker count ask the global queue for it.
 */
#include "Runtime/Core/Jobs/JobBlockRange.h"

#include "Runtime/Core/Jobs/JobQueue.h"

int CalculateJobCountForItems(size_t itemCount, size_t minItemsPerJob, int workerCount)
{
    if (workerCount <= 0)
        return 1;
    if (minItemsPerJob == 0)
        minItemsPerJob = 1;
    size_t wanted = (itemCount + minItemsPerJob - 1) / minItemsPerJob;
    size_t limit = static_cast<size_t>(2 * workerCount + 2);
    size_t jobs = wanted < limit ? wanted : limit;
    // This cap is what lets callers of SplitIntoBlockRanges pass a fixed array of 16.
    if (jobs > 16)
        jobs = 16;
    // Zero items still answer 1, so the result can be used as a divisor.
    return jobs == 0 ? 1 : static_cast<int>(jobs);
}

int CalculateJobCountForItems(size_t itemCount, size_t minItemsPerJob)
{
    return CalculateJobCountForItems(itemCount, minItemsPerJob, GetWorkerJobQueueThreadCount());
}

int SplitIntoBlockRanges(BlockRange* ranges, size_t itemCount, size_t minItemsPerJob, int workerCount)
{
    if (itemCount == 0)
        return 0;
    size_t jobs = static_cast<size_t>(CalculateJobCountForItems(itemCount, minItemsPerJob, workerCount));
    size_t blockSize = (itemCount + jobs - 1) / jobs;
    // Rounding the block size up can leave fewer blocks than jobs: 10 items, minimum 1 and 3
    // workers give 8 jobs, blocks of 2 and so 5 ranges.
    size_t blocks = (itemCount + blockSize - 1) / blockSize;
    for (size_t i = 0; i < blocks; ++i)
    {
        ranges[i].startIndex = i * blockSize;
        ranges[i].rangeSize = i + 1 == blocks ? itemCount - i * blockSize : blockSize;
        ranges[i].rangesTotal = blocks;
    }
    return static_cast<int>(blocks);
}

int SplitIntoBlockRanges(BlockRange* ranges, size_t itemCount, size_t minItemsPerJob)
{
    return SplitIntoBlockRanges(ranges, itemCount, minItemsPerJob, GetWorkerJobQueueThreadCount());
}
