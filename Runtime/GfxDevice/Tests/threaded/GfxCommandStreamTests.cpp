/*
 * Pins down the byte format of the threaded graphics command stream: what GfxCommandWriter puts
 * into a CrossThreadStreamBuffer and how GfxCommandReader takes it out again. A table of golden
 * cases pairs a filled record with the exact words it must produce; one test compares them record
 * by record, another sends the whole table through one ring to show that both sides agree on
 * lengths and padding. Further tests cover large payloads, the wrap at the ring's end, reads that
 * bypass the reader, and recording buffers. The last two check the command table itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"

namespace
{
// Eight different bytes, so a swapped or shifted half shows up. The low word comes first in the
// stream: a pointer at offset 8 reads as 0x55667788 at 8 and 0x11223344 at 12.
constexpr uint64_t kPointer = 0x1122334455667788ull;
constexpr uint32_t kLo = 0x55667788u, kHi = 0x11223344u;
// The address must not be followed. It suits only fields the format stores as a pointer value, not
// those whose pointee it copies, such as a colour or a rectangle.
template <typename T>
T* FakePointer()
{
    return reinterpret_cast<T*>(uintptr_t(kPointer));
}
// Copies the bits, since reading the float through a cast pointer would break the aliasing rules.
// Bits(1) is 0x3F800000.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

/// A ring written and read on one thread, its bytes cleared so that gaps read as zeros.
struct Ring
{
    explicit Ring(uint32_t size = 64 * 1024) : stream(CrossThreadStreamBuffer::kModeThreaded, size)
    {
        std::memset(stream.GetBuffer(), 0, size);
    }
    // Copies out what was written from the given offset on, published or not. The write position
    // must not have wrapped below that offset, or the unsigned difference becomes huge.
    std::vector<uint32_t> Words(uint32_t from = 0) const
    {
        const uint32_t end = stream.GetWritePosition();
        std::vector<uint32_t> words((end - from) / 4);
        std::memcpy(words.data(), stream.GetBuffer() + from, words.size() * 4);
        return words;
    }
    uint32_t Word(uint32_t offset) const
    {
        uint32_t w;
        std::memcpy(&w, stream.GetBuffer() + offset, 4);
        return w;
    }
    CrossThreadStreamBuffer stream;
};

/// One record: how the test fills it, the words it must produce, and how to read it back.
struct GoldenCase
{
    const char* name;
    std::function<void(GfxCommandWriter&)> write;
    std::vector<uint32_t> words;
    std::function<void(GfxCommandReader&)> read;
};

// Hides the record type behind two functions so that different records fit one table. Fields a
// case does not set keep the record's defaults and count in the golden words. The reading side
// checks only the id and drops the contents: a wrong length shows when the next id is read.
template <typename Record>
GoldenCase Golden(const char* name, std::function<void(Record&)> fill, std::vector<uint32_t> words)
{
    return {name,
            [fill](GfxCommandWriter& w) {
                Record r;
                fill(r);
                w.Write(r);
            },
            std::move(words),
            [](GfxCommandReader& reader) {
                EXPECT_EQ(Record::kId, reader.ReadId());
                Record r;
                reader.Read(r);
            }};
}

// One byte more than a word, so an inline copy needs three bytes of padding: 0x04030201, then
// 0x05.
const uint8_t kFive[5] = {1, 2, 3, 4, 5};
const ColorRGBAf kColor(1.0f, 0.5f, 0.0f, 1.0f);
const RectInt kRect{1, 2, 3, 4};
const GfxTextureBinding kBinding{0, -1, TextureID(7)};

// Word 0 of each expected list is the command id, so a field's byte offset is its index times 4.
// Colours, rectangles and blocks are given by pointer but copied into the stream.
std::vector<GoldenCase> GoldenCases()
{
    // Static because the lambdas below use these blocks without capturing them, and the returned
    // cases run after this function has ended.
    static const GfxRegisterNativeTextureBlock native = {9, 0, 0xABCDEF, 4, 0, {}};
    static const GfxCreateGpuProgramBlock program = {1, 0, FakePointer<const char>(), 5, 0, nullptr,
                                                     FakePointer<GpuProgram*>()};
    static const GfxPresentHead present = {1, 0, {}, 3};
    static const GfxImmediateBeginHead begin = {int32_t(kPrimitiveLines), 0, {}};
    return {
        Golden<GfxCmdInvalidateState>("id alone", [](auto&) {}, {10001}),
        Golden<GfxCmdSetDeviceIntSetting>("i32", [](auto& r) { r.value = -2; }, {10003, 0xFFFFFFFEu}),
        Golden<GfxCmdClear>("u32, [16], f32, i32",
                            [](auto& r) {
                                r.flags = 7;
                                r.color = &kColor;
                                r.depth = 1.0f;
                                r.stencil = 3;
                            },
                            {10004, 7, Bits(1), Bits(0.5f), Bits(0), Bits(1), Bits(1), 3}),
        Golden<GfxCmdSetOddNegativeScale>("b8", [](auto& r) { r.flag = true; }, {10022, 1}),
        Golden<GfxCmdSetLODFade>("f32", [](auto& r) { r.value = 0.25f; }, {10021, Bits(0.25f)}),
        Golden<GfxCmdSetViewport>("[16]", [](auto& r) { r.rect = &kRect; }, {10023, 1, 2, 3, 4}),
        Golden<GfxCmdSetBlendState>("p64 after one item is padded",
                                    [](auto& r) { r.state = FakePointer<const ClientBlendState>(); },
                                    {10013, 0, kLo, kHi}),
        Golden<GfxCmdGetComputeBufferData>("u64 after two items is not padded",
                                           [](auto& r) {
                                               // The command id and this field fill bytes 0 to 7,
                                               // so the 64-bit size already sits at a multiple of 8
                                               // and the pointer follows at 16.
                                               r.id = 5;
                                               r.size = 9;
                                               r.destination = FakePointer<void>();
                                           },
                                           {10130, 5, 9, 0, kLo, kHi}),
        Golden<GfxCmdSetStencilState>("p64 then i32",
                                      [](auto& r) {
                                          r.state = FakePointer<const ClientStencilState>();
                                          r.reference = 2;
                                      },
                                      {10015, 0, kLo, kHi, 2}),
        Golden<GfxCmdOnDeviceCreated>("u64", [](auto& r) { r.flag = 1; }, {10084, 0, 1, 0}),
        Golden<GfxCmdRegisterNativeTexture>("[24]a8", [](auto& r) { r.block = &native; },
                                            {10059, 0, 9, 0, 0xABCDEF, 0, 4, 0}),
        Golden<GfxCmdCreateGpuProgram>("[40]a8 with pointers", [](auto& r) { r.block = &program; },
                                       {10030, 0, 1, 0, kLo, kHi, 5, 0, 0, 0, kLo, kHi}),
        Golden<GfxCmdPresentFrame>("8-byte head, not aligned", [](auto& r) { r.head = &present; }, {10070, 1, 3}),
        Golden<GfxCmdImmediateBegin>("head without bindings", [](auto& r) { r.head = &begin; },
                                     {10079, uint32_t(kPrimitiveLines), 0}),
        Golden<GfxCmdSetTextures>("counted array",
                                  [](auto& r) {
                                      r.stage = 2;
                                      r.count = 1;
                                      r.textures = &kBinding;
                                  },
                                  {10026, 2, 1, 0, 0xFFFFFFFFu, 7}),
        Golden<GfxCmdSetTextureName>("name",
                                     [](auto& r) {
                                         r.texture = 5;
                                         // The stored length counts the terminator: two letters
                                         // give 3, then the bytes 61 62 00 and one byte of
                                         // padding.
                                         r.name = "ab";
                                     },
                                     {10156, 5, 3, 0x00006261}),
        Golden<GfxCmdSetTextureName>("empty name takes 4 bytes",
                                     [](auto& r) {
                                         r.texture = 5;
                                         r.name = "";
                                     },
                                     {10156, 5, 1, 0}),
        Golden<GfxCmdSetBufferName>("object, length, padding, name",
                                    [](auto& r) {
                                        r.object = FakePointer<GfxBuffer>();
                                        r.name = "xyz";
                                    },
                                    {10158, 0, kLo, kHi, 4, 0, 0x007A7978}),
        Golden<GfxCmdUploadTexture2D>("inline data padded to 4",
                                      [](auto& r) {
                                          r.texture = 6;
                                          r.dimension = kTexDim2D;
                                          r.dataSize = 5;
                                          r.width = r.height = 1;
                                          // The id and ten fields take 44 bytes and the data
                                          // follows at once, without a length of its own. Padding
                                          // moves the record's end from 49 to 52.
                                          r.data = kFive;
                                      },
                                      {10061, 6, 2, 5, 1, 1, 0, 0, 0, 0, 0, 0x04030201, 0x05}),
        Golden<GfxCmdUploadTexture2D>("pointer form",
                                      [](auto& r) {
                                          r.texture = 6;
                                          r.dataSize = 5;
                                          // With this flag the pointer is stored instead of the
                                          // bytes behind it. It moves from 44 to 48 to be aligned,
                                          // hence the extra zero before kLo.
                                          r.uploadFlags = 1;
                                          r.data = FakePointer<const void>();
                                      },
                                      {10061, 6, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, kLo, kHi}),
        Golden<GfxCmdSetComputeBufferData>("streamed",
                                           [](auto& r) {
                                               r.id = 3;
                                               r.size = 5;
                                               // The size appears twice, as the 64-bit field at 8
                                               // and as the payload's own length at 16. The marker
                                               // 1234 follows the padded bytes.
                                               r.data = kFive;
                                           },
                                           {10129, 3, 5, 0, 5, 0x04030201, 0x05, 1234}),
        Golden<GfxCmdSetComputeBufferData>("streamed 0 bytes is the size alone",
                                           [](auto& r) {
                                               r.id = 3;
                                               // No piece means no marker either, so the data
                                               // pointer can stay unset.
                                               r.size = 0;
                                           },
                                           {10129, 3, 0, 0, 0}),
    };
}

} // namespace

// Each case gets a ring of its own so that its record starts at offset 0; the padding in the
// golden words is right only for that start.
TEST(GfxCommandFormat, EachRecordHasItsGoldenBytes)
{
    for (const GoldenCase& c : GoldenCases())
    {
        Ring ring;
        GfxCommandWriter writer(ring.stream);
        c.write(writer);
        EXPECT_EQ(c.words, ring.Words()) << c.name;
    }
}

// The leading id shifts the first record to offset 4, so padding is worked out from other
// positions than in the golden test. If the two sides disagreed on it, a later id would come out
// wrong.
TEST(GfxCommandFormat, TheReaderConsumesExactlyWhatTheWriterProduced)
{
    // All records back to back from an odd offset, then a sentinel the reader must land on.
    Ring ring;
    GfxCommandWriter writer(ring.stream);
    writer.WriteId(kGfxCmdBeginFrame);
    const std::vector<GoldenCase> cases = GoldenCases();
    for (const GoldenCase& c : cases)
        c.write(writer);
    writer.WriteId(kGfxCmdEndFrame);
    writer.Publish();

    dynamic_array<uint8_t> scratch;
    // The last argument is false for a ring and true for a recorded list, which holds even large
    // payloads inline.
    GfxCommandReader reader(ring.stream, scratch, false);
    EXPECT_EQ(uint32_t(kGfxCmdBeginFrame), reader.ReadId());
    for (const GoldenCase& c : cases)
        c.read(reader);
    EXPECT_EQ(uint32_t(kGfxCmdEndFrame), reader.ReadId());
}

TEST(GfxCommandFormat, PayloadsAboveHalfTheRingAreStreamed)
{
    struct Case
    {
        uint32_t size;
        bool streamed;
    } cases[] = {{4194304, false}, {4194305, true}};
    for (const Case& c : cases)
    {
        Ring ring(kGfxCommandRingSize);
        std::vector<uint8_t> data(c.size, 0xAB);
        GfxCmdUploadTexture2D r;
        r.dataSize = int32_t(c.size);
        r.data = data.data();
        GfxCommandWriter writer(ring.stream);
        writer.Write(r);
        // The ten fields end at 44; inline data starts there, a streamed payload with its size.
        EXPECT_EQ(c.streamed ? c.size : 0xABABABABu, ring.Word(44)) << c.size;
        // For 4194305 bytes there are 1025 pieces: 44 + 4194305 + 4 for the size + 4100 for the
        // markers + 3 of padding gives 4198456. The inline case ends at 4194348.
        const uint32_t pieces = (c.size + 4095) / 4096;
        EXPECT_EQ(44 + c.size + (c.streamed ? 4 + pieces * 4 : 0) + (c.size % 4 ? 4 - c.size % 4 : 0),
                  ring.stream.GetWritePosition())
            << c.size;
    }
}

// One full piece and one byte: the size stands at 16, the first piece at 20, its marker at 4116,
// the last byte at 4120 with three bytes of padding, its marker at 4124, and the record ends at
// 4128.
TEST(GfxCommandFormat, AStreamedPayloadIsCutInto4096BytePiecesEachFollowedByTheMarker)
{
    Ring ring(kGfxCommandRingSize);
    std::vector<uint8_t> data(4097);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    GfxCmdSetComputeBufferData r;
    r.size = data.size();
    r.data = data.data();
    GfxCommandWriter writer(ring.stream);
    writer.Write(r);
    // id, u32, u64 at 8: the payload starts at 16.
    EXPECT_EQ(4097u, ring.Word(16));
    EXPECT_EQ(0, std::memcmp(ring.stream.GetBuffer() + 20, data.data(), 4096));
    EXPECT_EQ(1234u, ring.Word(20 + 4096));
    EXPECT_EQ(uint32_t(data[4096]), ring.Word(24 + 4096)); // one byte, padded with zeros
    EXPECT_EQ(1234u, ring.Word(28 + 4096));
    EXPECT_EQ(32u + 4096, ring.stream.GetWritePosition());

    dynamic_array<uint8_t> scratch;
    GfxCommandReader reader(ring.stream, scratch, false);
    ASSERT_EQ(uint32_t(kGfxCmdSetComputeBufferData), reader.ReadId());
    GfxCmdSetComputeBufferData back;
    reader.Read(back);
    ASSERT_EQ(4097u, back.size);
    // Markers split the payload in the ring, so the reader joins the pieces in scratch and the
    // record points there. That pointer is good only as long as scratch is left alone.
    EXPECT_EQ(scratch.data(), back.data);
    EXPECT_EQ(0, std::memcmp(back.data, data.data(), data.size()));
}

// Thirty fillers of 8 bytes bring the position to 240. The next id ends at 244, and 244 + 64 = 308
// is beyond 256, so the matrix is written whole at 0 and the position ends at 64. The reader has
// to make the same jump.
TEST(GfxCommandFormat, ARecordThatWouldStraddleTheRingsEndStartsAtOffsetZero)
{
    Ring ring(256);
    GfxCommandWriter writer(ring.stream);
    dynamic_array<uint8_t> scratch;
    GfxCommandReader reader(ring.stream, scratch, false);
    // 60 words of filler, read and released: the writer stands at 240 of 256.
    for (int i = 0; i < 30; ++i)
    {
        GfxCmdSetDeviceIntSetting filler;
        filler.value = i;
        writer.Write(filler);
    }
    writer.Publish();
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_EQ(uint32_t(kGfxCmdSetDeviceIntSetting), reader.ReadId());
        GfxCmdSetDeviceIntSetting filler;
        reader.Read(filler);
    }
    // Gives the read bytes back to the writer. Without it the space at offset 0 would still count
    // as in use, and on one thread nothing else could free it.
    reader.Release();
    ASSERT_EQ(240u, ring.stream.GetWritePosition());

    // The id fits at 240; the matrix of 64 bytes does not and goes to offset 0.
    Matrix4x4f matrix;
    matrix.m_Data[3] = 2.0f;
    GfxCmdSetWorldMatrix r;
    r.matrix = &matrix;
    writer.Write(r);
    writer.Publish();
    EXPECT_EQ(uint32_t(kGfxCmdSetWorldMatrix), ring.Word(240));
    EXPECT_EQ(64u, ring.stream.GetWritePosition());
    EXPECT_EQ(0, std::memcmp(ring.stream.GetBuffer(), &matrix, 64));

    ASSERT_EQ(uint32_t(kGfxCmdSetWorldMatrix), reader.ReadId());
    GfxCmdSetWorldMatrix back;
    reader.Read(back);
    EXPECT_EQ(0, std::memcmp(back.matrix, &matrix, 64));
}

// Mixes records with a bare word taken straight from the stream. The reader must go by the
// stream's position after such a read, or it would take the 99 for the next id.
TEST(GfxCommandFormat, ARingReaderGoesOnWhereDirectReadsAndLaterPublicationsLeftIt)
{
    Ring ring;
    GfxCommandWriter writer(ring.stream);
    GfxCmdSetDeviceIntSetting first;
    first.value = 7;
    writer.Write(first);
    writer.GetStream().WriteValueType(uint32_t(99)); // bytes a handler reads from the stream itself
    writer.Publish();

    dynamic_array<uint8_t> scratch;
    GfxCommandReader reader(ring.stream, scratch, false);
    ASSERT_EQ(uint32_t(kGfxCmdSetDeviceIntSetting), reader.ReadId());
    GfxCmdSetDeviceIntSetting back;
    reader.Read(back);
    EXPECT_EQ(7, back.value);
    EXPECT_EQ(99u, reader.GetStream().ReadValueType<uint32_t>());

    // Published after the reader last looked: it reads them rather than stopping at its old end.
    for (int value : {8, 9})
    {
        GfxCmdSetDeviceIntSetting next;
        next.value = value;
        writer.Write(next);
        writer.Publish();
        ASSERT_EQ(uint32_t(kGfxCmdSetDeviceIntSetting), reader.ReadId());
        reader.Read(back);
        EXPECT_EQ(value, back.value);
    }
    reader.Release();
    EXPECT_EQ(ring.stream.GetWritePosition(), ring.stream.GetReadPosition());
}

// The true given to the writer marks a recording, which is never streamed, whatever the size: the
// record takes 44 + 10485760 bytes, with no size word or markers.
TEST(GfxCommandFormat, ARecordingBufferTakesEvenA10MiBTexturePayloadInline)
{
    CrossThreadStreamBuffer recording(CrossThreadStreamBuffer::kModeGrowable, 0);
    GfxCommandWriter writer(recording, true);
    std::vector<uint8_t> data(10u * 1024 * 1024, 0x5A);
    GfxCmdUploadTexture2D r;
    r.dataSize = int32_t(data.size());
    r.data = data.data();
    writer.Write(r);
    ASSERT_EQ(44u + data.size(), recording.GetWritePosition());
    EXPECT_EQ(0, std::memcmp(recording.GetBuffer() + 44, data.data(), data.size()));

    // Played back as a display list it reads inline too.
    dynamic_array<uint8_t> scratch;
    CrossThreadStreamBuffer list;
    list.CreateFromMemory(recording.GetBuffer(), recording.GetWritePosition());
    GfxCommandReader reader(list, scratch, true);
    ASSERT_EQ(uint32_t(kGfxCmdUploadTexture2D), reader.ReadId());
    GfxCmdUploadTexture2D back;
    reader.Read(back);
    // Inline data is not copied: the record points into the list's buffer, which must outlive it.
    EXPECT_EQ(list.GetBuffer() + 44, back.data);
    EXPECT_TRUE(scratch.empty());
}

// Builds the table by including the .def file under two macros, so a line naming an unknown
// command does not compile. Order counts: entry i must name the operation in slot i of
// kGfxDeviceOperations. The count is asserted first, which keeps the loop within both arrays.
TEST(GfxCommandFormat, EveryDeviceOperationHasACommandOrIsAnsweredOnTheMainThread)
{
    struct Entry
    {
        const char* operation;
        uint32_t command; ///< 0: answered on the main thread
    };
    static const Entry kEntries[] = {
#define GFX_OPERATION_COMMAND(operation, command) {#operation, kGfxCmd##command},
#define GFX_OPERATION_ON_MAIN_THREAD(operation) {#operation, 0},
#include "Runtime/GfxDevice/threaded/GfxDeviceOperationCommands.def"
#undef GFX_OPERATION_ON_MAIN_THREAD
#undef GFX_OPERATION_COMMAND
    };
    const int count = int(sizeof(kEntries) / sizeof(kEntries[0]));
    ASSERT_EQ(kGfxDeviceOperationCount, count) << "every operation needs a line in GfxDeviceOperationCommands.def";
    for (int i = 0; i < count; ++i)
    {
        EXPECT_STREQ(kGfxDeviceOperations[i].name, kEntries[i].operation) << "slot " << i;
        if (kEntries[i].command != 0)
            EXPECT_NE(nullptr, FindGfxCommandInfo(kEntries[i].command)) << kEntries[i].operation;
    }
}

// The rejected ids lie singly and in two runs between valid ones, and a lookup must give null for
// them, not a neighbour's entry. The last three checks fix the ends of the range: 10000 and 10164
// are outside, 10163 is inside.
TEST(GfxCommandFormat, TheRejectedIdsHaveNoRecord)
{
    std::vector<uint32_t> rejected = {10002, 10092, 10148};
    for (uint32_t id = 10107; id <= 10112; ++id)
        rejected.push_back(id);
    for (uint32_t id = 10118; id <= 10126; ++id)
        rejected.push_back(id);
    for (uint32_t id : rejected)
        EXPECT_EQ(nullptr, FindGfxCommandInfo(id)) << id;
    EXPECT_EQ(nullptr, FindGfxCommandInfo(10000));
    EXPECT_EQ(nullptr, FindGfxCommandInfo(10164));
    EXPECT_NE(nullptr, FindGfxCommandInfo(10163));
}
