#pragma once
// Where one vertex channel lives in a mesh's vertex data: four bytes, compared as bytes by
// the vertex-declaration caches.
#include <cstdint>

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

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0; ///< 0: the channel is absent

    bool IsValid() const { return dimension != 0; }
};
static_assert(sizeof(ChannelInfo) == 4);

/// The eight channels of one layout; the key of a vertex declaration.
struct VertexChannelsLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsLayout) == 32);
