#pragma once
// The calling thread's own allocator of a kind. Constant-initialised, so every access is
// a plain thread-pointer-relative load with no initialisation guard; the memory manager's
// inline TempAlloc path and the TLS allocator share this one slot.
template <class UnderlyingAllocator>
struct ThreadAllocatorSlot
{
    static inline thread_local UnderlyingAllocator* s_Current = nullptr;
};
