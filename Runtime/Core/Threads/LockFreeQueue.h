#pragma once
// Multi-producer, multi-consumer lock-free FIFO queue with a dummy head node. Dequeue hands
// back the former dummy carrying the payload of the node that follows it, so a consumer gets
// a different node object than the one enqueued, with the same three payload words.
// The queue owns one node at all times (its dummy) and frees it with the queue: every node
// given to a queue must therefore come from label Thread with alignment 16. A dequeued node
// may still be read by a consumer that lost a race, so nodes are recycled, not freed, while
// other threads use the queue.
#include <cstdint>

#include "Runtime/Core/Threads/AtomicPair.h"

struct alignas(16) LockFreeQueueNode
{
    LockFreeQueueNode* next;
    uintptr_t payload[3];

    // A stale consumer may still read a recycled node's payload: access it atomically.
    uintptr_t GetPayload(int i) const { return __atomic_load_n(&payload[i], __ATOMIC_RELAXED); }
    void SetPayload(int i, uintptr_t value) { __atomic_store_n(&payload[i], value, __ATOMIC_RELAXED); }
};

class alignas(16) LockFreeQueue
{
public:
    LockFreeQueue(); ///< allocates the first dummy node
    ~LockFreeQueue(); ///< frees the current dummy node
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    void Enqueue(LockFreeQueueNode* node) { EnqueueChain(node, node); }
    /// Appends a chain already linked from first to last.
    void EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last);
    LockFreeQueueNode* Dequeue(); ///< null when empty
    bool IsEmpty() const;

    /// A node suitable for any queue (label Thread, alignment 16), next and payload cleared.
    static LockFreeQueueNode* AllocateNode();
    static void FreeNode(LockFreeQueueNode* node);

private:
    AtomicPairValue m_Head; ///< {dummy node, modification counter}
    LockFreeQueueNode* m_Tail;
};

/// Allocated under label Thread, alignment 16.
LockFreeQueue* CreateLockFreeQueue();
void DestroyLockFreeQueue(LockFreeQueue* queue);
