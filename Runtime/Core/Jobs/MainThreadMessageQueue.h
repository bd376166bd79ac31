#pragma once
// Messages posted from any thread and run on the main thread, in posting order, by
// ExecuteMainThreadMessages once a frame. The queue is a static container created in the
// start-up registry's init pass and destroyed by its clean-up pass.
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

/// Allocate messages with ORVEX_NEW(..., kMemMessageLoop): the queue frees them under it.
class MainThreadMessage
{
public:
    virtual ~MainThreadMessage() {}
    virtual void Execute() = 0;
};

class MainThreadMessageQueue
{
public:
    static constexpr int kPreloadedNodes = 8;

    MainThreadMessageQueue();
    ~MainThreadMessageQueue(); ///< messages never run are destroyed unexecuted

    void Post(MainThreadMessage* message);
    /// Runs messages until the queue is empty, including messages they post themselves.
    void ExecuteAll();

private:
    LockFreeQueueNode* AllocateNode();
    void RecycleNode(LockFreeQueueNode* node);

    LockFreeQueue m_Queue;
    LockFreeStack m_NodePool;
};

/// Takes ownership of message from any thread. Without the queue (before the init pass or
/// after the clean-up pass) the message is destroyed unexecuted and false is returned.
bool PostMainThreadMessage(MainThreadMessage* message);
/// Called by the player loop every frame, on the main thread.
void ExecuteMainThreadMessages();
