/*
 * Routes the memory of standard containers through the engine's labelled allocation calls; the
 * allocator has no state, so the label and minimum alignment live in its type.
 */
#pragma once
// Standard allocator bound to a memory label at compile time.
#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

// Defaults are given where MemoryManager.h declares it.
template <typename T, MemLabelIdentifier Label, size_t Align>
class stl_allocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    // Has to be spelled out, because the standard's automatic rebinding handles only type
    // parameters, not the label and alignment values.
    template <typename U>
    struct rebind
    {
        typedef stl_allocator<U, Label, Align> other;
    };

    stl_allocator() noexcept = default;
    template <typename U>
    stl_allocator(const stl_allocator<U, Label, Align>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        // Align is a minimum: char with Align 16 gets 16, while a type with stricter alignment
        // keeps its own.
        static constexpr size_t kAlign = alignof(T) > Align ? alignof(T) : Align;
        return static_cast<T*>(MallocWithLabel(n * sizeof(T), kAlign, Label, 0, "", __LINE__));
    }
    void deallocate(T* p, size_t) noexcept { FreeWithLabelNoThrow(p, Label); }

    // Equal for the same label and alignment, so a container may free or take over a block that
    // another instance allocated.
    template <typename U>
    bool operator==(const stl_allocator<U, Label, Align>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept
    {
        return false;
    }
};
