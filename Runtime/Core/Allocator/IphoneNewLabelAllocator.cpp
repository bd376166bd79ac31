#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"

#include <malloc.h>

#include <cstdlib>

#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Log/LogAssert.h"

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = LowLevelAllocator::AlignedMalloc(size, alignment);
    if (!p)
        return nullptr;
    OwnershipRegistry::Result r = m_Registry.Register(p);
    if (__builtin_expect(r != OwnershipRegistry::kRegistered, 0))
    {
        if (r == OwnershipRegistry::kOutOfNodes)
        {
            std::free(p);
            return nullptr;
        }
        LogMessage("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kError, 0);
    }
    return p;
}

// The system's realloc would release the old address before the new one is registered:
// a registration failure then could neither keep the old block nor hand out the new.
void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    size_t old = GetAllocationSize(p);
    if (old >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    return MoveToFreshBlock(p, old < size ? old : size, size, alignment);
}

bool IphoneNewLabelAllocator::DeallocateIfOwned(void* p)
{
    if (!p || !m_Registry.Unregister(p))
        return false;
    std::free(p);
    return true;
}

size_t IphoneNewLabelAllocator::GetAllocationSize(const void* p)
{
    return OwnsPointer(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
