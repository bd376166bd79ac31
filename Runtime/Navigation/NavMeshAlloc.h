#pragma once
// The five allocation hooks all navigation memory goes through. Without installed hooks (or
// after null ones) persistent memory comes from label AI and scratch memory from TempAlloc,
// 16-byte aligned; a failure returns null, which every caller reports as out of memory.
#include <cstddef>

namespace nav
{
typedef void* (*NavAllocFunction)(size_t size);
typedef void (*NavFreeFunction)(void* ptr);
typedef void* (*NavReallocFunction)(void* ptr, size_t size);

/// Null for any hook puts back its default.
void SetNavAllocatorHooks(NavAllocFunction alloc, NavFreeFunction free, NavAllocFunction tempAlloc,
                          NavFreeFunction tempFree, NavReallocFunction realloc);

void* NavAlloc(size_t size);
void* NavRealloc(void* ptr, size_t size);
void NavFree(void* ptr);
void* NavTempAlloc(size_t size);
void NavTempFree(void* ptr);

/// Grows buffer through NavRealloc to hold n elements, in whole steps of step (above 0); false,
/// with the buffer and capacity as they were, when memory runs out.
template <class T>
bool NavGrowInSteps(T*& buffer, int& capacity, int n, int step)
{
    if (n <= capacity)
        return true;
    const size_t grownCapacity = (size_t(n) + size_t(step) - 1) / size_t(step) * size_t(step);
    T* grown = static_cast<T*>(NavRealloc(buffer, sizeof(T) * grownCapacity));
    if (!grown)
        return false;
    buffer = grown;
    capacity = int(grownCapacity);
    return true;
}
} // namespace nav
