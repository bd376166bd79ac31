#pragma once
// Where one vertex channel lives in a mesh's vertex data: four bytes, compared as bytes by
// the vertex-format and vertex-declaration caches. Also the channel set, the element
// formats and the per-stream description.
#include <cstdint>
#include <cstring>

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTexCoord2,
    kShaderChannelTexCoord3,
    kShaderChannelTangent,
    kShaderChannelCount
};

enum ShaderChannelMask : uint32_t
{
    kShaderChannelsNone = 0,
    kShaderChannelVertexMask = 1u << kShaderChannelVertex,
    kShaderChannelNormalMask = 1u << kShaderChannelNormal,
    kShaderChannelColorMask = 1u << kShaderChannelColor,
    kShaderChannelTexCoord0Mask = 1u << kShaderChannelTexCoord0,
    kShaderChannelTexCoord1Mask = 1u << kShaderChannelTexCoord1,
    kShaderChannelTexCoord2Mask = 1u << kShaderChannelTexCoord2,
    kShaderChannelTexCoord3Mask = 1u << kShaderChannelTexCoord3,
    kShaderChannelTangentMask = 1u << kShaderChannelTangent,
    kShaderChannelsAll = 0xFF,
};

enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,   ///< 4 bytes
    kChannelFormatFloat16 = 1, ///< 2 bytes, IEEE half
    kChannelFormatColor = 2,   ///< 1 byte, value / 255
    kChannelFormatByte = 3,    ///< 1 signed byte, value / 127
    kChannelFormatUInt32 = 4,  ///< 4 bytes, copied as they are
    kChannelFormatCount
};

constexpr int kMaxVertexStreams = 4;

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0; ///< 0: the channel is absent

    bool IsValid() const { return dimension != 0; }

    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};
static_assert(sizeof(ChannelInfo) == 4);

/// The eight channels of one layout; the key of vertex formats and vertex declarations.
struct VertexChannelsLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsLayout) == 32);

/// Byte order of the 32 bytes of two layouts.
inline bool VertexChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b)
{
    return std::memcmp(a, b, sizeof(ChannelInfo) * kShaderChannelCount) < 0;
}

/// A channel's element format and component count.
struct ChannelFormatDimension
{
    uint8_t format = kChannelFormatFloat;
    uint8_t dimension = 0;
};
typedef ChannelFormatDimension VertexChannelFormats[kShaderChannelCount];

struct StreamInfo
{
    uint32_t channelMask = 0; ///< the channels stored in this stream
    uint32_t offset = 0;      ///< of the stream's first vertex in the data block
    uint8_t stride = 0;       ///< bytes per vertex of this stream
};
typedef StreamInfo VertexStreamsLayout[kMaxVertexStreams];

/// Four channel masks, one per stream.
struct StreamMasks
{
    uint32_t masks[kMaxVertexStreams] = {};
};
