#pragma once
// Raw memory straight from the system; allocators never take their own memory from the manager.
#include <cstddef>
#include <cstdlib>

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return std::malloc(size); }
    static void* Calloc(size_t count, size_t size) { return std::calloc(count, size); }
    static void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
    static void Free(void* p) { std::free(p); }
    /// Null on failure; malloc already gives max_align_t alignment, so it serves those requests.
    static void* AlignedMalloc(size_t size, size_t alignment)
    {
        if (alignment <= alignof(std::max_align_t))
            return std::malloc(size);
        void* p = nullptr;
        return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
    }
};
