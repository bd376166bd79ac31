#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"

#include <algorithm>

namespace OrvexEngine::UI
{
void ListReserve(QuarnList* list, int32_t capacity, int32_t elementSize)
{
    if (!list)
        quarn_throw_null_reference();
    if (!list->items)
    {
        // The runtime's append makes the first backing array of the list's element type.
        quarn_list_append(list);
        --list->size;
    }
    QuarnArray* items = list->items;
    if (capacity <= items->length)
        return;
    const int64_t doubled = int64_t(items->length) * 2;
    const int32_t length = int32_t(std::min<int64_t>(std::max<int64_t>(capacity, doubled), 0x7FFFFFC7));
    QuarnArray* grown = quarn_array_new_of_array_class(items->klass, length);
    if (list->size)
        std::memcpy(grown->GetData(), items->GetData(), size_t(list->size) * size_t(elementSize));
    list->items = grown;
}

void ListAppendRange(QuarnList* list, const QuarnArray* sourceArray, int32_t count, int32_t elementSize)
{
    if (!list)
        quarn_throw_null_reference();
    if (count <= 0)
        return;
    if (int64_t(list->size) + count > 0x7FFFFFC7)
        quarn_raise_exception(quarn_overflow_exception("Collection is too large"));
    // A source in the list's own array moves with it: take its address after the growth.
    const bool own = sourceArray == list->items;
    ListReserve(list, list->size + count, elementSize);
    const void* from = own ? list->items->GetData() : const_cast<QuarnArray*>(sourceArray)->GetData();
    std::memcpy(static_cast<char*>(list->items->GetData()) + size_t(list->size) * size_t(elementSize), from,
                size_t(count) * size_t(elementSize));
    list->size += count;
    ++list->version;
}
} // namespace OrvexEngine::UI
