/*
 * Checks the job system from the arithmetic that splits work up to the sleeping and waking of
 * worker threads. Jobs are scheduled in groups, a group may depend on another and may end with a
 * combine step, and waiting on a handle runs pending jobs on the waiting thread. Queues without
 * workers make the order predictable, since jobs then run just where the test waits or asks for
 * one. Job data lives on the test's stack, so a group must be finished before its data goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobBatcher.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Threads/Thread.h"

TEST(JobTests, JobCountAndBlockRanges)
{
    struct Case
    {
        size_t items, minItems;
        int workers, expected;
    };
    // The count is items divided by the minimum per job, limited to two jobs for each worker and
    // the calling thread, and to 16 overall. 1000 / 10 = 100 is cut to 2 * (3 + 1) = 8, while 50 /
    // 10 = 5 stays. Without workers, or without items, it is 1.
    const Case cases[] = {{1000, 10, 3, 8}, {1000, 100, 3, 8}, {50, 10, 3, 5},      {100000, 1, 3, 8},
                          {1000, 10, 0, 1}, {100000, 1, 7, 16}, {100000, 1, 127, 16}, {0, 10, 3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CalculateJobCountForItems(c.items, c.minItems, c.workers), c.expected)
            << c.items << "/" << c.minItems << " on " << c.workers;

    BlockRange ranges[16];
    // Ten items over at most 8 jobs round up to blocks of 2, which makes five ranges.
    ASSERT_EQ(SplitIntoBlockRanges(ranges, 10, 1, 3), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, size_t(i * 2));
        EXPECT_EQ(ranges[i].rangeSize, 2u);
        EXPECT_EQ(ranges[i].rangesTotal, 5u);
    }
    ASSERT_EQ(SplitIntoBlockRanges(ranges, 17, 1, 1), 4); // blocks of 5, the last takes the rest
    EXPECT_EQ(ranges[3].startIndex, 15u);
    EXPECT_EQ(ranges[3].rangeSize, 2u);
    // No items give no ranges, although the job count for zero items is 1.
    EXPECT_EQ(SplitIntoBlockRanges(ranges, 0, 1, 3), 0);

    // One processor is left for the main thread, and the result stops at 128.
    EXPECT_EQ(CalculateWorkerCount(4), 3);
    EXPECT_EQ(CalculateWorkerCount(8), 7);
    EXPECT_EQ(CalculateWorkerCount(1), 0);
    EXPECT_EQ(CalculateWorkerCount(300), 128);
}

namespace
{
struct ForEachData
{
    // One counter per index, because the total alone would not notice one index run twice and
    // another skipped.
    std::atomic<int> calls[100];
    std::atomic<int> total{0};
    std::atomic<int> combines{0};
    bool allDoneBeforeCombine = false;
};

void CountIndex(void* userData, unsigned index)
{
    ForEachData* d = static_cast<ForEachData*>(userData);
    d->calls[index].fetch_add(1);
    d->total.fetch_add(1);
}

void CombineForEach(void* userData)
{
    ForEachData* d = static_cast<ForEachData*>(userData);
    // A plain bool is enough: the combine step writes it once, and the test reads it after waiting
    // for the group.
    d->allDoneBeforeCombine = d->total.load() == 100;
    d->combines.fetch_add(1);
}

struct OrderData
{
    std::atomic<bool> dependencyCombined{false};
    std::atomic<int> started{0};
    // Starts true and is just ever cleared, so one job that starts too early is enough to fail the
    // test.
    bool startedAfterDependency = true;
};

void SlowIndex(void* userData, unsigned)
{
    // The spinning makes the group last long enough for a dependent job to overtake it if the
    // dependency were ignored.
    volatile int spin = 0;
    for (int i = 0; i < 2000; ++i)
        spin = spin + i;
}

void MarkCombined(void* userData)
{
    static_cast<OrderData*>(userData)->dependencyCombined.store(true);
}

void CheckAfter(void* userData)
{
    OrderData* d = static_cast<OrderData*>(userData);
    if (!d->dependencyCombined.load())
        d->startedAfterDependency = false;
    d->started.fetch_add(1);
}

void Increment(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
} // namespace

class JobQueueWorkers : public ::testing::TestWithParam<int>
{
};

TEST_P(JobQueueWorkers, ParallelForCallsEveryIndexOnceThenCombine)
{
    WorkerJobQueue queue(GetParam(), "Test Jobs", "Worker Thread");
    for (int flags : {int(kJobQueued), int(kJobImmediate)})
    {
        ForEachData data;
        // Set by hand because, before C++20, a default-constructed atomic holds no defined value.
        for (auto& c : data.calls)
            c.store(0);
        JobGroupHandle handle;
        queue.ScheduleParallelForJob(handle, CountIndex, &data, 100, JobGroupHandle(), CombineForEach, flags);
        queue.WaitForJobGroup(handle);
        // Waiting also resets the handle, so it can be used again for the next group.
        EXPECT_FALSE(handle.IsValid());
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(data.calls[i].load(), 1) << "index " << i << " flags " << flags;
        EXPECT_EQ(data.combines.load(), 1);
        EXPECT_TRUE(data.allDoneBeforeCombine);
    }
}

TEST_P(JobQueueWorkers, DependentJobStartsOnlyAfterCombine)
{
    WorkerJobQueue queue(GetParam(), "Test Jobs", "Worker Thread");
    for (int flags : {int(kJobQueued), int(kJobImmediate)})
    {
        OrderData data;
        JobGroupHandle first, second, third;
        queue.ScheduleParallelForJob(first, SlowIndex, &data, 16, JobGroupHandle(), MarkCombined, flags);
        // Two groups depend on the same one, and both must be released by its completion. They
        // must start after its combine step, not merely after its last iteration.
        queue.ScheduleJobAfter(second, CheckAfter, &data, first, flags);
        queue.ScheduleJobAfter(third, CheckAfter, &data, first, kJobImmediate);
        queue.WaitForJobGroup(second);
        queue.WaitForJobGroup(third);
        EXPECT_EQ(data.started.load(), 2);
        EXPECT_TRUE(data.startedAfterDependency);
        // The group is complete by now, since both dependents have run; this wait returns the
        // handle to its empty state.
        queue.WaitForJobGroup(first);
    }
}

TEST_P(JobQueueWorkers, HandlesOfRecycledGroupsReadAsComplete)
{
    WorkerJobQueue queue(GetParam(), "Test Jobs", "Worker Thread");
    std::atomic<int> counter(0);
    JobGroupHandle empty;
    queue.WaitForJobGroup(empty); // returns at once
    EXPECT_TRUE(queue.IsJobGroupComplete(empty));

    JobGroupHandle handle;
    queue.ScheduleJob(handle, Increment, &counter, kJobQueued);
    // Waiting resets the handle passed in, not copies of it, so this one still names the finished
    // group.
    JobGroupHandle old = handle;
    queue.WaitForJobGroup(handle);
    queue.ScheduleJob(handle, Increment, &counter, kJobQueued); // reuses the record
    // The record now serves a newer group. The old handle must not be mistaken for it, or waiting
    // on the copy would wait for unrelated work.
    EXPECT_TRUE(queue.IsJobGroupComplete(old));
    queue.WaitForJobGroup(old);
    queue.WaitForJobGroup(handle);
    EXPECT_EQ(counter.load(), 2);

    JobListEntry list[3] = {{Increment, &counter}, {Increment, &counter}, {Increment, &counter}};
    // An empty list schedules no group, so the handle stays invalid and there is nothing to wait
    // for.
    queue.ScheduleJobList(handle, list, 0, kJobQueued);
    EXPECT_FALSE(handle.IsValid());
    queue.ScheduleJobList(handle, list, 3, kJobQueued);
    queue.WaitForJobGroup(handle);
    EXPECT_EQ(counter.load(), 5);
}

namespace
{
struct StressData
{
    std::atomic<int> sequence{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> leaves{0};
};

struct ChainLink
{
    StressData* data;
    int position;
};

void ChainStep(void* userData)
{
    ChainLink* link = static_cast<ChainLink*>(userData);
    // Each link depends on the previous one, so they run strictly in order.
    if (link->data->sequence.fetch_add(1) != link->position)
        link->data->outOfOrder.fetch_add(1);
}

void Leaf(void* userData, unsigned)
{
    static_cast<StressData*>(userData)->leaves.fetch_add(1);
}
} // namespace

TEST_P(JobQueueWorkers, StressThousandsOfTinyJobsWithDependencies)
{
    const int kLinks = 1500;
    WorkerJobQueue queue(GetParam(), "Test Jobs", "Worker Thread");
    StressData data;
    // Sized in advance because jobs hold pointers to the elements, which must not move while the
    // loop runs.
    std::vector<ChainLink> links(kLinks);
    std::vector<JobGroupHandle> chain(kLinks);
    std::vector<JobGroupHandle> fans(kLinks);
    for (int i = 0; i < kLinks; ++i)
    {
        links[i] = ChainLink{&data, i};
        JobGroupHandle previous = i ? chain[i - 1] : JobGroupHandle();
        int flags = i % 3 == 0 ? int(kJobImmediate) : int(kJobQueued);
        // The chain runs one link at a time, while three leaves hang off each link and may run
        // beside later links. Every third round asks for immediate scheduling, so both kinds of
        // request mix within one chain.
        queue.ScheduleJobAfter(chain[i], ChainStep, &links[i], previous, flags);
        queue.ScheduleParallelForJob(fans[i], Leaf, &data, 3, chain[i], nullptr, flags);
        // Waits in the middle of scheduling: at i = 99 it waits for fan 49, so groups finish and
        // are recycled while new ones are still being added. The final loop passes these handles
        // again, which is harmless because they are empty by then.
        if (i % 100 == 99)
            queue.WaitForJobGroup(fans[i - 50]);
    }
    for (int i = 0; i < kLinks; ++i)
        queue.WaitForJobGroup(fans[i]);
    // The fans depend on their links, so the whole chain has run already; this clears the last
    // link's handle.
    queue.WaitForJobGroup(chain[kLinks - 1]);
    EXPECT_EQ(data.sequence.load(), kLinks);
    EXPECT_EQ(data.outOfOrder.load(), 0);
    EXPECT_EQ(data.leaves.load(), 3 * kLinks);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobQueueWorkers, ::testing::Values(0, 3));

TEST(JobTests, BatcherKicksEverySecondJobAndOnDestruction)
{
    // Without workers nothing runs until ExecuteOneJob is called, so its result tells whether the
    // batcher has handed jobs over yet.
    WorkerJobQueue queue(0, "Test Jobs", "Worker Thread");
    std::atomic<int> counter(0);
    JobGroupHandle a, b, c;
    {
        JobBatcher batcher(kJobQueued, 2, &queue);
        batcher.ScheduleJobAfter(a, Increment, &counter);
        EXPECT_FALSE(queue.ExecuteOneJob()); // collected, not kicked
        batcher.ScheduleJobAfter(b, Increment, &counter);
        EXPECT_TRUE(queue.ExecuteOneJob());
        EXPECT_TRUE(queue.ExecuteOneJob());
        EXPECT_EQ(counter.load(), 2);
        // This is the first job of a new pair, so it is held back even though the job it depends
        // on has run. Leaving the scope hands it over.
        batcher.ScheduleJobAfter(c, Increment, &counter, a);
        EXPECT_FALSE(queue.ExecuteOneJob());
    }
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(counter.load(), 3);
    queue.WaitForJobGroup(c);
    EXPECT_TRUE(queue.IsJobGroupComplete(a));
}

TEST(JobTests, MainThreadGroupsRunOnlyFromTheMainThreadQueue)
{
    WorkerJobQueue queue(2, "Test Jobs", "Worker Thread");
    std::atomic<int> counter(0);
    JobGroupHandle first, second;
    queue.ScheduleJob(first, Increment, &counter, kJobMainThread);
    queue.ScheduleJob(second, Increment, &counter, kJobMainThread);
    // Two workers are available, yet they must leave main-thread groups alone.
    EXPECT_FALSE(queue.IsJobGroupComplete(first));
    // One call runs one group's job, leaving the second for the wait below.
    EXPECT_TRUE(queue.ExecuteMainThreadJobs());
    EXPECT_EQ(counter.load(), 1);
    queue.WaitForJobGroup(second); // the main thread runs it while waiting
    EXPECT_EQ(counter.load(), 2);
    EXPECT_FALSE(queue.ExecuteMainThreadJobs());
}

// A waiter that runs a queued group's jobs leaves its queued entry behind: shutting down must
// still give the group back.
TEST(JobTests, ShutdownReleasesAGroupItsWaiterRan)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemThread);
    // Compared with the count after the inner scope has destroyed the queue; a group record that
    // was not given back would leave it higher.
    const uint32_t before = allocator->GetAllocationCount();
    {
        WorkerJobQueue queue(0, "Test Jobs", "Worker Thread");
        std::atomic<int> counter(0);
        JobGroupHandle handle;
        queue.ScheduleJob(handle, Increment, &counter, kJobQueued);
        queue.WaitForJobGroup(handle);
        EXPECT_EQ(counter.load(), 1);
    }
    EXPECT_EQ(allocator->GetAllocationCount(), before);
}

namespace
{
struct CombineRunsQueuedWork
{
    // Lets the combine step call back into the queue that is running it.
    WorkerJobQueue* queue;
    std::atomic<int> jobs{0};
    bool ranQueuedEntry = false;
};

void CountJob(void* userData, unsigned) { static_cast<CombineRunsQueuedWork*>(userData)->jobs.fetch_add(1); }

void RunQueuedWork(void* userData)
{
    auto& data = *static_cast<CombineRunsQueuedWork*>(userData);
    // The group's own leftover entry is the one thing queued at this point, so true means that the
    // entry was met and dealt with.
    data.ranQueuedEntry = data.queue->ExecuteOneJob();
}
} // namespace

// A waiter runs a queued group's job itself; the group's combine then runs queued work and
// meets the group's own queued entry. That must not wait for the completion running under it.
TEST(JobTests, CombineThatRunsQueuedWorkMeetsItsOwnGroupQueued)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemThread);
    const uint32_t before = allocator->GetAllocationCount();
    {
        WorkerJobQueue queue(0, "Test Jobs", "Worker Thread");
        // Repeating the round shows that the queue stays usable after the nested call, including
        // for group records it takes up again.
        for (int round = 0; round < 3; ++round)
        {
            CombineRunsQueuedWork data;
            data.queue = &queue;
            JobGroupHandle handle;
            queue.ScheduleParallelForJob(handle, CountJob, &data, 1, JobGroupHandle(), RunQueuedWork, kJobQueued);
            // The waiting thread runs the single job and then the combine step, all within this
            // call; if the nested entry waited for its own group, this would never return.
            queue.WaitForJobGroup(handle);
            EXPECT_EQ(data.jobs.load(), 1);
            EXPECT_TRUE(data.ranQueuedEntry);
        }
    }
    EXPECT_EQ(allocator->GetAllocationCount(), before);
}

TEST(JobTests, GlobalQueueAndBackgroundCallbacks)
{
    // The functions below without a queue argument use the global queue, which exists from here
    // until DestroyJobSystem.
    CreateJobSystem();
    EXPECT_GE(GetWorkerJobQueueThreadCount(), 0);
    EXPECT_LE(GetWorkerJobQueueThreadCount(), 128);
    ForEachData data;
    for (auto& c : data.calls)
        c.store(0);
    JobGroupHandle handle;
    ScheduleParallelForJob(handle, CountIndex, &data, 100, CombineForEach);
    WaitForJobGroup(handle);
    EXPECT_EQ(data.total.load(), 100);
    EXPECT_EQ(data.combines.load(), 1);
    DestroyJobSystem();
    EXPECT_EQ(GetJobQueue(), nullptr);

    BackgroundJobQueue& background = GetBackgroundJobQueue();
    background.Start(); // no effect when the first use started it; a repeated run restarts it
    EXPECT_TRUE(background.IsStarted());
    std::atomic<int> counter(0);
    background.AddMainThreadCallback(Increment, &counter);
    background.AddMainThreadCallback(Increment, &counter);
    background.ExecuteMainThreadCallbacks();
    // After two passes the count is 2, so no callback is lost or repeated.
    background.ExecuteMainThreadCallbacks();
    EXPECT_EQ(counter.load(), 2);
    background.Shutdown();
    background.ExecuteMainThreadCallbacks(); // does nothing once stopped
    EXPECT_FALSE(background.IsStarted());
}

namespace
{
double ProcessCpuSeconds()
{
    timespec t;
    // This clock adds up the processor time of all threads in the process, so workers that poll
    // show up in it and sleeping ones do not.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// Waits for a group without running its jobs (as WaitForJobGroup would): only a worker can
/// finish it. False when it did not finish within the time-out.
bool CompletesOnAWorker(WorkerJobQueue& queue, const JobGroupHandle& handle)
{
    const double deadline = GetSecondsSinceStartup() + 10.0;
    while (!queue.IsJobGroupComplete(handle))
    {
        if (GetSecondsSinceStartup() > deadline)
            return false;
        // Sleeping between checks leaves the processor to the workers; the ten-second limit turns
        // a lost job into a failed test, not a hang.
        Thread::Sleep(0.0001);
    }
    return true;
}

struct Rendezvous
{
    int expected;
    std::atomic<int> arrived{0};
    std::atomic<int> met{0};
};

/// Returns once every job of the group is running at the same time (or after a time-out).
void MeetTheOthers(void* userData, unsigned)
{
    Rendezvous& r = *static_cast<Rendezvous*>(userData);
    r.arrived.fetch_add(1);
    const double deadline = GetSecondsSinceStartup() + 10.0;
    // A job holds its worker until the others arrive, so one worker cannot run the jobs in turn.
    // With fewer than three workers awake, the jobs wait here until the deadline.
    while (r.arrived.load() < r.expected && GetSecondsSinceStartup() < deadline)
        CpuPause();
    // Checked again because the loop also ends on the time-out, which must not count as a meeting.
    if (r.arrived.load() >= r.expected)
        r.met.fetch_add(1);
}
} // namespace

// Work arrives while the workers poll, give up polling, or sleep: a wake-up lost between a
// worker's last look at the queues and its sleep would leave the job to nobody.
TEST(JobTests, WorkQueuedAsWorkersGoToSleepStillRuns)
{
    WorkerJobQueue queue(3, "Test Jobs", "Worker Thread");
    std::atomic<int> counter(0);
    for (int round = 0; round < 300; ++round)
    {
        Thread::Sleep((round % 30) * 5e-6); // 0 to 145 microseconds, across the polling spell
        JobGroupHandle handle;
        // The test thread does not help with this job, so a worker has to notice it whichever
        // state the delay has left it in.
        queue.ScheduleJob(handle, Increment, &counter, kJobQueued);
        ASSERT_TRUE(CompletesOnAWorker(queue, handle)) << "round " << round;
    }
    EXPECT_EQ(counter.load(), 300);
}

// Every worker sleeps; one group of three jobs must wake all three, which then run together.
TEST(JobTests, OneGroupWakesAWorkerPerJob)
{
    WorkerJobQueue queue(3, "Test Jobs", "Worker Thread");
    for (int round = 0; round < 3; ++round)
    {
        Thread::Sleep(0.005); // past the polling spell: all asleep
        Rendezvous r;
        r.expected = 3;
        JobGroupHandle handle;
        queue.ScheduleParallelForJob(handle, MeetTheOthers, &r, 3, JobGroupHandle(), nullptr, kJobQueued);
        ASSERT_TRUE(CompletesOnAWorker(queue, handle)) << "round " << round;
        // Completion alone is not enough, since the group also completes after a time-out; all
        // three jobs must have seen the others.
        EXPECT_EQ(r.met.load(), 3) << "round " << round;
    }
}

// Workers poll for a short while after their last job, then sleep: an idle queue uses no
// processor time (three workers polling on would use 0.6 s in the 0.2 s window).
TEST(JobTests, IdleWorkersStopPollingAndSleep)
{
    WorkerJobQueue queue(3, "Test Jobs", "Worker Thread");
    std::atomic<int> counter(0);
    JobGroupHandle handle;
    queue.ScheduleParallelForJob(handle, [](void* c, unsigned) { Increment(c); }, &counter, 3, JobGroupHandle(),
                                 nullptr, kJobQueued);
    ASSERT_TRUE(CompletesOnAWorker(queue, handle));
    // Gives the workers time to finish polling, so that this spell is not charged to the measured
    // window.
    Thread::Sleep(0.02);
    const double before = ProcessCpuSeconds();
    Thread::Sleep(0.2);
    // The limit is also below the 0.2 s that a single worker still polling would use, so one that
    // fails to sleep is caught.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.06);
}
