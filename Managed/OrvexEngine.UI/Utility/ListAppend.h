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
