/*
 * Routes navigation memory through five replaceable function pointers that start out on the
 * engine's labelled allocator. A block has to go back through the free of its own pair, and under
 * the hooks that made it, so hooks may change only while no block is outstanding.
 */
#include "Runtime/Navigation/NavMeshAlloc.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace nav
{
namespace
{
void* DefaultAlloc(size_t size)
{
    return MallocWithLabel(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
void DefaultFree(void* ptr) { FreeWithLabel(ptr, kMemAI); }
void* DefaultTempAlloc(size_t size)
{
    return MallocWithLabel(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
void DefaultTempFree(void* ptr) { FreeWithLabel(ptr, kMemTempAlloc); }
void* DefaultRealloc(void* ptr, size_t size)
{
    return ReallocWithLabel(ptr, size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

NavAllocFunction s_Alloc = DefaultAlloc;
NavFreeFunction s_Free = DefaultFree;
NavAllocFunction s_TempAlloc = DefaultTempAlloc;
NavFreeFunction s_TempFree = DefaultTempFree;
NavReallocFunction s_Realloc = DefaultRealloc;
} // namespace

// The pointers are plain globals written without a lock, so no other thread may allocate
// meanwhile.
void SetNavAllocatorHooks(NavAllocFunction alloc, NavFreeFunction free, NavAllocFunction tempAlloc,
                          NavFreeFunction tempFree, NavReallocFunction realloc)
{
    s_Alloc = alloc ? alloc : DefaultAlloc;
    s_Free = free ? free : DefaultFree;
    s_TempAlloc = tempAlloc ? tempAlloc : DefaultTempAlloc;
    s_TempFree = tempFree ? tempFree : DefaultTempFree;
    s_Realloc = realloc ? realloc : DefaultRealloc;
}

void* NavAlloc(size_t size) { return s_Alloc(size); }
// Hands ptr on unchecked, null included.
void* NavRealloc(void* ptr, size_t size) { return s_Realloc(ptr, size); }
void NavFree(void* ptr)
{
    // Null stops here, so an installed free hook needs no test of its own.
    if (ptr)
        s_Free(ptr);
}
void* NavTempAlloc(size_t size) { return s_TempAlloc(size); }
void NavTempFree(void* ptr)
{
    if (ptr)
        s_TempFree(ptr);
}
} // namespace nav
