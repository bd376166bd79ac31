/*
 * Tests how script fields are turned into bytes, and how the command lists that drive the writing
 * are compiled and cached. Most tests fill an object of a test class, write it and compare the hex
 * dump with the expected bytes, while others compile a class and inspect the commands directly.
 * The writer also acts on the object: it fills null nested classes and runs callbacks, which the
 * tests follow through the shared Calls log that SetUp empties. A transfer can use a cache slot,
 * whose list is built once and must be released by its owner, or no slot, in which case the class
 * is compiled for that transfer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingFieldClassification.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/StreamedBinaryWriterCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

using namespace sertest;

namespace
{
/// A transfer kind with the references-only key: every value kind has a command, so the
/// lists show what the core's reference filter keeps.
struct ReferenceProbe
{
};
// Does nothing, because the probe's lists are compiled and inspected but not run. Its address
// matters: a non-null callback tells the builder that the value kind is supported.
void ProbeCommand(const void*, SerializationExecutionContext&) {}
} // namespace

// Stands outside the unnamed namespace because a template can only be specialised in a namespace
// that encloses the primary template.
template <> struct ScriptingTransferKind<ReferenceProbe>
{
    static constexpr SerializationKindKey kKey = kSerializationKindPPtrRemapper;
    // Null means there is no command for the kind. Since only kScriptingValueNone gives null, a
    // field that is absent from a probe list was dropped by the reference filter and not for want
    // of a callback.
    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind)
    {
        return kind == kScriptingValueNone ? nullptr : &ProbeCommand;
    }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind)
    {
        return FieldCallback(kind);
    }
    static void NestedClassField(const void*, SerializationExecutionContext&) {}
    static void ArrayField(const void*, SerializationExecutionContext&) {}
    static void ArrayOfClassElements(const void*, SerializationExecutionContext&) {}
    static void SerializationCallback(const void*, SerializationExecutionContext&) {}
};

namespace
{
// Compiles without a cache slot, so the caller owns the list. Keep it in a local variable while
// using its commands, since As returns references to data the list holds.
SerializationCommandList Compile(QuarnClass* klass)
{
    SerializationBuildContext context;
    context.klass = klass;
    context.classes = &GetScriptingSerializationClasses();
    context.kindKey = kSerializationKindStreamedBinaryWriter;
    SerializationCommandList list;
    BuildStreamedBinaryWriterCommands(context, list);
    return list;
}

class ScriptFieldWriteTest : public ::testing::Test
{
protected:
    void SetUp() override { Calls().clear(); }
    const Classes& c = GetClasses();
    const QuarnCorlib& core = quarn_corlib();
};

TEST_F(ScriptFieldWriteTest, ScalarsAndStringsInStoredForm)
{
    auto* bi = static_cast<BoolInt*>(New(c.boolInt));
    bi->b = true;
    bi->i = 5;
    EXPECT_EQ(Hex(Write(bi)), "01 00 00 00 05 00 00 00");
    // The bool's byte is written as held.
    reinterpret_cast<uint8_t&>(bi->b) = 2;
    EXPECT_EQ(Hex(Write(bi)), "02 00 00 00 05 00 00 00");

    struct Case
    {
        QuarnString* value;
        const char* hex;
    };
    // The length counts UTF-8 bytes, not characters, and leaves out the padding: "abc" is length
    // 3, three bytes and one zero, while the single accented character has length 2. Null and
    // empty strings give the same bytes, so a reader cannot tell them apart.
    const Case strings[] = {
        {Str("abc"), "03 00 00 00 61 62 63 00"},
        {nullptr, "00 00 00 00"},
        {Str(""), "00 00 00 00"},
        {quarn_string_new_len("a\0b", 3), "01 00 00 00 61 00 00 00"}, // cut at the zero
        {Str("\xC3\xA9"), "02 00 00 00 C3 A9 00 00"},
    };
    auto* text = static_cast<Text*>(New(c.text));
    for (const Case& k : strings)
    {
        text->s = k.value;
        EXPECT_EQ(Hex(Write(text)), k.hex);
    }
}

TEST_F(ScriptFieldWriteTest, ArraysAndListsWriteCountThenElements)
{
    auto* a = static_cast<Arrays*>(New(c.arrays));
    a->ints = ArrayOf<int32_t>(core.int32Class, {1, 2});
    a->bytes = ArrayOf<uint8_t>(core.byteClass, {7});
    a->strings = ArrayOf<QuarnString*>(core.stringClass, {Str("a"), nullptr});
    // Created with 8 but given three elements. The count written is 3, the number of elements
    // added.
    a->list = quarn_list_new(quarn_list_class(core.int32Class), 8);
    for (int32_t v : {4, 5, 6})
        QuarnListAdd(a->list, v);
    EXPECT_EQ(Hex(Write(a)), "02 00 00 00 01 00 00 00 02 00 00 00 "
                             "01 00 00 00 07 00 00 00 "
                             "02 00 00 00 01 00 00 00 61 00 00 00 00 00 00 00 "
                             "03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00");

    // Null and empty arrays, a null list and a list without backing array write a count of 0.
    a->ints = nullptr;
    a->bytes = quarn_array_new(core.byteClass, 0);
    a->strings = nullptr;
    a->list->items = nullptr;
    EXPECT_EQ(Hex(Write(a)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(a->ints, nullptr) << "a null array stays null";
    a->list = nullptr;
    // Four fields with a count of 4 bytes each, the null list included.
    EXPECT_EQ(Write(a).size(), 16u);
    EXPECT_EQ(a->list, nullptr);
}

TEST_F(ScriptFieldWriteTest, ArraysOfSmallValuesAlignOnceAndValueTypesKeepTheirForm)
{
    auto* a = static_cast<ValueArrays*>(New(c.valueArrays));
    // Three shorts take 6 bytes and are padded to 8 once, after the last element. Padding each
    // element, as is done for a single small field, would take 12.
    a->shorts = ArrayOf<int16_t>(core.int16Class, {1, -2, 3});
    a->flags = ArrayOf<bool>(core.booleanClass, {true, false});
    a->points = ArrayOf<Vec3>(c.vec3, {Vec3{1, 2, 3}});
    Matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i);
    a->matrices = ArrayOf<Matrix>(c.matrix, {m});
    Bytes expected;
    expected.I32(3).U16(1).U16(uint16_t(-2)).U16(3).Align();
    expected.I32(2).U8(1).U8(0).Align();
    expected.I32(1).F(1).F(2).F(3);
    expected.I32(1);
    // The matrix is held column by column but written row by row. As m[i] is i, the first row
    // comes out as 0, 4, 8, 12 and the second as 1, 5, 9, 13.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            expected.F(float(r + 4 * col));
    EXPECT_EQ(Hex(Write(a)), Hex(expected.b));
}

TEST_F(ScriptFieldWriteTest, CallbackFieldsNestedClassAndArrayCompileToSevenCommands)
{
    SerializationCommandList list = Compile(c.example);
    ASSERT_EQ(list.size(), 7u);
    const auto& before = list.commands[0].As<SerializationCallbackCommandData>();
    EXPECT_EQ(before.beforeSerialize, 1);
    EXPECT_EQ(before.afterDeserialize, 0);
    // The list is flat: the fields x and y of the nested class come straight after b, and b's
    // commandCount of 2 tells how many of the following commands belong to it. Changing the order
    // or the count would move the boundary between nested and outer fields.
    const char* names[] = {"a", "b", "x", "y", "c"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(list.commands[i + 1].As<SerializationFieldCommandData>().fieldName, names[i]);
    EXPECT_EQ(list.commands[2].As<SerializationFieldCommandData>().commandCount, 2u);
    // An array of plain values is one command. Its kind is that of the element, and the element
    // callback does the work for each one.
    const auto& array = list.commands[5].As<SerializationFieldCommandData>();
    EXPECT_EQ(array.kind, uint32_t(kQuarnTypeI4));
    EXPECT_NE(array.elementCallback, nullptr);
    const auto& after = list.commands[6].As<SerializationCallbackCommandData>();
    EXPECT_EQ(after.afterDeserialize, 1);
    EXPECT_EQ(after.beforeSerialize, 0);

    // A run: OnBeforeSerialize once, before the first field; the null nested class gets an instance.
    auto* ex = static_cast<Example*>(New(c.example));
    ex->a = 1;
    ex->c = ArrayOf<int32_t>(core.int32Class, {3});
    const std::vector<uint8_t> bytes = Write(ex);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Example.OnBeforeSerialize a=1"});
    ASSERT_NE(ex->b, nullptr);
    // The callback saw a=1, yet 101 is written, so a change made in OnBeforeSerialize reaches the
    // output. This is why the callback command must precede the first field. Then come x and y of
    // the new nested instance, and the array with its count of 1.
    EXPECT_EQ(Hex(bytes), Hex(Bytes().I32(101).F(0).Str("").I32(1).I32(3).b));
}

TEST_F(ScriptFieldWriteTest, UnsupportedEnumsAreLoggedAndLeaveNoBytes)
{
    auto* e = static_cast<Enums*>(New(c.enums));
    e->bad = LongEnum::A;
    e->small = ByteEnum::B;
    e->wide = IntEnum::B;
    // Two elements, so the array has content to write. Nothing of it appears in the bytes, not
    // even the count of 0 that a null array of a supported type would leave.
    e->shorts = quarn_array_new(QuarnClassOf<ShortEnum>, 2);
    e->after = 42;
    ScriptingLogCapture log;
    // The byte enum takes 07 and three bytes of padding, the int enum 09, and the last field is
    // 42, or 2A. The unsupported fields are dropped when the commands are compiled, so they leave
    // no gap between the others.
    EXPECT_EQ(Hex(Write(e)), "07 00 00 00 09 00 00 00 2A 00 00 00");
    EXPECT_EQ(CountContaining(
                  log, "Unsupported enum type 'SerTests.LongEnum' used for field 'bad' in class 'Enums'"),
              1u);
    EXPECT_EQ(
        CountContaining(
            log, "Unsupported enum type 'SerTests.ShortEnum[]' used for field 'shorts' in class 'Enums'"),
        1u);
}

TEST_F(ScriptFieldWriteTest, DepthLimitDropsDeepFieldsWithOneMessagePerBuild)
{
    const char* kMessage = "Serialization depth limit exceeded at 'SerTests::CycleB'. There may be an object "
                           "composition cycle in one or more of your serialized classes.";
    auto* root = static_cast<CycleRoot*>(New(c.cycleRoot));
    // Starts empty and is filled by the first write. The slot does not free the list itself, so
    // the test takes it out and releases it at the end.
    SerializationCommandCacheSlot cache{nullptr};
    {
        ScriptingLogCapture log;
        const std::vector<uint8_t> first = Write(root, &cache);
        EXPECT_EQ(CountContaining(log, kMessage), 1u);
        // A at depths 1, 3, 5, 7 (v, then the nested B, then list's count) and B at 2, 4, 6, 8
        // (p, then back); the B at depth 8 keeps its Vector3 but not its class field.
        EXPECT_EQ(first.size(), 4 * (4 + 4) + 4 * 12u);
        ASSERT_NE(root->start, nullptr) << "null nested classes are filled by the writer";

        const SerializationCommandCache* published = cache.load();
        ASSERT_NE(published, nullptr);
        // Runs from the published list, so nothing is compiled and the depth message is not logged
        // again. The bytes match as well, although the first write has filled in the nested
        // objects.
        EXPECT_EQ(Write(root, &cache), first);
        EXPECT_EQ(cache.load(), published) << "the cache is built once";
        EXPECT_EQ(CountContaining(log, kMessage), 1u);
    }
    {
        // Without a cache every transfer compiles, and reports, again.
        ScriptingLogCapture log;
        Write(root);
        Write(root);
        EXPECT_EQ(CountContaining(log, kMessage), 2u);
    }
    // Emptying the slot before the release keeps it from pointing at freed commands. The pointer
    // in published is dead from here on.
    ReleaseSerializationCommandCache(cache.exchange(nullptr));
}

TEST_F(ScriptFieldWriteTest, ConcurrentBuildsPublishOneCache)
{
    GetScriptingSerializationClasses(); // built before the race; the race is about the cache
    SerializationCommandCacheSlot cache{nullptr};
    // One entry per thread. Each thread writes only its own, so no lock is needed, and the entries
    // are read only after the joins.
    const SerializationCommandList* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& result : seen)
        threads.emplace_back(
            [&cache, &result, klass = c.boolInt]
            {
                bool depthReported = false;
                result = GetSerializationCommandList(&cache, klass, kSerializationKindStreamedBinaryWriter,
                                                     depthReported);
            });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    // Threads may compile at the same time, but only one list can end up in the slot. A thread
    // that loses the race must return the winner's list and not its own.
    for (const SerializationCommandList* list : seen)
        EXPECT_EQ(list, seen[0]) << "every thread uses the published cache";
    EXPECT_EQ(seen[0]->size(), 2u);
    bool depthReported = false;
    // Null comes back even though the slot already holds a cache. It tells the caller to compile a
    // list for this one transfer, as it must when there is no slot at all.
    EXPECT_EQ(GetSerializationCommandList(&cache, c.boolInt, kSerializationKindSwappingStreamedBinaryReader,
                                          depthReported),
              nullptr)
        << "byte-swapped reading is never cached";
    EXPECT_EQ(GetSerializationCommandList(nullptr, c.boolInt, kSerializationKindStreamedBinaryWriter,
                                          depthReported),
              nullptr);
    ReleaseSerializationCommandCache(cache.exchange(nullptr));
}

TEST_F(ScriptFieldWriteTest, OnlyQualifyingFieldsAreWritten)
{
    auto* v = static_cast<Visibility*>(New(c.visibility));
    // Every field gets a different number, so the bytes show exactly which ones were written: 2
    // and 6, for shown and publicInt.
    v->hidden = 1;
    v->shown = 2;
    v->readOnly = 3;
    v->skipped = 4;
    v->dotted = 5;
    v->publicInt = 6;
    EXPECT_EQ(Hex(Write(v)), "02 00 00 00 06 00 00 00");

    auto* p = static_cast<PrivateVariables*>(New(c.privateVariables));
    p->first = 8;
    p->second = 9;
    EXPECT_EQ(Hex(Write(p)), "08 00 00 00 09 00 00 00");

    // A serializable class's field of its own type is left out.
    auto* s = static_cast<SelfRoot*>(New(c.selfRoot));
    // Only a single zero int is left. Were the self-typed field followed, the writer would have to
    // create instance after instance until the depth limit stopped it.
    EXPECT_EQ(Hex(Write(s)), "00 00 00 00");

    // Jagged arrays, lists of arrays and a style class without a GUI module are not written.
    auto* u = static_cast<Unsupported*>(New(c.unsupported));
    u->tail = 3;
    EXPECT_EQ(Hex(Write(u)), "03 00 00 00");

    EXPECT_EQ(Compile(c.empty).size(), 0u);
    EXPECT_TRUE(Write(New(c.empty)).empty());

    // Base-class fields come first.
    auto* d = static_cast<DerivedScript*>(New(c.derivedScript));
    d->baseValue = 1;
    d->derivedValue = 2;
    EXPECT_EQ(Hex(Write(d)), "01 00 00 00 02 00 00 00");
}

TEST_F(ScriptFieldWriteTest, MetaFlagsOfBoolCharAndOtherFields)
{
    SerializationCommandList bi = Compile(c.boolInt);
    ASSERT_EQ(bi.size(), 2u);
    // The int has 0x800 alone. The bool adds 0x100, giving 0x900, and the char, seventh field of
    // Values, adds 0x2000000, giving 0x2000800.
    EXPECT_EQ(bi.commands[0].As<SerializationFieldCommandData>().metaFlags, 0x900u);
    EXPECT_EQ(bi.commands[1].As<SerializationFieldCommandData>().metaFlags, 0x800u);
    SerializationCommandList values = Compile(c.values);
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values.commands[6].As<SerializationFieldCommandData>().metaFlags, 0x2000800u);
}

TEST_F(ScriptFieldWriteTest, EngineValueTypes)
{
    auto* v = static_cast<Values*>(New(c.values));
    v->v3 = {1, 2, 3};
    for (int i = 0; i < 16; ++i)
        v->m.m[i] = float(i); // column by column: row r, column c at r + 4c
    v->c32 = {1, 2, 3, 4};
    v->bounds = {{1, 2, 3}, {4, 5, 6}};
    v->one = 5;
    v->two = 6;
    v->ch = 'A';
    Bytes expected;
    expected.F(1).F(2).F(3);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            expected.F(float(r + 4 * col));
    expected.U8(1).U8(2).U8(3).U8(4);
    for (float f : {1, 2, 3, 4, 5, 6})
        expected.F(f);
    // Each small field is padded by itself, so 5, 6 and 'A' take 4 bytes apiece. The four color
    // bytes before them already fill a multiple of 4 and need no padding.
    expected.U8(5).Align().U8(6).Align().U16('A').Align();
    EXPECT_EQ(Hex(Write(v)), Hex(expected.b));
}

TEST_F(ScriptFieldWriteTest, NativeBackedValues)
{
    auto* n = static_cast<Natives*>(New(c.natives));
    auto* offset = static_cast<NativeBacked*>(New(c.rectOffset));
    *static_cast<RectOffsetRecord*>(offset->ptr) = {1, 2, 3, 4};
    n->offset = offset;
    auto* keyed = static_cast<NativeBacked*>(New(c.animationCurve));
    static_cast<AnimationCurve*>(keyed->ptr)->AddKey(Keyframe(1.f, 2.f));
    // One null and one real element, to show that a null writes a default curve in its place and
    // still counts towards the 2.
    n->curves = ArrayOf<QuarnObject*>(c.animationCurve, {nullptr, keyed});

    // The expected bytes come from the native Transfer functions, so the test checks that script
    // fields produce the same form as the native objects. The comparison with fixed hex below pins
    // down the default curve itself.
    const std::vector<uint8_t> curveDefault =
        Capture([](StreamedBinaryWriter& w) { AnimationCurve().Transfer(w); });
    const std::vector<uint8_t> gradientDefault =
        Capture([](StreamedBinaryWriter& w) { Gradient().Transfer(w); });
    const std::vector<uint8_t> curveKeyed =
        Capture([&](StreamedBinaryWriter& w) { static_cast<AnimationCurve*>(keyed->ptr)->Transfer(w); });
    EXPECT_EQ(Hex(curveDefault), "00 00 00 00 02 00 00 00 02 00 00 00 04 00 00 00");

    // Null curve and gradient fields write new objects' values and stay null.
    Bytes expected;
    expected.Append(curveDefault).Append(gradientDefault).I32(1).I32(2).I32(3).I32(4);
    expected.I32(2).Append(curveDefault).Append(curveKeyed);
    EXPECT_EQ(Hex(Write(n)), Hex(expected.b));
    EXPECT_EQ(n->curve, nullptr);
    EXPECT_EQ(n->gradient, nullptr);
    EXPECT_EQ(quarn_array_length(n->curves), 2);
    // Differs from arrays of script classes, where the writer stores a new instance in place of a
    // null element.
    EXPECT_EQ(n->curves->Data<QuarnObject*>()[0], nullptr) << "null elements are not replaced";
}

TEST_F(ScriptFieldWriteTest, EngineObjectReferencesWriteInstanceIDs)
{
    auto* r = static_cast<Refs*>(New(c.refs));
    // A null reference is written as instance ID 0, and a null array of references as a count of
    // 0.
    EXPECT_EQ(Hex(Write(r)), Hex(Bytes().Ref(0).I32(0).b));
    auto* target = static_cast<Wrapper*>(quarn_object_new(c.monoBehaviour));
    target->instanceID = 42;
    auto* other = static_cast<Wrapper*>(quarn_object_new(c.engineObject));
    other->instanceID = -7;
    r->target = target;
    r->targets = ArrayOf<QuarnObject*>(c.engineObject, {nullptr, other});
    // IDs can be negative, so -7 must keep its sign. The null element keeps its place in the array
    // as ID 0, which keeps the positions of those behind it.
    EXPECT_EQ(Hex(Write(r)), Hex(Bytes().Ref(42).I32(2).Ref(0).Ref(-7).b));
}

TEST_F(ScriptFieldWriteTest, NullClassValuesAreConstructedAndCallbacksRunPerInstance)
{
    auto* n = static_cast<Nested*>(New(c.nested));
    // quarn_object_new does not run the constructor, as the call log below shows with only two
    // ctor entries. That is why the label is still null and is written as an empty string, and n
    // has to be set by hand.
    auto* existing = static_cast<Defaults*>(quarn_object_new(c.defaults));
    existing->n = 3;
    n->many = ArrayOf<QuarnObject*>(c.defaults, {nullptr, existing});
    n->none = quarn_list_new(quarn_list_class(c.defaults), 4);

    const std::vector<uint8_t> bytes = Write(n);
    EXPECT_EQ(Hex(bytes), Hex(Bytes().I32(7).Str("dflt").I32(2).I32(7).Str("dflt").I32(3).Str("").I32(0).b));
    ASSERT_NE(n->single, nullptr);
    EXPECT_EQ(n->single->n, 7);
    QuarnObject* replaced = n->many->Data<QuarnObject*>()[0];
    ASSERT_NE(replaced, nullptr) << "a null element is replaced in the array";
    EXPECT_EQ(static_cast<Defaults*>(replaced)->n, 7);
    // The empty list's element class gets no callback.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Defaults.ctor", "Defaults.OnBeforeSerialize n=7", "Defaults.ctor",
                                        "Defaults.OnBeforeSerialize n=7", "Defaults.OnBeforeSerialize n=3"}));
}

TEST_F(ScriptFieldWriteTest, StructsAreWrittenInPlace)
{
    auto* p = static_cast<Points*>(New(c.points));
    p->at = {1, 2};
    p->path = ArrayOf<Point>(QuarnClassOf<Point>, {Point{3, 4}, Point{5, 6}});
    // The struct field has no header of its own: 1 and 2, then the count of 2, then 3, 4, 5, 6.
    // Structs cannot be null, so no instances are made, but each one still gets its callback.
    EXPECT_EQ(Hex(Write(p)), Hex(Bytes().I32(1).I32(2).I32(2).I32(3).I32(4).I32(5).I32(6).b));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Point.OnBeforeSerialize x=1", "Point.OnBeforeSerialize x=3",
                                                 "Point.OnBeforeSerialize x=5"}));
}

TEST_F(ScriptFieldWriteTest, ReferencesOnlyListsKeepReferenceFieldsAndCallbacks)
{
    auto compile = [](QuarnClass* klass)
    {
        SerializationBuildContext context;
        context.klass = klass;
        context.classes = &GetScriptingSerializationClasses();
        // Must match the kKey of ReferenceProbe. This key is what makes the builder leave out
        // fields that hold no references.
        context.kindKey = kSerializationKindPPtrRemapper;
        SerializationCommandList list;
        BuildScriptingCommands<ReferenceProbe>(context, list, false);
        return list;
    };
    // The example class keeps only its two callback commands.
    SerializationCommandList example = compile(c.example);
    ASSERT_EQ(example.size(), 2u);
    EXPECT_EQ(example.commands[0].As<SerializationCallbackCommandData>().beforeSerialize, 1);
    EXPECT_EQ(example.commands[1].As<SerializationCallbackCommandData>().afterDeserialize, 1);
    // A reference and an array of references stay.
    SerializationCommandList refs = compile(c.refs);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_STREQ(refs.commands[0].As<SerializationFieldCommandData>().fieldName, "target");
    EXPECT_STREQ(refs.commands[1].As<SerializationFieldCommandData>().fieldName, "targets");
    // Nested classes, arrays and lists of classes stay only for their element class's callbacks.
    SerializationCommandList nested = compile(c.nested);
    // The field single takes one command plus the two callbacks counted by its commandCount. Such
    // a group of three for each of single, many and none makes nine; the plain fields n and label
    // are gone.
    ASSERT_EQ(nested.size(), 9u);
    EXPECT_EQ(nested.commands[0].As<SerializationFieldCommandData>().commandCount, 2u);
    EXPECT_EQ(compile(c.natives).size(), 0u);
}

TEST_F(ScriptFieldWriteTest, GUIStyleFieldsNeedTheGUIModule)
{
    auto* u = static_cast<Unsupported*>(New(c.unsupported));
    u->tail = 3;
    static QuarnClass* s_StyleClass = c.guiStyle;
    ScriptingGUIStyleSupport support;
    support.styleClass = [] { return s_StyleClass; };
    // The written number tells whether a native record was passed: 0xAA for one, 0xDD for none.
    // The stored DD below therefore means the writer was called with a null pointer.
    support.writeStyle = [](const void* native, StreamedBinaryWriter& writer)
    { writer.GetCachedWriter().Write(uint32_t(native ? 0xAA : 0xDD)); };
    SetScriptingGUIStyleSupport(support);
    // A null style is written as a new style object's value; the stand-in has no native record.
    const std::string withModule = Hex(Write(u));
    QuarnObject* style = quarn_object_new(c.guiStyle);
    CallInternalOnAfterDeserialize(style);
    SetScriptingGUIStyleSupport(ScriptingGUIStyleSupport());
    EXPECT_EQ(withModule, "DD 00 00 00 03 00 00 00");
    EXPECT_EQ(Hex(Write(u)), "03 00 00 00");
    // The support is gone by now, so this second call must not reach the script method. The log
    // still holds only the entry from the first call.
    CallInternalOnAfterDeserialize(style);
    EXPECT_EQ(Calls(), std::vector<std::string>{"GUIStyle.InternalOnAfterDeserialize"})
        << "once, while registered";
}

TEST_F(ScriptFieldWriteTest, AThrowingConstructorIsLoggedAndTheWriteGoesOn)
{
    auto* h = static_cast<FragileHolder*>(New(c.fragileHolder));
    h->after = 9;
    ScriptingLogCapture log;
    // The 5 comes from the instance whose constructor threw, so it is written with whatever state
    // it had reached. The 9 after it shows that the exception does not end the write or shift the
    // next field.
    EXPECT_EQ(Hex(Write(h)), "05 00 00 00 09 00 00 00");
    EXPECT_EQ(CountContaining(log, "fragile"), 1u);
    ASSERT_NE(h->f, nullptr) << "the new instance is stored even though its constructor threw";
}

TEST_F(ScriptFieldWriteTest, SerializableScriptClasses)
{
    const QuarnClass* unloaded = quarn_class_from_name(c.scripts, "SerTests", "Inner");
    EXPECT_TRUE(IsSerializableScriptClass(const_cast<QuarnClass*>(unloaded)));
    EXPECT_FALSE(IsSerializableScriptClass(c.example)) << "no Serializable flag";
    EXPECT_FALSE(IsSerializableScriptClass(nullptr));

    // Registered here but not among the loaded assemblies. The class is public and serializable
    // like one that qualifies, so only its assembly can be the cause of the refusal.
    QuarnImage* other = quarn_assembly_image(quarn_register_assembly("Assembly-NotLoaded.dll"));
    QuarnClass* elsewhere =
        QuarnDeclareClassRaw(other, "SerTests", "Elsewhere", nullptr, kQuarnShapeReference, 16)
            .Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    EXPECT_FALSE(IsSerializableScriptClass(elsewhere)) << "not in a loaded assembly";
    // Lives in the scripts image and has the serializable flag, so being abstract is what rules it
    // out. The writer fills null fields with new instances, and an abstract class cannot have any.
    QuarnClass* abstractOne =
        QuarnDeclareClassRaw(c.scripts, "SerTests", "AbstractOne", nullptr, kQuarnShapeReference, 16)
            .Flags(kQuarnTypePublic | kQuarnTypeSerializable | kQuarnTypeAbstract);
    EXPECT_FALSE(IsSerializableScriptClass(abstractOne));
    // Serializable by its flags, but declared in the core library's image, which alone has to be
    // enough to refuse it.
    QuarnClass* coreOne = QuarnDeclareClassRaw(quarn_corlib_image(), "System", "SerTestsCoreSerializable",
                                               nullptr, kQuarnShapeReference, 16)
                              .Flags(kQuarnTypePublic | kQuarnTypeSerializable);
    EXPECT_FALSE(IsSerializableScriptClass(coreOne)) << "core-library classes are not nested classes";

    EXPECT_TRUE(IsScriptingClassArrayOrList(quarn_list_class(core.int32Class)));
    EXPECT_TRUE(IsScriptingClassArrayOrList(quarn_array_class(core.int32Class, 1)));
    EXPECT_FALSE(IsScriptingClassArrayOrList(core.int32Class));
}
} // namespace
