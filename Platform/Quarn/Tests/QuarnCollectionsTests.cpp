/*
 * Tests the runtime's list, stack, string builder and composite formatting. The list is read both
 * through its own calls and as raw words at fixed offsets, because native code relies on that
 * layout. The format tests are tables: each row puts one boxed value or string into an argument
 * array, formats it and compares the result as UTF-8. Errors are compared by the class name that
 * RaisedClass returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnStringBuilder.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
// What native code does with a list: read the words at fixed offsets, no runtime call.
struct RawListView
{
    QuarnArray* items;
    int32_t count;
    int32_t version;
};
// Copies the array pointer at offset 16 and the two integers at 24 and 28. The result is a
// snapshot, so it has to be taken again after a change to the list. Using memcpy avoids reading
// the object through an unrelated type.
RawListView ReadListWords(const void* list)
{
    const char* p = static_cast<const char*>(list);
    RawListView v;
    std::memcpy(&v.items, p + 16, sizeof v.items);
    std::memcpy(&v.count, p + 24, sizeof v.count);
    std::memcpy(&v.version, p + 28, sizeof v.version);
    return v;
}

// Frees the converted buffer after copying it. A null pointer from the conversion becomes an empty
// string, so the two cannot be told apart here.
std::string Utf8(QuarnString* s)
{
    char* p = quarn_string_to_utf8(s);
    std::string out = p ? p : "";
    quarn_free(p);
    return out;
}
} // namespace

TEST(QuarnList, LayoutSeenByNativeCodeAndGrowth)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnClass* ints = quarn_list_class(c.int32Class);
    // List classes are cached per element class, so the same element gives the same pointer.
    EXPECT_EQ(quarn_list_class(c.int32Class), ints);
    EXPECT_NE(quarn_list_class(c.stringClass), ints);
    EXPECT_EQ(quarn_class_generic_definition(ints), c.listDefinition);
    // The serializer takes the second declared field as the backing array.
    void* iter = nullptr;
    // The first declared field is skipped on purpose. The second one declared lies at offset 16,
    // so declaration order, not memory order, is what the serializer depends on.
    quarn_class_next_field(ints, &iter);
    QuarnField* second = quarn_class_next_field(ints, &iter);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(quarn_field_offset(second), 16);

    // Starting at capacity 0 makes the adds go through growth of the backing array.
    QuarnList* list = quarn_list_new(ints, 0);
    for (int32_t i = 0; i < 37; ++i)
        QuarnListAdd<int32_t>(list, i * 3);
    RawListView v = ReadListWords(list);
    EXPECT_EQ(v.count, 37);
    // Each add raises the version by one, so 37 adds give 37.
    EXPECT_EQ(v.version, 37);
    // The backing array may be longer than the count. The assertion guards the read of index 36
    // below, which holds 36 * 3 = 108.
    ASSERT_GE(v.items->length, 37);
    EXPECT_EQ(v.items->Data<int32_t>()[36], 108);
    EXPECT_EQ(QuarnListGet<int32_t>(list, 5), 15);

    // Removing index 0 moves the rest down by one: slot 0 now holds 1 * 3 = 3.
    quarn_list_remove_at(list, 0);
    v = ReadListWords(list);
    EXPECT_EQ(v.count, 36);
    EXPECT_EQ(v.items->Data<int32_t>()[0], 3);
    EXPECT_EQ(v.items->Data<int32_t>()[36], 0); // the vacated slot is cleared
    // Index 36 still exists in the backing array but equals the new count, so the range check goes
    // by the count and not by the array's length.
    EXPECT_EQ(RaisedClass([&] { QuarnListGet<int32_t>(list, 36); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { QuarnListGet<int32_t>(list, -1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { quarn_list_new(ints, -1); }), "ArgumentOutOfRangeException");
    quarn_list_clear(list);
    EXPECT_EQ(quarn_list_count(list), 0);
}

TEST(QuarnList, ReferenceElementsSurviveCollection)
{
    QuarnList* list = quarn_list_new(quarn_list_class(quarn_corlib().stringClass), 1);
    for (int i = 0; i < 100; ++i)
        QuarnListAdd<QuarnString*>(list, quarn_string_new(std::to_string(i).c_str()));
    // The handle keeps the list alive once the local pointer is cleared. After the collection the
    // list is fetched again through the handle.
    uint32_t handle = quarn_gc_handle_new(list, false);
    list = nullptr;
    quarn_gc_collect();
    list = static_cast<QuarnList*>(quarn_gc_handle_target(handle));
    // Samples 0, 33, 66 and 99, which covers the first and the last element.
    for (int i = 0; i < 100; i += 33)
        EXPECT_EQ(Utf8(QuarnListGet<QuarnString*>(list, i)), std::to_string(i));
    quarn_gc_handle_free(handle);
}

TEST(QuarnStack, PushPopPeek)
{
    QuarnStack* s = quarn_stack_new(quarn_stack_class(quarn_corlib().doubleClass));
    // Peek needs a stack with at least one element. The same error is expected from a pop once the
    // ten values are gone.
    EXPECT_EQ(RaisedClass([&] { quarn_stack_peek(s); }), "InvalidOperationException");
    for (int i = 0; i < 10; ++i)
        QuarnStackPush<double>(s, i + 0.5);
    EXPECT_EQ(*static_cast<double*>(quarn_stack_peek(s)), 9.5);
    for (int i = 9; i >= 0; --i)
        EXPECT_EQ(QuarnStackPop<double>(s), i + 0.5);
    EXPECT_EQ(RaisedClass([&] { QuarnStackPop<double>(s); }), "InvalidOperationException");
}

TEST(QuarnStringBuilder, AppendsAcrossGrowth)
{
    GetTestAssembly();
    QuarnStringBuilder* sb = quarn_string_builder_new(0);
    std::string expected;
    for (int i = 0; i < 50; ++i)
    {
        // The last two bytes encode one character, so each append adds four bytes of UTF-8 but
        // three string units. Fifty appends give a length of 150, and the null append adds
        // nothing.
        quarn_string_builder_append_utf8(sb, "ab\xC3\xA9");
        expected += "ab\xC3\xA9";
    }
    quarn_string_builder_append(sb, nullptr);
    EXPECT_EQ(sb->length, 150);
    EXPECT_EQ(Utf8(quarn_string_builder_to_string(sb)), expected);
}

TEST(QuarnFormat, CompositeItemsAndNumericFormats)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    struct Case
    {
        const char* format;
        QuarnObject* arg;
        const char* expected;
    };
    // A positive width pads on the left, a negative one on the right, and a width smaller than the
    // text cuts nothing off. X prints the bits at the size of the boxed type, so -1 as an int32
    // gives eight digits. G3 writes an exponent of at least two digits and E2 one of at least
    // three. A null argument formats as empty text.
    const Case cases[] = {
        {"{0}", Box<int32_t>(c.int32Class, -42), "-42"},
        {"[{0,5}]", Box<int32_t>(c.int32Class, 42), "[   42]"},
        {"[{0,-5}]", Box<int32_t>(c.int32Class, 42), "[42   ]"},
        {"[{0,2}]", Box<int32_t>(c.int32Class, 12345), "[12345]"},
        {"{0:D5}", Box<int32_t>(c.int32Class, -42), "-00042"},
        {"{0:X}", Box<int32_t>(c.int32Class, -1), "FFFFFFFF"},
        {"{0:x4}", Box<int16_t>(c.int16Class, 255), "00ff"},
        {"{0:X}", Box<uint8_t>(c.byteClass, 200), "C8"},
        {"{0:N0}", Box<int64_t>(c.int64Class, 1234567), "1,234,567"},
        {"{0:F}", Box<double>(c.doubleClass, 3.14159), "3.14"},
        {"{0:F0}", Box<double>(c.doubleClass, 2.5), "3"},          // half away from zero
        {"{0:F2}", Box<double>(c.doubleClass, -0.001), "0.00"},     // no negative zero
        {"{0:N2}", Box<double>(c.doubleClass, -9876543.219), "-9,876,543.22"},
        {"{0:0.00}", Box<float>(c.singleClass, 1.5f), "1.50"},
        {"{0:0.##}", Box<double>(c.doubleClass, 2.0), "2"},
        {"{0:#,##0.0}", Box<double>(c.doubleClass, 12345.67), "12,345.7"},
        {"{0:00}", Box<int32_t>(c.int32Class, 7), "07"},
        {"{0}", Box<double>(c.doubleClass, 0.1), "0.1"},
        {"{0}", Box<float>(c.singleClass, 0.1f), "0.1"},
        {"{0:G3}", Box<double>(c.doubleClass, 1234.5), "1.23E+03"},
        {"{0:E2}", Box<double>(c.doubleClass, 12345.0), "1.23E+004"},
        {"{0}", Box<bool>(c.booleanClass, true), "True"},
        {"{0}", quarn_string_new("text"), "text"},
        {"{0}|{{x}}", nullptr, "|{x}"},
    };
    for (const Case& k : cases)
    {
        QuarnArray* args = quarn_array_new(c.objectClass, 1);
        args->Data<QuarnObject*>()[0] = k.arg;
        EXPECT_EQ(Utf8(quarn_string_format(quarn_string_new(k.format), args)), k.expected) << k.format;
    }

    QuarnArray* two = quarn_array_new(c.objectClass, 2);
    two->Data<QuarnObject*>()[0] = quarn_string_new("a");
    two->Data<QuarnObject*>()[1] = Box<int32_t>(c.int32Class, 2);
    // Items are picked by index, so they may come in another order and be used twice: "2", "a",
    // then 2 as "002".
    EXPECT_EQ(Utf8(quarn_string_format(quarn_string_new("{1}{0}{1:D3}"), two)), "2a002");
    // Objects format through their ToString override.
    QuarnObject* dog = quarn_object_new(GetTestAssembly().dog);
    two->Data<QuarnObject*>()[0] = dog;
    EXPECT_EQ(Utf8(quarn_string_format(quarn_string_new("<{0}>"), two)), "<Tests.Dog>");

    // The array has two slots, so index 2 is out of range. X is refused because the argument is a
    // double, and the other strings are malformed items or braces.
    for (const char* bad : {"{2}", "{0", "{a}", "}", "{0,}", "{-1}", "{0:X}"})
    {
        QuarnArray* args = quarn_array_new(c.objectClass, 2);
        args->Data<QuarnObject*>()[0] = Box<double>(c.doubleClass, 1.0);
        EXPECT_EQ(RaisedClass([&] { quarn_string_format(quarn_string_new(bad), args); }), "FormatException") << bad;
    }
    EXPECT_EQ(RaisedClass([&] { quarn_string_format(nullptr, nullptr); }), "ArgumentException");
}

TEST(QuarnFormat, LongCustomPatternsKeepEveryDigit)
{
    GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    char big[400];
    // The double nearest to 1e300 is not a 1 followed by 300 zeros, so the expected digits are
    // printed from the value itself. They take 301 characters plus the terminator, which fits in
    // 400.
    std::snprintf(big, sizeof big, "%.0f", 1e300);
    struct Case
    {
        double value;
        std::string pattern;
        std::string expected;
    };
    // A 0 in the pattern always prints a digit and a # drops trailing zeros. With 400 zeros, 0.25
    // keeps its two digits and gains 398 more.
    const Case cases[] = {
        // More fraction places than a fixed printf buffer holds beside 301 integer digits.
        {1e300, "0." + std::string(250, '0'), big + ("." + std::string(250, '0'))},
        // More fraction places than the twenty guard digits past a fixed cap.
        {0.25, "0." + std::string(400, '#'), "0.25"},
        {0.25, "0." + std::string(400, '0'), "0.25" + std::string(398, '0')},
        {-0.5, "0." + std::string(300, '#'), "-0.5"},
    };
    for (const Case& k : cases)
    {
        QuarnArray* args = quarn_array_new(c.objectClass, 1);
        args->Data<QuarnObject*>()[0] = Box<double>(c.doubleClass, k.value);
        // On failure the length of the pattern is shown, since the pattern itself runs to hundreds
        // of characters.
        EXPECT_EQ(Utf8(quarn_string_format(quarn_string_new(("{0:" + k.pattern + "}").c_str()), args)), k.expected)
            << k.pattern.size();
    }
}
