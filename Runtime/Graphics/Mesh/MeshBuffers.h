#pragma once
// What a mesh draw hands to the device: its index buffer, up to four vertex streams and
// the declaration that reads them.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    VertexStreamSource streams[kMaxVertexStreams];
    VertexDeclaration* vertexDeclaration = nullptr;
};
