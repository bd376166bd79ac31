/*
 * Checks how vertex data is laid out in streams, resized, converted between formats and read back
 * from its stored form. Layout tests compare offsets and strides with sums worked out by hand, and
 * the resize and copy tests fill blocks with known bytes to see which ones survive. The transfer
 * tests build stored records by hand through StoredVertexData, so they can describe older,
 * byte-swapped or damaged data that a normal write would not produce. A layout change can move the
 * block, so pointers and iterators are fetched again after a resize.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// In the default formats these four channels take 12 + 12 + 4 + 8 = 36 bytes per vertex, the
// figure many expectations below rest on.
constexpr uint32_t kPNCU = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask |
                           kShaderChannelTexCoord0Mask;

void MakeDefault(VertexData& data, uint32_t count, uint32_t channels, const StreamMasks& streams = kVertexStreamsDefault)
{
    // The channel mask given to Resize adds to the channels already present, so on an empty object
    // the result has exactly these channels.
    data.Resize(count, channels, 0, streams, kDefaultVertexChannelFormats);
}

float FloatAt(const VertexData& data, int channel, uint32_t vertex, int component)
{
    float f;
    // Components are taken to be 4 bytes wide, so this suits float channels alone. In a
    // position-only layout, vertex 9 component 2 is read at 9 * 12 + 2 * 4 = byte 116.
    std::memcpy(&f, data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel) + component * 4, 4);
    return f;
}

void AppendU32(Bytes& out, uint32_t v, bool bigEndian = false)
{
    // Little-endian output takes the lowest byte first (shifts 0, 8, 16, 24), and big-endian
    // output takes the same shifts in reverse.
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * (bigEndian ? 3 - i : i))));
}

// The stored form with a channel array of the given entries and a data block.
Bytes StoredVertexData(uint32_t channels, uint32_t vertexCount, const std::vector<ChannelInfo>& entries,
                       const Bytes& block, bool bigEndian = false)
{
    // The order is the channel mask, vertex count, entry count, entries, block length and block.
    // The entry count therefore sits at bytes 8 to 11, which the truncated record further down
    // overwrites in place.
    Bytes out;
    AppendU32(out, channels, bigEndian);
    AppendU32(out, vertexCount, bigEndian);
    AppendU32(out, uint32_t(entries.size()), bigEndian);
    // An entry is four single bytes, so it reads the same in either byte order and needs no
    // bigEndian case.
    for (const ChannelInfo& e : entries)
        out.insert(out.end(), {e.stream, e.offset, e.format, e.dimension});
    // The length counts the block without its padding. What comes before the block is a multiple
    // of 4 bytes, so padding the whole record also pads the block.
    AppendU32(out, uint32_t(block.size()), bigEndian);
    out.insert(out.end(), block.begin(), block.end());
    while (out.size() % 4)
        out.push_back(0);
    return out;
}
} // namespace

TEST(VertexDataLayout, OneStreamPacksChannelsInChannelOrder)
{
    VertexData data;
    // ComputeLayout packs channels one after another: position at 0, normal at 12, colour at 24
    // and texture coordinate at 28, with 36 * 10 = 360 bytes in total.
    data.ComputeLayout(10, kPNCU, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).offset, 0);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).offset, 12);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 24);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 28);
    EXPECT_EQ(data.GetStream(0).stride, 36);
    EXPECT_EQ(data.GetVertexSize(), 36u);
    EXPECT_EQ(data.GetDataSize(), 360u);
    EXPECT_EQ(data.GetChannelMask(), kPNCU);
    EXPECT_EQ(data.GetDataPtr(), nullptr) << "only the description changes";
}

TEST(VertexDataLayout, SkinningSplitStartsTheSecondStreamOnSixteenBytes)
{
    VertexData data;
    data.ComputeLayout(5, kPNCU, 0, kVertexStreamsSkinnedSplit, kDefaultVertexChannelFormats);
    EXPECT_EQ(data.GetStream(0).channelMask, kShaderChannelVertexMask | kShaderChannelNormalMask);
    EXPECT_EQ(data.GetStream(0).stride, 24);
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetStream(1).channelMask, kShaderChannelColorMask | kShaderChannelTexCoord0Mask);
    EXPECT_EQ(data.GetStream(1).stride, 12);
    EXPECT_EQ(data.GetStream(1).offset, 128u); // round-up-16(24 * 5)
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).stream, 1);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 0);
    // The second stream adds 12 * 5 = 60 bytes after the aligned start at 128. The end of the
    // block is not rounded up.
    EXPECT_EQ(data.GetDataSize(), 128u + 60u);
    // A channel in no stream mask is dropped.
    data.ComputeLayout(5, 0, 0, StreamMasks{{kShaderChannelVertexMask, 0, 0, 0}}, kDefaultVertexChannelFormats);
    // The second call passes no channels, so the candidates are those described by the first call.
    // The stream masks then filter them down to the position.
    EXPECT_EQ(data.GetChannelMask(), kShaderChannelVertexMask);
    EXPECT_FALSE(data.GetChannel(kShaderChannelNormal).IsValid());
}

TEST(VertexDataResize, ReLayoutKeepsValuesAndNewChannelsStayZero)
{
    VertexData data;
    MakeDefault(data, 3, kShaderChannelVertexMask);
    // This iterator belongs to the layout before the resize, which is why the checks below fetch a
    // new one.
    StrideIterator<Vector3f> p = GetChannelBegin<Vector3f>(data, kShaderChannelVertex);
    for (int v = 0; v < 3; ++v)
        p[v] = Vector3f(float(v), float(v) + 0.5f, -1.0f);

    // Position is not in the mask but stays, because existing channels are carried over. Its
    // stride goes from 12 to 24, so the values have to be moved vertex by vertex and not as one
    // block.
    data.Resize(4, kShaderChannelNormalMask | kShaderChannelColorMask, 0, kVertexStreamsSkinnedSplit,
                kDefaultVertexChannelFormats);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelVertex)[v], Vector3f(float(v), float(v) + 0.5f, -1.0f));
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelVertex)[3], Vector3f(0, 0, 0));
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[2], 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
    // Position and normal take 24 bytes, so four vertices end at byte 96, which is already a
    // multiple of 16.
    EXPECT_EQ(data.GetStream(1).offset % 16, 0u);

    // A vertex count of 0 gives up the block but keeps the channel description. The following
    // resize to 2 can therefore pass no channels and still get all three, with zeros in place of
    // the earlier values.
    data.Resize(0, 0, 0, kVertexStreamsSkinnedSplit, kDefaultVertexChannelFormats);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask);
    data.Resize(2, 0, 0, kVertexStreamsSkinnedSplit, kDefaultVertexChannelFormats);
    ASSERT_NE(data.GetDataPtr(), nullptr);
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelVertex)[1], Vector3f(0, 0, 0));
}

TEST(VertexDataResize, IdenticalLayoutGrowsInPlaceAndZeroesTheTail)
{
    VertexData data;
    MakeDefault(data, 2, kShaderChannelColorMask);
    // Both vertices become 0xAB in all four bytes, so kept data is easy to tell from the zeroed
    // tail.
    std::memset(data.GetDataPtr(), 0xAB, data.GetDataSize());
    // Same channels and streams byte for byte: only the vertex count differs, one stream.
    data.Resize(2, 0, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
    // Growing from 2 to 4 vertices keeps bytes 0 to 7 and zeroes bytes 8 to 15. This works in
    // place because a single stream starts at 0 whatever the count; a second stream would have to
    // move.
    data.Resize(4, 0, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[1], 0xABABABABu);
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[2], 0u);
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[3], 0u);
}

// One conversion of a single vertex with a single channel, given as raw bytes. The input must be
// as long as one source element and the expected bytes as long as one destination element.
struct ConversionCase
{
    const char* name;
    int channel;
    ChannelFormatDimension from, to;
    std::vector<uint8_t> input;    // one element of the source format
    std::vector<uint8_t> expected; // one element of the destination format
};

std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    // The bytes are in the host's order. The half values in the table are written low byte first,
    // such as 0x00, 0x3C for 1.0 (0x3C00), so the table assumes a little-endian host.
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST(CopyChannels, ConvertsBetweenFormatsAndFillsMissingComponents)
{
    // Colour clamps to 0..1 and rounds, so 0.5 * 255 = 127.5 becomes 128. Signed bytes clamp to
    // -1..1 and scale by 127: -1.5 gives -127 (0x81) and 0.5 gives 63.5, rounded to 64. A w of 1
    // is stored as 127 there. The smallest half subnormal, 0x0001, is 2 to the power -24.
    const ConversionCase cases[] = {
        // Halves 1, -2, 0.5: w of a position becomes 1, of a texture coordinate 0.
        {"half position to float4", kShaderChannelVertex, {kChannelFormatFloat16, 3}, {kChannelFormatFloat, 4},
         {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38}, Floats({1.0f, -2.0f, 0.5f, 1.0f})},
        {"half uv to float4", kShaderChannelTexCoord0, {kChannelFormatFloat16, 3}, {kChannelFormatFloat, 4},
         {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38}, Floats({1.0f, -2.0f, 0.5f, 0.0f})},
        {"float normal widened", kShaderChannelNormal, {kChannelFormatFloat, 3}, {kChannelFormatFloat, 4},
         Floats({0.25f, 0.5f, 1.0f}), Floats({0.25f, 0.5f, 1.0f, 0.0f})},
        {"float colour clamps", kShaderChannelColor, {kChannelFormatFloat, 4}, {kChannelFormatColor, 4},
         Floats({1.2f, -0.3f, 0.5f, 1.0f}), {255, 0, 128, 255}},
        {"float to signed byte", kShaderChannelNormal, {kChannelFormatFloat, 3}, {kChannelFormatByte, 4},
         Floats({-1.5f, 1.0f, 0.5f}), {0x81, 127, 64, 0}},
        {"position w in signed bytes", kShaderChannelVertex, {kChannelFormatFloat, 2}, {kChannelFormatByte, 4},
         Floats({0.0f, -1.0f}), {0, 0x81, 0, 127}},
        {"colour byte to float", kShaderChannelColor, {kChannelFormatColor, 2}, {kChannelFormatFloat, 2},
         {255, 51}, Floats({1.0f, 0.2f})},
        {"half subnormal, infinity", kShaderChannelTexCoord1, {kChannelFormatFloat16, 2}, {kChannelFormatFloat, 2},
         {0x01, 0x00, 0x00, 0xFC}, Floats({5.9604645e-08f, -INFINITY})},
        {"same format narrowed", kShaderChannelTexCoord0, {kChannelFormatFloat, 3}, {kChannelFormatFloat, 1},
         Floats({7.0f, 8.0f, 9.0f}), Floats({7.0f})},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> in = c.input;
        // The output is prefilled with 0xEE, so a component the copy fails to fill shows up in the
        // comparison.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        // These objects describe the caller's vectors and do not hold a block of their own, so the
        // copy writes straight into out. Both vectors must outlive them.
        VertexData src(in.data(), 1, ShaderChannel(c.channel), c.from);
        VertexData dst(out.data(), 1, ShaderChannel(c.channel), c.to);
        CopyChannels(1, 1u << c.channel, src.GetStreams(), src.GetChannels(), src.GetDataPtr(), dst.GetStreams(),
                     dst.GetChannels(), dst.GetDataPtr());
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CopyChannels, UnsupportedPairLogsAndLeavesOnlyThatChannel)
{
    VertexData src;
    src.Resize(1, kShaderChannelVertexMask | kShaderChannelColorMask, 0, kVertexStreamsDefault,
               kDefaultVertexChannelFormats);
    VertexChannelFormats formats;
    std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
    formats[kShaderChannelColor] = {kChannelFormatFloat16, 4}; // colour bytes to half: no rule
    VertexData dst;
    dst.Resize(1, kShaderChannelVertexMask | kShaderChannelColorMask, 0, kVertexStreamsDefault, formats);
    // Different fill bytes in the two blocks show afterwards where each destination byte came
    // from: 0x22 was copied, 0x11 was left alone.
    std::memset(dst.GetDataPtr(), 0x11, dst.GetDataSize());
    std::memset(src.GetDataPtr(), 0x22, src.GetDataSize());

    ConsoleCapture console;
    CopyChannels(1, src.GetChannelMask(), src.GetStreams(), src.GetChannels(), src.GetDataPtr(), dst.GetStreams(),
                 dst.GetChannels(), dst.GetDataPtr());
    EXPECT_EQ(console.Count("Unsupported conversion of vertex formats"), 1u);
    EXPECT_EQ(dst.GetChannelDataPtr(kShaderChannelColor)[0], 0x11);
    EXPECT_EQ(dst.GetChannelDataPtr(kShaderChannelVertex)[0], 0x22);
}

TEST(VertexDataEdit, FillChannelsSwapAndCopyConstructor)
{
    VertexData data;
    VertexChannelFormats formats;
    std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
    // A half format puts a two-byte component next to the four-byte floats, so the swap below has
    // both widths to handle.
    formats[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    data.Resize(3, kPNCU, 0, kVertexStreamsDefault, formats);
    std::memset(data.GetDataPtr(), 0x5A, data.GetDataSize());

    // The arguments are a first vertex and a count, so vertices 1 and 2 are filled and vertex 0
    // keeps 0x5A. Colour is filled with white, the normal with zeros.
    data.FillChannels(1, 2, kShaderChannelColorMask | kShaderChannelNormalMask);
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[0], 0x5A5A5A5Au);
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[1], 0xFFFFFFFFu);
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelNormal)[2], Vector3f(0, 0, 0));

    uint8_t* p = data.GetChannelDataPtr(kShaderChannelVertex);
    // These bytes are in vertex 0, which the fill did not touch. They differ from one another, so
    // a reversed component is visible.
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 4;
    uint8_t* uv = data.GetChannelDataPtr(kShaderChannelTexCoord0);
    uv[0] = 1, uv[1] = 2;
    // The swap goes by component width and works in place, so p and uv stay usable: four bytes are
    // reversed in a float, two in a half.
    data.SwapEndianess();
    EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ((std::vector<uint8_t>(uv, uv + 2)), (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(GetChannelBegin<uint32_t>(data, kShaderChannelColor)[1], 0xFFFFFFFFu) << "bytes are left as stored";

    // A copy of a subset of the channels keeps their formats and values.
    VertexData copy(data, kShaderChannelVertexMask | kShaderChannelTexCoord0Mask);
    EXPECT_EQ(copy.GetChannelMask(), kShaderChannelVertexMask | kShaderChannelTexCoord0Mask);
    EXPECT_EQ(copy.GetChannel(kShaderChannelTexCoord0).format, kChannelFormatFloat16);
    EXPECT_EQ(std::memcmp(copy.GetChannelDataPtr(kShaderChannelVertex), p, 4), 0);
    // The first byte is 2 because the copy was made after the swap turned 1, 2 into 2, 1.
    EXPECT_EQ(copy.GetChannelDataPtr(kShaderChannelTexCoord0)[0], 2);
}

TEST(VertexDataHelpers, LayoutFunctionsAndAccessors)
{
    uint8_t offsets[kShaderChannelCount] = {};
    EXPECT_EQ(GetChannelOffsets(kPNCU, kDefaultVertexChannelFormats, offsets), 36u);
    EXPECT_EQ(offsets[kShaderChannelTexCoord0], 28);
    // A null offset array is accepted with an empty mask, as there is no offset to store.
    EXPECT_EQ(GetChannelOffsets(0, kDefaultVertexChannelFormats, nullptr), 0u);

    ChannelInfo channels[kShaderChannelCount];
    channels[kShaderChannelTangent].dimension = 9; // outside the mask: untouched
    // The result is the vertex size: 12 bytes of position and 8 of the second texture coordinate.
    // Entries outside the mask are not cleared, so a caller who compares whole arrays must zero
    // them first.
    EXPECT_EQ(BuildDefaultChannelLayout(kShaderChannelVertexMask | kShaderChannelTexCoord1Mask,
                                        kDefaultVertexChannelFormats, channels),
              20u);
    EXPECT_EQ(channels[kShaderChannelTexCoord1].offset, 12);
    EXPECT_EQ(channels[kShaderChannelTangent].dimension, 9);

    VertexChannelFormats other;
    std::memcpy(other, kDefaultVertexChannelFormats, sizeof(other));
    other[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    ChannelInfo batch[kShaderChannelCount] = {};
    // Position is in both masks and keeps the first layout's 12-byte format, not the 8-byte half
    // format of the second. Colour comes from the second layout and is appended at 12, which makes
    // 16 bytes.
    EXPECT_EQ(BuildBatchChannelLayout(kShaderChannelVertexMask, kDefaultVertexChannelFormats,
                                      kShaderChannelVertexMask | kShaderChannelColorMask, other, batch),
              16u);
    EXPECT_EQ(batch[kShaderChannelVertex].format, kChannelFormatFloat);
    EXPECT_EQ(batch[kShaderChannelColor].offset, 12);

    ChannelInfo a[kShaderChannelCount] = {}, b[kShaderChannelCount] = {};
    // The difference lies in the last of the eight entries, so a comparison that stopped early
    // would call the two layouts equal. The three checks together ask for a strict order, in which
    // an element is not less than itself.
    b[7].dimension = 1;
    EXPECT_TRUE(VertexChannelLayoutLess(a, b));
    EXPECT_FALSE(VertexChannelLayoutLess(b, a));
    EXPECT_FALSE(VertexChannelLayoutLess(a, a));

    VertexData data;
    MakeDefault(data, 4, kShaderChannelVertexMask | kShaderChannelNormalMask);
    StrideIterator<Vector3f> begin = GetChannelBegin<Vector3f>(data, kShaderChannelNormal);
    EXPECT_EQ(begin.GetStride(), 24u);
    // The end is one stride past the start of the last normal: 12 + 4 * 24 = 108. The block itself
    // is 96 bytes, so this pointer is for comparison and must not be read through.
    EXPECT_EQ(static_cast<uint8_t*>(GetChannelEnd<Vector3f>(data, kShaderChannelNormal).GetPointer()),
              data.GetDataPtr() + 12 + 4 * 24);
    for (int absent : {int(kShaderChannelNone), int(kShaderChannelColor)})
    {
        StrideIterator<Vector3f> none = GetChannelBegin<Vector3f>(data, absent);
        EXPECT_EQ(none.GetPointer(), nullptr);
        EXPECT_EQ(none.GetStride(), 1u);
    }
}

TEST(VertexDataTransfer, RoundTripsInEveryKind)
{
    VertexData written;
    written.Resize(3, kPNCU, 0, kVertexStreamsSkinnedSplit, kDefaultVertexChannelFormats);
    // The block is 80 + 36 = 116 bytes. Multiplying by 7 gives distinct values over any 256
    // consecutive indices, so no two bytes here are equal and a shifted or swapped byte is
    // noticed.
    for (uint32_t i = 0; i < written.GetDataSize(); ++i)
        written.GetDataPtr()[i] = uint8_t(i * 7);
    const Bytes bytes = Write(written);

    VertexData streamed;
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, streamed));
    EXPECT_EQ(Write(streamed), bytes);
    // Stored records hold channel entries but no stream table, so the reader has to work out the
    // second stream's offset again: 24 * 3 = 72, rounded up to 80.
    EXPECT_EQ(streamed.GetStream(1).offset, written.GetStream(1).offset);

    VertexData swapped;
    const Bytes block(written.GetDataPtr(), written.GetDataPtr() + written.GetDataSize());
    const std::vector<ChannelInfo> entries(written.GetChannels(), written.GetChannels() + kShaderChannelCount);
    // The counts are written big-endian while the block keeps its original byte order, which
    // matches what the swapping reader is expected to do. Converting the block's components is a
    // separate step, SwapEndianess.
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(StoredVertexData(kPNCU, 3, entries, block, true), swapped));
    EXPECT_EQ(Write(swapped), bytes) << "the block itself is never swapped by the read";

    const TypeTree tree = TreeOf(written, "VertexData");
    VertexData safe;
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader;
    // This reader follows a type tree. Begin and End enclose the whole read, and the root has to
    // be opened with BeginTransfer before Transfer runs and closed again afterwards.
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", "VertexData", nullptr, false);
    safe.Transfer(reader);
    reader.EndTransfer();
    reader.End();
    EXPECT_EQ(Write(safe), bytes);

    PPtrRemapper remapper(0, false);
    // Running the remapper over vertex data must leave the stored bytes as they were.
    written.Transfer(remapper);
    EXPECT_EQ(Write(written), bytes);

    VertexData empty;
    EXPECT_EQ(Write(empty).size(), 4u * 3 + 8 * 4 + 4) << "eight entries and a zero count without a block";
}

TEST(VertexDataTransfer, StoredChannelArraysOfEveryLength)
{
    const ChannelInfo position{0, 0, kChannelFormatFloat, 3};
    const ChannelInfo colour{0, 12, kChannelFormatColor, 1};
    const ChannelInfo uv{0, 16, kChannelFormatFloat, 2};
    const ChannelInfo tangent{0, 24, kChannelFormatFloat, 4};
    const ChannelInfo none{};
    const Bytes block(2 * 40, 0x33);

    VertexData six;
    // In the six-entry form the tangent sits at index 5, and the reader must move it to the
    // current tangent channel. The stored mask is 0 here, yet four channels come out, so the mask
    // is derived from the entries.
    ASSERT_TRUE(Read<StreamedBinaryReader>(StoredVertexData(0, 2, {position, none, colour, uv, none, tangent}, block), six));
    EXPECT_EQ(six.GetChannelMask(), kShaderChannelVertexMask | kShaderChannelColorMask | kShaderChannelTexCoord0Mask |
                                        kShaderChannelTangentMask);
    EXPECT_EQ(six.GetChannel(kShaderChannelColor).dimension, 4) << "old colours are four bytes";
    EXPECT_EQ(six.GetChannel(kShaderChannelTangent).offset, 24);
    EXPECT_FALSE(six.GetChannel(kShaderChannelTexCoord2).IsValid());
    EXPECT_EQ(six.GetDataSize(), 80u);
    EXPECT_EQ(six.GetDataPtr()[79], 0x33);

    VertexData zero;
    // Without entries the layout is built from the stored mask. 0x21 has bits 0 and 5 set, and bit
    // 5 is the tangent in the older numbering. That gives 12 + 16 = 28 bytes per vertex.
    ASSERT_TRUE(Read<StreamedBinaryReader>(StoredVertexData(0x21, 2, {}, Bytes(2 * 28, 1)), zero));
    EXPECT_EQ(zero.GetChannelMask(), kShaderChannelVertexMask | kShaderChannelTangentMask);
    EXPECT_EQ(zero.GetChannel(kShaderChannelTangent).offset, 12);
    EXPECT_EQ(zero.GetStream(0).stride, 28);

    ConsoleCapture console;
    VertexData seven;
    // Seven entries match no known arrangement, so the channels are dropped. The read still
    // succeeds and consumes the block, which keeps whatever follows in the stream at the right
    // position.
    ASSERT_TRUE(Read<StreamedBinaryReader>(StoredVertexData(1, 2, std::vector<ChannelInfo>(7, position), block), seven));
    EXPECT_EQ(console.Count("Unknown shader channel count"), 1u);
    EXPECT_EQ(seven.GetChannelMask(), 0u);
    EXPECT_EQ(seven.GetDataSize(), 80u) << "the stored block is still read";
}

TEST(VertexDataTransfer, CorruptRecordsNeverLetAccessorsPastTheBlock)
{
    const ChannelInfo position{0, 0, kChannelFormatFloat, 3};
    std::vector<ChannelInfo> entries(8);
    entries[kShaderChannelVertex] = position;
    entries[kShaderChannelNormal] = {9, 0, kChannelFormatFloat, 3};  // stream out of range
    entries[kShaderChannelColor] = {0, 0, 7, 4};                     // format out of range
    entries[kShaderChannelTangent] = {0, 0, kChannelFormatFloat, 200}; // dimension out of range

    // The stored block holds fewer bytes than the layout: the block is the larger size.
    VertexData shortBlock;
    ASSERT_TRUE(Read<StreamedBinaryReader>(StoredVertexData(0xFF, 10, entries, Bytes(12, 0x44)), shortBlock));
    // The stored mask claims all eight channels, but the entries with bad values and the empty
    // ones are dropped, leaving the position.
    EXPECT_EQ(shortBlock.GetChannelMask(), kShaderChannelVertexMask);
    // Ten positions need 10 * 12 = 120 bytes and the record holds 12. The block is enlarged to 120
    // and the rest is zero, so the last float, at byte 116, can be read.
    EXPECT_EQ(shortBlock.GetDataSize(), 120u);
    EXPECT_EQ(FloatAt(shortBlock, kShaderChannelVertex, 9, 2), 0.0f);

    // A vertex count no mesh can have is cut to what the stored bytes hold.
    VertexData huge;
    ASSERT_TRUE(Read<StreamedBinaryReader>(StoredVertexData(1, 0x40000000, entries, Bytes(24, 0)), huge));
    // 0x40000000 vertices of 12 bytes come to exactly 3 * 2^32, which would wrap to 0 in 32 bits.
    // The count is instead limited by the stored bytes: 24 / 12 = 2 vertices.
    EXPECT_EQ(huge.GetVertexCount(), 2u);
    EXPECT_EQ(huge.GetDataSize(), 24u);

    // A count beyond the remaining bytes fails the read before anything is reserved.
    Bytes truncated = StoredVertexData(1, 1, {}, {});
    // This overwrites the entry count with 0x0FFFFFFF, low byte first. At 4 bytes an entry that
    // would be almost 1 GiB, so the count must be checked against the remaining input before
    // memory is set aside.
    truncated[8] = 0xFF, truncated[9] = 0xFF, truncated[10] = 0xFF, truncated[11] = 0x0F;
    VertexData bad;
    ConsoleCapture console;
    EXPECT_FALSE(Read<StreamedBinaryReader>(truncated, bad));
}
