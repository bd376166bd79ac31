/*
 * Checks that one handle can stand for several parallel-for groups. A list is begun on a handle,
 * groups are added to it, and ending it makes the handle valid; waiting on that handle then waits
 * for the listed groups. The cases run with no workers, where the waiting thread must do the work,
 * and with three.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Core/Jobs/JobDependencyList.h"
#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Tests/CapturedConsole.h"

namespace
{
struct Loop
{
    int iterations;
    std::atomic<int> done{0};
    std::atomic<int> combines{0};
    bool combinedAfterAll = false;
};

void Iterate(void* userData, unsigned)
{
    // Volatile keeps the compiler from removing the loop, so iterations take long enough to
    // overlap on several workers.
    volatile int spin = 0;
    for (int i = 0; i < 500; ++i)
        spin = spin + i;
    static_cast<Loop*>(userData)->done.fetch_add(1);
}

void Combine(void* userData)
{
    Loop* loop = static_cast<Loop*>(userData);
    // Runs after the iterations, so the counter must already be at its final value; an earlier
    // start would read less and leave the flag false.
    loop->combinedAfterAll = loop->done.load() == loop->iterations;
    loop->combines.fetch_add(1);
}

void Increment(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
} // namespace

class JobDependencyListWorkers : public ::testing::TestWithParam<int>
{
};

TEST_P(JobDependencyListWorkers, HandleCompletesAfterEveryListedParallelFor)
{
    WorkerJobQueue queue(GetParam(), "Test Jobs", "Worker Thread");
    for (int endFlags : {int(kJobQueued), int(kJobImmediate), int(kJobMainThread)})
    {
        std::atomic<int> earlier(0);
        JobGroupHandle handle, first;
        queue.ScheduleJob(handle, Increment, &earlier, kJobQueued);
        // The capacity of 3 leaves room for the groups added below, so no growth happens here.
        JobDependencyList* list = BeginJobDependencyList(handle, 3, &queue);
        EXPECT_EQ(earlier.load(), 1); // the group the handle held is waited for first
        EXPECT_FALSE(handle.IsValid());

        Loop a{40}, b{7}, c{25};
        // This group is scheduled directly and not listed; the handle covers it just through b,
        // which depends on it.
        queue.ScheduleParallelForJob(first, Iterate, &a, a.iterations, JobGroupHandle(), Combine, kJobQueued);
        AddParallelForToDependencyList(list, Iterate, &b, b.iterations, first, Combine, kJobImmediate);
        AddParallelForToDependencyList(list, Iterate, &c, c.iterations, JobGroupHandle(), Combine, kJobQueued);
        // Zero iterations must not add an entry, which would otherwise leave the handle waiting on
        // a group that was never scheduled.
        AddParallelForToDependencyList(list, Iterate, &a, 0, JobGroupHandle(), nullptr, kJobQueued); // nothing listed
        EndJobDependencyList(list, endFlags);
        ASSERT_TRUE(handle.IsValid());

        queue.WaitForJobGroup(handle);
        for (Loop* loop : {&b, &c})
        {
            EXPECT_EQ(loop->done.load(), loop->iterations) << "end flags " << endFlags;
            EXPECT_EQ(loop->combines.load(), 1);
            EXPECT_TRUE(loop->combinedAfterAll);
        }
        EXPECT_TRUE(queue.IsJobGroupComplete(first)); // b depended on it
        queue.WaitForJobGroup(first);
    }
}

TEST_P(JobDependencyListWorkers, FullListGrowsWithAWarning)
{
    WorkerJobQueue queue(GetParam(), "Test Jobs", "Worker Thread");
    CapturedConsole console;
    Loop loops[5] = {{3}, {3}, {3}, {3}, {3}};
    JobGroupHandle handle;
    JobDependencyList* list = BeginJobDependencyList(handle, 1, &queue);
    for (Loop& loop : loops)
        AddParallelForToDependencyList(list, Iterate, &loop, loop.iterations, JobGroupHandle(), Combine);
    EndJobDependencyList(list);
    queue.WaitForJobGroup(handle);
    for (Loop& loop : loops)
        EXPECT_EQ(loop.combines.load(), 1);
    EXPECT_TRUE(console.Contains("Job dependency list is full (capacity 1)"));
    // The second, third and fifth additions find the list full at capacity 1, 2 and 4, hence three
    // warnings for five groups.
    EXPECT_EQ(console.Count("Job dependency list is full"), 3u); // grows 1 -> 2 -> 4 -> 8
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobDependencyListWorkers, ::testing::Values(0, 3));
