// The managed heap on the collector, GC handles and collection.
#include <cstring>
#include <mutex>

#include <gc/gc.h>
#include <gc/gc_inline.h>

#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// A handle is the slot index + 1 in its low 24 bits and the slot's generation above, so a
// freed handle never names the slot's next occupant.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0x7F;

struct HandleSlot
{
    QuarnObject* target;
    uint32_t generation;
    uint8_t used;
    uint8_t pinned;
    uint32_t nextFree; ///< index + 1 of the next free slot, 0 for none
};

struct HandleTable
{
    std::mutex mutex;
    HandleSlot* slots = nullptr; ///< uncollectable memory: the collector traces the targets
    uint32_t capacity = 0;
    uint32_t used = 0; ///< slots ever handed out
    uint32_t freeList = 0;
};

HandleTable& Handles()
{
    static HandleTable* table = new HandleTable();
    return *table;
}

bool g_HeapStarted = false;
constexpr size_t kInitialHeapBytes = 8 * 1024 * 1024;
} // namespace

namespace quarn
{
void InitHeap()
{
    if (g_HeapStarted)
        return;
    g_HeapStarted = true;
    GC_set_finalize_on_demand(1);
    // A parallel mark of a small heap costs more in waking markers than it saves.
    GC_set_markers_count(2);
    GC_INIT();
    GC_allow_register_threads();
    // Start with room for a few frames of garbage: a tiny heap collects every few
    // thousand allocations. (Far larger start sizes were slower here: fresh pages.)
    GC_expand_hp(kInitialHeapBytes);
}
} // namespace quarn

// Small pointer-free objects (QuarnInternal.h): the collector hands them out a block at a
// time and each thread keeps them until used, which spares the collector's per-object
// path. It cannot see links inside pointer-free blocks, so the waiting objects are not kept
// on a linked list but in an array of pointers in uncollectable memory, which it scans: a
// waiting object is reachable and never swept, and its slot is cleared when it leaves, so
// that nothing keeps a used object alive. A block's objects past what a class holds are
// dropped unreferenced, and the next collection reclaims them.
namespace
{
// The cache of this thread is freed (its objects left to the collector) when it exits.
struct PointerFreeCacheOwner
{
    ~PointerFreeCacheOwner()
    {
        if (quarn::t_PointerFreeCache)
            GC_FREE(quarn::t_PointerFreeCache);
        quarn::t_PointerFreeCache = nullptr;
    }
};
thread_local PointerFreeCacheOwner t_PointerFreeCacheOwner;

void* ReportedIfNull(void* p)
{
    if (!p)
        LogMessage("Out of managed memory", 0, "", __LINE__, kModeInternalError, 0);
    return p;
}
} // namespace

namespace quarn
{
void* AllocatePointerFreeSlow(size_t size)
{
    const size_t granules = PointerFreeGranules(size);
    if (granules > kCachedGranules)
        return ReportedIfNull(GC_MALLOC_ATOMIC(size));
    PointerFreeCache* c = t_PointerFreeCache;
    if (!c)
    {
        c = static_cast<PointerFreeCache*>(GC_MALLOC_UNCOLLECTABLE(sizeof(PointerFreeCache)));
        if (!c)
            return ReportedIfNull(GC_MALLOC_ATOMIC(size));
        (void)&t_PointerFreeCacheOwner; // its destructor frees the cache at the thread's exit
        t_PointerFreeCache = c;
    }
    // Until they are in the array, the list's objects are linked only through pointer-free
    // memory: a collection in that time would take them for garbage. So a list made or
    // unpacked across a collection is given up (its objects go at the next one).
    const GC_word collections = GC_get_gc_no();
    void* list = nullptr;
    GC_generic_malloc_many(granules * kPointerFreeGranuleBytes, GC_I_PTRFREE, &list);
    uint32_t n = 0;
    for (; list && n < kObjectsPerClass; ++n)
    {
        void* next = GC_NEXT(list);
        c->objects[granules][n] = list;
        list = next;
    }
    if (GC_get_gc_no() != collections)
        for (; n > 0; --n)
            c->objects[granules][n - 1] = nullptr;
    c->count[granules] = n;
    return n ? PopPointerFree(*c, granules) : ReportedIfNull(GC_MALLOC_ATOMIC(size));
}
} // namespace quarn

void* quarn_gc_alloc(size_t size, bool hasReferences)
{
    if (hasReferences)
        return ReportedIfNull(GC_MALLOC(size));
    void* p = quarn::AllocatePointerFree(size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

uint32_t quarn_gc_handle_new(QuarnObject* obj, bool pinned)
{
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    uint32_t index;
    if (t.freeList)
    {
        index = t.freeList - 1;
        t.freeList = t.slots[index].nextFree;
    }
    else
    {
        if (t.used == kIndexMask)
        {
            LogMessage("GC handle table is full (16777215 handles)", 0, "", __LINE__, kError, 0);
            return 0;
        }
        if (t.used == t.capacity)
        {
            const uint32_t capacity = t.capacity ? t.capacity * 2 : 1024;
            auto* slots = static_cast<HandleSlot*>(GC_MALLOC_UNCOLLECTABLE(capacity * sizeof(HandleSlot)));
            if (!slots)
                return 0;
            std::memset(slots, 0, capacity * sizeof(HandleSlot));
            if (t.slots)
            {
                std::memcpy(slots, t.slots, t.capacity * sizeof(HandleSlot));
                GC_FREE(t.slots);
            }
            t.slots = slots;
            t.capacity = capacity;
        }
        index = t.used++;
    }
    HandleSlot& slot = t.slots[index];
    slot.target = obj;
    slot.used = 1;
    slot.pinned = pinned ? 1 : 0;
    slot.nextFree = 0;
    return ((slot.generation & kGenerationMask) << kIndexBits) | (index + 1);
}

namespace
{
HandleSlot* FindSlot(HandleTable& t, uint32_t handle)
{
    const uint32_t index = (handle & kIndexMask);
    if (index == 0 || index > t.used)
        return nullptr;
    HandleSlot& slot = t.slots[index - 1];
    if (!slot.used || (slot.generation & kGenerationMask) != (handle >> kIndexBits))
        return nullptr;
    return &slot;
}
} // namespace

QuarnObject* quarn_gc_handle_target(uint32_t handle)
{
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    HandleSlot* slot = FindSlot(t, handle);
    return slot ? slot->target : nullptr;
}

void quarn_gc_handle_free(uint32_t handle)
{
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    HandleSlot* slot = FindSlot(t, handle);
    if (!slot)
        return;
    slot->target = nullptr;
    slot->used = 0;
    slot->generation = (slot->generation + 1) & kGenerationMask;
    slot->nextFree = t.freeList;
    t.freeList = (handle & kIndexMask);
}

void quarn_gc_collect()
{
    if (g_HeapStarted)
        GC_gcollect();
}

size_t quarn_gc_heap_size() { return g_HeapStarted ? GC_get_heap_size() : 0; }

size_t quarn_gc_allocated_bytes() { return g_HeapStarted ? GC_get_total_bytes() : 0; }

namespace
{
void RunFinalizer(void* object, void*)
{
    auto* obj = static_cast<QuarnObject*>(object);
    const QuarnMethod* finalizer = obj->klass->finalizer;
    QuarnException* exception = nullptr;
    quarn_invoke(finalizer, obj, nullptr, &exception);
    if (exception)
    {
        // An exception must not end the drain: the other finalisers still run.
        char* message = quarn_string_to_utf8(exception->message);
        LogMessage(("Exception in the finalizer of " + quarn::ClassFullName(obj->klass) + ": " +
                    (message ? message : ""))
                       .c_str(),
                   0, "", __LINE__, kError, 0);
        quarn_free(message);
    }
}
} // namespace

namespace quarn
{
void RegisterFinalizer(QuarnObject* obj)
{
    // No order between finalisable objects; a cycle of them is finalised all the same.
    GC_register_finalizer_no_order(obj, &RunFinalizer, nullptr, nullptr, nullptr);
}
} // namespace quarn

void quarn_gc_suppress_finalize(QuarnObject* obj)
{
    if (!obj)
        quarn_throw_null_reference();
    GC_register_finalizer_no_order(obj, nullptr, nullptr, nullptr, nullptr);
}

void quarn_gc_run_finalizers()
{
    // The collector only queues finalisers (finalize-on-demand); they run here.
    if (g_HeapStarted)
        GC_invoke_finalizers();
}
