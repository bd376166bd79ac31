// BuildRecord through the class library's binary formatter: the golden record's bytes, round
// trips, and hostile streams refused with the offset of what is wrong.
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/GameAssembly.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnIO.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Shared fixture for the tests below. They work on two independent descriptions of one record:
// Golden() spells out the stream by hand and GoldenRecord() builds the object, so an encoder and a
// decoder that share a mistake still fail against the bytes.
class BuildRecordTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, not before each one. The runtime is started
    // before the game assembly is registered, and every test then uses that same runtime state.
    static void SetUpTestSuite()
    {
        quarn_init("Quarn Root Domain");
        RegisterGameAssembly();
    }
};

// Copies the characters without the terminating zero, since strings in the stream carry their
// length in front instead.
Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Joins pieces into a new vector. A braced piece such as {0x0C} is a one-byte vector holding that
// value, not a vector of twelve zeros, because brace initialisation prefers the initializer list.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Grows the target in place where Cat would copy everything gathered so far. The 5,000-string
// stream is built with thousands of calls, which would make repeated copying quadratic.
void Append(Bytes& to, std::initializer_list<Bytes> parts)
{
    for (const Bytes& p : parts)
        to.insert(to.end(), p.begin(), p.end());
}

// Writes the low byte first, whatever the host's byte order: 5000 is 0x1388 and becomes 88 13 00
// 00. Negative values come out in two's complement, so -1 is four FF bytes.
Bytes I32(int32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

/// A length-prefixed string of fewer than 128 bytes.
Bytes Lps(const char* s)
{
    // The length goes out as a single byte. From 128 on its high bit would be set, which the
    // format reads as "another length byte follows".
    return Cat({{uint8_t(std::strlen(s))}, Text(s)});
}

/// An ArraySinglePrimitive of three Single values.
Bytes Floats3(int32_t id, float value)
{
    // Gathers the three copies of the value, 12 bytes. With the tag, id, length and type byte
    // before them the whole record is 1 + 4 + 4 + 1 + 12 = 22 bytes.
    Bytes values;
    for (int i = 0; i < 3; ++i)
    {
        // The float's bits are copied in the host's byte order, so the expected bytes are right on
        // a little-endian host.
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        values.insert(values.end(), raw, raw + 4);
    }
    return Cat({{0x0F}, I32(id), I32(3), {0x0B}, values});
}

// The golden record, written out from the format's record definitions: the root "Root" and
// two connectors, every posY 0.5, everything else 0.
const Bytes& Golden()
{
    // Built once and kept for the whole run. Callers rely on getting the same vector each time:
    // pairs such as Golden().begin() and Golden().begin() + 178 are only a valid range because
    // both iterators belong to one object. Editing the record shifts the offsets used further
    // down: 17 header bytes and 65 library bytes put the class record at 82, its name at 87, the
    // count at 178, the first reference at 182 and the names array at 222, out of 398 bytes in
    // all.
    static const Bytes bytes = Cat({
        // SerializationHeaderRecord: root id 1, header id -1, version 1.0
        {0x00}, I32(1), I32(-1), I32(1), I32(0),
        // BinaryLibrary id 2
        {0x0C}, I32(2), Lps("Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"),
        // ClassWithMembersAndTypes id 1, "BuildRecord", nine members
        {0x05}, I32(1), Lps("BuildRecord"), I32(9),
        Lps("count"), Lps("names"), Lps("posX"), Lps("posY"), Lps("posZ"), Lps("rotX"), Lps("rotY"), Lps("rotZ"),
        Lps("parentIndex"),
        // binary types: Primitive, StringArray, seven PrimitiveArray
        {0x00, 0x06, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07},
        // primitive types: Int32 (count), six Single, Int32 (parentIndex); library 2
        {0x08, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x08}, I32(2),
        // member values: count 3, then MemberReference 3 to 10
        I32(3), {0x09}, I32(3), {0x09}, I32(4), {0x09}, I32(5), {0x09}, I32(6), {0x09}, I32(7), {0x09}, I32(8),
        {0x09}, I32(9), {0x09}, I32(10),
        // ArraySingleString id 3, length 3: BinaryObjectString id 11 "Root", ObjectNullMultiple256 of 2
        {0x11}, I32(3), I32(3), {0x06}, I32(11), Lps("Root"), {0x0D, 0x02},
        Floats3(4, 0.0f), Floats3(5, 0.5f), Floats3(6, 0.0f), Floats3(7, 0.0f), Floats3(8, 0.0f), Floats3(9, 0.0f),
        // ArraySinglePrimitive id 10 of Int32: parents 0, 0, 0
        {0x0F}, I32(10), I32(3), {0x08}, I32(0), I32(0), I32(0),
        // MessageEnd
        {0x0B},
    });
    return bytes;
}

// Typed pointer to an array's first element. The caller names the type, so it has to match the
// column: QuarnString* for names, float for the positions and rotations, int32_t for parentIndex.
template <class T>
T* Column(QuarnArray* array)
{
    return array->Data<T>();
}

// The object that Golden() describes. Only the first name and posY are filled in; the comparison
// with Golden() therefore also depends on NewBuildRecord leaving the other names null and the
// other numbers zero.
BuildRecord* GoldenRecord()
{
    BuildRecord* r = NewBuildRecord(3);
    Column<QuarnString*>(r->names)[0] = quarn_string_new("Root");
    for (int i = 0; i < 3; ++i)
        Column<float>(r->posY)[i] = 0.5f;
    return r;
}

// Copies the converted text into a std::string before the runtime's buffer is freed, so callers
// own nothing. A null buffer gives an empty string.
std::string Utf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

/// The message of the SerializationException decoding raises, or why there was none.
std::string DecodeError(const Bytes& bytes)
{
    // Each outcome gives a different text, so a caller that looks for an expected message also
    // fails on "decoded" and on "raised ..." and prints which one it got.
    try
    {
        quarn_binary_formatter_decode(bytes.data(), bytes.size());
    }
    catch (const QuarnExceptionWrapper& w)
    {
        QuarnException* e = w.GetException();
        // Compares the exact class, so even a class derived from SerializationException would be
        // reported as a different exception.
        if (e->klass != quarn_serialization_exception_class())
            return std::string("raised ") + quarn_class_name(e->klass);
        return Utf8(e->message);
    }
    return "decoded";
}

/// bytes with the first occurrence of from replaced by to.
Bytes Patched(const Bytes& bytes, const Bytes& from, const Bytes& to)
{
    // Only the first match is replaced, so a pattern needs enough context to hit the right place.
    // I32(9) is therefore paired with Lps("count"), and an array's tag with its id.
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << "the pattern is in the golden record";
    // The replacement may be shorter or longer than the pattern. Bytes before it keep their
    // offsets, which is why expected offsets up to the patch can be read off the golden layout.
    Bytes out(bytes.begin(), at);
    out.insert(out.end(), to.begin(), to.end());
    out.insert(out.end(), at + static_cast<ptrdiff_t>(from.size()), bytes.end());
    return out;
}

// Takes a as the reference and checks b's array lengths against a's count before touching the
// elements. A failed ASSERT leaves only this function; the calling test goes on.
void ExpectSameRecord(BuildRecord* a, BuildRecord* b)
{
    ASSERT_EQ(a->count, b->count);
    const int32_t n = a->count;
    ASSERT_EQ(quarn_array_length(b->names), n);
    for (int32_t i = 0; i < n; ++i)
    {
        QuarnString* x = Column<QuarnString*>(a->names)[i];
        QuarnString* y = Column<QuarnString*>(b->names)[i];
        // Null and non-null must agree first. After that, testing x alone is enough to know that
        // both strings can be compared.
        ASSERT_EQ(x == nullptr, y == nullptr) << "entry " << i;
        if (x)
        {
            EXPECT_TRUE(quarn_string_equals(x, y)) << "entry " << i;
        }
    }
    QuarnArray* const floatsA[] = {a->posX, a->posY, a->posZ, a->rotX, a->rotY, a->rotZ};
    QuarnArray* const floatsB[] = {b->posX, b->posY, b->posZ, b->rotX, b->rotY, b->rotZ};
    for (int c = 0; c < 6; ++c)
    {
        ASSERT_EQ(quarn_array_length(floatsB[c]), n);
        // Compares bits rather than values. With == a NaN would differ from itself, and -0 would
        // pass for 0.
        EXPECT_EQ(std::memcmp(floatsA[c]->GetData(), floatsB[c]->GetData(), size_t(n) * 4), 0) << "column " << c;
    }
    ASSERT_EQ(quarn_array_length(b->parentIndex), n);
    EXPECT_EQ(std::memcmp(a->parentIndex->GetData(), b->parentIndex->GetData(), size_t(n) * 4), 0);
}

// Encodes and decodes in memory. A test that also wants to look at the stream passes bytesOut and
// gets the very bytes that were decoded.
BuildRecord* RoundTrip(BuildRecord* record, Bytes* bytesOut = nullptr)
{
    const Bytes bytes = quarn_binary_formatter_encode(record);
    if (bytesOut)
        *bytesOut = bytes;
    return CastToBuildRecord(quarn_binary_formatter_decode(bytes.data(), bytes.size()));
}

// Moves on by one byte after each match, so overlapping occurrences count too: 07 07 is found
// twice in 07 07 07.
size_t Count(const Bytes& haystack, const Bytes& needle)
{
    size_t n = 0;
    for (auto at = haystack.begin();
         (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++at)
        ++n;
    return n;
}
} // namespace

// Checks each direction against the handwritten bytes separately. A round trip alone would not
// notice a format error made the same way by writer and reader.
TEST_F(BuildRecordTest, GoldenRecordHasTheHandCheckedBytes)
{
    EXPECT_EQ(quarn_binary_formatter_encode(GoldenRecord()), Golden());
    BuildRecord* read = CastToBuildRecord(quarn_binary_formatter_decode(Golden().data(), Golden().size()));
    ASSERT_NE(read, nullptr);
    ExpectSameRecord(GoldenRecord(), read);
    // Two values are also checked against literals, so the test does not rest on GoldenRecord()
    // and the comparison helper alone.
    EXPECT_EQ(Utf8(Column<QuarnString*>(read->names)[0]), "Root");
    EXPECT_EQ(Column<float>(read->posY)[2], 0.5f);
}

TEST_F(BuildRecordTest, RoundTripsKeepEveryEntry)
{
    // Names cycle through a few parts, connectors (null) between them, one name with
    // characters beyond ASCII and beyond the basic plane; every other name carries a number,
    // so that up to a thousand texts are told apart and repeated.
    const char* const kNames[] = {"Root", nullptr, "Wheel", "Motor", nullptr, nullptr, "Flügel ✈ \xF0\x9F\x9A\x80"};
    // Covers the empty record, a single entry, and both sides of the point where a length no
    // longer fits its lowest byte: 255 is FF 00 00 00 and 256 is 00 01 00 00.
    for (int32_t count : {0, 1, 255, 256, 5000})
    {
        SCOPED_TRACE(count);
        BuildRecord* r = NewBuildRecord(count);
        for (int32_t i = 0; i < count; ++i)
        {
            const char* name = kNames[i % 7];
            // Even entries get a number and odd ones the bare name: entry 2 is "Wheel 2", entry 9
            // is "Wheel", and the bare "Wheel" returns every 14 entries, at 23, 37 and so on. The
            // empty text made for a null name is not used; the next line stores null.
            const std::string text = name ? name + (i % 2 ? std::string() : " " + std::to_string(i % 1000)) : "";
            Column<QuarnString*>(r->names)[i] = name ? quarn_string_new(text.c_str()) : nullptr;
            Column<float>(r->posX)[i] = float(i) * 0.25f;
            // Entry 0 becomes -0, which the bitwise comparison tells apart from 0.
            Column<float>(r->rotZ)[i] = -float(i);
            Column<int32_t>(r->parentIndex)[i] = i / 2;
        }
        Bytes bytes;
        ExpectSameRecord(r, RoundTrip(r, &bytes));
        if (count == 5000)
        {
            // The search includes the length byte, 5 for "Wheel". Numbered names such as "Wheel 2"
            // start with length 7 and so are not counted.
            EXPECT_EQ(Count(bytes, Lps("Wheel")), 1u) << "written once among 1,400 other texts, then referred to";
        }
    }
}

TEST_F(BuildRecordTest, ReadObjectsSurviveCollectionsDuringTheRead)
{
    // The names array refers forward to 5,000 strings that follow it, so that until the end
    // the array and the strings made so far are held only by the reader. Reads go on until
    // the collector has run during them; a string it took back would come back changed.
    constexpr int32_t kCount = 5000;
    // The golden record's header and class record up to its count, which becomes 5,000.
    Bytes bytes(Golden().begin(), Golden().begin() + 178);
    // Takes the place of the golden count at bytes 178 to 181, which neither copied range
    // includes.
    Append(bytes, {I32(kCount)});
    // The eight MemberReferences, 5 bytes each, taken over unchanged. They point to ids 3 to 10,
    // so the arrays written below have to use exactly those ids.
    bytes.insert(bytes.end(), Golden().begin() + 182, Golden().begin() + 222);
    Append(bytes, {{0x11}, I32(3), I32(kCount)});
    // String ids start at 100 to stay clear of ids 1 to 10, which the root, the library and the
    // arrays use.
    for (int32_t i = 0; i < kCount; ++i)
        Append(bytes, {{0x09}, I32(100 + i)});
    for (int32_t i = 0; i < kCount; ++i)
        Append(bytes, {{0x06}, I32(100 + i), Lps(("part " + std::to_string(i)).c_str())});
    // Ids 4 to 9 are the Single columns and 10 is the Int32 parentIndex. All have 4-byte elements,
    // so 20,000 zero bytes fill any of them.
    for (int32_t id = 4; id <= 10; ++id)
        Append(bytes, {{0x0F}, I32(id), I32(kCount), {uint8_t(id == 10 ? 0x08 : 0x0B)}, Bytes(kCount * 4, 0)});
    bytes.push_back(0x0B);

    const GC_word collections = GC_get_gc_no();
    // Stops once three collections have been counted since the start, or after 200 reads if the
    // collector runs too rarely.
    for (int round = 0; round < 200 && GC_get_gc_no() < collections + 3; ++round)
    {
        BuildRecord* r = CastToBuildRecord(quarn_binary_formatter_decode(bytes.data(), bytes.size()));
        // Checks every seventh name, 715 of the 5,000, in each round.
        for (int32_t i = 0; i < kCount; i += 7)
            ASSERT_EQ(Utf8(Column<QuarnString*>(r->names)[i]), "part " + std::to_string(i)) << "round " << round;
    }
    // Without this the test could pass with hardly a collection having run, and would then say
    // nothing about objects being kept alive.
    EXPECT_GE(GC_get_gc_no(), collections + 3);
}

TEST_F(BuildRecordTest, NullRunsRepeatsAndOddFloatsSurviveExactly)
{
    // Entry 0 and entries 301 and 302 carry the name, which leaves exactly 300 nulls between them.
    // That is more than the one-byte count of ObjectNullMultiple256 can hold, so the run needs the
    // record with a four-byte count.
    BuildRecord* r = NewBuildRecord(303);
    Column<QuarnString*>(r->names)[0] = quarn_string_new("Thruster");
    Column<QuarnString*>(r->names)[301] = quarn_string_new("Thruster");
    Column<QuarnString*>(r->names)[302] = quarn_string_new("Thruster");
    const uint32_t odd[] = {0x7FC00001u, 0x80000000u, 0xFF800000u}; // a NaN with payload, -0, -inf
    // Copies the bit patterns. Assigning odd[i] to the float would convert the integer to a number
    // instead, and the payload and the signs would be lost.
    for (int i = 0; i < 3; ++i)
        std::memcpy(&Column<float>(r->rotY)[i], &odd[i], 4);
    Bytes bytes;
    ExpectSameRecord(r, RoundTrip(r, &bytes));
    // 300 nulls in one ObjectNullMultiple; the name once, then by reference.
    EXPECT_EQ(Count(bytes, Cat({{0x0E}, I32(300)})), 1u);
    EXPECT_EQ(Count(bytes, Text("Thruster")), 1u);
    // Ids 1 to 10 go to the root, the library and the eight arrays, so the first string written
    // gets 11.
    EXPECT_EQ(Count(bytes, Cat({{0x09}, I32(11)})), 2u) << "the string's id 11 referred to twice";
}

// Replaces the run of two nulls with two full strings, so the array still gets its three elements.
// The new strings take the unused ids 12 and 13, because an id may be defined only once.
TEST_F(BuildRecordTest, ReaderTakesRepeatedStringsInline)
{
    // A writer that repeats a string in full instead of by reference.
    const Bytes bytes = Patched(Golden(), {0x0D, 0x02}, Cat({{0x06}, I32(12), Lps("Root"), {0x06}, I32(13), Lps("Root")}));
    BuildRecord* r = CastToBuildRecord(quarn_binary_formatter_decode(bytes.data(), bytes.size()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Utf8(Column<QuarnString*>(r->names)[i]), "Root");
}

TEST_F(BuildRecordTest, HostileStreamsAreRefusedWithTheirOffset)
{
    const Bytes& g = Golden();
    const Bytes namesRef = Cat({{0x09}, I32(3)});
    struct Case
    {
        const char* what;
        Bytes bytes;
        // Only a part of the expected message; it is searched for anywhere in the text. Some cases
        // include the offset and others leave it out.
        std::string message;
    };
    // Ten string arrays, each as long as the bytes left behind its length, all nulls in one
    // run: without a limit on all arrays together they would take the square of the stream.
    Bytes nullArrays = Cat({{0x00}, I32(2), I32(-1), I32(1), I32(0)});
    // A 17-byte header, ten array records of 14 bytes each and the closing byte: 158 bytes.
    const int32_t total = 17 + 14 * 10 + 1;
    for (int32_t k = 0; k < 10; ++k)
    {
        // Subtracts the offset just behind this array's length field, giving 132, 118 and so on
        // down to 6. Each length passes a check against the bytes left, but 132 + 118 = 250
        // already exceeds 158, so the refusal comes at the second array, whose length field is at
        // 17 + 14 + 5 = 36.
        const int32_t length = total - (17 + 14 * k + 9);
        nullArrays = Cat({nullArrays, {0x11}, I32(2 + k), I32(length), {0x0E}, I32(length)});
    }
    nullArrays.push_back(0x0B);
    // Apart from the null runs and the empty stream, each case is the golden record with one thing
    // changed, so the message can be tied to that change.
    const Case cases[] = {
        {"null runs that multiply the stream", nullArrays,
         "ArraySingleString: length 118 takes the string arrays past the stream's 158 bytes at offset 36"},
        {"empty", {}, "SerializationHeaderRecord: ends early at offset 0"},
        {"6-byte length prefix", Patched(g, Lps("BuildRecord"), {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
         "ClassWithMembersAndTypes: string length prefix runs past 5 bytes at offset 87"},
        {"string beyond the end", Patched(g, Lps("Root"), Cat({{0xFF, 0x7F}, Text("Root")})),
         "BinaryObjectString: string of 16383 bytes runs past the end of the stream at offset 236"},
        {"primitive array of 2^31 - 1", Patched(g, Cat({{0x0F}, I32(4), I32(3)}), Cat({{0x0F}, I32(4), I32(0x7FFFFFFF)})),
         "ArraySinglePrimitive: length 2147483647 is beyond the end of the stream"},
        {"string array of 2^31 - 1", Patched(g, Cat({{0x11}, I32(3), I32(3)}), Cat({{0x11}, I32(3), I32(0x7FFFFFFF)})),
         "ArraySingleString: length 2147483647 is beyond the end of the stream"},
        {"null run past the array", Patched(g, {0x0D, 0x02}, {0x0E, 0xFF, 0xFF, 0xFF, 0x7F}),
         "ObjectNullMultiple: null count 2147483647 does not fit the 2 elements left"},
        {"ten members", Patched(g, Cat({I32(9), Lps("count")}), Cat({I32(10), Lps("count")})),
         "ClassWithMembersAndTypes: 10 members where BuildRecord has 9"},
        {"member count2", Patched(g, Lps("count"), Lps("count2")),
         "ClassWithMembersAndTypes: member 'count2' where 'count' belongs"},
        {"names as an Int32 array", Patched(g, {0x00, 0x06, 0x07}, {0x00, 0x07, 0x07}),
         "ClassWithMembersAndTypes: member 'names' has binary type 7 where 6 belongs"},
        {"posX of Int32", Patched(g, {0x08, 0x0B, 0x0B}, {0x08, 0x08, 0x0B}),
         "ClassWithMembersAndTypes: member 'posX' has primitive type 8 where 11 belongs"},
        {"unknown class", Patched(g, Lps("BuildRecord"), Lps("System.Diagnostics.Process")),
         "ClassWithMembersAndTypes: class 'System.Diagnostics.Process' is not one that may be read at offset 87"},
        {"foreign library", Patched(g, Lps("Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"),
                                    Lps("System, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089")),
         "ClassWithMembersAndTypes: class 'BuildRecord' is in library 'System, "},
        {"undefined id", Patched(g, Cat({{0x09}, I32(10)}), Cat({{0x09}, I32(99)})),
         "MemberReference: object 99 is not defined"},
        {"id defined twice", Patched(g, Cat({{0x0F}, I32(5)}), Cat({{0x0F}, I32(4)})),
         "ArraySinglePrimitive: object id 4 is defined twice"},
        {"reference cycle", Patched(g, namesRef, Cat({{0x09}, I32(1)})),
         "MemberReference: object 1 is a class instance where a string array belongs at offset 182"},
        {"string where a string array belongs", Patched(g, namesRef, Cat({{0x09}, I32(11)})),
         "MemberReference: object 11 is a string where a string array belongs"},
        {"bytes after MessageEnd", Cat({g, {0x00}}), "MessageEnd: 1 bytes follow the end of the message"},
        {"no MessageEnd", Bytes(g.begin(), g.end() - 1), "MessageEnd: missing: the stream ends at offset"},
        {"another record kind", Patched(g, {0x0D, 0x02}, {0x10, 0x00}),
         "ArraySingleString: element 1 is ArraySingleObject, not a string"},
        {"version 2.0", Patched(g, Cat({I32(-1), I32(1)}), Cat({I32(-1), I32(2)})),
         "SerializationHeaderRecord: version 2.0 is not 1.0 at offset 9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken before decoding so that the growth can be limited to 64 KiB plus 16 bytes per
        // stream byte. An array allocated from a claimed length of 2147483647 before that length
        // is checked would go far beyond this.
        const size_t before = quarn_gc_allocated_bytes();
        const std::string message = DecodeError(c.bytes);
        // rfind with position 0 tests for a prefix. "decoded" and "raised ..." do not have it, so
        // an accepted stream or another exception type fails here.
        EXPECT_EQ(message.rfind("Binary stream is not a build record: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_LT(quarn_gc_allocated_bytes() - before, 65536 + 16 * c.bytes.size());
    }
}

TEST_F(BuildRecordTest, EveryTruncationOfTheGoldenRecordIsRefused)
{
    const Bytes& g = Golden();
    // Tries every length from 0 to 397; the full 398 bytes are left out because they decode. The
    // longest cut lacks only the MessageEnd byte.
    for (size_t size = 0; size < g.size(); ++size)
    {
        const std::string message = DecodeError(Bytes(g.begin(), g.begin() + static_cast<ptrdiff_t>(size)));
        // Any offset will do here. The phrase is missing from "decoded", so a shortened stream
        // that was accepted would fail.
        EXPECT_NE(message.find(" at offset "), std::string::npos) << "cut at " << size << ": " << message;
    }
}

TEST_F(BuildRecordTest, OtherRootsReachTheGamesCast)
{
    // A root ArraySinglePrimitive of Int32 is a well-formed stream: it comes back, and the
    // game's cast refuses it.
    const Bytes bytes = Cat({{0x00}, I32(1), I32(-1), I32(1), I32(0), {0x0F}, I32(1), I32(2), {0x08}, I32(7), I32(8), {0x0B}});
    // The formatter itself must not object to this root. Keeping decoding and casting apart shows
    // which of the two refuses it.
    QuarnObject* root = quarn_binary_formatter_decode(bytes.data(), bytes.size());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->klass, quarn_array_class(quarn_corlib().int32Class, 1));
    EXPECT_EQ(static_cast<QuarnArray*>(root)->Data<int32_t>()[1], 8);
    try
    {
        // Expected to throw, so reaching the next line is the failure.
        CastToBuildRecord(root);
        ADD_FAILURE() << "the cast went through";
    }
    catch (const QuarnExceptionWrapper& w)
    {
        EXPECT_EQ(w.GetException()->klass, quarn_corlib().invalidCastExceptionClass);
        EXPECT_EQ(Utf8(w.GetException()->message), "Specified cast is not valid.");
    }
}

TEST_F(BuildRecordTest, SavedThroughAFileStreamAndReadBack)
{
    // A writable array rather than a pointer to a literal, because mkdtemp replaces the six X
    // characters in place with the name it chose.
    char folder[] = "/tmp/build-record-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    QuarnString* path = quarn_string_new((std::string(folder) + "/golden.build").c_str());
    // Through the declared methods, as the game's converted code calls them.
    QuarnClass* formatterClass =
        quarn_class_from_name(quarn_corlib_image(), "System.Runtime.Serialization.Formatters.Binary", "BinaryFormatter");
    ASSERT_NE(formatterClass, nullptr);
    QuarnObject* formatter = quarn_binary_formatter_new();
    QuarnFileStream* out = quarn_file_stream_new(path, QuarnFileMode::Create, QuarnFileAccess::Write, 8192);
    // Arguments in the order Serialize takes them, the stream first and then the object to write.
    void* serializeArgs[] = {out, GoldenRecord()};
    quarn_invoke(quarn_class_method_from_name(formatterClass, "Serialize", 2), formatter, serializeArgs, nullptr);
    // Closed before the file is read back, so that the comparison sees the finished file.
    quarn_file_stream_close(out);
    QuarnArray* written = quarn_file_read_all_bytes(path);
    // The file must hold exactly the golden bytes, so writing through the stream gives the same
    // result as the in-memory encoder.
    EXPECT_EQ(Bytes(written->Data<uint8_t>(), written->Data<uint8_t>() + written->length), Golden());

    QuarnFileStream* in = quarn_file_stream_new(path, QuarnFileMode::Open, QuarnFileAccess::Read, 8192);
    void* deserializeArgs[] = {in};
    QuarnObject* read =
        quarn_invoke(quarn_class_method_from_name(formatterClass, "Deserialize", 1), formatter, deserializeArgs, nullptr);
    quarn_file_stream_close(in);
    ExpectSameRecord(GoldenRecord(), CastToBuildRecord(read));
    // The file has to go first, since rmdir removes only empty directories.
    quarn_file_delete(path);
    rmdir(folder);
}

TEST_F(BuildRecordTest, WritingRefusesWhatCannotBeReadBack)
{
    // Turns the outcome into one string, "class: message" for an exception or "written" if
    // encoding went through, so that class and message are checked in one comparison. Every return
    // is a std::string because the lambda's return type is deduced from all of them.
    auto refusal = [](QuarnObject* graph) {
        try
        {
            quarn_binary_formatter_encode(graph);
        }
        catch (const QuarnExceptionWrapper& w)
        {
            return std::string(quarn_class_name(w.GetException()->klass)) + ": " + Utf8(w.GetException()->message);
        }
        return std::string("written");
    };
    EXPECT_EQ(refusal(nullptr), "ArgumentNullException: Value cannot be null.\nParameter name: graph");
    // An object of a class that is not serializable. Opening /dev/null gives a real stream object
    // without creating a file.
    EXPECT_EQ(refusal(quarn_file_stream_new(quarn_string_new("/dev/null"), QuarnFileMode::Open, QuarnFileAccess::Read, 16)),
              "SerializationException: Type 'System.IO.FileStream' in Assembly 'mscorlib, Version=0.0.0.0, "
              "Culture=neutral, PublicKeyToken=null' is not marked as serializable.");
}

TEST_F(BuildRecordTest, AwakeSetsTheSerializerVariable)
{
    SetBuildSerializerVariable();
    // Read back through the runtime's own environment call, so the test sees the value as managed
    // code would.
    EXPECT_EQ(Utf8(quarn_environment_get_variable(quarn_string_new("ORVEX_GAME_SERIALIZER"))), "reflection");
}

TEST_F(BuildRecordTest, TheAssemblyNamesOnlyDeclaredClasses)
{
    // Relies on RegisterGameAssembly having run in SetUpTestSuite; zero is the only result
    // accepted.
    EXPECT_EQ(quarn_check_declarations(), 0);
}
