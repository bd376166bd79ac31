/*
 * Keeps a list and a dictionary in step so that finding or removing an element needs no scan: the
 * dictionary maps each element to its index in the list. Add records the index and then appends,
 * while Remove only looks the index up and hands over to RemoveAt, which fills the hole with the
 * last element and rewrites that element's entry. Code that reorders the list directly must call
 * RemapPositions afterwards, or the stored indices go stale. DeclareIndexedCollection registers
 * the class that the two factories instantiate.
 */
#include "Managed/OrvexEngine.UI/Utility/IndexedCollection.h"

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_NoInsert("Random Access is not supported on an IndexedCollection.");
QuarnStringLiteral s_NoEnumerator("IndexedCollection cannot be enumerated: walk it by position.");

// Gives the open generic definition a QuarnClassOf slot of its own, apart from that of
// IndexedCollectionBase, which is registered as the form inflated over object.
struct IndexedCollectionDefinitionTag
{
};

// Used both to create the list and to declare the field's type, so the registered type and the
// real object agree.
QuarnClass* ListClass()
{
    return quarn_list_class(quarn_corlib().objectClass);
}
QuarnClass* MapClass()
{
    return quarn_dictionary_class(quarn_corlib().objectClass, quarn_corlib().int32Class);
}

[[noreturn]] void RaiseNotSupported(const QuarnStringLiteral& message)
{
    char* text = quarn_string_to_utf8(message.Get());
    QuarnException* e = quarn_not_supported_exception(text);
    // Freed before the raise because control does not come back here afterwards.
    quarn_free(text);
    quarn_raise_exception(e);
}
} // namespace

IndexedCollectionBase* NewIndexedCollectionBase()
{
    auto* c = static_cast<IndexedCollectionBase*>(quarn_object_new(QuarnClassOf<IndexedCollectionBase>));
    c->m_List = quarn_list_new(ListClass(), 0);
    c->m_Map = quarn_dictionary_new(MapClass(), 0);
    return c;
}

IndexedCollectionBase* NewIndexedCollectionByEquality()
{
    IndexedCollectionBase* c = NewIndexedCollectionBase();
    // Set while the map is still empty: entries stored under another comparer might not be found
    // under this one.
    c->m_Map->comparer = kQuarnCompareObject;
    return c;
}

void IndexedCollection_Add(IndexedCollectionBase* self, QuarnObject* item)
{
    // The map first: a duplicate raises before the list changes.
    QuarnDictionaryAdd(self->m_Map, item, self->m_List->size);
    // The item lands at the old size, which is the position the map has just recorded: with three
    // elements, both say 3.
    QuarnListAdd(self->m_List, item);
}

// Contains reports null as absent, so a null item goes on to Add.
bool IndexedCollection_AddIfAbsent(IndexedCollectionBase* self, QuarnObject* item)
{
    if (IndexedCollection_Contains(self, item))
        return false;
    IndexedCollection_Add(self, item);
    return true;
}

bool IndexedCollection_Remove(IndexedCollectionBase* self, QuarnObject* item)
{
    int32_t index = -1;
    // A null or absent item leaves the collection untouched; otherwise the map supplies the index
    // without a search of the list.
    if (!item || !QuarnDictionaryTryGetValue(self->m_Map, item, &index))
        return false;
    IndexedCollection_RemoveAt(self, index);
    return true;
}

// Removing index 1 from [A, B, C, D] drops B from the map, writes D into slot 1, records D at 1
// and cuts the last slot, leaving [A, D, C]. Callers that walk forward must therefore test the
// same index again after a removal.
void IndexedCollection_RemoveAt(IndexedCollectionBase* self, int32_t index)
{
    QuarnObject* item = QuarnListGet<QuarnObject*>(self->m_List, index);
    QuarnDictionaryRemove(self->m_Map, item);
    const int32_t last = self->m_List->size - 1;
    // When the last element itself is removed there is nothing to move, and the map write below
    // would put back the entry just deleted.
    if (index != last)
    {
        QuarnObject* moved = QuarnListGet<QuarnObject*>(self->m_List, last);
        QuarnListSet(self->m_List, index, moved);
        QuarnDictionarySet(self->m_Map, moved, index);
    }
    quarn_list_remove_at(self->m_List, last);
}

bool IndexedCollection_Contains(IndexedCollectionBase* self, QuarnObject* item)
{
    return item && QuarnDictionaryContainsKey(self->m_Map, item);
}

int32_t IndexedCollection_IndexOf(IndexedCollectionBase* self, QuarnObject* item)
{
    int32_t index = -1;
    if (item && QuarnDictionaryTryGetValue(self->m_Map, item, &index))
        return index;
    // A miss returns a literal -1, so the result does not depend on what a failed lookup leaves in
    // index.
    return -1;
}

QuarnObject* IndexedCollection_get_Item(IndexedCollectionBase* self, int32_t index)
{
    return QuarnListGet<QuarnObject*>(self->m_List, index);
}

void IndexedCollection_set_Item(IndexedCollectionBase* self, int32_t index, QuarnObject* value)
{
    QuarnObject* old = QuarnListGet<QuarnObject*>(self->m_List, index);
    // The old entry goes before the new one is written. In the other order, storing the element
    // already at this index would delete its fresh entry and leave it in the list but not in the
    // map.
    QuarnDictionaryRemove(self->m_Map, old);
    QuarnListSet(self->m_List, index, value);
    QuarnDictionarySet(self->m_Map, value, index);
}

void IndexedCollection_Clear(IndexedCollectionBase* self)
{
    // Both must be emptied together: entries left in the map would make Contains report elements
    // the list no longer has.
    quarn_list_clear(self->m_List);
    quarn_dictionary_clear(self->m_Map);
}

int32_t IndexedCollection_get_Count(IndexedCollectionBase* self)
{
    return self->m_List->size;
}

bool IndexedCollection_get_IsReadOnly(IndexedCollectionBase*)
{
    return false;
}

void IndexedCollection_CopyTo(IndexedCollectionBase* self, QuarnArray* array, int32_t arrayIndex)
{
    if (!array)
        quarn_raise_exception(quarn_argument_exception("array", "Value cannot be null."));
    const int32_t count = self->m_List->size;
    // With 3 elements and an array of length 5, index 2 is the highest accepted. If the array is
    // shorter than the count, the limit is negative and no index passes. The check precedes the
    // first store, so a refused call writes nothing.
    if (arrayIndex < 0 || arrayIndex > array->length - count)
        quarn_raise_exception(quarn_argument_exception("arrayIndex", "Destination array was not long enough."));
    for (int32_t i = 0; i < count; ++i)
        quarn_array_set_ref_checked(array, arrayIndex + i, QuarnListGet<QuarnObject*>(self->m_List, i));
}

void IndexedCollection_Insert(IndexedCollectionBase*, int32_t, QuarnObject*)
{
    RaiseNotSupported(s_NoInsert);
}

QuarnObject* IndexedCollection_GetEnumerator(IndexedCollectionBase*)
{
    char* text = quarn_string_to_utf8(s_NoEnumerator.Get());
    // The core library may lack the not-implemented class: not-supported stands in then.
    QuarnException* e =
        quarn_class_from_name(quarn_corlib_image(), "System", "NotImplementedException")
            ? quarn_exception_from_name(quarn_corlib_image(), "System", "NotImplementedException", text)
            : quarn_not_supported_exception(text);
    // Either kind of exception is built from text, so it is released only after the choice above.
    quarn_free(text);
    quarn_raise_exception(e);
}

// Overwrites the entries in place, so it suits a list holding the same elements in a new order:
// after [A, B, C] becomes [C, A, B], it stores C at 0, A at 1 and B at 2. Sort relies on it.
void IndexedCollection_RemapPositions(IndexedCollectionBase* self)
{
    for (int32_t i = 0; i < self->m_List->size; ++i)
        QuarnDictionarySet(self->m_Map, QuarnListGet<QuarnObject*>(self->m_List, i), i);
}

void DeclareIndexedCollection(QuarnImage* image)
{
    s_NoInsert.Declare();
    s_NoEnumerator.Declare();
    // The definition comes first because the inflated class below is built from it.
    QuarnClass* definition = QuarnDeclareClassRaw(image, "OrvexEngine.UI", "IndexedCollection`1",
                                                  &QuarnClassOf<IndexedCollectionDefinitionTag>,
                                                  kQuarnShapeReference, sizeof(IndexedCollectionBase))
                                 .GenericDefinition();
    // The map is registered as m_Dictionary, so lookups by name must use that and not the native
    // member's name. The cast on get_Item selects the base overload, since the header also has a
    // template of that name.
    QuarnDeclareClass<IndexedCollectionBase>(image, "OrvexEngine.UI", "IndexedCollection`1")
        .Inflated(definition, {quarn_corlib().objectClass})
        .Field("m_List", QUARN_OFFSETOF(IndexedCollectionBase, m_List), QuarnTypeRefOfClass(ListClass()),
               kQuarnFieldPrivate)
        .Field("m_Dictionary", QUARN_OFFSETOF(IndexedCollectionBase, m_Map), QuarnTypeRefOfClass(MapClass()),
               kQuarnFieldPrivate)
        .Method("Add", &IndexedCollection_Add)
        .Method("AddIfAbsent", &IndexedCollection_AddIfAbsent)
        .Method("Remove", &IndexedCollection_Remove)
        .Method("RemoveAt", &IndexedCollection_RemoveAt)
        .Method("Contains", &IndexedCollection_Contains)
        .Method("IndexOf", &IndexedCollection_IndexOf)
        .Method("get_Item", static_cast<QuarnObject* (*)(IndexedCollectionBase*, int32_t)>(&IndexedCollection_get_Item))
        .Method("set_Item", &IndexedCollection_set_Item)
        .Method("Clear", &IndexedCollection_Clear)
        .Method("get_Count", &IndexedCollection_get_Count)
        .Method("get_IsReadOnly", &IndexedCollection_get_IsReadOnly)
        .Method("CopyTo", &IndexedCollection_CopyTo)
        .Method("Insert", &IndexedCollection_Insert)
        .Method("GetEnumerator", &IndexedCollection_GetEnumerator);
}
} // namespace OrvexEngine::UI
