#pragma once
// The small-block pool that the GUI element list and the render-texture pool take their
// tree nodes from: 32-byte blocks in 32768-byte bubbles under PoolAlloc, 16-byte aligned.
#include <cstddef>
#include <new>

#include "Runtime/Core/Utilities/MemoryPool.h"

/// Made on first use (safe from any thread) and entered in the global pool list, which
/// frees it at shut-down.
MemoryPool& GetGUIPoolAllocator();

/// Single-object allocations from the "mempoolalloc" pool; larger requests from the heap.
template <class T>
struct GUIPoolStlAllocator
{
    typedef T value_type;
    GUIPoolStlAllocator() = default;
    template <class U>
    GUIPoolStlAllocator(const GUIPoolStlAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n == 1 && sizeof(T) <= 32)
            return static_cast<T*>(GetGUIPoolAllocator().Allocate());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1 && sizeof(T) <= 32)
            GetGUIPoolAllocator().Deallocate(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const GUIPoolStlAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const GUIPoolStlAllocator<U>&) const
    {
        return false;
    }
};
