#pragma once
// The process-wide memory manager: routes each label to one allocator.
// Facade of the memory area; other areas include only this header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/ThreadAllocatorSlot.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Threads/Mutex.h"

class BaseAllocator;
class MemoryManager;
template <class UnderlyingAllocator>
class TLSAllocator;
// Declared here with its defaults (stl_allocator.h defines it) so that the report
// functions below can name TempString.
template <typename T, MemLabelIdentifier Label = kMemSTL, size_t Align = 16>
class stl_allocator;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc, 16>> TempString;

enum AllocateOptions : int32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1, ///< may fail: null instead of the report
};

inline void* MallocWithLabel(size_t size, size_t alignment, MemLabelIdentifier label, int options,
                             const char* file, int line);
void* NewWithLabel(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line);
void* ReallocWithLabel(void* ptr, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                       const char* file, int line);
inline void FreeWithLabel(void* ptr, MemLabelIdentifier label);
inline void FreeWithLabelNoThrow(void* ptr, MemLabelIdentifier label) noexcept;

/// The manager, built in its static arena on first use (works before any static constructor).
MemoryManager& GetMemoryManager();

class MemoryManager
{
public:
    static constexpr int kMaxRegisteredAllocators = 16;
    static constexpr int kCustomSlotCount = 512;
    static constexpr size_t kStaticArenaSize = 11008;
    static constexpr size_t kMainThreadTempSize = 1024 * 1024;
    static constexpr size_t kThreadTempSize = 64 * 1024;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemLabelIdentifier label, int options = 0, const char* file = "",
                   int line = 0);
    void Deallocate(void* p, MemLabelIdentifier label);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, int options = 0,
                     const char* file = "", int line = 0);

    void CreateDefaultAllocators();
    /// Gives the calling thread its temporary stack (size 0: 1 MiB on the main thread's first attach, else 64 KiB).
    void AttachThread(size_t size = 0);
    /// Takes the thread's stack away; on the main thread also tears the default allocators down.
    void DetachThread();
    void SetThreadTempAllocatorSize(size_t size);
    void PerFrameUpdate(int flag = 0);
    void ThreadPerFrameUpdate();

    BaseAllocator* GetAllocator(MemLabelIdentifier label);
    BaseAllocator* FindAllocatorOwningPointer(const void* p);

    /// Custom slot registration: the label that routes to allocator, or -1 when all slots are taken.
    MemLabelIdentifier AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabelIdentifier label);

    void ReportOutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, int line, const char* file);
    /// The text ReportOutOfMemory prints and logs.
    void FormatOutOfMemoryReport(TempString& text, size_t size, size_t alignment, MemLabelIdentifier label, int line,
                                 const char* file);
    void AppendMemoryOverview(TempString& text);

    int GetRegisteredAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetRegisteredAllocator(int i) const { return m_Allocators[i]; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    TLSAllocator<StackAllocator>* GetThreadTempAllocator() const { return m_ThreadTempAllocator; }
    bool IsRoutingActive() const { return m_IsActive; }
    bool HasDefaultAllocators() const { return m_DefaultAllocatorsCreated; }

    /// The calling thread's TempAlloc stack while routing is active, else null: the inline
    /// entry points serve TempAlloc from it without entering the manager.
    static StackAllocator* GetRoutedThreadStack()
    {
        return s_RoutingActive ? ThreadAllocatorSlot<StackAllocator>::s_Current : nullptr;
    }
    /// The TempJobAlloc allocator while routing is active, else null (for the same paths).
    static ThreadsafeLinearAllocator* GetRoutedTempJobAllocator() { return s_TempJobAllocator; }
    /// The allocator of a named label above the temporary ones while routing is active,
    /// else null: the inline entry points call it straight from the table.
    static BaseAllocator* GetRoutedLabelAllocator(MemLabelIdentifier label)
    {
        return s_LabelTable && label > kMemTempOverflow && label < kMemLabelCount ? s_LabelTable[label] : nullptr;
    }
    /// Requests below this size can never trip the allocation overflow test.
    static constexpr size_t kInlineSizeLimit = size_t(1) << 40;

    /// Carves memory out of the static arena; running past its end stops the process.
    static void* ArenaAllocate(size_t size, size_t alignment);
    static size_t ArenaUsed();

private:
    void RegisterAllocator(BaseAllocator* a);
    BaseAllocator* CustomAllocator(MemLabelIdentifier label);
    bool AllocateWouldOverflow(size_t size, size_t alignment);
    void* MoveToLabel(void* p, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                      const char* file, int line);

    int m_NumAllocators = 0;
    bool m_DefaultAllocatorsCreated = false;
    bool m_IsActive = false;
    TLSAllocator<StackAllocator>* m_ThreadTempAllocator = nullptr;
    BaseAllocator* m_FallbackAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxRegisteredAllocators] = {};
    Mutex m_CustomMutex;
    uintptr_t m_CustomSlots[kCustomSlotCount]; // <= 512: empty, index of the next empty slot
    uint32_t m_CustomFreeHead = 0;
    BaseAllocator* m_LabelAllocators[kMemLabelCount];
    // Mirrors m_IsActive of the one manager for the inline paths, which never touch it.
    static inline bool s_RoutingActive = false;
    static inline ThreadsafeLinearAllocator* s_TempJobAllocator = nullptr;
    static inline BaseAllocator* const* s_LabelTable = nullptr; // m_LabelAllocators while routing
};

// TempAlloc is served by an inline bump on the calling thread's stack, TempJobAlloc by the
// linear allocator without a virtual hop, the other named labels by their table entry's
// allocator; custom labels, a request an allocator refuses and a release its label's
// allocator does not own go through the manager.
inline void* MallocWithLabel(size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file,
                             int line)
{
    if (alignment <= 16 && size < MemoryManager::kInlineSizeLimit)
    {
        if (size == 0)
            size = 1;
        if (label == kMemTempAlloc)
        {
            if (StackAllocator* stack = MemoryManager::GetRoutedThreadStack())
                if (void* p = stack->TryAllocate(size, 16))
                    return p;
        }
        else if (label == kMemTempJobAlloc)
        {
            if (ThreadsafeLinearAllocator* job = MemoryManager::GetRoutedTempJobAllocator())
            {
                void* p = job->Allocate(size, 16);
                if (!p && !(options & kAllocateOptionReturnNullIfOutOfMemory))
                    GetMemoryManager().ReportOutOfMemory(size, 16, label, line, file);
                return p;
            }
        }
        else if (BaseAllocator* a = MemoryManager::GetRoutedLabelAllocator(label))
        {
            // A failure goes through the manager, which reports it.
            if (void* p = a->Allocate(size, 16))
                return p;
        }
    }
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

inline void FreeWithLabel(void* ptr, MemLabelIdentifier label)
{
    if (label == kMemTempAlloc)
    {
        if (StackAllocator* stack = MemoryManager::GetRoutedThreadStack())
        {
            stack->Deallocate(ptr);
            return;
        }
    }
    else if (label == kMemTempJobAlloc)
    {
        // A block of another allocator released under this label still finds its owner.
        if (ThreadsafeLinearAllocator* job = MemoryManager::GetRoutedTempJobAllocator())
            if (job->DeallocateIfOwned(ptr))
                return;
    }
    else if (BaseAllocator* a = MemoryManager::GetRoutedLabelAllocator(label))
    {
        if (ptr && a->DeallocateIfOwned(ptr))
            return;
    }
    GetMemoryManager().Deallocate(ptr, label);
}

inline void FreeWithLabelNoThrow(void* ptr, MemLabelIdentifier label) noexcept
{
    FreeWithLabel(ptr, label);
}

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
