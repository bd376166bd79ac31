#pragma once
// The record behind weak pointers: the target and every weak pointer share it through its
// reference count. The target clears it when it dies; weak pointers then read null. The
// pointer is atomic because the target may die on one thread while another reads it.
#include <atomic>

#include "Runtime/Core/Threads/ThreadSharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(void* target) : m_Target(target) {}

    void* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    /// Called by the target as it dies.
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

private:
    std::atomic<void*> m_Target;
};
