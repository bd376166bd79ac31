#pragma once
// The core library's List`1 and Stack`1 over a growable backing array. Native code reads
// lists directly (the serializer takes the backing array and the count), so the layout is
// fixed: backing array at +16, count at +24, version at +28.
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "Platform/Quarn/QuarnApi.h"

struct QuarnList : QuarnObject
{
    QuarnArray* items;
    int32_t size;
    int32_t version; ///< changes with every modification
};

/// Stack`1 keeps the same three words.
struct QuarnStack : QuarnObject
{
    QuarnArray* array;
    int32_t size;
    int32_t version;
};

/// The closed List`1 or Stack`1 of an element class, declared on first request.
QuarnClass* quarn_list_class(QuarnClass* elementClass);
QuarnClass* quarn_stack_class(QuarnClass* elementClass);
/// An empty list with room for capacity elements; raises argument-out-of-range when negative.
QuarnList* quarn_list_new(QuarnClass* listClass, int32_t capacity);
/// Inline: loops test it every pass.
inline int32_t quarn_list_count(QuarnList* list)
{
    if (!list) [[unlikely]]
        quarn_throw_null_reference();
    return list->size;
}
/// Appends one zeroed element and returns its address (valid until the next growth).
void* quarn_list_append(QuarnList* list);
/// Address of element index; raises argument-out-of-range when index is not below the count.
void* quarn_list_element_address(QuarnList* list, int32_t index);
void quarn_list_remove_at(QuarnList* list, int32_t index);
/// The byte stride of the list's elements, from its element class.
int32_t quarn_list_element_size(QuarnList* list);
void quarn_list_clear(QuarnList* list);

QuarnStack* quarn_stack_new(QuarnClass* stackClass);
void* quarn_stack_push(QuarnStack* stack);
/// The top element's address; raises invalid-operation "Stack empty." on an empty stack.
void* quarn_stack_peek(QuarnStack* stack);
/// Removes the top element, copying it to out (elementSize bytes) first.
void quarn_stack_pop(QuarnStack* stack, void* out);

// Typed access knows the stride at compile time, so the hot path needs no class lookup or call;
// a null list, a bad index and growth take the checked functions.
template <class T>
T* QuarnListSlot(QuarnList* list, int32_t index)
{
    if (!list || static_cast<uint32_t>(index) >= static_cast<uint32_t>(list->size))
        return static_cast<T*>(quarn_list_element_address(list, index));
    assert(quarn_list_element_size(list) == int32_t(sizeof(T)));
    return list->items->Data<T>() + index;
}
template <class T>
void QuarnListAdd(QuarnList* list, T value)
{
    if (list && list->items && list->size < list->items->length)
    {
        assert(quarn_list_element_size(list) == int32_t(sizeof(T)));
        ++list->version;
        list->items->Data<T>()[list->size++] = value;
        return;
    }
    *static_cast<T*>(quarn_list_append(list)) = value;
}
template <class T>
T QuarnListGet(QuarnList* list, int32_t index)
{
    return *QuarnListSlot<T>(list, index);
}
template <class T>
void QuarnListSet(QuarnList* list, int32_t index, T value)
{
    *QuarnListSlot<T>(list, index) = value;
    ++list->version;
}
template <class T>
void QuarnStackPush(QuarnStack* stack, T value)
{
    *static_cast<T*>(quarn_stack_push(stack)) = value;
}
template <class T>
T QuarnStackPop(QuarnStack* stack)
{
    T value;
    quarn_stack_pop(stack, &value);
    return value;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(QuarnList, items) == 16, "list backing array at +16");
static_assert(offsetof(QuarnList, size) == 24, "list count at +24");
static_assert(offsetof(QuarnList, version) == 28, "list version at +28");
static_assert(offsetof(QuarnStack, array) == 16 && offsetof(QuarnStack, size) == 24, "stack like list");
#pragma GCC diagnostic pop
