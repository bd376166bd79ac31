/*
 * Writes structs to byte streams in native and swapped order, reads them back, and checks values,
 * exact layouts and the handling of damaged input. Each struct has one Transfer template that
 * serves writers and readers alike, so the order of calls in it is the stream layout; the
 * reference remapper walks the same template. WriteStream runs a struct through a writer into
 * memory, and ReadStream runs such bytes through a reader and reports where it stopped and whether
 * it failed. Several tests preset fields to values the stream does not hold, so that a skipped
 * read shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace sertest;

/// Writes the other byte order, as a big-endian file holds it.
class SwappingTestWriter : public StreamedBinaryWriterBase<SwappingTestWriter, true>
{
public:
    using StreamedBinaryWriterBase::StreamedBinaryWriterBase;
};
// Kept in the global namespace beside the class, so that argument-dependent lookup on the writer
// finds this overload from templates in headers included earlier. An unqualified call made there
// would not see it otherwise.
void TransferPPtr(int& instanceID, SwappingTestWriter& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

namespace
{
struct Inner
{
    int32_t id = 0;
    float weight = 0;
    EngineString label;
    PPtr<Object> target;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(label, "label");
        // The label varies in length, so the position has to return to a four-byte boundary. From
        // an aligned start, id and weight take 8 bytes, the length 4 and the text "first" 5, which
        // makes 17; three padding bytes put the reference at 20.
        transfer.Align();
        transfer.Transfer(target, "target");
    }
    bool operator==(const Inner& o) const
    {
        return id == o.id && weight == o.weight && label == o.label && target == o.target;
    }
};

/// Every primitive, strings, arrays, nested structures, references and the math types.
struct Everything
{
    bool flag = false;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    char c = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    EngineString name;
    EngineString empty;
    dynamic_array<float> floats;
    dynamic_array<uint8_t> bytes;
    dynamic_array<int16_t> shorts;
    std::vector<Inner> inners;
    Inner nested;
    PPtr<Object> ref;
    dynamic_array<PPtr<Object>> refs;
    std::vector<EngineString> names;
    dynamic_array<bool> bools;
    uint32_t typelessSize = 0;
    dynamic_array<uint8_t> typeless;
    StreamingInfo streaming;
    Gradient gradient;
    AnimationCurve curve;
    ColorRGBAf color;
    // Comes last in the stream, so an earlier field that consumes too many or too few bytes would
    // spoil this value as well.
    int32_t last = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The narrow fields come in groups that fill four bytes, so no Align is needed before the
        // wider ones: flag to c take offsets 0 to 3, s16 and u16 take 4 to 7, s32 starts at 8 and
        // name at 44.
        transfer.Transfer(flag, "flag");
        transfer.Transfer(s8, "s8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(c, "c");
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(s32, "s32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(s64, "s64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(name, "name");
        // "hello" has its length at 44 and its text at 48 to 52, so padding runs to 55 and the
        // next count starts at 56. Reader and writer both run this line, which keeps their
        // positions in step.
        transfer.Align();
        transfer.Transfer(empty, "empty");
        transfer.Transfer(floats, "floats");
        transfer.Transfer(bytes, "bytes");
        transfer.Align();
        transfer.Transfer(shorts, "shorts");
        transfer.Align();
        transfer.Transfer(inners, "inners");
        // The flag reaches the reference inside the nested struct: the remapper test sees it on ID
        // -16, while the references around it get 0.
        transfer.Transfer(nested, "nested", kMetaFlagFollowReference);
        transfer.Transfer(ref, "ref");
        transfer.Transfer(refs, "refs");
        transfer.Transfer(names, "names");
        transfer.Transfer(bools, "bools");
        transfer.Align();
        // The size goes first, by itself. When reading, it replaces typelessSize, the buffer is
        // then resized to match, and data() is asked for again because the resize can move the
        // storage. Content read before the resize would have no room to go to.
        transfer.TransferTypelessData(typelessSize, typeless.data());
        if (transfer.IsReading())
            typeless.resize_initialized(typelessSize);
        transfer.TransferTypelessDataContent(typelessSize, typeless.data());
        transfer.TransferStreamingInfo(streaming);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(color, "color");
        transfer.Transfer(last, "last");
    }
};

// Uses multi-byte values that tell the byte orders apart, such as 0xBEEF, stored as EF BE in one
// order and BE EF in the other. The reference IDs run from -12 down to -20 in transfer order,
// followed by a null one, and the remapper test relies on that sequence.
Everything MakeEverything()
{
    Everything e;
    e.flag = true;
    e.s8 = -5;
    e.u8 = 250;
    e.c = 'x';
    e.s16 = -12345;
    e.u16 = 0xBEEF;
    e.s32 = -123456789;
    e.u32 = 0xDEADBEEF;
    e.s64 = -1234567890123456789LL;
    e.u64 = 0x0123456789ABCDEFull;
    e.f = 3.5f;
    e.d = -2.25e100;
    e.name = "hello";
    e.floats = {1.0f, -2.5f, 1e30f};
    e.bytes = {1, 2, 3, 4, 5};
    e.shorts = {int16_t(-1), 2, 0x1234};
    e.inners.push_back({7, 0.5f, "first", PPtr<Object>::FromInstanceID(-12)});
    e.inners.push_back({8, -0.5f, "a longer label than fifteen", PPtr<Object>::FromInstanceID(-14)});
    e.nested = {9, 9.5f, "nested", PPtr<Object>::FromInstanceID(-16)};
    e.ref = PPtr<Object>::FromInstanceID(-18);
    e.refs.push_back(PPtr<Object>::FromInstanceID(-20));
    e.refs.push_back(PPtr<Object>());
    e.names = {"one", "", "three"};
    e.bools = {true, false, true};
    e.typeless = {0xA, 0xB, 0xC, 0xD, 0xE};
    // Has to match the buffer above by hand: the writer gets this count and a bare pointer, so a
    // larger number would read past the five bytes.
    e.typelessSize = 5;
    e.streaming.offset = 0x11223344;
    e.streaming.size = 99;
    e.streaming.path = "archive:/resources.resS";
    e.gradient.m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    e.gradient.m_Keys[1] = ColorRGBA32(5, 6, 7, 8);
    e.gradient.m_Keys[2] = ColorRGBA32(9, 10, 11, 12);
    e.gradient.m_ColorTimes[1] = 30000;
    e.gradient.m_ColorTimes[2] = 65535;
    e.gradient.m_AlphaTimes[1] = 65535;
    e.gradient.m_NumColorKeys = 3;
    e.curve.AddKey(Keyframe(0.0f, 1.0f));
    e.curve.AddKey(Keyframe(1.0f, 2.0f));
    e.curve.AddKey(Keyframe(2.5f, -1.0f));
    e.curve.SetPostInfinity(kInternalWrapRepeat);
    e.curve.SetRotationOrder(kOrderYXZ);
    e.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    e.last = 0x7EADBEEF;
    return e;
}

// Floats are compared exactly, since a round trip moves their bits without arithmetic. The form of
// std::equal that takes both ends of both ranges also fails on different lengths. A field added to
// Everything needs a line here too, or its round trip goes unchecked.
void ExpectEqual(const Everything& a, const Everything& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.s8, b.s8);
    EXPECT_EQ(a.u8, b.u8);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.s16, b.s16);
    EXPECT_EQ(a.u16, b.u16);
    EXPECT_EQ(a.s32, b.s32);
    EXPECT_EQ(a.u32, b.u32);
    EXPECT_EQ(a.s64, b.s64);
    EXPECT_EQ(a.u64, b.u64);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.empty, b.empty);
    EXPECT_TRUE(std::equal(a.floats.begin(), a.floats.end(), b.floats.begin(), b.floats.end()));
    EXPECT_TRUE(std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end()));
    EXPECT_TRUE(std::equal(a.shorts.begin(), a.shorts.end(), b.shorts.begin(), b.shorts.end()));
    EXPECT_EQ(a.inners, b.inners);
    EXPECT_EQ(a.nested, b.nested);
    EXPECT_EQ(a.ref, b.ref);
    EXPECT_TRUE(std::equal(a.refs.begin(), a.refs.end(), b.refs.begin(), b.refs.end()));
    EXPECT_EQ(a.names, b.names);
    EXPECT_TRUE(std::equal(a.bools.begin(), a.bools.end(), b.bools.begin(), b.bools.end()));
    EXPECT_EQ(a.typelessSize, b.typelessSize);
    EXPECT_TRUE(std::equal(a.typeless.begin(), a.typeless.end(), b.typeless.begin(), b.typeless.end()));
    EXPECT_EQ(a.streaming.offset, b.streaming.offset);
    EXPECT_EQ(a.streaming.size, b.streaming.size);
    EXPECT_EQ(a.streaming.path, b.streaming.path);
    for (int i = 0; i < Gradient::kMaxKeys; i++)
    {
        EXPECT_EQ(a.gradient.m_Keys[i], b.gradient.m_Keys[i]) << i;
        EXPECT_EQ(a.gradient.m_ColorTimes[i], b.gradient.m_ColorTimes[i]) << i;
        EXPECT_EQ(a.gradient.m_AlphaTimes[i], b.gradient.m_AlphaTimes[i]) << i;
    }
    EXPECT_EQ(a.gradient.m_NumColorKeys, b.gradient.m_NumColorKeys);
    EXPECT_EQ(a.gradient.m_NumAlphaKeys, b.gradient.m_NumAlphaKeys);
    // Stops on a mismatch so that GetKey is not asked for an index the other curve lacks. This
    // leaves just the helper; the calling test goes on.
    ASSERT_EQ(a.curve.GetKeyCount(), b.curve.GetKeyCount());
    for (int i = 0; i < a.curve.GetKeyCount(); i++)
    {
        EXPECT_EQ(a.curve.GetKey(i).time, b.curve.GetKey(i).time);
        EXPECT_EQ(a.curve.GetKey(i).value, b.curve.GetKey(i).value);
    }
    EXPECT_EQ(a.curve.GetPostInfinity(), b.curve.GetPostInfinity());
    EXPECT_EQ(a.curve.GetRotationOrder(), b.curve.GetRotationOrder());
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.last, b.last);
}

template <class Writer, class T>
dynamic_array<uint8_t> WriteStream(T& value, uint32_t flags = 0)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter sink(out);
    Writer writer(flags);
    writer.GetCachedWriter().Attach(&sink);
    value.Transfer(writer);
    // Finish has to come before out is returned, as cached bytes may not have reached the sink
    // until then. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return out;
}

/// Returns the final position; failed tells whether the cursor reported corruption.
template <class Reader, class T>
size_t ReadStream(const dynamic_array<uint8_t>& bytes, T& value, uint32_t flags = 0, bool* failed = nullptr)
{
    MemoryCacheReader source(bytes);
    Reader reader(flags);
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    value.Transfer(reader);
    // Gives the position after the last field, which tests compare with the stream size to show
    // that nothing was left over. The failure state is still readable after the detach.
    const size_t position = reader.GetCachedReader().Detach();
    if (failed)
        *failed = reader.GetCachedReader().HasFailed();
    return position;
}

struct Small
{
    uint8_t b = 0xAB;
    uint32_t word = 0x01020304;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Align();
        transfer.Transfer(word, "word");
    }
};

struct Typeless
{
    uint8_t data[5] = {1, 2, 3, 4, 5};
    uint32_t size = 5;
    bool skip = false;
    int32_t after = 0x55667788;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferTypelessData(size, data);
        // With a null buffer the reader still has to move past the content and its padding, or the
        // next field would be read from the wrong offset.
        transfer.TransferTypelessDataContent(size, skip ? nullptr : data);
        transfer.Transfer(after, "after");
    }
};

// With empty members the stream is four counts in a row, at offsets 0, 4, 8 and 12. The test that
// builds damaged streams picks a field by this position, so the transfer order must stay as it is.
struct Counted
{
    dynamic_array<double> doubles;
    EngineString text;
    std::vector<Inner> inners;
    uint32_t typelessSize = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(doubles, "doubles");
        transfer.Transfer(text, "text");
        transfer.Transfer(inners, "inners");
        transfer.TransferTypelessData(typelessSize, nullptr);
    }
};

struct Ref
{
    PPtr<Object> p;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(p, "p");
    }
};

bool Contains(const dynamic_array<uint8_t>& bytes, const std::vector<uint8_t>& needle)
{
    // A match may start at any offset, so it shows that the bytes occur in this order, not which
    // field they came from.
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}
} // namespace

TEST(StreamedTransfer, RoundTripOfEveryKindInBothByteOrders)
{
    Everything source = MakeEverything();
    const dynamic_array<uint8_t> native = WriteStream<StreamedBinaryWriter>(source);
    const dynamic_array<uint8_t> swapped = WriteStream<SwappingTestWriter>(source);
    // Swapping changes the order of bytes within scalars but not the layout, so the sizes agree
    // while the content differs. The assert also guards the memcmp below, which reads
    // native.size() bytes from both buffers.
    ASSERT_EQ(native.size(), swapped.size());
    EXPECT_EQ(native.size() % 4, 0u);
    EXPECT_NE(0, std::memcmp(native.data(), swapped.data(), native.size()));

    Everything fromNative;
    // Starts as true so that the false expected below must come from the reader.
    bool failed = true;
    EXPECT_EQ(ReadStream<StreamedBinaryReader>(native, fromNative, 0, &failed), native.size());
    EXPECT_FALSE(failed);
    ExpectEqual(source, fromNative);

    Everything fromSwapped;
    EXPECT_EQ(ReadStream<SwappingStreamedBinaryReader>(swapped, fromSwapped, 0, &failed), swapped.size());
    EXPECT_FALSE(failed);
    ExpectEqual(source, fromSwapped);

    // Strings, byte arrays, typeless data and the bytes of 32-bit colours are never swapped.
    for (const dynamic_array<uint8_t>* stream : {&native, &swapped})
    {
        EXPECT_TRUE(Contains(*stream, {'h', 'e', 'l', 'l', 'o'}));
        EXPECT_TRUE(Contains(*stream, {1, 2, 3, 4, 5}));
        EXPECT_TRUE(Contains(*stream, {0xA, 0xB, 0xC, 0xD, 0xE}));
        // The three colour keys lie side by side as single bytes. Swapping each key as a 32-bit
        // value would give 4, 3, 2, 1, 8 and so on.
        EXPECT_TRUE(Contains(*stream, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }
    // Scalars are: the length prefix of "hello" is big-endian in the swapped stream.
    EXPECT_TRUE(Contains(native, {5, 0, 0, 0, 'h'}));
    EXPECT_TRUE(Contains(swapped, {0, 0, 0, 5, 'h'}));
}

struct EmptyArrays
{
    dynamic_array<float> floats;
    dynamic_array<uint8_t> bytes;
    uint32_t after = 0x11223344;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(floats, "floats");
        transfer.Transfer(bytes, "bytes");
        transfer.Align();
        transfer.Transfer(after, "after");
    }
};

// Empty arrays have no storage: only their counts are written.
TEST(StreamedTransfer, EmptyArraysWriteOnlyTheirCounts)
{
    EmptyArrays value;
    const dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(value);
    // Two counts and the final field take 4 bytes each; Align adds nothing because the position is
    // already 8.
    ASSERT_EQ(bytes.size(), 12u);
    EmptyArrays read;
    // The leftover element shows that reading a count of zero empties the array.
    read.floats.push_back(1.0f);
    read.after = 0;
    EXPECT_EQ(ReadStream<StreamedBinaryReader>(bytes, read), bytes.size());
    EXPECT_TRUE(read.floats.empty());
    EXPECT_EQ(read.after, 0x11223344u);
}

TEST(StreamedTransfer, AlignedOneByteFieldTakesFourBytesWithZeroPadding)
{
    Small small;
    PatternSink sink;
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    small.Transfer(writer);
    writer.GetCachedWriter().Finish();
    // Align after the byte at 0 adds three zeros, so word starts at 4 and shows its low byte
    // first.
    EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xAB, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(StreamedTransfer, TypelessDataOfFiveBytesTakesTwelveAndANullBufferSkipsThem)
{
    Typeless value;
    const dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(value);
    ASSERT_EQ(bytes.size(), 4u + 5u + 3u + 4u);
    // ORing the three padding bytes, which follow the content at 4 to 8, gives 0 only if each of
    // them is 0.
    EXPECT_EQ(bytes[9] | bytes[10] | bytes[11], 0);
    Typeless read;
    read.skip = true;
    read.after = 0;
    read.size = 0;
    EXPECT_EQ(ReadStream<StreamedBinaryReader>(bytes, read), bytes.size());
    EXPECT_EQ(read.size, 5u);
    EXPECT_EQ(read.after, 0x55667788);
}

TEST(StreamedTransfer, ShortStreamLogsCorruptionAndReadsZerosAfterTheEnd)
{
    Everything source = MakeEverything();
    dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(source);
    // Cut inside the first string: everything from "name" on is missing.
    bytes.resize_uninitialized(4 + 4 + 8 + 16 + 4 + 8 + 4 + 2);
    ConsoleCapture console;
    Everything read;
    // Shows that a field past the end is assigned zero and does not keep its old value.
    read.last = 42;
    bool failed = false;
    ReadStream<StreamedBinaryReader>(bytes, read, 0, &failed);
    EXPECT_TRUE(failed);
    EXPECT_GE(console.Count(CorruptedMessage("MemoryStream")), 1u);
    EXPECT_EQ(read.s32, source.s32); // before the cut
    EXPECT_EQ(read.d, source.d);
    EXPECT_TRUE(read.name.empty());
    EXPECT_TRUE(read.floats.empty());
    EXPECT_TRUE(read.inners.empty());
    EXPECT_EQ(read.ref.GetInstanceID(), 0);
    EXPECT_EQ(read.last, 0);
    EXPECT_EQ(read.gradient.m_NumColorKeys, 2); // zeros repaired to the minimum
}

TEST(StreamedTransfer, CountsBeyondTheRemainingBytesAreRefusedBeforeAllocating)
{
    const int32_t badCounts[] = {-1, 0x7FFFFFFF, 20, int32_t(0x80000000)};
    for (int field = 0; field < 4; field++)
        for (int32_t bad : badCounts)
        {
            dynamic_array<uint8_t> bytes;
            for (int i = 0; i < 4; i++)
            {
                const int32_t count = i == field ? bad : 0;
                // Low byte first, as the native stream holds it.
                for (int k = 0; k < 4; k++)
                    bytes.push_back(uint8_t(uint32_t(count) >> (8 * k)));
            }
            for (int k = 0; k < 16; k++)
                bytes.push_back(0x41);
            ConsoleCapture console;
            Counted read;
            bool failed = false;
            ReadStream<StreamedBinaryReader>(bytes, read, 0, &failed);
            // Each stream is 32 bytes. After the respective count, 20 doubles would need 160 bytes
            // with 28 left, 20 characters fit in 24, 20 elements of at least one byte just fit in
            // 20, and 20 typeless bytes do not fit in 16. The two fitting cases are skipped
            // because later fields are then read from shifted positions.
            const bool fits = bad == 20 && (field == 1 || field == 2); // 20 chars or 20 one-byte minima
            if (fits)
                continue;
            EXPECT_TRUE(failed) << field << " " << bad;
            EXPECT_GE(console.Count(CorruptedMessage("MemoryStream")), 1u) << field << " " << bad;
            EXPECT_TRUE(read.doubles.empty());
            EXPECT_TRUE(read.text.empty());
            EXPECT_TRUE(read.inners.empty());
            EXPECT_EQ(read.typelessSize, 0u);
        }
}

TEST(StreamedTransfer, ReferencesInMemoryAndFileForm)
{
    Ref ref;
    ref.p = PPtr<Object>::FromInstanceID(-12);

    // Memory form (cloning): the instance ID and a zero path ID, read back unchanged.
    dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(ref);
    ASSERT_EQ(bytes.size(), 12u);
    int32_t fileID;
    int64_t pathID;
    // The path ID follows the 4-byte file ID without a gap, so it is not aligned for int64_t
    // within the stream; memcpy avoids a misaligned access.
    std::memcpy(&fileID, bytes.data(), 4);
    std::memcpy(&pathID, bytes.data() + 4, 8);
    EXPECT_EQ(fileID, -12);
    EXPECT_EQ(pathID, 0);
    Ref back;
    ReadStream<StreamedBinaryReader>(bytes, back);
    EXPECT_EQ(back.p.GetInstanceID(), -12);

    // File form: an object of no file is written as {0, 0} and reads back as null.
    bytes = WriteStream<StreamedBinaryWriter>(ref, kReadWriteFromSerializedFile);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 12);
    // A non-null start value proves that the read assigns null.
    back.p = PPtr<Object>::FromInstanceID(-40);
    ReadStream<StreamedBinaryReader>(bytes, back, kReadWriteFromSerializedFile);
    EXPECT_TRUE(back.p.IsNull());
}

TEST(StreamedTransfer, GradientWithTooFewKeysIsRepairedAfterReading)
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    g.m_Keys[1] = ColorRGBA32(0, 0, 0, 0);
    g.m_NumColorKeys = 0;
    g.m_NumAlphaKeys = 1;
    const dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(g);
    EXPECT_EQ(bytes.size(), 68u);
    Gradient read;
    ReadStream<SwappingStreamedBinaryReader>(WriteStream<SwappingTestWriter>(g), read);
    // Both counts, stored as 0 and 1, are raised to two. Key 0 is copied over key 1 and the pair
    // is placed at times 0 and 65535, so the colour is the same throughout.
    EXPECT_EQ(read.m_NumColorKeys, 2);
    EXPECT_EQ(read.m_NumAlphaKeys, 2);
    EXPECT_EQ(read.m_Keys[1], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(read.m_ColorTimes[0], 0);
    EXPECT_EQ(read.m_ColorTimes[1], 65535);
    EXPECT_EQ(read.m_AlphaTimes[1], 65535);
}

namespace
{
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // Keeps null as null and shifts other IDs by 1000, for instance -16 to -1016. The call is
    // recorded before mapping, so seen holds the original IDs in visiting order.
    int32_t MapInstanceID(int32_t id, uint32_t metaFlags) override
    {
        seen.push_back({id, metaFlags});
        return id == 0 ? 0 : id - 1000;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
};
} // namespace

TEST(PPtrRemapper, VisitsEveryReferenceWithItsMetaFlagsAndWritesBackWhenAsked)
{
    Everything e = MakeEverything();
    for (bool writeBack : {false, true})
    {
        // A fresh copy for each pass, since the write-back pass alters the references.
        Everything copy = e;
        RecordingFunctor functor;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        copy.Transfer(remapper);
        // Follows the order of Everything::Transfer: two inners, nested, ref, then two refs. The
        // null reference at the end is passed to the functor as well.
        const std::vector<std::pair<int32_t, uint32_t>> expected = {
            {-12, 0}, {-14, 0}, {-16, uint32_t(kMetaFlagFollowReference)}, {-18, 0}, {-20, 0}, {0, 0}};
        EXPECT_EQ(functor.seen, expected);
        // The flag given for nested must be gone once the transfer is over, or it would carry over
        // to later fields.
        EXPECT_EQ(remapper.GetMetaFlags(), 0u);
        EXPECT_EQ(copy.nested.target.GetInstanceID(), writeBack ? -1016 : -16);
        EXPECT_EQ(copy.inners[1].target.GetInstanceID(), writeBack ? -1014 : -14);
        EXPECT_EQ(copy.refs[1].GetInstanceID(), 0);
        EXPECT_EQ(copy.s32, e.s32);
    }
}
