/*
 * Lays out, allocates, converts and stores vertex channels inside one memory block divided into
 * streams. ComputeLayout is the centre: it turns a channel set, stream masks and formats into
 * channel and stream records plus a total size, without touching the block. The copying
 * constructor, Resize and the reading half of Transfer call it first and then bring the block into
 * line, so between those two steps the records and the data disagree. CopyChannels moves vertices
 * between two layouts. AllocateBlock and FreeBlock keep the pointer and the ownership flag in
 * step, which lets the same class wrap caller memory.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

const VertexChannelFormats kDefaultVertexChannelFormats = {
    {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 4}, {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4},
};
const StreamMasks kVertexStreamsDefault = {{0xFF, 0, 0, 0}};
// The two masks share no bit and together make 0xFF, so ComputeLayout places each channel exactly
// once.
const StreamMasks kVertexStreamsSkinnedSplit = {{0x83, 0x7C, 0, 0}};

namespace
{
// Bytes per component, indexed by format; a channel's size is this times its dimension.
const uint8_t kFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};
// The block keeps 16 bytes beyond the data so that vector loads past the last vertex stay inside it.
constexpr uint32_t kBlockPadding = 16;
// Stream offsets are multiples of 16, so with this alignment each stream in an owned block starts
// on a 16-byte boundary.
constexpr uint32_t kBlockAlignment = 32;
// 255 is the largest stride a stream can have, and the 64 matches the rounding slack Transfer adds
// for four streams of 16 bytes each.
constexpr uint64_t kMaxPlausibleLayoutSize = 65535ull * 255 * kMaxVertexStreams + 64;

// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 72 becomes 80, while 80
// stays 80.
uint32_t RoundUp16(uint32_t v)
{
    return (v + 15u) & ~15u;
}

// Widens a half to a float by moving its bit fields. The exponent bias goes from 15 to 127, hence
// the 112: 0x3C00 has exponent 15, which becomes 127 and gives 1.0. The mantissa grows from 10 to
// 23 bits, hence the shift by 13. No value is rounded, because a float can hold every half.
float HalfBitsToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13); // infinity and NaN
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal half: normalise into the float's range.
        exponent = 113;
        // The mantissa is not zero here, so the loop ends. For 0x0001 it shifts ten times and the
        // exponent drops from 113 to 103, which is 2^-24, the smallest positive half.
        while (!(mantissa & 0x400))
        {
            mantissa <<= 1;
            exponent--;
        }
        // The bit shifted up to 0x400 is the implicit leading one of a normal float, so it is
        // masked off.
        bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Both work on a single component; CopyChannels steps the pointer by the component size between
// calls.
typedef float (*ReadComponent)(const uint8_t* p);
typedef void (*WriteComponent)(uint8_t* p, float v);

float ReadFloat(const uint8_t* p)
{
    float f;
    // Copied rather than dereferenced, because byte offsets and strides can put a float at an
    // unaligned address.
    std::memcpy(&f, p, 4);
    return f;
}
float ReadHalf(const uint8_t* p)
{
    uint16_t h;
    std::memcpy(&h, p, 2);
    return HalfBitsToFloat(h);
}
float ReadColorByte(const uint8_t* p)
{
    return float(*p) / 255.0f;
}
float ReadSignedByte(const uint8_t* p)
{
    // The factor is about 1/127, so 127 reads as 1.0. The byte -128 reads slightly below -1, at
    // about -1.008, as nothing clamps here.
    return float(int8_t(*p)) * 0.007874016f;
}
void WriteFloat(uint8_t* p, float v)
{
    std::memcpy(p, &v, 4);
}
void WriteColorByte(uint8_t* p, float v)
{
    // Clamping first keeps the scaled value in the byte's range; adding 0.5 then rounds to
    // nearest, so 0.5 becomes 128.
    v = std::min(std::max(v, 0.0f), 1.0f);
    *p = uint8_t(v * 255.0f + 0.5f);
}
// Scales by 127, so -1 is stored as -127 and -128 is not produced. The floor matters for negative
// values: -1 gives -126.5 after the 0.5 is added, and a plain cast would truncate that to -126.
void WriteSignedByte(uint8_t* p, float v)
{
    v = std::min(std::max(v, -1.0f), 1.0f);
    *p = uint8_t(int8_t(std::floor(v * 127.0f + 0.5f)));
}

// The supported pairs: everything converts through float, and only to or from float.
bool FindConversion(uint32_t src, uint32_t dst, ReadComponent& read, WriteComponent& write)
{
    // Half, colour and signed byte can be widened to float. There is no writer for half, so float
    // to half is refused, as is colour to signed byte. Equal formats do not belong here:
    // CopyChannels handles them earlier, and float to float would return false. After a false
    // return the two pointers must not be used.
    if (dst == kChannelFormatFloat)
    {
        write = WriteFloat;
        switch (src)
        {
        case kChannelFormatFloat16: read = ReadHalf; return true;
        case kChannelFormatColor: read = ReadColorByte; return true;
        case kChannelFormatByte: read = ReadSignedByte; return true;
        default: return false;
        }
    }
    if (src != kChannelFormatFloat)
        return false;
    read = ReadFloat;
    if (dst == kChannelFormatColor)
        write = WriteColorByte;
    else if (dst == kChannelFormatByte)
        write = WriteSignedByte;
    else
        return false;
    return true;
}

// With the size as a template constant, the compiler can turn each memcpy into a few plain moves
// instead of a call.
template <uint32_t kSize>
void CopyFixedElements(uint32_t count, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride)
{
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        std::memcpy(dst, src, kSize);
}

// Copies whole elements without interpreting them. Common sizes take the fixed loops; other sizes,
// and differing dimensions, use the general loop, which copies the shared leading bytes and zeroes
// the rest. Float2 to float4 copies 8 bytes and clears 8, while float4 to float2 copies only the
// first 8.
void CopySameFormat(uint32_t count, const uint8_t* src, uint32_t srcStride, uint32_t srcSize, uint8_t* dst,
                    uint32_t dstStride, uint32_t dstSize)
{
    if (srcSize == dstSize)
    {
        switch (srcSize)
        {
        case 4: return CopyFixedElements<4>(count, src, srcStride, dst, dstStride);
        case 8: return CopyFixedElements<8>(count, src, srcStride, dst, dstStride);
        case 12: return CopyFixedElements<12>(count, src, srcStride, dst, dstStride);
        case 16: return CopyFixedElements<16>(count, src, srcStride, dst, dstStride);
        default: break;
        }
    }
    const uint32_t copied = std::min(srcSize, dstSize);
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
    {
        std::memcpy(dst, src, copied);
        if (dstSize > copied)
            std::memset(dst + copied, 0, dstSize - copied);
    }
}
} // namespace

// An out-of-range format yields 0 instead of reading past the table, and ComputeLayout treats a
// size of 0 as an absent channel.
uint32_t GetChannelFormatSize(uint32_t format)
{
    return format < kChannelFormatCount ? kFormatSizes[format] : 0;
}

// The two blocks must not overlap, since elements are moved with memcpy. Each side is addressed
// through its own stream offset, channel offset and stride, so a channel may change stream as well
// as format.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams,
                  const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                  const ChannelInfo* dstChannels, uint8_t* dstData)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channelMask >> c) & 1))
            continue;
        const ChannelInfo& s = srcChannels[c];
        const ChannelInfo& d = dstChannels[c];
        // A mask bit alone is not enough; the channel must exist in both layouts, otherwise its
        // destination bytes stay as they were.
        if (!s.IsValid() || !d.IsValid())
            continue;
        const StreamInfo& ss = srcStreams[s.stream];
        const StreamInfo& ds = dstStreams[d.stream];
        const uint8_t* src = srcData + ss.offset + s.offset;
        uint8_t* dst = dstData + ds.offset + d.offset;
        const uint32_t srcElement = GetChannelFormatSize(s.format);
        const uint32_t dstElement = GetChannelFormatSize(d.format);
        // Equal formats are copied as raw bytes, which keeps values exact and avoids two indirect
        // calls per component.
        if (s.format == d.format)
        {
            CopySameFormat(vertexCount, src, ss.stride, srcElement * s.dimension, dst, ds.stride,
                           dstElement * d.dimension);
            continue;
        }
        ReadComponent read;
        WriteComponent write;
        if (!FindConversion(s.format, d.format, read, write))
        {
            ErrorString("Unsupported conversion of vertex formats");
            continue;
        }
        // Only components present on both sides are converted. Going from four colour bytes to
        // float3 drops the fourth; going from two components to four leaves two for the fill loop
        // below.
        const uint32_t n = std::min(s.dimension, d.dimension);
        // A position's w defaults to 1, so that widened points stay points.
        const float fill3 = c == kShaderChannelVertex ? 1.0f : 0.0f;
        for (uint32_t v = 0; v < vertexCount; ++v, src += ss.stride, dst += ds.stride)
        {
            for (uint32_t k = 0; k < n; ++k)
                write(dst + k * dstElement, read(src + k * srcElement));
            for (uint32_t k = n; k < d.dimension; ++k)
                write(dst + k * dstElement, k == 3 ? fill3 : 0.0f);
        }
    }
}

// Packs without padding. Using the default formats, mask 0x7 gives offsets 0, 12 and 24 and a
// stride of 28. Offsets are stored in bytes, so each selected channel has to start below 256.
// Entries outside the mask are not written.
uint32_t GetChannelOffsets(uint32_t channelMask, const VertexChannelFormats& formats, uint8_t* offsets)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channelMask >> c) & 1))
            continue;
        if (offsets)
            offsets[c] = uint8_t(stride);
        stride += GetChannelFormatSize(formats[c].format) * formats[c].dimension;
    }
    return stride;
}

// Packs in the same order as GetChannelOffsets, so the two agree on offsets for the same mask and
// formats. A caller that needs the unselected channels to be absent must clear the array
// beforehand.
uint32_t BuildDefaultChannelLayout(uint32_t channelMask, const VertexChannelFormats& formats,
                                   ChannelInfo (&channels)[kShaderChannelCount])
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channelMask >> c) & 1))
            continue;
        channels[c].stream = 0;
        channels[c].offset = uint8_t(stride);
        channels[c].format = formats[c].format;
        channels[c].dimension = formats[c].dimension;
        stride += GetChannelFormatSize(formats[c].format) * formats[c].dimension;
    }
    return stride;
}

// A channel in neither mask also picks up B's format in the merged table, but this has no effect
// because the combined mask leaves it out.
uint32_t BuildBatchChannelLayout(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
                                 const VertexChannelFormats& formatsB, ChannelInfo (&channels)[kShaderChannelCount])
{
    VertexChannelFormats merged;
    for (int c = 0; c < kShaderChannelCount; ++c)
        merged[c] = ((maskA >> c) & 1) ? formatsA[c] : formatsB[c];
    return BuildDefaultChannelLayout(maskA | maskB, merged, channels);
}

// ---- VertexData ----

VertexData::VertexData(const VertexData& source, uint32_t channels)
{
    // This object starts without channels, so every requested one counts as added and takes its
    // format from the source's table.
    VertexChannelFormats formats;
    source.GetChannelFormats(formats);
    // Requests for channels the source lacks are dropped here, before they could reach the layout.
    channels &= source.m_CurrentChannels;
    ComputeLayout(source.m_VertexCount, channels, 0, source.GetStreamMasks(), formats);
    // Without source data only the layout and vertex count are taken over, and m_Data stays null.
    if (!source.m_Data || m_DataSize == 0)
        return;
    AllocateBlock(m_DataSize);
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_VertexCount, channels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams,
                     m_Channels, m_Data);
}

// The block is used in place, so it must outlive this object, and it carries only the padding the
// caller gave it. FreeBlock merely forgets the pointer, while a Resize to a non-zero count moves
// the data into an owned block.
VertexData::VertexData(void* data, uint32_t vertexCount, ShaderChannel channel, ChannelFormatDimension format)
{
    const uint32_t stride = GetChannelFormatSize(format.format) * format.dimension;
    m_Channels[channel].format = format.format;
    m_Channels[channel].dimension = format.dimension;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = uint8_t(stride);
    m_VertexSize = stride;
    m_Data = static_cast<uint8_t*>(data);
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * stride;
    m_OwnsData = false;
}

VertexData::~VertexData()
{
    FreeBlock();
}

// Releases the current block first, so a caller that still needs the old data must detach m_Data
// beforehand, as Resize does. m_DataSize is left for the caller to keep in step.
void VertexData::AllocateBlock(uint32_t size)
{
    FreeBlock();
    m_Data = static_cast<uint8_t*>(MallocWithLabel(size + kBlockPadding, kBlockAlignment, kMemVertexData, 0,
                                                   __FILE__, __LINE__));
    // Resize and Transfer rely on this clearing: channels and vertices that receive no data read
    // as zero.
    std::memset(m_Data, 0, size + kBlockPadding);
    m_OwnsData = true;
}

// Ownership returns to true even after dropping a view, ready for the next block. Layout, vertex
// count and m_DataSize are left alone, so m_DataSize can be non-zero while m_Data is null.
void VertexData::FreeBlock()
{
    if (m_Data && m_OwnsData)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::FreeData()
{
    FreeBlock();
}

void VertexData::Clear()
{
    FreeBlock();
    std::fill_n(m_Channels, kShaderChannelCount, ChannelInfo());
    std::fill_n(m_Streams, kMaxVertexStreams, StreamInfo());
    m_VertexSize = m_CurrentChannels = m_VertexCount = m_DataSize = 0;
}

// Exchanges the raw bytes of the objects, so pointer and ownership flag travel together and no
// vertex data is copied.
void VertexData::Swap(VertexData& other)
{
    VertexData temp;
    std::memcpy(static_cast<void*>(&temp), &other, sizeof(VertexData));
    std::memcpy(static_cast<void*>(&other), this, sizeof(VertexData));
    std::memcpy(static_cast<void*>(this), &temp, sizeof(VertexData));
    // temp still holds the pointer that now belongs to this object; without the reset its
    // destructor would free that block.
    temp.m_Data = nullptr;
}

uint8_t* VertexData::GetChannelDataPtr(int channel) const
{
    const ChannelInfo& info = m_Channels[channel];
    if (!m_Data || !info.IsValid())
        return nullptr;
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

void VertexData::GetChannelFormats(VertexChannelFormats& out) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        out[c].format = m_Channels[c].format;
        out[c].dimension = m_Channels[c].dimension;
    }
}

// Only channels that are present appear in these masks. Passing them to ComputeLayout while adding
// a new channel leaves that channel out, because no stream claims it.
StreamMasks VertexData::GetStreamMasks() const
{
    StreamMasks masks;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        masks.masks[s] = m_Streams[s].channelMask;
    return masks;
}

// Packs each stream's channels in channel order and puts the streams one after another. With three
// vertices, float3 position and normal in stream 0 and a float2 uv in stream 1, stream 0 has
// stride 24 and takes 72 bytes, stream 1 starts at 80 with stride 8, and the total is 104.
void VertexData::ComputeLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                               const StreamMasks& streams, const VertexChannelFormats& formats)
{
    // Adding wins over removing when a channel is in both masks.
    const uint32_t channels = ((m_CurrentChannels & ~removeChannels) | addChannels) & kShaderChannelsAll;
    ChannelInfo newChannels[kShaderChannelCount] = {};
    StreamInfo newStreams[kMaxVertexStreams] = {};
    uint32_t total = 0;
    uint32_t current = 0;
    uint32_t vertexSize = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const uint32_t mask = channels & streams.masks[s];
        uint32_t stride = 0;
        uint32_t kept = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (!((mask >> c) & 1))
                continue;
            // A channel that is merely kept retains its present format; the formats argument
            // counts only for added channels, even those that already exist.
            ChannelInfo info = m_Channels[c];
            if ((addChannels >> c) & 1)
            {
                info.format = formats[c].format;
                info.dimension = formats[c].dimension;
            }
            const uint32_t size = GetChannelFormatSize(info.format) * info.dimension;
            if (size == 0)
                continue;
            info.stream = uint8_t(s);
            // This may be cut to a byte once the stride passes 255, but such a stream is discarded
            // below, so a cut offset does not survive.
            info.offset = uint8_t(stride);
            newChannels[c] = info;
            stride += size;
            kept |= 1u << c;
        }
        if (stride > 255)
        {
            // A stride does not fit its byte: the stream's channels are dropped.
            for (int c = 0; c < kShaderChannelCount; ++c)
                if ((kept >> c) & 1)
                    newChannels[c] = ChannelInfo();
            continue;
        }
        if (!kept)
            continue;
        // Rounding happens before a stream is placed, so empty streams cost nothing and the total
        // carries no rounding at its end.
        total = RoundUp16(total);
        newStreams[s].channelMask = kept;
        newStreams[s].offset = total;
        newStreams[s].stride = uint8_t(stride);
        total += vertexCount * stride;
        current |= kept;
        vertexSize += stride;
    }
    // The old records are read until the last stream is placed, so the result is built aside.
    // Copying the whole arrays also resets channels that were removed or that no stream mask
    // claimed.
    std::memcpy(m_Channels, newChannels, sizeof(m_Channels));
    std::memcpy(m_Streams, newStreams, sizeof(m_Streams));
    m_CurrentChannels = current;
    m_VertexCount = vertexCount;
    m_VertexSize = vertexSize;
    m_DataSize = total;
}

// Takes one of three ways: a zero count frees the block, unchanged records let it grow or shrink
// in place, and anything else moves the data into a new block.
void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const StreamMasks& streams, const VertexChannelFormats& formats)
{
    // ComputeLayout overwrites the records, yet the old ones are needed to find the existing data.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldVertexCount = m_VertexCount;
    const uint32_t oldDataSize = m_DataSize;
    const uint32_t oldChannelMask = m_CurrentChannels;

    ComputeLayout(vertexCount, addChannels, removeChannels, streams, formats);

    if (vertexCount == 0)
    {
        FreeBlock();
        return;
    }
    // Vertices can stay put only if strides and stream offsets are all unchanged. That holds for a
    // single stream at any count; a second stream usually shifts when the count changes. A view is
    // never reallocated.
    if (m_Data && m_OwnsData && std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        m_Data = static_cast<uint8_t*>(
            ReallocWithLabel(m_Data, m_DataSize + kBlockPadding, kBlockAlignment, kMemVertexData, 0, __FILE__, __LINE__));
        // Clears what lies beyond the data kept. Growing from 10 to 12 vertices of 32 bytes keeps
        // 320 bytes and clears 64 plus the padding; when shrinking, only the padding is cleared.
        const uint32_t keep = std::min(oldDataSize, m_DataSize);
        std::memset(m_Data + keep, 0, m_DataSize + kBlockPadding - keep);
        return;
    }
    uint8_t* oldData = m_Data;
    const bool ownedOld = m_OwnsData;
    // Detached first, because AllocateBlock would otherwise free the block that is about to be
    // read.
    m_Data = nullptr;
    AllocateBlock(m_DataSize);
    if (oldData)
    {
        // Limited to vertices and channels found in both layouts; the rest keeps the zeros of the
        // new block.
        CopyChannels(std::min(oldVertexCount, vertexCount), oldChannelMask & m_CurrentChannels, oldStreams,
                     oldChannels, oldData, m_Streams, m_Channels, m_Data);
        if (ownedOld)
            FreeWithLabel(oldData, kMemVertexData);
    }
}

// The caller must keep firstVertex + count within the vertex count. Channels in the mask that are
// absent are ignored.
void VertexData::FillChannels(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (!m_Data)
        return;
    channelMask &= m_CurrentChannels;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channelMask >> c) & 1))
            continue;
        const ChannelInfo& info = m_Channels[c];
        const uint32_t stride = m_Streams[info.stream].stride;
        const uint32_t size = GetChannelFormatSize(info.format) * info.dimension;
        // In a byte colour, 0xFF reads back as 1.0 in each component.
        const int value = c == kShaderChannelColor ? 0xFF : 0;
        uint8_t* p = GetChannelDataPtr(c) + size_t(firstVertex) * stride;
        for (uint32_t v = 0; v < count; ++v, p += stride)
            std::memset(p, value, size);
    }
}

// Finds the elements through the current records, so the layout must already describe the bytes in
// the block. A second call undoes the first.
void VertexData::SwapEndianess()
{
    if (!m_Data)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (!stream.channelMask)
            continue;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (!((stream.channelMask >> c) & 1))
                continue;
            const ChannelInfo& info = m_Channels[c];
            if (info.format != kChannelFormatFloat && info.format != kChannelFormatFloat16)
                continue;
            uint8_t* p = m_Data + stream.offset + info.offset;
            for (uint32_t v = 0; v < m_VertexCount; ++v, p += stream.stride)
            {
                if (info.format == kChannelFormatFloat)
                    SwapEndianArray(reinterpret_cast<uint32_t*>(p), info.dimension);
                else
                    SwapEndianArray(reinterpret_cast<uint16_t*>(p), info.dimension);
            }
        }
    }
}

// ---- the stored form ----

void VertexData::ApplyStoredChannels(ChannelInfo (&stored)[kShaderChannelCount])
{
    // Rebuilds the layout from stored records. Only stream, format and dimension are used:
    // ComputeLayout works out the offsets again, so the stored bytes have to be packed in channel
    // order with streams on 16-byte boundaries.
    StreamMasks masks;
    VertexChannelFormats formats = {};
    uint32_t found = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        ChannelInfo& info = stored[c];
        // A record no layout can hold makes its channel absent.
        if (info.stream >= kMaxVertexStreams || info.format >= kChannelFormatCount || info.dimension > 4)
            info = ChannelInfo();
        if (!info.IsValid())
            continue;
        found |= 1u << c;
        masks.masks[info.stream] |= 1u << c;
        formats[c].format = info.format;
        formats[c].dimension = info.dimension;
    }
    const uint32_t vertexCount = m_VertexCount;
    if (found)
    {
        // Clearing the mask makes the valid records decide which channels exist; otherwise bits of
        // the stored mask without a record would be merged in.
        m_CurrentChannels = 0;
        ComputeLayout(vertexCount, found, 0, masks, formats);
    }
    else
    {
        // With no usable record, the mask alone selects the channels, in default formats and all
        // in stream 0.
        const uint32_t channels = m_CurrentChannels & kShaderChannelsAll;
        m_CurrentChannels = 0;
        std::fill_n(m_Channels, kShaderChannelCount, ChannelInfo());
        ComputeLayout(vertexCount, channels, 0, kVertexStreamsDefault, kDefaultVertexChannelFormats);
    }
}

// The order of the transfer calls is the stored order: mask, vertex count, channel records, byte
// count, bytes. Reading settles the records and layout before allocating, and fetches the bytes
// last.
template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels");
    transfer.Transfer(m_VertexCount, "m_VertexCount");

    // A growable array lets reading accept any stored record count, which is how the older forms
    // are told apart below.
    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if (!transfer.IsReading())
        channels.assign(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels");

    // After FreeData the size is still set but there is nothing to write, so a missing block is
    // stored as zero bytes.
    uint32_t byteCount = m_Data ? m_DataSize : 0;
    transfer.TransferTypelessData(byteCount, m_Data, 0, "m_DataSize");
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessDataContent(byteCount, m_Data);
        return;
    }

    ChannelInfo stored[kShaderChannelCount];
    std::memcpy(stored, m_Channels, sizeof(stored));
    if (channels.size() == kShaderChannelCount)
        std::memcpy(stored, channels.data(), sizeof(stored));
    else if (channels.size() == 6)
    {
        // Older layout: position, normal, colour, uv0, uv1, tangent.
        std::fill_n(stored, kShaderChannelCount, ChannelInfo());
        std::memcpy(stored, channels.data(), 5 * sizeof(ChannelInfo));
        // The sixth old record moves to channel 7; channels 5 and 6 did not exist in that form and
        // stay absent.
        stored[kShaderChannelTangent] = channels[5];
        if (stored[kShaderChannelColor].format == kChannelFormatColor && stored[kShaderChannelColor].IsValid())
            stored[kShaderChannelColor].dimension = 4;
    }
    else if (channels.empty())
    {
        // Oldest layout: only the mask, in the six-channel numbering.
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) << 2);
        // The mask now uses the current numbering: 0x2B becomes 0x0B | 0x80 = 0x8B. Leaving every
        // record absent sends ApplyStoredChannels down its default-format path.
        std::fill_n(stored, kShaderChannelCount, ChannelInfo());
    }
    else
    {
        ErrorString("Unknown shader channel count");
        m_CurrentChannels = 0;
    }
    ApplyStoredChannels(stored);
    // No mesh needs more than 65535 vertices of four full streams: a larger layout than the
    // stored bytes is a corrupt count, cut to the vertices those bytes hold.
    const uint64_t needed = uint64_t(m_VertexCount) * m_VertexSize + kMaxVertexStreams * 16;
    // Both limits must be exceeded. A smaller shortfall keeps its vertex count and the missing
    // tail reads as zero. A count of 0x10000000 at 32 bytes needs over 8 GB, so with 3200 stored
    // bytes it is cut to 100 vertices.
    if (needed > byteCount && needed > kMaxPlausibleLayoutSize)
    {
        VertexChannelFormats formats;
        GetChannelFormats(formats);
        // Nothing is added or removed, so channels keep their formats and streams; only the count,
        // stream offsets and total change.
        ComputeLayout(m_VertexSize ? byteCount / m_VertexSize : 0, 0, 0, GetStreamMasks(), formats);
    }

    // Keep every stored byte and never let an accessor read past the block.
    const uint32_t blockSize = std::max(byteCount, m_DataSize);
    FreeBlock();
    if (blockSize)
        AllocateBlock(blockSize);
    // This can exceed what the layout needs when extra bytes were stored, and those bytes are then
    // written out again on the next save.
    m_DataSize = blockSize;
    transfer.TransferTypelessDataContent(byteCount, m_Data);
}

// The template body lives in this source file, so each transfer type used elsewhere needs its own
// instantiation here or linking fails.
template void VertexData::Transfer(StreamedBinaryWriter&);
template void VertexData::Transfer(StreamedBinaryReader&);
template void VertexData::Transfer(SwappingStreamedBinaryReader&);
template void VertexData::Transfer(SafeBinaryReader&);
template void VertexData::Transfer(TypeTreeGenerator&);
template void VertexData::Transfer(PPtrRemapper&);
