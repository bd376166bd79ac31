#include "Runtime/Core/Threads/LockFreeQueue.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
LockFreeQueueNode* LoadNodeNext(const LockFreeQueueNode* node, int order)
{
    return __atomic_load_n(&node->next, order);
}
} // namespace

LockFreeQueueNode* LockFreeQueue::AllocateNode()
{
    void* p = ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16);
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(p);
    node->next = nullptr;
    node->payload[0] = node->payload[1] = node->payload[2] = 0;
    return node;
}

void LockFreeQueue::FreeNode(LockFreeQueueNode* node)
{
    ORVEX_FREE(kMemThread, node);
}

LockFreeQueue::LockFreeQueue()
{
    LockFreeQueueNode* dummy = AllocateNode();
    m_Head.pointer = dummy;
    m_Head.tag = 0;
    m_Tail = dummy;
}

LockFreeQueue::~LockFreeQueue()
{
    FreeNode(static_cast<LockFreeQueueNode*>(m_Head.pointer));
}

void LockFreeQueue::EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    __atomic_store_n(&last->next, nullptr, __ATOMIC_RELAXED);
    LockFreeQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store lands, consumers see the queue end at previous.
    __atomic_store_n(&previous->next, first, __ATOMIC_RELEASE);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Head);
    for (;;)
    {
        LockFreeQueueNode* head = static_cast<LockFreeQueueNode*>(current.pointer);
        LockFreeQueueNode* next = LoadNodeNext(head, __ATOMIC_ACQUIRE);
        if (next == nullptr)
        {
            // A head already dequeued past and recycled may look empty. The counter grows with
            // every move of the head: unchanged means that head was current when next was read.
            AtomicPairValue again = AtomicPairDetail::LoadGuess(&m_Head);
            if (again.tag == current.tag)
                return nullptr;
            current = again;
            continue;
        }
        // The payload is taken before the head moves: once next is the dummy, another consumer
        // may dequeue past it and overwrite its payload with the following node's.
        uintptr_t p0 = next->GetPayload(0);
        uintptr_t p1 = next->GetPayload(1);
        uintptr_t p2 = next->GetPayload(2);
        AtomicPairValue desired = {next, current.tag + 1};
        if (AtomicPairDetail::CompareExchange(&m_Head, current, desired))
        {
            head->SetPayload(0, p0);
            head->SetPayload(1, p1);
            head->SetPayload(2, p2);
            return head;
        }
    }
}

bool LockFreeQueue::IsEmpty() const
{
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Head);
    for (;;)
    {
        const LockFreeQueueNode* head = static_cast<const LockFreeQueueNode*>(current.pointer);
        if (LoadNodeNext(head, __ATOMIC_ACQUIRE) != nullptr)
            return false;
        AtomicPairValue again = AtomicPairDetail::LoadGuess(&m_Head);
        if (again.tag == current.tag)
            return true;
        current = again;
    }
}

LockFreeQueue* CreateLockFreeQueue()
{
    void* p = ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueue), 16);
    return new (p) LockFreeQueue();
}

void DestroyLockFreeQueue(LockFreeQueue* queue)
{
    ORVEX_DELETE(queue, kMemThread);
}
