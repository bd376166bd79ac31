// Temporary pass-through to the system allocator. Replaced by the full memory manager.
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>

void* MallocWithLabel(size_t size, size_t alignment, MemLabelIdentifier, int, const char*, int)
{
    void* p = nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    return p;
}

void* NewWithLabel(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line)
{
    return MallocWithLabel(size, alignment, label, 0, file, line);
}

void* ReallocWithLabel(void* ptr, size_t size, size_t, MemLabelIdentifier, int, const char*, int)
{
    return std::realloc(ptr, size);
}

void FreeWithLabel(void* ptr, MemLabelIdentifier)
{
    std::free(ptr);
}

void FreeWithLabelNoThrow(void* ptr, MemLabelIdentifier) noexcept
{
    std::free(ptr);
}
