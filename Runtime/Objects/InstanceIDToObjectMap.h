#pragma once
// The ID-to-object table: an open-addressing hash map with a cheap integer hash, created
// large so that it rarely rehashes while a level loads. Internal to the object model;
// other areas go through Object::IDToPointer and friends.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Memory/MemoryManager.h"

class Object;

/// Robert Jenkins' 32-bit integer hash; the table masks it to the bucket count.
struct InstanceIDHashFunctor
{
    size_t operator()(int instanceID) const
    {
        uint32_t a = uint32_t(instanceID);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

/// Bucket storage under the STL label, in the full allocator form the hash map expects.
template <typename T> class ObjectTableAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template <typename U> struct rebind
    {
        typedef ObjectTableAllocator<U> other;
    };

    ObjectTableAllocator() noexcept = default;
    template <typename U> ObjectTableAllocator(const ObjectTableAllocator<U>&) noexcept {}

    pointer allocate(size_type n, const void* = nullptr)
    {
        constexpr size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;
        return static_cast<pointer>(MallocWithLabel(n * sizeof(T), kAlign, kMemSTL, 0, "", __LINE__));
    }
    void deallocate(pointer p, size_type) noexcept { FreeWithLabelNoThrow(p, kMemSTL); }
    size_type max_size() const noexcept { return std::numeric_limits<size_type>::max() / sizeof(T); }
    void construct(pointer p, const T& value) { new (p) T(value); }
    void destroy(pointer p) { p->~T(); }
    pointer address(reference r) const { return &r; }
    const_pointer address(const_reference r) const { return &r; }

    bool operator==(const ObjectTableAllocator&) const noexcept { return true; }
    bool operator!=(const ObjectTableAllocator&) const noexcept { return false; }
};

typedef google::dense_hash_map<int, Object*, InstanceIDHashFunctor, std::equal_to<int>,
                               ObjectTableAllocator<std::pair<const int, Object*>>>
    InstanceIDToObjectMap;

/// Never the ID of an object: the map's empty and deleted markers.
inline constexpr int kInstanceIDTableEmptyKey = -1;
inline constexpr int kInstanceIDTableDeletedKey = -2;
inline constexpr size_t kInstanceIDTableInitialBuckets = 0x20000;

/// The process's table; null outside InitializeObjectStatics/CleanupObjectStatics.
InstanceIDToObjectMap* GetInstanceIDToObjectMap();
/// Run by InitializeObjectStatics and CleanupObjectStatics.
void CreateInstanceIDToObjectMap();
void DestroyInstanceIDToObjectMap();
