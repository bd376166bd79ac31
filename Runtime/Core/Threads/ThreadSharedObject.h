#pragma once
// An object shared between threads through an atomic reference count that starts at 1;
// the last Release destroys it and frees it under the label it was allocated with.
#include <atomic>

#include "Runtime/Core/Memory/MemoryManager.h"

class ThreadSharedObject
{
public:
    ThreadSharedObject() : m_RefCount(1) {}
    virtual ~ThreadSharedObject() {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Several references in one step.
    void Retain(int count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    /// The last release runs the destructor and frees the object under label.
    void Release(MemLabelIdentifier label) { Release(label, 1); }
    void Release(MemLabelIdentifier label, int count)
    {
        if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) == count)
            ORVEX_DELETE(this, label);
    }
    /// For objects made with plain new: the last release deletes through the deleting
    /// destructor.
    void ReleaseAndDelete()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount;
};
