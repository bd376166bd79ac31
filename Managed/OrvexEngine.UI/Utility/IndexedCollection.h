#pragma once
// IndexedCollection`1: a list with an element-to-position map, for queues and registries
// where membership tests and removals must be cheap and order is not kept. Every element is
// in the list at most once; the map holds exactly the list's elements with their positions.
// IndexedCollection<T> is the typed face of the body shared by all reference types.
#include <algorithm>
#include <cstdint>

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
struct IndexedCollectionBase : QuarnObject
{
    QuarnList* m_List;
    QuarnDictionary* m_Map; ///< element -> position
};
template <class T> struct IndexedCollection : IndexedCollectionBase
{
};

IndexedCollectionBase* NewIndexedCollectionBase();
/// Elements compared by their own Equals and GetHashCode, as a set of equal elements keeps one.
IndexedCollectionBase* NewIndexedCollectionByEquality();
template <class T> IndexedCollection<T>* NewIndexedCollection()
{
    return static_cast<IndexedCollection<T>*>(NewIndexedCollectionBase());
}

/// Appends; an item already present raises the dictionary's duplicate-key error.
void IndexedCollection_Add(IndexedCollectionBase* self, QuarnObject* item);
bool IndexedCollection_AddIfAbsent(IndexedCollectionBase* self, QuarnObject* item);
bool IndexedCollection_Remove(IndexedCollectionBase* self, QuarnObject* item);
/// O(1): the last element moves into the position.
void IndexedCollection_RemoveAt(IndexedCollectionBase* self, int32_t index);
bool IndexedCollection_Contains(IndexedCollectionBase* self, QuarnObject* item);
int32_t IndexedCollection_IndexOf(IndexedCollectionBase* self, QuarnObject* item);
QuarnObject* IndexedCollection_get_Item(IndexedCollectionBase* self, int32_t index);
void IndexedCollection_set_Item(IndexedCollectionBase* self, int32_t index, QuarnObject* value);
void IndexedCollection_Clear(IndexedCollectionBase* self);
int32_t IndexedCollection_get_Count(IndexedCollectionBase* self);
bool IndexedCollection_get_IsReadOnly(IndexedCollectionBase* self);
void IndexedCollection_CopyTo(IndexedCollectionBase* self, QuarnArray* array, int32_t arrayIndex);
/// Raise not-supported: positions are not kept, so inserting at one means nothing.
void IndexedCollection_Insert(IndexedCollectionBase* self, int32_t index, QuarnObject* item);
/// Raises not-implemented: walk the collection by position.
QuarnObject* IndexedCollection_GetEnumerator(IndexedCollectionBase* self);
/// Rewrites every element's position after the list was reordered.
void IndexedCollection_RemapPositions(IndexedCollectionBase* self);

/// RemoveAll(predicate): a removed element's place is tested again, since another moved in.
template <class Predicate> void IndexedCollection_RemoveAll(IndexedCollectionBase* self, Predicate match)
{
    int32_t i = 0;
    while (i < self->m_List->size)
    {
        QuarnObject* item = QuarnListGet<QuarnObject*>(self->m_List, i);
        if (match(item))
            IndexedCollection_Remove(self, item);
        else
            ++i;
    }
}

/// Sort(comparison): compare(a, b) < 0 puts a first; not stable.
template <class Comparison> void IndexedCollection_Sort(IndexedCollectionBase* self, Comparison compare)
{
    QuarnObject** items = self->m_List->items->Data<QuarnObject*>();
    std::sort(items, items + self->m_List->size,
              [&](QuarnObject* a, QuarnObject* b) { return compare(a, b) < 0; });
    ++self->m_List->version;
    IndexedCollection_RemapPositions(self);
}

template <class T> T* IndexedCollection_get_Item(IndexedCollection<T>* self, int32_t index)
{
    return static_cast<T*>(IndexedCollection_get_Item(static_cast<IndexedCollectionBase*>(self), index));
}

void DeclareIndexedCollection(QuarnImage* image);
} // namespace OrvexEngine::UI
