#pragma once
// What the device-side draw functions need of a mesh: its GPU buffers for a channel mask and
// the draw range of each sub-mesh. The mesh class implements it.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

struct VertexDeclaration;

/// A mesh's buffers for one draw: the index buffer, up to four vertex streams and the
/// declaration of their layout.
struct MeshBuffers
{
    enum
    {
        kMaxStreams = 4,
    };
    GfxBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    VertexStreamSource streams[kMaxStreams];
    VertexDeclaration* vertexDeclaration = nullptr;
};

class DrawableMesh
{
public:
    virtual ~DrawableMesh() = default;
    /// True when the mesh has an index buffer or a vertex stream; uploads a changed mesh
    /// first. `append` adds this mesh's streams to what `out` holds.
    virtual bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh* additionalStreams,
                                bool append) = 0;
    /// The 28-byte range of a sub-mesh; quads, or triangle strips when `tessellation` is set,
    /// come back as triangles of the triangulated index range.
    virtual DrawBuffersRange GetSubMeshForDrawing(int subMesh, bool tessellation) const = 0;
    virtual int GetSubMeshCount() const = 0;
};

/// The scratch buffer (0 or 1) that supplies a channel's default value.
int GetDefaultStreamGroup(int channel);
/// The channels the device can supply default values for.
uint32_t GetDefaultChannelMask();
/// Appends the device's default-value streams for requested channels the buffers lack; false
/// when one did not fit in the four streams.
bool AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels,
                       uint32_t availableChannels);
/// The same, the vertex count being the sum of a draw record's three counts.
bool AddDefaultStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t countA, uint32_t countB,
                       uint32_t countC, uint32_t requestedChannels, uint32_t availableChannels);
