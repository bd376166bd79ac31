/*
 * Exercises the lock-free stack, the queue and the pointer-with-tag pair, first with fixed
 * single-threaded sequences that pin order and node handover, then with racing threads. The stress
 * tests give each node or item an identity and compare what comes out after the race with what
 * went in, so a loss or a duplicate shows as a wrong count or value. RunTogether joins its threads
 * before it returns, which is why the code after it may read plain, non-atomic results. Stack and
 * pair nodes belong to the test itself, while queue nodes are allocated and freed through the
 * queue's own functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/AtomicPair.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

namespace
{
// The containers link the node in place through its base. Casting back with static_cast holds
// because the tests push nothing but TestNode objects.
struct TestNode : LockFreeNode
{
    int value;
};

// Starts all workers together so that they really contend.
template <typename Body>
void RunTogether(int threadCount, Body body)
{
    std::atomic<int> ready(0);
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it. The rest is captured by
    // reference, which is valid since the joins below come before these locals go away.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            // Each worker counts itself in and spins until the count reaches threadCount. With
            // four workers the first three wait for the fourth, so a slow thread start cannot let
            // one body finish before another begins.
            ready.fetch_add(1);
            while (ready.load() < threadCount)
                CpuPause();
            body(t);
        });
    for (std::thread& t : threads)
        t.join();
}
} // namespace

TEST(LockFreeStackTests, PopPopAllAndPushAllOrder)
{
    LockFreeStack* stack = CreateLockFreeStack();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);

    TestNode n[5];
    for (int i = 0; i < 5; ++i)
        n[i].value = i;
    stack->Push(&n[0]);
    stack->Push(&n[1]);
    stack->Push(&n[2]);
    EXPECT_FALSE(stack->IsEmpty());
    // PopAll detaches the whole chain with its links intact, newest node first, so pushes of 0, 1,
    // 2 are read back as 2, 1, 0.
    LockFreeNode* chain = stack->PopAll();
    EXPECT_TRUE(stack->IsEmpty());
    std::vector<int> order;
    for (LockFreeNode* p = chain; p; p = LoadNext(p))
        order.push_back(static_cast<TestNode*>(p)->value);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));

    // A pushed chain keeps its order and lands on top of what is there.
    stack->Push(&n[0]);
    // The caller links the inside of the chain and passes its first and last node. PushAll joins
    // the last one to the old top, so &n[0] follows &n[4].
    StoreNext(&n[3], &n[4]);
    stack->PushAll(&n[3], &n[4]);
    EXPECT_EQ(stack->Pop(), &n[3]);
    EXPECT_EQ(stack->Pop(), &n[4]);
    EXPECT_EQ(stack->Pop(), &n[0]);
    EXPECT_EQ(stack->Pop(), nullptr);
    DestroyLockFreeStack(stack);
}

TEST(LockFreeQueueTests, FifoWithPayloadMovedToAnotherNode)
{
    LockFreeQueue* queue = CreateLockFreeQueue();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    LockFreeQueueNode* a = LockFreeQueue::AllocateNode();
    LockFreeQueueNode* b = LockFreeQueue::AllocateNode();
    LockFreeQueueNode* c = LockFreeQueue::AllocateNode();
    // The tens digit names the node and the units digit the slot: b holds 20, 21, 22. A mix-up of
    // nodes or slots therefore shows in the value.
    for (int i = 0; i < 3; ++i)
    {
        a->SetPayload(i, 10 + i);
        b->SetPayload(i, 20 + i);
        c->SetPayload(i, 30 + i);
    }
    queue->Enqueue(a);
    // EnqueueChain expects the inner links to be made already. A plain write is enough here
    // because no other thread can see these nodes yet.
    b->next = c;
    queue->EnqueueChain(b, c);
    EXPECT_FALSE(queue->IsEmpty());

    std::vector<LockFreeQueueNode*> got;
    for (uintptr_t expected : {10, 20, 30})
    {
        // The payload comes back in a different node from the one that carried it in: 20 arrives
        // in a and 30 in b. Callers must read the returned node and not rely on its identity.
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetPayload(0), expected);
        EXPECT_EQ(node->GetPayload(1), expected + 1);
        EXPECT_EQ(node->GetPayload(2), expected + 2);
        got.push_back(node);
    }
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    // The first node handed back is the queue's original dummy, not a.
    EXPECT_NE(got[0], a);
    EXPECT_EQ(got[1], a);
    EXPECT_EQ(got[2], b);
    // Dequeued nodes belong to the caller, so these three are freed here, while the fourth stays
    // inside the queue.
    for (LockFreeQueueNode* node : got)
        LockFreeQueue::FreeNode(node);
    DestroyLockFreeQueue(queue); // frees c, now the dummy
}

TEST(AtomicPairTests, TaggedOperations)
{
    AtomicPair pair;
    TestNode n1, n2, n3;
    pair.Store(nullptr, 4);
    // A push goes through only if the tag given equals the stored one. The refused push must leave
    // no trace, which the link from n3 to n1 confirms further down.
    EXPECT_FALSE(pair.PushIfTag(&n1, 3));
    EXPECT_TRUE(pair.PushIfTag(&n1, 4));
    StoreNext(&n2, &n3);
    // A chain push joins its last node to the old pointer and leaves the tag at 4, so further
    // pushes with the same tag still match.
    EXPECT_TRUE(pair.PushChainIfTag(&n2, &n3, 4));
    EXPECT_EQ(pair.LoadPointer(), &n2);
    EXPECT_EQ(LoadNext(&n3), &n1);
    EXPECT_EQ(pair.LoadTag(), 4u);

    EXPECT_EQ(pair.TakeIfMatch(&n2, 5), nullptr); // wrong tag: untouched
    EXPECT_EQ(pair.TakeIfMatch(&n1, 4), nullptr); // wrong pointer
    // Pointer and tag must both match. Success empties the pointer and raises the tag from 4 to 5,
    // so a later attempt with the remembered pair of &n2 and 4 fails even if n2 is back on top.
    EXPECT_EQ(pair.TakeIfMatch(&n2, 4), &n2);
    AtomicPairValue v = pair.Load();
    EXPECT_EQ(v.pointer, nullptr);
    EXPECT_EQ(v.tag, 5u);

    pair.Store(&n1, 9);
    // ExchangeToTag asks for no expected tag: it returns the old pointer and leaves null with the
    // new tag.
    EXPECT_EQ(pair.ExchangeToTag(10), &n1);
    EXPECT_EQ(pair.LoadPointer(), nullptr);
    EXPECT_EQ(pair.LoadTag(), 10u);
    pair.Clear();
    EXPECT_EQ(pair.LoadTag(), 0u);
}

TEST(LockFreeStackTests, StressPushPopKeepsEveryNodeOnce)
{
    const int kThreads = 4, kNodesPerThread = 64, kRounds = 2000;
    LockFreeStack* stack = CreateLockFreeStack();
    // Sized once and never grown, because the stack holds the addresses of the elements.
    std::vector<TestNode> nodes(kThreads * kNodesPerThread);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].value = static_cast<int>(i);
        stack->Push(&nodes[i]);
    }
    // Each thread pops a few nodes and pushes them back, singly and as a chain.
    RunTogether(kThreads, [&](int) {
        for (int r = 0; r < kRounds; ++r)
        {
            // Each thread holds two nodes at most, so no more than 8 of the 256 are out at once
            // and the stack stays well filled.
            LockFreeNode* a = stack->Pop();
            LockFreeNode* b = stack->Pop();
            if (a && b)
            {
                // Pushing back the same nodes makes old addresses reappear on top while other
                // threads are in the middle of a pop, the case that a comparison of bare pointers
                // would miss.
                StoreNext(a, b);
                stack->PushAll(a, b);
            }
            else
            {
                if (a)
                    stack->Push(a);
                if (b)
                    stack->Push(b);
            }
        }
    });
    std::vector<int> seen;
    for (LockFreeNode* p = stack->PopAll(); p; p = LoadNext(p))
        seen.push_back(static_cast<TestNode*>(p)->value);
    // The race leaves the order open, so only the set is checked. After sorting, the values must
    // be exactly 0 to 255, which rules out both gaps and repeats.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), nodes.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], static_cast<int>(i));
    DestroyLockFreeStack(stack);
}

TEST(LockFreeQueueTests, StressProducersAndConsumersKeepPerProducerOrder)
{
    const int kProducers = 2, kConsumers = 2, kItems = 3000;
    LockFreeQueue* queue = CreateLockFreeQueue();
    std::vector<std::vector<LockFreeQueueNode*>> produced(kProducers);
    for (auto& list : produced)
        for (int i = 0; i < kItems; ++i)
            list.push_back(LockFreeQueue::AllocateNode());
    std::vector<std::vector<LockFreeQueueNode*>> consumed(kConsumers);
    // Shared by the consumers as their stop condition, since an empty queue does not tell whether
    // the producers have finished.
    std::atomic<int> taken(0);
    // Each consumer writes its own element only, and the elements are read after the join.
    bool orderKept[kConsumers] = {true, true};

    RunTogether(kProducers + kConsumers, [&](int t) {
        if (t < kProducers)
        {
            for (int i = 0; i < kItems; ++i)
            {
                LockFreeQueueNode* node = produced[t][i];
                node->SetPayload(0, t);
                node->SetPayload(1, i);
                // The third word is the complement of the second, so a payload mixed from two
                // items fails the check, for example index 5 beside ~6.
                node->SetPayload(2, ~static_cast<uintptr_t>(i));
                queue->Enqueue(node);
            }
            return;
        }
        int c = t - kProducers;
        long last[kProducers] = {-1, -1};
        while (taken.load() < kProducers * kItems)
        {
            LockFreeQueueNode* node = queue->Dequeue();
            // Another consumer may take the last item after the count was read, so null is normal
            // here and the loop checks the count again.
            if (!node)
            {
                CpuPause();
                continue;
            }
            taken.fetch_add(1);
            uintptr_t producer = node->GetPayload(0);
            long index = static_cast<long>(node->GetPayload(1));
            // A consumer sees only a share of each producer's items, so gaps are fine but the
            // index must rise: 3 then 7 passes, 7 then 3 fails. The range check on producer comes
            // first because it guards the access to last.
            if (producer >= kProducers || index <= last[producer] ||
                node->GetPayload(2) != ~static_cast<uintptr_t>(index))
                orderKept[c] = false;
            else
                last[producer] = index;
            consumed[c].push_back(node);
        }
    });
    EXPECT_TRUE(orderKept[0]);
    EXPECT_TRUE(orderKept[1]);
    EXPECT_EQ(consumed[0].size() + consumed[1].size(), static_cast<size_t>(kProducers * kItems));
    EXPECT_TRUE(queue->IsEmpty());
    for (auto& list : consumed)
        for (LockFreeQueueNode* node : list)
            LockFreeQueue::FreeNode(node);
    DestroyLockFreeQueue(queue);
}

TEST(AtomicPairTests, StressTaggedPushRacesWithClose)
{
    // Pushers park nodes while the tag is open; one thread closes it. Every node ends up
    // either in the closed chain or refused, never both, never lost.
    const int kPushers = 3, kNodesPerPusher = 2000;
    AtomicPair pair;
    pair.Store(nullptr, 0);
    std::vector<TestNode> nodes(kPushers * kNodesPerPusher);
    std::vector<std::vector<int>> refused(kPushers);
    LockFreeNode* closedChain = nullptr;
    std::atomic<int> pushed(0);

    RunTogether(kPushers + 1, [&](int t) {
        if (t == kPushers)
        {
            // Holds the close back until 2000 of the 6000 pushes have succeeded, so the closed
            // chain is never trivial. The tag is still open during the wait, so the count can get
            // there.
            while (pushed.load() < kNodesPerPusher)
                CpuPause();
            // Taking the chain and changing the tag is one step. Were it two, a node pushed in
            // between would be missing from the chain without having been refused.
            closedChain = static_cast<LockFreeNode*>(pair.ExchangeToTag(1));
            return;
        }
        for (int i = 0; i < kNodesPerPusher; ++i)
        {
            int index = t * kNodesPerPusher + i;
            // Must be set before the push, after which the node is visible to other threads.
            nodes[index].value = index;
            if (pair.PushIfTag(&nodes[index], 0))
                pushed.fetch_add(1);
            else
                refused[t].push_back(index);
        }
    });
    std::vector<int> all;
    for (LockFreeNode* p = closedChain; p; p = LoadNext(p))
        all.push_back(static_cast<TestNode*>(p)->value);
    EXPECT_GE(all.size(), static_cast<size_t>(kNodesPerPusher));
    for (auto& list : refused)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), nodes.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], static_cast<int>(i));
    EXPECT_EQ(pair.LoadPointer(), nullptr);
}
