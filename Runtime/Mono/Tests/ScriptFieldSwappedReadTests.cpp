/*
 * Reads script fields from streams in the other byte order and checks that the values come back
 * unchanged. The round trips fill an object, store it with Write, turn the bytes round with
 * Swapped and give them to ReadSwapped with a fresh object; short streams are spelled out by hand.
 * Swapped knows nothing of field types, so its run list must follow the stored layout of the
 * class, padding included. ReadSwapped takes its class from the object and reports whether the
 * reader stayed within the data.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

using namespace sertest;

namespace
{
/// Turns a native stream into the other byte order: runs of {unit size, unit count}, each
/// unit reversed (unit size 1 keeps bytes as they are).
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes, std::initializer_list<std::pair<int, int>> runs)
{
    // The offset carries on from run to run, so one wrong count shifts every unit after it. With
    // {4, 1}, {1, 4} the first four bytes turn round, the next four stay, and the offset ends at
    // 8.
    size_t at = 0;
    for (auto [unit, count] : runs)
        for (int i = 0; i < count; ++i, at += size_t(unit))
            std::reverse(bytes.begin() + long(at), bytes.begin() + long(at) + unit);
    EXPECT_EQ(at, bytes.size()) << "the runs cover the stream";
    return bytes;
}

// Works like Read, but through the swapping reader and without a cache slot, so no command list is
// handed from one call to the next.
bool ReadSwapped(QuarnObject* obj, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    std::vector<uint8_t> file(bytes);
    file.resize(bytes.size() + 64, 0xCD);
    MemoryCacheReader source(file.data(), file.size());
    SwappingStreamedBinaryReader reader(flags);
    // The limit is the object's own size, so running into the 64 filler bytes counts as a failure
    // although that memory exists.
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    TransferScriptingObject(reader, obj, quarn_object_class(obj), nullptr);
    const bool ok = !reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().Detach();
    return ok;
}

struct Wide : Wrapper
{
    int64_t l;
    double d;
    uint64_t u;
};

class ScriptFieldSwappedReadTest : public ::testing::Test
{
protected:
    void SetUp() override { Calls().clear(); }
    const Classes& c = GetClasses();
    const QuarnCorlib& core = quarn_corlib();
};

TEST_F(ScriptFieldSwappedReadTest, NumbersSwapAndBytesKeepTheirOrder)
{
    auto* bi = static_cast<BoolInt*>(New(c.boolInt));
    // Byte 0 is the bool, the three 0xAA bytes are padding whose content must not matter, and the
    // int follows in big-endian order.
    ASSERT_TRUE(ReadSwapped(bi, {1, 0xAA, 0xAA, 0xAA, 0, 0, 0, 1}));
    EXPECT_EQ(reinterpret_cast<uint8_t&>(bi->b), 1);
    EXPECT_EQ(bi->i, 1) << "00 00 00 01 reads as 1";

    auto* v = static_cast<Values*>(New(c.values));
    v->v3 = {1.5f, -2, 3e9f};
    for (int i = 0; i < 16; ++i)
        v->m.m[i] = float(i) + 0.25f;
    v->c32 = {0x10, 0x20, 0x30, 0x40};
    v->bounds = {{1, 2, 3}, {4, 5, 6}};
    v->one = 9;
    v->two = 8;
    v->ch = 0x263A;
    const std::vector<uint8_t> native = Write(v);
    // In field order: v3, m, c32, bounds, one and two with three padding bytes each, ch, and its
    // two padding bytes. That is 12 + 64 + 4 + 24 + 4 + 4 + 2 + 2 = 116 bytes.
    const std::vector<uint8_t> other =
        Swapped(native, {{4, 3}, {4, 16}, {1, 4}, {4, 6}, {1, 4}, {1, 4}, {2, 1}, {1, 2}});
    auto* back = static_cast<Values*>(New(c.values));
    ASSERT_TRUE(ReadSwapped(back, other));
    EXPECT_EQ(std::memcmp(&back->v3, &v->v3, sizeof v->v3), 0);
    EXPECT_EQ(std::memcmp(&back->m, &v->m, sizeof v->m), 0);
    EXPECT_EQ(back->c32.r, 0x10);
    EXPECT_EQ(back->c32.a, 0x40) << "a 32-bit colour keeps its stream order";
    EXPECT_EQ(std::memcmp(&back->bounds, &v->bounds, sizeof v->bounds), 0);
    EXPECT_EQ(back->one, 9);
    EXPECT_EQ(back->two, 8);
    EXPECT_EQ(back->ch, 0x263A);

    auto* ch = static_cast<Values*>(New(c.values));
    std::vector<uint8_t> charOnly(native);
    // ch sits at offset 112 of 116. Its bytes are set in the foreign order already, so the runs
    // below leave the last 12 bytes alone, and 01 00 must give 0x0100 = 256.
    charOnly[charOnly.size() - 4] = 0x01; // ch stored as 01 00
    charOnly[charOnly.size() - 3] = 0x00;
    ASSERT_TRUE(ReadSwapped(ch, Swapped(charOnly, {{4, 3}, {4, 16}, {1, 4}, {4, 6}, {1, 8}, {1, 4}})));
    EXPECT_EQ(ch->ch, 256);
}

TEST_F(ScriptFieldSwappedReadTest, SixtyFourBitValuesReadBitIdentical)
{
    static QuarnClass* wide = QuarnDeclareClass<Wide>(c.scripts, "SerTests", "SwappedWide")
                                  .Parent(c.monoBehaviour)
                                  .Field("l", &Wide::l)
                                  .Field("d", &Wide::d)
                                  .Field("u", &Wide::u)
                                  .Get();
    auto* w = static_cast<Wide*>(New(wide));
    // Needs more than 32 bits, so swapping the two 4-byte halves separately would change the
    // value.
    w->l = -0x123456789A;
    w->d = 3.141592653589793;
    w->u = 0xFEDCBA9876543210ull;
    auto* back = static_cast<Wide*>(New(wide));
    ASSERT_TRUE(ReadSwapped(back, Swapped(Write(w), {{8, 3}})));
    EXPECT_EQ(back->l, w->l);
    EXPECT_EQ(std::memcmp(&back->d, &w->d, 8), 0);
    EXPECT_EQ(back->u, w->u);
}

TEST_F(ScriptFieldSwappedReadTest, ArraysStringsAndPadding)
{
    auto* a = static_cast<Arrays*>(New(c.arrays));
    a->ints = ArrayOf<int32_t>(core.int32Class, {1, -2, 0x01020304});
    a->bytes = ArrayOf<uint8_t>(core.byteClass, {1, 2, 3, 4, 5});
    a->strings = quarn_array_new(core.stringClass, 2);
    SetScriptingArrayElement(a->strings, 0, reinterpret_cast<ScriptingObjectPtr>(Str("abc")));
    SetScriptingArrayElement(a->strings, 1, reinterpret_cast<ScriptingObjectPtr>(Str("")));
    // ints: count and 3; bytes: count, 5 bytes, 3 padding; strings: count, "abc" and its pad, ""; list: null as 0.
    const std::vector<uint8_t> other =
        Swapped(Write(a), {{4, 4}, {4, 1}, {1, 8}, {4, 1}, {4, 1}, {1, 4}, {4, 1}, {4, 1}});
    auto* back = static_cast<Arrays*>(New(c.arrays));
    ASSERT_TRUE(ReadSwapped(back, other));
    ASSERT_EQ(quarn_array_length(back->ints), 3);
    EXPECT_EQ(back->ints->Data<int32_t>()[2], 0x01020304);
    ASSERT_EQ(quarn_array_length(back->bytes), 5);
    EXPECT_EQ(back->bytes->Data<uint8_t>()[4], 5);
    ASSERT_EQ(quarn_array_length(back->strings), 2);
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<QuarnString*>(GetScriptingArrayObjectElement(back->strings, 0))),
              "abc");
    // The list was null when written and was stored as a count of 0; it comes back as a list
    // object of size 0, not as null.
    EXPECT_EQ(back->list->size, 0);
}

TEST_F(ScriptFieldSwappedReadTest, HostileCountsAllocateNothingAndEachObjectCompilesItsList)
{
    ScriptingLogCapture log;
    auto* a = static_cast<Arrays*>(New(c.arrays));
    EXPECT_FALSE(ReadSwapped(a, Bytes().I32(0x7FFFFFFF).b)) << "a count of 2^31 - 1 ints does not fit";
    EXPECT_EQ(quarn_array_length(a->ints), 0);
    EXPECT_EQ(CountContaining(log, "is corrupted!"), 1u);

    // The constants below are written in native order: 0x09000000 is stored as 00 00 00 09 on a
    // little-endian machine, which the swapping reader takes as 9.
    auto* n = static_cast<Nested*>(New(c.nested));
    // single: n and label; many: one Defaults; none: empty.
    ASSERT_TRUE(ReadSwapped(n, Bytes().I32(0x09000000).I32(0).I32(0x01000000).I32(0x05000000).I32(0).I32(0).b));
    EXPECT_EQ(n->single->n, 9);
    ASSERT_EQ(quarn_array_length(n->many), 1);
    EXPECT_EQ(static_cast<Defaults*>(GetScriptingArrayObjectElement(n->many, 0))->n, 5);

    // Never cached: the depth-limit message comes with every object's own compile.
    ScriptingLogCapture cycles;
    ReadSwapped(New(c.cycleRoot), {});
    const size_t once = CountContaining(cycles, "Serialization depth limit exceeded");
    ReadSwapped(New(c.cycleRoot), {});
    // Without this check a message that never appears would pass the next comparison as 0 == 2 *
    // 0.
    EXPECT_GT(once, 0u);
    EXPECT_EQ(CountContaining(cycles, "Serialization depth limit exceeded"), 2 * once);
}
} // namespace
