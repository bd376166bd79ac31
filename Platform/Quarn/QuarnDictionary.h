#pragma once
// The core library's Dictionary`2 with its default comparers: value equality for primitives,
// value types and strings (ordinal), reference equality for every other class. Keys and
// values are passed by address: a reference-type key is the address of the reference.
//
// Enumeration runs in insertion order until an entry is removed; a later addition may then
// take the freed place, as in the class library.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

struct QuarnDictionary : QuarnObject
{
    QuarnArray* buckets; ///< int32 per bucket: entry index + 1, 0 when empty
    QuarnArray* links;   ///< int32 pairs per entry: hash code (-1 when free), next entry (-1 at the end)
    QuarnArray* keys;
    QuarnArray* values;
    int32_t count;     ///< entries used so far, free ones included
    int32_t version;   ///< changes with every modification
    int32_t freeList;  ///< first free entry, -1 when none
    int32_t freeCount;
    int32_t comparer;  ///< QuarnKeyComparer
    int32_t reserved;
};

enum QuarnKeyComparer : int32_t
{
    kQuarnCompareReference = 0,
    kQuarnCompareBytes = 1,  ///< integers, enums and other value types
    kQuarnCompareSingle = 2, ///< 0 equals -0, NaN equals NaN
    kQuarnCompareDouble = 3,
    kQuarnCompareString = 4,
    kQuarnCompareObject = 5, ///< Hashtable: strings and boxed values by value, else GetHashCode/Equals
};

/// Cursor of an enumeration; starts as {-1, version at start}.
struct QuarnDictionaryCursor
{
    int32_t index;
    int32_t version;
};

/// The closed Dictionary`2 of a key and a value class, declared on first request.
QuarnClass* quarn_dictionary_class(QuarnClass* keyClass, QuarnClass* valueClass);
/// Raises argument-out-of-range for a negative capacity.
QuarnDictionary* quarn_dictionary_new(QuarnClass* dictionaryClass, int32_t capacity);
int32_t quarn_dictionary_count(QuarnDictionary* dictionary);
/// Raises argument-null for a null key and argument "An item with the same key has already been added."
void quarn_dictionary_add(QuarnDictionary* dictionary, const void* key, const void* value);
/// The indexer's set: adds or replaces.
void quarn_dictionary_set(QuarnDictionary* dictionary, const void* key, const void* value);
/// The indexer's get: the value's address; raises key-not-found when the key is absent.
void* quarn_dictionary_get(QuarnDictionary* dictionary, const void* key);
/// Copies the value to out when present; zero-fills out otherwise.
bool quarn_dictionary_try_get_value(QuarnDictionary* dictionary, const void* key, void* out);
bool quarn_dictionary_contains_key(QuarnDictionary* dictionary, const void* key);
bool quarn_dictionary_remove(QuarnDictionary* dictionary, const void* key);
void quarn_dictionary_clear(QuarnDictionary* dictionary);
QuarnDictionaryCursor quarn_dictionary_begin(QuarnDictionary* dictionary);
/// Steps to the next entry and gives the addresses of its key and value; false at the end.
/// Raises invalid-operation when the dictionary changed since the cursor began.
bool quarn_dictionary_next(QuarnDictionary* dictionary, QuarnDictionaryCursor* cursor, void** key, void** value);

/// System.Collections.Hashtable: a dictionary of object keys and values (the same layout),
/// keys compared as kQuarnCompareObject. The dictionary functions above work on it with
/// addresses of the references; these take the references themselves.
QuarnDictionary* quarn_hashtable_new(int32_t capacity);
/// The indexer's get: null when the key is absent (raises argument-null for a null key).
QuarnObject* quarn_hashtable_get(QuarnDictionary* table, QuarnObject* key);
void quarn_hashtable_set(QuarnDictionary* table, QuarnObject* key, QuarnObject* value);
void quarn_hashtable_add(QuarnDictionary* table, QuarnObject* key, QuarnObject* value);
bool quarn_hashtable_contains(QuarnDictionary* table, QuarnObject* key);
void quarn_hashtable_remove(QuarnDictionary* table, QuarnObject* key);

template <class K, class V>
void QuarnDictionaryAdd(QuarnDictionary* d, K key, V value)
{
    quarn_dictionary_add(d, &key, &value);
}
template <class K, class V>
void QuarnDictionarySet(QuarnDictionary* d, K key, V value)
{
    quarn_dictionary_set(d, &key, &value);
}
template <class V, class K>
V QuarnDictionaryGet(QuarnDictionary* d, K key)
{
    return *static_cast<V*>(quarn_dictionary_get(d, &key));
}
template <class K, class V>
bool QuarnDictionaryTryGetValue(QuarnDictionary* d, K key, V* out)
{
    return quarn_dictionary_try_get_value(d, &key, out);
}
template <class K>
bool QuarnDictionaryRemove(QuarnDictionary* d, K key)
{
    return quarn_dictionary_remove(d, &key);
}
template <class K>
bool QuarnDictionaryContainsKey(QuarnDictionary* d, K key)
{
    return quarn_dictionary_contains_key(d, &key);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(QuarnDictionary, buckets) == 16, "dictionary fields after the header");
#pragma GCC diagnostic pop
