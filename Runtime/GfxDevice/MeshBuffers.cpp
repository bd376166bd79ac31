/*
 * Fills the gap between the channels a draw requests and those a mesh supplies by appending
 * scratch vertex buffers to the mesh's stream list. Missing channels fall into two groups that
 * each share one buffer, so a call adds at most two streams.
 */
#include "Runtime/GfxDevice/MeshBuffers.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

// Group 1 holds (0, 0, 1, 0) and (1, 0, 0, 0); group 0 (1, 1, 1, 1) and zeros.
int GetDefaultStreamGroup(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
}

uint32_t GetDefaultChannelMask()
{
    return uint32_t(GetGraphicsCaps().defaultChannelMask);
}

bool AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requested,
                       uint32_t available)
{
    bool allAdded = true;
    // With requested 0b0111, available 0b0001 and a default mask of 0b0011, only 0b0010 is left to
    // fill.
    const uint32_t missing = requested & ~available & GetDefaultChannelMask();
    bool added[2] = {false, false};
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= missing; ++i)
    {
        if (!((missing >> i) & 1))
            continue;
        const int group = GetDefaultStreamGroup(i);
        // Normal and tangent share group 1, so when both are missing the second reuses the stream
        // already appended.
        if (added[group])
            continue;
        if (buffers.streamCount >= kMaxVertexStreams)
        {
            allAdded = false;
            continue;
        }
        added[group] = true;
        uint32_t stride = 0;
        VertexStreamSource& stream = buffers.streams[buffers.streamCount++];
        stream.buffer = device.GetScratchVertexBuffer(group, int(vertexCount), stride);
        stream.stride = stride;
    }
    return allAdded;
}

bool AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t countA, uint32_t countB,
                       uint32_t countC, uint32_t requested, uint32_t available)
{
    return AddDefaultStreams(device, buffers, countA + countB + countC, requested, available);
}
