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
    VertexStreamSource vertexStreams[kMaxStreams];
    int vertexStreamCount = 0;
    int vertexCount = 0;
    VertexDeclaration* vertexDecl = nullptr;
};

class DrawableMesh
{
public:
    virtual ~DrawableMesh() = default;
    /// True when the mesh has vertex buffers for the channels; uploads a changed mesh first.
    virtual bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh* additionalStreams,
                                uint32_t flags) = 0;
    /// The 28-byte range of a sub-mesh; quads, or triangle strips when `tessellation` is set,
    /// come back as triangles of the triangulated index range.
    virtual DrawBuffersRange GetSubMeshForDrawing(int subMesh, bool tessellation) const = 0;
    virtual int GetSubMeshCount() const = 0;
};
