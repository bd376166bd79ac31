/*
 * Drives the dictionary through its typed helpers and its untyped calls, and checks growth,
 * removal, error texts, key equality and enumeration order. A test closes the dictionary class
 * over a key class and a value class, fills an instance, then reads it back by key or by walking
 * it with a cursor. Failures arrive as a C++ wrapper around the managed exception, and are turned
 * into text so that class and message can be compared as one string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

namespace
{
// Runs fn and gives "Class: message" for the managed exception it raised, or "" when it returned
// normally. Only the wrapper type is caught, so another C++ exception still reaches the test
// framework.
template <class Fn>
std::string Raised(Fn fn)
{
    try
    {
        fn();
    }
    catch (const QuarnExceptionWrapper& w)
    {
        // The UTF-8 copy belongs to the caller, so it is freed once out holds its own copy. A null
        // text becomes "" because std::string must not be built from a null pointer.
        char* m = quarn_string_to_utf8(w.GetException()->message);
        std::string out = std::string(quarn_class_name(w.GetException()->klass)) + ": " + (m ? m : "");
        quarn_free(m);
        return out;
    }
    return "";
}

QuarnDictionary* NewDictionary(QuarnClass* key, QuarnClass* value, int32_t capacity = 0)
{
    return quarn_dictionary_new(quarn_dictionary_class(key, value), capacity);
}

// Reads each key slot as an int32_t, so it fits only dictionaries whose key class is int32. The
// value is not asked for, hence the null in its place.
std::vector<int32_t> KeysInOrder(QuarnDictionary* d)
{
    std::vector<int32_t> keys;
    QuarnDictionaryCursor c = quarn_dictionary_begin(d);
    void* key;
    while (quarn_dictionary_next(d, &c, &key, nullptr))
        keys.push_back(*static_cast<int32_t*>(key));
    return keys;
}
} // namespace

TEST(QuarnDictionary, AddGetRemoveCountAndClearThroughGrowth)
{
    const QuarnCorlib& c = quarn_corlib();
    GetTestAssembly();
    QuarnClass* k = quarn_dictionary_class(c.int32Class, c.int64Class);
    EXPECT_EQ(k, quarn_dictionary_class(c.int32Class, c.int64Class)) << "one closed class per argument pair";
    EXPECT_TRUE(quarn_class_is_inflated(k));
    EXPECT_EQ(quarn_class_generic_definition(k), c.dictionaryDefinition);

    // Capacity 0 makes the thousand additions below go through growth instead of fitting from the
    // start.
    QuarnDictionary* d = quarn_dictionary_new(k, 0);
    // Values lie above 32 bits: i = 3 stores 25769803776 under key 21. Its low half is zero, so a
    // value slot cut to 32 bits would read back as 0.
    for (int32_t i = 0; i < 1000; ++i)
        QuarnDictionaryAdd(d, i * 7, int64_t(i) << 33);
    quarn_gc_collect(); // the backing arrays are reachable only through the dictionary
    EXPECT_EQ(quarn_dictionary_count(d), 1000);
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(QuarnDictionaryGet<int64_t>(d, i * 7), int64_t(i) << 33) << i;

    // Takes out the even i, keys 0, 14, 28 up to 6986, and leaves the 500 keys with odd i.
    for (int32_t i = 0; i < 1000; i += 2)
        ASSERT_TRUE(QuarnDictionaryRemove(d, i * 7));
    EXPECT_FALSE(QuarnDictionaryRemove(d, 0)) << "already removed";
    EXPECT_EQ(quarn_dictionary_count(d), 500);
    // Starts at 5 so that the miss on key 14, removed above as i = 2, has to write the 0 that is
    // expected.
    int64_t out = 5;
    EXPECT_FALSE(QuarnDictionaryTryGetValue(d, 14, &out));
    EXPECT_EQ(out, 0) << "a miss leaves the default value";
    EXPECT_TRUE(QuarnDictionaryTryGetValue(d, 7, &out));
    EXPECT_EQ(out, int64_t(1) << 33);
    // Set covers both cases: 7 is still present and is overwritten, 14 was removed and is
    // inserted. The count therefore rises by one, from 500 to 501.
    QuarnDictionarySet(d, 7, int64_t(-1));
    QuarnDictionarySet(d, 14, int64_t(-2));
    EXPECT_EQ(QuarnDictionaryGet<int64_t>(d, 7), -1);
    EXPECT_EQ(QuarnDictionaryGet<int64_t>(d, 14), -2);
    EXPECT_EQ(quarn_dictionary_count(d), 501);

    quarn_dictionary_clear(d);
    EXPECT_EQ(quarn_dictionary_count(d), 0);
    EXPECT_FALSE(QuarnDictionaryContainsKey(d, 7));
    // Key 7 was present before the clear, so Add would raise if the old entry could still be
    // found. The walk then shows that no earlier entry is left.
    QuarnDictionaryAdd(d, 7, int64_t(3));
    EXPECT_EQ(KeysInOrder(d), std::vector<int32_t>{7});
}

TEST(QuarnDictionary, ErrorsRaiseTheClassLibraryExceptions)
{
    const QuarnCorlib& c = quarn_corlib();
    QuarnDictionary* d = NewDictionary(c.int32Class, c.int32Class);
    QuarnDictionaryAdd(d, 1, 10);
    EXPECT_EQ(Raised([&] { QuarnDictionaryAdd(d, 1, 11); }),
              "ArgumentException: An item with the same key has already been added.");
    EXPECT_EQ(QuarnDictionaryGet<int32_t>(d, 1), 10) << "a refused Add changes nothing";
    EXPECT_EQ(Raised([&] { QuarnDictionaryGet<int32_t>(d, 2); }),
              "KeyNotFoundException: The given key was not present in the dictionary.");
    // rfind with position 0 can match only at the start, so it gives 0 for a text with this prefix
    // and npos otherwise. The rest of the message is left open.
    EXPECT_EQ(Raised([&] { quarn_dictionary_new(quarn_dictionary_class(c.int32Class, c.int32Class), -1); }).rfind(
                  "ArgumentOutOfRangeException", 0),
              0u);

    QuarnDictionary* byName = NewDictionary(c.stringClass, c.int32Class);
    // The cast gives the template a string pointer as its key type, which a bare nullptr would
    // not.
    EXPECT_EQ(Raised([&] { QuarnDictionaryAdd(byName, static_cast<QuarnString*>(nullptr), 1); }),
              "ArgumentNullException: Value cannot be null.");
    EXPECT_EQ(Raised([&] { QuarnDictionaryContainsKey(byName, static_cast<QuarnString*>(nullptr)); })
                  .rfind("ArgumentNullException", 0),
              0u);

    // Changing the dictionary ends an enumeration that is under way.
    QuarnDictionaryAdd(d, 2, 20);
    // With keys 1 and 2 present the first step succeeds. Adding key 3 then makes the old cursor
    // stale, so the second step raises instead of giving the remaining entry.
    QuarnDictionaryCursor cursor = quarn_dictionary_begin(d);
    ASSERT_TRUE(quarn_dictionary_next(d, &cursor, nullptr, nullptr));
    QuarnDictionarySet(d, 3, 30);
    EXPECT_EQ(Raised([&] { quarn_dictionary_next(d, &cursor, nullptr, nullptr); }),
              "InvalidOperationException: Collection was modified; enumeration operation may not execute.");
}

TEST(QuarnDictionary, DefaultComparersByKeyKind)
{
    const QuarnCorlib& c = quarn_corlib();
    const TestAssembly& t = GetTestAssembly();

    // Strings compare by value: another string object of the same text finds the entry.
    QuarnDictionary* byName = NewDictionary(c.stringClass, c.int32Class);
    QuarnDictionaryAdd(byName, quarn_string_new("alpha"), 1);
    QuarnDictionaryAdd(byName, quarn_string_new(""), 2);
    EXPECT_EQ(QuarnDictionaryGet<int32_t>(byName, quarn_string_new("alpha")), 1);
    EXPECT_EQ(QuarnDictionaryGet<int32_t>(byName, quarn_string_empty()), 2);
    EXPECT_FALSE(QuarnDictionaryContainsKey(byName, quarn_string_new("Alpha"))) << "ordinal, case-sensitive";

    // Objects compare by reference: two equal-looking animals are two keys.
    QuarnDictionary* byObject = NewDictionary(t.animal, c.int32Class);
    auto* a = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
    auto* b = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
    QuarnDictionaryAdd(byObject, a, 1);
    // Both objects are freshly allocated and have the same contents, so a comparison by contents
    // would refuse this as a duplicate.
    QuarnDictionaryAdd(byObject, b, 2);
    EXPECT_EQ(quarn_dictionary_count(byObject), 2);
    EXPECT_EQ(QuarnDictionaryGet<int32_t>(byObject, b), 2);

    // Floating-point keys follow Equals: -0 is 0, and NaN finds NaN.
    QuarnDictionary* byFloat = NewDictionary(c.doubleClass, c.int32Class);
    QuarnDictionaryAdd(byFloat, 0.0, 1);
    QuarnDictionaryAdd(byFloat, std::nan(""), 2);
    // 0.0 and -0.0 differ in their sign bit yet are equal, so hashing has to treat them alike too,
    // or the duplicate would go unnoticed.
    EXPECT_EQ(Raised([&] { QuarnDictionaryAdd(byFloat, -0.0, 3); }).rfind("ArgumentException", 0), 0u);
    // The negated NaN differs in its bits from the stored one, so a bytewise lookup would miss it.
    EXPECT_EQ(QuarnDictionaryGet<int32_t>(byFloat, -std::nan("1")), 2);

    // Value types compare by their bytes.
    QuarnDictionary* byVec = NewDictionary(t.vec2, c.int32Class);
    QuarnDictionaryAdd(byVec, TestVec2{1, 2}, 12);
    // The same two numbers swapped: the keys stay apart only if each component is compared in its
    // own place.
    QuarnDictionaryAdd(byVec, TestVec2{2, 1}, 21);
    EXPECT_EQ(QuarnDictionaryGet<int32_t>(byVec, TestVec2{2, 1}), 21);
}

TEST(QuarnDictionary, EnumerationInInsertionOrderUntilARemoval)
{
    const QuarnCorlib& c = quarn_corlib();
    QuarnDictionary* d = NewDictionary(c.int32Class, c.stringClass);
    // Neither ascending nor descending, so insertion order cannot be confused with key order.
    const std::vector<int32_t> order = {42, -3, 7, 1000, 0, 19};
    for (int32_t key : order)
        QuarnDictionaryAdd(d, key, quarn_string_new(std::to_string(key).c_str()));
    EXPECT_EQ(KeysInOrder(d), order);

    // Values travel with their keys.
    QuarnDictionaryCursor cursor = quarn_dictionary_begin(d);
    void* key;
    void* value;
    while (quarn_dictionary_next(d, &cursor, &key, &value))
    {
        // The cursor hands out pointers to the slots. A string value's slot holds a reference and
        // needs one more dereference, while the key's slot holds the int32 itself.
        char* text = quarn_string_to_utf8(*static_cast<QuarnString**>(value));
        EXPECT_EQ(text, std::to_string(*static_cast<int32_t*>(key)));
        quarn_free(text);
    }
    EXPECT_FALSE(quarn_dictionary_next(d, &cursor, &key, &value)) << "stays at the end";

    // A removed entry leaves the walk; the next addition reuses its place.
    QuarnDictionaryRemove(d, 7);
    EXPECT_EQ(KeysInOrder(d), (std::vector<int32_t>{42, -3, 1000, 0, 19}));
    QuarnDictionaryAdd(d, 5, quarn_string_new("5"));
    EXPECT_EQ(KeysInOrder(d), (std::vector<int32_t>{42, -3, 5, 1000, 0, 19}));
}
