#pragma once
// Multi-producer, multi-consumer lock-free stack of LockFreeNodes. The top pointer carries a
// modification counter so that a node popped and pushed again between a thread's read and
// its replacement makes that replacement fail.
// Nodes must stay allocated while any thread may still pop them (the job system recycles its
// records and frees them only at the end).
#include "Runtime/Core/Threads/AtomicPair.h"

class alignas(16) LockFreeStack
{
public:
    LockFreeStack() { m_Top.pointer = nullptr; m_Top.tag = 0; }
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    void Push(LockFreeNode* node) { PushAll(node, node); }
    /// Pushes a chain already linked from first to last; first becomes the top.
    void PushAll(LockFreeNode* first, LockFreeNode* last);
    LockFreeNode* Pop(); ///< null when empty
    LockFreeNode* PopAll(); ///< the former top with its chain (last pushed first), or null
    bool IsEmpty() const { return AtomicPairDetail::LoadGuess(&m_Top).pointer == nullptr; }

private:
    AtomicPairValue m_Top; ///< {top node, modification counter}
};

/// Allocated under label Thread.
LockFreeStack* CreateLockFreeStack();
void DestroyLockFreeStack(LockFreeStack* stack);
