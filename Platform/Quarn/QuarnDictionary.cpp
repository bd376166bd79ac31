// Dictionary`2: closed classes per key and value class, chained buckets over parallel arrays.
#include "Platform/Quarn/QuarnDictionary.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
// Smallest capacity that Grow gives. A dictionary made with capacity 0 goes to 4 entries on its
// first insert, then doubles: 0, 4, 8, 16.
constexpr int32_t kMinCapacity = 4;

// A class without two generic arguments is treated as holding object references. This is how the
// Hashtable class, which is declared with plain object keys and values, works with the same
// helpers.
QuarnClass* KeyClass(QuarnDictionary* d)
{
    const auto& args = d->klass->genericArguments;
    return args.size() == 2 ? args[0] : quarn_corlib().objectClass;
}
QuarnClass* ValueClass(QuarnDictionary* d)
{
    const auto& args = d->klass->genericArguments;
    return args.size() == 2 ? args[1] : quarn_corlib().objectClass;
}

// The order of the tests matters: float and double must be caught before the value-type test,
// because comparing their bytes would separate 0 from -0. A null class falls through to reference
// comparison.
int32_t ComparerFor(QuarnClass* key)
{
    const QuarnCorlib& c = quarn_corlib();
    if (key == c.stringClass)
        return kQuarnCompareString;
    if (key == c.singleClass)
        return kQuarnCompareSingle;
    if (key == c.doubleClass)
        return kQuarnCompareDouble;
    return key && key->valueType ? kQuarnCompareBytes : kQuarnCompareReference;
}

// Xors each byte in before multiplying, the FNV-1a order. The arithmetic is unsigned, so overflow
// wraps. The result can have its top bit set; Keys::Hash clears that.
uint32_t Fnv(const void* data, size_t size, uint32_t h = 2166136261u)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

/// Hashtable keys: strings and boxed values by value, other objects through their own
/// GetHashCode and Equals (reference identity unless the class overrides them).
const QuarnMethod* ObjectMethod(const char* name, int params)
{
    return quarn_class_method_from_name(quarn_corlib().objectClass, name, params);
}

int32_t ObjectHash(QuarnObject* obj);
bool ObjectEqual(QuarnObject* a, QuarnObject* b);

// Hashing and equality for one comparer kind, working on key addresses. Two keys that Equal
// accepts must get the same Hash, or FindEntry would look in the wrong bucket and miss a stored
// key. The size is used by the byte-wise kinds and as the stride of the key array.
struct Keys
{
    int32_t kind;
    int32_t size;

    bool IsNull(const void* key) const
    {
        // The other kinds hold plain values, which cannot be null and may be shorter than a
        // pointer, so the pointer read below must not be reached for them.
        if (kind != kQuarnCompareReference && kind != kQuarnCompareString && kind != kQuarnCompareObject)
            return false;
        QuarnObject* obj;
        std::memcpy(&obj, key, sizeof obj);
        return obj == nullptr;
    }

    int32_t Hash(const void* key) const
    {
        uint32_t h = 0;
        switch (kind)
        {
        case kQuarnCompareString:
        {
            QuarnString* s;
            std::memcpy(&s, key, sizeof s);
            h = static_cast<uint32_t>(quarn_string_hash(s));
            break;
        }
        case kQuarnCompareSingle:
        {
            float f;
            std::memcpy(&f, key, sizeof f);
            // Replaces -0 with +0. The two compare equal but differ in the sign bit, so hashing
            // their raw bytes would put equal keys in different buckets.
            if (f == 0.0f)
                f = 0.0f;
            // NaN has many bit patterns and Equal treats them as one key, so they are all reduced
            // to a single pattern before hashing.
            if (std::isnan(f))
                f = NAN;
            h = Fnv(&f, sizeof f);
            break;
        }
        case kQuarnCompareDouble:
        {
            double v;
            std::memcpy(&v, key, sizeof v);
            if (v == 0.0)
                v = 0.0;
            if (std::isnan(v))
                v = NAN;
            h = Fnv(&v, sizeof v);
            break;
        }
        case kQuarnCompareObject:
        {
            QuarnObject* obj;
            std::memcpy(&obj, key, sizeof obj);
            h = static_cast<uint32_t>(ObjectHash(obj));
            break;
        }
        default:
            // Covers both byte-wise values and references. For a reference the bytes hashed are
            // the address held in the key, so the object itself is not read.
            h = Fnv(key, static_cast<size_t>(size));
            break;
        }
        // Clearing the top bit keeps the hash non-negative. That makes hash % capacity a valid
        // bucket index and leaves -1 free to mark a removed entry: a GetHashCode result of -1 is
        // stored as 0x7FFFFFFF.
        return static_cast<int32_t>(h & 0x7FFFFFFFu);
    }

    bool Equal(const void* a, const void* b) const
    {
        switch (kind)
        {
        case kQuarnCompareString:
        {
            QuarnString* x;
            QuarnString* y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return quarn_string_equals(x, y);
        }
        case kQuarnCompareSingle:
        {
            float x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            // NaN != NaN under the language's own comparison, so without the second test a NaN key
            // could be added but never found again.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case kQuarnCompareDouble:
        {
            double x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case kQuarnCompareObject:
        {
            QuarnObject* x;
            QuarnObject* y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return ObjectEqual(x, y);
        }
        default:
            return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
        }
    }
};

/// The comparer kind of a boxed value's class, as a dictionary keyed by that class uses.
Keys BoxedKeys(QuarnClass* k)
{
    // An enum is compared by the kind of its element class, while the size stays that of the
    // enum's own value.
    QuarnClass* base = k->isEnum ? k->elementClass : k;
    return Keys{ComparerFor(base), k->valueSize};
}

// The object must not be null, since its class is read first; CheckKey rejects null keys before a
// lookup gets here. Strings hash by content, boxed values by the bytes or number inside the box,
// and the rest through GetHashCode.
int32_t ObjectHash(QuarnObject* obj)
{
    QuarnClass* k = obj->klass;
    if (k == quarn_corlib().stringClass)
        return Keys{kQuarnCompareString, 8}.Hash(&obj);
    if (k->valueType)
        return BoxedKeys(k).Hash(quarn_object_unbox(obj));
    static const QuarnMethod* s_Hash = ObjectMethod("GetHashCode", 0);
    const QuarnMethod* m = quarn_object_virtual_method(obj, s_Hash);
    // When the class does not override GetHashCode, the hash comes from the object's address. This
    // pairs with ObjectEqual, which then accepts the same object and nothing else.
    if (!m || m == s_Hash)
        return Fnv(&obj, sizeof obj);
    // Through the method table: no boxed result for every lookup.
    return quarn_call_virtual<int32_t>(s_Hash->slot, obj);
}

// The lookup passes the stored key as a and the searched key as b, so an overridden Equals runs on
// the stored key. Boxed values must have the same class: a boxed int 5 and a boxed long 5 are
// different keys.
bool ObjectEqual(QuarnObject* a, QuarnObject* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    QuarnClass* k = a->klass;
    if (k == quarn_corlib().stringClass)
        return b->klass == k && quarn_string_equals(static_cast<QuarnString*>(a), static_cast<QuarnString*>(b));
    if (k->valueType)
        return b->klass == k && BoxedKeys(k).Equal(quarn_object_unbox(a), quarn_object_unbox(b));
    static const QuarnMethod* s_Equals = ObjectMethod("Equals", 1);
    const QuarnMethod* m = quarn_object_virtual_method(a, s_Equals);
    // Without an override equality is identity, and the a == b test above has already ruled that
    // out.
    if (!m || m == s_Equals)
        return false;
    return quarn_call_virtual<bool>(s_Equals->slot, a, b);
}

// The comparer was chosen when the dictionary was created, but the key size is looked up from the
// class on each call.
Keys KeysOf(QuarnDictionary* d)
{
    return Keys{d->comparer, quarn_class_array_element_size(KeyClass(d))};
}

int32_t* Links(QuarnDictionary* d) { return d->links->Data<int32_t>(); }
int32_t* Buckets(QuarnDictionary* d) { return d->buckets->Data<int32_t>(); }
// The index is widened to 64 bits before the multiplication, so the byte offset of a late entry
// with a large element does not overflow.
char* KeyAt(QuarnDictionary* d, int32_t i, int32_t size) { return d->keys->Data<char>() + int64_t(i) * size; }
char* ValueAt(QuarnDictionary* d, int32_t i, int32_t size) { return d->values->Data<char>() + int64_t(i) * size; }

// Replaces the four arrays without touching count or the free list. Links has two ints per entry,
// hence capacity * 2. Insert and Grow rely on new buckets reading 0, the mark for an empty bucket.
void Allocate(QuarnDictionary* d, int32_t capacity)
{
    d->buckets = quarn_array_new(quarn_corlib().int32Class, capacity);
    d->links = quarn_array_new(quarn_corlib().int32Class, capacity * 2);
    d->keys = quarn_array_new(KeyClass(d), capacity);
    d->values = quarn_array_new(ValueClass(d), capacity);
}

void CheckKey(QuarnDictionary* d, const void* key, const Keys& keys)
{
    if (!d)
        quarn_throw_null_reference();
    if (!key || keys.IsNull(key))
    {
        auto* ex = static_cast<QuarnArgumentException*>(quarn_exception_from_name(
            quarn_corlib_image(), "System", "ArgumentNullException", "Value cannot be null."));
        ex->paramName = quarn_string_new("key");
        quarn_raise_exception(ex);
    }
}

// Returns the entry's index, or -1 when the key is absent. With capacity 4, a hash of 9 selects
// bucket 1; if that bucket holds 3, the chain starts at entry 2 and follows the next links until
// -1.
int32_t FindEntry(QuarnDictionary* d, const void* key, const Keys& keys)
{
    CheckKey(d, key, keys);
    const int32_t capacity = d->buckets->length;
    // No buckets exist yet, and the modulo below would divide by zero.
    if (capacity == 0)
        return -1;
    const int32_t hash = keys.Hash(key);
    const int32_t* links = Links(d);
    // The stored hash is compared first, so the possibly costly Equal, which may call managed
    // code, runs just for entries whose full hash matches and not for every entry sharing the
    // bucket.
    for (int32_t i = Buckets(d)[hash % capacity] - 1; i >= 0; i = links[2 * i + 1])
        if (links[2 * i] == hash && keys.Equal(KeyAt(d, i, keys.size), key))
            return i;
    return -1;
}

// Moves the entries to larger arrays under the same indices and rebuilds the chains. Must be
// called with no free entries: the links of the free list are not carried over. Insert keeps to
// this by using freed places first.
void Grow(QuarnDictionary* d, const Keys& keys)
{
    const int32_t old = d->buckets->length;
    if (old >= 0x3FFFFFFF)
        quarn::RaiseCorlib(quarn_corlib().overflowExceptionClass, "Collection is too large");
    const int32_t capacity = old < kMinCapacity ? kMinCapacity : old * 2;
    const int32_t valueSize = quarn_class_array_element_size(ValueClass(d));
    // The old arrays are held in locals because Allocate overwrites the fields that point to them.
    QuarnArray* oldLinks = d->links;
    QuarnArray* oldKeys = d->keys;
    QuarnArray* oldValues = d->values;
    Allocate(d, capacity);
    std::memcpy(d->keys->GetData(), oldKeys->GetData(), size_t(d->count) * keys.size);
    std::memcpy(d->values->GetData(), oldValues->GetData(), size_t(d->count) * valueSize);
    int32_t* links = Links(d);
    int32_t* buckets = Buckets(d);
    const int32_t* from = oldLinks->Data<int32_t>();
    for (int32_t i = 0; i < d->count; ++i)
    {
        links[2 * i] = from[2 * i];
        links[2 * i + 1] = -1;
        if (from[2 * i] < 0)
            continue;
        // The stored hash is reused, so no key is hashed again. Going from 4 to 8 buckets, hashes
        // 1 and 5 no longer share bucket 1: they go to buckets 1 and 5.
        int32_t& bucket = buckets[from[2 * i] % capacity];
        // Puts the entry at the head of its chain. The bucket holds index + 1, so an empty
        // bucket's 0 becomes -1, the end of the chain.
        links[2 * i + 1] = bucket - 1;
        bucket = i + 1;
    }
}

// Shared by add and set; they differ only when the key already exists, where add raises and set
// overwrites the value in place. The lookup comes first, so a null or duplicate key raises before
// anything is changed.
void Insert(QuarnDictionary* d, const void* key, const void* value, bool add)
{
    const Keys keys = KeysOf(d);
    const int32_t valueSize = quarn_class_array_element_size(ValueClass(d));
    const int32_t found = FindEntry(d, key, keys);
    if (found >= 0)
    {
        if (add)
            quarn_raise_exception(
                quarn_argument_exception(nullptr, "An item with the same key has already been added."));
        std::memcpy(ValueAt(d, found, valueSize), value, valueSize);
        // Replacing a value counts as a modification too, so a running enumeration raises on its
        // next step.
        ++d->version;
        return;
    }
    int32_t index;
    if (d->freeCount > 0)
    {
        // Takes the most recently freed place. A free entry's next field holds the following free
        // index, which becomes the new head of the list.
        index = d->freeList;
        d->freeList = Links(d)[2 * index + 1];
        --d->freeCount;
    }
    else
    {
        if (d->count == d->buckets->length)
            Grow(d, keys);
        index = d->count++;
    }
    const int32_t hash = keys.Hash(key);
    // The bucket has to be chosen after Grow, since both the bucket array and the modulus may have
    // changed.
    int32_t& bucket = Buckets(d)[hash % d->buckets->length];
    Links(d)[2 * index] = hash;
    Links(d)[2 * index + 1] = bucket - 1;
    bucket = index + 1;
    std::memcpy(KeyAt(d, index, keys.size), key, keys.size);
    std::memcpy(ValueAt(d, index, valueSize), value, valueSize);
    ++d->version;
}

// Describes the native layout to the runtime, for closed dictionaries and for Hashtable alike.
// Each offset must match QuarnDictionary, and the key and value arrays are typed by the element
// class given.
void DeclareFields(QuarnClassBuilder& b, QuarnClass* keyClass, QuarnClass* valueClass)
{
    QuarnClass* ints = quarn_array_class(quarn_corlib().int32Class, 1);
    b.Field("_buckets", QUARN_OFFSETOF(QuarnDictionary, buckets), QuarnTypeRefOfClass(ints), kQuarnFieldPrivate)
        .Field("_links", QUARN_OFFSETOF(QuarnDictionary, links), QuarnTypeRefOfClass(ints), kQuarnFieldPrivate)
        .Field("_keys", QUARN_OFFSETOF(QuarnDictionary, keys), QuarnTypeRefOfClass(quarn_array_class(keyClass, 1)),
               kQuarnFieldPrivate)
        .Field("_values", QUARN_OFFSETOF(QuarnDictionary, values),
               QuarnTypeRefOfClass(quarn_array_class(valueClass, 1)), kQuarnFieldPrivate)
        .Field("_count", &QuarnDictionary::count, kQuarnFieldPrivate)
        .Field("_version", &QuarnDictionary::version, kQuarnFieldPrivate)
        .Field("_freeList", &QuarnDictionary::freeList, kQuarnFieldPrivate)
        .Field("_freeCount", &QuarnDictionary::freeCount, kQuarnFieldPrivate)
        .Field("_comparer", &QuarnDictionary::comparer, kQuarnFieldPrivate);
}

// One class per key and value pair. The map is allocated once and never freed, so it has no
// destructor run at exit. quarn_dictionary_class uses it under the registry lock.
std::map<std::pair<QuarnClass*, QuarnClass*>, QuarnClass*>& Closed()
{
    static auto* m = new std::map<std::pair<QuarnClass*, QuarnClass*>, QuarnClass*>();
    return *m;
}
} // namespace

QuarnClass* quarn_dictionary_class(QuarnClass* keyClass, QuarnClass* valueClass)
{
    QuarnClass* definition = quarn_corlib().dictionaryDefinition;
    if (!definition || !keyClass || !valueClass)
        return nullptr;
    // Held across both the search and the declaration, so two threads asking for the same pair get
    // the same class.
    AutoLock lock(quarn::RegistryMutex());
    auto it = Closed().find({keyClass, valueClass});
    if (it != Closed().end())
        return it->second;
    QuarnClassBuilder b = QuarnDeclareClassRaw(definition->image, definition->namespaceName.c_str(),
                                               definition->name.c_str(), nullptr, kQuarnShapeReference,
                                               sizeof(QuarnDictionary));
    // The order is part of the contract: KeyClass reads argument 0 and ValueClass argument 1.
    b.Inflated(definition, {keyClass, valueClass});
    DeclareFields(b, keyClass, valueClass);
    Closed()[{keyClass, valueClass}] = b.Get();
    return b.Get();
}

QuarnDictionary* quarn_dictionary_new(QuarnClass* dictionaryClass, int32_t capacity)
{
    if (capacity < 0)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass,
                           "Non-negative number required.\nParameter name: capacity");
    auto* d = static_cast<QuarnDictionary*>(quarn_object_new(dictionaryClass));
    // Entry 0 is a valid index, so an empty free list has to be -1.
    d->freeList = -1;
    // Hashtable must be singled out here: its key class is object, for which ComparerFor would
    // choose plain reference comparison, and equal strings in two objects would become two keys.
    d->comparer = dictionaryClass == quarn_corlib().hashtableClass ? kQuarnCompareObject : ComparerFor(KeyClass(d));
    Allocate(d, capacity);
    return d;
}

int32_t quarn_dictionary_count(QuarnDictionary* d)
{
    if (!d)
        quarn_throw_null_reference();
    // count includes freed places. After five adds and two removals count is 5 and freeCount is 2,
    // so the result is 3.
    return d->count - d->freeCount;
}

void quarn_dictionary_add(QuarnDictionary* d, const void* key, const void* value) { Insert(d, key, value, true); }
void quarn_dictionary_set(QuarnDictionary* d, const void* key, const void* value) { Insert(d, key, value, false); }

void* quarn_dictionary_get(QuarnDictionary* d, const void* key)
{
    const Keys keys = KeysOf(d);
    const int32_t i = FindEntry(d, key, keys);
    if (i < 0)
        quarn::RaiseCorlib(quarn_corlib().keyNotFoundExceptionClass,
                           "The given key was not present in the dictionary.");
    // The address points into the current value array. An insert that grows the dictionary moves
    // the values to a new array, after which a write through the old address no longer reaches the
    // dictionary.
    return ValueAt(d, i, quarn_class_array_element_size(ValueClass(d)));
}

bool quarn_dictionary_try_get_value(QuarnDictionary* d, const void* key, void* out)
{
    const Keys keys = KeysOf(d);
    const int32_t i = FindEntry(d, key, keys);
    const int32_t valueSize = quarn_class_array_element_size(ValueClass(d));
    // A null out is allowed and leaves just the presence test.
    if (out)
    {
        if (i >= 0)
            std::memcpy(out, ValueAt(d, i, valueSize), valueSize);
        else
            std::memset(out, 0, valueSize);
    }
    return i >= 0;
}

bool quarn_dictionary_contains_key(QuarnDictionary* d, const void* key)
{
    const Keys keys = KeysOf(d);
    return FindEntry(d, key, keys) >= 0;
}

bool quarn_dictionary_remove(QuarnDictionary* d, const void* key)
{
    const Keys keys = KeysOf(d);
    CheckKey(d, key, keys);
    const int32_t capacity = d->buckets->length;
    if (capacity == 0)
        return false;
    const int32_t hash = keys.Hash(key);
    int32_t* links = Links(d);
    // Unlinking needs the place that points at the entry, and the two possible places count
    // differently: the bucket holds index + 1, a previous entry's next field holds the plain
    // index.
    int32_t* slot = &Buckets(d)[hash % capacity]; // holds index + 1
    int32_t* nextOfPrevious = nullptr;             // holds index
    for (int32_t i = *slot - 1; i >= 0; i = links[2 * i + 1])
    {
        if (links[2 * i] == hash && keys.Equal(KeyAt(d, i, keys.size), key))
        {
            // For bucket 1 leading to entry 2 and then entry 0, removing 0 writes -1 into entry
            // 2's next field, while removing 2 writes 0 + 1 into the bucket.
            if (nextOfPrevious)
                *nextOfPrevious = links[2 * i + 1];
            else
                *slot = links[2 * i + 1] + 1;
            // The next field is reused for the free list, so this must follow the unlinking above,
            // which still reads the old link. The -1 hash makes enumeration skip the place.
            links[2 * i] = -1;
            links[2 * i + 1] = d->freeList;
            d->freeList = i;
            ++d->freeCount;
            // Freed slots must not keep objects alive.
            const int32_t valueSize = quarn_class_array_element_size(ValueClass(d));
            std::memset(KeyAt(d, i, keys.size), 0, keys.size);
            std::memset(ValueAt(d, i, valueSize), 0, valueSize);
            ++d->version;
            return true;
        }
        nextOfPrevious = &links[2 * i + 1];
    }
    return false;
}

// Keeps the capacity, so refilling to the same size needs no new arrays. An unused dictionary
// returns early and its version stays the same.
void quarn_dictionary_clear(QuarnDictionary* d)
{
    if (!d)
        quarn_throw_null_reference();
    if (d->count == 0)
        return;
    const int32_t capacity = d->buckets->length;
    // Bytes per slot: 4 for a bucket, 8 for a link pair. Zeroed buckets are empty chains, and the
    // zeroed links are not read, because count drops to 0.
    std::memset(d->buckets->GetData(), 0, size_t(capacity) * 4);
    std::memset(d->links->GetData(), 0, size_t(capacity) * 8);
    std::memset(d->keys->GetData(), 0, size_t(capacity) * quarn_class_array_element_size(KeyClass(d)));
    std::memset(d->values->GetData(), 0, size_t(capacity) * quarn_class_array_element_size(ValueClass(d)));
    d->count = 0;
    d->freeList = -1;
    d->freeCount = 0;
    ++d->version;
}

QuarnDictionaryCursor quarn_dictionary_begin(QuarnDictionary* d)
{
    if (!d)
        quarn_throw_null_reference();
    return {-1, d->version};
}

bool quarn_dictionary_next(QuarnDictionary* d, QuarnDictionaryCursor* cursor, void** key, void** value)
{
    if (!d || !cursor)
        quarn_throw_null_reference();
    // Checked on every step, even past the end. Adding, replacing, removing or clearing entries
    // all change the version, so the loop cannot continue over a changed table.
    if (cursor->version != d->version)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           "Collection was modified; enumeration operation may not execute.");
    const int32_t* links = Links(d);
    for (int32_t i = cursor->index + 1; i < d->count; ++i)
    {
        if (links[2 * i] < 0)
            continue;
        cursor->index = i;
        if (key)
            *key = KeyAt(d, i, quarn_class_array_element_size(KeyClass(d)));
        if (value)
            *value = ValueAt(d, i, quarn_class_array_element_size(ValueClass(d)));
        return true;
    }
    // Parks the cursor at the end, so further calls keep returning false as long as the dictionary
    // is unchanged.
    cursor->index = d->count;
    return false;
}

// ---- Hashtable ---------------------------------------------------------------------------------

QuarnDictionary* quarn_hashtable_new(int32_t capacity)
{
    return quarn_dictionary_new(quarn_corlib().hashtableClass, capacity);
}

QuarnObject* quarn_hashtable_get(QuarnDictionary* table, QuarnObject* key)
{
    // The local receives the reference. An absent key and a stored null both give null here;
    // quarn_hashtable_contains tells them apart.
    QuarnObject* value = nullptr;
    quarn_dictionary_try_get_value(table, &key, &value);
    return value;
}

void quarn_hashtable_set(QuarnDictionary* table, QuarnObject* key, QuarnObject* value)
{
    quarn_dictionary_set(table, &key, &value);
}

void quarn_hashtable_add(QuarnDictionary* table, QuarnObject* key, QuarnObject* value)
{
    quarn_dictionary_add(table, &key, &value);
}

bool quarn_hashtable_contains(QuarnDictionary* table, QuarnObject* key)
{
    return quarn_dictionary_contains_key(table, &key);
}

// Drops the result, so the caller is not told whether the key was present.
void quarn_hashtable_remove(QuarnDictionary* table, QuarnObject* key) { quarn_dictionary_remove(table, &key); }

namespace
{
// Sets the same starting state as quarn_dictionary_new with capacity 0, for tables built through
// the managed constructor.
void Hashtable_ctor(QuarnDictionary* self)
{
    self->freeList = -1;
    self->comparer = kQuarnCompareObject;
    Allocate(self, 0);
}
int32_t Hashtable_get_Count(QuarnDictionary* self) { return quarn_dictionary_count(self); }
void Hashtable_Clear(QuarnDictionary* self) { quarn_dictionary_clear(self); }

// The table's IDictionaryEnumerator: Key and Value of the entry it stands on.
struct HashtableEnumerator : QuarnObject
{
    QuarnDictionary* table;
    QuarnObject* key;
    QuarnObject* value;
    QuarnDictionaryCursor cursor;
    bool onEntry;
};
// Set by DeclareHashtable, which must have run before GetEnumerator is called.
QuarnClass* g_HashtableEnumeratorClass = nullptr;

QuarnObject* Hashtable_GetEnumerator(QuarnDictionary* self)
{
    if (!self)
        quarn_throw_null_reference();
    // Relies on a new object starting zeroed: onEntry is not set here and must be false until the
    // first MoveNext.
    auto* e = static_cast<HashtableEnumerator*>(quarn_object_new(g_HashtableEnumeratorClass));
    e->table = self;
    e->cursor = quarn_dictionary_begin(self);
    return e;
}
bool HashtableEnumerator_MoveNext(HashtableEnumerator* self)
{
    void* key = nullptr;
    void* value = nullptr;
    // If the table has changed, the step raises before any field is assigned, and the enumerator
    // keeps the entry it stood on.
    self->onEntry = quarn_dictionary_next(self->table, &self->cursor, &key, &value);
    // The step yields the address of the slot, so the reference is read out at once. Key and Value
    // later answer from these copies, even if the table has changed since.
    self->key = self->onEntry ? *static_cast<QuarnObject**>(key) : nullptr;
    self->value = self->onEntry ? *static_cast<QuarnObject**>(value) : nullptr;
    return self->onEntry;
}
void RequireEntry(HashtableEnumerator* self)
{
    if (!self->onEntry)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           "Enumeration has either not started or has already finished.");
}
QuarnObject* HashtableEnumerator_get_Key(HashtableEnumerator* self)
{
    RequireEntry(self);
    return self->key;
}
QuarnObject* HashtableEnumerator_get_Value(HashtableEnumerator* self)
{
    RequireEntry(self);
    return self->value;
}
// DictionaryEntry is not declared: Current answers the entry's key.
QuarnObject* HashtableEnumerator_get_Current(HashtableEnumerator* self) { return HashtableEnumerator_get_Key(self); }
// Takes the table's current version, so an enumerator whose table was modified can start again.
// The old key and value remain but RequireEntry blocks access to them.
void HashtableEnumerator_Reset(HashtableEnumerator* self)
{
    self->cursor = quarn_dictionary_begin(self->table);
    self->onEntry = false;
}
} // namespace

namespace quarn
{
bool ObjectEquals(QuarnObject* a, QuarnObject* b) { return ObjectEqual(a, b); }

// The core classes and interfaces used here, among them object, int32 and the two enumeration
// interfaces, must already be declared.
void DeclareHashtable(QuarnImage* image)
{
    QuarnCorlib& c = const_cast<QuarnCorlib&>(quarn_corlib());
    QuarnClassBuilder b = QuarnDeclareClassRaw(image, "System.Collections", "Hashtable", nullptr, kQuarnShapeReference,
                                               sizeof(QuarnDictionary));
    // Stored right away because the enumerator class below uses it as its declaring class and as
    // the type of its table field.
    c.hashtableClass = b.Get();
    b.Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    DeclareFields(b, c.objectClass, c.objectClass);
    // Serves just as a distinct C++ type for the interface template, so it needs no definition.
    struct DictionaryEnumeratorTag;
    const QuarnTypeRef object = QuarnTypeRefOf<QuarnObject*>();
    QuarnClass* dictionaryEnumerator =
        QuarnDeclareInterface<DictionaryEnumeratorTag>(image, "System.Collections", "IDictionaryEnumerator")
            .Interface(c.enumeratorInterface)
            .Abstract("get_Key", object, {})
            .Abstract("get_Value", object, {});
    g_HashtableEnumeratorClass =
        QuarnDeclareClass<HashtableEnumerator>(image, "System.Collections", "HashtableEnumerator")
            .DeclaringClass(c.hashtableClass)
            .Flags(kQuarnTypeSealed)
            .Interface(dictionaryEnumerator)
            .Field("table", QUARN_OFFSETOF(HashtableEnumerator, table), QuarnTypeRefOfClass(c.hashtableClass),
                   kQuarnFieldPrivate)
            .Field("key", &HashtableEnumerator::key, kQuarnFieldPrivate)
            .Field("value", &HashtableEnumerator::value, kQuarnFieldPrivate)
            .Virtual("MoveNext", &HashtableEnumerator_MoveNext)
            .Virtual("get_Key", &HashtableEnumerator_get_Key)
            .Virtual("get_Value", &HashtableEnumerator_get_Value)
            .Virtual("get_Current", &HashtableEnumerator_get_Current)
            .Virtual("Reset", &HashtableEnumerator_Reset);
    b.Interface(c.enumerableInterface);
    // Contains and ContainsKey share one function. The table functions are registered directly, so
    // managed calls and native callers run the same code.
    b.Method(".ctor", &Hashtable_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("GetEnumerator", &Hashtable_GetEnumerator)
        .Virtual("Add", &quarn_hashtable_add)
        .Virtual("get_Item", &quarn_hashtable_get)
        .Virtual("set_Item", &quarn_hashtable_set)
        .Virtual("get_Count", &Hashtable_get_Count)
        .Virtual("Contains", &quarn_hashtable_contains)
        .Virtual("ContainsKey", &quarn_hashtable_contains)
        .Virtual("Remove", &quarn_hashtable_remove)
        .Virtual("Clear", &Hashtable_Clear);
}
} // namespace quarn
