// List`1 and Stack`1: closed classes per element class and the growable backing array.
#include "Platform/Quarn/QuarnCollections.h"

#include <cstring>
#include <unordered_map>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
// Builds the closed List`1 and Stack`1 classes on demand and carries out the native operations on
// their objects. A class request ends in ClosedClass, which keeps one class per element class, in
// one cache for lists and another for stacks. Both kinds of object hold an array, a count and a
// version, so both grow through the same Append. The stride comes from the object's own class
// through ElementClass, so callers pass no element size. Append, removal and clearing each raise
// the version, and the latter two also zero the slots they free.
constexpr int32_t kDefaultCapacity = 4;

// No object of this type is made here; it only supplies the member pointer for the static field of
// a closed list.
struct ListStatics
{
    int32_t defaultCapacity;
};

QuarnClass* ClosedClass(QuarnClass* definition, QuarnClass* element, std::unordered_map<QuarnClass*, QuarnClass*>& cache,
                        bool isList)
{
    if (!definition || !element)
        return nullptr;
    // Held from lookup to insertion, so two threads asking for the same element class cannot both
    // declare it.
    AutoLock lock(quarn::RegistryMutex());
    auto it = cache.find(element);
    if (it != cache.end())
        return it->second;
    QuarnClassBuilder b = QuarnDeclareClassRaw(definition->image, definition->namespaceName.c_str(),
                                               definition->name.c_str(), nullptr, kQuarnShapeReference,
                                               sizeof(QuarnList));
    b.Inflated(definition, {element});
    // The serializer takes a list's second declared field as its backing array.
    if (isList)
        b.Interface(quarn_corlib().enumerableInterface).Virtual("GetEnumerator", &quarn_list_get_enumerator);
    // Has to stay ahead of _items: with this static declared first, the backing array is the
    // second declared field. A stack has no such static.
    if (isList)
        b.StaticField("_defaultCapacity", &ListStatics::defaultCapacity,
                      kQuarnFieldPrivate | kQuarnFieldLiteral);
    // QuarnList offsets serve stacks as well, because QuarnStack lays out its three words alike.
    b.Field(isList ? "_items" : "_array", QUARN_OFFSETOF(QuarnList, items),
            QuarnTypeRefOfClass(quarn_array_class(element, 1)), kQuarnFieldPrivate)
        .Field("_size", &QuarnList::size, kQuarnFieldPrivate)
        .Field("_version", &QuarnList::version, kQuarnFieldPrivate);
    cache[element] = b.Get();
    return b.Get();
}

// The class of what the collection stores; a class without generic arguments counts as holding
// object references.
QuarnClass* ElementClass(QuarnObject* collection)
{
    QuarnClass* k = collection->klass;
    return k->genericArguments.empty() ? quarn_corlib().objectClass : k->genericArguments[0];
}

[[noreturn]] void RaiseOutOfRange(const char* param)
{
    quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass,
                       (std::string("Index was out of range. Must be non-negative and less than the size of the "
                                    "collection.\nParameter name: ") +
                        param)
                           .c_str());
}

// The three words of a list or a stack.
struct Growable
{
    // References into the owner, so Append updates the list or stack itself although the array
    // field has a different name in each.
    QuarnArray*& items;
    int32_t& size;
    int32_t& version;
};

// Makes room if needed and hands back the address of the new last slot for the caller to fill. The
// address points into the current array, so a later growth leaves it pointing into the old one.
void* Append(QuarnObject* owner, Growable g)
{
    QuarnClass* element = ElementClass(owner);
    const int32_t elementSize = quarn_class_array_element_size(element);
    const int32_t capacity = g.items ? g.items->length : 0;
    if (g.size == capacity)
    {
        // Checked before doubling, so capacity * 2 stays within int32_t.
        if (capacity >= 0x7FFFFFC7 / 2)
            quarn::RaiseCorlib(quarn_corlib().overflowExceptionClass, "Collection is too large");
        // Capacity runs 0, 4, 8, 16 for a collection that starts empty; one created with capacity
        // 3 goes to 6.
        QuarnArray* grown = quarn_array_new(element, capacity == 0 ? kDefaultCapacity : capacity * 2);
        if (g.size)
            std::memcpy(grown->GetData(), g.items->GetData(), static_cast<size_t>(g.size) * elementSize);
        g.items = grown;
    }
    ++g.version;
    // The old count is the index of the new slot: with size 4 the address is that of element 4 and
    // size becomes 5.
    return quarn_array_element_address(g.items, elementSize, g.size++);
}

std::unordered_map<QuarnClass*, QuarnClass*>& ListClasses()
{
    // Allocated once and never freed, so the cache stays usable while other statics are destroyed
    // at exit.
    static auto* m = new std::unordered_map<QuarnClass*, QuarnClass*>();
    return *m;
}
std::unordered_map<QuarnClass*, QuarnClass*>& StackClasses()
{
    static auto* m = new std::unordered_map<QuarnClass*, QuarnClass*>();
    return *m;
}
} // namespace

QuarnClass* quarn_list_class(QuarnClass* elementClass)
{
    return ClosedClass(quarn_corlib().listDefinition, elementClass, ListClasses(), true);
}

QuarnClass* quarn_stack_class(QuarnClass* elementClass)
{
    return ClosedClass(quarn_corlib().stackDefinition, elementClass, StackClasses(), false);
}

QuarnList* quarn_list_new(QuarnClass* listClass, int32_t capacity)
{
    if (capacity < 0)
        RaiseOutOfRange("capacity");
    auto* list = static_cast<QuarnList*>(quarn_object_new(listClass));
    // The array has the full capacity as its length while size stays 0; the count, not the array
    // length, says how many elements exist.
    list->items = quarn_array_new(ElementClass(list), capacity);
    return list;
}

void* quarn_list_append(QuarnList* list)
{
    if (!list)
        quarn_throw_null_reference();
    return Append(list, {list->items, list->size, list->version});
}

void* quarn_list_element_address(QuarnList* list, int32_t index)
{
    if (!list)
        quarn_throw_null_reference();
    // The unsigned comparison rejects negative indexes too: -1 becomes 4294967295, which is not
    // below any count.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(list->size))
        RaiseOutOfRange("index");
    return quarn_array_element_address(list->items, quarn_class_array_element_size(ElementClass(list)), index);
}

int32_t quarn_list_element_size(QuarnList* list)
{
    if (!list)
        quarn_throw_null_reference();
    return quarn_class_array_element_size(ElementClass(list));
}

void quarn_list_remove_at(QuarnList* list, int32_t index)
{
    // Also does the null and range checks, so the code below can rely on index < size.
    char* at = static_cast<char*>(quarn_list_element_address(list, index));
    const int32_t elementSize = quarn_class_array_element_size(ElementClass(list));
    // The ranges overlap, hence memmove. With size 5 and index 1, three elements move down and
    // slot 4 is cleared next; removing the last element moves zero bytes.
    std::memmove(at, at + elementSize, static_cast<size_t>(list->size - index - 1) * elementSize);
    --list->size;
    // The freed slot must not keep an object alive.
    std::memset(quarn_array_element_address(list->items, elementSize, list->size), 0, elementSize);
    ++list->version;
}

void quarn_list_clear(QuarnList* list)
{
    if (!list)
        quarn_throw_null_reference();
    // The backing array is kept, so capacity survives a clear and later appends reuse it.
    if (list->size > 0)
        std::memset(list->items->GetData(), 0,
                    static_cast<size_t>(list->size) * quarn_class_array_element_size(ElementClass(list)));
    list->size = 0;
    ++list->version;
}

QuarnStack* quarn_stack_new(QuarnClass* stackClass)
{
    auto* stack = static_cast<QuarnStack*>(quarn_object_new(stackClass));
    // Starts with a zero-length array; the first push replaces it with one of kDefaultCapacity.
    stack->array = quarn_array_new(ElementClass(stack), 0);
    return stack;
}

void* quarn_stack_push(QuarnStack* stack)
{
    if (!stack)
        quarn_throw_null_reference();
    return Append(stack, {stack->array, stack->size, stack->version});
}

void* quarn_stack_peek(QuarnStack* stack)
{
    if (!stack)
        quarn_throw_null_reference();
    if (stack->size == 0)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass, "Stack empty.");
    return quarn_array_element_address(stack->array, quarn_class_array_element_size(ElementClass(stack)),
                                       stack->size - 1);
}

void quarn_stack_pop(QuarnStack* stack, void* out)
{
    // Peek raises for a null or empty stack, before anything is changed.
    void* top = quarn_stack_peek(stack);
    const int32_t elementSize = quarn_class_array_element_size(ElementClass(stack));
    if (out)
        std::memcpy(out, top, elementSize);
    // The copy to out must come first, since this wipes the slot and drops any reference it held.
    std::memset(top, 0, elementSize);
    --stack->size;
    ++stack->version;
}
