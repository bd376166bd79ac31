#pragma once
// VertexData: a mesh's vertex storage. Which channels exist, the stream each lives in, its
// element format and dimension, and one block holding every stream. Also the layout
// helpers of batching and immediate drawing, and the strided channel accessors.
//
// Index: the default formats and layouts; VertexData; CopyChannels; layout helpers;
// channel accessors.
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Mesh/ChannelInfo.h"

/// The (format, dimension) every channel setter passes, in channel order.
extern const VertexChannelFormats kDefaultVertexChannelFormats;
/// Every channel in stream 0.
extern const StreamMasks kVertexStreamsDefault;
/// Position, normal and tangent (what skinning rewrites) apart from the rest.
extern const StreamMasks kVertexStreamsSkinnedSplit;

uint32_t GetChannelFormatSize(uint32_t format);

class VertexData
{
public:
    VertexData() = default;
    /// Keeps the source's streams, formats and dimensions of the given channels.
    VertexData(const VertexData& source, uint32_t channels);
    /// A view of one channel over caller memory (not owned): stream 0, offset 0.
    VertexData(void* data, uint32_t vertexCount, ShaderChannel channel, ChannelFormatDimension format);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    /// Describes the new layout; the data is not touched.
    void ComputeLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                       const StreamMasks& streams, const VertexChannelFormats& formats);
    /// Re-lays the block for the new layout, converting the channels kept; new channels are zero.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const StreamMasks& streams,
                const VertexChannelFormats& formats);
    /// Colour bytes to 0xFF, every other channel's bytes to 0.
    void FillChannels(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    /// Reverses the bytes of every float and half element.
    void SwapEndianess();
    /// Frees the block and forgets the layout.
    void Clear();
    /// Frees the block; the layout and vertex count stay.
    void FreeData();
    void Swap(VertexData& other);

    void GetChannelFormats(VertexChannelFormats& out) const;
    StreamMasks GetStreamMasks() const;

    const ChannelInfo* GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels >> channel) & 1; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    /// Start of a channel's first vertex, or null when absent or without a block.
    uint8_t* GetChannelDataPtr(int channel) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

    /// The stored "VertexData"; corrupt channel records read as absent channels.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

private:
    void AllocateBlock(uint32_t size);
    void FreeBlock();
    void ApplyStoredChannels(ChannelInfo (&stored)[kShaderChannelCount]);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
    bool m_OwnsData = true;
};

/// Copies count vertices of every channel of the mask, converting formats where the two
/// layouts differ; unsupported pairs log and leave that channel's destination alone.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams,
                  const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                  const ChannelInfo* dstChannels, uint8_t* dstData);

/// Offsets of the mask's channels packed in channel order (offsets may be null); the stride.
uint32_t GetChannelOffsets(uint32_t channelMask, const VertexChannelFormats& formats, uint8_t* offsets);
/// Stream-0 layout of the mask's channels; other entries untouched; the stride.
uint32_t BuildDefaultChannelLayout(uint32_t channelMask, const VertexChannelFormats& formats,
                                   ChannelInfo (&channels)[kShaderChannelCount]);
/// The same over both masks, a channel taking A's format when A has it.
uint32_t BuildBatchChannelLayout(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
                                 const VertexChannelFormats& formatsB, ChannelInfo (&channels)[kShaderChannelCount]);

/// A pointer that steps by a byte stride.
template <class T>
class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* data, uint32_t stride) : m_Data(static_cast<uint8_t*>(data)), m_Stride(stride) {}
    T& operator*() const { return *reinterpret_cast<T*>(m_Data); }
    T* operator->() const { return reinterpret_cast<T*>(m_Data); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(m_Data + i * m_Stride); }
    StrideIterator& operator++()
    {
        m_Data += m_Stride;
        return *this;
    }
    bool operator==(const StrideIterator& o) const { return m_Data == o.m_Data; }
    bool operator!=(const StrideIterator& o) const { return m_Data != o.m_Data; }
    void* GetPointer() const { return m_Data; }
    uint32_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Stride = 0;
};

/// {data + stream offset + channel offset, stride}; {null, 1} for channel -1, no block or an absent channel.
template <class T>
StrideIterator<T> GetChannelBegin(const VertexData& data, int channel)
{
    if (channel < 0 || !data.GetDataPtr() || !data.GetChannel(channel).IsValid())
        return StrideIterator<T>(nullptr, 1);
    return StrideIterator<T>(data.GetChannelDataPtr(channel), data.GetChannelStride(channel));
}
/// The begin accessor advanced by the vertex count.
template <class T>
StrideIterator<T> GetChannelEnd(const VertexData& data, int channel)
{
    if (channel < 0 || !data.GetDataPtr() || !data.GetChannel(channel).IsValid())
        return StrideIterator<T>(nullptr, 1);
    const uint32_t stride = data.GetChannelStride(channel);
    return StrideIterator<T>(data.GetChannelDataPtr(channel) + size_t(stride) * data.GetVertexCount(), stride);
}
