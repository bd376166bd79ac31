/*
 * Checks how text crosses between UTF-8 and the runtime's UTF-16 strings, alone and in arrays. The
 * two directions follow different rules: bad bytes coming in turn into U+FFFD, while an unpaired
 * surrogate going out is written as three bytes, so such a string would not survive a round trip.
 * Each test calls GetTestAssembly first, because the first call starts the runtime that the string
 * functions need. Expected values are compared unit by unit or byte by byte through two small
 * helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

namespace
{
// Copies by length instead of stopping at a zero, so embedded NULs take part in comparisons. The
// string must not be null.
std::vector<uint16_t> Units(QuarnString* s)
{
    return std::vector<uint16_t>(s->chars, s->chars + s->length);
}

// A null result reads as an empty text here, so tests that care about null call the function
// directly. The text is copied before its buffer is freed, and the copy ends at the first NUL.
std::string Utf8(QuarnString* s)
{
    char* p = quarn_string_to_utf8(s);
    std::string r = p ? p : "";
    quarn_free(p);
    return r;
}
} // namespace

TEST(QuarnString, LayoutAndTerminator)
{
    GetTestAssembly();
    QuarnString* s = quarn_string_new("abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->klass, quarn_corlib().stringClass);
    const char* base = reinterpret_cast<const char*>(s);
    // Reads by raw offset to pin the memory layout itself: the length lies at 16 and the units
    // start right after its four bytes, at 20.
    int32_t length;
    std::memcpy(&length, base + 16, 4);
    EXPECT_EQ(length, 3);
    // Room for three letters and the terminator, which the length of 3 leaves out.
    uint16_t chars[4];
    std::memcpy(chars, base + 20, sizeof chars);
    EXPECT_EQ(chars[0], 'a');
    EXPECT_EQ(chars[2], 'c');
    EXPECT_EQ(chars[3], 0);
    EXPECT_EQ(quarn_string_length(nullptr), 0);
    EXPECT_EQ(quarn_string_new(nullptr), nullptr);
    EXPECT_EQ(quarn_string_length(quarn_string_new("")), 0);
    // Compares pointers, so both calls must return the same object and not just equal texts.
    EXPECT_EQ(quarn_string_empty(), quarn_string_empty());
    EXPECT_EQ(quarn_string_to_utf8(nullptr), nullptr);
}

// One U+FFFD stands for the longest prefix that could still have become a valid sequence. F0 9F 98
// is such a prefix and gives one. In ED A0 80 the second byte may not follow ED, so ED is replaced
// alone and each leftover continuation byte gets its own, three in all.
TEST(QuarnString, Utf8InIncludingInvalidSequences)
{
    GetTestAssembly();
    struct Case
    {
        const char* bytes;
        std::vector<uint16_t> units;
    } cases[] = {
        {"\xC3\xA9", {0xE9}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xFF", {0xFFFD}},
        {"a\xC3", {'a', 0xFFFD}},
        {"\xC3" "a", {0xFFFD, 'a'}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},         // overlong
        {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // overlong three-byte form
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // an encoded surrogate
        {"\xF0\x9F\x98", {0xFFFD}},                 // truncated: one replacement for the whole prefix
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // above U+10FFFF
        {"\x80x", {0xFFFD, 'x'}},
        // Plain ASCII goes eight bytes at a time: whole steps, a tail, and a step that
        // holds a non-ASCII byte.
        {"0123456789abcdefXYZ", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e',
                                 'f', 'X', 'Y', 'Z'}},
        {"01234567\xC3\xA9xyz", {'0', '1', '2', '3', '4', '5', '6', '7', 0xE9, 'x', 'y', 'z'}},
        {"0123456789\xFF", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xFFFD}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Units(quarn_string_new(c.bytes)), c.units) << c.bytes;
    // Short and long texts are checked and widened in overlapping steps: every length up to
    // two steps and a bit, with a non-ASCII byte at every place.
    for (size_t length = 0; length <= 19; ++length)
    {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += char('a' + i);
        // The letters run from 'a' to at most 's', all ASCII, so each byte widens to a unit of the
        // same value.
        std::vector<uint16_t> units(text.begin(), text.end());
        EXPECT_EQ(Units(quarn_string_new_len(text.data(), int32_t(length))), units) << length;
        for (size_t at = 0; at < length; ++at)
        {
            std::string marked = text;
            // 0xFF never occurs in valid UTF-8, so it becomes exactly one unit and its neighbours
            // keep their places.
            marked[at] = char(0xFF);
            std::vector<uint16_t> expected = units;
            expected[at] = 0xFFFD;
            EXPECT_EQ(Units(quarn_string_new_len(marked.data(), int32_t(length))), expected) << length << " " << at;
        }
    }
    // Explicit lengths may hold NULs and stop in the middle of a sequence.
    EXPECT_EQ(Units(quarn_string_new_len("a\0b", 3)), (std::vector<uint16_t>{'a', 0, 'b'}));
    // The length hides the second byte; a decoder that read past it would give 0xE9.
    EXPECT_EQ(Units(quarn_string_new_len("\xC3\xA9", 1)), (std::vector<uint16_t>{0xFFFD}));
    // A negative length counts as no text. A null result would pass too, since the length of null
    // is 0.
    EXPECT_EQ(quarn_string_length(quarn_string_new_len("abc", -1)), 0);
}

// A high unit followed by a low one is joined: D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
// 0x1F600, four bytes. In the reverse order they do not pair, and each is written as three bytes.
// 0x7F and 0x80 sit on either side of the step from one byte to two.
TEST(QuarnString, Utf8OutIsLenientForUnpairedSurrogates)
{
    GetTestAssembly();
    struct Case
    {
        std::vector<uint16_t> units;
        std::string bytes;
    } cases[] = {
        {{0xE9}, "\xC3\xA9"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD800}, "\xED\xA0\x80"},
        {{0xDC00, 'a'}, "\xED\xB0\x80" "a"},
        {{0xD800, 'a'}, "\xED\xA0\x80" "a"},
        {{'a', 0xD83D}, "a\xED\xA0\xBD"},
        {{'a', 'b', 0xD83D, 0xDE00, 'c'}, "ab\xF0\x9F\x98\x80" "c"},
        {{'a', 0x7F, 0x80}, "a\x7F\xC2\x80"},
        {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
        {{}, ""},
    };
    // The empty case passes a count of 0 with a data pointer that may be null.
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(quarn_string_new_utf16(c.units.data(), static_cast<int32_t>(c.units.size()))), c.bytes);
}

// Equality goes by content, and null equals only null.
TEST(QuarnString, Equality)
{
    GetTestAssembly();
    EXPECT_TRUE(quarn_string_equals(quarn_string_new("x"), quarn_string_new("x")));
    EXPECT_FALSE(quarn_string_equals(quarn_string_new("x"), quarn_string_new("xy")));
    EXPECT_FALSE(quarn_string_equals(quarn_string_new("x"), nullptr));
    EXPECT_TRUE(quarn_string_equals(nullptr, nullptr));
}

TEST(QuarnString, StringArraysCrossToNativeAndBack)
{
    GetTestAssembly();
    const char* texts[] = {"a", "\xC3\xA9", ""};
    QuarnArray* a = quarn_marshal_string_array_from_native(texts, 3);
    ASSERT_EQ(quarn_array_length(a), 3);
    // Replaces the empty string with null in the array's own storage, so the native side has to
    // tell the two apart.
    a->Data<QuarnString*>()[2] = nullptr;
    char** back = quarn_marshal_string_array_to_native(a);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back[0], "a");
    EXPECT_STREQ(back[1], "\xC3\xA9");
    EXPECT_EQ(back[2], nullptr) << "a null element stays null and ends the native array early";
    quarn_marshal_free_string_array(back);
    // A null array still gives a native array holding just the terminator, so a reader can walk it
    // without a null check.
    char** empty = quarn_marshal_string_array_to_native(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], nullptr);
    quarn_marshal_free_string_array(empty);
}

TEST(QuarnString, MarshalRoundTripsAndReplacesInvalidBytes)
{
    GetTestAssembly();
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        // Goes in and straight back out, so a bad byte returns as EF BF BD, the UTF-8 form of
        // U+FFFD. The cut-off E2 82 yields just one of them.
        char* back = quarn_marshal_string_to_utf8(quarn_marshal_string_from_utf8(c.in));
        EXPECT_STREQ(back, c.out) << c.in;
        quarn_marshal_free(back);
    }
    EXPECT_EQ(quarn_marshal_string_from_utf8(nullptr), nullptr);
    EXPECT_EQ(quarn_marshal_string_to_utf8(nullptr), nullptr);

    // A null element in the middle: readers stop there, the texts after it are still there to free.
    const char* texts[] = {"a", "b", "c"};
    QuarnArray* a = quarn_marshal_string_array_from_native(texts, 3);
    a->Data<QuarnString*>()[1] = nullptr;
    char** native = quarn_marshal_string_array_to_native(a);
    EXPECT_STREQ(native[0], "a");
    EXPECT_EQ(native[1], nullptr);
    EXPECT_STREQ(native[2], "c");
    // Three elements take four slots; the last is the terminator, told from the null at index 1
    // only by its position.
    EXPECT_EQ(native[3], nullptr);
    quarn_marshal_free_string_array(native);
    quarn_marshal_free_string_array(nullptr);
}
