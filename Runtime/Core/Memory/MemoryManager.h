#pragma once
// The process-wide memory manager: routes each label to one allocator.
// Facade of the memory area; other areas include only this header.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabels.h"

class BaseAllocator;
class MemoryManager;

enum AllocateOptions : int32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1, ///< may fail: null instead of the report
};

void* MallocWithLabel(size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file,
                      int line);
void* NewWithLabel(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line);
void* ReallocWithLabel(void* ptr, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                       const char* file, int line);
void FreeWithLabel(void* ptr, MemLabelIdentifier label);
void FreeWithLabelNoThrow(void* ptr, MemLabelIdentifier label) noexcept;

/// The manager, built in its static arena on first use (works before any static constructor).
MemoryManager& GetMemoryManager();

// Player builds pass an empty file name; the line is kept for reports.
#define ORVEX_MALLOC(label, size) MallocWithLabel((size), 16, (label), 0, "", __LINE__)
#define ORVEX_MALLOC_ALIGNED(label, size, align) MallocWithLabel((size), (align), (label), 0, "", __LINE__)
#define ORVEX_MALLOC_NULL(label, size) \
    MallocWithLabel((size), 16, (label), kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define ORVEX_REALLOC_ALIGNED(label, ptr, size, align) \
    ReallocWithLabel((ptr), (size), (align), (label), 0, "", __LINE__)
#define ORVEX_FREE(label, ptr) FreeWithLabel((ptr), (label))

/// Placement-constructs T in memory taken under a label; ORVEX_DELETE destroys and frees it.
#define ORVEX_NEW(type, label) new (NewWithLabel(sizeof(type), (label), alignof(type) > 16 ? alignof(type) : 16, "", __LINE__)) type
template <typename T>
inline void OrvexDelete(T* p, MemLabelIdentifier label)
{
    if (p)
    {
        p->~T();
        FreeWithLabel(p, label);
    }
}
#define ORVEX_DELETE(ptr, label) OrvexDelete((ptr), (label))
