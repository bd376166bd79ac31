/*
 * Fills script objects from the streamed binary form and checks what the read creates, reuses and
 * leaves alone. Most tests build a stream, either by hand with Bytes or by writing a filled source
 * object, read it into another object and compare the fields. Calls() is the log that the test
 * classes' constructors and callbacks write to, so a test clears it just before the step whose
 * calls it counts. Damaged input is judged by the returned failure, the captured corruption
 * reports and the values left behind. The Runs types serve one larger test, which reads the same
 * bytes with and without a command cache and expects equal results.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"

using namespace sertest;

namespace
{
// A null string gets a text of its own, so a comparison can tell a null field from an empty one.
std::string Utf8(QuarnString* s)
{
    return s ? ScriptingStringToUTF8(s) : "<null>";
}

class ScriptFieldReadTest : public ::testing::Test
{
protected:
    void SetUp() override { Calls().clear(); }
    const Classes& c = GetClasses();
    const QuarnCorlib& core = quarn_corlib();
};

// The streams are laid out by hand here, so the stored form itself is pinned down and not merely
// the agreement of writer and reader.
TEST_F(ScriptFieldReadTest, ScalarsAndStringsFromStoredForm)
{
    auto* bi = static_cast<BoolInt*>(New(c.boolInt));
    // The bool takes one byte and is padded to four, so the int starts at offset 4: 02 00 00 00,
    // then -5.
    ASSERT_TRUE(Read(bi, Bytes().U8(2).Align().I32(-5).b));
    // The field is looked at as a byte because a C++ bool holding 2 has no dependable value.
    EXPECT_EQ(reinterpret_cast<uint8_t&>(bi->b), 2) << "the bool's byte as stored";
    EXPECT_EQ(bi->i, -5);

    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // A stored string is a 32-bit byte count, the bytes, then padding to a multiple of 4. In the
    // third case the count is 3 and all three bytes are consumed, but the text ends at the zero
    // after "a".
    const Case strings[] = {
        {Bytes().Str("abc").b, "abc"},
        {Bytes().I32(0).b, ""},
        {Bytes().I32(3).Raw("a\0b", 3).Align().b, "a"}, // cut at the zero
        {Bytes().Str("\xC3\xA9").b, "\xC3\xA9"},
    };
    auto* text = static_cast<Text*>(New(c.text));
    for (const Case& k : strings)
    {
        // The field already holds the very text that is stored, so the inequality below shows that
        // equal content does not make the read keep the old object.
        QuarnString* before = Str(k.text);
        text->s = before;
        ASSERT_TRUE(Read(text, k.bytes));
        EXPECT_EQ(Utf8(text->s), k.text);
        EXPECT_NE(text->s, before) << "a new string object every read";
    }
}

TEST_F(ScriptFieldReadTest, WriteThenReadIsEqualFieldByField)
{
    auto* v = static_cast<Values*>(New(c.values));
    // Each matrix cell gets its own value, so swapped rows and columns cannot go unnoticed: m[1]
    // is 1.5 while m[4] is 6.
    v->v3 = {1, 2, 3};
    for (int i = 0; i < 16; ++i)
        v->m.m[i] = float(i) * 1.5f;
    v->c32 = {1, 2, 3, 4};
    v->bounds = {{1, 2, 3}, {4, 5, 6}};
    v->one = 9;
    v->two = 8;
    v->ch = 0x263A;
    auto* back = static_cast<Values*>(New(c.values));
    ASSERT_TRUE(Read(back, Write(v)));
    EXPECT_EQ(std::memcmp(&back->v3, &v->v3, sizeof v->v3), 0);
    EXPECT_EQ(std::memcmp(&back->m, &v->m, sizeof v->m), 0) << "row-major storage maps back";
    EXPECT_EQ(std::memcmp(&back->c32, &v->c32, 4), 0);
    EXPECT_EQ(std::memcmp(&back->bounds, &v->bounds, sizeof v->bounds), 0);
    EXPECT_EQ(back->one, 9);
    EXPECT_EQ(back->two, 8);
    EXPECT_EQ(back->ch, 0x263A);

    auto* a = static_cast<ValueArrays*>(New(c.valueArrays));
    a->shorts = ArrayOf<int16_t>(core.int16Class, {1, -2, 3});
    // The 2 among the flags checks that array elements, like the single bool field, are copied as
    // bytes and not turned into 0 or 1.
    a->flags = ArrayOf<uint8_t>(core.booleanClass, {0, 1, 2});
    a->points = ArrayOf<Vec3>(c.vec3, {Vec3{1, 2, 3}, Vec3{4, 5, 6}});
    a->matrices = ArrayOf<Matrix>(c.matrix, {v->m});
    auto* ab = static_cast<ValueArrays*>(New(c.valueArrays));
    ASSERT_TRUE(Read(ab, Write(a)));
    ASSERT_EQ(quarn_array_length(ab->shorts), 3);
    EXPECT_EQ(ab->shorts->Data<int16_t>()[1], -2);
    ASSERT_EQ(quarn_array_length(ab->flags), 3);
    EXPECT_EQ(ab->flags->Data<uint8_t>()[2], 2) << "bool bytes as stored";
    ASSERT_EQ(quarn_array_length(ab->points), 2);
    EXPECT_EQ(ab->points->Data<Vec3>()[1].z, 6);
    ASSERT_EQ(quarn_array_length(ab->matrices), 1);
    EXPECT_EQ(std::memcmp(ab->matrices->GetData(), &v->m, sizeof v->m), 0);

    auto* n = static_cast<Natives*>(New(c.natives));
    // These wrapper classes keep their data in a native record behind ptr, so the source values
    // are set through ptr and not in script fields.
    n->offset = static_cast<NativeBacked*>(New(c.rectOffset));
    *static_cast<RectOffsetRecord*>(n->offset->ptr) = {1, 2, 3, 4};
    n->curve = static_cast<NativeBacked*>(New(c.animationCurve));
    static_cast<AnimationCurve*>(n->curve->ptr)->AddKey(Keyframe(1.f, 2.f));
    // The second element is null on purpose. The stream has no null for such an element, so it
    // reads back as a constructed wrapper, which the loop at the end of the test checks.
    n->curves = ArrayOf<QuarnObject*>(c.animationCurve, {n->curve, nullptr});
    auto* nb = static_cast<Natives*>(New(c.natives));
    // This wrapper is in place before the read, which has to fill the record behind it and leave
    // the field pointing at the same object.
    auto* keptOffset = static_cast<NativeBacked*>(New(c.rectOffset));
    nb->offset = keptOffset;
    ASSERT_TRUE(Read(nb, Write(n)));
    EXPECT_EQ(nb->offset, keptOffset) << "a wrapper keeps its identity";
    EXPECT_EQ(static_cast<RectOffsetRecord*>(nb->offset->ptr)->bottom, 4);
    ASSERT_NE(nb->curve, nullptr) << "a null wrapper field gets a new constructed one";
    EXPECT_EQ(static_cast<AnimationCurve*>(nb->curve->ptr)->GetKeyCount(), 1);
    ASSERT_NE(nb->gradient, nullptr);
    ASSERT_EQ(quarn_array_length(nb->curves), 2);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(nb->curves->Data<QuarnObject*>()[i], nullptr);
    EXPECT_EQ(static_cast<AnimationCurve*>(static_cast<NativeBacked*>(nb->curves->Data<QuarnObject*>()[0])->ptr)
                  ->GetKeyCount(),
              1);
}

TEST_F(ScriptFieldReadTest, ArraysAreReusedOnlyWhenTheCountMatches)
{
    // The fields are stored in the order ints, bytes, strings, list. The streams made by hand in
    // this file for Arrays follow that order too.
    auto* src = static_cast<Arrays*>(New(c.arrays));
    src->ints = ArrayOf<int32_t>(core.int32Class, {1, 2, 3, 4, 5});
    src->bytes = ArrayOf<uint8_t>(core.byteClass, {7, 8, 9}); // one byte of padding follows
    src->strings = ArrayOf<QuarnString*>(core.stringClass, {Str("a"), Str("b")});
    src->list = quarn_list_new(quarn_list_class(core.int32Class), 2);
    QuarnListAdd(src->list, 4);
    QuarnListAdd(src->list, 5);
    const std::vector<uint8_t> bytes = Write(src);

    // Null fields: new arrays and a new list.
    auto* a = static_cast<Arrays*>(New(c.arrays));
    ASSERT_TRUE(Read(a, bytes));
    ASSERT_EQ(quarn_array_length(a->ints), 5);
    EXPECT_EQ(a->ints->Data<int32_t>()[4], 5);
    ASSERT_EQ(quarn_array_length(a->bytes), 3);
    EXPECT_EQ(a->bytes->Data<uint8_t>()[2], 9);
    ASSERT_EQ(quarn_array_length(a->strings), 2);
    EXPECT_EQ(Utf8(a->strings->Data<QuarnString*>()[1]), "b");
    ASSERT_NE(a->list, nullptr);
    EXPECT_EQ(a->list->size, 2);
    EXPECT_EQ(a->list->items->Data<int32_t>()[1], 5);

    // Same lengths: the same arrays with new contents; strings are new objects still.
    QuarnArray* ints = a->ints;
    QuarnString* oldString = a->strings->Data<QuarnString*>()[0];
    QuarnList* list = a->list;
    // The 99 makes reuse visible: the array must stay the same object while its first element goes
    // back to the stored 1.
    ints->Data<int32_t>()[0] = 99;
    ASSERT_TRUE(Read(a, bytes));
    EXPECT_EQ(a->ints, ints);
    EXPECT_EQ(ints->Data<int32_t>()[0], 1);
    EXPECT_NE(a->strings->Data<QuarnString*>()[0], oldString);
    EXPECT_EQ(a->list, list);

    // A list of count 2 and capacity 8 keeps its backing array and the elements past it.
    QuarnList* roomy = quarn_list_new(quarn_list_class(core.int32Class), 8);
    // Three adds and then a size of 2 leave slot 2 inside the backing array but past the list's
    // end. The 77 put there survives only if the read writes slots 0 and 1 and nothing more.
    for (int32_t v : {0, 0, 0})
        QuarnListAdd(roomy, v);
    roomy->size = 2;
    roomy->items->Data<int32_t>()[2] = 77;
    QuarnArray* backing = roomy->items;
    a->list = roomy;
    ASSERT_TRUE(Read(a, bytes));
    EXPECT_EQ(a->list, roomy);
    EXPECT_EQ(roomy->items, backing);
    EXPECT_EQ(backing->Data<int32_t>()[2], 77);

    // Other lengths: new arrays of exactly the stored count.
    src->ints = ArrayOf<int32_t>(core.int32Class, {6, 7, 8});
    // The source list now holds 4, 5, 6. The target has count 2 and capacity 8, so three elements
    // would fit, yet the backing array is replaced by one of length 3: the count decides, not the
    // capacity. The list object itself stays.
    QuarnListAdd(src->list, 6);
    ASSERT_TRUE(Read(a, Write(src)));
    EXPECT_NE(a->ints, ints);
    EXPECT_EQ(quarn_array_length(a->ints), 3);
    EXPECT_EQ(a->list, roomy);
    EXPECT_EQ(roomy->size, 3);
    EXPECT_EQ(quarn_array_length(roomy->items), 3);

    // Count 0 into a null field: an empty array, not null.
    auto* empty = static_cast<Arrays*>(New(c.arrays));
    // The four zeros are the counts of ints, bytes, strings and the list.
    ASSERT_TRUE(Read(empty, Bytes().I32(0).I32(0).I32(0).I32(0).b));
    ASSERT_NE(empty->ints, nullptr);
    EXPECT_EQ(quarn_array_length(empty->ints), 0);
    ASSERT_NE(empty->list, nullptr);
    EXPECT_EQ(empty->list->size, 0);
}

TEST_F(ScriptFieldReadTest, NestedClassesAreConstructedWhenNullAndCallbacksRunAfterTheirFields)
{
    auto* src = static_cast<Nested*>(New(c.nested));
    // Null elements are stored with the values of a constructed Defaults, which is why the read
    // below brings n = 7 for both of them.
    src->many = ArrayOf<QuarnObject*>(c.defaults, {nullptr, nullptr});
    const std::vector<uint8_t> bytes = Write(src);

    auto* n = static_cast<Nested*>(New(c.nested));
    auto* kept = static_cast<Defaults*>(New(c.defaults));
    n->many = ArrayOf<QuarnObject*>(c.defaults, {kept, nullptr});
    // A value other than the stored 7 shows that the kept object was really written to.
    kept->n = 1;
    // Making the objects and writing the source may have logged calls as well. Clearing here
    // leaves only those of the read, where the kept element needs no constructor.
    Calls().clear();
    ASSERT_TRUE(Read(n, bytes));
    ASSERT_NE(n->single, nullptr);
    EXPECT_EQ(n->single->n, 7);
    EXPECT_EQ(Utf8(n->single->label), "dflt");
    EXPECT_EQ(n->many->Data<QuarnObject*>()[0], kept) << "element 0 keeps its object";
    EXPECT_EQ(kept->n, 7);
    ASSERT_NE(n->many->Data<QuarnObject*>()[1], nullptr);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Defaults.ctor"), 2) << "single and element 1";

    // OnAfterDeserialize once, after every field; OnBeforeSerialize never.
    auto* e = static_cast<Example*>(New(c.example));
    // Writing runs OnBeforeSerialize, which adds 100 to a, so 4 is stored as 104 and that is what
    // the copy receives.
    e->a = 4;
    const std::vector<uint8_t> example = Write(e);
    auto* eb = static_cast<Example*>(New(c.example));
    Calls().clear();
    ASSERT_TRUE(Read(eb, example));
    EXPECT_EQ(eb->a, 104);
    ASSERT_NE(eb->b, nullptr);
    // The whole log is compared, so a second callback or one of the wrong kind fails the test too.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Example.OnAfterDeserialize"});

    // Structs fill in place, in the field and in the array.
    auto* p = static_cast<Points*>(New(c.points));
    p->at = {1, 2};
    p->path = ArrayOf<Point>(QuarnClassOf<Point>, {Point{3, 4}, Point{5, 6}});
    auto* pb = static_cast<Points*>(New(c.points));
    ASSERT_TRUE(Read(pb, Write(p)));
    EXPECT_EQ(pb->at.y, 2);
    ASSERT_EQ(quarn_array_length(pb->path), 2);
    EXPECT_EQ(pb->path->Data<Point>()[1].x, 5);
}

// A count is checked against the bytes that are left before anything is made for it. Once the read
// has failed, the remaining fields come out empty instead of null, and the failure is reported
// once.
TEST_F(ScriptFieldReadTest, CutOffStreamsLeaveZerosAndHostileCountsAllocateNothing)
{
    auto* src = static_cast<Arrays*>(New(c.arrays));
    src->ints = ArrayOf<int32_t>(core.int32Class, {1, 2});
    src->strings = ArrayOf<QuarnString*>(core.stringClass, {Str("abc")});
    const std::vector<uint8_t> whole = Write(src);
    {
        ScriptingLogCapture log;
        auto* a = static_cast<Arrays*>(New(c.arrays));
        // Six bytes hold the count 2 and half of the first element. Two ints need 8 bytes and only
        // 2 are left, so the array gets no elements at all.
        EXPECT_FALSE(Read(a, std::vector<uint8_t>(whole.begin(), whole.begin() + 6)));
        EXPECT_EQ(CountContaining(log, "is corrupted"), 1u);
        EXPECT_EQ(quarn_array_length(a->ints), 0) << "a count past the data reads as no elements";
        EXPECT_EQ(quarn_array_length(a->strings), 0);
        ASSERT_NE(a->list, nullptr);
        EXPECT_EQ(a->list->size, 0);
    }

    // Counts that name more than the data or more than 2^31 - 1 elements.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Leading zeros are the counts of the fields before the one under test. A count of 0x10000000
    // ints would need 1 GiB, and 0xFFFFFFF0 is -16 when taken as a signed number.
    const Case hostile[] = {
        {"int count past the data", Bytes().I32(0x10000000).I32(1).b},
        {"count above 2^31 - 1", Bytes().I32(int32_t(0xFFFFFFF0u)).b},
        {"string count past the data", Bytes().I32(0).I32(0).I32(0x7FFFFFFF).b},
        {"string length past the data", Bytes().I32(0).I32(0).I32(1).I32(0x40000000).b},
        {"list count", Bytes().I32(0).I32(0).I32(0).I32(0x20000000).b},
    };
    for (const Case& k : hostile)
    {
        SCOPED_TRACE(k.what);
        ScriptingLogCapture log;
        auto* a = static_cast<Arrays*>(New(c.arrays));
        EXPECT_FALSE(Read(a, k.bytes));
        EXPECT_EQ(CountContaining(log, "is corrupted"), 1u);
        EXPECT_EQ(quarn_array_length(a->ints), 0);
        // One element is allowed because of the case with a string count of 1: that count is
        // plausible, and only the length after it is too large.
        EXPECT_LE(quarn_array_length(a->strings), 1);
        EXPECT_EQ(a->list->size, 0);
    }

    // A string field whose length is hostile reads as empty.
    ScriptingLogCapture log;
    auto* t = static_cast<Text*>(New(c.text));
    // 0x80000000 is one more than the largest signed 32-bit value, so it tests the range check as
    // well as the check against the data.
    EXPECT_FALSE(Read(t, Bytes().I32(int32_t(0x80000000u)).b));
    EXPECT_EQ(Utf8(t->s), "");
    EXPECT_EQ(CountContaining(log, "is corrupted"), 1u);
}

TEST_F(ScriptFieldReadTest, StylesAreMadeWhenNullAndToldAfterEachReadAndRemap)
{
    // Static, so that the lambda below can use it without a capture.
    static QuarnClass* s_StyleClass = c.guiStyle;
    ScriptingGUIStyleSupport support;
    support.styleClass = [] { return s_StyleClass; };
    support.writeStyle = [](const void*, StreamedBinaryWriter& writer) { writer.GetCachedWriter().Write(uint32_t(0)); };
    // The stand-in has no native record: its bytes are read and dropped.
    support.readStyle = [](void* native, StreamedBinaryReader& reader)
    {
        // The reader has to take exactly the four bytes that writeStyle puts out. Otherwise the
        // field after the style would start at the wrong place.
        uint32_t value = 0;
        reader.GetCachedReader().Read(value);
        Calls().push_back(native ? "style read into a record" : "style read and dropped");
    };
    SetScriptingGUIStyleSupport(support);
    auto* u = static_cast<Unsupported*>(New(c.unsupported));
    const bool read = Read(u, Bytes().I32(0xDD).I32(12).b);
    QuarnObject* afterRead = u->guiStyle;
    // With the field null again, a style found after the remap must have been made by the remap.
    u->guiStyle = nullptr;
    PPtrRemapper remapper(0, false);
    TransferScriptingObject(remapper, u, c.unsupported, nullptr);
    SetScriptingGUIStyleSupport(ScriptingGUIStyleSupport());

    EXPECT_TRUE(read);
    EXPECT_EQ(u->tail, 12) << "the style's bytes were consumed";
    EXPECT_NE(afterRead, nullptr);
    EXPECT_NE(u->guiStyle, nullptr) << "a remap without write-back still makes a null style";
    // The read logs two calls and the remap one: remapping tells the style but does not read it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"style read and dropped", "GUIStyle.InternalOnAfterDeserialize",
                                                 "GUIStyle.InternalOnAfterDeserialize"}));
}

// Scalars in runs: more than one command's worth, neighbours in both orders, padded small
// values, a struct and class elements between them.
struct RunPart
{
    int32_t a;
    uint8_t flag;
    float b;
};
struct RunItem : QuarnObject
{
    int16_t s;
    int32_t n;
    Vec3 v;
};
struct Runs : Wrapper
{
    int32_t i[16];
    uint8_t b0;
    int16_t s0;
    int64_t l0;
    Vec3 p;
    float f0;
    RunPart part;
    QuarnArray* items;
    uint8_t b1;
    double d0;
};

struct RunsClasses
{
    QuarnClass* runs;
    QuarnClass* item;
};
// The classes are declared once, on first use, and kept for the rest of the run. The order of the
// Field calls is the order in the stream, and it differs from the order in memory on purpose.
const RunsClasses& GetRunsClasses()
{
    static const RunsClasses s_Classes = [] {
        const Classes& c = GetClasses();
        const QuarnCorlib& core = quarn_corlib();
        const uint32_t serializable = kQuarnTypePublic | kQuarnTypeSerializable;
        // The flag is stored before a although it lies behind it, so this struct cannot be copied
        // as one block.
        QuarnDeclareValueType<RunPart>(c.scripts, "SerTests", "RunPart")
                               .Flags(serializable | kQuarnTypeSealed)
                               .Field("flag", &RunPart::flag)
                               .Field("a", &RunPart::a)
                               .Field("b", &RunPart::b);
        QuarnClass* item = QuarnDeclareClass<RunItem>(c.scripts, "SerTests", "RunItem")
                               .Flags(serializable)
                               .Field("n", &RunItem::n)
                               .Field("v", QUARN_OFFSETOF(RunItem, v), QuarnTypeRefOfClass(c.vec3))
                               .Field("s", &RunItem::s);
        static const char* const kNames[16] = {"i0", "i1", "i2",  "i3",  "i4",  "i5",  "i6",  "i7",
                                               "i8", "i9", "i10", "i11", "i12", "i13", "i14", "i15"};
        QuarnClassBuilder runs = QuarnDeclareClass<Runs>(c.scripts, "SerTests", "Runs").Parent(c.monoBehaviour);
        // i0 to i7 are stored as they lie, each 4 bytes after the last, which is the simplest run
        // to join.
        for (int k = 0; k < 8; ++k)
            runs.Field(kNames[k], QUARN_OFFSETOF(Runs, i) + 4 * k, QuarnTypeRefOfClass(core.int32Class));
        runs.Field("b0", &Runs::b0).Field("f0", &Runs::f0);
        for (int k = 15; k >= 8; --k) // stored in the other order than they lie
            runs.Field(kNames[k], QUARN_OFFSETOF(Runs, i) + 4 * k, QuarnTypeRefOfClass(core.int32Class));
        runs.Field("s0", &Runs::s0)
            .Field("part", &Runs::part)
            .Field("l0", &Runs::l0)
            .Field("p", QUARN_OFFSETOF(Runs, p), QuarnTypeRefOfClass(c.vec3))
            .Field("items", QUARN_OFFSETOF(Runs, items), QuarnTypeRefOfClass(quarn_array_class(item, 1)))
            .Field("b1", &Runs::b1)
            .Field("d0", &Runs::d0);
        return RunsClasses{runs.Get(), item};
    }();
    return s_Classes;
}
QuarnClass* RunsClass()
{
    return GetRunsClasses().runs;
}

/// Every value a read stores in a Runs object, its items' fields included.
std::vector<uint8_t> RunsValues(const Runs* r)
{
    // The copy goes from the first scalar up to the items pointer and from b1 to the end of the
    // object. The pointer is left out because it differs between equal objects. Padding is
    // included, so a read that strays into a gap shows up, and new objects must start zeroed.
    std::vector<uint8_t> out;
    auto add = [&out](const void* from, const void* to) {
        out.insert(out.end(), static_cast<const uint8_t*>(from), static_cast<const uint8_t*>(to));
    };
    add(r->i, &r->items);
    add(&r->b1, r + 1);
    for (int32_t k = 0; k < quarn_array_length(r->items); ++k)
    {
        const auto* item = r->items->Data<RunItem*>()[k];
        add(&item->s, item + 1);
    }
    return out;
}

struct RunsRead
{
    std::vector<uint8_t> values;
    bool ok;
    size_t corruptions;
};

/// Reads bytes placed at start in a file into a new Runs object.
RunsRead ReadRunsAt(const std::vector<uint8_t>& bytes, size_t start, SerializationCommandCacheSlot* cache)
{
    // The filler around the data is not zero, so a read outside the given range gives wrong values
    // instead of passing for zeros. The 64 bytes behind also mean that the end must come from the
    // size given to Attach, not from the end of the source.
    std::vector<uint8_t> file(start, 0xAB);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.resize(file.size() + 64, 0xCD);
    auto* r = static_cast<Runs*>(quarn_object_new(RunsClass()));
    ScriptingLogCapture log;
    MemoryCacheReader source(file.data(), file.size());
    StreamedBinaryReader reader(0);
    reader.GetCachedReader().Attach(&source, start, bytes.size());
    // A null cache selects the field-by-field list that the cached one is measured against.
    TransferScriptingObject(reader, r, RunsClass(), cache);
    reader.GetCachedReader().Detach();
    const bool ok = !reader.GetCachedReader().HasFailed();
    return {RunsValues(r), ok, CountContaining(log, "is corrupted")};
}

TEST_F(ScriptFieldReadTest, CachedListsReadScalarRunsAsTheFieldCommandsDo)
{
    auto* src = static_cast<Runs*>(quarn_object_new(RunsClass()));
    for (int k = 0; k < 16; ++k)
        src->i[k] = 1000 + k;
    // l0 becomes 0x123456789A00, with both 32-bit halves nonzero and different, so a half that is
    // lost or swapped is noticed.
    src->b0 = 0xB0, src->s0 = -1234, src->l0 = int64_t(0x123456789A) << 8, src->p = {1.5f, -2.5f, 3.5f};
    // Setting part by its fields leaves its padding alone. Assigning a whole RunPart could change
    // those bytes, and RunsValues compares them.
    src->f0 = 0.25f, src->part.a = 77, src->part.flag = 0xF1, src->part.b = 9.75f, src->b1 = 0xB1, src->d0 = -6.125;
    src->items = quarn_array_new(GetRunsClasses().item, 3);
    for (int k = 0; k < 3; ++k)
    {
        auto* item = static_cast<RunItem*>(quarn_object_new(GetRunsClasses().item));
        item->s = int16_t(-k - 1), item->n = 50 + k, item->v = {float(k), float(k) * 2, float(k) * 3};
        src->items->Data<RunItem*>()[k] = item;
    }
    const std::vector<uint8_t> bytes = Write(src);
    const std::vector<uint8_t> expected = RunsValues(src);

    // One slot holds the lists of both kinds, reader and writer. The reads below that pass it use
    // the joined commands.
    SerializationCommandCacheSlot cache{nullptr};
    bool depthReported = false;
    const SerializationCommandList* reads =
        GetSerializationCommandList(&cache, RunsClass(), kSerializationKindStreamedBinaryReader, depthReported);
    const SerializationCommandList* writes =
        GetSerializationCommandList(&cache, RunsClass(), kSerializationKindStreamedBinaryWriter, depthReported);
    ASSERT_TRUE(reads && writes);
    EXPECT_LT(reads->size(), writes->size()) << "the cached reader list reads its runs with fewer commands";

    // Every start inside and across a block (the test source's blocks are 256 bytes), on
    // and off a multiple of 4: the cached list reads what the field-by-field list reads,
    // and on a multiple of 4 that is what was written.
    for (size_t start = 0; start < 2 * MemoryCacheReader::kBlockSize; start += (start % 4 == 0 ? 1 : 7))
    {
        // The step gives the starts 0, 1, 8, 9, 16, 17 and so on: a multiple of 8 and the odd
        // position after it.
        SCOPED_TRACE(start);
        const RunsRead fused = ReadRunsAt(bytes, start, &cache);
        const RunsRead plain = ReadRunsAt(bytes, start, nullptr);
        EXPECT_EQ(fused.values, plain.values);
        EXPECT_EQ(fused.ok, plain.ok);
        // From an odd start the padding written for an aligned one no longer falls on the same
        // boundaries. The two lists must still agree there, but not with the source.
        if (start % 4 == 0)
        {
            EXPECT_TRUE(fused.ok);
            EXPECT_EQ(fused.values, expected);
        }
    }
    // Cut off anywhere, inside one block and across two: the fields before the cut, zeros
    // after it, the same failure and the same corruption reports.
    for (size_t start : {size_t(0), MemoryCacheReader::kBlockSize - 4})
        for (size_t cut = 0; cut < bytes.size(); ++cut)
        {
            // With the second start only four bytes, i0, lie in the first block and the run goes
            // on in the next. The cut stays below the full size, so at least one byte is missing
            // each time and both reads must fail.
            SCOPED_TRACE(testing::Message() << "start " << start << " cut " << cut);
            const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + cut);
            const RunsRead fused = ReadRunsAt(head, start, &cache);
            const RunsRead plain = ReadRunsAt(head, start, nullptr);
            EXPECT_EQ(fused.values, plain.values);
            EXPECT_FALSE(fused.ok);
            EXPECT_FALSE(plain.ok);
            EXPECT_GE(plain.corruptions, 1u);
            EXPECT_EQ(fused.corruptions, plain.corruptions);
        }
    // The exchange empties the slot before the lists are released, so they cannot be reached
    // through it afterwards.
    ReleaseSerializationCommandCache(cache.exchange(nullptr));
}

TEST_F(ScriptFieldReadTest, ArraysOfArraysAreNeitherReadNorWritten)
{
    auto* u = static_cast<Unsupported*>(New(c.unsupported));
    // The stream holds tail alone. Had either array field been read, it would have taken the 12 as
    // its count.
    ASSERT_TRUE(Read(u, Bytes().I32(12).b));
    EXPECT_EQ(u->tail, 12);
    EXPECT_EQ(u->jagged, nullptr);
    EXPECT_EQ(u->listOfArrays, nullptr);
}
} // namespace
