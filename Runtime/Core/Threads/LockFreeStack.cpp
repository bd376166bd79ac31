/*
 * Push, Pop and PopAll share one pattern: guess the top pair, build a replacement whose counter is
 * one higher, and retry the exchange until no other thread came between.
 */
#include "Runtime/Core/Threads/LockFreeStack.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

void LockFreeStack::PushAll(LockFreeNode* first, LockFreeNode* last)
{
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Top);
    AtomicPairValue desired;
    desired.pointer = first;
    do
    {
        // Relinked on every attempt, because a failed exchange refreshes current with a new top.
        // The chain stays private to this thread until the exchange succeeds.
        StoreNext(last, static_cast<LockFreeNode*>(current.pointer));
        desired.tag = current.tag + 1;
    } while (!AtomicPairDetail::CompareExchange(&m_Top, current, desired));
}

LockFreeNode* LockFreeStack::Pop()
{
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Top);
    for (;;)
    {
        LockFreeNode* top = static_cast<LockFreeNode*>(current.pointer);
        if (top == nullptr)
            return nullptr; // the pointer half alone is read atomically: it was empty then
        // Another thread may pop top before this read, so the link can be stale. The counter has
        // then moved on, the exchange fails and the stale link is discarded.
        AtomicPairValue desired = {LoadNext(top), current.tag + 1};
        if (AtomicPairDetail::CompareExchange(&m_Top, current, desired))
            return top;
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    AtomicPairValue current = AtomicPairDetail::LoadGuess(&m_Top);
    AtomicPairValue desired;
    desired.pointer = nullptr;
    do
    {
        desired.tag = current.tag + 1;
    } while (!AtomicPairDetail::CompareExchange(&m_Top, current, desired));
    return static_cast<LockFreeNode*>(current.pointer);
}

LockFreeStack* CreateLockFreeStack()
{
    void* p = ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeStack), 16);
    return new (p) LockFreeStack();
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    ORVEX_DELETE(stack, kMemThread);
}
