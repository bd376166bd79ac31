#include "Runtime/Core/Allocator/NewDeleteLabelAllocator.h"

#include <malloc.h>

#include <cstring>

#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Log/LogAssert.h"

bool NewDeleteLabelAllocator::Register(void* p)
{
    AllocationRegistry::Result r;
    {
        AllocatorSpinLockScope lock(m_Lock);
        r = m_Registry.Register(p, m_BookKeepingMemoryUsage);
    }
    if (r == AllocationRegistry::kRegistered)
        return true;
    std::free(p);
    if (r == AllocationRegistry::kOutOfRoots)
        LogMessage("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kError, 0);
    return false;
}

void* NewDeleteLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = LowLevelAllocator::AlignedMalloc(size, alignment);
    if (!p || !Register(p))
        return nullptr;
    return p;
}

void* NewDeleteLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    if (alignment > alignof(std::max_align_t))
    {
        void* fresh = Allocate(size, alignment);
        if (!fresh)
            return nullptr;
        size_t old = GetAllocationSize(p);
        std::memcpy(fresh, p, old < size ? old : size);
        Deallocate(p);
        return fresh;
    }
    // Held across realloc so that the old address cannot be registered again by
    // another thread before its bit is cleared.
    void* fresh;
    {
        AllocatorSpinLockScope lock(m_Lock);
        uintptr_t old = reinterpret_cast<uintptr_t>(p); // only its bit is cleared after the call
        fresh = std::realloc(p, size);
        if (!fresh)
            return nullptr;
        m_Registry.Unregister(reinterpret_cast<const void*>(old), m_BookKeepingMemoryUsage);
    }
    return Register(fresh) ? fresh : nullptr;
}

void NewDeleteLabelAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    {
        AllocatorSpinLockScope lock(m_Lock);
        m_Registry.Unregister(p, m_BookKeepingMemoryUsage);
    }
    std::free(p);
}

bool NewDeleteLabelAllocator::DeallocateIfOwned(void* p)
{
    {
        AllocatorSpinLockScope lock(m_Lock);
        if (!m_Registry.Contains(p))
            return false;
        m_Registry.Unregister(p, m_BookKeepingMemoryUsage);
    }
    std::free(p);
    return true;
}

bool NewDeleteLabelAllocator::OwnsPointer(const void* p)
{
    if (!p)
        return false;
    AllocatorSpinLockScope lock(m_Lock);
    return m_Registry.Contains(p);
}

size_t NewDeleteLabelAllocator::GetAllocationSize(const void* p)
{
    return OwnsPointer(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
