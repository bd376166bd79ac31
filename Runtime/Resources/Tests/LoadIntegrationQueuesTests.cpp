/*
 * Checks the block queue with a real producer thread and one consumer, then the reset of a whole
 * queue set on one thread. The consumer looks at the front record, uses its copy and then pops it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Resources/LoadIntegrationQueues.h"

TEST(LoadIntegrationQueues, ProducerThreadAndConsumerSeeEveryRecordOnceInOrderAcrossBlocks)
{
    // A tiny first block: the producer grows the queue many times while the consumer frees
    // the blocks it has read.
    SingleProducerBlockQueue<PendingUploadRecord> queue(2 * sizeof(PendingUploadRecord));
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            queue.Push(PendingUploadRecord{reinterpret_cast<void*>(uintptr_t(i)), uint64_t(i) * 3, i});
    });
    std::vector<int> seen;
    seen.reserve(kCount);
    PendingUploadRecord record;
    while (int(seen.size()) < kCount)
    {
        // An empty queue is normal here, as the producer may be behind; yielding lets it run.
        if (!queue.Front(record))
        {
            std::this_thread::yield();
            continue;
        }
        // Fence and ID are tied by a factor, so record 5 must carry 15; a half-written record
        // would break that.
        ASSERT_EQ(record.fence, uint64_t(record.instanceID) * 3) << "records are published whole";
        seen.push_back(record.instanceID);
        queue.Pop();
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
}

TEST(LoadIntegrationQueues, ResetStartsAfreshAndKeepsWorking)
{
    LoadIntegrationQueues queues;
    // Nothing is popped, so all 3000 entries are still queued when Reset runs.
    for (int i = 0; i < 3000; ++i)
        queues.objects.Push(i);
    int32_t front = -1;
    ASSERT_TRUE(queues.objects.Front(front));
    EXPECT_EQ(front, 0);
    queues.Reset();
    EXPECT_TRUE(queues.objects.IsEmpty());
    queues.objects.Push(7);
    ASSERT_TRUE(queues.objects.Front(front));
    EXPECT_EQ(front, 7);
}
