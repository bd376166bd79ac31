/*
 * Exercises core library types, namely Hashtable, ArrayList, lists and their enumerators,
 * DateTime, Math and Thread, both through native functions and through their managed members by
 * quarn_invoke. Each test calls GetTestAssembly first, even where it drops the result. Errors are
 * read either as the class name that RaisedClass returns for a native call or from the exception
 * out of quarn_invoke. Two DateTime tests change process-wide state, the local clock and the TZ
 * variable, and put it back at their end so that later tests see the usual time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
/// A key class with its own equality: equal when the ids are.
struct Key : QuarnObject
{
    int32_t id;
};
// A null or an object of another class is unequal, and the class is compared before the cast so
// that id is read only from a real Key.
bool Key_Equals(Key* self, QuarnObject* other)
{
    return other && other->klass == self->klass && static_cast<Key*>(other)->id == self->id;
}
// Equal ids must give equal hash codes, otherwise a lookup with a second, equal key could miss the
// entry.
int32_t Key_GetHashCode(Key* self) { return self->id; }

// The static declares the class on the first call and returns the same one afterwards; a second
// declaration would make keys of different classes, which Key_Equals treats as unequal.
QuarnClass* KeyClass()
{
    static QuarnClass* k = QuarnDeclareClass<Key>(GetTestAssembly().image, "Tests", "Key")
                               .Field("id", &Key::id)
                               .Virtual("Equals", &Key_Equals)
                               .Virtual("GetHashCode", &Key_GetHashCode);
    return k;
}
// Each call makes a new object, so a lookup with NewKey(3) can succeed only through Key_Equals and
// not by identity.
Key* NewKey(int32_t id)
{
    auto* k = static_cast<Key*>(quarn_object_new(KeyClass()));
    k->id = id;
    return k;
}

// A null buffer becomes "(null)", which keeps a missing string apart from an empty one. The buffer
// must be released with quarn_free after the copy.
std::string Text(QuarnObject* s)
{
    char* t = quarn_string_to_utf8(static_cast<QuarnString*>(s));
    std::string out = t ? t : "(null)";
    quarn_free(t);
    return out;
}
} // namespace

TEST(QuarnHashtable, KeysCompareByValueOrByTheirOwnEquals)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnDictionary* t = quarn_hashtable_new(0);
    EXPECT_EQ(t->klass, c.hashtableClass);
    quarn_hashtable_set(t, quarn_string_new("name"), quarn_string_new("first"));
    quarn_hashtable_set(t, Box(c.int32Class, 7), quarn_string_new("seven"));
    quarn_hashtable_set(t, NewKey(3), quarn_string_new("three"));
    // A plain object overrides neither Equals nor GetHashCode, so only this very reference finds
    // the entry again.
    QuarnObject* plain = quarn_object_new(c.objectClass);
    quarn_hashtable_set(t, plain, quarn_string_new("plain"));
    // Equal values in other objects find the same entries.
    EXPECT_EQ(Text(quarn_hashtable_get(t, quarn_string_new("name"))), "first");
    EXPECT_EQ(Text(quarn_hashtable_get(t, Box(c.int32Class, 7))), "seven");
    EXPECT_EQ(Text(quarn_hashtable_get(t, NewKey(3))), "three");
    EXPECT_EQ(Text(quarn_hashtable_get(t, plain)), "plain");
    EXPECT_EQ(quarn_hashtable_get(t, quarn_object_new(c.objectClass)), nullptr) << "identity without an override";
    // The number is the same, but a boxed Int64 never equals a boxed Int32, so the class is part
    // of the key.
    EXPECT_EQ(quarn_hashtable_get(t, Box(c.int64Class, int64_t{7})), nullptr) << "another value class";
    EXPECT_EQ(quarn_hashtable_get(t, quarn_string_new("missing")), nullptr) << "missing keys give null";

    quarn_hashtable_set(t, quarn_string_new("name"), quarn_string_new("second"));
    // The four entries are "name", 7, the Key and the plain object. Setting "name" again replaced
    // its value and added nothing.
    EXPECT_EQ(quarn_dictionary_count(t), 4);
    EXPECT_EQ(Text(quarn_hashtable_get(t, quarn_string_new("name"))), "second");
    // Add refuses a key that is already present, where set overwrites it. The new Key(3) counts as
    // present because it equals the stored one.
    EXPECT_EQ(RaisedClass([&] { quarn_hashtable_add(t, NewKey(3), nullptr); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { quarn_hashtable_set(t, nullptr, nullptr); }), "ArgumentNullException");
    quarn_hashtable_remove(t, NewKey(3));
    EXPECT_FALSE(quarn_hashtable_contains(t, NewKey(3)));
    // A hundred more entries make the table, created with capacity 0, grow while the older entries
    // stay findable.
    for (int32_t i = 0; i < 100; ++i)
        quarn_hashtable_set(t, Box(c.int32Class, 1000 + i), nullptr);
    quarn_gc_collect();
    // 4 entries, less the removed Key, plus 100 new ones make 103, and the collection must not
    // have dropped any of them.
    EXPECT_EQ(quarn_dictionary_count(t), 103);
    EXPECT_EQ(Text(quarn_hashtable_get(t, Box(c.int32Class, 7))), "seven");
    // This entry's value is null, so quarn_hashtable_get could not tell it from a missing key;
    // contains can.
    EXPECT_TRUE(quarn_hashtable_contains(t, Box(c.int32Class, 1099)));
}

TEST(QuarnArrayList, ListOfObjectsWithEqualityLookups)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnList* list = quarn_array_list_new(0);
    // The element type is given explicitly because the list holds object references, while the
    // argument is a QuarnString pointer.
    QuarnListAdd<QuarnObject*>(list, quarn_string_new("a"));
    QuarnListAdd<QuarnObject*>(list, Box(c.int32Class, 5));
    QuarnListAdd<QuarnObject*>(list, NewKey(9));
    EXPECT_EQ(list->size, 3) << "the List`1 layout";
    EXPECT_EQ(quarn_array_list_index_of(list, quarn_string_new("a")), 0);
    EXPECT_EQ(quarn_array_list_index_of(list, Box(c.int32Class, 5)), 1);
    EXPECT_EQ(quarn_array_list_index_of(list, NewKey(9)), 2);
    EXPECT_EQ(quarn_array_list_index_of(list, nullptr), -1);

    // The managed members: Insert, Remove by value, the enumerator.
    auto method = [&](const char* name, int params)
    { return quarn_class_method_from_name(c.arrayListClass, name, params); };
    int32_t at = 1;
    // The index is passed by its address and the inserted item is a null reference. The list goes
    // from "a", 5, Key to "a", null, 5, Key, and removing "a" by value leaves null in front and a
    // size of 3.
    void* insert[2] = {&at, nullptr};
    quarn_invoke(method("Insert", 2), list, insert, nullptr);
    void* remove[1] = {quarn_string_new("a")};
    quarn_invoke(method("Remove", 1), list, remove, nullptr);
    ASSERT_EQ(list->size, 3);
    EXPECT_EQ(QuarnListGet<QuarnObject*>(list, 0), nullptr);
    // insert still holds the address of at, so changing the variable changes the argument. Index 9
    // lies beyond the size of 3 and is refused.
    at = 9;
    QuarnException* ex = nullptr;
    quarn_invoke(method("Insert", 2), list, insert, &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->klass), "ArgumentOutOfRangeException");
}

TEST(QuarnListEnumerator, BoxesValuesAndStopsWhenTheListChanges)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnList* list = quarn_list_new(quarn_list_class(c.int32Class), 0);
    for (int32_t v : {4, 5, 6})
        QuarnListAdd(list, v);
    // Through IEnumerable and IEnumerator, as a foreach in managed code runs.
    const QuarnMethod* getEnumerator = quarn_object_virtual_method(
        list, quarn_class_method_from_name(c.enumerableInterface, "GetEnumerator", 0));
    ASSERT_NE(getEnumerator, nullptr);
    QuarnObject* e = quarn_invoke(getEnumerator, list, nullptr, nullptr);
    // The interface methods are resolved once against the enumerator object and then reused for
    // every step, since quarn_invoke does no dispatch of its own.
    const QuarnMethod* moveNext =
        quarn_object_virtual_method(e, quarn_class_method_from_name(c.enumeratorInterface, "MoveNext", 0));
    const QuarnMethod* current =
        quarn_object_virtual_method(e, quarn_class_method_from_name(c.enumeratorInterface, "get_Current", 0));
    std::string seen;
    // MoveNext returns a boxed bool, so the loop condition has to unbox it. It turns false after
    // the third element.
    while (*static_cast<bool*>(quarn_object_unbox(quarn_invoke(moveNext, e, nullptr, nullptr))))
    {
        QuarnObject* boxed = quarn_invoke(current, e, nullptr, nullptr);
        EXPECT_EQ(boxed->klass, c.int32Class);
        seen += std::to_string(*static_cast<int32_t*>(quarn_object_unbox(boxed)));
    }
    EXPECT_EQ(seen, "456");
    QuarnException* ex = nullptr;
    // After the last MoveNext there is no current element, and reading it raises instead of
    // repeating the 6.
    quarn_invoke(current, e, nullptr, &ex);
    EXPECT_NE(ex, nullptr) << "Current after the end";

    auto* changed = static_cast<QuarnListEnumerator*>(quarn_list_get_enumerator(list));
    EXPECT_TRUE(quarn_list_enumerator_move_next(changed));
    // Adding an element after the enumeration has begun makes the next step raise, even though
    // elements are left to visit.
    QuarnListAdd(list, 7);
    EXPECT_EQ(RaisedClass([&] { quarn_list_enumerator_move_next(changed); }), "InvalidOperationException");
}

TEST(QuarnDateTime, CalendarArithmeticAndRanges)
{
    GetTestAssembly();
    // Ticks count 100-nanosecond units from 01/01/0001, so the first case is 0. One second is
    // 10000000 ticks.
    struct Case
    {
        int32_t y, mo, d, h, mi, s;
        int64_t ticks;
        const char* text;
    } cases[] = {
        {1, 1, 1, 0, 0, 0, 0, "01/01/0001 00:00:00"},
        {1970, 1, 1, 0, 0, 0, 621355968000000000, "01/01/1970 00:00:00"},
        {2000, 2, 29, 13, 45, 30, 630874287300000000, "02/29/2000 13:45:30"},
        {9999, 12, 31, 23, 59, 59, 3155378975990000000, "12/31/9999 23:59:59"},
    };
    for (const Case& c : cases)
    {
        QuarnDateTime v = quarn_date_time_make(c.y, c.mo, c.d, c.h, c.mi, c.s, 0);
        EXPECT_EQ(quarn_date_time_ticks(v), c.ticks) << c.text;
        char* text = quarn_date_time_format(v);
        EXPECT_STREQ(text, c.text);
        quarn_free(text);
    }
    EXPECT_EQ(RaisedClass([] { quarn_date_time_make(2001, 2, 29, 0, 0, 0, 0); }), "ArgumentOutOfRangeException");
    // 1900 is divisible by 100 but not by 400 and has no February 29, unlike 2000 in the table
    // above. Hours end at 23, so 24 is refused and not carried into the next day.
    EXPECT_EQ(RaisedClass([] { quarn_date_time_make(1900, 2, 29, 0, 0, 0, 0); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([] { quarn_date_time_make(10000, 1, 1, 0, 0, 0, 0); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([] { quarn_date_time_make(2000, 1, 1, 24, 0, 0, 0); }), "ArgumentOutOfRangeException");

    // The managed members read the parts back and refuse leaving the range.
    QuarnClass* k = quarn_corlib().dateTimeClass;
    // This is the last day of the calendar, so adding a single day below would lead into the year
    // 10000.
    QuarnDateTime last = quarn_date_time_make(9999, 12, 31, 0, 0, 0, 0);
    QuarnObject* boxed = quarn_value_box(k, &last);
    auto get = [&](const char* name) {
        return *static_cast<int32_t*>(
            quarn_object_unbox(quarn_invoke(quarn_class_method_from_name(k, name, 0), boxed, nullptr, nullptr)));
    };
    EXPECT_EQ(get("get_Year"), 9999);
    EXPECT_EQ(get("get_Month"), 12);
    EXPECT_EQ(get("get_Day"), 31);
    // Days of the week count from Sunday as 0, which makes Friday 5.
    EXPECT_EQ(get("get_DayOfWeek"), 5) << "a Friday";
    double days = 1;
    void* args[1] = {&days};
    QuarnException* ex = nullptr;
    quarn_invoke(quarn_class_method_from_name(k, "AddDays", 1), boxed, args, &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->klass), "ArgumentOutOfRangeException");
    // The current time is only known to lie after 1970, the second case of the table.
    EXPECT_GT(quarn_date_time_ticks(quarn_date_time_utc_now()), cases[1].ticks);
}

// A run's local clock: the set start plus its elapsed time, local in kind, held at the
// calendar's end; a null source gives the system's clock back.
TEST(QuarnDateTime, NowFollowsTheLocalClockWhenOneIsSet)
{
    GetTestAssembly();
    // The clock source is a plain function pointer, so its lambda cannot capture; a static lets
    // the test still change the elapsed time from outside.
    static int64_t s_Elapsed = 0;
    const QuarnDateTime start = quarn_date_time_make(2016, 6, 21, 9, 30, 0, 0);
    quarn_set_local_clock(start, [](void*) { return s_Elapsed; }, nullptr);
    // The kind sits in the top two bits of dateData, above the ticks: 0 is unspecified, 1 UTC and
    // 2 local.
    EXPECT_EQ(quarn_date_time_now().dateData >> 62, 2u) << "local";
    EXPECT_EQ(quarn_date_time_ticks(quarn_date_time_now()), quarn_date_time_ticks(start));
    // The source counts nanoseconds, so this is 90 seconds and 09:30:00 becomes 09:31:30.
    s_Elapsed = 90LL * 1000000000LL;
    char* text = quarn_date_time_format(quarn_date_time_now());
    EXPECT_STREQ(text, "06/21/2016 09:31:30");
    quarn_free(text);
    const QuarnDateTime lastMinute = quarn_date_time_make(9999, 12, 31, 23, 59, 0, 0);
    quarn_set_local_clock(lastMinute, [](void*) { return s_Elapsed; }, nullptr);
    // 120 seconds after 23:59:00 would be one minute into the year 10000, so the result is held at
    // the last tick of 9999.
    s_Elapsed = 120LL * 1000000000LL;
    EXPECT_EQ(quarn_date_time_ticks(quarn_date_time_now()), 3155378975999999999);
    // The largest elapsed time, about 292 years, must be held there too and must not wrap round.
    s_Elapsed = INT64_MAX;
    EXPECT_EQ(quarn_date_time_ticks(quarn_date_time_now()), 3155378975999999999);
    // The clock is shared by the whole process, so it is handed back before the test ends.
    quarn_set_local_clock(start, nullptr, nullptr);
    EXPECT_GT(quarn_date_time_ticks(quarn_date_time_now()), quarn_date_time_ticks(start)) << "the system's clock";
}

TEST(QuarnMathAndThread, CoreLibraryStatics)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    // Name and parameter count do not single out one overload here, because Math has several that
    // differ only in their type. The lambda therefore walks the methods and compares the
    // parameter's class as well.
    auto call = [&](const char* name, QuarnClass* param, void* arg) {
        const QuarnMethod* found = nullptr;
        void* iter = nullptr;
        while (const QuarnMethod* m = quarn_class_next_method(c.mathClass, &iter))
            if (m->name == name && m->params.size() == 1 && quarn_method_param_type(m, 0)->klass == param)
                found = m;
        void* args[1] = {arg};
        return quarn_invoke(found, nullptr, args, nullptr);
    };
    double half = 2.5;
    // 2.5 lies exactly between 2 and 3, and the even neighbour is taken.
    EXPECT_EQ(*static_cast<double*>(quarn_object_unbox(call("Round", c.doubleClass, &half))), 2.0) << "to even";
    // INT32_MIN has no positive counterpart: 2147483648 is one more than an int32_t can hold, so
    // Abs must raise instead of returning a negative number.
    int32_t minimum = INT32_MIN;
    QuarnException* ex = nullptr;
    void* args[1] = {&minimum};
    const QuarnMethod* absInt = nullptr;
    void* iter = nullptr;
    while (const QuarnMethod* m = quarn_class_next_method(c.mathClass, &iter))
        if (m->name == "Abs" && quarn_method_param_type(m, 0)->klass == c.int32Class)
            absInt = m;
    quarn_invoke(absInt, nullptr, args, &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->klass), "OverflowException");

    QuarnObject* thread = quarn_invoke(quarn_class_method_from_name(c.threadClass, "get_CurrentThread", 0), nullptr,
                                       nullptr, nullptr);
    EXPECT_EQ(thread, quarn_thread_current());
    const QuarnMethod* setName = quarn_class_method_from_name(c.threadClass, "set_Name", 1);
    void* name[1] = {quarn_string_new("Main")};
    // The thread object outlives this test and may have been named already. Either way it has a
    // name after this step, so the next attempt must fail.
    if (!static_cast<QuarnThread*>(thread)->name)
        quarn_invoke(setName, thread, name, nullptr);
    quarn_invoke(setName, thread, name, &ex);
    ASSERT_NE(ex, nullptr) << "a thread is named once";
    EXPECT_STREQ(quarn_class_name(ex->klass), "InvalidOperationException");
}

// Both conversions under a zone with daylight saving, through the managed members: the kind
// decides what moves, and the offset is the one in force at the instant.
TEST(QuarnDateTime, UniversalAndLocalTimeFollowTheZoneRules)
{
    GetTestAssembly();
    const char* saved = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid after setenv.
    // Later, saved is only compared with null.
    const std::string savedZone = saved ? saved : "";
    // This POSIX rule means UTC+1, and UTC+2 from the last Sunday in March to the last Sunday in
    // October. It is written out in full, so no zone database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // tzset makes the C library take over the changed variable.
    tzset();
    QuarnClass* k = quarn_corlib().dateTimeClass;
    auto call = [&](QuarnDateTime v, const char* name) {
        QuarnObject* boxed = quarn_value_box(k, &v);
        return *static_cast<QuarnDateTime*>(
            quarn_object_unbox(quarn_invoke(quarn_class_method_from_name(k, name, 0), boxed, nullptr, nullptr)));
    };
    const auto ticks = [](int mo, int h) { return quarn_date_time_ticks(quarn_date_time_make(2016, mo, 15, h, 0, 0, 0)); };
    // Packs ticks and kind as DateTime stores them. The largest tick count, about 3.16e18, is
    // below 2 to the power of 62, so it never reaches the kind bits.
    const auto of = [](int64_t t, uint64_t kind) { return QuarnDateTime{uint64_t(t) | kind << 62}; };
    // The ticks in the table are wall-clock times on the 15th of a month in 2016: noon UTC is
    // 13:00 in January and 14:00 in July. The last case starts at tick 0 and moves by one hour of
    // 3600 * 10000000 ticks.
    struct Case
    {
        QuarnDateTime in;
        const char* method;
        int64_t ticks;
        uint64_t kind;
    } cases[] = {
        {of(ticks(1, 12), 1), "ToLocalTime", ticks(1, 13), 2},     // winter: +1
        {of(ticks(7, 12), 0), "ToLocalTime", ticks(7, 14), 2},     // summer, unspecified taken as UTC: +2
        {of(ticks(7, 12), 2), "ToLocalTime", ticks(7, 12), 2},     // already local
        {of(ticks(7, 14), 2), "ToUniversalTime", ticks(7, 12), 1}, // and back
        {of(0, 1), "ToLocalTime", 3600LL * 10000000, 2},
    };
    for (const Case& c : cases)
    {
        const QuarnDateTime out = call(c.in, c.method);
        EXPECT_EQ(quarn_date_time_ticks(out), c.ticks) << c.method;
        EXPECT_EQ(out.dateData >> 62, c.kind) << c.method;
    }
    // The last tick of the calendar as UTC: adding the zone's hour would leave the range.
    const QuarnDateTime last = of(3155378975999999999, 1);
    EXPECT_EQ(quarn_date_time_ticks(quarn_date_time_to_local(last)), 3155378975999999999) << "held at the calendar's end";
    // A variable that was not set is removed again and not set to an empty text, which would be a
    // different state. The tzset after it makes the library follow.
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The Hashtable's IDictionaryEnumerator walks the entries in insertion order.
TEST(QuarnHashtable, TheEnumeratorGivesKeysAndValues)
{
    GetTestAssembly();
    QuarnDictionary* table = quarn_hashtable_new(0);
    quarn_hashtable_set(table, quarn_string_new("a"), quarn_string_new("1"));
    quarn_hashtable_set(table, quarn_string_new("b"), quarn_string_new("2"));
    QuarnClass* k = quarn_corlib().hashtableClass;
    QuarnObject* e = quarn_invoke(quarn_class_method_from_name(k, "GetEnumerator", 0), table, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    // Returns the member's text or "raised" with the exception's class, so both outcomes can be
    // compared as strings. The result is read only when nothing was raised.
    auto call = [&](const char* name) {
        QuarnException* ex = nullptr;
        QuarnObject* r = quarn_invoke(quarn_class_method_from_name(e->klass, name, 0), e, nullptr, &ex);
        if (ex)
            return std::string("raised ") + quarn_class_name(ex->klass);
        char* text = quarn_string_to_utf8(reinterpret_cast<QuarnString*>(r));
        const std::string out = text;
        quarn_free(text);
        return out;
    };
    auto move = [&] {
        return *static_cast<bool*>(
            quarn_object_unbox(quarn_invoke(quarn_class_method_from_name(e->klass, "MoveNext", 0), e, nullptr, nullptr)));
    };
    // A new enumerator stands before the first entry, so move must succeed once before a key or
    // value can be read.
    EXPECT_EQ(call("get_Key"), "raised InvalidOperationException") << "before the first MoveNext";
    std::string seen;
    while (move())
        seen += call("get_Key") + "=" + call("get_Value") + " ";
    EXPECT_EQ(seen, "a=1 b=2 ");
    EXPECT_EQ(call("get_Value"), "raised InvalidOperationException") << "after the last";
}
