/*
 * Carries heap-allocated messages to the main thread, where ExecuteAll runs and deletes them. Each
 * message's pointer travels as payload 0 of a queue node, and nodes circulate between m_Queue and
 * m_NodePool, so posting allocates only when the pool is empty. The queue object is created during
 * start-up; the free functions look it up with Get and cope with its absence.
 */
#include "Runtime/Core/Jobs/MainThreadMessageQueue.h"

#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/StaticContainerHolder.h"

// The pool keeps queue nodes on a LockFreeStack through their leading next pointer.
static_assert(offsetof(LockFreeQueueNode, next) == 0, "queue nodes must start with their link");

namespace
{
constinit StaticContainerHolder<MainThreadMessageQueue> s_MessageQueue(kMemMessageLoop, 16);

struct MainThreadMessageQueueRegistration
{
    MainThreadMessageQueueRegistration()
    {
        s_MessageQueue.Register("", "", kStaticContainerCreateDuringInit, 0);
    }
} s_Registration;

LockFreeNode* AsStackNode(LockFreeQueueNode* node)
{
    return reinterpret_cast<LockFreeNode*>(node);
}

LockFreeQueueNode* NewNode()
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemMessageLoop, sizeof(LockFreeQueueNode), 16);
    return new (memory) LockFreeQueueNode{nullptr, {0, 0, 0}};
}
} // namespace

MainThreadMessageQueue::MainThreadMessageQueue()
{
    for (int i = 0; i < kPreloadedNodes; ++i)
        RecycleNode(NewNode());
}

MainThreadMessageQueue::~MainThreadMessageQueue()
{
    // Messages still queued are deleted without being executed. Draining the queue first moves its
    // nodes into the pool, so the loop below frees them along with the idle ones.
    while (LockFreeQueueNode* node = m_Queue.Dequeue())
    {
        ORVEX_DELETE(reinterpret_cast<MainThreadMessage*>(node->GetPayload(0)), kMemMessageLoop);
        RecycleNode(node);
    }
    while (LockFreeNode* node = m_NodePool.Pop())
        ORVEX_FREE(kMemMessageLoop, node);
}

LockFreeQueueNode* MainThreadMessageQueue::AllocateNode()
{
    if (LockFreeNode* node = m_NodePool.Pop())
        return reinterpret_cast<LockFreeQueueNode*>(node);
    // More messages in flight than the pool holds: the pool grows and keeps the node.
    return NewNode();
}

void MainThreadMessageQueue::RecycleNode(LockFreeQueueNode* node)
{
    // Clears the pointer so that an idle node does not keep the address of a deleted message.
    node->SetPayload(0, 0);
    m_NodePool.Push(AsStackNode(node));
}

void MainThreadMessageQueue::Post(MainThreadMessage* message)
{
    LockFreeQueueNode* node = AllocateNode();
    node->SetPayload(0, reinterpret_cast<uintptr_t>(message));
    m_Queue.Enqueue(node);
}

void MainThreadMessageQueue::ExecuteAll()
{
    // Runs until the queue is empty, so a message posted by Execute is handled in this same call.
    while (LockFreeQueueNode* node = m_Queue.Dequeue())
    {
        MainThreadMessage* message = reinterpret_cast<MainThreadMessage*>(node->GetPayload(0));
        message->Execute();
        ORVEX_DELETE(message, kMemMessageLoop);
        RecycleNode(node);
    }
}

// Takes ownership whatever the result: on false a non-null message has already been deleted, so
// the caller must not touch or delete it after the call.
bool PostMainThreadMessage(MainThreadMessage* message)
{
    if (message == nullptr)
        return false;
    MainThreadMessageQueue* queue = s_MessageQueue.Get();
    if (queue == nullptr)
    {
        ORVEX_DELETE(message, kMemMessageLoop);
        return false;
    }
    queue->Post(message);
    return true;
}

void ExecuteMainThreadMessages()
{
    if (MainThreadMessageQueue* queue = s_MessageQueue.Get())
        queue->ExecuteAll();
}
