/*
 * Checks messages that may be posted from several threads but execute on the main thread. Posting
 * just queues a message; a later call to ExecuteMainThreadMessages runs and destroys what is
 * queued. The messages write to a shared log, from which the tests read order, thread and number
 * of destructions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/MainThreadMessageQueue.h"
#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// The order and the off-thread count need no lock as long as messages execute on one thread.
struct Log
{
    std::vector<int> order;
    int offMainThread = 0;
    std::atomic<int> destroyed{0};
};

class RecordMessage : public MainThreadMessage
{
public:
    RecordMessage(Log* log, int value, bool postsMore = false) : m_Log(log), m_Value(value), m_PostsMore(postsMore)
    {
    }
    // Counting here shows that the queue, which takes over the message when it is posted, deletes
    // it once it has run.
    ~RecordMessage() override { m_Log->destroyed.fetch_add(1); }
    void Execute() override
    {
        if (!CurrentThreadIsMainThread())
            ++m_Log->offMainThread;
        m_Log->order.push_back(m_Value);
        if (m_PostsMore) // a message may post more; they run in the same pass
            PostMainThreadMessage(ORVEX_NEW(RecordMessage, kMemMessageLoop)(m_Log, 1000));
    }

private:
    Log* m_Log;
    int m_Value;
    bool m_PostsMore;
};

struct PostData
{
    Log* log;
    int base;
};

void PostFromJob(void* userData, unsigned index)
{
    // The data is read before this returns, and the message keeps just the log pointer, so the log
    // must live until the messages have run.
    PostData* data = static_cast<PostData*>(userData);
    PostMainThreadMessage(ORVEX_NEW(RecordMessage, kMemMessageLoop)(data->log, data->base + int(index)));
}
} // namespace

TEST(JobMainThreadMessageTests, RunInPostingOrderOnTheMainThread)
{
    Log log;
    // More than the preloaded nodes, so the pool has to grow.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(PostMainThreadMessage(ORVEX_NEW(RecordMessage, kMemMessageLoop)(&log, i, i == 5)));
    EXPECT_TRUE(log.order.empty()); // nothing runs before the frame's pass

    ExecuteMainThreadMessages();
    ASSERT_EQ(log.order.size(), 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(log.order[i], i);
    // Message 5 posts this one while the pass runs, behind the 20 already queued, so it comes
    // last.
    EXPECT_EQ(log.order[20], 1000);
    EXPECT_EQ(log.offMainThread, 0);
    EXPECT_EQ(log.destroyed.load(), 21);

    ExecuteMainThreadMessages(); // empty: nothing runs twice
    EXPECT_EQ(log.order.size(), 21u);
}

TEST(JobMainThreadMessageTests, PostedFromAWorkerRunOnTheMainThread)
{
    WorkerJobQueue queue(2, "Test Jobs", "Worker Thread");
    Log log;
    PostData data{&log, 1};
    JobGroupHandle handle;
    queue.ScheduleJob(handle, [](void* d) { PostFromJob(d, 0); }, &data, kJobImmediate);
    queue.WaitForJobGroup(handle);
    // Waiting for the job guarantees that the message is queued, not that it has run; this call
    // runs it.
    ExecuteMainThreadMessages();
    ASSERT_EQ(log.order.size(), 1u);
    EXPECT_EQ(log.order[0], 1);
    EXPECT_EQ(log.offMainThread, 0);
}

TEST(JobMainThreadMessageTests, StressPostingFromThreadsWhileTheMainThreadDrains)
{
    const int kThreads = 4, kPerThread = 500;
    Log log;
    std::atomic<int> finished(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, &finished, t] {
            // Each thread gets its own block of 500 values, so a value tells its thread and
            // position: 1203 is number 203 of thread 2.
            PostData data{&log, t * kPerThread};
            for (int i = 0; i < kPerThread; ++i)
                PostFromJob(&data, unsigned(i));
            finished.fetch_add(1);
        });
    while (finished.load() < kThreads)
        ExecuteMainThreadMessages();
    for (std::thread& t : threads)
        t.join();
    // A message may be posted after the last pass in the loop and before its thread counts as
    // finished, so one more pass is needed after the joins.
    ExecuteMainThreadMessages();

    ASSERT_EQ(log.order.size(), size_t(kThreads * kPerThread));
    // Threads may interleave freely; order is promised just within one thread, so a next expected
    // position is kept for each.
    std::vector<int> next(kThreads, 0);
    for (int value : log.order)
    {
        const int t = value / kPerThread;
        EXPECT_EQ(value % kPerThread, next[t]) << "messages of one thread ran out of order";
        next[t] = value % kPerThread + 1;
    }
    EXPECT_EQ(log.offMainThread, 0);
    EXPECT_EQ(log.destroyed.load(), kThreads * kPerThread);
}
