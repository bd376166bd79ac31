// The memory manager and the replaced global new/delete.
//
// Index: static arena | construction and routing table | allocate, release, reallocate |
// threads and frames | ownership search | reports | entry points | global operators
#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Allocator/OrvexDefaultAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

// ---- static arena ------------------------------------------------------------------
// Zero-initialised storage: usable before any static constructor has run.
namespace
{
// ArenaAllocate aligns offsets, not addresses, so the 64-byte alignment of the array itself is
// what makes any alignment up to 64 hold for the returned pointers.
alignas(64) char s_Arena[MemoryManager::kStaticArenaSize];
size_t s_ArenaUsed = 0;
// Null until the first GetMemoryManager call has finished building the manager.
std::atomic<MemoryManager*> s_Manager{nullptr};
std::atomic_flag s_ManagerBuilding = ATOMIC_FLAG_INIT;

typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;
typedef OrvexDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// Constructs an object in the static arena. The arena has no release function, so such objects
// keep their storage for the whole process; teardown may run their destructor but must not free
// them.
template <typename T, typename... Args>
T* ArenaNew(Args&&... args)
{
    return new (MemoryManager::ArenaAllocate(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
}

// Headroom that AllocateWouldOverflow keeps below SIZE_MAX, on top of the size and alignment.
const size_t kLargestAlignmentSlack = 65536;
// Custom slots hold either a free-list index (0 to 512) or an allocator address; a value above
// this limit is taken as an address.
const int kMaxCustomSlotValue = MemoryManager::kCustomSlotCount;
} // namespace

// Bumps the used offset up to the next multiple of alignment, which must be a power of two. With
// 100 bytes used and alignment 64, (100 + 63) & ~63 gives a start of 128, and the 28 bytes between
// are lost.
void* MemoryManager::ArenaAllocate(size_t size, size_t alignment)
{
    size_t start = (s_ArenaUsed + alignment - 1) & ~(alignment - 1);
    if (start + size > kStaticArenaSize)
    {
        // Nothing can be allocated or logged safely any more.
        std::fputs("MemoryManager: static arena exhausted\n", stderr);
        std::abort();
    }
    s_ArenaUsed = start + size;
    return s_Arena + start;
}

size_t MemoryManager::ArenaUsed()
{
    return s_ArenaUsed;
}

// Double-checked creation: the usual call costs one acquire load, and only callers that find no
// manager go on to the spin flag. The constructor must not reach the global operator new, because
// that would call back here and spin forever on the flag its own thread holds.
MemoryManager& GetMemoryManager()
{
    MemoryManager* m = s_Manager.load(std::memory_order_acquire);
    if (__builtin_expect(m != nullptr, 1))
        return *m;
    while (s_ManagerBuilding.test_and_set(std::memory_order_acquire))
    {
    }
    // Another thread may have built the manager while this one was spinning, so the pointer is
    // read again under the flag.
    m = s_Manager.load(std::memory_order_acquire);
    if (!m)
    {
        m = ArenaNew<MemoryManager>();
        // The release store pairs with the acquire loads above, so a thread that sees the pointer
        // also sees the finished object.
        s_Manager.store(m, std::memory_order_release);
    }
    s_ManagerBuilding.clear(std::memory_order_release);
    return *m;
}

// ---- construction and routing table -------------------------------------------------
MemoryManager::MemoryManager()
{
    // The small-request threshold only separates the pool lists; 256 keeps tiny start-up
    // blocks apart from the larger ones.
    m_FallbackAllocator = ArenaNew<FallbackAllocator>(size_t(1024 * 1024), size_t(256), true, "ALLOC_FALLBACK");
    // Chains the empty slots into a free list: slot 0 holds 1, slot 1 holds 2, and the last slot,
    // 511, holds 512, which marks the end.
    for (int i = 0; i < kCustomSlotCount; i++)
        m_CustomSlots[i] = uintptr_t(i + 1);
    // Every label has a usable allocator from the start, so GetAllocator returns no null for a
    // named label even before the default allocators exist.
    for (BaseAllocator*& a : m_LabelAllocators)
        a = m_FallbackAllocator;
}

// Registration puts an allocator into the ownership search, the frame updates, the thread detach
// calls, the memory overview and the teardown. The order counts: searches run forwards and
// teardown backwards.
void MemoryManager::RegisterAllocator(BaseAllocator* a)
{
    if (m_NumAllocators < kMaxRegisteredAllocators)
        m_Allocators[m_NumAllocators++] = a;
}

// Builds the real allocators in the arena and switches routing from the fallback to them. It takes
// effect once per process, since the created flag is not reset by the teardown in DetachThread.
void MemoryManager::CreateDefaultAllocators()
{
    if (m_DefaultAllocatorsCreated)
        return;
    BaseAllocator* defaultAllocator = ArenaNew<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    // The default allocator takes every label first; the assignments below then override single
    // entries, so a label without one stays here.
    for (BaseAllocator*& a : m_LabelAllocators)
        a = defaultAllocator;

    // This one is not registered: it is reached through its own member, and the loops over
    // m_Allocators do not cover it. Frame update, detach and ownership search therefore each
    // handle it separately.
    m_ThreadTempAllocator = ArenaNew<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_LabelAllocators[kMemTempAlloc] = m_ThreadTempAllocator;

    ThreadsafeLinearAllocator* job = ArenaNew<ThreadsafeLinearAllocator>(size_t(262144), 64, "ALLOC_TEMP_JOB");
    RegisterAllocator(job);
    m_LabelAllocators[kMemTempJobAlloc] = job;

    BaseAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
    RegisterAllocator(newDelete);
    m_LabelAllocators[kMemNewDelete] = newDelete;

    BaseAllocator* gameObject = ArenaNew<DefaultAllocator>("ALLOC_GAMEOBJECT");
    RegisterAllocator(gameObject);
    BaseAllocator* gfx = ArenaNew<DefaultAllocator>("ALLOC_GFX");
    RegisterAllocator(gfx);
    BaseAllocator* profiler = ArenaNew<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(profiler);

    for (MemLabelIdentifier l : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                                 kMemBatchedGeometry, kMemTexture})
        m_LabelAllocators[l] = gfx;
    m_LabelAllocators[kMemBaseObject] = gameObject;
    for (MemLabelIdentifier l : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelAllocators[l] = profiler;

    // Routing is switched on last, when the table is complete. The three statics serve the inline
    // functions in the header, which bypass the manager; s_LabelTable points at the member array
    // itself, not at a copy.
    m_DefaultAllocatorsCreated = true;
    m_IsActive = true;
    s_RoutingActive = true;
    s_TempJobAllocator = job;
    s_LabelTable = m_LabelAllocators;
}

// Maps a label to its custom slot: label 121 is slot 0 and label 632 is slot 511. Labels outside
// that range, and slots that hold a free-list index, give null.
BaseAllocator* MemoryManager::CustomAllocator(MemLabelIdentifier label)
{
    int slot = label - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kCustomSlotCount)
        return nullptr;
    uintptr_t v = m_CustomSlots[slot];
    return v > uintptr_t(kMaxCustomSlotValue) ? reinterpret_cast<BaseAllocator*>(v) : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelIdentifier label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelAllocators[label];
    return CustomAllocator(label);
}

// Pops the head of the free list. The first call takes slot 0, moves the head to 1 and returns
// label 121; after 512 registrations without a removal the head is 512 and the next call returns
// -1. A null allocator is refused too, as its value would look like a free-list index.
MemLabelIdentifier MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    AutoLock lock(m_CustomMutex);
    if (!allocator || m_CustomFreeHead >= uint32_t(kCustomSlotCount))
        return MemLabelIdentifier(-1);
    uint32_t slot = m_CustomFreeHead;
    m_CustomFreeHead = uint32_t(m_CustomSlots[slot]);
    m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    return MemLabelIdentifier(kMemFirstCustomLabel + int(slot));
}

// Pushes the slot back on the free list, so the next registration reuses this very label. Removing
// a label twice is harmless to the list, since the slot then holds an index and CustomAllocator
// returns null. The allocator itself is not destroyed.
void MemoryManager::RemoveCustomAllocator(MemLabelIdentifier label)
{
    AutoLock lock(m_CustomMutex);
    if (!CustomAllocator(label))
        return;
    uint32_t slot = uint32_t(label - kMemFirstCustomLabel);
    m_CustomSlots[slot] = m_CustomFreeHead;
    m_CustomFreeHead = slot;
}

// ---- allocate, release, reallocate ----------------------------------------------------
namespace
{
// Alignments are powers of two; anything up to 16 is served at 16.
inline size_t RoundAlignment(size_t alignment)
{
    if (alignment <= 16)
        return 16;
    // Rounds up to the next power of two and leaves exact powers unchanged: for 24, 23 has 59
    // leading zeros, giving 1 << 5 = 32; for 32, 31 also has 59 and the result is 32 again.
    return size_t(1) << (64 - __builtin_clzll(alignment - 1));
}
} // namespace

// Tests by subtracting from SIZE_MAX, because adding size and alignment could itself wrap around.
// The alignment is checked first so that the second subtraction cannot go below zero.
bool MemoryManager::AllocateWouldOverflow(size_t size, size_t alignment)
{
    if (alignment <= SIZE_MAX - kLargestAlignmentSlack && size <= SIZE_MAX - kLargestAlignmentSlack - alignment)
        return false;
    LogMessage("Overflow in memory allocator", 0, "", __LINE__, kModeInternalError, 0);
    return true;
}

// Routes a request to its label's allocator. Null comes back for an overflowing size, an unknown
// label or exhausted memory; the out-of-memory report is written only for the last case, and only
// if the caller did not ask for a quiet null.
void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file,
                              int line)
{
    // A zero-size request still gets a block of its own.
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    if (AllocateWouldOverflow(size, alignment))
        return nullptr;
    // Before the default allocators exist and after the main thread has detached, every label is
    // served by the fallback.
    if (!m_IsActive)
        return m_FallbackAllocator->Allocate(size, alignment);

    if (label == kMemTempAlloc)
    {
        // A stack that refuses the request falls through just like a missing one, so an oversized
        // temporary block ends up in TempJobAlloc.
        if (StackAllocator* stack = m_ThreadTempAllocator->GetThreadAllocator())
            if (void* p = stack->Allocate(size, alignment))
                return p;
        label = kMemTempJobAlloc; // the thread has no stack of its own
    }
    BaseAllocator* a = GetAllocator(label);
    if (!a)
    {
        LogMessage("Allocation with an unregistered memory label", 0, "", __LINE__, kError, 0);
        return nullptr;
    }
    if (void* p = a->Allocate(size, alignment))
        return p;
    // The label may have been changed above: a TempAlloc request that failed in both places is
    // reported as TempJobAlloc.
    if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

// Releases a block, using the label as a hint about where to look first. A wrong label costs a
// search through the allocators, except for TempAlloc on a thread with a stack, where the stack
// gets the pointer directly.
void MemoryManager::Deallocate(void* p, MemLabelIdentifier label)
{
    if (!p)
        return;
    if (!m_IsActive)
    {
        // Blocks of allocators already torn down are left alone.
        if (BaseAllocator* owner = FindAllocatorOwningPointer(p))
            owner->Deallocate(p);
        return;
    }
    if (label == kMemTempAlloc)
    {
        if (StackAllocator* stack = m_ThreadTempAllocator->GetThreadAllocator())
        {
            stack->Deallocate(p);
            return;
        }
        label = kMemTempJobAlloc;
    }
    // The temporary labels skip the search when their allocator owns the block, which
    // is the normal case; a block released under the wrong temporary label still finds
    // its owner instead of being corrupted.
    BaseAllocator* a = GetAllocator(label);
    // Blocks handed out by the fallback before routing began arrive here under ordinary labels;
    // their label's allocator declines them and the search below finds the fallback.
    if (a && a->DeallocateIfOwned(p))
        return;
    if (BaseAllocator* owner = FindAllocatorOwningPointer(p))
        owner->Deallocate(p);
    else
        std::free(p);
}

// Moves a block between allocators by allocating, copying and then releasing. The old block is
// released last, so on failure the caller still holds a valid p.
void* MemoryManager::MoveToLabel(void* p, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                 const char* file, int line)
{
    BaseAllocator* owner = FindAllocatorOwningPointer(p);
    if (!owner)
    {
        // Without an owner the old size is unknown: nothing can be copied safely.
        LogMessage("Reallocating a block that no allocator owns", 0, "", __LINE__, kError, 0);
        return nullptr;
    }
    void* fresh = Allocate(size, alignment, label, options, file, line);
    if (!fresh)
        return nullptr;
    size_t oldSize = owner->GetAllocationSize(p);
    // Copies the smaller of the two sizes: growing from 100 to 200 bytes copies 100, shrinking
    // from 200 to 50 copies 50.
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    owner->Deallocate(p);
    return fresh;
}

// Resizes a block, following the C realloc pattern: a null p allocates and size 0 releases and
// returns null. It resizes within the label's allocator if that owns the block, and otherwise
// moves the block through MoveToLabel, so the label may differ from the one used at allocation.
void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                const char* file, int line)
{
    if (!p)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    alignment = RoundAlignment(alignment);
    if (AllocateWouldOverflow(size, alignment))
        return nullptr;
    if (!m_IsActive)
        return m_FallbackAllocator->Reallocate(p, size, alignment);

    // Mirrors the fallback in Allocate: a thread that cannot use the temporary stack works with
    // TempJobAlloc instead.
    if (label == kMemTempAlloc && !m_ThreadTempAllocator->IsUsableOnThread())
        label = kMemTempJobAlloc;
    BaseAllocator* a = GetAllocator(label);
    // Ownership is tested first because an allocator can only resize its own blocks.
    if (a && a->OwnsPointer(p))
    {
        if (void* fresh = a->Reallocate(p, size, alignment))
            return fresh;
        // A full temporary allocator hands the block on to TempJobAlloc.
        if (IsTempLabel(label) && label != kMemTempJobAlloc)
            return MoveToLabel(p, size, alignment, kMemTempJobAlloc, options, file, line);
        if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
            ReportOutOfMemory(size, alignment, label, line, file);
        return nullptr;
    }
    // Allocated under another label: move it to the requested one.
    return MoveToLabel(p, size, alignment, label, options, file, line);
}

// ---- threads and frames -----------------------------------------------------------------
void MemoryManager::AttachThread(size_t size)
{
    // A non-zero size overrides both defaults. With size 0 the main thread's first attach gets 1
    // MiB; later attaches, on whatever thread, get 64 KiB.
    size_t defaultSize = kThreadTempSize;
    if (CurrentThreadIsMainThread() && !m_DefaultAllocatorsCreated)
    {
        CreateDefaultAllocators();
        defaultSize = kMainThreadTempSize;
    }
    // Null until the main thread has attached for the first time, and again after it has detached;
    // an attach at such a time gives the thread no stack.
    if (!m_ThreadTempAllocator)
        return;
    // The StackAllocator object comes from the manager rather than the arena, since threads come
    // and go and arena space is not given back.
    void* memory = Allocate(sizeof(StackAllocator), 16, kMemManager, 0, "", __LINE__);
    if (!memory)
        return;
    StackAllocator* stack = new (memory) StackAllocator(size ? size : defaultSize, "ALLOC_TEMP_THREAD");
    m_ThreadTempAllocator->AttachThread(stack);
}

// Drops the calling thread's state from the registered allocators first, then its temporary stack.
// A worker thread stops there; the main thread goes on to shut routing down for the whole process.
void MemoryManager::DetachThread()
{
    for (int i = 0; i < m_NumAllocators; i++)
        m_Allocators[i]->DetachThread();
    if (!m_ThreadTempAllocator)
        return;
    m_ThreadTempAllocator->DetachThread();
    if (!CurrentThreadIsMainThread())
        return;
    // Routing is switched off before the destructors run, so that calls made during the teardown
    // no longer go through the label table or the inline paths to an allocator being destroyed.
    m_ThreadTempAllocator = nullptr;
    m_IsActive = false;
    s_RoutingActive = false;
    s_TempJobAllocator = nullptr;
    s_LabelTable = nullptr;
    // Destroys in reverse order of registration. The destructors are called directly because the
    // objects live in the static arena and must not be passed to delete.
    for (int i = m_NumAllocators - 1; i >= 0; i--)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
    // Allocations made after the teardown, for example by late static destructors, are served by
    // the fallback, which is not destroyed here.
    for (BaseAllocator*& a : m_LabelAllocators)
        a = m_FallbackAllocator;
}

void MemoryManager::SetThreadTempAllocatorSize(size_t size)
{
    if (!m_ThreadTempAllocator)
        return;
    // Affects only the calling thread's stack; without one the call does nothing.
    if (StackAllocator* stack = m_ThreadTempAllocator->GetThreadAllocator())
        stack->SetBlockSize(size);
}

void MemoryManager::PerFrameUpdate(int flag)
{
    if (m_ThreadTempAllocator)
        m_ThreadTempAllocator->PerFrameUpdate();
    for (int i = 0; i < m_NumAllocators; i++)
        m_Allocators[i]->PerFrameUpdate();
}

// The part of the frame update for a single thread: it leaves the shared allocators to
// PerFrameUpdate.
void MemoryManager::ThreadPerFrameUpdate()
{
    if (m_ThreadTempAllocator)
        m_ThreadTempAllocator->PerFrameUpdate();
}

// ---- ownership search -------------------------------------------------------------------
BaseAllocator* MemoryManager::FindAllocatorOwningPointer(const void* p)
{
    // Registered allocators are asked in the order of their creation, beginning with the default
    // allocator; those not usable on the calling thread are skipped.
    for (int i = 0; i < m_NumAllocators; i++)
    {
        BaseAllocator* a = m_Allocators[i];
        if (a->IsUsableOnThread() && a->OwnsPointer(p))
            return a;
    }
    if (m_FallbackAllocator->OwnsPointer(p))
        return m_FallbackAllocator;
    {
        // The lock keeps slots from being added or removed during the scan. Free slots hold values
        // up to 512 and are skipped, as they must not be dereferenced.
        AutoLock lock(m_CustomMutex);
        for (uintptr_t v : m_CustomSlots)
            if (v > uintptr_t(kMaxCustomSlotValue) && reinterpret_cast<BaseAllocator*>(v)->OwnsPointer(p))
                return reinterpret_cast<BaseAllocator*>(v);
    }
    if (m_ThreadTempAllocator && m_ThreadTempAllocator->OwnsPointer(p))
        return m_ThreadTempAllocator;
    return nullptr;
}

// ---- reports ----------------------------------------------------------------------------
namespace
{
void AppendFormat(TempString& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(TempString& text, const char* format, ...)
{
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so it is capped at what the
    // buffer holds: a result of 1500 appends 1023 characters. An error returns a negative value
    // and appends nothing.
    if (n > 0)
        text.append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
}

// Kept per thread, so one thread's report does not silence a failure on another.
thread_local bool t_ReportingOutOfMemory = false;
} // namespace

void MemoryManager::AppendMemoryOverview(TempString& text)
{
    text += "Memory overview\n\n";
    for (int i = 0; i < m_NumAllocators; i++)
    {
        BaseAllocator* a = m_Allocators[i];
        AppendFormat(text, "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", a->GetName(), a->GetUsedBytes(),
                     a->GetPeakUsedBytes(), a->GetReservedBytes());
    }
}

void MemoryManager::FormatOutOfMemoryReport(TempString& text, size_t size, size_t alignment, MemLabelIdentifier label,
                                            int line, const char* file)
{
    text += "Could not allocate memory: System out of memory!\n";
    AppendFormat(text, "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, int(alignment),
                 GetMemoryLabelName(label));
    AppendFormat(text, "Allocation happend at: Line:%d in %s\n", line, file ? file : "");
    AppendMemoryOverview(text);
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, int line,
                                      const char* file)
{
    // Building the report allocates; a failure inside it must not report again.
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    {
        // The inner scope destroys the text before the flag is cleared, so the guard covers its
        // whole lifetime.
        TempString text;
        // Reserving once up front avoids repeated regrowth while memory is already short.
        text.reserve(30720);
        FormatOutOfMemoryReport(text, size, alignment, label, line, file);
        // The text is passed as an argument, not as the format, so a percent sign in a name or
        // path is printed as it stands. The console comes first, before the longer way through the
        // log.
        PrintConsole("%s", text.c_str());
        LogMessage(text.c_str(), 0, "", __LINE__, kModeSevereError, 0);
    }
    t_ReportingOutOfMemory = false;
}

// ---- entry points -----------------------------------------------------------------------
void* NewWithLabel(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line)
{
    // Passes no options, so running out of memory is reported before null is returned. Note that
    // label and alignment are in the opposite order to Allocate.
    return GetMemoryManager().Allocate(size, alignment, label, 0, file, line);
}

void* ReallocWithLabel(void* ptr, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                       const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}


// ---- global operators ---------------------------------------------------------------------
// Every form the compiler may emit goes through the manager under NewDelete. They never
// throw; the throwing forms may not return null to compiled code that assumes success,
// so after the out-of-memory report they stop the process.
namespace
{
// The text takes the place of the file name and the line is 0, so a report reads "Line:0 in
// Overloaded New". The nothrow forms are reported as well; they differ only in returning null
// instead of stopping the process.
inline void* OperatorNew(size_t size, size_t alignment, const char* text, bool nothrow)
{
    void* p = GetMemoryManager().Allocate(size, alignment, kMemNewDelete, 0, text, 0);
    if (!p && !nothrow)
        std::abort();
    return p;
}
} // namespace

void* operator new(size_t size)
{
    // The throwing forms turn a zero size into 4 bytes; the nothrow forms pass it on and Allocate
    // makes it 1.
    return OperatorNew(size ? size : 4, 16, "Overloaded New", false);
}
void* operator new[](size_t size)
{
    return OperatorNew(size ? size : 4, 16, "Overloaded New[]", false);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, 16, "Overloaded New", true);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, 16, "Overloaded New[]", true);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return OperatorNew(size ? size : 4, size_t(alignment), "Overloaded New", false);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return OperatorNew(size ? size : 4, size_t(alignment), "Overloaded New[]", false);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, size_t(alignment), "Overloaded New", true);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, size_t(alignment), "Overloaded New[]", true);
}

// All delete forms end in the same call. The size and alignment arguments are ignored, because the
// manager finds the owner from the pointer, and a null pointer is accepted as the language
// requires.
void operator delete(void* p) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete(void* p, size_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, size_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}
