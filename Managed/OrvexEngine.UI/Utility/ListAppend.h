#pragma once
// List`1 appends as converted code inlines them: a store into the backing array while it has
// room, the runtime's growing append otherwise. A null list raises null-reference.
#include <cstdint>
#include <cstring>

#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
/// List.Add for an element type E whose array elements are sizeof(E) bytes.
template <class E> inline void ListAppend(QuarnList* list, const E& value)
{
    if (__builtin_expect(!list, 0))
        quarn_throw_null_reference();
    QuarnArray* items = list->items;
    if (__builtin_expect(items && list->size < items->length, 1))
    {
        items->Data<E>()[list->size++] = value;
        ++list->version;
    }
    else
        QuarnListAdd(list, value);
}

/// List.RemoveAt for an element type E whose array elements are sizeof(E) bytes: the later
/// elements move down and the freed last slot is cleared, so that it keeps nothing alive.
template <class E> inline void ListRemoveAt(QuarnList* list, int32_t index)
{
    if (__builtin_expect(!list || uint32_t(index) >= uint32_t(list->size), 0))
    {
        quarn_list_remove_at(list, index); // raises as the runtime's does
        return;
    }
    E* items = list->items->Data<E>();
    const int32_t last = --list->size;
    if (last - index <= 16)
        for (int32_t i = index; i < last; ++i)
        {
            items[i] = items[i + 1];
            // Kept one by one: a short tail moves in fewer steps than a library call takes to
            // start, and the next read of the list does not wait on that call's wide stores.
            asm volatile("" ::: "memory");
        }
    else
        std::memmove(items + index, items + index + 1, sizeof(E) * size_t(last - index));
    items[last] = E{};
    ++list->version;
}

/// List.Clear for a list whose elements hold no references: what stays in the backing array
/// can keep nothing alive, so it is not zeroed (a long vertex stream's release would be a
/// second pass over it).
inline void ListClearValues(QuarnList* list)
{
    if (__builtin_expect(!list, 0))
        quarn_throw_null_reference();
    list->size = 0;
    ++list->version;
}

/// The backing array grown (to at least twice its length) so that it holds capacity elements.
void ListReserve(QuarnList* list, int32_t capacity, int32_t elementSize);

/// List.AddRange of count packed elements; source may lie in list's own backing array.
void ListAppendRange(QuarnList* list, const QuarnArray* sourceArray, int32_t count, int32_t elementSize);
} // namespace OrvexEngine::UI
